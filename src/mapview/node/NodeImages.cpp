/*
 * Loads named images, renders or scales them to the asked size and keeps them in one shared hash.
 * The name-only form passes an invalid size, which stands for the natural size. Null results are
 * stored too, so a missing image is not searched for again.
 */
#include "mapview/node/NodeImages.h"

#include "platform/Bundle.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace NodeImages {

namespace {
QHash<QString, QImage> &cache()
{
    static QHash<QString, QImage> images;
    return images;
}
} // namespace

QImage image(const QString &name)
{
    return image(name, QSize());
}

QImage image(const QString &name, QSize size)
{
    // "pin" at 16 by 16 has the key "pin@16x16", and without a size "pin@-1x-1".
    const QString key = name + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height());
    auto it = cache().constFind(key);
    if (it != cache().constEnd())
        return *it;
    QImage result;
    const QString path = Bundle::imagePath(name);
    if (!path.isEmpty()) {
        if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            QSvgRenderer renderer(path);
            if (renderer.isValid()) {
                const QSize target = size.isValid() ? size : renderer.defaultSize();
                result = QImage(target, QImage::Format_ARGB32_Premultiplied);
                // A new QImage has undefined pixels, which would show wherever the SVG paints
                // nothing.
                result.fill(Qt::transparent);
                QPainter painter(&result);
                renderer.render(&painter);
            }
        } else {
            result = QImage(path);
            // Proportions are not kept: 40 x 20 asked at 16 x 16 is squeezed.
            if (!result.isNull() && size.isValid() && result.size() != size)
                result = result.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    cache().insert(key, result);
    return result;
}

} // namespace NodeImages
