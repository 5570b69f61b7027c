#pragma once

// The node-tree operations the folder and map records use, in one place.

#include "model/PXNodeBaseModel.h"

class PXMapNode;

namespace PXNodeTree {

// The node followed by every node below it, pre-order.
PXNodeModelList allSubNode(const PXNodeModelPtr &node);
// Nodes of the tree whose text contains the key, ignoring case.
PXNodeModelList searchWithKey(const PXNodeModelPtr &node, const QString &key);
// Nodes of the tree with the identifier.
PXNodeModelList searchWithIdentifier(const PXNodeModelPtr &node, const QString &identifier);
// Parent and map links through the tree below the node.
void buildRelationship(const PXNodeModelPtr &node);
// Deletes the node rows of the tree from the recycle database and the
// picture files of nodes whose rows are not in the project database.
void removeFromDeleteDB(const PXNodeModelPtr &node);
// Re-attaches stored nodes of the root's map that lost their place in their
// parent's child list; true when any was re-attached.
bool findLossNodeModelByIdentifier(const QString &rootIdentifier);

// A detached copy of the tree (fresh identifiers, write-through off) and a
// linked copy (fresh identifiers, parent identifiers, write-through on).
PXNodeModelPtr modelWithDataCopyFromModel(const PXNodeModelPtr &node);
PXNodeModelPtr modelWithModel(const PXNodeModelPtr &node);

// Tells a node view whether its node still links sub-maps.
void setContainedMap(PXMapNode *view, bool contained);

} // namespace PXNodeTree
