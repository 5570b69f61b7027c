// Loading a map onto the canvas: requests, the load proper, the delegate's
// order, history, visibility, skins and the record lookups.

#include "CanvasFixture.h"

#include "model/PXMapSqliteModel.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

namespace {

// Runs the event loop until the condition holds or a second has passed.
template <class Condition>
bool waitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the first wait, so one that already holds costs no time.
    // qWait runs the event loop, which the deferred half of a load needs to get its turn.
    while (!condition() && timer.elapsed() < 1000)
        QTest::qWait(5);
    // Asked once more so that a change made during the last wait still counts. The condition
    // therefore runs at least twice and must have no side effects.
    return condition();
}

// Counts the loaded notices posted from its construction on, so a test makes it after the loads it
// wants left out. The callback captures this, so the counter has to stay at one address; its
// QObject member makes it impossible to copy.
struct LoadedCounter
{
    int count = 0;
    QObject context;
    LoadedCounter()
    {
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("mapViewLoadedNotice"), QVariant(), &context,
                                                        [this](const Notification &) { ++count; });
    }
};

} // namespace

TEST_F(CanvasTest, LoadSourceOneLoadsAtOnceAndTellsTheDelegateInOrder)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")});
    LoadedCounter loaded;
    // No event loop runs between this call and the checks, so source 1 has to finish the whole
    // load before it returns.
    canvas->loadDataWithMapModel(map, 1);

    ASSERT_NE(canvas->node(), nullptr);
    EXPECT_EQ(canvas->mapModel(), map);
    // startLoad, then the new undo manager, then the root selected.
    const QStringList tail = delegate.calls.mid(delegate.calls.indexOf(QStringLiteral("15:Map M:1")));
    // The list is cut at the 15 entry, so set-up calls don't matter while an extra call after it
    // would fail. The number after the text is the load source: 1 here, 0 for the deferred
    // requests further down.
    EXPECT_EQ(tail, (QStringList{"15:Map M:1", "9", "1:Map M"}));
    EXPECT_EQ(loaded.count, 1);
    EXPECT_EQ(canvas->selectedNodes(), QList<PXMapNode *>{canvas->node()});
    // False after a finished load: the flag turns true when a load reuses the views already there,
    // as the reload test shows.
    EXPECT_FALSE(canvas->isLoaded());
    EXPECT_EQ(canvas->undoMG(), map->undoManager().get());
    EXPECT_EQ(map->undoManager()->levelsOfUndo(), 99);
    EXPECT_FALSE(canvas->undoMG()->canUndo());
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("showAtView:Map M")));
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("loadAllImageURL:Map M")));
}

TEST_F(CanvasTest, OtherLoadSourcesClearShowTheIndicatorAndLoadLater)
{
    auto first = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(first, 1);
    auto second = mapWithNodes(QStringLiteral("N"), QStringLiteral("Map N"), {QStringLiteral("x")});
    LoadedCounter loaded;

    canvas->loadDataWithMapModel(second, 0);
    // The request returns with the canvas cleared and the indicator shown.
    EXPECT_TRUE(canvas->coverView()->loadingShown());
    // The old root is still what node() answers until the deferred half runs, but it no longer has
    // a superview.
    EXPECT_EQ(canvas->node()->superview(), nullptr);
    EXPECT_EQ(loaded.count, 0);

    ASSERT_TRUE(waitFor([&] { return loaded.count == 1; }));
    EXPECT_FALSE(canvas->coverView()->loadingShown());
    EXPECT_EQ(canvas->mapModel(), second);
    EXPECT_EQ(canvas->node()->text, QStringLiteral("Map N"));
}

TEST_F(CanvasTest, TwoDeferredRequestsBothRunInOrder)
{
    auto a = savedMap(QStringLiteral("A"), {QStringLiteral("a")});
    auto b = mapWithNodes(QStringLiteral("B"), QStringLiteral("Map B"), {QStringLiteral("b")});
    LoadedCounter loaded;
    canvas->loadDataWithMapModel(a, 0);
    // Made before the event loop has run, so both requests are pending together. The second does
    // not cancel the first: two notices arrive and the later map is the one left showing.
    canvas->loadDataWithMapModel(b, 0);
    ASSERT_TRUE(waitFor([&] { return loaded.count == 2; }));
    EXPECT_EQ(canvas->mapModel(), b);
    const QStringList starts = delegate.calls.filter(QStringLiteral("15:"));
    EXPECT_EQ(starts, (QStringList{"15:Map A:0", "15:Map B:0"}));
}

TEST_F(CanvasTest, ReloadingTheShownMapReusesItsViewsWithAFreshUndoHistory)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")});
    canvas->loadDataWithMapModel(map, 1);
    PXMapNode *root = canvas->node();
    // An empty step gives the old history something to lose; without it the canUndo check after
    // the reload would prove nothing.
    canvas->undoMG()->registerUndo(this, [] {});
    ASSERT_TRUE(canvas->undoMG()->canUndo());
    ops->visibleNodes.clear();
    LoadedCounter loaded;

    canvas->loadDataWithMapModel(map, 1);
    EXPECT_EQ(canvas->node(), root);
    EXPECT_TRUE(canvas->isLoaded());
    EXPECT_FALSE(canvas->undoMG()->canUndo());
    // No visibility pass for reused views.
    EXPECT_TRUE(ops->visibleNodes.isEmpty());
    EXPECT_EQ(loaded.count, 1);
}

