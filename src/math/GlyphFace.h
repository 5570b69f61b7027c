#pragma once
// The glyph layer under the math engine and the text line: a font face made
// from font bytes (metrics in design units, glyph names, character mapping,
// shaping) and the face at a point size (metrics in points, drawing).
//
// Geometry is y-up with the origin on the baseline at the glyph's origin, as
// the display tree uses it. Conversion to Qt's y-down happens only when
// glyphs are drawn (GlyphFont::drawGlyphs).
//
// Main thread only: the caches are not locked.
#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <map>
#include <memory>
#include <vector>

struct hb_face_t;
struct hb_font_t;
class QPainter;

// A rectangle in y-up coordinates: (x, y) is the lower left corner.
struct GlyphBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double right() const { return x + width; }
    double bottom() const { return y; }
    double top() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    GlyphBounds united(const GlyphBounds &other) const;
    GlyphBounds translated(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    bool operator==(const GlyphBounds &) const = default;
};

// Whether every UTF-16 code unit of `text` is a grapheme of its own: true
// only for texts made of code units that never join a neighbour (ASCII
// without carriage return, Latin, Greek, letterlike symbols, arrows and the
// mathematical operator blocks). Lets the common formula text skip the
// general grapheme segmentation; a false answer means "ask the segmenter".
bool everyCodeUnitIsGrapheme(QStringView text);

// One glyph of a shaped text, in design units. `cluster` is the UTF-16 index
// of the first character the glyph stands for.
struct ShapedGlyph {
    quint16 glyph = 0;
    int cluster = 0;
    int xAdvance = 0;
    int xOffset = 0;
    int yOffset = 0;
};
using ShapedText = std::vector<ShapedGlyph>;

class GlyphFace {
public:
    ~GlyphFace();
    GlyphFace(const GlyphFace &) = delete;
    GlyphFace &operator=(const GlyphFace &) = delete;

    // A face from the bytes of an OpenType or TrueType file; null when the
    // bytes hold no usable font (then `error` tells why).
    static std::shared_ptr<GlyphFace> fromData(const QByteArray &bytes, QString *error = nullptr);
    // A face over the tables of a font Qt found (fallback for characters
    // the bundled fonts lack).
    static std::shared_ptr<GlyphFace> fromRawFont(const QRawFont &font);

    // DejaVu Sans from the resources, loaded once; null when missing.
    static std::shared_ptr<GlyphFace> fallbackFace();
    // A face from Qt's font matching that has `character`; null when none.
    static std::shared_ptr<GlyphFace> systemFaceForCharacter(char32_t character);

    unsigned unitsPerEm() const { return m_unitsPerEm; }
    int glyphCount() const { return m_glyphCount; }
    // Typographic ascender and descender (descender positive below), design units.
    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; }

    // The glyph's name as the font gives it; empty when it has none.
    QString glyphName(quint16 glyph) const;
    // The glyph the font names so; 0 when no glyph has that name.
    quint16 glyphWithName(const QString &name) const;
    // The nominal glyph of a character; 0 when the font has none.
    quint16 glyphForCharacter(char32_t character) const;
    // The first glyph of the composed character sequence (grapheme) that
    // holds UTF-16 index `index` of `text`; 0 when missing or out of range.
    quint16 glyphForComposedCharacterAt(const QString &text, qsizetype index) const;

    // Horizontal advance and ink bounds, design units (bounds y-up, cached).
    int advance(quint16 glyph) const;
    GlyphBounds inkBounds(quint16 glyph) const;

    // `text` shaped left to right, kerning on, ligatures as asked; cached
    // per text (the result does not depend on the size).
    std::shared_ptr<const ShapedText> shape(const QString &text, bool ligatures = false) const;
    // The same for the characters [from, from + length) of `text`; a single
    // code unit is looked up without making a string of it.
    std::shared_ptr<const ShapedText> shape(const QString &text, qsizetype from, qsizetype length,
                                            bool ligatures = false) const;

    // The same shaped text as `shape(text, from, length)`, taken from the
    // cache when it is there, else shaped without keeping it: for a text
    // measured once (the label of a node out of view) that the cache would
    // only churn. The reference holds until the next call on this thread.
    const ShapedText &shapeUnkept(const QString &text, qsizetype from, qsizetype length, bool ligatures = false) const;

    // The font for drawing at `pixelSize` (1 point = 1 logical pixel),
    // made on first use and cached per size.
    QRawFont rawFont(double pixelSize) const;

    hb_font_t *hbFont() const { return m_font; }
    hb_face_t *hbFace() const { return m_face; }

private:
    GlyphFace() = default;
    bool init(hb_face_t *face, QString *error);
    // Shapes `text` with HarfBuzz into `out` (emptied first).
    void shapeInto(QStringView text, bool ligatures, ShapedText &out) const;

    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    QByteArray m_bytes;
    QRawFont m_sourceRawFont;
    unsigned m_unitsPerEm = 0;
    int m_glyphCount = 0;
    int m_ascender = 0;
    int m_descender = 0;
    mutable QHash<QString, quint16> m_glyphByName;
    mutable bool m_namesRead = false;
    // Ink bounds by glyph, filled on first use of each glyph.
    mutable std::vector<GlyphBounds> m_bounds;
    mutable std::vector<bool> m_boundsKnown;
    // Nominal glyphs of the characters below kCharacterCacheEnd; kUnknownGlyph
    // until first asked.
    static constexpr char32_t kCharacterCacheEnd = 0x3000;
    static constexpr quint32 kUnknownGlyph = 0xFFFFFFFFu;
    mutable std::vector<quint32> m_glyphByCharacter;
    mutable QHash<QString, std::shared_ptr<const ShapedText>> m_shapes[2];
    mutable QHash<char16_t, std::shared_ptr<const ShapedText>> m_unitShapes[2];
    mutable QRawFont m_baseRawFont;
    mutable std::map<double, QRawFont> m_rawFonts;
};

// A face at a size in points. Cheap to copy: copies share the face.
class GlyphFont {
public:
    GlyphFont() = default;
    GlyphFont(std::shared_ptr<GlyphFace> face, double pointSize);

    bool isValid() const { return m_face != nullptr; }
    const std::shared_ptr<GlyphFace> &face() const { return m_face; }
    double pointSize() const { return m_pointSize; }
    unsigned unitsPerEm() const { return m_face ? m_face->unitsPerEm() : 0; }

    // A length in design units at this size: value × size ÷ units per em.
    double toPoints(double designUnits) const;

    double advance(quint16 glyph) const;
    GlyphBounds bounds(quint16 glyph) const;
    double ascent() const;
    double descent() const;

    quint16 glyphForComposedCharacterAt(const QString &text, qsizetype index) const;

    // Draws glyphs at points given in the painter's y-up coordinates; each
    // glyph stands upright. Glyphs take the painter's pen colour.
    void drawGlyphs(QPainter &painter, const quint16 *glyphs, const QPointF *positions, qsizetype count) const;
    void drawGlyph(QPainter &painter, quint16 glyph, QPointF position) const { drawGlyphs(painter, &glyph, &position, 1); }

    bool operator==(const GlyphFont &other) const { return m_face == other.m_face && m_pointSize == other.m_pointSize; }

private:
    std::shared_ptr<GlyphFace> m_face;
    double m_pointSize = 0;
};
