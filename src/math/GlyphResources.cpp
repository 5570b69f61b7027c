/*
 * Forwards the engine's resource lookups and property-list reads to the platform layer, turning
 * away unsuitable names and empty paths before they reach it.
 */
#include "math/GlyphResources.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"

namespace GlyphResources {

QString resourcesDirectory()
{
    return Bundle::resourcesDirectory();
}

QString pathForResource(const QString &name, const QString &type)
{
    // Font names come from callers; keep them to one plain file name.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    return Bundle::pathForResource(name, type);
}

QVariant readPropertyList(const QString &path, bool *ok)
{
    // pathForResource answers a refused name with an empty path, so a caller can chain the two
    // without a check between.
    if (path.isEmpty()) {
        if (ok)
            *ok = false;
        return {};
    }
    return PropertyList::readFile(path, ok);
}

QVariant propertyListFromData(const QByteArray &xml, bool *ok)
{
    return PropertyList::fromByteArray(xml, ok);
}

} // namespace GlyphResources
