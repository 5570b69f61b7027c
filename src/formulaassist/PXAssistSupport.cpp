/*
 * Gives the suggestion engine its text tools, log outlets and table folder. Patterns passed as
 * strings go through regex(), which compiles them once per thread; the match helpers build on it
 * and drop empty matches. logInfoText() and consoleLog() write to their fixed target first and
 * then to an optional sink held in a function-local static.
 */
#include "formulaassist/PXAssistSupport.h"

#include "formulaassist/Logging.h"
#include "common/PXLogTextModel.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QHash>

#include <memory>

namespace PXAssist {

// The returned reference stays valid while the thread lives: entries are not removed, and the
// cache holds pointers, so its growth does not move the expressions. Invalid patterns are cached
// too.
const QRegularExpression &regex(const QString &pattern)
{
    // The engine runs on the main thread; a per-thread cache needs no lock.
    thread_local QHash<QString, std::shared_ptr<QRegularExpression>> cache;
    auto it = cache.constFind(pattern);
    if (it != cache.constEnd())
        return *it.value();
    auto re = std::make_shared<QRegularExpression>(
        pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (re->isValid())
        re->optimize();
    cache.insert(pattern, re);
    return *re;
}

QList<PXRange> allMatches(const QRegularExpression &re, const QString &text)
{
    QList<PXRange> out;
    if (!re.isValid() || text.isEmpty())
        return out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // A pattern such as "a*" also matches nothing: on "baa" only the range at 1 with length 2
        // is kept.
        if (m.capturedLength() > 0)
            out.append(PXRange(quint64(m.capturedStart()), quint64(m.capturedLength())));
    }
    return out;
}

QList<PXRange> allMatches(const QString &pattern, const QString &text)
{
    return allMatches(regex(pattern), text);
}

std::optional<PXRange> firstMatch(const QString &pattern, const QString &text)
{
    const QRegularExpression &re = regex(pattern);
    if (!re.isValid() || text.isEmpty())
        return std::nullopt;
    // Goes on past empty matches, so "a*" on "baa" gives the range at 1, not the empty match at 0.
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength() > 0)
            return PXRange(quint64(m.capturedStart()), quint64(m.capturedLength()));
    }
    return std::nullopt;
}

bool hasMatch(const QString &pattern, const QString &text)
{
    return firstMatch(pattern, text).has_value();
}

QString textIn(const QString &text, PXRange range)
{
    const quint64 size = quint64(text.size());
    if (range.location >= size)
        return QStringLiteral("");
    // Subtracting from the size avoids overflow in location + length; the check above keeps it
    // from going below zero. For "abcd" and a range at 2 with length 10, the length becomes 2 and
    // the result "cd".
    const quint64 len = qMin(range.length, size - range.location);
    return text.mid(qsizetype(range.location), qsizetype(len));
}

QString maskRange(const QString &text, PXRange range, QChar fill)
{
    const quint64 size = quint64(text.size());
    if (range.location >= size)
        return text;
    const quint64 len = qMin(range.length, size - range.location);
    // Works on a copy of equal length, so ranges found in the original text still fit the masked
    // one.
    QString out = text;
    for (quint64 i = 0; i < len; ++i)
        out[qsizetype(range.location + i)] = fill;
    return out;
}

QString keywordPattern(const QString &keyword)
{
    QString p = keyword;
    // Other special characters stay active, so a keyword can still be a pattern.
    return p.replace(QLatin1Char('$'), QStringLiteral("\\$"));
}

namespace {
LogSink &logSink()
{
    static LogSink sink;
    return sink;
}
LogSink &consoleSink()
{
    static LogSink sink;
    return sink;
}
} // namespace

void logInfoText(const QString &text)
{
    PXLogTextModel::sharedLogTextModel()->logInfoText(text);
    // An empty sink tests false, so setting one switches the forwarding off.
    if (logSink())
        logSink()(text);
}

void setLogSink(LogSink sink) { logSink() = std::move(sink); }

void consoleLog(const QString &text)
{
    qCInfo(lcFormulaAssist).noquote() << text;
    if (consoleSink())
        consoleSink()(text);
}

void setConsoleSink(LogSink sink) { consoleSink() = std::move(sink); }

QString resourcesDirectory()
{
    return Bundle::resourcesDirectory();
}

QString tablesDirectory()
{
    return QDir(resourcesDirectory()).filePath(QStringLiteral("formulaassist"));
}

} // namespace PXAssist
