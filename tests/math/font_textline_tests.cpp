// Single-line layout of attributed text: widths, kerns, ink, caret mapping,
// colours, fallback faces and drawing.
#include "math/MTFont.h"
#include "math/MTFontManager.h"
#include "math/TextLine.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace {

GlyphFont mathFont(double size = 20)
{
    return MTFontManager::fontManager()->defaultFont()->copyFontWithSize(size)->ctFont();
}

TextLine lineOf(const QString &text, const GlyphFont &font = mathFont())
{
    TextAttributes attributes;
    attributes.font = font;
    return TextLine(AttributedString(text, attributes));
}

double advanceOf(const GlyphFont &font, const QString &character)
{
    return font.advance(font.glyphForComposedCharacterAt(character, 0));
}

// Rows and columns of pixels darker than mid grey.
QRect inkRect(const QImage &image, QRgb background = qRgb(255, 255, 255))
{
    QRect rect;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background && qGray(image.pixel(x, y)) < 128)
                rect = rect.united(QRect(x, y, 1, 1));
    return rect;
}

TEST(TextLine, WidthIsTheSumOfAdvancesAndKernsWidenIt)
{
    const GlyphFont font = mathFont();
    const TextLine plain = lineOf(QStringLiteral("abc"), font);
    const double a = advanceOf(font, QStringLiteral("a"));
    const double b = advanceOf(font, QStringLiteral("b"));
    const double c = advanceOf(font, QStringLiteral("c"));
    EXPECT_DOUBLE_EQ(plain.width(), a + b + c);
    EXPECT_EQ(plain.offsetForStringIndex(1), a);
    EXPECT_EQ(plain.offsetForStringIndex(3), plain.width());

    TextAttributes attributes;
    attributes.font = font;
    AttributedString kerned(QStringLiteral("abc"), attributes);
    kerned.setKern(0, 1, 4.0);
    const TextLine wide(kerned);
    EXPECT_EQ(wide.width(), plain.width() + 4.0);
    EXPECT_EQ(wide.offsetForStringIndex(1), plain.offsetForStringIndex(1) + 4.0);
    EXPECT_EQ(wide.offsetForStringIndex(2), plain.offsetForStringIndex(2) + 4.0);
    // The kerned character starts a run of its own; "b" is drawn 4.0 further right.
    ASSERT_EQ(wide.glyphRuns().size(), 2);
    EXPECT_EQ(wide.glyphRuns().at(1).positions.at(0).x(), plain.glyphRuns().first().positions.at(1).x() + 4.0);
}

TEST(TextLine, InkBoundsFollowTheGlyphs)
{
    const GlyphFont font = mathFont();
    const GlyphBounds a = lineOf(QStringLiteral("a"), font).inkBounds();
    const GlyphBounds b = lineOf(QStringLiteral("b"), font).inkBounds();
    const GlyphBounds g = lineOf(QStringLiteral("g"), font).inkBounds();
    EXPECT_GT(a.top(), 0.0);
    EXPECT_LT(a.top(), b.top());
    EXPECT_LT(g.bottom(), 0.0);
    EXPECT_EQ(a, font.bounds(font.glyphForComposedCharacterAt(QStringLiteral("a"), 0)));
    // The second glyph's ink is moved by the first one's advance.
    const GlyphBounds ab = lineOf(QStringLiteral("ab"), font).inkBounds();
    EXPECT_DOUBLE_EQ(ab.right(), advanceOf(font, QStringLiteral("a")) + b.right());
    EXPECT_EQ(ab.top(), b.top());
    // Typographic height is the font's, not the ink's.
    EXPECT_EQ(lineOf(QStringLiteral("a"), font).ascent(), lineOf(QStringLiteral("b"), font).ascent());
    // No ink at all.
    EXPECT_TRUE(lineOf(QStringLiteral(" "), font).inkBounds().isEmpty());
    EXPECT_GT(lineOf(QStringLiteral(" "), font).width(), 0.0);
    const TextLine empty = lineOf(QString(), font);
    EXPECT_EQ(empty.width(), 0.0);
    EXPECT_TRUE(empty.inkBounds().isEmpty());
    EXPECT_EQ(empty.stringIndexForPosition(5), 0);
}

