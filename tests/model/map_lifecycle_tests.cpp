/*
 * Runs folders and maps through recycling, restoring and purging, then checks child-list edits,
 * whole-tree saves and copies. SetUp saves a small project and keeps its live objects, so each
 * test can compare memory with the rows of the project and recycle databases. Recycling writes a
 * copy under new identifiers to the recycle database and drops the original rows. A bin entry
 * carries the identifier of the copy's top record, so a test reads the entry first, loads the copy
 * by it, and then restores or purges that copy. Failures are forced with a null name or a trigger,
 * after which the rows must stand as before.
 */
#include "map_fixture.h"

#include "model/PXDeleteItemModel.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

namespace {
// Lists the record, every record below it and the nodes of each, a record's own identifier coming
// before those of its nodes. For folder F that is 3 records and 4 nodes (three in M1, one in M2),
// 7 in all.
QStringList allIds(const PXMapModelPtr &record)
{
    QStringList out;
    for (const auto &m : record->getAllSubModel()) {
        out.append(m->identifier());
        for (const auto &n : m->getAllModels())
            out.append(n->identifier());
    }
    return out;
}
} // namespace

class MapLifecycleTest : public MapStoreTest
{
protected:
    // Project WS: ROOT holds folder F with maps M1 (two nodes) and M2.
    void SetUp() override
    {
        MapStoreTest::SetUp();
        folder = record(QStringLiteral("F"), QStringLiteral("Folder"), 0);
        m1 = mapWithNodes(QStringLiteral("M1"), QStringLiteral("one"), {QStringLiteral("a"), QStringLiteral("b")});
        m2 = mapWithNodes(QStringLiteral("M2"), QStringLiteral("two"));
        // The maps must hang under the folder before savedProject runs, because the tests count on
        // their rows being stored with it.
        contain(folder, {m1, m2});
        project = savedProject({folder});
        // A bin entry names its project and parent by identifier only, while the restore test
        // expects this very project's root object as the new parent. The project therefore has to
        // be known to the manager.
        manager()->setSpaceModels({project});
        // Lets work still queued by the building and saving finish before a test body starts.
        QCoreApplication::processEvents();
    }

    PXMapModelPtr folder, m1, m2;
    PXWorkSpaceModelPtr project;
};

TEST_F(MapLifecycleTest, RecyclingAFolderMovesACopyAndItsEntryToTheBin)
{
    // The picture's path is derived from the node's identifier, and M1-1 is the first child of
    // M1's root. The recycled copy has another identifier and so needs a file of its own: this
    // path must be gone after recycling, and the copy's path must exist.
    const QString pic = PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("M1-1"));
    const QImage image(4, 4, QImage::Format_RGB32);
    const auto pictured = m1->rootNodeModel()->subNodeModels().first();
    pictured->PXNodeBaseModel::setNodeType(4);
    pictured->PXNodeBaseModel::setContentImage(image);
    ASSERT_TRUE(pictured->attachNSImage(image, false));
    // The condition "1" is true for every row, so this counts the whole table: 3 nodes of M1 and 1
    // of M2.
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("1")), 4);

    ASSERT_TRUE(folder->deleteModel());
    EXPECT_EQ(rows(db(), QStringLiteral("t1_file"), QStringLiteral("identifier in ('F','M1','M2')")), 0);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("1")), 0);
    // The parent keeps its children twice, as objects and as identifiers, and both lists must lose
    // the folder.
    EXPECT_TRUE(project->rootFileModel()->childFileModels().isEmpty());
    EXPECT_TRUE(project->rootFileModel()->childsIdentifiers()->isEmpty());
    EXPECT_FALSE(QFile::exists(pic));

    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 3);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 4);
    // Three records are in the bin, but none under its old identifier: the copy was given new
    // ones.
    EXPECT_EQ(rows(deleteDB(), QStringLiteral("t1_file"), QStringLiteral("identifier in ('F','M1','M2')")), 0);
    const auto items = PXDeleteItemModel::loadDeleteItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].itemType(), 1u);
    EXPECT_EQ(items[0].name(), QStringLiteral("Folder"));
    // These two identifiers record where the folder came from. The copied rows cannot tell, since
    // their own identifiers are new.
    EXPECT_EQ(items[0].sourceParentID(), QStringLiteral("ROOT-WS"));
    EXPECT_EQ(items[0].sourceSpaceID(), QStringLiteral("WS"));
    // Only the top record of the copy carries the project.
    EXPECT_EQ(column(deleteDB(), QStringLiteral("t1_file"), QStringLiteral("workSpaceIdentifier"), items[0].identifier()),
              QStringLiteral("WS"));
    // A record without a project may hold null or an empty string, so both are left out of the
    // count.
    EXPECT_EQ(rows(deleteDB(), QStringLiteral("t1_file"),
                   QStringLiteral("workSpaceIdentifier is not null and workSpaceIdentifier != ''")),
              1);

    // The recycled folder loads with its maps and node trees.
    auto recycled = PXMapSqliteModel::loadFileFromDeleteDBWithId(items[0].identifier());
    ASSERT_TRUE(recycled);
    ASSERT_EQ(recycled->childFileModels().size(), 2);
    EXPECT_EQ(recycled->childFileModels().at(0)->name(), QStringLiteral("one"));
    // The root of M1 and its nodes a and b.
    EXPECT_EQ(recycled->childFileModels().at(0)->getAllModels().size(), 3);
    const QString copiedPic = PXNodeBaseModel::imagePathWithIdentifier(
        recycled->childFileModels().at(0)->rootNodeModel()->subNodeModels().first()->identifier());
    EXPECT_TRUE(QFile::exists(copiedPic));

    // Purged for good: nothing of it is left in the recycle database.
    recycled->deleteFromWasteBox();
    // The records and the bin entry go in two separate calls. The entry is copied first because
    // items is const.
    PXDeleteItemModel entry = items[0];
    EXPECT_TRUE(entry.deleteModel());
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_deleteList")), 0);
    EXPECT_FALSE(QFile::exists(copiedPic));
}

