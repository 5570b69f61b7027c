/*
 * Implements the composite nodes of a laid-out formula, such as fractions, roots, operators with
 * limits and accents, along with the glyph leaves and a view that groups a base with its scripts.
 * Layout values arrive through constructors and setters, and setPosition() pushes positions down
 * to the nested lists in coordinates where y grows upward. Nested lists hold positions in the same
 * space as their node and draw with the painter as it is, while a glyph placed relative to its
 * node is drawn after the painter is translated. Selection by rectangle returns the whole node
 * when a border or drawn mark is hit, and otherwise collects results from the children. Nodes keep
 * raw pointers to their parts and give callers shared handles.
 */
#include "math/MTDisplays.h"

#include "math/MTDrawing.h"
#include "math/MTFont.h"
#include "math/MTFontMathTable.h"
#include "math/MTMathAtomFactory.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <limits>

namespace {

// The category decides whether anything is printed, but the string has already been built by then.
// That is why the constructors test m_logDebug before they format a message.
void writeDisplayTrace(const QString& line)
{
    qCDebug(lcMathTrace).noquote() << line;
}

// The pointer's static type already is T, so casting the handle back down needs no runtime check.
// A null display gives an empty handle, which lets the accessors pass on an absent part directly.
template <class T>
std::shared_ptr<T> handleOf(T* display)
{
    return display ? std::static_pointer_cast<T>(display->handle()) : std::shared_ptr<T>();
}

// Strokes one open path of points in the painter's current coordinates.
void strokeLine(QPainter& painter, const OptionalColor& color, const QList<QPointF>& points, double width,
                Qt::PenCapStyle cap)
{
    // Only this copy of the pen is changed. When no colour is given, the stroke keeps the colour
    // the painter currently has.
    QPen pen = painter.pen();
    if (color)
        pen.setColor(color->toQColor());
    pen.setWidthF(width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::MiterJoin);
    MTDrawing::strokePoints(painter, pen, points.constData(), points.size());
}

// Makes a colour current for glyphs (they take the pen colour).
void setFillColor(QPainter& painter, const OptionalColor& color)
{
    // Unlike strokeLine(), this changes the painter's own pen, so callers wrap it in save() and
    // restore(). Without that the colour would leak into whatever is drawn next.
    if (!color)
        return;
    QPen pen = painter.pen();
    pen.setColor(color->toQColor());
    painter.setPen(pen);
}

// A missing part counts as not crossed, so callers can pass optional children without testing them
// first.
bool crossesAnyEdge(const MTDisplay* d, const QRectF& rect)
{
    return d && (d->isRectOutterHorizontalBorder(rect) || d->isRectOutterVerticalBorder(rect));
}

// Asks each child for its own matches and merges them into one list in child order. The children
// are dereferenced unchecked, so an allChildren() used with this must leave out null parts, as
// those here do.
QList<MTDisplayPtr> childrenUnion(const QList<MTDisplay*>& children, const QRectF& rect)
{
    QList<MTDisplayPtr> result;
    for (MTDisplay* child : children)
        MTDisplay::addDisplayList(child->getChildrenInRect(rect), result);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// MTFractionDisplay

MTFractionDisplay::MTFractionDisplay(MTMathListDisplay* numerator, MTMathListDisplay* denominator, QPointF position,
                                     MTRange range, const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::Fraction), m_numerator(numerator), m_denominator(denominator)
{
    // Both parts are optional. One that is absent counts as zero width and height in the metrics
    // and is skipped in drawing and selection.
    for (MTMathListDisplay* part : {m_numerator, m_denominator}) {
        if (part) {
            part->setParent(this);
            part->setCaretBeginAndEnd(false);
        }
    }
    // This already places both parts, using the shifts held at this point. The two shift setters
    // place their part again, so shifts and position may be set in either order.
    setPosition(position);
    m_range = range;
    m_source = source;
    logSourceError();
    m_strLevelSep = QString();
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTFractionDisplay(0x%1).initWithNumerator() range:%2 numerator:%3 denominator:%4")
                       .arg(mtAddress(this), rg2S(), dis2S(m_numerator), dis2S(m_denominator)));
}

// Height above the baseline is the numerator's own ascent on top of its raise. With an ascent of 8
// and a raise of 7 the result is 15. Without a numerator the raise alone still counts.
double MTFractionDisplay::ascent() const
{
    return (m_numerator ? m_numerator->ascent() : 0) + m_numeratorUp;
}

double MTFractionDisplay::descent() const
{
    return (m_denominator ? m_denominator->descent() : 0) + m_denominatorDown;
}

// Computed from the parts at each call and not stored. If a part's width changes later, the
// centring done earlier is not redone until a position or shift is set again.
double MTFractionDisplay::width() const
{
    return std::max(m_numerator ? m_numerator->width() : 0, m_denominator ? m_denominator->width() : 0);
}

void MTFractionDisplay::setNumeratorUp(double v)
{
    m_numeratorUp = v;
    updateNumeratorPosition();
}

void MTFractionDisplay::setDenominatorDown(double v)
{
    m_denominatorDown = v;
    updateDenominatorPosition();
}

MTMathListDisplayPtr MTFractionDisplay::numerator() const
{
    return handleOf(m_numerator);
}

MTMathListDisplayPtr MTFractionDisplay::denominator() const
{
    return handleOf(m_denominator);
}

// Centres the numerator in the fraction's width. At x 10, with widths 30 for the fraction and 20
// for the numerator, it starts at 10 + (30 - 20) * 0.5 = 15. The wider of the two parts gets an
// offset of 0.
void MTFractionDisplay::updateNumeratorPosition()
{
    if (m_numerator)
        m_numerator->setPosition(QPointF(m_position.x() + (width() - m_numerator->width()) * 0.5,
                                         m_position.y() + m_numeratorUp));
}

// The shift is subtracted because y grows upward, so a positive m_denominatorDown puts the part
// below the fraction's baseline.
void MTFractionDisplay::updateDenominatorPosition()
{
    if (m_denominator)
        m_denominator->setPosition(QPointF(m_position.x() + (width() - m_denominator->width()) * 0.5,
                                           m_position.y() - m_denominatorDown));
}

void MTFractionDisplay::setPosition(QPointF position)
{
    // The base call comes first because both update methods read m_position.
    MTDisplay::setPosition(position);
    updateDenominatorPosition();
    updateNumeratorPosition();
}

// Adding the descent to the frame's lower edge gets back to the baseline, from which
// m_linePosition is measured. With a frame y of 88, a descent of 12 and a line position of 5, the
// rectangle starts at 105.
QRectF MTFractionDisplay::getLineFrame() const
{
    const QRectF f = displayFrame();
    return QRectF(f.x(), f.y() + descent() + m_linePosition, f.width(), m_lineThickness);
}

void MTFractionDisplay::setTextColor(const OptionalColor& color)
{
    MTDisplay::setTextColor(color);
    if (m_numerator)
        m_numerator->setTextColor(color);
    if (m_denominator)
        m_denominator->setTextColor(color);
}

void MTFractionDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    if (m_numerator)
        m_numerator->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_numerator_"));
    if (m_denominator)
        m_denominator->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_denominator_"));
    // A thickness of exactly 0 means a fraction without a rule. Qt treats a zero-width pen as a
    // one-pixel cosmetic line, so stroking anyway could still leave a visible line.
    if (m_lineThickness == 0)
        return;
    painter.save();
    const double y = m_position.y() + m_linePosition;
    strokeLine(painter, m_textColor, {QPointF(m_position.x(), y), QPointF(m_position.x() + width(), y)},
               m_lineThickness, Qt::FlatCap);
    painter.restore();
}

