/*
 * Turns attributed text into positioned glyphs, then measures, maps, recolours and draws the
 * result. Each run is cut into segments by the face that has its characters, each segment is
 * shaped, and a running pen gives the glyph positions, the width and the x offsets of the caret
 * boundaries. Short strings share finished layouts through a cache that ignores colours, so a line
 * keeps its own string for colours and looks them up when it draws. Measuring alone takes the same
 * shaping path but makes no glyphs, which keeps its numbers equal to those of a real line.
 */
#include "math/TextLine.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

// ---- AttributedString ----

AttributedString::AttributedString(const QString &text, const TextAttributes &attributes)
{
    append(text, attributes);
}

AttributedString::AttributedString(QString text, QList<Run> runs)
{
    m_text = std::move(text);
    m_runs = std::move(runs);
    // Tests only the two ends of the run list; the order of the runs and the absence of gaps
    // between them are left to the caller.
    Q_ASSERT(m_runs.isEmpty() ? m_text.isEmpty() : m_runs.first().start == 0 && m_runs.last().end() == m_text.size());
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

// The result ascends, starts with 0 and ends with the text's size, and the lookups below depend on
// this. An "e" with a combining accent followed by "x" gives 0, 2, 3; an empty text gives just 0.
std::vector<qsizetype> graphemeBoundaries(const QString &text)
{
    std::vector<qsizetype> boundaries{0};
    if (text.isEmpty())
        return boundaries;
    // When each code unit is a grapheme of its own the boundaries are simply 0 to size, so the
    // slower boundary finder is not needed.
    if (everyCodeUnitIsGrapheme(text)) {
        boundaries.reserve(size_t(text.size()) + 1);
        for (qsizetype i = 1; i <= text.size(); ++i)
            boundaries.push_back(i);
        return boundaries;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() returns -1 once past the end, which stops the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        boundaries.push_back(next);
    if (boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

// Joins a surrogate pair into one character, so D835 DC65 gives U+1D465. A surrogate without its
// partner comes back as its own value.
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
    // Glyph 0 is the font's missing glyph, so any other value means that the face has the
    // character.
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

namespace {

// A laid-out string as the layout cache keys it: the text, its runs with
// their fonts and kerns (colours do not change a layout) and the ligature
// switch. A key kept in the cache holds its string; a key only looked up
// refers to the caller's.
struct LayoutKey {
    // Stays empty in a key made for a lookup, which spares copying the string; string() picks
    // whichever of the two is in use, so both forms compare and hash alike.
    AttributedString kept;
    const AttributedString *lookedUp = nullptr;
    bool ligatures = false;

    const AttributedString &string() const { return lookedUp ? *lookedUp : kept; }

    bool operator==(const LayoutKey &other) const
    {
        const AttributedString &mine = string();
        const AttributedString &theirs = other.string();
        if (ligatures != other.ligatures || mine.string() != theirs.string())
            return false;
        const auto &a = mine.runs();
        const auto &b = theirs.runs();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].start != b[i].start || a[i].length != b[i].length || !(a[i].attributes.font == b[i].attributes.font) ||
                a[i].attributes.kern != b[i].attributes.kern)
                return false;
        }
        return true;
    }
};

// A double's bits as an integer to hash (both zeros alike, as they compare equal).
quint64 doubleBits(double value)
{
    return value == 0 ? 0 : std::bit_cast<quint64>(value);
}

// Leaves out colours just as operator== does, because keys that compare equal must hash equally.
// Faces go in by address.
size_t qHash(const LayoutKey &key, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.string().string());
    seed = combine(seed, key.ligatures);
    for (const AttributedString::Run &run : key.string().runs()) {
        // Packs both numbers into one value, the start in the upper 32 bits: start 3 and length 2
        // give 3 * 2^32 + 2. Strings used as keys are at most kLayoutCacheMaxLength long, so the
        // halves do not overlap.
        seed = combine(seed, quint64(run.start) << 32 | quint64(run.length));
        seed = combine(seed, quintptr(run.attributes.font.face().get()));
        // The shift keeps a kern equal to the point size from cancelling it out in the exclusive
        // or.
        seed = combine(seed, doubleBits(run.attributes.font.pointSize()) ^ (doubleBits(run.attributes.kern) >> 1));
    }
    return seed;
}

} // namespace

TextLine::TextLine(const AttributedString &string, bool ligatures)
    : m_string(string), m_layout(layOut(string, ligatures))
{
}

