/*
 * Exercises the image helpers on small pictures built in code: rotation, compression, resizing,
 * bitmap conversion, saving and console output. Many checks hang on the difference between pixel
 * size and point size, which is pixels divided by the device pixel ratio; resizing changes only
 * the latter. Two-colour pictures show where each half ends up, while noise makes the compression
 * factor visible in the byte count. The logging test swaps the process-wide Qt message handler and
 * filter rules for its duration.
 */
#include "common/ImageUtil.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>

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
    // The fixed seed yields the same pixels on every run, so size comparisons are repeatable.
    QRandomGenerator gen(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, gen.generate() | 0xff000000u);
    return img;
}

} // namespace

TEST(ImageRotated, CanvasSizeFollowsTheReducedAngle)
{
    // 450 reduces to 90 and swaps the sides. Angles off the quarter turns get a square with side
    // width + height, 40 + 20 = 60, rather than the tight box, which at 45 degrees would be about
    // 42.4.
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
    // Equal cache keys mean the result shares the source's data; comparing pixels would also
    // accept a redrawn copy.
    EXPECT_EQ(imageRotated(src, 0).cacheKey(), src.cacheKey());
    EXPECT_EQ(imageRotated(src, 360).cacheKey(), src.cacheKey());
    EXPECT_EQ(imageRotated(src, -720).cacheKey(), src.cacheKey());
}

TEST(ImageRotated, QuarterTurnIsCounterClockwise)
{
    // Turning counter-clockwise by 90 degrees brings the left half to the
    // bottom and the right half to the top.
    const QImage out = imageRotated(twoColourImage(40, 20), 90);
    // The turned image is 20 x 40 with its colour seam at y = 20, so both samples lie well clear
    // of blended edge pixels.
    EXPECT_EQ(QColor(out.pixel(10, 35)), QColor(Qt::red));
    EXPECT_EQ(QColor(out.pixel(10, 5)), QColor(Qt::blue));
    const QImage half = imageRotated(twoColourImage(40, 20), 180);
    EXPECT_EQ(QColor(half.pixel(5, 10)), QColor(Qt::blue));
    EXPECT_EQ(QColor(half.pixel(35, 10)), QColor(Qt::red));
}

TEST(CompressToData, JpegAtTheChosenFactor)
{
    const QImage src = noiseImage(64, 64);
    // Noise compresses badly, so the two factors give clearly different sizes; a flat picture
    // might not separate them.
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

namespace {

// Collects the console lines written while it lives.
class ConsoleLines {
public:
    ConsoleLines()
    {
        // The list is static and outlives each instance, so lines from an earlier one must be
        // dropped here.
        s_lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("plexora.common.info=true"));
        // Qt takes a plain function pointer, so the lambda can capture nothing and has to write to
        // a static list. It doesn't forward to the previous handler, so messages are held back
        // from the usual output meanwhile.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; });
    }
    ~ConsoleLines()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(ResizeImage, ChangesPointsNotPixels)
{
    const QImage src = twoColourImage(300, 200);
    // 300 pixels across 150 points is a ratio of 2, giving a height of 200 / 2 = 100 points. At
    // width 100 below, 200 / 3 = 66.67 becomes 66.
    const QImage half = resizeImage(src, 150);
    EXPECT_EQ(pointSize(half), QSize(150, 100));
    EXPECT_EQ(pixelsSize(half), QSize(300, 200));
    EXPECT_EQ(pointSize(src), QSize(300, 200));

    // Rotating and re-encoding keep working on the smaller point size.
    const QImage turned = imageRotated(half, 90);
    // Rotation swaps the full pixel dimensions, so no detail is lost to the smaller point size.
    EXPECT_EQ(pixelsSize(turned), QSize(200, 300));
    const QByteArray jpeg = compressToData(half, BitmapFileType::JPEG, true);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(jpeg));
    EXPECT_EQ(decoded.size(), QSize(300, 200));

    // Truncation of the scaled height, and the guards.
    EXPECT_EQ(pointSize(resizeImage(twoColourImage(300, 200), 100)), QSize(100, 66));
    EXPECT_TRUE(resizeImage(QImage(), 10).isNull());
    // A target width below one point leaves the size as it was.
    EXPECT_EQ(pointSize(resizeImage(src, 0.5)), QSize(300, 200));
}

TEST(BitmapImageRepresentation, PointSizedRgbaOrNone)
{
    const QImage half = resizeImage(twoColourImage(300, 200), 150);
    const QImage bitmap = bitmapImageRepresentation(half);
    ASSERT_FALSE(bitmap.isNull());
    // One pixel per point here, so the seam moves from x = 150 to x = 75, between the two samples.
    EXPECT_EQ(bitmap.size(), QSize(150, 100));
    EXPECT_EQ(bitmap.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(QColor(bitmap.pixel(10, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(bitmap.pixel(140, 50)), QColor(Qt::blue));

    // Below one point on either side there is no bitmap.
    QImage tiny = twoColourImage(4, 4);
    // 4 pixels at ratio 8 are half a point per side.
    tiny.setDevicePixelRatio(8);
    EXPECT_TRUE(bitmapImageRepresentation(tiny).isNull());
    EXPECT_TRUE(bitmapImageRepresentation(QImage()).isNull());
    EXPECT_TRUE(toCGImageRef(tiny).isNull());

    const QImage back = toCGImageRef(half);
    EXPECT_EQ(back.size(), QSize(150, 100));
    EXPECT_EQ(QColor(back.pixel(140, 50)), QColor(Qt::blue));
}

TEST(SaveAtPath, WritesPngUnderTheHomeFolderOnly)
{
    const QImage src = twoColourImage(30, 20);
    ASSERT_TRUE(saveAtPath(src, QStringLiteral("pictures/saved.png")));
    const QString path = Folders::homeDirectory() + QStringLiteral("/pictures/saved.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4).startsWith("\x89PNG"));
    EXPECT_EQ(QImage(path).size(), QSize(30, 20));

    // Refused paths are a direct climb, a climb that shows only once the path is resolved, and an
    // absolute path. The first two resolve to the same file, so the single existence check below
    // covers both.
    EXPECT_FALSE(saveAtPath(src, QStringLiteral("../outside.png")));
    EXPECT_FALSE(saveAtPath(src, QStringLiteral("a/../../outside.png")));
    EXPECT_FALSE(saveAtPath(src, QDir::tempPath() + QStringLiteral("/abs.png")));
    EXPECT_FALSE(QFile::exists(QDir(Folders::homeDirectory()).filePath(QStringLiteral("../outside.png"))));
}

TEST(DumpInfo, WritesLabelPointsAndPixels)
{
    // Must exist before the calls below, since it enables the info category and starts collecting.
    ConsoleLines console;
    dumpInfo(resizeImage(twoColourImage(300, 200), 150), QStringLiteral("node"));
    // Called only for the line it logs; the returned bytes are ignored.
    compressToData(resizeImage(twoColourImage(300, 200), 150), BitmapFileType::PNG, false);
    const QStringList lines = ConsoleLines::lines();
    // Asserted, not expected, because the indexing below needs both lines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("node,size:{150, 100},pixelsSize:{300, 200}"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("NSImage.imageCompressToData(4),size:{150, 100},pixels:{300, 200},")))
        << lines[1].toStdString();
}
