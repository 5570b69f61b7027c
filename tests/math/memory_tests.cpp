// Where the objects of one formula live: the atoms and lists of a parse and
// of a finalized copy share blocks of memory, the displays of a tree are laid
// out in its arena. Kept parts must stay whole after the rest has gone,
// whichever thread lets go of them last, and trees larger than a block must
// come out as the same trees.
#include "math/MTFontManager.h"
#include "math/MTMathListBuilder.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

MTMathListPtr memoryParse(const QString& latex)
{
    qint64 location = 0;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, nullptr);
    MTMathListBuilder::buildingStringClear();
    EXPECT_TRUE(list) << latex.toStdString();
    return list;
}

MTMathListDisplayPtr typeset(const MTMathListPtr& list)
{
    return MTTypesetter::createLineForMathList(list, MTFontManager::fontManager()->defaultFont(), 1);
}

const MTCTLineDisplay* firstRun(const MTDisplay* display)
{
    if (display->kind() == MTDisplayKind::CTLine)
        return static_cast<const MTCTLineDisplay*>(display);
    for (const MTDisplay* child : display->allChildren())
        if (const MTCTLineDisplay* run = firstRun(child))
            return run;
    return nullptr;
}

// The tree as text: kinds, geometry and ranges of every display.
void describe(const MTDisplay* display, QString& out)
{
    out += QStringLiteral("%1(%2,%3 %4x%5+%6 [%7,%8]")
               .arg(display->className())
               .arg(display->position().x())
               .arg(display->position().y())
               .arg(display->width())
               .arg(display->ascent())
               .arg(display->descent())
               .arg(display->range().location)
               .arg(display->range().length);
    for (const MTDisplay* child : display->allChildren())
        describe(child, out);
    out += QLatin1Char(')');
}

} // namespace

TEST(FormulaMemory, KeptAtomsOutliveTheirListsAndTreesOnAnyThread)
{
    const QString latex = QStringLiteral("\\frac{a^{2}}{b}+\\sqrt{xy}-c_{1}");
    MTMathListPtr list = memoryParse(latex);
    ASSERT_TRUE(list);
    MTMathListDisplayPtr tree = typeset(list);
    ASSERT_TRUE(tree);

    // An atom of the parse, one of a nested list of the parse, and one of
    // the finalized copy the tree's first run shows.
    const MTMathAtomPtr parsed = list->atoms().last();
    const MTMathAtomPtr nested = list->atoms().last()->subScript()->atoms().first();
    const MTCTLineDisplay* run = firstRun(tree.get());
    ASSERT_TRUE(run);
    ASSERT_FALSE(run->atoms().isEmpty());
    MTMathAtomPtr finalized = run->atoms().first();
    const QString finalizedNucleus = finalized->nucleus();
    const QString finalizedSpan = finalized->source().rangeString();

    list.reset();
    tree.reset();

    EXPECT_EQ(parsed->nucleus(), QStringLiteral("c"));
    EXPECT_EQ(parsed->source().rangeString(), QStringLiteral("c"));
    EXPECT_EQ(nested->nucleus(), QStringLiteral("1"));
    EXPECT_EQ(finalized->nucleus(), finalizedNucleus);
    EXPECT_EQ(finalized->source().rangeString(), finalizedSpan);
    EXPECT_EQ(finalized->source().source(), std::optional<QString>(latex));

    // The last holder lets go on another thread; then this thread goes on
    // parsing and typesetting with the blocks it keeps.
    std::thread([kept = std::move(finalized)]() mutable { kept.reset(); }).join();
    for (int i = 0; i < 3; ++i) {
        const MTMathListDisplayPtr again = typeset(memoryParse(latex));
        ASSERT_TRUE(again);
        EXPECT_EQ(firstRun(again.get())->atoms().first()->nucleus(), finalizedNucleus);
    }
}

TEST(FormulaMemory, LargeFormulasComeOutAsRepeatsOfTheirParts)
{
    // Many parts fill several blocks of atoms, lists and displays; every
    // repeat of a part must come out like the first, shifted along.
    const QString part = QStringLiteral("\\frac{x_{1}^{2}}{\\sqrt{y}}+");
    QString one;
    describe(typeset(memoryParse(part + QStringLiteral("z"))).get(), one);
    for (const int count : {40, 300}) {
        const MTMathListDisplayPtr tree = typeset(memoryParse(part.repeated(count) + QStringLiteral("z")));
        ASSERT_TRUE(tree);
        QList<const MTDisplay*> fractions;
        for (const MTDisplay* child : tree->allChildren())
            if (child->kind() == MTDisplayKind::Fraction)
                fractions.append(child);
        ASSERT_EQ(fractions.size(), count);
        const double step = fractions.at(1)->position().x() - fractions.at(0)->position().x();
        EXPECT_GT(step, 0);
        for (int i = 1; i < count; ++i) {
            const MTDisplay* fraction = fractions.at(i);
            // Positions are rounded up to whole points: steps differ by one at most.
            EXPECT_NEAR(fraction->position().x() - fractions.at(i - 1)->position().x(), step, 1.0) << i;
            EXPECT_EQ(fraction->width(), fractions.at(0)->width()) << i;
            EXPECT_EQ(fraction->ascent(), fractions.at(0)->ascent()) << i;
            EXPECT_EQ(fraction->descent(), fractions.at(0)->descent()) << i;
            EXPECT_EQ(fraction->allChildren().size(), fractions.at(0)->allChildren().size()) << i;
        }
    }
    QString again;
    describe(typeset(memoryParse(part + QStringLiteral("z"))).get(), again);
    EXPECT_EQ(again, one);
}
