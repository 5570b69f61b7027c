// Pointer and keyboard interaction of the grid: hover, selection with
// modifiers, click gathering, drag-to-reorder, rubber band, right press.
#include "GridTestSupport.h"
#include "common/grid/DWSelectionFrameView.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// In seconds: 80 ms is long enough to gather several synthetic clicks and short enough to wait out
// in many cases.
constexpr double kDelay = 0.08;

// The click delay is a static setting shared by every grid in the process, so TearDown puts back
// 0.5 for tests that run later. The aliases below give the groups their own suite names over this
// one fixture.
struct ShortClickDelay : ::testing::Test {
    void SetUp() override
    {
        DWGridView::setAnimationsEnabled(false);
        DWGridView::setClickDelayForTesting(kDelay);
    }
    void TearDown() override { DWGridView::setClickDelayForTesting(0.5); }
    // Waits 80 * 2 + 40 = 200 ms, well past the delay even if the timer fires late.
    static void waitPastDelay() { QTest::qWait(int(kDelay * 1000) * 2 + 40); }
};

using GridClicks = ShortClickDelay;
using GridPress = ShortClickDelay;
using GridDrag = ShortClickDelay;
using GridRightPress = ShortClickDelay;
using GridHover = ShortClickDelay;

// Keeps the delegate's click callbacks in order and strips the "D:" prefix, so "D:click 2" becomes
// "click 2". The matching "N:" notifications are left out, otherwise one click would count twice.
QStringList clicksOf(const EventLog& log)
{
    QStringList out;
    for (const QString& e : log.entries)
        if (e.startsWith("D:click") || e.startsWith("D:doubleClick"))
            out.append(e.mid(2));
    return out;
}

