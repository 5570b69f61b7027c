#pragma once
// Single-line text layout for formula runs and node labels: an attributed
// string (font, foreground colour and kern per character) shaped into one
// line of glyphs that can be measured, mapped between string indices and x
// offsets, re-coloured and drawn.
//
// Geometry is y-up with the origin at the left end of the baseline. Indices
// count UTF-16 code units; caret boundaries are grapheme boundaries.
#include "common/AttributedRuns.h"
#include "math/GlyphFace.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

struct TextAttributes {
    // The font of the characters; an invalid font sets them in the fallback
    // face at 12 points.
    GlyphFont font;
    // Unset: the glyphs take the painter's pen colour.
    std::optional<QColor> foregroundColor;
    // Extra space after each character, in points.
    double kern = 0;

    bool operator==(const TextAttributes &other) const
    {
        return font == other.font && foregroundColor == other.foregroundColor && kern == other.kern;
    }
};

class AttributedString : public AttributedRuns<TextAttributes> {
public:
    AttributedString() = default;
    explicit AttributedString(const QString &text, const TextAttributes &attributes = {});
    // The text with its runs as they are: ordered, covering the whole text,
    // neighbours differing (what the other setters keep).
    AttributedString(QString text, QList<Run> runs);

    using AttributedRuns::append;
    void append(const AttributedString &other) { appendRuns(other); }

    // Each applies over [start, start + length), clipped to the string.
    void setFont(qsizetype start, qsizetype length, const GlyphFont &font);
    void setForegroundColor(qsizetype start, qsizetype length, const std::optional<QColor> &color);
    void setKern(qsizetype start, qsizetype length, double kern);
};

// What fitting a text into lines needs of its layout, without glyphs: the
// stretches set in one face, the caret boundaries and their x offsets. The
// same values a TextLine of the text in the same attributes gives.
struct TextAdvances {
    // A stretch of the text set in one face (after fallback); the first
    // starts at 0 and each ends where the next starts, the last at the end.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
        GlyphFont font;
    };
    std::vector<Span> spans;
    // The grapheme boundaries, 0 and the length included, and the x offset
    // of each as TextLine::offsetForStringIndex gives it.
    std::vector<qsizetype> boundaries;
    std::vector<double> offsets;
    double width = 0;
    qsizetype length = 0;

    // As TextLine::offsetForStringIndex.
    double offsetForStringIndex(qsizetype index) const;
};

class TextLine {
public:
    // One stretch of glyphs in one font, for diagnostics and tests.
    struct GlyphRun {
        qsizetype stringStart = 0;
        qsizetype stringLength = 0;
        GlyphFont font;
        QList<quint16> glyphs;
        QList<QPointF> positions; // y-up, relative to the line origin
    };

    TextLine() = default;
    // Lays the string out; ligatures stay off unless asked for, so that
    // every character keeps its own glyph and index mapping stays exact.
    // The layout depends only on the text, the runs' fonts and kerns and the
    // ligature switch (faces never change), so a string laid out before
    // shares the layout made then; colours are kept per line.
    explicit TextLine(const AttributedString &string, bool ligatures = false);
    // A line without glyphs with the given advance per UTF-16 code unit (the
    // advances of a grapheme's units add up) and the given ascent and
    // descent as its ink; it draws nothing.
    static TextLine withAdvances(const QString &text, const QList<double> &advances, double ascent, double descent);
    // The advances of `text` set in `attributes`, as a line of that text
    // would lay it out, without making its glyphs or ink or keeping it.
    static TextAdvances advances(const QString &text, const TextAttributes &attributes, bool ligatures = false);

    const AttributedString &attributedString() const { return m_string; }
    qsizetype length() const { return m_string.length(); }

    // Typographic width: the sum of advances and kerns.
    double width() const { return layout().width; }
    // Typographic ascent and descent (the fonts' own, descent positive).
    double ascent() const { return layout().ascent; }
    double descent() const { return layout().descent; }
    // Union of the glyphs' ink, relative to the origin; empty when no glyph
    // has ink.
    GlyphBounds inkBounds() const { return layout().ink; }

    // The caret boundary nearest to x (the earlier on a tie).
    qsizetype stringIndexForPosition(double x) const;
    // The x offset of the caret boundary at `index` (an index inside a
    // character counts as its start; past the end, the width).
    double offsetForStringIndex(qsizetype index) const;

    // Changes the colour of a range without measuring again.
    void setForegroundColor(qsizetype start, qsizetype length, const std::optional<QColor> &color);

    // Draws the line with its baseline origin at `origin` in the painter's
    // y-up coordinates.
    void draw(QPainter &painter, QPointF origin = {}) const;

    QList<GlyphRun> glyphRuns() const;

    // Number of laid-out lines the process keeps for reuse (see the
    // constructor), and the longest text kept: the short runs of formulas
    // repeat, long label lines seldom do.
    static constexpr int kLayoutCacheSize = 4096;
    static constexpr qsizetype kLayoutCacheMaxLength = 64;

private:
    struct Glyph {
        quint16 glyph = 0;
        int font = -1; // index into fonts; -1: nothing to draw
        double x = 0;
        double y = 0;
        qsizetype cluster = 0;
    };
    // What laying out gives; shared by the lines of equal strings.
    struct Layout {
        std::vector<GlyphFont> fonts;
        std::vector<Glyph> glyphs;
        std::vector<qsizetype> boundaries;
        std::vector<double> boundaryOffsets;
        double width = 0;
        double ascent = 0;
        double descent = 0;
        GlyphBounds ink;

        // `boundaries`: the grapheme boundaries of the line's text.
        void computeBoundaries(std::vector<qsizetype> boundaries, qsizetype length,
                               const std::vector<qsizetype> &clusterStarts, const std::vector<double> &clusterX);
    };

    // Shapes `runs` of `text` into `out` (its glyphs only with `keepGlyphs`)
    // and calls `span(start, font)` at the start of each stretch set in
    // one face that has glyphs; the ink is left to the caller.
    template <typename OnSpan>
    static void shapeRuns(const QString &text, const AttributedString::Run *runs, qsizetype runCount,
                          bool ligatures, bool keepGlyphs, Layout &out, OnSpan &&span);
    static std::shared_ptr<const Layout> layOut(const AttributedString &string, bool ligatures);
    const Layout &layout() const;

    AttributedString m_string;
    std::shared_ptr<const Layout> m_layout;
};
