/*
 * Encodes, rotates, resizes and saves QImages while keeping two sizes apart: pixels, and points,
 * which are pixels divided by the device pixel ratio. Resizing changes only that ratio, whereas
 * the bitmap functions draw the image anew at one pixel per point. The functions share no state
 * and leave their input unchanged. Failure shows as an empty byte array, a null image or false,
 * though rotating and resizing hand back the input when there is nothing to do.
 */
#include "common/ImageUtil.h"
#include "common/Logging.h"

#include "platform/Folders.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace ImageUtil {

namespace {

const char *formatName(BitmapFileType type)
{
    switch (type) {
    case BitmapFileType::TIFF:
        return "tiff";
    case BitmapFileType::BMP:
        return "bmp";
    case BitmapFileType::GIF:
        return "gif";
    case BitmapFileType::JPEG:
        return "jpeg";
    case BitmapFileType::PNG:
        return "png";
    case BitmapFileType::JPEG2000:
        return "jp2";
    }
    // Reached only by a value that no case names, for example one cast from an integer.
    return "png";
}

QString sizeText(double w, double h)
{
    return QStringLiteral("{%1, %2}").arg(w).arg(h);
}

} // namespace

QSize pixelsSize(const QImage &image)
{
    return image.size();
}

// Fractions are cut off, not rounded: 101 pixels at a ratio of 2 give 50 points.
QSize pointSize(const QImage &image)
{
    const QSizeF points = image.deviceIndependentSize();
    return QSize(int(std::trunc(points.width())), int(std::trunc(points.height())));
}

// Returns an empty array for a null image or when the writer fails, for instance because no
// plug-in can write the format. The log line is written in the failed case too, with a length of
// 0.
QByteArray compressToData(const QImage &image, BitmapFileType type, bool bFactor)
{
    if (image.isNull())
        return QByteArray();
    // Becomes the writer's 0 to 100 quality below: 75 with bFactor, 90 without.
    const double factor = bFactor ? 0.75 : 0.9;
    QImage source = image;
    // JPEG has no alpha: flatten onto white rather than let the encoder turn
    // transparent pixels black.
    if (type == BitmapFileType::JPEG && source.hasAlphaChannel()) {
        QImage flat(source.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, source);
        p.end();
        source = flat;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(type));
    writer.setQuality(int(std::lround(factor * 100)));
    if (!writer.write(source))
        out.clear();
    buffer.close();

    const QSize px = pixelsSize(image);
    qCInfo(lcCommon).noquote() << QString::asprintf(
        "NSImage.imageCompressToData(%lu),size:%s,pixels:%s,tiffLength:%lld,factor:%.2f,fileLength:%lld(K)",
        static_cast<unsigned long>(type),
        qPrintable(sizeText(pointSize(image).width(), pointSize(image).height())),
        qPrintable(sizeText(px.width(), px.height())),
        static_cast<long long>(image.sizeInBytes()), factor,
        static_cast<long long>(out.size() / 1024));
    return out;
}

// Draws the image turned about its centre on a new transparent canvas. Quarter turns swap width
// and height, half turns keep them.
QImage imageRotated(const QImage &image, float angle)
{
    // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90; that is why both signs are
    // tested below. Full turns leave 0 and return the image as it is.
    const float a = std::fmod(angle, 360.0f);
    if (a == 0.0f || image.isNull())
        return image;

    const int w = image.width();
    const int h = image.height();
    int cw = 0;
    int ch = 0;
    if (a == 90.0f || a == -90.0f || a == 270.0f || a == -270.0f) {
        cw = h;
        ch = w;
    } else if (a == 180.0f || a == -180.0f) {
        cw = w;
        ch = h;
    } else {
        // Other angles get a square canvas: a 100 x 50 image turned by 45 degrees lands on 120 x
        // 120, with transparent space around it.
        cw = ch = std::max(w, h) + 20;
    }

    QImage canvas(cw, ch, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Work in y-up coordinates: positive angles turn counter-clockwise.
    p.translate(0, ch);
    p.scale(1, -1);
    // Moves the origin to the middle of the canvas before rotating. In the other order the picture
    // would swing around a corner.
    p.translate(std::trunc(cw / 2.0), std::trunc(ch / 2.0));
    p.rotate(a);
    const QRectF target(std::trunc(-w / 2.0), std::trunc(-h / 2.0), w, h);
    // Rows run downward in the image, so draw it mirrored in y-up space.
    p.drawImage(target, image.mirrored(false, true));
    p.end();
    return canvas;
}

// Sets the width in points without resampling. An image 400 pixels wide asked for 200 keeps its
// pixels and gets a ratio of 2, and its height in points shrinks alike. A target below one point
// returns the input.
QImage resizeImage(const QImage &image, double width)
{
    const QSizeF points = image.deviceIndependentSize();
    if (image.isNull() || points.width() <= 0)
        return image;
    const double factor = width / points.width();
    const double newWidth = std::trunc(points.width() * factor);
    if (newWidth < 1)
        return image;
    QImage out = image.copy();
    out.setDevicePixelRatio(image.width() / newWidth);
    return out;
}

// Writes a PNG below the home folder, creating missing sub-folders. If those cannot be made,
// opening the file fails and the result is false.
bool saveAtPath(const QImage &image, const QString &relativePath)
{
    if (image.isNull() || relativePath.isEmpty() || QDir::isAbsolutePath(relativePath))
        return false;
    const QString home = QDir::cleanPath(Folders::homeDirectory());
    // Cleaning resolves the ".." parts before the test, so "a/../../x" ends up beside the home
    // folder and is refused. The slash in the test keeps a sibling whose name merely begins like
    // the home folder from matching.
    const QString target = QDir::cleanPath(home + QLatin1Char('/') + relativePath);
    // The path may name sub-folders but never climb out of the home folder.
    if (!target.startsWith(home + QLatin1Char('/')))
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing picture intact.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    writer.setQuality(100);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A 200 x 100 pixel image with a ratio of 2 becomes a 100 x 50 bitmap. Anything under one point in
// either direction, a null image included, gives a null result.
QImage bitmapImageRepresentation(const QImage &image)
{
    const QSize points = pointSize(image);
    if (points.width() < 1 || points.height() < 1)
        return QImage();
    QImage bitmap(points, QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter p(&bitmap);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), image);
    p.end();
    return bitmap;
}

// Passes the point-sized bitmap through PNG in memory and returns what the reader decodes. PNG is
// lossless, so quality 0 affects the compression and not the pixels.
QImage toCGImageRef(const QImage &image)
{
    const QImage bitmap = bitmapImageRepresentation(image);
    if (bitmap.isNull())
        return QImage();
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setQuality(0);
    if (!writer.write(bitmap))
        return QImage();
    out.close();
    QBuffer in(&png);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "png");
    return reader.read();
}

void dumpInfo(const QImage &image, const QString &label)
{
    const QSize points = pointSize(image);
    const QSize px = pixelsSize(image);
    qCInfo(lcCommon).noquote() << QStringLiteral("%1,size:%2,pixelsSize:%3")
                                      .arg(label, sizeText(points.width(), points.height()),
                                           sizeText(px.width(), px.height()));
}

} // namespace ImageUtil
