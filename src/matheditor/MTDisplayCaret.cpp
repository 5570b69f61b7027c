/*
 * Converts carets between a point on the typeset formula, an offset in its LaTeX text, and a
 * display with a side. caretInfoAtPoint descends from a display to the child nearest a point,
 * caretInfoForLocation finds the display for an offset, and caretPositionForLocation finds the
 * point for an offset. Text runs end the descent, where the atoms' spans link string positions to
 * offsets. A null caret or the point (-1,-1) means no result, and the lookups then try their next,
 * coarser rule, so the order of these attempts matters. The remaining functions find enclosing
 * boxes, tables and selected displays.
 */
#include "matheditor/MTDisplayCaret.h"

#include <QPainter>

#include <limits>

namespace {

// Gives null for a null display as well as for another kind, so a caller can cast and test in one
// step.
const MTMathListDisplay* asList(const MTDisplay* d)
{
    return d && d->isListDisplay() ? static_cast<const MTMathListDisplay*>(d) : nullptr;
}

const MTCTLineDisplay* asLine(const MTDisplay* d)
{
    return d && d->kind() == MTDisplayKind::CTLine ? static_cast<const MTCTLineDisplay*>(d) : nullptr;
}

// The offset counts from the start of the whole LaTeX text, not from the run. `k` must be a valid
// atom index, since it is not checked here.
qint64 atomBegin(const MTCTLineDisplay* line, qint64 k)
{
    return qint64(line->atoms().at(qsizetype(k))->source().rangeBegin());
}

qint64 atomEnd(const MTCTLineDisplay* line, qint64 k)
{
    return qint64(line->atoms().at(qsizetype(k))->source().rangeEnd());
}

// Refills a caret the caller owns. A new display info is made, so an info object that another
// caret holds is not altered.
void fillCaret(MTCaretInfo& caret, const MTDisplay* display, bool left, qint64 offset, qint64 index)
{
    caret.setDisplayInfo(std::make_shared<MTDisplayInfo>(display->handle(), left, index));
    caret.setCaretSource(MTSource(displayLatexText(display), MTRange(quint64(std::max<qint64>(offset, 0)), 0)));
}

// Keeps the text the caret already has and looks one up only when there is none. The display info
// is left alone, so callers set it separately.
void writeOffset(MTCaretInfo& caret, const MTDisplay* fallbackText, qint64 offset)
{
    std::optional<QString> text = caret.caretSource().source();
    if (!text)
        text = displayLatexText(fallbackText);
    caret.setCaretSource(MTSource(text, MTRange(quint64(std::max<qint64>(offset, 0)), 0)));
}

bool hasNoChildren(const MTDisplay* d)
{
    return d->allChildren().isEmpty();
}

// The child whose box is nearest to the point, the first winning ties.
MTDisplay* nearestChild(const QList<MTDisplay*>& children, QPointF point)
{
    MTDisplay* best = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    for (MTDisplay* child : children) {
        const double distance = distanceFromPointToRect(point, child->displayBounds());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = child;
        }
    }
    return best;
}

// The point is passed on unshifted, unlike in listCaretAtPoint, because children of a composite
// share its coordinate system. Without children there is no caret.
MTCaretInfoPtr compositeCaretAtPoint(const MTDisplay* d, QPointF point)
{
    MTDisplay* child = nearestChild(d->allChildren(), point);
    return child ? caretInfoAtPoint(child, point) : nullptr;
}

MTCaretInfoPtr listCaretAtPoint(const MTMathListDisplay* list, QPointF point)
{
    // Children of a list are placed relative to the list, so the point is moved into its
    // coordinates before they are compared or descended into.
    const QPointF q = point - list->position();
    MTCaretInfo caret;
    // Starts as a caret at the right end of the list, because endCaret fills in just the offset
    // and relies on the display and side set here.
    fillCaret(caret, list, false, list->rangeEnd(), -1);
    MTDisplay* named = nullptr;
    const qint64 offset = closestLocationToPoint(list, q, &named, caret);
    // An offset of -1 means that the list does not take the caret itself and the named child must
    // be searched; if none is named, there is no caret.
    if (offset == -1)
        return named ? caretInfoAtPoint(named, q) : nullptr;
    return std::make_shared<MTCaretInfo>(caret);
}

