/*
 * Translates between grid positions and skin numbers by scanning pairs of texts read from a
 * property list. entriesOfFile builds the pairs in file order, entries() keeps those of the
 * bundled file, and the one-argument overloads search that table. Numbers are matched as decimal
 * text, so a stored "07" is not found for 7.
 */
#include "common/PXSkinIndex.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"

namespace PXSkinIndex {

namespace {

QString textOf(const PropertyListValue &value)
{
    // Other kinds become empty text: the entry stays in the list but matches no number.
    switch (value.kind) {
    case PropertyListValue::Kind::String: return value.string;
    case PropertyListValue::Kind::Integer: return QString::number(value.integer);
    case PropertyListValue::Kind::Real: return QString::number(value.real);
    default: return {};
    }
}

} // namespace

Entries entriesOfFile(const QString &path)
{
    Entries out;
    if (path.isEmpty())
        return out;
    const PropertyListValue root = PropertyList::readOrderedFile(path);
    if (!root.isDict())
        return out;
    for (const auto &[key, value] : root.dict)
        out.append({key, textOf(value)});
    return out;
}

const Entries &entries()
{
    // Built on the first call and kept until exit, even when it came out empty.
    static const Entries table =
        entriesOfFile(Bundle::pathForResource(QStringLiteral("SkinIndex"), QStringLiteral("plist")));
    return table;
}

qint64 gridPositionOfSkinNumber(const Entries &entries, qint64 number)
{
    const QString wanted = QString::number(number);
    qint64 found = 0;
    // The scan runs on after a hit so that the last one wins: with (1, 5) and (4, 5), number 5
    // gives 4.
    for (const auto &[position, value] : entries)
        if (value == wanted)
            found = position.toLongLong();
    return found;
}

qint64 gridPositionOfSkinNumber(qint64 number)
{
    return gridPositionOfSkinNumber(entries(), number);
}

qint64 skinNumberOfGridPosition(const Entries &entries, qint64 position)
{
    const QString key = QString::number(position);
    // Here the first match wins. A value that is not a number converts to 0, the same result as an
    // unlisted position.
    for (const auto &[k, value] : entries)
        if (k == key)
            return value.toLongLong();
    return 0;
}

qint64 skinNumberOfGridPosition(qint64 position)
{
    return skinNumberOfGridPosition(entries(), position);
}

} // namespace PXSkinIndex
