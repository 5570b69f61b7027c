/*
 * Reads a font through HarfBuzz and answers in design units: character and name lookups, advances,
 * ink boxes and shaped text. Faces come from font bytes, a Qt raw font, a bundled fallback or a
 * system font match, and each passes through init(), which sets the scale to the units per em.
 * GlyphFont pairs a face with a point size, converts those units to points and draws through Qt
 * with the y axis flipped. Many const methods fill caches without a lock, so one face must not be
 * used by two threads at once.
 */
#include "math/GlyphFace.h"

#include "math/GlyphResources.h"
#include "math/MTDrawing.h"

#include <QFile>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>

// An empty box adds nothing, so its position cannot stretch the result. {0, 0, 2, 3} with {5, -1,
// 1, 1} spans x 0 to 6 and y -1 to 3, which gives {0, -1, 6, 4}.
GlyphBounds GlyphBounds::united(const GlyphBounds &other) const
{
    if (isEmpty())
        return other;
    if (other.isEmpty())
        return *this;
    const double l = std::min(left(), other.left());
    const double b = std::min(bottom(), other.bottom());
    const double r = std::max(right(), other.right());
    const double t = std::max(top(), other.top());
    return {l, b, r - l, t - b};
}

namespace {

// The longest text shaped in the thread's shared buffer.
constexpr qsizetype kSharedBufferLength = 1024;

// Code units without a grapheme-joining role (no extend, joiner, spacing
// mark, prepend, Hangul jamo or regional indicator, and not CR).
bool isStandaloneUnit(char16_t u)
{
    // CR is excluded because CR LF forms a single grapheme.
    if (u < 0x0300)
        return u != u'\r';
    if (u >= 0x0370 && u < 0x0483)
        return true; // Greek and the Cyrillic letters before its combining marks
    // Anything else counts as not standalone, surrogates included. That answer only sends callers
    // to the slower, exact path, so the ranges may be too narrow but never too wide.
    return u >= 0x2100 && u < 0x2C00; // letterlike symbols up to the arrows and operators
}

} // namespace

bool everyCodeUnitIsGrapheme(QStringView text)
{
    // False means "not shown by the quick test": a Chinese text fails although its characters
    // stand alone. An empty text passes.
    for (const QChar c : text) {
        if (!isStandaloneUnit(c.unicode()))
            return false;
    }
    return true;
}

GlyphFace::~GlyphFace()
{
    // Either pointer can be null, since init() may stop before the font is made.
    if (m_font)
        hb_font_destroy(m_font);
    if (m_face)
        hb_face_destroy(m_face);
}

bool GlyphFace::init(hb_face_t *face, QString *error)
{
    // Stored before the checks, so the face is owned from here on and the destructor releases it
    // even when init() fails.
    m_face = face;
    m_glyphCount = int(hb_face_get_glyph_count(face));
    m_unitsPerEm = hb_face_get_upem(face);
    // HarfBuzz hands back an empty face rather than null for data it cannot read, so the glyph
    // count is what reveals bad data.
    if (m_glyphCount <= 0 || m_unitsPerEm == 0) {
        if (error)
            *error = QStringLiteral("no glyphs in the font data");
        return false;
    }
    m_font = hb_font_create(face);
    // With the scale equal to the units per em, HarfBuzz reports plain design units: at 2048 per
    // em, a glyph half an em wide has an advance of 1024.
    hb_font_set_scale(m_font, int(m_unitsPerEm), int(m_unitsPerEm));
    hb_font_extents_t extents{};
    if (hb_font_get_h_extents(m_font, &extents)) {
        m_ascender = extents.ascender;
        // HarfBuzz gives the descender as negative below the baseline; it is kept as a positive
        // depth, so -483 becomes 483.
        m_descender = -extents.descender;
    }
    return true;
}

