/*
 * Reads and writes XML property lists. On the way in, readValue walks a QXmlStreamReader and
 * builds a PropertyListValue tree, with readDict and readArray calling it back for nested values;
 * toVariant turns that tree into QVariants where key order does not matter. On the way out,
 * writeValue walks a QVariant directly, without the tree. A parse failure travels as the reader's
 * error state together with a false return, and orderedFromByteArray turns it into an invalid
 * value and an error text.
 */
#include "platform/PropertyList.h"
#include "platform/AtomicWrite.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

const PropertyListValue *PropertyListValue::value(const QString &key) const
{
    // The kind decides which member counts, so any other kind has no entries to search.
    if (kind != Kind::Dict)
        return nullptr;
    for (const auto &entry : dict) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

qint64 PropertyListValue::toInteger() const
{
    switch (kind) {
    case Kind::Integer:
        return integer;
    case Kind::Real:
        // The fraction is cut off, towards zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(real);
    case Kind::Bool:
        return boolean ? 1 : 0;
    case Kind::String: {
        // Leading white space, an optional sign, then digits.
        const QString s = string.trimmed();
        qsizetype i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
            negative = s[i] == QLatin1Char('-');
            ++i;
        }
        qint64 v = 0;
        // Stops at the first character that is no digit: "+42px" skips the sign, goes 0, 4, 42 and
        // returns 42, and a string without leading digits gives 0. isDigit also accepts digits of
        // other scripts, for which subtracting '0' would give nonsense, hence the limit to ASCII.
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i)
            v = v * 10 + (s[i].unicode() - '0');
        return negative ? -v : v;
    }
    default:
        return 0;
    }
}

namespace {

using Kind = PropertyListValue::Kind;

// Keeps the first error, so a parser error is not hidden by the vaguer one a caller raises after
// it. Returning false lets the readers write "return fail(...)".
bool fail(QXmlStreamReader &r, const QString &reason)
{
    if (!r.hasError())
        r.raiseError(reason);
    return false;
}

// Declared ahead because readDict and readArray call it and it calls them.
bool readValue(QXmlStreamReader &r, PropertyListValue &out);

// Reads the children of <dict> or <array>; the reader is on the start tag.
bool readDict(QXmlStreamReader &r, PropertyListValue &out)
{
    out.kind = Kind::Dict;
    // The loop ends at the dictionary's own end tag or on an error, and both look the same here;
    // the check after the loop tells them apart. It relies on readValue leaving the reader on the
    // end tag of the value it read.
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("key"))
            return fail(r, QStringLiteral("dictionary value without key"));
        QString key = r.readElementText();
        // readElementText raises an error when the key contains another element.
        if (r.hasError())
            return false;
        // False here means that the dictionary ended right after a key, or that the parser failed;
        // in the second case fail keeps the parser's message.
        if (!r.readNextStartElement())
            return fail(r, QStringLiteral("dictionary key %1 without value").arg(key));
        PropertyListValue v;
        if (!readValue(r, v))
            return false;
        out.dict.emplace_back(std::move(key), std::move(v));
    }
    return !r.hasError();
}

bool readArray(QXmlStreamReader &r, PropertyListValue &out)
{
    out.kind = Kind::Array;
    while (r.readNextStartElement()) {
        PropertyListValue v;
        if (!readValue(r, v))
            return false;
        out.array.push_back(std::move(v));
    }
    return !r.hasError();
}

// Expects the reader on the start tag of a value and, on success, leaves it on the matching end
// tag, which the loops in readDict and readArray need to find the next sibling.
bool readValue(QXmlStreamReader &r, PropertyListValue &out)
{
    const auto name = r.name();
    if (name == QLatin1String("dict"))
        return readDict(r, out);
    if (name == QLatin1String("array"))
        return readArray(r, out);
    if (name == QLatin1String("string")) {
        out.kind = Kind::String;
        out.string = r.readElementText();
    } else if (name == QLatin1String("integer")) {
        out.kind = Kind::Integer;
        bool ok = false;
        const QString t = r.readElementText().trimmed();
        // Signed first, then unsigned for what lies above the signed range. Such a number keeps
        // its 64 bits but reads as negative: 18446744073709551615 becomes -1.
        out.integer = t.toLongLong(&ok);
        if (!ok)
            out.integer = qint64(t.toULongLong(&ok));
        if (!ok)
            return fail(r, QStringLiteral("bad integer"));
    } else if (name == QLatin1String("real")) {
        out.kind = Kind::Real;
        bool ok = false;
        const QString t = r.readElementText().trimmed();
        out.real = t.toDouble(&ok);
        if (!ok) {
            const QString l = t.toLower();
            if (l == QLatin1String("nan")) {
                out.real = qQNaN();
                ok = true;
            } else if (l == QLatin1String("+infinity") || l == QLatin1String("infinity") || l == QLatin1String("inf")) {
                out.real = qInf();
                ok = true;
            } else if (l == QLatin1String("-infinity") || l == QLatin1String("-inf")) {
                out.real = -qInf();
                ok = true;
            }
        }
        if (!ok)
            return fail(r, QStringLiteral("bad real"));
    } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
        out.kind = Kind::Bool;
        // Has to come before the skip: name is a view into the reader's data, which the next read
        // may replace.
        out.boolean = name == QLatin1String("true");
        // Moves on to the end tag, as readElementText does in the other branches.
        r.skipCurrentElement();
    } else if (name == QLatin1String("date")) {
        out.kind = Kind::Date;
        // Kept as text and not checked here; toVariant is what parses it and refuses a bad date.
        out.string = r.readElementText();
    } else if (name == QLatin1String("data")) {
        out.kind = Kind::Data;
        QString t = r.readElementText();
        t.remove(QRegularExpression(QStringLiteral("\\s")));
        out.data = QByteArray::fromBase64(t.toLatin1());
    } else {
        return fail(r, QStringLiteral("unknown element %1").arg(name.toString()));
    }
    // Catches the errors that readElementText raises, such as an element nested inside a string.
    return !r.hasError();
}

