// The resizable view's edge zones, drags and cursor calls, driven by mouse
// events sent through the window; the local event monitors beside them.
#include "common/widgets/PXResizeView.h"
#include "common/widgets/TrackingArea.h"
#include "platform/LocalEventMonitor.h"
#include "pixel_compare.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

struct Call {
    QString name;
    double width = 0;
    bool flag = false;
};

// Records every call; resizes the view to the requested width when asked.
class RecordingDelegate : public PXResizeViewDelegate {
public:
    void didFinishChangeWidthWithDisplayNeeds(bool needs) override { calls.push_back({"finish", 0, needs}); }
    void adjustWidthWithMaxWidth(double w, bool isRight) override
    {
        calls.push_back({"adjust", w, isRight});
        if (follow && view)
            view->setSize(QSizeF(w, view->height()));
    }
    void mouseEntered() override { calls.push_back({"entered"}); }
    void mouseExited() override { calls.push_back({"exited"}); }

    std::vector<Call> ofName(const QString& name) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }

    std::vector<Call> calls;
    bool follow = false;
    PXResizeView* view = nullptr;
};

// A window showing a scene 1:1 (window point = scene point); the view
// sits at (50, 50) in the scene.
class ResizeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.setSceneRect(0, 0, 400, 300);
        graphics = std::make_unique<QGraphicsView>(&scene);
        graphics->setFrameShape(QFrame::NoFrame);
        graphics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        graphics->setFixedSize(400, 300);
        view = new PXResizeView(QRectF(50, 50, 100, 40));
        scene.addItem(view);
        view->setDelegate(&delegate);
        delegate.view = view;
        graphics->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graphics.get()));
        window = graphics->windowHandle();
    }

    // Moves go through QTest so that the pressed buttons ride along.
    void move(QPoint p) { QTest::mouseMove(window, p); }
    void press(QPoint p)
    {
        move(p);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, p);
    }
    void drag(QPoint p) { move(p); }
    void release(QPoint p) { QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, p); }

    QGraphicsScene scene;
    std::unique_ptr<QGraphicsView> graphics;
    PXResizeView* view = nullptr;
    RecordingDelegate delegate;
    QWindow* window = nullptr;
};

} // namespace

TEST_F(ResizeFixture, ZonesFollowTheWidthAfterADragAndNeverExistWhenNotResizable)
{
    EXPECT_EQ(view->leftArea(), nullptr);
    EXPECT_EQ(view->rightArea(), nullptr);
    view->setResizable(true);
    ASSERT_NE(view->leftArea(), nullptr);
    EXPECT_EQ(view->leftArea()->rect(), QRectF(0, 0, 6, 40));
    EXPECT_EQ(view->rightArea()->rect(), QRectF(94, 0, 6, 40));

    delegate.follow = true;
    press({147, 60});
    drag({177, 60});
    // The view grew live, yet the zones stay where the press found them.
    EXPECT_EQ(view->width(), 130);
    EXPECT_EQ(view->rightArea()->rect(), QRectF(94, 0, 6, 40));
    drag({207, 60});
    release({207, 60});
    EXPECT_EQ(view->width(), 160);
    EXPECT_EQ(view->leftArea()->rect(), QRectF(0, 0, 6, 40));
    EXPECT_EQ(view->rightArea()->rect(), QRectF(154, 0, 6, 40));
    ASSERT_FALSE(delegate.ofName("finish").empty());
    EXPECT_TRUE(delegate.ofName("finish").back().flag);

    view->setResizable(false);
    EXPECT_EQ(view->leftArea(), nullptr);
    EXPECT_EQ(view->rightArea(), nullptr);
    EXPECT_TRUE(view->trackingAreas().empty());
}

