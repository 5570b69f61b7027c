// The local trash list: background loading and its reuse, restoring maps,
// folders and projects, deleting for good, and failed restores.

#include "projects_fixture.h"

#include "model/PXDeleteItemModel.h"
#include "platform/NotificationCenter.h"


// Takes maps, folders and projects through the local trash: they are moved to the bin database,
// listed by a background load, then restored or deleted for good, with rows counted in both
// databases and the tree, project list and canvas checked as each case needs. The tests share one
// open project with a folder F that holds map M, and a map K beside it. The order is trash,
// refreshHeader, load, because a load reads the bin again only when the header's count has
// changed.
class TrashTest : public ProjectsTest
{
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        folder = record("F", "Folder", 0);
        inFolder = mapWithNodes("M", "In folder", {"a node"});
        contain(folder, {inFolder});
        open(savedProject({folder, record("K", "Kept", 1)}));
        // Alerts raised during a test are answered with 1000, the confirming button. The purge
        // test switches to 1001 to cancel.
        answerAlerts(1000);
    }
    // Waits up to five seconds for the background load to call back. A failing ASSERT leaves only
    // this helper, so after a timeout the test is marked failed but its body goes on.
    void load()
    {
        bool done = false;
        event->loadWasteListData([&done] { done = true; });
        EXPECT_TRUE(event->wasteTreeNodes().isEmpty());      // empty while the load runs
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000));
    }
    // The header's part: the latest entries.
    void refreshHeader() { event->setWastNewArr(PXDeleteItemModel::loadDeleteItems()); }
    // Names come in list order, so comparing them with a QStringList checks order and count as
    // well as content.
    QStringList trashNames() const
    {
        QStringList out;
        for (const auto &item : event->wasteTreeNodes())
            out << item->name();
        return out;
    }
    // Takes the map by value: moving it to the bin takes it out of its
    // folder's list, where a caller's reference may point.
    void trashMap(const PXMapModelPtr map)
    {
        // The model goes to the bin first, then its node leaves the tree. A model that has no node
        // skips the second step.
        ASSERT_TRUE(map->deleteModel());
        if (auto item = map->node())
            item->removeFromSupnodeWithLabelBar(nullptr);
        event->reloadFileListView();
    }
    // Returns the first entry with this name, or null when there is none, so names within a test
    // have to differ.
    std::shared_ptr<PXTreeNode> trashItem(const QString &name) const
    {
        for (const auto &item : event->wasteTreeNodes())
            if (item->name() == name)
                return item;
        return nullptr;
    }
    PXMapModelPtr folder, inFolder;
};

TEST_F(TrashTest, LoadsReadTheBinAgainOnlyWhenTheCountChanged)
{
    refreshHeader();
    load();
    EXPECT_TRUE(trashNames().isEmpty());
    trashMap(inFolder);
    refreshHeader();
    load();
    EXPECT_EQ(trashNames(), QStringList{"In folder"});
    // One entry is now remembered from this load. While the header also counts one, the next load
    // reuses it.
    EXPECT_EQ(event->wastoldArr().size(), 1);

    // Another entry, but the header has not seen it: the bin read before is shown.
    trashMap(window.project->rootFileModel()->childFileModels().last());
    load();
    EXPECT_EQ(trashNames(), QStringList{"In folder"});
    // The header's count goes from 1 to 2 here, which makes the next load read the bin again.
    refreshHeader();
    load();
    EXPECT_EQ(trashNames().size(), 2);

    // Top rows have the restore button and a menu, painted: no widget per row.
    PXOutlineView *list = event->wasteListView();
    const QModelIndex top = list->indexOfRow(0);
    EXPECT_FALSE(event->wasteRowView()->buttonRect(top).isEmpty());
    EXPECT_TRUE(event->wasteRowView()->rowHasMenu(top));
    EXPECT_EQ(list->indexWidget(top), nullptr);
}

