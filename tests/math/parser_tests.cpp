/*
 * Pins down how formula text becomes a tree of atoms with source spans, and how malformed text is
 * refused. Tables pair an input with the expected dump, or with an expected error code and
 * message. A loop hands each input to parseClean or parseRaw, whose result carries both a list and
 * an error, and compares that with the row. Rows share no state, so they can be added or moved
 * freely. Further checks cover surrogate pairs, the builder called directly, and nesting on both
 * sides of the depth limit.
 */
#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"

#include <gtest/gtest.h>

using namespace mathtest;

// Each row: LaTeX in, the tree with its spans out. "RAW:" rows skip the
// clean-up passes and feed the builder directly.
TEST(MathParser, TreesAndSpans)
{
    struct Row {
        const char* latex;
        // Must match the text of dumpList exactly, spaces included. Pairs in parentheses are
        // location and length, so (3,1) is the one character at index 3.
        const char* tree;
    };
    // Spans count in the text after clean-up, not in the text typed here. x^2 becomes x^{2}, hence
    // length 5 with the 2 at index 3, while the RAW row keeps length 3 with the 2 at index 2. A
    // script with nothing to sit on gets an Ord atom without a nucleus, as in ^2 and for the
    // second script of x^2^3. The superscript is printed before the subscript whatever the input
    // order: x_1^2 shows ^(5,4) and then _(1,4). In tables & parts cells and ; parts rows.
    const Row rows[] = {
        {"", "(0,0)[]"},
        {"x^2", "(0,5)[Var:x(0,1)^(1,4)[Num:2(3,1)]]"},
        {"RAW:x^2", "(0,3)[Var:x(0,1)^(1,2)[Num:2(2,1)]]"},
        {"^2", "(0,4)[Ord(0,1)^(0,4)[Num:2(2,1)]]"},
        {"x^2^3", "(0,9)[Var:x(0,1)^(1,4)[Num:2(3,1)] Ord(5,1)^(5,4)[Num:3(7,1)]]"},
        {"x_1^2", "(0,9)[Var:x(0,1)^(5,4)[Num:2(7,1)]_(1,4)[Num:1(3,1)]]"},
        {"x^{}", "(0,4)[Var:x(0,1)^(1,3)[]]"},
        {"x^", "(0,4)[Var:x(0,1)^(1,3)[]]"},
        {"{a}^2", "(0,7)[Var:a(1,1)^(3,4)[Num:2(5,1)]]"},
        {"{}^2", "(0,6)[Ord(2,1)^(2,4)[Num:2(4,1)]]"},
        {"\\frac12", "(0,7)[Frac(0,7){(5,1)[Num:1(5,1)]/(6,1)[Num:2(6,1)]}]"},
        {"\\frac{1}", "(0,8)[Frac(0,8){(5,3)[Num:1(6,1)]/(8,0)[]}]"},
        {"\\lim_{x}", "(0,8)[Op:lim!lim(0,8)_(5,3)[Var:x(6,1)]]"},
        {"\\sum\\limits_{i}", "(0,15)[Op:\u2211!lim(0,15)_(12,3)[Var:i(13,1)]]"},
        {"\\int\\nolimits^2_0", "(0,21)[Op:\u222B(0,21)^(14,3)[Num:2(15,1)]_(18,3)[Num:0(19,1)]]"},
        {"a \\over b", "(0,8)[Frac(0,8){(0,1)[Var:a(0,1)]/(7,1)[Var:b(7,1)]}]"},
        {"{a \\over b} c", "(0,11)[Frac(0,10){(0,2)[Var:a(1,1)]/(8,2)[Var:b(8,1)]} Var:c(10,1)]"},
        {"{a+b \\over c}", "(0,12)[Frac(0,12){(0,4)[Var:a(1,1) Bin:+(2,1) Var:b(3,1)]/(10,2)[Var:c(10,1)]}]"},
        {"a\\atop b", "(0,8)[Frac(0,8){norule (0,1)[Var:a(0,1)]/(7,1)[Var:b(7,1)]}]"},
        {"{a\\choose b}", "(0,12)[Frac(0,12){norule () (0,2)[Var:a(1,1)]/(10,2)[Var:b(10,1)]}]"},
        {"x\\brack y", "(0,9)[Frac(0,9){norule [] (0,1)[Var:x(0,1)]/(8,1)[Var:y(8,1)]}]"},
        {"a\\brace b", "(0,9)[Frac(0,9){norule {} (0,1)[Var:a(0,1)]/(8,1)[Var:b(8,1)]}]"},
        {"\\binom{n}{k}", "(0,12)[Frac(0,12){norule () (6,3)[Var:n(7,1)]/(9,3)[Var:k(10,1)]}]"},
        {"\\sqrt[3]{x}", "(0,11)[Rad(0,11){deg=(5,3)[Num:3(6,1)] (8,3)[Var:x(9,1)]}]"},
        {"\\sqrt x", "(0,7)[Rad(0,7){(6,1)[Var:x(6,1)]}]"},
        {"\\overrightarrow[2]{AB}", "(0,22)[Vec(0,22){deg=(15,3)[Num:2(16,1)] (18,4)[Var:A(19,1) Var:B(20,1)]}]"},
        {"\\hat{x}", "(0,7)[Acc:\u0302(0,7){(4,3)[Var:x(5,1)]}]"},
        {"\\overline x", "(0,11)[Over(0,11){(10,1)[Var:x(10,1)]}]"},
        {"\\underline{ab}", "(0,14)[Under(0,14){(10,4)[Var:a(11,1) Var:b(12,1)]}]"},
        {"\\left( x \\right)", "(0,14)[Inner(0,14){Bd:((0,6) (6,1)[Var:x(6,1)] Bd:)(7,7)}]"},
        {"\\left\\langle x \\right\\|", "(0,22)[Inner(0,22){Bd:\u2329(0,12) (13,1)[Var:x(13,1)] Bd:\u2016(14,8)}]"},
        {"\\left. x \\right\\}", "(0,15)[Inner(0,15){Bd(0,6) (6,1)[Var:x(6,1)] Bd:}(7,8)}]"},
        {"\\begin{matrix} a & b \\\\ c & d \\end{matrix}",
         "(0,34)[Table(0,34){matrix:(14,1)[Var:a(14,1)]&(16,1)[Var:b(16,1)];(19,1)[Var:c(19,1)]&(21,1)[Var:d(21,1)]}]"},
        {"\\begin{pmatrix}a\\end{pmatrix}",
         "(0,29)[Inner(0,29){Bd:((0,0) (0,29)[Table(0,29){matrix:(15,1)[Var:a(15,1)]}] Bd:)(0,0)}]"},
        {"\\begin{aligned}a&=b\\end{aligned}",
         "(0,32)[Table(0,32){aligned:(15,1)[Var:a(15,1)]&(17,2)[Ord(0,0) Rel:=(17,1) Var:b(18,1)]}]"},
        {"a & b", "(0,0)[Table(2,1){(0,1)[Var:a(0,1)]&(2,1)[Var:b(2,1)]}]"},
        {"a \\\\ b", "(0,0)[Table(0,4){(0,1)[Var:a(0,1)];(3,1)[Var:b(3,1)]}]"},
        {"a\\cr b", "(0,0)[Table(0,6){(0,1)[Var:a(0,1)];(5,1)[Var:b(5,1)]}]"},
        {"a&b\\\\c&d", "(0,0)[Table(2,6){(0,1)[Var:a(0,1)]&(2,1)[Var:b(2,1)];(5,1)[Var:c(5,1)]&(7,1)[Var:d(7,1)]}]"},
        {"\\mathbf x y", "(0,10)[Var:x/f2(8,1) Var:y(9,1)]"},
        {"\\mathbf{x y}", "(0,11)[Var:x/f2(8,1) Var:y/f2(9,1)]"},
        {"\\mathrm{d}x", "(0,11)[Var:d/f1(8,1) Var:x(10,1)]"},
        {"RAW:\\text{a b}", "(0,10)[Var:a/f1(6,1) Ord: /f1(7,1) Var:b/f1(8,1)]"},
        {"\\text{a b}", "(0,9)[Var:a/f1(6,1) Var:b/f1(7,1)]"},
        {"RAW:a b", "(0,3)[Var:a(0,1) Var:b(2,1)]"},
        {"\\partial\\alpha", "(0,14)[Ord:\U0001D715(0,8) Var:\u03B1(8,6)]"},
        {"x\\,y\\quad z", "(0,11)[Var:x(0,1) Space(1,2)=3 Var:y(3,1) Space(4,5)=18 Var:z(10,1)]"},
        {"\\displaystyle x", "(0,15)[Style(0,13)=0 Var:x(14,1)]"},
        {"\\{x\\}", "(0,5)[Open:{(0,2) Var:x(2,1) Close:}(3,2)]"},
        {"\\le\\ne\\to", "(0,9)[Rel:\u2264(0,3) Rel:\u2260(3,3) Rel:\u2192(6,3)]"},
    };
    for (const Row& r : rows) {
        QString latex = QString::fromUtf8(r.latex);
        SCOPED_TRACE(latex);
        const bool raw = latex.startsWith(QLatin1String("RAW:"));
        // Dropping the four characters of the marker makes spans start at the formula itself, so
        // RAW:x^2 gives (0,3).
        ParseResult p = raw ? parseRaw(latex.mid(4)) : parseClean(latex);
        // A failed parse ends the whole test here, leaving later rows unchecked, whereas a wrong
        // tree below only marks its row and the loop goes on.
        ASSERT_TRUE(p.ok()) << p.error.message;
        EXPECT_EQ(dumpList(p.list), QString::fromUtf8(r.tree));
    }
}

