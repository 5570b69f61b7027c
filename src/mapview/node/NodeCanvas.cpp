#include "mapview/node/NodeCanvas.h"

#include "mapview/nodebase/PXMapNode.h"

#include <QPointer>

NodeCanvas *nodeCanvasOf(const PXMapNode *node)
{
    LayoutCanvas *canvas = layoutCanvasOf(node);
    if (!canvas)
        return nullptr;
    // A layout pass asks once per node for the same canvas: remember the
    // last answer while that object lives.
    thread_local QPointer<QObject> lastView;
    thread_local NodeCanvas *lastCanvas = nullptr;
    QObject *view = node->superview();
    if (lastView.data() == view)
        return lastCanvas;
    lastCanvas = dynamic_cast<NodeCanvas *>(canvas);
    lastView = view;
    return lastCanvas;
}