QList<MTDisplay*> MTFractionDisplay::allChildren() const
{
    QList<MTDisplay*> out;
    if (m_numerator)
        out.append(m_numerator);
    if (m_denominator)
        out.append(m_denominator);
    return out;
}

QList<MTDisplayPtr> MTFractionDisplay::getChildrenInRect(const QRectF& rect)
{
    // A rectangle that touches the rule, or a horizontal outer border of either part, selects the
    // fraction as a unit. Vertical borders are not tested here, unlike in the other composites,
    // which go through crossesAnyEdge().
    if (mtRectIntersects(rect, getLineFrame()) || (m_numerator && m_numerator->isRectOutterHorizontalBorder(rect)) ||
        (m_denominator && m_denominator->isRectOutterHorizontalBorder(rect)))
        return {handle()};
    return childrenUnion(allChildren(), rect);
}

// The node's own values are written only at level 0, and the level is handed to the parts
// unchanged. The casts to qint64 cut off fractions, so a rise of 2.9 is shown as 2.
void MTFractionDisplay::logData(const QString& prefix, int level) const
{
    if (level == 0)
        writeDisplayTrace(QStringLiteral("%1-Fraction-(num:[%2],den:[%3],width:[%4],position:%5,numeUp:%6,denDown:%7,"
                                  "linePosition:%8,lineThickness:%9,range:%10)")
                       .arg(prefix)
                       .arg(m_numerator ? qint64(m_numerator->width()) : 0)
                       .arg(m_denominator ? qint64(m_denominator->width()) : 0)
                       .arg(qint64(width()))
                       .arg(pt2S())
                       .arg(qint64(m_numeratorUp))
                       .arg(qint64(m_denominatorDown))
                       .arg(qint64(m_linePosition))
                       .arg(qint64(m_lineThickness))
                       .arg(rg2S()));
    if (m_numerator)
        m_numerator->logData(prefix + QStringLiteral("-Fraction-numerator  "), level);
    if (m_denominator)
        m_denominator->logData(prefix + QStringLiteral("-Fraction-denominator"), level);
    if (level == 0) {
        // Repeats the end points that draw() strokes, so the two need to change together for the
        // trace to stay true.
        const double y = m_position.y() + m_linePosition;
        writeDisplayTrace(QStringLiteral("%1-Fraction-MTBezierPath(%2-->%3)")
                       .arg(prefix, pt2S(QPointF(m_position.x(), y)), pt2S(QPointF(m_position.x() + width(), y))));
    }
}

void MTFractionDisplay::dumpMTSource(const QString& prefix) const
{
    MTDisplay::dumpMTSource(prefix);
    if (m_numerator)
        m_numerator->dumpMTSource(prefix + QStringLiteral("-Fraction-numerator  "));
    if (m_denominator)
        m_denominator->dumpMTSource(prefix + QStringLiteral("-Fraction-denominator"));
}

// ---------------------------------------------------------------------------
// Radical and vector

// Position, range and span are set by the radical and vector displays.
MTRadicalBaseDisplay::MTRadicalBaseDisplay(MTDisplayKind kind, MTMathListDisplay* radicand, MTDisplay* glyph,
                                           QPointF /*position*/, MTRange /*range*/,
                                           const std::optional<MTSource>& /*source*/)
    : MTDisplay(kind), m_radicand(radicand), m_radicalGlyph(glyph)
{
    // Extra length by which the line runs past the right end of the radicand. It is part of both
    // the drawn line and the width computed in setDegree().
    m_extLength = 2;
    if (m_radicand) {
        m_radicand->setParent(this);
        m_radicand->setCaretBeginAndEnd(false);
    }
    if (m_radicalGlyph)
        m_radicalGlyph->setParent(this);
    m_radicalShift = 0;
}

MTMathListDisplayPtr MTRadicalBaseDisplay::radicand() const
{
    return handleOf(m_radicand);
}

