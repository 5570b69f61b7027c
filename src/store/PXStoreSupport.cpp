/*
 * Gives the store its shared helpers for logging, identifiers, date texts, JSON and the refusal of
 * edits. JSON takes two routes: jsonText and jsonValue handle general values through PXJsonUtil
 * and Qt's parser, while flat lists and objects have their own small writer and reader here. The
 * reader's functions pass one index forward through the text, and a caller receives results only
 * after the whole text has parsed. The edit refusal keeps two process-wide values, a flag and a
 * handler, which refuseEdit consults together.
 */
#include "store/PXStoreSupport.h"

#include "store/Logging.h"
#include "common/PXDateUtil.h"
#include "common/PXJsonUtil.h"
#include "common/PXLogTextModel.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QTimeZone>
#include <QVarLengthArray>

#include <cmath>

namespace PXStore {

QString homeDirectory()
{
    return Folders::homeDirectory();
}

void console(const QLoggingCategory &category, const QString &line)
{
    // Without noquote, QDebug would put the line in quotes and escape its special characters.
    qCInfo(category).noquote() << line;
}

void console(const QString &line)
{
    console(lcStore(), line);
}

void logInfo(const QLoggingCategory &category, const QString &line)
{
    console(category, line);
    // The log text model receives the line even when the logging category is switched off for the
    // console.
    PXLogTextModel::sharedLogTextModel()->logInfoText(line);
}

void logInfo(const QString &line)
{
    logInfo(lcStore(), line);
}

// Logs at warning level instead of going through console(), which writes at info level, so
// category filters can keep errors while hiding information.
void logError(const QLoggingCategory &category, const QString &line)
{
    qCWarning(category).noquote() << line;
    PXLogTextModel::sharedLogTextModel()->logErrorText(line);
}

void logError(const QString &line)
{
    logError(lcStore(), line);
}

QString newIdentifier()
{
    return newUuidString();
}

QString modifyTimeText(const QDateTime &moment)
{
    return PXDateUtil::stringFromDate(moment);
}

QString currentModifyTimeText()
{
    // The moment is taken in UTC, not local time, before it is handed to the formatter.
    return modifyTimeText(QDateTime::currentDateTimeUtc());
}

QString currentTimeStr()
{
    return PXDateUtil::currentTimeStr();
}

// The machine's own time zone and locale go into the formatting, so the same moment can give
// different texts on two machines.
QString backupDateText(const QDateTime &moment)
{
    return PXDateUtil::formatDate(moment, QStringLiteral("YYYY_MMM_dd_HH_mm_ss"), QTimeZone::systemTimeZone(),
                                  QLocale::system());
}

QString localizedString(const QString &key, const QString &table)
{
    return Bundle::localizedString(key, table);
}

bool isValidJSONObject(const QVariant &value)
{
    return PXJsonUtil::isValidJsonObject(value);
}

// Only a map, a list or a string list is turned into text. Another type, or a value the converter
// rejects, leaves the optional empty and gives a null string.
QString jsonText(const QVariant &value)
{
    std::optional<QString> text;
    if (value.typeId() == QMetaType::QVariantMap)
        text = PXJsonUtil::jsonString(value.toMap());
    else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        text = PXJsonUtil::jsonString(value.toList());
    return text.value_or(QString());
}

// Returns a list, a map or a single value, and an invalid QVariant when the text is empty or
// cannot be parsed.
QVariant jsonValue(const QString &text)
{
    if (text.isEmpty())
        return QVariant();
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // A document parsed without error holds either an array or an object, so whatever is not an
    // array can be read as an object.
    if (error.error == QJsonParseError::NoError)
        return doc.isArray() ? QVariant(doc.array().toVariantList()) : QVariant(doc.object().toVariantMap());
    // Wrapping the text in an array lets fragments (a bare number or text)
    // parse as well.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + utf8 + "]", &error);
    // Exactly one element must come out of the wrapping: "12" becomes "[12]" and yields 12, while
    // "1,2" becomes a list of two and is rejected, as is text of blanks only, which gives an empty
    // list.
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        return QVariant();
    return wrapped.array().at(0).toVariant();
}

namespace {

// Uses the shortest digits that read back as the same double, so 0.1 is written as "0.1" and
// storing a value does not alter it.
QString numberText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

void skipSpace(QStringView t, qsizetype &i)
{
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\n' || t[i] == u'\r' || t[i] == u'\t'))
        ++i;
}

// Returns 0 to 15 for a hexadecimal digit in either case, and -1 for another character.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads one JSON string starting at the opening quote.
bool readString(QStringView t, qsizetype &i, QString *out)
{
    if (i >= t.size() || t[i] != u'"')
        return false;
    ++i;
    QString s;
    const qsizetype start = i;
    // The run before the first escape, quote or control character is copied in one piece; a string
    // without escapes is then complete, and the loop below only meets its closing quote.
    while (i < t.size() && t[i] != u'"' && t[i] != u'\\' && t[i].unicode() >= 0x20)
        ++i;
    s = t.mid(start, i - start).toString();
    while (i < t.size()) {
        const QChar c = t[i];
        if (c == u'"') {
            ++i;
            *out = s;
            return true;
        }
        // JSON does not allow raw control characters inside a string; a line break has to arrive
        // as an escape.
        if (c.unicode() < 0x20)
            return false;
        if (c != u'\\') {
            s.append(c);
            ++i;
            continue;
        }
        if (++i >= t.size())
            return false;
        switch (t[i].unicode()) {
        case u'"': s.append(u'"'); break;
        case u'\\': s.append(u'\\'); break;
        case u'/': s.append(u'/'); break;
        case u'b': s.append(u'\b'); break;
        case u'f': s.append(u'\f'); break;
        case u'n': s.append(u'\n'); break;
        case u'r': s.append(u'\r'); break;
        case u't': s.append(u'\t'); break;
        case u'u': {
            // The fourth digit sits at i + 4, so that index must still lie inside the text.
            if (i + 4 >= t.size())
                return false;
            int code = 0;
            for (int k = 1; k <= 4; ++k) {
                const int h = hexValue(t[i + k]);
                if (h < 0)
                    return false;
                code = code * 16 + h;
            }
            // Each escape adds one UTF-16 unit: 0041 builds 0, 0, 4, 65 and appends "A". A
            // character outside the basic plane comes as two escapes in a row, whose units form
            // the surrogate pair.
            s.append(QChar(char16_t(code)));
            // Stops on the last digit; the shared step after the switch moves past it.
            i += 4;
            break;
        }
        default:
            return false;
        }
        ++i;
    }
    // The text ended before a closing quote, so the string is incomplete and out stays unchanged.
    return false;
}

// Walks the brackets, commas and blanks of an array and leaves each element to readItem, which
// must move the index past what it read or return false. A trailing comma as in "[1,]" fails,
// because readItem is then called on the closing bracket.
template <typename ReadItem>
bool parseArray(QStringView t, ReadItem readItem)
{
    qsizetype i = 0;
    skipSpace(t, i);
    if (i >= t.size() || t[i] != u'[')
        return false;
    ++i;
    skipSpace(t, i);
    if (i < t.size() && t[i] == u']') {
        ++i;
    } else {
        for (;;) {
            skipSpace(t, i);
            if (!readItem(t, i))
                return false;
            skipSpace(t, i);
            if (i >= t.size())
                return false;
            if (t[i] == u']') {
                ++i;
                break;
            }
            if (t[i] != u',')
                return false;
            ++i;
        }
    }
    skipSpace(t, i);
    // Anything but blanks after the closing bracket makes the array invalid.
    return i == t.size();
}

} // namespace

namespace {

// Appends the text as a JSON string literal; text with nothing to escape is
// appended in one piece.
void appendJsonQuoted(QString &out, QStringView text)
{
    out.append(u'"');
    qsizetype plain = 0;
    while (plain < text.size()) {
        const char16_t c = text[plain].unicode();
        if (c < 0x20 || c == u'"' || c == u'\\')
            break;
        ++plain;
    }
    out.append(text.left(plain));
    for (qsizetype i = plain; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'"': out.append(QLatin1String("\\\"")); break;
        case u'\\': out.append(QLatin1String("\\\\")); break;
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\t': out.append(QLatin1String("\\t")); break;
        case u'\b': out.append(QLatin1String("\\b")); break;
        case u'\f': out.append(QLatin1String("\\f")); break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(u'"');
}

} // namespace

QString jsonQuoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    appendJsonQuoted(out, text);
    return out;
}

QString jsonStringArrayText(const QStringList &list)
{
    if (list.isEmpty())
        return QStringLiteral("[\n\n]");
    // Three characters cover the brackets and first line break; each item adds eight for its
    // indent, quotes, comma and line break. Escapes can exceed this estimate, in which case the
    // string simply grows.
    qsizetype length = 3;
    for (const QString &s : list)
        length += s.size() + 8;
    QString out;
    out.reserve(length);
    out += QLatin1String("[\n");
    for (qsizetype i = 0; i < list.size(); ++i) {
        out += QLatin1String("    ");
        appendJsonQuoted(out, list.at(i));
        out += i + 1 < list.size() ? QLatin1String(",\n") : QLatin1String("\n");
    }
    out += QLatin1Char(']');
    return out;
}

// The array must hold at least count numbers. A count of zero gives "[\n]", without the empty line
// that an empty string list has.
QString jsonNumberArrayText(const double *values, int count)
{
    QString out = QStringLiteral("[\n");
    for (int i = 0; i < count; ++i) {
        out += QLatin1String("    ") + numberText(values[i]);
        out += i + 1 < count ? QLatin1String(",\n") : QLatin1String("\n");
    }
    out += QLatin1Char(']');
    return out;
}

// Accepts an array of strings and nothing else; on failure the caller's list keeps its former
// content.
bool parseJsonStringArray(QStringView text, QStringList *out)
{
    QStringList list;
    const bool ok = parseArray(text, [&](QStringView t, qsizetype &i) {
        QString s;
        if (!readString(t, i, &s))
            return false;
        list.append(s);
        return true;
    });
    if (ok)
        *out = list;
    return ok;
}

bool parseJsonNumberArray(QStringView text, QList<double> *out)
{
    QList<double> list;
    list.reserve(4);
    const bool ok = parseArray(text, [&](QStringView t, qsizetype &i) {
        const qsizetype start = i;
        while (i < t.size()
               && (t[i].isDigit() || t[i] == u'-' || t[i] == u'+' || t[i] == u'.' || t[i] == u'e' || t[i] == u'E'))
            ++i;
        bool okNumber = false;
        const double v = t.mid(start, i - start).toDouble(&okNumber);
        if (!okNumber)
            return false;
        list.append(v);
        return true;
    });
    if (ok)
        *out = list;
    return ok;
}

// Reads an object whose values are all strings or numbers; a nested value, true, false or null
// makes it return false. Both callbacks must be set if entries of their kind can occur. An empty
// object succeeds without calling either.
bool parseJsonFlatObject(QStringView t, const std::function<void(const QString &, const QString &)> &onText,
                         const std::function<void(const QString &, double)> &onNumber)
{
    // Entries are collected first and handed over only when the whole text
    // is well formed.
    QVarLengthArray<std::pair<QString, QString>, 4> strings;
    QVarLengthArray<std::pair<QString, double>, 4> values;
    qsizetype i = 0;
    skipSpace(t, i);
    if (i >= t.size() || t[i] != u'{')
        return false;
    ++i;
    skipSpace(t, i);
    if (i < t.size() && t[i] == u'}') {
        ++i;
    } else {
        for (;;) {
            skipSpace(t, i);
            QString key;
            if (!readString(t, i, &key))
                return false;
            skipSpace(t, i);
            if (i >= t.size() || t[i] != u':')
                return false;
            ++i;
            skipSpace(t, i);
            if (i < t.size() && t[i] == u'"') {
                QString value;
                if (!readString(t, i, &value))
                    return false;
                strings.append({key, value});
            } else {
                const qsizetype start = i;
                while (i < t.size()
                       && (t[i].isDigit() || t[i] == u'-' || t[i] == u'+' || t[i] == u'.' || t[i] == u'e'
                           || t[i] == u'E'))
                    ++i;
                bool ok = false;
                const double v = t.mid(start, i - start).toDouble(&ok);
                if (!ok)
                    return false;
                values.append({key, v});
            }
            skipSpace(t, i);
            if (i >= t.size())
                return false;
            if (t[i] == u'}') {
                ++i;
                break;
            }
            if (t[i] != u',')
                return false;
            ++i;
        }
    }
    skipSpace(t, i);
    if (i != t.size())
        return false;
    // Texts are delivered before numbers, whatever their order in the object: {"a":1,"b":"x"}
    // reports b first, then a. Within one kind the order is kept, and a repeated key is reported
    // each time.
    for (const auto &[key, value] : strings)
        onText(key, value);
    for (const auto &[key, value] : values)
        onNumber(key, value);
    return true;
}

// Accepts only a name that stays one component of a path: "a/b" and ".." are refused, while "a..b"
// passes. Both slash kinds are refused on every platform.
bool isSafeFileComponent(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

namespace {

// A function-local static is created on first use, so it does not depend on the initialisation
// order of other source files.
bool &editsRefusedFlag()
{
    static bool refused = false;
    return refused;
}

std::function<void()> &editRefusalHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void setEditsRefused(bool refused)
{
    editsRefusedFlag() = refused;
}

bool editsRefused()
{
    return editsRefusedFlag();
}

// Replaces the previous handler; an empty function removes it, and refusals then happen silently.
void setEditRefusalHandler(std::function<void()> handler)
{
    editRefusalHandler() = std::move(handler);
}

// Returns true when the edit must not go ahead, so the caller has to stop on true. The handler
// runs on the calling thread before the return, once for each refused call.
bool refuseEdit()
{
    if (!editsRefusedFlag())
        return false;
    if (const std::function<void()> &handler = editRefusalHandler())
        handler();
    return true;
}

} // namespace PXStore
