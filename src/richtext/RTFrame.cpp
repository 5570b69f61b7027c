/*
 * Lays an attributed string out as lines in a box and answers index, position, ink and drawing
 * requests on them. For each paragraph the builder shapes its pieces and records an x for each
 * caret boundary. It then picks line ends by comparing those x values, cuts the runs of the line
 * out of the pieces and places the line under the previous one. Layout stops at the first line
 * that no longer fits the height. A finished layout can also be tried in another box, reusing its
 * lines if the breaks provably stay the same. Coordinates are y-up, with line origins measured
 * from the bottom of the box.
 */
#include "richtext/RTFrame.h"

#include "math/TextLine.h"
#include "richtext/RTFonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Absorbs rounding in summed widths: 0.1 + 0.2 comes out slightly above 0.3 and must still fit a
// box of 0.3.
constexpr double kFitTolerance = 1e-9;
const QChar kFrameObjectReplacement(0xFFFC);

bool isMandatoryBreak(QChar c)
{
    // A carriage return is not in this list. It counts as white space in isTrailingSpace, so in
    // "\r\n" it is the last character of the content and takes no part in the fit.
    return c == QLatin1Char('\n') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

bool isTrailingSpace(QChar c)
{
    return c.isSpace() && !isMandatoryBreak(c);
}

// One stretch of a paragraph in one set of attributes: a shaped text line,
// or one attachment character.
struct Piece {
    // Half-open range in the whole string, not in the paragraph. The shaped line and the advances
    // count from the piece's start instead, so callers subtract `start`.
    qsizetype start = 0;
    qsizetype end = 0;
    RTSharedAttributes attributes;
    bool attachment = false;
    // A text piece's layout: its line and runs of glyphs, or for a layout
    // for sizes only its advances.
    std::shared_ptr<TextLine> line;
    // A copy of the line's runs, because makePieces adjusts the string range of the first one.
    QList<TextLine::GlyphRun> glyphRuns;
    TextAdvances advances;
    double x = 0;                   // x of the start within the paragraph
    double width = 0;
};

// The glyph font of the attributes' font, or of the default font.
GlyphFont glyphFontOf(const RTAttributes &attributes)
{
    return attributes.font ? rtGlyphFont(*attributes.font) : rtGlyphFont(rtDefaultFont());
}

TextAttributes textAttributesFor(const RTAttributes &attributes, bool withColor = true)
{
    TextAttributes text;
    text.font = glyphFontOf(attributes);
    // Colour has no influence on advances, so a layout for sizes leaves it out.
    if (withColor && attributes.foregroundColor)
        text.foregroundColor = attributes.foregroundColor->toQColor();
    text.kern = attributes.kern.value_or(0);
    return text;
}

bool ligaturesOf(const RTAttributes &attributes)
{
    // An unset ligature attribute reads as 0 and turns ligatures off.
    return attributes.ligature.value_or(0) >= 1;
}

std::shared_ptr<TextLine> shapeText(const QString &text, const RTAttributes &attributes)
{
    return std::make_shared<TextLine>(AttributedString(text, textAttributesFor(attributes)), ligaturesOf(attributes));
}

std::vector<qsizetype> graphemeBoundaries(const QString &text, qsizetype from, qsizetype to)
{
    // The result starts with `from` and ends with `to`. With `from` 10 and the text e, combining
    // accent, x, the finder reports 2 and 3, which become 12 and 13. The accent thus stays with
    // its letter.
    std::vector<qsizetype> result{from};
    if (to <= from)
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        result.push_back(from + next);
    if (result.back() != to)
        result.push_back(to);
    return result;
}

} // namespace

std::shared_ptr<PXRTAttachment> RTRun::attachment() const
{
    return attributes->runDelegate ? attributes->runDelegate->ref() : nullptr;
}

// Builds the frame: paragraphs, pieces, greedy line breaking, runs and the
// vertical placement.
class RTFrameBuilder {
public:
    // `m_text` is a reference into the frame's own string, so the frame must have its string
    // before the builder is made and keep it unchanged while the builder works.
    RTFrameBuilder(RTFrame &frame, bool sizesOnly = false)
        : m_frame(frame), m_text(frame.m_string.string()), m_sizesOnly(sizesOnly)
    {
    }

    void build()
    {
        const qsizetype length = m_text.size();
        const double boxHeight = m_frame.m_pathRect.height();
        qsizetype start = 0;
        bool stop = false;
        // "ab\ncd" gives the paragraphs [0, 2) with a break of 1 and [3, 5) with none. After a
        // final line break `start` equals `length`, so no empty line follows it.
        while (start < length && !stop) {
            qsizetype end = start;
            while (end < length && !isMandatoryBreak(m_text.at(end)))
                ++end;
            const qsizetype breakLength = end < length ? 1 : 0;
            stop = !layoutParagraph(start, end, breakLength, boxHeight);
            start = end + breakLength;
        }
        // The end includes the last line's break. Text after it did not fit the height, and an
        // empty frame reports the range {0, 0}.
        const qsizetype visibleEnd = m_frame.m_lines.isEmpty() ? 0 : m_frame.m_lines.last().stringRange().end();
        m_frame.m_visibleRange = {0, visibleEnd};
    }