TEST_F(ResizeFixture, DragsRequestTheOriginWidthPlusTheOutwardDistance)
{
    view->setResizable(true);
    struct Case {
        const char* name;
        QPoint pressAt;
        QPoint dragTo;
        double expected;
        bool isRight;
    };
    const Case cases[] = {
        {"right edge 30 out", {148, 70}, {178, 70}, 130, true},
        {"left edge 30 out", {52, 70}, {22, 70}, 130, false},
        {"right edge far in", {148, 70}, {60, 70}, 40, true},
        {"left edge far in", {52, 70}, {140, 70}, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.calls.clear();
        press(c.pressAt);
        drag(c.dragTo);
        release(c.dragTo);
        const auto adjusts = delegate.ofName("adjust");
        ASSERT_EQ(adjusts.size(), 1u);
        EXPECT_EQ(adjusts[0].width, c.expected);
        EXPECT_EQ(adjusts[0].flag, c.isRight);
        EXPECT_FALSE(view->resizeOperation());
        EXPECT_FALSE(view->isActive());
        EXPECT_FALSE(view->isResizing());
    }
}

TEST_F(ResizeFixture, APressInTheMiddleRequestsNothingButTheReleaseStillReports)
{
    view->setResizable(true);
    press({100, 70});
    drag({130, 70});
    drag({160, 70});
    EXPECT_TRUE(view->isActive());
    EXPECT_FALSE(view->resizeOperation());
    release({160, 70});
    EXPECT_TRUE(delegate.ofName("adjust").empty());
    const auto finishes = delegate.ofName("finish");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_FALSE(finishes[0].flag);

    // A plain click on a view that is not resizable reports too.
    view->setResizable(false);
    delegate.calls.clear();
    press({100, 70});
    release({100, 70});
    ASSERT_EQ(delegate.ofName("finish").size(), 1u);
}

TEST_F(ResizeFixture, CursorUpdatesFollowTheZones)
{
    view->setResizable(true);
    move({20, 20});
    move({147, 60});   // into the right zone
    EXPECT_EQ(view->currentCursor(), Qt::SizeHorCursor);
    ASSERT_FALSE(delegate.calls.empty());
    EXPECT_EQ(delegate.calls.back().name, "entered");
    move({100, 60});   // out of it, still on the view
    EXPECT_EQ(view->currentCursor(), Qt::ArrowCursor);
    EXPECT_EQ(delegate.calls.back().name, "exited");
    move({51, 60});    // the left zone
    EXPECT_EQ(delegate.calls.back().name, "entered");

    // During an edge drag every cursor update says entered.
    delegate.calls.clear();
    press({51, 60});
    drag({30, 60});
    drag({52, 60});
    EXPECT_FALSE(delegate.ofName("entered").empty());
    EXPECT_TRUE(delegate.ofName("exited").empty());
    release({52, 60});

    // Not resizable: neither cursor nor delegate move.
    view->setResizable(false);
    delegate.calls.clear();
    move({20, 20});
    move({147, 60});
    move({100, 60});
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(ResizeFixture, LocalMonitorsSeeEachWindowEventOnceInOrderUntilRemoved)
{
    std::vector<QString> seen;
    const auto first = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown | LocalEventMonitor::LeftMouseUp, [&](QWindow* w, QInputEvent* e) {
            EXPECT_EQ(w, window);
            seen.push_back(e->type() == QEvent::MouseButtonPress ? "first down" : "first up");
            return false;
        });
    const auto second = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown | LocalEventMonitor::LeftMouseDragged, [&](QWindow*, QInputEvent* e) {
            seen.push_back(e->type() == QEvent::MouseButtonPress ? "second down" : "second drag");
            return false;
        });
    press({100, 70});
    drag({110, 70});
    release({110, 70});
    const std::vector<QString> expected{"first down", "second down", "second drag", "first up"};
    EXPECT_EQ(seen, expected);

    // A handler that swallows the press keeps it from the view.
    LocalEventMonitor::removeMonitor(first);
    seen.clear();
    const auto swallow = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown, [&](QWindow*, QInputEvent*) { return true; });
    view->setResizable(true);
    press({148, 70});
    EXPECT_FALSE(view->isActive());
    release({148, 70});
    LocalEventMonitor::removeMonitor(second);
    LocalEventMonitor::removeMonitor(swallow);
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 0);
    press({148, 70});
    EXPECT_TRUE(view->isActive());
    release({148, 70});
    EXPECT_EQ(seen, std::vector<QString>{"second down"});
}

