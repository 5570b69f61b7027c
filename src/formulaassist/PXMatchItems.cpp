/*
 * Builds match items and does the range arithmetic that decides how they nest. The static
 * factories fill a fresh item with its range and the text it came from, and the range setters cut
 * the length on the way in. addSubMatchItem then ties items into a tree, and pxSortByLocation
 * orders a list for code that walks it from left to right.
 */
#include "formulaassist/PXMatchItems.h"

#include "formulaassist/PXAssociateLibrary.h"

#include <algorithm>

PXMatchItemBase::~PXMatchItemBase() = default;

// Ranges are half open, so two that only touch are Disjoint. [2,5) and [4,7) give Overlapping: the
// first starts earlier, and its end 5 lies past 4 but before 7. With a common start the longer
// range contains the shorter, and a shared end also counts as inside.
int PXMatchItemBase::getRangeRelation(PXRange first, PXRange second)
{
    const quint64 l1 = first.location, n1 = first.length, l2 = second.location, n2 = second.length;
    const quint64 e1 = l1 + n1, e2 = l2 + n2;
    if (l1 == l2) {
        if (n1 == n2)
            return Equal;
        return n1 > n2 ? SecondInsideFirst : FirstInsideSecond;
    }
    if (l1 > l2) {
        if (e2 <= l1)
            return Disjoint;
        return e2 < e1 ? Overlapping : FirstInsideSecond;
    }
    if (e1 <= l2)
        return Disjoint;
    return e1 < e2 ? Overlapping : SecondInsideFirst;
}

void PXMatchItemBase::addSubMatchItem(const PXMatchItemPtr &item)
{
    if (!item)
        return;
    // Parent and source text are set before the duplicate check, so adding an item again refreshes
    // both. The lock gives null when no shared_ptr owns the receiver, and the item then has no
    // parent.
    item->setParentMatchItem(weak_from_this().lock());
    item->setSourceText(m_sourceText);
    for (const auto &existing : m_subMatchItems) {
        if (existing == item)
            return;
    }
    m_subMatchItems.append(item);
}

PXMatchItemPtr PXMatchItemBase::matchItemBase() const
{
    auto item = std::make_shared<PXMatchItemBase>();
    item->setSourceText(m_sourceText);
    // Copied as it stands, without a second cut. LaTeX, sub-items and the numeric fields keep
    // their defaults.
    item->m_range = m_range;
    item->m_parentMatchItem = m_parentMatchItem;
    return item;
}

void PXMatchItemBase::setRange(PXRange range)
{
    setRangeLimitedTo(range, m_sourceText);
}

void PXMatchItemBase::setRangeLimitedTo(PXRange range, const QString &limitText)
{
    // Only the length is cut; the location is kept as given. A length of 150 becomes 100, or 12
    // with a limit text of 12 characters.
    quint64 length = qMin<quint64>(range.length, 100);
    if (!limitText.isEmpty())
        length = qMin<quint64>(length, quint64(limitText.size()));
    m_range = PXRange(range.location, length);
}

std::shared_ptr<PXKeyWordMatchItems> PXKeyWordMatchItems::keyWordmatchItem(
    const std::shared_ptr<PXKeyWordItem> &keyItem, PXRange range, const QString &sourceText)
{
    auto item = std::make_shared<PXKeyWordMatchItems>();
    item->m_keyItem = keyItem;
    // The source text is still empty at this point, so only the limit of 100 applies. The
    // factories below use the same order.
    item->setRange(range);
    item->setSourceText(sourceText);
    return item;
}

QString PXKeyWordMatchItems::keyWordString() const
{
    return m_keyItem ? m_keyItem->keyWordString() : QString();
}

std::shared_ptr<PXSpecialmatchItem> PXSpecialmatchItem::specialMatchItem(const QString &latex, PXRange range,
                                                                         const QString &sourceText)
{
    auto item = std::make_shared<PXSpecialmatchItem>();
    item->setLatex(latex);
    item->setRange(range);
    item->setSourceText(sourceText);
    return item;
}

std::shared_ptr<PXBackupItem> PXBackupItem::backupItem(const QString &backUpWord, PXRange range,
                                                       const QString &sourceText)
{
    auto item = std::make_shared<PXBackupItem>();
    item->m_backUpWord = backUpWord;
    item->setRange(range);
    item->setSourceText(sourceText);
    return item;
}

std::shared_ptr<PXStandardItem> PXStandardItem::standardItem(const QString &standardWord, PXRange rangeNew,
                                                             const QString &srcWord, PXRange oldRange,
                                                             const QString &sourceText)
{
    auto item = std::make_shared<PXStandardItem>();
    item->m_standardWord = standardWord;
    item->m_rangeNew = rangeNew;
    item->m_srcWord = srcWord;
    // The old range becomes the item's own and goes through the cut; rangeNew is stored unchanged.
    item->setRange(oldRange);
    item->setSourceText(sourceText);
    return item;
}

std::shared_ptr<PXContextmatchItem> PXContextmatchItem::contextMatchItem(const QString &latex, PXRange range,
                                                                         const QString &sourceText)
{
    auto item = std::make_shared<PXContextmatchItem>();
    item->setLatex(latex);
    item->setRange(range);
    item->setSourceText(sourceText);
    return item;
}

std::shared_ptr<PXTrigonometryMatchItem> PXTrigonometryMatchItem::trigonometryMatchItem(const QString &latex,
                                                                                        PXRange range,
                                                                                        const QString &sourceText)
{
    auto item = std::make_shared<PXTrigonometryMatchItem>();
    item->setLatex(latex);
    item->setRange(range);
    item->setSourceText(sourceText);
    return item;
}

void pxSortByLocation(PXMatchItemList &items)
{
    // Items that start at the same place keep their order in the list. Entries must not be null,
    // as the comparison dereferences them.
    std::stable_sort(items.begin(), items.end(), [](const PXMatchItemPtr &a, const PXMatchItemPtr &b) {
        return a->range().location < b->range().location;
    });
}