// Releases are not reported as they come: they are collected until the delay has run out and then
// decided together. Neighbouring releases on the same item merge into a double click, so 1, 1, 3
// gives a double click on 1 and a click on 3. A third release on the same item adds nothing, and
// four releases are dropped altogether.
TEST_F(GridClicks, ReleasesAreGatheredIntoSingleAndDoubleClicks)
{
    struct Case {
        const char* name;
        QList<qint64> cells;  // one release per entry; -1 is the right edge
        QStringList expected;
    };
    const Case cases[] = {
        {"lone click", {2}, {"click 2"}},
        {"same item twice", {2, 2}, {"doubleClick 2"}},
        {"two items", {2, 5}, {"click 2", "click 5"}},
        {"three on one", {1, 1, 1}, {"doubleClick 1"}},
        {"a a c", {1, 1, 3}, {"doubleClick 1", "click 3"}},
        {"a b b", {1, 3, 3}, {"click 1", "doubleClick 3"}},
        {"a b c", {1, 2, 3}, {"click 1", "click 2", "click 3"}},
        {"four releases", {1, 1, 1, 1}, {}},
        {"right edge of the fourth column", {-1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps pending releases and log entries from leaking into the
        // next one.
        GridHarness h(10);
        for (qint64 cell : c.cells) {
            // The four columns of 100 cover x from 0 up to 400, so x = 400 is the first position
            // that hits no item.
            const QPointF p = cell < 0 ? QPointF(400, 40) : h.cellCentre(cell);
            click(h.grid, p);
        }
        EXPECT_TRUE(clicksOf(h.log).isEmpty()) << "nothing before the delay";
        waitPastDelay();
        EXPECT_EQ(clicksOf(h.log), c.expected);
        // The gathered releases are used up even when they produced no callback, as with four
        // releases or the right edge.
        EXPECT_EQ(h.grid->pendingClickCount(), 0);
        if (!c.expected.isEmpty()) {
            const QString first = c.expected.first();
            const QString notification = first.startsWith("double") ? "N:DidDoubleClickItem" : "N:DidClickItem";
            // Builds the log entry from the expected click: "doubleClick 2" gives
            // "N:DidDoubleClickItem" plus " 2", the part from the space on.
            const int n = h.log.entries.indexOf(notification + first.mid(first.indexOf(' ')));
            EXPECT_GE(n, 0);
            EXPECT_EQ(h.log.entries.value(n + 1), "D:" + first) << "callback right after its notification";
        }
    }
}

TEST_F(GridClicks, TimingDelayOffAndScrollingBeforeTheDecision)
{
    GridHarness h(40);
    click(h.grid, h.cellCentre(2));
    // The first release must be decided before the second arrives, or the two would merge into a
    // double click.
    waitPastDelay();
    click(h.grid, h.cellCentre(2));
    waitPastDelay();
    EXPECT_EQ(clicksOf(h.log), QStringList({"click 2", "click 2"})) << "a later release is decided alone";

    h.log.clear();
    h.grid->setIsCanDelay(false);
    click(h.grid, h.cellCentre(3));
    pump();  // the next press arrives on a later turn, however quick
    click(h.grid, h.cellCentre(3));
    // 20 ms is well below the 80 ms delay, so both clicks being there shows that they did not wait
    // for it.
    QTest::qWait(20);
    EXPECT_EQ(clicksOf(h.log), QStringList({"click 3", "click 3"}));

    // The pending release keeps its window location; the grid scrolls one
    // row under it before the decision.
    h.log.clear();
    h.grid->setIsCanDelay(true);
    // The centre of cell 1 is (150, 40). After scrolling by 80 the same window point lies at (150,
    // 120) in the grid, which is row 1, column 1, index 1 * 4 + 1 = 5. The item is thus looked up
    // at decision time, not at release time.
    click(h.grid, h.cellCentre(1));
    h.scrollTo(80);
    waitPastDelay();
    EXPECT_EQ(clicksOf(h.log), QStringList({"click 5"}));
}

// The presses build on one another, so each expected set depends on the selection left by the step
// before. Control stands for Command and toggles one item, while Shift adds a range.
TEST_F(GridPress, SelectionWithModifiers)
{
    GridHarness h(10);
    h.grid->setAllowsMultipleSelection(true);
    press(h.grid, h.cellCentre(2), Qt::ControlModifier);
    press(h.grid, h.cellCentre(4), Qt::ControlModifier);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({2, 4}));
    // The range runs from the highest selected index, 4, to the pressed 7 and is added to the
    // selection, so 2 stays selected.
    press(h.grid, h.cellCentre(7), Qt::ShiftModifier);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({2, 4, 5, 6, 7}));
    EXPECT_TRUE(h.item(5)->selected());
    press(h.grid, h.cellCentre(2), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({4, 5, 6, 7})) << "Command wins over Shift";
    EXPECT_FALSE(h.item(2)->selected());
    // The highest selected index is 7, so the range runs downwards from 7 to 1 and brings 2 and 3
    // in.
    press(h.grid, h.cellCentre(1), Qt::ShiftModifier);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({1, 2, 3, 4, 5, 6, 7})) << "range from the highest";
    press(h.grid, h.cellCentre(9), Qt::AltModifier);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({9})) << "other modifiers count as none";
    // A plain press records the last index in single selection mode, but with multiple selection
    // allowed it stays unset. Code that needs the selection here has to read selectedIndexes.
    EXPECT_EQ(h.grid->lastSelectedIndex(), NSNotFound);
    // This point is in row 2, column 3, which would be index 11. With ten items the place is
    // empty, and even Command does not keep the old selection.
    press(h.grid, QPointF(350, 200), Qt::ControlModifier);
    EXPECT_TRUE(h.grid->selectedIndexes().empty()) << "empty space deselects all";
    press(h.grid, h.cellCentre(6), Qt::ShiftModifier);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({6})) << "Shift with nothing selected";
}