MTMathListDisplayPtr MTRadicalBaseDisplay::degree() const
{
    return handleOf(m_degree);
}

// Without a glyph the sign takes no room, and the radicand starts right after the shift left for
// the degree.
double MTRadicalBaseDisplay::signWidth() const
{
    return m_radicalGlyph ? m_radicalGlyph->width() : 0;
}

// From left to right come the room for the degree, the sign and the radicand. At x 10, with a
// shift of 4 and a sign 6 wide, the radicand starts at 20. It shares the node's baseline.
void MTRadicalBaseDisplay::updateRadicandPosition()
{
    if (m_radicand)
        m_radicand->setPosition(QPointF(m_position.x() + m_radicalShift + signWidth(), m_position.y()));
}

void MTRadicalBaseDisplay::setPosition(QPointF position)
{
    MTDisplay::setPosition(position);
    updateRadicandPosition();
}

// Takes the kerns and the raise from the font's math table. Without a table all three are 0, so
// the degree sits on the baseline directly before the sign.
void MTRadicalBaseDisplay::setDegree(MTMathListDisplay* degree, const MTFontMathTable* fontMetrics)
{
    setDegree(degree, fontMetrics ? fontMetrics->radicalKernBeforeDegree() : 0,
              fontMetrics ? fontMetrics->radicalKernAfterDegree() : 0,
              fontMetrics ? fontMetrics->radicalDegreeBottomRaisePercent() : 0);
}

// Places the degree and makes room for it to the left of the sign. It works from the position,
// ascent and descent held at the time of the call, so these must be set beforehand.
void MTRadicalBaseDisplay::setDegree(MTMathListDisplay* degree, double kernBefore, double kernAfter,
                                     double raisePercent)
{
    const double a = m_ascent;
    const double d = m_descent;
    m_degree = degree;
    if (m_logDebug && kind() == MTDisplayKind::Radical)
        writeDisplayTrace(QStringLiteral("MTRadicalDisplay(0x%1).setDegree(%2)").arg(mtAddress(this), dis2S(degree)));
    if (!m_degree)
        return;
    m_degree->setParent(this);
    m_degree->setCaretBeginAndEnd(false);
    // A missing or invalid source is only logged. The degree is still attached and laid out.
    if (!m_degree->source() || m_degree->source()->checkInvalid())
        qCDebug(lcMath).noquote() << QStringLiteral("%1.setDegree() source(%2) error")
                                         .arg(className(),
                                              m_degree->source() ? m_degree->source()->description()
                                                                 : QStringLiteral("(null)"));
    // This is how far the sign has to move right. The kern after the degree can be negative, which
    // lets the degree reach into the sign: 3 + 7 - 6 gives 4, so a degree ending at 10 overlaps a
    // sign starting at 4 by 6.
    const double s = kernBefore + m_degree->width() + kernAfter;
    m_radicalShift = std::max(0.0, s);
    // The raise is a fraction of ascent minus descent. An ascent of 20, a descent of 5 and a
    // fraction of 0.6 lift the degree by 9.
    const double y = m_position.y() + raisePercent * (a - d);
    // With a negative sum the sign stays at the node's left edge, and the degree moves right by
    // the shortfall instead. For kerns 2 and -8 and a width of 3 the sum is -3, so the degree
    // starts at 5 and ends at 8, which keeps the overlap of 8 that the second kern asks for.
    if (s < 0)
        m_degree->setPosition(QPointF(m_position.x() + kernBefore - s, y));
    else
        m_degree->setPosition(QPointF(m_position.x() + kernBefore, y));
    // The shift changes the total width and the radicand's start, so both are brought up to date
    // here.
    m_width = signWidth() + m_radicalShift + (m_radicand ? m_radicand->width() : 0) + double(m_extLength);
    updateRadicandPosition();
}

void MTRadicalBaseDisplay::setTextColor(const OptionalColor& color)
{
    MTDisplay::setTextColor(color);
    if (m_radicand)
        m_radicand->setTextColor(color);
    if (m_degree)
        m_degree->setTextColor(color);
}

// The sign's glyph is left out, so selection does not descend into it. The degree comes before the
// radicand, matching their order from left to right.
QList<MTDisplay*> MTRadicalBaseDisplay::allChildren() const
{
    QList<MTDisplay*> out;
    if (m_degree)
        out.append(m_degree);
    if (m_radicand)
        out.append(m_radicand);
    return out;
}

QList<MTDisplayPtr> MTRadicalBaseDisplay::getChildrenInRect(const QRectF& rect)
{
    if (crossesAnyEdge(m_degree, rect) || crossesAnyEdge(m_radicand, rect))
        return {handle()};
    return childrenUnion(allChildren(), rect);
}

// Draws the nested lists, whose positions already include the node's own. Callers must therefore
// run this before they translate the painter, or the offset would be applied twice.
void MTRadicalBaseDisplay::drawParts(QPainter& painter, const QString& strLevel) const
{
    if (m_radicand)
        m_radicand->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_radicand_"));
    if (m_degree)
        m_degree->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_degree_"));
}

MTRadicalDisplay::MTRadicalDisplay(MTMathListDisplay* radicand, MTDisplay* glyph, QPointF position, MTRange range,
                                   const std::optional<MTSource>& source)
    : MTRadicalBaseDisplay(MTDisplayKind::Radical, radicand, glyph, position, range, source)
{
    // The glyph's position is relative to this node, because draw() moves the painter to the
    // sign's origin before drawing it.
    if (m_radicalGlyph)
        m_radicalGlyph->setIsPositionInParent(true);
    setPosition(position);
    m_range = range;
    m_source = source;
    logSourceError();
    m_strLevelSep = QString();
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTRadicalDisplay(0x%1).initWitRadicand() range:%2 radicand:%3 radicalGlyph:%4")
                       .arg(mtAddress(this), rg2S(), dis2S(m_radicand), dis2S(m_radicalGlyph)));
}

