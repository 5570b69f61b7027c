/*
 * Implements the tree of typeset formula parts: lists hold children, tables are lists of row
 * lists, and text lines are leaves that carry atoms. An arena destroys the displays it has
 * adopted, and children refer to their parents by plain pointer, so a tree must not outlive its
 * arena. Positions are relative to an enclosing display, and displayFrame adds them up for hit
 * testing. A selection goes down the tree through getChildrenInRect, which leaves its hits in
 * m_selectRange for getSelectRect until clearSelectRange wipes them.
 */
#include "math/MTDisplay.h"

#include "math/MTDisplays.h"
#include "math/MTFont.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QList<MTDisplayPtr> handles(const QList<MTDisplay*>& displays)
{
    QList<MTDisplayPtr> out;
    out.reserve(displays.size());
    for (MTDisplay* d : displays)
        out.append(d->handle());
    return out;
}

// The plain pointers do not keep the displays alive; whoever passes the handles must hold on to
// the owner.
QList<MTDisplay*> raws(const QList<MTDisplayPtr>& displays)
{
    QList<MTDisplay*> out;
    out.reserve(displays.size());
    for (const MTDisplayPtr& d : displays)
        out.append(d.get());
    return out;
}

void writeTrace(const QString& line)
{
    qCDebug(lcMathTrace).noquote() << line;
}

} // namespace

// Rectangles that merely touch do not intersect: spans 0..10 and 10..20 give false. An empty
// rectangle meets nothing, even when it lies inside the other one.
bool mtRectIntersects(const QRectF& a, const QRectF& b)
{
    if (a.width() <= 0 || a.height() <= 0 || b.width() <= 0 || b.height() <= 0)
        return false;
    return !(a.right() <= b.left() || b.right() <= a.left() || a.bottom() <= b.top() || b.bottom() <= a.top());
}

// ---------------------------------------------------------------------------
// Arena

MTDisplayArenaPtr MTDisplayArena::create()
{
    return std::make_shared<MTDisplayArena>(Key());
}

MTDisplayArena::MTDisplayArena(Key)
{
    // Most formulas make fewer displays than this; one allocation serves them.
    m_displays.reserve(32);
}

// Runs the destructors by hand and frees no display memory here, so an adopted display must never
// be deleted by anyone else.
MTDisplayArena::~MTDisplayArena()
{
    for (MTDisplay* display : m_displays)
        display->~MTDisplay();
}

// Adopt a display once: a second entry in m_displays would run its destructor twice. The back
// pointer set here is what lets handle() go through the arena.
void MTDisplayArena::adopt(MTDisplay* display)
{
    display->m_arena = this;
    m_displays.push_back(display);
}

// Keeps one scaled copy per pair of base font and size, so displays of the same style share a
// font. Sizes are compared exactly, and the search is linear. On a miss `base` is dereferenced, so
// it must not be null.
MTFontPtr MTDisplayArena::styleFont(const MTFontPtr& base, double size)
{
    for (const StyleFont& entry : m_styleFonts)
        if (entry.base == base && entry.size == size)
            return entry.font;
    MTFontPtr font = base->scaledCopy(size);
    m_styleFonts.push_back({base, size, font});
    return font;
}

// ---------------------------------------------------------------------------
// MTDisplay

MTDisplay::MTDisplay() = default;

MTDisplay::MTDisplay(MTDisplayKind kind) : m_kind(kind) {}

MTDisplay::~MTDisplay() = default;

MTDisplayPtr MTDisplay::handle() const
{
    // Handles are given out as non-const even from const methods, so constness does not protect
    // the tree behind them.
    auto* self = const_cast<MTDisplay*>(this);
    if (m_arena)
        return m_arena->handle(self);
    // Outside any arena (never the case for typeset trees): a plain pointer.
    return MTDisplayPtr(MTDisplayPtr(), self);
}

void MTDisplay::setPosition(QPointF position)
{
    m_position = placedPosition(position);
}

// Rounds both coordinates up to whole points. The step through float comes first to drop tiny
// excesses of double arithmetic: 12.00000001 becomes 12 as a float and stays 12, where a direct
// ceil would give 13. A real fraction still moves up, so 12.3 gives 13.
QPointF MTDisplay::placedPosition(QPointF position)
{
    return QPointF(std::ceil(double(float(position.x()))), std::ceil(double(float(position.y()))));
}

void MTDisplay::setTextColor(const OptionalColor& color)
{
    m_textColor = color;
}

MTDisplayPtr MTDisplay::parent() const
{
    return m_parent ? m_parent->handle() : MTDisplayPtr();
}

// The rectangle in the parent's coordinates. With y pointing up, the y of the QRectF is the lower
// edge, one descent below the baseline, and its bottom() is the upper edge.
QRectF MTDisplay::displayBounds() const
{
    return QRectF(m_position.x(), m_position.y() - descent(), width(), ascent() + descent());
}

// The rectangle in the coordinates outside the root, found by adding positions on the way up.
// Ancestors that are not lists add nothing, except a direct parent when m_isPositionInParent is
// set. A line at (3, 0) in a list at (10, 5) whose root is at (0, 0) starts at x = 13 with its
// baseline at y = 5.
QRectF MTDisplay::displayFrame() const
{
    double x = m_position.x();
    double y = m_position.y();
    const MTDisplay* p = m_parent;
    if (p && m_isPositionInParent) {
        x += p->m_position.x();
        y += p->m_position.y();
        // The direct parent is now counted, so step past it; the loop below would otherwise add a
        // list parent twice.
        p = p->m_parent;
    }
    for (; p; p = p->m_parent) {
        if (p->isListDisplay()) {
            x += p->m_position.x();
            y += p->m_position.y();
        }
    }
    // A glyph's frame is widened by its delta, which width() alone does not give here.
    double extra = 0;
    if (m_kind == MTDisplayKind::Glyph)
        extra = static_cast<const MTGlyphDisplay*>(this)->delta();
    return QRectF(x, y - descent(), width() + extra, ascent() + descent());
}

