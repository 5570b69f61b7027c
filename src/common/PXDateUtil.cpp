/*
 * Formats instants as text and reads modify times back. The formatter converts the instant to the
 * wanted zone once, then walks the pattern, copying quoted text and punctuation and handing each
 * run of one repeated letter to a helper that returns that field. Modify times use this formatter
 * with a fixed pattern and zone, and the parser is its strict counterpart in the same zone. Clock
 * time points pass through a UTC date in whole milliseconds on their way in and out.
 */
#include "common/PXDateUtil.h"

#include <QRegularExpression>

#include <cmath>

namespace PXDateUtil {

namespace {

const QString kModifyPattern = QStringLiteral("yyyy-MM-dd HH:mm:ss.SSS");

// The width is a minimum, so longer numbers are not cut. The sign is added after the zeros and is
// not counted: -5 at width 2 gives "-05".
QString padded(qint64 value, int width)
{
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), u'0'));
    return negative ? u'-' + digits : digits;
}

// Day of week 1 (Monday) .. 7 (Sunday) in Qt's numbering; the position in a
// week that starts on firstDay, 0-based.
int weekPosition(int qtDayOfWeek, int firstDay)
{
    // Adding 7 keeps the remainder from going negative. With weeks starting on Sunday (7), Monday
    // gives (1 - 7 + 7) % 7 = 1 and Sunday gives 0.
    return (qtDayOfWeek - firstDay + 7) % 7;
}

// The week-based year and the week of that year, for weeks starting on
// firstDay where week 1 is the first week with at least minimalDays days in
// the new year.
void weekOfYear(const QDate &date, int firstDay, int minimalDays, int *weekYear, int *week)
{
    // Steps back from 1 January to the start of its week, then moves on a week if too few of its
    // days fall in the new year. With Monday as first day and a minimum of 1, week one of 2026
    // starts on 29 December 2025.
    auto weekOneStart = [&](int year) {
        const QDate jan1(year, 1, 1);
        const int pos = weekPosition(jan1.dayOfWeek(), firstDay);
        QDate start = jan1.addDays(-pos);
        // Days of that first partial week that lie in the new year.
        if (7 - pos < minimalDays)
            start = start.addDays(7);
        return start;
    };
    int year = date.year();
    QDate start = weekOneStart(year);
    // Can hold only for a minimum above 1; with 1, week one starts on or before 1 January.
    if (date < start) {
        --year;
        start = weekOneStart(year);
    } else {
        const QDate next = weekOneStart(year + 1);
        // The last days of December may already belong to the next week-based year: 31 December
        // 2025, with Monday weeks, is in week 1 of 2026.
        if (date >= next) {
            ++year;
            start = next;
        }
    }
    *weekYear = year;
    *week = int(start.daysTo(date) / 7) + 1;
}

QString zoneOffsetText(int offsetSeconds, QChar letter, int count)
{
    // The parts are taken from the absolute value and the sign is kept apart, so -19800 seconds
    // gives 5 hours, 30 minutes and a minus, not negative parts.
    const int abs = std::abs(offsetSeconds);
    const int h = abs / 3600;
    const int m = (abs % 3600) / 60;
    const int s = abs % 60;
    const QChar sign = offsetSeconds < 0 ? u'-' : u'+';
    auto hhmm = [&](bool colon) {
        QString t = sign + padded(h, 2) + (colon ? QStringLiteral(":") : QString()) + padded(m, 2);
        // Seconds appear only when the offset has some. The 8-second zone of modify times gives
        // "+000008" here.
        if (s)
            t += (colon ? QStringLiteral(":") : QString()) + padded(s, 2);
        return t;
    };
    auto gmt = [&](bool shortForm) {
        if (offsetSeconds == 0)
            return QStringLiteral("GMT");
        // The short form drops zero minutes: 28800 seconds is "GMT+8", while 19800 is "GMT+5:30".
        if (shortForm && m == 0 && s == 0)
            return QStringLiteral("GMT") + sign + QString::number(h);
        QString t = QStringLiteral("GMT") + sign + (shortForm ? QString::number(h) : padded(h, 2)) + u':' + padded(m, 2);
        if (s)
            t += u':' + padded(s, 2);
        return t;
    };
    switch (letter.unicode()) {
    case 'Z':
        if (count <= 3)
            return hhmm(false);
        if (count == 4)
            return gmt(false);
        return offsetSeconds == 0 ? QStringLiteral("Z") : hhmm(true);
    case 'O':
        return gmt(count < 4);
    case 'X':
    case 'x': {
        // Upper-case X writes a zero offset as "Z"; lower-case x keeps the digits, as in "+00".
        if (letter == u'X' && offsetSeconds == 0)
            return QStringLiteral("Z");
        // A single letter leaves out zero minutes: "+08", but "+0530".
        if (count == 1)
            return sign + padded(h, 2) + (m ? padded(m, 2) : QString());
        return hhmm(count == 3 || count == 5);
    }
    default: // z, v, V: a GMT offset is always understood
        return gmt(true);
    }
}

