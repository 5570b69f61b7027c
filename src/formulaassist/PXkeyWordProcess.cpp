/*
 * Finds the table keywords that occur in a word and settles which one keeps a stretch of text when
 * two of them collide. Candidates arrive in table order and are checked against the matches
 * accepted so far, replacing one or being dropped. The survivors are sorted by location at the
 * end, so callers see them in reading order.
 */
#include "formulaassist/PXkeyWordProcess.h"

#include "formulaassist/PXAssociateLibrary.h"

#include <algorithm>

PXkeyWordProcess::PXkeyWordProcess(PXAssociateLibrary *library) : m_library(library) {}

std::optional<PXKeyWordMatchList> PXkeyWordProcess::processKeyWord(const QString &text)
{
    // Stored before the empty check, so srcText() follows the last call even when that call
    // returns nothing.
    m_srcText = text;
    if (text.isEmpty())
        return std::nullopt;
    PXAssociateLibrary *library = m_library ? m_library : PXAssociateLibrary::shareInstance();
    PXKeyWordMatchList result;
    for (const auto &keyItem : library->keyWordItems()) {
        const QString pattern = PXAssist::keywordPattern(keyItem->keyWordString());
        // Empty matches are left out: they would overlap everything at 0.
        for (const PXRange &range : PXAssist::allMatches(pattern, text)) {
            auto item = PXKeyWordMatchItems::keyWordmatchItem(keyItem, range, text);
            qsizetype overlapping = -1;
            for (qsizetype i = 0; i < result.size(); ++i) {
                if (checkrangeOverlap(item->range(), result.at(i)->range())) {
                    overlapping = i;
                    break;
                }
            }
            if (overlapping < 0) {
                result.append(item);
                continue;
            }
            const PXRange winner = rangeOverlapChoose(item->range(), result.at(overlapping)->range());
            if (winner == item->range()) {
                result.removeAt(overlapping);
                result.append(item);
            }
        }
    }
    // A text without keywords gives an empty list, which is distinct from the absent result for an
    // empty text.
    return sortRange(result);
}

PXKeyWordMatchList &PXkeyWordProcess::sortRange(PXKeyWordMatchList &items)
{
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a->range().location < b->range().location;
    });
    return items;
}

bool PXkeyWordProcess::checkrangeOverlap(PXRange n, PXRange o)
{
    // L + N - 1 on unsigned values, as the ranges are stored; callers never
    // pass empty ranges.
    const quint64 l1 = n.location, n1 = n.length, l2 = o.location, n2 = o.length;
    // Compares the last covered index, so neighbours do not collide: (0, 3) ends at 2 and leaves
    // (3, 2) alone.
    if (l2 >= l1 && l1 + n1 - 1 >= l2)
        return true;
    if (l1 >= l2 && l2 + n2 - 1 >= l1)
        return true;
    return false;
}

// The earlier start wins, and at the same start the longer range: (0, 4) beats (0, 3). On equal
// ranges both are the same value, so the order of the arguments does not matter.
PXRange PXkeyWordProcess::rangeOverlapChoose(PXRange n, PXRange o)
{
    if (n.location < o.location)
        return n;
    if (n.location > o.location)
        return o;
    return n.length > o.length ? n : o;
}
