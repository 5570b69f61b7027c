// Grid geometry, deferred refresh, reuse and the selection store.
#include "GridTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct AnimationsOff : ::testing::Environment {
    void SetUp() override { DWGridView::setAnimationsEnabled(false); }
};
const auto* const kAnimationsOff = ::testing::AddGlobalTestEnvironment(new AnimationsOff);

TEST(GridGeometry, ColumnsRowsHeightAndVisibleRange)
{
    struct Case {
        const char* name;
        QSize clip;
        QSizeF itemSize;
        qint64 count;
        int scrollY;
        quint64 columns, rows;
        double height;
        DWGridRange range;
    };
    const Case cases[] = {
        // A clip narrower than one item still has one column.
        {"narrow clip", {80, 240}, {100, 80}, 5, 0, 1, 5, 400, {0, 4}},
        // 10 items in 4 columns: 3 rows, but the grid is never lower than
        // the scroll view.
        {"ten in four", {400, 500}, {100, 80}, 10, 0, 4, 3, 500, {0, 10}},
        {"ten in four, low clip", {400, 100}, {100, 80}, 10, 0, 4, 3, 240, {0, 10}},
        // Scrolled exactly one item height: still from 0; 1.2 heights: one
        // row of columns further.
        {"offset one height", {400, 240}, {100, 80}, 100, 80, 4, 25, 2000, {0, 16}},
        {"offset 1.2 heights", {400, 240}, {100, 80}, 100, 96, 4, 25, 2000, {4, 16}},
        // The range never runs past the last item.
        {"near the end", {400, 240}, {100, 80}, 30, 400, 4, 8, 640, {16, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridHarness h(c.count, c.itemSize, c.clip);
        h.scrollTo(c.scrollY);
        EXPECT_EQ(h.grid->columnsInGridView(), c.columns);
        EXPECT_EQ(h.grid->allOverRowsInGridView(), c.rows);
        EXPECT_DOUBLE_EQ(h.grid->frame().height(), c.height);
        EXPECT_EQ(h.grid->visibleItemRange(), c.range);
        const DWGridRange r = h.grid->visibleItemRange();
        EXPECT_LE(r.location + r.length, c.count);
    }
}

TEST(GridGeometry, AGridMadeInAScrollAreaKeepsEveryColumnAndStillScrolls)
{
    // Forty items need ten rows in a clip of three: no scroller narrows the
    // clip, so four items of 100 still fit in 400, and the area scrolls.
    QWidget window;
    window.resize(400, 240);
    DWGridView* grid = DWGridView::makeInScrollArea(&window, QStringLiteral("previews"));
    QScrollArea* area = grid->enclosingScrollView();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->parentWidget(), &window);
    EXPECT_EQ(grid->objectName(), QStringLiteral("previews"));
    area->setGeometry(0, 0, 400, 240);
    FakeDataSource source;
    source.count = 40;
    grid->setDataSource(&source);
    grid->setItemSize(QSizeF(100, 80));
    grid->setFrame(QRectF(0, 0, 400, 240));
    window.show();
    grid->reloadData();
    pump();
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(grid->clippedRect().size(), QSizeF(400, 240));
    EXPECT_EQ(grid->columnsInGridView(), 4u);
    EXPECT_DOUBLE_EQ(grid->frame().height(), 800.0);
    area->verticalScrollBar()->setValue(560);
    EXPECT_DOUBLE_EQ(grid->clippedRect().y(), 560.0);
    EXPECT_NE(grid->visibleItemAtIndex(39), nullptr) << "the last row is reached";
    grid->setDataSource(nullptr);
}

// The clip widens while the first, animated arrangement is still under
// way (a grid laid out hidden and then shown): its moves must not take the
// items back to the cells of the narrow clip once the new arrangement has
// placed them.
TEST(GridGeometry, AWiderClipDuringTheFirstArrangementLeavesEveryItemInItsCell)
{
    DWGridView::setAnimationsEnabled(true);
    QWidget window;
    window.resize(400, 240);
    DWGridView* grid = DWGridView::makeInScrollArea(&window, QStringLiteral("tiles"));
    QScrollArea* area = grid->enclosingScrollView();
    area->setGeometry(0, 0, 100, 240);
    FakeDataSource source;
    source.count = 6;
    grid->setDataSource(&source);
    grid->setItemSize(QSizeF(100, 80));
    grid->setFrame(QRectF(0, 0, 100, 240));
    window.show();
    grid->reloadDataAnimated(true);
    pump();
    ASSERT_EQ(grid->columnsInGridView(), 1u);
    area->setGeometry(0, 0, 400, 240);
    pump();
    ASSERT_EQ(grid->columnsInGridView(), 4u);
    QTest::qWait(600);
    for (qint64 i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        DWGridViewItemBase* item = grid->visibleItemAtIndex(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(NSView::frame(item), NSView::integralRect(grid->rectForItemAtIndex(i)));
    }
    DWGridView::setAnimationsEnabled(false);
    grid->setDataSource(nullptr);
}

TEST(GridGeometry, SmallHeightChangesDoNotResize)
{
    // 3 rows of 80.4 need 241.2; the clip is 240: a change of 1.2 resizes,
    // 0.9 (3 x 80.3) does not.
    GridHarness h(12, QSizeF(100, 80.3), QSize(400, 240));
    EXPECT_DOUBLE_EQ(h.grid->frame().height(), 240.0);
    h.grid->setItemSize(QSizeF(100, 80.4));
    EXPECT_NEAR(h.grid->frame().height(), 241.2, 1e-9);
}

TEST(GridGeometry, HitTests)
{
    GridHarness h(10);
    const auto hit = [&](double x, double y) { return h.grid->indexForItemAtLocation(h.toWindow({x, y})); };
    EXPECT_EQ(hit(150, 100), 5);
    EXPECT_EQ(hit(400, 10), NSNotFound) << "exactly on the right edge of the last column";
    EXPECT_EQ(hit(399.9, 10), 3);
    EXPECT_EQ(hit(250, 170), NSNotFound) << "cell 10 is past the last item";

    // Centred: 3 columns of 120 in 400 leave a margin of 20 on the left.
    GridHarness centred(10, QSizeF(120, 80), QSize(400, 240));
    centred.grid->setUseCenterAlignment(true);
    centred.grid->reloadData();
    pump();
    EXPECT_DOUBLE_EQ(centred.grid->contentInset(), 20.0);
    EXPECT_EQ(centred.grid->indexForItemAtLocation(centred.toWindow({10, 30})), NSNotFound);
    EXPECT_EQ(centred.grid->indexForItemAtLocation(centred.toWindow({25, 30})), 0);
    EXPECT_EQ(centred.grid->indexForItemAtLocation(centred.toWindow({380, 30})), NSNotFound);
    EXPECT_EQ(centred.grid->rectForItemAtIndex(4), QRectF(140, 100, 120, 80));

    GridHarness empty(0);
    EXPECT_EQ(empty.grid->indexForItemAtLocation(empty.toWindow({5, 5})), NSNotFound);
}

TEST(GridGeometry, DataSourceWithoutCountHasNoItems)
{
    GridHarness h(5);
    h.source.implementsCount = false;
    h.grid->reloadData();
    pump();
    EXPECT_EQ(h.grid->numberOfItems(), 0u);
    EXPECT_EQ(h.childItemCount(), 0);
}

TEST(GridRefresh, ItemsAppearOnALaterTurnAndFadeIn)
{
    GridHarness h(6);
    h.grid->reloadData();
    EXPECT_EQ(h.childItemCount(), 0) << "no view inside the call";
    pump();
    EXPECT_EQ(h.childItemCount(), 6);
    EXPECT_EQ(h.item(5)->index(), 5);
    EXPECT_EQ(NSView::frame(h.item(5)), QRectF(100, 80, 100, 80));

    // Animated, an initial call fades the items in.
    DWGridView::setAnimationsEnabled(true);
    h.grid->reloadDataAnimated(true);
    QCoreApplication::processEvents();
    ASSERT_NE(h.item(0), nullptr);
    EXPECT_LT(h.item(0)->alphaValue(), 1.0);
    EXPECT_NE(h.item(0)->graphicsEffect(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.item(0)->alphaValue() == 1.0; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.item(0)->graphicsEffect() == nullptr; }, 1000));
    DWGridView::setAnimationsEnabled(false);

    // A grid gone before the turn does nothing.
    auto* doomed = new GridHarness(4);
    doomed->grid->reloadData();
    const int asked = doomed->source.asked.size();
    delete doomed->grid;
    doomed->grid = nullptr;
    pump();
    EXPECT_EQ(doomed->source.asked.size(), asked);
    delete doomed;
}

TEST(GridRefresh, ItemsFadingInStayOnWhenALaterRefreshMovesThem)
{
    // A shown window gives its grid a frame, an item size and its data in
    // one turn: the first refresh fades the new items in, the later ones
    // only move them. The fade must still reach full opacity.
    DWGridView::setAnimationsEnabled(true);
    QWidget window;
    window.resize(400, 240);
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setGeometry(0, 0, 400, 240);
    auto* grid = new DWGridView;
    area->setWidget(grid);
    FakeDataSource source;
    grid->setDataSource(&source);
    window.show();
    pump();
    source.count = 6;
    grid->setFrame(QRectF(0, 0, 400, 240));
    grid->setItemSize(QSizeF(100, 80));
    grid->reloadData();
    pump();
    ASSERT_EQ(grid->numberOfVisibleItems(), 6u);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (qint64 i = 0; i < 6; ++i)
                if (grid->visibleItemAtIndex(i)->alphaValue() < 1.0)
                    return false;
            return true;
        },
        1500));
    EXPECT_TRUE(QTest::qWaitFor([&] { return NSView::frame(grid->visibleItemAtIndex(5)) == QRectF(100, 80, 100, 80); },
                                1000));
    grid->setDataSource(nullptr);
    DWGridView::setAnimationsEnabled(false);
}