MTDisplayPtr MTRadicalDisplay::radicalGlyph() const
{
    return m_radicalGlyph ? m_radicalGlyph->handle() : MTDisplayPtr();
}

void MTRadicalDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    drawParts(painter, strLevel);
    painter.save();
    setFillColor(painter, m_textColor);
    // From here on, the origin is the left end of the sign on the baseline, after the room kept
    // for the degree. The glyph and the line are both given relative to it.
    painter.translate(m_position.x() + m_radicalShift, m_position.y());
    if (m_radicalGlyph)
        m_radicalGlyph->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_radicalGlyph_"));
    const double g = signWidth();
    const double w = m_radicand ? m_radicand->width() : 0;
    const double e = double(m_extLength);
    // Centre height of the line, since a pen spreads half its width to each side. With an ascent
    // of 20, a top kern of 1 and a thickness of 2 the centre is at 18, so the line covers 17 to 19
    // and leaves the kern of 1 free above it.
    const double h = ascent() - m_topKern - m_lineThickness * 0.5;
    // The line begins where the glyph's width ends and runs m_extLength past the radicand.
    strokeLine(painter, m_textColor, {QPointF(g, h), QPointF(g + w + e, h)}, m_lineThickness, Qt::RoundCap);
    painter.restore();
}

void MTRadicalDisplay::logData(const QString& prefix, int level) const
{
    if (level == 0)
        writeDisplayTrace(QStringLiteral("%1-Radical-(position:%2, range:%3)").arg(prefix, pt2S(), rg2S()));
    if (m_radicand)
        m_radicand->logData(prefix + QStringLiteral("-Radical-radicand"), level);
    if (m_degree)
        m_degree->logData(prefix + QStringLiteral("-Radical-degree"), level);
    if (m_radicalGlyph)
        m_radicalGlyph->logData(prefix + QStringLiteral("-Radical-radicalGlyph"), level);
    // These points are relative to the sign's origin, as in draw(), and do not include the node's
    // position.
    if (level == 0) {
        const double g = signWidth();
        const double h = ascent() - m_topKern - m_lineThickness * 0.5;
        const double w = m_radicand ? m_radicand->width() : 0;
        writeDisplayTrace(QStringLiteral("%1-Radical-MTBezierPath(%2-->%3)")
                       .arg(prefix, pt2S(QPointF(g, h)), pt2S(QPointF(g + w + double(m_extLength), h))));
    }
}

MTVectorDisplay::MTVectorDisplay(MTMathListDisplay* radicand, MTDisplay* glyph, QPointF position, MTRange range,
                                 const std::optional<MTSource>& source)
    : MTRadicalBaseDisplay(MTDisplayKind::Vector, radicand, glyph, position, range, source)
{
    // The base constructor ignores the position, range and source it is given, so they are applied
    // here, once the radicand and glyph are in place for setPosition().
    setPosition(position);
    m_range = range;
    m_source = source;
    logSourceError();
    m_strLevelSep = QStringLiteral("->");
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTVectorDisplay(0x%1).initWithGlpyh() range:%2").arg(mtAddress(this), rg2S()));
}

// Both points are relative to the origin that draw() sets up. The shaft starts after the glyph's
// width and runs m_extLength past the radicand, at the height the radical uses for its line.
QList<QPointF> MTVectorDisplay::shaftPoints() const
{
    const double g = signWidth();
    const double w = m_radicand ? m_radicand->width() : 0;
    const double e = double(m_extLength);
    const double h = ascent() - m_topKern - m_lineThickness * 0.5;
    return {QPointF(g, h), QPointF(g + w + e, h)};
}

// Builds the head from the shaft's end, so it follows changes to the shaft. For an end at (30, 12)
// the points are (26, 14), (30, 12) and (26, 10), and having the tip in the middle makes both
// barbs one joined path.
QList<QPointF> MTVectorDisplay::arrowheadPoints() const
{
    const QPointF end = shaftPoints().last();
    return {QPointF(end.x() - 4, end.y() + 2), end, QPointF(end.x() - 4, end.y() - 2)};
}

void MTVectorDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    drawParts(painter, strLevel);
    painter.save();
    setFillColor(painter, m_textColor);
    // The extra 3 units lift the glyph, shaft and head together. The radicand was drawn before
    // this and stays where it is.
    painter.translate(m_position.x() + m_radicalShift, m_position.y() + 3);
    if (m_radicalGlyph)
        m_radicalGlyph->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_radicalGlyph_"));
    strokeLine(painter, m_textColor, shaftPoints(), 1.0, Qt::RoundCap);
    strokeLine(painter, m_textColor, arrowheadPoints(), 1.0, Qt::RoundCap);
    painter.restore();
}

// ---------------------------------------------------------------------------
// Glyphs

MTGlyphDisplay::MTGlyphDisplay(quint16 glyph, MTRange range, const MTFontPtr& font,
                               const std::optional<MTSource>& source, const QString& glyphString)
    : MTDisplay(MTDisplayKind::Glyph), m_font(font), m_glyph(glyph), m_glyphString(glyphString)
{
    m_delta = 0;
    m_position = QPointF(0, 0);
    m_range = range;
    m_source = source;
    // A display without a font is allowed: it takes a scale of 1, and draw() then paints nothing.
    m_fontScale = font ? font->fontScale() : 1.0;
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTGlyphDisplay(0x%1).initWithGlpyh(),_glyph:%2,range:%3")
                       .arg(mtAddress(this))
                       .arg(glyph)
                       .arg(rg2S()));
}

