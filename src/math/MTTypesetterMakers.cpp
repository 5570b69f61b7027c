// Layout of large operators with their limits or side scripts, \left...\right
// groups, over- and underlined lists, accents and tables.
#include "math/MTTypesetter.h"

#include "math/MTFont.h"

#include <algorithm>
#include <limits>

namespace {

// Builds the displays for compound atoms from glyph metrics and the constants of the font's MATH
// table. Each maker lays out its nested lists first, since their ascent, descent and width decide
// the size and place of glyphs, rules, limits and rows. The displays are created in m_arena and
// passed around as raw pointers. Only the large operator path advances m_currentPosition; the
// over- and underline, accent and table makers read it for their own position, and makeLeftRight
// leaves its group unplaced. Tables run in a fixed order: cells and column widths, then rows, then
// row positions.
constexpr quint32 kDisplayStyle = 0;

// Table layout factors, each times the style font's size.
constexpr double kJotFactor = 0.3;
// These three factors work together in positionRows: the normal distance between baselines, the
// gap used when rows are too close, and the clearance below which they count as too close.
constexpr double kBaselineSkipFactor = 1.2;
constexpr double kLineSkipFactor = 0.1;
constexpr double kLineSkipLimitFactor = 0.0;

// Column alignments of a table.
constexpr qint64 kAlignLeft = 0;
// These values must match what getAlignmentForColumn returns; makeRowWithColumns treats any other
// value as left.
constexpr qint64 kAlignCenter = 1;
constexpr qint64 kAlignRight = 2;

// Ascent and descent are never negative when filled by measureGlyph, and the width is the advance,
// not the width of the ink.
struct GlyphMetrics {
    double ascent = 0;
    double descent = 0;
    double width = 0;
};

// Ink that does not reach the baseline is clamped to it: a glyph whose lowest ink is 3 above the
// baseline gets descent 0, not -3.
GlyphMetrics measureGlyph(const MTFontPtr& font, quint16 glyph)
{
    const GlyphBounds bounds = font->ctFont().bounds(glyph);
    return {std::max(bounds.top(), 0.0), std::max(-bounds.bottom(), 0.0), font->ctFont().advance(glyph)};
}

// Where the operator's own text ends: one before the first script's span.
// None when the atom has no scripts.
std::optional<quint64> firstScriptLocation(const MTMathAtomPtr& atom)
{
    std::optional<quint64> location;
    if (atom->superScript())
        location = atom->superScript()->source().range().location;
    if (atom->subScript()) {
        const quint64 sub = atom->subScript()->source().range().location;
        // The scripts can come in either order in the LaTeX, so the smaller start wins: 9 for the
        // superscript and 5 for the subscript give 5. The step back by one is left to
        // spanEndingBefore.
        location = location ? std::min(*location, sub) : sub;
    }
    return location;
}

// Returns a shortened copy, because the atom's full span is still needed for the display that
// holds operator and limits together. A first script at 5 gives an end of 4; a script at 0 gives 0
// instead of wrapping the unsigned value.
MTSource spanEndingBefore(const MTSource& source, quint64 scriptLocation)
{
    MTSource cut;
    cut.copyFrom(source);
    cut.setEndNoLatex(scriptLocation > 0 ? scriptLocation - 1 : 0);
    return cut;
}

// The smallest range holding both, with any gap between them: location 2 length 2 and location 6
// length 1 give location 2 length 5.
MTRange unionRange(MTRange a, MTRange b)
{
    const quint64 begin = std::min(a.location, b.location);
    const quint64 end = std::max(a.end(), b.end());
    return MTRange(begin, end - begin);
}

} // namespace

// ---------------------------------------------------------------------------
// Large operators