// Goes the other way from displayFrame: takes a point from outside the root into this display's
// own coordinates. List and line positions are subtracted, this display's own included; other
// kinds leave the point as it is.
QPointF MTDisplay::convertPoint(QPointF point) const
{
    for (const MTDisplay* d = this; d; d = d->m_parent)
        if (d->isListDisplay() || d->m_kind == MTDisplayKind::CTLine)
            point -= d->m_position;
    return point;
}

MTDisplay* MTDisplay::rootDisplay() const
{
    const MTDisplay* d = this;
    while (d->m_parent)
        d = d->m_parent;
    return const_cast<MTDisplay*>(d);
}

MTDisplayPtr MTDisplay::getRoot() const
{
    return rootDisplay()->handle();
}

QList<MTDisplayPtr> MTDisplay::getAllChild() const
{
    return handles(allChildren());
}

// Climbs the parent links, so `display` may be an ancestor at any height. A display does not count
// as its own child.
bool MTDisplay::isChildForDisplay(const MTDisplay* display) const
{
    if (!display)
        return false;
    for (const MTDisplay* p = m_parent; p; p = p->m_parent)
        if (p == display)
            return true;
    return false;
}

// The same question as isChildForDisplay seen from above, but answered by walking down through
// allChildren, which costs a visit to the whole subtree when the answer is no.
bool MTDisplay::containChild(const MTDisplay* display) const
{
    if (!display)
        return false;
    for (MTDisplay* child : allChildren())
        if (child == display || child->containChild(display))
            return true;
    return false;
}

// The index counts in the order of allChildren, which a list sorts by source end, so it can differ
// from the place in subDisplays. A root gives -1.
qint32 MTDisplay::indexInParent() const
{
    if (!m_parent)
        return -1;
    return qint32(m_parent->allChildren().indexOf(const_cast<MTDisplay*>(this)));
}

// Finds the siblings that share a group with `display` among this display's children, leaving out
// `display` itself. Group 0 means no group, so it matches nothing instead of joining all ungrouped
// children.
QList<MTDisplayPtr> MTDisplay::getGroupChild(const MTDisplay* display) const
{
    QList<MTDisplayPtr> out;
    if (!display || display->groupID() == 0)
        return out;
    for (MTDisplay* child : allChildren())
        if (child != display && child->groupID() == display->groupID())
            out.append(child->handle());
    return out;
}

MTScriptDisplayPtr MTDisplay::getScriptDisplay() const
{
    if (m_groupID == 0 || !m_parent)
        return nullptr;
    return MTScriptDisplay::initParent(m_parent, m_groupID);
}

// The search starts at the parent, so a table asked for its table gives the one it is nested in,
// or null.
MTMathTableDisplayPtr MTDisplay::getTableDisplay() const
{
    for (MTDisplay* p = m_parent; p; p = p->m_parent)
        if (p->m_kind == MTDisplayKind::Table)
            return std::static_pointer_cast<MTMathTableDisplay>(p->handle());
    return nullptr;
}

bool MTDisplay::equalAtomType(qint32) const
{
    return false;
}

// The value -1 stands for an unknown place in the source; getAllChildOrderInLatex looks for it
// before it sorts.
qint64 MTDisplay::rangeBegin() const
{
    return m_source ? qint64(m_source->rangeBegin()) : -1;
}

qint64 MTDisplay::rangeEnd() const
{
    return m_source ? qint64(m_source->rangeEnd()) : -1;
}

bool MTDisplay::checkSource() const
{
    return m_source && !m_source->checkInvalid();
}

// The answer of a display without inner selection: it is taken whole or not at all. The range (0,
// 1) marks it as taken. A miss leaves an earlier range in place, so clear the ranges before a new
// selection.
QList<MTDisplayPtr> MTDisplay::getChildrenInRect(const QRectF& rect)
{
    if (needSelected(displayFrame(), rect)) {
        m_selectRange = MTRange(0, 1);
        return {handle()};
    }
    return {};
}

// Once the rectangles meet, only the horizontal cover decides. For a frame from 0 to 30, a
// selection is enough when it starts at or before 0 and passes 10, starts at or before 20 and
// reaches 30, or lies inside and is at least 10 wide. So 12..35 selects, while 22..35 and 5..14 do
// not.
bool MTDisplay::needSelected(const QRectF& frame, const QRectF& rect)
{
    if (!mtRectIntersects(frame, rect))
        return false;
    const double l = frame.x();
    const double w = frame.width();
    const double minX = rect.x();
    const double maxX = rect.x() + rect.width();
    const bool a = minX <= l && maxX > l + w / 3;
    const bool b = minX <= l + 2 * w / 3 && maxX >= l + w;
    const bool c = minX >= l && maxX <= l + w && rect.width() >= w / 3;
    return a || b || c;
}

// True when the left or right edge of the frame lies strictly inside the horizontal span of
// `rect`. For a frame from 10 to 30, the span 5..15 holds the edge at 10 and gives true, while
// 12..20 stays between the edges and gives false.
bool MTDisplay::isRectOutterHorizontalBorder(const QRectF& rect) const
{
    const QRectF f = displayFrame();
    if (!mtRectIntersects(f, rect))
        return false;
    const double fMin = f.x(), fMax = f.x() + f.width();
    const double rMin = rect.x(), rMax = rect.x() + rect.width();
    return (fMax > rMin && fMax < rMax) || (fMin > rMin && fMin < rMax);
}

