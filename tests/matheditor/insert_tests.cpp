// Typing insertion: the new LaTeX text and caret offset of each typed text,
// before the parser's clean-up.
#include "EditorTestSupport.h"
#include "Formulas.h"
#include "matheditor/MTDisplayCaret.h"
#include "matheditor/MTInsertInfo.h"

#include <gtest/gtest.h>

namespace {

struct Typed {
    std::string latex;
    qint64 insLoc;
    bool operator==(const Typed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Typed& t)
{
    return os << "(\"" << t.latex << "\", " << t.insLoc << ")";
}

Typed type(const MTMathListDisplayPtr& root, const MTCaretInfoPtr& caret, const QString& text, qint64 movefor = 1)
{
    MTInsertInfoPtr info = insertLatex(root.get(), text, movefor, caret);
    if (!info || !info->temp())
        return {"nil", -1};
    return {info->temp()->toStdString(), info->insLoc()};
}

Typed typeAt(const QString& latex, qint64 offset, const QString& text, qint64 movefor = 1,
             FormulaMaker make = buildFormula)
{
    BuiltFormula f = make(latex);
    return type(f.root, caretInfoForLocation(f.root.get(), offset), text, movefor);
}

TEST(TypingInsertion, TextsAndCaretOffsets)
{
    struct Case {
        const char* latex;
        qint64 offset;
        const char* typed;
        Typed expected;
    };
    const Case cases[] = {
        {"x", 1, "^", {"x^{}", 3}},
        {"x", 1, "_", {"x_{}", 3}},
        {"x", 1, "*", {"x·", 2}},
        {"x", 1, "{", {"x\\lbrace ", 9}},
        {"x", 1, "}", {"x\\rbrace ", 9}},
        {"x", 1, " ", {"x\\ ", 3}},
        // A typed backslash is the backslash symbol.
        {"x", 1, "\\", {"x\\backslash", 11}},
        // Characters the table does not name go in as they are.
        {"x", 1, "#", {"x#", 2}},
        {"x", 1, "$", {"x$", 2}},
        {"x", 1, "%", {"x%", 2}},
        {"x", 1, "~", {"x~", 2}},
        // A pasted command word gets a trailing space; the caret stands
        // before it.
        {"x", 1, "\\beta", {"x\\beta ", 6}},
        {"x", 0, "y", {"yx", 1}},
        // After a command word: a space keeps the typed letter apart ...
        {"\\alpha+y", 6, "x", {"\\alpha x+y", 8}},
        // ... unless the character after the next one is a space already,
        // then the insert location moves one character right instead.
        {"\\alpha  y", 6, "x", {"\\alpha x y", 8}},
        {"x+y", 1, "2", {"x2+y", 2}},
    };
    for (const NamedMaker& maker : kTreeMakers)
        for (const Case& c : cases)
            EXPECT_EQ(typeAt(QString::fromUtf8(c.latex), c.offset, QString::fromUtf8(c.typed), 1, maker.make),
                      c.expected)
                << c.latex << " @" << c.offset << " typed " << c.typed << " on the " << maker.name;
}

TEST(TypingInsertion, IntoAnUnbracedScript)
{
    BuiltFormula f = buildFormula("x^2");
    // The caret after the "2" of the superscript.
    MTDisplay* superscriptRun = f.root->subDisplayList().at(1)->allChildren().first();
    MTCaretInfoPtr caret = makeCaret(superscriptRun, false, 3, 0);
    EXPECT_EQ(type(f.root, caret, "y"), (Typed{"x^{2y}", 5}));

    // A braced script is typed into as it stands.
    BuiltFormula braced = buildFormula("x^{2}");
    MTDisplay* run = braced.root->subDisplayList().at(1)->allChildren().first();
    EXPECT_EQ(type(braced.root, makeCaret(run, false, 4, 0), "y"), (Typed{"x^{2y}", 5}));
}

TEST(TypingInsertion, BraceSpaceCaretRuleAndMissingCaret)
{
    // With movefor 0 the caret goes just inside the first "{ }".
    EXPECT_EQ(typeAt("x", 1, "\\frac{ }{ }", 0), (Typed{"x\\frac{ }{ }", 7}));
    EXPECT_EQ(typeAt("x", 1, "\\frac{ }{ }", 1), (Typed{"x\\frac{ }{ }", 12}));

    BuiltFormula f = buildFormula("x");
    EXPECT_EQ(insertLatex(f.root.get(), "y", 1, nullptr), nullptr);

    // The record's own entry point runs the same computation.
    MTCaretInfoPtr caret = caretInfoForLocation(f.root.get(), 1);
    MTInsertInfo info("^", 1, *caret);
    EXPECT_EQ(info.insLoc(), 1);
    EXPECT_EQ(info.checkBox().get(), caret->display());
    info.setFormulaString(QStringLiteral("x"));
    ASSERT_TRUE(info.insertLatex());
    EXPECT_EQ(info.temp(), std::optional<QString>(QStringLiteral("x^{}")));
    EXPECT_EQ(info.insLoc(), 3);
    EXPECT_EQ(info.offset(), -1);
}

TEST(TypingInsertion, SpacingAndBraceRules)
{
    struct Case {
        const char* text;
        qint64 location;
        bool space;
        bool braces;
    };
    const Case cases[] = {
        {"\\alpha", 6, true, false},
        {"\\\\alpha", 7, false, false},   // the backslash is itself escaped
        {"x\\\\\\cos", 9, true, false},  // a row break, then a command
        {"x\\\\\\\\cos", 10, false, false},
        {"a+b", 3, false, false},
        {"\\alpha2", 7, false, false},
        {"\\alpha", 0, true, false},      // location 0 reads the last character
        {"\\alpha", 99, true, false},     // so does one past the end
        {"x\\alpha", 1, false, false},
        {"", 0, false, false},
        {"x^ ", 3, false, true},
        {"x_", 2, false, true},
        {"x", 1, false, false},
        {"^", 0, false, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(MTStandardizeCore::shouldInsertSpaceCharIfNeeded(text, c.location), c.space) << c.text;
        EXPECT_EQ(MTStandardizeCore::shouldInsertBracesIfNeeded(text, c.location), c.braces) << c.text;
    }
    EXPECT_TRUE(hasSpaceAfterLocation(QStringLiteral("\\alpha  y"), 6));
    EXPECT_FALSE(hasSpaceAfterLocation(QStringLiteral("\\alpha y"), 6));
    EXPECT_FALSE(hasSpaceAfterLocation(QStringLiteral("ab "), 2));
    EXPECT_EQ(latexEscapeTable().value(QStringLiteral("{")), QStringLiteral("\\lbrace "));
}

TEST(MatrixNewLine, RowSeparatorAndCellsAtTheRowEnd)
{
    for (const NamedMaker& maker : kTreeMakers) {
        SCOPED_TRACE(maker.name);
        BuiltFormula f;
        if (!treeOrSkip(maker, "\\begin{matrix}a&b&c\\end{matrix}", f))
            continue;
        MTCaretInfoPtr caret = caretInfoForLocation(f.root.get(), 17);
        ASSERT_EQ(stopText(caret), "list7(R)@17");
        std::optional<MTSource> row = insertMatrixNewLine(caret->display());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->source(),
                  std::optional<QString>(QStringLiteral("\\begin{matrix}a&b&c\\\\&&\\end{matrix}")));
        // The caret offset lies inside the new separator; the tree resolves it.
        EXPECT_EQ(row->range(), MTRange(20, 0));
    }

    BuiltFormula plain = buildFormula("x+y");
    EXPECT_FALSE(insertMatrixNewLine(caretInfoForLocation(plain.root.get(), 1)->display()));
}

} // namespace

// A script sign that would give a nucleus a second script of its kind gets
// an empty nucleus of its own ("{}"), the form the writer gives that reading;
// the caret offset moves with the text.
TEST(RepeatedScripts, AreSeparatedByAnEmptyNucleus)
{
    struct Case {
        const char* latex;
        qint64 location;
        const char* expected;
        qint64 expectedLocation;
    };
    const Case cases[] = {
        {"x^{a}^{b}", 9, "x^{a}{}^{b}", 11},
        {"x^{a}^{b}", 5, "x^{a}{}^{b}", 5},
        {"x_{i}^{a}^{b}", 0, "x_{i}^{a}{}^{b}", 0},
        {"x_{i}^{a}_{j}", 0, "x_{i}^{a}{}_{j}", 0},
        {"x^a^b", 0, "x^a{}^b", 0},
        {"x^\\alpha ^{b}", 0, "x^\\alpha {}^{b}", 0},
        // Inside a script, a fraction and a group: each level on its own.
        {"x^{y^{2}^{3}}", 0, "x^{y^{2}{}^{3}}", 0},
        {"\\frac{a^{1}^{2}}{b}", 0, "\\frac{a^{1}{}^{2}}{b}", 0},
        // Kept: scripts of different kinds, a new nucleus between, a group
        // as the nucleus, limits of an operator.
        {"x_{i}^{a}", 0, "x_{i}^{a}", 0},
        {"x^{a}y^{b}", 0, "x^{a}y^{b}", 0},
        {"{x^{a}}^{b}", 0, "{x^{a}}^{b}", 0},
        {"x^{a}{}^{b}", 0, "x^{a}{}^{b}", 0},
        {"\\sum\\limits_{i}^{n}", 0, "\\sum\\limits_{i}^{n}", 0},
        {"\\left(x\\right)^{2}", 0, "\\left(x\\right)^{2}", 0},
    };
    for (const Case& c : cases) {
        qint64 location = c.location;
        EXPECT_EQ(MTStandardizeCore::separateRepeatedScripts(QString::fromLatin1(c.latex), &location),
                  QString::fromLatin1(c.expected))
            << c.latex;
        EXPECT_EQ(location, c.expectedLocation) << c.latex;
    }
}
