/*
 * Checks the crop view and its selection border, from the geometry alone up to mouse events, the
 * cut picture and the painted result. Selections are in the view's points with y counted upwards,
 * while mouse positions and image rows count downwards, so expected values are converted between
 * the two. Most tests set a selection on the border, move or resize it against a 400 x 300 view,
 * and compare the resulting rectangle. The cut test uses a picture whose colours encode position,
 * so the pixels show which part was taken.
 */
#include "media/PXCropImageView.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

namespace {

// The y-up point of a 400 x 300 view as a Qt widget position.
QPoint qt(const PXCropImageView& view, QPointF p)
{
    // In a view 300 high, (17, 17) becomes the widget position (17, 283).
    return QPoint(int(p.x()), int(view.height() - p.y()));
}

// A picture whose pixels tell where they are: red = column / 8, green = row / 6.
QImage positionPicture()
{
    // At this size both quotients end at 249 (1999 / 8 and 1499 / 6), so they fit a colour channel
    // without wrapping.
    QImage img(2000, 1500, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb(x / 8, y / 6, 0);
    }
    return img;
}

} // namespace

TEST(CropView, StartsOnItsBoundsAndInsetsTheMarker)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    EXPECT_EQ(view.cropMarker()->selectedRect(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(view.cropMarker()->borderColor(), QColor(Qt::black));
    QColor fill(Qt::black);
    fill.setAlphaF(0.3f);
    EXPECT_EQ(view.cropMarker()->fillColor(), fill);
    EXPECT_EQ(view.cropMarker()->dashStyle(), 1);
    EXPECT_TRUE(view.cropMarker()->drawingFill());
    EXPECT_TRUE(view.cropMarker()->drawingHandles());
    view.setMakerRect();
    EXPECT_EQ(view.cropMarker()->selectedRect(), QRectF(20, 20, 360, 260));
}

TEST(CropView, HandleMovesMirrorAcrossTheOppositeSide)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    PXSelectionBorder* border = view.cropMarker();
    // Handle 1 is the lower left corner, 2 the lower middle, 4 the left side, 5 the right side, 7
    // the upper middle and 8 the upper right corner. In the first case the left side stays at x 20
    // while the right side goes to 10, so the selection spans 10 to 20 and the drag now holds
    // handle 4.
    const struct {
        const char* name;
        QRectF start;
        int handle;
        QPointF to;
        QRectF result;
        int held;
    } cases[] = {
        {"right side past the left", {20, 20, 360, 260}, 5, {10, 150}, {10, 20, 10, 260}, 4},
        {"upper right to the origin", {20, 20, 100, 100}, 8, {0, 0}, {0, 0, 20, 20}, 1},
        {"lower middle above the top", {20, 20, 100, 100}, 2, {70, 150}, {20, 120, 100, 30}, 7},
        {"left side, clamped to the view", {20, 20, 100, 100}, 4, {-50, 60}, {0, 20, 120, 100}, 4},
        {"no handle changes nothing", {20, 20, 100, 100}, 0, {300, 200}, {20, 20, 100, 100}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        border->setSelectedRect(c.start);
        // The returned handle is the one to continue the drag with; after a crossing it is the
        // opposite one.
        EXPECT_EQ(border->resizeByMovingHandle(c.handle, c.to, view), c.held);
        EXPECT_EQ(border->selectedRect(), c.result);
    }
}

TEST(CropView, TranslateStaysInTheView)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    PXSelectionBorder* border = view.cropMarker();
    border->setSelectedRect(QRectF(20, 20, 360, 260));
    // A selection 360 wide has room up to x = 400 - 360 = 40, so a move by 100 stops there.
    border->translateByX(100, 0, view);
    EXPECT_EQ(border->selectedRect(), QRectF(40, 20, 360, 260));
    border->translateByX(-100, -100, view);
    EXPECT_EQ(border->selectedRect(), QRectF(0, 0, 360, 260));
    // With drawing off the view allowed, the same call no longer limits the position.
    border->setDrawingOffView(true);
    border->translateByX(-10, 500, view);
    EXPECT_EQ(border->selectedRect(), QRectF(-10, 500, 360, 260));
}