    // Places the lines of `laidOut` in this frame's box; false when they
    // might not come out the same as a new layout (see RTFrame::reboxed).
    // With `wrapped`, paragraphs laid out on several lines are taken too when
    // the box is no wider and the greedy fit would end each line where it
    // ends now.
    bool rebox(const RTFrame &laidOut, bool wrapped)
    {
        const qsizetype length = m_text.size();
        if (laidOut.m_lines.isEmpty() || !(laidOut.m_string == m_frame.m_string))
            return false;
        // A new layout would ask the delegate for its sizes again, and the answer may differ from
        // what the old lines hold.
        for (const RTAttributedString::Run &run : m_frame.m_string.runs())
            if (run.attributes->runDelegate)
                return false;
        const double boxWidth = m_frame.m_pathRect.width();
        const double boxHeight = m_frame.m_pathRect.height();
        const QList<RTLine> &lines = laidOut.m_lines;
        qsizetype expected = 0;
        qsizetype first = 0;
        while (first < lines.size()) {
            // The paragraph [start, end) and its line break, laid out on
            // lines first..last.
            const qsizetype start = expected;
            // Splits paragraphs exactly as build does, since the lines are matched against these
            // limits.
            qsizetype end = start;
            while (end < length && !isMandatoryBreak(m_text.at(end)))
                ++end;
            const qsizetype breakLength = end < length ? 1 : 0;
            qsizetype last = first;
            while (last < lines.size() && lines[last].m_contentEnd != end)
                ++last;
            // A layout that was cut off by its height may lack the paragraph's last line. The
            // search then runs off the end, and the old lines cannot be reused.
            if (last == lines.size() || lines[last].m_range.end() != end + breakLength)
                return false;
            // The lines must follow one another without a gap, and only the last may reach past
            // its content, by the line break.
            qsizetype at = start;
            for (qsizetype i = first; i <= last; ++i) {
                if (lines[i].m_range.location != at)
                    return false;
                if (i < last && lines[i].m_range.end() != lines[i].m_contentEnd)
                    return false;
                at = lines[i].m_contentEnd;
            }
            if (first == last) {
                // Every break opportunity of the paragraph fits the new
                // width, so the greedy fit takes the whole paragraph again.
                const RTLine &line = lines[first];
                // Stricter than fitLine, because m_width includes trailing spaces. A visible width
                // of 20 with spaces up to 25 is refused in a box of 22 although it would fit. The
                // cost is only a new layout.
                if (line.m_width > boxWidth + kFitTolerance)
                    return false;
                // Checked one by one because offsets need not grow with the index, so an inner
                // boundary can lie further right than the end.
                for (const double x : line.m_boundaryOffsets)
                    if (x > boxWidth + kFitTolerance)
                        return false;
            } else {
                // A wider box could pull the next word up into a line. Written as a negated `<=`,
                // the test also refuses a width that is not a number.
                if (!wrapped || !(boxWidth <= laidOut.m_pathRect.width()))
                    return false;
                const std::vector<qsizetype> opportunities = breakOpportunities(start, end);
                for (qsizetype i = first; i <= last; ++i)
                    if (!endsAgain(lines[i], opportunities, laidOut.m_pathRect.width(), boxWidth))
                        return false;
            }
            // Must be set before the lines are placed, because placeLine hands it on as the gap
            // below each of them.
            m_lineSpacing = paragraphLineSpacing(start, end + breakLength);
            // One line that does not fit the height rejects the whole attempt. The lines already
            // placed do no harm, as reboxedInto drops the frame.
            for (qsizetype i = first; i <= last; ++i)
                if (!placeLine(lines[i], boxHeight))
                    return false;
            expected = end + breakLength;
            first = last + 1;
        }
        // The old layout ended after a complete paragraph but before the end of the text.
        if (expected != length)
            return false;
        m_frame.m_visibleRange = {0, expected};
        return true;
    }