TEST_F(ResizeFixture, LocalMonitorsAddedOrRemovedByAHandlerActFromTheRightEvent)
{
    std::vector<QString> seen;
    LocalEventMonitor::Token second = 0, added = 0;
    // The first handler removes the second and adds a third on the first
    // press, and removes itself on the second press.
    int presses = 0;
    LocalEventMonitor::Token first = 0;
    first = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown, [&, name = QString("first")](QWindow*, QInputEvent*) {
            seen.push_back(name);
            if (++presses == 1) {
                LocalEventMonitor::removeMonitor(second);
                added = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
                    LocalEventMonitor::LeftMouseDown, [&](QWindow*, QInputEvent*) {
                        seen.push_back("added");
                        return false;
                    });
            } else {
                LocalEventMonitor::removeMonitor(first);
                // The captures of a handler that removed itself stay usable
                // until it returns.
                seen.push_back(name + " gone");
            }
            return false;
        });
    second = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown, [&](QWindow*, QInputEvent*) {
            seen.push_back("second");
            return false;
        });
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 2);

    press({10, 10});
    release({10, 10});
    EXPECT_EQ(seen, (std::vector<QString>{"first"})) << "the removed one is skipped, the added one waits";
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 2);
    seen.clear();
    press({10, 10});
    release({10, 10});
    EXPECT_EQ(seen, (std::vector<QString>{"first", "first gone", "added"}));
    seen.clear();
    press({10, 10});
    release({10, 10});
    EXPECT_EQ(seen, (std::vector<QString>{"added"}));
    LocalEventMonitor::removeMonitor(added);
    LocalEventMonitor::removeMonitor(first);  // already gone: ignored
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 0);
}

TEST_F(ResizeFixture, LocalMonitorsKeepTheirOrderThroughManyRemovalsAndNestedEvents)
{
    std::vector<int> seen;
    std::vector<LocalEventMonitor::Token> tokens;
    for (int i = 0; i < 200; ++i)
        tokens.push_back(LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
            LocalEventMonitor::LeftMouseUp, [&seen, i](QWindow*, QInputEvent*) {
                seen.push_back(i);
                return false;
            }));
    // Remove all but every fifth, out of order.
    std::vector<int> kept;
    for (int i = 199; i >= 0; --i)
        if (i % 5 != 0)
            LocalEventMonitor::removeMonitor(tokens[std::size_t(i)]);
    for (int i = 0; i < 200; i += 5)
        kept.push_back(i);
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 40);
    press({10, 10});
    release({10, 10});
    EXPECT_EQ(seen, kept);

    // A handler that sends a release of its own (a nested event) after
    // removing a later handler: neither event reaches the removed one.
    seen.clear();
    bool nested = false;
    const auto outer = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown, [&](QWindow* w, QInputEvent*) {
            seen.push_back(-1);
            LocalEventMonitor::removeMonitor(tokens[5]);
            if (!nested) {
                nested = true;
                QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                               Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &up);
            }
            return false;
        });
    press({10, 10});
    std::vector<int> expected{-1, 0};
    for (int i = 10; i < 200; i += 5)
        expected.push_back(i);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 40);
    release({10, 10});
    LocalEventMonitor::removeMonitor(outer);
    for (const auto token : tokens)
        LocalEventMonitor::removeMonitor(token);
    EXPECT_EQ(LocalEventMonitor::monitorCount(), 0);
}

#include "common/widgets/ViewItem.h"

#include <QGraphicsScene>

