/*
 * Sets up a private store for a bench and fills it with projects and nodes. The home must exist
 * before the shared manager is first asked for, because its path reaches the program through the
 * environment. Projects are saved on creation, while the two node fillers first build the tree in
 * memory, with object links and identifier lists kept in step, and then save it in a single call
 * at the end.
 */
#include "bench_store.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QRandomGenerator>
#include <QStringList>

namespace BenchStore {

// m_dir is constructed before this body runs, so its path is ready; it is removed with the object,
// which must therefore outlive the use of the store.
FreshHome::FreshHome()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PLEXORA_HOME", m_dir.path().toUtf8());
}

PXWorkSpaceModelPtr newProject(const QString &name)
{
    const PXWorkSpaceModelPtr project = PXWorkSpaceModel::modelWithIdentifier(PXStore::newIdentifier());
    project->initialDataWithSkinIndex(0, 0, 0);
    project->setName(name);
    project->saveDataToLocal(7);
    return project;
}

PXWorkSpaceModelPtr newOnlyProject(const QString &name)
{
    const PXWorkSpaceModelPtr project = newProject(name);
    PXSqliteModelManager::shareManager()->setSpaceModels({project});
    return project;
}

// The new list replaces the one the root had, whereas addTopicsAndPoints appends to it.
void addRootChildren(const PXMapModelPtr &map, int count)
{
    const PXNodeModelPtr root = map->rootNodeModel();
    if (!root)
        return;
    PXNodeModelList children;
    QStringList ids;
    for (int n = 0; n < count; ++n) {
        auto node = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        node->PXNodeBaseModel::setNodeString(QStringLiteral("node %1").arg(n));
        node->PXNodeBaseModel::setMapIdentifier(map->identifier());
        node->setMapModelLink(map);
        node->setParentNodeModel(root);
        node->PXNodeBaseModel::setParentIdentifier(root->identifier());
        children.append(node);
        ids << node->identifier();
    }
    root->setSubNodeModels(children);
    root->PXNodeBaseModel::setSubNodeIdentifiers(ids);
    map->saveDataToLocal(7);
}

QString randomText(QRandomGenerator &random)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz ");
    // The upper bound of bounded() is exclusive, hence 21 for a longest text of 20.
    const int length = random.bounded(5, 21);
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(letters.at(random.bounded(letters.size())));
    return text;
}

int addTopicsAndPoints(const PXMapModelPtr &map, int topics, int pointsPerTopic, int maxNodes)
{
    const PXNodeModelPtr root = map->rootNodeModel();
    // Covers the root and what this call adds; children the root already has are kept but not
    // counted.
    int nodeCount = 1;
    const auto makeNode = [&](const QString &text, quint64 type, const PXNodeModelPtr &parent) {
        auto n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        n->PXNodeBaseModel::setNodeString(text);
        n->PXNodeBaseModel::setNodeType(type);
        n->PXNodeBaseModel::setMapIdentifier(map->identifier());
        n->setMapModelLink(map);
        // A parent without an identifier list starts from an empty one.
        QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
        ids.append(n->identifier());
        PXNodeModelList models = parent->subNodeModels();
        models.append(n);
        n->setParentNodeModel(parent);
        n->PXNodeBaseModel::setParentIdentifier(parent->identifier());
        parent->PXNodeBaseModel::setSubNodeIdentifiers(ids);
        parent->setSubNodeModels(models);
        ++nodeCount;
        return n;
    };
    // Both loops test the limit. With 3 topics, 4 points each and maxNodes = 8, the first topic
    // brings the count to 6, the second topic and one point to 8, and both loops end.
    for (int t = 0; t < topics && nodeCount < maxNodes; ++t) {
        const PXNodeModelPtr topic = makeNode(QStringLiteral("Topic %1").arg(t), 1, root);
        for (int c = 0; c < pointsPerTopic && nodeCount < maxNodes; ++c)
            makeNode(QStringLiteral("Point %1.%2").arg(t).arg(c), 2, topic);
    }
    PXSqliteModelManager::dataSaveinTransaction([&] { root->saveDataToLocal(ST_CREATE); });
    return nodeCount;
}

} // namespace BenchStore