MTCaretInfoPtr lineCaretAtPoint(const MTCTLineDisplay* line, QPointF point)
{
    if (line->atoms().isEmpty())
        return nullptr;
    const double x = point.x() - line->position().x();
    // The run measures x from its own left edge, and a negative index means it found no position.
    const qint64 stringIndex = line->line().stringIndexForPosition(x);
    if (stringIndex < 0)
        return nullptr;
    auto caret = std::make_shared<MTCaretInfo>();
    auto info = std::make_shared<MTDisplayInfo>(line->handle(), false, -1);
    qint64 offset;
    // A placeholder has a single stop, before it, wherever in it the point falls.
    if (line->isPlaceholderRun()) {
        offset = line->rangeBegin();
        info->indexAtAtoms = 0;
        info->caretAtLeft = true;
    } else {
        // `n` counts the atoms in front of the point and `d` is the matching offset within the
        // run. For atoms at 4-5, 5-11 and 11-12, n = 2 gives d = 7: the caret stands right of atom
        // 1 at offset 4 + 7 = 11.
        const qint64 n = line->convertToMathListIndex(stringIndex);
        const qint64 d = mathListIndexToLatex(line, n);
        // No atom lies in front, so the caret must be tied to the left side of atom 0; n - 1 would
        // give the invalid index -1.
        if (d == 0) {
            info->caretAtLeft = true;
            info->indexAtAtoms = 0;
        } else {
            info->indexAtAtoms = n - 1;
        }
        offset = line->rangeBegin() + d;
    }
    if (info->indexAtAtoms < 0)
        qCDebug(lcMathEditor) << "caretInfoAtPoint(),Error";
    caret->setDisplayInfo(info);
    caret->setCaretSource(MTSource(line->atoms().first()->source().source(), MTRange(quint64(offset), 0)));
    return caret;
}

bool inRect(QPointF p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

// Two squares of 10 by 10 at the ends of the fraction line place the caret before or after the
// whole fraction; other points go into the numerator or denominator. For x = 20 and width 30 the
// squares cover 15 to 25 and 45 to 55.
MTCaretInfoPtr fractionCaretAtPoint(const MTFractionDisplay* f, QPointF point)
{
    const MTDisplay* parent = f->parentDisplay();
    // In a group these outer stops are left out and the point goes straight to the children.
    if (parent && parent->getMathListType() == qint32(kMTLinePositionGroup))
        return compositeCaretAtPoint(f, point);
    const QPointF pos = f->position();
    const QRectF left(pos.x() - 5, pos.y() + f->linePosition() - 5, 10, 10);
    const QRectF right(pos.x() + f->width() - 5, pos.y() + f->linePosition() - 5, 10, 10);
    if (inRect(point, left))
        return makeCaret(f, true, f->rangeBegin());
    if (inRect(point, right))
        return makeCaret(f, false, f->rangeEnd());
    return compositeCaretAtPoint(f, point);
}

// Chooses between the stops outside a structure and a search inside it. The left limit comes from
// the caller; on the right there is a margin of 2, so at x = 10 with width 30 the stop after it
// needs a point beyond 42.
MTCaretInfoPtr beforeOrAfter(const MTDisplay* d, QPointF point, double leftEdge)
{
    if (point.x() < leftEdge)
        return makeCaret(d, true, d->rangeBegin());
    if (point.x() > d->position().x() + d->width() + 2)
        return makeCaret(d, false, d->rangeEnd());
    return compositeCaretAtPoint(d, point);
}

} // namespace

// ---------------------------------------------------------------------------
// Hit-testing

MTCaretInfoPtr caretInfoAtPoint(const MTDisplay* d, QPointF point)
{
    if (!d)
        return nullptr;
    switch (d->kind()) {
    case MTDisplayKind::MathList:
    case MTDisplayKind::Table:
        return listCaretAtPoint(static_cast<const MTMathListDisplay*>(d), point);
    case MTDisplayKind::CTLine:
        return lineCaretAtPoint(static_cast<const MTCTLineDisplay*>(d), point);
    case MTDisplayKind::Fraction:
        return fractionCaretAtPoint(static_cast<const MTFractionDisplay*>(d), point);
    case MTDisplayKind::Radical: {
        const auto* r = static_cast<const MTRadicalDisplay*>(d);
        double edge;
        // With a degree, the stop before the root starts 2 left of the degree. Without one, the
        // left half of the root sign counts as before: at x = 10 with a sign 8 wide the limit is
        // 14.
        if (r->degreeDisplay())
            edge = r->degreeDisplay()->position().x() - 2;
        else
            edge = r->position().x() + 0.5 * (r->radicalGlyphDisplay() ? r->radicalGlyphDisplay()->width() : 0);
        return beforeOrAfter(d, point, edge);
    }
    case MTDisplayKind::Vector:
        return beforeOrAfter(d, point, d->position().x() - 2);
    case MTDisplayKind::LargeOpLimits:
        // The limit lies 2 inside the left edge, while a vector's lies 2 outside, so a point on
        // the operator's outer rim already counts as before it.
        return beforeOrAfter(d, point, d->position().x() + 2);
    case MTDisplayKind::Line: {
        const auto* inner = static_cast<const MTLineDisplay*>(d)->innerDisplay();
        return inner ? caretInfoAtPoint(inner, point) : nullptr;
    }
    case MTDisplayKind::Glyph:
        // A glyph without a span has no offset to offer; with one, it offers the stop before it.
        if (!d->source())
            return nullptr;
        return makeCaret(d, true, d->rangeBegin());
    case MTDisplayKind::Display:
    case MTDisplayKind::GlyphConstruction:
    case MTDisplayKind::Accent:
    case MTDisplayKind::Script:
        return compositeCaretAtPoint(d, point);
    }
    // The cases above all return, so control arrives here just for a kind that is not listed.
    unhandledDisplayKind();
}

