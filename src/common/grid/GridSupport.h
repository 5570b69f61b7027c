#pragma once
// Small shared pieces of the grid: the "no item" index, index sets, modifier
// keys, outward rounding of rectangles, notifications and bundle images.
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <limits>
#include <set>

namespace dwgrid {

// "No item": the largest signed 64-bit value.
inline constexpr qint64 NSNotFound = std::numeric_limits<qint64>::max();

// Posts a notification whose object is `sender` through the process's
// default notification centre.
void postNotification(const QString& name, QObject* sender, const QVariantMap& userInfo = {});

// Observes `name` from any sender for as long as `context` lives.
void observeNotification(const QString& name, QObject* context,
                         std::function<void(const QVariant& object, const QVariantMap& userInfo)> handler);

// The object value a grid posts as sender (for observers' filters).
QVariant senderObject(QObject* sender);

}  // namespace dwgrid

// Ordered set of item indexes; carried in user info and action data as a
// QVariant holding a DWIndexSet.
using DWIndexSet = std::set<qint64>;
Q_DECLARE_METATYPE(DWIndexSet)