// Returns false at the first value that has no property-list form, a null QVariant included, even
// deep inside a container. Elements begun by then stay open, so the caller has to throw the output
// away, as toByteArray does.
bool writeValue(QXmlStreamWriter &w, const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash becomes a map here, so keys are written in sorted order and equal content gives
        // equal output.
        const QVariantMap map = v.toMap();
        if (map.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("dict"));
            return true;
        }
        w.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            w.writeTextElement(QStringLiteral("key"), it.key());
            if (!writeValue(w, it.value()))
                return false;
        }
        w.writeEndElement();
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = v.toList();
        if (list.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("array"));
            return true;
        }
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant &e : list)
            if (!writeValue(w, e))
                return false;
        w.writeEndElement();
        return true;
    }
    case QMetaType::QString:
        w.writeTextElement(QStringLiteral("string"), v.toString());
        return true;
    case QMetaType::Bool:
        // A boolean is the element's name, with no text inside.
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    // Character types are written as their numeric value, not as text.
    case QMetaType::Char:
    case QMetaType::SChar:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong()));
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The special values get names that readValue accepts. 17 significant digits are enough
        // for any double to read back as exactly the same number.
        QString t;
        if (qIsNaN(d))
            t = QStringLiteral("nan");
        else if (qIsInf(d))
            t = d > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
        else
            t = QString::number(d, 'g', 17);
        w.writeTextElement(QStringLiteral("real"), t);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return false;
        // Written in UTC to whole seconds, so milliseconds are lost.
        w.writeTextElement(QStringLiteral("date"), dt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        return true;
    }
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        return true;
    default:
        return false;
    }
}

} // namespace

namespace PropertyList {

// Wants a plist root element and reads the first value inside it.
PropertyListValue orderedFromByteArray(const QByteArray &xml, QString *error)
{
    QXmlStreamReader r(xml);
    PropertyListValue root;
    if (r.readNextStartElement() && r.name() == QLatin1String("plist")) {
        if (r.readNextStartElement() && !readValue(r, root))
            root = PropertyListValue();
    } else if (!r.hasError()) {
        r.raiseError(QStringLiteral("not a property list"));
    }
    // One check for both sources of error: what the parser found itself and what fail raised.
    if (r.hasError()) {
        if (error)
            *error = r.errorString();
        return PropertyListValue();
    }
    return root;
}

PropertyListValue readOrderedFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return PropertyListValue();
    }
    return orderedFromByteArray(f.readAll(), error);
}

QVariant toVariant(const PropertyListValue &value, bool *ok)
{
    bool good = true;
    // A std::function because the lambda has to call itself for nested values. A bad value only
    // clears good and the walk goes on; the whole result is dropped at the end, so callers never
    // get a partly converted tree.
    const std::function<QVariant(const PropertyListValue &)> convert = [&](const PropertyListValue &v) -> QVariant {
        switch (v.kind) {
        case Kind::String:
            return v.string;
        case Kind::Integer:
            return QVariant(v.integer);
        case Kind::Real:
            return QVariant(v.real);
        case Kind::Bool:
            return QVariant(v.boolean);
        case Kind::Date: {
            const QDateTime dt = QDateTime::fromString(v.string.trimmed(), Qt::ISODate);
            if (!dt.isValid())
                good = false;
            // A text ending in Z is already UTC; one without an offset is taken as local time and
            // shifted.
            return dt.toUTC();
        }
        case Kind::Data:
            return v.data;
        case Kind::Array: {
            QVariantList list;
            list.reserve(qsizetype(v.array.size()));
            for (const PropertyListValue &item : v.array)
                list.append(convert(item));
            return list;
        }
        case Kind::Dict: {
            QVariantMap map;
            // The map sorts the keys, and a later duplicate replaces an earlier one, whereas
            // PropertyListValue::value finds the first.
            for (const auto &entry : v.dict)
                map.insert(entry.first, convert(entry.second));
            return map;
        }
        case Kind::Invalid:
            break;
        }
        // Reached for the Invalid kind only, since the other cases return.
        good = false;
        return QVariant();
    };
    const QVariant result = convert(value);
    if (ok)
        *ok = good;
    return good ? result : QVariant();
}

QVariant fromByteArray(const QByteArray &xml, bool *ok)
{
    // A parse error needs no check of its own: it arrives as an invalid value, for which toVariant
    // sets ok to false.
    return toVariant(orderedFromByteArray(xml), ok);
}

QByteArray toByteArray(const QVariant &value, bool *ok)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1); // tabs
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    const bool good = writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    if (ok)
        *ok = good;
    return good ? out : QByteArray();
}

QVariant readFile(const QString &path, bool *ok)
{
    return toVariant(readOrderedFile(path), ok);
}

bool writeFile(const QString &path, const QVariant &value)
{
    bool good = false;
    // Serialised in full before the file is touched, so a value that cannot be written leaves an
    // existing file as it was.
    const QByteArray data = toByteArray(value, &good);
    if (!good)
        return false;
    return writeFileAtomically(path, data);
}

} // namespace PropertyList
