// Fonts, their copies and the process-wide font manager; loading failures.
#include "math/GlyphResources.h"
#include "math/MTFont.h"
#include "math/MTFontException.h"
#include "math/MTFontManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The default font, the map entry and a request for exactly size 20 must be one object, so
// pointers are compared and not just name and size.
TEST(FontManager, DefaultFontIsLatinModernAt20AndCached)
{
    MTFontManager *manager = MTFontManager::fontManager();
    EXPECT_EQ(manager, MTFontManager::fontManager());
    const auto first = manager->defaultFont();
    const auto second = manager->defaultFont();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->fontSize(), 20.0);
    EXPECT_EQ(first->name(), QStringLiteral("latinmodern-math"));
    EXPECT_EQ(manager->nameToFontMap().value(QStringLiteral("latinmodern-math")).get(), first.get());
    EXPECT_EQ(manager->latinModernFontWithSize(20).get(), first.get());
}

TEST(FontManager, OtherSizesGiveNewCopiesEveryTime)
{
    MTFontManager *manager = MTFontManager::fontManager();
    const auto cached = manager->defaultFont();
    // Two requests for the same size give two objects: this call keeps no copies by size, unlike
    // scaledCopy on a font.
    const auto a = manager->latinModernFontWithSize(13.99999976158142);
    const auto b = manager->latinModernFontWithSize(13.99999976158142);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), cached.get());
    EXPECT_EQ(a->fontSize(), 13.99999976158142);
    EXPECT_EQ(b->fontSize(), a->fontSize());
    // Exact equality decides: a size a hair away from 20 is a copy too.
    EXPECT_NE(manager->latinModernFontWithSize(20.000000000000004).get(), cached.get());
    // Making copies must neither resize nor replace the cached font.
    EXPECT_EQ(manager->defaultFont()->fontSize(), 20.0);
    EXPECT_EQ(manager->defaultFont().get(), cached.get());
}

TEST(Font, CopiesShareTheFaceAndDataAndStartAtScaleOne)
{
    const auto font = MTFont::initFontWithName(QStringLiteral("texgyretermes-math"), 20);
    EXPECT_EQ(font->fontScale(), 1.0);
    // Set before the copy is made, to show that the copy starts at 1.0 and does not inherit 0.7.
    font->setFontScale(0.7);
    auto copy = font->copyFontWithSize(14);
    EXPECT_EQ(copy->fontScale(), 1.0);
    EXPECT_EQ(font->fontScale(), 0.7);
    EXPECT_EQ(copy->fontSize(), 14.0);
    EXPECT_EQ(copy->defaultCGFont(), font->defaultCGFont());
    EXPECT_TRUE(copy->rawMathTable().isSharedWith(font->rawMathTable()));
    // The face and the raw table are shared, but the math table is not: it points back to its font
    // and scales by that font's size, so each font needs its own.
    EXPECT_NE(copy->mathTable(), font->mathTable());
    EXPECT_EQ(copy->mathTable()->font(), copy.get());
    EXPECT_EQ(copy->mathTable()->fontSize(), 14.0);
    // Metrics grow linearly with the size, so dividing by 14 and by 20 must give the same number.
    EXPECT_EQ(copy->mathTable()->axisHeight() / 14, font->mathTable()->axisHeight() / 20);

    // Destroying the copy leaves the source whole.
    const quint16 paren = font->getGlyphWithName(QStringLiteral("parenleft"));
    const QList<quint16> variants = font->mathTable()->getVerticalVariantsForGlyph(paren);
    const double advance = font->ctFont().advance(paren);
    // The values above were read while the copy lived. Its end must not take the shared face or
    // table data with it.
    copy.reset();
    EXPECT_EQ(font->getGlyphName(paren), QStringLiteral("parenleft"));
    EXPECT_EQ(font->mathTable()->getVerticalVariantsForGlyph(paren), variants);
    EXPECT_EQ(font->ctFont().advance(paren), advance);
    EXPECT_GT(advance, 0.0);
}

