#include "mapview/node/NodeCanvas.h"

NodeCanvas *nodeCanvasOf(const PXMapNode *node)
{
    return dynamic_cast<NodeCanvas *>(layoutCanvasOf(node));
}
