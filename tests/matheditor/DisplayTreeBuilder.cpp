/*
 * Builds display trees by hand with round metrics, so that tests can work out positions without a
 * real font's measurements. Leaves come from line(), placeholder() and glyph(). list() sets them
 * side by side, the other methods wrap such lists into fractions, radicals, tables and so on, and
 * root() makes the outermost list. Trees are built from the inside out, because a parent takes its
 * size from children that are already finished. scripts() must run before the list() call that
 * holds its displays, since list() places them by the type set there. Positions in the source are
 * begin and end offsets into the one LaTeX string given to the constructor.
 */
#include "DisplayTreeBuilder.h"

#include "math/GlyphFace.h"
#include "math/MTMathAtom.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// Any face will do: it is used at size 0, so only the kern advances.
std::shared_ptr<GlyphFace> runFace()
{
    // The file is read once, on the first call, and the same face is shared afterwards.
    static const std::shared_ptr<GlyphFace> face = [] {
        QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        std::shared_ptr<GlyphFace> f;
        if (file.open(QIODevice::ReadOnly))
            f = GlyphFace::fromData(file.readAll());
        // A file that cannot be opened and data that gives no face both end here with a null
        // pointer, and the fallback face is used.
        return f ? f : GlyphFace::fallbackFace();
    }();
    return face;
}
} // namespace

DisplayTreeBuilder::DisplayTreeBuilder(const QString& latex) : m_latex(latex), m_arena(MTDisplayArena::create()) {}

// Turns a half-open pair of offsets into a start and a length: 2 and 5 become start 2, length 3. A
// negative begin means the display has no source. Otherwise end must not be below begin, because
// the unsigned length would wrap to a huge value.
std::optional<MTSource> DisplayTreeBuilder::span(qint64 begin, qint64 end) const
{
    if (begin < 0)
        return std::nullopt;
    return MTSource(m_latex, MTRange(quint64(begin), quint64(end - begin)));
}

// Makes one text run from several atoms, 10 wide per character, so atoms "a" and "b" give a width
// of 20. The source offsets sit on the atoms, and the run itself gets none.
MTCTLineDisplay* DisplayTreeBuilder::line(const QList<AtomDesc>& descs)
{
    QList<MTMathAtomPtr> atoms;
    QString text;
    for (const AtomDesc& desc : descs) {
        MTMathAtomPtr atom = MTMathAtom::atomWithType(desc.type, desc.nucleus);
        atom->source() = MTSource(m_latex, MTRange(quint64(desc.begin), quint64(desc.end - desc.begin)));
        atoms.append(atom);
        // The text is read back from the atom and not from the description, so the run's width
        // matches what the atom really holds.
        text += atom->nucleus();
    }
    // A zero-size face plus a 10 pt kern: exactly 10 pt per character.
    TextAttributes attributes;
    attributes.font = GlyphFont(runFace(), 0);
    attributes.kern = 10;
    auto* display = make<MTCTLineDisplay>(AttributedString(text, attributes), QPointF(), MTRange(0, quint64(atoms.size())),
                                          MTFontPtr(), atoms, std::nullopt);
    // The hit tests rely on the run's own advances.
    EXPECT_EQ(display->line().width(), 10.0 * text.size()) << "no face for text runs";
    display->setWidth(10.0 * text.size());
    display->setAscent(8);
    display->setDescent(2);
    return display;
}

// The source range is empty, at to at, as a placeholder stands at a point in the text and covers
// no characters.
MTCTLineDisplay* DisplayTreeBuilder::placeholder(qint64 at)
{
    return line({{QString(), at, at, kMTMathAtomPlaceholder}});
}

