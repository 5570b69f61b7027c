/*
 * Checks how keywords are found in a text and how overlapping finds are settled, then the range
 * rules that match items share. Most tests pass a small table and a text to match(), which runs
 * PXkeyWordProcess over a fresh library and flattens the result to word, location and length. The
 * last test works on PXMatchItemBase directly, without a table.
 */
#include "AssistFixtures.h"

#include "formulaassist/PXMatchItems.h"
#include "formulaassist/PXkeyWordProcess.h"

#include <gtest/gtest.h>

namespace {

struct KeywordFound {
    QString keyword;
    quint64 location;
    quint64 length;
    bool operator==(const KeywordFound &) const = default;
};

// An absent result and an empty one both come back as an empty vector, so tests using this helper
// cannot tell them apart. The fields are copied out, which lets the result outlive the local
// library and process.
std::vector<KeywordFound> match(PXKeyWordItemList table, const QString &text)
{
    PXAssociateLibrary lib;
    lib.setKeyWordItems(table);
    PXkeyWordProcess process(&lib);
    std::vector<KeywordFound> out;
    const auto items = process.processKeyWord(text);
    if (!items)
        return out;
    for (const auto &i : *items)
        out.push_back({i->keyWordString(), i->range().location, i->range().length});
    return out;
}

} // namespace

TEST(KeywordMatching, OverlapsAreResolvedByStartThenLength)
{
    using V = std::vector<KeywordFound>;
    // Both words start at 0, so length decides and the four letters of "sinh" beat the three of
    // "sin". The swapped table shows that row order plays no part.
    EXPECT_EQ(match(fixtures::keywords({{"sin", "Trigonometry"}, {"sinh", "Trigonometry"}}), QStringLiteral("sinh")),
              (V{{"sinh", 0, 4}}));
    EXPECT_EQ(match(fixtures::keywords({{"sinh", "Trigonometry"}, {"sin", "Trigonometry"}}), QStringLiteral("sinh")),
              (V{{"sinh", 0, 4}}));
    // "si" covers 0 to 1 and "in" covers 1 to 2, so they share index 1. Their lengths are equal
    // and the earlier start wins in either table order.
    EXPECT_EQ(match(fixtures::keywords({{"in", "None"}, {"si", "None"}}), QStringLiteral("sin")), (V{{"si", 0, 2}}));
    EXPECT_EQ(match(fixtures::keywords({{"si", "None"}, {"in", "None"}}), QStringLiteral("sin")), (V{{"si", 0, 2}}));
    // Case-insensitive, returned in table case; dollar signs are literal.
    EXPECT_EQ(match(fixtures::keywords({{"sin", "Trigonometry"}}), QStringLiteral("xSINy")), (V{{"sin", 1, 3}}));
    EXPECT_EQ(match(fixtures::keywords({{"$$StructBox$$", "BoxType"}}), QStringLiteral("$$StructBox$$/")),
              (V{{"$$StructBox$$", 0, 13}}));
    // Results are sorted by location; every occurrence is found.
    EXPECT_EQ(match(fixtures::keywords({{"cos", "Trigonometry"}, {"sin", "Trigonometry"}}),
                    QStringLiteral("sinxcosx")),
              (V{{"sin", 0, 3}, {"cos", 4, 3}}));
    EXPECT_TRUE(match(fixtures::keywords({{"sin", "Trigonometry"}}), QString()).empty());
}

TEST(KeywordMatching, LaterOfTwoEqualKeywordsStays)
{
    auto table = fixtures::keywords({{"lg", "Logarithm"}, {"lg", "None"}});
    PXAssociateLibrary lib;
    lib.setKeyWordItems(table);
    PXkeyWordProcess process(&lib);
    const auto items = process.processKeyWord(QStringLiteral("lgx"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1);
    // Both rows give the same word and range, so the strings could not show which one stayed.
    // Comparing the table item itself does.
    EXPECT_EQ(items->first()->keyItem(), table.at(1));
    EXPECT_EQ(process.srcText(), QStringLiteral("lgx"));
}

TEST(KeywordMatching, NewMatchIsComparedWithFirstOverlapOnly)
{
    // "ab" and "cd" are found first; "bc" overlaps both, loses to "ab", and
    // "cd" stays. "abc" beats "ab", and "cd" stays although it overlaps "abc".
    using V = std::vector<KeywordFound>;
    EXPECT_EQ(match(fixtures::keywords({{"ab", "None"}, {"cd", "None"}, {"bc", "None"}}), QStringLiteral("abcd")),
              (V{{"ab", 0, 2}, {"cd", 2, 2}}));
    // Ranges in a result may thus share characters: (0,3) and (2,2) both cover index 2. Code that
    // uses the matches cannot assume they are disjoint.
    EXPECT_EQ(match(fixtures::keywords({{"ab", "None"}, {"cd", "None"}, {"abc", "None"}}), QStringLiteral("abcd")),
              (V{{"abc", 0, 3}, {"cd", 2, 2}}));
    // A keyword that can match the empty string adds nothing, and does not
    // push out real matches.
    EXPECT_EQ(match(fixtures::keywords({{"x*", "None"}, {"sin", "Trigonometry"}}), QStringLiteral("sin")),
              (V{{"sin", 0, 3}}));
}

TEST(MatchItems, RangeRuleAndRelations)
{
    PXMatchItemBase item;
    item.setRange(PXRange(2, 150));
    // With no source text the length is capped at 100. Once a text is set, the cap is its full
    // length, 40 here, and not the 38 characters left after location 2.
    EXPECT_EQ(item.range(), PXRange(2, 100));
    item.setSourceText(QString(40, QLatin1Char('x')));
    item.setRange(PXRange(2, 150));
    EXPECT_EQ(item.range(), PXRange(2, 40));

    // The codes read from the first range's side: 1 disjoint, touching ends included; 2 the first
    // contains the second; 3 it lies inside the second; 4 partial overlap; 5 equal. Swapping the
    // arguments therefore exchanges 2 and 3 and leaves the others alone.
    const struct {
        PXRange first, second;
        int relation;
    } cases[] = {
        {{0, 3}, {3, 2}, 1}, {{3, 2}, {0, 3}, 1}, {{0, 5}, {1, 2}, 2}, {{0, 5}, {0, 3}, 2}, {{0, 5}, {2, 3}, 2},
        {{1, 2}, {0, 5}, 3}, {{0, 3}, {0, 5}, 3}, {{2, 3}, {0, 5}, 3}, {{0, 3}, {2, 3}, 4}, {{2, 3}, {0, 3}, 4},
        {{4, 2}, {4, 2}, 5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PXMatchItemBase::getRangeRelation(c.first, c.second), c.relation)
            << c.first.location << "," << c.first.length << " vs " << c.second.location << "," << c.second.length;
    }

    auto parent = std::make_shared<PXMatchItemBase>();
    parent->setSourceText(QStringLiteral("parent"));
    auto child = std::make_shared<PXMatchItemBase>();
    parent->addSubMatchItem(child);
    // Adding the same child again must not list it twice. Adding also sets the child's parent link
    // and hands it the parent's source text.
    parent->addSubMatchItem(child);
    EXPECT_EQ(parent->subMatchItems().size(), 1);
    EXPECT_EQ(child->parentMatchItem(), parent);
    EXPECT_EQ(child->sourceText(), QStringLiteral("parent"));
    const auto copy = child->matchItemBase();
    EXPECT_EQ(copy->parentMatchItem(), parent);
    // The child never received LaTeX, so its copy reports the unset, null state and not just an
    // empty string.
    EXPECT_TRUE(copy->latex().isNull());
}
