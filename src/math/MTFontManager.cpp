/*
 * Keeps one loaded font per name and derives other sizes from it. The start-up check loads fonts
 * past this cache, yet it fills the per-name resources that later loads reuse.
 */
#include "math/MTFontManager.h"

#include "math/MTFontException.h"
#include "platform/Dispatch.h"

namespace {
void assertMainThread()
{
    Q_ASSERT_X(isMainThread(), "MTFontManager", "the font cache is used on the main thread only");
}
} // namespace

MTFontManager *MTFontManager::fontManager()
{
    assertMainThread();
    static MTFontManager *manager = nullptr;
    if (!manager)
        manager = new MTFontManager;
    return manager;
}

std::shared_ptr<MTFont> MTFontManager::fontWithName(const QString &name, double size)
{
    assertMainThread();
    std::shared_ptr<MTFont> font = m_nameToFontMap.value(name);
    if (!font) {
        // When loading throws, nothing is inserted and the next request tries again. If the first
        // request is for 20 points, a later one for 12 gets a fresh copy on each call.
        font = MTFont::initFontWithName(name, size);
        m_nameToFontMap.insert(name, font);
    }
    if (size == font->fontSize())
        return font;
    return font->copyFontWithSize(size);
}

std::shared_ptr<MTFont> MTFontManager::latinModernFontWithSize(double size)
{
    return fontWithName(QStringLiteral("latinmodern-math"), size);
}

std::shared_ptr<MTFont> MTFontManager::defaultFont()
{
    return latinModernFontWithSize(20);
}

QString MTFontManager::checkFontResources()
{
    return checkFontResources({QStringLiteral("latinmodern-math"), QStringLiteral("texgyretermes-math")});
}

QString MTFontManager::checkFontResources(const QStringList &names)
{
    QStringList problems;
    for (const QString &name : names) {
        try {
            MTFont::initFontWithName(name, 20);
        } catch (const MTFontException &error) {
            // Both values go in with one arg call, so a percent sign followed by a digit inside
            // the reason is not taken for a placeholder.
            problems.append(QStringLiteral("%1: %2").arg(name, error.reason()));
        }
    }
    if (problems.isEmpty())
        return {};
    return QStringLiteral("The math fonts of this installation are damaged; formulas cannot be shown.\n%1\n"
                          "Resources folder: %2")
        .arg(problems.join(QLatin1Char('\n')), MTFont::fontBundle());
}
