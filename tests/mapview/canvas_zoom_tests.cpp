// Zoom, scrolling, the start point of each layout and the format settings.

#include "CanvasFixture.h"

#include "common/PXTrackerSink.h"
#include "platform/UserDefaults.h"

#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QTest>

namespace {

// Keeps each logged event as "category/action" and drops the label, value and parameters, so a
// test can count reports and match their text.
class ZoomRecordingTracker : public PXTrackerSink
{
public:
    void logEvent(const QString &category, const QString &action, const QString &, qint64,
                  const QVariantMap &) override
    {
        events.append(category + u'/' + action);
    }
    QStringList events;
};

} // namespace

// Each axis is judged by itself. Where the document is larger than the bounds, the proposed origin
// is held between 0 and document minus bounds. Where it is smaller, the proposal is ignored and
// the origin becomes half the negative difference, rounded to a whole number. The size passes
// through unchanged.
TEST(ClipViewBounds, ConstrainBoundsRectCentresSmallDocumentsAndClampsLargeOnes)
{
    struct Case
    {
        const char *name;
        QRectF proposed;
        QSizeF document;
        QSizeF bounds;
        // With a width of 1500 against 800 the last x is 700, so 900 becomes 700 and -40 becomes
        // 0. The three rounding rows halve to -99.5, -100.5 and -99.7 and expect -100, -101 and
        // -100; adding 0.5 and taking the floor would give -99 and -100 for the first two.
        QRectF expected;
    } cases[] = {
        {"document covers the bounds", {30, 40, 400, 300}, {1000, 800}, {400, 300}, {30, 40, 400, 300}},
        {"smaller both ways: centred", {10, 10, 800, 600}, {500, 300}, {800, 600}, {-150, -150, 800, 600}},
        {"wider but lower: centred vertically only", {120, 50, 800, 600}, {1500, 400}, {800, 600}, {120, -100, 800, 600}},
        {"wider, clamped right", {900, 0, 800, 600}, {1500, 400}, {800, 600}, {700, -100, 800, 600}},
        {"wider, clamped at zero", {-40, 0, 800, 600}, {1500, 400}, {800, 600}, {0, -100, 800, 600}},
        {"halves round away from zero", {0, 0, 800, 600}, {1500, 401}, {800, 600}, {0, -100, 800, 600}},
        {"negative halves too", {0, 0, 800, 600}, {1500, 399}, {800, 600}, {0, -101, 800, 600}},
        {"fraction below a half", {0, 0, 800, 600}, {1500, 400.6}, {800, 600}, {0, -100, 800, 600}},
        {"no document: centred on nothing", {5, 5, 100, 100}, {0, 0}, {100, 100}, {-50, -50, 100, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PXClipView::constrainBoundsRect(c.proposed, c.document, c.bounds), c.expected);
    }
}

namespace {
// Where the scene sees the pointer move.
class SceneMoves : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The type check is what makes the static_cast valid, as the filter is handed every event
        // of the scene.
        if (event->type() == QEvent::GraphicsSceneMouseMove)
            at.append(static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos());
        // False lets the event go on to the scene, so watching does not change how the move is
        // handled.
        return false;
    }
    QList<QPointF> at;
};
} // namespace