const TextLine::Layout &TextLine::layout() const
{
    // A default-constructed line has no layout. The shared empty one lets the measuring methods
    // answer zero without a test of their own, and it is static because a reference to it is
    // returned.
    static const Layout empty;
    return m_layout ? *m_layout : empty;
}

// The pen runs on across all runs and segments, so every x is relative to the start of the line.
// Cluster starts and their x are collected beside the glyphs, also when no glyphs are kept,
// because the boundary offsets at the end are worked out from them.
template <typename OnSpan>
void TextLine::shapeRuns(const QString &text, const AttributedString::Run *runs, qsizetype runCount, bool ligatures,
                         bool keepGlyphs, Layout &out, OnSpan &&span)
{
    std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    std::vector<qsizetype> clusterStarts;
    std::vector<double> clusterX;
    clusterStarts.reserve(size_t(text.size()));
    clusterX.reserve(size_t(text.size()));
    if (keepGlyphs)
        out.glyphs.reserve(size_t(text.size()));
    double pen = 0;

    // Gives the font's place in the layout's list, adding it on first use, so glyphs can store a
    // small index and equal fonts appear once.
    auto fontIndex = [&out](const GlyphFont &font) {
        for (size_t i = 0; i < out.fonts.size(); ++i)
            if (out.fonts[i] == font)
                return int(i);
        out.fonts.push_back(font);
        return int(out.fonts.size() - 1);
    };

    // Shapes text[from, to) in one font and appends its glyphs.
    auto setSegment = [&](qsizetype from, qsizetype to, const GlyphFont &font, double kern) {
        // Registered before shaping, so the font counts towards the ascent and descent even if the
        // segment yields no glyphs.
        const int index = fontIndex(font);
        // A layout is drawn and its text's shape kept; what is only measured
        // (advances) takes the kept shape when there is one and keeps none.
        std::shared_ptr<const ShapedText> kept;
        // The pointer `kept` owns the shape for as long as the reference `shaped` is in use.
        const ShapedText &shaped = keepGlyphs ? *(kept = font.face()->shape(text, from, to - from, ligatures))
                                              : font.face()->shapeUnkept(text, from, to - from, ligatures);
        if (!shaped.empty())
            span(from + shaped[0].cluster, font);
        for (size_t i = 0; i < shaped.size(); ++i) {
            const ShapedGlyph &g = shaped[i];
            const qsizetype cluster = from + g.cluster;
            // Neighbouring glyphs of one cluster, such as a base and its mark, share one entry
            // holding the x of the first. Shaped clusters count from the segment's start, hence
            // the added `from`.
            if (clusterStarts.empty() || clusterStarts.back() != cluster) {
                clusterStarts.push_back(cluster);
                clusterX.push_back(pen);
            }
            // The glyph's offsets shift only where it is drawn; the pen moves by the advance
            // alone.
            if (keepGlyphs)
                out.glyphs.push_back({g.glyph, index, pen + font.toPoints(g.xOffset), font.toPoints(g.yOffset), cluster});
            pen += font.toPoints(g.xAdvance);
            // Kern is added once per cluster, after its last glyph, so a mark is not pushed away
            // from its base. The last cluster of the line gets it too: three clusters of advance 5
            // with kern 1 give a width of 18.
            const bool lastOfCluster = i + 1 == shaped.size() || shaped[i + 1].cluster != g.cluster;
            if (lastOfCluster)
                pen += kern;
        }
    };

    // Kept outside the loop because a grapheme can straddle two runs and the next run must pick it
    // up where this one stopped.
    size_t grapheme = 0;
    for (qsizetype r = 0; r < runCount; ++r) {
        const AttributedString::Run &run = runs[r];
        const qsizetype runEnd = run.start + run.length;
        GlyphFont primary = run.attributes.font;
        if (!primary.isValid())
            primary = GlyphFont(GlyphFace::fallbackFace(), 12);
        // With no fallback face either, the run adds neither glyphs nor width, and the following
        // runs go on from the same pen.
        if (!primary.isValid())
            continue;
        // Graphemes of the run, grouped by the face that has them.
        qsizetype segmentStart = run.start;
        std::shared_ptr<GlyphFace> segmentFace;
        while (grapheme + 1 < boundaries.size() && boundaries[grapheme] < runEnd) {
            // For a grapheme begun in an earlier run, only the part in this run counts. With a
            // grapheme over 0 to 2 and runs [0, 1) and [1, 2), the first run sets [0, 1) and
            // breaks below, and the second starts at 1.
            const qsizetype start = std::max(boundaries[grapheme], run.start);
            // The first character decides the face for the whole grapheme (or its part in this
            // run), so a base and its combining marks are not split between faces.
            const auto face = faceFor(primary.face(), codePointAt(text, start));
            // A change of face closes the segment before this grapheme. If only the third of four
            // characters needs another face, the segments are [0, 2), [2, 3) and [3, 4).
            if (segmentFace && face != segmentFace) {
                setSegment(segmentStart, start, GlyphFont(segmentFace, primary.pointSize()), run.attributes.kern);
                segmentStart = start;
            }
            segmentFace = face;
            if (boundaries[grapheme + 1] > runEnd)
                break; // the grapheme goes on in the next run
            ++grapheme;
        }
        // Sets what is left after the last change of face. The segment takes the face found but
        // the run's point size, so fallback characters match in size.
        if (segmentFace && segmentStart < runEnd)
            setSegment(segmentStart, runEnd, GlyphFont(segmentFace, primary.pointSize()), run.attributes.kern);
    }

    // Must be set before computeBoundaries(), which reads the width for the boundary at the end of
    // the text.
    out.width = pen;
    for (const GlyphFont &font : out.fonts) {
        // The largest values of the fonts used, fallback fonts included, so one substituted
        // character can make the line taller.
        out.ascent = std::max(out.ascent, font.ascent());
        out.descent = std::max(out.descent, font.descent());
    }
    out.computeBoundaries(std::move(boundaries), text.size(), clusterStarts, clusterX);
}

