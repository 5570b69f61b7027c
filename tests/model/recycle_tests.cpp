/*
 * Tests the recycle list: its entries as rows of t1_deleteList, the projects and maps loaded back
 * from the recycle database, and the linking of flat file and node lists into trees. The fixture
 * counts refresh notices through an observer, and they arrive only when the event loop runs, so a
 * test calls processEvents before it reads the count. Live rows are read through db() and recycled
 * ones through deleteDB(), which shows which database a write went to.
 */
#include "map_fixture.h"

#include "model/PXDeleteItemModel.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Builds an entry in memory; nothing is stored until saveModel. Parent and space are fixed, so a
// test can tell a replaced value from a kept one.
PXDeleteItemModel entry(const QString &id, const QString &name, quint64 type)
{
    PXDeleteItemModel item;
    item.setIdentifier(id);
    item.setName(name);
    item.setItemType(type);
    item.setSourceParentID(QStringLiteral("P"));
    item.setSourceSpaceID(QStringLiteral("WS"));
    return item;
}

} // namespace

class RecycleTest : public MapStoreTest
{
protected:
    void SetUp() override
    {
        MapStoreTest::SetUp();
        manager();
        context = std::make_unique<QObject>();
        // The callback writes to this fixture, so context, the object passed along with it, is
        // destroyed in TearDown before the base fixture is torn down.
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("wasteItemRefreshNotice"), QVariant(),
                                                        context.get(), [this](const Notification &) { ++notices; });
    }
    void TearDown() override
    {
        context.reset();
        MapStoreTest::TearDown();
    }

    std::unique_ptr<QObject> context;
    int notices = 0;
};

TEST_F(RecycleTest, EntriesSaveUpdateDeleteAndAnnounceLater)
{
    EXPECT_EQ(PXDeleteItemModel::insertSqlString(),
              QStringLiteral("INSERT INTO t1_deleteList (identifier,name,itemType,sourceParentID,sourceSpaceID) VALUES (?,?,?,?,?)"));
    EXPECT_EQ(PXDeleteItemModel::updateSqlString(),
              QStringLiteral("update t1_deleteList set name=?,itemType=?,sourceParentID=?,sourceSpaceID=? where identifier=?"));

    entry(QStringLiteral("E1"), QStringLiteral("first"), 2).saveModel();
    EXPECT_EQ(notices, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 1);

    // The same identifier again: one row with the new values.
    PXDeleteItemModel changed = entry(QStringLiteral("E1"), QStringLiteral("renamed"), 1);
    // A null parent has to overwrite the stored P; an update that skipped null values would fail
    // the isNull check below.
    changed.setSourceParentID(QString());
    changed.saveModel();
    // A row with a blank identifier, put in by plain SQL, is left out by the load: the table holds
    // two rows, the list one.
    ASSERT_TRUE(deleteDB()->executeUpdate(
        QStringLiteral("insert into t1_deleteList (identifier, name, itemType) values ('', 'blank', 0)")));
    auto items = PXDeleteItemModel::loadDeleteItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].name(), QStringLiteral("renamed"));
    EXPECT_EQ(items[0].itemType(), 1u);
    EXPECT_TRUE(items[0].sourceParentID().isNull());
    EXPECT_EQ(items[0].sourceSpaceID(), QStringLiteral("WS"));

    // Deleting announces only after success; an identifier with a quote is
    // bound like any other.
    QCoreApplication::processEvents();
    // The notice of the second E1 save has just been delivered, so the 3 expected below is one
    // save plus two deletes.
    notices = 0;
    entry(QStringLiteral("it's"), QStringLiteral("quoted"), 2).saveModel();
    // This entry's name is null, unlike the saved one: the name plays no part in finding the row.
    EXPECT_TRUE(entry(QStringLiteral("it's"), QString(), 2).deleteModel());
    EXPECT_TRUE(items[0].deleteModel());
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(PXDeleteItemModel::loadDeleteItems().size(), 0);
    // With the table gone the delete fails, so deleteModel returns false and the count stays at 3.
    ASSERT_TRUE(deleteDB()->executeUpdate(QStringLiteral("drop table t1_deleteList")));
    EXPECT_FALSE(items[0].deleteModel());
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 3);
    // A failed save still announces.
    entry(QStringLiteral("E2"), QStringLiteral("lost"), 2).saveModel();
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 4);
}

