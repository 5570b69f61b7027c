#include "mapview/layout/PXVerticalLayoutUtil.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <algorithm>
#include <cmath>

QSizeF PXVerticalLayoutUtil::nodeSizeWithContentViewFrame(const QRectF &contentFrame)
{
    return QSizeF(contentFrame.width() + 2 * outBorder, contentFrame.height() + 2 * addSize);
}

QRectF PXVerticalLayoutUtil::nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize)
{
    const QRectF current = node->frame();
    const double rootReserve = node->supNode() ? 0 : moreSize;
    const double switchReserve = (node->supNode() && hasChildren(node)) ? moreSize : 0;
    return QRectF(current.x(), current.y(), std::trunc(contentSize.width() + 2 * outBorder),
                  std::trunc(contentSize.height() + 2 * outBorder + rootReserve + switchReserve));
}

namespace {

// A row of children below the node; a non-root node needs 30 below it.
const QSizeF kNonRootRoom(0, 30);

PXLayoutUtil::RowSizes verticalRowSizes(const QSizeF &frame, const QSizeF &need, bool children, double sum,
                                        double max)
{
    PXLayoutUtil::RowSizes sizes;
    if (children) {
        double gap = 30;
        if ((0.5 * sum - 0.5 * need.width()) / 30 > 20)
            gap = std::trunc(0.5 * sum / 20);
        sizes.total = QSizeF(std::trunc(std::max(need.width(), sum)), frame.height() + gap + max);
        sizes.subTotal = QSizeF(std::trunc(sum), std::trunc(max));
        sizes.gap = gap;
    } else {
        sizes.total = QSizeF(std::trunc(need.width()), need.height());
        sizes.subTotal = QSizeF(0, 0);
        sizes.gap = 30;
    }
    return sizes;
}

} // namespace

QSizeF PXVerticalLayoutUtil::getTotalSizeForNode(PXMapNode *top, bool shouldCut)
{
    // A measure in slices (timeUp set) walks the tree, which can stop and go on.
    if (!printMode && !m_flatBusy && !timeUp)
        return flatMeasureRowTree(top, kNonRootRoom, &QSizeF::width, &QSizeF::height, verticalRowSizes);
    return measureRowTree(top, shouldCut, kNonRootRoom, &QSizeF::width, &QSizeF::height, [](RowMeasureFrame &f) {
        storeRowSizes(f.node, verticalRowSizes(f.frame.size(), f.need, f.lists[0] != nullptr, f.sum, f.max));
    });
}

void PXVerticalLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &frame)
{
    const double w = frame.width();
    const double h = frame.height();
    double topReserve = 0;
    // The switch sits centred at the bottom.
    const double bottomReserve =
        configTreeNodeFrame(node, frame, QRectF(0, 4, moreSize, moreSize),
                            QRectF(std::trunc((w - moreSize) / 2), 4, moreSize, moreSize), topReserve);
    node->configContentRect(QRectF(outBorder, bottomReserve + outBorder, w - 2 * outBorder,
                                   h - bottomReserve - topReserve - 2 * outBorder));
}

bool PXVerticalLayoutUtil::placeSubtree(PXMapNode *top, const QPointF &topOrigin, bool animate,
                                        const ConnectorWalk *lines)
{
    placeTree(top, topOrigin, lines, [&](PXMapNode *node, const QPointF &origin, std::vector<Placement> &children) {
        LayoutCanvas *canvas = layoutCanvasOf(node);
        if (canvas && canvas->dragNode() == node)
            return;
        const bool canvasRoot = isCanvasRoot(node, canvas);
        QRectF target;
        if (canvasRoot) {
            const QRectF current = node->frame();
            const QSizeF canvasSize = canvas->size();
            target = QRectF((canvasSize.width() - current.width()) / 2,
                            std::trunc(canvasSize.height() - 50 - current.height()), current.width(),
                            current.height());
        } else {
            target = frameAtOrigin(node, origin);
        }
        node->updateFrame(target, animate);

        if (!goesIntoChildren(node, canvasRoot))
            return;
        const QRectF rect = node->newRect();
        const double cx = rectCenterPoint(rect).x();
        const double top = std::trunc(rect.y() - node->layoutState.gap);
        if (node->subNodes.size() == 1) {
            PXMapNode *child = node->subNodes.first();
            const QRectF childFrame = child->frame();
            children.emplace_back(child, QPointF(cx - childFrame.width() / 2, top - childFrame.height()));
        } else {
            const double totalW = node->layoutState.totalSize.width();
            const double rowW = node->layoutState.subTotalSize.width();
            double x = cx - totalW / 2 + (totalW - rowW) / 2;
            for (PXMapNode *child : std::as_const(node->subNodes)) {
                const QRectF childFrame = child->frame();
                const double slot = child->layoutState.totalSize.width();
                children.emplace_back(child, QPointF(x + (slot - childFrame.width()) / 2, top - childFrame.height()));
                x += slot;
            }
        }
    });
    return true;
}

