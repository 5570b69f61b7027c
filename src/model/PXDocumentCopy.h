#pragma once

// The copy a map document's tree becomes when it is imported: every folder,
// map and node under a fresh identifier, parent and map identifiers
// rewritten, each node keeping the identifier it had in the document as
// sourceIdentifier, side lists translated to the copies, and the maps linked
// from nodes copied with their node and attached to the copied map.
//
// A node read from a document takes its picture from the document (the
// staging folder's file for its document identifier, else its decoded
// picture), never from a local picture file that happens to carry the same
// identifier.

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

namespace PXDocumentCopy {

// Has every node tree under `map` find its sub-maps in `record`.
void buildContentMapModel(const PXMapModelPtr &map, const PXMapModelPtr &record);
// The complete copy of a document map; write-through is on in the copy.
PXMapModelPtr copyMap(const PXMapModelPtr &source);
// Sets the back links through a tree built in memory.
void buildRelationship(const PXMapModelPtr &map);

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