TEST_F(GridPress, SingleSelectionAnchorAndSwitches)
{
    GridHarness h(10);
    press(h.grid, h.cellCentre(3));
    // Command toggles in single selection mode too, so pressing the selected item leaves nothing
    // selected.
    press(h.grid, h.cellCentre(3), Qt::ControlModifier);
    EXPECT_TRUE(h.grid->selectedIndexes().empty());
    press(h.grid, h.cellCentre(3));
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({3}));
    press(h.grid, h.cellCentre(5));
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({5}));
    EXPECT_FALSE(h.item(3)->selected());
    EXPECT_EQ(h.grid->lastSelectedIndex(), 5);

    // The initial selection of an owner: item 0 shown as selected.
    GridHarness initial(10);
    // Item 0 is marked on the view alone and is not in the index set. The flag makes the next
    // selection clear that mark, which deselecting through the set would miss.
    initial.grid->setInitialSelected(true);
    initial.item(0)->setSelected(true);
    press(initial.grid, initial.cellCentre(3));
    EXPECT_FALSE(initial.item(0)->selected());
    EXPECT_EQ(initial.grid->selectedIndexes(), DWIndexSet({3}));
    EXPECT_EQ(initial.log.filtered("D:").first(), "D:willSelect 3") << "no callback for item 0";

    // Presses are ignored without selection; the pressed item is reported
    // when asked for.
    GridHarness off(10);
    // Switching selection off also silences the report of the pressed item, although that report
    // was asked for.
    off.grid->setAllowsSelection(false);
    off.grid->setIsGetSelectItem(true);
    press(off.grid, off.cellCentre(1));
    EXPECT_TRUE(off.grid->selectedIndexes().empty());
    EXPECT_TRUE(off.log.filtered("D:getSelectItem").isEmpty());
    off.grid->setAllowsSelection(true);
    press(off.grid, off.cellCentre(1));
    EXPECT_EQ(off.delegate.lastItem, off.item(1));
    // A press on empty space is reported as well, with a null item, which makes the second of the
    // two calls counted below.
    press(off.grid, QPointF(350, 200));
    EXPECT_EQ(off.delegate.lastItem, nullptr);
    EXPECT_EQ(off.log.filtered("D:getSelectItem").size(), 2);

    // A selection right after a reload finds no view and changes nothing.
    GridHarness reload(10);
    reload.grid->reloadData();
    // Selecting by index needs the item's view, and after a reload the views are created on a
    // later turn of the event loop. Callers have to let the loop run first.
    reload.grid->selectItemAtIndex(2);
    EXPECT_TRUE(reload.grid->selectedIndexes().empty());
    EXPECT_EQ(reload.grid->lastSelectedIndex(), NSNotFound);
}

