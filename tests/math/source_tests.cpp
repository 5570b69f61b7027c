/*
 * Pins down the behaviour of MTSource, a text together with a range in it: widening the range
 * until its braces balance, counting unmatched braces, editing the text, copying, and printing.
 * Most tests build a span with spanOf and compare ranges given as location and length. The
 * construction test also sets the building string held by MTMathListBuilder, which range setters
 * adopt while a span has no text, and clears it afterwards. The diagnostic test swaps Qt's message
 * handler and logging rules and puts them back before its final checks.
 */
#include "MathTestSupport.h"
#include "math/MTSource.h"

#include "math/MTMathAtomFactory.h"
#include "math/MTMathList.h"
#include "math/MathException.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <limits>

namespace {

MTSource spanOf(const QString& text, quint64 location, quint64 length)
{
    return MTSource::initWithString(text, MTRange(location, length));
}

} // namespace

TEST(MathSource, WideningBalancesBraces)
{
    struct Row {
        const char* text;
        MTRange range;
        MTRange widened;
    };
    // Index the text to follow a row. In the fourth, the range covers "{b" at 1 and 2; the brace
    // at 4 follows a backslash and is skipped, so the one at 6 closes the group and the length
    // becomes 6.
    const Row rows[] = {
        {"\\frac{x}{y}", {6, 4}, {5, 6}},   // x}{y -> {x}{y}
        {"\\frac{x}{y}", {5, 3}, {5, 3}},   // {x} stays
        {"\\sqrt[3]{x}", {6, 4}, {6, 5}},   // square brackets do not count
        {"a{b\\}c}", {1, 2}, {1, 6}},       // the escaped brace is passed over
        {"{a}\\", {3, 1}, {3, 1}},          // nothing to balance
        {"x\\{y}", {3, 2}, {3, 2}},         // the only "{" before is escaped
        {"{{a}}", {2, 3}, {0, 5}},          // two levels backwards
        {"{a", {0, 1}, {0, 1}},             // the text ends first
        {"\\\\{a}", {3, 2}, {0, 5}},        // an even run does not escape; the start takes the backslashes
        {"", {1, 0}, {1, 0}},               // a span past an empty text stays
        {"}{", {5, 4}, {5, 4}},             // a range outside the text stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        MTSource s = spanOf(QString::fromUtf8(r.text), r.range.location, r.range.length);
        // The call changes the span in place, which is why the range is read after it.
        s.verifyValidate();
        EXPECT_EQ(s.range(), r.widened);
    }
}

TEST(MathSource, CountingBracesAndTrailingBackslashes)
{
    struct Row {
        const char* text;
        MTRange range;
        qint64 left, right, escape;
    };
    // A backslash in front of the range is not looked at: the brace in "\{x" counts once the range
    // starts at 1. Positions are UTF-16 units, so the character outside the basic plane takes two,
    // and the range of that row needs length 5 to reach the closing brace.
    const Row rows[] = {
        {"\\{x", {0, 3}, 0, 0, 0},
        {"\\{x", {1, 2}, 1, 0, 0},
        {"a}{b", {0, 4}, 1, 1, 0},
        {"{x}\\", {0, 4}, 0, 0, 1},
        {"x\\\\", {0, 3}, 0, 0, 2},
        {"\u4E2D{\U0001D715}", {0, 5}, 0, 0, 0},
        {"abc", {1, 0}, 0, 0, 0},
        {"{", {0, 9}, 1, 0, 0}, // clamped to the text
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // Starting at -1 shows that the call writes its three outputs even when there is nothing
        // to count, as for the empty range.
        qint64 l = -1, rr = -1, e = -1;
        spanOf(QString::fromUtf8(r.text), r.range.location, r.range.length).countLossGroupCharWithleftLossCount(&l, &rr, &e);
        EXPECT_EQ(l, r.left);
        EXPECT_EQ(rr, r.right);
        EXPECT_EQ(e, r.escape);
    }
    // A trailing backslash escapes the first character after the range when widening.
    MTSource s = spanOf(QStringLiteral("{a\\}}"), 0, 3);
    s.verifyValidate();
    // The backslash at 2 escapes the brace at 3, so the group closes at 4 and the length is 5.
    EXPECT_EQ(s.range(), MTRange(0, 5));
}