    // Whether fitLine, in a box `newWidth` wide (no wider than `oldWidth`,
    // the width `line` was fitted to), ends the line where it ends now. The
    // x offsets the line keeps are those fitLine compared, computed the same
    // way; an opportunity or boundary past the line's end did not fit the
    // old width, so it does not fit the new one.
    bool endsAgain(const RTLine &line, const std::vector<qsizetype> &opportunities, double oldWidth,
                   double newWidth) const
    {
        const qsizetype lineStart = line.m_range.location;
        const qsizetype lineEnd = line.m_contentEnd;
        // Finds the first kept boundary at or after `index`, as xAt does for the paragraph.
        // Nothing is returned past the line's last boundary, and the callers treat that as a
        // failed match.
        const auto offsetAt = [&](qsizetype index) -> std::optional<double> {
            const auto it = std::lower_bound(line.m_boundaries.cbegin(), line.m_boundaries.cend(), index);
            if (it == line.m_boundaries.cend())
                return std::nullopt;
            return line.m_boundaryOffsets[it - line.m_boundaries.cbegin()];
        };
        // fitLine's test of an opportunity: its end without trailing spaces.
        const auto fits = [&](qsizetype opportunity, double width) -> std::optional<bool> {
            qsizetype visibleEnd = opportunity;
            while (visibleEnd > lineStart && isTrailingSpace(m_text.at(visibleEnd - 1)))
                --visibleEnd;
            const std::optional<double> x = offsetAt(visibleEnd);
            if (!x)
                return std::nullopt;
            return !(*x > width + kFitTolerance);
        };
        // First finds out which branch of fitLine made this line, by testing the first opportunity
        // against the old width. If that opportunity lies beyond the line's end, the line must
        // have been broken inside a word.
        const auto next = std::upper_bound(opportunities.begin(), opportunities.end(), lineStart);
        bool byOpportunity = false;
        if (next != opportunities.end() && *next <= lineEnd) {
            const std::optional<bool> fitted = fits(*next, oldWidth);
            if (!fitted)
                return false;
            byOpportunity = *fitted;
        }
        if (byOpportunity) {
            // The line ended at the last opportunity that fitted: each one up
            // to it must fit the new width.
            if (!std::binary_search(opportunities.begin(), opportunities.end(), lineEnd))
                return false;
            // Example: a line [0, 8) has opportunities 4 and 8 with visible ends at x 27 and 55. A
            // new width of 60 passes both. With 50 the second fails, as fitLine would now stop at
            // 4.
            for (auto it = next; it != opportunities.end() && *it <= lineEnd; ++it) {
                const std::optional<bool> fitted = fits(*it, newWidth);
                if (!fitted || !*fitted)
                    return false;
            }
            return true;
        }
        // No opportunity fitted: the line broke between graphemes, taking at
        // least one, then every boundary that fitted.
        const auto firstBoundary = std::upper_bound(line.m_boundaries.cbegin(), line.m_boundaries.cend(), lineStart);
        if (firstBoundary == line.m_boundaries.cend() || *firstBoundary > lineEnd)
            return false;
        // A single grapheme is taken however narrow the box is, so its offset needs no test.
        if (*firstBoundary == lineEnd)
            return true;
        // Each boundary is tested, not just the last, because fitLine stops at the first one that
        // does not fit.
        for (auto it = firstBoundary; it != line.m_boundaries.cend() && *it <= lineEnd; ++it)
            if (line.m_boundaryOffsets[it - line.m_boundaries.cbegin()] > newWidth + kFitTolerance)
                return false;
        return true;
    }

private:
    // Lays out [start, end) plus its line break; NO when a line no longer
    // fits in the box.
    bool layoutParagraph(qsizetype start, qsizetype end, qsizetype breakLength, double boxHeight)
    {
        // Fills the boundary tables that xAt, fitsWhole and fitLine read, so it comes first, even
        // for an empty paragraph, whose makeLine call also needs an x.
        makePieces(start, end);
        m_lineSpacing = paragraphLineSpacing(start, end + breakLength);
        if (start == end) {
            // An empty paragraph: one line holding only its line break.
            return placeLine(makeLine(start, end, breakLength), boxHeight);
        }
        const double boxWidth = m_frame.m_pathRect.width();
        // Spares the common one-line paragraph the search for break opportunities.
        if (fitsWhole(start, end, boxWidth))
            return placeLine(makeLine(start, end, breakLength), boxHeight);
        const std::vector<qsizetype> opportunities = breakOpportunities(start, end);
        qsizetype lineStart = start;
        // Ends because fitLine returns an index beyond `lineStart`, even in a box too narrow for
        // one character.
        while (lineStart < end) {
            const qsizetype lineEnd = fitLine(lineStart, end, opportunities, boxWidth);
            // Only the paragraph's last line takes in the line break.
            const qsizetype lineBreak = lineEnd == end ? breakLength : 0;
            if (!placeLine(makeLine(lineStart, lineEnd, lineBreak), boxHeight))
                return false;
            lineStart = lineEnd;
        }
        return true;
    }

    // Whether fitLine would take the whole paragraph [start, end) on one
    // line, told without its break opportunities: when no caret boundary
    // lies left of the one before it, every opportunity's visible end lies
    // no further right than the paragraph's, so all of them fit when that
    // one does.
    bool fitsWhole(qsizetype start, qsizetype end, double boxWidth) const
    {
        // Strongly negative kerning can move a boundary to the left of the one before. The end
        // then says nothing about the opportunities inside, and the full search decides.
        for (size_t i = 1; i < m_boundaryX.size(); ++i)
            if (m_boundaryX[i] < m_boundaryX[i - 1])
                return false;
        // Trailing spaces may hang over the edge: two letters and two spaces of 10 each count as
        // 20 here and fit a box of 25.
        qsizetype visibleEnd = end;
        while (visibleEnd > start && isTrailingSpace(m_text.at(visibleEnd - 1)))
            --visibleEnd;
        return !(xAt(visibleEnd) - xAt(start) > boxWidth + kFitTolerance);
    }

    double paragraphLineSpacing(qsizetype start, qsizetype end) const
    {
        // The first run in the range that has a paragraph style decides for the whole paragraph.
        // Callers include the line break in the range, so an empty paragraph can take its spacing
        // from the break character.
        for (const RTAttributedString::Run &run : m_frame.m_string.runs()) {
            if (run.end() <= start)
                continue;
            if (run.start >= end)
                break;
            if (run.attributes->paragraphStyle)
                return run.attributes->paragraphStyle->lineSpacing;
        }
        return 0;
    }

