// Opening a map: a large map opens in slices while the window keeps
// answering, shows its progress and can be cancelled; a cancelled open is
// not repeated at the next start; a restart opens the last map once.

#include "e2e_fixture.h"

#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QPointer>
#include <QTimer>

#include <QGraphicsScene>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// The depth of the deep map: as deep as the canvas must survive.
constexpr int kDeepLevels = 30000;

// Counts the turns of the event loop as a timer ticking every 10 ms sees
// them, and the longest wait between two ticks.
struct Ticker
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int ticks = 0;
    Ticker()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start(10);
    }
    void resetLongest()
    {
        last = clock.elapsed();
        longest = 0;
    }
};

// Counts the loads that show a map.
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

// Counts the canvas's log lines that start a load proper (one for each
// view-tree build or reuse).
struct LoadStartCounter
{
    static inline int count = 0;
    static inline QtMessageHandler previous = nullptr;
    LoadStartCounter()
    {
        count = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QLatin1String(".loadDataWithMapModel(")) && text.endsWith(QLatin1String("- start.")))
                ++count;
            if (previous)
                previous(type, context, text);
        });
    }
    ~LoadStartCounter() { qInstallMessageHandler(previous); }
};

// The steps of an open in slices, with their names for the rows.
using Phase = PXMapView::OpenPhase;
const std::vector<std::pair<Phase, const char *>> kPhases = {
    {Phase::Build, "build"},         {Phase::Attach, "attach"},   {Phase::Fonts, "fonts"},
    {Phase::Measure, "measure"},     {Phase::Place, "place"},     {Phase::Container, "container"},
    {Phase::Show, "show"},           {Phase::Visibility, "visibility"}, {Phase::Skin, "skin"},
    {Phase::Finish, "finish"},
};

// Counts the turns of the event loop in each step of an open: a timer of no
// interval runs once every turn, between the open's slices.
struct PhaseTurns
{
    QTimer timer;
    std::map<Phase, int> turns;
    explicit PhaseTurns(PXMapView *canvas)
    {
        // The canvas goes with its window at a restart, while the counter may live on.
        QObject::connect(&timer, &QTimer::timeout, [this, canvas = QPointer<PXMapView>(canvas)] {
            if (canvas)
                ++turns[canvas->openPhase()];
        });
        timer.start(0);
    }
};

// The node views on the canvas's scene.
int nodeViewsInScene(PXMapView *canvas)
{
    int count = 0;
    for (QGraphicsItem *item : canvas->scene()->items())
        if (dynamic_cast<PXMapNode *>(item))
            ++count;
    return count;
}

QAction *openMenuItem(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == title)
            return a;
    return nullptr;
}

} // namespace

class OpenStory : public AppStory
{
};