// The display-style form of an operator glyph: the first vertical variant
// whose ink is at least the font's DisplayOperatorMinHeight tall, else the
// tallest variant. Without that constant the next larger variant.
quint16 MTTypesetter::displayOperatorGlyph(quint16 glyph) const
{
    const MTFontMathTable* table = styleTable();
    const double minHeight = table->displayOperatorMinHeight();
    if (minHeight <= 0)
        return table->getLargerGlyph(glyph);
    const QList<quint16> variants = table->getVerticalVariantsForGlyph(glyph);
    // The glyph itself is the answer when there are no usable variants. The height starts at -1 so
    // that the first real variant replaces it even if its ink has no height.
    quint16 tallest = glyph;
    double tallestHeight = -1;
    for (const quint16 variant : variants) {
        // Glyph 0 is the missing-glyph slot of an OpenType font and must not stand in for an
        // operator.
        if (variant == 0)
            continue;
        const double height = m_styleFont->ctFont().bounds(variant).height;
        // The list order decides, not the best fit: heights 10, 14 and 22 with a minimum of 13
        // give the 14 variant.
        if (height >= minHeight)
            return variant;
        if (height > tallestHeight) {
            tallest = variant;
            tallestHeight = height;
        }
    }
    return tallest;
}

MTDisplay* MTTypesetter::makeLargeOp(const std::shared_ptr<MTLargeOperator>& op)
{
    // Without scripts the operator keeps its whole span; with them its own span stops before the
    // first one, so that operator and script displays do not claim the same LaTeX.
    const std::optional<quint64> scriptLocation = firstScriptLocation(op);
    const MTSource operatorSource = scriptLocation ? spanEndingBefore(op->source(), *scriptLocation) : op->source();
    const bool side = !op->limits() || m_style != kDisplayStyle;
    const QString& nucleus = op->nucleus();

    // One UTF-16 unit is set as a glyph; longer names, and single characters needing a surrogate
    // pair, take the text path below.
    if (nucleus.size() == 1) {
        quint16 glyph = findGlyphForCharacterAtIndex(0, nucleus);
        // A missing glyph is left alone, as it has no larger form to look up.
        if (m_style == kDisplayStyle && glyph != 0)
            glyph = displayOperatorGlyph(glyph);
        // Read after the switch to the display form, because each variant has its own italic
        // correction.
        const double delta = styleTable()->getItalicCorrection(glyph);
        const GlyphMetrics metrics = measureGlyph(m_styleFont, glyph);
        MTGlyphDisplay* const display = m_arena->create<MTGlyphDisplay>(
            glyph, op->indexRange(), m_styleFont, std::optional<MTSource>(operatorSource), nucleus);
        display->setAscent(metrics.ascent);
        display->setDescent(metrics.descent);
        display->setWidth(metrics.width);
        // With a side subscript the italic correction comes off the width, so the pen stops
        // earlier and the subscript tucks in under the slant: advance 10 and correction 2 give
        // width 8. The correction is also kept on the display.
        if (side && op->subScript()) {
            display->setWidth(metrics.width - delta);
            display->setDelta(delta);
        }
        // Puts the middle of the ink on the math axis; a positive value moves the glyph down.
        display->setShiftDown((metrics.ascent - metrics.descent) / 2 - styleTable()->axisHeight());
        display->setPosition(m_currentPosition);
        return addLimitsToDisplay(display, op, delta);
    }

    // Operator names (lim, sin, lim sup ...) are set as text.
    AttributedString text(nucleus);
    text.setFont(0, text.length(), m_styleFont->ctFont());
    MTMathAtomPtr runAtom = op;
    // The run's atom needs the shortened span, and op must keep its full one, so a copy is changed
    // instead. The index range is set again so that it equals op's whatever the copy carries over.
    if (scriptLocation) {
        runAtom = op->copy();
        runAtom->setIndexRange(op->indexRange());
        runAtom->source().copyFrom(operatorSource);
    }
    MTCTLineDisplay* const line =
        m_arena->create<MTCTLineDisplay>(text, m_currentPosition, op->indexRange(), m_styleFont,
                                         QList<MTMathAtomPtr>{runAtom}, std::optional<MTSource>(op->source()));
    // Text has no single slanted glyph to correct for, hence delta 0.
    return addLimitsToDisplay(line, op, 0);
}

