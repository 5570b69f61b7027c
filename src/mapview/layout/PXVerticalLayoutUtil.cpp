#include "mapview/layout/PXVerticalLayoutUtil.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<PXVerticalLayoutUtil> PXVerticalLayoutUtil::layoutUtil()
{
    auto util = std::make_shared<PXVerticalLayoutUtil>();
    util->rootLabelTopGap = 8;
    util->rootLabelLeftGap = 8;
    util->mainLabelTopGap = 5;
    util->mainLabelLeftGap = 5;
    util->normalLabelTopGap = 5;
    util->normalLabelLeftGap = 5;
    util->normalImageTopGap = 5;
    util->normalImageLeftGap = 5;
    util->outBorder = 4;
    util->addSize = 15;
    util->moreSize = 15;
    util->rootFontSize = 14;
    util->mainFontSize = 14;
    util->normalFontSize = 14;
    util->themePreferLabelWidth = 150;
    util->normalPreferLabelWidth = 150;
    util->type = 0;
    util->logDebug = false;
    return util;
}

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

QSizeF PXVerticalLayoutUtil::getTotalSizeForNode(PXMapNode *top, bool shouldCut)
{
    struct Frame : MeasureFrame
    {
        bool canvasRoot = false;
        QRectF frame;
        double needW = 0;
        double needH = 0;
        double sumW = 0;
        double maxH = 0;
    };
    const auto enter = [this](Frame &f) {
        PXMapNode *node = f.node;
        f.canvasRoot = beginTreeMeasure(node, stop);
        f.frame = node->frame();
        f.needW = f.frame.width();
        f.needH = f.frame.height() + (node->type != PXMapNode::Root ? 30 : 0);
        if (hasChildren(node) && !switchHidesSubNodes(node) && (!node->layoutState.enough || f.canvasRoot))
            f.lists[0] = &node->subNodes;
    };
    const auto afterChild = [this](Frame &f, const QSizeF &childSize) {
        if (stop && printMode)
            return false;
        f.sumW += childSize.width();
        f.maxH = std::max(childSize.height(), f.maxH);
        return true;
    };
    const auto leave = [this, shouldCut](Frame &f) {
        PXNodeLayoutState &state = f.node->layoutState;
        if (f.lists[0]) {
            double gap = 30;
            if ((0.5 * f.sumW - 0.5 * f.needW) / 30 > 20)
                gap = std::trunc(0.5 * f.sumW / 20);
            state.totalSize = QSizeF(std::trunc(std::max(f.needW, f.sumW)), f.frame.height() + gap + f.maxH);
            state.subTotalSize = QSizeF(std::trunc(f.sumW), std::trunc(f.maxH));
            state.gap = gap;
        } else {
            state.totalSize = QSizeF(std::trunc(f.needW), f.needH);
            state.subTotalSize = QSizeF(0, 0);
            state.gap = 30;
        }
        if (applyPageCut(f.node, state.totalSize, shouldCut))
            return QSizeF(0, 0);
        return state.totalSize;
    };
    return measureTree<Frame>(top, enter, afterChild, leave);
}

void PXVerticalLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &frame)
{
    PXLayoutUtil::configNodeFrameForNode(node, frame);
    const double w = frame.width();
    const double h = frame.height();
    const bool root = !node->supNode();
    const double topReserve = root ? moreSize : 0;
    placeRootMoreButton(node, frame);
    double bottomReserve = 0;
    if (!root && hasChildren(node)) {
        PXNodeSwitch *nodeSwitch = nodeSwitchOrCreate(node, QRectF(0, 4, moreSize, moreSize));
        nodeSwitch->setFrame(QRectF(std::trunc((w - moreSize) / 2), 4, moreSize, moreSize));
        bottomReserve = moreSize;
    }
    node->configContentRect(QRectF(outBorder, bottomReserve + outBorder, w - 2 * outBorder,
                                   h - bottomReserve - topReserve - 2 * outBorder));
}

void PXVerticalLayoutUtil::mapNodeLayoutWithOrigin(PXMapNode *top, const QPointF &topOrigin, bool animate)
{
    placeSubtree(top, topOrigin, animate, nullptr);
}

bool PXVerticalLayoutUtil::placeSubtree(PXMapNode *top, const QPointF &topOrigin, bool animate,
                                        const ConnectorWalk *lines)
{
    placeTree(top, topOrigin, lines, [&](PXMapNode *node, const QPointF &origin, std::vector<Placement> &children) {
        LayoutCanvas *canvas = layoutCanvasOf(node);
        if (canvas && canvas->dragNode() == node)
            return;
        const bool canvasRoot = isCanvasRoot(node, canvas);
        const QRectF current = node->frame();
        QRectF target;
        if (canvasRoot) {
            const QSizeF canvasSize = canvas->size();
            target = QRectF((canvasSize.width() - current.width()) / 2,
                            std::trunc(canvasSize.height() - 50 - current.height()), current.width(),
                            current.height());
        } else {
            node->layoutState.defaultPosition = QPointF(std::trunc(origin.x()), std::trunc(origin.y()));
            target = QRectF(origin.x(), origin.y(), std::trunc(current.width()), std::trunc(current.height()));
        }
        node->updateFrame(target, animate);

        if (!hasChildren(node) || switchHidesSubNodes(node) || (node->layoutState.enough && !canvasRoot))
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
    ShapeLayerPathInputs inputs;
    inputs.engine = this;
    inputs.engineType = int(type);
    inputs.style = lineType;
    inputs.flags = node->type;
    inputs.from = parent;
    inputs.to = child;
    inputs.constants[0] = outBorder;
    inputs.constants[1] = rootLabelTopGap;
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
    PXNodeIndex index(-1, -1, -1);
    PXMapNode *parent = node->supNode();
    if (!parent)
        return index;
    index.setLeftIndex(parent->leftNodes.indexOf(node));
    index.setRightIndex(parent->rightNodes.indexOf(node));

    const QList<PXMapNode *> &list = parent->subNodes;
    const qsizetype k = list.indexOf(node);
    const double d = source.x() - current.x();
    if (d > 0) {
        for (qsizetype i = 0; i < k; ++i) {
            if (list[i]->newRect().x() > current.x()) {
                if (i != k)
                    index.setTotalIndex(i);
                break;
            }
        }
    } else if (k != list.size() - 1) {
        for (qsizetype i = list.size() - 1; i >= std::max<qsizetype>(k, 0); --i) {
            const QRectF r = list[i]->newRect();
            if (r.x() + r.width() < current.x()) {
                if (i != k)
                    index.setTotalIndex(i);
                break;
            }
        }
    }
    return index;
}