TEST(MathSource, TextOperationsBuildNewTexts)
{
    // Positions passed to these operations count from the start of the text, not of the span,
    // while deleteAll and replaceAll act on the span's own range. Results are returned as new
    // strings, so each call starts again from "a+b".
    MTSource s = spanOf(QStringLiteral("a+b"), 1, 1);
    EXPECT_EQ(s.rangeString(), QStringLiteral("+"));
    EXPECT_EQ(s.insertString(QStringLiteral("x"), 1), QStringLiteral("ax+b"));
    EXPECT_EQ(s.insertString(QStringLiteral("x"), 3), QStringLiteral("a+bx"));
    EXPECT_EQ(s.insertString(QStringLiteral("x"), 10), QStringLiteral("a+bx"));
    EXPECT_EQ(s.deleteString(MTRange(0, 2)), QStringLiteral("b"));
    EXPECT_EQ(s.deleteAll(), QStringLiteral("ab"));
    EXPECT_EQ(s.replaceString(QStringLiteral("yy"), MTRange(2, 1)), QStringLiteral("a+yy"));
    EXPECT_EQ(s.replaceAll(QStringLiteral("-")), QStringLiteral("a-b"));
    // Out-of-text ranges are clamped.
    EXPECT_EQ(s.deleteString(MTRange(2, 9)), QStringLiteral("a+"));
    // A range that starts past the end shrinks to nothing at the end of the text, so replacing
    // there appends.
    EXPECT_EQ(s.replaceString(QStringLiteral("z"), MTRange(7, 1)), QStringLiteral("a+bz"));
    // The span itself is unchanged.
    EXPECT_EQ(s.source(), std::optional<QString>(QStringLiteral("a+b")));
    EXPECT_EQ(s.range(), MTRange(1, 1));
    EXPECT_EQ(s.rangeBegin(), 1u);
    EXPECT_EQ(s.rangeEnd(), 2u);

    MTSource empty = spanOf(QStringLiteral("abc"), 1, 0);
    EXPECT_EQ(empty.rangeString(), QString());
    // A span of length zero counts as invalid even though its location lies inside the text.
    EXPECT_TRUE(empty.checkInvalid());
    EXPECT_EQ(spanOf(QString(), 1, 1).rangeString(), QString());
    EXPECT_EQ(spanOf(QStringLiteral("ab"), 1, 5).rangeString(), QStringLiteral("b"));
}

TEST(MathSource, ConstructionCopyAndBuildingString)
{
    MTSource none;
    EXPECT_FALSE(none.source().has_value());
    EXPECT_EQ(none.type(), 0);
    // Passing no text here yields an empty text, which is not the same as the default span's
    // absent one.
    EXPECT_EQ(MTSource::initWithString(std::nullopt, MTRange(0, 0)).source(), std::optional<QString>(QString()));

    int owner = 0;
    // The copy takes over text and type, so 7 becomes 0 and the absent text becomes an empty one,
    // while the owner pointer and subtitle stay. The int serves just as an address to compare.
    MTSource atomSpan(std::nullopt, 7, &owner);
    atomSpan.setSubTitle(QStringLiteral("sub"));
    atomSpan.copyFrom(none);
    EXPECT_EQ(atomSpan.source(), std::optional<QString>(QString()));
    EXPECT_EQ(atomSpan.type(), 0);
    EXPECT_EQ(atomSpan.objString(), &owner);
    EXPECT_EQ(atomSpan.subTitle(), std::optional<QString>(QStringLiteral("sub")));

    MTSource original = spanOf(QStringLiteral("xyz"), 1, 2);
    original.setSubTitle(QStringLiteral("t"));
    MTSource copy = MTSource::sourceWithSource(original);
    EXPECT_EQ(copy.source(), original.source());
    EXPECT_EQ(copy.range(), original.range());
    EXPECT_FALSE(copy.subTitle().has_value());

    // Range setters take the building string while the span has no text.
    MTMathListBuilder::setBuildingString(QStringLiteral("\\alpha+b"));
    MTSource fresh(std::nullopt, 3, nullptr);
    fresh.setLocation(1);
    // The end is exclusive: location 1 and end 6 give the five letters after the backslash.
    fresh.setEnd(6);
    EXPECT_EQ(fresh.source(), std::optional<QString>(QStringLiteral("\\alpha+b")));
    EXPECT_EQ(fresh.rangeString(), QStringLiteral("alpha"));
    MTSource ordinary(std::nullopt, 1, nullptr);
    // The argument is the position just after the character, so 7 selects the single character at
    // 6.
    ordinary.setAtomOrdinary(7);
    EXPECT_EQ(ordinary.range(), MTRange(6, 1));
    MTSource own = spanOf(QStringLiteral("own"), 0, 0);
    // A span that already has a text keeps it, although a building string is set at this moment.
    own.setLenght(2);
    EXPECT_EQ(own.source(), std::optional<QString>(QStringLiteral("own")));
    MTSource noLatex;
    noLatex.setEndNoLatex(4);
    EXPECT_FALSE(noLatex.source().has_value());
    EXPECT_EQ(noLatex.range(), MTRange(0, 4));
    // Needed before the next check, and it also keeps this text from leaking into later tests.
    MTMathListBuilder::buildingStringClear();
    MTSource later;
    later.setLocation(2);
    EXPECT_FALSE(later.source().has_value());

    // Numbers are padded to two places. The quoted excerpt is left out for length zero, but
    // printed as an empty pair of quotes when the range lies past the text.
    EXPECT_EQ(spanOf(QStringLiteral("a+b"), 1, 1).description(), QStringLiteral("(\"a+b\",[ 1, 1],Ordinary,\"+\")"));
    EXPECT_EQ(spanOf(QStringLiteral("a+b"), 1, 0).description(), QStringLiteral("(\"a+b\",[ 1, 0],Ordinary)"));
    EXPECT_EQ(spanOf(QStringLiteral("a+b"), 12, 1).descriptionShort(), QStringLiteral("([12, 1],\"\")"));
    EXPECT_EQ(spanOf(QStringLiteral("a+b"), 0, 0).descriptionShort(), QStringLiteral("([ 0, 0])"));
}