// Text is read in UTF-16 units, so U+1D400 arrives as the pair 0xD835, 0xDC00 and yields two
// atoms, with the script attached to the second.
TEST(MathParser, CharactersOutsideTheBasicPlaneGiveOneAtomPerCodeUnit)
{
    ParseResult p = parseClean(QStringLiteral("\U0001D400^\u4E2D"));
    ASSERT_TRUE(p.ok());
    // Has to stop the test on a mismatch, because the lines below index both atoms.
    ASSERT_EQ(p.list->atoms().size(), 2);
    EXPECT_EQ(p.list->atoms()[0]->nucleus(), QString(QChar(0xD835)));
    EXPECT_EQ(p.list->atoms()[1]->nucleus(), QString(QChar(0xDC00)));
    // The first half of the pair takes index 0, so the second half starts at 1 and is one unit
    // long.
    EXPECT_EQ(p.list->atoms()[1]->source().range(), MTRange(1, 1));
    ASSERT_TRUE(p.list->atoms()[1]->superScript());
    EXPECT_EQ(p.list->atoms()[1]->superScript()->atoms()[0]->type(), kMTMathAtomOrdinary);
}

TEST(MathParser, ErrorsReportTheFirstProblemWithItsCodeAndMessage)
{
    struct Row {
        const char* latex;
        qint64 code;
        const char* message;
    };
    const Row rows[] = {
        {"}", 1, "Mismatched braces."},
        {"{x", 1, "Missing closing brace"},
        {"\\frac{1}{2", 1, "Missing closing brace"},
        {"\\foo", 2, "Invalid command \\foo"},
        {"\\color{red}x", 2, "Invalid command \\color"},
        {"x\\", 2, "Invalid command \\"},
        {"x\\1", 2, "Invalid command \\"},
        {"\\sqrt[3x", 3, "Expected character not found: 93"},
        {"\\begin matrix}", 3, "Missing {"},
        {"\\begin{matrix x", 3, "Missing }"},
        {"\\left", 4, "Missing delimiter for \\left"},
        {"\\left(x\\right", 4, "Missing delimiter for \\right"},
        {"\\left x", 5, "Invalid delimiter for \\left: x"},
        {"\\left(x\\right\\foo", 5, "Invalid delimiter for \\right: foo"},
        {"\\left( x", 6, "Missing \\right"},
        {"x \\right)", 7, "Missing \\left"},
        {"\\begin{matrix} a \\end{pmatrix}", 8, "Begin environment name matrix does not match end name: pmatrix"},
        {"\\begin{array}a\\end{array}", 8, "Unknown environment: array"},
        {"\\end{matrix}", 10, "Missing \\begin"},
        {"\\begin{matrix} a", 11, "Missing \\end"},
        {"\\begin{aligned}a\\end{aligned}", 12, "aligned environment can only have 2 columns"},
        {"\\begin{gather}a&b\\end{gather}", 12, "gather environment can only have 1 column"},
        {"\\begin{eqnarray}a\\end{eqnarray}", 12, "eqnarray environment can only have 3 columns"},
        {"x\\limits", 14, "limits can only be applied to an operator."},
        {"\\nolimits", 14, "nolimits can only be applied to an operator."},
        // Two problems: the first one met is reported.
        {"}\\foo", 1, "Mismatched braces."},
        {"\\foo}", 2, "Invalid command \\foo"},
        {"\\left x\\right", 5, "Invalid delimiter for \\left: x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.latex);
        ParseResult p = parseClean(QString::fromUtf8(r.latex));
        // Not fatal, so the code and message are still compared and show what came out instead.
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.error.domain, QStringLiteral("ParseError"));
        EXPECT_EQ(p.error.code, r.code);
        EXPECT_EQ(p.error.localizedDescription(), QString::fromUtf8(r.message));
    }
    // Without the error argument a failed parse gives no list.
    qint64 location = 0;
    EXPECT_EQ(MTMathListBuilder::buildFromString(QStringLiteral("\\foo"), location), nullptr);
    // The builder keeps its error.
    MTMathListBuilder builder(QStringLiteral("{"));
    // The error is read only after build() has run and returned null, since it is the parse that
    // meets the open brace.
    EXPECT_EQ(builder.build(), nullptr);
    // Guards the dereference on the next line.
    ASSERT_TRUE(builder.error());
    EXPECT_EQ(builder.error()->code, 1);
}