    void makePieces(qsizetype start, qsizetype end)
    {
        m_pieces.clear();
        m_boundaries.clear();
        m_boundaryX.clear();
        // Room for a boundary at each code unit plus the final one, so the vectors do not
        // reallocate.
        m_boundaries.reserve(size_t(end - start) + 1);
        m_boundaryX.reserve(size_t(end - start) + 1);
        double x = 0;
        // Captures the running `x` by reference, so pieces must be added from left to right.
        auto addPiece = [&](qsizetype a, qsizetype b, const RTSharedAttributes &attributes, bool attachment) {
            Piece piece;
            piece.start = a;
            piece.end = b;
            piece.attributes = attributes;
            piece.attachment = attachment;
            piece.x = x;
            if (attachment) {
                // Only the start is recorded. The end comes from the next piece or from the
                // paragraph's final boundary.
                piece.width = attributes->runDelegate->width();
                m_boundaries.push_back(a);
                m_boundaryX.push_back(x);
            } else if (m_sizesOnly) {
                // Sizes need the advances only: no glyphs, ink or runs of
                // glyphs, and the line's own caret boundaries.
                piece.advances = TextLine::advances(m_text.mid(a, b - a), textAttributesFor(*attributes, false),
                                                    ligaturesOf(*attributes));
                piece.width = piece.advances.width;
                const std::vector<qsizetype> &boundaries = piece.advances.boundaries;
                // Leaves out the boundary at the piece's end, because the next piece adds the same
                // index. For pieces [0, 3) and [3, 5), index 3 is entered once, with the x where
                // the second begins.
                for (size_t i = 0; i < boundaries.size() && boundaries[i] < b - a; ++i) {
                    m_boundaries.push_back(a + boundaries[i]);
                    m_boundaryX.push_back(x + piece.advances.offsets[i]);
                }
            } else {
                piece.line = shapeText(m_text.mid(a, b - a), attributes);
                piece.glyphRuns = piece.line->glyphRuns();
                if (!piece.glyphRuns.isEmpty()) {
                    // Characters before the first glyph belong to the first run.
                    piece.glyphRuns.first().stringLength += piece.glyphRuns.first().stringStart;
                    // Reset only after the length has taken it in: a start of 1 and a length of 4
                    // become 0 and 5.
                    piece.glyphRuns.first().stringStart = 0;
                }
                piece.width = piece.line->width();
                // Stepping by graphemes means that a line is not cut between a letter and its
                // combining mark when fitLine falls back to these boundaries.
                for (const qsizetype boundary : graphemeBoundaries(m_text, a, b)) {
                    if (boundary == b)
                        break;
                    m_boundaries.push_back(boundary);
                    m_boundaryX.push_back(x + piece.line->offsetForStringIndex(boundary - a));
                }
            }
            x += piece.width;
            m_pieces.push_back(std::move(piece));
        };
        for (const RTAttributedString::Run &run : m_frame.m_string.runs()) {
            // Runs may cross paragraph limits, so each is clipped to this one.
            const qsizetype a = std::max(run.start, start);
            const qsizetype b = std::min(run.end(), end);
            if (a >= b)
                continue;
            // Without a delegate, U+FFFC is shaped like other text.
            if (!run.attributes->runDelegate) {
                addPiece(a, b, run.attributes, false);
                continue;
            }
            // Each U+FFFC with a delegate is its own piece.
            qsizetype textStart = a;
            // With a delegate on the whole run, "a", U+FFFC, "b" gives three pieces: text,
            // attachment, text. `textStart` marks the text not yet handed over, and what remains
            // after the loop is added at the end.
            for (qsizetype i = a; i < b; ++i) {
                if (m_text.at(i) != kFrameObjectReplacement)
                    continue;
                if (textStart < i)
                    addPiece(textStart, i, run.attributes, false);
                addPiece(i, i + 1, run.attributes, true);
                textStart = i + 1;
            }
            if (textStart < b)
                addPiece(textStart, b, run.attributes, false);
        }
        // Closes the tables with the paragraph's full width. They therefore hold at least one
        // entry, which xAt relies on when it takes size() - 1.
        m_boundaries.push_back(end);
        m_boundaryX.push_back(x);
    }