TEST(TextLine, PositionsMapToTheNearestCaretBoundary)
{
    // Exact geometry: "a", the two-unit "𝜕", "b" with advances 10, 6 and 20.
    const QString text = QString::fromUcs4(U"a\U0001D715b");
    const TextLine line = TextLine::withAdvances(text, {10, 6, 0, 20}, 8, 2);
    EXPECT_EQ(line.width(), 36.0);
    EXPECT_EQ(line.inkBounds(), (GlyphBounds{0, -2, 36, 10}));
    const struct {
        double x;
        qsizetype index;
    } positions[] = {{-5, 0}, {0, 0}, {4.9, 0}, {5.1, 1}, {12, 1}, {13.1, 3}, {15, 3}, {25.9, 3}, {26.1, 4}, {99, 4}};
    for (const auto &p : positions)
        EXPECT_EQ(line.stringIndexForPosition(p.x), p.index) << "x = " << p.x;
    const struct {
        qsizetype index;
        double x;
    } offsets[] = {{0, 0}, {1, 10}, {2, 10}, {3, 16}, {4, 36}, {9, 36}, {-1, 0}};
    for (const auto &o : offsets)
        EXPECT_EQ(line.offsetForStringIndex(o.index), o.x) << "index " << o.index;

    // The same with the font: the surrogate pair is one caret step.
    const GlyphFont font = mathFont();
    const TextLine real = lineOf(text, font);
    const double x1 = real.offsetForStringIndex(1);
    const double x3 = real.offsetForStringIndex(3);
    EXPECT_GT(x3, x1);
    EXPECT_EQ(real.offsetForStringIndex(2), x1);
    EXPECT_EQ(real.stringIndexForPosition(x1 + (x3 - x1) * 0.4), 1);
    EXPECT_EQ(real.stringIndexForPosition(x1 + (x3 - x1) * 0.6), 3);
    ASSERT_EQ(real.glyphRuns().size(), 1);
    EXPECT_EQ(real.glyphRuns().first().glyphs.size(), 3);
}

TEST(TextLine, MissingCharactersComeFromFallbackFaces)
{
    const GlyphFont font = mathFont();
    // The placeholder of an empty slot: not in the math font, in DejaVu Sans.
    const TextLine placeholder = lineOf(QStringLiteral("▋"), font);
    EXPECT_GT(placeholder.width(), 0.0);
    EXPECT_FALSE(placeholder.inkBounds().isEmpty());
    ASSERT_EQ(placeholder.glyphRuns().size(), 1);
    const TextLine::GlyphRun run = placeholder.glyphRuns().first();
    EXPECT_EQ(run.font.face(), GlyphFace::fallbackFace());
    EXPECT_EQ(run.font.pointSize(), font.pointSize());
    EXPECT_NE(run.glyphs.first(), 0);

    // Mixed: the runs split where the face changes and indices stay exact.
    const TextLine mixed = lineOf(QStringLiteral("x▋y"), font);
    const QList<TextLine::GlyphRun> runs = mixed.glyphRuns();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[1].stringStart, 1);
    EXPECT_EQ(runs[1].stringLength, 1);
    EXPECT_EQ(runs[1].font.face(), GlyphFace::fallbackFace());
    EXPECT_DOUBLE_EQ(mixed.width(), advanceOf(font, QStringLiteral("x")) + placeholder.width() + advanceOf(font, QStringLiteral("y")));

    // Neither bundled face: a face from the system's fonts, when it has one.
    const GlyphFont dejaVu(GlyphFace::fallbackFace(), 20);
    const char32_t partial = U'\U0001D715';
    ASSERT_EQ(dejaVu.face()->glyphForCharacter(partial), 0);
    const auto system = GlyphFace::systemFaceForCharacter(partial);
    if (!system)
        GTEST_SKIP() << "no system font has U+1D715";
    const TextLine fromSystem = lineOf(QString::fromUcs4(&partial, 1), dejaVu);
    ASSERT_EQ(fromSystem.glyphRuns().size(), 1);
    EXPECT_EQ(fromSystem.glyphRuns().first().font.face(), system);
    EXPECT_NE(fromSystem.glyphRuns().first().glyphs.first(), 0);
    EXPECT_GT(fromSystem.width(), 0.0);
}