// The first pass leaves folder F in place, so the map returns under it. The second trashes F too,
// and the map falls back to the root of the project in this window, ROOT-WS.
TEST_F(TrashTest, MapsGoBackUnderTheirFolderOrToThisWindowsRoot)
{
    struct Case
    {
        bool folderGone;
        QString parent;
    };
    for (const Case &c : {Case{false, "F"}, Case{true, "ROOT-WS"}}) {
        SCOPED_TRACE(c.parent.toStdString());
        // Each pass has its own identifier and name, so the row restored in the first pass can't
        // satisfy the counts of the second.
        auto map = mapWithNodes(c.folderGone ? "M2" : "M1", c.folderGone ? "Second" : "First", {"x"});
        // The qualified call runs the base class's setter even if the map class has one of its
        // own.
        map->PXMapBaseModel::setWorkSpaceIdentifier("WS");
        folder->setShouldUpdateData(true);
        PXSqliteModelManager::dataSaveinTransaction([&] { map->saveDataToLocal(7); });
        // The model joins the folder's list and its node joins the tree, because trashMap takes
        // the map out of both.
        folder->addSubModel(map);
        folder->node()->addSubNode(PXTreeNode::initWithFileModel(map));
        trashMap(map);
        // The folder follows its map into the bin, so the map already has an entry of its own that
        // can be restored alone.
        if (c.folderGone)
            trashMap(folder);
        refreshHeader();
        load();
        // The button of its row asks, then restores.
        const int row = event->wasteListView()->rowForTreeNode(trashItem(map->name()).get());
        ASSERT_GE(row, 0);
        PXOutlineView *list = event->wasteListView();
        const QRect button = event->wasteRowView()->buttonRect(list->indexOfRow(row));
        ASSERT_FALSE(button.isEmpty());
        // The button is painted, so the click goes to the viewport at the button's centre. The
        // alert it raises is answered with the 1000 set in SetUp.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
        turn();
        // One row under the expected parent and none in the bin show that the map was moved, not
        // copied.
        EXPECT_EQ(rows(db(), "t1_file", QStringLiteral("name = '%1' and parentIdentifier = '%2'")
                                            .arg(map->name(), c.parent)),
                  1);
        EXPECT_EQ(rows(deleteDB(), "t1_file", QStringLiteral("name = '%1'").arg(map->name())), 0);
        EXPECT_TRUE(window.canvasLog.contains("clearMap"));
        EXPECT_TRUE(rowOf(map->name()) >= 0);
        // A missing canvas gives an empty name here, so the check fails instead of crashing.
        EXPECT_EQ(window.canvas ? window.canvas->name() : QString(), map->name());
    }
}

// Two windows are open on two projects. The map is restored from this window's trash but belongs
// to WS2, so its row, its canvas and the change notice have to end up with the other project.
TEST_F(TrashTest, AMapOfAnotherOpenProjectGoesBackThereAndThatWindowShowsIt)
{
    auto otherFolder = record("OF", "Other folder", 0, "WS2");
    auto otherMap = record("OM", "Other map", 1, "WS2");
    contain(otherFolder, {otherMap});
    auto otherProject = savedProject({otherFolder}, "WS2");
    FakeWindow otherWindow;
    otherWindow.project = otherProject;
    otherProject->setFileMG(std::make_shared<PXFileManager>());
    otherWindow.root = PXTreeNode::initWithFileModel(otherProject->rootFileModel());
    // The list is copied, extended and set back, so the shared manager knows both projects when
    // the map is restored.
    std::vector<PXWorkSpaceModelPtr> list = PXSqliteModelManager::shareManager()->spaceModels();
    list.push_back(otherProject);
    PXSqliteModelManager::shareManager()->setSpaceModels(list);
    // Declared before otherEvent and so destroyed after it: the host widget outlives the
    // controller whose list view it parents.
    QWidget otherHost;
    otherWindow.view = &otherHost;
    PXMainControllerEvent otherEvent;
    otherEvent.setViewController(&otherWindow);
    otherEvent.fileListView()->setParent(&otherHost);
    otherHost.show();

    // The same two steps as trashMap, without its reload of this window's file list.
    ASSERT_TRUE(otherMap->deleteModel());
    otherMap->node()->removeFromSupnodeWithLabelBar(nullptr);
    QStringList notices;
    QObject guard;
    NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ProjectListChangeNotice"), {}, &guard, [&notices](const Notification &n) {
            notices << n.object.value<PXWorkSpaceModelPtr>()->identifier();
        });
    refreshHeader();
    load();
    ASSERT_TRUE(event->returnBackForDeleteMapNode(event->wasteTreeNodes().first()));
    turn();
    EXPECT_EQ(rows(db(), "t1_file", "name = 'Other map' and parentIdentifier = 'OF'"), 1);
    // The restored entry is still in the loaded trash nodes, since nothing has loaded the list
    // again, so its model can supply the identifier.
    EXPECT_EQ(otherProject->lastOpenFileID(), event->wasteTreeNodes().first()->nodeModel()->identifier());
    EXPECT_GE(otherWindow.searchEnds, 1);
    EXPECT_EQ(otherWindow.canvas->name(), "Other map");
    // Comparing the whole list shows that one notice was sent and that it named the other project.
    EXPECT_EQ(notices, QStringList{"WS2"});
    EXPECT_EQ(rowOf("Other map"), -1);                       // not in this window's tree
}

