// Shift+Tab in a formula: back one slot, the reverse of Tab's order through
// table cells and the boxes of a structure.
#include "matheditor/MTDisplayNavigation.h"

namespace {

// The stop before a structure that Shift+Tab leaves through its start: a
// table inside a fence is left before the fence.
MTCaretInfoPtr beforeStructure(const MTDisplay* d)
{
    const MTDisplay* parent = d->parentDisplay();
    if (d->getMathListType() == qint32(kMTLinePositionTable) && parent
        && parent->getMathListType() == qint32(kMTLinePositionInner))
        d = parent;
    return makeCaret(d, true, d->rangeBegin());
}

// In a table: the end of the cell before the one holding `x` (the last cell
// of the row above from a row's first cell), before the table from its
// first cell; null when `x` is in no cell of the row.
MTCaretInfoPtr backTabInTable(const MTMathTableDisplay* table, const MTDisplay* row, const MTDisplay* x)
{
    if (!row || row->getMathListType() != qint32(kMTLinePositionTableRow))
        return nullptr;
    const auto* rowList = static_cast<const MTMathListDisplay*>(row);
    const MTMathListDisplayPtr cell = table->getRowChildColum(rowList->index(), x);
    if (!cell)
        return nullptr;
    if (cell->index() > 0)
        if (MTMathListDisplayPtr previous = table->getRow(rowList->index(), cell->index() - 1))
            return getEndCaretInfo(previous.get());
    for (quint64 r = rowList->index(); r-- > 0;)
        for (quint64 c = table->columns(); c-- > 0;)
            if (MTMathListDisplayPtr previous = table->getRow(r, c))
                return getEndCaretInfo(previous.get());
    return beforeStructure(table);
}

} // namespace

MTCaretInfoPtr moveBackTab(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64)
{
    const MTDisplay* x = info.display.get();
    for (MTDisplayInfoPtr box = x ? getContentBox(x, 0) : nullptr; box; box = getContentBox(box->display.get(), 0)) {
        const MTDisplay* b = box->display.get();
        const MTDisplay* child = getChildByDisplayInfo(*box);
        switch (b->kind()) {
        case MTDisplayKind::Table:
            if (MTCaretInfoPtr target = backTabInTable(static_cast<const MTMathTableDisplay*>(b), child, x))
                return target;
            continue;
        case MTDisplayKind::Fraction:
        case MTDisplayKind::Radical:
        case MTDisplayKind::LargeOpLimits: {
            // From a later box to the end of the one before it, from the
            // first box to before the structure.
            const QList<MTDisplay*> boxes = b->getAllChildOrderInLatex();
            const qsizetype i = boxes.indexOf(const_cast<MTDisplay*>(child));
            if (i > 0)
                return getEndCaretInfo(boxes.at(i - 1));
            return beforeStructure(b);
        }
        case MTDisplayKind::Vector:
        case MTDisplayKind::Line:
        case MTDisplayKind::Accent:
            return beforeStructure(b);
        default:
            // Script groups, groups and fences: the next box out decides.
            continue;
        }
    }
    return makeCaret(root, true, root->rangeBegin());
}