TEST(TextLine, AttributesSplitAndMergeByRange)
{
    const GlyphFont font = mathFont();
    TextAttributes base;
    base.font = font;
    AttributedString string(QStringLiteral("abcd"), base);
    string.setForegroundColor(1, 2, QColor(Qt::red));
    ASSERT_EQ(string.runs().size(), 3);
    qsizetype start = -1, length = -1;
    EXPECT_EQ(string.attributesAt(2, &start, &length).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 2);
    EXPECT_FALSE(string.attributesAt(3).foregroundColor.has_value());
    string.setForegroundColor(0, 99, std::nullopt); // clipped to the string
    EXPECT_EQ(string.runs().size(), 1);
    string.setKern(-3, 4, 1.5);
    EXPECT_EQ(string.attributesAt(0).kern, 1.5);
    EXPECT_EQ(string.attributesAt(1).kern, 0.0);

    AttributedString joined(QStringLiteral("ab"), base);
    joined.append(AttributedString(QStringLiteral("cd"), base));
    EXPECT_EQ(joined.runs().size(), 1);
    EXPECT_EQ(joined.string(), QStringLiteral("abcd"));
}

TEST(TextLine, LigaturesOnlyWhenAsked)
{
    TextAttributes attributes;
    attributes.font = GlyphFont(GlyphFace::fallbackFace(), 20);
    const AttributedString text(QStringLiteral("fig"), attributes);
    const TextLine plain(text);
    const TextLine joined(text, true);
    EXPECT_EQ(plain.glyphRuns().first().glyphs.size(), 3);
    EXPECT_EQ(joined.glyphRuns().first().glyphs.size(), 2);
    // Inside a ligature the caret steps through it evenly.
    EXPECT_GT(joined.offsetForStringIndex(1), 0.0);
    EXPECT_LT(joined.offsetForStringIndex(1), joined.offsetForStringIndex(2));
}

TEST(TextLine, AdvancesForSizesAreThoseOfTheLine)
{
    const GlyphFont dejaVu(GlyphFace::fallbackFace(), 14);
    struct Case {
        const char *name;
        QString text;
        GlyphFont font;
        double kern;
        bool ligatures;
    };
    const char32_t partial = U'\U0001D715';
    const QList<Case> cases = {
        {"plain with kerning pairs", QStringLiteral("AVA To Wa, yes."), dejaVu, 0, false},
        {"kern widens", QStringLiteral("abc def"), dejaVu, 2.5, false},
        {"a negative kern", QStringLiteral("abc def"), dejaVu, -9, false},
        {"ligatures", QStringLiteral("fig ffi"), dejaVu, 0, true},
        {"fallback faces", QStringLiteral("x▋y≤z"), mathFont(14), 0, false},
        {"combining marks and a surrogate pair", QStringLiteral("e\u0301x ") + QString::fromUcs4(&partial, 1) + "q",
         dejaVu, 0, false},
        {"Chinese", QStringLiteral("中文混排 ok"), dejaVu, 0, false},
        {"only a format character", QStringLiteral("\u200B"), dejaVu, 0, false},
        {"empty", QString(), dejaVu, 0, false},
        {"no font", QStringLiteral("abc"), GlyphFont(), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextAttributes attributes;
        attributes.font = c.font;
        attributes.kern = c.kern;
        // The advances first, while the text's shape is not yet kept.
        const TextAdvances advances = TextLine::advances(c.text, attributes, c.ligatures);
        const TextLine line(AttributedString(c.text, attributes), c.ligatures);
        EXPECT_EQ(advances.width, line.width());
        EXPECT_EQ(advances.length, c.text.size());
        // Every caret boundary, and every index, at the line's offset.
        ASSERT_EQ(advances.boundaries.size(), advances.offsets.size());
        ASSERT_FALSE(advances.boundaries.empty());
        EXPECT_EQ(advances.boundaries.front(), 0);
        EXPECT_EQ(advances.boundaries.back(), c.text.size());
        for (size_t i = 0; i < advances.boundaries.size(); ++i)
            EXPECT_EQ(advances.offsets[i], line.offsetForStringIndex(advances.boundaries[i])) << i;
        for (qsizetype i = -1; i <= c.text.size() + 1; ++i)
            EXPECT_EQ(advances.offsetForStringIndex(i), line.offsetForStringIndex(i)) << i;
        // The stretches in one face are the line's runs of glyphs, the first
        // taken back to the start.
        const QList<TextLine::GlyphRun> runs = line.glyphRuns();
        ASSERT_EQ(advances.spans.size(), size_t(runs.size()));
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const TextAdvances::Span &span = advances.spans[size_t(i)];
            EXPECT_EQ(span.start, i == 0 ? 0 : runs[i].stringStart) << i;
            EXPECT_EQ(span.start + span.length, runs[i].stringStart + runs[i].stringLength) << i;
            EXPECT_EQ(span.font, runs[i].font) << i;
        }
    }
}

