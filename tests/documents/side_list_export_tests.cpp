// Side lists in exported documents: a map that has been opened holds a left
// and a right list on every parent; the document writes them as ID lists
// everywhere and as node objects for the root alone, so its size follows
// the number of nodes at any depth, and it reads back as the same map.

#include "document_fixture.h"

#include "documents/PXJsonMapper.h"
#include "documents/PXJsonWriter.h"
#include "documents/PXWorkSpaceDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// A map whose root has `fanOut` children, each with `fanOut` children, and so
// on for `levels` levels below the root. With `sides`, every parent holds
// its children in side lists as an open does: the first half on the right,
// the rest on the left.
PXMapModelPtr treeMap(int levels, int fanOut, bool sides)
{
    PXMapModelPtr map;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        map->setType(1);
        map->setName(QStringLiteral("Tree"));
        PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->setNodeType(0);
        root->setNodeString(QStringLiteral("root"));
        map->setRootNodeModel(root);
        map->setRootNodeIdentifier(root->identifier());
        root->setMapIdentifier(map->identifier());
        QList<PXNodeModelPtr> level{root};
        for (int depth = 1; depth <= levels; ++depth) {
            QList<PXNodeModelPtr> next;
            for (const PXNodeModelPtr &parent : level) {
                for (int k = 0; k < fanOut; ++k) {
                    PXNodeModelPtr child = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
                    child->setNodeType(depth == 1 ? 1 : 2);
                    child->setNodeString(parent->nodeString() + QLatin1Char('.') + QString::number(k));
                    parent->addSubNodeModel(child);
                    if (sides) {
                        if (k < (fanOut + 1) / 2)
                            parent->addRightSubNodeModel(child);
                        else
                            parent->addLeftSubNodeModel(child);
                    }
                    next.append(child);
                }
            }
            level = next;
        }
    });
    return map;
}