std::shared_ptr<GlyphFace> GlyphFace::fromData(const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty font data");
        return nullptr;
    }
    std::shared_ptr<GlyphFace> result(new GlyphFace);
    // Kept in the face before the blob is made, because the blob only points at this buffer;
    // m_bytes must not change while the face lives.
    result->m_bytes = bytes;
    // The blob refers to the bytes the face keeps alive.
    hb_blob_t *blob = hb_blob_create(result->m_bytes.constData(), unsigned(result->m_bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    // Drops only this function's reference; the face holds its own.
    hb_blob_destroy(blob);
    if (!result->init(face, error))
        return nullptr;
    return result;
}

namespace {

hb_blob_t *referenceRawFontTable(hb_face_t *, hb_tag_t tag, void *userData)
{
    // Tag 0 asks for the whole font file, which a raw font cannot supply table by table.
    if (tag == 0)
        return nullptr;
    const auto *font = static_cast<const QRawFont *>(userData);
    // A tag packs four characters with the first in the highest byte: 0x636D6170 unpacks to
    // "cmap". The final zero ends the string.
    const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    // On the heap because the blob points into it; the blob's destroy callback deletes it.
    auto *table = new QByteArray(font->fontTable(name));
    if (table->isEmpty()) {
        // No blob takes this array over, so it is freed here.
        delete table;
        return nullptr;
    }
    return hb_blob_create(table->constData(), unsigned(table->size()), HB_MEMORY_MODE_READONLY, table,
                          [](void *data) { delete static_cast<QByteArray *>(data); });
}

} // namespace

std::shared_ptr<GlyphFace> GlyphFace::fromRawFont(const QRawFont &font)
{
    if (!font.isValid())
        return nullptr;
    std::shared_ptr<GlyphFace> result(new GlyphFace);
    // rawFont() starts from this copy, as such a face has no bytes.
    result->m_sourceRawFont = font;
    // HarfBuzz gets a separate copy to read tables from, deleted together with the face.
    hb_face_t *face = hb_face_create_for_tables(referenceRawFontTable, new QRawFont(font),
                                                [](void *data) { delete static_cast<QRawFont *>(data); });
    if (!result->init(face, nullptr))
        return nullptr;
    return result;
}

std::shared_ptr<GlyphFace> GlyphFace::fallbackFace()
{
    static bool tried = false;
    static std::shared_ptr<GlyphFace> face;
    if (!tried) {
        // Set before the attempt, so a file that cannot be opened is not tried again and later
        // calls return null.
        tried = true;
        QFile file(GlyphResources::pathForResource(QStringLiteral("DejaVuSans"), QStringLiteral("ttf")));
        if (file.open(QIODevice::ReadOnly))
            face = fromData(file.readAll());
    }
    return face;
}

std::shared_ptr<GlyphFace> GlyphFace::systemFaceForCharacter(char32_t character)
{
    static QHash<char32_t, std::shared_ptr<GlyphFace>> byCharacter;
    static QHash<QString, std::shared_ptr<GlyphFace>> byFont;
    // Misses are stored as null faces, so a character without a font is laid out only once.
    const auto known = byCharacter.constFind(character);
    if (known != byCharacter.cend())
        return *known;

    // Font matching needs the GUI application's font database.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    // The early return above stores nothing, so a character asked for before the application
    // exists can still be found later.
    std::shared_ptr<GlyphFace> result;
    // Qt's layout does the font matching: the character is laid out alone, and the font of its run
    // is the answer.
    QTextLayout layout(QString::fromUcs4(&character, 1));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Glyph 0 is the missing-glyph shape, so a run that starts with it means no font was found.
    if (!runs.isEmpty() && !runs.first().glyphIndexes().isEmpty() && runs.first().glyphIndexes().first() != 0) {
        const QRawFont raw = runs.first().rawFont();
        // Characters matched to the same family and style share one face; the newline keeps the
        // two names from running together.
        const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName();
        result = byFont.value(key);
        if (!result) {
            result = fromRawFont(raw);
            // A new face is kept only if its own lookup finds the character; otherwise the miss is
            // recorded for the character and not for the font.
            if (result && result->glyphForCharacter(character) != 0)
                byFont.insert(key, result);
            else
                result.reset();
        }
    }
    byCharacter.insert(character, result);
    return result;
}

QString GlyphFace::glyphName(quint16 glyph) const
{
    // HarfBuzz cuts a longer name to fit the buffer. A glyph out of range or without a name gives
    // an empty string.
    char name[256];
    if (!m_font || glyph >= m_glyphCount || !hb_font_get_glyph_name(m_font, glyph, name, sizeof name) || !name[0])
        return {};
    return QString::fromUtf8(name);
}

quint16 GlyphFace::glyphWithName(const QString &name) const
{
    if (!m_font || name.isEmpty())
        return 0;
    const auto cached = m_glyphByName.constFind(name);
    if (cached != m_glyphByName.cend())
        return *cached;
    const QByteArray utf8 = name.toUtf8();
    hb_codepoint_t glyph = 0;
    // Glyph numbers are 16 bits wide in this class, so a larger one counts as not found, like an
    // unknown name.
    if (!hb_font_get_glyph_from_name(m_font, utf8.constData(), int(utf8.size()), &glyph) || glyph > 0xFFFF)
        glyph = 0;
    // Misses are cached as 0 too.
    m_glyphByName.insert(name, quint16(glyph));
    return quint16(glyph);
}

quint16 GlyphFace::glyphForCharacter(char32_t character) const
{
    // The table is allocated on first use. kUnknownGlyph marks a character not asked for yet,
    // whereas 0 is a known miss, so neither outcome is looked up twice.
    if (character < kCharacterCacheEnd) {
        if (m_glyphByCharacter.empty())
            m_glyphByCharacter.assign(kCharacterCacheEnd, kUnknownGlyph);
        quint32 &cached = m_glyphByCharacter[character];
        if (cached == kUnknownGlyph) {
            hb_codepoint_t glyph = 0;
            cached = (!m_font || !hb_font_get_nominal_glyph(m_font, character, &glyph) || glyph > 0xFFFF) ? 0 : glyph;
        }
        return quint16(cached);
    }
    // Characters past the table are looked up afresh on each call.
    hb_codepoint_t glyph = 0;
    if (!m_font || !hb_font_get_nominal_glyph(m_font, character, &glyph) || glyph > 0xFFFF)
        return 0;
    return quint16(glyph);
}

quint16 GlyphFace::glyphForComposedCharacterAt(const QString &text, qsizetype index) const
{
    if (index < 0 || index >= text.size())
        return 0;
    // When this unit and the one before it are both standalone, a grapheme starts here, and the
    // costly boundary search is not needed.
    if (isStandaloneUnit(text.at(index).unicode()) &&
        (index == 0 || isStandaloneUnit(text.at(index - 1).unicode())))
        return glyphForCharacter(text.at(index).unicode());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    qsizetype start = index;
    // An index inside a grapheme moves back to its start: for "e" followed by U+0301, index 1
    // becomes 0 and the glyph of "e" is returned. The marks themselves are ignored.
    if (!finder.isAtBoundary()) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous >= 0)
            start = previous;
    }
    char32_t character = text.at(start).unicode();
    // A pair is joined into one character, D83D DE00 into 1F600; half a pair gives glyph 0.
    if (QChar::isHighSurrogate(character) && start + 1 < text.size() && text.at(start + 1).isLowSurrogate())
        character = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
    else if (QChar::isSurrogate(character))
        return 0;
    return glyphForCharacter(character);
}

