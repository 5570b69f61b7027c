#pragma once

// The JSON form of a map document: a map (or folder) with its child maps and
// node trees as one JSON object, and the way back to records.
//
// Writing copies node pictures into the "image" folder of the staging folder
// while the JSON is built, so the staging folder must exist first
// (PXZipPath::createTempPath). Reading takes pictures from that folder by the
// identifiers the document holds.

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

namespace PXJsonMapper {

// The JSON form nests two levels per node level (the node object and its
// child list), and the JSON reader takes at most kMaxJsonNesting levels of
// nesting: a document may hold node trees of up to kMaxNodeDepth levels (the
// root is level 1). A deeper document is refused on import as a whole, and a
// deeper map is not written.
constexpr int kMaxNodeDepth = 510;
constexpr int kMaxJsonNesting = 1024;

// The deepest nesting of objects and arrays in JSON text (strings skipped),
// counted without recursion; it stops counting past `stopAbove`.
int jsonNesting(const QByteArray &json, int stopAbove);
// The number of levels of the deepest node tree of the map and of its child
// maps (0 for none), counted without recursion.
int nodeTreeDepth(const PXMapModelPtr &map);

// ---- writing ---------------------------------------------------------------
QVariantMap jsonObjectForNode(const PXNodeBaseModel &node);
QVariantMap jsonObjectForMap(const PXMapBaseModel &map);
// The UTF-8 JSON text of a map object; empty for no map or a map whose node
// trees are deeper than kMaxNodeDepth.
QByteArray jsonDataForMap(const PXMapModelPtr &map);

// ---- reading (the records as they stand in the document) ------------------
// A node object without "identifier" rejects the whole document: the readers
// then give none.
PXNodeModelPtr nodeFromJsonObject(const QJsonObject &object);
PXMapModelPtr mapFromJsonObject(const QJsonObject &object);
// JSON data or text whose top level is a map object.
PXMapModelPtr mapFromJsonData(const QByteArray &data);

// The integer a text starts with (after white space and an optional sign),
// 0 when it starts with none.
qint64 leadingInteger(const QString &text);

// Writes a map's JSON to the path atomically; false for no map or an empty
// path, or a map too deep to write. Becomes
// PXSqliteModelManager::writeMapModelToJson.
bool writeMapModelToJson(const PXMapModelPtr &map, const QString &path);

} // namespace PXJsonMapper

// The map a document's JSON describes, as a fresh copy under new
// identifiers, linked and ready to be added to a project; none when the JSON
// does not describe a map or holds a tree deeper than
// PXJsonMapper::kMaxNodeDepth.
// Callers run it with write-through off and save the
// result. Becomes PXSqliteModelManager::readMapModelFromJson.
PXMapModelPtr readMapModelFromJson(const QByteArray &json);
