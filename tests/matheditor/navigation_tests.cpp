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
};

class CaretWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CaretWalk, VisitsEveryStopInLatexOrder)
{
    const WalkCase& c = GetParam();
    BuiltFormula f = buildFormula(QString::fromUtf8(c.latex));
    ASSERT_TRUE(f.root);
    EXPECT_EQ(walk(f.root, true), c.right) << c.latex;
    EXPECT_EQ(walk(f.root, false), c.left) << c.latex;
}

INSTANTIATE_TEST_SUITE_P(BuilderTrees, CaretWalk, ::testing::Values(
    WalkCase{"x+y",
             {"list0(L)@0", "line(L,0)@0", "line(L,1)@1", "line(L,2)@2", "line(R,2)@3", "list0(R)@3"},
             {"list0(R)@3", "line(R,2)@3", "line(R,1)@2", "line(R,0)@1", "line(L,0)@0", "list0(L)@0"}},
    // Numerator to denominator to after the fraction; leaving the numerator
    // to the left stops before the fraction.
    WalkCase{"\\frac{ab}{c}",
             {"list0(L)@0", "line(L,0)@6", "line(L,1)@7", "line(R,1)@8", "line(L,0)@10", "line(R,0)@11",
              "frac(R)@12", "list0(R)@12"},
             {"list0(R)@12", "line(R,0)@11", "line(L,0)@10", "line(R,1)@8", "line(R,0)@7", "line(L,0)@6",
              "frac(L)@0", "list0(L)@0"}},
    // After a superscript that ends its list: the superscript list, right.
    WalkCase{"x_{i}^{2}",
             {"list0(L)@0", "line(L,0)@0", "line(R,0)@1", "line(L,0)@3", "line(R,0)@4", "line(L,0)@7",
              "line(R,0)@8", "list2(R)@9", "list0(R)@9"},
             {"list0(R)@9", "line(R,0)@8", "line(L,0)@7", "line(R,0)@4", "line(L,0)@3", "line(R,0)@1",
              "line(L,0)@0", "list0(L)@0"}},
    WalkCase{"\\sqrt[3]{x}",
             {"list0(L)@0", "line(L,0)@6", "line(R,0)@7", "line(L,0)@9", "line(R,0)@10", "list0(R)@11"},
             {"list0(R)@11", "line(R,0)@10", "line(L,0)@9", "line(R,0)@7", "line(L,0)@6", "list0(L)@0"}},
    // Delimiters are passed over, except the stop before the right one when
    // coming out of the run inside.
    WalkCase{"\\left(x\\right)",
             {"list0(L)@0", "line(L,0)@6", "line(R,0)@7", "glyph(L)@7", "list0(R)@14"},
             {"list0(R)@14", "list0(R)@7", "line(R,0)@7", "line(L,0)@6", "list0(L)@0"}},
    // Leaving the lower limit to the left stops before the operator.
    WalkCase{"\\sum\\limits_{i=0}^{n}i",
             {"list0(L)@0", "line(L,0)@13", "line(L,1)@14", "line(L,2)@15", "line(R,2)@16", "line(L,0)@19",
              "line(R,0)@20", "line(L,0)@21", "line(R,0)@22", "list0(R)@22"},
             {"list0(R)@22", "line(R,0)@22", "line(L,0)@21", "largeop(R)@21", "line(R,0)@20", "line(L,0)@19",
              "line(R,2)@16", "line(R,1)@15", "line(R,0)@14", "line(L,0)@13", "largeop(L)@0", "list0(L)@0"}},
    // Moving right passes over the integral sign.
    WalkCase{"\\int x",
             {"list0(L)@0", "line(L,0)@5", "line(R,0)@6", "list0(R)@6"},
             {"list0(R)@6", "line(R,0)@6", "line(L,0)@5", "glyph(R)@4", "glyph(L)@0", "list0(L)@0"}},
    WalkCase{"\\begin{matrix}a&b\\\\c&d\\end{matrix}",
             {"list0(L)@0", "line(L,0)@14", "line(R,0)@15", "line(L,0)@16", "line(R,0)@17", "line(L,0)@19",
              "line(R,0)@20", "line(L,0)@21", "line(R,0)@22", "list0(R)@34"},
             {"list0(R)@34", "line(R,0)@22", "line(L,0)@21", "line(R,0)@20", "line(L,0)@19", "line(R,0)@17",
              "line(L,0)@16", "line(R,0)@15", "line(L,0)@14", "list0(L)@0"}}));

} // namespace
