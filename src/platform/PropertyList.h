#pragma once
// XML property lists. One reader for every user: it keeps dictionary keys in
// file order (readOrderedFile / orderedFromByteArray), and the variant form
// is made from that: dict -> QVariantMap, array -> QVariantList, string ->
// QString, integer -> qint64, real -> double, true/false -> bool,
// date -> QDateTime (UTC), data -> QByteArray.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

// One value of a property list as read, dictionary keys in file order (the
// suggestion tables leave several orders to their files).
struct PropertyListValue
{
    enum class Kind { Invalid, String, Integer, Real, Bool, Date, Data, Array, Dict };

    Kind kind = Kind::Invalid;
    QString string; // String, and Date as written
    qint64 integer = 0;
    double real = 0.0;
    bool boolean = false;
    QByteArray data;
    std::vector<PropertyListValue> array;
    std::vector<std::pair<QString, PropertyListValue>> dict; // file order

    bool isValid() const { return kind != Kind::Invalid; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isDict() const { return kind == Kind::Dict; }

    // First entry under key in a dictionary, or nullptr.
    const PropertyListValue *value(const QString &key) const;
    // Integer conversion as property-list readers do it: numbers, booleans
    // and numeric strings (leading integer part); anything else gives 0.
    qint64 toInteger() const;
};

namespace PropertyList {
// The ordered reading: an invalid value when the file is missing or not a
// well-formed property list, with the reason in `error` when given.
PropertyListValue readOrderedFile(const QString &path, QString *error = nullptr);
PropertyListValue orderedFromByteArray(const QByteArray &xml, QString *error = nullptr);
// The variant form of an ordered value; false in `ok` for an invalid value
// or a date that is not an ISO 8601 date.
QVariant toVariant(const PropertyListValue &value, bool *ok = nullptr);

QVariant readFile(const QString &path, bool *ok = nullptr);
bool writeFile(const QString &path, const QVariant &value);
QVariant fromByteArray(const QByteArray &xml, bool *ok = nullptr);
// Empty when the value holds something a property list cannot carry.
QByteArray toByteArray(const QVariant &value, bool *ok = nullptr);
} // namespace PropertyList