// Moves the pen past the result on every path, so makeLargeOp must not do so itself. The display
// comes back bare, wrapped together with its limits, or with its scripts made separately through
// makeScripts.
MTDisplay* MTTypesetter::addLimitsToDisplay(MTDisplay* display, const std::shared_ptr<MTLargeOperator>& op,
                                            double delta)
{
    if (!op->subScript() && !op->superScript()) {
        m_currentPosition.rx() += display->width();
        return display;
    }
    if (op->limits()) {
        MTMathListDisplay* upper = nullptr;
        MTMathListDisplay* lower = nullptr;
        // The upper limit inherits crampedness, while the lower one is always cramped, as with
        // ordinary superscripts and subscripts in TeX.
        if (op->superScript())
            upper = nestedList(op->superScript(), scriptStyle(), m_cramped, 1);
        if (op->subScript())
            lower = nestedList(op->subScript(), scriptStyle(), true, 1);
        // Half the italic correction goes in, the amount by which TeX moves the upper limit right
        // and the lower one left.
        MTLargeOpLimitsDisplay* const limits = m_arena->create<MTLargeOpLimitsDisplay>(
            display, upper, lower, delta / 2, 0.0, std::optional<MTSource>(op->source()));
        const MTFontMathTable* table = styleTable();
        // The gap is measured to the limit's ink, but the rise to its baseline, so the descent is
        // taken off. With a minimum gap of 2 and a rise of 5, a descent of 1 gives 4, and a
        // descent of 4 gives 2.
        if (upper)
            limits->setUpperLimitGap(
                std::max(table->upperLimitGapMin(), table->upperLimitBaselineRiseMin() - upper->descent()));
        // The same rule mirrored: here the ascent of the lower limit fills part of the required
        // baseline drop.
        if (lower)
            limits->setLowerLimitGap(
                std::max(table->lowerLimitGapMin(), table->lowerLimitBaselineDropMin() - lower->ascent()));
        limits->setPosition(m_currentPosition);
        limits->setRange(op->indexRange());
        m_currentPosition.rx() += limits->width();
        return limits;
    }
    // The pen has to be past the operator before makeScripts runs, since the scripts follow its
    // right edge.
    m_currentPosition.rx() += display->width();
    // Side scripts: each script's span takes in the character before it.
    for (const MTMathListPtr& script : {op->superScript(), op->subScript()}) {
        if (!script)
            continue;
        // A reference, so the script list itself is changed; this has to happen before makeScripts
        // lays it out.
        MTSource& span = script->source();
        // The old range is read once, so both new values come from it: location 5 length 3 becomes
        // location 4 length 4, with the end still at 8. A span at 0 has no character before it and
        // stays as it is.
        const MTRange range = span.range();
        span.setLocation(range.location > 0 ? range.location - 1 : 0);
        span.setLenghtNoLatex(range.location > 0 ? range.length + 1 : range.length);
    }
    makeScripts(op, display, op->indexRange().location, delta);
    return display;
}

// ---------------------------------------------------------------------------
// \left ... \right

MTMathListDisplay* MTTypesetter::makeLeftRight(const std::shared_ptr<MTInner>& inner)
{
    // A missing list is laid out as an empty one, so the measurements below always have a display
    // to read.
    const MTMathListPtr innerList = inner->innerList() ? inner->innerList() : std::make_shared<MTMathList>();
    // Laid out as it is, unlike the nestedList calls elsewhere, so an empty group gets no
    // placeholder.
    MTMathListDisplay* const content = layOutList(innerList, m_font, m_style, m_cramped, true, m_arena);
    const double axis = styleTable()->axisHeight();
    // A delimiter is centred on the axis, so the side reaching further from it sets the size for
    // both. Ascent 12, descent 4 and axis 2.5 give 9.5.
    const double d = std::max(content->descent() + axis, content->ascent() - axis);
    // The delimiter must cover 90.1% of the full symmetric height or fall at most 5 short of it,
    // whichever is taller. A d of 20 gives 36.04 against 35, and a d of 30 gives 55 against 54.06.
    const double height = std::max(d / 500 * 901, 2 * d - 5);

    QList<MTDisplay*> parts;
    double x = 0;
    const MTMathAtomPtr& left = inner->leftBoundary();
    // A null or empty boundary adds no part, and the content then starts at x 0 with index 0.
    if (left && !left->nucleus().isEmpty()) {
        MTDisplay* glyph = findGlyphForBoundary(left->nucleus(), height, std::optional<MTSource>(left->source()));
        glyph->setPosition(QPointF(0, 0));
        x += glyph->width();
        glyph->setSubIndexType(kMTSubIndexTypeLeftscript);
        glyph->setRange(MTRange(0, 1));
        parts.append(glyph);
        content->setIndex(1);
    } else {
        content->setIndex(0);
    }
    content->setPosition(QPointF(x, 0));
    // Inside the group, positions count from its own start, so only the length of the content's
    // range is kept.
    content->setRange(MTRange(0, content->range().length));
    parts.append(content);
    const MTMathAtomPtr& right = inner->rightBoundary();
    if (right && !right->nucleus().isEmpty()) {
        MTDisplay* glyph = findGlyphForBoundary(right->nucleus(), height, std::optional<MTSource>(right->source()));
        glyph->setPosition(QPointF(x + content->width(), 0));
        // Taken before the append, the size is this delimiter's own index: 2 when there is a left
        // delimiter, otherwise 1.
        glyph->setRange(MTRange(quint64(parts.size()), 1));
        glyph->setSubIndexType(kMTSubIndexTypeRightscript);
        parts.append(glyph);
    }
    MTMathListDisplay* const group = m_arena->create<MTMathListDisplay>(
        parts, MTRange(0, quint64(parts.size())), std::optional<MTSource>(inner->source()));
    const quint64 end = inner->indexRange().end();
    // The last index of the atom's range, or 0 when the end is 0, where subtracting would wrap.
    group->setIndex(end > 0 ? end - 1 : 0);
    group->setType(kMTLinePositionInner);
    return group;
}

