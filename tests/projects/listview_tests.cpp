// List views through clicks on their viewports: right-clicks and the target
// row, single clicks on the selected row's text told apart from double
// clicks, the selection colours; rows, cells and heights of each list.

#include "projects_fixture.h"

#include "model/PXSearchResult.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace {

class RecordingDelegate : public PXOutlineViewDelegate
{
public:
    void outlineViewSingleClickAtTextFeildInCell(PXOutlineView *, int row) override { log << QStringLiteral("single:%1").arg(row); }
    void outlineViewDidSelectedSameRow(PXOutlineView *, int row) override { log << QStringLiteral("same:%1").arg(row); }
    QMenu *outlineViewMenu(PXOutlineView *, int row) override
    {
        log << QStringLiteral("menu:%1").arg(row);
        return menu;
    }
    QStringList log;
    QMenu *menu = nullptr;
};

void rightClick(QWidget *viewport, const QPoint &at)
{
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menuEvent);
}

void waitClickInterval()
{
    QTest::qWait(QApplication::doubleClickInterval() + 60);
}

} // namespace

class ListViewTest : public ProjectsTest
{
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        open(savedProject({record("A", "Alpha", 1), record("B", "Beta", 1), record("C", "Gamma", 1)}));
        tree()->setOutlineDelegate(&recorder);
        recorder.menu = new QMenu(host);
    }
    RecordingDelegate recorder;
};

TEST_F(ListViewTest, RightClicksSetTheTargetRowAndOpenMenusOnlyOnRows)
{
    tree()->selectRowIndexes({0}, false);
    rightClick(tree()->viewport(), textPoint(2));
    EXPECT_EQ(tree()->rightSelectedIndex(), 2);
    EXPECT_EQ(tree()->selectedRow(), 0);                    // a right press selects nothing
    EXPECT_EQ(recorder.log, QStringList{"menu:2"});
    recorder.menu->close();

    recorder.log.clear();
    rightClick(tree()->viewport(), QPoint(40, tree()->viewport()->height() - 5));   // below the rows
    EXPECT_EQ(tree()->rightSelectedIndex(), -1);
    EXPECT_TRUE(recorder.log.isEmpty());
}

TEST_F(ListViewTest, TrashSubRowsForbidTheirMenu)
{
    // A deleted folder with one map: the map's row has no menu.
    auto folderItem = PXTreeNode::initWithName("Old folder", 0);
    folderItem->addSubNode(PXTreeNode::initWithName("Inner map", 1));
    PXOutlineView *trash = event->wasteListView();
    trash->setOutlineDelegate(&recorder);
    event->wasteTreeModel()->setTreeNodes({folderItem});
    trash->expandAll();
    QApplication::processEvents();
    rightClick(trash->viewport(), trash->rectOfRow(1).center());
    EXPECT_EQ(trash->rightSelectedIndex(), 1);
    EXPECT_TRUE(recorder.log.isEmpty());
    rightClick(trash->viewport(), trash->rectOfRow(0).center());
    EXPECT_EQ(recorder.log, QStringList{"menu:0"});
    recorder.menu->close();
}

