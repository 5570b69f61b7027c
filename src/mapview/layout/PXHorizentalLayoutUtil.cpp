#include "mapview/layout/PXHorizentalLayoutUtil.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <algorithm>
#include <cmath>

QSizeF PXHorizentalLayoutUtil::nodeSizeWithContentViewFrame(const QRectF &contentFrame)
{
    return QSizeF(contentFrame.width() + 2 * addSize, contentFrame.height() + 2 * outBorder);
}

QRectF PXHorizentalLayoutUtil::nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize)
{
    const QRectF current = node->frame();
    const double switchReserve = (node->supNode() && !node->subNodes.isEmpty()) ? moreSize : 0;
    const double rootReserve = node->supNode() ? 0 : moreSize;
    return QRectF(current.x(), current.y(), std::trunc(contentSize.width() + 2 * outBorder + switchReserve),
                  std::trunc(contentSize.height() + 2 * outBorder + rootReserve));
}

namespace {

// A column of children right of the node; a non-root node needs 80 beside it.
const QSizeF kNonRootRoom(80, 0);

PXLayoutUtil::RowSizes horizontalRowSizes(const QSizeF &frame, const QSizeF &need, bool children, double sum,
                                          double max)
{
    PXLayoutUtil::RowSizes sizes;
    if (children) {
        const double w = max + frame.width() + 30;
        sizes.subTotal = QSizeF(w, sum);
        sizes.total = QSizeF(w, std::trunc(std::max(need.height(), sum)));
    } else {
        sizes.subTotal = need;
        sizes.total = QSizeF(need.width(), std::trunc(need.height()));
    }
    sizes.gap = 30;
    return sizes;
}

// The canvas's root stands 50 from the canvas's left edge, centred across it.
QRectF rootFrameOnCanvas(const QSizeF &canvas, const QSizeF &size)
{
    return QRectF(50, (canvas.height() - size.height()) / 2, size.width(), size.height());
}

// The origins of a node's column of `count` children right of `rect`, `gap`
// beside it and `drop` lower: child i has the frame size `size(i)` and the
// measured height `slot(i)` (the column is `columnHeight`); `place(i, origin)`
// takes each.
template <class Size, class Slot, class Place>
void placeChildColumn(const QRectF &rect, double gap, double columnHeight, double drop, qsizetype count, Size size,
                      Slot slot, Place place)
{
    const double cy = rectCenterPoint(rect).y();
    const double x = std::trunc(rect.x() + rect.width() + gap);
    if (count == 1) {
        place(0, QPointF(x, cy - size(0).height() / 2 - drop));
        return;
    }
    double top = cy + columnHeight / 2 - drop;
    for (qsizetype i = 0; i < count; ++i) {
        const double childH = size(i).height();
        const double height = slot(i);
        place(i, QPointF(x, top - (height - childH) / 2 - childH));
        top -= height;
    }
}

} // namespace

PXLayoutUtil::ConnectorKey PXHorizentalLayoutUtil::connectorKey(const PXMapNode *node) const
{
    // One curve whatever the line style, from a start lowered below the root.
    const bool belowRoot = node->supNode() && !node->supNode()->supNode();
    return {0, node->type * 2 + (belowRoot ? 1 : 0), {addSize, moreSize}};
}

QSizeF PXHorizentalLayoutUtil::getTotalSizeForNode(PXMapNode *top, bool shouldCut)
{
    // A measure in slices (timeUp set) walks the tree, which can stop and go on.
    if (!printMode && !m_flatBusy && !timeUp)
        return flatMeasureRowTree(top, kNonRootRoom, &QSizeF::height, &QSizeF::width, horizontalRowSizes);
    return measureRowTree(top, shouldCut, kNonRootRoom, &QSizeF::height, &QSizeF::width, [](RowMeasureFrame &f) {
        storeRowSizes(f.node, horizontalRowSizes(f.frame.size(), f.need, f.lists[0] != nullptr, f.sum, f.max));
    });
}

void PXHorizentalLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &frame)
{
    const double w = frame.width();
    const double h = frame.height();
    double topReserve = 0;
    double rightReserve = 0;
    // The switch sits at the right edge, vertically centred.
    if (configTreeNodeFrame(node, frame, topReserve))
        rightReserve = placeTreeNodeSwitch(node, QRectF(0, 0, moreSize, moreSize),
                                           QRectF(w - moreSize - 4, std::trunc((h - moreSize) / 2), moreSize, moreSize));
    node->configContentRect(QRectF(outBorder, outBorder, w - rightReserve - 2 * outBorder,
                                   h - topReserve - 2 * outBorder));
}

