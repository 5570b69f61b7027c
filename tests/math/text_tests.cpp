/*
 * Checks the text handling around the parser: the clean-up passes before parsing and the writer
 * that turns a list back into LaTeX. The passes take a location by reference and move it along
 * with the characters they add or drop. The editor's buildFromString applies them, parses the
 * result and leaves the cleaned text as the builder's building string, where the spans get their
 * text. The writer tests parse a formula, write it and compare the exact text, and the last two
 * parse that text again to see whether the same list comes back.
 */
#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace mathtest;

namespace {

QString written(const QString& latex)
{
    ParseResult p = parseClean(latex);
    // The error takes the place of the text, so a formula that does not parse shows its reason in
    // the failed comparison.
    if (!p.ok())
        return QStringLiteral("error: ") + p.error.message;
    return MTMathListBuilder::mathListToString(p.list);
}

} // namespace

TEST(MathCleanup, SpaceRemovalMovesTheLocation)
{
    struct Row {
        const char* in;
        qint64 location;
        const char* out;
        qint64 outLocation;
    };
    const Row rows[] = {
        {"a + b", 5, "a+b", 3},
        {"a + b", 2, "a+b", 1},
        {"\\alpha  +  b", 0, "\\alpha +b", 0},
        {"\\alpha  +  b", 12, "\\alpha +b", 9},
        {"\\\\ a", 4, "\\\\a", 3},
        {"\\ ", 2, "\\ ", 2},
        {"\\alpha b", 8, "\\alpha b", 8},
        {"a  b", 3, "ab", 1},
        {"x\n+\r\ny", 6, "x+y", 3},
        {"\\frac\n{1}{2}", 6, "\\frac{1}{2}", 5},
        {"\\,  x", 5, "\\,x", 3},
        {"a\tb", 3, "a\tb", 3},
        {"\\text{a b}", 10, "\\text{ab}", 9},
        {"\u4E2D \u6587", 3, "\u4E2D\u6587", 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        qint64 location = r.location;
        EXPECT_EQ(MTMathListBuilder::buildRemoveSpace(QString::fromUtf8(r.in), location), QString::fromUtf8(r.out));
        EXPECT_EQ(location, r.outLocation);
    }
}

TEST(MathCleanup, ScriptBracesMoveTheLocation)
{
    struct Row {
        const char* in;
        qint64 location;
        const char* out;
        qint64 outLocation;
    };
    // A location after the token moves by two, one inside it by one, and one before it stays: for
    // "x^2", 3 becomes 5, 2 becomes 3 and 1 stays. With two scripts four braces are added, so 10
    // becomes 14. Just one token is wrapped, so "x^23" leaves the 3 outside and \frac is wrapped
    // without its arguments. A script with nothing after it gets an empty group, and the location
    // lands inside it.
    const Row rows[] = {
        {"x^2", 3, "x^{2}", 5},
        {"x^2", 2, "x^{2}", 3},
        {"x^2", 1, "x^{2}", 1},
        {"x^23", 3, "x^{2}3", 5},
        {"x^23", 4, "x^{2}3", 6},
        {"x_i^\\alpha", 10, "x_{i}^{\\alpha}", 14},
        {"x^\\alpha", 4, "x^{\\alpha}", 5},
        {"x^{ab}", 3, "x^{ab}", 3},
        {"x^", 2, "x^{}", 3},
        {"x^", 1, "x^{}", 1},
        {"x^\\frac12", 9, "x^{\\frac}12", 11},
        {"\\_x", 3, "\\_{x}", 5},
        {"ab", 1, "ab", 1},
        // An escaped symbol is one token with its backslash.
        {"x^\\{", 4, "x^{\\{}", 6},
        {"x_\\,", 4, "x_{\\,}", 6},
        {"x^\\", 3, "x^{\\}", 5},
        {"x^ 2", 4, "x^ {2}", 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        qint64 location = r.location;
        EXPECT_EQ(MTMathListBuilder::AddBracketForLatexIfNecessary(QString::fromUtf8(r.in), location), QString::fromUtf8(r.out));
        EXPECT_EQ(location, r.outLocation);
    }
}

TEST(MathCleanup, EditorEntryPointCleansThenParses)
{
    struct Row {
        const char* in;
        qint64 location;
        const char* cleaned;
        qint64 outLocation;
    };
    // Spaces have to go before braces are added. The bracing pass alone turns "x^ 2" into "x^
    // {2}", as the previous test shows, whereas here the space is gone. For "x ^ 2" the location
    // goes from 5 to 3 and then to 5.
    const Row rows[] = {
        {"x ^ 2", 5, "x^{2}", 5},
        {"x^ 2", 4, "x^{2}", 5},
        {"x^ {2}", 6, "x^{2}", 5},
        {"\\frac{a}\n{b}", 0, "\\frac{a}{b}", 0},
        {"x^\\{", 4, "x^{\\{}", 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        qint64 location = r.location;
        MTParseError error;
        MTMathListPtr list = MTMathListBuilder::buildFromString(QString::fromUtf8(r.in), location, &error);
        ASSERT_TRUE(list) << error.message;
        EXPECT_EQ(MTMathListBuilder::buildingString(), std::optional<QString>(QString::fromUtf8(r.cleaned)));
        EXPECT_EQ(location, r.outLocation);
        // Every span takes the cleaned text.
        EXPECT_EQ(list->source().source(), std::optional<QString>(QString::fromUtf8(r.cleaned)));
    }
    // The escaped brace in a script now parses as a script.
    qint64 location = 0;
    MTMathListPtr list = MTMathListBuilder::buildFromString(QStringLiteral("x_\\,"), location);
    ASSERT_TRUE(list);
    // The spans refer to the cleaned text "x_{\,}", six characters long: x is at 0, the subscript
    // runs from the underscore at 1 for five characters, and the space command sits at 3 with
    // length 2.
    EXPECT_EQ(dumpList(list), QStringLiteral("(0,6)[Var:x(0,1)_(1,5)[Space(3,2)=3]]"));
    // The building string outlives the parse, so it is cleared here to keep it from later tests.
    MTMathListBuilder::buildingStringClear();
    EXPECT_FALSE(MTMathListBuilder::buildingString().has_value());
}

TEST(MathWriter, WritesLatexForms)
{
    struct Row {
        const char* in;
        const char* out;
    };
    // Several spellings lead to one written form, so the right column is the writer's choice and
    // not a copy of the input. A limits command appears just where it departs from the operator's
    // default: \sum\limits loses it, \int\limits keeps it. Neighbouring atoms of one font share a
    // group, as \text{ab}\rm x shows. Command names end in a space so that a following letter
    // stays separate, and the expected texts include it.
    const Row rows[] = {
        {"x^2", "x^{2}"},
        {"\\alpha", "\\alpha "},
        {"\\frac12", "\\frac{1}{2}"},
        {"\\left(x\\right)", "\\left( x\\right) "},
        {"\\int\\limits_{0}", "\\int \\limits _{0}"},
        {"\\sum\\limits_{i}", "\\sum _{i}"},
        {"\\sum\\nolimits_{i}", "\\sum \\nolimits _{i}"},
        {"\\lim_{x}", "\\lim _{x}"},
        {"\\lim\\nolimits_{x}", "\\lim \\nolimits _{x}"},
        {"\\mathbf{xy}", "\\mathbf{xy}"},
        {"\\square", "\\square "},
        {"\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}", "\\left( \\begin{matrix}a&b\\\\ c&d\\end{matrix}\\right) "},
        {"\\begin{Vmatrix}a\\end{Vmatrix}", "\\left\\| \\begin{matrix}a\\end{matrix}\\right\\| "},
        {"\\begin{aligned}a&=b\\\\c&=d\\end{aligned}", "\\begin{aligned}a&=b\\\\ c&=d\\end{aligned}"},
        {"a&b", "a&b"},
        {"a\\\\b", "a\\\\ b"},
        {"\\binom{n}{k}", "{n \\choose k}"},
        {"a\\atop b", "{a \\atop b}"},
        {"a\\brack b", "{a \\brack b}"},
        {"a\\brace b", "{a \\brace b}"},
        {"\\sqrt[3]{x}", "\\sqrt[3]{x}"},
        {"\\sqrt{x}", "\\sqrt{x}"},
        {"\\overrightarrow{AB}", "\\overrightarrow{AB}"},
        {"\\overline{x}\\underline{y}", "\\overline{x}\\underline{y}"},
        {"\\widehat{x}\\vec v", "\\hat{x}\\vec{v}"},
        {"\\text{ab}\\rm x\\mathbfit y", "\\mathrm{abx}\\bm{y}"},
        {"\\mathbf{a}\\mathit b", "\\mathbf{a}\\mathit{b}"},
        {"a:b", "a:b"},
        {"\\colon", "\\colon "},
        {"\\le\\leqslant\\geqslant", "\\leq \\leq \\geq "},
        {"\\langle x\\rangle", "\\langle x\\rangle "},
        {"\\left\\langle x\\right\\rangle", "\\left< x\\right> "},
        {"\\left\\lceil x\\right\\backslash", "\\left\\lceil x\\right\\\\ "},
        {"\\left\\{x\\right.", "\\left\\{ x\\right. "},
        {"\\left/x\\right|", "\\left/ x\\right| "},
        {"\\,\\>\\;\\!\\quad\\qquad", "\\, \\> \\; \\! \\quad \\qquad "},
        {"\\displaystyle\\textstyle\\scriptstyle\\scriptscriptstyle",
         "\\displaystyle \\textstyle \\scriptstyle \\scriptscriptstyle "},
        // "\\_" takes an empty group: the clean-up pass would brace the next
        // token as its subscript.
        {"\\{\\}\\$\\#\\%\\_|", "\\{ \\} \\$ \\# \\% \\_{}\\vert "},
        {"\\_^2\\_x", "\\_ ^{2}\\_{}x"},
        {"{}^2", "{}^{2}"},
        {"\\sin x", "\\sin x"},
        {"\\limsup", "\\limsup "},
        {"x_1^2", "x^{2}_{1}"},
        {"\\Vert\\vert", "\\| \\vert "},
        // The backslash symbol by its name: "\\" would read back as a row
        // break.
        {"\\backslash a", "\\backslash a"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(written(QString::fromUtf8(r.in)), QString::fromUtf8(r.out));
    }

    // Atoms the parser never makes.
    auto list = MTMathList::init();
    // The list is built by hand to reach the remaining forms: a space of a width without its own
    // command becomes \mkern, the minus sign U+2212 becomes a hyphen, a fraction without rule but
    // with delimiters uses \atopwithdelims, and an inner list without delimiters becomes a plain
    // group.
    list->addAtom(MTMathSpace::initWithSpace(2.5));
    list->addAtom(MTMathAtom::atomWithType(kMTMathAtomOrdinary, QString(QChar(0x2212))));
    auto delims = MTFraction::initWithRule(false);
    delims->setNumerator(MTMathAtomFactory::mathListForCharacters(QStringLiteral("a")));
    delims->setDenominator(MTMathAtomFactory::mathListForCharacters(QStringLiteral("b")));
    delims->setLeftDelimiter(QStringLiteral("|"));
    delims->setRightDelimiter(QStringLiteral("|"));
    list->addAtom(delims);
    auto inner = std::make_shared<MTInner>();
    inner->setInnerList(MTMathAtomFactory::mathListForCharacters(QStringLiteral("x")));
    list->addAtom(inner);
    EXPECT_EQ(MTMathListBuilder::mathListToString(list), QStringLiteral("\\mkern2.5mu-{a \\atopwithdelims|| b}{x}"));
    // A null list and a delimiter the writer does not know both give an empty string instead of an
    // error.
    EXPECT_EQ(MTMathListBuilder::mathListToString(nullptr), QString());
    EXPECT_EQ(MTMathListBuilder::delimToString(MTMathAtom::atomWithType(kMTMathAtomBoundary, QStringLiteral("?"))), QString());
}

TEST(MathWriter, FormsThatComeBackDifferently)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        // The slanted relations are Ordinary atoms written back as the Relations.
        {"\\leqslant\\geqslant", "\\leq \\geq "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        const QString out = written(QString::fromUtf8(r.in));
        EXPECT_EQ(out, QString::fromUtf8(r.out));
        ParseResult first = parseClean(QString::fromUtf8(r.in));
        ParseResult again = parseClean(out);
        ASSERT_TRUE(again.ok()) << again.error.message;
        // The lists have to differ here. If the writer began to keep the slanted spelling, this
        // check and the one on the text would both fail, and the row would no longer belong in
        // this test.
        EXPECT_NE(dumpList(again.list, false), dumpList(first.list, false));
    }
}

// Stricter than a comparison of layouts: the list read from the written text must have the same
// dump as the first one, and writing it again must give the same text.
TEST(MathWriter, StudentFormulasComeBackUnchanged)
{
    QFile file(QStringLiteral(PLEXORA_TEST_DATA_DIR "/student_formulas.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int count = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        ++count;
        SCOPED_TRACE(line);
        ParseResult first = parseClean(line);
        // Unlike the corpus test, this one accepts no formula that fails to parse. ASSERT ends the
        // test at the first such line, so later lines go unchecked until it is resolved.
        ASSERT_TRUE(first.ok()) << first.error.message;
        const QString out = MTMathListBuilder::mathListToString(first.list);
        ParseResult second = parseClean(out);
        ASSERT_TRUE(second.ok()) << out << ": " << second.error.message;
        EXPECT_EQ(dumpList(second.list, false), dumpList(first.list, false)) << out;
        EXPECT_EQ(MTMathListBuilder::mathListToString(second.list), out);
    }
    // A file holding nothing but comments and blank lines would otherwise pass without a single
    // comparison.
    EXPECT_GT(count, 0);
}