TEST_F(TrashTest, ProjectsAreAppendedToTheListAndNotOpened)
{
    auto gone = savedProject({record("GM", "Gone map", 1, "GONE")}, "GONE");
    gone->setShouldUpdateData(true);
    ASSERT_TRUE(gone->deleteModel());
    // Counted after the deletion, so the extra project below can come only from the restore.
    const size_t before = PXSqliteModelManager::shareManager()->spaceModels().size();
    refreshHeader();
    load();
    ASSERT_EQ(event->wasteTreeNodes().size(), 1);
    ASSERT_TRUE(event->returnBackForDeleteSpaceNode(event->wasteTreeNodes().first()));
    const auto &projects = PXSqliteModelManager::shareManager()->spaceModels();
    ASSERT_EQ(projects.size(), before + 1);
    // Looking at the back of the list checks that the project was appended, not put at an earlier
    // place.
    EXPECT_EQ(projects.back()->name(), "Project GONE");
    EXPECT_EQ(rows(db(), "t1_workspace", "name = 'Project GONE'"), 1);
    EXPECT_EQ(rows(deleteDB(), "t1_workspace", "name = 'Project GONE'"), 0);
    EXPECT_TRUE(PXDeleteItemModel::loadDeleteItems().isEmpty());
    EXPECT_TRUE(window.loads.isEmpty());
}

TEST_F(TrashTest, PurgingThePreviewedMapClearsTheCanvasAndCancelKeepsIt)
{
    trashMap(inFolder);
    refreshHeader();
    load();
    PXOutlineView *list = event->wasteListView();
    list->selectRowIndexes({0}, false);
    EXPECT_EQ(window.canvas->name(), "In folder");
    EXPECT_TRUE(window.preview);

    answerAlerts(1001);                                       // Cancel
    // The menu actions work on the right-selected row. Cancelling keeps that selection, so the
    // second deleteItemAction needs no new one.
    list->setRightSelectedIndex(0);
    event->deleteItemAction();
    EXPECT_EQ(trashNames(), QStringList{"In folder"});
    answerAlerts(1000);
    event->deleteItemAction();
    EXPECT_TRUE(trashNames().isEmpty());
    EXPECT_EQ(window.canvas, nullptr);
    // The condition 1 is true for every row, so this counts whatever maps are left in the bin.
    EXPECT_EQ(rows(deleteDB(), "t1_file", "1"), 0);
    EXPECT_TRUE(PXDeleteItemModel::loadDeleteItems().isEmpty());
}

// Triggers make the inserts into the main database fail, first for a map and then for a project.
// The bin entry has to survive, and neither the tree nor the project list may show a half-restored
// item.
TEST_F(TrashTest, AFailedRestoreKeepsTheTrashAndTellsTheUser)
{
    trashMap(inFolder);
    refreshHeader();
    load();
    // RAISE(ABORT) undoes just the failing statement and leaves an open transaction running, so it
    // is up to the restore to keep the bin row when its insert fails.
    ASSERT_TRUE(db()->executeUpdate(
        QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON t1_file BEGIN SELECT RAISE(ABORT, 'full'); END")));
    event->wasteListView()->setRightSelectedIndex(0);
    event->backItemAction();
    EXPECT_EQ(PXDeleteItemModel::loadDeleteItems().size(), 1);
    EXPECT_EQ(rows(deleteDB(), "t1_file", "name = 'In folder'"), 1);
    EXPECT_EQ(rowOf("In folder"), -1);
    EXPECT_TRUE(folder->childFileModels().isEmpty());
    ASSERT_TRUE(event->lastFailureAlert());
    EXPECT_EQ(event->lastFailureAlert()->messageText(), "The item could not be restored.");
    // Closes the failure sheet before the second half of the test.
    event->lastFailureAlert()->sheet()->reject();

    // A project whose save fails stays in the bin as well.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("DROP TRIGGER full")));
    // Saving this project inserts its map into t1_file, so the first trigger has to be gone by
    // now. For the same reason the trigger on t1_workspace is created after the save.
    auto gone = savedProject({record("GM", "Gone map", 1, "GONE")}, "GONE");
    ASSERT_TRUE(gone->deleteModel());
    ASSERT_TRUE(db()->executeUpdate(
        QStringLiteral("CREATE TRIGGER fullp BEFORE INSERT ON t1_workspace BEGIN SELECT RAISE(ABORT, 'full'); END")));
    const size_t before = PXSqliteModelManager::shareManager()->spaceModels().size();
    refreshHeader();
    load();
    // The map from the first half is still in the bin, so the project is looked up by name and not
    // by position.
    const auto projectItem = trashItem(gone->name());
    ASSERT_TRUE(projectItem);
    EXPECT_FALSE(event->returnBackForDeleteSpaceNode(projectItem));
    EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().size(), before);
    EXPECT_EQ(rows(deleteDB(), "t1_workspace", "name = 'Project GONE'"), 1);
}