// QGraphicsView repeats the last mouse move to its scene when the contents scroll under a resting
// pointer. Two scroll bars set one after the other could therefore send two moves, the first from
// a place where only one axis has moved. The test asks for a single move, sent from the final
// place.
TEST(ClipViewBounds, AScrollSendsTheScenePointerMoveOnceAtTheFinalPlace)
{
    QGraphicsScene scene;
    PXClipView view;
    view.setScene(&scene);
    view.setDocumentSize(QSizeF(3000, 2000));
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint pointer(50, 60);
    QMouseEvent move(QEvent::MouseMove, QPointF(pointer), QPointF(view.viewport()->mapToGlobal(pointer)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    view.viewport()->setMouseTracking(true); // as with items taking hover events
    SceneMoves moves;
    scene.installEventFilter(&moves);
    // This move gives the view a last pointer position to repeat when it scrolls. The assertion
    // below proves that the filter sees moves at all, without which the expected count of 0 would
    // mean nothing.
    QCoreApplication::sendEvent(view.viewport(), &move);
    ASSERT_EQ(moves.at.size(), 1);

    struct Case
    {
        const char *name;
        QPointF origin;
        qsizetype moves;
    } cases[] = {
        {"both bars move", {500, 700}, 1},
        {"only across", {900, 700}, 1},
        {"only down", {900, 100}, 1},
        {"across past the end, down", {9000, 400}, 1},
        {"nothing moves", {9000, 400}, 0},
    };
    // The cases form a chain: each starts where the one before left the view. "Only across" goes
    // from (500, 700) to (900, 700), and the last case repeats the origin before it, so neither
    // bar changes. Reordering them changes the expected counts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        moves.at.clear();
        view.scrollToPoint(c.origin);
        ASSERT_EQ(moves.at.size(), c.moves);
        if (c.moves) {
            // mapToScene is asked after the scroll, so a move sent halfway, with one bar still at
            // its old value, would not match.
            EXPECT_EQ(moves.at.last(), view.mapToScene(pointer));
        }
    }
    // The largest x is 3000 - 400 = 2600, which caps 9000. The y of 400 lies below its limit of
    // 2000 - 300 = 1700 and is kept.
    EXPECT_EQ(view.clipBounds().topLeft(), QPointF(2600, 400));
    // A view that is not interactive passes no mouse events to its scene, so scrolling must leave
    // the flag on.
    EXPECT_TRUE(view.isInteractive());
}

// Puts a recording tracker in place of the current sink for the length of each test. The fixture
// keeps its own shared pointer, so the events can be read while the canvas reports through the
// global one.
class CanvasZoomTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        tracker = std::make_shared<ZoomRecordingTracker>();
        PXTrackerSink::setCurrent(tracker);
    }
    void TearDown() override
    {
        // The global sink is cleared before the base fixture is torn down, so nothing logged
        // during that teardown reaches this test's recorder.
        PXTrackerSink::setCurrent(nullptr);
        CanvasTest::TearDown();
    }
    std::shared_ptr<ZoomRecordingTracker> tracker;
};

// Layout 0 starts at the top centre, layout 1 at the left edge halfway down, and layout 2 in the
// middle of both axes.
TEST_F(CanvasZoomTest, StartPointAfterALoadAndAFormatChangePerLayout)
{
    for (quint64 layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        auto map = savedMap(QStringLiteral("L%1").arg(layout), {QStringLiteral("one"), QStringLiteral("two")}, 2, layout);
        canvas->loadDataWithMapModel(map, 1);
        const QSizeF canvasSize = canvas->ViewItem::size();
        const QSizeF view = canvas->getContentSize();
        // Scroll bars hold whole numbers, so the centre is rounded the same way before it is
        // compared.
        const int centreX = int(std::lround((canvasSize.width() - view.width()) / 2));
        const int centreY = int(std::lround((canvasSize.height() - view.height()) / 2));
        switch (layout) {
        case 0:
            // The top centre: vertical scroll 0.
            EXPECT_EQ(hValue(), centreX);
            EXPECT_EQ(vValue(), 0);
            break;
        case 1:
            EXPECT_EQ(hValue(), 0);
            EXPECT_EQ(vValue(), centreY);
            break;
        default:
            EXPECT_EQ(hValue(), centreX);
            EXPECT_EQ(vValue(), centreY);
        }
    }
    // A format change scrolls to the new layout's start point.
    canvas->clipView()->scrollToPoint(QPointF(0, 0));
    // Index 3 stands for layout 1 and index 0 for layout 0. The scroll to the corner just before
    // means that a centred vertical value can only come from the format change itself.
    canvas->setFormatIndex(3);
    const QSizeF canvasSize = canvas->ViewItem::size();
    EXPECT_EQ(hValue(), 0);
    EXPECT_EQ(vValue(), int(std::lround((canvasSize.height() - canvas->getContentSize().height()) / 2)));
    canvas->setFormatIndex(0);
    EXPECT_EQ(vValue(), 0);
}

