// The new-map window of a project window on the real canvas, and the
// application menu's project items reaching the key window's controller.

#include "window_fixture.h"

#include "app/AppMain.h"
#include "app/PXMapViewAdapter.h"
#include "common/PXAnalytics.h"
#include "common/grid/DWGridView.h"
#include "mapview/PXMapView.h"
#include "projects/PXMapCreateController.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <functional>

namespace {

// Drives the new-map window of a project window with mouse events and checks which map, if any, a
// pick adds to the project. The fixture swaps process-wide state (preview lists, analytics
// recorder, click delay, animation switches) for test values and resets it afterwards. A typical
// test shows the canvas, opens the window with pickSkinModeAction, selects a tab, lists the maps,
// clicks a preview and looks for the map that was not there before. The order given to WinReg
// decides whether the project window counts as in front. The last tests send menu commands and a
// load notice to the controller.
struct PickEvents : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names.append(name); }
};

// Twenty one-colour previews, the colour's red part telling them apart.
QList<QImage> previews(int green)
{
    QList<QImage> list;
    for (int i = 0; i < 20; ++i) {
        QImage image(8, 6, QImage::Format_RGB32);
        // Red runs from 0 to 190 in steps of ten, and each tab's list gets its own green, so
        // comparing whole lists also tells the tabs apart.
        image.fill(QColor(i * 10, green, 0));
        list.append(image);
    }
    return list;
}

// In seconds; clickPreview multiplies it by 1000 for its wait in milliseconds.
constexpr double kMapCreateClickDelay = 0.03;

} // namespace

class MapCreateTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        installApplicationInterfaces();
        PXMapView::setAnimationsEnabled(false);
        DWGridView::setAnimationsEnabled(false);
        DWGridView::setClickDelayForTesting(kMapCreateClickDelay);
        events = std::make_shared<PickEvents>();
        PXAnalytics::setCurrent(events);
        PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
        // The asset object is shared by the whole process. TearDown puts these lists back by
        // position, so the order here must match the indices used there.
        saved = {assets->vertical1Modes(), assets->vertical2Modes(), assets->mindModes(), assets->horizentalModes()};
        assets->setVertical1Modes(previews(10));
        assets->setVertical2Modes(previews(20));
        assets->setMindModes(previews(30));
        assets->setHorizentalModes(previews(40));
        // A pick stored by an earlier test would break the check that a refused pick leaves no
        // mapTypeLog.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("mapTypeLog"));
    }
    void TearDown() override
    {
        PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
        assets->setVertical1Modes(saved[0]);
        assets->setVertical2Modes(saved[1]);
        assets->setMindModes(saved[2]);
        assets->setHorizentalModes(saved[3]);
        PXAnalytics::setCurrent(nullptr);
        DWGridView::setClickDelayForTesting(0.5);
        DWGridView::setAnimationsEnabled(true);
        WindowTest::TearDown();
        // Comes after the base tear-down, so that whatever the base still does to the windows runs
        // with map animations off.
        PXMapView::setAnimationsEnabled(true);
    }

    void openOnCanvas()
    {
        // The project is kept in the fixture because maps() walks its tree later.
        project = makeProject(QStringLiteral("Optics"));
        ASSERT_TRUE(showInWindow(new PXMainViewController()));
    }

    // A click on a preview of the new-map window, decided after the wait.
    void clickPreview(qint64 index)
    {
        DWGridView *grid = controller->mapCreateWC()->skinListView();
        // The rectangle is in the grid's own coordinates, so the same point serves as the local
        // position and is mapped for the window and global ones.
        const QPointF p = grid->rectForItemAtIndex(index).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // By Qt's convention the button that caused the event is named both times, while the
            // set of buttons still held is empty on release.
            QMouseEvent e(type, p, grid->mapTo(grid->window(), p), grid->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grid, &e);
        }
        // The grid reports the click after its delay; a pick hides the
        // window. A slow turn of the event loop (the skin panel reloading its
        // previews after a map load) may hold the report past a fixed wait.
        PXMapCreateController *wc = controller->mapCreateWC();
        // Leaves as soon as the window hides and gives up after two seconds. The result is dropped
        // because the tests check the window's visibility themselves.
        [[maybe_unused]] const bool picked = QTest::qWaitFor([wc] { return !wc->isVisible(); }, 2000);
        // 0.03 s gives 30 ms, plus 40, so 70 ms more for work that follows the hiding.
        QTest::qWait(int(kMapCreateClickDelay * 1000) + 40);
    }

    void selectTab(qint64 tab)
    {
        // Goes through the segment's own action, as a user's choice would, so the window's handler
        // changes the previews. Tabs count from zero.
        PXSegment *segment = controller->mapCreateWC()->layoutSegment();
        segment->segmentAction(segment->segmentAtIndex(tab));
    }

    // Every folder and map of the project, wherever the tree placed it.
    PXMapModelList maps() const
    {
        PXMapModelList out;
        // Depth first, each folder before its contents; the root itself is left out. It is a
        // std::function because the lambda has to call itself.
        std::function<void(const PXMapModelPtr &)> walk = [&](const PXMapModelPtr &m) {
            for (const PXMapModelPtr &child : m->childFileModels()) {
                out.append(child);
                walk(child);
            }
        };
        walk(project->rootFileModel());
        return out;
    }
    // The map of the project that is not in the earlier list.
    PXMapModelPtr addedSince(const PXMapModelList &earlier) const
    {
        // The lists hold pointers, so a map counts as known when it is the same object, whatever
        // its name or type. With nothing added the result is null, which callers assert against.
        for (const PXMapModelPtr &m : maps())
            if (!earlier.contains(m))
                return m;
        return nullptr;
    }
    static QList<int> mapTypeLog()
    {
        QList<int> out;
        for (const QVariant &v : UserDefaults::standard().arrayForKey(QStringLiteral("mapTypeLog")))
            out << v.toInt();
        return out;
    }

    // Shared with PXAnalytics, so tests can read the recorded names while the recorder is the
    // current one.
    std::shared_ptr<PickEvents> events;
    QList<QList<QImage>> saved;
};

