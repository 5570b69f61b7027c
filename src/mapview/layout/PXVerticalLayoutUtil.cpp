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
    const double switchReserve = (node->supNode() && !node->subNodes.isEmpty()) ? moreSize : 0;
    return QRectF(current.x(), current.y(), std::trunc(contentSize.width() + 2 * outBorder),
                  std::trunc(contentSize.height() + 2 * outBorder + rootReserve + switchReserve));
}

namespace {

// A row of children below the node; a non-root node needs 30 below it.
const QSizeF kVerticalNonRootRoom(0, 30);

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

// The canvas's root stands centred, 50 below the canvas's top edge (y up).
QRectF verticalRootFrameOnCanvas(const QSizeF &canvas, const QSizeF &size)
{
    return QRectF((canvas.width() - size.width()) / 2, std::trunc(canvas.height() - 50 - size.height()), size.width(),
                  size.height());
}

// The origins of a node's row of `count` children below `rect`, `gap` under
// it: child i has the frame size `size(i)` and the measured width `slot(i)`
// (the row is `rowWidth` of the node's `totalWidth`); `place(i, origin)`
// takes each.
template <class Size, class Slot, class Place>
void placeChildRow(const QRectF &rect, double gap, double totalWidth, double rowWidth, qsizetype count, Size size,
                   Slot slot, Place place)
{
    const double cx = rectCenterPoint(rect).x();
    const double top = std::trunc(rect.y() - gap);
    if (count == 1) {
        const QSizeF childSize = size(0);
        place(0, QPointF(cx - childSize.width() / 2, top - childSize.height()));
        return;
    }
    double x = cx - totalWidth / 2 + (totalWidth - rowWidth) / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const QSizeF childSize = size(i);
        const double width = slot(i);
        place(i, QPointF(x + (width - childSize.width()) / 2, top - childSize.height()));
        x += width;
    }
}

} // namespace

QSizeF PXVerticalLayoutUtil::getTotalSizeForNode(PXMapNode *top, bool shouldCut)
{
    // A measure in slices (timeUp set) walks the tree, which can stop and go on.
    if (!printMode && !m_flatBusy && !timeUp)
        return flatMeasureRowTree(top, kVerticalNonRootRoom, &QSizeF::width, &QSizeF::height, verticalRowSizes);
    return measureRowTree(top, shouldCut, kVerticalNonRootRoom, &QSizeF::width, &QSizeF::height, [](RowMeasureFrame &f) {
        storeRowSizes(f.node, verticalRowSizes(f.frame.size(), f.need, f.lists[0] != nullptr, f.sum, f.max));
    });
}

void PXVerticalLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &frame)
{
    const double w = frame.width();
    const double h = frame.height();
    double topReserve = 0;
    double bottomReserve = 0;
    // The switch sits centred at the bottom.
    if (configTreeNodeFrame(node, frame, topReserve))
        bottomReserve = placeTreeNodeSwitch(node, QRectF(0, 4, moreSize, moreSize),
                                            QRectF(std::trunc((w - moreSize) / 2), 4, moreSize, moreSize));
    node->configContentRect(QRectF(outBorder, bottomReserve + outBorder, w - 2 * outBorder,
                                   h - bottomReserve - topReserve - 2 * outBorder));
}

bool PXVerticalLayoutUtil::placeSubtree(PXMapNode *top, const QPointF &topOrigin, bool animate,
                                        const ConnectorWalk *lines)
{
    placeTree(top, topOrigin, lines, [&](PXMapNode *node, const QPointF &origin, std::vector<Placement> &children) {
        LayoutCanvas *canvas = canvasOf(node);
        if (canvas && canvas->dragNode() == node)
            return;
        const bool canvasRoot = isCanvasRoot(node, canvas);
        const QRectF target = canvasRoot ? verticalRootFrameOnCanvas(canvas->size(), node->frame().size())
                                         : frameAtOrigin(node, origin);
        node->updateFrame(target, animate);

        if (!goesIntoChildren(node, canvasRoot))
            return;
        const QList<PXMapNode *> &subNodes = node->subNodes;
        placeChildRow(
            node->newRect(), node->layoutState.gap, node->layoutState.totalSize.width(),
            node->layoutState.subTotalSize.width(), subNodes.size(),
            [&](qsizetype i) { return subNodes[i]->frame().size(); },
            [&](qsizetype i) { return subNodes[i]->layoutState.totalSize.width(); },
            [&](qsizetype i, const QPointF &at) { children.emplace_back(subNodes[i], at); });
    });
    return true;
}

bool PXVerticalLayoutUtil::measureAndPlaceTree(PXMapNode *root, const std::function<void()> &sizeCanvas, bool animate,
                                               const QColor &color, LayoutCanvas *mapView)
{
    // The connector key reads the map's line style, from each node's record
    // where the canvas keeps it there.
    m_keyReadsRecord = mapView && mapView->records().lineTypeReadsRecord();
    // Each step as in placeSubtree, with the sizes of the flat tree.
    return measureAndPlaceRowTree(root, sizeCanvas, animate, color, mapView, [&](FlatNode &entry,
                                                                                const QPointF &origin,
                                                                                const RowSizes &sizes,
                                                                                const FlatChildren &children) {
        PXMapNode *node = entry.node;
        if (flatDragged(node))
            return false;
        const QRectF target = entry.canvasRoot ? verticalRootFrameOnCanvas(canvasOf(node)->size(), entry.size)
                                               : flatFrameAtOrigin(entry, origin);
        node->updateFrame(target, animate);
        const QRectF rect = node->newRect();
        if (entry.count == 0)
            return false;
        placeChildRow(
            rect, sizes.gap, sizes.total.width(), sizes.subTotal.width(), entry.count,
            [&](qsizetype i) { return children.size(i); }, [&](qsizetype i) { return children.total(i).width(); },
            [&](qsizetype i, const QPointF &at) { children.setOrigin(i, at); });
        return true;
    }, [this](const PXMapNode *node) { return connectorKey(node); });
}

PXLayoutUtil::ConnectorKey PXVerticalLayoutUtil::connectorKey(const PXMapNode *node)
{
    // The map's line style, the node's type (a picture ends lower) and the
    // two constants the ends are set in by.
    LayoutCanvas *canvas = canvasOf(node);
    return {canvas ? canvas->records().lineType(*node) : 0, node->type, {outBorder, rootLabelTopGap}};
}

void PXVerticalLayoutUtil::mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &parent,
                                                 const QRectF &child, bool animate)
{
    const QPointF start(rectCenterPoint(parent).x(), parent.y() + 4);
    const double endX = rectCenterPoint(child).x();
    double endY = child.y() + child.height() - outBorder;
    const double dy = endY - start.y();

    // The path is a function of these: a connector showing the path made
    // from the same is left as it is.
    const ConnectorKey key = connectorKey(node);
    const int lineType = key.style;
    if ((lineType == 0 || lineType == 1) && node->type == PXMapNode::Picture)
        endY -= rootLabelTopGap;
    const QPointF end(endX, endY);

    const ShapeLayerPathInputs inputs =
        connectorInputs(key.style, key.flags, parent, child, key.constants[0], key.constants[1]);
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
