// Plain stand-in layouts for large operators, \left...\right pairs, over- and
// underlines, accents and tables, used until their own layout lands. Each
// keeps the index ranges and spans the rest of the tree relies on, so that the
// main loop, the caret logic and drawing work on any formula meanwhile.
#include "math/MTTypesetter.h"

#include "math/MTFont.h"

// Builds simple displays for compound atoms and hands each back as a raw pointer, which outlives
// the local handle only because the object was made in m_arena. Nested lists go through
// createLineForMathList with that same arena, so one tree shares one owner. makeLargeOp moves
// m_currentPosition past what it made, while the over- and underline, accent and table methods
// only read it and makeLeftRight leaves its group unplaced. The methods have the same signatures
// as those in MTTypesetterMakers.cpp, so a program can link only one of the two files.
MTDisplay* MTTypesetter::makeLargeOp(const std::shared_ptr<MTLargeOperator>& op)
{
    // Not yet typeset as an operator: one glyph on the axis or a text run,
    // with its scripts beside it; limits are not stacked.
    MTDisplay* display = nullptr;
    const QString& nucleus = op->nucleus();
    // The size counts UTF-16 units, so a character outside the Basic Multilingual Plane has size 2
    // and is set as text below.
    if (nucleus.size() == 1) {
        const quint16 glyph = findGlyphForCharacterAtIndex(0, nucleus);
        const GlyphBounds bounds = m_styleFont->ctFont().bounds(glyph);
        const MTGlyphDisplayPtr g = m_arena->make<MTGlyphDisplay>(glyph, op->indexRange(), m_styleFont,
                                                                  std::optional<MTSource>(op->source()), nucleus);
        g->setAscent(std::max(bounds.top(), 0.0));
        g->setDescent(std::max(-bounds.bottom(), 0.0));
        g->setWidth(m_styleFont->ctFont().advance(glyph));
        // Centres the ink on the math axis. With ascent 8, descent 2 and axis 2.5 the ink centre
        // lies 3 above the baseline, so the glyph moves down by 0.5.
        g->setShiftDown((g->ascent() - g->descent()) / 2 - styleTable()->axisHeight());
        g->setPosition(m_currentPosition);
        display = g.get();
    } else {
        AttributedString text(nucleus);
        text.setFont(0, text.length(), m_styleFont->ctFont());
        display = m_arena
                      ->make<MTCTLineDisplay>(text, m_currentPosition, op->indexRange(), m_styleFont,
                                              QList<MTMathAtomPtr>{op}, std::optional<MTSource>(op->source()))
                      .get();
    }
    // The pen moves past the operator before the scripts are made, because they belong at its
    // right edge.
    m_currentPosition.rx() += display->width();
    makeScriptsIfAny(op, display, op->indexRange().location, 0);
    return display;
}

MTMathListDisplay* MTTypesetter::makeLeftRight(const std::shared_ptr<MTInner>& inner)
{
    const MTMathListDisplayPtr content =
        createLineForMathList(inner->innerList(), m_font, m_style, m_cramped, true, m_arena);
    const double axis = styleTable()->axisHeight();
    // The larger reach above or below the axis counts, since a delimiter centred on the axis has
    // to cover both sides evenly.
    const double d = std::max(content->descent() + axis, content->ascent() - axis);
    const double height = std::max(d / 500 * 901, 2 * d - 5);
    QList<MTDisplay*> parts;
    double x = 0;
    const MTMathAtomPtr& left = inner->leftBoundary();
    if (left && !left->nucleus().isEmpty()) {
        MTDisplay* glyph = findGlyphForBoundary(left->nucleus(), height, std::optional<MTSource>(left->source()));
        glyph->setPosition(QPointF(0, 0));
        x += glyph->width();
        glyph->setSubIndexType(kMTSubIndexTypeLeftscript);
        glyph->setRange(MTRange(0, 1));
        parts.append(glyph);
        // The content's index is its place among the parts: 1 after a left delimiter, 0 without
        // one.
        content->setIndex(1);
    } else {
        content->setIndex(0);
    }
    content->setPosition(QPointF(x, 0));
    content->setRange(MTRange(0, content->range().length));
    parts.append(content.get());
    const MTMathAtomPtr& right = inner->rightBoundary();
    if (right && !right->nucleus().isEmpty()) {
        MTDisplay* glyph = findGlyphForBoundary(right->nucleus(), height, std::optional<MTSource>(right->source()));
        glyph->setPosition(QPointF(x + content->width(), 0));
        glyph->setSubIndexType(kMTSubIndexTypeRightscript);
        // The size is read before the append, so it is the index this delimiter is about to take:
        // 2 after a left delimiter and content, 1 after content alone.
        glyph->setRange(MTRange(quint64(parts.size()), 1));
        parts.append(glyph);
    }
    const MTMathListDisplayPtr group = m_arena->make<MTMathListDisplay>(
        parts, MTRange(0, quint64(parts.size())), std::optional<MTSource>(inner->source()));
    const quint64 end = inner->indexRange().end();
    // The group takes the last index of the atom's range; a range ending at 4 gives 3. The test
    // keeps the unsigned subtraction from wrapping when the end is 0.
    group->setIndex(end > 0 ? end - 1 : 0);
    group->setType(kMTLinePositionInner);
    return group.get();
}