bool PXHorizentalLayoutUtil::placeSubtree(PXMapNode *topNode, const QPointF &topOrigin, bool animate,
                                          const ConnectorWalk *lines)
{
    placeTree(topNode, topOrigin, lines,
              [&](PXMapNode *node, const QPointF &origin, std::vector<Placement> &children) {
        LayoutCanvas *canvas = canvasOf(node);
        const bool canvasRoot = isCanvasRoot(node, canvas);
        const QRectF target = canvasRoot ? rootFrameOnCanvas(canvas->size(), node->frame().size())
                                         : frameAtOrigin(node, origin);
        // A dragged node keeps its frame, but its laid-out position is kept up to date.
        if (canvas && canvas->dragNode() == node)
            return;
        node->updateFrame(target, animate);

        if (!goesIntoChildren(node, canvasRoot))
            return;
        const QList<PXMapNode *> &subNodes = node->subNodes;
        placeChildColumn(
            node->newRect(), node->layoutState.gap, node->layoutState.subTotalSize.height(),
            canvasRoot ? moreSize / 2 : 0, subNodes.size(), [&](qsizetype i) { return subNodes[i]->frame().size(); },
            [&](qsizetype i) { return subNodes[i]->layoutState.totalSize.height(); },
            [&](qsizetype i, const QPointF &at) { children.emplace_back(subNodes[i], at); });
    });
    return true;
}

bool PXHorizentalLayoutUtil::measureAndPlaceTree(PXMapNode *root, const std::function<void()> &sizeCanvas,
                                                 bool animate, const QColor &color, LayoutCanvas *mapView)
{
    // Each step as in placeSubtree, with the sizes of the flat tree.
    return measureAndPlaceRowTree(root, sizeCanvas, animate, color, mapView, [&](FlatNode &entry,
                                                                                const QPointF &origin,
                                                                                const RowSizes &sizes,
                                                                                const FlatChildren &children) {
        PXMapNode *node = entry.node;
        const QRectF target = entry.canvasRoot ? rootFrameOnCanvas(canvasOf(node)->size(), entry.size)
                                               : flatFrameAtOrigin(entry, origin);
        // A dragged node keeps its frame, but its laid-out position is kept up to date.
        if (flatDragged(node))
            return false;
        node->updateFrame(target, animate);
        const QRectF rect = node->newRect();
        if (entry.count == 0)
            return false;
        placeChildColumn(
            rect, sizes.gap, sizes.subTotal.height(), entry.canvasRoot ? moreSize / 2 : 0, entry.count,
            [&](qsizetype i) { return children.size(i); }, [&](qsizetype i) { return children.total(i).height(); },
            [&](qsizetype i, const QPointF &at) { children.setOrigin(i, at); });
        return true;
    }, [this](const PXMapNode *node) { return connectorKey(node); });
}

void PXHorizentalLayoutUtil::mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &parent,
                                                   const QRectF &child, bool animate)
{
    const bool belowRoot = node->supNode() && !node->supNode()->supNode();
    // The path is a function of these: a connector showing the path made
    // from the same is left as it is.
    const ConnectorKey key = connectorKey(node);
    const ShapeLayerPathInputs inputs =
        connectorInputs(key.style, key.flags, parent, child, key.constants[0], key.constants[1]);
    if (keepsConnectorPath(node, layer, inputs))
        return;

    const double reach = std::max(addSize, moreSize);
    QPointF start(parent.x() + parent.width() - (reach - moreSize), rectCenterPoint(parent).y());
    if (belowRoot)
        start.ry() -= moreSize / 2;
    const QPointF end(child.x() + 4, rectCenterPoint(child).y());
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    QPainterPath &path = scratchPath();
    path.moveTo(start);
    path.cubicTo(QPointF(start.x() + 0.6 * dx, start.y() - 0.02 * dy),
                 QPointF(end.x() - 0.6 * dx, end.y() + 0.02 * dy), end);
    applyConnectorPath(node, layer, path, start, animate, &inputs);
}

void PXHorizentalLayoutUtil::configInertSignViewPositionForNode(PXMapNode *node, const QPointF &point)
{
    LayoutCanvas *canvas = layoutCanvasOf(node);
    if (!canvas)
        return;
    const QRectF parent = parentRect(node);
    const double columnH = node->supNode() ? node->supNode()->layoutState.totalSize.height() : 0;
    const QRectF frame = node->frame();
    const QRectF band(frame.x() - 30, rectCenterPoint(parent).y() - columnH / 2 - 4, frame.width() + 60,
                      columnH + 8);
    if (rectContainsPoint(band, point))
        canvas->setNodeInsertEnable(true);
}

std::optional<PXNodeIndex> PXHorizentalLayoutUtil::mapNodeGetInsertIndex(PXMapNode *node, const QPointF &current,
                                                                         const QPointF &source)
{
    // Moved up: the first sibling whose top edge lies below the pointer.
    // Moved down: from the last child back, the first whose bottom edge lies
    // above the pointer, which may be the node's own position.
    return rowInsertIndex(
        node, current.y() - source.y() > 0,
        [&](const PXMapNode *, const QRectF &r) { return r.y() + r.height() < current.y(); },
        [&](const PXMapNode *, const QRectF &r) { return r.y() > current.y(); });
}