// Changes the side in the existing display info, so another caret that shares the object changes
// too. The display already stored there is kept, even if it is not `list`.
qint64 startCaret(const MTMathListDisplay* list, MTCaretInfo& caret)
{
    const qint64 offset = list->rangeBegin();
    if (caret.displayInfo())
        caret.displayInfo()->caretAtLeft = true;
    else
        caret.setDisplayInfo(std::make_shared<MTDisplayInfo>(list->handle(), true, -1));
    writeOffset(caret, list, offset);
    return offset;
}

// Writes the offset alone; display and side stay as the caller prepared them.
qint64 endCaret(const MTMathListDisplay* list, MTCaretInfo& caret)
{
    const qint64 offset = list->rangeEnd();
    writeOffset(caret, list, offset);
    return offset;
}

// Ties the caret to the first child instead of the list, for lists that have no end stops of their
// own. A run needs atom index 0, other kinds use -1.
qint64 firstChildStartCaret(const MTMathListDisplay* list, MTCaretInfo& caret)
{
    MTDisplay* child = firstChildInLatex(list);
    if (!child)
        return startCaret(list, caret);
    caret.setDisplayInfo(
        std::make_shared<MTDisplayInfo>(child->handle(), true, child->kind() == MTDisplayKind::CTLine ? 0 : -1));
    writeOffset(caret, child, child->rangeBegin());
    return child->rangeBegin();
}

// Mirror of firstChildStartCaret: the caret goes right of the last child, and for a run of three
// atoms the index is 2.
qint64 lastChildEndCaret(const MTMathListDisplay* list, MTCaretInfo& caret)
{
    MTDisplay* child = lastChildInLatex(list);
    if (!child)
        return endCaret(list, caret);
    qint64 index = -1;
    if (const MTCTLineDisplay* line = asLine(child))
        index = line->atoms().size() - 1;
    caret.setDisplayInfo(std::make_shared<MTDisplayInfo>(child->handle(), false, index));
    writeOffset(caret, child, child->rangeEnd());
    return child->rangeEnd();
}

// Either writes the caret and returns its offset, or returns -1 and leaves the child to search in
// `atomWithPoint`. `q` must be in the list's coordinates, and the caret must already hold a
// display and side, since endCaret does not set them.
qint64 closestLocationToPoint(const MTMathListDisplay* list, QPointF q, MTDisplay** atomWithPoint, MTCaretInfo& caret)
{
    if (atomWithPoint)
        *atomWithPoint = nullptr;
    MTDisplay* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::max();
    int candidates = 0;
    MTDisplay* candidate = nullptr;
    for (MTDisplay* sub : list->subDisplayList()) {
        // Displays with a nonzero sub-index are no targets, neither here nor in the second pass
        // below.
        if (sub->subIndexType() != 0)
            continue;
        const QRectF b = sub->displayBounds();
        // The band is purely horizontal and 2 wider on both sides: a box at x = 10 with width 5
        // accepts 8 to 17. Bands of neighbours can overlap, and the distance then decides between
        // them.
        if (b.x() - 2 <= q.x() && q.x() <= b.x() + b.width() + 2) {
            ++candidates;
            if (!candidate)
                candidate = sub;
            const double distance = distanceFromPointToRect(q, b);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = sub;
            }
        }
    }
    // A list without width or children has nothing to descend into, so the caret takes the offset
    // at its end directly.
    const auto emptySlot = [](const MTDisplay* d) {
        return d && d->isListDisplay() && (d->width() == 0 || hasNoChildren(d));
    };
    const double width = list->width();
    if (candidates == 0) {
        // No box within the bands: the nearest box of all decides.
        nearest = nullptr;
        nearestDistance = std::numeric_limits<double>::max();
        for (MTDisplay* sub : list->subDisplayList()) {
            if (sub->subIndexType() != 0)
                continue;
            const double distance = distanceFromPointToRect(q, sub->displayBounds());
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = sub;
            }
        }
        // Left of the list, caretBeginAndEnd decides whether the list has a stop of its own or its
        // first child takes the caret.
        if (q.x() <= -2)
            return list->caretBeginAndEnd() ? startCaret(list, caret) : firstChildStartCaret(list, caret);
        if (q.x() < width + 2) {
            if (emptySlot(nearest))
                return endCaret(static_cast<const MTMathListDisplay*>(nearest), caret);
            if (atomWithPoint)
                *atomWithPoint = nearest;
            // If the list has no eligible child, the name stays null and listCaretAtPoint returns
            // no caret.
            return -1;
        }
        const MTDisplay* parent = list->parentDisplay();
        // Right of a list that sits straight in an inner list and holds no table, the last child
        // takes the caret, even where caretBeginAndEnd would allow a stop on the list.
        if (parent && parent->getMathListType() == qint32(kMTLinePositionInner) && !isTable(list))
            return lastChildEndCaret(list, caret);
        return list->caretBeginAndEnd() ? endCaret(list, caret) : lastChildEndCaret(list, caret);
    }
    if (candidates == 1) {
        if (atomWithPoint)
            *atomWithPoint = nearest;
        // Near the right end one box can still lose to the end of the list: with width 40 and the
        // box's y at -10, the point (39,-13) gives the end of the list, while (39,0) goes into the
        // box.
        if (q.x() >= width - 2) {
            if (q.y() > nearest->displayBounds().y() - 2)
                return -1;
            return list->caretBeginAndEnd() ? endCaret(list, caret) : lastChildEndCaret(list, caret);
        }
        if (emptySlot(nearest))
            return endCaret(static_cast<const MTMathListDisplay*>(nearest), caret);
        return -1;
    }
    // Several bands overlap at the point, so the box with the smallest distance is searched, the
    // first one on a tie.
    if (atomWithPoint)
        *atomWithPoint = nearest;
    return -1;
}