// Turns the stored string back into a command by searching the alias table by value. A string
// stored as the value of a key abc comes back as a backslash, abc and a space, the space keeping
// the command apart from letters that follow. Strings without an alias are returned unchanged.
QString MTGlyphDisplay::getGlyphString() const
{
    // The bar is returned before the search, so it stays a plain character even if an alias maps
    // to it.
    if (m_glyphString == QStringLiteral("|"))
        return m_glyphString;
    const QHash<QString, QString>& aliases = MTMathAtomFactory::aliases();
    // The search is linear, and QHash has no fixed order. If several keys share a value, which of
    // them is returned is not defined.
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        if (it.value() == m_glyphString)
            return QStringLiteral("\\%1 ").arg(it.key());
    return m_glyphString;
}

void MTGlyphDisplay::draw(QPainter& painter, const QString&) const
{
    if (!m_font)
        return;
    painter.save();
    setFillColor(painter, m_textColor);
    // The shift is applied only while painting and leaves m_position as it was. Subtracting it
    // moves the glyph down.
    painter.translate(m_position.x(), m_position.y() - m_shiftDown);
    m_font->ctFont().drawGlyph(painter, m_glyph, QPointF(0, 0));
    painter.restore();
}

// The level is ignored here, so a glyph writes its line at whatever depth the caller is tracing.
void MTGlyphDisplay::logData(const QString& prefix, int) const
{
    writeDisplayTrace(QStringLiteral("%1-Glyph(0x%2)-(_glyph:%3,position:%4,ascent:%5,descent:%6,shiftDown:%7,fontSize:%8,"
                              "range:%9)")
                   .arg(prefix, mtAddress(this))
                   .arg(m_glyph)
                   .arg(pt2S())
                   .arg(qint64(ascent()))
                   .arg(qint64(descent()))
                   .arg(qint64(m_shiftDown))
                   .arg(m_font ? qint64(m_font->fontSize()) : 0)
                   .arg(rg2S()));
}

// Builds one tall shape from several glyphs stacked along y. Each glyph gets an x of 0 and its own
// vertical offset.
MTGlyphConstructionDisplay::MTGlyphConstructionDisplay(const QList<quint16>& glyphs, const QList<double>& offsets,
                                                       const MTFontPtr& font, const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::GlyphConstruction), m_font(font)
{
    const qsizetype n = glyphs.size();
    m_glyphs.reserve(size_t(n));
    m_positions.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        m_glyphs.push_back(glyphs[i]);
        // A glyph without a matching offset is placed at 0, and surplus offsets are ignored.
        // Passing through float reduces the offset to single precision.
        const double offset = i < offsets.size() ? double(float(offsets[i])) : 0.0;
        m_positions.push_back(QPointF(0, offset));
    }
    m_fontScale = font ? font->fontScale() : 1.0;
    m_position = QPointF(0, 0);
    m_source = source;
}

void MTGlyphConstructionDisplay::draw(QPainter& painter, const QString&) const
{
    if (!m_font || m_glyphs.empty())
        return;
    painter.save();
    setFillColor(painter, m_textColor);
    painter.translate(m_position.x(), m_position.y() - m_shiftDown);
    // Both arrays are read with one count. The constructor adds a glyph and a position in each
    // pass, which keeps their lengths equal.
    m_font->ctFont().drawGlyphs(painter, m_glyphs.data(), m_positions.data(), qsizetype(m_glyphs.size()));
    painter.restore();
}

// ---------------------------------------------------------------------------
// Large operator with limits

MTLargeOpLimitsDisplay::MTLargeOpLimitsDisplay(MTDisplay* nucleus, MTMathListDisplay* upperLimit,
                                               MTMathListDisplay* lowerLimit, double limitShift, double extraPadding,
                                               const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::LargeOpLimits), m_upperLimit(upperLimit), m_lowerLimit(lowerLimit), m_nucleus(nucleus)
{
    for (MTMathListDisplay* limit : {m_upperLimit, m_lowerLimit}) {
        if (limit) {
            limit->setParent(this);
            limit->setCaretBeginAndEnd(false);
        }
    }
    // The nucleus holds a position in the same space as the limits, set by
    // updateNucleusPosition(), so draw() paints it without moving the painter.
    if (m_nucleus) {
        m_nucleus->setParent(this);
        m_nucleus->setIsPositionInParent(false);
    }
    // The widest part sets the width, and absent parts count as 0: widths of 14, 20 and 8 give 20.
    // It has to be known before anything is placed, because all three parts are centred in it.
    m_width = std::max({m_nucleus ? m_nucleus->width() : 0.0, m_upperLimit ? m_upperLimit->width() : 0.0,
                        m_lowerLimit ? m_lowerLimit->width() : 0.0});
    m_limitShift = limitShift;
    m_extraPadding = extraPadding;
    // The constructor does not place the parts. That happens when a gap or the position is set,
    // and each gap setter moves only its own limit.
    m_upperLimitGap = 0;
    m_lowerLimitGap = 0;
    m_strLevelSep = QString();
    m_source = source;
    logSourceError();
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTLargeOpLimitsDisplay(0x%1).initWithNucleus() upperLimit:%2 lowerLimit:%3 nucleus:%4")
                       .arg(mtAddress(this), dis2S(m_upperLimit), dis2S(m_lowerLimit), dis2S(m_nucleus)));
}

// The limit's full height, its gap and the padding count only when there is an upper limit. A
// nucleus ascent of 10, padding of 1, limit ascent of 4, gap of 2 and limit descent of 1 add up to
// 18.
double MTLargeOpLimitsDisplay::ascent() const
{
    double a = m_nucleus ? m_nucleus->ascent() : 0;
    if (m_upperLimit)
        a += m_extraPadding + m_upperLimit->ascent() + m_upperLimitGap + m_upperLimit->descent();
    return a;
}