int GlyphFace::advance(quint16 glyph) const
{
    return m_font ? hb_font_get_glyph_h_advance(m_font, glyph) : 0;
}

GlyphBounds GlyphFace::inkBounds(quint16 glyph) const
{
    // Both arrays grow together, straight to the glyph count, so normally once. A glyph past the
    // count still gets a slot.
    if (m_boundsKnown.size() <= glyph) {
        const size_t size = std::max<size_t>(size_t(glyph) + 1, size_t(std::max(m_glyphCount, 0)));
        m_bounds.resize(size);
        m_boundsKnown.resize(size, false);
    }
    if (m_boundsKnown[glyph])
        return m_bounds[glyph];
    // Stays empty when HarfBuzz has no extents, and that result is cached as well.
    GlyphBounds bounds;
    hb_glyph_extents_t extents{};
    if (m_font && hb_font_get_glyph_extents(m_font, glyph, &extents)) {
        // HarfBuzz: y_bearing is the top, height runs downwards (negative).
        const double top = extents.y_bearing;
        const double bottom = double(extents.y_bearing) + extents.height;
        // A negative width is turned around: bearing 100 and width -40 give left 60 and width 40.
        const double left = std::min<double>(extents.x_bearing, double(extents.x_bearing) + extents.width);
        // A y_bearing of 700 with height -720 gives bottom -20 and height 720.
        bounds = {left, std::min(top, bottom), std::abs(double(extents.width)), std::abs(top - bottom)};
    }
    m_bounds[glyph] = bounds;
    m_boundsKnown[glyph] = true;
    return bounds;
}

