/*
 * Works out where the caret goes next in a display tree: one stop left or right, to a box stacked
 * above or below, or on to the next slot with Tab. Left and right ask getLeftBrother and
 * getRightBrother for a neighbour and read caretAtLeft in the answer as a signal: false is a
 * sibling to enter, true is an enclosing structure or script group to leave through its edge. Up,
 * down and Tab climb from box to box with getContentBox until one box offers a target. The inner
 * steps return null when they find no stop; moveLeft, moveRight and moveTab turn that into an end
 * of the formula, while moveUp and moveDown pass the null on.
 */
#include "matheditor/MTDisplayNavigation.h"

namespace {

// Null and non-list displays both give null, so a caller can test the result alone before it uses
// list members.
const MTMathListDisplay* navAsList(const MTDisplay* d)
{
    return d && d->isListDisplay() ? static_cast<const MTMathListDisplay*>(d) : nullptr;
}

const MTCTLineDisplay* navAsLine(const MTDisplay* d)
{
    return d && d->kind() == MTDisplayKind::CTLine ? static_cast<const MTCTLineDisplay*>(d) : nullptr;
}

// Any nonzero sub-index type counts, and the display is dereferenced at once, so callers must have
// ruled out null.
bool isDelimiter(const MTDisplay* d)
{
    return d->subIndexType() != 0;
}

// There is no range check here: `k` must already lie between 0 and the number of atoms less one,
// which lastCaretIndex and nextCaretIndex make sure of first.
qint64 navAtomBegin(const MTCTLineDisplay* line, qint64 k)
{
    return qint64(line->atoms().at(qsizetype(k))->source().rangeBegin());
}

qint64 navAtomEnd(const MTCTLineDisplay* line, qint64 k)
{
    return qint64(line->atoms().at(qsizetype(k))->source().rangeEnd());
}

// The index -1 names no atom. lastCaretIndex reads it as the last atom of a text run, but
// nextCaretIndex answers null for it on a run, so a run entered from the left goes through
// getBeginCaretInfo, which sets index 0.
MTDisplayInfo infoOn(const MTDisplay* d, bool left)
{
    return MTDisplayInfo(d->handle(), left, -1);
}

// The child standing for a list's content: the second in LaTeX order of a
// Group list, else the one given.
MTDisplay* contentChild(const MTDisplay* d, const QList<MTDisplay*>& children, MTDisplay* fallback)
{
    // A Group list with fewer than two children has no second child to stand for its content, so
    // it uses the fallback like other lists.
    if (d->getMathListType() == qint32(kMTLinePositionGroup) && children.size() >= 2)
        return children.at(1);
    return fallback;
}

// Where a display stands among its parent's children in LaTeX order. A
// script group, which is no child of its parent, stands where its last
// member does.
const MTDisplay* memberStanding(const MTDisplay* d)
{
    if (d->kind() != MTDisplayKind::Script)
        return d;
    const MTDisplay* best = nullptr;
    // The member that ends last decides, and on equal ends the first one met stays. With a base
    // ending at 1, a superscript at 4 and a subscript at 7, the group stands where the subscript
    // does, so its right neighbour is whatever follows offset 7.
    for (MTDisplay* member : d->allChildren())
        if (!best || member->rangeEnd() > best->rangeEnd())
            best = member;
    // A group without members stands for itself. It will then not be found among the parent's
    // children, which rightBrother treats as having no next sibling.
    return best ? best : d;
}

bool isListWithScriptGroup(const MTDisplay* d)
{
    const MTDisplay* parent = d->parentDisplay();
    return parent && parent->isListDisplay() && d->groupID() != 0;
}

// A structure whose edges are caret stops of their own: leaving its last
// box to the right stops after it, leaving its first box to the left stops
// before it, also when no sibling follows or precedes it in its own box (the
// end of a denominator after a radical is such a stop). Fractions and
// limits say so themselves; a table inside a fence leaves through the fence.
bool leavesThroughItsEdge(const MTDisplay* d)
{
    // The callers pass the parent they are about to climb out of. True ends the climb with a stop
    // at that parent's edge; false lets the climb go on to the next ancestor.
    switch (d->kind()) {
    case MTDisplayKind::Fraction:
    case MTDisplayKind::Radical:
    case MTDisplayKind::Vector:
    case MTDisplayKind::LargeOpLimits:
    case MTDisplayKind::Line:
    case MTDisplayKind::Accent:
        // Without a parent the display is the top of the tree, and there is no surrounding text in
        // which a stop beside it could lie.
        return d->parentDisplay() != nullptr;
    case MTDisplayKind::MathList:
    case MTDisplayKind::Table: {
        const MTDisplay* parent = d->parentDisplay();
        if (!parent)
            return false;
        const qint32 type = d->getMathListType();
        if (type == qint32(kMTLinePositionInner))
            return true;
        // A table directly inside an Inner list gives false, so the climb reaches that list, which
        // gives true. The fence and its table thus share one stop on each side instead of having
        // two.
        return type == qint32(kMTLinePositionTable) && parent->getMathListType() != qint32(kMTLinePositionInner);
    }
    default:
        return false;
    }
}

bool isTableList(const MTDisplay* d)
{
    return d->getMathListType() == qint32(kMTLinePositionTable);
}

// The stop after a display that the caret leaves through its end: a script
// group ends on its last script list, a table on itself.
MTCaretInfoPtr afterLeaving(const MTDisplay* d)
{
    // getEndCaretInfo will not do for these two kinds: for a script group it answers through the
    // right neighbour of the last member, and for a list it goes down into the content. The caret
    // has to stay at the end of what is being left.
    if (d->kind() == MTDisplayKind::Script)
        return makeCaret(memberStanding(d), false, d->rangeEnd());
    if (isTableList(d))
        return makeCaret(d, false, d->rangeEnd());
    return getEndCaretInfo(d);
}

// The stop before a display that the caret leaves through its start.
MTCaretInfoPtr beforeLeaving(const MTDisplay* d)
{
    // Script groups need no case here, because getLeftBrother sets caretAtLeft just for structures
    // accepted by leavesThroughItsEdge, and a script group is not among them.
    if (isTableList(d))
        return makeCaret(d, true, d->rangeBegin());
    return getBeginCaretInfo(d);
}

// Looks in a fixed order: the next sibling, then the script group that `d` closes, then the
// parent's edge, then the parent's own neighbour. `withScriptGroup` matters at the starting level
// alone, since the climb goes on through getRightBrother, which does report groups.
MTDisplayInfoPtr rightBrother(const MTDisplay* d, bool withScriptGroup)
{
    const MTDisplay* parent = d->parentDisplay();
    if (!parent)
        return nullptr;
    const MTDisplay* self = memberStanding(d);
    const QList<MTDisplay*> children = parent->getAllChildOrderInLatex();
    const qsizetype i = children.indexOf(const_cast<MTDisplay*>(self));
    // An index of -1, for a display that is not among the children, must not pass this test: -1 +
    // 1 would pick the first child as the right neighbour.
    if (i >= 0 && i + 1 < children.size())
        return std::make_shared<MTDisplayInfo>(children.at(i + 1)->handle(), false, -1);
    // The group is reported just when no sibling follows, so a base is followed by its script and
    // not by the group's end. A group is not asked for a group of its own, so leaving it carries
    // on to the parent.
    if (withScriptGroup && d->kind() != MTDisplayKind::Script && isListWithScriptGroup(d))
        if (MTScriptDisplayPtr group = d->getScriptDisplay())
            return std::make_shared<MTDisplayInfo>(group, true, -1);
    if (leavesThroughItsEdge(parent))
        return std::make_shared<MTDisplayInfo>(parent->handle(), true, -1);
    return getRightBrother(parent);
}

// Recognised by its glyph text. nextCaretIndex passes over a childless integral sign instead of
// stopping after it, as it does with delimiters.
bool isIntegralSign(const MTDisplay* d)
{
    return d->kind() == MTDisplayKind::Glyph
        && static_cast<const MTGlyphDisplay*>(d)->getGlyphString() == QStringLiteral("∫");
}

// Null on either side gives false, so callers can pass a script or limit that does not exist.
bool isOrInside(const MTDisplay* x, const MTDisplay* part)
{
    return x && part && (x == part || x->isChildForDisplay(part));
}

} // namespace

