#pragma once

// The pictures of a map document's nodes on their way into the copy an
// import makes: taken out of the records read from the document before they
// are copied, and given to the copies afterwards under the copies' own
// identifiers. A node read from a document thus takes its picture from the
// document, never from a local picture file that carries its document
// identifier.

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QHash>
#include <QImage>
#include <QString>

namespace PXDocumentCopy {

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