// Text and child count of every node, depth first, without recursion.
QStringList shape(const PXNodeModelPtr &root)
{
    QStringList out;
    std::vector<PXNodeModelPtr> stack{root};
    while (!stack.empty()) {
        PXNodeModelPtr node = stack.back();
        stack.pop_back();
        out.append(node->nodeString() + QLatin1Char('/') + QString::number(node->subNodeModels().size()));
        for (auto it = node->subNodeModels().rbegin(); it != node->subNodeModels().rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

QStringList texts(const PXNodeModelList &nodes)
{
    QStringList out;
    for (const PXNodeModelPtr &n : nodes)
        out.append(n->nodeString());
    return out;
}

} // namespace

class SideListExportTest : public DocumentTest
{
};

TEST_F(SideListExportTest, SideListsAddLittleToTheDocumentAtAnyDepth)
{
    struct Case
    {
        const char *name;
        int levels;
        int fanOut;
    };
    // A chain of 30 levels (each node's one child in its right list) would
    // hold 2^30 copies of its leaf if every side list carried its subtree.
    const Case cases[] = {{"chain of 30 levels", 29, 1}, {"chain of 15 levels", 14, 1}, {"two by six", 6, 2}};
    QMap<QString, qsizetype> sizes;
    for (const Case &c : cases) {
        const QByteArray with = PXJsonMapper::jsonDataForMap(treeMap(c.levels, c.fanOut, true));
        const QByteArray without = PXJsonMapper::jsonDataForMap(treeMap(c.levels, c.fanOut, false));
        ASSERT_FALSE(without.isEmpty()) << c.name;
        EXPECT_LE(double(with.size()), 1.5 * double(without.size())) << c.name;
        sizes.insert(QLatin1String(c.name), with.size());

        // The ID lists stay on every parent; node objects only at the root,
        // and those without the subtrees below them.
        const QJsonObject root = QJsonDocument::fromJson(with).object().value("rootNodeModel").toObject();
        ASSERT_FALSE(root.isEmpty()) << c.name;
        EXPECT_EQ(root.value("rightNodeIDs").toArray().size(), (c.fanOut + 1) / 2) << c.name;
        EXPECT_EQ(root.value("rightNodeModels").toArray().size(), (c.fanOut + 1) / 2) << c.name;
        const QJsonObject sideCopy = root.value("rightNodeModels").toArray().first().toObject();
        EXPECT_EQ(sideCopy.value("identifier"), root.value("subNodeModels").toArray().first().toObject().value("identifier"));
        EXPECT_FALSE(sideCopy.contains("subNodeModels")) << c.name;
        EXPECT_FALSE(sideCopy.contains("rightNodeModels")) << c.name;
        EXPECT_TRUE(sideCopy.contains("subNodeIdentifiers")) << c.name;
        const QJsonObject child = root.value("subNodeModels").toArray().first().toObject();
        EXPECT_FALSE(child.value("rightNodeIDs").toArray().isEmpty()) << c.name;
        EXPECT_FALSE(child.contains("rightNodeModels")) << c.name;
        EXPECT_FALSE(child.contains("leftNodeModels")) << c.name;
    }
    // Twice the levels, about twice the text.
    EXPECT_LT(double(sizes.value("chain of 30 levels")), 2.2 * double(sizes.value("chain of 15 levels")));
}

TEST_F(SideListExportTest, AnOpenedMapOf11111NodesExportsAndImportsBackEqual)
{
    // Four levels of ten below the root: 1 + 10 + 100 + 1,000 + 10,000 nodes.
    const PXMapModelPtr map = treeMap(4, 10, true);
    const QString file = path("tree.plexora");
    PXWorkSpaceDocument exporter;
    exporter.setMapModel(map);
    ASSERT_TRUE(exporter.writeToURL(file, QStringLiteral("plexora")));
    const qsizetype opened = QFileInfo(file).size();

    const QString plain = path("plain.plexora");
    PXWorkSpaceDocument plainExporter;
    plainExporter.setMapModel(treeMap(4, 10, false));
    ASSERT_TRUE(plainExporter.writeToURL(plain, QStringLiteral("plexora")));
    EXPECT_LE(double(opened), 1.5 * double(QFileInfo(plain).size()));

    projects->addProject(QStringLiteral("Course"), 3);
    PXWorkSpaceDocument importer;
    ASSERT_TRUE(importer.readFromURL(file, QStringLiteral("plexora")));
    ASSERT_TRUE(importer.mapModel() && importer.mapModel()->rootNodeModel());
    const PXNodeModelPtr back = importer.mapModel()->rootNodeModel();
    const QStringList expected = shape(map->rootNodeModel());
    EXPECT_EQ(expected.size(), 11111);
    EXPECT_EQ(shape(back), expected);
    // The root's sides come back from the ID lists.
    EXPECT_EQ(texts(back->rightNodeModels()), texts(map->rootNodeModel()->rightNodeModels()));
    EXPECT_EQ(texts(back->leftNodeModels()), texts(map->rootNodeModel()->leftNodeModels()));
}

TEST_F(SideListExportTest, AMapReadFromTheStoreAfterItsOpenExportsAboutAsLargeAsBefore)
{
    // The store's read gives every parent its side lists as records, once an
    // open has written them to the parent's row; the document of the map
    // read then stays about as large as the one read before the open.
    struct Case
    {
        const char *name;
        int levels;
        int fanOut;
    };
    const Case cases[] = {{"chain of 30 levels", 29, 1}, {"ten by three", 3, 10}};
    for (const Case &c : cases) {
        const PXMapModelPtr made = treeMap(c.levels, c.fanOut, false);
        const QString id = made->identifier();
        PXSqliteModelManager::dataSaveinTransaction([&] { made->saveDataToLocal(ST_CREATE); });
        auto readBack = [&id]() {
            PXMapModelPtr map = PXMapSqliteModel::readModelDataFromDBWithIdentifier(id);
            if (map)
                map->setRootNodeModel(map->getNodeModelfromDB(PXSqliteModelManager::shareManager()->db()));
            return map;
        };
        const PXMapModelPtr before = readBack();
        ASSERT_TRUE(before && before->rootNodeModel()) << c.name;
        const QByteArray neverOpened = PXJsonMapper::jsonDataForMap(before);
        ASSERT_FALSE(neverOpened.isEmpty()) << c.name;

        // What an open writes for a node whose children stand in neither
        // side list: all of them on its right side.
        std::vector<PXNodeModelPtr> stack{before->rootNodeModel()};
        while (!stack.empty()) {
            const PXNodeModelPtr node = stack.back();
            stack.pop_back();
            if (node->subNodeModels().isEmpty())
                continue;
            node->setShouldUpdateData(true);
            node->setRightNodeIDs(node->subNodeIdentifiers().value_or(QStringList()));
            for (const PXNodeModelPtr &child : node->subNodeModels())
                stack.push_back(child);
        }

        const PXMapModelPtr after = readBack();
        ASSERT_TRUE(after && after->rootNodeModel()) << c.name;
        const PXNodeModelPtr firstChild = after->rootNodeModel()->subNodeModels().value(0);
        ASSERT_TRUE(firstChild) << c.name;
        EXPECT_EQ(firstChild->rightNodeModels().size(), c.fanOut) << c.name;
        const QByteArray opened = PXJsonMapper::jsonDataForMap(after);
        EXPECT_LE(double(opened.size()), 1.5 * double(neverOpened.size())) << c.name;
        EXPECT_EQ(shape(after->rootNodeModel()), shape(made->rootNodeModel())) << c.name;
    }
}