// ---------------------------------------------------------------------------
// Begin and end carets

MTCaretInfoPtr getCaretInfo(const MTDisplay* d, bool left)
{
    // A text run needs an atom index in its caret, which the begin and end functions supply. Other
    // displays keep the caret on themselves, whereas getBeginCaretInfo and getEndCaretInfo would
    // go down into a list's content.
    if (d->kind() == MTDisplayKind::CTLine)
        return left ? getBeginCaretInfo(d) : getEndCaretInfo(d);
    return makeCaret(d, left, left ? d->rangeBegin() : d->rangeEnd());
}

// Goes down through nested lists until it meets something that is not a list, an empty list or an
// Inner list. The unnamed second parameter has no effect.
MTCaretInfoPtr getBeginCaretInfo(const MTDisplay* d, qint64)
{
    if (const MTCTLineDisplay* line = navAsLine(d))
        return makeCaret(line, true, line->rangeBegin(), 0);
    if (const MTMathListDisplay* list = navAsList(d)) {
        // An Inner list keeps the caret on itself, which is the stop outside its fence. The stops
        // inside come from getInnerWithoutGlyph and the functions built on it.
        if (list->type() == kMTLinePositionInner)
            return makeCaret(list, true, list->rangeBegin());
        const QList<MTDisplay*> children = list->getAllChildOrderInLatex();
        if (children.isEmpty())
            return makeCaret(list, true, list->rangeBegin());
        return getBeginCaretInfo(contentChild(list, children, children.first()));
    }
    return makeCaret(d, true, d->rangeBegin());
}

