#include "common/ImageUtil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>

using namespace ImageUtil;

namespace {

QImage twoColourImage(int w, int h)
{
    // Left half red, right half blue.
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

QImage noiseImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator gen(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, gen.generate() | 0xff000000u);
    return img;
}

} // namespace

TEST(ImageRotated, CanvasSizeFollowsTheReducedAngle)
{
    const QImage src = twoColourImage(40, 20);
    struct Case {
        float angle;
        QSize size;
    } cases[] = {
        {90, {20, 40}},  {-90, {20, 40}},  {270, {20, 40}},  {-270, {20, 40}}, {450, {20, 40}},
        {180, {40, 20}}, {-180, {40, 20}}, {45, {60, 60}},   {-30, {60, 60}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imageRotated(src, c.angle).size(), c.size) << "angle " << c.angle;
}

TEST(ImageRotated, ZeroAndFullTurnsGiveTheSameImage)
{
    const QImage src = twoColourImage(8, 4);
    EXPECT_EQ(imageRotated(src, 0).cacheKey(), src.cacheKey());
    EXPECT_EQ(imageRotated(src, 360).cacheKey(), src.cacheKey());
    EXPECT_EQ(imageRotated(src, -720).cacheKey(), src.cacheKey());
}

TEST(ImageRotated, QuarterTurnIsCounterClockwise)
{
    // Turning counter-clockwise by 90 degrees brings the left half to the
    // bottom and the right half to the top.
    const QImage out = imageRotated(twoColourImage(40, 20), 90);
    EXPECT_EQ(QColor(out.pixel(10, 35)), QColor(Qt::red));
    EXPECT_EQ(QColor(out.pixel(10, 5)), QColor(Qt::blue));
    const QImage half = imageRotated(twoColourImage(40, 20), 180);
    EXPECT_EQ(QColor(half.pixel(5, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(half.pixel(35, 10)), QColor(Qt::red));
}

TEST(CompressToData, JpegAtTheChosenFactor)
{
    const QImage src = noiseImage(64, 64);
    const QByteArray low = compressToData(src, BitmapFileType::JPEG, true);
    const QByteArray high = compressToData(src, BitmapFileType::JPEG, false);
    ASSERT_FALSE(low.isEmpty());
    ASSERT_FALSE(high.isEmpty());
    EXPECT_TRUE(low.startsWith("\xFF\xD8"));
    EXPECT_LT(low.size(), high.size());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(low));
    EXPECT_EQ(decoded.size(), src.size());
}

TEST(CompressToData, OtherTypesAndEmptyImage)
{
    const QByteArray png = compressToData(twoColourImage(8, 8), BitmapFileType::PNG, false);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_TRUE(compressToData(QImage(), BitmapFileType::JPEG, true).isEmpty());
}