TEST_F(RecycleTest, WasteListLoadsProjectsFoldersAndMapsOnABackgroundThread)
{
    // A recycled project with a tree, one whose folder is gone, one whose
    // project row is gone, and a recycled map.
    auto m = mapWithNodes(QStringLiteral("M"), QStringLiteral("map"), {QStringLiteral("x")});
    auto project = savedProject({m}, QStringLiteral("P1"));
    ASSERT_TRUE(project->deleteModel());
    auto lost = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("P2"));
    // The qualified calls run the base setters even where the derived class has its own of the
    // same name.
    lost->PXSpaceBaseModel::setName(QStringLiteral("no folder"));
    lost->PXSpaceBaseModel::setRootFileIdentifier(QStringLiteral("MISSING"));
    PXSqliteModelManager::dataSaveinDeleteTransaction([&]() { lost->saveDataToDelete(); });
    entry(QStringLiteral("P2"), QStringLiteral("no folder"), 0).saveModel();
    // Four entries will exist in the end, P1, P2, P3 and the map, but P3 has no project row to
    // load, so the list below has three items.
    entry(QStringLiteral("P3"), QStringLiteral("no row"), 0).saveModel();
    auto single = mapWithNodes(QStringLiteral("S"), QStringLiteral("single"), {QStringLiteral("y"), QStringLiteral("z")});
    savedProject({single}, QStringLiteral("P4"));
    ASSERT_TRUE(single->deleteModel());

    // A recycled root whose font equals the default is rewritten by the
    // data check; that write belongs in the recycle database only.
    const QString mapCopy = PXDeleteItemModel::loadDeleteItems().last().identifier();
    const QString rootCopy =
        column(deleteDB(), QStringLiteral("t1_file"), QStringLiteral("rootNodeIdentifier"), mapCopy).toString();
    ASSERT_TRUE(deleteDB()->executeUpdate(
        QStringLiteral("update t1_node set fontText = '{\"name\":\"System Sans\",\"size\":14}' where identifier = ?"),
        {rootCopy}));
    const int projectNodes = count(db(), QStringLiteral("t1_node"));

    // The main thread runs no events while it waits, so a load that needed a block to run there
    // would time out. The list is read only after the worker has ended.
    QThread *worker = QThread::create([&]() { manager()->loadWasteList(); });
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    delete worker;

    const PXWasteList list = manager()->wasteList();
    ASSERT_EQ(list.size(), 3);
    // std::get throws when the item holds the other type, so these lines also check that projects
    // and maps come back as their own kinds, in entry order.
    auto p1 = std::get<std::shared_ptr<PXWorkSpaceModel>>(list[0]);
    EXPECT_EQ(p1->name(), QStringLiteral("Project P1"));
    ASSERT_TRUE(p1->rootFileModel());
    ASSERT_EQ(p1->rootFileModel()->childFileModels().size(), 1);
    // Two nodes: the root and x. The single map below has three: its root, y and z.
    EXPECT_EQ(p1->rootFileModel()->childFileModels().first()->getAllModels().size(), 2);
    auto p2 = std::get<std::shared_ptr<PXWorkSpaceModel>>(list[1]);
    EXPECT_FALSE(p2->rootFileModel());
    auto s = std::get<std::shared_ptr<PXMapSqliteModel>>(list[2]);
    EXPECT_EQ(s->name(), QStringLiteral("single"));
    EXPECT_EQ(s->getAllModels().size(), 3);
    EXPECT_EQ(manager()->oldWasteList().size(), 3);

    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), projectNodes);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("identifier = '%1'").arg(rootCopy)), 0);
    // The null text shows that the data check did rewrite the root. Without it, the two checks
    // above would also pass for a load that wrote nothing.
    EXPECT_TRUE(column(deleteDB(), QStringLiteral("t1_node"), QStringLiteral("fontText"), rootCopy).isNull());
}

TEST_F(RecycleTest, FlatListsLinkIntoTrees)
{
    auto project = std::make_shared<PXSpaceBaseModel>();
    project->setRootFileIdentifier(QStringLiteral("ROOT"));
    auto root = record(QStringLiteral("ROOT"), QStringLiteral("root"), 0);
    // GONE matches no record and is dropped. The children follow this list, not the order of the
    // records passed in: a, root, b goes in and {b, a} comes out.
    root->PXMapBaseModel::setChildsIdentifiers(QStringList{QStringLiteral("B"), QStringLiteral("GONE"), QStringLiteral("A")});
    auto a = record(QStringLiteral("A"), QStringLiteral("a"), 1);
    a->PXMapBaseModel::setRootNodeIdentifier(QStringLiteral("N"));
    auto b = record(QStringLiteral("B"), QStringLiteral("b"), 1);
    auto n = node(QStringLiteral("N"), QStringLiteral("root"), 0);
    n->PXNodeBaseModel::setSubNodeIdentifiers(QStringList{QStringLiteral("C2"), QStringLiteral("NONE"), QStringLiteral("C1")});
    n->PXNodeBaseModel::setRightNodeIDs(QStringList{QStringLiteral("C1")});
    auto c1 = node(QStringLiteral("C1"), QStringLiteral("c1"));
    auto c2 = node(QStringLiteral("C2"), QStringLiteral("c2"));
    // C2 names its own parent N as a child, which would close a loop; the linking leaves C2
    // without children.
    c2->PXNodeBaseModel::setSubNodeIdentifiers(QStringList{QStringLiteral("N")});

    PXSqliteModelManager::project(project, {a, root, b}, {c1, n, c2});
    EXPECT_EQ(project->rootFileModel(), root);
    EXPECT_EQ(root->childFileModels(), (PXMapModelList{b, a}));
    EXPECT_EQ(a->parentFileModel(), root);
    EXPECT_EQ(a->rootNodeModel(), n);
    EXPECT_EQ(n->mapModel(), a);
    EXPECT_EQ(n->subNodeModels(), (PXNodeModelList{c2, c1}));
    EXPECT_EQ(c1->parentNodeModel(), n);
    EXPECT_EQ(c1->mapModel(), a);
    EXPECT_TRUE(c2->subNodeModels().isEmpty());
    EXPECT_TRUE(n->rightNodeModels().isEmpty());
    // Linking works on the objects in memory and writes no file rows.
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 0);
}