// Expects the date already converted to the zone; the zone itself serves only the offset letters.
// The run length picks between digits and names and sets the minimum digits: for months, "MM" is a
// padded number, "MMM" the short name, "MMMM" the long one and "MMMMM" the narrow one.
QString field(QChar letter, int count, const QDateTime &local, const QTimeZone &zone, const QLocale &locale)
{
    const QDate d = local.date();
    const QTime t = local.time();
    const QLocale::FormatType nameForm = count == 4 ? QLocale::LongFormat : count >= 5 ? QLocale::NarrowFormat
                                                                                        : QLocale::ShortFormat;
    switch (letter.unicode()) {
    case 'G':
        if (count == 4)
            return d.year() > 0 ? QStringLiteral("Anno Domini") : QStringLiteral("Before Christ");
        if (count == 5)
            return d.year() > 0 ? QStringLiteral("A") : QStringLiteral("B");
        return d.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
    case 'y':
    case 'Y':
    case 'u': {
        int year = d.year();
        // Y takes the week-based year, which can differ from the calendar year around 1 January; y
        // and u keep the calendar year.
        if (letter == u'Y') {
            int week = 0;
            weekOfYear(d, int(locale.firstDayOfWeek()), 1, &year, &week);
        }
        // The second modulo keeps the two digits non-negative for years before 1.
        if (count == 2)
            return padded(((year % 100) + 100) % 100, 2);
        return padded(year, count);
    }
    case 'Q':
    case 'q': {
        // August gives (8 - 1) / 3 + 1 = 3.
        const int quarter = (d.month() - 1) / 3 + 1;
        if (count <= 2)
            return padded(quarter, count);
        return count == 3 ? QStringLiteral("Q%1").arg(quarter)
                          : QStringLiteral("%1 quarter").arg(quarter);
    }
    case 'M':
    case 'L':
        if (count <= 2)
            return padded(d.month(), count);
        return letter == u'M' ? locale.monthName(d.month(), nameForm) : locale.standaloneMonthName(d.month(), nameForm);
    case 'w':
    case 'W': {
        int year = 0, week = 0;
        if (letter == u'w') {
            weekOfYear(d, int(locale.firstDayOfWeek()), 1, &year, &week);
        } else {
            const QDate first(d.year(), d.month(), 1);
            const int pos = weekPosition(first.dayOfWeek(), int(locale.firstDayOfWeek()));
            // Counts weeks from the one holding the 1st, even if partial. 1 August 2025 is a
            // Friday, position 4 in a Monday week, so the 4th gives (3 + 4) / 7 + 1 = 2.
            week = (d.day() - 1 + pos) / 7 + 1;
        }
        return padded(week, count);
    }
    case 'd':
        return padded(d.day(), count);
    case 'D':
        return padded(d.dayOfYear(), count);
    case 'F':
        // Tells which occurrence of its weekday in the month this is: the 15th gives 14 / 7 + 1 =
        // 3, the third.
        return padded((d.day() - 1) / 7 + 1, count);
    case 'E':
        return locale.dayName(d.dayOfWeek(), nameForm);
    case 'e':
    case 'c':
        if (count <= 2)
            return padded(weekPosition(d.dayOfWeek(), int(locale.firstDayOfWeek())) + 1, count);
        return letter == u'e' ? locale.dayName(d.dayOfWeek(), nameForm)
                              : locale.standaloneDayName(d.dayOfWeek(), nameForm);
    case 'a':
        return t.hour() < 12 ? locale.amText() : locale.pmText();
    case 'h': {
        // Midnight and noon both leave 0, which a 12-hour clock shows as 12.
        const int h = t.hour() % 12;
        return padded(h == 0 ? 12 : h, count);
    }
    case 'H':
        return padded(t.hour(), count);
    case 'K':
        return padded(t.hour() % 12, count);
    case 'k':
        return padded(t.hour() == 0 ? 24 : t.hour(), count);
    case 'm':
        return padded(t.minute(), count);
    case 's':
        return padded(t.second(), count);
    case 'S': {
        // Fractions are truncated to the number of letters.
        QString ms = padded(t.msec(), 3);
        if (count <= 3)
            return ms.left(count);
        // The time holds whole milliseconds, so further letters can only add zeros: 7 ms with five
        // letters is "00700".
        return ms + QString(count - 3, u'0');
    }
    case 'A':
        return padded(t.msecsSinceStartOfDay(), count);
    case 'z':
    case 'Z':
    case 'O':
    case 'v':
    case 'V':
    case 'X':
    case 'x':
        // The offset is looked up for this very instant, so daylight saving time is counted when
        // it applies.
        return zoneOffsetText(zone.offsetFromUtc(local), letter, count);
    default:
        return {};
    }
}

} // namespace