// A view taken into a superview of another scene leaves its old scene and
// keeps its frame; one held at the bottom edge lands under the holder.
TEST(ViewItemTree, ASubviewMovesStraightIntoASuperviewOfAnotherScene)
{
    for (const bool held : {false, true}) {
        QGraphicsScene first, second;
        auto *a = new ViewItem;
        auto *b = new ViewItem;
        a->setFrame(QRectF(0, 0, 300, 200));
        b->setFrame(QRectF(0, 0, 300, 200));
        if (held)
            b->holdSubviewsAtBottomLeft();
        first.addItem(a);
        second.addItem(b);
        auto *child = new ViewItem;
        a->addSubview(child);
        child->setFrame(QRectF(10, 20, 30, 40));
        ASSERT_EQ(child->scene(), &first);

        b->addSubview(child);
        EXPECT_EQ(child->scene(), &second) << held;
        EXPECT_EQ(child->superview(), b) << held;
        EXPECT_TRUE(a->subviews().isEmpty()) << held;
        EXPECT_EQ(b->subviews(), QList<ViewItem *>{child}) << held;
        EXPECT_EQ(child->frame(), QRectF(10, 20, 30, 40)) << held;
        EXPECT_FALSE(first.items().contains(child)) << held;
    }
}

// Each scene has its own dispatcher, also when scenes are asked for in turn
// and when a new scene takes the storage of one asked for just before.
TEST(TrackingDispatcherOfScene, EachSceneHasItsOwnAndANewSceneNeverGetsAGoneOne)
{
    QGraphicsScene other;
    std::optional<QGraphicsScene> scene(std::in_place);
    QGraphicsScene *const place = &*scene;
    TrackingDispatcher *first = TrackingDispatcher::forScene(place);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), place);
    EXPECT_EQ(TrackingDispatcher::forScene(place), first);
    TrackingDispatcher *second = TrackingDispatcher::forScene(&other);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->parent(), &other);
    EXPECT_EQ(TrackingDispatcher::forScene(place), first);
    EXPECT_EQ(TrackingDispatcher::forScene(&other), second);
    EXPECT_EQ(TrackingDispatcher::forScene(nullptr), nullptr);

    // The scene goes, right after its dispatcher was the last answer, and a
    // new scene is made at the same address.
    EXPECT_EQ(TrackingDispatcher::forScene(place), first);
    QPointer<TrackingDispatcher> gone(first);
    scene.reset();
    EXPECT_TRUE(gone.isNull());
    scene.emplace();
    ASSERT_EQ(&*scene, place);
    TrackingDispatcher *fresh = TrackingDispatcher::forScene(place);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->parent(), place);
    EXPECT_EQ(TrackingDispatcher::forScene(place), fresh);
}

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

namespace {
// A view that fills its bounds, so that the pixels show where it is.
class FilledView : public ViewItem
{
public:
    explicit FilledView(QColor color) : m_color(color) {}

protected:
    void drawRect(QPainter &painter) override { painter.fillRect(bounds(), m_color); }

private:
    QColor m_color;
};

// The pixels of the window, as the event loop painted them, that differ
// from a fresh paint of it.
int pixelsUnlikeAFreshPaint(QGraphicsView &view)
{
    QApplication::processEvents();
    return differingPixels(backingStorePixels(&view), freshPaintPixels(&view));
}

// A view whose groups a test refits.
class RefittingView : public ViewItem
{
public:
    using ViewItem::refitSubviewGroups;
};
} // namespace

