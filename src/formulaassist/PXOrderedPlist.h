#pragma once
// A reader of XML property lists that keeps dictionary keys in file order.
// The suggestion tables leave several orders to their files (keyword lists,
// special words, keys of "latex.plist"), so the order must survive reading.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

struct PXPlistValue {
    enum class Kind { Invalid, String, Integer, Real, Bool, Date, Data, Array, Dict };

    Kind kind = Kind::Invalid;
    QString string;   // String and Date (as written)
    qint64 integer = 0;
    double real = 0.0;
    bool boolean = false;
    QByteArray data;
    std::vector<PXPlistValue> array;
    std::vector<std::pair<QString, PXPlistValue>> dict; // file order

    bool isValid() const { return kind != Kind::Invalid; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isDict() const { return kind == Kind::Dict; }

    // First entry under key in a dictionary, or nullptr.
    const PXPlistValue *value(const QString &key) const;
    // Integer conversion as property-list readers do it: numbers, booleans
    // and numeric strings (leading integer part); anything else gives 0.
    qint64 toInteger() const;
};

namespace PXOrderedPlist {
// Reads an XML property list; an invalid value when the file is missing or
// not a well-formed property list.
PXPlistValue readFile(const QString &path, QString *error = nullptr);
PXPlistValue fromData(const QByteArray &xml, QString *error = nullptr);
} // namespace PXOrderedPlist