    double xAt(qsizetype index) const
    {
        // An index inside a grapheme gets the x of the next boundary, and one beyond the table is
        // clamped to the paragraph's end.
        const auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), index);
        return m_boundaryX[size_t(std::min<std::ptrdiff_t>(it - m_boundaries.begin(), m_boundaryX.size() - 1))];
    }

    std::vector<qsizetype> breakOpportunities(qsizetype start, qsizetype end) const
    {
        std::vector<qsizetype> result;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, m_text.constData() + start, end - start);
        // The finder sees only the paragraph, so its positions are shifted by `start`. It returns
        // -1 when no boundary is left, which ends the loop.
        for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
            result.push_back(start + next);
        // Inline objects may always stand alone on a line.
        for (const Piece &piece : m_pieces) {
            if (!piece.attachment)
                continue;
            // The paragraph's own start is no place to break, as it would make an empty line.
            if (piece.start > start)
                result.push_back(piece.start);
            result.push_back(piece.end);
        }
        // fitLine and endsAgain search this list by bisection, which needs it sorted. Attachments
        // often repeat a position the finder has already given.
        std::sort(result.begin(), result.end());
        result.erase(std::unique(result.begin(), result.end()), result.end());
        // Guarantees that a line can reach the paragraph's end.
        if (result.empty() || result.back() != end)
            result.push_back(end);
        return result;
    }

    // The end of the line starting at `lineStart`.
    qsizetype fitLine(qsizetype lineStart, qsizetype end, const std::vector<qsizetype> &opportunities,
                      double boxWidth) const
    {
        // Widths are differences between paragraph offsets, so moving a line break does not shape
        // any text again.
        const double startX = xAt(lineStart);
        qsizetype best = -1;
        for (auto it = std::upper_bound(opportunities.begin(), opportunities.end(), lineStart);
             it != opportunities.end(); ++it) {
            // Example with "one two", 10 per character, in a box of 40: opportunity 4 has its
            // visible end at 3, so 30 fits. Opportunity 7 needs 70 and stops the loop. The first
            // line is [0, 4), including the space.
            qsizetype visibleEnd = *it;
            while (visibleEnd > lineStart && isTrailingSpace(m_text.at(visibleEnd - 1)))
                --visibleEnd;
            if (xAt(visibleEnd) - startX > boxWidth + kFitTolerance)
                break;
            best = *it;
        }
        if (best > lineStart)
            return best;
        // Nothing fits: break between graphemes, at least one per line.
        const auto first = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), lineStart);
        // Starts from one grapheme regardless of width, so the layout always advances. With 10 per
        // character, a box of 25 takes two of them, and a box of 5 still takes one.
        qsizetype result = first != m_boundaries.end() ? *first : end;
        for (auto it = first; it != m_boundaries.end(); ++it) {
            if (xAt(*it) - startX > boxWidth + kFitTolerance)
                break;
            result = *it;
        }
        return std::min(result, end);
    }

    // The piece's metrics in the face its characters use.
    static void setFontMetrics(RTRun &run, const GlyphFont &font)
    {
        run.font = font;
        const RTFontMetrics metrics = rtFontMetrics(font);
        run.ascent = metrics.ascender;
        // RTFontMetrics has the descender negative below the baseline, while runs and lines keep
        // the descent as a positive distance.
        run.descent = -metrics.descender;
        run.leading = metrics.leading;
    }

    // Runs of [a, b) of a shaped piece: one per face the characters fall
    // back to, each holding the glyphs that stand in its span.
    void appendTextRuns(RTLine &result, const Piece &piece, qsizetype a, qsizetype b, double &x)
    {
        // Needs the shaped line, which a layout for sizes does not have. appendSizedRuns covers
        // that case.
        const TextLine &line = *piece.line;
        const auto localX = [&](qsizetype index) { return line.offsetForStringIndex(index - piece.start); };
        bool any = false;
        for (const TextLine::GlyphRun &glyphs : piece.glyphRuns) {
            const qsizetype runStart = piece.start + glyphs.stringStart;
            const qsizetype runEnd = runStart + glyphs.stringLength;
            const qsizetype ra = std::max(a, runStart);
            const qsizetype rb = std::min(b, runEnd);
            if (ra >= rb)
                continue;
            RTRun run;
            run.stringRange = {ra, rb - ra};
            run.attributes = piece.attributes;
            setFontMetrics(run, glyphs.font);
            const double from = localX(ra);
            const double to = localX(rb);
            run.width = to - from;
            // A run taken whole skips the position test below, so glyphs that stand outside its
            // advance, such as shifted marks, are not lost.
            const bool whole = ra == runStart && rb == runEnd;
            run.glyphs.reserve(glyphs.glyphs.size());
            run.positions.reserve(glyphs.glyphs.size());
            for (qsizetype g = 0; g < glyphs.glyphs.size(); ++g) {
                const double gx = glyphs.positions[g].x();
                // Glyphs carry no string index here, so their x decides the side of a cut. The
                // left part drops what starts at the cut or later, and the right part drops what
                // starts before it, with the same tolerance. Each glyph therefore lands on one
                // side only: with a cut at 30, a glyph at 20 stays and one at 30 moves on.
                if (!whole && ((ra != runStart && gx < from - kFitTolerance) || (rb != runEnd && gx >= to - kFitTolerance)))
                    continue;
                run.glyphs.append(glyphs.glyphs[g]);
                // Made relative to the run's start, so the glyphs can be drawn from the place the
                // run has in its line.
                run.positions.append(QPointF(gx - from, glyphs.positions[g].y()));
            }
            // `x` belongs to makeLine and carries the end of one run to the start of the next,
            // across pieces.
            run.startOffset = x;
            x += run.width;
            result.m_runs.append(std::move(run));
            any = true;
        }
        // Keeps the characters covered by a run even without glyphs, so that runAt finds them and
        // their width is counted.
        if (!any)
            appendGlyphlessRun(result, piece, a, b, localX(b) - localX(a), x);
    }

    // One run for characters without glyphs (format characters only).
    static void appendGlyphlessRun(RTLine &result, const Piece &piece, qsizetype a, qsizetype b, double width, double &x)
    {
        RTRun run;
        run.stringRange = {a, b - a};
        run.attributes = piece.attributes;
        // No face was chosen for these characters, so the font of the attributes supplies the
        // height.
        setFontMetrics(run, glyphFontOf(*piece.attributes));
        run.width = width;
        run.startOffset = x;
        x += run.width;
        result.m_runs.append(std::move(run));
    }

    // appendTextRuns for a layout for sizes only: the same runs, from the
    // piece's stretches in one face, without glyphs.
    void appendSizedRuns(RTLine &result, const Piece &piece, qsizetype a, qsizetype b, double &x)
    {
        const TextAdvances &advances = piece.advances;
        const auto localX = [&](qsizetype index) { return advances.offsetForStringIndex(index - piece.start); };
        bool any = false;
        for (const TextAdvances::Span &span : advances.spans) {
            // Spans count from the piece's start. The same clipping as in appendTextRuns keeps the
            // line widths and heights of the two layouts in step.
            const qsizetype ra = std::max(a, piece.start + span.start);
            const qsizetype rb = std::min(b, piece.start + span.start + span.length);
            if (ra >= rb)
                continue;
            RTRun run;
            run.stringRange = {ra, rb - ra};
            run.attributes = piece.attributes;
            setFontMetrics(run, span.font);
            run.width = localX(rb) - localX(ra);
            run.startOffset = x;
            x += run.width;
            result.m_runs.append(std::move(run));
            any = true;
        }
        if (!any)
            appendGlyphlessRun(result, piece, a, b, localX(b) - localX(a), x);
    }

    RTLine makeLine(qsizetype lineStart, qsizetype lineEnd, qsizetype breakLength)
    {
        RTLine result;
        // The range includes the line break and m_contentEnd does not: "ab\n" at index 0 gives a
        // range of length 3 and a content end of 2.
        result.m_range = {lineStart, lineEnd - lineStart + breakLength};
        result.m_contentEnd = lineEnd;
        double x = 0;
        for (const Piece &piece : m_pieces) {
            const qsizetype a = std::max(piece.start, lineStart);
            const qsizetype b = std::min(piece.end, lineEnd);
            if (a >= b)
                continue;
            if (!piece.attachment) {
                if (m_sizesOnly)
                    appendSizedRuns(result, piece, a, b, x);
                else
                    appendTextRuns(result, piece, a, b, x);
                continue;
            }
            // An attachment gets its extent from the delegate and has no glyphs, so RTLine::draw
            // paints only its background.
            RTRun run;
            run.stringRange = {a, b - a};
            run.attributes = piece.attributes;
            run.width = piece.attributes->runDelegate->width();
            run.ascent = piece.attributes->runDelegate->ascent();
            run.descent = piece.attributes->runDelegate->descent();
            run.startOffset = x;
            x += run.width;
            result.m_runs.append(std::move(run));
        }
        // Caret boundaries from the paragraph's, relative to the line start.
        const double startX = xAt(lineStart);
        // A layout for sizes keeps no boundaries, and offsetForStringIndex then answers 0.
        // Otherwise the boundary at the line's end is included, which endsAgain needs to test that
        // end.
        for (auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), lineStart);
             !m_sizesOnly && it != m_boundaries.end() && *it <= lineEnd; ++it) {
            result.m_boundaries.append(*it);
            // Rebased to the line: a boundary at 70 in the paragraph, in a line that starts at 40,
            // is stored as 30.
            result.m_boundaryOffsets.append(m_boundaryX[size_t(it - m_boundaries.begin())] - startX);
        }
        // Includes trailing spaces, so a line can be wider than the box it was fitted to.
        result.m_width = x;

        if (breakLength > 0) {
            if (result.m_runs.isEmpty()) {
                // A line of only its break takes the metrics of its font.
                RTRun run;
                run.attributes = m_frame.m_string.sharedAttributesAt(lineEnd);
                setFontMetrics(run, glyphFontOf(*run.attributes));
                // Starts with length 0, as the statement after this block adds the break.
                run.stringRange = {lineEnd, 0};
                run.startOffset = x;
                result.m_runs.append(std::move(run));
            }
            // Gives the break to the last run, so that a query at its index finds a run. The width
            // does not change.
            result.m_runs.last().stringRange.length += breakLength;
        }
        // Each maximum is taken on its own, so the line's ascent may come from one run and its
        // descent from another.
        for (const RTRun &run : std::as_const(result.m_runs)) {
            result.m_ascent = std::max(result.m_ascent, run.ascent);
            result.m_descent = std::max(result.m_descent, run.descent);
            result.m_leading = std::max(result.m_leading, run.leading);
        }
        return result;
    }

    bool placeLine(RTLine line, double boxHeight)
    {
        // The first line hangs from the top of the box. With a height of 100 and an ascent of 12
        // the baseline is at 88.
        double baseline = boxHeight - line.ascent();
        if (!m_frame.m_lines.isEmpty()) {
            const RTLine &above = m_frame.m_lines.last();
            // The gap uses the spacing of the line above, not that of this one. After a baseline
            // of 88 with descent 3, leading 1 and spacing 4, a line with ascent 12 lands at 88 -
            // 20 = 68.
            baseline = m_frame.m_origins.last().y() -
                       (above.descent() + above.leading() + m_previousSpacing + line.ascent());
        }
        // The whole descent must stay above the bottom edge. This applies to the first line too,
        // so a box that is too low yields no lines.
        if (baseline - line.descent() < -kFitTolerance)
            return false;
        // Changed only once the line is accepted, after the baseline above has used the old value.
        m_previousSpacing = m_lineSpacing;
        m_frame.m_lines.append(std::move(line));
        m_frame.m_origins.append(QPointF(0, baseline));
        return true;
    }

    RTFrame &m_frame;
    const QString &m_text;
    std::vector<Piece> m_pieces;
    // Parallel to m_boundaryX: entry i of one belongs to entry i of the other. makePieces refills
    // both for each paragraph, so they describe only the current one.
    std::vector<qsizetype> m_boundaries;
    std::vector<double> m_boundaryX;
    double m_lineSpacing = 0;
    // Carried over from one paragraph to the next, unlike the tables above.
    double m_previousSpacing = 0;
    bool m_sizesOnly = false;
};