// Each step divides the scale by 1.5, so six steps end at 1 / 11.390625, about 0.088. The seventh
// call is still reported to the tracker, but changes no scale and does not reach the delegate:
// seven events against six delegate calls.
TEST_F(CanvasZoomTest, SixStepsOutThenRefusedButReported)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(map, 1);
    delegate.calls.clear();
    for (int i = 0; i < 7; ++i)
        canvas->zoomOut();
    EXPECT_NEAR(canvas->zoomScale(), 1 / std::pow(1.5, 6), 1e-9);
    EXPECT_EQ(tracker->events.size(), 7);
    EXPECT_EQ(tracker->events.first(), QStringLiteral("项目详情页/放大页面"));
    EXPECT_EQ(delegate.calls.size(), 6);
    // The scale is also written to the user defaults, and the stored value must match the one in
    // use after the refused step too.
    EXPECT_NEAR(UserDefaults::standard().doubleForKey(QStringLiteral("zoomScale")), canvas->zoomScale(), 1e-9);
    EXPECT_NEAR(canvas->clipView()->scale(), canvas->zoomScale(), 1e-6);

    // Zoomed out, every layout pass puts the start point back.
    canvas->clipView()->scrollToPoint(QPointF(0, 0));
    updateLayoutWithOrigin(*canvas->node(), QPointF(0, 0), false);
    EXPECT_EQ(vValue(), 0);
}

// Eight steps give 1.5 to the power of 8, about 25.63, with no refusal on the way. They arrive as
// notifications, which shows that the canvas listens for them and not only for direct calls.
TEST_F(CanvasZoomTest, ZoomInHasNoLimitAndActsOnlyInTheFrontWindow)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(map, 1);
    for (int i = 0; i < 8; ++i)
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXZoomInNotification"));
    EXPECT_NEAR(canvas->zoomScale(), std::pow(1.5, 8), 1e-6);
    EXPECT_EQ(tracker->events.filter(QStringLiteral("缩小页面")).size(), 8);

    QWidget other;
    other.show();
    // Puts the other window ahead of the canvas's own. The other widget has to be shown first,
    // because a QWidget has no window handle until its native window exists.
    WinReg::setOrderForTesting({other.windowHandle(), window->windowHandle()});
    tracker->events.clear();
    const double before = canvas->zoomScale();
    canvas->zoomIn();
    canvas->zoomOut();
    // Exact equality is meant: one step in and one out could also end near the old scale, and the
    // empty event list rules that out.
    EXPECT_EQ(canvas->zoomScale(), before);
    EXPECT_TRUE(tracker->events.isEmpty());
}

TEST_F(CanvasZoomTest, ResizingRelaysOutOncePerNewSize)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(map, 1);
    QApplication::processEvents();
    // A size of 10 by 10 serves as a marker: as long as it stands, no layout pass has run. Events
    // are processed beforehand so that a resize still pending from loading cannot overwrite it.
    canvas->setNewSize(QSizeF(10, 10));
    // Scrolling alone does not lay out.
    canvas->clipView()->horizontalScrollBar()->setValue(0);
    EXPECT_EQ(canvas->ViewItem::size(), QSizeF(10, 10));
    window->resize(900, 650);
    QApplication::processEvents();
    EXPECT_EQ(canvas->scrollViewSize(), QSizeF(900, 650));
    EXPECT_GT(canvas->ViewItem::size().width(), 10);
}