TEST(GridRefresh, ViewsPooledWhileFadingInAreOpaqueWhenReused)
{
    // Items start fading in; the clip shrinks and half of them go to the
    // pool; a new fade replaces the first; the clip grows again and the
    // pooled views come back: all of them end fully opaque.
    GridHarness h(100);
    DWGridView::setAnimationsEnabled(true);
    struct AnimationsOffAfter {
        ~AnimationsOffAfter() { DWGridView::setAnimationsEnabled(false); }
    } restore;
    h.grid->reloadDataAnimated(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(h.grid->numberOfVisibleItems(), 16u);
    ASSERT_LT(h.item(15)->alphaValue(), 1.0);
    h.area->resize(400, 80);
    ASSERT_EQ(h.grid->numberOfVisibleItems(), 8u);
    h.grid->setItemSize(QSizeF(100, 79));
    QCoreApplication::processEvents();
    h.area->resize(400, 240);
    ASSERT_EQ(h.grid->numberOfVisibleItems(), 20u);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (qint64 i = 0; i < 20; ++i)
                if (h.grid->visibleItemAtIndex(i)->alphaValue() < 1.0)
                    return false;
            return true;
        },
        1500));
}

TEST(GridReuse, ScrollingKeepsAboutOneScreenOfViews)
{
    GridHarness h(1000);
    const int limit = int(h.grid->columnsInGridView() * (h.grid->visibleRowsInGridView() + 1));
    EXPECT_EQ(limit, 16);
    int most = 0;
    for (int y = 0; y <= 5000; y += 37) {
        h.scrollTo(y);
        most = std::max(most, h.childItemCount());
        const DWGridRange r = h.grid->visibleItemRange();
        for (qint64 i = r.location; i < r.location + r.length; ++i) {
            ASSERT_NE(h.grid->visibleItemAtIndex(i), nullptr) << i << " at " << y;
            ASSERT_EQ(h.grid->visibleItemAtIndex(i)->index(), i);
        }
    }
    EXPECT_LE(most, limit);
    // Views scrolled out went back through the pool and were handed out
    // again instead of new ones being made.
    EXPECT_GT(h.source.asked.size(), 200);
    EXPECT_LE(h.source.created, limit);
}