TextAdvances TextLine::advances(const QString &text, const TextAttributes &attributes, bool ligatures)
{
    TextAdvances result;
    result.length = text.size();
    Layout out;
    const AttributedString::Run run{0, text.size(), attributes};
    // An empty text is passed as no runs at all, giving no spans, zero width and the single
    // boundary 0.
    shapeRuns(text, &run, text.isEmpty() ? 0 : 1, ligatures, false, out, [&](qsizetype start, const GlyphFont &font) {
        // A span's length is known only when the next one starts, so each new span closes the one
        // before it.
        if (!result.spans.empty())
            result.spans.back().length = start - result.spans.back().start;
        result.spans.push_back({start, 0, font});
    });
    // Spans reported at 1 and 3 in a text of 5 become [0, 3) and [3, 5). The first length grows by
    // the old start before that start is cleared, and the last length is taken afterwards, so a
    // single span covers the whole text.
    if (!result.spans.empty()) {
        // As the runs of glyphs of a line: the characters before the first
        // glyph belong to the first stretch, the last reaches the end.
        result.spans.front().length += result.spans.front().start;
        result.spans.front().start = 0;
        result.spans.back().length = text.size() - result.spans.back().start;
    }
    result.width = out.width;
    result.boundaries = std::move(out.boundaries);
    result.offsets = std::move(out.boundaryOffsets);
    // Pins index 0 to offset 0, the value offsetForStringIndex() gives there without looking at
    // the list.
    for (size_t i = 0; i < result.boundaries.size(); ++i)
        if (result.boundaries[i] <= 0)
            result.offsets[i] = 0;
    return result;
}

double TextAdvances::offsetForStringIndex(qsizetype index) const
{
    if (boundaries.empty() || index <= 0)
        return 0;
    if (index >= length)
        return width;
    // Steps back from the first boundary past the index. With boundaries 0, 2, 3 an index of 1
    // finds 2 and steps back to 0. The list starts at 0 and the index is positive here, so there
    // is always an entry to step back to.
    const auto after = std::upper_bound(boundaries.begin(), boundaries.end(), index);
    return offsets[size_t((after - boundaries.begin()) - 1)];
}

