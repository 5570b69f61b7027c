/*
 * Resolves font references to glyph faces and reads their line and decoration metrics through
 * HarfBuzz. Faces are cached by name and line gaps by face address, in static tables without a
 * lock. Metrics are stored in font units where cached and scaled to the font's size on the way
 * out.
 */
#include "richtext/RTFonts.h"

#include <QHash>
#include <QRawFont>

#include <hb-ot.h>
#include <hb.h>

namespace {

QHash<QString, std::shared_ptr<GlyphFace>> &facesByName()
{
    static QHash<QString, std::shared_ptr<GlyphFace>> faces;
    return faces;
}

QHash<const GlyphFace *, int> &lineGaps()
{
    static QHash<const GlyphFace *, int> gaps;
    return gaps;
}

} // namespace

GlyphFont rtGlyphFont(const FontRef &font)
{
    auto &faces = facesByName();
    auto it = faces.constFind(font.name);
    if (it == faces.cend()) {
        QFont qfont = font.toQFont();
        // The face is shared by later sizes of the same name, so this size only serves the first
        // match. A size of 0 or less asks for 12, and 0.5 truncates to 0 and is raised to 1.
        qfont.setPixelSize(std::max(1, int(font.pointSize > 0 ? font.pointSize : 12)));
        const QRawFont raw = QRawFont::fromFont(qfont);
        std::shared_ptr<GlyphFace> face = raw.isValid() ? GlyphFace::fromRawFont(raw) : nullptr;
        if (!face)
            face = GlyphFace::fallbackFace();
        it = faces.insert(font.name, face);
    }
    // A null face is cached as well, so a name that failed is not matched again until the cache is
    // cleared.
    if (!*it)
        return {};
    return GlyphFont(*it, font.pointSize);
}

RTFontMetrics rtFontMetrics(const GlyphFont &font)
{
    if (!font.isValid())
        return {};
    auto &gaps = lineGaps();
    auto it = gaps.constFind(font.face().get());
    if (it == gaps.cend()) {
        hb_font_extents_t extents{};
        hb_font_get_h_extents(font.face()->hbFont(), &extents);
        it = gaps.insert(font.face().get(), extents.line_gap);
    }
    return {font.ascent(), -font.descent(), font.toPoints(*it)};
}

RTFontMetrics rtFontMetrics(const FontRef &font)
{
    return rtFontMetrics(rtGlyphFont(font));
}

FontRef rtDefaultFont()
{
    return FontRef::systemFont(12);
}

void rtClearFontCache()
{
    facesByName().clear();
    // Gaps are keyed by address, which another face could take over once the first is freed, so
    // both tables are cleared together.
    lineGaps().clear();
}

RTDecorationMetrics rtDecorationMetrics(const GlyphFont &font)
{
    RTDecorationMetrics result;
    if (!font.isValid())
        return result;
    hb_font_t *hb = font.face()->hbFont();
    hb_position_t value = 0;
    const double size = font.pointSize();
    // Without the table entry, proportions of the size stand in: at 20 points the underline sits
    // at -2 and the strikeout at 6.
    result.underlineOffset = hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &value)
                                 ? font.toPoints(value)
                                 : -0.1 * size;
    // A thickness of zero would give no proper line, so it counts as missing: 12 points then give
    // 1, and 28 points give 2.
    result.underlineThickness = hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &value) && value > 0
                                    ? font.toPoints(value)
                                    : std::max(1.0, size / 14);
    result.strikeoutOffset = hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &value)
                                 ? font.toPoints(value)
                                 : 0.3 * size;
    result.strikeoutThickness = hb_ot_metrics_get_position(hb, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, &value) && value > 0
                                    ? font.toPoints(value)
                                    : result.underlineThickness;
    return result;
}
