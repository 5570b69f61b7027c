/*
 * Finds a node's canvas through its superview; null gives null.
 */
#include "mapview/node/NodeCanvas.h"

#include "mapview/nodebase/PXMapNode.h"

NodeCanvas *nodeCanvasOf(const PXMapNode *node)
{
    return node ? superviewAsCanvas<NodeCanvas>(node->superview()) : nullptr;
}