// A copy that cannot be written to the recycle bin leaves the item where it
// was, with no entry and no half-written copy.
TEST_F(MapLifecycleTest, FailedRecyclingKeepsTheItemInPlace)
{
    // A null name makes M2's copy impossible to store. M2 comes after F and M1 in the tree, so the
    // zero counts below also show that nothing written before the failure stays behind. The base
    // setter leaves M2's row in the project as it was.
    m2->PXMapBaseModel::setName(QString());
    EXPECT_FALSE(folder->deleteModel());
    EXPECT_EQ(rows(db(), QStringLiteral("t1_file"), QStringLiteral("identifier in ('F','M1','M2')")), 3);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("1")), 4);
    // The project's root still holds its single child, the folder.
    EXPECT_EQ(project->rootFileModel()->childFileModels().size(), 1);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_deleteList")), 0);
}

TEST_F(MapLifecycleTest, RestoreKeepsTheRecycledIdentifiersAndEmptiesTheBin)
{
    ASSERT_TRUE(folder->deleteModel());
    const auto items = PXDeleteItemModel::loadDeleteItems();
    ASSERT_EQ(items.size(), 1);
    auto recycled = PXMapSqliteModel::loadFileFromDeleteDBWithId(items[0].identifier());
    ASSERT_TRUE(recycled);
    // Taken before the restore, to be compared afterwards. These are the identifiers given on
    // recycling, not F, M1 and M2, and the restore must not issue a third set.
    const QStringList ids = allIds(recycled);
    ASSERT_EQ(ids.size(), 7);

    ASSERT_TRUE(recycled->restoreFromWasteBox());
    EXPECT_EQ(recycled->parentFileModel(), project->rootFileModel());
    for (const QString &id : ids) {
        // An identifier belongs either to a record or to a node, so the two counts must add up to
        // exactly 1. A sum of 0 would mean it was lost, and 2 that it was stored twice.
        const int inProject = rows(db(), QStringLiteral("t1_file"), QStringLiteral("identifier = '%1'").arg(id))
                              + rows(db(), QStringLiteral("t1_node"), QStringLiteral("identifier = '%1'").arg(id));
        EXPECT_EQ(inProject, 1) << id.toStdString();
    }
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_deleteList")), 0);
    // Every restored record belongs to the project; the folder lists it.
    EXPECT_EQ(rows(db(), QStringLiteral("t1_file"), QStringLiteral("workSpaceIdentifier = 'WS'")), 4);
    // Reads the root's row afresh, so this checks the stored child list and not the one in memory.
    EXPECT_TRUE(PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("ROOT-WS"))
                    ->childsIdentifiers()
                    ->contains(recycled->identifier()));
}