TEST_F(CanvasTest, AGroupLeftOpenIsClosedOnThePreviousManager)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(map, 1);
    // This copy of the shared_ptr keeps the old manager alive once the load has given the map a
    // new one.
    std::shared_ptr<UndoManager> previous = map->undoManager();
    // Both start at values the checks reject. A failed ASSERT inside the lambda leaves just the
    // lambda, and these values then still fail the test.
    int levelAfterLoad = -1;
    bool groupingAfterLoad = true;
    canvas->undoGroupWithBlock([&] {
        previous->registerUndo(this, [] {});
        ASSERT_EQ(previous->groupingLevel(), 1);
        // The overload with a string is the load proper, run here at once in the middle of an open
        // group. The level is read before the block returns, which shows that the load closed the
        // group and not the end of undoGroupWithBlock.
        canvas->loadDataWithMapModel(map, QStringLiteral("Function1"));
        levelAfterLoad = previous->groupingLevel();
        groupingAfterLoad = canvas->inGrouping();
    });
    EXPECT_EQ(levelAfterLoad, 0);
    EXPECT_FALSE(groupingAfterLoad);
    EXPECT_TRUE(previous->canUndo());
    EXPECT_NE(canvas->undoMG(), previous.get());
    EXPECT_FALSE(canvas->undoMG()->canUndo());
}

TEST_F(CanvasTest, NilMapAndMissingRoot)
{
    // A request with no map does nothing at all.
    canvas->loadDataWithMapModel(nullptr, 1);
    EXPECT_TRUE(delegate.calls.filter(QStringLiteral("15:")).isEmpty());

    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(map, 1);
    ASSERT_NE(canvas->node(), nullptr);

    // The load proper with no map clears the selection and drops the root.
    LoadedCounter loaded;
    delegate.calls.clear();
    canvas->loadDataWithMapModel(PXMapModelPtr(), QStringLiteral("Function1"));
    EXPECT_EQ(canvas->node(), nullptr);
    EXPECT_TRUE(canvas->selectedNodes().isEmpty());
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("1:")});
    EXPECT_EQ(loaded.count, 0);

    // A map with no root record and no stored nodes stays empty.
    auto empty = record(QStringLiteral("E"), QStringLiteral("Empty"), 1);
    canvas->loadDataWithMapModel(empty, 0);
    // The deferred half hides the indicator even when nothing loads.
    EXPECT_TRUE(waitFor([&] { return !canvas->coverView()->loadingShown(); }));
    EXPECT_EQ(canvas->node(), nullptr);
    EXPECT_EQ(loaded.count, 0);
    EXPECT_FALSE(canvas->coverView()->loadingShown());
}

TEST_F(CanvasTest, MapHistoryKeepsThirtyAndEmptiesTheForwardList)
{
    // Holds the history for this test. The accessors below hand the lists over by value, so a
    // change reaches this struct through a setter alone.
    struct History
    {
        PXMapModelList previous, later;
        PXMapModelPtr current;
    } history;
    PXMapView::setMapHistoryAccess([&](const std::shared_ptr<PXWorkSpaceModel> &) {
        return std::optional<PXMapHistoryLists>(PXMapHistoryLists{
            [&] { return history.previous; }, [&](const PXMapModelList &l) { history.previous = l; },
            [&] { return history.later; }, [&](const PXMapModelList &l) { history.later = l; },
            [&] { return history.current; }, [&](const PXMapModelPtr &m) { history.current = m; }});
    });
    int posted = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("FileManagerUpdateNotification"), QVariant(),
                                                    &context, [&](const Notification &) { ++posted; });
    PXMapModelList maps;
    for (int i = 0; i < 32; ++i)
        maps.append(mapWithNodes(QStringLiteral("H%1").arg(i), QStringLiteral("H%1").arg(i)));
    history.later = {maps[0]};
    // The first load has no current map to store, so 32 loads add 31 entries, H0 to H30. The limit
    // of 30 drops the oldest, H0, which leaves H1 to H30 in the list and H31 as current.
    for (const PXMapModelPtr &m : maps)
        canvas->loadDataWithMapModel(m, 1);
    EXPECT_EQ(history.previous.size(), 30);
    EXPECT_EQ(history.previous.first(), maps[1]);
    EXPECT_EQ(history.previous.last(), maps[30]);
    EXPECT_TRUE(history.later.isEmpty());
    EXPECT_EQ(history.current, maps[31]);
    EXPECT_EQ(posted, 32);

    // Loading the shown map again changes nothing.
    canvas->loadDataWithMapModel(maps[31], 1);
    EXPECT_EQ(history.previous.size(), 30);
    EXPECT_EQ(history.previous.last(), maps[30]);
}