MTCaretInfoPtr getEndCaretInfo(const MTDisplay* d, qint64)
{
    // The index names the last atom and the side is right, so a run of three atoms gives index 2.
    // A run without atoms gives -1.
    if (const MTCTLineDisplay* line = navAsLine(d))
        return makeCaret(line, false, line->rangeEnd(), line->atoms().size() - 1);
    if (const MTMathListDisplay* list = navAsList(d)) {
        if (list->type() == kMTLinePositionInner)
            return makeCaret(list, false, list->rangeEnd());
        const QList<MTDisplay*> children = list->getAllChildOrderInLatex();
        if (children.isEmpty())
            return makeCaret(list, false, list->rangeEnd());
        return getEndCaretInfo(contentChild(list, children, children.last()));
    }
    if (d->kind() == MTDisplayKind::Script) {
        const MTDisplay* best = nullptr;
        qint64 bestEnd = -1;
        for (MTDisplay* member : d->allChildren()) {
            if (member->rangeEnd() > bestEnd) {
                bestEnd = member->rangeEnd();
                best = member;
            }
        }
        if (best)
            if (MTDisplayInfoPtr right = getRightBrother(best))
                return getCaretInfo(right->display.get(), true);
        if (const MTDisplay* parent = d->parentDisplay())
            return getCaretInfo(parent, false);
        return makeCaret(d, false, d->rangeEnd());
    }
    return makeCaret(d, false, d->rangeEnd());
}

// The second child in LaTeX order is taken as the content. With fewer than two children the answer
// is null, and callers then stay on the list itself.
MTDisplay* getInnerWithoutGlyph(const MTMathListDisplay* inner)
{
    const QList<MTDisplay*> children = inner->getAllChildOrderInLatex();
    return children.size() >= 2 ? children.at(1) : nullptr;
}

// This stop is inside the fence, right after the content. getEndCaretInfo on the same list gives
// the stop outside, at the end of the list's own range.
MTCaretInfoPtr getCaretInfoInInnerEnd(const MTMathListDisplay* inner)
{
    MTDisplay* content = getInnerWithoutGlyph(inner);
    return content ? makeCaret(content, false, content->rangeEnd()) : makeCaret(inner, false, inner->rangeEnd());
}

MTCaretInfoPtr getCaretInfoInInnerStart(const MTMathListDisplay* inner)
{
    MTDisplay* content = getInnerWithoutGlyph(inner);
    return content ? makeCaret(content, false, content->rangeBegin()) : makeCaret(inner, false, inner->rangeBegin());
}

// ---------------------------------------------------------------------------
// Neighbours

MTDisplayInfoPtr getLeftBrother(const MTDisplay* d)
{
    const MTDisplay* parent = d->parentDisplay();
    if (!parent)
        return nullptr;
    const QList<MTDisplay*> children = parent->getAllChildOrderInLatex();
    // A script group is not found among the parent's children, so its first member stands in for
    // it. A group without members gives null, which is not found either and leads to the climb
    // below.
    const MTDisplay* self = d->kind() == MTDisplayKind::Script ? d->allChildren().value(0, nullptr) : d;
    const qsizetype i = children.indexOf(const_cast<MTDisplay*>(self));
    // Both 0 (first child) and -1 (not a child) mean that nothing lies to the left at this level.
    if (i < 1) {
        if (leavesThroughItsEdge(parent))
            return std::make_shared<MTDisplayInfo>(parent->handle(), true, -1);
        return getLeftBrother(parent);
    }
    MTDisplay* previous = children.at(i - 1);
    // Delimiters are no place to enter, so the search goes on from the delimiter. When it is the
    // first child of an Inner list, that second search finds nothing before it and reports the
    // list itself with caretAtLeft set: the stop before the fence.
    if (isDelimiter(previous))
        return getLeftBrother(previous);
    return std::make_shared<MTDisplayInfo>(previous->handle(), false, -1);
}

MTDisplayInfoPtr getRightBrother2(const MTDisplay* d)
{
    return rightBrother(d, false);
}

MTDisplayInfoPtr getRightBrother(const MTDisplay* d)
{
    return rightBrother(d, true);
}

// ---------------------------------------------------------------------------
// Left and right