TEST_F(MapCreateTest, TabsGiveLayoutAndLineTypes)
{
    const struct
    {
        qint64 tab;
        quint64 layout, line;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 2, 0}, {3, 1, 0}, {-1, 0, 0}, {4, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(PXMapCreateController::layoutTypeForTab(c.tab), c.layout);
        EXPECT_EQ(PXMapCreateController::lineTypeForTab(c.tab), c.line);
    }
    // An index past the last tab falls back to the list of the first one.
    EXPECT_EQ(PXMapCreateController::getSkinListItemForIndex(9), PXTreeNodeImageAS::shareAsset()->vertical1Modes());
}

TEST_F(MapCreateTest, APickAddsAMapOfThatTypeAndTheNextPlainNewMapRepeatsIt)
{
    openOnCanvas();
    controller->pickSkinModeAction();
    PXMapCreateController *wc = controller->mapCreateWC();
    ASSERT_NE(wc, nullptr);
    EXPECT_TRUE(wc->isVisible());
    EXPECT_TRUE(wc->isWindow());
    EXPECT_EQ(wc->size(), QSize(720, 600));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(wc->minimumSize(), wc->maximumSize());
    EXPECT_EQ(wc->itemSize(), QSizeF(178, 107));
    EXPECT_EQ(wc->items(), PXTreeNodeImageAS::shareAsset()->vertical1Modes());
    EXPECT_EQ(wc->signLabel()->text(),
              QStringLiteral("Knowledge structure map: to sort out studying notes and build up a knowledge system"));
    EXPECT_EQ(wc->skinListView()->numberOfItems(), 20u);

    selectTab(2);
    EXPECT_EQ(wc->items(), PXTreeNodeImageAS::shareAsset()->mindModes());
    EXPECT_EQ(wc->signLabel()->text(), QStringLiteral("Classical mind map : for brainstorming and divergent thinking"));
    // WinReg sees the project window in front once the new-map window hides.
    WinReg::setOrderForTesting({window->windowHandle()});
    // The snapshot has to be taken before the click, as addedSince finds the new map by comparison
    // with it.
    PXMapModelList before = maps();
    clickPreview(5);
    EXPECT_FALSE(wc->isVisible());
    ASSERT_EQ(maps().size(), before.size() + 1);
    // The adapter is cast back to reach the real canvas, which translates a preview's index into
    // the skin index stored in the map.
    const qint64 skin = dynamic_cast<PXMapViewAdapter *>(controller->mapView())->canvas()->getOldSkinIndex(5);
    EXPECT_EQ(skin, 5);
    PXMapModelPtr created = addedSince(before);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->layoutType(), 2u);
    EXPECT_EQ(created->lineType(), 0u);
    EXPECT_EQ(created->skinIndex(), skin);
    // The stored pick holds 2 for the layout, 5 for the skin and 0 for the line, the same values
    // as the created map.
    EXPECT_EQ(mapTypeLog(), (QList<int>{2, 5, 0}));
    EXPECT_TRUE(events->names.contains(QStringLiteral("创建新文件-按钮")));

    // The plain new-map command makes the same kind again.
    before = maps();
    controller->addNewMap();
    created = addedSince(before);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->layoutType(), 2u);
    EXPECT_EQ(created->skinIndex(), skin);

    // Opened again: the same window, the last tab, not moved back.
    wc->move(wc->pos() + QPoint(37, 21));
    // Read back after the move, not computed, so the later check holds even if the platform
    // adjusted the position.
    const QPoint moved = wc->pos();
    controller->pickSkinModeAction();
    EXPECT_EQ(controller->mapCreateWC(), wc);
    EXPECT_TRUE(wc->isVisible());
    EXPECT_EQ(wc->layoutSegment()->selectedIndex(), 2);
    EXPECT_EQ(wc->items(), PXTreeNodeImageAS::shareAsset()->mindModes());
    EXPECT_EQ(wc->pos(), moved);

    // Tab 1 draws line type 1, tab 3 is horizontal with line 0.
    selectTab(1);
    WinReg::setOrderForTesting({window->windowHandle()});
    before = maps();
    clickPreview(0);
    created = addedSince(before);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->layoutType(), 0u);
    EXPECT_EQ(created->lineType(), 1u);
    controller->pickSkinModeAction();
    selectTab(3);
    WinReg::setOrderForTesting({window->windowHandle()});
    before = maps();
    clickPreview(0);
    created = addedSince(before);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->layoutType(), 1u);
    EXPECT_EQ(created->lineType(), 0u);
}

