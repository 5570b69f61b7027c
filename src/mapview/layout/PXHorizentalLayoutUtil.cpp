#include "mapview/layout/PXHorizentalLayoutUtil.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<PXHorizentalLayoutUtil> PXHorizentalLayoutUtil::layoutUtil()
{
    auto util = std::make_shared<PXHorizentalLayoutUtil>();
    util->rootLabelTopGap = 10;
    util->rootLabelLeftGap = 10;
    util->mainLabelTopGap = 5;
    util->mainLabelLeftGap = 5;
    util->normalLabelTopGap = 2;
    util->normalLabelLeftGap = 10;
    util->normalImageTopGap = 5;
    util->normalImageLeftGap = 5;
    util->outBorder = 3;
    util->addSize = 15;
    util->moreSize = 15;
    util->rootFontSize = 14;
    util->mainFontSize = 14;
    util->normalFontSize = 13;
    util->themePreferLabelWidth = 150;
    util->normalPreferLabelWidth = 400;
    util->type = 1;
    util->logDebug = false;
    return util;
}

QSizeF PXHorizentalLayoutUtil::nodeSizeWithContentViewFrame(const QRectF &contentFrame)
{
    return QSizeF(contentFrame.width() + 2 * addSize, contentFrame.height() + 2 * outBorder);
}

QRectF PXHorizentalLayoutUtil::nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize)
{
    const QRectF current = node->frame();
    const double switchReserve = (node->supNode() && hasChildren(node)) ? moreSize : 0;
    const double rootReserve = node->supNode() ? 0 : moreSize;
    return QRectF(current.x(), current.y(), std::trunc(contentSize.width() + 2 * outBorder + switchReserve),
                  std::trunc(contentSize.height() + 2 * outBorder + rootReserve));
}

QSizeF PXHorizentalLayoutUtil::getTotalSizeForNode(PXMapNode *top, bool shouldCut)
{
    struct Frame : MeasureFrame
    {
        bool canvasRoot = false;
        QRectF frame;
        double needW = 0;
        double needH = 0;
        double sumH = 0;
        double maxW = 0;
    };
    const auto enter = [this](Frame &f) {
        PXMapNode *node = f.node;
        f.canvasRoot = beginTreeMeasure(node, stop);
        f.frame = node->frame();
        f.needW = f.frame.width() + (node->type != PXMapNode::Root ? 80 : 0);
        f.needH = f.frame.height();
        if (hasChildren(node) && !switchHidesSubNodes(node) && (!node->layoutState.enough || f.canvasRoot))
            f.lists[0] = &node->subNodes;
    };
    const auto afterChild = [this](Frame &f, const QSizeF &childSize) {
        if (stop && printMode)
            return false;
        f.sumH += childSize.height();
        f.maxW = std::max(childSize.width(), f.maxW);
        return true;
    };
    const auto leave = [this, shouldCut](Frame &f) {
        PXNodeLayoutState &state = f.node->layoutState;
        if (f.lists[0]) {
            const double w = f.maxW + f.frame.width() + 30;
            state.subTotalSize = QSizeF(w, f.sumH);
            state.totalSize = QSizeF(w, std::trunc(std::max(f.needH, f.sumH)));
        } else {
            state.subTotalSize = QSizeF(f.needW, f.needH);
            state.totalSize = QSizeF(f.needW, std::trunc(f.needH));
        }
        state.gap = 30;
        if (applyPageCut(f.node, state.totalSize, shouldCut))
            return QSizeF(0, 0);
        return state.totalSize;
    };
    return measureTree<Frame>(top, enter, afterChild, leave);
}

void PXHorizentalLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &frame)
{
    PXLayoutUtil::configNodeFrameForNode(node, frame);
    const double w = frame.width();
    const double h = frame.height();
    const bool root = !node->supNode();
    const double topReserve = root ? moreSize : 0;
    placeRootMoreButton(node, frame);
    double rightReserve = 0;
    if (!root && hasChildren(node)) {
        PXNodeSwitch *nodeSwitch = nodeSwitchOrCreate(node, QRectF(0, 0, moreSize, moreSize));
        nodeSwitch->setFrame(QRectF(w - moreSize - 4, std::trunc((h - moreSize) / 2), moreSize, moreSize));
        rightReserve = moreSize;
    }
    node->configContentRect(QRectF(outBorder, outBorder, w - rightReserve - 2 * outBorder,
                                   h - topReserve - 2 * outBorder));
}