namespace {

// Kept at file scope because Qt takes a plain function pointer as handler, which cannot carry
// state of its own.
QStringList g_logged;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged << message;
}

} // namespace

TEST(MathSource, DiagnosticLines)
{
    g_logged.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    // Location plus length wraps to 0 in 64 bits, so this range tests the clamping at its extreme:
    // reading gives nothing and inserting goes to the end.
    MTSource odd = MTSource::initWithString(QStringLiteral("ab"), MTRange(std::numeric_limits<quint64>::max(), 1));
    EXPECT_EQ(odd.rangeString(), QString()); // clamped: nothing outside the text is read
    EXPECT_EQ(odd.insertString(QStringLiteral("c"), odd.rangeBegin()), QStringLiteral("abc"));
    odd.verifyValidate();
    EXPECT_TRUE(g_logged.contains(QStringLiteral("出问题了")));

    // Trace lines stay off unless switched on for the span and the category.
    g_logged.clear();
    MTSource s = spanOf(QStringLiteral("a+b"), 1, 0);
    s.setLenght(1);
    EXPECT_TRUE(g_logged.isEmpty());
    QLoggingCategory::setFilterRules(QStringLiteral("plexora.math.trace.debug=true"));
    s.setLogDebug(true);
    s.setLenght(1);
    s.insertString(QStringLiteral("x"), 1);
    MTMathList list;
    list.setLogDebug(true);
    auto atom = MTMathAtomFactory::atomForCharacter(QLatin1Char('x'));
    list.addAtom(atom);
    EXPECT_THROW(list.addAtom(MTMathAtom::atomWithType(kMTMathAtomBoundary, QString())), MathException);
    list.removeLastAtom();
    // Rules and handler go back before the ASSERT below, which would leave the test on failure and
    // skip the clean-up.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    // The six lines are one for setLenght, which logs even though the length stays 1, three for
    // insertString, one for addAtom and one for removeLastAtom. The rejected boundary atom throws
    // and adds none.
    ASSERT_EQ(g_logged.size(), 6);
    EXPECT_EQ(g_logged[4], QStringLiteral("MTMathList(0x%1).addAtom(MTMathAtom(0x%2,type:3/Variable,value:\"x\"))")
                               .arg(mtAddress(&list), mtAddress(atom.get())));
    EXPECT_EQ(g_logged[5], QStringLiteral("MTMathList(0x%1).removeLastAtom()").arg(mtAddress(&list)));
    EXPECT_EQ(g_logged[0], QStringLiteral("Set-MTSource(0x0,\"a+b\",[ 1, 1],Ordinary,\"+\")"));
    EXPECT_EQ(g_logged[1], QStringLiteral("MTSource.insertString(\"x\",1),rangeString:\"+\""));
    EXPECT_EQ(g_logged[2], QStringLiteral("MTSource.oldString:\"a+b\",length:3"));
    EXPECT_EQ(g_logged[3], QStringLiteral("MTSource.newString:\"ax+b\",length:4"));
}