// ---------------------------------------------------------------------------
// Caret of an offset

bool rangeContain(const MTDisplay* d, qint64 offset)
{
    // Both ends count as inside, so two neighbours that touch both contain the offset between
    // them.
    return d->rangeBegin() <= offset && offset <= d->rangeEnd();
}

bool rangeContain(const MTDisplay* d, qint64 offset, const QString&)
{
    return rangeContain(d, offset);
}

MTDisplay* childForLocation(const MTDisplay* d, qint64 offset)
{
    // At an offset shared by two children the earlier one in child order wins.
    for (MTDisplay* child : d->allChildren())
        if (rangeContain(child, offset))
            return child;
    return nullptr;
}

MTCaretInfoPtr caretInfoBegin(const MTDisplay* d)
{
    return makeCaret(d, true, d->rangeBegin());
}

MTCaretInfoPtr caretInfoEnd(const MTDisplay* d)
{
    return makeCaret(d, false, d->rangeEnd());
}

// Answers only for the two ends of the display. The start is tested first, so a display with an
// empty span gets the caret on its left.
MTCaretInfoPtr caretInfoMyself(const MTDisplay* d, qint64 offset)
{
    if (d->isListDisplay()) {
        // A table row takes no caret itself; the null result makes the caller look further among
        // its children.
        if (d->getMathListType() == qint32(kMTLinePositionTableRow))
            return nullptr;
        if (offset == d->rangeBegin())
            return makeCaret(d, true, offset);
        if (offset == d->rangeEnd())
            return makeCaret(d, false, offset);
        return nullptr;
    }
    if (offset == d->rangeBegin())
        return caretInfoBegin(d);
    if (offset == d->rangeEnd())
        return caretInfoEnd(d);
    return nullptr;
}

MTCaretInfoPtr caretInfoForForRange(const MTDisplay* d, qint64 offset)
{
    if (MTCaretInfoPtr caret = caretInfoMyself(d, offset))
        return caret;
    return caretInfoForBetweenChild(d, offset);
}

// Walks the children in order and settles on the first that starts at or after the offset,
// contains it, or ends at it. Lists and runs are searched further, while another kind gets the
// caret beside it.
MTCaretInfoPtr caretInfoForBetweenChild(const MTDisplay* d, qint64 offset)
{
    const QList<MTDisplay*> children = d->allChildren();
    for (qsizetype i = 0; i < children.size(); ++i) {
        MTDisplay* child = children.at(i);
        const qint64 b = child->rangeBegin();
        const qint64 e = child->rangeEnd();
        if (offset <= b) {
            if (child->isListDisplay())
                return caretInfoForBetweenChild(child, offset);
            if (child->kind() == MTDisplayKind::CTLine)
                return caretInfoForLocation(child, offset);
            return makeCaret(child, true, b);
        }
        if (b < offset && offset < e) {
            if (child->kind() == MTDisplayKind::CTLine)
                return caretInfoForLocation(child, offset);
            return caretInfoForBetweenChild(child, offset);
        }
        // At the end of a child the caret belongs to the parent `d`, on its right side, but with
        // the child's end as offset.
        if (offset == e)
            return makeCaret(d, false, e);
        // Past the end of a child the next one is tried; after the last child the caret is pulled
        // back to it.
        if (i + 1 == children.size()) {
            if (child->isListDisplay())
                return caretInfoForBetweenChild(child, offset);
            if (child->kind() == MTDisplayKind::CTLine)
                return caretInfoForLocation(child, offset);
            return makeCaret(child, false, e);
        }
    }
    // Reached just when there are no children, since the turn of the last child returns in each
    // branch.
    return nullptr;
}