// ---------------------------------------------------------------------------
// Over- and underlines

MTDisplay* MTTypesetter::makeUnderline(const std::shared_ptr<MTUnderLine>& under)
{
    const MTMathListPtr list = under->innerList() ? under->innerList() : std::make_shared<MTMathList>();
    // Offset 1 places the caret placeholder of an empty list one character into its span.
    // Crampedness carries over, as a rule below does not restrict the superscripts.
    MTMathListDisplay* const inner = nestedList(list, m_style, m_cramped, 1);
    inner->setIndex(0);
    MTLineDisplay* const line = m_arena->create<MTLineDisplay>(inner, m_currentPosition, under->indexRange(),
                                                               std::optional<MTSource>(under->source()));
    const MTFontMathTable* t = styleTable();
    // The shift is upwards, so a rule below the baseline needs a negative value: gap 1.5 and
    // descent 2 give -3.5.
    line->setLineShiftUp(-(t->underbarVerticalGap() + inner->descent()));
    line->setLineThickness(t->underbarRuleThickness());
    line->setAscent(inner->ascent());
    // Gap, rule and extra space all add to the descent, which keeps anything set underneath clear
    // of the rule.
    line->setDescent(inner->descent() + t->underbarVerticalGap() + t->underbarRuleThickness() +
                     t->underbarExtraDescender());
    line->setWidth(inner->width());
    return line;
}

MTDisplay* MTTypesetter::makeOverline(const std::shared_ptr<MTOverLine>& over)
{
    const MTMathListPtr list = over->innerList() ? over->innerList() : std::make_shared<MTMathList>();
    // Always cramped, which keeps superscripts low under the rule.
    MTMathListDisplay* const inner = nestedList(list, m_style, true, 1);
    inner->setIndex(0);
    MTLineDisplay* const line = m_arena->create<MTLineDisplay>(inner, m_currentPosition, over->indexRange(),
                                                               std::optional<MTSource>(over->source()));
    const MTFontMathTable* t = styleTable();
    // The rule starts one gap above the tallest ink; its thickness and the extra space are added
    // to the ascent below.
    line->setLineShiftUp(inner->ascent() + t->overbarVerticalGap());
    line->setLineThickness(t->overbarRuleThickness());
    line->setAscent(inner->ascent() + t->overbarVerticalGap() + t->overbarRuleThickness() +
                    t->overbarExtraAscender());
    line->setDescent(inner->descent());
    // The overhang of the rule is part of the width, so the next atom does not run into it.
    line->setWidth(inner->width() + double(line->extLength()));
    return line;
}

// ---------------------------------------------------------------------------
// Accents

bool MTTypesetter::isSingleCharAccentee(const std::shared_ptr<MTAccent>& accent) const
{
    const MTMathListPtr& inner = accent->innerList();
    if (!inner || inner->atoms().size() != 1)
        return false;
    const MTMathAtomPtr& atom = inner->atoms().first();
    // Code points are counted, so a mathematical italic letter stored as a surrogate pair still
    // counts as one. Scripts rule the shortcut out, because the accentee is then wider than its
    // character.
    return unicodeLength(atom->nucleus()) == 1 && !atom->subScript() && !atom->superScript();
}