std::shared_ptr<const TextLine::Layout> TextLine::layOut(const AttributedString &string, bool ligatures)
{
    // Main thread only, as the glyph faces' own caches. Formulas and labels
    // lay out the same short strings again and again; the keys hold the
    // faces, which never change, so an entry never goes stale.
    static QHash<LayoutKey, std::shared_ptr<const Layout>> cache;
    // Longer strings skip both the lookup and the insertion and are laid out afresh each time.
    const bool keep = string.length() <= kLayoutCacheMaxLength;
    if (keep) {
        // This key only points at the caller's string; the one inserted below holds a copy,
        // because the cache outlives the caller.
        const auto cached = cache.constFind(LayoutKey{{}, &string, ligatures});
        if (cached != cache.cend())
            return *cached;
        // A full cache is emptied at once instead of dropping single entries. Lines that share a
        // layout keep it alive through their own pointers.
        if (cache.size() >= kLayoutCacheSize)
            cache.clear();
    }

    auto result = std::make_shared<Layout>();
    Layout &out = *result;
    shapeRuns(string.string(), string.runs().constData(), string.runs().size(), ligatures, true, out,
              [](qsizetype, const GlyphFont &) {});
    // The ink is gathered here because it needs the glyphs, which measuring alone does not make.
    // Glyphs without ink, such as spaces, are passed over so that they do not stretch the box.
    for (const Glyph &g : out.glyphs) {
        const GlyphBounds bounds = out.fonts[size_t(g.font)].bounds(g.glyph);
        if (!bounds.isEmpty())
            out.ink = out.ink.united(bounds.translated(g.x, g.y));
    }
    // Without the GUI application the system's fonts are not asked for
    // missing characters; such a layout is not kept for later lines.
    if (keep && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        cache.insert(LayoutKey{string, nullptr, ligatures}, result);
    return result;
}

TextLine TextLine::withAdvances(const QString &text, const QList<double> &advances, double ascent, double descent)
{
    TextLine line;
    line.m_string = AttributedString(text);
    auto layout = std::make_shared<Layout>();
    std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    std::vector<qsizetype> clusterStarts;
    std::vector<double> clusterX;
    double pen = 0;
    // One placeholder per grapheme, with font -1 so that drawing skips it. For graphemes of two
    // units and one unit with advances 5, 1, 4 the clusters sit at 0 and 6 and the width is 10.
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        clusterStarts.push_back(boundaries[i]);
        clusterX.push_back(pen);
        layout->glyphs.push_back({0, -1, pen, 0, boundaries[i]});
        // Code units beyond the end of the list advance by zero, so a short list is accepted.
        for (qsizetype unit = boundaries[i]; unit < boundaries[i + 1]; ++unit)
            pen += unit < advances.size() ? advances[unit] : 0;
    }
    layout->width = pen;
    layout->ascent = ascent;
    layout->descent = descent;
    layout->ink = {0, -descent, pen, ascent + descent};
    layout->computeBoundaries(std::move(boundaries), text.size(), clusterStarts, clusterX);
    line.m_layout = std::move(layout);
    return line;
}

// The width must already be set, as it stands for the x of the text's end and for the right edge
// of the last cluster.
void TextLine::Layout::computeBoundaries(std::vector<qsizetype> graphemes, qsizetype length,
                                         const std::vector<qsizetype> &clusterStarts, const std::vector<double> &clusterX)
{
    boundaries = std::move(graphemes);
    boundaryOffsets.clear();
    boundaryOffsets.reserve(boundaries.size());
    // The cluster holding the boundary: the last starting at or before it
    // (the first when none does). Both lists ascend, so it only moves on.
    size_t c = 0;
    for (const qsizetype boundary : boundaries) {
        // The end of the text lies at the full width. If nothing was shaped, the boundaries before
        // it all fall to 0.
        if (boundary >= length || clusterStarts.empty()) {
            boundaryOffsets.push_back(boundary >= length ? width : 0);
            continue;
        }
        while (c + 1 < clusterStarts.size() && clusterStarts[c + 1] <= boundary)
            ++c;
        // Inside a cluster of several graphemes (a ligature) the offset is
        // shared out evenly.
        const qsizetype start = clusterStarts[c];
        // A boundary at the cluster's start takes its x directly, and so does one lying before the
        // first cluster.
        if (start == boundary || boundary < start) {
            boundaryOffsets.push_back(clusterX[c]);
            continue;
        }
        const qsizetype end = c + 1 < clusterStarts.size() ? clusterStarts[c + 1] : length;
        const double endX = c + 1 < clusterX.size() ? clusterX[c + 1] : width;
        // Counts graphemes, not code units. For a ligature 10 wide over graphemes 0 and 1, with
        // the next cluster at 2, boundary 1 has first = 0, last = 2 and here = 1, which gives 10 *
        // 1 / 2 = 5.
        const auto first = std::lower_bound(boundaries.begin(), boundaries.end(), start);
        const auto last = std::lower_bound(boundaries.begin(), boundaries.end(), end);
        const auto here = std::lower_bound(boundaries.begin(), boundaries.end(), boundary);
        // The lower limit of 1 keeps the divisor from being zero.
        const double parts = double(std::max<std::ptrdiff_t>(1, last - first));
        boundaryOffsets.push_back(clusterX[c] + (endX - clusterX[c]) * double(here - first) / parts);
    }
}