// A style's font is made once per size and shared, and follows every setter
// of the font it came from that was called after the copy was used.
TEST(Font, ScaledCopiesFollowTheirFont)
{
    const auto font = MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 20);
    const auto script = font->scaledCopy(14);
    // The same pointer twice: the copy is kept by the font, unlike the result of copyFontWithSize.
    EXPECT_EQ(font->scaledCopy(14), script);
    EXPECT_EQ(script->fontSize(), 14.0);
    // The scale is the font's own scale times the size ratio, here 1 × 14 / 20.
    EXPECT_DOUBLE_EQ(script->fontScale(), 0.7);
    EXPECT_EQ(script->mathTable()->axisHeight() / 14, font->mathTable()->axisHeight() / 20);

    font->setFontScale(2);
    // A setter makes the kept copy stale, so the next request builds a new one with 2 × 14 / 20 =
    // 1.4. The old copy is still held here and keeps 0.7.
    const auto scaled = font->scaledCopy(14);
    EXPECT_NE(scaled, script);
    EXPECT_DOUBLE_EQ(scaled->fontScale(), 1.4);
    EXPECT_DOUBLE_EQ(script->fontScale(), 0.7);

    // The ratio uses the new point size, so the scale becomes 2 × 14 / 40 = 0.7.
    font->setCtFont(GlyphFont(font->defaultCGFont(), 40));
    EXPECT_DOUBLE_EQ(font->scaledCopy(14)->fontScale(), 2 * 14.0 / 40);

    const auto other = MTFont::initFontWithName(QStringLiteral("texgyretermes-math"), 40);
    // Size 14 was requested just before each of these two setters, so a copy kept past the setter
    // would show the old face or table.
    font->setDefaultCGFont(other->defaultCGFont());
    EXPECT_EQ(font->scaledCopy(14)->defaultCGFont(), other->defaultCGFont());
    font->setRawMathTable(other->rawMathTable());
    EXPECT_TRUE(font->scaledCopy(14)->rawMathTable().isSharedWith(other->rawMathTable()));
}

TEST(Font, ResourcesAreReadOncePerName)
{
    const auto a = MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 20);
    const auto b = MTFont::initFontWithName(QStringLiteral("latinmodern-math"), 12);
    EXPECT_NE(a.get(), b.get());
    // Two fonts of different sizes, yet one face and one raw table behind the name.
    EXPECT_EQ(a->defaultCGFont(), b->defaultCGFont());
    EXPECT_TRUE(a->rawMathTable().isSharedWith(b->rawMathTable()));
    EXPECT_EQ(b->fontSize(), 12.0);
    EXPECT_FALSE(MTFont::fontBundle().isEmpty());
}

TEST(Font, GlyphNamesRoundTripForEveryGlyph)
{
    for (const char *name : {"latinmodern-math", "texgyretermes-math"}) {
        const auto font = MTFont::initFontWithName(QString::fromLatin1(name), 20);
        const int count = font->defaultCGFont()->glyphCount();
        // Keeps the loop below from passing on an empty or nearly empty font.
        ASSERT_GT(count, 1000);
        for (int g = 0; g < count; ++g) {
            const QString glyphName = font->getGlyphName(quint16(g));
            // ASSERT stops at the first bad glyph instead of reporting thousands. The round trip
            // also needs names to be unique within a font: if two glyphs shared one, one of them
            // would come back with the wrong number.
            ASSERT_FALSE(glyphName.isEmpty()) << name << " glyph " << g;
            ASSERT_EQ(font->getGlyphWithName(glyphName), quint16(g)) << name << " " << glyphName.toStdString();
        }
        // Glyph 0 stands for "not found", so callers cannot tell an unknown name from the name of
        // glyph 0 itself.
        EXPECT_EQ(font->getGlyphWithName(QStringLiteral("no such glyph")), 0);
        // Indices run from 0 to count - 1, so count is the first one without a name.
        EXPECT_TRUE(font->getGlyphName(quint16(count)).isEmpty());
    }
}

TEST(Font, ComposedCharacterSequenceAtAnyIndexOfIt)
{
    const auto font = MTFontManager::fontManager()->defaultFont();
    const GlyphFont &ct = font->ctFont();
    const QString partial = QString::fromUcs4(U"x\U0001D715");
    // The units are x at 0, the high surrogate at 1 and the low one at 2, so index 3 is just past
    // the end.
    ASSERT_EQ(partial.size(), 3);
    const quint16 glyph = ct.glyphForComposedCharacterAt(partial, 1);
    EXPECT_NE(glyph, 0);
    EXPECT_EQ(ct.glyphForComposedCharacterAt(partial, 2), glyph); // the low surrogate
    EXPECT_EQ(ct.glyphForComposedCharacterAt(partial, 0), font->getGlyphWithName(QStringLiteral("x")));
    EXPECT_EQ(ct.glyphForComposedCharacterAt(partial, 3), 0); // past the end
    EXPECT_EQ(ct.glyphForComposedCharacterAt(QStringLiteral("▋"), 0), 0); // not in the font
    // A base with a combining mark is one sequence: its base glyph.
    const QString marked = QStringLiteral("a\u0302");
    // Index 1 is the combining mark, and the answer is still the glyph of the base before it.
    EXPECT_EQ(ct.glyphForComposedCharacterAt(marked, 1), font->getGlyphWithName(QStringLiteral("a")));
    // A lone surrogate has no glyph.
    EXPECT_EQ(ct.glyphForComposedCharacterAt(QString(QChar(0xDC00)), 0), 0);
}

