/*
 * Checks how PXNodeIndex compares its total, left and right positions, where a negative position
 * in the argument matches anything, and that a copy shares no state with its source.
 */
#include "model/PXNodeIndex.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    PXNodeIndex mine;
    PXNodeIndex other;
    bool matches;
};

TEST(PXNodeIndex, MatchTreatsTheOthersNegativePositionsAsWildcards)
{
    // With {5, 2, -1} against {5, -1, -1} the totals agree and the other's left is skipped, so it
    // matches. Swapped, the other asks for left 2 and finds -1, so it fails.
    const MatchCase cases[] = {
        {{5, 2, -1}, {5, -1, -1}, true},
        {{5, -1, -1}, {5, 2, -1}, false},   // not symmetric
        {{4, -1, -1}, {5, -1, -1}, false},
        {{4, 0, 7}, {-1, -1, -1}, true},
        {{4, 0, 7}, {4, 0, 7}, true},
        {{4, 0, 7}, {4, 0, 6}, false},      // the right position decides last
        {{4, 0, 7}, {4, 1, 7}, false},
    };
    for (const MatchCase &c : cases) {
        EXPECT_EQ(c.mine.isEqualToIndex(c.other), c.matches)
            << c.mine.totalIndex() << "," << c.mine.leftIndex() << "," << c.mine.rightIndex() << " vs "
            << c.other.totalIndex() << "," << c.other.leftIndex() << "," << c.other.rightIndex();
    }
}

TEST(PXNodeIndex, AbsentOtherNeverMatches)
{
    const PXNodeIndex index = PXNodeIndex::nodeIndexWithTotalIndex(-1, -1, -1);
    // An index of three negatives matches any index, so only the null check can give false here.
    EXPECT_FALSE(index.isEqualToIndex(nullptr));
    EXPECT_TRUE(index.isEqualToIndex(&index));
}

TEST(PXNodeIndex, CopyIsIndependentOfItsSource)
{
    const PXNodeIndex source = PXNodeIndex::nodeIndexWithTotalIndex(3, 1, -1);
    PXNodeIndex copy = source.copy();
    EXPECT_TRUE(copy.isEqualToIndex(source));
    EXPECT_TRUE(source.isEqualToIndex(copy));
    copy.setTotalIndex(9);
    copy.setLeftIndex(-1);
    copy.setRightIndex(2);
    EXPECT_EQ(source.totalIndex(), 3);
    EXPECT_EQ(source.leftIndex(), 1);
    EXPECT_EQ(source.rightIndex(), -1);
    EXPECT_EQ(copy, PXNodeIndex(9, -1, 2));
}

} // namespace
