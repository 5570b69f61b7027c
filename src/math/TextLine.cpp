#include "math/TextLine.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// ---- AttributedString ----

AttributedString::AttributedString(const QString &text, const TextAttributes &attributes)
{
    append(text, attributes);
}

void AttributedString::setFont(qsizetype start, qsizetype length, const GlyphFont &font)
{
    modify(start, length, [&](TextAttributes &attributes) { attributes.font = font; });
}

void AttributedString::setForegroundColor(qsizetype start, qsizetype length, const std::optional<QColor> &color)
{
    modify(start, length, [&](TextAttributes &attributes) { attributes.foregroundColor = color; });
}

void AttributedString::setKern(qsizetype start, qsizetype length, double kern)
{
    modify(start, length, [&](TextAttributes &attributes) { attributes.kern = kern; });
}

// ---- TextLine ----

namespace {

std::vector<qsizetype> graphemeBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    if (everyCodeUnitIsGrapheme(text)) {
        boundaries.reserve(size_t(text.size()) + 1);
        for (qsizetype i = 1; i <= text.size(); ++i)
            boundaries.push_back(i);
        return boundaries;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

char32_t codePointAt(const QString &text, qsizetype index)
{
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

// The face that sets the character: the run's own, else DejaVu Sans, else
// one from the system's fonts; the run's own (its missing glyph) when none has it.
std::shared_ptr<GlyphFace> faceFor(const std::shared_ptr<GlyphFace> &primary, char32_t character)
{
    if (primary && primary->glyphForCharacter(character) != 0)
        return primary;
    // Controls and format characters stay with the run's face.
    if (QChar::category(character) == QChar::Other_Control || QChar::category(character) == QChar::Other_Format)
        return primary;
    if (const auto fallback = GlyphFace::fallbackFace(); fallback && fallback->glyphForCharacter(character) != 0)
        return fallback;
    if (const auto system = GlyphFace::systemFaceForCharacter(character))
        return system;
    return primary;
}

} // namespace

TextLine::TextLine(const AttributedString &string, bool ligatures) : m_string(string)
{
    const QString &text = m_string.string();
    std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    std::vector<qsizetype> clusterStarts;
    std::vector<double> clusterX;
    clusterStarts.reserve(size_t(text.size()));
    clusterX.reserve(size_t(text.size()));
    m_glyphs.reserve(size_t(text.size()));
    double pen = 0;

    auto fontIndex = [this](const GlyphFont &font) {
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i] == font)
                return int(i);
        m_fonts.push_back(font);
        return int(m_fonts.size() - 1);
    };

    // Shapes text[from, to) in one font and appends its glyphs.
    auto setSegment = [&](qsizetype from, qsizetype to, const GlyphFont &font, double kern) {
        const int index = fontIndex(font);
        const auto shaped = font.face()->shape(text, from, to - from, ligatures);
        for (size_t i = 0; i < shaped->size(); ++i) {
            const ShapedGlyph &g = (*shaped)[i];
            const qsizetype cluster = from + g.cluster;
            if (clusterStarts.empty() || clusterStarts.back() != cluster) {
                clusterStarts.push_back(cluster);
                clusterX.push_back(pen);
            }
            m_glyphs.push_back({g.glyph, index, pen + font.toPoints(g.xOffset), font.toPoints(g.yOffset), cluster});
            pen += font.toPoints(g.xAdvance);
            const bool lastOfCluster = i + 1 == shaped->size() || (*shaped)[i + 1].cluster != g.cluster;
            if (lastOfCluster)
                pen += kern;
        }
    };

    size_t grapheme = 0;
    for (const AttributedString::Run &run : m_string.runs()) {
        const qsizetype runEnd = run.start + run.length;
        GlyphFont primary = run.attributes.font;
        if (!primary.isValid())
            primary = GlyphFont(GlyphFace::fallbackFace(), 12);
        if (!primary.isValid())
            continue;
        // Graphemes of the run, grouped by the face that has them.
        qsizetype segmentStart = run.start;
        std::shared_ptr<GlyphFace> segmentFace;
        while (grapheme + 1 < boundaries.size() && boundaries[grapheme] < runEnd) {
            const qsizetype start = std::max(boundaries[grapheme], run.start);
            const auto face = faceFor(primary.face(), codePointAt(text, start));
            if (segmentFace && face != segmentFace) {
                setSegment(segmentStart, start, GlyphFont(segmentFace, primary.pointSize()), run.attributes.kern);
                segmentStart = start;
            }
            segmentFace = face;
            if (boundaries[grapheme + 1] > runEnd)
                break; // the grapheme goes on in the next run
            ++grapheme;
        }
        if (segmentFace && segmentStart < runEnd)
            setSegment(segmentStart, runEnd, GlyphFont(segmentFace, primary.pointSize()), run.attributes.kern);
    }

    m_width = pen;
    for (const GlyphFont &font : m_fonts) {
        m_ascent = std::max(m_ascent, font.ascent());
        m_descent = std::max(m_descent, font.descent());
    }
    for (const Glyph &g : m_glyphs) {
        const GlyphBounds bounds = m_fonts[g.font].bounds(g.glyph);
        if (!bounds.isEmpty())
            m_ink = m_ink.united(bounds.translated(g.x, g.y));
    }
    computeBoundaries(std::move(boundaries), clusterStarts, clusterX);
}

