#pragma once

#include <QtGlobal>

// Place of a child under its parent in the three child lists a parent keeps:
// all children, and at a map's root the left and the right side lists.
// A negative side position means the child is not on that side.
class PXNodeIndex
{
public:
    PXNodeIndex() = default;
    PXNodeIndex(qint64 totalIndex, qint64 leftIndex, qint64 rightIndex)
        : m_totalIndex(totalIndex), m_leftIndex(leftIndex), m_rightIndex(rightIndex) {}

    static PXNodeIndex nodeIndexWithTotalIndex(qint64 totalIndex, qint64 leftIndex, qint64 rightIndex);

    qint64 totalIndex() const { return m_totalIndex; }
    qint64 leftIndex() const { return m_leftIndex; }
    qint64 rightIndex() const { return m_rightIndex; }
    void setTotalIndex(qint64 value) { m_totalIndex = value; }
    void setLeftIndex(qint64 value) { m_leftIndex = value; }
    void setRightIndex(qint64 value) { m_rightIndex = value; }

    PXNodeIndex copy() const { return *this; }

    // A match, not plain equality: each of total, left and right passes when
    // the other's value is negative or equal to ours. Not symmetric.
    bool isEqualToIndex(const PXNodeIndex &other) const;
    // An absent other index never matches.
    bool isEqualToIndex(const PXNodeIndex *other) const;

    // Debugging hook; writes nothing.
    void printLog() const {}

    friend bool operator==(const PXNodeIndex &, const PXNodeIndex &) = default;

private:
    qint64 m_totalIndex = -1;
    qint64 m_leftIndex = -1;
    qint64 m_rightIndex = -1;
};