RTFrame RTFrame::create(const RTAttributedString &string, const QRectF &pathRect)
{
    RTFrame frame;
    // The string and the box must be in place before the builder is constructed, as it refers to
    // the string at once and reads the box in build.
    frame.m_string = string;
    frame.m_pathRect = pathRect;
    RTFrameBuilder(frame).build();
    return frame;
}

RTFrame RTFrame::createForSizes(const RTAttributedString &string, const QRectF &pathRect)
{
    RTFrame frame;
    frame.m_string = string;
    frame.m_pathRect = pathRect;
    // The resulting runs have ranges, widths and metrics but no glyphs, so such a frame can be
    // measured but draws no text.
    RTFrameBuilder(frame, true).build();
    return frame;
}

std::optional<RTFrame> RTFrame::reboxedInto(const RTFrame &laidOut, const RTAttributedString &string,
                                            const QRectF &pathRect, bool evenWrapped)
{
    RTFrame frame;
    frame.m_string = string;
    frame.m_pathRect = pathRect;
    // A failed attempt may have filled part of the frame, so nothing of it is returned.
    if (!RTFrameBuilder(frame).rebox(laidOut, evenWrapped))
        return std::nullopt;
    return frame;
}

std::optional<RTFrame> RTFrame::reboxed(const RTFrame &laidOut, const RTAttributedString &string,
                                        const QRectF &pathRect)
{
    return reboxedInto(laidOut, string, pathRect, false);
}

std::optional<RTFrame> RTFrame::reboxedNoWider(const RTFrame &laidOut, const RTAttributedString &string,
                                               const QRectF &pathRect)
{
    return reboxedInto(laidOut, string, pathRect, true);
}

// ---- RTLine queries ----

const RTRun *RTLine::runAt(qsizetype index) const
{
    for (const RTRun &run : m_runs)
        if (index >= run.stringRange.location && index < run.stringRange.end())
            return &run;
    return nullptr;
}