MTCaretInfoPtr lastCaretIndex(const MTDisplay* d, const MTDisplayInfo& info, qint64 currentIndex)
{
    // Takes the caret described by `info` one stop to the left. Null means there is no such stop,
    // and moveLeft then goes to offset 0.
    if (!d)
        return nullptr;
    if (const MTCTLineDisplay* line = navAsLine(d)) {
        const qint64 count = line->atoms().size();
        if (count == 0)
            return nullptr;
        const qint64 raw = info.indexAtAtoms;
        const qint64 k = raw == -1 ? count - 1 : raw;
        if (k < 0 || k >= count)
            return nullptr;
        if (!info.caretAtLeft) {
            // Right of the first atom, the next stop is left of that same atom. An index of -1
            // lands here too, with `k` on the last atom: for atoms at 0-1, 1-2 and 2-3 the caret
            // goes to offset 2, left of the third.
            if (raw < 1)
                return makeCaret(line, true, navAtomBegin(line, k), k);
            // The caret keeps its side while it moves inside a run. Right of atom 2 at offset 3
            // becomes right of atom 1 at offset 2.
            return makeCaret(line, false, navAtomEnd(line, k - 1), k - 1);
        }
        if (k > 0)
            return makeCaret(line, true, navAtomBegin(line, k - 1), k - 1);
        // The caret stands left of the first atom, so the run is left, either before an enclosing
        // structure or at the end of the sibling in front.
        MTDisplayInfoPtr b = getLeftBrother(line);
        if (!b)
            return nullptr;
        return b->caretAtLeft ? beforeLeaving(b->display.get()) : getEndCaretInfo(b->display.get());
    }
    if (info.caretAtLeft) {
        MTDisplayInfoPtr b = getLeftBrother(d);
        if (!b)
            return nullptr;
        const MTDisplay* bd = b->display.get();
        if (b->caretAtLeft)
            return beforeLeaving(bd);
        if (bd->kind() == MTDisplayKind::CTLine)
            return getEndCaretInfo(bd);
        // A neighbouring structure is entered from its right end in the same step, so two adjacent
        // structures have no extra stop between them.
        return lastCaretIndex(bd, infoOn(bd, false), currentIndex);
    }
    const QList<MTDisplay*> children = d->getAllChildOrderInLatex();
    // A childless display, such as a single symbol, is crossed in one step from its right side to
    // its left.
    if (children.isEmpty())
        return getCaretInfo(d, true);
    MTDisplay* c = contentChild(d, children, children.last());
    if (c->kind() == MTDisplayKind::CTLine)
        return getEndCaretInfo(c);
    if (const MTMathListDisplay* list = navAsList(c)) {
        // From the right of the fence the first stop is inside it, after the content. A fenced
        // table is left out of this and is searched further down, so the caret reaches a cell.
        if (list->type() == kMTLinePositionInner && !isInnerTable(list))
            return getCaretInfoInInnerEnd(list);
        return lastCaretIndex(list, infoOn(list, false), currentIndex);
    }
    // The last child is the closing delimiter, so the content next to it is taken by position, as
    // the second child.
    if (isDelimiter(c)) {
        if (children.size() < 2)
            return nullptr;
        MTDisplay* second = children.at(1);
        return lastCaretIndex(second, infoOn(second, false), currentIndex);
    }
    // A stop at the offset the caret already has would make the key seem dead, so it is skipped
    // and the child is entered. With currentIndex 18 and a radical ending at 17 the caret stops at
    // 17; with both at 17 it goes on into the radical.
    if (c->rangeEnd() != currentIndex)
        return getCaretInfo(c, false);
    return lastCaretIndex(c, infoOn(c, false), currentIndex);
}

// Mirrors lastCaretIndex to the right, but a text run needs a real atom index here: -1 gives null
// instead of meaning the last atom.
MTCaretInfoPtr nextCaretIndex(const MTDisplay* d, const MTDisplayInfo& info, qint64 currentIndex)
{
    if (!d)
        return nullptr;
    if (const MTCTLineDisplay* line = navAsLine(d)) {
        const qint64 count = line->atoms().size();
        const qint64 k = info.indexAtAtoms;
        if (!info.display || k < 0 || k >= count)
            return nullptr;
        // The side is kept inside the run: left of atom 0 becomes left of atom 1, and right of
        // atom 0 becomes right of atom 1.
        if (k < count - 1)
            return info.caretAtLeft ? makeCaret(line, true, navAtomBegin(line, k + 1), k + 1)
                                    : makeCaret(line, false, navAtomEnd(line, k + 1), k + 1);
        // Left of the last atom there is no further atom to stand left of, so the caret crosses
        // over to its right side. Without this step the end of the run would be skipped.
        if (info.caretAtLeft)
            return makeCaret(line, false, navAtomEnd(line, k), k);
        MTDisplayInfoPtr b = getRightBrother(line);
        if (!b)
            return nullptr;
        const MTDisplay* bd = b->display.get();
        // The run was the last thing in its script group. The caret goes on the list that holds
        // the run, with the end offset of the whole group.
        if (bd->kind() == MTDisplayKind::Script)
            return makeCaret(line->parentDisplay(), false, bd->rangeEnd());
        if (!isDelimiter(bd)) {
            if (b->caretAtLeft)
                return afterLeaving(bd);
            // On an Inner list getBeginCaretInfo would stop outside the fence, so for a fenced
            // table the content is handed over instead and the caret starts in the table.
            if (isInnerTable(bd))
                if (MTDisplay* content = getInnerWithoutGlyph(static_cast<const MTMathListDisplay*>(bd)))
                    bd = content;
            return getBeginCaretInfo(bd);
        }
        // A delimiter with its own place in the LaTeX text gets a stop on its left side. One
        // without a source, or around a table, is passed over to its right neighbour.
        if (bd->source() && !isInnerTable(bd->parentDisplay()))
            return getCaretInfo(bd, true);
        b = getRightBrother(bd);
        if (!b)
            return nullptr;
        bd = b->display.get();
        return b->caretAtLeft ? afterLeaving(bd) : getBeginCaretInfo(bd);
    }
    if (!info.caretAtLeft) {
        // The script group of `d` is left out on purpose. afterLeaving puts the caret after a
        // group on its last script list, so asking for the group from there would return the same
        // stop and the caret would never get past it.
        MTDisplayInfoPtr b = getRightBrother2(d);
        if (b && isDelimiter(b->display.get()))
            b = getRightBrother(b->display.get());
        if (!b)
            return nullptr;
        const MTDisplay* bd = b->display.get();
        // An enclosing structure is left through its end: the stop after it.
        if (b->caretAtLeft)
            return afterLeaving(bd);
        if (bd->kind() == MTDisplayKind::CTLine)
            return getBeginCaretInfo(bd);
        return nextCaretIndex(bd, infoOn(bd, true), currentIndex);
    }
    const QList<MTDisplay*> children = d->getAllChildOrderInLatex();
    if (children.isEmpty()) {
        // An ordinary childless symbol is crossed from left to right. Delimiters and integral
        // signs have no stop behind them here, so the search goes straight to their right
        // neighbour.
        if (!isDelimiter(d) && !isIntegralSign(d))
            return getCaretInfo(d, false);
        MTDisplayInfoPtr r = getRightBrother(d);
        if (!r)
            return nullptr;
        const MTDisplay* rd = r->display.get();
        if (r->caretAtLeft)
            return afterLeaving(rd);
        if (rd->kind() == MTDisplayKind::CTLine)
            return getBeginCaretInfo(rd);
        return nextCaretIndex(rd, infoOn(rd, true), currentIndex);
    }
    MTDisplay* c = contentChild(d, children, children.first());
    if (c->kind() == MTDisplayKind::CTLine)
        return getBeginCaretInfo(c);
    if (c->isListDisplay())
        return nextCaretIndex(c, infoOn(c, true), currentIndex);
    // The opening delimiter comes first in LaTeX order and cannot be entered, so the content
    // behind it is.
    if (isDelimiter(c)) {
        if (children.size() < 2)
            return nullptr;
        MTDisplay* second = children.at(1);
        return nextCaretIndex(second, infoOn(second, true), currentIndex);
    }
    // Same rule as on the way left: the caret stops before the child if that changes the offset,
    // else it goes in. With currentIndex 5, a child starting at 6 gives a stop at 6, and one
    // starting at 5 is entered.
    if (c->rangeBegin() != currentIndex)
        return getCaretInfo(c, true);
    return nextCaretIndex(c, infoOn(c, true), currentIndex);
}

