#include "media_fixture.h"

#include "media/YEResizeImageView.h"
#include "store/PXStoreSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

QImage checkerPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor(200, 60, 60));
    return img;
}

// A 200 x 100 picture at (100, 100) of the container.
YEResizeImageView* addPicture(SceneFixture& f)
{
    auto* view = new YEResizeImageView(QRectF(100, 100, 244, 144));
    f.container->addSubview(view);
    view->setAspectSize(QSizeF(200, 100));
    view->updateBorder();
    view->setImage(checkerPicture(200, 100));
    return view;
}

// A move of the pointer without buttons, as the window system sends it.
void hoverTo(QGraphicsView& view, QPoint point)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(point), view.viewport()->mapToGlobal(QPointF(point)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
}

QImage render(QGraphicsItem* item, QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    out.fill(QColor(90, 90, 90));
    QPainter p(&out);
    item->paint(&p, nullptr, nullptr);
    p.end();
    return out;
}

} // namespace

TEST(ResizeImageView, StartsAsItsFieldsSay)
{
    YEResizeImageView view(QRectF(0, 0, 100, 100));
    EXPECT_FALSE(view.resizable());
    EXPECT_TRUE(view.preserveAspect());
    EXPECT_TRUE(view.stayInSuperview());
    EXPECT_EQ(view.minSize(), QSizeF(70, 70));
    EXPECT_EQ(view.imageAspectSize(), QSizeF(0, 0));
    EXPECT_EQ(view.imageAspect(), 1.0);
    EXPECT_EQ(view.borderX(), 22);
    EXPECT_EQ(view.rArea(), 20);
    EXPECT_EQ(view.colorRArea(), QColor(135, 206, 250));
    EXPECT_TRUE(view.isVisible());
    // The minimum size hides the view until it has a picture.
    view.setMinSize(QSizeF(30, 35));
    EXPECT_FALSE(view.isVisible());
    view.setImage(checkerPicture(4, 4));
    EXPECT_TRUE(view.isVisible());
}

TEST(ResizeImageView, CornerDragThroughTheViewReportsTheNewSize)
{
    SceneFixture f;
    YEResizeImageView* picture = addPicture(f);
    picture->setResizable(true);
    RecordingDelegate delegate;
    picture->setDelegate(&delegate);
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));

    // The bottom-right handle is centred on (322, 122) of the container.
    const QPoint start = f.viewportPoint(QPointF(322, 122));
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.viewport(), f.viewportPoint(QPointF(337, 122)));
    QTest::mouseMove(f.view.viewport(), f.viewportPoint(QPointF(352, 122)));
    EXPECT_TRUE(picture->isResizing());
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(352, 122)));

    EXPECT_EQ(picture->frame(), QRectF(100, 85, 274, 159));
    EXPECT_EQ(delegate.calls.filter(QStringLiteral("size")), QStringList{QStringLiteral("size 230 x 115")});
    EXPECT_FALSE(picture->isResizing());
    EXPECT_FALSE(picture->resizeOperation());
}

// In a data folder that cannot be written a handle drag starts no resize:
// the frame stays, no size is reported, and the refusal is said.
TEST(ResizeImageView, RefusedEditsLeaveTheFrameAsItIs)
{
    SceneFixture f;
    YEResizeImageView* picture = addPicture(f);
    picture->setResizable(true);
    RecordingDelegate delegate;
    picture->setDelegate(&delegate);
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    int refusals = 0;
    PXStore::setEditRefusalHandler([&refusals] { ++refusals; });
    PXStore::setEditsRefused(true);
    const QRectF before = picture->frame();

    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(322, 122)));
    QTest::mouseMove(f.view.viewport(), f.viewportPoint(QPointF(352, 122)));
    EXPECT_FALSE(picture->isResizing());
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(352, 122)));
    PXStore::setEditsRefused(false);
    PXStore::setEditRefusalHandler({});

    EXPECT_EQ(picture->frame(), before);
    EXPECT_TRUE(delegate.calls.filter(QStringLiteral("size")).isEmpty());
    EXPECT_EQ(refusals, 1);
}

TEST(ResizeImageView, HoverOverACornerSetsTheDiagonalCursor)
{
    SceneFixture f;
    YEResizeImageView* picture = addPicture(f);
    picture->setResizable(true);
    RecordingDelegate delegate;
    picture->setDelegate(&delegate);
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));

    hoverTo(f.view, f.viewportPoint(QPointF(50, 50)));
    hoverTo(f.view, f.viewportPoint(QPointF(122, 222))); // left top
    EXPECT_EQ(picture->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_TRUE(picture->inTrackingArea());
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("entered")});

    hoverTo(f.view, f.viewportPoint(QPointF(322, 222))); // right top
    EXPECT_EQ(picture->cursor().shape(), Qt::SizeBDiagCursor);
    hoverTo(f.view, f.viewportPoint(QPointF(200, 170))); // inside, no handle
    EXPECT_EQ(picture->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(picture->inTrackingArea());
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("exited"));
}

