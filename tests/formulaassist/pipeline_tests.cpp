/*
 * Checks PXAssociateManager from the ranking of candidates up to a full run over a typed word.
 * Items that overlap form a group of alternatives, a solution takes one item from each group, and
 * solutions are ordered by recommend value, then largest type, then sum. The ranking tests call
 * those static steps with hand-made items. The pipeline tests go through associatextNew and
 * itemAdjoin with fixture tables, where special items are joined and rewritten by regular
 * expression rules.
 */
#include "AssistFixtures.h"

#include "formulaassist/PXAssociateManager.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

// The ten-character source text leaves room for the ranges used in these tests, which end at 7 at
// the latest, so the length cap of the item does not alter them.
PXMatchItemPtr typed(qint64 type, PXRange range = PXRange(0, 1), const char *latex = "x")
{
    auto item = PXSpecialmatchItem::specialMatchItem(QString::fromUtf8(latex), range, QStringLiteral("0123456789"));
    item->setSpecialTypeNum(type);
    return item;
}

PXMatchItemList ofTypes(std::initializer_list<qint64> types)
{
    PXMatchItemList out;
    for (qint64 t : types)
        out.append(typed(t));
    return out;
}

// A failed run and a run without candidates both become an empty list here. Tests for which the
// difference matters look at the optional itself.
QStringList latexOf(const std::optional<QList<QVariantMap>> &records)
{
    QStringList out;
    if (records) {
        for (const auto &r : *records)
            out.append(r.value(QStringLiteral("latex")).toString());
    }
    return out;
}

} // namespace