TEST_F(GridDrag, ReorderStartsAtFivePoints)
{
    struct Case {
        QPointF delta;
        bool starts;
    };
    const Case cases[] = {
        {{4.9, 0}, false}, {{-4.9, 0}, false}, {{0, 4.9}, false}, {{0, -4.9}, false}, {{4.9, -4.9}, false},
        {{5, 0}, true},    {{-5, 0}, true},    {{0, 5}, true},    {{0, -5}, true},    {{5, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1,%2").arg(c.delta.x()).arg(c.delta.y()).toStdString());
        GridHarness h(10);
        h.grid->setIsDraging(true);
        const QPointF start = h.cellCentre(1);
        press(h.grid, start);
        drag(h.grid, start + c.delta);
        EXPECT_EQ(h.log.filtered("D:dragStep").size(), c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_EQ(h.delegate.lastItem, h.item(1));
            // The delegate receives window coordinates, so the grid point has to be converted
            // before the comparison.
            EXPECT_EQ(h.delegate.lastPoint, h.toWindow(start + c.delta));
        }
    }

    GridHarness h(10);
    h.grid->setIsDraging(true);
    press(h.grid, h.cellCentre(1));
    // Both moves are far beyond the threshold, so each one reports a step.
    drag(h.grid, h.cellCentre(2));
    drag(h.grid, h.cellCentre(6));
    EXPECT_EQ(h.log.filtered("D:dragStep").size(), 2);
    // The release ends the drag with the start and target indexes and is not queued as a click.
    // Otherwise a reorder would also fire a click on the target once the delay had passed.
    release(h.grid, h.cellCentre(6));
    EXPECT_EQ(h.log.filtered("D:dragEnd").size(), 1);
    EXPECT_EQ(h.delegate.dragStart, 1);
    EXPECT_EQ(h.delegate.dragEnd, 6);
    EXPECT_EQ(h.delegate.lastPoint, h.toWindow(h.cellCentre(6)));
    EXPECT_EQ(h.grid->pendingClickCount(), 0);
    waitPastDelay();
    EXPECT_TRUE(clicksOf(h.log).isEmpty());
    // A press and release without such a drag is a click again.
    click(h.grid, h.cellCentre(3));
    EXPECT_EQ(h.grid->pendingClickCount(), 1);
}

// Follows one band from the press to the commit. While it is open, covered items are marked and
// look selected, but the index set changes only on release.
TEST_F(GridDrag, RubberBandMarksFreezesAndCommits)
{
    GridHarness h(10);
    h.grid->setAllowsMultipleSelection(true);
    h.grid->setAllowsMultipleSelectionWithDrag(true);
    press(h.grid, QPointF(10, 10));
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({0}));
    // The band starts at the first drag point, not at the press point (10, 10). It has no size
    // yet, so nothing is marked although the point lies in item 5.
    drag(h.grid, QPointF(150, 100));
    ASSERT_NE(h.grid->selectionFrameView(), nullptr);
    EXPECT_EQ(h.grid->selectionFrameView()->parentWidget(), h.grid);
    EXPECT_TRUE(h.grid->markedIndexes().isEmpty());
    drag(h.grid, QPointF(250, 170));
    EXPECT_EQ(NSView::frame(h.grid->selectionFrameView()), QRectF(150, 100, 100, 70));
    // The band spans x 150 to 250 and y 100 to 170, touching columns 1 and 2 of rows 1 and 2. That
    // would be 5, 6, 9 and 10, but the last index is 9.
    EXPECT_EQ(h.grid->markedIndexes(), QList<qint64>({5, 6, 9}));
    EXPECT_TRUE(h.item(6)->selected());
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({0})) << "marks are not the selection yet";

    // Shrinking the band unmarks what it leaves.
    drag(h.grid, QPointF(160, 110));
    EXPECT_EQ(h.grid->markedIndexes(), QList<qint64>({5}));
    EXPECT_FALSE(h.item(6)->selected());
    // The band is widened again so that it holds three marks when Escape freezes it.
    drag(h.grid, QPointF(250, 170));

    // Escape freezes the band until the release; the key goes on.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(h.grid, &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_TRUE(h.grid->abortSelection());
    // A frozen band ignores further moves; without the freeze this one would also have marked item
    // 7.
    drag(h.grid, QPointF(390, 230));
    EXPECT_EQ(NSView::frame(h.grid->selectionFrameView()), QRectF(150, 100, 100, 70));
    // The log is cleared so that the didSelect entries below can come only from the commit.
    h.log.clear();
    release(h.grid, QPointF(390, 230));
    // The marks are added to item 0, which the press had selected. The release also removes the
    // band and resets the marks and the abort flag, ready for the next drag.
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({0, 5, 6, 9}));
    EXPECT_EQ(h.log.filtered("D:didSelect"), QStringList({"D:didSelect 5", "D:didSelect 6", "D:didSelect 9"}));
    EXPECT_EQ(h.grid->selectionFrameView(), nullptr);
    EXPECT_TRUE(h.grid->markedIndexes().isEmpty());
    EXPECT_FALSE(h.grid->abortSelection());
    EXPECT_EQ(h.grid->pendingClickCount(), 0);
}

TEST_F(GridDrag, RubberBandLimitsAndCommandMarks)
{
    GridHarness h(10);
    h.grid->setAllowsMultipleSelection(true);
    h.grid->setAllowsMultipleSelectionWithDrag(true);
    // Item 9 is selected first so that the band will later cover an item the selection already
    // holds.
    press(h.grid, h.cellCentre(9), Qt::ControlModifier);
    drag(h.grid, QPointF(150, 100), Qt::ControlModifier);
    // Past the last column and below the clip: W - x - 1 wide, down to the
    // clip's bottom.
    drag(h.grid, QPointF(450, 300), Qt::ControlModifier);
    // The width is 400 - 150 - 1 = 249 although the pointer is at 450. The height is 240 - 100 =
    // 140 because the visible part of the grid ends at 240.
    EXPECT_EQ(NSView::frame(h.grid->selectionFrameView()), QRectF(150, 100, 249, 140));
    EXPECT_EQ(h.grid->markedIndexes(), QList<qint64>({5, 6, 7, 9}));
    EXPECT_FALSE(h.item(9)->selected()) << "Command unmarks what the selection holds";
    EXPECT_TRUE(h.item(7)->selected());
    // Up and to the left of the start: the origin is rounded up.
    drag(h.grid, QPointF(120.4, 60.6), Qt::ControlModifier);
    // (120.4, 60.6) is rounded up to (121, 61). The far corner stays at the start (150, 100),
    // which leaves 29 by 39.
    EXPECT_EQ(NSView::frame(h.grid->selectionFrameView()), QRectF(121, 61, 29, 39));
    // The outline is inset by half a point on each side, so a band of 29 by 39 draws a rectangle
    // of 28 by 38.
    EXPECT_EQ(h.grid->selectionFrameView()->drawnRect(), QRectF(0.5, 0.5, 28, 38));
    drag(h.grid, QPointF(450, 300), Qt::ControlModifier);
    release(h.grid, QPointF(450, 300), Qt::ControlModifier);
    // The commit toggles under Command: 5, 6 and 7 come in, and 9, selected before, goes out.
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({5, 6, 7}));

    // Without both switches a drag does nothing.
    GridHarness plain(10);
    press(plain.grid, QPointF(10, 10));
    drag(plain.grid, QPointF(250, 170));
    EXPECT_EQ(plain.grid->selectionFrameView(), nullptr);
    // No band was opened, so this release is an ordinary click and waits for its decision.
    release(plain.grid, QPointF(250, 170));
    EXPECT_EQ(plain.grid->pendingClickCount(), 1);
}