void PXHorizentalLayoutUtil::mapNodeLayoutWithOrigin(PXMapNode *topNode, const QPointF &topOrigin, bool animate)
{
    placeSubtree(topNode, topOrigin, animate, nullptr);
}

bool PXHorizentalLayoutUtil::placeSubtree(PXMapNode *topNode, const QPointF &topOrigin, bool animate,
                                          const ConnectorWalk *lines)
{
    placeTree(topNode, topOrigin, lines,
              [&](PXMapNode *node, const QPointF &origin, std::vector<Placement> &children) {
        LayoutCanvas *canvas = layoutCanvasOf(node);
        const bool canvasRoot = isCanvasRoot(node, canvas);
        const QRectF current = node->frame();
        QRectF target;
        if (canvasRoot) {
            target = QRectF(50, (canvas->size().height() - current.height()) / 2, current.width(), current.height());
        } else {
            node->layoutState.defaultPosition = QPointF(std::trunc(origin.x()), std::trunc(origin.y()));
            target = QRectF(origin.x(), origin.y(), std::trunc(current.width()), std::trunc(current.height()));
        }
        // A dragged node keeps its frame, but its laid-out position is kept up to date.
        if (canvas && canvas->dragNode() == node)
            return;
        node->updateFrame(target, animate);

        if (!hasChildren(node) || switchHidesSubNodes(node) || (node->layoutState.enough && !canvasRoot))
            return;
        const QRectF rect = node->newRect();
        const double cy = rectCenterPoint(rect).y();
        const double x = std::trunc(rect.x() + rect.width() + node->layoutState.gap);
        const double rootDrop = canvasRoot ? moreSize / 2 : 0;
        if (node->subNodes.size() == 1) {
            PXMapNode *child = node->subNodes.first();
            children.emplace_back(child, QPointF(x, cy - child->frame().height() / 2 - rootDrop));
        } else {
            double top = cy + node->layoutState.subTotalSize.height() / 2 - rootDrop;
            for (PXMapNode *child : std::as_const(node->subNodes)) {
                const double childH = child->frame().height();
                const double slot = child->layoutState.totalSize.height();
                children.emplace_back(child, QPointF(x, top - (slot - childH) / 2 - childH));
                top -= slot;
            }
        }
    });
    return true;
}

void PXHorizentalLayoutUtil::mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &parent,
                                                   const QRectF &child, bool animate)
{
    const bool belowRoot = node->supNode() && !node->supNode()->supNode();
    // The path is a function of these: a connector showing the path made
    // from the same is left as it is.
    ShapeLayerPathInputs inputs;
    inputs.engine = this;
    inputs.engineType = int(type);
    inputs.flags = node->type * 2 + (belowRoot ? 1 : 0);
    inputs.from = parent;
    inputs.to = child;
    inputs.constants[0] = addSize;
    inputs.constants[1] = moreSize;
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
    PXNodeIndex index(-1, -1, -1);
    PXMapNode *parent = node->supNode();
    if (!parent)
        return index;
    index.setLeftIndex(parent->leftNodes.indexOf(node));
    index.setRightIndex(parent->rightNodes.indexOf(node));

    const QList<PXMapNode *> &list = parent->subNodes;
    const qsizetype k = list.indexOf(node);
    const double d = current.y() - source.y();
    if (d > 0) {
        for (qsizetype i = 0; i < k; ++i) {
            const QRectF r = list[i]->newRect();
            if (r.y() + r.height() < current.y()) {
                index.setTotalIndex(i);
                break;
            }
        }
    } else if (k != list.size() - 1) {
        // May answer the node's own position.
        for (qsizetype i = list.size() - 1; i >= std::max<qsizetype>(k, 0); --i) {
            if (list[i]->newRect().y() > current.y()) {
                index.setTotalIndex(i);
                break;
            }
        }
    }
    return index;
}