// Subviews held in groups keep the frames, scene places, superview and order
// of subviews held at the bottom edge, through a change of the view's height
// and a removal; each lies in its group's bounds.
TEST(ViewItemGroups, GroupedSubviewsKeepTheirPlacesOrderAndSuperview)
{
    QGraphicsScene plainScene, groupedScene;
    auto *plain = new ViewItem;
    auto *grouped = new ViewItem;
    for (ViewItem *v : {plain, grouped})
        v->setFrame(QRectF(0, 0, 400, 300));
    plain->holdSubviewsAtBottomLeft();
    grouped->holdSubviewsInGroups(3);
    plainScene.addItem(plain);
    groupedScene.addItem(grouped);
    QList<ViewItem *> plainViews, groupedViews;
    for (int i = 0; i < 8; ++i) {
        const QRectF frame(10 + 40 * i, 20 + 25 * i, 30, 20);
        for (auto [super, list] : {std::pair{plain, &plainViews}, std::pair{grouped, &groupedViews}}) {
            auto *v = new ViewItem;
            v->setFrame(frame);
            super->addSubview(v);
            list->append(v);
        }
    }
    const auto sameAsPlain = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(grouped->subviews(), groupedViews);
        for (int i = 0; i < groupedViews.size(); ++i) {
            ViewItem *v = groupedViews[i];
            EXPECT_EQ(v->superview(), grouped) << i;
            EXPECT_EQ(v->frame(), plainViews[i]->frame()) << i;
            EXPECT_EQ(v->scenePos(), plainViews[i]->scenePos()) << i;
            // Held by a group, which holds it within its bounds.
            QGraphicsItem *group = v->parentItem();
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->flags() & QGraphicsItem::ItemContainsChildrenInShape) << i;
            EXPECT_TRUE(group->sceneBoundingRect().contains(v->sceneBoundingRect())) << i;
        }
    };
    sameAsPlain("added");
    for (ViewItem *v : {plain, grouped})
        v->setFrame(QRectF(0, 0, 400, 360));
    sameAsPlain("taller");
    for (QList<ViewItem *> *list : {&plainViews, &groupedViews})
        list->takeAt(4)->removeFromSuperview();
    sameAsPlain("one removed");
    // A subview added again to the same view keeps its group.
    QGraphicsItem *group = groupedViews[0]->parentItem();
    grouped->addSubview(groupedViews[0]);
    EXPECT_EQ(groupedViews[0]->parentItem(), group);
    for (QList<ViewItem *> *list : {&plainViews, &groupedViews})
        (*list)[0]->setFrame(QRectF(350, 300, 40, 40));
    sameAsPlain("one moved away");
    // Members destroyed in place, then more taken out and added: the
    // others keep their places in their groups.
    for (QList<ViewItem *> *list : {&plainViews, &groupedViews}) {
        delete list->takeAt(1);
        delete list->takeAt(2);
    }
    sameAsPlain("two destroyed");
    for (QList<ViewItem *> *list : {&plainViews, &groupedViews})
        list->takeAt(0)->removeFromSuperview();
    for (auto [super, list] : {std::pair{plain, &plainViews}, std::pair{grouped, &groupedViews}}) {
        auto *v = new ViewItem;
        v->setFrame(QRectF(5, 5, 10, 10));
        super->addSubview(v);
        list->append(v);
    }
    for (QList<ViewItem *> *list : {&plainViews, &groupedViews})
        for (ViewItem *v : *list)
            v->setFrame(v->frame().translated(3, 4));
    sameAsPlain("one more out, one in, all moved");
}

// A canvas on a scene without an index, its subviews filled with colours
// and held in groups, shown in a view without frame or scroll bars.
struct GroupedCanvas {
    GroupedCanvas(QSizeF size, int groupSize, const QList<QRectF> &frames, QSize shown)
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        canvas->setFrame(QRectF(QPointF(0, 0), size));
        canvas->holdSubviewsInGroups(groupSize);
        scene.addItem(canvas);
        scene.setSceneRect(QRectF(QPointF(0, 0), size));
        for (const QRectF &frame : frames) {
            auto *v = new FilledView(QColor::fromHsv(int(50 * views.size()) % 360, 200, 200));
            v->setFrame(frame);
            canvas->addSubview(v);
            views.append(v);
        }
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(shown);
        view.show();
    }
    void sameAsFresh(const char *when) { EXPECT_EQ(pixelsUnlikeAFreshPaint(view), 0) << when; }

    QGraphicsScene scene;
    RefittingView *canvas = new RefittingView;
    QList<ViewItem *> views;
    QGraphicsView view{&scene};
};