TEST(TextLine, DrawsUprightOnItsBaselineAndRecoloursWithoutMeasuring)
{
    const GlyphFont font = mathFont(40);
    const QString text = QStringLiteral("abg▋x");
    TextLine line = lineOf(text, font);
    const QPointF origin(10, 30); // y-up, from the image's bottom
    const int height = 100;
    auto render = [&](const TextLine &l) {
        QImage image(QSize(220, height), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, height);
        painter.scale(1, -1);
        painter.setPen(Qt::black);
        l.draw(painter, origin);
        painter.setPen(QColor(0, 160, 0));
        painter.drawLine(QPointF(0, origin.y()), QPointF(220, origin.y())); // the baseline
        return image;
    };
    const QImage black = render(line);
    black.save(QStringLiteral("textline_black.png"));

    // The ink sits where the computed bounds say, in image (y-down) rows.
    const GlyphBounds ink = line.inkBounds();
    const QRect drawn = inkRect(black);
    EXPECT_NEAR(drawn.top(), height - (origin.y() + ink.top()), 1.5);
    EXPECT_NEAR(drawn.bottom() + 1, height - (origin.y() + ink.bottom()), 1.5);
    EXPECT_NEAR(drawn.left(), origin.x() + ink.left(), 1.5);
    EXPECT_NEAR(drawn.right() + 1, origin.x() + ink.right(), 1.5);

    const double width = line.width();
    line.setForegroundColor(0, line.length(), QColor(Qt::red));
    EXPECT_EQ(line.width(), width);
    EXPECT_EQ(line.inkBounds(), ink);
    const QImage red = render(line);
    red.save(QStringLiteral("textline_red.png"));
    int reds = 0, blacks = 0;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QColor c = red.pixelColor(x, y);
            reds += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            blacks += c.red() < 60 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(reds, 100);
    EXPECT_EQ(blacks, 0);
    // Same ink, give or take the lighter fringe of red.
    const QRect redInk = inkRect(red);
    EXPECT_LE(std::abs(redInk.left() - drawn.left()), 1);
    EXPECT_LE(std::abs(redInk.right() - drawn.right()), 1);
    EXPECT_LE(std::abs(redInk.top() - drawn.top()), 1);
    EXPECT_LE(std::abs(redInk.bottom() - drawn.bottom()), 1);
}

