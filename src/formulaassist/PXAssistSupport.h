#pragma once
// Small shared pieces of the suggestion engine: ranges, compiled patterns,
// the engine's log entry points and where its tables live.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// A piece of text: location and length in UTF-16 code units.
struct PXRange {
    quint64 location = 0;
    quint64 length = 0;

    constexpr PXRange() = default;
    constexpr PXRange(quint64 loc, quint64 len) : location(loc), length(len) {}
    constexpr quint64 end() const { return location + length; }
    friend constexpr bool operator==(const PXRange &a, const PXRange &b)
    {
        return a.location == b.location && a.length == b.length;
    }
};

namespace PXAssist {

// The placeholder of an empty slot in a suggestion (U+2B1A).
inline const QString kPlaceholder = QStringLiteral("\u2B1A");

// A pattern compiled once, case-insensitive with Unicode properties. An
// invalid pattern gives an invalid expression (isValid() is false).
const QRegularExpression &regex(const QString &pattern);

// Non-overlapping, non-empty matches from left to right.
QList<PXRange> allMatches(const QRegularExpression &re, const QString &text);
QList<PXRange> allMatches(const QString &pattern, const QString &text);
// The first non-empty match.
std::optional<PXRange> firstMatch(const QString &pattern, const QString &text);
bool hasMatch(const QString &pattern, const QString &text);

// Text of a range, clamped to the text.
QString textIn(const QString &text, PXRange range);
// Replaces the characters of a range (clamped to the text) by a run of `fill`
// characters of the same length.
QString maskRange(const QString &text, PXRange range, QChar fill);

// Escapes "$" so that a keyword's dollar signs match literally.
QString keywordPattern(const QString &keyword);

// An info entry of the shared application log (which discards it); the
// sink, when set, also receives it, so that the engine's steps can be
// observed.
void logInfoText(const QString &text);
using LogSink = std::function<void(const QString &)>;
void setLogSink(LogSink sink);

// A line for the system console (stderr), also passed to the console sink.
void consoleLog(const QString &text);
void setConsoleSink(LogSink sink);

// Folder of the application resources and of the suggestion tables in it.
QString resourcesDirectory();
QString tablesDirectory();

} // namespace PXAssist
