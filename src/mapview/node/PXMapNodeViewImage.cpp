// The picture of one node's subtree: connectors beside it hidden, the
// canvas cropped to the subtree by the layout's rule, connectors shown again.

#include "mapview/node/PXMapNodeView.h"

#include "common/PXTrackerSink.h"
#include "common/widgets/ViewGeometry.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "model/PXNodeSqliteModel.h"
#include "mapview/node/NodeCanvas.h"
#include "platform/Pasteboard.h"

#include <algorithm>
#include <cmath>

namespace {

bool expanded(const PXMapNode *node)
{
    // A node without a nodeModel counts as expanded, so its subNodes are still walked.
    return !(node->nodeModel && node->nodeModel->hideSubNode());
}

void setLineHidden(PXMapNode *node, bool hidden)
{
    if (node->lineLayer)
        node->lineLayer->setHidden(hidden);
}

// Hides the connector of each child it reaches, including the one leading into kept, but does not
// descend into kept, so the lines inside that subtree keep their state. Collapsed nodes end the
// walk.
void hideLinesBeside(PXMapNode *from, PXMapNode *kept)
{
    if (!expanded(from))
        return;
    for (PXMapNode *child : from->subNodes) {
        setLineHidden(child, true);
        if (child != kept)
            hideLinesBeside(child, kept);
    }
}

// Shows lines unconditionally instead of restoring a remembered state. It skips collapsed nodes as
// hideLinesBeside does, so both walks cover the same branches only while no node is folded or
// unfolded in between.
void showLines(PXMapNode *from)
{
    if (!expanded(from))
        return;
    for (PXMapNode *child : from->subNodes) {
        setLineHidden(child, false);
        showLines(child);
    }
}

} // namespace

void PXMapNodeView::hideLineBesideNode(PXMapNode *node)
{
    hideLinesBeside(this, node);
    if (NodeCanvas *canvas = nodeCanvasOf(this))
        if (ViewItem *container = canvas->nodeContainer())
            container->update();
}

void PXMapNodeView::showLine()
{
    showLines(this);
    if (NodeCanvas *canvas = nodeCanvasOf(this))
        if (ViewItem *container = canvas->nodeContainer())
            container->update();
}

QImage PXMapNodeView::getAreaImage()
{
    NodeCanvas *canvas = nodeCanvasOf(this);
    if (!canvas || !canvas->node())
        return QImage();
    PXMapNode *root = canvas->node();
    if (NodeOverlay *overlay = canvas->coverView())
        overlay->setInHover(false);
    // Hover and selection are cleared before the capture and stay cleared after it.
    canvas->setHoverNode(nullptr);
    canvas->setSelectedNodes({});
    auto *rootView = dynamic_cast<PXMapNodeView *>(root);
    // The walk has to start at the root to reach branches outside this subtree; showLine below
    // must start there too, and only after the shot is taken.
    if (rootView)
        rootView->hideLineBesideNode(this);

    QImage image;
    if (root == this)
        image = canvas->getLayerShotIsPrint(false);
    else
        image = canvas->getLayerShotAtRect(areaImageRect());
    if (rootView)
        rootView->showLine();
    return image;
}

// Computes the crop from this node's frame and its cached layoutState, so the layout must be up to
// date. Gives a null rectangle without a canvas or root node.
QRectF PXMapNodeView::areaImageRect()
{
    NodeCanvas *canvas = nodeCanvasOf(this);
    if (!canvas || !canvas->node())
        return QRectF();
    PXMapNode *root = canvas->node();
    const QSizeF total = layoutState.totalSize;
    const double W = total.width();
    const double H = total.height();
    const double f = layoutState.firstSubNodeHeight;
    const double l = layoutState.lastSubNodeHeight;
    // The root's engine wins over this node's own; with neither, both margins are 0.
    const std::shared_ptr<PXLayoutUtil> engine = root->layoutUtil ? root->layoutUtil : layoutUtil;
    const double add = engine ? engine->addSize : 0;
    const double more = engine ? engine->moreSize : 0;
    const QRectF n = frame();
    QRectF rect;
    switch (canvas->layoutType()) {
    case 0:
        // Centred on the node horizontally. With frame (100, 200, 80, 40), W 300, H 200, add 20
        // and more 10, this gives x -10, y 25, width 300, height 230.
        rect = QRectF(n.x() + n.width() / 2 - W / 2, n.y() + n.height() - std::max(add, more) - H + 5, W, H + 30);
        break;
    case 1:
        rect = QRectF(n.x() - 10, n.y() + n.height() / 2 - H / 2, W + 10, H);
        break;
    case 2:
        // The side of the root decides which way the subtree extends. Vertically, unequal first
        // and last child heights shift the crop: H 200, f 40 and l 60 put its top 110 above n.y().
        if (n.x() > root->frame().x())
            rect = QRectF(n.x() - 5, n.y() - (H - f + l) / 2, W, H + 10);
        else
            rect = QRectF(n.x() + n.width() + 10 - W, n.y() - (H - f + l) / 2, W + 20, H + 10);
        break;
    default:
        break;
    }
    return NSView::integralRect(rect);
}

void PXMapNodeView::areaShot()
{
    PXTrackerSink::current().logEvent(QStringLiteral("项目详情页"), QStringLiteral("将节点导出成图片"), QString(), 0,
                                      QVariantMap());
    const QImage image = getAreaImage();
    if (NodeCanvas *canvas = nodeCanvasOf(this))
        if (NodeCanvasDelegate *delegate = canvas->canvasDelegate())
            delegate->didFinishAreaShot(this, image);
}

// Uses the same capture as areaShot, so copying also clears the canvas's hover and selection.
void PXMapNodeView::imageCopy()
{
    const QImage image = getAreaImage();
    Pasteboard::general().setImage(image);
}
