/*
 * Checks the small helpers for dates, JSON text, colours, strings and app information, mostly
 * through tables of input and expected output. Many rows mark the exact point where a result
 * changes, such as truncation against rounding, the length at which a text is shortened, or the
 * number of hex digits accepted. Helpers that can fail answer with an empty optional, an empty
 * text or transparent black, and the tests pin down which of these it is. A test that depends on
 * the local time zone sets it through a guard that puts the old zone back.
 */
#include "common/PXColorUtil.h"
#include "common/PXDateUtil.h"
#include "common/PXJsonUtil.h"
#include "common/PXStringUtil.h"
#include "common/PXUtil.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

using namespace std::chrono;
using PXDateUtil::TimePoint;

namespace {

// QDateTime holds whole milliseconds only, so a finer fraction is passed as extra and added after
// the conversion.
TimePoint utc(int y, int mo, int d, int h, int mi, int s, microseconds extra = {})
{
    const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
    return TimePoint(duration_cast<TimePoint::duration>(milliseconds(dt.toMSecsSinceEpoch()) + extra));
}

// Switches the process's local zone for one test.
class LocalZone
{
public:
    // Both members are read before TZ is changed. m_had is needed because an unset variable and an
    // empty one both read as an empty array.
    explicit LocalZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // The C library keeps the zone it has read, so it must be told to look at TZ again.
        tzset();
    }
    ~LocalZone()
    {
        // A variable that was not set has to be removed, since an empty TZ is a setting of its
        // own.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(DateText, ModifyTimeIsEightSecondsEastAndTruncated)
{
    // The text runs 8 seconds, not hours, ahead of UTC: 05:06:07.089 is written as 05:06:15.089,
    // and parsing takes the 8 seconds off again.
    const TimePoint t = utc(2021, 3, 4, 5, 6, 7, microseconds(89000));
    EXPECT_EQ(PXDateUtil::stringFromDate(t), "2021-03-04 05:06:15.089");
    const auto back = PXDateUtil::stringToDate("2021-03-04 05:06:15.089");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(duration_cast<milliseconds>(*back - t).count(), 0);

    // .0899 s keeps the digits 089.
    EXPECT_EQ(PXDateUtil::stringFromDate(utc(2021, 3, 4, 5, 6, 7, microseconds(89900))), "2021-03-04 05:06:15.089");
    // Before 1970 the fraction still truncates toward the earlier instant's digits.
    EXPECT_EQ(PXDateUtil::stringFromDate(utc(1969, 12, 31, 23, 59, 51, microseconds(999900))),
              "1969-12-31 23:59:59.999");

    EXPECT_EQ(PXDateUtil::stringFromDate(std::optional<TimePoint>()), "");
    // No date gives a text that is empty but not null, which the comparison with "" alone would
    // not show.
    EXPECT_FALSE(PXDateUtil::stringFromDate(std::optional<TimePoint>()).isNull());
    EXPECT_EQ(PXDateUtil::stringFromDate(QDateTime()), "");
    // In turn: empty, no fraction, a day that does not exist, a T as separator, and a character
    // before the date.
    for (const char *bad : {"", "2021-03-04 05:06:15", "2021-02-30 00:00:00.000", "2021-03-04T05:06:15.089",
                            "x2021-03-04 05:06:15.089"})
        EXPECT_FALSE(PXDateUtil::stringToDate(bad).has_value()) << bad;
}

TEST(DateText, ParsesInsideALocalDaylightGap)
{
    LocalZone zone("America/New_York");
    // New York's clocks jumped from 02:00 to 03:00 on this day, so 02:30 does not exist there.
    // Parsing that went through local time would fail or move the hour.
    const QDateTime dt = PXDateUtil::stringToDateTime("2021-03-14 02:30:00.000");
    ASSERT_TRUE(dt.isValid());
    // 02:30:00 less the 8 seconds is 02:29:52 UTC.
    EXPECT_EQ(dt.toUTC(), QDateTime(QDate(2021, 3, 14), QTime(2, 29, 52), QTimeZone::utc()));
    EXPECT_EQ(PXDateUtil::stringFromDate(dt), "2021-03-14 02:30:00.000");
}

TEST(DateText, CurrentTimeInMilliseconds)
{
    const QString now = PXDateUtil::currentTimeStr();
    bool ok = false;
    const qint64 ms = now.toLongLong(&ok);
    ASSERT_TRUE(ok) << now.toStdString();
    EXPECT_LE(std::llabs(ms - QDateTime::currentMSecsSinceEpoch()), 1000);
    // The half millisecond is rounded up here, while stringFromDate cuts its fraction off.
    EXPECT_EQ(PXDateUtil::timeStrForMilliseconds(1614834367089.5), "1614834367090");
}

TEST(DateText, UnicodePatterns)
{
    const QTimeZone zone(8 * 3600);
    struct Case { QDateTime when; const char *pattern; const char *expected; };
    const QDateTime afternoon(QDate(2026, 12, 14), QTime(15, 4, 5, 678), zone);
    const QDateTime midnight(QDate(2026, 1, 2), QTime(0, 7, 9), zone);
    // 2026-12-31 is a Thursday: with weeks from Monday and one day enough,
    // it already belongs to week 1 of 2027.
    const QDateTime yearEnd(QDate(2026, 12, 31), QTime(12, 0), zone);
    // The patterns use Unicode letters, where case matters: YYYY is the year of the week and yyyy
    // the calendar year. At midnight h gives 12, K gives 0 and k gives 24. D is the day of the
    // year, 334 + 14 = 348 for 14 December. Two quotes in a row stand for one apostrophe, inside
    // quoted text and outside it.
    const Case cases[] = {
        {afternoon, "yy-MM-dd hh:mm:ss", "26-12-14 03:04:05"},
        {midnight, "yy-MM-dd hh:mm:ss", "26-01-02 12:07:09"},
        {afternoon, "YYYY_MMM_dd_HH_mm_ss", "2026_Dec_14_15_04_05"},
        {yearEnd, "YYYY-ww yyyy", "2027-01 2026"},
        {afternoon, "yyyy-MM-dd HH:mm:ss.SSS", "2026-12-14 15:04:05.678"},
        {afternoon, "EEE, d MMMM h a 'o''clock' ''", "Mon, 14 December 3 PM o'clock '"},
        {afternoon, "K k H D Z ZZZZZ", "3 15 15 348 +0800 +08:00"},
        {midnight, "k K h", "24 0 12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PXDateUtil::formatDate(c.when, c.pattern, zone, QLocale::c()), c.expected) << c.pattern;
}

TEST(JsonText, WritesValidObjectsOnly)
{
    const QVariantMap font{{"name", QString::fromUtf8("宋体")}, {"size", 14.5}};
    const auto text = PXJsonUtil::jsonString(font);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains('\n'));
    // The text is parsed back instead of compared, so its spacing and key order are not fixed by
    // this test.
    EXPECT_EQ(QJsonDocument::fromJson(text->toUtf8()).toVariant().toMap(), font);
    const auto arr = PXJsonUtil::jsonString(QVariantList{255, 0, 10, 0.5, QVariant(), true, "x"});
    ASSERT_TRUE(arr.has_value());
    // The null value keeps its place in the array; without it there would be 6 elements.
    EXPECT_EQ(QJsonDocument::fromJson(arr->toUtf8()).array().size(), 7);

    // JSON has no form for these numbers. One of them, even inside a nested list, makes the whole
    // call fail rather than leaving a gap.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double b : bad) {
        EXPECT_FALSE(PXJsonUtil::jsonString(QVariantList{1, b}).has_value());
        EXPECT_FALSE(PXJsonUtil::jsonString(QVariantMap{{"a", QVariantList{b}}}).has_value());
    }
    // A date is refused and not turned into text.
    EXPECT_FALSE(PXJsonUtil::jsonString(QVariantMap{{"d", QDateTime::currentDateTime()}}).has_value());
}

TEST(JsonText, DescriptionShowsCharactersAsThemselves)
{
    EXPECT_EQ(PXJsonUtil::unicodeString("a\\u4e2d\\U6587 \"q\""), QString::fromUtf8("a中文 \"q\""));
    // The input holds two backslashes before r and before n; the pair of escapes ends up as a
    // single line feed.
    EXPECT_EQ(PXJsonUtil::unicodeString("line\\\\r\\\\nnext"), "line\nnext");
    // A backslash with nothing after it cannot be read as an escape, so there is no result at all.
    EXPECT_FALSE(PXJsonUtil::unicodeString("ends with \\").has_value());

    const QVariantMap dict{{"name", QString::fromUtf8("中心主题")}, {"size", 14}, {"list", QVariantList{"a b", 1}}};
    const QString raw = PXJsonUtil::description(dict);
    // The plain description escapes characters outside ASCII; descriptionWithLocale is the one
    // that shows them.
    EXPECT_FALSE(raw.contains(QString::fromUtf8("中")));
    const QString shown = PXJsonUtil::descriptionWithLocale(dict);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("name = \"中心主题\";"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains("size = 14;"));
    EXPECT_TRUE(shown.contains("\"a b\""));
}

TEST(ColorText, HexParsingAndWriting)
{
    struct Parse { const char *text; PXColorUtil::HexForm form; int r, g, b, a; };
    using F = PXColorUtil::HexForm;
    // Six digits get full alpha in either form; with eight, the form decides which end holds it.
    // FF336699 is red 255 with alpha 0x99 when alpha is last, but 336699 with alpha 255 when it is
    // first. Other lengths, counted without prefix and outer spaces, give transparent black. A bad
    // digit does not reject the text: in 1Z2Z3Z each pair is read up to the Z, giving 1, 2 and 3.
    const Parse parses[] = {
        {"#ff8000", F::AlphaLast, 255, 128, 0, 255},
        {"0x#FF800080", F::AlphaLast, 255, 128, 0, 128},
        {"  ff8000 \n", F::AlphaLast, 255, 128, 0, 255},
        {"#FFF", F::AlphaLast, 0, 0, 0, 0},
        {"FF80", F::AlphaLast, 0, 0, 0, 0},
        {"0XFFFF", F::AlphaLast, 0, 0, 0, 0},
        {"#FF80001", F::AlphaLast, 0, 0, 0, 0},
        {"1Z2Z3Z", F::AlphaLast, 1, 2, 3, 255},
        {"FF336699", F::AlphaLast, 255, 0x33, 0x66, 0x99},
        {"FF336699", F::AlphaFirst, 0x33, 0x66, 0x99, 255},
        {"336699", F::AlphaFirst, 0x33, 0x66, 0x99, 255},
        {"#336699", F::AlphaFirst, 0x33, 0x66, 0x99, 255},
        {"80336699", F::AlphaFirst, 0x33, 0x66, 0x99, 0x80},
        {"", F::AlphaFirst, 0, 0, 0, 0},
    };
    for (const Parse &p : parses) {
        const Color c = PXColorUtil::colorWithHexString(p.text, p.form);
        // Refused texts also give an RGB colour, so callers cannot tell them apart by the colour
        // space.
        EXPECT_EQ(c.space(), Color::Space::RGB);
        EXPECT_EQ(c.redComponent(), double(float(p.r) / 255.0f)) << p.text;
        EXPECT_EQ(c.greenComponent(), double(float(p.g) / 255.0f)) << p.text;
        EXPECT_EQ(c.blueComponent(), double(float(p.b) / 255.0f)) << p.text;
        EXPECT_EQ(c.alphaComponent(), double(float(p.a) / 255.0f)) << p.text;
    }

    struct Write { Color color; std::optional<QString> withAlpha, without; };
    // Colour components are cut and alpha is rounded: 0.5 * 255 = 127.5 becomes 7f as a colour but
    // 80 as alpha. In the third row 254.7 becomes fe, and an alpha of 0.255 becomes 00. A colour
    // of another space has no hex text.
    const Write writes[] = {
        {Color::rgb(1, 0, 0, 1), "ff0000ff", "ff0000"},
        {Color::grey(0.5, 0.5), "7f7f7f80", "7f7f7f"},
        {Color::rgb(0.999, 0.5, 0.0039, 0.001), "fe7f0000", "fe7f00"},
        {Color::other(Qt::red), std::nullopt, std::nullopt},
    };
    for (const Write &w : writes) {
        EXPECT_EQ(PXColorUtil::hexStringWithAlpha(w.color), w.withAlpha);
        // Alpha is written by default, so this must equal the call above.
        EXPECT_EQ(PXColorUtil::hexStringWithAlpha(w.color, true), w.withAlpha);
        EXPECT_EQ(PXColorUtil::hexStringWithAlpha(w.color, false), w.without);
        EXPECT_EQ(PXColorUtil::hexString(w.color), w.without);
    }
    // Written text reads back to the same 8-bit components.
    const Color back = PXColorUtil::colorWithHexString(*PXColorUtil::hexStringWithAlpha(Color::rgb(0.2, 0.4, 0.6, 0.8)));
    // 0.2 * 255 = 51 is 33 and 0.8 * 255 = 204 is cc. Because writing cuts, a component read back
    // slightly too small would lose one step here.
    EXPECT_EQ(PXColorUtil::hexStringWithAlpha(back), "336699cc");
}

TEST(ColorText, ComparisonAndDecimalForms)
{
    struct Eq { std::optional<Color> a, b; bool equal; };
    // The first two rows fix the limit: a difference of 0.00008 is still equal, one of 0.0001 is
    // not. Alpha is not compared, and grey equals the RGB colour with the same three components. A
    // missing colour or one of another space equals nothing, not even itself.
    const Eq eqs[] = {
        {Color::rgb(0.12341, 0.5, 0.5), Color::rgb(0.12349, 0.5, 0.5), true},
        {Color::rgb(0.1234, 0.5, 0.5), Color::rgb(0.1235, 0.5, 0.5), false},
        {Color::rgb(0.2, 0.3, 0.4, 1), Color::rgb(0.2, 0.3, 0.4, 0.1), true},
        {Color::grey(0.5), Color::rgb(0.5, 0.5, 0.5), true},
        {Color::rgb(0, 0, 0), std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {Color::other(Qt::black), Color::other(Qt::black), false},
    };
    for (const Eq &e : eqs)
        EXPECT_EQ(PXColorUtil::isEqualToColor(e.a, e.b), e.equal);

    // Alpha is cut to 127 here, whereas the hex text rounds the same 0.5 up to 128.
    EXPECT_DOUBLE_EQ(PXColorUtil::decimalStringWithAlpha(Color::rgb(0, 0, 0, 0.5)), 127 / 255.0);
    EXPECT_EQ(PXColorUtil::decimalStringWithAlpha(Color::other()), 0);
    EXPECT_EQ(PXColorUtil::decimalStringWithRGBA(Color::rgb(1, 0.5, 0.2, 1)), "rgba(255,127,51,1)");
    // Alpha is written as a whole number too, so 0.2 becomes 0 and only full alpha gives 1.
    EXPECT_EQ(PXColorUtil::decimalStringWithRGBA(Color::grey(0.5, 0.2)), "rgba(127,127,127,0)");
    EXPECT_EQ(PXColorUtil::decimalStringWithRGBA(Color::other()), "");
    const QVariantMap rgb = PXColorUtil::decimalStringWithRGB(Color::grey(1));
    EXPECT_EQ(rgb.value("red").toInt(), 255);
    EXPECT_EQ(rgb.value("blue").toInt(), 255);
    EXPECT_TRUE(PXColorUtil::decimalStringWithRGB(Color::other()).isEmpty());
}

TEST(StringUtil, ContainmentAndLists)
{
    // An empty key is found nowhere, unlike QString::contains, which finds it in any text.
    EXPECT_FALSE(PXStringUtil::containSubstring("abc", "", false));
    EXPECT_FALSE(PXStringUtil::containSubstring("abc", "", true));
    EXPECT_TRUE(PXStringUtil::containSubstring("Hello World", "wORLD", true));
    EXPECT_FALSE(PXStringUtil::containSubstring("Hello World", "wORLD", false));
    EXPECT_TRUE(PXStringUtil::containSubstring("Hello World", "World", false));

    QVariantList ids{"A", 1, "B", "A", QVariant(), "A"};
    EXPECT_TRUE(PXStringUtil::containsStringObject(ids, "B"));
    // Only texts are matched: the number 1 in the list is not the text "1".
    EXPECT_FALSE(PXStringUtil::containsStringObject(ids, "1"));
    PXStringUtil::removeStringObject(ids, "A");
    // All three "A" are gone, and the other elements, the null one included, keep their order.
    EXPECT_EQ(ids, (QVariantList{1, "B", QVariant()}));
    QStringList names{"x", "y", "x"};
    PXStringUtil::removeStringObject(names, "x");
    EXPECT_EQ(names, QStringList{"y"});
}

TEST(StringUtil, PreHighlightedShortensOnlyForLateHits)
{
    struct Case { const char *text; const char *key; const char *expected; };
    // A shortened text starts one character before the hit: for a hit at 6 it is cut at 5 and
    // "..." is put in front. The key's characters are looked up one by one until one is missing.
    // So "gz" still has the hit at 6, while "zg" stops before it has any.
    const Case cases[] = {
        {"abcdefghij", "g", "...fghij"},     // hit at 6
        {"abcdefghij", "f", "abcdefghij"},   // hit at 5
        {"abcdefghij", "j", "abcdefghij"},   // hit at the last position
        {"abcdefghij", "hg", "...fghij"},    // earliest hit of the key's characters
        {"abcdefghij", "gz", "...fghij"},    // a missing character stops the search
        {"abcdefghij", "zg", "abcdefghij"},
        {"abcdefghi", "h", "abcdefghi"},     // 9 characters or fewer
        {"abcdefghij", "", "abcdefghij"},
        {"abcdefghij", "G", "...fghij"},     // case is ignored
    };
    for (const Case &c : cases)
        EXPECT_EQ(PXStringUtil::preHighlighted(c.text, c.key), c.expected) << c.text << " / " << c.key;
}

TEST(StringUtil, HighlightMarksOriginalRanges)
{
    // "É" written decomposed (E + combining acute) in a text, matched by a
    // precomposed key.
    const QString text = QString("xx") + QChar(u'E') + QChar(0x0301) + "lan";
    // The match ignores case and the way the accent is composed, but the range counts the units of
    // the original text: E, the accent and l, 3 units from position 2. Counted in a normalised
    // text it would be 2.
    const PXStyledText s = PXStringUtil::highlightedStringForHeightLightKey(text, QString(QChar(0x00E9)) + "L");
    const auto bg = s.runs(PXStyledText::Attribute::BackgroundColor);
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_EQ(bg[0].start, 2);
    EXPECT_EQ(bg[0].length, 3);
    const Color expectBg = Color::rgb(223 / 255.0, 202 / 255.0, 36 / 255.0, 0.3);
    EXPECT_EQ(bg[0].color, expectBg);
    EXPECT_EQ(s.underlineStyleAt(2), PXStyledText::UnderlineSingle);
    const auto ul = s.colorAt(PXStyledText::Attribute::UnderlineColor, 2);
    ASSERT_TRUE(ul.has_value());
    // The underline is the background colour with each component times 0.85, and opaque where the
    // background has alpha 0.3.
    EXPECT_NEAR(ul->redComponent(), 223 * 0.85 / 255, 1e-9);
    EXPECT_NEAR(ul->greenComponent(), 202 * 0.85 / 255, 1e-9);
    EXPECT_NEAR(ul->blueComponent(), 36 * 0.85 / 255, 1e-9);
    EXPECT_EQ(ul->alphaComponent(), 1.0);

    // A character that is not found later removes every background but
    // keeps the underlines already given.
    const PXStyledText miss = PXStringUtil::highlightedStringForHeightLightKey("abcabc", "bq");
    // The b at position 1 was marked before q was found missing.
    EXPECT_TRUE(miss.runs(PXStyledText::Attribute::BackgroundColor).empty());
    EXPECT_EQ(miss.underlineStyleAt(1), PXStyledText::UnderlineSingle);

    // A shortened text is searched after its leading full stops.
    const PXStyledText cut = PXStringUtil::highlightedStringForHeightLightKey("0123456789ab", "ab");
    // The first hit is at 10, so the text is cut at 9. The three full stops and the 9 come first,
    // which puts "ab" at position 4.
    EXPECT_EQ(cut.string(), "...9ab");
    const auto hits = cut.runs(PXStyledText::Attribute::BackgroundColor);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].start, 4);
    EXPECT_EQ(hits[0].length, 2);
}

TEST(StringUtil, HighlightCoversTheKeyWhereTheTextHoldsIt)
{
    // Text, key, and the marked ranges as start:length.
    struct Case {
        const char *text;
        const char *key;
        std::vector<std::pair<int, int>> marked;
    };
    // The whole key is marked wherever it occurs, and the search goes on behind each hit, so
    // "aaaa" gives 0 and 2 but not 1. Only when the whole key is absent are its letters looked up
    // one at a time, each behind the one before.
    const Case cases[] = {
        // Not the "n" of "standard" and "ormal".
        {"standard normal:", "Normal", {{9, 6}}},
        {"Normal, or normal", "normal", {{0, 6}, {11, 6}}},
        {"aaaa", "aa", {{0, 2}, {2, 2}}},
        // Without the whole key, its letters one after another.
        {"abcabc", "ac", {{0, 1}, {2, 1}}},
    };
    for (const Case &c : cases) {
        const PXStyledText s = PXStringUtil::highlightedStringForHeightLightKey(c.text, c.key);
        std::vector<std::pair<int, int>> marked;
        // Touching ranges stay separate runs, as {0, 2} and {2, 2} show, so they can be compared
        // one by one.
        for (const auto &run : s.runs(PXStyledText::Attribute::BackgroundColor))
            marked.emplace_back(run.start, run.length);
        EXPECT_EQ(marked, c.marked) << c.text << " / " << c.key;
        // Looks at the last unit of each range, where an underline that is too short would show.
        for (const auto &[start, length] : c.marked)
            EXPECT_EQ(s.underlineStyleAt(start + length - 1), PXStyledText::UnderlineSingle) << c.text;
    }
}

TEST(StringUtil, KeyColouringFollowsTheKeyInOrder)
{
    const Color red = Color::rgb(1, 0, 0);
    // The a is found at 1 and the n behind it at 2. The two neighbours share a colour but remain
    // two runs.
    const PXStyledText s = PXStringUtil::specialColorStringForKey("banana", "an", red);
    const auto runs = s.runs(PXStyledText::Attribute::ForegroundColor);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].start, 1);
    EXPECT_EQ(runs[1].start, 2);
    EXPECT_EQ(runs[0].color, red);
    // The b is found at 1 and no a follows it, so the search ends there; the run already made is
    // kept.
    const PXStyledText stop = PXStringUtil::specialColorStringForKey("ab", "bab", red);
    EXPECT_EQ(stop.runs(PXStyledText::Attribute::ForegroundColor).size(), 1u);
    EXPECT_TRUE(PXStringUtil::specialColorStringForKey("ab", "", red).allRuns().empty());
}