double RTLine::offsetForStringIndex(qsizetype index) const
{
    // Indices up to the line's start map to 0 and those from the content end on, the line break
    // included, to the full width.
    if (m_boundaries.isEmpty() || index <= m_range.location)
        return 0;
    if (index >= m_contentEnd)
        return m_width;
    // Takes the last boundary at or before the index, so a position inside a grapheme gets the x
    // of its start. xAt rounds the other way.
    const auto after = std::upper_bound(m_boundaries.cbegin(), m_boundaries.cend(), index);
    return m_boundaryOffsets[(after - m_boundaries.cbegin()) - 1];
}

qsizetype RTLine::stringIndexForPosition(double x) const
{
    // Beyond the right edge the answer is the end of the range, which lies after the line break if
    // the line has one.
    if (x > m_width)
        return m_range.end();
    qsizetype best = m_range.location;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < m_boundaries.size(); ++i) {
        const double distance = std::abs(m_boundaryOffsets[i] - x);
        // The strict comparison gives a tie to the earlier boundary: between offsets 0 and 10, an
        // x of 5 picks the first. A negative x picks the leftmost.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m_boundaries[i];
        }
    }
    return best;
}

GlyphBounds RTLine::imageBounds() const
{
    GlyphBounds ink;
    for (const RTRun &run : m_runs) {
        // Applied here as in draw, so the ink bounds follow raised or lowered text.
        const double shift = run.attributes->baselineOffset.value_or(0);
        for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
            const GlyphBounds bounds = run.font.bounds(run.glyphs[i]);
            if (!bounds.isEmpty())
                ink = ink.united(bounds.translated(run.startOffset + run.positions[i].x(), run.positions[i].y() + shift));
        }
    }
    return ink;
}

// ---- Drawing ----

namespace {

QColor colorOr(const OptionalColor &color, const QColor &fallback)
{
    return color ? color->toQColor() : fallback;
}

// Glyph outlines in the painter's y-up coordinates.
QPainterPath glyphPath(const RTRun &run, QPointF origin)
{
    QPainterPath path;
    if (!run.font.isValid())
        return path;
    const QRawFont raw = run.font.face()->rawFont(run.font.pointSize());
    for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
        // Raw font outlines run y-down from the baseline. The scaling applies to a point before
        // the translation, so (2, -7) with the glyph at (100, 50) becomes (102, 57).
        QTransform flip;
        flip.translate(origin.x() + run.positions[i].x(), origin.y() + run.positions[i].y());
        flip.scale(1, -1);
        path.addPath(flip.map(raw.pathForGlyph(run.glyphs[i])));
    }
    return path;
}

void drawGlyphs(QPainter &painter, const RTRun &run, QPointF origin, const QColor &color)
{
    QList<QPointF> points;
    points.reserve(run.positions.size());
    // Positions are stored relative to the run, so the origin is added to each before the font
    // draws them.
    for (const QPointF &p : run.positions)
        points.append(origin + p);
    painter.save();
    painter.setPen(color);
    run.font.drawGlyphs(painter, run.glyphs.constData(), points.constData(), run.glyphs.size());
    painter.restore();
}

// Box blur of an image's pixels (three passes approach a Gaussian).
void blur(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // Holds the unblurred row or column. Averaging in place would read pixels that this pass has
    // already changed.
    std::vector<quint32> line;
    for (int pass = 0; pass < 3; ++pass) {
        // A square box blur splits into two one-dimensional ones: columns first, then rows.
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int count = horizontal ? h : w;
            const int length = horizontal ? w : h;
            line.resize(size_t(length));
            for (int i = 0; i < count; ++i) {
                auto pixel = [&](int k) -> QRgb & {
                    return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(i))[k]
                                      : reinterpret_cast<QRgb *>(image.scanLine(k))[i];
                };
                for (int k = 0; k < length; ++k)
                    line[size_t(k)] = pixel(k);
                for (int k = 0; k < length; ++k) {
                    int sum[4] = {0, 0, 0, 0};
                    int n = 0;
                    // The window is clipped at the image's edges and `n` counts what is left, so
                    // border pixels are averaged over fewer samples. With radius 1, the alphas 0,
                    // 0, 90, 0, 0 become 0, 30, 30, 30, 0.
                    for (int j = std::max(0, k - radius); j <= std::min(length - 1, k + radius); ++j, ++n) {
                        const QRgb c = line[size_t(j)];
                        sum[0] += qRed(c);
                        sum[1] += qGreen(c);
                        sum[2] += qBlue(c);
                        sum[3] += qAlpha(c);
                    }
                    // The caller's image is premultiplied, so averaging the four channels alike
                    // does not let transparent pixels tint the edges.
                    pixel(k) = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
                }
            }
        }
    }
}

// The run's glyphs in the shadow colour, blurred, moved by the offset.
void drawShadow(QPainter &painter, const RTRun &run, QPointF origin, const RTShadow &shadow)
{
    const QPointF shadowOrigin = origin + QPointF(shadow.shadowOffset.width(), shadow.shadowOffset.height());
    // The colour must be set. RTLine::draw checks it before calling.
    const QColor color = shadow.shadowColor->toQColor();
    // Half the blur radius, rounded up: 5 gives 3. At zero the glyphs are drawn directly, with no
    // image.
    const int radius = int(std::ceil(shadow.shadowBlurRadius / 2));
    if (radius <= 0) {
        drawGlyphs(painter, run, shadowOrigin, color);
        return;
    }
    GlyphBounds ink;
    for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
        const GlyphBounds b = run.font.bounds(run.glyphs[i]);
        if (!b.isEmpty())
            ink = ink.united(b.translated(shadowOrigin.x() + run.positions[i].x(), shadowOrigin.y() + run.positions[i].y()));
    }
    if (ink.isEmpty())
        return;
    // Each of the three blur passes can spread ink by `radius`, so a smaller margin would cut the
    // shadow off. A radius of 3 gives 11.
    const int margin = 3 * radius + 2;
    const double left = std::floor(ink.left()) - margin;
    const double top = std::ceil(ink.top()) + margin;
    // The extra 2 makes up for the edges being rounded outwards to whole pixels.
    QImage image(int(std::ceil(ink.width)) + 2 * margin + 2, int(std::ceil(ink.height)) + 2 * margin + 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The image's rows run downwards from `top` in y-up space.
        QPainter offscreen(&image);
        // Maps (x, y) to (x - left, top - y), so the highest ink falls in the upper rows of the
        // image.
        offscreen.translate(-left, top);
        offscreen.scale(1, -1);
        drawGlyphs(offscreen, run, shadowOrigin, color);
    }
    // The offscreen painter has been destroyed at the end of its block, so it is finished before
    // the pixels are edited directly.
    blur(image, radius);
    painter.save();
    // The inverse of the offscreen mapping: row r of the image returns to y = top - r.
    painter.translate(left, top);
    painter.scale(1, -1);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
}