// A restore whose save fails leaves the project as it was and keeps the bin
// entry and the recycled copy.
TEST_F(MapLifecycleTest, FailedRestoreKeepsTheBinEntry)
{
    ASSERT_TRUE(folder->deleteModel());
    const auto items = PXDeleteItemModel::loadDeleteItems();
    // value(0) yields a default entry when the list is empty. A missing entry then fails at the
    // assertion below instead of reading out of range.
    auto recycled = PXMapSqliteModel::loadFileFromDeleteDBWithId(items.value(0).identifier());
    ASSERT_TRUE(recycled);
    // Index 1 is the copy of M2. As in the failed recycling, the null name stops the save at the
    // last record of the tree.
    recycled->childFileModels().at(1)->PXMapBaseModel::setName(QString());
    EXPECT_FALSE(recycled->restoreFromWasteBox());
    EXPECT_TRUE(project->rootFileModel()->childFileModels().isEmpty());
    EXPECT_TRUE(project->rootFileModel()->childsIdentifiers()->isEmpty());
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    // The one row left is the project's root folder, ROOT-WS.
    EXPECT_EQ(rows(db(), QStringLiteral("t1_file"), QStringLiteral("1")), 1);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 3);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_deleteList")), 1);
}

TEST_F(MapLifecycleTest, PurgeStopsWhenItsFirstStatementFails)
{
    ASSERT_TRUE(folder->deleteModel());
    const auto items = PXDeleteItemModel::loadDeleteItems();
    auto recycled = PXMapSqliteModel::loadFileFromDeleteDBWithId(items.value(0).identifier());
    ASSERT_TRUE(recycled);
    // The trigger refuses to delete the top record's row and makes that statement fail. It would
    // let the rows of the other two records and of the nodes go, so their survival below shows
    // that the purge stopped at once. The identifier is put into the text because SQLite allows no
    // bound parameters in a trigger.
    ASSERT_TRUE(deleteDB()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER keep BEFORE DELETE ON t1_file WHEN old.identifier = '%1' BEGIN SELECT RAISE(ABORT, 'kept'); END")
                                              .arg(recycled->identifier())));
    recycled->removeFromDeleteDB();
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 3);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 4);
}

// Records leaving the project database are announced while their rows are
// still there, with every record below them; afterwards their nodes' rows
// are not written (an edit of a node left on a screen would belong to no
// map), until the record is put into a project again.
TEST_F(MapLifecycleTest, ARecordThatLeftTheStoreTakesNoNodeRows)
{
    QObject context;
    QList<QStringList> announced;
    // -1 stands for "no notice yet", because 0 is a possible row count. Only the first notice sets
    // the value.
    int rowsWhenAnnounced = -1;
    NotificationCenter::defaultCenter().addObserver(
        PXMapBaseModel::kWillLeaveStoreNotice, QVariant(), &context, [&](const Notification &n) {
            announced.append(n.userInfo.value(QStringLiteral("identifiers")).toStringList());
            if (rowsWhenAnnounced < 0)
                rowsWhenAnnounced = rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'M1'"));
        });
    ASSERT_TRUE(folder->deleteModel());
    ASSERT_EQ(announced.size(), 1) << "announced once, before the copy to the recycle bin";
    // Sorted because the order within the notice is not part of what is checked.
    QStringList first = announced.first();
    first.sort();
    EXPECT_EQ(first, (QStringList{QStringLiteral("F"), QStringLiteral("M1"), QStringLiteral("M2")}));
    // M1's three node rows were still readable inside the observer.
    EXPECT_EQ(rowsWhenAnnounced, 3) << "announced before the rows went";
    EXPECT_TRUE(m1->removedFromStore());
    EXPECT_TRUE(folder->removedFromStore());

    // An edit of a node of the removed map, and a new node under it.
    const PXNodeModelPtr kept = m1->rootNodeModel()->subNodeModels().first();
    kept->PXNodeBaseModel::setNodeString(QStringLiteral("ghost"));
    kept->saveSelf(ST_EDIT);
    auto added = node(QStringLiteral("M1-new"), QStringLiteral("typed"));
    added->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M1"));
    // The new node knows its map by identifier and by this link, though it was never attached to
    // the tree. Its save must be refused just like that of a node already in the tree.
    added->setMapModelLink(m1);
    added->saveSelf(ST_EDIT);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'M1'")), 0);
    // Looks beyond M1: no node row in the table may name a map that has no record.
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"),
                   QStringLiteral("mapIdentifier not in (select identifier from t1_file)")),
              0);

    // Put into the project again and saved: stored as any map.
    project->rootFileModel()->addSubModel(m2);
    // Adding the record to a parent in the project lifts the mark, and it has to do so before the
    // save, or M2's root node would not be written.
    EXPECT_FALSE(m2->removedFromStore());
    PXSqliteModelManager::dataSaveinTransaction([&]() { m2->saveDataToLocal(ST_CREATE); });
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'M2'")), 1);
}

