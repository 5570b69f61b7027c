/*
 * Writes variant trees as JSON or as an indented diagnostic text, and decodes the escapes in such
 * a text. JSON output first checks the tree recursively, so an unsupported value anywhere yields
 * no text instead of a partial or altered one. The diagnostic writer recurses by nesting depth and
 * accepts types that JSON output refuses. To show characters as themselves, its result is quoted
 * again and read back as one string, with the escaped text as the fallback.
 */
#include "common/PXJsonUtil.h"

#include "platform/Bundle.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace PXJsonUtil {

namespace {

bool isNumberType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool validValue(const QVariant &v)
{
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return true;
    const int id = v.typeId();
    if (id == QMetaType::QString || id == QMetaType::Bool)
        return true;
    if (isNumberType(id)) {
        // JSON has no notation for NaN or infinity, so they make the whole value invalid.
        if (id == QMetaType::Double || id == QMetaType::Float)
            return std::isfinite(v.toDouble());
        return true;
    }
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        // One bad element at any depth rejects the whole tree.
        for (const QVariant &e : v.toList())
            if (!validValue(e))
                return false;
        return true;
    }
    if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash) {
        for (const QVariant &e : v.toMap())
            if (!validValue(e))
                return false;
        return true;
    }
    if (id == QMetaType::QJsonValue || id == QMetaType::QJsonObject || id == QMetaType::QJsonArray)
        return true;
    // Dates end here, for example, although Qt's JSON conversion would turn them into text.
    return false;
}

QString escapedForDescription(const QString &s)
{
    // Plain words stay bare; anything else is quoted, and characters
    // outside ASCII become \Uxxxx, as the platform's description does.
    bool bare = !s.isEmpty();
    // The first character outside the plain set settles it. An empty text starts as not bare and
    // is written as a pair of quotes.
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.'
              || u == '$' || u == '/' || u == ':')) {
            bare = false;
            break;
        }
    }
    if (bare)
        return s;
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            out += u'\\';
            out += c;
        } else if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u < 0x20 || u >= 0x7f) {
            // Works on UTF-16 units: é becomes \U00e9, and a character outside the basic plane
            // becomes two escapes, one for each surrogate. Other control characters are escaped
            // the same way.
            out += QString::asprintf("\\U%04x", u);
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

// The indent is the nesting depth, four spaces a level. Entries are padded one level deeper than
// the closing bracket; the opening one is not padded, as it follows text the caller has already
// placed on the line.
QString describe(const QVariant &v, int indent)
{
    const QString pad(indent * 4, u' ');
    const QString inner((indent + 1) * 4, u' ');
    const int id = v.typeId();
    if (!v.isValid() || id == QMetaType::Nullptr)
        return QStringLiteral("<null>");
    if (id == QMetaType::QVariantMap || id == QMetaType::QVariantHash) {
        // A hash is turned into a map too, so keys come out sorted and the text does not depend on
        // hash order.
        const QVariantMap map = v.toMap();
        QString out = QStringLiteral("{\n");
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out += inner + escapedForDescription(it.key()) + QStringLiteral(" = ") + describe(it.value(), indent + 1)
                   + QStringLiteral(";\n");
        return out + pad + u'}';
    }
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        const QVariantList list = v.toList();
        QString out = QStringLiteral("(\n");
        // Commas separate list entries, with none after the last, while each dictionary entry ends
        // with a semicolon.
        for (int i = 0; i < list.size(); ++i)
            out += inner + describe(list[i], indent + 1) + (i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
        return out + pad + u')';
    }
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumberType(id)) {
        // Seventeen significant digits are enough to recover the same double, at the price of
        // texts such as 0.10000000000000001 for 0.1.
        if (id == QMetaType::Double || id == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 17);
        return v.toString();
    }
    if (id == QMetaType::QByteArray)
        return u'<' + QString::fromLatin1(v.toByteArray().toHex()) + u'>';
    // The "+0000" is fixed text in the pattern, true only because the date was converted to UTC
    // first.
    if (id == QMetaType::QDateTime)
        return v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    return escapedForDescription(v.toString());
}

// Reads one quoted old-style property-list string that spans the whole text.
std::optional<QString> readQuoted(const QString &t)
{
    const int n = t.size();
    if (n < 2 || t[0] != u'"')
        return std::nullopt;
    QString out;
    int i = 1;
    while (i < n) {
        const QChar c = t[i];
        if (c == u'"') {
            // The string must end here: only white space may follow.
            for (int k = i + 1; k < n; ++k)
                if (!t[k].isSpace())
                    return std::nullopt;
            return out;
        }
        if (c != u'\\') {
            out += c;
            ++i;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the text is refused.
        if (i + 1 >= n)
            return std::nullopt;
        // Decoding starts just after the backslash; the returned position is where reading goes
        // on.
        i = Bundle::decodeStringsEscape(t, i + 1, out);
    }
    return std::nullopt; // no closing quote
}

std::optional<QString> writeJson(const QVariant &value)
{
    // Must come before the conversion, which does not report values it had to change, such as a
    // non-finite number.
    if (!validValue(value))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromVariant(value);
    if (doc.isNull())
        return std::nullopt;
    return QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
}

} // namespace

bool isValidJsonObject(const QVariant &value)
{
    const int id = value.typeId();
    const bool container = id == QMetaType::QVariantList || id == QMetaType::QStringList
                           || id == QMetaType::QVariantMap || id == QMetaType::QVariantHash;
    // The top level must be a list or dictionary; a lone text or number is refused even though it
    // is valid as an element.
    return container && validValue(value);
}

std::optional<QString> jsonString(const QVariantMap &dictionary)
{
    return writeJson(QVariant(dictionary));
}

std::optional<QString> jsonString(const QVariantList &array)
{
    return writeJson(QVariant(array));
}

QString description(const QVariantMap &dictionary)
{
    return describe(QVariant(dictionary), 0);
}

QString descriptionWithLocale(const QVariantMap &dictionary, const QVariant &)
{
    const QString plain = description(dictionary);
    // If the escapes cannot be read back, the escaped text is returned, so callers still get a
    // description. The locale argument has no effect.
    return unicodeString(plain).value_or(plain);
}

std::optional<QString> unicodeString(const QString &text)
{
    QString s = text;
    // Both spellings of the escape are brought to the upper-case form before decoding.
    s.replace(QStringLiteral("\\u"), QStringLiteral("\\U"));
    // Must precede the wrapping in quotes: an inner quote left bare would end the string early,
    // and text after it makes the reader fail.
    s.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    s = u'"' + s + u'"';
    // Read back through UTF-8, as the text would be stored.
    const std::optional<QString> read = readQuoted(QString::fromUtf8(s.toUtf8()));
    if (!read)
        return std::nullopt;
    QString out = *read;
    // Looks for the four characters backslash, r, backslash, n, not for a real line break, and
    // puts one newline in their place.
    out.replace(QStringLiteral("\\r\\n"), QStringLiteral("\n"));
    return out;
}

} // namespace PXJsonUtil