TEST_F(CanvasTest, VisibilityCountsOriginAndFarCornerOnly)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")});
    canvas->loadDataWithMapModel(map, 1);
    TestNodeView *a = viewOf(QStringLiteral("M-1"));
    ASSERT_NE(a, nullptr);
    const QRectF f = a->frame();
    // A node counts as visible when the rectangle holds its origin or its far corner. The fourth
    // rectangle lies wholly within the node and holds neither, and the last ends exactly at the
    // node's origin, where its right and top edges do not count.
    struct Case
    {
        const char *name;
        QRectF rect;
        bool visible;
    } cases[] = {
        {"covers the node", f.adjusted(-5, -5, 5, 5), true},
        {"origin inside only", QRectF(f.topLeft(), QSizeF(2, 2)), true},
        {"far corner inside only", QRectF(QPointF(f.right() - 1, f.bottom() - 1), QSizeF(5, 5)), true},
        {"inside the node, neither corner", f.adjusted(2, 2, -2, -2), false},
        {"right and top edges are outside", QRectF(f.topLeft() - QPointF(10, 10), QSizeF(10, 10)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        canvas->visibleNodeInRect(a, c.rect);
        // The set is not emptied between cases: the third leaves the node in it, so the fourth
        // passes only if the call also takes nodes out.
        EXPECT_EQ(ops->visibleNodes.contains(a), c.visible);
    }
}

TEST_F(CanvasTest, SkinIndexConversionsAndAppearance)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    map->PXMapBaseModel::setSkinIndex(3);
    canvas->loadDataWithMapModel(map, 1);
    EXPECT_EQ(canvas->getSkinIndex(3), 3);
    EXPECT_EQ(canvas->getSkinIndex(999), 0);
    EXPECT_EQ(canvas->getOldSkinIndex(5), 5);
    EXPECT_EQ(canvas->getOldSkinIndex(500), 0);

    EXPECT_EQ(map->skinIndex(), 3);
    const QColor back = canvas->backColor();
    EXPECT_TRUE(back.isValid());

    // A position past the list changes nothing.
    canvas->setAppearanceWithSkinIndex(500, true);
    EXPECT_EQ(map->skinIndex(), 3);
    EXPECT_EQ(canvas->backColor(), back);
    EXPECT_FALSE(ops->calls.join(u' ').contains(QStringLiteral("resetPreference")));

    canvas->setAppearanceWithSkinIndex(7, true);
    EXPECT_EQ(map->skinIndex(), 7);
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("skinIndex"), QStringLiteral("M")).toInt(), 7);
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("resetPreference7:Map M")));
}

TEST_F(CanvasTest, PreviewModeAndTheRecoverItem)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    const auto recoverItems = [&] {
        int n = 0;
        for (QAction *action : canvas->menu()->actions())
            n += action == canvas->findLossNodeItem() && action ? 1 : 0;
        return n;
    };
    canvas->loadDataWithMapModel(map, 1);
    canvas->loadDataWithMapModel(map, 1);
    EXPECT_EQ(recoverItems(), 1);
    EXPECT_EQ(canvas->menu()->actions().size(), 7);

    canvas->setPreviewMode(true);
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("preview:Map M")));
    // The item is dropped by a load in preview mode, which takes the menu from seven entries to
    // six, and the load after leaving the mode brings it back.
    canvas->loadDataWithMapModel(map, 1);
    EXPECT_EQ(canvas->findLossNodeItem(), nullptr);
    EXPECT_EQ(canvas->menu()->actions().size(), 6);

    canvas->setPreviewMode(false);
    canvas->loadDataWithMapModel(map, 1);
    EXPECT_EQ(recoverItems(), 1);
}

TEST_F(CanvasTest, SubNodeWalksSkipACycleAndStopBelowTheUncategorisedNode)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")}, 2);
    const PXNodeModelPtr root = map->rootNodeModel();
    QStringList all;
    canvas->getAllSubNodes(root, all);
    EXPECT_EQ(all, (QStringList{"M-1", "M-1.1", "M-1.2", "M-2", "M-2.1", "M-2.2"}));

    QStringList outside;
    // The first child plays the uncategorised node: M-1 is listed, M-1.1 and M-1.2 below it are
    // not.
    canvas->getSubNodesOutWithUncategorizeNode(root->subNodeModels().first(), root, outside);
    EXPECT_EQ(outside, (QStringList{"M-1", "M-2", "M-2.1", "M-2.2"}));

    // A stored child list that names an ancestor: the walk skips it.
    PXNodeModelPtr leaf = root->subNodeModels().first()->subNodeModels().first();
    leaf->setShouldUpdateData(true);
    // M-1.1 now names its own parent as a child. Followed blindly, the walk would go M-1, M-1.1,
    // M-1 and so on without end; it must give the same six names as before.
    leaf->setSubNodeIdentifiers(QStringList{QStringLiteral("M-1")});
    QStringList cyclic;
    canvas->getAllSubNodes(root, cyclic);
    EXPECT_EQ(cyclic, (QStringList{"M-1", "M-1.1", "M-1.2", "M-2", "M-2.1", "M-2.2"}));
}