double MTLargeOpLimitsDisplay::descent() const
{
    double d = m_nucleus ? m_nucleus->descent() : 0;
    if (m_lowerLimit)
        d += m_extraPadding + m_lowerLimitGap + m_lowerLimit->descent() + m_lowerLimit->ascent();
    return d;
}

void MTLargeOpLimitsDisplay::setUpperLimitGap(double v)
{
    m_upperLimitGap = v;
    updateUpperLimitPosition();
}

void MTLargeOpLimitsDisplay::setLowerLimitGap(double v)
{
    m_lowerLimitGap = v;
    updateLowerLimitPosition();
}

MTMathListDisplayPtr MTLargeOpLimitsDisplay::upperLimit() const
{
    return handleOf(m_upperLimit);
}

MTMathListDisplayPtr MTLargeOpLimitsDisplay::lowerLimit() const
{
    return handleOf(m_lowerLimit);
}

MTDisplayPtr MTLargeOpLimitsDisplay::nucleus() const
{
    return m_nucleus ? m_nucleus->handle() : MTDisplayPtr();
}

// Puts the top of the limit one gap below the nucleus. At y 100, with a nucleus descent of 4, a
// gap of 2 and a limit ascent of 5, the baseline lands at 89 and the limit's top at 94, 2 below
// the nucleus bottom at 96.
void MTLargeOpLimitsDisplay::updateLowerLimitPosition()
{
    if (!m_lowerLimit)
        return;
    const double nd = m_nucleus ? m_nucleus->descent() : 0;
    m_lowerLimit->setPosition(QPointF(m_position.x() - m_limitShift + (width() - m_lowerLimit->width()) * 0.5,
                                      m_position.y() - nd - m_lowerLimitGap - m_lowerLimit->ascent()));
}

// The sideways shift has the opposite sign from the lower limit, so the two move apart, as suits a
// slanted operator. With a width of 20, limits 8 wide and a shift of 3, the upper one starts at 9
// and the lower one at 3. The extra padding affects only the height, not this placement.
void MTLargeOpLimitsDisplay::updateUpperLimitPosition()
{
    if (!m_upperLimit)
        return;
    const double na = m_nucleus ? m_nucleus->ascent() : 0;
    m_upperLimit->setPosition(QPointF(m_position.x() + m_limitShift + (width() - m_upperLimit->width()) * 0.5,
                                      m_position.y() + na + m_upperLimitGap + m_upperLimit->descent()));
}

void MTLargeOpLimitsDisplay::updateNucleusPosition()
{
    if (m_nucleus)
        m_nucleus->setPosition(QPointF(m_position.x() + (width() - m_nucleus->width()) * 0.5, m_position.y()));
}

void MTLargeOpLimitsDisplay::setPosition(QPointF position)
{
    // Stored first, since the three update methods that follow read m_position.
    MTDisplay::setPosition(position);
    updateLowerLimitPosition();
    updateUpperLimitPosition();
    updateNucleusPosition();
}

void MTLargeOpLimitsDisplay::setTextColor(const OptionalColor& color)
{
    MTDisplay::setTextColor(color);
    if (m_upperLimit)
        m_upperLimit->setTextColor(color);
    if (m_lowerLimit)
        m_lowerLimit->setTextColor(color);
    if (m_nucleus)
        m_nucleus->setTextColor(color);
}

void MTLargeOpLimitsDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    if (m_upperLimit)
        m_upperLimit->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_upperLimit_"));
    if (m_lowerLimit)
        m_lowerLimit->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_lowerLimit_"));
    if (m_nucleus)
        m_nucleus->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_nucleus_"));
}

// The nucleus is left out on purpose for callers that walk the children: getChildrenInRect() tests
// it separately and returns the whole operator when it is hit.
QList<MTDisplay*> MTLargeOpLimitsDisplay::allChildren() const
{
    QList<MTDisplay*> out;
    if (m_lowerLimit)
        out.append(m_lowerLimit);
    if (m_upperLimit)
        out.append(m_upperLimit);
    return out;
}

// The operator is selected as a unit when its nucleus is touched or a border of either limit is
// crossed. Otherwise the limits report their own matches, so part of a limit can be selected by
// itself.
QList<MTDisplayPtr> MTLargeOpLimitsDisplay::getChildrenInRect(const QRectF& rect)
{
    if (crossesAnyEdge(m_upperLimit, rect) || crossesAnyEdge(m_lowerLimit, rect) ||
        (m_nucleus && mtRectIntersects(rect, m_nucleus->displayFrame())))
        return {handle()};
    return childrenUnion(allChildren(), rect);
}

QList<QRectF> MTLargeOpLimitsDisplay::getSelectRect() const
{
    const QRectF own = displayFrame();
    QList<QRectF> out{own};
    for (const MTMathListDisplay* limit : {m_upperLimit, m_lowerLimit}) {
        if (!limit)
            continue;
        const QRectF f = limit->displayFrame();
        // A limit gets a rectangle of its own only where it sticks out of the operator's frame. If
        // the limit is as wide as the operator, at 20, a shift of 3 makes it span 3 to 23, so the
        // frame alone would not cover it.
        if (!own.contains(f))
            out.append(f);
    }
    return out;
}

void MTLargeOpLimitsDisplay::logData(const QString& prefix, int level) const
{
    if (level == 0)
        writeDisplayTrace(QStringLiteral("%1-LargeOp-(position:%2,ascent:%3,descent:%4,width:[%5])")
                       .arg(prefix, pt2S())
                       .arg(qint64(ascent()))
                       .arg(qint64(descent()))
                       .arg(qint64(width())));
    if (m_upperLimit)
        m_upperLimit->logData(prefix + QStringLiteral("-LargeOp-upperLimit"), level);
    if (m_lowerLimit)
        m_lowerLimit->logData(prefix + QStringLiteral("-LargeOp-lowerLimit"), level);
    if (m_nucleus)
        m_nucleus->logData(prefix + QStringLiteral("-LargeOp-nucleus"), level);
}

