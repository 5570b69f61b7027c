/*
 * Forwards operations on a node tree to the node classes, so that callers holding a tree that may
 * be null need no check of their own. A null node gives an empty list, a null copy or no action at
 * all. The copies and the search for lost nodes go to static functions of PXNodeSqliteModel, the
 * other calls to the node or view passed in.
 */
#include "model/PXMapTreeSupport.h"

#include "model/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"

namespace PXNodeTree {

PXNodeModelList allSubNode(const PXNodeModelPtr &node)
{
    return node ? node->allSubNode() : PXNodeModelList();
}

PXNodeModelList searchWithKey(const PXNodeModelPtr &node, const QString &key)
{
    return node ? node->searchResultForNodeWithKey(key) : PXNodeModelList();
}

PXNodeModelList searchWithIdentifier(const PXNodeModelPtr &node, const QString &identifier)
{
    return node ? node->searchResultForNodeWithIdentfier(identifier) : PXNodeModelList();
}

void buildRelationship(const PXNodeModelPtr &node)
{
    if (node)
        node->buildRelationship();
}

void removeFromDeleteDB(const PXNodeModelPtr &node)
{
    if (node)
        node->removeFromDeleteDB();
}

bool findLossNodeModelByIdentifier(const QString &rootIdentifier)
{
    return PXNodeSqliteModel::findLossNodeModelByIdentifier(rootIdentifier);
}

PXNodeModelPtr modelWithDataCopyFromModel(const PXNodeModelPtr &node)
{
    return node ? PXNodeSqliteModel::modelWithDataCopyFromModel(node) : nullptr;
}

PXNodeModelPtr modelWithModel(const PXNodeModelPtr &node)
{
    return node ? PXNodeSqliteModel::modelWithModel(node) : nullptr;
}

void setContainedMap(PXMapNode *view, bool contained)
{
    if (view)
        view->setContainedMap(contained);
}

} // namespace PXNodeTree