TEST(MathParser, NestingBeyondTheLimitFailsWithTooDeeplyNested)
{
    // Each string nests through a different construct: groups, scripts, radicals, delimiters,
    // \over, environments and \frac arguments. A new construct that nests needs its own row. None
    // of them is closed, so the limit must strike before the end of the text is reached; otherwise
    // a code such as 1, 6 or 11 would be reported, as in the table above.
    const QString deep[] = {
        QString(10000, QLatin1Char('{')),
        QStringLiteral("x^{").repeated(3000),
        QStringLiteral("\\sqrt{").repeated(3000),
        QStringLiteral("\\left(").repeated(3000),
        QStringLiteral("a\\over ").repeated(3000),
        QStringLiteral("\\begin{matrix}").repeated(3000),
        QStringLiteral("\\frac").repeated(3000),
    };
    for (const QString& latex : deep) {
        // The strings run to as many as 42000 characters, so the first 16 are enough to tell the
        // rows apart.
        SCOPED_TRACE(latex.left(16));
        ParseResult p = parseClean(latex);
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(p.error.code, 13);
        EXPECT_EQ(p.error.message, QStringLiteral("Formula nested too deeply"));
    }
    // Within the limit nesting still parses.
    const QString ok = QString(100, QLatin1Char('{')) + QLatin1Char('x') + QString(100, QLatin1Char('}'));
    ParseResult p = parseClean(ok);
    ASSERT_TRUE(p.ok());
    // Plain braces add no atoms of their own, so a hundred levels around x still leave a single
    // atom.
    EXPECT_EQ(p.list->atoms().size(), 1);
}
