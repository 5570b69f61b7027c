// Backspace: the new LaTeX text and caret offset, before the parser's
// clean-up.
#include "EditorTestSupport.h"
#include "Formulas.h"
#include "matheditor/MTDeleteCore.h"
#include "matheditor/MTDisplayCaret.h"

#include <gtest/gtest.h>

namespace {

std::string result(const MTDeleteCore::Result& r)
{
    if (!r)
        return "nil";
    return QStringLiteral("(\"%1\", %2)").arg(r->source().value_or(QString())).arg(r->range().location).toStdString()
        + (r->range().length == 0 ? "" : " with a length");
}

// Backspace with the caret the offset resolves to, as the editor calls it:
// the matrix row rule first, then the dispatcher.
std::string backspaceAt(const NamedMaker& maker, const QString& latex, qint64 offset)
{
    BuiltFormula f;
    if (!treeOrSkip(maker, latex, f))
        return "skipped";
    MTCaretInfoPtr caret = caretInfoForLocation(f.root.get(), offset);
    if (!caret)
        return "no caret";
    if (MTDeleteCore::Result r = MTDeleteCore::caretSourceAfterDeleteDeleteMatrixDisplay(caret->display()))
        return result(r);
    return result(MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*caret));
}

std::string backspaceOn(const MTDisplay* display, bool left, qint64 offset, qint64 index = -1)
{
    MTCaretInfoPtr caret = makeCaret(display, left, offset, index);
    if (MTDeleteCore::Result r = MTDeleteCore::caretSourceAfterDeleteDeleteMatrixDisplay(display))
        return result(r);
    return result(MTDeleteCore::caretSourceAfterDeleteWithCaretInfo(*caret));
}

TEST(Backspace, TextAndCaretAfterDeletion)
{
    struct Case {
        const char* latex;
        qint64 offset;
        const char* expected;
    };
    const Case cases[] = {
        {"x+y", 1, R"(("+y", 0))"},
        // The space keeps the command word from running into y.
        {"\\beta+y", 6, R"(("\beta y", 6))"},
        {"x^{2}", 4, R"(("x^{}", 3))"},
        // Empty boxes: the structure goes, the other box's text stays. The
        // kept text is the box's own span, braces included.
        {"\\frac{}{b}", 6, R"(("{b}", 3))"},
        {"\\frac{a}{}", 9, R"(("{a}", 3))"},
        // A degree loses its brackets.
        {"\\sqrt[3]{}", 9, R"(("3", 1))"},
        {"\\sqrt[]{x}", 6, R"(("{x}", 3))"},
        {"\\sum\\limits_{}^{n}", 13, R"(("{n}", 3))"},
        // An empty vector body: the whole structure goes.
        {"\\vec{}+y", 5, R"(("+y", 0))"},
        // Before the only atom of a script: nothing left of the caret.
        {"x^{2}", 3, "nil"},
        // After a fence: the left delimiter stays as a plain glyph.
        {"\\left(x\\right)", 14, R"(("(x", 2))"},
        // A braced accent body loses only its atom; an unbraced one keeps
        // an empty "{}".
        {"\\hat{x}", 6, R"(("\hat{}", 5))"},
        // After a whole fraction: no rule applies.
        {"\\frac{a}{b}", 11, "nil"},
        // Scripts: with the other script present the caret is corrected by
        // what the removal inserted.
        {"x^{}_{}", 3, R"(("x_{}", 1))"},
        {"x^{}_{}", 6, R"(("x^{}", 4))"},
        // A placeholder row of a matrix goes with the separator before it.
        {"\\begin{matrix}a&b\\\\&\\end{matrix}", 19, R"(("\begin{matrix}a&b\end{matrix}", 17))"},
        // The only row: the matrix goes, the rest of the formula stays.
        {"x+\\begin{matrix}&\\end{matrix}", 16, R"(("x+", 2))"},
        // A row with content is not removed; the cell's placeholder has no
        // atom left of the caret.
        {"\\begin{matrix}a&b\\\\c&d\\end{matrix}", 19, "nil"},
    };
    for (const NamedMaker& maker : kTreeMakers) {
        for (const Case& c : cases) {
            const std::string got = backspaceAt(maker, QString::fromUtf8(c.latex), c.offset);
            if (got != "skipped") {
                EXPECT_EQ(got, c.expected) << c.latex << " @" << c.offset << " on the " << maker.name;
            }
        }
    }
}

TEST(Backspace, UnbracedAccentBodyKeepsEmptyBraces)
{
    BuiltFormula f = buildFormula("\\hat x");
    MTDisplay* accentee = static_cast<MTAccentDisplay*>(f.root->subDisplayList().first())->accenteeDisplay();
    EXPECT_EQ(backspaceOn(accentee->allChildren().first(), false, 6, 0), R"(("\hat {}", 6))");
}

TEST(Backspace, FenceDelimiters)
{
    BuiltFormula f = buildFormula("\\left(x\\right)");
    MTDisplay* fence = f.root->subDisplayList().first();
    MTDisplay* left = static_cast<MTMathListDisplay*>(fence)->subDisplayList().first();
    MTDisplay* right = static_cast<MTMathListDisplay*>(fence)->subDisplayList().last();
    EXPECT_EQ(backspaceOn(left, false, 6), R"~(("x)", 0))~");
    EXPECT_EQ(backspaceOn(right, false, 14), R"(("(x", 2))");
    // With the caret before a delimiter nothing is deleted.
    EXPECT_EQ(backspaceOn(left, true, 0), "nil");
}

TEST(Backspace, RemovingSpans)
{
    const QString text = QStringLiteral("\\alpha x+y");
    // Removing "x" joins \alpha and "+": no space is needed before "+".
    EXPECT_EQ(result(MTDeleteCore::caretSourceAfterDeleteSource(MTSource(text, MTRange(7, 1)))),
              R"(("\alpha +y", 7))");
    // Whatever follows, a command word left at the cut gets a space.
    EXPECT_EQ(result(MTDeleteCore::caretSourceAfterDeleteSource(MTSource(text, MTRange(6, 2)))),
              R"(("\alpha +y", 7))");
    // Removing "x+" runs \alpha into "y": a space goes in.
    EXPECT_EQ(result(MTDeleteCore::caretSourceAfterDeleteSource(MTSource(text, MTRange(6, 3)))),
              R"(("\alpha y", 7))");
    // Removing a script's whole body leaves braces for the caret.
    EXPECT_EQ(result(MTDeleteCore::caretSourceAfterDeleteSource(MTSource(QStringLiteral("x^2"), MTRange(2, 1)))),
              R"(("x^{}", 3))");
    EXPECT_EQ(result(MTDeleteCore::caretSourceAfterDeleteSource(MTSource())), "nil");
}

TEST(Backspace, GroupTest)
{
    const QString text = QStringLiteral("\\hat{ x }+[y]+z");
    EXPECT_TRUE(MTDeleteCore::formulaIsInGroup(MTSource(text, MTRange(6, 1))));
    EXPECT_TRUE(MTDeleteCore::formulaIsInGroup(MTSource(text, MTRange(11, 1))));
    EXPECT_FALSE(MTDeleteCore::formulaIsInGroup(MTSource(text, MTRange(14, 1))));
    EXPECT_FALSE(MTDeleteCore::formulaIsInGroup(MTSource(QStringLiteral("x"), MTRange(0, 1))));
}

} // namespace