// The same test on the lower and upper edges. Both tests first require the rectangles to meet, so
// a selection beside the display does not count.
bool MTDisplay::isRectOutterVerticalBorder(const QRectF& rect) const
{
    const QRectF f = displayFrame();
    if (!mtRectIntersects(f, rect))
        return false;
    const double fMin = f.y(), fMax = f.y() + f.height();
    const double rMin = rect.y(), rMax = rect.y() + rect.height();
    return (fMax > rMin && fMax < rMax) || (fMin > rMin && fMin < rMax);
}

// Duplicates are told apart by the display's address, and the first occurrence keeps its place.
// Each entry is compared with the whole list so far.
void MTDisplay::addDisplayList(const QList<MTDisplayPtr>& list, QList<MTDisplayPtr>& parentList)
{
    for (const MTDisplayPtr& d : list) {
        const bool present = std::any_of(parentList.cbegin(), parentList.cend(),
                                         [&](const MTDisplayPtr& e) { return e.get() == d.get(); });
        if (!present)
            parentList.append(d);
    }
}

QList<QRectF> MTDisplay::getSelectRect() const
{
    return {displayFrame()};
}

// Resets the whole subtree, since a search may have left ranges at several depths. A text line
// stops here because its selection lives in its own range, not in children.
void MTDisplay::clearSelectRange()
{
    m_selectRange = MTRange(0, 0);
    if (m_kind == MTDisplayKind::CTLine)
        return;
    for (MTDisplay* child : allChildren())
        child->clearSelectRange();
}

// Orders children by where they start in the source, unlike the list's allChildren, which goes by
// where they end. An inner list keeps the order of allChildren.
QList<MTDisplay*> MTDisplay::getAllChildOrderInLatex() const
{
    QList<MTDisplay*> children = allChildren();
    if (getMathListType() == kMTLinePositionInner)
        return children;
    // One child without a known start makes the comparison meaningless, as its -1 would sort
    // before everything, so the order is left alone.
    for (MTDisplay* child : children)
        if (child->rangeBegin() == -1)
            return children;
    std::stable_sort(children.begin(), children.end(),
                     [](MTDisplay* a, MTDisplay* b) { return a->rangeBegin() < b->rangeBegin(); });
    return children;
}

// Collects in source order and does not descend into a match. A list with a single child answers
// equalAtomType for that child, so the list itself can be what is found.
void MTDisplay::getPlaceholder(QList<MTDisplay*>& found) const
{
    for (MTDisplay* child : getAllChildOrderInLatex()) {
        if (child->equalAtomType(qint32(kMTMathAtomPlaceholder)))
            found.append(child);
        else
            child->getPlaceholder(found);
    }
}

// The flag reads the other way round: a text line that is a placeholder skips drawing while it is
// set, so showing means clearing it.
void MTDisplay::showPlaceholder()
{
    QList<MTDisplay*> found;
    found.reserve(10);
    getPlaceholder(found);
    for (MTDisplay* d : found)
        d->setBHolderSelected(false);
}

void MTDisplay::hidePlaceholder()
{
    QList<MTDisplay*> found;
    found.reserve(10);
    getPlaceholder(found);
    for (MTDisplay* d : found)
        d->setBHolderSelected(true);
}

void MTDisplay::draw(QPainter&, const QString&) const {}

QString MTDisplay::description() const
{
    return QStringLiteral("%1(0x%2)").arg(className(), mtAddress(this));
}

// The casts cut off fractions toward zero, so the text suits traces, not exact comparison.
QString MTDisplay::pt2S(QPointF point)
{
    return QStringLiteral("[%1,%2]").arg(qint64(point.x())).arg(qint64(point.y()));
}

QString MTDisplay::rg2S() const
{
    return QStringLiteral("(%1,%2)").arg(qint64(m_range.location)).arg(qint64(m_range.length));
}

QString MTDisplay::dis2S(const MTDisplay* display)
{
    if (!display)
        return QStringLiteral("(nil)0x0");
    return QStringLiteral("(%1)0x%2").arg(display->className(), mtAddress(display));
}

QString MTDisplay::subIndexTypeString() const
{
    switch (m_subIndexType) {
    case kMTSubIndexTypeNone: return QStringLiteral("None");
    case kMTSubIndexTypeLeftscript: return QStringLiteral("Leftscript");
    case kMTSubIndexTypeRightscript: return QStringLiteral("Rightscript");
    case kMTSubIndexTypeLeftDimiter: return QStringLiteral("Left Dimiter");
    case kMTSubIndexTypeRightDimiter: return QStringLiteral("Right Dimiter");
    default: return QStringLiteral("Error");
    }
}

QString MTDisplay::sourceDescription(bool shortForm) const
{
    if (!m_source)
        return QStringLiteral("(null)");
    return shortForm ? m_source->descriptionShort() : m_source->description();
}

void MTDisplay::dumpMTSource(const QString& prefix) const
{
    writeTrace(QStringLiteral("%1%2(0x%3):%4").arg(prefix, className(), mtAddress(this), sourceDescription(false)));
}

void MTDisplay::dumpMTSourceShort(const QString& prefix) const
{
    writeTrace(QStringLiteral("%1%2(0x%3):%4").arg(prefix, className(), mtAddress(this), sourceDescription(true)));
}

void MTDisplay::logData(const QString&, int) const {}

