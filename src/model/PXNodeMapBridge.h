#pragma once

// What the node records ask of their maps: stamping the modify time, the two
// map copies, attaching a child map and the map-wide search by identifier.
// Each call goes to the map record's own operation when the map class has it
// and otherwise to a small local form with the same effect on the fields the
// node side relies on.

#include "model/PXNodeBaseModel.h"

namespace PXNodeMapBridge {

// refreshModifyTimeAndSave(true): modifyTime becomes the current time and its
// column is written while the store-wide switch is on. Nothing without a map.
void stampModifyTime(const PXMapModelPtr &map);

// The detached data copy of a folder or map (fresh identifier, write-through
// off, not linked anywhere).
PXMapModelPtr detachedCopy(const PXMapModelPtr &map);

// The complete copy under fresh identifiers, ready to be saved.
PXMapModelPtr linkedCopy(const PXMapModelPtr &map);

// Appends a child record unless it is absent, already there (by object or by
// identifier) or the parent itself.
void addSubModel(const PXMapModelPtr &parent, const PXMapModelPtr &child);

// The node models of the map's subtree with that identifier, maps in
// pre-order.
PXNodeModelList searchResultForNodeWithIdentfier(const PXMapModelPtr &map, const QString &identifier);

} // namespace PXNodeMapBridge