// A 30,000-level map reopened at a start opens in slices: between them the
// window's events are handled, and a panel shows the open's progress; the
// map then shows whole and laid out. At the next start the user cancels the
// open: the canvas is left empty and usable, and the start after that does
// not open the map again.
TEST_F(OpenStory, ADeepMapOpensInSlicesAndACancelledOpenIsNotRepeated)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    growMap(c->selectedMapModel(), kDeepLevels, 1);
    const QString deepest = QStringLiteral("%1-grown-%2").arg(mapId).arg(kDeepLevels - 1);

    Ticker ticker;
    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    ASSERT_TRUE(waitFor([&] { return canvas->opening(); }));
    ASSERT_NE(canvas->openProgressView(), nullptr);
    EXPECT_TRUE(canvas->openProgressView()->isVisible());
    PhaseTurns phaseTurns(canvas);
    const int ticksBefore = ticker.ticks;
    ticker.resetLongest();
    ASSERT_TRUE(waitFor([&] { return !canvas->opening(); }, 600000));
    // The tick after the last slice.
    QTest::qWait(30);
    const qint64 longestWait = ticker.longest;
    EXPECT_GT(canvas->openSlices(), 1);
    EXPECT_GE(ticker.ticks - ticksBefore, 2) << "no events were handled while the map opened";
    // The window's events were handled in every step of the open, the
    // steps after the build included.
    for (const auto &[phase, name] : kPhases)
        EXPECT_GE(phaseTurns.turns[phase], 1) << "no events were handled in the " << name << " step";
    // The nodes out of view add their labels after the map shows, a slice
    // at a time.
    ASSERT_TRUE(waitFor([&] { return canvas->labelsLater() == 0; }, 60000));
    ASSERT_TRUE(waitForMap(c));
    EXPECT_EQ(canvas->mapModel()->identifier(), mapId);
    EXPECT_EQ(canvas->openProgressView(), nullptr);
    EXPECT_EQ(canvas->selectedNodes(), QList<PXMapNode *>{canvas->node()});
    PXMapNode *last = canvas->getMapNodeById(deepest);
    ASSERT_NE(last, nullptr);
    // Laid out: the deepest level apart from its parent, on the canvas.
    const std::vector<PXMapNode *> chain = nodesInPreorder(canvas->node());
    EXPECT_GE(chain.size(), std::size_t(kDeepLevels));
    EXPECT_NE(last->frame().topLeft(), last->supNode()->frame().topLeft());
    EXPECT_TRUE(QRectF(QPointF(0, 0), canvas->ViewItem::size()).contains(last->frame()));
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
    std::printf("longest wait of the window while a %d-level map opened: %lld ms in %d slices\n", kDeepLevels,
                longestWait, canvas->openSlices());

    // The next start opens it again; the user cancels.
    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    canvas = canvasOf(c);
    ASSERT_TRUE(waitFor([&] { return canvas->opening() && canvas->openSlices() >= 3; }));
    auto *cancel = canvas->openProgressView()->findChild<QPushButton *>(QStringLiteral("mapOpenCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(canvas->opening());
    EXPECT_EQ(canvas->mapModel(), nullptr);
    EXPECT_EQ(canvas->node(), nullptr);
    EXPECT_EQ(canvas->openProgressView(), nullptr);
    EXPECT_EQ(PXMapView::unfinishedOpen(), mapId);
    // The views made before the cancel are gone.
    const PXMapModelPtr map = c->selectedMapModel();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->rootNodeModel(), nullptr);
    EXPECT_EQ(map->rootNodeModel()->node(), nullptr);
    // No slice runs after the cancel, and the canvas takes clicks.
    const int slices = canvas->openSlices();
    QTest::qWait(100);
    EXPECT_EQ(canvas->openSlices(), slices);
    clickEmptyCanvas(c);
    EXPECT_EQ(canvas->mapModel(), nullptr);

    // The start after it shows the project without opening the map.
    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    canvas = canvasOf(c);
    QTest::qWait(300);
    EXPECT_FALSE(canvas->opening());
    EXPECT_EQ(canvas->mapModel(), nullptr);
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
    // The window works as before: a new map opens on the canvas.
    QAction *newMap = openMenuItem(c->projectViewMenu, Bundle::localizedString(QStringLiteral("Create map"),
                                                                           QStringLiteral("PXLocalize1_2")));
    ASSERT_NE(newMap, nullptr);
    newMap->trigger();
    ASSERT_TRUE(waitForMap(c));
    EXPECT_NE(canvas->mapModel()->identifier(), mapId);
}

// A restart that reopens the last map shows it with one load: the
// sidebar's selection and the reopen ask for the same map, and the view
// tree is built once. A small map opens in one call, a large one in slices.
struct RestartRow
{
    const char *name;
    int grownNodes;
    bool inSlices;
};

class RestartOpenStory : public OpenStory, public ::testing::WithParamInterface<RestartRow>
{
};

TEST_P(RestartOpenStory, TheLastMapIsLoadedOnce)
{
    const RestartRow &row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    if (row.grownNodes > 0)
        growMap(c->selectedMapModel(), row.grownNodes, 6);

    LoadedCounter loaded;
    LoadStartCounter started;
    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    PXMapView *canvas = canvasOf(c);
    EXPECT_EQ(canvas->mapModel()->identifier(), mapId);
    // Time for a second load, were one asked for.
    QTest::qWait(300);
    EXPECT_EQ(loaded.count, 1) << row.name;
    EXPECT_EQ(LoadStartCounter::count, 1) << row.name;
    EXPECT_EQ(canvas->openSlices() > 1, row.inSlices) << row.name;
    EXPECT_FALSE(canvas->isLoaded()) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestartOpenStory,
                         ::testing::Values(RestartRow{"small map", 0, false},
                                           RestartRow{"large map", int(PXMapView::kSliceNodes) + 500, true}),
                         [](const ::testing::TestParamInfo<RestartRow> &info) { return std::to_string(info.index); });

