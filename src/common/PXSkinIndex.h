#pragma once
// The skin numbering of "SkinIndex.plist": a dictionary whose keys are
// grid positions and whose values are stored skin numbers, both as text.
// One reader for the canvas and the skins tab; it keeps the file's order,
// so where several positions list the same number the last one counts.

#include <QList>
#include <QPair>
#include <QString>

namespace PXSkinIndex {

using Entries = QList<QPair<QString, QString>>; // (position, number) in file order

// The entries of the application's "SkinIndex.plist" (read once); none
// when it is missing.
const Entries &entries();
// The entries of a property-list file.
Entries entriesOfFile(const QString &path);

// The grid position of a stored skin number: the key of the last entry in
// file order whose value is the number's decimal text; 0 when none is.
qint64 gridPositionOfSkinNumber(const Entries &entries, qint64 number);
qint64 gridPositionOfSkinNumber(qint64 number);
// The stored skin number of a grid position; 0 when it is not listed.
qint64 skinNumberOfGridPosition(const Entries &entries, qint64 position);
qint64 skinNumberOfGridPosition(qint64 position);

} // namespace PXSkinIndex
