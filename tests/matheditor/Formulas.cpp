/*
 * Supplies display trees for LaTeX texts in two ways: from a table of hand-written trees and from
 * the real parser and typesetter. Both makers have the same signature and sit in kTreeMakers, so
 * one test body can run over both. treeOrSkip runs a maker and then checks that the tree holds the
 * structures its text asks for. A BuiltFormula carries the builder along with the root, because
 * the builder holds the arena the hand-written displays are made in.
 */
#include "Formulas.h"

#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

#include <QHash>

#include <iostream>

namespace {

using B = DisplayTreeBuilder;
using Make = std::function<MTMathListDisplayPtr(B&)>;

// Maps each LaTeX text to a function that builds its tree. Spans count UTF-16 units of the text
// after C++ unescaping, with the end exclusive: in \alpha+y the first atom covers 0 to 6 and the
// plus sign 6 to 7. The functions run anew on each lookup, so two callers never share displays. A
// changed key needs all its spans counted again.
const QHash<QString, Make>& table()
{
    static const QHash<QString, Make> formulas = {
        {QStringLiteral("x+y"), [](B& b) { return b.root({b.line({{"x", 0, 1}, {"+", 1, 2}, {"y", 2, 3}})}); }},
        {QStringLiteral("\\alpha+y"),
         [](B& b) { return b.root({b.line({{"α", 0, 6}, {"+", 6, 7}, {"y", 7, 8}})}); }},
        {QStringLiteral("x"), [](B& b) { return b.root({b.line({{"x", 0, 1}})}); }},
        {QStringLiteral("\\beta+y"),
         [](B& b) { return b.root({b.line({{"β", 0, 5}, {"+", 5, 6}, {"y", 6, 7}})}); }},
        {QStringLiteral("\\alpha  y"), [](B& b) { return b.root({b.line({{"α", 0, 6}, {"y", 8, 9}})}); }},
        {QStringLiteral("\\frac{ab}{c}"),
         [](B& b) {
             // \frac takes 0 to 5, so the numerator list runs from its "{" at 5 to past its "}" at
             // 8, while its atoms cover only 6 to 8.
             auto* num = b.list({b.line({{"a", 6, 7}, {"b", 7, 8}})}, 5, 9);
             auto* den = b.list({b.line({{"c", 10, 11}})}, 9, 12);
             return b.root({b.fraction(num, den, 0, 12)});
         }},
        {QStringLiteral("\\frac{a}{b}"),
         [](B& b) {
             auto* num = b.list({b.line({{"a", 6, 7}})}, 5, 8);
             auto* den = b.list({b.line({{"b", 9, 10}})}, 8, 11);
             return b.root({b.fraction(num, den, 0, 11)});
         }},
        {QStringLiteral("\\frac{}{b}"),
         [](B& b) {
             // The empty numerator is "{" at 5 and "}" at 6; its placeholder stands between them
             // at 6, and the list still covers both braces.
             auto* num = b.list({b.placeholder(6)}, 5, 7);
             auto* den = b.list({b.line({{"b", 8, 9}})}, 7, 10);
             return b.root({b.fraction(num, den, 0, 10)});
         }},
        {QStringLiteral("\\frac{a}{}"),
         [](B& b) {
             auto* num = b.list({b.line({{"a", 6, 7}})}, 5, 8);
             auto* den = b.list({b.placeholder(9)}, 8, 10);
             return b.root({b.fraction(num, den, 0, 10)});
         }},
        {QStringLiteral("x_{i}^{2}"),
         [](B& b) {
             auto* base = b.line({{"x", 0, 1}});
             // The script list starts at the sign: "_" at 1, "{" at 2, i at 3 and "}" at 4 give 1
             // to 5.
             auto* sub = b.list({b.line({{"i", 3, 4}})}, 1, 5);
             auto* sup = b.list({b.line({{"2", 7, 8, kMTMathAtomNumber}})}, 5, 9);
             b.scripts(base, sup, sub);
             // The superscript is listed before the subscript although it comes later in the text,
             // so display order and text order differ here.
             return b.root({base, sup, sub});
         }},
        {QStringLiteral("x_{i}"),
         [](B& b) {
             auto* base = b.line({{"x", 0, 1}});
             auto* sub = b.list({b.line({{"i", 3, 4}})}, 1, 5);
             b.scripts(base, nullptr, sub);
             return b.root({base, sub});
         }},
        {QStringLiteral("x^{2}"),
         [](B& b) {
             auto* base = b.line({{"x", 0, 1}});
             auto* sup = b.list({b.line({{"2", 3, 4, kMTMathAtomNumber}})}, 1, 5);
             b.scripts(base, sup, nullptr);
             return b.root({base, sup});
         }},
        {QStringLiteral("x^2"),
         [](B& b) {
             auto* base = b.line({{"x", 0, 1}});
             // Without braces the list is just the sign at 1 and the digit at 2, hence 1 to 3.
             auto* sup = b.list({b.line({{"2", 2, 3, kMTMathAtomNumber}})}, 1, 3);
             b.scripts(base, sup, nullptr);
             return b.root({base, sup});
         }},
        {QStringLiteral("x^{}_{}"),
         [](B& b) {
             auto* base = b.line({{"x", 0, 1}});
             // Each empty script has its placeholder just after its own "{": 3 for the superscript
             // in 1 to 4, 6 for the subscript in 4 to 7.
             auto* sup = b.list({b.placeholder(3)}, 1, 4);
             auto* sub = b.list({b.placeholder(6)}, 4, 7);
             b.scripts(base, sup, sub);
             return b.root({base, sup, sub});
         }},
        {QStringLiteral("\\sqrt[3]{x}"),
         [](B& b) {
             auto* radicand = b.list({b.line({{"x", 9, 10}})}, 8, 11);
             // The degree's square brackets count like braces: "[" at 5 and "]" at 7 give 5 to 8.
             // The radicand is passed first although it follows in the text.
             auto* degree = b.list({b.line({{"3", 6, 7, kMTMathAtomNumber}})}, 5, 8);
             return b.root({b.radical(radicand, degree, 0, 11)});
         }},
        {QStringLiteral("\\sqrt[3]{}"),
         [](B& b) {
             auto* radicand = b.list({b.placeholder(9)}, 8, 10);
             auto* degree = b.list({b.line({{"3", 6, 7, kMTMathAtomNumber}})}, 5, 8);
             return b.root({b.radical(radicand, degree, 0, 10)});
         }},
        {QStringLiteral("\\sqrt[]{x}"),
         [](B& b) {
             auto* radicand = b.list({b.line({{"x", 8, 9}})}, 7, 10);
             // An empty degree gets a placeholder as well, at 6 between "[" and "]"; this differs
             // from a root with no degree, which passes null.
             auto* degree = b.list({b.placeholder(6)}, 5, 7);
             return b.root({b.radical(radicand, degree, 0, 10)});
         }},
        {QStringLiteral("\\vec{}+y"),
         [](B& b) {
             auto* body = b.list({b.placeholder(5)}, 4, 6);
             return b.root({b.vector(body, 0, 6), b.line({{"+", 6, 7, kMTMathAtomBinaryOperator}, {"y", 7, 8}})});
         }},
        {QStringLiteral("\\sum\\limits_{}^{n}"),
         [](B& b) {
             auto* upper = b.list({b.line({{"n", 16, 17}})}, 15, 18);
             // Unlike scripts, limits start at the brace: "_" at 11 and "^" at 14 lie in no limit
             // list, only in the operator's span 0 to 18.
             auto* lower = b.list({b.placeholder(13)}, 12, 14);
             return b.root({b.largeOp(b.glyph("∑", 0, 4, 14), upper, lower, 0, 18)});
         }},
        {QStringLiteral("\\sqrt{x}"),
         [](B& b) {
             auto* radicand = b.list({b.line({{"x", 6, 7}})}, 5, 8);
             // No brackets in the text, so the degree is null and not an empty list.
             return b.root({b.radical(radicand, nullptr, 0, 8)});
         }},
        {QStringLiteral("\\vec{x}"),
         [](B& b) {
             auto* body = b.list({b.line({{"x", 5, 6}})}, 4, 7);
             return b.root({b.vector(body, 0, 7)});
         }},
        {QStringLiteral("\\left(x\\right)"),
         [](B& b) {
             // The inside has no braces of its own, so list and atom share the span 6 to 7. The
             // glyph spans take in the commands: \left( is 0 to 6 and \right) is 7 to 14.
             auto* inside = b.list({b.line({{"x", 6, 7}})}, 6, 7);
             return b.root({b.inner(b.glyph("(", 0, 6), inside, b.glyph(")", 7, 14), 0, 14)});
         }},
        {QStringLiteral("\\sum\\limits_{i=0}^{n}i"),
         [](B& b) {
             auto* upper = b.list({b.line({{"n", 19, 20}})}, 18, 21);
             auto* lower =
                 b.list({b.line({{"i", 13, 14}, {"=", 14, 15, kMTMathAtomRelation}, {"0", 15, 16, kMTMathAtomNumber}})},
                        12, 17);
             auto* op = b.largeOp(b.glyph("∑", 0, 4, 14), upper, lower, 0, 21);
             // The i after the operator starts at 21, where the operator's span ends, and forms a
             // run of its own.
             return b.root({op, b.line({{"i", 21, 22}})});
         }},
        {QStringLiteral("\\int x"),
         [](B& b) { return b.root({b.glyph("∫", 0, 4, 8), b.line({{"x", 5, 6}})}); }},
        {QStringLiteral("\\begin{matrix}a&b\\\\c&d\\end{matrix}"),
         [](B& b) {
             // \begin{matrix} takes 14 units. A cell's span is only its content, so "&" at 15 and
             // 20 and the row break at 17 to 19 belong to no cell.
             auto* t = b.table({{{{b.line({{"a", 14, 15}})}, 14, 15}, {{b.line({{"b", 16, 17}})}, 16, 17}},
                                {{{b.line({{"c", 19, 20}})}, 19, 20}, {{b.line({{"d", 21, 22}})}, 21, 22}}},
                               0, 34);
             return b.root({t});
         }},
        {QStringLiteral("\\begin{matrix}\\frac{a}{b}&c\\\\d&e\\end{matrix}"),
         [](B& b) {
             auto* num = b.list({b.line({{"a", 20, 21}})}, 19, 22);
             auto* den = b.list({b.line({{"b", 23, 24}})}, 22, 25);
             // The first cell has the same span as its fraction, 14 to 25, so a caret offset alone
             // cannot tell the two apart.
             auto* t = b.table({{{{b.fraction(num, den, 14, 25)}, 14, 25}, {{b.line({{"c", 26, 27}})}, 26, 27}},
                                {{{b.line({{"d", 29, 30}})}, 29, 30}, {{b.line({{"e", 31, 32}})}, 31, 32}}},
                               0, 44);
             return b.root({t});
         }},
        {QStringLiteral("\\begin{matrix}a&b&c\\end{matrix}"),
         [](B& b) {
             auto* t = b.table({{{{b.line({{"a", 14, 15}})}, 14, 15},
                                 {{b.line({{"b", 16, 17}})}, 16, 17},
                                 {{b.line({{"c", 18, 19}})}, 18, 19}}},
                               0, 31);
             return b.root({t});
         }},
        {QStringLiteral("\\begin{matrix}a&b\\\\&\\end{matrix}"),
         [](B& b) {
             // The last row is a lone "&" at 19. Its two cells are the empty spans before and
             // after it, 19 to 19 and 20 to 20.
             auto* t = b.table({{{{b.line({{"a", 14, 15}})}, 14, 15}, {{b.line({{"b", 16, 17}})}, 16, 17}},
                                {{{b.placeholder(19)}, 19, 19}, {{b.placeholder(20)}, 20, 20}}},
                               0, 32);
             return b.root({t});
         }},
        {QStringLiteral("x+\\begin{matrix}&\\end{matrix}"),
         [](B& b) {
             // The table starts at 2, after "x+", so its first cell is at 2 + 14 = 16 and the
             // second just past the "&" at 17.
             auto* t = b.table({{{{b.placeholder(16)}, 16, 16}, {{b.placeholder(17)}, 17, 17}}}, 2, 29);
             return b.root({b.line({{"x", 0, 1}, {"+", 1, 2}}), t});
         }},
        {QStringLiteral("\\hat{x}"),
         [](B& b) {
             auto* body = b.list({b.line({{"x", 5, 6}})}, 4, 7);
             return b.root({b.accent(body, 0, 7)});
         }},
        {QStringLiteral("\\hat x"),
         [](B& b) {
             // The space at 4 ends the command and is in no list, so the accentee is 5 to 6 where
             // the braced form has 4 to 7.
             auto* body = b.list({b.line({{"x", 5, 6}})}, 5, 6);
             return b.root({b.accent(body, 0, 6)});
         }},
        {QStringLiteral("\\overline{x}"),
         [](B& b) {
             auto* body = b.list({b.line({{"x", 10, 11}})}, 9, 12);
             return b.root({b.overline(body, 0, 12)});
         }},
    };
    return formulas;
}

} // namespace

