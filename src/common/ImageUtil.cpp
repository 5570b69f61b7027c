#include "common/ImageUtil.h"
#include "common/Logging.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>
#include <QPainter>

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

QByteArray compressToData(const QImage &image, BitmapFileType type, bool bFactor)
{
    if (image.isNull())
        return QByteArray();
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
        qPrintable(sizeText(image.width(), image.height())),
        qPrintable(sizeText(px.width(), px.height())),
        static_cast<long long>(image.sizeInBytes()), factor,
        static_cast<long long>(out.size() / 1024));
    return out;
}

QImage imageRotated(const QImage &image, float angle)
{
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
    p.translate(std::trunc(cw / 2.0), std::trunc(ch / 2.0));
    p.rotate(a);
    const QRectF target(std::trunc(-w / 2.0), std::trunc(-h / 2.0), w, h);
    // Rows run downward in the image, so draw it mirrored in y-up space.
    p.drawImage(target, image.mirrored(false, true));
    p.end();
    return canvas;
}

} // namespace ImageUtil