// Loading from a resources folder of the test's own.
class BrokenResources : public ::testing::Test {
protected:
    // Points the resource lookup at an empty temporary folder, into which each test writes just
    // the files it needs.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        saved = qgetenv("PLEXORA_RESOURCES");
        // Asked before the variable changes, so that shippedBytes reads the installed files and
        // not the temporary folder.
        shipped = GlyphResources::resourcesDirectory();
        qputenv("PLEXORA_RESOURCES", folder.path().toLocal8Bit());
    }
    // The environment belongs to the whole process. Without this, later tests would look for fonts
    // in a folder that is deleted with the fixture.
    void TearDown() override { qputenv("PLEXORA_RESOURCES", saved); }

    // The file is closed when it goes out of scope, so the bytes are on disk before a font is
    // loaded. A failed ASSERT leaves this helper but not the calling test.
    void write(const QString &file, const QByteArray &bytes)
    {
        QFile out(QDir(folder.path()).filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // EXPECT here, because ASSERT needs a function that returns void.
    QByteArray shippedBytes(const QString &file)
    {
        QFile in(QDir(shipped).filePath(file));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }
    // Turns the outcome into text, so a load that unexpectedly succeeds shows up as "no exception"
    // in the failed comparison.
    QString reasonFor(const QString &name)
    {
        try {
            MTFont::initFontWithName(name, 20);
        } catch (const MTFontException &error) {
            return error.reason();
        }
        return QStringLiteral("no exception");
    }

    QTemporaryDir folder;
    QByteArray saved;
    // The resources folder in use before the test, from which good files are copied.
    QString shipped;
};

TEST_F(BrokenResources, MissingOrUnreadableFilesRaiseNamingTheResource)
{
    EXPECT_EQ(reasonFor(QStringLiteral("absent-math")), QStringLiteral("Missing font resource: absent-math.otf"));

    // Each broken file has a font name of its own, because resources are kept by name and one
    // loaded earlier could answer without a read.
    write(QStringLiteral("empty-math.otf"), {});
    // Just the start is compared, as the reason may go on with details after the file name.
    EXPECT_TRUE(reasonFor(QStringLiteral("empty-math")).startsWith(QStringLiteral("Unreadable font resource: empty-math.otf")));
    write(QStringLiteral("garbage-math.otf"), QByteArray(4096, 'x'));
    EXPECT_TRUE(reasonFor(QStringLiteral("garbage-math")).startsWith(QStringLiteral("Unreadable font resource: garbage-math.otf")));

    // A good font without its property list, or with a broken one.
    const QByteArray otf = shippedBytes(QStringLiteral("latinmodern-math.otf"));
    write(QStringLiteral("nodata-math.otf"), otf);
    // The font itself is good, so loading gets as far as the property list. A missing list has no
    // version, which the message prints as (null); the cut-off one below ends the same way.
    EXPECT_EQ(reasonFor(QStringLiteral("nodata-math")), QStringLiteral("Invalid version of math table plist: (null)"));
    write(QStringLiteral("badplist-math.otf"), otf);
    write(QStringLiteral("badplist-math.plist"), "<plist><dict><key>version</key>");
    EXPECT_EQ(reasonFor(QStringLiteral("badplist-math")), QStringLiteral("Invalid version of math table plist: (null)"));
    write(QStringLiteral("oldplist-math.otf"), otf);
    // Well-formed, but with a version that is not accepted, so the message quotes 1.2.
    write(QStringLiteral("oldplist-math.plist"),
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>version</key><string>1.2</string></dict></plist>");
    EXPECT_EQ(reasonFor(QStringLiteral("oldplist-math")), QStringLiteral("Invalid version of math table plist: 1.2"));

    // Names cannot leave the resources folder.
    EXPECT_EQ(reasonFor(QStringLiteral("../latinmodern-math")), QStringLiteral("Missing font resource: ../latinmodern-math.otf"));
}

TEST_F(BrokenResources, StartupCheckReportsAClearMessage)
{
    const QString message = MTFontManager::checkFontResources({QStringLiteral("absent-math")});
    // The report has to name the damaged font, the reason and the folder that was searched, so
    // that a user can act on it.
    EXPECT_TRUE(message.startsWith(QStringLiteral("The math fonts of this installation are damaged"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("absent-math: Missing font resource: absent-math.otf")));
    EXPECT_TRUE(message.contains(folder.path()));

    // Put back within the test, so that the call without names checks the shipped fonts. An empty
    // message means that nothing is wrong.
    qputenv("PLEXORA_RESOURCES", saved);
    const QString healthy = MTFontManager::checkFontResources();
    EXPECT_TRUE(healthy.isEmpty()) << healthy.toStdString();
}

} // namespace
