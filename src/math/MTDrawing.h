#pragma once
// What a typeset formula paints, kept in little room: its glyph runs (face
// and size, colour, glyphs and where they stand) and its strokes (rules,
// radical bars, arrows), each at the offset its displays put it. A formula
// that is only shown keeps this instead of its display tree, its finalized
// copy and its math list (MTMathUILabel::rest), which take some twenty
// times the room; painting it gives the same pixels as painting the tree.
//
// A tree paints through two calls only (GlyphFont::drawGlyphs and
// MTDrawing::strokePoints); while a drawing is recorded on a thread, both
// hand what they would paint to it.
#include "math/GlyphFace.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <memory>
#include <vector>

class MTDisplay;
class QPainter;
class QPen;

class MTDrawing {
public:
    // What `display` paints when it draws into a painter whose origin is
    // the display's parent's; none when it paints something this form does
    // not keep (a turned or scaled glyph).
    static std::shared_ptr<const MTDrawing> record(const MTDisplay& display);

    // Paints as the recorded display would have, in the painter's current
    // coordinates, glyphs and strokes without a colour of their own in the
    // painter's pen colour.
    void draw(QPainter& painter) const;

    // The two ways a display tree paints. Each returns true when a drawing
    // being recorded on this thread took what the call would paint (nothing
    // is painted then).
    static bool takeGlyphs(const QPainter& painter, const GlyphFont& font, const quint16* glyphs,
                           const QPointF* positions, qsizetype count);
    // Strokes one open line through the `count` points from `points` with
    // `pen` (a straight line for two points), no brush.
    static void strokePoints(QPainter& painter, const QPen& pen, const QPointF* points, qsizetype count);

private:
    struct Recorder;
    // The drawing being recorded on this thread, if any.
    static Recorder*& recorder();
    // A colour of its own, or the painter's pen colour (invalid).
    struct Run {
        GlyphFont font;
        QPointF offset;
        QColor color;
        quint32 first = 0;
        quint32 count = 0;
    };
    struct Stroke {
        QPointF offset;
        QColor color;
        double width = 0;
        Qt::PenCapStyle cap = Qt::FlatCap;
        quint32 first = 0;
        quint32 count = 0;
    };
    // In the order they were painted: glyph runs and strokes by turns.
    struct Step {
        bool stroke = false;
        quint32 index = 0;
    };

    std::vector<Run> m_runs;
    std::vector<quint16> m_glyphs;
    std::vector<QPointF> m_positions;
    std::vector<Stroke> m_strokes;
    std::vector<QPointF> m_points;
    std::vector<Step> m_steps;
};