// A large map opened in slices is laid out, scrolled and selected as the
// same map opened in one call.
TEST_F(OpenStory, AMapOpenedInSlicesLaysOutAsInOneCall)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    growMap(c->selectedMapModel(), int(PXMapView::kSliceNodes) + 500, 5);

    struct Shown
    {
        std::vector<QRectF> frames;
        QSizeF canvasSize;
        QPoint scroll;
        int slices = 0;
    };
    const auto openAfterRestart = [this](bool inSlices) {
        Shown shown;
        PXMapView::setOpenInSlicesEnabled(inSlices);
        const bool started = restart();
        PXMainViewController *window = started ? firstProjectWindow() : nullptr;
        const bool opened = window && waitForMap(window);
        PXMapView::setOpenInSlicesEnabled(true);
        if (!opened)
            return shown;
        PXMapView *canvas = canvasOf(window);
        for (PXMapNode *n : nodesInPreorder(canvas->node()))
            shown.frames.push_back(n->frame());
        shown.canvasSize = canvas->ViewItem::size();
        shown.scroll = QPoint(canvas->clipView()->horizontalScrollBar()->value(),
                              canvas->clipView()->verticalScrollBar()->value());
        shown.slices = canvas->openSlices();
        return shown;
    };
    const Shown sliced = openAfterRestart(true);
    const Shown whole = openAfterRestart(false);
    ASSERT_FALSE(sliced.frames.empty());
    EXPECT_GT(sliced.slices, 1);
    EXPECT_EQ(whole.slices, 0);
    EXPECT_EQ(sliced.frames, whole.frames);
    EXPECT_EQ(sliced.canvasSize, whole.canvasSize);
    EXPECT_EQ(sliced.scroll, whole.scroll);
}

// A large map's open is cancelled in each of its steps: the canvas is left
// empty (no node view and no connector on it, no progress panel) and takes
// clicks, the views made are gone, and the next start does not open the map.
class CancelOpenStory : public OpenStory, public ::testing::WithParamInterface<std::pair<Phase, const char *>>
{
};

TEST_P(CancelOpenStory, CancelInAnyStepLeavesNoMapAndIsNotRepeated)
{
    const auto [phase, name] = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    growMap(c->selectedMapModel(), int(PXMapView::kSliceNodes) + 500, 5);

    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    // One turn of the event loop at a time, so that no step goes by unseen.
    QDeadlineTimer deadline(60000);
    while (canvas->openPhase() != phase && !deadline.hasExpired())
        QCoreApplication::processEvents();
    ASSERT_EQ(canvas->openPhase(), phase) << name;
    ASSERT_NE(canvas->openProgressView(), nullptr) << name;
    auto *cancel = canvas->openProgressView()->findChild<QPushButton *>(QStringLiteral("mapOpenCancel"));
    ASSERT_NE(cancel, nullptr) << name;
    QTest::mouseClick(cancel, Qt::LeftButton);

    EXPECT_FALSE(canvas->opening()) << name;
    EXPECT_EQ(canvas->mapModel(), nullptr) << name;
    EXPECT_EQ(canvas->node(), nullptr) << name;
    EXPECT_EQ(c->mapView()->rootNode(), nullptr) << name;
    EXPECT_TRUE(canvas->selectedNodes().isEmpty()) << name;
    EXPECT_EQ(canvas->openProgressView(), nullptr) << name;
    EXPECT_EQ(PXMapView::unfinishedOpen(), mapId) << name;
    const PXMapModelPtr map = c->selectedMapModel();
    ASSERT_NE(map, nullptr) << name;
    ASSERT_NE(map->rootNodeModel(), nullptr) << name;
    EXPECT_EQ(map->rootNodeModel()->node(), nullptr) << name;
    EXPECT_EQ(nodeViewsInScene(canvas), 0) << name;
    int connectors = 0;
    canvas->connectorLayer().forEachSublayer([&connectors](const auto &) { ++connectors; });
    EXPECT_EQ(connectors, 0) << name;
    EXPECT_EQ(canvas->labelsLater(), 0) << name;
    // No slice runs after the cancel, and the canvas takes clicks.
    const int slices = canvas->openSlices();
    QTest::qWait(100);
    EXPECT_EQ(canvas->openSlices(), slices) << name;
    EXPECT_TRUE(canvas->clipView()->viewport()->isEnabled()) << name;
    clickEmptyCanvas(c);
    EXPECT_EQ(canvas->mapModel(), nullptr) << name;

    ASSERT_TRUE(restart());
    c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    canvas = canvasOf(c);
    QTest::qWait(300);
    EXPECT_FALSE(canvas->opening()) << name;
    EXPECT_EQ(canvas->mapModel(), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Steps, CancelOpenStory, ::testing::ValuesIn(kPhases),
                         [](const ::testing::TestParamInfo<std::pair<Phase, const char *>> &info) {
                             return std::string(info.param.second);
                         });