void MTDisplay::logSourceError() const
{
    if (!checkSource())
        qCDebug(lcMath).noquote() << QStringLiteral("%1 source(%2) error").arg(className(), sourceDescription(false));
}

// ---------------------------------------------------------------------------
// MTMathListDisplay

MTMathListDisplay::MTMathListDisplay(const QList<MTDisplay*>& displays, MTRange range,
                                     const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::MathList)
{
    construct(displays, range, source);
}

MTMathListDisplay::MTMathListDisplay(const QList<MTDisplayPtr>& displays, MTRange range,
                                     const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::MathList)
{
    construct(raws(displays), range, source);
}

MTMathListDisplay::MTMathListDisplay(MTDisplayKind kind, const QList<MTDisplay*>& displays, MTRange range,
                                     const std::optional<MTSource>& source)
    : MTDisplay(kind)
{
    construct(displays, range, source);
}

// The shared body of the constructors. Range and source have to be in place before checkSource
// reads them, and the children must already be positioned because the measures are taken at the
// end.
void MTMathListDisplay::construct(const QList<MTDisplay*>& displays, MTRange range,
                                  const std::optional<MTSource>& source)
{
    m_logDebug = false;
    m_logSource = false;
    m_caretBeginAndEnd = true;
    m_subDisplays = displays;
    setSubDisplayParent(this);
    m_position = QPointF(0, 0);
    m_type = kMTLinePositionRegular;
    m_index = kMTNotFoundU;
    m_range = range;
    m_source = source;
    if (!checkSource())
        qCDebug(lcMath).noquote() << QStringLiteral("%1 source(%2) error").arg(className(), sourceDescription(false));
    m_strLevelSep = QStringLiteral("-");
    recomputeDimensions();
}

void MTMathListDisplay::setType(quint32 type)
{
    m_type = type;
    if (m_logDebug)
        writeTrace(QStringLiteral("%1.setType(%2)").arg(description()).arg(type));
}

void MTMathListDisplay::setIndex(quint64 index)
{
    m_index = index;
    if (m_logDebug)
        writeTrace(QStringLiteral("%1.setIndex(%2)").arg(description()).arg(qint64(index)));
}

QList<MTDisplayPtr> MTMathListDisplay::subDisplays() const
{
    return handles(m_subDisplays);
}

// Plain back links: a display has one parent, so putting it into a second list redirects its frame
// and root to that list.
void MTMathListDisplay::setSubDisplayParent(MTDisplay* display)
{
    for (MTDisplay* d : std::as_const(m_subDisplays))
        d->setParent(display);
}

// Takes the extent of the children around this list's origin. A child at (10, 5) with ascent 6,
// descent 2 and width 4 gives ascent 11, width 14 and a descent of 2 - 5 = -3, which the starting
// value 0 holds at 0. The results are stored, so run this again after moving a child.
void MTMathListDisplay::recomputeDimensions()
{
    double a = 0, d = 0, w = 0;
    for (const MTDisplay* sub : std::as_const(m_subDisplays)) {
        const QPointF p = sub->position();
        a = std::max(a, p.y() + sub->ascent());
        d = std::max(d, sub->descent() - p.y());
        w = std::max(w, p.x() + sub->width());
    }
    m_ascent = a;
    m_descent = d;
    m_width = w;
}

// A list with exactly one child passes the question on, through any depth of such lists. An empty
// list or one with several children has no single atom type and says no.
bool MTMathListDisplay::equalAtomType(qint32 type) const
{
    return m_subDisplays.size() == 1 && m_subDisplays.first()->equalAtomType(type);
}

// Returns a sorted copy; m_subDisplays keeps the order it was built with, which drawing and the
// dumps use. Children with an unknown end of -1 come first.
QList<MTDisplay*> MTMathListDisplay::allChildren() const
{
    QList<MTDisplay*> children = m_subDisplays;
    if (children.size() < 2)
        return children;
    // Stable: an exchange only when the later one ends strictly earlier.
    std::stable_sort(children.begin(), children.end(),
                     [](MTDisplay* a, MTDisplay* b) { return a->rangeEnd() < b->rangeEnd(); });
    return children;
}

// Finds the partner of a script: for a subscript, the list of the same group with another type,
// such as the superscript. `display` has to be in a group, as group 0 yields no candidates.
MTMathListDisplayPtr MTMathListDisplay::getSubOrSupDisplay(const MTDisplay* display) const
{
    if (!display)
        return nullptr;
    const qint32 ownType = display->getMathListType();
    for (const MTDisplayPtr& child : getGroupChild(display))
        if (child->isListDisplay() && child->getMathListType() != ownType)
            return std::static_pointer_cast<MTMathListDisplay>(child);
    return nullptr;
}

bool MTMathListDisplay::checkSource() const
{
    // A list that covers nothing has no place in the source to check, so it passes even without
    // one.
    if (m_range.length == 0)
        return true;
    return MTDisplay::checkSource();
}

QString MTMathListDisplay::typeString() const
{
    switch (m_type) {
    case kMTLinePositionSubscript: return QStringLiteral("Subscript");
    case kMTLinePositionSuperscript: return QStringLiteral("Superscript");
    case kMTLinePositionGroup: return QStringLiteral("Group");
    case kMTLinePositionInner: return QStringLiteral("Inner");
    case kMTLinePositionTable: return QStringLiteral("Table");
    case kMTLinePositionTableRow: return QStringLiteral("TableRow");
    case kMTLinePositionTableColumn: return QStringLiteral("TableColumn");
    default: return QStringLiteral("Regular");
    }
}