TEST(GridReuse, NothingPooledWhileSelectedAndReloadKeepsSelection)
{
    GridHarness h(100);
    h.grid->selectItemAtIndex(1);
    h.scrollTo(800);
    EXPECT_NE(h.grid->visibleItemAtIndex(1), nullptr) << "selected grid pools nothing";
    EXPECT_GT(h.childItemCount(), 16);

    h.grid->reloadData();
    pump();
    EXPECT_EQ(h.grid->selectedIndexes(), DWIndexSet({1}));
    h.scrollTo(0);
    // The new view at the selected index is not flagged, and selecting it
    // does nothing while the old entry stays.
    DWGridViewItemBase* fresh = h.grid->visibleItemAtIndex(1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->selected());
    h.log.clear();
    h.grid->selectItem(fresh);
    EXPECT_TRUE(h.log.entries.isEmpty());
    EXPECT_FALSE(fresh->selected());
}

TEST(GridReuse, SameItemSizeTwiceRefreshesOnce)
{
    GridHarness h(8);
    h.grid->setItemSize(QSizeF(90, 80));
    pump();
    EXPECT_EQ(NSView::frame(h.item(1)), QRectF(90, 0, 90, 80));
    NSView::setFrame(h.item(1), QRectF(0, 300, 10, 10));
    h.grid->setItemSize(QSizeF(90, 80));
    pump();
    EXPECT_EQ(NSView::frame(h.item(1)), QRectF(0, 300, 10, 10)) << "no second refresh";
}