TEST_F(ListViewTest, TrashRowsPaintTheRestoreButtonOnTopRowsAndItsClickSelectsNothing)
{
    auto folderItem = PXTreeNode::initWithName("Old folder", 0);
    folderItem->addSubNode(PXTreeNode::initWithName("Inner map", 1));
    PXOutlineView *trash = event->wasteListView();
    PXButtonRowView *rows = event->wasteRowView();
    QStringList restored;
    rows->setButtonBlock([&restored](const std::shared_ptr<PXTreeNode> &item) { restored << item->name(); });
    event->wasteTreeModel()->setTreeNodes({folderItem});
    trash->expandAll();
    QApplication::processEvents();

    const QRect button = rows->buttonRect(trash->indexOfRow(0));
    ASSERT_FALSE(button.isEmpty());
    EXPECT_TRUE(rows->buttonRect(trash->indexOfRow(1)).isEmpty());     // a lower row has none
    EXPECT_TRUE(trash->rectOfRow(0).contains(button));
    EXPECT_LT(trash->textFieldRectOfRow(0).right(), button.left());    // the name stops before it
    for (int r = 0; r < trash->numberOfRows(); ++r)
        EXPECT_EQ(trash->indexWidget(trash->indexOfRow(r)), nullptr);

    // A click on the button runs the block with the row's item and selects nothing.
    QTest::mouseClick(trash->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    EXPECT_EQ(restored, QStringList{"Old folder"});
    EXPECT_EQ(trash->selectedRow(), -1);

    // A press on the button released elsewhere is no click.
    QTest::mousePress(trash->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    QTest::mouseRelease(trash->viewport(), Qt::LeftButton, Qt::NoModifier, trash->rectOfRow(1).center());
    EXPECT_EQ(restored.size(), 1);
    EXPECT_EQ(trash->selectedRow(), -1);

    // The same place on a lower row is the row itself: it selects.
    const QPoint lowerRight(button.center().x(), trash->rectOfRow(1).center().y());
    QTest::mouseClick(trash->viewport(), Qt::LeftButton, Qt::NoModifier, lowerRight);
    EXPECT_EQ(restored.size(), 1);
    EXPECT_EQ(trash->selectedRow(), 1);

    // The button's tool tip.
    QHelpEvent help(QEvent::ToolTip, button.center(), trash->viewport()->mapToGlobal(button.center()));
    QApplication::sendEvent(trash->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), rows->buttonToolTip());
    QToolTip::hideText();
}

TEST_F(ListViewTest, SingleClickOnTheSelectedTextIsReportedOnceAfterTheInterval)
{
    click(1);
    waitClickInterval();
    recorder.log.clear();

    click(1);
    EXPECT_EQ(recorder.log, QStringList{"same:1"});         // nothing single yet
    waitClickInterval();
    EXPECT_EQ(recorder.log, (QStringList{"same:1", "single:1"}));
    EXPECT_TRUE(tree()->mouseUp());
}

TEST_F(ListViewTest, DoubleClickAndClicksOutsideTheTextReportNoSingleClick)
{
    click(0);
    waitClickInterval();
    recorder.log.clear();
    int doubles = 0;
    QObject::connect(tree(), &QAbstractItemView::doubleClicked, host, [&doubles] { ++doubles; });
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(0));
    waitClickInterval();
    EXPECT_FALSE(recorder.log.contains("single:0"));
    EXPECT_EQ(doubles, 1);                                  // the double-click action still runs

    recorder.log.clear();
    const QRect row = tree()->rectOfRow(0);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(tree()->textFieldRectOfRow(0).left() - 12, row.center().y()));   // on the icon
    waitClickInterval();
    EXPECT_EQ(recorder.log, QStringList{"same:0"});

    recorder.log.clear();
    click(2);                                                // another row: a plain selection
    waitClickInterval();
    EXPECT_TRUE(recorder.log.isEmpty());
}

TEST_F(ListViewTest, SelectionIsBlueInTheFocusedListOfTheActiveWindowElseGrey)
{
    tree()->selectRowIndexes({1}, false);
    const QPoint probe(tree()->viewport()->width() - 4, tree()->rectOfRow(1).center().y());
    tree()->setFocus();
    QApplication::setActiveWindow(host);
    QApplication::processEvents();
    const bool focused = tree()->drawsFocusedSelection();
    QImage shot = tree()->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(probe), PXTableRowView::selectionColor(focused));

    window.nameField->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(tree()->drawsFocusedSelection());
    shot = tree()->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(probe), QColor(220, 220, 220));
    EXPECT_EQ(PXTableRowView::selectionColor(true), QColor(66, 150, 250));
}

TEST_F(ListViewTest, TableViewReportsClickedRowsBeforeSelecting)
{
    class TableRecorder : public PXTableViewDelegate
    {
    public:
        void tableViewDidClickedRow(PXTableView *view, int row) override
        {
            log << QStringLiteral("clicked:%1 selected:%2").arg(row).arg(view->selectedRow());
        }
        void tableViewSingleClickAtTextFeildInCell(PXTableView *, int row) override { log << QStringLiteral("single:%1").arg(row); }
        QStringList log;
    } rec;
    auto *model = new PXFileTreeModel(PXFileTreeModel::Kind::Trash, host);
    model->setTreeNodes({PXTreeNode::initWithName("One", 1), PXTreeNode::initWithName("Two", 1)});
    auto *table = new PXTableView(host);
    table->setModel(model);
    table->setTableDelegate(&rec);
    host->layout()->addWidget(table);
    QApplication::processEvents();
    const QPoint second = table->textFieldRectOfRow(1).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(rec.log, QStringList{"clicked:1 selected:-1"});
    waitClickInterval();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    waitClickInterval();
    EXPECT_EQ(rec.log.last(), "single:1");
    rightClick(table->viewport(), QPoint(5, table->viewport()->height() - 3));
    EXPECT_EQ(table->rightSelectedIndex(), -1);
}

