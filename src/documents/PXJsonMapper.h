#pragma once

// The JSON form of a map document: a map (or folder) with its child maps and
// node trees as one JSON object, and the way back to records.
//
// Writing copies node pictures into the "image" folder of the staging folder
// while the JSON is built, so the staging folder must exist first
// (PXZipPath::createTempPath). Reading takes pictures from that folder by the
// identifiers the document holds.

#include "documents/PXJsonReader.h"
#include "model/PXContentLimits.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QByteArray>
#include <QVariantMap>

namespace PXJsonMapper {

// Node trees and folder trees of any depth are written and read: the JSON
// form nests two levels per node level, and both the writer (PXJsonWriter)
// and the reader (PXJsonReader) keep their own stacks, as do the walks over
// the records here.

// The number of levels of the deepest node tree of the map and of its child
// maps (0 for none), counted without recursion.
int nodeTreeDepth(const PXMapModelPtr &map);

// ---- writing ---------------------------------------------------------------
// A node's or map's object. Child nodes, child maps and the root node are
// deferred values (PXJsonWriter::Deferred): their objects are made as
// PXJsonWriter::write reaches them, so write the object to get its full
// text. Pictures are staged as node objects are made.
QVariantMap jsonObjectForNode(const PXNodeBaseModel &node);
QVariantMap jsonObjectForMap(const PXMapBaseModel &map);
// The UTF-8 JSON text of a map object; empty for no map.
QByteArray jsonDataForMap(const PXMapModelPtr &map);

// ---- reading (the records as they stand in the document) ------------------
// A node object without "identifier" rejects the whole document: the readers
// then give none.
PXNodeModelPtr nodeFromJsonObject(const PXJsonValue &object);
// A document that passes a content limit (node depth, node text, the
// formulas of a node or of a map: PXContentLimits) is refused as a whole;
// `refusal` names the limit.
PXMapModelPtr mapFromJsonObject(const PXJsonValue &object, PXContentLimits::Limit *refusal = nullptr);
// JSON data or text whose top level is a map object.
PXMapModelPtr mapFromJsonData(const QByteArray &data, PXContentLimits::Limit *refusal = nullptr);

// The integer a text starts with (after white space and an optional sign),
// 0 when it starts with none.
qint64 leadingInteger(const QString &text);

// Writes a map's JSON to the path atomically; false for no map or an empty
// path. Becomes
// PXSqliteModelManager::writeMapModelToJson.
bool writeMapModelToJson(const PXMapModelPtr &map, const QString &path);

} // namespace PXJsonMapper

// The map a document's JSON describes, as a fresh copy under new
// identifiers, linked and ready to be added to a project; none when the JSON
// does not describe a map or passes a content limit (`refusal` then names
// the limit).
// Callers run it with write-through off and save the
// result. Becomes PXSqliteModelManager::readMapModelFromJson.
PXMapModelPtr readMapModelFromJson(const QByteArray &json, PXContentLimits::Limit *refusal = nullptr);