// A right press first settles the selection, then shows the menu, then tells the observers. The
// actions carry the index set in their data, so the selection has to be final before the menu
// appears.
TEST_F(GridRightPress, ContextMenuGetsTheIndexesAfterTheSelection)
{
    GridHarness h(10);
    h.grid->setAllowsMultipleSelection(true);
    QMenu menu;
    QAction* open = menu.addAction("Open");
    QAction* remove = menu.addAction("Remove");
    QList<DWIndexSet> shown;
    // Takes the place of a real popup, which would wait for input. It records what the actions
    // hold at the moment the menu would open.
    h.grid->setContextMenuPresenter([&](QMenu* m, const QPoint&) {
        EXPECT_EQ(m, &menu);
        shown.append(open->data().value<DWIndexSet>());
        EXPECT_EQ(remove->data().value<DWIndexSet>(), shown.last());
        h.log.add("menu");
    });
    h.grid->setItemContextMenu(&menu);

    press(h.grid, QPointF(350, 200), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(shown.isEmpty());

    h.grid->selectItemAtIndex(1);
    h.log.clear();
    // Item 4 is outside the selection {1}, so the press replaces the selection before the menu is
    // shown.
    press(h.grid, h.cellCentre(4), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({4}));
    EXPECT_EQ(h.grid->selectIndex(), 4);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.last(), DWIndexSet({4}));
    const QStringList tail = h.log.entries.mid(h.log.entries.indexOf("menu"));
    EXPECT_EQ(tail, QStringList({"menu", "N:RightMouseButtonClickedOnItem", "D:contextMenu"}));
    EXPECT_EQ(h.delegate.lastIndexes, DWIndexSet({4}));
    EXPECT_LT(h.log.entries.indexOf("D:didSelect 4"), h.log.entries.indexOf("menu"));

    press(h.grid, h.cellCentre(5), Qt::ControlModifier);
    press(h.grid, h.cellCentre(6), Qt::ControlModifier);
    // Item 5 already belongs to the selection, so the press keeps the whole set and the menu
    // applies to 4, 5 and 6.
    press(h.grid, h.cellCentre(5), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(shown.last(), DWIndexSet({4, 5, 6}));
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({4, 5, 6}));

    // Without an item menu the press still selects, but no menu and no call.
    h.grid->setItemContextMenu(nullptr);
    h.log.clear();
    press(h.grid, h.cellCentre(8), Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({8}));
    EXPECT_TRUE(h.log.filtered("D:contextMenu").isEmpty());
    // Still the two earlier presentations: the press on item 8 opened nothing.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(h.grid->pendingClickCount(), 0) << "a right press is no click";
}

