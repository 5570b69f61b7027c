// An image scaled onto a view looks the same whether a repaint covers the
// whole view or several rectangles of it.
#include "common/widgets/PartPainting.h"

#include "pixel_compare.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// An image of 15 x 15 pixels, no two alike, so that a pixel of the view
// taken from another of the image's pixels shows.
QImage everyPixelApart()
{
    QImage image(15, 15, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            image.setPixel(x, y, qRgb(40 + 14 * x, 40 + 14 * y, 200 - 6 * (x + y)));
    return image;
}

// The image at 0.7 with its corner at (412.8, 389.8) as the view's
// transform arrives at it (both a hair under): the centres of the view's
// pixels 413 and 390 fall on the edge between the image's first and second
// pixels.
struct ImageView : QWidget
{
    QImage image = everyPixelApart();
    bool throughHelper = true;
    bool exposed = false;
    ImageView()
    {
        resize(460, 430);
        show();
        exposed = QTest::qWaitForWindowExposed(this);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 248, 245));
        painter.setTransform(QTransform(0.7, 0, 0, 0.7, 412.79999999999995, 389.79999999999995));
        if (throughHelper)
            drawScaledImage(painter, QRectF(0, 0, 15, 15), image);
        else
            painter.drawImage(QRectF(0, 0, 15, 15), image);
    }
    // What a repaint of the region shows, against a repaint of the whole.
    int differingAfter(const QRegion &region)
    {
        repaint();
        const QImage whole = backingStorePixels(this);
        // Something else first, so that pixels the region's repaint leaves
        // out show.
        QPainter(&image).fillRect(image.rect(), Qt::black);
        repaint();
        image = everyPixelApart();
        repaint(region);
        const QImage parts = backingStorePixels(this);
        int differing = 0;
        for (const QRect &part : region)
            differing += differingPixels(parts, whole, part);
        return differing;
    }
};

} // namespace

TEST(PartPaintingTest, AScaledImageRepaintedInPartsLooksAsInAWholeRepaint)
{
    const QRect spot(410, 387, 16, 16);
    const QRect far(440, 415, 5, 5);
    struct Case
    {
        const char *name;
        QRegion region;
    };
    const Case cases[] = {
        {"the image and a rectangle away from it", QRegion(spot) + far},
        {"cut down the image's middle", QRegion(410, 387, 8, 16) + QRegion(418, 388, 8, 16)},
        {"cut across the image's middle", QRegion(410, 387, 16, 7) + QRegion(411, 394, 15, 9)},
        {"a hole in the image", QRegion(spot) - QRegion(416, 393, 2, 2)},
        {"one rectangle", QRegion(spot)},
    };
    ImageView view;
    ASSERT_TRUE(view.exposed);
    for (const Case &c : cases)
        EXPECT_EQ(view.differingAfter(c.region), 0) << c.name;
    // The engine's own scaling under several rectangles takes other pixels
    // there, which is what the helper keeps away.
    view.throughHelper = false;
    EXPECT_GT(view.differingAfter(cases[0].region), 0);
}

TEST(PartPaintingTest, TheClipToDeviceCountsInDevicePixels)
{
    // A painter moved and scaled, clipped to a rectangle of device pixels:
    // only those pixels are painted.
    QImage device(40, 30, QImage::Format_RGB32);
    device.fill(Qt::white);
    {
        QPainter painter(&device);
        painter.translate(7.5, 3.25);
        painter.scale(2, -1);
        clipToDevice(painter, QRect(10, 5, 6, 4));
        painter.fillRect(QRectF(-100, -100, 200, 200), Qt::black);
    }
    int black = 0;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x)
            if (device.pixel(x, y) == qRgb(0, 0, 0)) {
                ++black;
                EXPECT_TRUE(QRect(10, 5, 6, 4).contains(x, y)) << x << "," << y;
            }
    EXPECT_EQ(black, 24);
}
