#include "media/YEResizeImageGeometry.h"

#include <gtest/gtest.h>

using H = YEResizeImageGeometry::Handle;

namespace {

// A 200 x 100 picture with borders of 22 at (100, 100) in its superview.
YEResizeImageGeometry picture(bool resizable = true)
{
    YEResizeImageGeometry g;
    g.setFrame(QRectF(100, 100, 244, 144));
    g.setAspectSize(QSizeF(200, 100));
    g.setResizable(resizable);
    return g;
}

const QRectF kVisible(0, 0, 1000, 1000);

// Presses at a view point and drags by `delta` in one event.
void drag(YEResizeImageGeometry& g, QPointF viewPoint, QPointF delta, QRectF visible = kVisible)
{
    const QPointF super = viewPoint + g.frame().topLeft();
    g.mouseDown(super, viewPoint);
    g.mouseDragged(super + delta, visible);
}

} // namespace

TEST(ResizeGeometry, HandleRectanglesOfA200By150Frame)
{
    YEResizeImageGeometry g;
    g.setFrame(QRectF(0, 0, 200, 150));
    g.setAspectSize(QSizeF(156, 106));
    g.setResizable(true);
    ASSERT_EQ(g.borderX(), 22);
    ASSERT_EQ(g.borderY(), 22);
    const struct {
        H handle;
        QRectF rect;
    } cases[] = {
        {H::LeftTop, {12, 118, 20, 20}},     {H::RightTop, {168, 118, 20, 20}},
        {H::BottomLeft, {12, 12, 20, 20}},   {H::BottomRight, {168, 12, 20, 20}},
        {H::LeftMiddle, {12, 75, 20, 20}},   {H::RightMiddle, {168, 75, 20, 20}},
        {H::TopMiddle, {100, 118, 20, 20}},  {H::BottomMiddle, {100, 12, 20, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.handle));
        EXPECT_EQ(g.handleRect(c.handle), c.rect);
    }
    // Areas are installed in the table's order on those rectangles.
    ASSERT_EQ(g.trackingAreas().size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.trackingAreas()[i].handle, H(i));
        EXPECT_EQ(g.trackingAreas()[i].rect, g.handleRect(H(i)));
    }
}

TEST(ResizeGeometry, NotResizableHasNoAreasAndIgnoresEverything)
{
    YEResizeImageGeometry g = picture(false);
    EXPECT_TRUE(g.trackingAreas().isEmpty());
    drag(g, QPointF(222, 22), QPointF(30, 0));
    EXPECT_FALSE(g.resizeOperation());
    EXPECT_FALSE(g.isResizing());
    EXPECT_EQ(g.frame(), QRectF(100, 100, 244, 144));
    EXPECT_FALSE(g.mouseUp().has_value());
}

TEST(ResizeGeometry, ClickWithoutDragReportsTheUnchangedSize)
{
    YEResizeImageGeometry g = picture();
    g.mouseDown(QPointF(200, 170), QPointF(100, 70));
    EXPECT_FALSE(g.resizeOperation());
    EXPECT_FALSE(g.mouseDragged(QPointF(250, 170), kVisible));
    const auto size = g.mouseUp();
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, QSizeF(200, 100));
}

