// Reading and typesetting a formula take work in proportion to its length:
// per character, what is asked of the allocator (calls and bytes) is no more
// for a formula of 16,000 characters than for one of 1,000, whatever the
// construction repeated; and a formula typeset again, as every edit does,
// takes its blocks from those the last one gave back instead of fresh memory
// the system must map page by page. Times are measured in bench/math.
#include "HeapCount.h"

#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTNodePool.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

namespace {

struct Kind {
    const char* name;
    QString unit;
    QString open;
    QString close;
};

const Kind kKinds[] = {
    {"scripts", QStringLiteral("a_{i}+b^{2}-"), QString(), QStringLiteral("a")},
    {"fractions", QStringLiteral("\\frac{a}{b}+"), QString(), QStringLiteral("a")},
    {"one run of symbols", QStringLiteral("\\alpha\\cdot\\beta\\leq "), QString(), QString()},
    {"matrix cells", QStringLiteral("a&b\\\\"), QStringLiteral("\\begin{matrix}"), QStringLiteral("c&d\\end{matrix}")},
    {"stacked superscripts", QStringLiteral("x^"), QString(), QStringLiteral("x")},
};

QString formula(const Kind& kind, qsizetype length)
{
    const qsizetype units = (length - kind.open.size() - kind.close.size()) / kind.unit.size();
    return kind.open + kind.unit.repeated(units) + kind.close;
}

struct Typeset {
    MTMathListPtr list;
    MTMathListDisplayPtr tree;
};

Typeset parseAndTypeset(const QString& latex)
{
    qint64 location = 0;
    Typeset made;
    made.list = MTMathListBuilder::buildFromString(latex, location, nullptr);
    MTMathListBuilder::buildingStringClear();
    if (made.list)
        made.tree = MTTypesetter::createLineForMathList(made.list, MTFontManager::fontManager()->defaultFont(), 0);
    return made;
}

struct PerCharacter {
    double calls = 0;
    double bytes = 0;
};

// What one parse and typesetting of `latex` asks of the allocator, per
// character, once a first one has filled the kept blocks.
PerCharacter heapPerCharacter(const QString& latex)
{
    parseAndTypeset(latex);
    const heapcount::Totals before = heapcount::totals();
    const Typeset made = parseAndTypeset(latex);
    const heapcount::Totals after = heapcount::totals();
    EXPECT_TRUE(made.tree) << latex.left(40).toStdString();
    const double n = double(latex.size());
    return {double(after.calls - before.calls) / n, double(after.bytes - before.bytes) / n};
}

} // namespace

TEST(FormulaLength, TheHeapAFormulaAsksForPerCharacterDoesNotGrowWithItsLength)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const PerCharacter shorter = heapPerCharacter(formula(kind, 1000));
        const PerCharacter longer = heapPerCharacter(formula(kind, 16000));
        EXPECT_LE(longer.calls, 1.25 * shorter.calls) << shorter.calls << " calls a character at 1,000";
        EXPECT_LE(longer.bytes, 1.5 * shorter.bytes) << shorter.bytes << " bytes a character at 1,000";
    }
}

TEST(FormulaLength, AFormulaTypesetAgainWhileEditedTakesTheBlocksTheLastOneGaveBack)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // The longest formula a node holds, typeset again as an edit does:
        // the new list and tree are made while the old ones are still shown.
        const QString latex = formula(kind, 4000);
        Typeset shown = parseAndTypeset(latex);
        shown = parseAndTypeset(latex);
        const size_t before = MTBlockChain::blocksFromAllocator();
        for (int edit = 0; edit < 3; ++edit)
            shown = parseAndTypeset(latex);
        ASSERT_TRUE(shown.tree);
        EXPECT_EQ(MTBlockChain::blocksFromAllocator(), before);
    }
}

TEST(FormulaLength, WhatALongFormulaLeftKeptGoesAsShortOnesFollow)
{
    parseAndTypeset(formula(kKinds[4], 4000));
    const size_t afterLong = MTBlockChain::keptBlocks();
    EXPECT_GT(afterLong, 1000u);
    for (int i = 0; i < 500; ++i)
        parseAndTypeset(QStringLiteral("\\frac{a+b}{c}+x^{2}"));
    EXPECT_LE(MTBlockChain::keptBlocks(), 64u);
}