MTCaretInfoPtr caretInfoForLocation(const MTDisplay* d, qint64 offset)
{
    if (!d)
        return nullptr;
    if (const MTCTLineDisplay* line = asLine(d)) {
        const QList<MTMathAtomPtr>& atoms = line->atoms();
        // An offset inside an atom moves on to the start of the next one, or to the end of the
        // last. With atoms at 0-6 and 6-7, offset 3 gives left of atom 1 at 6, while offset 6
        // gives right of atom 0.
        for (qint64 k = 0; k < atoms.size(); ++k) {
            const qint64 b = atomBegin(line, k);
            const qint64 e = atomEnd(line, k);
            if (offset <= b)
                return makeCaret(line, true, b, k);
            if (offset == e)
                return makeCaret(line, false, e, k);
            if (k + 1 == atoms.size())
                return makeCaret(line, false, e, k);
        }
        qCDebug(lcMathEditor) << "caretInfoForLocation(),Error";
        return nullptr;
    }
    if (const MTMathListDisplay* list = asList(d)) {
        // The list's own ends come before its children, so a caret at an edge shared with a child
        // belongs to the list.
        if (MTCaretInfoPtr caret = caretInfoMyself(list, offset))
            return caret;
        MTCaretInfoPtr result;
        if (MTDisplay* child = childForLocation(list, offset))
            result = caretInfoForLocation(child, offset);
        else
            result = caretInfoForForRange(list, offset);
        // An offset within an inner list can match no child, for example when its content is
        // empty. The caret then goes before the last display, or after the one before it if the
        // last has no span.
        if (!result && list->type() == kMTLinePositionInner && rangeContain(list, offset)
            && !list->subDisplayList().isEmpty()) {
            const QList<MTDisplay*>& subs = list->subDisplayList();
            MTDisplay* last = subs.last();
            if (last->source())
                return makeCaret(last, true, last->rangeBegin());
            if (subs.size() >= 2) {
                MTDisplay* before = subs.at(subs.size() - 2);
                const MTCTLineDisplay* beforeLine = asLine(before);
                return makeCaret(before, false, before->rangeEnd(), beforeLine ? beforeLine->atoms().size() - 1 : -1);
            }
        }
        return result;
    }
    if (MTCaretInfoPtr caret = caretInfoMyself(d, offset))
        return caret;
    if (MTDisplay* child = childForLocation(d, offset))
        if (MTCaretInfoPtr caret = caretInfoForLocation(child, offset))
            return caret;
    // Last attempt: no child could place the offset, so it is settled by the gaps between the
    // children.
    return caretInfoForBetweenChild(d, offset);
}

// `r` counts from the start of the run. An offset inside an atom falls back to its left side,
// unlike in caretInfoForLocation, which moves forward. With atoms at 0-6 and 6-7, r = 3 gives atom
// 0 left, r = 6 atom 0 right and r = 7 atom 1 right.
qint64 latextToMathListIndex(const MTCTLineDisplay* line, qint64 r, bool* caretAtLeft)
{
    const qint64 begin = line->rangeBegin();
    const QList<MTMathAtomPtr>& atoms = line->atoms();
    for (qint64 k = 0; k < atoms.size(); ++k) {
        const qint64 s = atomBegin(line, k) - begin;
        const qint64 e = atomEnd(line, k) - begin;
        if (r <= s || r < e) {
            if (caretAtLeft)
                *caretAtLeft = true;
            return k;
        }
        if (r == e) {
            if (caretAtLeft)
                *caretAtLeft = false;
            return k;
        }
    }
    if (caretAtLeft)
        *caretAtLeft = false;
    // Past the last atom the count itself is returned, which is no valid atom index;
    // caretPositionForLocation turns it into the full width.
    return atoms.size();
}

// Gives the offset within the run after its first `n` atoms. With atoms at 0-6 and 6-7, n = 1
// gives 6, n = 5 is cut to 2 and gives 7, and n below 1 gives 0.
qint64 mathListIndexToLatex(const MTCTLineDisplay* line, qint64 n)
{
    if (n < 1 || line->atoms().isEmpty())
        return 0;
    n = std::min<qint64>(n, line->atoms().size());
    return atomEnd(line, n - 1) - line->rangeBegin();
}