// ---------------------------------------------------------------------------
// Over- and underline

MTLineDisplay::MTLineDisplay(MTMathListDisplay* inner, QPointF position, MTRange range,
                             const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::Line), m_inner(inner)
{
    // The line runs this much past the right end of the inner list, both when drawn and when
    // traced.
    m_extLength = 2;
    if (m_inner)
        m_inner->setParent(this);
    setPosition(position);
    m_range = range;
    m_source = source;
    logSourceError();
    m_strLevelSep = QStringLiteral("--");
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTLineDisplay(0x%1).initWithInner() range:%2").arg(mtAddress(this), rg2S()));
}

MTMathListDisplayPtr MTLineDisplay::inner() const
{
    return handleOf(m_inner);
}

void MTLineDisplay::setPosition(QPointF position)
{
    MTDisplay::setPosition(position);
    // The inner list shares this node's origin and baseline. Only the line is offset from it.
    if (m_inner)
        m_inner->setPosition(m_position);
}

void MTLineDisplay::setTextColor(const OptionalColor& color)
{
    MTDisplay::setTextColor(color);
    if (m_inner)
        m_inner->setTextColor(color);
}

void MTLineDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    if (m_inner)
        m_inner->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_inner_"));
    painter.save();
    // One class serves lines above and below: a positive shift puts the line over the baseline and
    // a negative one under it.
    const double y = m_position.y() + m_lineShiftUp;
    // The length follows the inner list's current width, so a missing list still gives a line of
    // m_extLength.
    const double w = (m_inner ? m_inner->width() : 0) + double(m_extLength);
    strokeLine(painter, m_textColor, {QPointF(m_position.x(), y), QPointF(m_position.x() + w, y)}, m_lineThickness,
               Qt::FlatCap);
    painter.restore();
}

QList<MTDisplay*> MTLineDisplay::allChildren() const
{
    return m_inner ? QList<MTDisplay*>{m_inner} : QList<MTDisplay*>{};
}

QList<MTDisplayPtr> MTLineDisplay::getChildrenInRect(const QRectF& rect)
{
    // Crossing a border of the inner list selects it together with its line. A rectangle that
    // crosses none is passed on to the inner list.
    if (crossesAnyEdge(m_inner, rect))
        return {handle()};
    return childrenUnion(allChildren(), rect);
}

void MTLineDisplay::logData(const QString& prefix, int level) const
{
    if (level == 0) {
        const double y = m_position.y() + m_lineShiftUp;
        const double w = (m_inner ? m_inner->width() : 0) + double(m_extLength);
        writeDisplayTrace(QStringLiteral("%1(position:%2,ascent:%3,descent:%4,width:[%5],lineShiftUp:%6,lineThickness:%7,"
                                  "MTBezierPath(%8-->%9))")
                       .arg(prefix, pt2S())
                       .arg(qint64(ascent()))
                       .arg(qint64(descent()))
                       .arg(qint64(width()))
                       .arg(qint64(m_lineShiftUp))
                       .arg(qint64(m_lineThickness))
                       .arg(pt2S(QPointF(m_position.x(), y)), pt2S(QPointF(m_position.x() + w, y))));
    }
    if (m_inner)
        m_inner->logData(prefix + QStringLiteral("-MTLineDisplay-"), level);
}

// ---------------------------------------------------------------------------
// Accent

MTAccentDisplay::MTAccentDisplay(MTGlyphDisplay* accent, MTMathListDisplay* accentee, MTRange range,
                                 const std::optional<MTSource>& source)
    : MTDisplay(MTDisplayKind::Accent), m_accent(accent), m_accentee(accentee)
{
    // The accent keeps a position relative to this node, so moving the node does not require
    // moving the accent.
    if (m_accent) {
        m_accent->setParent(this);
        m_accent->setIsPositionInParent(true);
    }
    if (m_accentee) {
        m_accentee->setParent(this);
        // This is only a starting point, since setPosition() later gives the accentee the node's
        // own position.
        m_accentee->setPosition(QPointF(0, 0));
    }
    m_range = range;
    m_source = source;
    logSourceError();
    m_strLevelSep = QStringLiteral("**");
    if (m_logDebug)
        writeDisplayTrace(QStringLiteral("MTAccentDisplay(0x%1).initWithAccent() range:%2,_accent:0x%3,_accentee:0x%4")
                       .arg(mtAddress(this), rg2S(), mtAddress(m_accent), mtAddress(m_accentee)));
}

MTGlyphDisplayPtr MTAccentDisplay::accent() const
{
    return handleOf(m_accent);
}

MTMathListDisplayPtr MTAccentDisplay::accentee() const
{
    return handleOf(m_accentee);
}

void MTAccentDisplay::setPosition(QPointF position)
{
    MTDisplay::setPosition(position);
    // Only the accentee has to follow. The accent is offset by the painter when it is drawn.
    if (m_accentee)
        m_accentee->setPosition(m_position);
}

void MTAccentDisplay::setTextColor(const OptionalColor& color)
{
    MTDisplay::setTextColor(color);
    if (m_accentee)
        m_accentee->setTextColor(color);
    if (m_accent)
        m_accent->setTextColor(color);
}

void MTAccentDisplay::draw(QPainter& painter, const QString& strLevel) const
{
    if (m_accentee)
        m_accentee->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_accentee_"));
    painter.save();
    // Done after the accentee is drawn, because the accentee's position already includes the
    // node's own and would otherwise be offset twice.
    painter.translate(m_position);
    if (m_accent)
        m_accent->draw(painter, strLevel + m_strLevelSep + QStringLiteral("_accent_"));
    painter.restore();
}