QTimeZone modifyTimeZone()
{
    // Writer and parser share this zone. Changing it would shift the instant read from texts
    // written earlier.
    return QTimeZone(8);
}

QDateTime toDateTime(const TimePoint &date)
{
    // Floor, unlike a plain cast, also rounds down before 1970: half a millisecond before the
    // epoch becomes -1, not 0.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

TimePoint fromDateTime(const QDateTime &date)
{
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::milliseconds(date.toMSecsSinceEpoch())));
}

QString stringFromDate(const std::optional<TimePoint> &date)
{
    if (!date)
        return QString(QStringLiteral(""));
    // The epoch itself comes out as "1970-01-01 00:00:08.000".
    return formatDate(toDateTime(*date), kModifyPattern, modifyTimeZone(), QLocale::c());
}

QString stringFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString(QStringLiteral(""));
    return formatDate(date, kModifyPattern, modifyTimeZone(), QLocale::c());
}

std::optional<TimePoint> stringToDate(const QString &text)
{
    const QDateTime dt = stringToDateTime(text);
    if (!dt.isValid())
        return std::nullopt;
    return fromDateTime(dt);
}

QDateTime stringToDateTime(const QString &text)
{
    // The digit counts are fixed, so a text without its three-digit fraction or with one-digit
    // months is refused.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // Date and time are read apart and joined in the fixed zone, so no local
    // daylight-saving gap can swallow the instant.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    // A text of the right shape can still name an impossible day or time, such as 30 February or
    // hour 25.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, modifyTimeZone()).toUTC();
}

QString timeStrForMilliseconds(double milliseconds)
{
    // Fixed notation keeps large counts free of an exponent.
    return QString::asprintf("%.0f", milliseconds);
}

QString currentTimeStr()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    return timeStrForMilliseconds(ms);
}

QString formatDate(const QDateTime &date, const QString &pattern, const QTimeZone &zone, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    // Converted once here, so the fields read from one local date and time.
    const QDateTime local = date.toTimeZone(zone);
    QString out;
    const int n = pattern.size();
    int i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // A doubled quote stands for one quote, both here and inside quoted text: "h
            // 'o''clock'" at 15:00 gives "3 o'clock".
            if (i + 1 < n && pattern[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            ++i;
            // Copies up to the closing quote; without one, the rest of the pattern is taken
            // literally.
            while (i < n) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < n && pattern[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            int count = 1;
            // The whole run of one letter forms a field, so "yyyyMM" splits into a year and a
            // month. A letter that the helper does not know adds nothing.
            while (i + count < n && pattern[i + count] == c)
                ++count;
            out += field(c, count, local, zone, locale);
            i += count;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString formatDate(const TimePoint &date, const QString &pattern, const QTimeZone &zone, const QLocale &locale)
{
    return formatDate(toDateTime(date), pattern, zone, locale);
}

QString formatDate(const QDateTime &date, const QString &pattern)
{
    // The system zone and default locale are asked for on each call, not kept.
    return formatDate(date, pattern, QTimeZone::systemTimeZone(), QLocale());
}

} // namespace PXDateUtil