TEST(GridSelection, CallbacksFollowTheirNotifications)
{
    GridHarness h(8);
    h.grid->selectItem(h.item(2));
    h.grid->deSelectItem(h.item(2));
    h.grid->selectItem(h.item(3));
    h.grid->deselectAllItems();
    EXPECT_EQ(h.log.entries,
              QStringList({"N:WillSelectItem 2", "D:willSelect 2", "N:DidSelectItem 2", "D:didSelect 2",
                           "N:WillDeselectItem 2", "D:willDeselect 2", "N:DidDeselectItem 2", "D:didDeselect 2",
                           "N:WillSelectItem 3", "D:willSelect 3", "N:DidSelectItem 3", "D:didSelect 3",
                           "N:WillDeselectAllItems", "D:willDeselectAll 1", "N:DeSelectAllItems",
                           "N:DidDeselectAllItems", "D:didDeselectAll"}));
    EXPECT_EQ(h.delegate.section, 0);
    EXPECT_FALSE(h.item(3)->selected());
    EXPECT_TRUE(h.grid->selectedIndexes().empty());

    // Deselecting a view that is not in the selection only clears its flag.
    h.log.clear();
    h.item(4)->setSelected(true);
    h.grid->deSelectItem(h.item(4));
    EXPECT_FALSE(h.item(4)->selected());
    EXPECT_TRUE(h.log.entries.isEmpty());
    h.grid->selectItem(nullptr);
    h.grid->deSelectItem(nullptr);
}