QString MTMathListDisplay::description() const
{
    return QStringLiteral("%1(0x%2,type:%3,index:%4,range:%5)")
        .arg(QStringLiteral("MTListDisplay"), mtAddress(this), typeString())
        .arg(qint64(m_index))
        .arg(rg2S());
}

QString MTMathListDisplay::strDisplays() const
{
    if (m_subDisplays.isEmpty())
        return QString();
    QStringList parts;
    for (const MTDisplay* d : std::as_const(m_subDisplays))
        parts << dis2S(d);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Children with a colour of their own keep it; the others take the given one. When no colour is
// given, they get black instead, while m_textColor of the list itself stays unset.
void MTMathListDisplay::setTextColor(const OptionalColor& color)
{
    m_textColor = color;
    OptionalColor given = color;
    for (MTDisplay* d : std::as_const(m_subDisplays)) {
        if (d->localTextColor()) {
            d->setTextColor(d->localTextColor());
        } else {
            if (!given)
                given = Color::grey(0);
            d->setTextColor(given);
        }
    }
}

// Children are placed relative to the list, so the painter's origin moves there first; save and
// restore keep that shift from reaching siblings. The level text grows with depth: starting from
// an empty string, the first child gets "-1-" and its own first child "-1--1-".
void MTMathListDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    painter.save();
    painter.translate(m_position);
    int n = 1;
    for (const MTDisplay* d : std::as_const(m_subDisplays)) {
        d->draw(painter, strLevel + m_strLevelSep + QString::number(n) + QLatin1Char('-'));
        ++n;
    }
    painter.restore();
}

// Gathers the hits of the children without repeats. An inner list differs, because its outer
// children belong to the whole.
QList<MTDisplayPtr> MTMathListDisplay::getChildrenInRect(const QRectF& rect)
{
    QList<MTDisplayPtr> result;
    const QList<MTDisplay*> children = allChildren();
    // Touching enough of the first child, or of the third when there are exactly three, selects
    // the entire inner list. Otherwise the search goes on in the middle child, at index 1. An
    // empty list gives an empty frame, which never matches.
    if (m_type == kMTLinePositionInner) {
        const QRectF first = children.isEmpty() ? QRectF() : children.first()->displayFrame();
        if (needSelected(first, rect))
            return {handle()};
        if (children.size() == 3 && needSelected(children.at(2)->displayFrame(), rect))
            return {handle()};
        if (children.size() >= 2)
            addDisplayList(children.at(1)->getChildrenInRect(rect), result);
        return result;
    }
    for (MTDisplay* child : children)
        addDisplayList(child->getChildrenInRect(rect), result);
    return result;
}

// `level` is handed down unchanged, so the headers appear for the whole subtree at 0 and are left
// out otherwise. Children are numbered from 00 in building order.
void MTMathListDisplay::logData(const QString& prefix, int level) const
{
    if (level == 0)
        writeTrace(QStringLiteral("%1-MathList-(position:[%2,%3],range:%4)")
                       .arg(prefix)
                       .arg(qint64(m_position.x()))
                       .arg(qint64(m_position.y()))
                       .arg(rg2S()));
    int n = 0;
    for (const MTDisplay* d : m_subDisplays)
        d->logData(prefix + QStringLiteral("-%1").arg(n++, 2, 10, QLatin1Char('0')), level);
}

// The list's own line is the short form, since its children follow with their full sources.
void MTMathListDisplay::dumpMTSource(const QString& prefix) const
{
    MTDisplay::dumpMTSourceShort(prefix);
    int n = 0;
    for (const MTDisplay* d : m_subDisplays)
        d->dumpMTSource(prefix + QStringLiteral("-%1*").arg(n++, 2, 10, QLatin1Char('0')));
}

void MTMathListDisplay::dumpMTSourceShort(const QString& prefix) const
{
    MTDisplay::dumpMTSourceShort(prefix);
    int n = 0;
    for (const MTDisplay* d : m_subDisplays)
        d->dumpMTSourceShort(prefix + QStringLiteral("-%1*").arg(n++, 2, 10, QLatin1Char('0')));
}

// ---------------------------------------------------------------------------
// MTMathTableDisplay

MTMathTableDisplay::MTMathTableDisplay(const QList<MTDisplay*>& rowDisplays, MTRange range,
                                       const std::optional<MTSource>& source)
    : MTMathListDisplay(MTDisplayKind::Table, rowDisplays, range, source)
{
    countRowsAndColumns();
}

MTMathTableDisplay::MTMathTableDisplay(const QList<MTDisplayPtr>& rowDisplays, MTRange range,
                                       const std::optional<MTSource>& source)
    : MTMathListDisplay(MTDisplayKind::Table, raws(rowDisplays), range, source)
{
    countRowsAndColumns();
}

// The column count comes from the first row alone. Rows may differ in length, so getRow checks a
// column against the row it reads, not against m_columns.
void MTMathTableDisplay::countRowsAndColumns()
{
    m_rows = quint64(subDisplayList().size());
    m_columns = 0;
    if (!subDisplayList().isEmpty() && subDisplayList().first()->isListDisplay())
        m_columns = quint64(static_cast<MTMathListDisplay*>(subDisplayList().first())->subDisplayList().size());
}

MTMathListDisplayPtr MTMathTableDisplay::getRow(quint64 row) const
{
    if (row >= m_rows || row >= quint64(subDisplayList().size()))
        return nullptr;
    MTDisplay* d = subDisplayList().at(qsizetype(row));
    if (!d->isListDisplay())
        return nullptr;
    return std::static_pointer_cast<MTMathListDisplay>(d->handle());
}