// The canvas counts y up: a taller canvas moves every view down in the
// scene with its bottom edge, and the scroll value grows with it, so the
// frames and what the window shows stay the same.
TEST_F(CanvasZoomTest, ATallerCanvasKeepsFramesAndWhatIsInView)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")}, 2);
    canvas->loadDataWithMapModel(map, 1);
    QApplication::processEvents();
    ViewItem loose;   // a view given to the canvas directly
    loose.setFrame(QRectF(40, 30, 20, 10));
    canvas->addSubview(&loose);
    QList<ViewItem *> views{&loose};
    QList<PXMapNode *> walk{canvas->node()};
    // subNodes forms a tree, while the canvas holds all node views as direct subviews. The walk
    // flattens the tree, so that the list can be compared with subviews() below.
    while (!walk.isEmpty()) {
        PXMapNode *n = walk.takeLast();
        views.append(dynamic_cast<ViewItem *>(n));
        walk.append(n->subNodes);
    }
    ASSERT_GE(views.size(), 8);
    canvas->clipView()->verticalScrollBar()->setValue(120);
    const int value = vValue();
    const QSizeF size = canvas->ViewItem::size();
    QList<QRectF> frames;
    QList<QPoint> shown;
    for (ViewItem *v : views) {
        frames.append(v->frame());
        shown.append(canvas->clipView()->mapFromScene(v->sceneBoundingRect().topLeft()));
    }

    for (double grow : {300.0, 0.0, 1000.0}) {
        SCOPED_TRACE(grow);
        // Growth adds up over the passes, as each starts from the current height: 300, 300 and
        // 1300 above the first size. The pass with 0 checks that setting the same size again
        // shifts nothing.
        const double height = canvas->ViewItem::size().height() + grow;
        canvas->setNewSize(QSizeF(size.width(), height));
        // The scroll value grows by the total height gained since the start. From 120 it would go
        // to 420, stay there, and end at 1420.
        EXPECT_EQ(vValue(), value + int(canvas->ViewItem::size().height() - size.height()));
        for (int i = 0; i < views.size(); ++i) {
            ViewItem *v = views[i];
            EXPECT_EQ(v->frame(), frames[i]);
            // Scene y = canvas height - canvas y, counted at the top edge.
            EXPECT_EQ(v->sceneBoundingRect(),
                      QRectF(frames[i].x(), height - frames[i].y() - frames[i].height(), frames[i].width(),
                             frames[i].height()));
            // The scene position and the scroll value have both moved by the same amount, so the
            // corner lands on the same viewport point as before.
            EXPECT_EQ(canvas->clipView()->mapFromScene(v->sceneBoundingRect().topLeft()), shown[i]);
            EXPECT_EQ(v->superview(), canvas);
            EXPECT_EQ(v->convertPointToView(QPointF(0, 0), canvas), frames[i].topLeft());
            // Asks the scene for the items at the new centre, so a view that is drawn in the right
            // place but cannot be found there would fail.
            EXPECT_TRUE(canvas->scene()->items(v->sceneBoundingRect().center()).contains(v));
        }
    }
    EXPECT_EQ(canvas->subviews().size(), views.size());
    EXPECT_TRUE(canvas->subviews().contains(&loose));

    // A view added to the grown canvas and one taken off.
    ViewItem late;
    late.setFrame(QRectF(5, 7, 20, 10));
    canvas->addSubview(&late);
    // The top edge in the scene is the height less y and the view's own height: 7 + 10 = 17 below
    // the canvas's top value.
    EXPECT_EQ(late.sceneBoundingRect(), QRectF(5, canvas->ViewItem::size().height() - 17, 20, 10));
    // Both views are locals that are destroyed before the fixture's canvas is torn down, so they
    // are taken off first. The count then drops by one only, because late was never in the list.
    loose.removeFromSuperview();
    late.removeFromSuperview();
    EXPECT_EQ(loose.superview(), nullptr);
    EXPECT_EQ(loose.scene(), nullptr);
    EXPECT_EQ(canvas->subviews().size(), views.size() - 1);
}

// One index picks a pair of layout and line type. Each pair is checked in the canvas and in the
// file's database row.
TEST_F(CanvasZoomTest, FormatIndexesSetCodesInOneTransaction)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")}, 1);
    canvas->loadDataWithMapModel(map, 1);
    canvas->setLineType(3);
    const auto fileColumn = [&](const char *col) {
        return column(db(), QStringLiteral("t1_file"), QString::fromLatin1(col), QStringLiteral("M")).toInt();
    };
    struct Case
    {
        qint64 index;
        int layout;
        int line;
    } cases[] = {{2, 2, 3}, {3, 1, 2}, {0, 0, 0}, {1, 0, 1}, {9, 0, 1}};
    // Order matters here. Line type 3 is already set when index 2 runs, and index 9 is expected to
    // end on the pair that index 1 has just left, layout 0 with line type 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        ops->calls.clear();
        canvas->setFormatIndex(c.index);
        EXPECT_EQ(canvas->layoutType(), c.layout);
        EXPECT_EQ(int(canvas->lineType()), c.line);
        EXPECT_EQ(fileColumn("layoutType"), c.layout);
        EXPECT_EQ(fileColumn("lineType"), c.line);
        EXPECT_TRUE(ops->calls.contains(QStringLiteral("changeSkin+size:Map M")));
    }
}