qsizetype TextLine::stringIndexForPosition(double x) const
{
    const Layout &l = layout();
    qsizetype best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Looks at all boundaries and so needs no order among the offsets. An x beyond either end
    // picks the nearest end, and a line without a layout gives 0.
    for (size_t i = 0; i < l.boundaries.size(); ++i) {
        const double distance = std::abs(l.boundaryOffsets[i] - x);
        // The strict comparison keeps the earlier boundary on a tie: with offsets 0, 5, 10 and x =
        // 7.5, the boundary at 5 stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = l.boundaries[i];
        }
    }
    return best;
}

double TextLine::offsetForStringIndex(qsizetype index) const
{
    const Layout &l = layout();
    if (l.boundaries.empty() || index <= 0)
        return 0;
    if (index >= length())
        return l.width;
    // The boundary at or before the index.
    const auto after = std::upper_bound(l.boundaries.begin(), l.boundaries.end(), index);
    return l.boundaryOffsets[size_t((after - l.boundaries.begin()) - 1)];
}

void TextLine::setForegroundColor(qsizetype start, qsizetype length, const std::optional<QColor> &color)
{
    // Only this line's string changes. The layout may be shared with other lines and holds no
    // colours, so it is left alone.
    m_string.setForegroundColor(start, length, color);
}

void TextLine::draw(QPainter &painter, QPointF origin) const
{
    const std::vector<Glyph> &glyphList = layout().glyphs;
    const std::vector<GlyphFont> &fonts = layout().fonts;
    size_t i = 0;
    while (i < glyphList.size()) {
        const Glyph &first = glyphList[i];
        // Placeholders from withAdvances() have no font to index and nothing to draw.
        if (first.font < 0) {
            ++i;
            continue;
        }
        qsizetype runStart = 0, runLength = 0;
        // Colours are read from the string at draw time, and the range returned tells how far
        // these attributes reach.
        const std::optional<QColor> color = m_string.attributesAt(first.cluster, &runStart, &runLength).foregroundColor;
        QList<quint16> glyphs;
        QList<QPointF> positions;
        size_t j = i;
        for (; j < glyphList.size(); ++j) {
            const Glyph &g = glyphList[j];
            // A batch ends where the font or the attribute run changes, so that one pen and one
            // drawing call serve all of it.
            if (g.font != first.font || g.cluster < runStart || g.cluster >= runStart + runLength)
                break;
            glyphs.append(g.glyph);
            positions.append(QPointF(origin.x() + g.x, origin.y() + g.y));
        }
        if (color) {
            // The pen is restored after the batch, so that later glyphs without a colour of their
            // own still take the painter's original pen.
            painter.save();
            painter.setPen(*color);
        }
        fonts[size_t(first.font)].drawGlyphs(painter, glyphs.constData(), positions.constData(), glyphs.size());
        if (color)
            painter.restore();
        // Goes on at the first glyph outside the batch. The loop moves forward because the first
        // glyph lies in its own attribute range and is therefore taken.
        i = j;
    }
}

QList<TextLine::GlyphRun> TextLine::glyphRuns() const
{
    const std::vector<GlyphFont> &fonts = layout().fonts;
    QList<GlyphRun> runs;
    for (const Glyph &g : layout().glyphs) {
        if (g.font < 0)
            continue;
        qsizetype runStart = 0, runLength = 0;
        m_string.attributesAt(g.cluster, &runStart, &runLength);
        // The font must match and the open run must have begun inside the attribute run of this
        // glyph, so a change of colour alone also starts a new run.
        const bool sameRun = !runs.isEmpty() && runs.last().font == fonts[size_t(g.font)] &&
                             runs.last().stringStart >= runStart && g.cluster < runStart + runLength;
        if (!sameRun) {
            // Closes the open run where the new one starts. With clusters 0, 1, 2 in one font and
            // attribute runs [0, 2) and [2, 3), the third glyph closes the first run at length 2,
            // and the last run then reaches to the end with length 1.
            if (!runs.isEmpty())
                runs.last().stringLength = g.cluster - runs.last().stringStart;
            runs.append({g.cluster, 0, fonts[size_t(g.font)], {}, {}});
        }
        runs.last().glyphs.append(g.glyph);
        runs.last().positions.append(QPointF(g.x, g.y));
    }
    if (!runs.isEmpty())
        runs.last().stringLength = length() - runs.last().stringStart;
    return runs;
}