MTMathListDisplayPtr MTMathTableDisplay::getRow(quint64 row, quint64 column) const
{
    const MTMathListDisplayPtr r = getRow(row);
    if (!r || column >= quint64(r->subDisplayList().size()))
        return nullptr;
    MTDisplay* d = r->subDisplayList().at(qsizetype(column));
    if (!d->isListDisplay())
        return nullptr;
    return std::static_pointer_cast<MTMathListDisplay>(d->handle());
}

// Finds the cell of a row that is `child` or holds it at any depth. A missing row, a null child
// and a child from elsewhere all end in the trace line and null.
MTMathListDisplayPtr MTMathTableDisplay::getRowChildColum(quint64 row, const MTDisplay* child) const
{
    const MTMathListDisplayPtr r = getRow(row);
    if (r && child) {
        for (MTDisplay* cell : r->allChildren())
            if (cell == child || child->isChildForDisplay(cell))
                if (cell->isListDisplay())
                    return std::static_pointer_cast<MTMathListDisplay>(cell->handle());
    }
    qCDebug(lcMath).noquote() << QStringLiteral("%1.getRowChildColum(%2),Error.")
                                     .arg(className())
                                     .arg(r ? qint64(r->index()) : qint64(-1));
    return nullptr;
}

// Climbs from the display itself to the nearest cell. Meeting a row or table first ends the search
// with null; otherwise asking for a row of a nested table would return the outer table's cell
// around it.
MTMathListDisplayPtr MTMathTableDisplay::childColum(const MTDisplay* display)
{
    for (const MTDisplay* d = display; d; d = d->parentDisplay()) {
        const qint32 t = d->getMathListType();
        if (t == qint32(kMTLinePositionTableColumn))
            return std::static_pointer_cast<MTMathListDisplay>(d->handle());
        if (t == qint32(kMTLinePositionTableRow) || t == qint32(kMTLinePositionTable))
            return nullptr;
    }
    return nullptr;
}

// Passes through cells on the way up but stops at a table, so the row found belongs to the
// innermost table around the display.
MTMathListDisplayPtr MTMathTableDisplay::childRow(const MTDisplay* display)
{
    for (const MTDisplay* d = display; d; d = d->parentDisplay()) {
        const qint32 t = d->getMathListType();
        if (t == qint32(kMTLinePositionTableRow))
            return std::static_pointer_cast<MTMathListDisplay>(d->handle());
        if (t == qint32(kMTLinePositionTable))
            return nullptr;
    }
    return nullptr;
}

// Takes a cell and says whether it holds just one placeholder and nothing else. A cell without any
// child gives false. The type check comes first because the cast below relies on it.
bool MTMathTableDisplay::canRomveColum(const MTDisplay* cell)
{
    if (!cell || cell->getMathListType() != qint32(kMTLinePositionTableColumn)) {
        qCDebug(lcMath).noquote()
            << QStringLiteral("MTMathTableDisplay.canRomveColum() 参数传递有误，type:%1 不是 kMTLinePositionTableColumn")
                   .arg(cell ? cell->getMathListType() : -1);
        return false;
    }
    const auto* list = static_cast<const MTMathListDisplay*>(cell);
    const QList<MTDisplay*>& subs = list->subDisplayList();
    return subs.size() <= 1 && !subs.isEmpty() && subs.last()->equalAtomType(qint32(kMTMathAtomPlaceholder));
}

// A row qualifies when each of its cells does, so one filled cell is enough to refuse. A row
// without cells gives true.
bool MTMathTableDisplay::canRomveRow(const MTDisplay* row)
{
    if (!row || row->getMathListType() != qint32(kMTLinePositionTableRow)) {
        qCDebug(lcMath).noquote()
            << QStringLiteral("MTMathTableDisplay.canRomveRow() 参数传递有误，type:%1 不是 kMTLinePositionTableRow")
                   .arg(row ? row->getMathListType() : -1);
        return false;
    }
    for (const MTDisplay* cell : static_cast<const MTMathListDisplay*>(row)->subDisplayList())
        if (!canRomveColum(cell))
            return false;
    return true;
}

// Selects inside a single cell or else the table as a whole. A rectangle that crosses one of the
// table's edges takes the table at once.
QList<MTDisplayPtr> MTMathTableDisplay::getChildrenInRect(const QRectF& rect)
{
    if (isRectOutterHorizontalBorder(rect) || isRectOutterVerticalBorder(rect))
        return {handle()};
    QList<MTDisplayPtr> result;
    int answered = 0;
    for (MTDisplay* row : subDisplayList()) {
        if (!row->isListDisplay())
            continue;
        for (MTDisplay* cell : static_cast<MTMathListDisplay*>(row)->subDisplayList()) {
            const QList<MTDisplayPtr> selected = cell->getChildrenInRect(rect);
            if (selected.isEmpty())
                continue;
            // A second cell with a hit means the selection spans cells, so the partial result is
            // dropped for the table itself. Ranges already set inside the cells stay until
            // clearSelectRange.
            if (++answered >= 2)
                return {handle()};
            result.append(selected);
        }
    }
    return result;
}

QString MTMathTableDisplay::description() const
{
    return QStringLiteral("%1(0x%2,rows:%3,columns:%4)")
        .arg(QStringLiteral("MTMathTableDisplay"), mtAddress(this))
        .arg(qint64(m_rows))
        .arg(qint64(m_columns));
}

// ---------------------------------------------------------------------------
// MTCTLineDisplay

