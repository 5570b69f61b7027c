#pragma once
// Date texts.
//
// Modify times are written as "yyyy-MM-dd HH:mm:ss.SSS" in a fixed zone
// 8 seconds east of GMT (not 8 hours), fractions truncated. Dates are taken
// as system_clock time points so that sub-millisecond parts truncate.
//
// formatDate formats with Unicode date-pattern letters (the letters of
// calendar formatters: "YYYY" is the week-based year, "hh" the 12-hour clock,
// 'quoted' text is copied), which Qt's own patterns do not follow.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <optional>

namespace PXDateUtil {

using TimePoint = std::chrono::system_clock::time_point;

// The zone of modify times: GMT + 8 seconds.
QTimeZone modifyTimeZone();

// The modify-time text of a date; the empty text without a date.
QString stringFromDate(const std::optional<TimePoint> &date);
QString stringFromDate(const QDateTime &date); // an invalid date counts as none

// The instant a modify-time text denotes; none when it does not match.
std::optional<TimePoint> stringToDate(const QString &text);
QDateTime stringToDateTime(const QString &text); // invalid when none

// Milliseconds since 1970-01-01 00:00 UTC, rounded, as decimal text.
QString currentTimeStr();
QString timeStrForMilliseconds(double milliseconds);

// Unicode date-pattern formatting of an instant in a zone, with the names
// and first day of week of a locale.
QString formatDate(const QDateTime &date, const QString &pattern, const QTimeZone &zone,
                   const QLocale &locale = QLocale());
QString formatDate(const TimePoint &date, const QString &pattern, const QTimeZone &zone,
                   const QLocale &locale = QLocale());
// In the user's own zone and locale.
QString formatDate(const QDateTime &date, const QString &pattern);

QDateTime toDateTime(const TimePoint &date);
TimePoint fromDateTime(const QDateTime &date);

} // namespace PXDateUtil