TEST(ResizeGeometry, CornersKeepTheAspectSidesChangeOneDimension)
{
    const struct {
        const char* name;
        QPointF press;
        QPointF delta;
        QRectF frame;
        bool aspect;
    } cases[] = {
        // Bottom-right corner 30 to the right: 230 x 115, the bottom edge moves down.
        {"bottom right", {222, 22}, {30, 0}, {100, 85, 274, 159}, true},
        // Top-left corner 20 to the left: 220 x 110, the bottom edge stays.
        {"left top", {22, 122}, {-20, 0}, {80, 100, 264, 154}, true},
        {"right middle", {215, 75}, {30, 7}, {100, 100, 274, 144}, false},
        {"top middle", {125, 115}, {9, 20}, {100, 100, 244, 164}, false},
        {"bottom middle", {125, 15}, {0, -20}, {100, 80, 244, 164}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        YEResizeImageGeometry g = picture();
        drag(g, c.press, c.delta);
        EXPECT_TRUE(g.isResizing());
        EXPECT_EQ(g.preserveAspect(), c.aspect);
        EXPECT_EQ(g.frame(), c.frame);
        const auto size = g.mouseUp();
        ASSERT_TRUE(size.has_value());
        if (c.aspect) {
            EXPECT_DOUBLE_EQ(size->width() / size->height(), 2.0);
        }
        EXPECT_DOUBLE_EQ(g.imageAspect(), size->width() / size->height());
        EXPECT_FALSE(g.resizeOperation());
        EXPECT_EQ(g.currentArea(), H::NoHandle);
        // The areas follow the new frame after the release.
        EXPECT_EQ(g.trackingAreas()[H::RightTop].rect.x(), g.frame().width() - 22 - 10);
    }
}

TEST(ResizeGeometry, MinimumWidthAndHeight)
{
    // A left handle dragged inward past the minimum width: the minimum width,
    // the left edge where the event began, so the right edge moves.
    YEResizeImageGeometry g = picture();
    drag(g, QPointF(15, 75), QPointF(150, 0));
    EXPECT_EQ(g.frame(), QRectF(100, 100, 114, 144));
    g.mouseDragged(g.lastDragPoint() + QPointF(40, 0), kVisible);
    EXPECT_EQ(g.frame(), QRectF(100, 100, 114, 144));

    // A side handle holds the minimum height, and the bottom edge goes back.
    YEResizeImageGeometry side = picture();
    drag(side, QPointF(125, 15), QPointF(0, 50));
    EXPECT_EQ(side.frame(), QRectF(100, 100, 244, 114));

    // A corner has no minimum height: 70 x 35.
    YEResizeImageGeometry corner = picture();
    drag(corner, QPointF(222, 22), QPointF(-190, 0));
    EXPECT_EQ(corner.frame().size(), QSizeF(114, 79));
}

TEST(ResizeGeometry, StayingInTheSuperview)
{
    const QRectF visible(0, 0, 400, 300);
    YEResizeImageGeometry g = picture();
    drag(g, QPointF(215, 75), QPointF(200, 0), visible);
    EXPECT_EQ(g.frame(), QRectF(100, 100, 366, 144));

    YEResizeImageGeometry free = picture();
    free.setStayInSuperview(false);
    drag(free, QPointF(215, 75), QPointF(200, 0), visible);
    EXPECT_EQ(free.frame(), QRectF(100, 100, 444, 144));

    // A top side pulled above the visible top keeps the height it had.
    YEResizeImageGeometry top = picture();
    drag(top, QPointF(125, 115), QPointF(0, 200), visible);
    EXPECT_EQ(top.frame(), QRectF(100, 100, 244, 144));

    // A left corner pulled past the visible left edge is cut there and the
    // height follows the width; the right edge stays.
    YEResizeImageGeometry left = picture();
    drag(left, QPointF(22, 122), QPointF(-150, 0), visible);
    EXPECT_EQ(left.frame().x(), 22);
    EXPECT_DOUBLE_EQ(left.frame().x() + left.frame().width() - 22, 322);
    EXPECT_DOUBLE_EQ((left.frame().width() - 44) / (left.frame().height() - 44), 2.0);

}

TEST(ResizeGeometry, OverlappingHandlesPickTheLastArea)
{
    YEResizeImageGeometry g;
    g.setFrame(QRectF(0, 0, 54, 54));
    g.setAspectSize(QSizeF(10, 10));
    g.setResizable(true);
    // (20, 30) lies in the left-top and the left-middle squares.
    EXPECT_TRUE(YEResizeImageGeometry::pointInRect(QPointF(20, 30), g.handleRect(H::LeftTop)));
    EXPECT_TRUE(YEResizeImageGeometry::pointInRect(QPointF(20, 30), g.handleRect(H::LeftMiddle)));
    g.mouseDown(QPointF(20, 30), QPointF(20, 30));
    EXPECT_EQ(g.currentArea(), H::LeftMiddle);
    EXPECT_FALSE(g.preserveAspect());
    EXPECT_EQ(g.areaAt(QPointF(20, 30)), H::LeftMiddle);
}

TEST(ResizeGeometry, AreasStayDuringAnOperation)
{
    YEResizeImageGeometry g = picture();
    const QRectF before = g.trackingAreas()[H::RightMiddle].rect;
    drag(g, QPointF(215, 75), QPointF(30, 0));
    g.updateTrackingAreas();
    EXPECT_EQ(g.trackingAreas()[H::RightMiddle].rect, before);
    EXPECT_EQ(g.handleRect(H::RightMiddle).x(), before.x() + 30);
    g.mouseUp();
    EXPECT_EQ(g.trackingAreas()[H::RightMiddle].rect.x(), before.x() + 30);
}