TEST(CropView, PressesMoveOrResizeThroughTheView)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    view.setMakerRect();
    PXSelectionBorder* border = view.cropMarker();

    // 3 points outside the lower-left corner, inside that corner's square:
    // a resize with handle 1.
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(view, QPointF(17, 17)));
    EXPECT_TRUE(border->isResizing());
    EXPECT_EQ(border->heldHandle(), 1);
    QTest::mouseMove(&view, qt(view, QPointF(40, 50)));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, qt(view, QPointF(40, 50)));
    // The dragged corner lands on the pointer itself, without keeping the 3 point offset of the
    // press. The opposite corner stays at (380, 280), giving 340 x 230.
    EXPECT_EQ(border->selectedRect(), QRectF(40, 50, 340, 230));
    EXPECT_FALSE(border->isResizing());

    // Inside, away from every handle: a move, without handles meanwhile.
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(view, QPointF(200, 150)));
    EXPECT_TRUE(border->isMoving());
    EXPECT_FALSE(border->drawingHandles());
    QTest::mouseMove(&view, qt(view, QPointF(190, 140)));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, qt(view, QPointF(180, 130)));
    // The release counts as a last step: 10 points from the move and 10 from the release take (40,
    // 50) to (20, 30).
    EXPECT_EQ(border->selectedRect(), QRectF(20, 30, 340, 230));
    EXPECT_TRUE(border->drawingHandles());
    EXPECT_FALSE(border->isMoving());

    // The first handle in order wins: on a tiny selection 1 and 2 overlap.
    EXPECT_EQ(PXSelectionBorder::handleAtPoint(QPointF(2, 0), QRectF(0, 0, 4, 40)), 1);
    // A number beyond the eight handles gives the origin.
    EXPECT_EQ(PXSelectionBorder::locationOfHandle(9, QRectF(5, 5, 5, 5)), QPointF(0, 0));
}

TEST(CropView, AspectLockAdjustsTheSelection)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    PXSelectionBorder* border = view.cropMarker();
    QSignalSpy spy(border, &PXSelectionBorder::isLockingAspectRatioChanged);
    border->setAspectRatio(QSizeF(2, 1));
    border->setSelectedRect(QRectF(20, 20, 100, 50));
    border->setIsLockingAspectRatio(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(border->selectedRect(), QRectF(20, 20, 100, 50));
    border->setSelectedRect(QRectF(20, 20, 100, 100));
    // Setting the lock again while it is on still refits the selection: the height of 100 is kept
    // and the width becomes 200.
    border->setIsLockingAspectRatio(true);
    EXPECT_EQ(border->selectedRect(), QRectF(20, 20, 200, 100));

    // Handle 6 follows the width; the right side follows the height, held
    // inside the view.
    border->setSelectedRect(QRectF(20, 20, 100, 50));
    // The right edge stays at 120, so reaching x 0 makes the width 120. The 2:1 ratio then sets
    // the height to 60, whatever the pointer's y of 70 says.
    EXPECT_EQ(border->resizeByMovingHandle(6, QPointF(0, 70), view), 6);
    EXPECT_EQ(border->selectedRect(), QRectF(0, 20, 120, 60));
    border->setSelectedRect(QRectF(300, 20, 50, 25));
    // A height of 100 would ask for a width of 200, but only 100 points remain right of x 300, so
    // the height drops to 50.
    border->resizeByMovingHandle(8, QPointF(390, 120), view);
    EXPECT_EQ(border->selectedRect(), QRectF(300, 20, 100, 50));
}

TEST(CropView, CutTakesThePictureUnderTheSelection)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    view.setImage(positionPicture());
    view.cropMarker()->setSelectedRect(QRectF(20, 20, 100, 50));
    const QImage cut = view.takeNewImag();
    EXPECT_EQ(view.imageScaling(), PXCropImageView::ImageScaling::AxesIndependently);
    ASSERT_EQ(cut.size(), QSize(100, 50));
    // The selection (20, 20, 100, 50) is the picture's (100, 100, 500, 250)
    // counted from the bottom: columns 100 to 600, rows 1150 to 1400.
    const QColor topLeft(cut.pixel(1, 1));
    const QColor bottomRight(cut.pixel(98, 48));
    // One cut pixel covers 5 x 5 picture pixels, so (1, 1) lies near column 105 and row 1155. The
    // tolerance of 2 leaves room for smoothing.
    EXPECT_NEAR(topLeft.red(), 105 / 8, 2);
    EXPECT_NEAR(topLeft.green(), 1155 / 6, 2);
    EXPECT_NEAR(bottomRight.red(), 595 / 8, 2);
    EXPECT_NEAR(bottomRight.green(), 1395 / 6, 2);
}

TEST(CropView, RendersDimmedOutsideAndHandles)
{
    PXCropImageView view(QRectF(0, 0, 400, 300), nullptr);
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(250, 250, 250));
    view.setImage(picture);
    view.setMakerRect();
    // Black at 0.3 takes 250 down to about 175, hence the limit of 200 for the dimmed point.
    const QImage shot = view.grab().toImage();
    shot.save(QStringLiteral("crop_view.png"));
    // Outside dimmed by black at 0.3, inside untouched.
    EXPECT_LT(QColor(shot.pixel(10, 150)).red(), 200);
    EXPECT_EQ(QColor(shot.pixel(200, 150)).red(), 250);
    // The knob of handle 2 at (200, 20) y up, i.e. row 280.
    EXPECT_EQ(QColor(shot.pixel(200, 280)), QGuiApplication::palette().color(QPalette::Button));
}