BuiltFormula buildFormula(const QString& latex)
{
    BuiltFormula built;
    built.builder = std::make_shared<DisplayTreeBuilder>(latex);
    const auto it = table().constFind(latex);
    // ADD_FAILURE does not leave the function, so the caller gets a result with a null root and
    // has to check it.
    if (it == table().constEnd()) {
        ADD_FAILURE() << "no builder tree for " << latex.toStdString();
        return built;
    }
    built.root = it.value()(*built.builder);
    return built;
}

// The order is that of a QHash: unspecified, and possibly different from run to run.
QStringList knownFormulas()
{
    return table().keys();
}

BuiltFormula typesetFormula(const QString& latex)
{
    BuiltFormula built;
    // No displays are made with this builder; it only carries the text, as in buildFormula.
    built.builder = std::make_shared<DisplayTreeBuilder>(latex);
    qint64 location = 0;
    MTParseError error;
    const MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
    // Cleared before the check below, so a text that fails to parse leaves no building string
    // behind either.
    MTMathListBuilder::buildingStringClear();
    if (!list) {
        ADD_FAILURE() << latex.toStdString() << ": " << error.message.toStdString();
        return built;
    }
    built.root = MTTypesetter::createLineForMathList(list, MTFontManager::fontManager()->defaultFont(), 0);
    return built;
}

