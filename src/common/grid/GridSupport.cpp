#include "common/grid/GridSupport.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QImageReader>

#include <cmath>

namespace dwgrid {

QRectF integralRect(const QRectF& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return QRectF();
    const double left = std::floor(r.x());
    const double top = std::floor(r.y());
    const double right = std::ceil(r.x() + r.width());
    const double bottom = std::ceil(r.y() + r.height());
    return QRectF(left, top, right - left, bottom - top);
}

QVariant senderObject(QObject* sender)
{
    return QVariant::fromValue(sender);
}

void postNotification(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    NotificationCenter::defaultCenter().postNotification(name, senderObject(sender), userInfo);
}

void observeNotification(const QString& name, QObject* context,
                         std::function<void(const QVariant&, const QVariantMap&)> handler)
{
    NotificationCenter::defaultCenter().addObserver(
        name, QVariant(), context,
        [handler = std::move(handler)](const Notification& n) { handler(n.object, n.userInfo); });
}

QImage bundleImage(const QString& name)
{
    for (const char* ext : {"png", "svg"}) {
        const QString path = Bundle::pathForResource(name, QLatin1String(ext));
        if (!path.isEmpty()) {
            QImageReader reader(path);
            QImage image = reader.read();
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

}  // namespace dwgrid