// Layout 1 leaves the root collapsed and layout 2 expands it. The expansion must reach the model,
// the database and the view, where showSubNodes runs exactly once.
TEST_F(CanvasZoomTest, TheClassicalLayoutExpandsACollapsedRoot)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a")});
    canvas->loadDataWithMapModel(map, 1);
    PXMapNode *root = canvas->node();
    root->nodeModel->setShouldUpdateData(true);
    root->nodeModel->setHideSubNode(true);
    canvas->setLayoutType(1);
    EXPECT_TRUE(root->nodeModel->hideSubNode());
    canvas->setLayoutType(2);
    EXPECT_FALSE(root->nodeModel->hideSubNode());
    EXPECT_EQ(stored(QStringLiteral("M-R"), QStringLiteral("hideSubNode")), QStringLiteral("0"));
    EXPECT_EQ(static_cast<TestNodeView *>(root)->showSubNodesCalls, 1);
}

// The node views' two requests of the canvas: a rectangle scrolled into
// view, 30 points around it, with as little movement as needed, and a node
// view put above the others (the last one raised stays above until another
// is).
TEST_F(CanvasZoomTest, ScrollsARectangleIntoViewAndRaisesANode)
{
    auto map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 3);
    canvas->loadDataWithMapModel(map, 1);
    const QSizeF size = canvas->ViewItem::size();
    const QRectF canvasRect(QPointF(0, 0), size);
    // Away from the canvas's edges, so that every margin can be shown.
    canvas->clipView()->scrollToPoint(QPointF(200, 200));
    // This rectangle is in canvas coordinates with y counted up, so y() is the lower edge on
    // screen and bottom() the upper one. The cases below are named by what is seen.
    const QRectF visible = canvas->visibleRect();
    // At least 100 points of canvas on every side leave room for the 30 point margins around the
    // rectangles near the visible edges.
    ASSERT_TRUE(canvasRect.adjusted(100, 100, -100, -100).contains(visible));
    struct Case
    {
        const char *name;
        QRectF rect;
        bool scrolls;
    };
    const Case cases[] = {
        {"in view with its margin: no scroll", QRectF(visible.x() + 40, visible.y() + 40, 40, 20), false},
        {"in view but 10 from the right edge", QRectF(visible.right() - 70, visible.center().y(), 60, 30), true},
        {"in view but 5 from the bottom edge", QRectF(visible.center().x(), visible.y() + 5, 60, 30), true},
        {"beyond the right and top edges", QRectF(visible.right() + 300, visible.bottom() + 200, 60, 30), true},
        {"the far corner of the canvas", QRectF(size.width() - 80, size.height() - 40, 60, 30), true},
    };
    // The rectangles were fixed from the first visible area, while the view moves on from case to
    // case. The case with no scroll must therefore stay first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF before = canvas->visibleRect();
        canvas->scrollRectToVisible(c.rect);
        const QRectF after = canvas->visibleRect();
        // The margin as far as the canvas reaches.
        const QRectF grown = c.rect.adjusted(-30, -30, 30, 30).intersected(canvasRect);
        // In the far corner the rectangle ends 20 short of the right edge and 10 short of the top,
        // so its margin would pass the canvas by 10 and 20. The intersection cuts it at the edge,
        // which is as far as the view can show.
        EXPECT_TRUE(after.contains(grown)) << after.x() << "," << after.y();
        if (c.scrolls) {
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(after, before);
        }
    }

    PXMapNode *root = canvas->node();
    ASSERT_TRUE(root && root->subNodes.size() == 3);
    auto item = [](PXMapNode *n) { return dynamic_cast<QGraphicsItem *>(n); };
    PXMapNode *a = root->subNodes[0];
    PXMapNode *b = root->subNodes[1];
    canvas->bringNodeToFront(a);
    EXPECT_GT(item(a)->zValue(), item(b)->zValue());
    canvas->bringNodeToFront(b);
    EXPECT_GT(item(b)->zValue(), item(a)->zValue());
    EXPECT_GT(item(b)->zValue(), item(root)->zValue());
    EXPECT_EQ(canvas->frontNode(), b);
}
