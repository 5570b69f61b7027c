/*
 * Throws generated token strings and a table of chosen forms at MTMathListBuilder and demands a
 * parsed list or a recognised error, not an exception. A parsed list has its source spans compared
 * with the text the builder worked on, is copied and finalized, and must then survive being
 * written and read back. The span walk is a pair of functions that call each other down the tree
 * and gather complaints in one string list, which the test asserts to be empty. The builder leaves
 * its working text behind after a parse, so the first test reads that text and then clears it
 * before going on.
 */
#include "LatexRoundTrip.h"
#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"
#include "math/MathException.h"

#include <gtest/gtest.h>


using namespace mathtest;

namespace {

// Every span of the tree lies inside a text of the given length.
void checkSpans(const MTMathListPtr& list, qsizetype length, QStringList& bad);

// Looks at the end of the span, which may equal the length: in a text of 5 characters an end of 5
// passes and an end of 6 is reported. The prefix in `what` tells in the message which part of the
// tree the span belongs to.
void checkSpan(const MTSource& s, qsizetype length, const QString& what, QStringList& bad)
{
    if (s.range().end() > quint64(length))
        bad << what + s.description();
}

// Checks the atom's own span, then its scripts, then the child lists of its kind. Lists are passed
// on without a null test because checkSpans returns at once on null.
void checkAtom(const MTMathAtomPtr& atom, qsizetype length, QStringList& bad)
{
    checkSpan(atom->source(), length, QStringLiteral("atom "), bad);
    checkSpans(atom->superScript(), length, bad);
    checkSpans(atom->subScript(), length, bad);
    // The first cast that succeeds decides which children are walked. An atom that matches none of
    // the kinds below has just its span and scripts checked, so a new kind with child lists needs
    // a branch here.
    if (auto f = std::dynamic_pointer_cast<MTFraction>(atom)) {
        checkSpans(f->numerator(), length, bad);
        checkSpans(f->denominator(), length, bad);
    } else if (auto r = std::dynamic_pointer_cast<MTRadical>(atom)) {
        checkSpans(r->radicand(), length, bad);
        checkSpans(r->degree(), length, bad);
    } else if (auto v = std::dynamic_pointer_cast<MTVector>(atom)) {
        checkSpans(v->radicand(), length, bad);
        checkSpans(v->degree(), length, bad);
    } else if (auto in = std::dynamic_pointer_cast<MTInner>(atom)) {
        checkSpans(in->innerList(), length, bad);
        // The boundaries are atoms whose source is read through the pointer right here, so null
        // has to be tested first, unlike for the lists.
        if (in->leftBoundary())
            checkSpan(in->leftBoundary()->source(), length, QStringLiteral("left "), bad);
        if (in->rightBoundary())
            checkSpan(in->rightBoundary()->source(), length, QStringLiteral("right "), bad);
    } else if (auto o = std::dynamic_pointer_cast<MTOverLine>(atom)) {
        checkSpans(o->innerList(), length, bad);
    } else if (auto u = std::dynamic_pointer_cast<MTUnderLine>(atom)) {
        checkSpans(u->innerList(), length, bad);
    } else if (auto a = std::dynamic_pointer_cast<MTAccent>(atom)) {
        checkSpans(a->innerList(), length, bad);
    } else if (auto t = std::dynamic_pointer_cast<MTMathTable>(atom)) {
        for (const auto& row : t->cells())
            for (const auto& cell : row)
                checkSpans(cell, length, bad);
    }
}

// Closes the recursion with checkAtom, which is why it is declared ahead of it. The faults are
// appended to `bad` and the walk goes on, so one failure message can name several spans.
void checkSpans(const MTMathListPtr& list, qsizetype length, QStringList& bad)
{
    if (!list)
        return;
    checkSpan(list->source(), length, QStringLiteral("list "), bad);
    for (const auto& atom : list->atoms())
        checkAtom(atom, length, bad);
}

// Structure tokens, malformed input included: stray surrogates, line breaks,
// unknown commands and environments.
const QStringList kFuzzTokens = {
    QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("="),
    QStringLiteral("("), QStringLiteral(")"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("{"),
    QStringLiteral("}"), QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("&"), QStringLiteral("\\\\"),
    QStringLiteral("^"), QStringLiteral("_"), QStringLiteral("^"), QStringLiteral("_"), QStringLiteral(" "),
    QStringLiteral("  "), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\t"),
    QStringLiteral("\u4E2D"), QStringLiteral("\u6587"), QStringLiteral("\U0001D715"), QString(QChar(0xD835)),
    QString(QChar(0xDC00)), QStringLiteral("\\"), QStringLiteral("\\frac"), QStringLiteral("\\sqrt"),
    QStringLiteral("\\sqrt["), QStringLiteral("\\overrightarrow"), QStringLiteral("\\left("),
    QStringLiteral("\\left"), QStringLiteral("\\right)"), QStringLiteral("\\right."), QStringLiteral("\\right"),
    QStringLiteral("\\over"), QStringLiteral("\\atop"), QStringLiteral("\\choose"), QStringLiteral("\\binom"),
    QStringLiteral("\\begin{matrix}"), QStringLiteral("\\end{matrix}"), QStringLiteral("\\begin{pmatrix}"),
    QStringLiteral("\\end{pmatrix}"), QStringLiteral("\\begin{cases}"), QStringLiteral("\\end{cases}"),
    QStringLiteral("\\begin{aligned}"), QStringLiteral("\\end{aligned}"), QStringLiteral("\\begin{foo}"),
    QStringLiteral("\\begin"), QStringLiteral("\\end"), QStringLiteral("\\cr"), QStringLiteral("\\limits"),
    QStringLiteral("\\nolimits"), QStringLiteral("\\sum"), QStringLiteral("\\int"), QStringLiteral("\\lim"),
    QStringLiteral("\\mathbf"), QStringLiteral("\\text"), QStringLiteral("\\hat"), QStringLiteral("\\overline"),
    QStringLiteral("\\underline"), QStringLiteral("\\foo"), QStringLiteral("\\{"), QStringLiteral("\\}"),
    QStringLiteral("\\,"), QStringLiteral("\\ "), QStringLiteral("\\|"), QStringLiteral("\\&"),
    QStringLiteral("\\quad"), QStringLiteral("\\displaystyle"), QStringLiteral("\\langle"), QStringLiteral("\\1"),
        };

} // namespace

TEST(MathFuzz, RandomLatexParsesOrFailsCleanly)
{
    // A refused formula must carry one of these codes. 0 and 9 are not among them, so a null list
    // that comes with either fails the test.
    const QList<qint64> listedCodes{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14};
    // An unset or non-numeric variable reads as 0, so it falls back to the default below, as a
    // negative count does.
    int runs = qEnvironmentVariableIntValue("PLEXORA_MATH_FUZZ_COUNT");
    if (runs <= 0)
        runs = 20000;
    mathtest::LatexGenerator gen(20261214, kFuzzTokens, 40);
    int parsed = 0;
    for (int i = 0; i < runs; ++i) {
        const QString latex = gen.next();
        try {
            // Passed by reference and checked afterwards against the cleaned text. If the builder
            // shortened the text but left this at the raw size, the upper bound below would fail.
            qint64 location = latex.size();
            MTParseError error;
            MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
            // Must be read before the clear on the next line. Spans and location are measured
            // against this text and not against `latex`; without a building string it is empty,
            // and then the location has to be 0.
            const QString cleaned = MTMathListBuilder::buildingString().value_or(QString());
            MTMathListBuilder::buildingStringClear();
            ASSERT_GE(location, 0) << latex;
            ASSERT_LE(location, cleaned.size()) << latex;
            // Being refused is a valid outcome, but such a string does not count towards `parsed`.
            if (!list) {
                ASSERT_TRUE(listedCodes.contains(error.code)) << latex << " code " << error.code;
                continue;
            }
            ++parsed;
            QStringList bad;
            checkSpans(list, cleaned.size(), bad);
            ASSERT_TRUE(bad.isEmpty()) << latex << ": " << bad.join(QLatin1Char(' '));
            MTMathListPtr copy = list->copy();
            // Made after the copy and before the dumps, so a change that finalized() made in
            // `list` itself can show up as a difference from the copy.
            MTMathListPtr fin = list->finalized();
            ASSERT_EQ(dumpList(copy), dumpList(list));
            ASSERT_EQ(fin->atoms().size(), list->atoms().size());
            const RoundTripResult r = checkWritten(list);
            ASSERT_TRUE(r.problem.isEmpty()) << latex << " -> " << r.first << ": " << r.problem;
        } catch (const MathException& e) {
            // Malformed text has to be reported through the null list and the error code, so a
            // MathException is a failure whatever the input was.
            FAIL() << latex << ": " << e.what();
        }
    }
    // Keeps the test from passing on refusals alone: with 20000 runs, more than 1000 strings have
    // to parse.
    EXPECT_GT(parsed, runs / 20);
}

// What parses is written to text that reads back to the same formula and is
// written again to the same text; what the writer could not write so, the
// parser refuses. Random token strings over every command of the parser's
// tables; bench/math runs the same check on a million of them.
TEST(MathFuzz, WrittenTextReadsBackOverTheCommandTables)
{
    int runs = qEnvironmentVariableIntValue("PLEXORA_MATH_ROUNDTRIP_COUNT");
    if (runs <= 0)
        runs = 30000;
    CommandFuzzGenerator gen(20261215, 24);
    int parsed = 0;
    QStringList failures;
    // Ends early at ten failures, which keeps the joined message readable. `parsed` may then be
    // low as well, so the last expectation can fail along with the first.
    for (int i = 0; i < runs && failures.size() < 10; ++i) {
        const QString latex = gen.next();
        try {
            const RoundTripResult r = checkRoundTrip(latex);
            parsed += r.parsed ? 1 : 0;
            if (!r.problem.isEmpty())
                failures << latex + QStringLiteral(" -> ") + r.first + QStringLiteral(": ") + r.problem;
        } catch (const MathException& e) {
            // Recorded like a round-trip problem and not fatal, so the loop goes on to the next
            // string.
            failures << latex + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n'));
    // The generator reaches the parser's forms, not only its errors.
    EXPECT_GT(parsed, runs / 10);
}

// The forms that used to be written to text that does not read back (an
// "&" or row break inside a group, "\\_" before a token, a font group around
// a list read in another font, a table of one cell or with an empty last
// cell): refused with an error, or written to a fixed point.
TEST(MathFuzz, SeparatorsOutsideATableAndOtherEdgeForms)
{
    struct Row {
        const char* latex;
        const char* writtenOrError; // the written text, or the refusal's message
    };
    // Which meaning the second string has is not marked in the row; the parse decides it. The
    // expected results differ by place: "a&b\\\\c" at top level is accepted as a table, while the
    // same separator in "{a&b}" is refused.
    const Row rows[] = {
        {"{a&b}", "Missing \\begin before &"},
        {"x^{a\\\\b}", "Missing \\begin before \\\\"},
        {"\\sqrt[a\\cr b]{c}", "Missing \\begin before \\cr"},
        {"\\left( a & b \\right)", "Missing \\begin before &"},
        {"\\hat\\\\x", "Missing \\begin before \\\\"},
        {"a\\over b&c", "Missing \\begin before &"},
        {"\\begin{matrix}{a&b}\\end{matrix}", "Missing \\begin before &"},
        {"a&b\\\\c", "a&b\\\\ c"},
        {"\\begin{cases}a\\over b&c\\\\d\\end{cases}", "\\begin{cases}\\frac{a}{b}&c\\\\ d\\end{cases}"},
        {"x&", "x\\\\ "},
        {"&", "\\\\ "},
        {"a&&", "a&{}"},
        {"a\\\\\\\\", "a\\\\ {}"},
        {"\\_x", "\\_{}x"},
        {"\\mathit{a\\mathnormal{b}c}", "\\mathit{a}b\\mathit{c}"},
        {"\\mathit\\choose\\mathnormal\\hat", "\\mathit{{ \\choose \\mathnormal{\\hat{}}}}"},
        {"\\mathbf{x^2^3}", "\\mathbf{x}^{\\mathbf{2}}{}^{\\mathbf{3}}"},
        {"\\mathbf{y\\mathnormal{z}^2}", "\\mathbf{y}z^{\\mathbf{2}}"},
        {"\\mathbf\\over x", "\\mathbf{\\frac{}{x}}"},
        {"x\\mathbf", "x"},
    };
    for (const Row& row : rows) {
        const QString latex = QString::fromUtf8(row.latex);
        SCOPED_TRACE(latex);
        const ParseResult p = parseClean(latex);
        // If a form expected to be refused began to parse, it would skip this branch and fail
        // below, where its written text is compared with the error message.
        if (!p.ok()) {
            EXPECT_EQ(p.error.code, MTParseErrorMissingBegin);
            EXPECT_EQ(p.error.message, QString::fromUtf8(row.writtenOrError));
            continue;
        }
        // Starts again from the text and not from `p`. `first` is what the writer produced, and an
        // empty `problem` means that the round trip held.
        const RoundTripResult r = checkRoundTrip(latex);
        EXPECT_EQ(r.first, QString::fromUtf8(row.writtenOrError));
        EXPECT_TRUE(r.problem.isEmpty()) << r.problem;
    }
}