TextLine TextLine::withAdvances(const QString &text, const QList<double> &advances, double ascent, double descent)
{
    TextLine line;
    line.m_string = AttributedString(text);
    std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    std::vector<qsizetype> clusterStarts;
    std::vector<double> clusterX;
    double pen = 0;
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        clusterStarts.push_back(boundaries[i]);
        clusterX.push_back(pen);
        line.m_glyphs.push_back({0, -1, pen, 0, boundaries[i]});
        for (qsizetype unit = boundaries[i]; unit < boundaries[i + 1]; ++unit)
            pen += unit < advances.size() ? advances[unit] : 0;
    }
    line.m_width = pen;
    line.m_ascent = ascent;
    line.m_descent = descent;
    line.m_ink = {0, -descent, pen, ascent + descent};
    line.computeBoundaries(std::move(boundaries), clusterStarts, clusterX);
    return line;
}

void TextLine::computeBoundaries(std::vector<qsizetype> boundaries, const std::vector<qsizetype> &clusterStarts,
                                 const std::vector<double> &clusterX)
{
    m_boundaries = std::move(boundaries);
    m_boundaryOffsets.clear();
    m_boundaryOffsets.reserve(m_boundaries.size());
    const qsizetype length = m_string.length();
    for (const qsizetype boundary : m_boundaries) {
        if (boundary >= length || clusterStarts.empty()) {
            m_boundaryOffsets.push_back(boundary >= length ? m_width : 0);
            continue;
        }
        // The cluster holding the boundary; inside a cluster of several
        // graphemes (a ligature) the offset is shared out evenly.
        const auto after = std::upper_bound(clusterStarts.begin(), clusterStarts.end(), boundary);
        const size_t c = size_t(std::max<std::ptrdiff_t>(0, (after - clusterStarts.begin()) - 1));
        const qsizetype start = clusterStarts[c];
        if (start == boundary || boundary < start) {
            m_boundaryOffsets.push_back(clusterX[c]);
            continue;
        }
        const qsizetype end = c + 1 < clusterStarts.size() ? clusterStarts[c + 1] : length;
        const double endX = c + 1 < clusterX.size() ? clusterX[c + 1] : m_width;
        const auto first = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), start);
        const auto last = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), end);
        const auto here = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), boundary);
        const double parts = double(std::max<std::ptrdiff_t>(1, last - first));
        m_boundaryOffsets.push_back(clusterX[c] + (endX - clusterX[c]) * double(here - first) / parts);
    }
}

qsizetype TextLine::stringIndexForPosition(double x) const
{
    qsizetype best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < m_boundaries.size(); ++i) {
        const double distance = std::abs(m_boundaryOffsets[i] - x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m_boundaries[i];
        }
    }
    return best;
}

double TextLine::offsetForStringIndex(qsizetype index) const
{
    if (m_boundaries.empty() || index <= 0)
        return 0;
    if (index >= length())
        return m_width;
    // The boundary at or before the index.
    const auto after = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), index);
    return m_boundaryOffsets[size_t((after - m_boundaries.begin()) - 1)];
}

void TextLine::setForegroundColor(qsizetype start, qsizetype length, const std::optional<QColor> &color)
{
    m_string.setForegroundColor(start, length, color);
}

void TextLine::draw(QPainter &painter, QPointF origin) const
{
    size_t i = 0;
    while (i < m_glyphs.size()) {
        const Glyph &first = m_glyphs[i];
        if (first.font < 0) {
            ++i;
            continue;
        }
        qsizetype runStart = 0, runLength = 0;
        const std::optional<QColor> color = m_string.attributesAt(first.cluster, &runStart, &runLength).foregroundColor;
        QList<quint16> glyphs;
        QList<QPointF> positions;
        size_t j = i;
        for (; j < m_glyphs.size(); ++j) {
            const Glyph &g = m_glyphs[j];
            if (g.font != first.font || g.cluster < runStart || g.cluster >= runStart + runLength)
                break;
            glyphs.append(g.glyph);
            positions.append(QPointF(origin.x() + g.x, origin.y() + g.y));
        }
        if (color) {
            painter.save();
            painter.setPen(*color);
        }
        m_fonts[size_t(first.font)].drawGlyphs(painter, glyphs.constData(), positions.constData(), glyphs.size());
        if (color)
            painter.restore();
        i = j;
    }
}

QList<TextLine::GlyphRun> TextLine::glyphRuns() const
{
    QList<GlyphRun> runs;
    for (const Glyph &g : m_glyphs) {
        if (g.font < 0)
            continue;
        qsizetype runStart = 0, runLength = 0;
        m_string.attributesAt(g.cluster, &runStart, &runLength);
        const bool sameRun = !runs.isEmpty() && runs.last().font == m_fonts[size_t(g.font)] &&
                             runs.last().stringStart >= runStart && g.cluster < runStart + runLength;
        if (!sameRun) {
            if (!runs.isEmpty())
                runs.last().stringLength = g.cluster - runs.last().stringStart;
            runs.append({g.cluster, 0, m_fonts[size_t(g.font)], {}, {}});
        }
        runs.last().glyphs.append(g.glyph);
        runs.last().positions.append(QPointF(g.x, g.y));
    }
    if (!runs.isEmpty())
        runs.last().stringLength = length() - runs.last().stringStart;
    return runs;
}