MTCaretInfoPtr moveLeft(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex)
{
    MTCaretInfoPtr caret = info.display ? lastCaretIndex(info.display.get(), info, currentIndex) : nullptr;
    return caret ? caret : makeCaret(root, true, 0);
}

MTCaretInfoPtr moveRight(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex)
{
    MTCaretInfoPtr caret = info.display ? nextCaretIndex(info.display.get(), info, currentIndex) : nullptr;
    if (caret)
        return caret;
    // The end is the length of the root's source when it has one; a root without a source falls
    // back to its own range end.
    const qint64 length = root->source() ? qint64(root->source()->range().length) : root->rangeEnd();
    return makeCaret(root, false, length);
}

// ---------------------------------------------------------------------------
// Up and down

namespace {

// Gives the part of `box` directly above or below `child`, or null when there is none. Parts are
// compared by pointer, so `child` has to be the part itself and not something inside it.
MTDisplay* stackedDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* displayCaret, bool up)
{
    if (!box)
        return nullptr;
    switch (box->kind()) {
    case MTDisplayKind::Fraction: {
        const auto* f = static_cast<const MTFractionDisplay*>(box);
        if (up)
            return child == f->denominatorDisplay() ? f->numeratorDisplay() : nullptr;
        return child == f->numeratorDisplay() ? f->denominatorDisplay() : nullptr;
    }
    case MTDisplayKind::Radical: {
        const auto* r = static_cast<const MTRadicalDisplay*>(box);
        // Without a degree a radical has a single part and so nothing to move between. With one,
        // the degree counts as lying above the radicand.
        if (!r->degreeDisplay())
            return nullptr;
        if (up)
            return child == r->radicandDisplay() ? r->degreeDisplay() : nullptr;
        return child == r->degreeDisplay() ? r->radicandDisplay() : nullptr;
    }
    case MTDisplayKind::LargeOpLimits: {
        const auto* op = static_cast<const MTLargeOpLimitsDisplay*>(box);
        // A missing limit is null, so a null `child` would match it and appear to stand in a limit
        // that does not exist. The check on `child` prevents that.
        if (up)
            return child && child == op->lowerLimitDisplay() ? op->upperLimitDisplay() : nullptr;
        return child && child == op->upperLimitDisplay() ? op->lowerLimitDisplay() : nullptr;
    }
    case MTDisplayKind::Script: {
        const auto* g = static_cast<const MTScriptDisplay*>(box);
        MTDisplay* base = g->baseDisplay().get();
        MTDisplay* sup = g->superScript().get();
        MTDisplay* sub = g->subScript().get();
        // From a script to its base the caret would land at the base's end,
        // where a typed atom becomes the script's nucleus: a script without
        // the other one has nothing above or below in its group.
        if (!child)
            return nullptr;
        if (up) {
            if (child == sub)
                return sup;
            if (child == base)
                return sup;
            return nullptr;
        }
        if (child == sup)
            return sub;
        if (child == base)
            return sub;
        return nullptr;
    }
    case MTDisplayKind::Table: {
        const auto* table = static_cast<const MTMathTableDisplay*>(box);
        const MTMathListDisplay* row = navAsList(child);
        if (!row || row->type() != kMTLinePositionTableRow)
            return nullptr;
        // The row alone does not tell the column; it is found from the cell of this row that holds
        // the caret's display. From row 2, column 1, up leads to row 1, column 1.
        const MTMathListDisplayPtr cell = table->getRowChildColum(row->index(), displayCaret);
        if (!cell)
            return nullptr;
        // This has to come before the subtraction below: `target` is unsigned, and 0 - 1 would
        // wrap to a huge row number.
        if (up && row->index() == 0)
            return nullptr;
        const quint64 target = up ? row->index() - 1 : row->index() + 1;
        return table->getRow(target, cell->index()).get();
    }
    default:
        return nullptr;
    }
}