// ---- rows and cells ---------------------------------------------------------------------------

TEST_F(ProjectsTest, FilteredRowsCountAndPickOnlyShownChildren)
{
    auto folder = record("F", "Folder", 0);
    contain(folder, {record("M1", "apple", 1), record("M2", "pear", 1), record("M3", "apricot", 1)});
    open(savedProject({folder, record("M4", "plum", 1)}));
    window.root->searchFileForKeyText("ap");
    event->fileTreeModel()->setFiltered(true, "ap");
    PXFileTreeModel *model = event->fileTreeModel();
    const PXTreeNode *folderItem = folder->node().get();
    EXPECT_EQ(model->numberOfChildrenOfItem(nullptr), 1);
    EXPECT_EQ(model->numberOfChildrenOfItem(folderItem), 2);
    EXPECT_EQ(model->childOfItem(folderItem, 1)->name(), "apricot");
    EXPECT_EQ(model->childOfItem(folderItem, 2), nullptr);
    tree()->expandAll();
    EXPECT_EQ(rowNames(), (QStringList{"Folder", "apple", "apricot"}));

    model->setFiltered(false);
    EXPECT_EQ(model->numberOfChildrenOfItem(nullptr), 2);
    EXPECT_EQ(model->numberOfChildrenOfItem(folderItem), 3);
    EXPECT_TRUE(model->isItemExpandable(folderItem));
    EXPECT_FALSE(model->isItemExpandable(model->childOfItem(folderItem, 0)));
}

TEST_F(ProjectsTest, NamelessRowsShowASpaceWrittenBackAndHeightsFollowTheList)
{
    open(savedProject({record("N", "", 1), record("K", "Kept", 1)}));
    const QModelIndex first = event->fileTreeModel()->index(0, 0);
    EXPECT_EQ(first.data().toString(), " ");
    const PXMapModelPtr nameless = window.project->rootFileModel()->childFileModels()[0];
    EXPECT_EQ(nameless->name(), " ");
    EXPECT_EQ(nameless->node()->name(), " ");
    EXPECT_EQ(event->fileTreeModel()->heightOfRow(first, 200), 30);
    EXPECT_EQ(tree()->rectOfRow(1).height(), 30);

    // A trash project with a root folder lists that folder's children.
    auto project = PXTreeNode::initWithName("Gone project", 2);
    auto rootFolder = PXTreeNode::initWithName("root", 0);
    project->addSubNode(rootFolder);
    rootFolder->addSubNode(PXTreeNode::initWithName("Inside", 1));
    event->wasteTreeModel()->setTreeNodes({project});
    event->wasteListView()->expandAll();
    EXPECT_EQ(event->wasteListView()->numberOfRows(), 2);
    EXPECT_EQ(event->wasteListView()->treeNodeAtRow(1)->name(), "Inside");

    PXFileTreeModel results(PXFileTreeModel::Kind::SearchResults);
    auto map = mapWithNodes("S", "Searched", {"short", QStringLiteral("word ").repeated(80)});
    results.setResults({PXSearchResult::resultWithMapModel(map, map->rootNodeModel()->subNodeModels())});
    const QModelIndex result = results.index(0, 0);
    EXPECT_EQ(results.rowCount(result), 2);
    EXPECT_EQ(results.heightOfRow(result, 200), 25);
    const int one = results.heightOfRow(results.index(0, 0, result), 200);
    const int many = results.heightOfRow(results.index(1, 0, result), 200);
    EXPECT_EQ(one, QFontMetrics(QFont()).boundingRect(QRect(0, 0, 174, 9999999), Qt::TextWordWrap, "short").height() + 10);
    EXPECT_GT(many, one);
    EXPECT_EQ(results.index(0, 0, result).data().toString(), "short");
}
