#pragma once
// JSON and diagnostic texts of lists and dictionaries.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace PXJsonUtil {

// Pretty-printed JSON text (UTF-8 when encoded, indented); none when the
// value holds anything but texts, finite numbers, booleans, null (an
// invalid QVariant or nullptr), lists and dictionaries.
std::optional<QString> jsonString(const QVariantMap &dictionary);
std::optional<QString> jsonString(const QVariantList &array);
bool isValidJsonObject(const QVariant &value);

// The diagnostic text of a dictionary in the old-style property-list form,
// with non-ASCII characters shown as themselves.
QString descriptionWithLocale(const QVariantMap &dictionary, const QVariant &locale = {});
// The same text with non-ASCII characters escaped as \Uxxxx.
QString description(const QVariantMap &dictionary);

// Turns \Uxxxx escapes (and \uxxxx) of a diagnostic text into their
// characters; none when the text cannot be read as a quoted old-style
// string.
std::optional<QString> unicodeString(const QString &text);

} // namespace PXJsonUtil