// Identifiers are bound, so one with a quote is removed like any other.
TEST_F(MapLifecycleTest, RemovalBindsTheIdentifier)
{
    auto odd = mapWithNodes(QStringLiteral("it's"), QStringLiteral("odd"), {QStringLiteral("x")});
    project->rootFileModel()->addSubModel(odd);
    PXSqliteModelManager::dataSaveinTransaction([&]() { odd->saveDataToLocal(ST_CREATE); });
    // The condition is spliced into the SQL text here, so the quote must be doubled. The calls
    // under test take the identifier as it is.
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'it''s'")), 2);
    odd->removeModel();
    EXPECT_EQ(rows(db(), QStringLiteral("t1_file"), QStringLiteral("identifier = 'it''s'")), 0);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'it''s'")), 0);
    EXPECT_FALSE(project->rootFileModel()->childsIdentifiers()->contains(QStringLiteral("it's")));
}

TEST_F(MapLifecycleTest, SavingOneMapsNodesWithTheWholeTree)
{
    auto sub = mapWithNodes(QStringLiteral("S"), QStringLiteral("sub"));
    contain(m1, {sub});
    // Both tables are emptied so that every row counted below was written by the one save that
    // follows.
    db()->executeUpdate(QStringLiteral("delete from t1_file"));
    db()->executeUpdate(QStringLiteral("delete from t1_node"));
    // True for an ancestor at any distance: S lies in M1, M1 in F, F in ROOT-WS. A sibling branch
    // such as M2 does not count, nor does a record's own descendant.
    EXPECT_TRUE(sub->isChildFile(QStringLiteral("M1")));
    EXPECT_TRUE(sub->isChildFile(QStringLiteral("ROOT-WS")));
    EXPECT_FALSE(sub->isChildFile(QStringLiteral("M2")));
    EXPECT_FALSE(project->rootFileModel()->isChildFile(QStringLiteral("M1")));

    // The identifier limits the nodes, not the records. All five records are written (ROOT-WS, F,
    // M1, S, M2), but node rows only for M1 and its sub-map S, so M2 has none.
    PXSqliteModelManager::dataSaveinTransaction([&]() { project->saveDataToLocalWithID(QStringLiteral("M1"), ST_IMPORT); });
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 5);
    EXPECT_EQ(count(db(), QStringLiteral("t1_workspace")), 1);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'M1'")), 3);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'S'")), 1);
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = 'M2'")), 0);
}

TEST_F(MapLifecycleTest, ChildListEdits)
{
    // Copies the list itself, since childsIdentifiers gives access to the folder's own list and
    // the calls below could change it.
    const auto before = *folder->childsIdentifiers();
    // Another object with an identifier already in the list is turned away, and so is the folder
    // as its own child. Either would put one identifier in two places of the tree.
    folder->addSubModel(record(QStringLiteral("M1"), QStringLiteral("twin"), 1));
    folder->addSubModel(folder);
    EXPECT_EQ(*folder->childsIdentifiers(), before);

    auto first = record(QStringLiteral("N0"), QStringLiteral("n0"), 1);
    auto last = record(QStringLiteral("N7"), QStringLiteral("n7"), 1);
    folder->insertSubModel(first, 0);
    // Position 7 lies beyond the end and means append: [M1, M2] becomes [N0, M1, M2] with the
    // first insert and [N0, M1, M2, N7] with this one.
    folder->insertSubModel(last, 7);
    const QStringList expected = {QStringLiteral("N0"), QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("N7")};
    EXPECT_EQ(*folder->childsIdentifiers(), expected);
    EXPECT_EQ(folder->childFileModels().first(), first);
    EXPECT_EQ(first->parentIdentifier(), QStringLiteral("F"));
    EXPECT_EQ(first->parentFileModel(), folder);
    // No save was called, so the inserts themselves must have written the folder's row.
    EXPECT_EQ(*PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("F"))->childsIdentifiers(), expected);

    folder->removeSubModel(m1);
    EXPECT_EQ(folder->childsIdentifiers()->size(), 3);
    EXPECT_FALSE(folder->childFileModels().contains(m1));
    // Removal clears the folder's lists but not the child's link upwards, so a parent link does
    // not prove that the parent still lists the record.
    EXPECT_EQ(m1->parentFileModel(), folder);

    // copyTo: display settings only.
    auto target = record(QStringLiteral("T"), QStringLiteral("t"), 0);
    target->setExpanded(true);
    m1->PXMapBaseModel::setLayoutType(2);
    m1->PXMapBaseModel::setSkinIndex(5);
    m1->setBackColor(QStringLiteral("ff0000"));
    // Name and type travel along with the layout, skin and colour: the target starts as type 0 and
    // ends as 1. Its expanded state and identifier remain its own.
    m1->copyTo(target.get());
    EXPECT_TRUE(target->expanded());
    EXPECT_EQ(target->name(), QStringLiteral("one"));
    EXPECT_EQ(target->type(), 1u);
    EXPECT_EQ(target->layoutType(), 2u);
    EXPECT_EQ(target->skinIndex(), 5);
    EXPECT_EQ(target->backColor(), QStringLiteral("ff0000"));
    EXPECT_EQ(target->identifier(), QStringLiteral("T"));
}

