#include "bench_store.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXStoreSupport.h"

#include <QRandomGenerator>
#include <QStringList>

namespace BenchStore {

PXWorkSpaceModelPtr newProject(const QString &name)
{
    const PXWorkSpaceModelPtr project = PXWorkSpaceModel::modelWithIdentifier(PXStore::newIdentifier());
    project->initialDataWithSkinIndex(0, 0, 0);
    project->setName(name);
    project->saveDataToLocal(7);
    return project;
}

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
    const int length = random.bounded(5, 21);
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(letters.at(random.bounded(letters.size())));
    return text;
}

} // namespace BenchStore
