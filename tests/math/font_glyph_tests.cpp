// Glyph faces at fractional sizes: metrics from design units, drawing that
// stays upright and inside the computed ink.
#include "math/GlyphFace.h"
#include "math/MTFont.h"
#include "math/MTFontManager.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <hb.h>

namespace {

constexpr double kScriptSize = 13.99999976158142; // 20 × 0.699999988079071

// Ink of an image in the y-up coordinates of a painter whose origin sits at
// `origin` (device pixels), as (left, bottom, right, top); empty when blank.
std::optional<GlyphBounds> inkOf(const QImage &image, QPoint origin)
{
    int minX = image.width(), maxX = -1, minY = image.height(), maxY = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 64) { // faint antialiasing fringes aside
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0)
        return std::nullopt;
    const double left = minX - origin.x(), right = maxX + 1 - origin.x();
    const double top = origin.y() - minY, bottom = origin.y() - (maxY + 1);
    return GlyphBounds{left, bottom, right - left, top - bottom};
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(GlyphFont, MetricsAreDesignUnitsScaledToTheSize)
{
    for (const char *name : {"latinmodern-math", "texgyretermes-math"}) {
        const auto font = MTFontManager::fontManager()->fontWithName(QString::fromLatin1(name), 20)->copyFontWithSize(kScriptSize);
        const GlyphFont &ct = font->ctFont();
        ASSERT_EQ(ct.pointSize(), kScriptSize);
        hb_font_t *hb = ct.face()->hbFont();
        const double upem = double(hb_face_get_upem(hb_font_get_face(hb)));
        for (const char *glyphName : {"a", "g", "f", "integral", "parenleft.v3", "summation.v1", "uni0300"}) {
            SCOPED_TRACE(std::string(name) + " " + glyphName);
            const quint16 glyph = font->getGlyphWithName(QString::fromLatin1(glyphName));
            ASSERT_NE(glyph, 0);
            hb_glyph_extents_t extents{};
            ASSERT_TRUE(hb_font_get_glyph_extents(hb, glyph, &extents));
            const double scale = kScriptSize / upem;
            EXPECT_NEAR(ct.advance(glyph), hb_font_get_glyph_h_advance(hb, glyph) * scale, 1e-9);
            const GlyphBounds bounds = ct.bounds(glyph);
            EXPECT_NEAR(bounds.left(), extents.x_bearing * scale, 1e-9);
            EXPECT_NEAR(bounds.width, extents.width * scale, 1e-9);
            EXPECT_NEAR(bounds.top(), extents.y_bearing * scale, 1e-9);
            EXPECT_NEAR(bounds.bottom(), (extents.y_bearing + extents.height) * scale, 1e-9);
        }
        // Descenders reach below the baseline, ascenders above it.
        EXPECT_LT(ct.bounds(font->getGlyphWithName(QStringLiteral("g"))).bottom(), 0.0);
        EXPECT_GT(ct.bounds(font->getGlyphWithName(QStringLiteral("f"))).top(), ct.bounds(font->getGlyphWithName(QStringLiteral("a"))).top());
        // A space has an advance and no ink.
        const quint16 space = ct.glyphForComposedCharacterAt(QStringLiteral(" "), 0);
        EXPECT_GT(ct.advance(space), 0.0);
        EXPECT_TRUE(ct.bounds(space).isEmpty());
    }
}

TEST(GlyphFont, DrawnGlyphsStayUprightInsideTheirBounds)
{
    const auto font = MTFontManager::fontManager()->defaultFont()->copyFontWithSize(kScriptSize);
    const GlyphFont &ct = font->ctFont();
    const QPoint origin(20, 60);
    QImage strip = canvas(QSize(400, 90));
    strip.fill(Qt::white);
    QPainter stripPainter(&strip);
    stripPainter.translate(origin.x(), origin.y());
    stripPainter.scale(1, -1);
    double x = 0;
    for (const char *glyphName : {"a", "g", "f", "integral", "parenleft.v3", "summation.v1", "A", "y", "uni0300"}) {
        SCOPED_TRACE(glyphName);
        const quint16 glyph = font->getGlyphWithName(QString::fromLatin1(glyphName));
        QImage image = canvas(QSize(100, 100));
        {
            QPainter painter(&image);
            painter.translate(origin.x(), origin.y());
            painter.scale(1, -1); // y-up, as the display tree draws
            painter.setPen(Qt::black);
            ct.drawGlyph(painter, glyph, QPointF(0, 0));
        }
        const GlyphBounds bounds = ct.bounds(glyph);
        const auto ink = inkOf(image, origin);
        ASSERT_TRUE(ink.has_value());
        EXPECT_GE(ink->left(), bounds.left() - 1);
        EXPECT_LE(ink->right(), bounds.right() + 1);
        EXPECT_GE(ink->bottom(), bounds.bottom() - 1);
        EXPECT_LE(ink->top(), bounds.top() + 1);
        // Upright: the ink fills the bounds, it is not mirrored about the baseline.
        EXPECT_LE(ink->bottom(), bounds.bottom() + 1);
        EXPECT_GE(ink->top(), bounds.top() - 1);

        stripPainter.setPen(Qt::black);
        ct.drawGlyph(stripPainter, glyph, QPointF(x, 0));
        x += ct.advance(glyph) + 8;
    }
    stripPainter.setPen(Qt::red);
    stripPainter.drawLine(QPointF(-10, 0), QPointF(370, 0));
    stripPainter.end();
    strip.scaled(strip.size() * 3).save(QStringLiteral("glyph_strip.png"));
}

TEST(GlyphFace, RejectsBytesThatAreNoFont)
{
    QString error;
    EXPECT_EQ(GlyphFace::fromData({}, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(GlyphFace::fromData(QByteArray(100, '\0'), &error), nullptr);
    EXPECT_EQ(GlyphFace::fromData(QByteArray("OTTO and nothing else"), &error), nullptr);
}

TEST(GlyphFace, ShapingKeepsOneClusterPerCharacter)
{
    const auto face = GlyphFace::fallbackFace();
    ASSERT_NE(face, nullptr);
    // DejaVu Sans has an "fi" ligature: off for formula runs, on when asked.
    const auto plain = face->shape(QStringLiteral("fi"));
    ASSERT_EQ(plain->size(), 2u);
    EXPECT_EQ((*plain)[0].cluster, 0);
    EXPECT_EQ((*plain)[1].cluster, 1);
    EXPECT_EQ(face->shape(QStringLiteral("fi"), true)->size(), 1u);
    EXPECT_EQ(face->shape(QStringLiteral("fi")), plain); // cached
}

// Texts shaped one after another, in several scripts and lengths, come out
// as each shaped alone in a buffer of its own.
TEST(GlyphFace, EachTextShapesAsIfAlone)
{
    const auto face = GlyphFace::fallbackFace();
    ASSERT_NE(face, nullptr);
    const QStringList texts = {
        QStringLiteral("AVA Wa yes"), QStringLiteral("مرحبا بالعالم"), QStringLiteral("ffi fl"),
        QStringLiteral("Ωμέγα e\u0301"), QString(1500, u'W') + QStringLiteral(" To"), QStringLiteral("To AV"),
    };
    for (const bool ligatures : {false, true}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.left(20).toStdString());
            hb_buffer_t *alone = hb_buffer_create();
            hb_buffer_add_utf16(alone, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0,
                                int(text.size()));
            hb_buffer_set_direction(alone, HB_DIRECTION_LTR);
            hb_buffer_guess_segment_properties(alone);
            const unsigned on = ligatures ? 1 : 0;
            const hb_feature_t features[] = {
                {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
                {HB_TAG('l', 'i', 'g', 'a'), on, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
                {HB_TAG('c', 'l', 'i', 'g'), on, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            };
            hb_shape(face->hbFont(), alone, features, 3);
            unsigned count = 0;
            const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(alone, &count);
            const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(alone, nullptr);
            const auto shaped = face->shape(text, ligatures);
            ASSERT_EQ(shaped->size(), size_t(count));
            for (unsigned i = 0; i < count; ++i) {
                EXPECT_EQ((*shaped)[i].glyph, infos[i].codepoint) << i;
                EXPECT_EQ((*shaped)[i].cluster, int(infos[i].cluster)) << i;
                EXPECT_EQ((*shaped)[i].xAdvance, positions[i].x_advance) << i;
                EXPECT_EQ((*shaped)[i].xOffset, positions[i].x_offset) << i;
                EXPECT_EQ((*shaped)[i].yOffset, positions[i].y_offset) << i;
            }
            hb_buffer_destroy(alone);
        }
    }
}

// A text measured without keeping its shape comes out as the kept shape of
// the same characters, before and after that shape is in the cache, for
// whole texts, stretches inside them and single characters.
TEST(GlyphFace, ShapesMeasuredWithoutKeepingAreTheKeptShapes)
{
    const auto face = GlyphFace::fallbackFace();
    ASSERT_NE(face, nullptr);
    const auto same = [](const ShapedText &a, const ShapedText &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].glyph != b[i].glyph || a[i].cluster != b[i].cluster || a[i].xAdvance != b[i].xAdvance ||
                a[i].xOffset != b[i].xOffset || a[i].yOffset != b[i].yOffset)
                return false;
        return true;
    };
    struct Row {
        QString text;
        qsizetype from, length;
    };
    // Texts no other test shapes, so that the first shape of each is made
    // here: kerning pairs, ligatures, marks, Arabic, a stretch that starts
    // or ends between a kerning pair, one character.
    const Row rows[] = {
        {QStringLiteral("unkept AVATAR Tower"), 0, 19},
        {QStringLiteral("unkept office affluent"), 0, 22},
        {QStringLiteral("xx AV To xx"), 3, 5},
        {QStringLiteral("xxAVTAxx"), 3, 3},
        {QStringLiteral("unkept Ωμέγα e\u0301"), 7, 8},
        {QStringLiteral("مرحبا unkept"), 0, 5},
        {QStringLiteral("qV"), 1, 1},
        {QString(), 0, 0},
    };
    for (const bool ligatures : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.text.toStdString() + (ligatures ? " (ligatures)" : ""));
            const ShapedText before = face->shapeUnkept(row.text, row.from, row.length, ligatures);
            const auto kept = face->shape(row.text, row.from, row.length, ligatures);
            EXPECT_TRUE(same(before, *kept));
            EXPECT_TRUE(same(face->shapeUnkept(row.text, row.from, row.length, ligatures), *kept));
        }
    }
}

} // namespace