TEST_F(MapLifecycleTest, CompleteCopyTakesLinkedSubMapsOnceUnderNewIdentifiers)
{
    auto sub = mapWithNodes(QStringLiteral("S"), QStringLiteral("sub"), {QStringLiteral("s")});
    contain(m1, {sub});
    const auto linker = m1->rootNodeModel()->subNodeModels().first();
    // A sub-map link has three parts: the identifiers and the objects on the node, and the source
    // node on the sub-map. All three are set because the copy is checked for each.
    linker->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("S")});
    linker->setContentMapModels({sub});
    sub->setSourceNodeModel(linker);

    auto copy = PXMapSqliteModel::modelWithModel(m1);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->shouldUpdateData());
    EXPECT_TRUE(copy->parentIdentifier().isEmpty());
    // S can be reached twice, as a child of M1 and through the linking node, but must be copied
    // only once.
    ASSERT_EQ(copy->childFileModels().size(), 1);
    const auto subCopy = copy->childFileModels().first();
    EXPECT_NE(subCopy->identifier(), QStringLiteral("S"));
    EXPECT_EQ(subCopy->parentIdentifier(), copy->identifier());
    EXPECT_EQ(*copy->childsIdentifiers(), QStringList{subCopy->identifier()});
    const auto copiedLinker = copy->rootNodeModel()->subNodeModels().first();
    // The copied node must point to the same object that stands among the copy's children, not to
    // the source's S or to a second copy.
    EXPECT_EQ(copiedLinker->contentMapModels(), PXMapModelList{subCopy});
    EXPECT_EQ(*copiedLinker->contentMapIdentifiers(), QStringList{subCopy->identifier()});
    EXPECT_EQ(subCopy->sourceNodeModel(), copiedLinker);
    for (const auto &n : copy->getAllModels())
        EXPECT_EQ(n->mapIdentifier(), copy->identifier());
    // Covers M1, S and all their nodes, so one identifier reused anywhere in the copy would be
    // caught.
    QStringList source = allIds(m1);
    for (const QString &id : allIds(copy))
        EXPECT_FALSE(source.contains(id)) << id.toStdString();
    // The source is untouched.
    EXPECT_EQ(m1->childFileModels(), PXMapModelList{sub});
    EXPECT_EQ(linker->contentMapModels(), PXMapModelList{sub});

    // The detached copy carries the sub-map through its node tree only.
    auto data = PXMapSqliteModel::modelWithDataCopyFromModel(m1);
    EXPECT_FALSE(data->shouldUpdateData());
    EXPECT_EQ(data->sourceType(), 0u);
    EXPECT_TRUE(data->childFileModels().isEmpty());
    // The detached copy has a root node but no root identifier, so the tree must be reached
    // through the object.
    EXPECT_TRUE(data->rootNodeIdentifier().isEmpty());
    ASSERT_TRUE(data->rootNodeModel());
    EXPECT_EQ(data->rootNodeModel()->subNodeModels().first()->contentMapModels().size(), 1);
    // A folder differs from a map here: its children are copied as objects with their parent link
    // set.
    auto folderData = PXMapSqliteModel::modelWithDataCopyFromModel(folder);
    ASSERT_EQ(folderData->childFileModels().size(), 2);
    EXPECT_EQ(folderData->childFileModels().first()->parentFileModel(), folderData);
    // The list is absent, not empty, so on such a copy the pointer must be tested before it is
    // dereferenced.
    EXPECT_FALSE(folderData->childsIdentifiers());
}
