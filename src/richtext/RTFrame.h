#pragma once
// The line layout: an attributed string laid out in a rectangle as a frame
// of lines, each made of runs. Left to right only; lines break at Unicode
// line-break opportunities (mandatory after "\n", U+2028, U+2029), fitting
// greedily without the trailing white space; a piece wider than the box
// breaks between graphemes. Runs split at attribute changes, at every U+FFFC
// that carries a run delegate (one run with the attachment's width, ascent
// and descent) and where characters fall back to another face.
//
// Geometry is y-up. Line origins are baseline origins relative to the
// rectangle's bottom-left corner; the first baseline lies one ascent below
// the top and each next one lower by the line above's descent and leading,
// its paragraph's line spacing and its own ascent. A line whose descent
// would pass the bottom is not laid out and ends the frame. Widths stay
// unrounded; positions are doubles (boxes may be millions of points tall).
#include "math/GlyphFace.h"
#include "richtext/PXRTAttachment.h"
#include "richtext/PXRTComponent.h"
#include "richtext/RTAttributedString.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class QPainter;
class TextLine;

struct RTRun {
    RTRange stringRange;
    RTSharedAttributes attributes;
    // The face the glyphs are set in (after fallback); invalid for an
    // attachment run.
    GlyphFont font;
    double width = 0;
    double ascent = 0;
    double descent = 0; // positive below the baseline
    double leading = 0;
    // x of the run's start within its line.
    double startOffset = 0;
    // The glyphs, at positions relative to the run's start on the baseline.
    QList<quint16> glyphs;
    QList<QPointF> positions;

    std::shared_ptr<PXRTAttachment> attachment() const;
};

class RTLine {
public:
    RTRange stringRange() const { return m_range; }
    // Typographic width: the runs' widths, trailing spaces included.
    double typographicWidth() const { return m_width; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double leading() const { return m_leading; }
    const QList<RTRun> &runs() const { return m_runs; }

    // x of the caret boundary at `index` (inside a character: its start;
    // outside the line: the nearer end).
    double offsetForStringIndex(qsizetype index) const;
    // The caret boundary nearest to x (the earlier on a tie); past the end,
    // the line's end.
    qsizetype stringIndexForPosition(double x) const;
    // Union of the glyphs' ink, relative to the baseline origin.
    GlyphBounds imageBounds() const;

    // Draws the line with its baseline origin at `origin` in the painter's
    // y-up coordinates: backgrounds, blurred shadows, glyphs (filled and stroked),
    // underlines and strikethroughs. Attachment runs are left empty.
    void draw(QPainter &painter, QPointF origin) const;

private:
    friend class RTFrameBuilder;
    const RTRun *runAt(qsizetype index) const;

    RTRange m_range;
    qsizetype m_contentEnd = 0; // end without the line break
    double m_width = 0;
    double m_ascent = 0;
    double m_descent = 0;
    double m_leading = 0;
    QList<RTRun> m_runs;
    // Caret boundaries of the line's content and their x offsets.
    QList<qsizetype> m_boundaries;
    QList<double> m_boundaryOffsets;
};

class RTFrame {
public:
    RTFrame() = default;
    // Lays `string` out in `pathRect` (y-up: x, y is the lower left corner).
    static RTFrame create(const RTAttributedString &string, const QRectF &pathRect);
    // The lines create() makes, for their sizes only: the same ranges,
    // widths, ascents, descents, leadings and origins, but runs without
    // glyphs and lines without caret boundaries. Not for drawing, caret
    // queries or reboxing.
    static RTFrame createForSizes(const RTAttributedString &string, const QRectF &pathRect);
    // `laidOut` moved into another rectangle, when laying `string` out there
    // is certain to give the same lines: the string is the one laid out, has
    // no attachments, every line is a whole paragraph that also fits the new
    // width, and every line fits the new height. The result equals
    // create(string, pathRect); nullopt when that cannot be told so cheaply.
    static std::optional<RTFrame> reboxed(const RTFrame &laidOut, const RTAttributedString &string,
                                          const QRectF &pathRect);
    // As reboxed, and also with paragraphs `laidOut` wrapped: when the new
    // rectangle is no wider than the one laid out in and the greedy fit would
    // end every such line where it ends now (the line's kept offsets decide
    // it as the fit does). The result equals create(string, pathRect).
    static std::optional<RTFrame> reboxedNoWider(const RTFrame &laidOut, const RTAttributedString &string,
                                                 const QRectF &pathRect);

    const RTAttributedString &string() const { return m_string; }
    QRectF pathRect() const { return m_pathRect; }
    RTRange visibleStringRange() const { return m_visibleRange; }
    const QList<RTLine> &lines() const { return m_lines; }
    // Baseline origins, relative to the rectangle's lower left corner.
    const QList<QPointF> &lineOrigins() const { return m_origins; }

private:
    // reboxed and reboxedNoWider: `laidOut`'s lines moved into the new
    // box, when they stay what a new layout there would make (wrapped ones
    // too with `evenWrapped`, in a box no wider).
    static std::optional<RTFrame> reboxedInto(const RTFrame &laidOut, const RTAttributedString &string,
                                              const QRectF &pathRect, bool evenWrapped);
    friend class RTFrameBuilder;
    RTAttributedString m_string;
    QRectF m_pathRect;
    RTRange m_visibleRange;
    QList<RTLine> m_lines;
    QList<QPointF> m_origins;
};
