#pragma once

// A small JSON writer for the values the map document holds. Unlike
// QJsonDocument it keeps unsigned 64-bit integers exact and writes single
// precision numbers (a QVariant holding a float) as the shortest text that
// reads back to the same float, so 127.5 stays 127.5.
//
// Accepted values: QVariantMap (object), QVariantList / QStringList (array),
// QString, bool, the integer types, float, double, an invalid or null
// variant (null), and a deferred value (below). Non-finite numbers are
// written as null.
//
// The writer keeps its own stack, so any depth of nesting is written. A
// deep tree is best handed over as deferred values: each is made only when
// the writer reaches it and released once written, so only the open levels
// are held at any time (a nested QVariant of a deep tree would also be
// freed recursively).

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <functional>

namespace PXJsonWriter {

// A value written as what `make` returns when the writer reaches it.
struct Deferred
{
    std::function<QVariant()> make;
};

QVariant deferred(std::function<QVariant()> make);

QByteArray write(const QVariant &value);

// Appends `text` as a JSON string, as write() writes one.
void writeString(QByteArray &out, const QString &text);

} // namespace PXJsonWriter

Q_DECLARE_METATYPE(PXJsonWriter::Deferred)