// Finds the horizontal shift that puts the accent's attachment point over the accentee's. For an
// accentee 10 wide and an accent attached at 2, the shift is 5 - 2 = 3; a single character with
// its own attachment point at 6 gives 4.
double MTTypesetter::getSkew(const std::shared_ptr<MTAccent>& accent, double accenteeWidth, quint16 accentGlyph) const
{
    if (accent->nucleus().isEmpty())
        return 0;
    const double accentAdjustment = styleTable()->getTopAccentAdjustment(accentGlyph);
    double accenteeAdjustment = accenteeWidth / 2;
    if (isSingleCharAccentee(accent)) {
        const QString& nucleus = accent->innerList()->atoms().first()->nucleus();
        // The index is that of the last UTF-16 unit, which for a surrogate pair is its second
        // half.
        const quint16 glyph = findGlyphForCharacterAtIndex(nucleus.size() - 1, nucleus);
        accenteeAdjustment = styleTable()->getTopAccentAdjustment(glyph);
    }
    return accenteeAdjustment - accentAdjustment;
}

quint16 MTTypesetter::findVariantGlyph(quint16 glyph, double maxWidth, double* glyphAscent, double* glyphDescent,
                                       double* glyphWidth) const
{
    QList<quint16> variants = styleTable()->getHorizontalVariantsForGlyph(glyph);
    // The glyph stands in as its own only variant, so that first() below has something to return.
    if (variants.isEmpty())
        variants.append(glyph);
    // The widest variant whose ink still ends within the width; the first
    // one when even that is wider.
    quint16 taken = variants.first();
    for (qsizetype i = 0; i < variants.size(); ++i) {
        // The search stops at the first variant that is too wide, so it relies on the list running
        // from narrow to wide. Right edges 4, 7 and 11 with a limit of 8 give the second.
        if (m_styleFont->ctFont().bounds(variants.at(i)).right() > maxWidth)
            break;
        taken = variants.at(i);
    }
    const GlyphMetrics metrics = measureGlyph(m_styleFont, taken);
    // A caller may pass null for a measure it does not need.
    if (glyphAscent)
        *glyphAscent = metrics.ascent;
    if (glyphDescent)
        *glyphDescent = metrics.descent;
    if (glyphWidth)
        *glyphWidth = metrics.width;
    return taken;
}

MTDisplay* MTTypesetter::makeAccent(const std::shared_ptr<MTAccent>& accent)
{
    const MTMathListPtr list = accent->innerList() ? accent->innerList() : std::make_shared<MTMathList>();
    MTMathListDisplay* const accentee = nestedList(list, m_style, true, 1);
    accentee->setIndex(0);
    const QString& nucleus = accent->nucleus();
    // Without an accent character the accentee stands alone and takes the position the accent
    // display would have had.
    if (nucleus.isEmpty()) {
        accentee->setPosition(m_currentPosition);
        return accentee;
    }
    const quint16 accentGlyph = findGlyphForCharacterAtIndex(nucleus.size() - 1, nucleus);
    GlyphMetrics variantMetrics;
    const quint16 variant = findVariantGlyph(accentGlyph, accentee->width(), &variantMetrics.ascent,
                                             &variantMetrics.descent, &variantMetrics.width);
    // The font draws its accents to fit over a base of accentBaseHeight, so only the height above
    // that lifts the accent. Ascent 7 and base height 4.5 give a lift of 2.5; an accentee of
    // ascent 4 gives none.
    const double delta = std::min(accentee->ascent(), styleTable()->accentBaseHeight());
    // The skew is taken for the chosen variant, as a wider form has its own attachment point.
    const double skew = getSkew(accent, accentee->width(), variant);
    MTGlyphDisplay* const glyph = m_arena->create<MTGlyphDisplay>(variant, accent->indexRange(), m_styleFont,
                                                                  std::optional<MTSource>(accent->source()), nucleus);
    glyph->setAscent(variantMetrics.ascent);
    glyph->setDescent(variantMetrics.descent);
    glyph->setWidth(variantMetrics.width);
    // Relative to the accent display, which alone carries the pen position.
    glyph->setPosition(QPointF(skew, accentee->ascent() - delta));

    MTAccentDisplay* const display = m_arena->create<MTAccentDisplay>(glyph, accentee, accent->indexRange(),
                                                                      std::optional<MTSource>(accent->source()));
    // Only the accentee sets the width, so an overhanging accent does not push the next atom away.
    display->setWidth(accentee->width());
    display->setDescent(accentee->descent());
    // With a lift of 2.5 and an accent ascent of 6.5 the total is 9. A low accent can never make
    // the display shorter than its accentee.
    display->setAscent(std::max(accentee->ascent() - delta + variantMetrics.ascent, accentee->ascent()));
    display->setPosition(m_currentPosition);
    return display;
}