// Plain formula text skips the grapheme segmenter; every code unit taken as
// a grapheme of its own must be one to the segmenter too, next to a letter
// and next to itself.
TEST(TextLine, CodeUnitsTakenAsWholeGraphemesAreSo)
{
    int taken = 0;
    for (char32_t u = 1; u < 0x10000; ++u) {
        const QChar c{char16_t(u)};
        if (!everyCodeUnitIsGrapheme(QString(c)))
            continue;
        ++taken;
        const QString text = QStringLiteral("a") + c + c + QStringLiteral("a");
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype i = 0; i <= text.size(); ++i) {
            finder.setPosition(i);
            ASSERT_TRUE(finder.isAtBoundary()) << "U+" << std::hex << quint32(u) << " at " << i;
        }
    }
    EXPECT_GT(taken, 1000);
    for (const QString &joined : {QStringLiteral("e\u0301"), QStringLiteral("a\r\nb"), QStringLiteral("a\u200Db"),
                                  QString::fromUcs4(U"\U0001D465"), QStringLiteral("x\uFE0F"), QStringLiteral("\u1100\u1161")})
        EXPECT_FALSE(everyCodeUnitIsGrapheme(joined)) << joined.toStdString();
    // The line of such a text has a caret boundary inside the joined character only where the segmenter says.
    const TextLine accented = lineOf(QStringLiteral("e\u0301x"));
    EXPECT_EQ(accented.stringIndexForPosition(accented.offsetForStringIndex(2) - 0.01), 2);
    EXPECT_EQ(accented.offsetForStringIndex(1), accented.offsetForStringIndex(0));
}

// Lines of equal strings share one layout; each input the layout depends on,
// changed after a layout was made and used, gives a layout of its own.
TEST(TextLine, AnyChangedInputIsLaidOutAfresh)
{
    const GlyphFont font = mathFont(20);
    const TextLine first = lineOf(QStringLiteral("x+1"), font);
    ASSERT_GT(first.width(), 0.0);
    EXPECT_EQ(lineOf(QStringLiteral("x+1"), font).width(), first.width());

    TextAttributes attributes;
    attributes.font = font;
    AttributedString kerned(QStringLiteral("x+1"), attributes);
    kerned.setKern(0, 3, 3.0); // runs as before, only the kern differs
    const GlyphFont fallback(GlyphFace::fallbackFace(), 20);
    const struct {
        const char *change;
        TextLine line;
        double width;
    } cases[] = {
        {"size", lineOf(QStringLiteral("x+1"), mathFont(10)), first.width() / 2},
        {"kern", TextLine(kerned), first.width() + 9.0},
        {"text", lineOf(QStringLiteral("x+11"), font), first.width() + advanceOf(font, QStringLiteral("1"))},
        {"face", lineOf(QStringLiteral("x+1"), fallback),
         advanceOf(fallback, QStringLiteral("x")) + advanceOf(fallback, QStringLiteral("+")) +
             advanceOf(fallback, QStringLiteral("1"))},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.line.width(), c.width, 1e-9) << c.change;
    EXPECT_NE(lineOf(QStringLiteral("x+1"), fallback).glyphRuns().first().glyphs, first.glyphRuns().first().glyphs);

    // Ligatures on and off are two layouts of one text.
    TextAttributes plain;
    plain.font = GlyphFont(GlyphFace::fallbackFace(), 20);
    const AttributedString ffi(QStringLiteral("ffi"), plain);
    const qsizetype separate = TextLine(ffi).glyphRuns().first().glyphs.size();
    EXPECT_EQ(separate, 3);
    EXPECT_LT(TextLine(ffi, true).glyphRuns().first().glyphs.size(), separate);
    EXPECT_EQ(TextLine(ffi).glyphRuns().first().glyphs.size(), separate);

    // Colours belong to each line, not to the shared layout.
    TextLine red = lineOf(QStringLiteral("x+1"), font);
    red.setForegroundColor(0, 3, QColor(Qt::red));
    const TextLine other = lineOf(QStringLiteral("x+1"), font);
    EXPECT_EQ(red.attributedString().attributesAt(0).foregroundColor, QColor(Qt::red));
    EXPECT_FALSE(other.attributedString().attributesAt(0).foregroundColor.has_value());
}

} // namespace