TEST(PXUtil, EmailCheckCoversTheWholeText) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The last part of the domain passes with 2 or 3 letters and fails with 1 or 5. Spaces at
    // either end and a second line fail as well, because the whole text has to match and not just
    // a line of it.
    const Case cases[] = {
        {"a@b.cd", true},         {"a@b.c", false},       {"a@b.cdefg", false},
        {"a@b.cd ", false},       {" a@b.cd", false},     {"first.last+x@mail-1.example.org", true},
        {"a@b.cd\nx@y.zz", false}, {"", false},           {"ab.cd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PXUtil::isEmailAddressValid(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(PXUtil, VersionTexts) {
    // The second text is used only when the first is missing.
    EXPECT_EQ(PXUtil::appVersionFrom(QString(), QStringLiteral("42")), QStringLiteral("42"));
    EXPECT_EQ(PXUtil::appVersionFrom(QStringLiteral("1.2.3"), QStringLiteral("42")), QStringLiteral("1.2.3"));
    EXPECT_FALSE(PXUtil::appVersion().isEmpty());
    // Missing parts are filled with 0, and parts after the third are dropped.
    EXPECT_EQ(PXUtil::threePartVersion(QStringLiteral("12")), QStringLiteral("12.0.0"));
    EXPECT_EQ(PXUtil::threePartVersion(QStringLiteral("6.8.1.4")), QStringLiteral("6.8.1"));
    // The version depends on the machine, so only its three-part form can be checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(PXUtil::systemVersion()).hasMatch());
    EXPECT_EQ(PXUtil::userAgent(), QStringLiteral("Unknown-userAgentString"));
}

// A text too long for its place keeps its start and its end around an
// ellipsis, never half of a character made of two UTF-16 units.
TEST(StringUtil, KeepingEndsCutsInTheMiddleAndNeverHalvesACharacter)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    // The ellipsis takes one unit, and the start gets the odd one of the rest: a limit of 6 leaves
    // 3 + 2. A cut through a pair gives that pair up, so the result may be shorter than the limit.
    // "ab" and half a smile become just "ab", which leaves 5 units in all.
    const struct
    {
        const char *name;
        QString text;
        qsizetype longest;
        QString expected;
    } rows[] = {
        {"short enough", QStringLiteral("abcdef"), 6, QStringLiteral("abcdef")},
        {"odd room", QStringLiteral("abcdefgh"), 5, QStringLiteral("ab…gh")},
        {"even room", QStringLiteral("abcdefgh"), 6, QStringLiteral("abc…gh")},
        {"a pair at the start's cut", QStringLiteral("ab") + smile + QStringLiteral("cdefgh"), 6,
         QStringLiteral("ab…gh")},
        {"a pair at the end's cut", QStringLiteral("abcdef") + smile + QStringLiteral("g"), 6,
         QStringLiteral("abc…g")},
        {"pairs kept whole", smile + smile + QStringLiteral("x") + smile + smile, 6, smile + QStringLiteral("…") + smile},
    };
    for (const auto &row : rows) {
        // Adds the row's name to failure messages, since the loop uses the same lines for all
        // rows.
        SCOPED_TRACE(row.name);
        const QString kept = PXStringUtil::keepingEnds(row.text, row.longest);
        EXPECT_EQ(kept, row.expected);
        EXPECT_LE(kept.size(), row.longest);
        // Half a pair has no UTF-8 form and would come back as a replacement character, making the
        // texts differ.
        EXPECT_EQ(QString::fromUtf8(kept.toUtf8()), kept) << "no half character";
    }
}