// Down from a superscript (up from a subscript) with nothing below (above)
// it in any enclosing box: the caret after the nearest such script group,
// on the line of its base.
MTCaretInfoPtr afterScriptGroupLeft(const MTDisplay* display, bool up)
{
    for (MTDisplayInfoPtr box = getContentBox(display, 0); box; box = getContentBox(box->display.get(), 0)) {
        const MTDisplay* b = box->display.get();
        if (b->kind() != MTDisplayKind::Script)
            continue;
        const auto* g = static_cast<const MTScriptDisplay*>(b);
        // Going up, just a subscript can be left this way, and going down just a superscript. In
        // x^2 with the caret in the 2, down finds no subscript and puts the caret after the group.
        const MTDisplay* from = up ? g->subScript().get() : g->superScript().get();
        if (from && isOrInside(display, from))
            return afterLeaving(b);
    }
    return nullptr;
}

MTCaretInfoPtr moveVertically(const MTDisplayInfo& info, QPointF ptCaret, bool up)
{
    if (!info.display)
        return nullptr;
    MTDisplayInfoPtr box = moveUpDownContentBox(info.display.get(), up);
    // No enclosing box has anything on that side. The caret may still leave a script for the base
    // line; otherwise the result is null.
    if (!box)
        return afterScriptGroupLeft(info.display.get(), up);
    MTDisplay* target = stackedDisplay(box->display.get(), getChildByDisplayInfo(*box), info.display.get(), up);
    if (!target)
        return nullptr;
    return pointCareInfo(target, box->display->convertPoint(ptCaret));
}

} // namespace

MTDisplay* upDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* displayCaret)
{
    return stackedDisplay(box, child, displayCaret, true);
}

MTDisplay* downDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* displayCaret)
{
    return stackedDisplay(box, child, displayCaret, false);
}

// Tries the innermost box first, so in a fraction nested in a numerator, down from the inner
// numerator reaches the inner denominator before the outer one is considered.
MTDisplayInfoPtr moveUpDownContentBox(const MTDisplay* display, bool bUp)
{
    MTDisplayInfoPtr box = getContentBox(display, 0);
    while (box) {
        if (stackedDisplay(box->display.get(), getChildByDisplayInfo(*box), display, bUp))
            return box;
        box = getContentBox(box->display.get(), 0);
    }
    return nullptr;
}

// The root and the offset are not used. Null means nothing lies above, and no end of the formula
// is put in its place as moveLeft does.
MTCaretInfoPtr moveUp(const MTMathListDisplay*, const MTDisplayInfo& info, qint64, QPointF ptCaret)
{
    return moveVertically(info, ptCaret, true);
}

MTCaretInfoPtr moveDown(const MTMathListDisplay*, const MTDisplayInfo& info, qint64, QPointF ptCaret)
{
    return moveVertically(info, ptCaret, false);
}

// Goes down to the nearest child at each level until a text run or a glyph settles the offset. A
// branch that ends in a glyph without a source, or in a box without children, gives null.
MTCaretInfoPtr pointCareInfo(const MTDisplay* d, QPointF point)
{
    if (!d)
        return nullptr;
    switch (d->kind()) {
    case MTDisplayKind::MathList:
    case MTDisplayKind::Table: {
        // Children of a list are placed relative to the list, so its position is taken off the
        // point first. The other containers below pass the point on unchanged.
        const QPointF q = point - d->position();
        MTDisplay* best = nullptr;
        double bestDistance = std::numeric_limits<double>::max();
        for (MTDisplay* child : d->allChildren()) {
            const double distance = distanceFromPointToRect(q, child->displayBounds());
            // The strict comparison keeps the earlier child when two are equally near.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = child;
            }
        }
        return best ? pointCareInfo(best, q) : nullptr;
    }
    case MTDisplayKind::CTLine:
        // The y is replaced by the run's own, so the horizontal position alone picks the atom,
        // however far above or below the point lies.
        return caretInfoAtPoint(d, QPointF(point.x(), d->position().y()));
    case MTDisplayKind::Glyph: {
        // Without a source the glyph has no offset in the LaTeX text for a caret to stand at.
        if (!d->source())
            return nullptr;
        const quint32 t = d->subIndexType();
        // A right script or right delimiter always takes the caret on its left, which keeps it
        // inside. For others the middle decides: for a glyph at x 10 with width 6, a point at 12
        // gives the left side and one at 13 the right.
        if (t == kMTSubIndexTypeRightscript || t == kMTSubIndexTypeRightDimiter
            || point.x() < d->position().x() + d->width() / 2)
            return makeCaret(d, true, d->rangeBegin());
        return makeCaret(d, false, d->rangeEnd());
    }
    case MTDisplayKind::Line: {
        const MTDisplay* inner = static_cast<const MTLineDisplay*>(d)->innerDisplay();
        return inner ? pointCareInfo(inner, point) : nullptr;
    }
    default: {
        MTDisplay* best = nullptr;
        double bestDistance = std::numeric_limits<double>::max();
        for (MTDisplay* child : d->allChildren()) {
            const double distance = distanceFromPointToRect(point, child->displayBounds());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = child;
            }
        }
        return best ? pointCareInfo(best, point) : nullptr;
    }
    }
}

// ---------------------------------------------------------------------------
// Tab