MTCTLineDisplay::MTCTLineDisplay(AttributedString attributedString, QPointF position, MTRange range,
                                 const MTFontPtr& font, QList<MTMathAtomPtr> atoms,
                                 const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::CTLine)
{
    m_logSource = false;
    // Goes through the rounding of placedPosition, so the line sits on whole points.
    setPosition(position);
    m_attributedString = std::move(attributedString);
    m_line = TextLine(m_attributedString);
    m_range = range;
    m_atoms = std::move(atoms);
    // Makes displayFrame add the direct parent's position even when that parent is not a list.
    m_isPositionInParent = true;
    m_source = source;
    m_fontScale = font ? font->fontScale() : 1.0;
    m_width = m_line.width();
    const GlyphBounds ink = m_line.inkBounds();
    // Heights come from the ink, not from the font, and neither goes below 0. Ink from 3 to 5
    // above the baseline gives ascent 5 and descent 0; ink from -2 to 1 gives ascent 1 and descent
    // 2.
    m_ascent = std::max(0.0, ink.isEmpty() ? 0.0 : ink.top());
    m_descent = std::max(0.0, ink.isEmpty() ? 0.0 : -ink.bottom());
    if (m_logSource)
        dumpMTSource(QString());
}

void MTCTLineDisplay::setAttributedString(const AttributedString& string)
{
    m_attributedString = string;
    m_line = TextLine(m_attributedString);
}

// The first atom speaks for the whole run.
bool MTCTLineDisplay::isPlaceholderRun() const
{
    return !m_atoms.isEmpty() && m_atoms.first()->type() == kMTMathAtomPlaceholder;
}

// A placeholder run keeps the colour it was made with, whatever its list is given.
void MTCTLineDisplay::setTextColor(const OptionalColor& color)
{
    if (isPlaceholderRun())
        return;
    m_textColor = color;
    const std::optional<QColor> q = color ? std::optional<QColor>(color->toQColor()) : std::nullopt;
    m_attributedString.setForegroundColor(0, m_attributedString.length(), q);
    // The line keeps its glyphs and measures; only the colour changes.
    m_line.setForegroundColor(0, m_line.length(), q);
}

void MTCTLineDisplay::draw(QPainter& painter, const QString&) const
{
    // A placeholder is left out when the flag is set on it or on the root. It is also left out
    // when its parent is the root, so one standing directly in the outermost list is not drawn.
    if (isPlaceholderRun()) {
        if (rootDisplay()->bHolderSelected() || m_bHolderSelected)
            return;
        if (!m_parent || !m_parent->parentDisplay())
            return;
    }
    painter.save();
    m_line.draw(painter, m_position);
    painter.restore();
}

bool MTCTLineDisplay::equalAtomType(qint32 type) const
{
    return !m_atoms.isEmpty() && qint64(m_atoms.first()->type()) == qint64(type);
}

// Judges the sources of the atoms, not m_source. One invalid atom fails the line, and a line
// without atoms passes.
bool MTCTLineDisplay::checkSource() const
{
    for (const MTMathAtomPtr& atom : m_atoms)
        if (atom->source().checkInvalid())
            return false;
    return true;
}

// The range runs from the first atom's start to the last atom's end, which relies on the atoms
// being in source order.
qint64 MTCTLineDisplay::rangeBegin() const
{
    return m_atoms.isEmpty() ? -1 : qint64(m_atoms.first()->source().rangeBegin());
}

qint64 MTCTLineDisplay::rangeEnd() const
{
    return m_atoms.isEmpty() ? -1 : qint64(m_atoms.last()->source().rangeEnd());
}

// Joins the nuclei of the atoms in `range`. A location of kMTNotFoundU asks for the whole line, an
// end past the last atom is cut back, and a placeholder gives an empty string.
QString MTCTLineDisplay::atomString(MTRange range) const
{
    if (isPlaceholderRun())
        return QString();
    if (range.location == kMTNotFoundU)
        range = MTRange(0, quint64(m_atoms.size()));
    QString out;
    const quint64 end = std::min<quint64>(range.end(), quint64(m_atoms.size()));
    for (quint64 i = range.location; i < end; ++i)
        out += m_atoms.at(qsizetype(i))->nucleus();
    return out;
}

// Adds up the UTF-16 lengths of the first `count` nuclei. For the atoms "x", "sin", "y", a count
// of 2 gives 1 + 3 = 4. Counts beyond the last atom are cut to the full length.
qint64 MTCTLineDisplay::mathListIndexToStringIndex(qint64 count) const
{
    qint64 index = 0;
    const qint64 n = std::min<qint64>(count, m_atoms.size());
    for (qint64 i = 0; i < n; ++i)
        index += m_atoms.at(qsizetype(i))->nucleus().size();
    return index;
}

// The way back, rounding up to the next atom boundary. For "x", "sin", "y" the boundaries are 0,
// 1, 4 and 5: string index 1 gives 1, string index 2 falls inside "sin" and gives 2, and anything
// past 5 gives 3.
qint64 MTCTLineDisplay::convertToMathListIndex(qint64 stringIndex) const
{
    qint64 boundary = 0;
    for (qint64 k = 0; k <= m_atoms.size(); ++k) {
        if (boundary >= stringIndex)
            return k;
        if (k < m_atoms.size())
            boundary += m_atoms.at(qsizetype(k))->nucleus().size();
    }
    return m_atoms.size();
}

// Climbs out of lists that merely wrap a single child and stops at the first display that means
// more: a subscript or superscript list, a list without exactly one child, or a display that is
// not a list. Null when the climb runs past the root.
MTDisplayPtr MTCTLineDisplay::getContentParent() const
{
    MTDisplay* p = m_parent;
    while (p && p->isListDisplay()) {
        const auto* list = static_cast<MTMathListDisplay*>(p);
        const qsizetype n = list->allChildren().size();
        if (n == 1 && (list->type() == kMTLinePositionSubscript || list->type() == kMTLinePositionSuperscript))
            return p->handle();
        if (n != 1)
            return p->handle();
        p = p->parentDisplay();
    }
    return p ? p->handle() : MTDisplayPtr();
}

