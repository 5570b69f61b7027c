#pragma once

// A small JSON writer for the values the map document holds. Unlike
// QJsonDocument it keeps unsigned 64-bit integers exact and writes single
// precision numbers (a QVariant holding a float) as the shortest text that
// reads back to the same float, so 127.5 stays 127.5.
//
// Accepted values: QVariantMap (object), QVariantList / QStringList (array),
// QString, bool, the integer types, float, double, an invalid or null
// variant (null). Non-finite numbers are written as null.

#include <QByteArray>
#include <QVariant>

namespace PXJsonWriter {

QByteArray write(const QVariant &value);

} // namespace PXJsonWriter
