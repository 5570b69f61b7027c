// Caret navigation: left/right walks over every caret stop, up and down
// between stacked parts, Tab to the next slot.
#include "EditorTestSupport.h"
#include "Formulas.h"
#include "matheditor/MTDisplayNavigation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Stops = std::vector<std::string>;

// Every stop of repeated moves from the formula's start (right) or end
// (left), until the move comes back to the same offset at the formula's end.
Stops walk(const MTMathListDisplayPtr& root, bool right)
{
    const qint64 length = root->source()->range().length;
    MTCaretInfoPtr caret = caretInfoForLocation(root.get(), right ? 0 : length);
    Stops stops{stopText(caret)};
    for (int step = 0; step < 40 && caret; ++step) {
        MTCaretInfoPtr next = right ? moveRight(root.get(), *caret->displayInfo(), caret->getLocation())
                                    : moveLeft(root.get(), *caret->displayInfo(), caret->getLocation());
        stops.push_back(stopText(next));
        const bool atEnd = next->display() == root.get() && next->getLocation() == (right ? length : 0);
        caret = next;
        if (atEnd)
            break;
    }
    return stops;
}

struct WalkCase {
    const char* latex;
    Stops right;
    Stops left;
    friend void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.latex; }
};

const WalkCase kWalkCases[] = {
    {"x+y",
             {"list0(L)@0", "line(L,0)@0", "line(L,1)@1", "line(L,2)@2", "line(R,2)@3", "list0(R)@3"},
             {"list0(R)@3", "line(R,2)@3", "line(R,1)@2", "line(R,0)@1", "line(L,0)@0", "list0(L)@0"}},
    // Numerator to denominator to after the fraction; leaving the numerator
    // to the left stops before the fraction.
    {"\\frac{ab}{c}",
             {"list0(L)@0", "line(L,0)@6", "line(L,1)@7", "line(R,1)@8", "line(L,0)@10", "line(R,0)@11",
              "frac(R)@12", "list0(R)@12"},
             {"list0(R)@12", "line(R,0)@11", "line(L,0)@10", "line(R,1)@8", "line(R,0)@7", "line(L,0)@6",
              "frac(L)@0", "list0(L)@0"}},
    // After a superscript that ends its list: the superscript list, right.
    {"x_{i}^{2}",
             {"list0(L)@0", "line(L,0)@0", "line(R,0)@1", "line(L,0)@3", "line(R,0)@4", "line(L,0)@7",
              "line(R,0)@8", "list2(R)@9", "list0(R)@9"},
             {"list0(R)@9", "line(R,0)@8", "line(L,0)@7", "line(R,0)@4", "line(L,0)@3", "line(R,0)@1",
              "line(L,0)@0", "list0(L)@0"}},
    // Leaving the radical stops after (before) it, then the formula's end
    // (start) at the same offset.
    {"\\sqrt[3]{x}",
             {"list0(L)@0", "line(L,0)@6", "line(R,0)@7", "line(L,0)@9", "line(R,0)@10", "radical(R)@11",
              "list0(R)@11"},
             {"list0(R)@11", "line(R,0)@10", "line(L,0)@9", "line(R,0)@7", "line(L,0)@6", "radical(L)@0",
              "list0(L)@0"}},
    // Delimiters are passed over, except the stop before the right one when
    // coming out of the run inside; leaving the fence stops at its edge.
    {"\\left(x\\right)",
             {"list0(L)@0", "line(L,0)@6", "line(R,0)@7", "glyph(L)@7", "list4(R)@14", "list0(R)@14"},
             {"list0(R)@14", "list0(R)@7", "line(R,0)@7", "line(L,0)@6", "list4(L)@0", "list0(L)@0"}},
    // Leaving the lower limit to the left stops before the operator, the
    // upper limit to the right after it.
    {"\\sum\\limits_{i=0}^{n}i",
             {"list0(L)@0", "line(L,0)@13", "line(L,1)@14", "line(L,2)@15", "line(R,2)@16", "line(L,0)@19",
              "line(R,0)@20", "largeop(R)@21", "line(L,0)@21", "line(R,0)@22", "list0(R)@22"},
             {"list0(R)@22", "line(R,0)@22", "line(L,0)@21", "largeop(R)@21", "line(R,0)@20", "line(L,0)@19",
              "line(R,2)@16", "line(R,1)@15", "line(R,0)@14", "line(L,0)@13", "largeop(L)@0", "list0(L)@0"}},
    // Moving right passes over the integral sign.
    {"\\int x",
             {"list0(L)@0", "line(L,0)@5", "line(R,0)@6", "list0(R)@6"},
             {"list0(R)@6", "line(R,0)@6", "line(L,0)@5", "glyph(R)@4", "glyph(L)@0", "list0(L)@0"}},
    {"\\begin{matrix}a&b\\\\c&d\\end{matrix}",
             {"list0(L)@0", "line(L,0)@14", "line(R,0)@15", "line(L,0)@16", "line(R,0)@17", "line(L,0)@19",
              "line(R,0)@20", "line(L,0)@21", "line(R,0)@22", "table(R)@34", "list0(R)@34"},
             {"list0(R)@34", "line(R,0)@22", "line(L,0)@21", "line(R,0)@20", "line(L,0)@19", "line(R,0)@17",
              "line(L,0)@16", "line(R,0)@15", "line(L,0)@14", "table(L)@0", "list0(L)@0"}}};

class CaretWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CaretWalk, VisitsEveryStopInLatexOrderOnBuiltTrees)
{
    const WalkCase& c = GetParam();
    BuiltFormula f = buildFormula(QString::fromUtf8(c.latex));
    ASSERT_TRUE(f.root);
    EXPECT_EQ(walk(f.root, true), c.right) << c.latex;
    EXPECT_EQ(walk(f.root, false), c.left) << c.latex;
}

TEST_P(CaretWalk, VisitsEveryStopInLatexOrderOnTypesetTrees)
{
    const WalkCase& c = GetParam();
    BuiltFormula f = typesetFormula(QString::fromUtf8(c.latex));
    ASSERT_TRUE(f.root);
    if (const char* missing = missingStructure(QString::fromUtf8(c.latex), f.root.get()))
        GTEST_SKIP() << "the typesetter does not make " << missing << " displays yet";
    EXPECT_EQ(walk(f.root, true), c.right) << c.latex;
    EXPECT_EQ(walk(f.root, false), c.left) << c.latex;
}

INSTANTIATE_TEST_SUITE_P(Formulas, CaretWalk, ::testing::ValuesIn(kWalkCases));

} // namespace

namespace {

// The caret of an offset, with its point, as the editor keeps it.
struct Caret {
    MTCaretInfoPtr info;
    QPointF point;
};

Caret caretAt(const MTMathListDisplayPtr& root, qint64 offset)
{
    MTCaretInfoPtr info = caretInfoForLocation(root.get(), offset);
    return {info, info ? caretPositionForLocation(root.get(), offset) : QPointF(-1, -1)};
}

MTCaretInfoPtr down(const MTMathListDisplayPtr& root, const Caret& c)
{
    return moveDown(root.get(), *c.info->displayInfo(), c.info->getLocation(), c.point);
}

MTCaretInfoPtr up(const MTMathListDisplayPtr& root, const Caret& c)
{
    return moveUp(root.get(), *c.info->displayInfo(), c.info->getLocation(), c.point);
}

TEST(CaretUpDown, FractionInTableCellThenRowBelowThenNothing)
{
  for (const NamedMaker& maker : kTreeMakers) {
    SCOPED_TRACE(maker.name);
    BuiltFormula f;
    if (!treeOrSkip(maker, "\\begin{matrix}\\frac{a}{b}&c\\\\d&e\\end{matrix}", f))
        continue;
    Caret numerator = caretAt(f.root, 20);
    ASSERT_EQ(stopText(numerator.info), "line(L,0)@20");

    MTCaretInfoPtr denominator = down(f.root, numerator);
    EXPECT_EQ(stopText(denominator), "line(L,0)@23");

    Caret inDenominator = caretAt(f.root, denominator->getLocation());
    MTCaretInfoPtr below = down(f.root, inDenominator);
    EXPECT_EQ(stopText(below), "line(L,0)@29");

    EXPECT_EQ(down(f.root, caretAt(f.root, below->getLocation())), nullptr);
    // And back up: d -> the fraction's cell, denominator -> numerator.
    EXPECT_EQ(stopText(up(f.root, inDenominator)), "line(L,0)@20");
  }
}

TEST(CaretUpDown, BaseOfSubscriptAtTopLevel)
{
  for (const NamedMaker& maker : kTreeMakers) {
    SCOPED_TRACE(maker.name);
    BuiltFormula f;
    if (!treeOrSkip(maker, "x_{i}", f))
        continue;
    Caret afterBase = caretAt(f.root, 1);
    ASSERT_EQ(stopText(afterBase.info), "line(R,0)@1");
    EXPECT_EQ(up(f.root, afterBase), nullptr);
    // The subscript starts at the base's end: the caret's x lands on its start.
    EXPECT_EQ(stopText(down(f.root, afterBase)), "line(L,0)@3");
    // Up from the subscript, with no superscript and no box above: after
    // the group, not at the base's end where a typed atom would take the
    // subscript over.
    EXPECT_EQ(stopText(up(f.root, caretAt(f.root, 4))), "list1(R)@5");
  }
}

// Repeated Tab from an offset: each step's caret is rebuilt from its offset
// as the editor does after storing it.
std::vector<std::string> tabs(const NamedMaker& maker, const QString& latex, qint64 offset, int count)
{
    BuiltFormula f;
    if (!treeOrSkip(maker, latex, f))
        return {"skipped"};
    std::vector<std::string> out;
    MTCaretInfoPtr caret = caretInfoForLocation(f.root.get(), offset);
    for (int i = 0; i < count && caret; ++i) {
        caret = moveTab(f.root.get(), *caret->displayInfo(), caret->getLocation());
        out.push_back(stopText(caret));
    }
    return out;
}

// Tab `count` times from `offset`: the stops, as stopText gives them.
struct TabCase {
    const char* latex;
    qint64 offset;
    int count;
    std::vector<std::string> stops;
};

TEST(CaretTab, JumpsToTheNextSlot)
{
    const TabCase cases[] = {
        // Numerator -> the filled denominator's start, then after the fraction.
        {"\\frac{a}{b}", 7, 2, {"line(L,0)@9", "frac(R)@11"}},
        // Denominator -> the empty numerator.
        {"\\frac{}{b}", 9, 1, {"line(L,0)@6"}},
        // Cell -> end of its row -> first cell of the next row -> ... -> after
        // the table -> end of the formula.
        {"\\begin{matrix}a&b\\\\c&d\\end{matrix}", 14, 5,
         {"line(R,0)@17", "line(L,0)@19", "line(R,0)@22", "table(R)@34", "list0(R)@34"}},
        {"x+y", 1, 1, {"list0(R)@3"}},
        // Base -> empty superscript -> empty subscript -> back to the still
        // empty superscript: empty slots take turns.
        {"x^{}_{}", 1, 3, {"line(L,0)@3", "line(L,0)@6", "line(L,0)@3"}},
        // Filled scripts: after the script that ends later.
        {"x_{i}^{2}", 3, 1, {"list2(R)@9"}},
        // Radical with a degree: degree -> radicand -> end of radicand -> root end.
        {"\\sqrt[3]{x}", 6, 3, {"line(L,0)@9", "line(R,0)@10", "list0(R)@11"}},
        // Lower limit -> the filled upper limit, after what it holds ->
        // after the operator.
        {"\\sum\\limits_{i=0}^{n}i", 13, 2, {"line(R,0)@20", "largeop(R)@21"}},
    };
    for (const NamedMaker& maker : kTreeMakers) {
        for (const TabCase& c : cases) {
            const std::vector<std::string> got = tabs(maker, QString::fromUtf8(c.latex), c.offset, c.count);
            if (got != std::vector<std::string>{"skipped"}) {
                EXPECT_EQ(got, c.stops) << c.latex << " on the " << maker.name;
            }
        }
    }
}

// An operator's limits, whatever they hold: lower limit -> upper limit
// (after what it holds) -> after the operator, where its body goes; never
// back round the two. The limits set below the operator, or as scripts (an
// integral, a sum in a line).
TEST(CaretTab, GoesThroughBothLimitsToTheBody)
{
    const TabCase cases[] = {
        {"\\sum\\limits_{}^{}", 13, 3, {"line(L,0)@16", "largeop(R)@17", "list0(R)@17"}},
        {"\\sum_{}^{}", 6, 3, {"line(L,0)@9", "largeop(R)@10", "list0(R)@10"}},
        {"\\int_{}^{}", 6, 3, {"line(L,0)@9", "list2(R)@10", "list0(R)@10"}},
        {"\\int_{0}^{}x", 7, 2, {"line(L,0)@10", "list2(R)@11"}},
        {"\\int_{}^{1}x", 6, 2, {"line(R,0)@10", "list2(R)@11"}},
        // Up into the upper limit first: Tab goes on to the body, not back
        // to the empty lower limit.
        {"\\int_{}^{}x", 9, 1, {"list2(R)@10"}},
        {"\\sum\\limits_{}^{}x", 16, 1, {"largeop(R)@17"}},
    };
    const NamedMaker& typeset = kTreeMakers[1];
    for (const TabCase& c : cases)
        EXPECT_EQ(tabs(typeset, QString::fromUtf8(c.latex), c.offset, c.count), c.stops) << c.latex;
}

TEST(CaretNeighbours, LineStepsWithinARun)
{
    BuiltFormula f = buildFormula("x+y");
    auto* line = static_cast<MTCTLineDisplay*>(f.root->subDisplayList().first());
    // Before atom 2 moved left stands before atom 1; from before atom 0 the
    // move leaves the run (to the formula's start).
    EXPECT_EQ(stopText(lastCaretIndex(line, MTDisplayInfo(line->handle(), true, 2), 2)), "line(L,1)@1");
    EXPECT_EQ(stopText(lastCaretIndex(line, MTDisplayInfo(line->handle(), true, 0), 0)), "nil");
    // An info without a valid atom index gives no right move.
    EXPECT_EQ(stopText(nextCaretIndex(line, MTDisplayInfo(line->handle(), true, -1), 0)), "nil");
    EXPECT_EQ(stopText(nextCaretIndex(line, MTDisplayInfo(line->handle(), true, 3), 0)), "nil");
}

} // namespace