TEST_F(MapCreateTest, TheOpenedWindowDrawsItsPreviewsWithAnimationsOn)
{
    // The previews fade in as the window opens; the grid area of a grab of
    // the window then shows each preview's colour, not the grid's grey.
    openOnCanvas();
    // Switched on after the canvas is up and before the window opens, so the grid's opening fade
    // is what gets tested.
    DWGridView::setAnimationsEnabled(true);
    controller->pickSkinModeAction();
    PXMapCreateController *wc = controller->mapCreateWC();
    ASSERT_TRUE(wc && QTest::qWaitForWindowExposed(wc));
    DWGridView *grid = wc->skinListView();
    const auto pixelOfPreview = [&](qint64 index) {
        // The grab covers the whole window, so the centre must be mapped from the grid to the
        // window before its pixel is read.
        const QPoint centre = grid->rectForItemAtIndex(index).center().toPoint();
        return wc->grab().toImage().pixelColor(grid->mapTo(wc, centre));
    };
    // An exact match is reached only when the fade has ended, hence the polling. Preview 0 has red
    // 0 and the first tab's green 10.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pixelOfPreview(0) == QColor(0, 10, 0); }, 2000))
        << pixelOfPreview(0).name().toStdString();
    EXPECT_EQ(pixelOfPreview(5), QColor(50, 10, 0));
    EXPECT_EQ(pixelOfPreview(11), QColor(110, 10, 0));
    DWGridView::setAnimationsEnabled(false);
}

TEST_F(MapCreateTest, TheFourTabsShareTheWidthOfTheirSegment)
{
    openOnCanvas();
    controller->pickSkinModeAction();
    PXSegment *segment = controller->mapCreateWC()->layoutSegment();
    ASSERT_GT(segment->width(), 400);
    // Whole-number division: a segment 403 wide would give tabs of 100, the last starting at 300,
    // with three pixels left over.
    const int w = segment->width() / 4;
    for (qint64 tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_NE(segment->segmentAtIndex(tab), nullptr);
        EXPECT_EQ(segment->segmentAtIndex(tab)->geometry(), QRect(int(tab) * w, 0, w, segment->height()));
    }
}

