#pragma once
// Fonts of the rich-text engine: a FontRef resolves once per name to a glyph
// face (through Qt's font matching) and is used at its point size, 1 point =
// 1 pixel. Metrics follow the platform: the descender is negative.
//
// Main thread only, like the glyph layer.
#include "math/GlyphFace.h"
#include "platform/FontRef.h"

struct RTFontMetrics {
    double ascender = 0;
    double descender = 0; // negative below the baseline
    double leading = 0;   // the font's line gap
};

// The face for the font's name, at the font's size; invalid when Qt finds
// no font for the name.
GlyphFont rtGlyphFont(const FontRef &font);
RTFontMetrics rtFontMetrics(const GlyphFont &font);
RTFontMetrics rtFontMetrics(const FontRef &font);
// The font a run without a font attribute is set in: the system font, 12 pt.
FontRef rtDefaultFont();
// Forgets every resolved face (tests that change the font registry).
void rtClearFontCache();

// Where underlines and strikethroughs go, relative to the baseline (y-up).
struct RTDecorationMetrics {
    double underlineOffset = 0; // negative below the baseline
    double underlineThickness = 1;
    double strikeoutOffset = 0;
    double strikeoutThickness = 1;
};
RTDecorationMetrics rtDecorationMetrics(const GlyphFont &font);
