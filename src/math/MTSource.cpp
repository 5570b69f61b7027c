/*
 * Keeps a span of LaTeX text: the whole text with a range over it, and derives new texts from the
 * two without changing the span. The setters adjust the range while a formula is read and, apart
 * from the NoLatex ones, fetch the text from MTMathListBuilder when the span has none. An end is
 * turned into a length from the current location, so the location has to be set first. Whatever
 * reads or cuts the text clamps the range to it first, so a range may reach past the end.
 */
#include "math/MTSource.h"

#include "math/MTMathAtom.h"
#include "math/MTMathListBuilder.h"

// The default threshold is warning, so the debug lines written here need this category enabled as
// well as the span's own m_logDebug switch.
Q_LOGGING_CATEGORY(lcMathTrace, "plexora.math.trace", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMath, "plexora.math", QtInfoMsg)

QString mtAddress(const void* p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

namespace {

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Pads to at least two characters so that trace columns line up: 5 gives " 5", while 123 stays
// "123".
QString width2(quint64 n)
{
    return QStringLiteral("%1").arg(n, 2);
}

} // namespace

MTSource::MTSource() = default;

MTSource::MTSource(const std::optional<QString>& string, MTRange range)
    : m_source(string.value_or(QString())), m_range(range)
{
    // This only logs; the span is still built with the range it was given.
    if (range.location == std::numeric_limits<quint64>::max())
        qCWarning(lcMath) << "出问题了";
}

MTSource::MTSource(const std::optional<QString>& string, qint32 type, const void* owner)
    : m_owner(owner), m_type(type), m_source(string.value_or(QString()))
{
}

MTSource MTSource::sourceWithSource(const MTSource& other)
{
    return MTSource(other.m_source, other.m_range);
}

void MTSource::copyFrom(const MTSource& other)
{
    // The copy ends up with a text in either case: a missing text in the other span becomes an
    // empty one here, not a missing one.
    if (other.m_source)
        m_source = *other.m_source;
    else
        m_source.emplace();
    m_type = other.m_type;
    m_range = other.m_range;
}

// Fills in the text only when it is missing or empty, so a span that already has its text keeps it
// even while another formula is being parsed. Without a building string the span stays as it was.
void MTSource::takeBuildingStringIfEmpty()
{
    if (!m_source || m_source->isEmpty()) {
        const std::optional<QString>& building = MTMathListBuilder::buildingString();
        if (building)
            m_source = *building;
    }
}

void MTSource::setLocation(quint64 location)
{
    m_range.location = location;
    takeBuildingStringIfEmpty();
}

void MTSource::setLenght(quint64 length)
{
    takeBuildingStringIfEmpty();
    m_range.length = length;
    if (m_logDebug)
        traceSet(QStringLiteral("Set-MTSource(0x%1,").arg(mtAddress(m_owner)));
}

// Measures from the current location, so call setLocation first: location 3 and end 7 give length
// 4. An end before the location gives length 0 instead of wrapping round, as the values are
// unsigned.
void MTSource::setEnd(quint64 end)
{
    setLenght(end >= m_range.location ? end - m_range.location : 0);
}

// The index is the position just after a one-unit atom: index 5 gives the range (4, 1). Index 0
// stays at location 0.
void MTSource::setAtomOrdinary(quint64 index)
{
    m_range.location = index > 0 ? index - 1 : 0;
    setLenght(1);
}

void MTSource::updateLenght(quint64 length, const QString& strLog)
{
    takeBuildingStringIfEmpty();
    m_range.length = length;
    if (m_logDebug)
        traceSet(QStringLiteral("Upd-%1(0x%2,").arg(strLog, mtAddress(m_owner)));
}

void MTSource::updateEnd(quint64 end, const QString& strLog)
{
    updateLenght(end >= m_range.location ? end - m_range.location : 0, strLog);
}

// Changes the length alone: the text is not filled from the building string and nothing is traced.
void MTSource::setLenghtNoLatex(quint64 length)
{
    m_range.length = length;
}

void MTSource::setEndNoLatex(quint64 end)
{
    setLenghtNoLatex(end >= m_range.location ? end - m_range.location : 0);
}

void MTSource::traceSet(const QString& head) const
{
    qCDebug(lcMathTrace).noquote() << head + quoted(m_source.value_or(QString())) + QStringLiteral(",[")
            + width2(m_range.location) + QLatin1Char(',') + width2(m_range.length) + QStringLiteral("],")
            + MTMathAtom::mathAtomTypeName(m_type) + QLatin1Char(',') + quoted(rangeString()) + QLatin1Char(')');
}

// With a text of 6 units, the range (4, 10) gives [4, 6), and a range that starts past the end
// gives [6, 6). A missing text gives [0, 0), so callers can use the result as indexes without
// further checks.
void MTSource::clampedBounds(qsizetype* begin, qsizetype* end) const
{
    const quint64 len = m_source ? quint64(m_source->size()) : 0;
    *begin = qsizetype(qMin(m_range.location, len));
    *end = qsizetype(qMin(m_range.end(), len));
}

QString MTSource::rangeString() const
{
    if (!m_source || m_source->isEmpty() || m_range.length == 0)
        return QString();
    qsizetype b, e;
    clampedBounds(&b, &e);
    return m_source->mid(b, e - b);
}

QString MTSource::description() const
{
    QString s = QStringLiteral("(") + quoted(m_source.value_or(QString())) + QStringLiteral(",[") + width2(m_range.location)
            + QLatin1Char(',') + width2(m_range.length) + QStringLiteral("],") + MTMathAtom::mathAtomTypeName(m_type);
    if (m_range.length > 0)
        s += QLatin1Char(',') + quoted(rangeString());
    return s + QLatin1Char(')');
}

QString MTSource::descriptionShort() const
{
    QString s = QStringLiteral("([") + width2(m_range.location) + QLatin1Char(',') + width2(m_range.length) + QLatin1Char(']');
    if (m_range.length > 0)
        s += QLatin1Char(',') + quoted(rangeString());
    return s + QLatin1Char(')');
}

// An index at or past the end appends, so no index is rejected.
QString MTSource::insertString(const QString& string, quint64 atIndex) const
{
    const QString text = m_source.value_or(QString());
    if (m_logDebug) {
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTSource.insertString(") + quoted(string)
                + QStringLiteral(",%1),rangeString:").arg(atIndex) + quoted(rangeString());
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTSource.oldString:") + quoted(text)
                + QStringLiteral(",length:%1").arg(text.size());
    }
    QString result = text;
    if (atIndex >= quint64(text.size()))
        result.append(string);
    else
        result.insert(qsizetype(atIndex), string);
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTSource.newString:") + quoted(result)
                + QStringLiteral(",length:%1").arg(result.size());
    return result;
}

QString MTSource::deleteString(MTRange range) const
{
    const QString text = m_source.value_or(QString());
    if (m_logDebug) {
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTSource.deleteString(range[%1,%2]),rangeString:")
                .arg(range.location).arg(range.length) + quoted(rangeString());
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTSource.oldString:") + quoted(text)
                + QStringLiteral(",length:%1").arg(text.size());
    }
    // Both ends are clamped apart from each other: deleting (4, 10) from "abcdef" leaves "abcd",
    // and a range wholly past the end removes nothing.
    const quint64 len = quint64(text.size());
    const qsizetype b = qsizetype(qMin(range.location, len));
    const qsizetype e = qsizetype(qMin(range.end(), len));
    QString result = text;
    result.remove(b, e - b);
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTSource.newString:") + quoted(result)
                + QStringLiteral(",length:%1").arg(result.size());
    return result;
}

QString MTSource::deleteAll() const
{
    return deleteString(m_range);
}

// A range of length 0 replaces nothing and so inserts the string at its location, which is clamped
// to the end of the text.
QString MTSource::replaceString(const QString& string, MTRange range) const
{
    const QString text = m_source.value_or(QString());
    const quint64 len = quint64(text.size());
    const qsizetype b = qsizetype(qMin(range.location, len));
    const qsizetype e = qsizetype(qMin(range.end(), len));
    QString result = text;
    result.replace(b, e - b, string);
    return result;
}

QString MTSource::replaceAll(const QString& string) const
{
    return replaceString(string, m_range);
}

// Goes through the covered part once. A "}" cancels an earlier open "{", otherwise it counts as
// unopened, so "}{" yields one of each rather than balancing. Null result pointers are skipped.
void MTSource::countLossGroupCharWithleftLossCount(qint64* leftLossCount, qint64* rightLossCount, qint64* escapeCount) const
{
    qint64 run = 0, open = 0, unopened = 0;
    if (m_source && m_range.length > 0) {
        qsizetype b, e;
        clampedBounds(&b, &e);
        const QChar* d = m_source->constData();
        for (qsizetype i = b; i < e; ++i) {
            const QChar c = d[i];
            if (c == QLatin1Char('\\')) {
                ++run;
                continue;
            }
            // A brace is escaped when an odd number of backslashes stands right before it: "\{" is
            // skipped, while in "\\{" the backslashes pair up and the brace counts.
            const bool escaped = run % 2 == 1;
            run = 0;
            if (escaped)
                continue;
            if (c == QLatin1Char('}')) {
                if (open > 0)
                    --open;
                else
                    ++unopened;
            } else if (c == QLatin1Char('{')) {
                ++open;
            }
        }
    }
    if (leftLossCount)
        *leftLossCount = open;
    if (rightLossCount)
        *rightLossCount = unopened;
    if (escapeCount)
        *escapeCount = run;
}

// Extends the end to the right for unclosed braces and the start to the left for unopened ones. In
// "a{b}c" the range (1, 2), covering "{b", grows to (1, 3), and so does (2, 2), covering "b}".
// When no partner is found on a side, that side stays where it was.
void MTSource::verifyValidate()
{
    if (!m_source)
        return;
    qint64 left = 0, right = 0, escape = 0;
    countLossGroupCharWithleftLossCount(&left, &right, &escape);
    const QString& text = *m_source;
    const QChar* d = text.constData();
    const qsizetype len = text.size();
    qsizetype start, end;
    clampedBounds(&start, &end);
    qsizetype newStart = start, newEnd = end;

    if (left > 0 && end < len) {
        // Backslashes at the end of the covered part still escape what follows it. With "{a\}}"
        // and the range (0, 3) the first "}" is therefore skipped and the second one closes the
        // group.
        qint64 run = escape;
        for (qsizetype i = end; i < len; ++i) {
            const QChar c = d[i];
            if (c == QLatin1Char('\\')) {
                ++run;
                continue;
            }
            const bool escaped = run % 2 == 1;
            run = 0;
            if (escaped)
                continue;
            if (c == QLatin1Char('{')) {
                ++left;
            } else if (c == QLatin1Char('}')) {
                --left;
                if (left == 0) {
                    newEnd = i + 1;
                    break;
                }
            }
        }
    }

    if (right > 0 && start > 0) {
        qsizetype i = start - 1;
        while (i >= 0) {
            const QChar c = d[i];
            if (c != QLatin1Char('{') && c != QLatin1Char('}')) {
                --i;
                continue;
            }
            // Going backwards, the backslashes before a brace have to be counted ahead to know
            // whether it is escaped. An escaped brace is passed over together with them.
            qsizetype k = 0;
            while (i - 1 - k >= 0 && d[i - 1 - k] == QLatin1Char('\\'))
                ++k;
            if (k % 2 == 1) {
                i = i - 1 - k;
                continue;
            }
            if (c == QLatin1Char('}')) {
                if (left > 0)
                    --left;
                else
                    ++right;
            } else {
                --right;
                if (right == 0) {
                    // The even run of backslashes before the brace is taken in too, so the range
                    // starts at i - k rather than at the brace.
                    newStart = i - k;
                    break;
                }
            }
            i = i - 1 - k;
        }
    }

    if (newStart != start || newEnd != end)
        m_range = MTRange(quint64(newStart), quint64(newEnd - newStart));
}