void GlyphFace::shapeInto(QStringView text, bool ligatures, ShapedText &out) const
{
    // Cleared first, so a missing font or empty text leaves no old glyphs behind.
    out.clear();
    if (!m_font || text.isEmpty())
        return;
    // Short texts share one buffer per thread, emptied for each; a long
    // one takes its own, so that the shared one stays small.
    static thread_local const std::unique_ptr<hb_buffer_t, void (*)(hb_buffer_t *)> held(hb_buffer_create(),
                                                                                            hb_buffer_destroy);
    const bool shared = text.size() <= kSharedBufferLength;
    hb_buffer_t *buffer = shared ? held.get() : hb_buffer_create();
    // Also resets the direction, script and language left from the previous text.
    if (shared)
        hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0,
                        int(text.size()));
    // Set before the guess, which fills in only what is unset: script and language come from the
    // text, but the run stays left to right.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    const unsigned on = ligatures ? 1 : 0;
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), on, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), on, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(m_font, buffer, features, 3);
    // Both arrays belong to the buffer, so they are copied out before it is destroyed.
    unsigned count = 0;
    const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // The cluster is the UTF-16 index in `text` where the glyph's characters begin: an "fi"
        // ligature at the start has cluster 0, and the next glyph has 2.
        out.push_back({quint16(infos[i].codepoint), int(infos[i].cluster), positions[i].x_advance,
                       positions[i].x_offset, positions[i].y_offset});
    }
    if (!shared)
        hb_buffer_destroy(buffer);
}

std::shared_ptr<const ShapedText> GlyphFace::shape(const QString &text, bool ligatures) const
{
    // Ligatures change the glyphs, so each setting has its own cache.
    auto &cache = m_shapes[ligatures ? 1 : 0];
    const auto cached = cache.constFind(text);
    if (cached != cache.cend())
        return *cached;

    // Label texts change with every edit: keep the cache from growing without end.
    if (cache.size() >= 4096)
        cache.clear();
    // Handed out as a shared pointer, so a later clearing of the cache leaves shapes still held by
    // callers intact.
    auto result = std::make_shared<ShapedText>();
    shapeInto(text, ligatures, *result);
    cache.insert(text, result);
    return result;
}

std::shared_ptr<const ShapedText> GlyphFace::shape(const QString &text, qsizetype from, qsizetype length,
                                                   bool ligatures) const
{
    if (length != 1)
        return shape(text.mid(from, length), ligatures);
    // One code unit: at most 65,536 entries, so this cache is never cleared.
    auto &cache = m_unitShapes[ligatures ? 1 : 0];
    // `from` must be a valid index here, as at() does not accept one outside the text.
    const char16_t unit = text.at(from).unicode();
    const auto cached = cache.constFind(unit);
    if (cached != cache.cend())
        return *cached;
    // This also enters the string cache; when that one is cleared, the unit cache keeps the shape
    // alive.
    auto result = shape(QString(QChar(unit)), ligatures);
    cache.insert(unit, result);
    return result;
}