TEST(SolutionRanking, RankingValues)
{
    // The three values are recommend value, largest type and sum. In these rows a nonzero type
    // adds 1 to the recommend value when it occurs once, 4 when twice and 8 when three times,
    // while zeros add nothing. So {8, 4, 8, 4} gives 4 + 4 = 8 with maximum 8 and sum 24, and {32,
    // 32, 128} gives 4 + 1 = 5.
    const struct {
        std::initializer_list<qint64> types;
        QList<qint64> values;
    } cases[] = {
        {{32, 32, 128}, {5, 32, 192}}, {{0, 32}, {1, 32, 32}}, {{4, 4, 4}, {8, 4, 12}},
        {{3, 5, 5}, {5, 5, 13}},       {{}, {0, 0, 0}},        {{0, 0}, {0, 0, 0}},
        {{8, 4, 8, 4}, {8, 8, 24}},    {{1, 4, 16}, {3, 16, 21}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PXAssociateManager::getRecommendValue(ofTypes(c.types)), c.values);
}

TEST(SolutionRanking, OrderIsRecommendThenMaxTypeThenSumAndTopFiveKept)
{
    // Solutions by the classes of their items, in generation order.
    const std::vector<std::vector<qint64>> generated{
        {32, 32, 128}, // recommend 5, max 32, sum 192
        {4, 4, 4},     // 8, 4, 12: the higher recommend value wins whatever the sums
        {8, 1},        // 2, 8, 9
        {8, 4},        // 2, 8, 12: same recommend and max type, larger sum
        {64},          // 1, 64, 64
        {3, 5, 5},     // 5, 5, 13
    };
    PXSolutionList solutions;
    for (qsizetype i = 0; i < qsizetype(generated.size()); ++i) {
        PXAssociateSolution s;
        // The LaTeX of an item is the index of its solution, so the order list further down can be
        // read as positions in the generated table.
        for (qint64 t : generated[size_t(i)])
            s.mutableSolution().append(typed(t, PXRange(0, 1), std::to_string(i).c_str()));
        const QList<qint64> v = PXAssociateManager::getRecommendValue(s.solution());
        s.setRecommendValue(v[0]);
        s.setMaxType(v[1]);
        s.setSumValue(v[2]);
        solutions.append(s);
    }
    // The least significant key is sorted first, and each later sort must be stable to keep the
    // earlier order among ties. Solutions 0 and 5 both have recommend value 5 and are split by
    // largest type, 32 against 5. Solutions 3 and 2 tie on that as well and are split by sum, 12
    // against 9.
    PXAssociateManager::solitionsSortWithSumValue(solutions);
    PXAssociateManager::solitionsSortWithMaxType(solutions);
    PXAssociateManager::solitionsSortWithRecommendValue(solutions);
    QStringList order;
    for (const auto &s : solutions)
        order.append(s.solution().first()->latex());
    EXPECT_EQ(order, (QStringList{"1", "0", "5", "3", "2", "4"}));

    // Six equal solutions: the first five in generation order.
    PXGroupList groups{{typed(4, {0, 1}, "a"), typed(4, {0, 1}, "b"), typed(4, {0, 1}, "c"), typed(4, {0, 1}, "d"),
                        typed(4, {0, 1}, "e"), typed(4, {0, 1}, "f")}};
    // One group with six alternatives gives six solutions of one item each. With equal scores,
    // generation order decides who falls out, so "f" is the one dropped.
    const PXSolutionList best = PXAssociateManager::bestSolutions(groups, 5);
    QStringList kept;
    for (const auto &s : best)
        kept.append(s.solution().first()->latex());
    EXPECT_EQ(kept, (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(SolutionRanking, CombinationsVaryTheLastGroupFastest)
{
    const PXGroupList groups{{typed(0, {0, 1}, "a1"), typed(0, {0, 1}, "a2")},
                             {typed(0, {1, 1}, "b1"), typed(0, {1, 1}, "b2"), typed(0, {1, 1}, "b3")}};
    QStringList order;
    for (const auto &s : PXAssociateManager::combineGroups(groups))
        order.append(s.solution().at(0)->latex() + s.solution().at(1)->latex());
    EXPECT_EQ(order, (QStringList{"a1b1", "a1b2", "a1b3", "a2b1", "a2b2", "a2b3"}));
    // The second argument is the index of the last group counted: up to index 1 the product is 2 *
    // 3 = 6, and -1 counts no group, which leaves the empty product 1.
    EXPECT_EQ(PXAssociateManager::combinNum(groups, 1), 6);
    EXPECT_EQ(PXAssociateManager::combinNum(groups, -1), 1);
    // A solution needs an item from each group, so a single empty group leaves none.
    EXPECT_TRUE(PXAssociateManager::combineGroups({{typed(0)}, {}}).isEmpty());
}

TEST(SolutionRanking, GroupingOfOverlappingItems)
{
    PXMatchGroupManage manage;
    // A covers 0 to 2 and C covers 3 to 4, so they do not overlap each other. They share a group
    // because B covers both, and B moves to its head although A was given first.
    const auto a = typed(0, {0, 3}, "A"), b = typed(0, {0, 5}, "B"), c = typed(0, {3, 2}, "C");
    const auto groups = manage.getGroups(PXMatchItemList{a, b, c});
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1);
    EXPECT_EQ(groups->first(), (PXMatchItemList{b, a, c}));

    // Equal ranges go right after the head; disjoint items get their own group.
    const auto d = typed(0, {0, 5}, "D"), e = typed(0, {6, 1}, "E");
    const auto more = manage.getGroups(PXMatchItemList{b, d, e});
    ASSERT_TRUE(more);
    EXPECT_EQ(*more, (PXGroupList{{b, d}, {e}}));

    // An absent input stays absent, while an empty list gives an empty list of groups.
    EXPECT_FALSE(manage.getGroups(std::nullopt));
    EXPECT_TRUE(manage.getGroups(PXMatchItemList{})->isEmpty());
}

// Compares bestSolutions with the plain enumeration on random input, so a change to the faster
// method can be checked against the simple one. At most seven groups of four give 4^7 = 16384
// combinations, which keeps the enumeration affordable.
TEST(SolutionRanking, BestSolutionsEqualFullEnumeration)
{
    // The fixed seed makes each run draw the same rounds, so a failing round number can be
    // reproduced.
    QRandomGenerator random(20261214);
    const qint64 classes[] = {0, 0, 1, 4, 8, 16, 32, 64, 128};
    int fastPaths = 0;
    for (int round = 0; round < 300; ++round) {
        PXGroupList groups;
        const int groupCount = 1 + int(random.bounded(7));
        for (int g = 0; g < groupCount; ++g) {
            PXMatchItemList group;
            const int size = 1 + int(random.bounded(4));
            // Items of one group share location g, which makes them alternatives for the same
            // place; the groups follow one another along the text.
            for (int i = 0; i < size; ++i)
                group.append(typed(classes[random.bounded(int(std::size(classes)))], PXRange(quint64(g), 1)));
            groups.append(group);
        }
        qint64 total = 1;
        for (const auto &g : groups)
            total *= g.size();
        // Counts the rounds with more than 256 combinations, which the closing check takes as uses
        // of the profile walk. If bestSolutions changes method at another size, this number has to
        // follow.
        fastPaths += total > 256;
        // The count can exceed the number of solutions, for instance 10 asked of a single group of
        // two. Both methods must then return the same shorter list, so sizes are compared first.
        const qsizetype count = 1 + qsizetype(random.bounded(10));
        const PXSolutionList fast = PXAssociateManager::bestSolutions(groups, count);
        const PXSolutionList literal = PXAssociateManager::bestSolutionsByEnumeration(groups, count);
        ASSERT_EQ(fast.size(), literal.size()) << "round " << round;
        for (qsizetype i = 0; i < fast.size(); ++i) {
            // The items themselves are compared, not just the scores, so ties must also fall the
            // same way in both methods.
            ASSERT_EQ(fast[i].solution(), literal[i].solution()) << "round " << round << " rank " << i;
            ASSERT_EQ(fast[i].recommendValue(), literal[i].recommendValue());
            ASSERT_EQ(fast[i].maxType(), literal[i].maxType());
            ASSERT_EQ(fast[i].sumValue(), literal[i].sumValue());
        }
    }
    EXPECT_GT(fastPaths, 20); // the profile walk was exercised
}

// Covers the routes a word can take. For "sinx2" the three readings form one group, and single
// items of types 64, 16 and 8 all have recommend value 1, so the largest type puts "{sin}^{2}x"
// first. "3/4+" gives nothing because the fraction ends before the plus sign.
TEST(Pipeline, RunsWordsThroughEverySteps)
{
    auto lib = fixtures::specialWordTables();
    // A rule consists of a pattern, a template with empty slots and the token index for each slot.
    // With {0, 1}, "x/y" puts token 0, "x", into the first slot and token 1, "y", into the second.
    lib->setAssociationItems(fixtures::rules({{"[a-z0-9]+/[a-z0-9]+", {"\\frac{ }{ }"}, {0, 1}}}));
    PXAssociateManager manager(lib.get());

    // Items of one place are alternatives, ranked by class.
    EXPECT_EQ(latexOf(manager.associatextNew(QStringLiteral("sinx2"), false)),
              (QStringList{"{sin}^{2}x", "{sin}x_{2}", "{sin}x^{2}"}));
    // Letters alone join into a fraction through the rules.
    EXPECT_EQ(latexOf(manager.associatextNew(QStringLiteral("x/y"), false)), (QStringList{"\\frac{x}{y}"}));
    // No special item at all: the rules alone.
    EXPECT_EQ(latexOf(manager.associatextNew(QStringLiteral("3/4"), false)), (QStringList{"\\frac{3}{4}"}));
    // Candidates that stop before the end of the word are dropped.
    EXPECT_EQ(latexOf(manager.associatextNew(QStringLiteral("3/4+"), false)), QStringList{});
    // An empty word gives an empty list, not a failure.
    const auto empty = manager.associatextNew(QString(), false);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());

    const auto records = manager.associatextNew(QStringLiteral("y+sinx"), false);
    ASSERT_TRUE(records);
    ASSERT_FALSE(records->isEmpty());
    EXPECT_EQ(records->first().value(QStringLiteral("latex")).toString(), QStringLiteral("{sin}x"));
    // Location and length tell the caller which part of the typed text the LaTeX stands for:
    // "sinx" begins at index 2 of "y+sinx" and has four characters.
    EXPECT_EQ(records->first().value(QStringLiteral("itemLocation")).toULongLong(), 2u);
    EXPECT_EQ(records->first().value(QStringLiteral("itemLength")).toULongLong(), 4u);
}

TEST(Pipeline, CorrectedRangeOfAStandardisedWordCoversTheTypedWord)
{
    auto lib = fixtures::specialWordTables();
    PXOrderedStringMap special;
    special.insert(QStringLiteral("alpha"), QStringLiteral("alpha"));
    lib->setSpecialItems(special);
    lib->setGreekAlphabet({{QStringLiteral("alpha"), QStringLiteral("α")}});
    PXAssociateManager manager(lib.get());
    const auto records = manager.associatextNew(QStringLiteral("sinalpha"), false);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->first().value(QStringLiteral("latex")).toString(), QStringLiteral("{sin}α"));
    EXPECT_EQ(records->first().value(QStringLiteral("itemLocation")).toULongLong(), 0u);
    // Inside the run the word is "sinα" and the item covers four characters. The range reported
    // must be mapped back to the typed word: 4 - 1 + 5 = 8, since one letter stands for the five
    // of "alpha".
    EXPECT_EQ(records->first().value(QStringLiteral("itemLength")).toULongLong(), 8u);
}

TEST(Pipeline, FailureInsideTheRunGivesNoResult)
{
    // A rule whose location does not index its tokens leaves its item
    // without LaTeX; such a candidate fails the run.
    auto lib = fixtures::specialWordTables();
    // "3/4" has two tokens, so index 5 points past them. The same pattern with {0, 1} works in the
    // test above.
    lib->setAssociationItems(fixtures::rules({{"[0-9]+/[0-9]+", {"\\frac{ }{ }"}, {0, 5}}}));
    PXAssociateManager manager(lib.get());
    // The result is absent here, unlike the empty list that an empty word gives.
    EXPECT_FALSE(manager.associatextNew(QStringLiteral("3/4"), false));
}

TEST(Pipeline, JoinMergesAdjacentItemsAndRestartsAfterAGap)
{
    PXAssociateLibrary lib;
    PXAssociateManager manager(&lib);
    const QString text = QStringLiteral("ab..cd+ef");
    auto item = [&text](const char *latex, PXRange r) {
        return PXMatchItemList{PXSpecialmatchItem::specialMatchItem(QString::fromUtf8(latex), r, text)};
    };
    // Groups of one: a single combination, joined in location order.
    PXMatchItemList items = item("A", {0, 2}) + item("C", {4, 2}) + item("E", {7, 2});
    const PXMatchItemList joined = manager.itemAdjoin(items, text, std::nullopt, 0);
    ASSERT_EQ(joined.size(), 1);
    // C ends at 6 and E starts at 7, with the plus sign between them. What was joined before the
    // gap is not in the result; the part that reaches the end of the text is.
    EXPECT_EQ(joined.first()->latex(), QStringLiteral("E"));
    EXPECT_EQ(joined.first()->range(), PXRange(7, 2));

    const QString dots = QStringLiteral("ab..cdef");
    PXMatchItemList adjacent{PXSpecialmatchItem::specialMatchItem(QStringLiteral("A"), {0, 2}, dots),
                             PXSpecialmatchItem::specialMatchItem(QStringLiteral("C"), {4, 2}, dots),
                             PXSpecialmatchItem::specialMatchItem(QStringLiteral("E"), {6, 2}, dots)};
    const PXMatchItemList merged = manager.itemAdjoin(adjacent, dots, std::nullopt, 0);
    ASSERT_EQ(merged.size(), 1);
    // The two dots lie under no item and are copied into the LaTeX as typed. The joined range
    // spans the items and the dots: 2 + 2 + 2 + 2 = 8.
    EXPECT_EQ(merged.first()->latex(), QStringLiteral("A..CE"));
    EXPECT_EQ(merged.first()->range(), PXRange(0, 8));
}

TEST(Pipeline, RulesThatStopMakingProgressEndTheRun)
{
    // "a+" matches the masked items again and again; the run still ends.
    auto lib = fixtures::specialWordTables();
    // The typed word below has no "a", so the pattern can match only the characters that stand in
    // for items already found. Its template puts the one token back in braces, which gives the
    // rules nothing new to work on.
    lib->setAssociationItems(fixtures::rules({{"a+", {"{ }"}, {0}}}));
    PXAssociateManager manager(lib.get());
    const auto records = manager.associatextNew(QStringLiteral("x+y"), false);
    ASSERT_TRUE(records);
    EXPECT_FALSE(records->isEmpty());
}

TEST(Pipeline, JoinWalksAtMostTheCombinationLimit)
{
    // Thirteen places with two alternatives each: 8192 combinations.
    PXAssociateLibrary lib;
    PXAssociateManager manager(&lib);
    const QString text(13, QLatin1Char('x'));
    PXMatchItemList items;
    for (quint64 i = 0; i < 13; ++i) {
        // Both items have the same range, so they become alternatives for one place, "p" before
        // "q".
        items.append(PXSpecialmatchItem::specialMatchItem(QStringLiteral("p"), PXRange(i, 1), text));
        items.append(PXSpecialmatchItem::specialMatchItem(QStringLiteral("q"), PXRange(i, 1), text));
    }
    const PXMatchItemList joined = manager.itemAdjoin(items, text, std::nullopt, 0);
    // The limit has to stay below the 8192 combinations offered here. If it is raised past that,
    // this test needs more places, or the join ends by itself and the count no longer equals the
    // limit.
    EXPECT_EQ(joined.size(), PXAssociateManager::kJoinCombinationLimit);
    EXPECT_EQ(manager.lastRunJoinCombinations(), PXAssociateManager::kJoinCombinationLimit);
    EXPECT_EQ(joined.first()->latex(), QStringLiteral("ppppppppppppp"));
    // The last place varies first, as in combineGroups. A cut-off join therefore keeps the
    // combinations that hold on to the first alternatives of the earlier places.
    EXPECT_EQ(joined.at(1)->latex(), QStringLiteral("ppppppppppppq"));
}

TEST(Pipeline, StepsAreLogged)
{
    auto lib = fixtures::specialWordTables();
    lib->setAssociationItems(fixtures::rules({{"[a-z0-9]+/[a-z0-9]+", {"\\frac{ }{ }"}, {0, 1}}}));
    PXAssociateManager manager(lib.get());
    QStringList log;
    PXAssist::setLogSink([&log](const QString &line) { log.append(line); });
    manager.associatextNew(QStringLiteral("3/4"), false);
    // The copy has to be taken before the list is cleared for the second word.
    const QStringList alone = log;
    log.clear();
    manager.associatextNew(QStringLiteral("x/y"), false);
    // The sink refers to the local list, so it is removed before the checks. A failing assertion
    // returns early and would otherwise leave the sink pointing at a list that is gone.
    PXAssist::setLogSink({});

    // "3/4" has no special item, so the run goes straight to the rules and logs no join. "x/y"
    // starts with the join instead.
    EXPECT_EQ(alone, (QStringList{"associatextNewStart:3/4", "getmatchedItemFromTextStart:3/4",
                                  "getmatchedItemFromTextFinish:3/4", "associatextNewFinish:3/4"}));
    // The lines between the start and the finish are not pinned, so the number of join rounds may
    // change without breaking this test.
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.first(), QStringLiteral("associatextNewStart:x/y"));
    EXPECT_EQ(log.at(1), QStringLiteral("itemAdjoinStart:x/y"));
    EXPECT_TRUE(log.contains(QStringLiteral("itemAdjoinFinish:x/y")));
    EXPECT_EQ(log.last(), QStringLiteral("associatextNewFinish:x/y"));
}