bool isPlaceHolderContainer(const MTDisplay* d)
{
    const MTMathListDisplay* list = navAsList(d);
    // The slot must hold nothing else: a placeholder with anything beside it counts as filled, and
    // Tab treats it as such.
    if (!list || list->subDisplayList().size() != 1)
        return false;
    const MTCTLineDisplay* line = navAsLine(list->subDisplayList().first());
    return line && line->isPlaceholderRun();
}

namespace {

// Where Tab enters a box it moves into: an empty one at its slot, a filled
// one after what it holds, so that the next keys go on from there.
MTCaretInfoPtr enterSlot(const MTDisplay* slot)
{
    return isPlaceHolderContainer(slot) ? getBeginCaretInfo(slot) : getEndCaretInfo(slot);
}

// Whether a script group's base is a large operator whose limits are set as
// scripts (an integral, or a sum in a line of text): its subscript is the
// lower limit and its superscript the upper one.
bool isOperatorBase(const MTDisplay* base)
{
    if (!base)
        return false;
    if (base->kind() == MTDisplayKind::Glyph)
        return base->subIndexType() == 0 && base->source();
    return base->kind() == MTDisplayKind::CTLine && base->equalAtomType(qint32(kMTMathAtomLargeOperator));
}

// Tab through an operator's limits, whatever they hold: from the base to
// the first empty limit (or on, when none is empty), from the lower limit
// to the upper one, from the upper limit on to what follows the operator
// (`after`).
MTCaretInfoPtr tabThroughLimits(const MTDisplay* lower, const MTDisplay* upper, const MTDisplay* x,
                                const MTCaretInfoPtr& after)
{
    // A caret in the lower limit is tested before any empty slot is looked for, so Tab always
    // moves forward from it. A missing limit is null and is simply skipped.
    if (lower && isOrInside(x, lower))
        return upper ? enterSlot(upper) : after;
    if (upper && isOrInside(x, upper))
        return after;
    if (lower && isPlaceHolderContainer(lower))
        return getBeginCaretInfo(lower);
    if (upper && isPlaceHolderContainer(upper))
        return getBeginCaretInfo(upper);
    return after;
}

} // namespace

// Null means this box has nothing more to offer, and moveTabContentBox then asks the next box
// outward. `child` is the part the caret is in, and `x` is the caret's own display, used where a
// part has to be searched for it.
MTCaretInfoPtr tabDisplay(const MTDisplay* box, const MTDisplay* child, const MTDisplay* x, qint64 currentIndex)
{
    switch (box->kind()) {
    case MTDisplayKind::Fraction: {
        const auto* f = static_cast<const MTFractionDisplay*>(box);
        if (child && child == f->numeratorDisplay())
            return getBeginCaretInfo(f->denominatorDisplay());
        // The caret is not in the numerator here, so an empty numerator that was passed by is
        // visited before the fraction is left.
        if (isPlaceHolderContainer(f->numeratorDisplay()))
            return getBeginCaretInfo(f->numeratorDisplay());
        // With a fraction ending at 11, Tab from offset 9 goes to 11. Pressed again at 11 it gets
        // null, and the enclosing box takes over instead of the caret staying put.
        if (currentIndex < f->rangeEnd())
            return makeCaret(f, false, f->rangeEnd());
        return nullptr;
    }
    case MTDisplayKind::Radical: {
        const auto* r = static_cast<const MTRadicalDisplay*>(box);
        if (r->degreeDisplay()) {
            if (child && child == r->degreeDisplay())
                return getBeginCaretInfo(r->radicandDisplay());
            if (isPlaceHolderContainer(r->degreeDisplay()))
                return getBeginCaretInfo(r->degreeDisplay());
        }
        if (!r->radicandDisplay())
            return nullptr;
        MTCaretInfoPtr end = getEndCaretInfo(r->radicandDisplay());
        // This stop is still inside the radicand, at its end. Once the caret is there the test
        // fails and the next Tab goes to the enclosing box.
        return currentIndex < end->getLocation() ? end : nullptr;
    }
    case MTDisplayKind::LargeOpLimits: {
        const auto* op = static_cast<const MTLargeOpLimitsDisplay*>(box);
        const MTCaretInfoPtr after = makeCaret(op, false, op->rangeEnd());
        return child ? tabThroughLimits(op->lowerLimitDisplay(), op->upperLimitDisplay(), child, after) : after;
    }
    case MTDisplayKind::Script: {
        const auto* g = static_cast<const MTScriptDisplay*>(box);
        MTMathListDisplay* sup = g->superScript().get();
        MTMathListDisplay* sub = g->subScript().get();
        // With both scripts: the one that ends later, after which the group ends.
        MTMathListDisplay* later = sup && sub ? (sub->rangeEnd() > sup->rangeEnd() ? sub : sup) : nullptr;
        if (later && isOperatorBase(g->baseDisplay().get()))
            return tabThroughLimits(sub, sup, x, makeCaret(later, false, later->rangeEnd()));
        // From the base, an empty superscript is visited before an empty subscript; filled ones
        // are passed over.
        if (isOrInside(x, g->baseDisplay().get())) {
            if (sup && isPlaceHolderContainer(sup))
                return getBeginCaretInfo(sup);
            if (sub && isPlaceHolderContainer(sub))
                return getBeginCaretInfo(sub);
        }
        if (!sup && !sub)
            return nullptr;
        if (!sup || !sub) {
            MTMathListDisplay* only = sup ? sup : sub;
            return makeCaret(only, false, only->rangeEnd());
        }
        // From one script, Tab visits the other just when that one is still empty; otherwise it
        // leaves the group after the later script.
        if (isOrInside(x, sub) && isPlaceHolderContainer(sup))
            return getBeginCaretInfo(sup);
        if (isOrInside(x, sup) && isPlaceHolderContainer(sub))
            return getBeginCaretInfo(sub);
        return makeCaret(later, false, later->rangeEnd());
    }
    case MTDisplayKind::Table: {
        const auto* table = static_cast<const MTMathTableDisplay*>(box);
        const MTMathListDisplay* row = navAsList(child);
        if (!row || row->type() != kMTLinePositionTableRow || !table->getRowChildColum(row->index(), x))
            return nullptr;
        MTCaretInfoPtr rowEnd = getEndCaretInfo(row);
        // Tab goes to the end of the row first and not to the next cell. From there it goes to the
        // first cell of the next row, and after the last row to the stop behind the table.
        if (currentIndex < rowEnd->getLocation())
            return rowEnd;
        if (MTMathListDisplayPtr next = table->getRow(row->index() + 1, 0))
            return getBeginCaretInfo(next.get());
        return makeCaret(table, false, table->rangeEnd());
    }
    default:
        return nullptr;
    }
}