MTDisplay* MTTypesetter::makeUnderline(const std::shared_ptr<MTUnderLine>& under)
{
    const MTMathListDisplayPtr inner =
        createLineForMathList(under->innerList(), m_font, m_style, m_cramped, m_arena);
    inner->setIndex(0);
    const MTLineDisplayPtr line = m_arena->make<MTLineDisplay>(inner, m_currentPosition, under->indexRange(),
                                                               std::optional<MTSource>(under->source()));
    const MTFontMathTable* t = styleTable();
    // Negative because the rule lies below the baseline: descent 2 and gap 1.5 give -3.5.
    line->setLineShiftUp(-(t->underbarVerticalGap() + inner->descent()));
    line->setLineThickness(t->underbarRuleThickness());
    line->setAscent(inner->ascent());
    line->setDescent(inner->descent() + t->underbarVerticalGap() + t->underbarRuleThickness() +
                     t->underbarExtraDescender());
    line->setWidth(inner->width());
    return line.get();
}

MTDisplay* MTTypesetter::makeOverline(const std::shared_ptr<MTOverLine>& over)
{
    // Cramped whatever the current style says, as TeX does for material under a rule.
    const MTMathListDisplayPtr inner = createLineForMathList(over->innerList(), m_font, m_style, true, m_arena);
    inner->setIndex(0);
    const MTLineDisplayPtr line = m_arena->make<MTLineDisplay>(inner, m_currentPosition, over->indexRange(),
                                                               std::optional<MTSource>(over->source()));
    const MTFontMathTable* t = styleTable();
    line->setLineShiftUp(inner->ascent() + t->overbarVerticalGap());
    line->setLineThickness(t->overbarRuleThickness());
    line->setAscent(inner->ascent() + t->overbarVerticalGap() + t->overbarRuleThickness() + t->overbarExtraAscender());
    line->setDescent(inner->descent());
    // The rule's extra length counts towards the width, so that what follows starts after it.
    line->setWidth(inner->width() + double(line->extLength()));
    return line.get();
}

MTDisplay* MTTypesetter::makeAccent(const std::shared_ptr<MTAccent>& accent)
{
    // Not yet typeset with its accent glyph: the accentee alone.
    const MTMathListDisplayPtr accentee =
        createLineForMathList(accent->innerList(), m_font, m_style, true, m_arena);
    accentee->setIndex(0);
    accentee->setPosition(m_currentPosition);
    return accentee.get();
}

MTDisplay* MTTypesetter::makeTable(const std::shared_ptr<MTMathTable>& table)
{
    // Not yet typeset as rows and columns: an empty list standing for it.
    const MTMathListDisplayPtr empty = m_arena->make<MTMathListDisplay>(
        QList<MTDisplay*>{}, table->indexRange(), std::optional<MTSource>(table->source()));
    empty->setPosition(m_currentPosition);
    return empty.get();
}