TEST_F(GridHover, PointerMovesHoverWhileTheWindowIsActive)
{
    GridHarness h(10);
    h.window.activateWindow();
    // Hover is tracked only in an active window, so the checks below would mean nothing if
    // activation failed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    hoverMove(h.grid, h.cellCentre(1));
    EXPECT_TRUE(h.item(1)->hovered());
    // Moving inside the same item must not add a second pair of entries; the complete log below
    // checks this.
    hoverMove(h.grid, h.cellCentre(1) + QPointF(3, 3));
    hoverMove(h.grid, h.cellCentre(2));
    EXPECT_FALSE(h.item(1)->hovered());
    EXPECT_TRUE(h.item(2)->hovered());
    // Moving onto an empty place ends the hover without starting another, so the last index is
    // unset.
    hoverMove(h.grid, QPointF(350, 200));
    EXPECT_FALSE(h.item(2)->hovered());
    EXPECT_EQ(h.grid->lastHoveredIndex(), NSNotFound);
    EXPECT_EQ(h.log.entries,
              QStringList({"N:WillHoverItem 1", "D:willHover 1", "N:WillUnhoverItem 1", "D:willUnhover 1",
                           "N:WillHoverItem 2", "D:willHover 2", "N:WillUnhoverItem 2", "D:willUnhover 2"}));

    // Leaving the grid ends the hover.
    hoverMove(h.grid, h.cellCentre(3));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.grid, &leave);
    EXPECT_FALSE(h.item(3)->hovered());
    EXPECT_EQ(h.grid->lastHoveredIndex(), NSNotFound);
    EXPECT_EQ(h.log.entries.last(), "D:willUnhover 3");

    h.grid->setUseHover(false);
    h.log.clear();
    hoverMove(h.grid, h.cellCentre(4));
    EXPECT_TRUE(h.log.entries.isEmpty());

    // Moves over a window that is not active are not tracked.
    h.grid->setUseHover(true);
    QWidget other;
    other.show();
    other.activateWindow();
    // The window system may change activation late, so the test waits for it, for at most two
    // seconds. The move below has to come after the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window.isActiveWindow(); }, 2000));
    hoverMove(h.grid, h.cellCentre(5));
    EXPECT_TRUE(h.log.entries.isEmpty());
    EXPECT_FALSE(h.item(5)->hovered());
}

TEST(GridMenus, GroupMenuAndContainment)
{
    DWGridView grid;
    // This call builds the group menu. The order of the actions matters, since titles and object
    // names are compared as lists.
    grid.congigFileListView();
    ASSERT_NE(grid.rightClickMenu(), nullptr);
    QStringList titles, names;
    for (QAction* a : grid.rightClickMenu()->actions()) {
        titles.append(a->text());
        names.append(a->objectName());
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    EXPECT_EQ(titles, QStringList({"新建分组", "删除分组", "重命名"}));
    EXPECT_EQ(names, QStringList({"addNewFile", "deleteFile", "renameItem"}));

    QWidget outer;
    QWidget inner(&outer);
    QWidget innermost(&inner);
    EXPECT_TRUE(NSView::containsSubView(&outer, &inner));
    EXPECT_FALSE(NSView::containsSubView(&outer, &innermost)) << "direct children only";
    EXPECT_FALSE(NSView::containsSubView(&outer, nullptr));
    // The argument order is the reverse of containsSubView: here the inner view comes first and
    // the outer one second.
    EXPECT_TRUE(NSView::isSubviewOfView(&innermost, &inner));
    EXPECT_FALSE(NSView::isSubviewOfView(&inner, &innermost));
}

TEST_F(GridPress, BoundIndexAndLocationForIndex)
{
    GridHarness h(10);
    EXPECT_EQ(h.grid->locationForItemAtIndex(0), qMakePair(qint64(1), qint64(1)));
    // Locations are (column, row), both counted from 1: 7 % 4 + 1 = 4 and 7 / 4 + 1 = 2.
    EXPECT_EQ(h.grid->locationForItemAtIndex(7), qMakePair(qint64(4), qint64(2)));
    EXPECT_EQ(h.grid->locationForItemAtIndex(8), qMakePair(qint64(1), qint64(3)));
    // Clamped to the columns' width but not range-checked.
    EXPECT_EQ(h.grid->boundIndexForItemAtLocation(h.toWindow({399, 170})), 11);
    // x = 900 is clamped to 400, which counts as column 4 of row 0. The result, 4, is the first
    // index of the next row.
    EXPECT_EQ(h.grid->boundIndexForItemAtLocation(h.toWindow({900, 10})), 4);

    h.grid->selectItemAtIndex(2);
    h.grid->setMoveItem(h.item(2));
    // The location becomes the item's origin as it stands. The item is also raised to the end of
    // the child list, so it is drawn over its neighbours while it moves.
    h.grid->drageItemWithLocation(QPointF(33, 44));
    EXPECT_EQ(NSView::origin(h.item(2)), QPointF(33, 44));
    EXPECT_EQ(h.grid->children().last(), h.item(2));
}

}  // namespace