// Turns the rectangle into a range of atoms: its horizontal span is cut to the frame, made
// relative to the line, then mapped to string indices and on to atom indices.
QList<MTDisplayPtr> MTCTLineDisplay::getChildrenInRect(const QRectF& rect)
{
    const QRectF f = displayFrame();
    if (!mtRectIntersects(rect, f))
        return {};
    const double x0 = std::max(f.x(), rect.x()) - f.x();
    const qsizetype s0 = m_line.stringIndexForPosition(x0);
    if (s0 < 0)
        return {};
    const double x1 = std::min(rect.x() + rect.width(), f.x() + f.width()) - f.x();
    const qsizetype s1 = m_line.stringIndexForPosition(x1);
    // Both ends round up, so an atom cut by the start is left out and one cut by the end is taken.
    // In "x", "sin", "y", string indices 1 and 5 give atoms 1 to 3, stored as the range (1, 2);
    // indices 2 and 4 both give 2 and select nothing.
    const qint64 a0 = convertToMathListIndex(s0);
    const qint64 a1 = std::min<qint64>(convertToMathListIndex(s1), m_atoms.size());
    if (m_logDebug)
        writeTrace(QStringLiteral("MTCTLineDisplay.getChildrenInRect(), Select realLineRange = (%1, %2)").arg(a0).arg(a1));
    if (a0 < a1) {
        m_selectRange = MTRange(quint64(a0), quint64(a1 - a0));
        return {handle()};
    }
    return {};
}

// Reads the range left by getChildrenInRect and covers those atoms over the full height of the
// frame. Without a selection the list still has one entry, an empty rectangle, so callers cannot
// test it with isEmpty.
QList<QRectF> MTCTLineDisplay::getSelectRect() const
{
    if (m_selectRange.length == 0)
        return {QRectF()};
    const QRectF f = displayFrame();
    const qint64 s0 = mathListIndexToStringIndex(qint64(m_selectRange.location));
    const qint64 s1 = mathListIndexToStringIndex(qint64(m_selectRange.end()));
    const double x0 = m_line.offsetForStringIndex(s0);
    const double x1 = m_line.offsetForStringIndex(s1);
    return {QRectF(f.x() + x0, f.y(), x1 - x0, f.height())};
}

QString MTCTLineDisplay::headLine() const
{
    return QStringLiteral("(position:%1),width:%2,range:%3)").arg(pt2S()).arg(qint64(m_width)).arg(rg2S());
}

// The atoms are written at any level; the heading and the glyph runs appear only at level 0.
void MTCTLineDisplay::logData(const QString& prefix, int level) const
{
    if (level == 0)
        writeTrace(QStringLiteral("%1-CTLine-").arg(prefix) + headLine());
    for (qsizetype i = 0; i < m_atoms.size(); ++i) {
        const MTMathAtomPtr& atom = m_atoms.at(i);
        writeTrace(QStringLiteral("%1\t%2-\"%3\"-(%4,%5)")
                       .arg(prefix)
                       .arg(i)
                       .arg(atom->stringValue())
                       .arg(qint64(atom->indexRange().location))
                       .arg(qint64(atom->indexRange().length)));
    }
    if (level == 0)
        for (const QString& line : stringCTLine())
            writeTrace(line);
}

void MTCTLineDisplay::dumpMTSource(const QString& prefix) const
{
    writeTrace(QStringLiteral("%1MTCTLineDisplay(0x%2)-").arg(prefix, mtAddress(this)) + headLine());
    for (qsizetype i = 0; i < m_atoms.size(); ++i) {
        const MTMathAtomPtr& atom = m_atoms.at(i);
        writeTrace(QStringLiteral("\t%1-%2-%3,range:[%4,%5]")
                       .arg(QStringLiteral("atoms"))
                       .arg(i)
                       .arg(atom->source().description())
                       .arg(atom->indexRange().location)
                       .arg(atom->indexRange().length));
    }
}

void MTCTLineDisplay::dumpMTSourceShort(const QString& prefix) const
{
    writeTrace(QStringLiteral("%1MTCTLineDisplay(0x%2)-").arg(prefix, mtAddress(this)) + headLine());
    for (qsizetype i = 0; i < m_atoms.size(); ++i) {
        const MTMathAtomPtr& atom = m_atoms.at(i);
        writeTrace(QStringLiteral("\t%1-%2-%3,range:[%4,%5]")
                       .arg(QStringLiteral("atoms"))
                       .arg(i)
                       .arg(atom->source().descriptionShort())
                       .arg(atom->indexRange().location)
                       .arg(atom->indexRange().length));
    }
}

// After the heading comes one entry per glyph run with the piece of text it was shaped from, which
// shows where the line was split.
QStringList MTCTLineDisplay::stringCTLine() const
{
    QStringList out;
    out << QStringLiteral("MTCTLineDisplay(0x%1).stringCTLine(position:%2,self.width:%3,rang = %4)")
               .arg(mtAddress(this), pt2S())
               .arg(qint64(m_width))
               .arg(rg2S());
    int n = 0;
    for (const TextLine::GlyphRun& run : m_line.glyphRuns()) {
        out << QStringLiteral("\t%1:(%2,%3)\"%4\"")
                   .arg(n++)
                   .arg(run.stringStart)
                   .arg(run.stringLength)
                   .arg(m_attributedString.string().mid(run.stringStart, run.stringLength));
    }
    return out;
}
