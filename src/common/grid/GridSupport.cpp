/*
 * Passes the grid's notifications through the default centre, wrapping the sender in a QVariant on
 * the way out and unpacking object and user info on the way in.
 */
#include "common/grid/GridSupport.h"

#include "platform/NotificationCenter.h"


namespace dwgrid {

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
    // The empty QVariant sets no sender to filter by.
    NotificationCenter::defaultCenter().addObserver(
        name, QVariant(), context,
        [handler = std::move(handler)](const Notification& n) { handler(n.object, n.userInfo); });
}

}  // namespace dwgrid