TEST(ResizeImageView, NotResizableLeavesPressesAndReportsNothing)
{
    SceneFixture f;
    YEResizeImageView* picture = addPicture(f);
    RecordingDelegate delegate;
    picture->setDelegate(&delegate);
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(322, 122)));
    QTest::mouseMove(f.view.viewport(), f.viewportPoint(QPointF(352, 122)));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(352, 122)));
    EXPECT_EQ(picture->frame(), QRectF(100, 100, 244, 144));
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST(ResizeImageView, ADelegateWithoutCallbacksIsNeverCalled)
{
    class Silent : public YEResizeImageViewDelegate {
    public:
        int implementedCallbacks() const override { return 0; }
        void didFinishChangeSize(QSizeF) override { ADD_FAILURE() << "didFinishChangeSize"; }
        void mouseEntered() override { ADD_FAILURE() << "mouseEntered"; }
        void mouseExited() override { ADD_FAILURE() << "mouseExited"; }
    } silent;
    SceneFixture f;
    YEResizeImageView* picture = addPicture(f);
    picture->setResizable(true);
    picture->setDelegate(&silent);
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    hoverTo(f.view, f.viewportPoint(QPointF(322, 122)));
    hoverTo(f.view, f.viewportPoint(QPointF(200, 170)));
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(322, 122)));
    QTest::mouseMove(f.view.viewport(), f.viewportPoint(QPointF(352, 122)));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(352, 122)));
    EXPECT_EQ(picture->frame().width(), 274);
}

TEST(ResizeImageView, DrawsFrameOutlineAndHandlesOnlyWhileResizable)
{
    YEResizeImageView view(QRectF(0, 0, 244, 144));
    view.setAspectSize(QSizeF(200, 100));
    view.updateBorder();
    view.setImage(checkerPicture(200, 100));
    const QColor handle(135, 206, 250);

    const QImage plain = render(&view, QSize(244, 144));
    plain.save(QStringLiteral("resize_view_plain.png"));
    // The white frame's outer half lies outside the picture rectangle.
    EXPECT_EQ(QColor(plain.pixel(100, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(plain.pixel(100, 60)), QColor(200, 60, 60));
    EXPECT_NE(QColor(plain.pixel(22, 22)), handle);

    view.setResizable(true);
    const QImage handles = render(&view, QSize(244, 144));
    handles.save(QStringLiteral("resize_view_resizable.png"));
    // Handle circle centres (y up): corners on the picture corners, side
    // squares shifted by half their side.
    const QPointF centres[] = {{22, 122}, {222, 122}, {22, 22}, {222, 22},
                               {22, 82}, {222, 82}, {132, 122}, {132, 22}};
    for (QPointF c : centres) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.x()).arg(c.y()).toStdString());
        EXPECT_EQ(QColor(handles.pixel(int(c.x()), 144 - int(c.y()))), handle);
        EXPECT_NE(QColor(plain.pixel(int(c.x()), 144 - int(c.y()))), handle);
    }
    // The dashed outline runs along the picture's left edge.
    int dark = 0;
    for (int y = 40; y < 100; ++y)
        dark += QColor(handles.pixel(22, y)).red() < 100 ? 1 : 0;
    EXPECT_GT(dark, 10);
    EXPECT_LT(dark, 50);
}

namespace {
// A superview that records the events a resizable picture passes on.
class RecordingContainer : public ContainerView {
public:
    void mouseDown(const ViewEvent&) override { events << QStringLiteral("down"); }
    void mouseDragged(const ViewEvent&) override { events << QStringLiteral("dragged"); }
    void mouseUp(const ViewEvent&) override { events << QStringLiteral("up"); }
    QStringList events;
};
} // namespace

// A resizable picture passes every press, drag and release on to its
// superview as well (a node holding it selects, gathers presses and drags);
// a press on a handle shows the handle's cursor at once, which tells the
// delegate, and its handles follow a new frame given after it became
// resizable.
TEST(ResizeImageView, PassesEventsOnAndItsHandlesFollowANewFrame)
{
    SceneFixture f;
    auto* holder = new RecordingContainer();
    f.container->addSubview(holder);
    holder->setFrame(QRectF(0, 0, 600, 400));
    auto* picture = new YEResizeImageView(QRectF(100, 100, 244, 144));
    holder->addSubview(picture);
    picture->setAspectSize(QSizeF(200, 100));
    picture->updateBorder();
    picture->setImage(checkerPicture(200, 100));
    picture->setResizable(true);
    RecordingDelegate delegate;
    picture->setDelegate(&delegate);
    // The owner moves and widens the picture after making it resizable.
    picture->setFrame(QRectF(50, 50, 264, 144));
    picture->setAspectSize(QSizeF(220, 100));
    picture->updateBorder();
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));

    // The bottom-right handle is now centred on (292, 72).
    const QPoint start = f.viewportPoint(QPointF(292, 72));
    QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, start);
    EXPECT_TRUE(picture->resizeOperation());
    EXPECT_EQ(delegate.calls.value(0), QStringLiteral("entered"));
    QTest::mouseMove(f.view.viewport(), f.viewportPoint(QPointF(322, 72)));
    QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, f.viewportPoint(QPointF(322, 72)));
    EXPECT_EQ(picture->frame().width(), 294);
    EXPECT_EQ(holder->events, (QStringList{"down", "dragged", "up"}));
    EXPECT_EQ(delegate.calls.filter(QStringLiteral("size")).size(), 1);
    // Released off the handles with no hover seen: the arrow again.
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("exited"));

}