// Sets the displays from left to right, with scripts placed at the end of their base. For a base
// 10 wide, a superscript 10 wide and a subscript 20 wide, the scripts go to (10, 7) and (10, -5),
// and the next display starts at 10 + 20 = 30.
MTMathListDisplay* DisplayTreeBuilder::list(const QList<MTDisplay*>& subs, qint64 begin, qint64 end, quint32 type)
{
    double x = 0;
    double baseEnd = 0;
    for (MTDisplay* sub : subs) {
        const qint32 t = sub->getMathListType();
        if (t == qint32(kMTLinePositionSuperscript) || t == qint32(kMTLinePositionSubscript)) {
            sub->setPosition(QPointF(baseEnd, t == qint32(kMTLinePositionSuperscript) ? 7 : -5));
            // Scripts do not move baseEnd, so a superscript and a subscript in a row share the
            // same x. The maximum makes the following display clear the wider one.
            x = std::max(x, baseEnd + sub->width());
        } else {
            sub->setPosition(QPointF(x, 0));
            x += sub->width();
            baseEnd = x;
        }
    }
    auto* display = make<MTMathListDisplay>(subs, MTRange(0, quint64(subs.size())), span(begin, end));
    display->setType(type);
    return display;
}

MTMathListDisplayPtr DisplayTreeBuilder::root(const QList<MTDisplay*>& subs)
{
    MTMathListDisplay* r = list(subs, 0, m_latex.size());
    // The other methods return plain pointers, while this returns the shared handle. The cast is
    // valid because list() has just made a display of that type.
    return std::static_pointer_cast<MTMathListDisplay>(r->handle());
}

MTFractionDisplay* DisplayTreeBuilder::fraction(MTMathListDisplay* numerator, MTMathListDisplay* denominator,
                                                qint64 begin, qint64 end)
{
    auto* f = make<MTFractionDisplay>(numerator, denominator, QPointF(), MTRange(0, 1), span(begin, end));
    f->setNumeratorUp(12);
    f->setDenominatorDown(12);
    f->setLinePosition(4);
    f->setPosition(QPointF());
    return f;
}

MTRadicalDisplay* DisplayTreeBuilder::radical(MTMathListDisplay* radicand, MTMathListDisplay* degree, qint64 begin,
                                              qint64 end)
{
    // The sign gets -1 offsets and so has no source of its own. Its width of 10 is the same 10
    // that is added to the radical's width below.
    MTGlyphDisplay* sign = glyph(QStringLiteral("√"), -1, -1, 10);
    auto* r = make<MTRadicalDisplay>(radicand, sign, QPointF(), MTRange(0, 1), span(begin, end));
    if (degree)
        r->setDegree(degree, 0, 0, 0.6);
    // The degree has to be set before this, because the width includes the radical's shift. With
    // no shift and a radicand 20 wide the result is 30.
    r->setWidth(r->radicalShiftValue() + 10 + radicand->width());
    r->setAscent(radicand->ascent() + 4);
    r->setDescent(radicand->descent());
    r->setPosition(QPointF());
    return r;
}

MTVectorDisplay* DisplayTreeBuilder::vector(MTMathListDisplay* radicand, qint64 begin, qint64 end)
{
    // The arrow has no source and no width, so the vector is as wide as what it covers.
    MTGlyphDisplay* arrow = glyph(QStringLiteral("→"), -1, -1, 0);
    auto* v = make<MTVectorDisplay>(radicand, arrow, QPointF(), MTRange(0, 1), span(begin, end));
    v->setWidth(radicand->width());
    v->setAscent(radicand->ascent() + 4);
    v->setDescent(radicand->descent());
    v->setPosition(QPointF());
    return v;
}

// The metrics are fixed and the font is null, so the glyph serves for geometry and not for
// drawing. A begin of -1 leaves it without a source.
MTGlyphDisplay* DisplayTreeBuilder::glyph(const QString& glyphString, qint64 begin, qint64 end, double width,
                                          quint32 subIndexType)
{
    auto* g = make<MTGlyphDisplay>(quint16(1), MTRange(0, 1), MTFontPtr(), span(begin, end), glyphString);
    g->setWidth(width);
    g->setAscent(9);
    g->setDescent(3);
    g->setSubIndexType(subIndexType);
    return g;
}

MTLargeOpLimitsDisplay* DisplayTreeBuilder::largeOp(MTDisplay* nucleus, MTMathListDisplay* upper,
                                                    MTMathListDisplay* lower, qint64 begin, qint64 end)
{
    auto* op = make<MTLargeOpLimitsDisplay>(nucleus, upper, lower, 0, 0, span(begin, end));
    // The widest part decides: a nucleus of 10 with limits of 20 and 30 gives 30. A missing part
    // counts as 0.
    double w = nucleus ? nucleus->width() : 0;
    if (upper)
        w = std::max(w, upper->width());
    if (lower)
        w = std::max(w, lower->width());
    op->setWidth(w);
    op->setUpperLimitGap(4);
    op->setLowerLimitGap(4);
    op->setPosition(QPointF());
    return op;
}