// The accent glyph is not listed as a child, so walks over the children reach only the accentee.
QList<MTDisplay*> MTAccentDisplay::allChildren() const
{
    return m_accentee ? QList<MTDisplay*>{m_accentee} : QList<MTDisplay*>{};
}

QList<MTDisplayPtr> MTAccentDisplay::getChildrenInRect(const QRectF& rect)
{
    // Since the accent is not a child, touching it is tested here and selects the accent and its
    // accentee together.
    if (crossesAnyEdge(m_accentee, rect) || (m_accent && mtRectIntersects(rect, m_accent->displayFrame())))
        return {handle()};
    return childrenUnion(allChildren(), rect);
}

void MTAccentDisplay::logData(const QString& prefix, int level) const
{
    if (m_accentee)
        m_accentee->logData(prefix + QStringLiteral("-MTAccentDisplay-.accentee"), level);
    if (m_accent)
        m_accent->logData(prefix + QStringLiteral("-MTAccentDisplay-.accent"), level);
}

// ---------------------------------------------------------------------------
// Script view

MTScriptDisplayPtr MTScriptDisplay::initParent(const MTDisplay* parent, quint64 groupID)
{
    // Collects the members of one script group from the parent's children. A null parent, or a
    // group with no members, gives a view with all three parts empty.
    MTDisplayPtr base;
    MTMathListDisplayPtr super;
    MTMathListDisplayPtr sub;
    if (parent) {
        for (MTDisplay* child : parent->allChildren()) {
            if (child->groupID() != groupID)
                continue;
            // The line position type decides the role, and it is also what the casts to a list
            // display rely on. Anything that is neither subscript nor superscript is taken as the
            // base. If several children share a role, the last one wins.
            const qint32 t = child->getMathListType();
            if (t == qint32(kMTLinePositionSubscript))
                sub = std::static_pointer_cast<MTMathListDisplay>(child->handle());
            else if (t == qint32(kMTLinePositionSuperscript))
                super = std::static_pointer_cast<MTMathListDisplay>(child->handle());
            else
                base = child->handle();
        }
    }
    return initScript(base, super, sub);
}

// Builds a view over displays that already exist. It holds shared handles to them and does not
// change their parent, so they stay in place in the original tree.
MTScriptDisplayPtr MTScriptDisplay::initScript(const MTDisplayPtr& base, const MTMathListDisplayPtr& superScript,
                                               const MTMathListDisplayPtr& subScript)
{
    auto view = std::make_shared<MTScriptDisplay>();
    view->m_base = base;
    view->m_superScript = superScript;
    view->m_subScript = subScript;
    // The view takes its parent from the base alone. With only scripts given, no parent is
    // assigned here.
    if (base) {
        view->m_parent = base->parentDisplay();
        view->m_parentHandle = base->parent();
    }
    // The order matters for the text below, which comes from the first part that has one: the
    // base, then the superscript, then the subscript.
    const MTDisplay* parts[3] = {base.get(), superScript.get(), subScript.get()};
    std::optional<QString> text;
    // Starting from the opposite extremes lets the first part found replace both values. They mean
    // nothing until then, which is why any is tested before they are used.
    qint64 begin = std::numeric_limits<qint64>::max();
    qint64 end = std::numeric_limits<qint64>::min();
    bool any = false;
    for (const MTDisplay* d : parts) {
        if (!d)
            continue;
        any = true;
        if (!text && d->source() && d->source()->source())
            text = d->source()->source();
        // The result is the smallest range that covers the parts. A base from 3 to 4 and a
        // subscript from 5 to 6 give location 3 and length 3, including any gap between them.
        begin = std::min(begin, d->rangeBegin());
        end = std::max(end, d->rangeEnd());
    }
    if (any) {
        // Clamped before the conversion, because a negative value cast to an unsigned type would
        // wrap round to a huge location. The length is held at 0 or above for the same reason.
        const quint64 location = begin < 0 ? 0 : quint64(begin);
        const quint64 length = end - begin > 0 ? quint64(end - begin) : 0;
        view->m_source = MTSource(text, MTRange(location, length));
    }
    return view;
}

// Works only while a shared_ptr owns the view, as it does for one made by initScript(). On any
// other instance shared_from_this() throws.
MTDisplayPtr MTScriptDisplay::handle() const
{
    return std::const_pointer_cast<MTScriptDisplay>(shared_from_this());
}

// Looks the display up among this view's own children and returns -1 if it is not there. Absent
// parts take no slot, so the superscript is at 1 with a base and at 0 without one.
qint32 MTScriptDisplay::indexInParent(const MTDisplay* display) const
{
    return qint32(allChildren().indexOf(const_cast<MTDisplay*>(display)));
}

// Gives the right edge of the script that reaches furthest, ignoring the base. Scripts starting at
// 10 with widths 5 and 8 give 18. The y value is always 0.
QPointF MTScriptDisplay::getRightPoint() const
{
    // Stands in for an absent script so that it loses the comparison to a real one. With no
    // scripts at all, this value is returned as x.
    const double missing = -1000000;
    const double sup = m_superScript ? m_superScript->position().x() + m_superScript->width() : missing;
    const double sub = m_subScript ? m_subScript->position().x() + m_subScript->width() : missing;
    return QPointF(std::max(sup, sub), 0);
}

// The order of base, superscript and subscript fixes the indexes that indexInParent() reports.
QList<MTDisplay*> MTScriptDisplay::allChildren() const
{
    QList<MTDisplay*> out;
    if (m_base)
        out.append(m_base.get());
    if (m_superScript)
        out.append(m_superScript.get());
    if (m_subScript)
        out.append(m_subScript.get());
    return out;
}