// ---------------------------------------------------------------------------
// Tables

MTDisplay* MTTypesetter::makeTable(const std::shared_ptr<MTMathTable>& table)
{
    const qsizetype numColumns = table->numColumns();
    const qsizetype numRows = table->numRows();
    // Even a table without cells yields a display, so that its index range and span stay in the
    // tree.
    if (numColumns == 0 || numRows == 0) {
        MTMathListDisplay* const empty = m_arena->create<MTMathListDisplay>(
            QList<MTDisplay*>{}, table->indexRange(), std::optional<MTSource>(table->source()));
        empty->setPosition(m_currentPosition);
        return empty;
    }

    QList<double> columnWidths(numColumns, 0.0);
    // All cells are typeset before any row is built, because a column's width is known only after
    // its last cell.
    const QList<QList<MTDisplay*>> cellRows = typesetCells(table, columnWidths);

    QList<MTDisplay*> rows;
    rows.reserve(cellRows.size());
    // A row without cells stands as an empty span where the row before it ends.
    quint64 previousEnd = table->source().range().location;
    for (qsizetype r = 0; r < cellRows.size(); ++r) {
        MTMathListDisplay* row = makeRowWithColumns(cellRows.at(r), table, columnWidths);
        if (cellRows.at(r).isEmpty()) {
            // The span is changed on a copy and stored back. If the row before ended at 12, this
            // one gets location 12 and length 0, and several empty rows in turn share that place.
            std::optional<MTSource> span = row->source();
            if (span) {
                span->setLocation(previousEnd);
                span->setLenghtNoLatex(0);
                row->setSource(span);
            }
        } else if (row->source()) {
            previousEnd = row->source()->range().end();
        }
        row->setType(kMTLinePositionTableRow);
        row->setCaretBeginAndEnd(false);
        row->setIndex(quint64(r));
        rows.append(row);
    }
    // Needs the complete list, as the whole stack is centred on the axis.
    positionRows(rows, table);

    MTMathTableDisplay* const display =
        m_arena->create<MTMathTableDisplay>(rows, table->indexRange(), std::optional<MTSource>(table->source()));
    display->setPosition(m_currentPosition);
    display->setType(kMTLinePositionTable);
    display->setCaretBeginAndEnd(false);
    const quint64 end = table->indexRange().end();
    display->setIndex(end > 0 ? end - 1 : 0);
    return display;
}

QList<QList<MTDisplay*>> MTTypesetter::typesetCells(const std::shared_ptr<MTMathTable>& table,
                                                   QList<double>& columnWidths)
{
    QList<QList<MTDisplay*>> rows;
    rows.reserve(table->numRows());
    for (const QList<MTMathListPtr>& cells : table->cells()) {
        QList<MTDisplay*> row;
        row.reserve(cells.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            // A null cell is laid out as an empty list, so it gets a placeholder and keeps its
            // column index.
            const MTMathListPtr cell = cells.at(i) ? cells.at(i) : std::make_shared<MTMathList>();
            // Cells are never cramped, even in a cramped table, and offset 0 puts the placeholder
            // at the start of the cell's span.
            MTMathListDisplay* const display = nestedList(cell, m_style, false, 0);
            display->setCaretBeginAndEnd(false);
            display->setType(kMTLinePositionTableColumn);
            display->setIndex(quint64(i));
            // Cells beyond the known columns are kept in the row but widen nothing;
            // makeRowWithColumns then uses their own width.
            if (i < columnWidths.size())
                columnWidths[i] = std::max(columnWidths[i], display->width());
            row.append(display);
        }
        rows.append(row);
    }
    return rows;
}