TEST(GridSelection, TurningOffMultipleSelectionAndGridWideDeselect)
{
    GridHarness h(8);
    h.grid->setAllowsMultipleSelection(true);
    h.grid->selectItem(h.item(1));
    h.grid->selectItem(h.item(2));
    h.log.clear();
    h.grid->setAllowsMultipleSelection(false);
    EXPECT_EQ(h.log.entries, QStringList({"N:DeSelectAllItems"}));
    EXPECT_TRUE(h.grid->selectedIndexes().empty());
    EXPECT_FALSE(h.item(1)->selected());
    h.log.clear();
    h.grid->setAllowsMultipleSelection(false);
    EXPECT_TRUE(h.log.entries.isEmpty());

    // Emptying one grid's selection clears the flags of another grid's items.
    GridHarness other(4);
    other.grid->selectItem(other.item(0));
    h.grid->selectItem(h.item(5));
    h.grid->deselectAllItems();
    EXPECT_FALSE(other.item(0)->selected());
    EXPECT_EQ(other.grid->selectedIndexes(), DWIndexSet({0})) << "the other store keeps its entry";
}

TEST(GridSelection, SelectAllMakesAViewForEveryIndexWithoutCallbacks)
{
    GridHarness h(30);
    const int before = h.source.asked.size();
    h.grid->selectAllItems();
    EXPECT_EQ(h.grid->selectedIndexes().size(), 30u);
    EXPECT_EQ(h.source.asked.size() - before, 30);
    EXPECT_TRUE(h.log.entries.isEmpty());
    for (DWGridViewItemBase* item : h.grid->selectedItems())
        EXPECT_TRUE(item->selected());
    h.grid->deselectAllItems();
    EXPECT_TRUE(h.grid->selectedIndexes().empty());
}

TEST(GridSelection, DequeueClearsRepresentedObject)
{
    GridHarness h(40);
    h.item(0)->setRepresentedObject(QString("payload"));
    DWGridViewItemBase* first = h.item(0);
    h.scrollTo(800);
    EXPECT_EQ(h.grid->visibleItemAtIndex(0), nullptr);
    EXPECT_EQ(h.grid->dequeueReusableItemWithIdentifier("unknown"), nullptr);
    // The scrolled-out views went back to the pool and were handed out again.
    bool reused = false;
    const DWGridRange r = h.grid->visibleItemRange();
    for (qint64 i = r.location; i < r.location + r.length; ++i)
        if (h.grid->visibleItemAtIndex(i) == first) {
            reused = true;
            EXPECT_FALSE(first->representedObject().isValid());
            EXPECT_FALSE(first->selected());
        }
    EXPECT_TRUE(reused);
}

TEST(GridUpdates, InsertAndRemoveShiftVisibleViews)
{
    GridHarness h(6);
    DWGridViewItemBase* third = h.item(2);
    h.grid->insertItemAtIndex(1, false);
    EXPECT_EQ(h.grid->visibleItemAtIndex(3), third);
    EXPECT_EQ(third->index(), 3);
    EXPECT_EQ(NSView::frame(third), QRectF(300, 0, 100, 80));
    pump();
    EXPECT_EQ(h.grid->numberOfItems(), 7u);
    EXPECT_NE(h.grid->visibleItemAtIndex(1), nullptr) << "the new index was asked for";

    // Two runs {1} and {3,4}: a view at 5 moves by 3, a view at 2 by 1.
    GridHarness g(6);
    DWGridViewItemBase* at2 = g.item(2);
    DWGridViewItemBase* at5 = g.item(5);
    g.grid->insertItemsAtIndexes({1, 3, 4}, false);
    EXPECT_EQ(at2->index(), 3);
    EXPECT_EQ(at5->index(), 8);
    EXPECT_EQ(g.grid->numberOfItems(), 9u);

    GridHarness r(6);
    r.grid->removeItemsAtIndexes({4}, false);
    EXPECT_EQ(r.grid->visibleItemAtIndex(4), nullptr);
    pump();
    EXPECT_EQ(r.grid->numberOfItems(), 5u);
    EXPECT_EQ(r.childItemCount(), 5);
}

}  // namespace