// A decoration line (underline or strikethrough) of the platform's style
// bits: 0x1 single, 0x2 thick, 0x9 double; 0x100 dot, 0x200 dash patterns.
void drawDecoration(QPainter &painter, double x, double width, double y, double thickness, qint64 style,
                    const QColor &color)
{
    // Only the low byte gives the kind of line, so 0x102 is both thick and dotted. The thickness
    // is doubled before the pen is made.
    if ((style & 0xFF) == 0x02)
        thickness *= 2;
    QPen pen(color, thickness);
    // Other caps would lengthen the line by half its thickness at each end, past the run.
    pen.setCapStyle(Qt::FlatCap);
    // Pattern values without a branch below keep the solid pen.
    const qint64 pattern = style & 0x700;
    if (pattern == 0x100)
        pen.setStyle(Qt::DotLine);
    else if (pattern == 0x200)
        pen.setStyle(Qt::DashLine);
    else if (pattern == 0x300)
        pen.setStyle(Qt::DashDotLine);
    else if (pattern == 0x400)
        pen.setStyle(Qt::DashDotDotLine);
    painter.save();
    painter.setPen(pen);
    painter.drawLine(QPointF(x, y), QPointF(x + width, y));
    // The second line goes below the first in y-up space. Centres two thicknesses apart leave a
    // gap of one: at y -2 with thickness 1 it is drawn at -4.
    if ((style & 0xFF) == 0x09)
        painter.drawLine(QPointF(x, y - 2 * thickness), QPointF(x + width, y - 2 * thickness));
    painter.restore();
}

} // namespace

void RTLine::draw(QPainter &painter, QPointF origin) const
{
    const QColor black(0, 0, 0);
    for (const RTRun &run : m_runs) {
        const double x = origin.x() + run.startOffset;
        // Uses the line's height, not the run's, so the backgrounds of neighbouring runs in
        // different sizes line up. The rectangle starts at the descent because y grows upwards.
        if (run.attributes->backgroundColor && run.width > 0) {
            const QColor background = run.attributes->backgroundColor->toQColor();
            if (background.alpha() > 0)
                painter.fillRect(QRectF(x, origin.y() - m_descent, run.width, m_ascent + m_descent), background);
        }
        // Attachments and runs without glyphs end here, so they get no shadow, underline or
        // strikethrough.
        if (run.glyphs.isEmpty() || !run.font.isValid())
            continue;
        // Moves the glyphs, their shadow and both decorations, but not the background painted
        // above.
        const QPointF glyphOrigin(x, origin.y() + run.attributes->baselineOffset.value_or(0));
        const QColor foreground = colorOr(run.attributes->foregroundColor, black);
        // Drawn first, so the glyphs cover their own shadow.
        if (run.attributes->shadow && run.attributes->shadow->shadowColor) {
            drawShadow(painter, run, glyphOrigin, *run.attributes->shadow);
        }
        const double strokeWidth = run.attributes->strokeWidth.value_or(0);
        // A stroke width without a stroke colour has no effect, and the glyphs are filled as
        // usual.
        if (strokeWidth != 0 && run.attributes->strokeColor) {
            // Positive widths outline only, negative ones fill and outline;
            // the width is a percentage of the point size.
            const QPainterPath path = glyphPath(run, glyphOrigin);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            if (strokeWidth < 0)
                painter.fillPath(path, foreground);
            // With a width of -3 at 20 points the outline is 0.6 wide. It is drawn after the fill,
            // so it stays visible on top.
            painter.strokePath(path, QPen(run.attributes->strokeColor->toQColor(),
                                          std::abs(strokeWidth) * run.font.pointSize() / 100));
            painter.restore();
        } else {
            drawGlyphs(painter, run, glyphOrigin, foreground);
        }
        const RTDecorationMetrics decoration = rtDecorationMetrics(run.font);
        // A style of 0 that was set means no line. The line's colour falls back to the text's
        // foreground, which is black when unset.
        if (run.attributes->underlineStyle && *run.attributes->underlineStyle > 0)
            drawDecoration(painter, x, run.width, glyphOrigin.y() + decoration.underlineOffset,
                           decoration.underlineThickness, *run.attributes->underlineStyle,
                           colorOr(run.attributes->underlineColor, foreground));
        // Drawn last, so the strikethrough lies over the glyphs.
        if (run.attributes->strikethroughStyle && *run.attributes->strikethroughStyle > 0)
            drawDecoration(painter, x, run.width, glyphOrigin.y() + decoration.strikeoutOffset,
                           decoration.strikeoutThickness, *run.attributes->strikethroughStyle,
                           colorOr(run.attributes->strikethroughColor, foreground));
    }
}