MTCaretInfoPtr moveTabContentBox(const MTDisplay* display, qint64 currentIndex)
{
    MTDisplayInfoPtr box = getContentBox(display, 0);
    while (box) {
        const MTDisplay* b = box->display.get();
        // For a script group tabDisplay finds the caret's part from the display itself, so no
        // child is worked out.
        const MTDisplay* child = b->kind() == MTDisplayKind::Script ? nullptr : getChildByDisplayInfo(*box);
        if (MTCaretInfoPtr target = tabDisplay(b, child, display, currentIndex))
            return target;
        // When the box is a text run, the climb continues from the list that holds it.
        const MTDisplay* from = b->kind() == MTDisplayKind::CTLine ? b->parentDisplay() : b;
        if (!from)
            return nullptr;
        box = getContentBox(from, 0);
    }
    return nullptr;
}

MTCaretInfoPtr moveTab(const MTMathListDisplay* root, const MTDisplayInfo& info, qint64 currentIndex)
{
    MTCaretInfoPtr caret = info.display ? moveTabContentBox(info.display.get(), currentIndex) : nullptr;
    return caret ? caret : makeCaret(root, false, root->rangeEnd());
}

// ---------------------------------------------------------------------------
// Kept for diagnostics

MTDisplay* tabPlaceholder(const MTDisplay* box, const MTDisplay* child)
{
    // Gives the display back just when it exists and is a placeholder, so a filled or missing part
    // ends up as null.
    const auto placeholder = [](MTDisplay* d) {
        return d && d->equalAtomType(qint32(kMTMathAtomPlaceholder)) ? d : nullptr;
    };
    switch (box->kind()) {
    case MTDisplayKind::Fraction: {
        const auto* f = static_cast<const MTFractionDisplay*>(box);
        return placeholder(child == f->numeratorDisplay() ? f->denominatorDisplay() : f->numeratorDisplay());
    }
    // The radicand is looked at whichever part `child` is, and just when the radical has a degree.
    case MTDisplayKind::Radical:
        return static_cast<const MTRadicalDisplay*>(box)->degreeDisplay()
            ? placeholder(static_cast<const MTRadicalDisplay*>(box)->radicandDisplay())
            : nullptr;
    case MTDisplayKind::LargeOpLimits: {
        const auto* op = static_cast<const MTLargeOpLimitsDisplay*>(box);
        return placeholder(child == op->lowerLimitDisplay() ? op->upperLimitDisplay() : op->lowerLimitDisplay());
    }
    case MTDisplayKind::Script: {
        const auto* g = static_cast<const MTScriptDisplay*>(box);
        if (child == g->baseDisplay().get())
            return nullptr;
        return placeholder(child == g->subScript().get() ? g->superScript().get() : g->subScript().get());
    }
    default:
        return nullptr;
    }
}

// For a run from 4 to 7, offset 2 leads to its start at 4, offset 5 to its end at 7, and offset 7
// gives null because nothing of the run lies ahead.
MTCaretInfoPtr lineTabDisplay(const MTCTLineDisplay* line, qint64 currentIndex)
{
    if (currentIndex < line->rangeBegin())
        return getBeginCaretInfo(line);
    if (currentIndex < line->rangeEnd())
        return getEndCaretInfo(line);
    return nullptr;
}

// Compares x alone, with 3 units of slack on both sides. For a display at x 10 with width 20,
// points from 7 to 33 give 0, a point at 6 gives -1 and one at 34 gives 1.
int pointInDisplay(const MTDisplay* d, QPointF point)
{
    if (point.x() < d->position().x() - 3)
        return -1;
    if (point.x() > d->position().x() + d->width() + 3)
        return 1;
    return 0;
}

MTCaretInfoPtr pointCareInfoMyself(const MTDisplay* d, QPointF point)
{
    pointInDisplay(d, point);
    return nullptr;
}