// The window's pixels, as the event loop painted them, are those of a fresh
// paint after a grouped subview moves out of its group's former bounds (its
// old place cleared, its new one drawn) and after the groups are refitted.
TEST(ViewItemGroups, AMovedSubviewIsPaintedWhereItWentAndClearedWhereItWas)
{
    QList<QRectF> frames;
    for (int i = 0; i < 4; ++i)
        frames.append(QRectF(10 + 30 * i, 10, 20, 20));
    GroupedCanvas c(QSizeF(400, 300), 4, frames, QSize(400, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.view));
    c.sameAsFresh("shown");
    // The first one leaves the group's bounds far behind, then comes back
    // part of the way.
    c.views[0]->setFrame(QRectF(330, 250, 20, 20));
    c.sameAsFresh("moved far");
    c.views[0]->setFrame(QRectF(200, 120, 20, 30));
    c.sameAsFresh("moved back and taller");
    // Refitted with a whole repaint, then one more move.
    c.canvas->refitSubviewGroups();
    c.scene.update();
    c.sameAsFresh("refitted");
    c.views[3]->setFrame(QRectF(10, 200, 20, 20));
    c.sameAsFresh("moved after the refit");
}

// A subview painted, then scrolled along with the view without its group
// being repainted, is cleared from where it is now when it moves.
TEST(ViewItemGroups, AScrolledSubviewIsClearedFromWhereItWasShown)
{
    QList<QRectF> frames;
    for (int i = 0; i < 6; ++i)
        frames.append(QRectF(40 + 60 * i, 700 - 50 * i, 30, 30));
    GroupedCanvas c(QSizeF(1200, 900), 1, frames, QSize(500, 400));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c.view));
    c.view.horizontalScrollBar()->setValue(0);
    c.view.verticalScrollBar()->setValue(0);
    c.sameAsFresh("shown");
    for (int step = 0; step < 4; ++step) {
        c.view.horizontalScrollBar()->setValue(c.view.horizontalScrollBar()->value() + 20);
        c.view.verticalScrollBar()->setValue(c.view.verticalScrollBar()->value() + 30);
        c.sameAsFresh("scrolled");
    }
    for (ViewItem *v : c.views)
        v->setFrame(v->frame().translated(7, 5));
    c.sameAsFresh("each moved a little");
}

// A view's layer (background and border) is drawn inside its bounds: a view
// with no width or no height shows nothing of it, as an overlay's hover box
// of zero size must not mark the canvas; a view of some size shows it.
TEST(ViewItemLayer, AViewWithoutWidthOrHeightShowsNoLayer)
{
    struct Row
    {
        QRectF frame;
        bool shows;
    };
    const Row rows[] = {
        {QRectF(20, 20, 0, 0), false},
        {QRectF(20, 20, 0, 30), false},
        {QRectF(20, 20, 30, 0), false},
        {QRectF(20, 20, 30, 30), true},
    };
    for (const Row &row : rows) {
        QGraphicsScene scene(0, 0, 80, 80);
        auto *view = new ViewItem;
        view->layer().backgroundColor = QColor(68, 192, 255, 128);
        view->layer().borderColor = QColor(68, 192, 255);
        view->layer().borderWidth = 3;
        view->layer().cornerRadius = 5;
        scene.addItem(view);
        view->setFrame(row.frame);
        QImage image(80, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 80, 80), QRectF(0, 0, 80, 80));
        painter.end();
        int marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marked += image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(marked > 0, row.shows) << row.frame.width() << "x" << row.frame.height() << ": " << marked;
    }
}
