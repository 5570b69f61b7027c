#pragma once
// XML property lists: dict -> QVariantMap, array -> QVariantList, string ->
// QString, integer -> qint64, real -> double, true/false -> bool,
// date -> QDateTime (UTC), data -> QByteArray.
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace PropertyList {
QVariant readFile(const QString &path, bool *ok = nullptr);
bool writeFile(const QString &path, const QVariant &value);
QVariant fromByteArray(const QByteArray &xml, bool *ok = nullptr);
// Empty when the value holds something a property list cannot carry.
QByteArray toByteArray(const QVariant &value, bool *ok = nullptr);
} // namespace PropertyList
