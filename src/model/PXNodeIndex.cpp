/*
 * Decides whether one recorded child position fits another; the pointer overload settles the null
 * case before the field-by-field match.
 */
#include "model/PXNodeIndex.h"

PXNodeIndex PXNodeIndex::nodeIndexWithTotalIndex(qint64 totalIndex, qint64 leftIndex, qint64 rightIndex)
{
    return PXNodeIndex(totalIndex, leftIndex, rightIndex);
}

bool PXNodeIndex::isEqualToIndex(const PXNodeIndex &other) const
{
    // Ours (3, 1, -1) accepts (3, -1, -1), while the reverse call fails on 1 against -1.
    const auto passes = [](qint64 mine, qint64 theirs) { return theirs < 0 || theirs == mine; };
    if (!passes(m_totalIndex, other.m_totalIndex))
        return false;
    if (!passes(m_leftIndex, other.m_leftIndex))
        return false;
    return passes(m_rightIndex, other.m_rightIndex);
}

bool PXNodeIndex::isEqualToIndex(const PXNodeIndex *other) const
{
    return other && isEqualToIndex(*other);
}