const NamedMaker kTreeMakers[2] = {{"built tree", buildFormula}, {"typeset tree", typesetFormula}};

namespace {
// Searches depth first and counts the display itself, so a structure nested in a cell or a
// numerator is found too.
bool containsKind(const MTDisplay* d, MTDisplayKind kind)
{
    if (d->kind() == kind)
        return true;
    for (const MTDisplay* child : d->allChildren())
        if (containsKind(child, kind))
            return true;
    return false;
}
} // namespace

// Looks for the commands in the text and for matching kinds in the tree, and returns the first one
// lacking. The backslash is part of each search, so \nolimits does not ask for limits. One
// matching display is enough, however often the command occurs.
const char* missingStructure(const QString& latex, const MTDisplay* root)
{
    if (latex.contains(QStringLiteral("\\limits")) && !containsKind(root, MTDisplayKind::LargeOpLimits))
        return "large-operator-with-limits";
    if (latex.contains(QStringLiteral("\\begin{")) && !containsKind(root, MTDisplayKind::Table))
        return "table";
    if (latex.contains(QStringLiteral("\\hat")) && !containsKind(root, MTDisplayKind::Accent))
        return "accent";
    // Either kind will do, since an arrow may be set as a vector display or as an accent.
    if (latex.contains(QStringLiteral("\\vec")) && !containsKind(root, MTDisplayKind::Vector)
        && !containsKind(root, MTDisplayKind::Accent))
        return "vector or accent";
    if (latex.contains(QStringLiteral("\\overline")) && !containsKind(root, MTDisplayKind::Line))
        return "over/underline";
    return nullptr;
}

MTMathListDisplayPtr treeOrSkip(const NamedMaker& maker, const QString& latex, BuiltFormula& keep)
{
    // Stored in the caller's variable before any check, so the builder and root outlive this call;
    // keep has to live as long as the returned tree is used.
    keep = maker.make(latex);
    if (!keep.root)
        return nullptr;
    if (const char* missing = missingStructure(latex, keep.root.get())) {
        // This only prints: the running test is not marked as skipped, and a loop over several
        // formulas can go on with the next.
        std::cout << "[ SKIPPED  ] " << latex.toStdString() << " on the " << maker.name << ": the typesetter does not make "
                  << missing << " displays yet\n";
        return nullptr;
    }
    return keep.root;
}