TEST_F(MapCreateTest, SelectingTheShownTabAgainKeepsTheGrid)
{
    openOnCanvas();
    controller->pickSkinModeAction();
    PXMapCreateController *wc = controller->mapCreateWC();
    selectTab(1);
    QTest::qWait(30);
    // Kept only to compare addresses; the same item object after the second selection shows that
    // the grid was not rebuilt.
    DWGridViewItemBase *first = wc->skinListView()->visibleItemAtIndex(0);
    ASSERT_NE(first, nullptr);
    // Calls the handler directly with the tab that is already shown.
    wc->segmentControlDidSelectedSegment(wc->layoutSegment(), 1);
    EXPECT_EQ(wc->skinListView()->visibleItemAtIndex(0), first);
    EXPECT_EQ(wc->items(), PXTreeNodeImageAS::shareAsset()->vertical2Modes());
}

TEST_F(MapCreateTest, APickWhileAnotherWindowIsInFrontCreatesNothing)
{
    openOnCanvas();
    controller->pickSkinModeAction();
    PXMapCreateController *wc = controller->mapCreateWC();
    QWidget other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The project window is second in the order, so the pick still hides the new-map window and
    // records its event, but adds no map and stores no type.
    WinReg::setOrderForTesting({other.windowHandle(), window->windowHandle()});
    const qsizetype before = maps().size();
    clickPreview(3);
    EXPECT_FALSE(wc->isVisible());
    EXPECT_EQ(maps().size(), before);
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("mapTypeLog")));
    EXPECT_TRUE(events->names.contains(QStringLiteral("创建新文件-按钮")));
}

// The application menu's Open and Delete project items act through the key
// project window's controller first.
TEST_F(MapCreateTest, ApplicationMenuProjectItemsReachTheKeyWindowFirst)
{
    makeDelegate();
    openOnCanvas();
    // The project must exist by now, since the open menu is searched for its name next.
    delegate->refreshProjectItem();
    QAction *openOwn = nullptr;
    for (QAction *a : delegate->openMenu()->actions())
        if (a->text() == QStringLiteral("Optics"))
            openOwn = a;
    ASSERT_NE(openOwn, nullptr);

    WinReg::setKeyWindowForTesting(window->windowHandle());
    // Cleared so that the absence of the open event speaks for this trigger alone.
    tracker->events.clear();
    openOwn->trigger();
    EXPECT_FALSE(tracker->events.contains(QStringLiteral("顶部菜单栏或使用快捷键/打开已有项目")))
        << "this window's own project: only the toast";

    QWidget other;
    other.show();
    WinReg::setKeyWindowForTesting(other.windowHandle());
    openOwn->trigger();
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("顶部菜单栏或使用快捷键/打开已有项目")))
        << "with another key window the delegate acts";

    QStringList deleted;
    // Stands in for the controller's delete step and only notes the name. It refers to a local
    // list, so it must not run after this test.
    controller->deleteSpaceBlock = [&](const PXWorkSpaceModelPtr &p) { deleted << p->name(); };
    WinReg::setKeyWindowForTesting(window->windowHandle());
    tracker->events.clear();
    delegate->deleteMenu()->actions().first()->trigger();
    EXPECT_EQ(deleted, QStringList{"Optics"});
    EXPECT_FALSE(tracker->events.contains(QStringLiteral("顶部菜单栏或使用快捷键/删除项目")));
}

// Any canvas that finished loading refreshes every project window, also one
// that is hidden and not in front.
TEST_F(MapCreateTest, AnyLoadRefreshesTheProjectNameOfEveryWindow)
{
    open(QStringLiteral("Acoustics"));
    // Emptied so that the name can only come back through the refresh.
    controller->projectNameLabel->clear();
    window->hide();
    QWidget other;
    other.show();
    WinReg::setOrderForTesting({other.windowHandle()});
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("mapViewLoadedNotice"), QVariant());
    EXPECT_EQ(controller->projectNameLabel->text(), QStringLiteral("Acoustics"));
}