MTMathListDisplay* MTTypesetter::makeRowWithColumns(const QList<MTDisplay*>& cells,
                                                    const std::shared_ptr<MTMathTable>& table,
                                                    const QList<double>& columnWidths)
{
    double columnStart = 0;
    MTRange rowRange;
    // The spacing is given in mu, so it scales with the style font.
    const double columnSpacing = table->interColumnSpacing() * styleTable()->muUnit();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        MTDisplay* cell = cells.at(i);
        const double columnWidth = i < columnWidths.size() ? columnWidths.at(i) : cell->width();
        double x = columnStart;
        // A cell 20 wide in a column 30 wide that starts at 10 goes to 15 when centred, 20 when
        // right-aligned and 10 otherwise.
        switch (table->getAlignmentForColumn(i)) {
        case kAlignCenter: x = columnStart + (columnWidth - cell->width()) / 2; break;
        case kAlignRight: x = columnStart + columnWidth - cell->width(); break;
        case kAlignLeft:
        default: break;
        }
        cell->setPosition(QPointF(x, 0));
        // The first cell's range replaces the default one, which would otherwise take part in the
        // union.
        rowRange = i == 0 ? cell->range() : unionRange(rowRange, cell->range());
        // Advances by the column's width, not the cell's, which keeps the columns aligned from row
        // to row.
        columnStart += columnWidth + columnSpacing;
    }

    MTSource span;
    span.copyFrom(table->source());
    // The row runs from the start of its first cell to the end of its last. Without a source on
    // the first cell the table's start stays; without one on the last the span ends up empty.
    if (!cells.isEmpty()) {
        const std::optional<MTSource>& first = cells.first()->source();
        const std::optional<MTSource>& last = cells.last()->source();
        span.setLocation(first ? first->range().location : span.range().location);
        span.setEndNoLatex(last ? last->range().end() : span.range().location);
    } else {
        span.setLenghtNoLatex(0);
    }
    return m_arena->create<MTMathListDisplay>(cells, rowRange, std::optional<MTSource>(span));
}

void MTTypesetter::positionRows(const QList<MTDisplay*>& rows, const std::shared_ptr<MTMathTable>& table)
{
    // first() and last() below need at least one row.
    if (rows.isEmpty())
        return;
    const double fontSize = m_styleFont->fontSize();
    // The extra spacing goes into all three distances. Font size 10 and spacing 1 give openUp 3,
    // baselineSkip 15, lineSkip 4 and lineSkipLimit 3.
    const double openUp = table->interRowAdditionalSpacing() * kJotFactor * fontSize;
    const double baselineSkip = kBaselineSkipFactor * fontSize + openUp;
    const double lineSkip = kLineSkipFactor * fontSize + openUp;
    const double lineSkipLimit = kLineSkipLimitFactor * fontSize + openUp;

    QList<double> ys;
    ys.reserve(rows.size());
    double y = 0;
    ys.append(y);
    const double ascent = rows.first()->ascent();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const MTDisplay* previous = rows.at(r - 1);
        const MTDisplay* row = rows.at(r);
        double skip = baselineSkip;
        // With those numbers, descent 3 above ascent 8 leaves 15 - 11 = 4 and keeps the skip of
        // 15. Descent 5 leaves only 2, below the limit of 3, so the skip becomes 13 + 4 = 17.
        if (baselineSkip - (row->ascent() + previous->descent()) < lineSkipLimit)
            skip = previous->descent() + row->ascent() + lineSkip;
        // Baselines go downwards from the first row at 0, so y is zero or negative.
        y -= skip;
        ys.append(y);
    }
    // Distance from the first baseline to the bottom of the last row; y is negative, so
    // subtracting it adds the height of the stack.
    const double descent = rows.last()->descent() - y;
    // Centres the stack on the axis. Ascent 8, descent 18 and axis 2.5 give -7.5, so rows at 0 and
    // -15 move to 7.5 and -7.5 and the stack spans 15.5 to -10.5, with its middle at 2.5.
    const double shiftDown = (ascent - descent) / 2 - styleTable()->axisHeight();
    for (qsizetype r = 0; r < rows.size(); ++r)
        rows.at(r)->setPosition(QPointF(0, ys.at(r) - shiftDown));
}
