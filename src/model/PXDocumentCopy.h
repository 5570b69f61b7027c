#pragma once

// The copy a map document's tree becomes when it is imported: every folder,
// map and node under a fresh identifier, parent and map identifiers
// rewritten, each node keeping the identifier it had in the document as
// sourceIdentifier, side lists translated to the copies, and the maps linked
// from nodes copied with their node and attached to the copied map.
//
// Pictures are not part of the copy: see takeDocumentPictures and
// giveDocumentPictures.

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QHash>
#include <QImage>

namespace PXDocumentCopy {

// Has every node tree under `map` find its sub-maps in `record`.
void buildContentMapModel(const PXMapModelPtr &map, const PXMapModelPtr &record);
// The complete copy of a document map; write-through is on in the copy.
PXMapModelPtr copyMap(const PXMapModelPtr &source);
// Sets the back links through a tree built in memory.
void buildRelationship(const PXMapModelPtr &map);

// The pictures of a tree read from a document, by document identifier;
// they are taken out of the read nodes, so that copying them touches no
// picture file.
using DocumentPictures = QHash<QString, QImage>;
DocumentPictures takeDocumentPictures(const PXMapModelPtr &read);
// Gives every node of the copy whose source had a picture that picture:
// the staged file's bytes (else the picture encoded) under the copy's own
// identifier, and the decoded image in memory.
void giveDocumentPictures(const PXMapModelPtr &copy, const DocumentPictures &pictures);

// Picture work of document reading and copying, for measurements: images
// decoded from document files and pictures encoded anew.
struct PictureCounts
{
    int decodes = 0;
    int encodes = 0;
};
PictureCounts pictureCounts();
void resetPictureCounts();
void countDecode();

} // namespace PXDocumentCopy