const ShapedText &GlyphFace::shapeUnkept(const QString &text, qsizetype from, qsizetype length, bool ligatures) const
{
    if (length == 1)
        return *shape(text, from, length, ligatures); // kept for good in the unit cache
    // (The whole text as the key is the text itself, not a copy.)
    if (const auto &cache = m_shapes[ligatures ? 1 : 0]; !cache.isEmpty()) {
        const auto cached = cache.constFind(from == 0 && length == text.size() ? text : text.mid(from, length));
        // The reference lasts only as long as the cache keeps the entry, so a later shape() call
        // may end it.
        if (cached != cache.cend())
            return **cached;
    }
    // One result per thread, shared by all faces: the next call that lands here overwrites it, so
    // a caller has to copy what it wants to keep.
    static thread_local ShapedText scratch;
    shapeInto(QStringView(text).mid(from, length), ligatures, scratch);
    return scratch;
}

QRawFont GlyphFace::rawFont(double pixelSize) const
{
    // Keyed by the exact size; sizes that differ in the last digit get separate entries.
    const auto found = m_rawFonts.find(pixelSize);
    if (found != m_rawFonts.end())
        return found->second;
    // The font data is loaded once, at the first size asked for; other sizes are copies of that
    // font with a new pixel size.
    if (!m_baseRawFont.isValid()) {
        if (!m_bytes.isEmpty())
            m_baseRawFont = QRawFont(m_bytes, pixelSize, QFont::PreferNoHinting);
        else
            m_baseRawFont = m_sourceRawFont;
    }
    QRawFont font = m_baseRawFont;
    font.setPixelSize(pixelSize);
    m_rawFonts.emplace(pixelSize, font);
    return font;
}

GlyphFont::GlyphFont(std::shared_ptr<GlyphFace> face, double pointSize)
    : m_face(std::move(face)), m_pointSize(pointSize)
{
}

// 512 units at 20 points with 2048 units per em give 512 * 20 / 2048 = 5 points. A font without a
// face measures 0 throughout.
double GlyphFont::toPoints(double designUnits) const
{
    if (!m_face)
        return 0;
    return designUnits * m_pointSize / double(m_face->unitsPerEm());
}

double GlyphFont::advance(quint16 glyph) const
{
    return m_face ? toPoints(m_face->advance(glyph)) : 0;
}

GlyphBounds GlyphFont::bounds(quint16 glyph) const
{
    if (!m_face)
        return {};
    // All four values scale by the same factor, so an empty box stays empty.
    const GlyphBounds units = m_face->inkBounds(glyph);
    return {toPoints(units.x), toPoints(units.y), toPoints(units.width), toPoints(units.height)};
}

double GlyphFont::ascent() const
{
    return m_face ? toPoints(m_face->ascender()) : 0;
}

double GlyphFont::descent() const
{
    return m_face ? toPoints(m_face->descender()) : 0;
}

quint16 GlyphFont::glyphForComposedCharacterAt(const QString &text, qsizetype index) const
{
    return m_face ? m_face->glyphForComposedCharacterAt(text, index) : 0;
}

void GlyphFont::drawGlyphs(QPainter &painter, const quint16 *glyphs, const QPointF *positions, qsizetype count) const
{
    if (!m_face || count <= 0 || m_pointSize <= 0)
        return;
    // When this call takes the glyphs, nothing is painted here.
    if (MTDrawing::takeGlyphs(painter, *this, glyphs, positions, count))
        return;
    QList<quint32> indexes;
    QList<QPointF> points;
    indexes.reserve(count);
    points.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        indexes.append(glyphs[i]);
        // Flipped below: y-up positions become y-down ones.
        points.append(QPointF(positions[i].x(), -positions[i].y()));
    }
    QGlyphRun run;
    // The point size is used as the pixel size, so one painter unit equals one point.
    run.setRawFont(m_face->rawFont(m_pointSize));
    run.setGlyphIndexes(indexes);
    run.setPositions(points);
    painter.save();
    // Turns the y-up painter into the y-down space Qt draws glyphs in, so they stand upright. A
    // glyph at (10, 4) was stored as (10, -4), and the flip brings it back to (10, 4).
    painter.scale(1, -1);
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
}