// Finds the span of a text that ends at atom `k` by joining nuclei backwards until they equal it.
// For atoms s, i, n and the text "sin", k = 2 joins "n", "in", "sin" and returns the span from s
// to n.
std::optional<MTSource> getSourceByContentText(const MTCTLineDisplay* line, const QString& text, qint64 k)
{
    const QList<MTMathAtomPtr>& atoms = line->atoms();
    if (k < 0 || atoms.isEmpty())
        return std::nullopt;
    // An index past the end counts as the last atom; a negative one was refused above.
    const qint64 s = std::min<qint64>(k, atoms.size() - 1);
    const qint64 end = atomEnd(line, s);
    QString joined;
    for (qint64 i = s; i >= 0; --i) {
        joined.prepend(atoms.at(qsizetype(i))->nucleus());
        if (joined == text) {
            const qint64 begin = atomBegin(line, i);
            return MTSource(atoms.at(qsizetype(i))->source().source(), MTRange(quint64(begin), quint64(end - begin)));
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Caret point of an offset

namespace {
// Marks a missing point. It is recognised by exact comparison, so it must be handed on without
// adding a position to it.
const QPointF kNoPoint(-1, -1);

bool isNoPoint(QPointF p)
{
    return p.x() == -1 && p.y() == -1;
}
} // namespace

// Answers for the two ends of the display alone. On false the point is either untouched or
// (-100,-100), so callers must not use it.
bool caretPositionForMyself(const MTDisplay* d, qint64 offset, QPointF* point)
{
    const QPointF pos = d->position();
    if (const MTMathListDisplay* list = asList(d)) {
        if (list->type() == kMTLinePositionTableRow)
            return false;
        if (offset == list->rangeBegin()) {
            *point = pos;
            return true;
        }
        if (offset == list->rangeEnd()) {
            // The end of a script takes its point from the script group it belongs to, and from
            // its own width just when there is no group.
            if (list->type() == kMTLinePositionSubscript || list->type() == kMTLinePositionSuperscript) {
                const MTScriptDisplayPtr group = list->getScriptDisplay();
                *point = group ? group->getRightPoint() : QPointF(pos.x() + list->width(), pos.y());
            } else {
                *point = QPointF(pos.x() + list->width(), pos.y());
            }
            return true;
        }
        return false;
    }
    if (offset == d->rangeBegin()) {
        *point = pos;
        return true;
    }
    if (offset == d->rangeEnd()) {
        *point = QPointF(pos.x() + d->width(), pos.y());
        return true;
    }
    *point = QPointF(-100, -100);
    return false;
}

// Finds a point only where a child starts exactly at the offset; the position of `d` is already
// included in it.
QPointF caretPositionBetweenChild(const MTDisplay* d, qint64 offset)
{
    for (MTDisplay* child : d->allChildren())
        if (child->rangeBegin() == offset)
            return d->position() + child->position();
    return kNoPoint;
}

QPointF caretPositionForRange(const MTDisplay* d, qint64 offset)
{
    QPointF point;
    if (caretPositionForMyself(d, offset, &point))
        return point;
    point = caretPositionBetweenChild(d, offset);
    if (isNoPoint(point))
        qCDebug(lcMathEditor).noquote() << QStringLiteral("%1(0x%2).caretPositionForLocation(%3),not in range:[%4,%5])")
                                               .arg(d->className(), mtAddress(d))
                                               .arg(quint64(offset))
                                               .arg(quint64(d->rangeBegin()))
                                               .arg(quint64(d->rangeEnd()));
    return point;
}

QPointF caretPositionForLocation(const MTDisplay* d, qint64 offset)
{
    if (!d)
        return kNoPoint;
    const QPointF pos = d->position();
    if (const MTCTLineDisplay* line = asLine(d)) {
        bool left = false;
        // The lookup works within the run, so the run's start is taken off the offset first.
        const qint64 k = latextToMathListIndex(line, offset - line->rangeBegin(), &left);
        // `i` is the last atom in front of the caret. Left of atom 2 and right of atom 1 both give
        // 1 and so the same x, and left of atom 0 gives -1, the run's left edge.
        const qint64 i = left ? k - 1 : k;
        const qint64 count = line->atoms().size();
        double x;
        if (i == count)
            x = line->width();
        else if (i < 0)
            x = 0;
        else
            x = line->line().offsetForStringIndex(line->mathListIndexToStringIndex(i + 1));
        return QPointF(pos.x() + x, pos.y());
    }
    if (const MTMathListDisplay* list = asList(d)) {
        QPointF point;
        if (caretPositionForMyself(list, offset, &point))
            return point;
        if (MTDisplay* child = childForLocation(list, offset)) {
            point = caretPositionForLocation(child, offset);
            // A child of a list reports a point relative to the list, so the list's position is
            // added, but not to the marker for a missing point.
            if (!isNoPoint(point))
                point += pos;
        } else {
            // No position is added here, because caretPositionBetweenChild has already included
            // it.
            point = caretPositionForRange(list, offset);
        }
        // Counterpart of the inner-list rule in caretInfoForLocation: an offset that no child can
        // place is drawn at the last display.
        if (isNoPoint(point) && list->type() == kMTLinePositionInner && rangeContain(list, offset)
            && !list->subDisplayList().isEmpty())
            return pos + list->subDisplayList().last()->position();
        return point;
    }
    if (d->kind() == MTDisplayKind::Line) {
        if (offset == d->rangeBegin())
            return pos;
        if (offset == d->rangeEnd())
            return QPointF(pos.x() + d->width(), pos.y());
        const auto* inner = static_cast<const MTLineDisplay*>(d)->innerDisplay();
        return inner ? caretPositionForLocation(inner, offset) : kNoPoint;
    }
    QPointF point;
    if (caretPositionForMyself(d, offset, &point))
        return point;
    if (MTDisplay* child = childForLocation(d, offset)) {
        point = caretPositionForLocation(child, offset);
        // The child of a composite shares its coordinates, so the point is returned unshifted, as
        // compositeCaretAtPoint does in the other direction.
        if (!isNoPoint(point))
            return point;
    }
    return caretPositionBetweenChild(d, offset);
}

// ---------------------------------------------------------------------------
// Children in LaTeX order

MTDisplay* firstChildInLatex(const MTDisplay* d)
{
    // Compares the starts of the spans, since the order of allChildren need not be that of the
    // text. On equal starts the earlier child stays, and without children the result is null.
    MTDisplay* best = nullptr;
    for (MTDisplay* child : d->allChildren())
        if (!best || child->rangeBegin() < best->rangeBegin())
            best = child;
    return best;
}

MTDisplay* lastChildInLatex(const MTDisplay* d)
{
    MTDisplay* best = nullptr;
    for (MTDisplay* child : d->allChildren())
        if (!best || child->rangeBegin() > best->rangeBegin())
            best = child;
    return best;
}

// ---------------------------------------------------------------------------
// Tables and content boxes

bool isTable(const MTDisplay* d)
{
    const MTDisplay* parent = d->parentDisplay();
    // Straight inside an inner list, the last child decides and the display's own type is not
    // consulted.
    if (parent && parent->getMathListType() == qint32(kMTLinePositionInner)) {
        const MTMathListDisplay* list = asList(d);
        return list && !list->subDisplayList().isEmpty()
            && list->subDisplayList().last()->getMathListType() == qint32(kMTLinePositionTable);
    }
    const qint32 t = d->getMathListType();
    return t == qint32(kMTLinePositionTable) || t == qint32(kMTLinePositionTableRow);
}

// Recognises a matrix with delimiters: the table may sit straight in the inner list or one list
// deeper, but no further down.
bool isInnerTable(const MTDisplay* d)
{
    const MTMathListDisplay* list = asList(d);
    if (!list || list->type() != kMTLinePositionInner)
        return false;
    for (MTDisplay* sub : list->subDisplayList()) {
        if (sub->getMathListType() == qint32(kMTLinePositionTable))
            return true;
        if (const MTMathListDisplay* inner = asList(sub))
            for (MTDisplay* s : inner->subDisplayList())
                if (s->getMathListType() == qint32(kMTLinePositionTable))
                    return true;
    }
    return false;
}

// Tells where the climb in getContentBox may stop. Plain lists, scripts, rows and cells are layers
// within a structure and are passed over. A text run counts as a box only in a nonzero mode.
bool isContentBox(const MTDisplay* d, qint64 mode)
{
    switch (d->getMathListType()) {
    case kMTLinePositionRegular:
    case kMTLinePositionSubscript:
    case kMTLinePositionSuperscript:
    case kMTLinePositionTableRow:
    case kMTLinePositionTableColumn:
        return false;
    default:
        break;
    }
    if (d->subIndexType() != 0)
        return false;
    if (mode != 0)
        return true;
    return d->kind() != MTDisplayKind::CTLine;
}

// Gives -1 for a display that is no child of a box other than a script group;
// getChildByDisplayInfo turns this into null.
qint64 childIndexInBox(const MTDisplay* box, const MTDisplay* child)
{
    if (box->kind() == MTDisplayKind::Script)
        return static_cast<const MTScriptDisplay*>(box)->indexInParent(child);
    return box->allChildren().indexOf(const_cast<MTDisplay*>(child));
}

// Finds the nearest enclosing box. In the result indexAtAtoms is the position of a child in that
// box, not of an atom, so it must be read with getChildByDisplayInfo.
MTDisplayInfoPtr getContentBox(const MTDisplay* d, qint64 mode)
{
    const qint32 type = d->getMathListType();
    // A display that has scripts attached belongs first to its script group. Scripts and the
    // groups themselves skip this step and climb through their parents.
    if (d->groupID() != 0 && type != qint32(kMTLinePositionSubscript)
        && type != qint32(kMTLinePositionSuperscript) && d->kind() != MTDisplayKind::Script) {
        if (MTScriptDisplayPtr group = d->getScriptDisplay())
            return std::make_shared<MTDisplayInfo>(group, false, childIndexInBox(group.get(), d));
    }
    if (mode == 1 && d->kind() == MTDisplayKind::CTLine)
        return std::make_shared<MTDisplayInfo>(d->handle(), false, d->indexInParent());
    const MTDisplay* c = d;
    // `c` follows one level below `p`, so the index names the child of the box through which the
    // climb came, which need not be `d`.
    for (const MTDisplay* p = d->parentDisplay(); p; c = p, p = p->parentDisplay()) {
        if (isContentBox(p, mode))
            return std::make_shared<MTDisplayInfo>(p->handle(), false, childIndexInBox(p, c));
        // An ancestor that is no box may still belong to a script group, and the group is then the
        // nearest box.
        if (p->groupID() != 0)
            if (MTScriptDisplayPtr group = p->getScriptDisplay())
                return std::make_shared<MTDisplayInfo>(group, false, childIndexInBox(group.get(), p));
    }
    return nullptr;
}

MTDisplay* getChildByDisplayInfo(const MTDisplayInfo& info)
{
    if (!info.display || info.indexAtAtoms < 0)
        return nullptr;
    const QList<MTDisplay*> children = info.display->allChildren();
    return info.indexAtAtoms < children.size() ? children.at(qsizetype(info.indexAtAtoms)) : nullptr;
}

// ---------------------------------------------------------------------------
// Selection and marked text

QList<MTDisplayPtr> getDisplayListWithCaretSrouce(MTDisplay* d, const MTSource& span)
{
    // Collects the displays a selection covers. A display wholly inside the span is returned as
    // one, without visiting its children; a partly covered one is replaced by what its children
    // give.
    const qint64 a = d->rangeBegin();
    const qint64 b = d->rangeEnd();
    const qint64 s = qint64(span.rangeBegin());
    const qint64 e = qint64(span.rangeEnd());
    if (d->kind() == MTDisplayKind::CTLine) {
        // Touching at an end is no overlap, so a run that merely borders the selection is left out
        // and its select range stays as it was.
        if (!(s < b && a < e))
            return {};
        auto* line = static_cast<MTCTLineDisplay*>(d);
        const qint64 lo = std::max(s, a);
        const qint64 hi = std::min(e, b);
        qint64 first = -1, last = -1;
        for (qint64 k = 0; k < line->atoms().size(); ++k) {
            // Atoms count only when wholly covered. For atoms at 4-5, 5-11 and 11-12 and a
            // selection from 5 to 12, the first is 1 and the last is 2.
            if (atomBegin(line, k) >= lo && atomEnd(line, k) <= hi) {
                if (first < 0)
                    first = k;
                last = k;
            }
        }
        // Stores the atoms on the run as start and count, (1,2) in that example. A run with no
        // wholly covered atom gets an empty range but is still returned.
        line->setSelectRange(first < 0 ? MTRange(0, 0) : MTRange(quint64(first), quint64(last - first + 1)));
        return {d->handle()};
    }
    if (s > a || e < b) {
        QList<MTDisplayPtr> out;
        for (MTDisplay* child : d->allChildren())
            out.append(getDisplayListWithCaretSrouce(child, span));
        return out;
    }
    return {d->handle()};
}

// Depth-first search for a line display whose span equals the given one at both ends. A line that
// does not match ends its branch, so lines nested inside it are not found.
MTDisplayPtr getMarkedDisplayForSource(const MTDisplay* d, const MTSource& span)
{
    if (d->kind() == MTDisplayKind::Line) {
        if (d->rangeBegin() == qint64(span.rangeBegin()) && d->rangeEnd() == qint64(span.rangeEnd()))
            return d->handle();
        return nullptr;
    }
    for (MTDisplay* child : d->allChildren())
        if (MTDisplayPtr found = getMarkedDisplayForSource(child, span))
            return found;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Diagnostics

void selectedWithColor(MTDisplay* d, const QColor& color)
{
    if (d->kind() == MTDisplayKind::CTLine) {
        auto* line = static_cast<MTCTLineDisplay*>(d);
        // Placeholders keep their own colour.
        if (line->isPlaceholderRun())
            return;
        AttributedString s = line->attributedString();
        s.setForegroundColor(0, s.length(), color);
        line->setAttributedString(s);
        return;
    }
    for (MTDisplay* child : d->allChildren())
        selectedWithColor(child, color);
}

bool changePlaceHolder(const MTCTLineDisplay* line)
{
    return line->isPlaceholderRun();
}

void drawBorder(const MTDisplay* d, QPainter& painter)
{
    painter.drawRect(d->displayFrame());
    // Runs and glyphs end the descent; their frame is all that is drawn.
    if (d->kind() == MTDisplayKind::CTLine || d->kind() == MTDisplayKind::Glyph)
        return;
    if (d->kind() == MTDisplayKind::Radical) {
        if (const MTDisplay* sign = static_cast<const MTRadicalDisplay*>(d)->radicalGlyphDisplay()) {
            const QRectF f = d->displayFrame();
            const QRectF s = sign->displayBounds();
            painter.drawRect(s.translated(f.x(), f.y() + d->descent()));
        }
    }
    if (d->kind() == MTDisplayKind::LargeOpLimits)
        if (const MTDisplay* nucleus = static_cast<const MTLargeOpLimitsDisplay*>(d)->nucleusDisplay())
            painter.drawRect(nucleus->displayFrame());
    // The painter is not moved on the way down, so a child is drawn at the frame it reports
    // itself.
    for (MTDisplay* child : d->allChildren())
        drawBorder(child, painter);
}