bool PXVerticalLayoutUtil::measureAndPlaceTree(PXMapNode *root, const std::function<void()> &sizeCanvas, bool animate,
                                               const QColor &color, LayoutCanvas *mapView)
{
    // Each step as in placeSubtree, with the sizes of the flat tree.
    return measureAndPlaceRowTree(root, sizeCanvas, animate, color, mapView, [&](FlatNode &entry) {
        PXMapNode *node = entry.node;
        LayoutCanvas *canvas = entry.canvas;
        if (canvas && canvas->dragNode() == node)
            return false;
        QRectF target;
        if (entry.canvasRoot) {
            const QSizeF canvasSize = canvas->size();
            target = QRectF((canvasSize.width() - entry.size.width()) / 2,
                            std::trunc(canvasSize.height() - 50 - entry.size.height()), entry.size.width(),
                            entry.size.height());
        } else {
            target = flatFrameAtOrigin(entry);
        }
        node->updateFrame(target, animate);
        const QRectF rect = node->newRect();
        if (entry.count == 0)
            return false;
        const double cx = rectCenterPoint(rect).x();
        const double top = std::trunc(rect.y() - entry.gap);
        FlatNode *children = &m_flat[size_t(entry.first)];
        if (entry.count == 1) {
            const QSizeF &childSize = children[0].size;
            children[0].origin = QPointF(cx - childSize.width() / 2, top - childSize.height());
        } else {
            const double totalW = entry.total.width();
            const double rowW = entry.subTotal.width();
            double x = cx - totalW / 2 + (totalW - rowW) / 2;
            for (qint32 c = 0; c < entry.count; ++c) {
                FlatNode &child = children[c];
                const double slot = child.total.width();
                child.origin = QPointF(x + (slot - child.size.width()) / 2, top - child.size.height());
                x += slot;
            }
        }
        return true;
    });
}

void PXVerticalLayoutUtil::mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &parent,
                                                 const QRectF &child, bool animate)
{
    const QPointF start(rectCenterPoint(parent).x(), parent.y() + 4);
    const double endX = rectCenterPoint(child).x();
    double endY = child.y() + child.height() - outBorder;
    const double dy = endY - start.y();

    LayoutCanvas *canvas = layoutCanvasOf(node);
    const int lineType = canvas ? canvas->records().lineType(*node) : 0;
    if ((lineType == 0 || lineType == 1) && node->type == PXMapNode::Picture)
        endY -= rootLabelTopGap;
    const QPointF end(endX, endY);

    // The path is a function of these: a connector showing the path made
    // from the same is left as it is.
    const ShapeLayerPathInputs inputs =
        connectorInputs(lineType, node->type, parent, child, outBorder, rootLabelTopGap);
    if (keepsConnectorPath(node, layer, inputs))
        return;

    QPainterPath &path = scratchPath();
    path.moveTo(start);
    switch (lineType) {
    case 0:
        path.lineTo(end);
        break;
    case 1:
        path.lineTo(start.x(), start.y() + dy / 3);
        path.lineTo(end.x(), start.y() + dy / 3);
        path.lineTo(end);
        break;
    case 2: {
        const double b = -0.02 * (end.x() - start.x());
        const double c = 0.6 * dy;
        path.cubicTo(QPointF(start.x() + b, start.y() + c), QPointF(end.x() - b, end.y() - c), end);
        break;
    }
    case 3:
        path.cubicTo(QPointF(end.x(), start.y()), QPointF(end.x(), end.y()), end);
        break;
    default:
        break;
    }
    applyConnectorPath(node, layer, path, start, animate, &inputs);
}

void PXVerticalLayoutUtil::configInertSignViewPositionForNode(PXMapNode *node, const QPointF &point)
{
    LayoutCanvas *canvas = layoutCanvasOf(node);
    if (!canvas)
        return;
    const QRectF parent = parentRect(node);
    const double rowW = node->supNode() ? node->supNode()->layoutState.totalSize.width() : 0;
    const QRectF frame = node->frame();
    const QRectF band(rectCenterPoint(parent).x() - rowW / 2 - 4, frame.y() - 30, rowW + 8, frame.height() + 60);
    if (rectContainsPoint(band, point))
        canvas->setNodeInsertEnable(true);
}

std::optional<PXNodeIndex> PXVerticalLayoutUtil::mapNodeGetInsertIndex(PXMapNode *node, const QPointF &current,
                                                                       const QPointF &source)
{
    // Moved left: the first sibling right of the pointer. Moved right: from
    // the last child back, the first whose right edge the pointer passed
    // (the node's own position is no move).
    return rowInsertIndex(
        node, source.x() - current.x() > 0,
        [&](const PXMapNode *, const QRectF &r) { return r.x() > current.x(); },
        [&](const PXMapNode *sibling, const QRectF &r) { return sibling != node && r.x() + r.width() < current.x(); });
}
