/*
 * Records which node view is the canvas's root.
 */
#include "mapview/PXMapBaseView.h"

#include "mapview/nodebase/PXMapNode.h"

PXMapBaseView::PXMapBaseView(QObject *parent)
    : QObject(parent)
{
}

PXMapBaseView::~PXMapBaseView() = default;

void PXMapBaseView::setNodeView(PXMapNode *root)
{
    // The replaced root is not deleted here.
    m_node = root;
}