MTAccentDisplay* DisplayTreeBuilder::accent(MTMathListDisplay* accentee, qint64 begin, qint64 end)
{
    // Unlike the sign of a radical, the mark carries the same source range as the whole accent.
    // Its width of 5 does not widen the accent.
    MTGlyphDisplay* mark = glyph(QStringLiteral("^"), begin, end, 5);
    auto* a = make<MTAccentDisplay>(mark, accentee, MTRange(0, 1), span(begin, end));
    a->setWidth(accentee->width());
    a->setAscent(accentee->ascent() + 4);
    a->setDescent(accentee->descent());
    return a;
}

MTLineDisplay* DisplayTreeBuilder::overline(MTMathListDisplay* inner, qint64 begin, qint64 end)
{
    auto* l = make<MTLineDisplay>(inner, QPointF(), MTRange(0, 1), span(begin, end));
    l->setWidth(inner->width());
    l->setAscent(inner->ascent() + 3);
    l->setDescent(inner->descent());
    return l;
}

// Either bracket may be null and is then left out. The order of appending matters, as list()
// places from left to right: after a left bracket 5 wide, the content starts at 5.
MTMathListDisplay* DisplayTreeBuilder::inner(MTGlyphDisplay* left, MTMathListDisplay* inside, MTGlyphDisplay* right,
                                             qint64 begin, qint64 end)
{
    QList<MTDisplay*> subs;
    if (left) {
        left->setSubIndexType(kMTSubIndexTypeLeftscript);
        subs.append(left);
    }
    subs.append(inside);
    if (right) {
        right->setSubIndexType(kMTSubIndexTypeRightscript);
        subs.append(right);
    }
    return list(subs, begin, end, kMTLinePositionInner);
}

MTMathTableDisplay* DisplayTreeBuilder::table(const QList<QList<Cell>>& rows, qint64 begin, qint64 end)
{
    QList<MTDisplay*> rowDisplays;
    double y = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QList<MTDisplay*> cells;
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            MTMathListDisplay* cellList = list(cell.subs, cell.begin, cell.end, kMTLinePositionTableColumn);
            cellList->setIndex(quint64(c));
            cellList->setCaretBeginAndEnd(false);
            cells.append(cellList);
        }
        // Cells 20 apart.
        MTMathListDisplay* row = list(cells, rows[r].first().begin, rows[r].last().end, kMTLinePositionTableRow);
        for (qsizetype c = 0; c < cells.size(); ++c)
            cells[c]->setPosition(QPointF(20.0 * c, 0));
        // list() packed the cells edge to edge and the loop above moved them to multiples of 20,
        // so the row has to be measured again.
        row->recomputeDimensions();
        row->setIndex(quint64(r));
        row->setCaretBeginAndEnd(false);
        rowDisplays.append(row);
    }
    for (MTDisplay* row : rowDisplays) {
        row->setPosition(QPointF(0, y));
        // Rows go downwards, and y grows upwards: the rows lie at 0, -15, -30. The second cell of
        // the second row is therefore at (20, -15).
        y -= 15;
    }
    auto* t = make<MTMathTableDisplay>(rowDisplays, MTRange(0, 1), span(begin, end));
    t->setType(kMTLinePositionTable);
    return t;
}

void DisplayTreeBuilder::scripts(MTDisplay* base, MTMathListDisplay* superscript, MTMathListDisplay* subscript)
{
    // A fresh number for each call ties a base to its own scripts and keeps it apart from other
    // bases in the same tree. Null scripts are skipped.
    const quint64 group = m_nextGroup++;
    base->setGroupID(group);
    if (superscript) {
        superscript->setType(kMTLinePositionSuperscript);
        superscript->setGroupID(group);
    }
    if (subscript) {
        subscript->setType(kMTLinePositionSubscript);
        subscript->setGroupID(group);
    }
}
