/*
 * Builds math fonts from named resources and makes copies of them at other sizes. A hash shared by
 * the whole process keeps the glyph face, the property list and the glyph-keyed tables under each
 * name, so a repeated load needs no file. A font is filled in a fixed order: face, sized font, raw
 * table, then the math table, whose constructor reads the earlier fields back through the font
 * pointer. Copies take these shared pieces from their source font.
 */
#include "math/MTFont.h"

#include "math/GlyphResources.h"
#include "math/MTFontException.h"

#include <QFile>
#include <QHash>

namespace {

// What is read from the resources of one font name, once per process.
struct FontResource {
    std::shared_ptr<GlyphFace> face;
    QVariantMap mathTable;
    bool mathTableRead = false;
    std::shared_ptr<const MTFontMathData> mathData;
};

QHash<QString, FontResource> &fontResources()
{
    static QHash<QString, FontResource> resources;
    return resources;
}

std::shared_ptr<GlyphFace> loadFace(const QString &name)
{
    // Subscripting creates an empty entry. A failed load leaves its face null, so the next request
    // for the name tries the file again.
    FontResource &resource = fontResources()[name];
    if (resource.face)
        return resource.face;
    const QString file = name + QStringLiteral(".otf");
    const QString path = GlyphResources::pathForResource(name, QStringLiteral("otf"));
    if (path.isEmpty())
        throw MTFontException(QStringLiteral("Missing font resource: %1").arg(file));
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        throw MTFontException(QStringLiteral("Unreadable font resource: %1 (%2)").arg(file, input.errorString()));
    QString error;
    resource.face = GlyphFace::fromData(input.readAll(), &error);
    if (!resource.face)
        throw MTFontException(QStringLiteral("Unreadable font resource: %1 (%2)").arg(file, error));
    return resource.face;
}

QVariantMap loadMathTable(const QString &name)
{
    FontResource &resource = fontResources()[name];
    if (!resource.mathTableRead) {
        bool ok = false;
        const QVariant table =
            GlyphResources::readPropertyList(GlyphResources::pathForResource(name, QStringLiteral("plist")), &ok);
        // The flag is set only after a good read, so a missing or malformed list is looked for
        // again at the next load.
        if (ok && table.typeId() == QMetaType::QVariantMap) {
            resource.mathTable = table.toMap();
            resource.mathTableRead = true;
        }
    }
    // An unread table is empty: the version check of the math table rejects it.
    return resource.mathTable;
}

} // namespace

MTFont::MTFont() = default;

MTFont::~MTFont()
{
    // The table points back at this font without owning it, so the link is cut before the members
    // are destroyed.
    if (m_mathTable)
        m_mathTable->m_font = nullptr;
}

std::shared_ptr<MTFont> MTFont::initFontWithName(const QString &name, double size)
{
    auto font = std::make_shared<MTFont>();
    font->m_name = name;
    font->m_defaultCGFont = loadFace(name);
    font->m_ctFont = GlyphFont(font->m_defaultCGFont, size);
    font->m_rawMathTable = loadMathTable(name);
    // The glyph-keyed tables of an earlier load of this name serve again.
    FontResource &resource = fontResources()[name];
    // Must be set before the math table is made, whose constructor looks here for data to reuse.
    // If the version check throws, the cached entry stays as it was.
    font->m_mathData = resource.mathData;
    font->m_mathTable = MTFontMathTable::initWithFont(font.get(), font->m_rawMathTable);
    resource.mathData = font->m_mathData;
    font->m_fontScale = 1.0;
    return font;
}

QString MTFont::fontBundle()
{
    return GlyphResources::resourcesDirectory();
}

std::shared_ptr<MTFont> MTFont::copyFontWithSize(double size) const
{
    auto font = std::make_shared<MTFont>();
    font->m_name = m_name;
    font->m_defaultCGFont = m_defaultCGFont;
    font->m_ctFont = GlyphFont(m_defaultCGFont, size);
    font->m_rawMathTable = m_rawMathTable;
    font->m_mathData = m_mathData;
    // Made anew because a table holds the values of one size. A table put in with setMathTable is
    // not carried over.
    font->m_mathTable = MTFontMathTable::initWithFont(font.get(), font->m_rawMathTable);
    font->m_fontScale = 1.0;
    return font;
}

QString MTFont::getGlyphName(quint16 glyph) const
{
    return m_defaultCGFont ? m_defaultCGFont->glyphName(glyph) : QString();
}

quint16 MTFont::getGlyphWithName(const QString &name) const
{
    return m_defaultCGFont ? m_defaultCGFont->glyphWithName(name) : 0;
}

void MTFont::setMathTable(std::unique_ptr<MTFontMathTable> table)
{
    m_mathTable = std::move(table);
    dropCopies();
}

std::shared_ptr<MTFont> MTFont::sharedCopyWithSize(double size) const
{
    for (const auto &[copySize, copy] : m_sizedCopies) {
        if (copySize == size)
            return copy;
    }
    std::shared_ptr<MTFont> font = copyFontWithSize(size);
    m_sizedCopies.emplace_back(size, font);
    return font;
}

std::shared_ptr<MTFont> MTFont::scaledCopy(double size) const
{
    for (const auto &[copySize, copy] : m_scaledCopies) {
        if (copySize == size)
            return copy;
    }
    std::shared_ptr<MTFont> font = copyFontWithSize(size);
    // A 20-point font of scale 1 gives 0.7 at 14 points, and that copy gives 0.5 at 10 points. A
    // source size of 0 keeps the scale, which avoids dividing by zero.
    font->setFontScale(fontSize() != 0 ? m_fontScale * size / fontSize() : m_fontScale);
    m_scaledCopies.emplace_back(size, font);
    return font;
}
