#include "common/grid/GridSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QtGlobal>

#include <cmath>
#include <memory>
#include <vector>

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

namespace {

// Process-wide notification centre used by the grid until the platform
// layer's centre is available: delivery is synchronous, in registration
// order, and an observer goes away with its context object.
struct Observer {
    QString name;
    QPointer<QObject> context;
    std::function<void(const QVariant&, const QVariantMap&)> handler;
};

std::vector<std::shared_ptr<Observer>>& observers()
{
    static std::vector<std::shared_ptr<Observer>> list;
    return list;
}

}  // namespace

QVariant senderObject(QObject* sender)
{
    return QVariant::fromValue(sender);
}

void postNotification(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    auto& list = observers();
    // Drop observers whose context is gone, then deliver to a snapshot so that
    // handlers may add or remove observers.
    std::erase_if(list, [](const std::shared_ptr<Observer>& o) { return o->context.isNull(); });
    const auto snapshot = list;
    const QVariant object = senderObject(sender);
    for (const auto& o : snapshot) {
        if (o->name == name && !o->context.isNull())
            o->handler(object, userInfo);
    }
}

void observeNotification(const QString& name, QObject* context,
                         std::function<void(const QVariant&, const QVariantMap&)> handler)
{
    auto o = std::make_shared<Observer>();
    o->name = name;
    o->context = context;
    o->handler = std::move(handler);
    observers().push_back(std::move(o));
}

QImage bundleImage(const QString& name)
{
    const QString dir = qEnvironmentVariable("PLEXORA_RESOURCES");
    if (dir.isEmpty())
        return {};
    for (const char* ext : {"png", "svg"}) {
        const QString path = QDir(dir).filePath(name + QLatin1Char('.') + QLatin1String(ext));
        if (QFileInfo::exists(path)) {
            QImageReader reader(path);
            QImage image = reader.read();
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

}  // namespace dwgrid
