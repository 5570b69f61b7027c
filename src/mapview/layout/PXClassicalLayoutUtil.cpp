#include "mapview/layout/PXClassicalLayoutUtil.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"

#include <algorithm>
#include <cmath>

QSizeF PXClassicalLayoutUtil::nodeSizeWithContentViewFrame(const QRectF &contentFrame)
{
    return QSizeF(contentFrame.width() + 2 * moreSize, contentFrame.height() + 2 * outBorder);
}

QRectF PXClassicalLayoutUtil::nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize)
{
    const QRectF current = node->frame();
    double switchReserve = 0;
    if (node->supNode() && hasChildren(node)) {
        if (const PXNodeSwitch *nodeSwitch = node->nodeSwitch())
            switchReserve = nodeSwitch->frame().width();
    }
    const double rootReserve = node->supNode() ? 0 : moreSize;
    return QRectF(current.x(), current.y(), std::trunc(contentSize.width() + 2 * outBorder + switchReserve),
                  std::trunc(contentSize.height() + 2 * outBorder + rootReserve));
}

void PXClassicalLayoutUtil::configNodeFrameForNode(PXMapNode *node, const QRectF &frame)
{
    PXLayoutUtil::configNodeFrameForNode(node, frame);
    const double w = frame.width();
    const double h = frame.height();
    const bool root = !node->supNode();
    if (!root)
        node->layoutState.orientation = node->newRect().x() > node->supNode()->newRect().x() ? 2 : 1;
    const double topReserve = root ? moreSize : 0;
    placeRootMoreButton(node, frame);
    double leftReserve = 0;
    double widthReserve = 0;
    if (!root && hasChildren(node)) {
        PXNodeSwitch *nodeSwitch = nodeSwitchOrCreate(node, QRectF(4, 0, moreSize, moreSize));
        const double y = depthClass(node) == 1 ? std::trunc((h - moreSize) / 2) : 0;
        double x;
        if (node->layoutState.orientation == 1) {
            x = 4;
            leftReserve = moreSize;
        } else {
            x = w - moreSize - 4;
        }
        nodeSwitch->setFrame(QRectF(x, y, moreSize, moreSize));
        widthReserve = moreSize;
    }
    node->configContentRect(QRectF(outBorder + leftReserve, outBorder, w - widthReserve - 2 * outBorder,
                                   h - topReserve - 2 * outBorder));
}

QSizeF PXClassicalLayoutUtil::getTotalSizeForNode(PXMapNode *top, bool shouldCut)
{
    ++m_measures;
    // Print mode (page cuts) and a measure in slices (timeUp set) walk the
    // tree; so does a measure started while the flat tree is in use.
    if (printMode || m_treeBusy || timeUp || !top)
        return walkedMeasure(top, shouldCut);
    const BusyScope busy(m_treeBusy);
    const CanvasScope canvases(*this);
    readTree(top);
    measureReadTree();
    // Forwards, as the views were read: each view's sizes written once
    // (the leaves' are).
    constexpr size_t kAhead = 16;
    for (size_t k = 0; k < m_inner.size(); ++k) {
        if (k + kAhead < m_inner.size())
            prefetchBytes(&m_tree[size_t(m_inner[k + kAhead])].node->layoutState, sizeof(PXNodeLayoutState) - 32);
        storeTreeSizes(size_t(m_inner[k]));
    }
    return QSizeF(m_tree.front().totalW, m_tree.front().totalH);
}

namespace {

// The column of a node's children: the distances from the column's top to
// the first child's centre line and from its bottom to the last one's, the
// heights of the children summed and the widest.
struct Column
{
    double first = 0, last = 0, sum = 0, width = 0;
};

// Takes the ends of a column from its child `index` of `count` when it is
// the first or the last: the child's frame height, the height of its own
// children's block and its first and last heights. A child of the root
// takes at least half its own height, with the gap, at either end.
void noteColumnEnd(Column &column, qsizetype index, qsizetype count, bool underRoot, double childH, double subH,
                   double firstH, double lastH, double nodeGap)
{
    if (!underRoot) {
        if (index == 0)
            column.first = std::max(childH + nodeGap, 0.5 * (subH + firstH - lastH));
        if (index == count - 1)
            column.last = 0.5 * (subH - firstH + lastH);
    } else {
        const double halfOwn = 0.5 * (childH + nodeGap);
        if (index == 0)
            column.first = std::max(halfOwn, 0.5 * (subH + firstH - lastH));
        if (index == count - 1)
            column.last = std::max(0.5 * (subH - firstH + lastH), halfOwn);
    }
}

// A non-root node's first and last heights from its column (`inner`: the
// column between them), grown so that the node's own height fits.
void fitNodeToColumn(double &first, double &last, double inner, double nodeH, int depth, double nodeGap)
{
    if (depth >= 2 && nodeH > inner / 2)
        first = std::max(first, nodeH + nodeGap - inner / 2);
    if (depth == 1) {
        if (nodeH + nodeGap > inner) {
            const double q = 0.5 * (nodeH + nodeGap - inner);
            first = std::max(first, q);
            last = std::max(last, q);
        }
        first += 15;
        last += 15;
    }
}

// The root's two columns grown to its height and their ends aligned on its
// centre line; answers the right column's height between its ends, as it
// was before.
double fitRootToColumns(Column &right, Column &left, double nodeH, double nodeGap)
{
    const double rightInner = right.sum - right.first - right.last;
    const double leftInner = left.sum - left.first - left.last;
    if (nodeH > rightInner) {
        right.last = std::max(0.5 * (nodeH - rightInner), right.last);
        right.first = std::max(right.first, 0.5 * (nodeH - rightInner));
    }
    if (nodeH > leftInner) {
        const double q = 0.5 * (nodeH - leftInner + nodeGap);
        left.last = std::max(q, left.last);
        left.first = std::max(left.first, q);
    }
    if (0.5 * rightInner + right.first > 0.5 * leftInner + left.first)
        left.first = 0.5 * rightInner + right.first - 0.5 * leftInner;
    else
        right.first = 0.5 * leftInner + left.first - 0.5 * rightInner;
    if (0.5 * rightInner + right.last > 0.5 * leftInner + left.last)
        left.last = 0.5 * rightInner + right.last - 0.5 * leftInner;
    else
        right.last = 0.5 * leftInner + left.last - 0.5 * rightInner;
    return rightInner;
}

} // namespace

QSizeF PXClassicalLayoutUtil::walkedMeasure(PXMapNode *top, bool shouldCut)
{
    struct Frame : MeasureFrame
    {
        bool canvasRoot = false;
        int depth = 0;
        QRectF frame;
        double extraW = 0;
        double extraW2 = 0;
        // A non-root node sums its children in columns[0]; the root its
        // right column in columns[0] and its left one in columns[1].
        Column columns[2];
    };
    const auto enter = [this](Frame &f) {
        PXMapNode *node = f.node;
        f.canvasRoot = isCanvasRoot(node, canvasOf(node));
        if (!node->supNode()) {
            if (printMode)
                stop = false;
            if (PXNodeSwitch *nodeSwitch = node->nodeSwitch())
                nodeSwitch->setHidden(true);
        } else if (f.canvasRoot && printMode) {
            stop = false;
        }
        f.depth = depthClass(node);
        const double byDepth = f.depth == 0 ? 0 : (f.depth == 1 ? 80 : 20);
        f.extraW = f.canvasRoot ? 0 : byDepth;
        f.extraW2 = byDepth;
        node->setFrame(nodeFrameForNode(node, node->contentViewSize()));
        f.frame = node->frame();
        if (!hasChildren(node) || switchHidesSubNodes(node) || (node->layoutState.enough && !f.canvasRoot))
            return;
        if (node->supNode()) {
            f.lists[0] = &node->subNodes;
        } else {
            f.lists[0] = &node->rightNodes;
            f.lists[1] = &node->leftNodes;
        }
    };
    const auto afterChild = [this](Frame &f, const QSizeF &childSize) {
        if (stop && printMode)
            return false;
        PXMapNode *child = f.currentList()[f.currentIndex()];
        const qsizetype i = f.currentIndex();
        const qsizetype count = f.currentList().size();
        const PXNodeLayoutState &c = child->layoutState;
        const double s = c.subTotalSize.height();
        const double first = c.firstSubNodeHeight;
        const double last = c.lastSubNodeHeight;
        Column &column = f.columns[f.list];
        noteColumnEnd(column, i, count, !f.node->supNode(), child->frame().height(), s, first, last, nodeGap);
        column.sum += childSize.height();
        column.width = std::max(childSize.width(), column.width);
        return true;
    };
    const auto leave = [this, shouldCut](Frame &f) {
        PXMapNode *node = f.node;
        PXNodeLayoutState &state = node->layoutState;
        const QRectF &frame = f.frame;
        const double nodeH = frame.height();
        const double needW = node->type != PXMapNode::Root ? frame.width() + f.extraW : frame.width();
        double w = 0;
        double h = 0;
        if (!f.lists[0]) {
            state.subTotalSize = QSizeF(0, 0);
            state.firstSubNodeHeight = 0;
            state.lastSubNodeHeight = 0;
            state.leftSubTotalSize = QSizeF(0, 0);
            state.leftTotalSize = QSizeF(0, 0);
            state.rightTotalSize = QSizeF(0, 0);
            state.rightSubTotalSize = QSizeF(0, 0);
            state.lastLeftSubNodeHeight = 0;
            state.firstLeftSubNodeHeight = 0;
            w = needW;
            h = nodeH + nodeGap;
        } else if (node->supNode()) {
            const Column &column = f.columns[0];
            double first = column.first;
            double last = column.last;
            const double inner = column.sum - first - last;
            fitNodeToColumn(first, last, inner, nodeH, f.depth, nodeGap);
            state.firstSubNodeHeight = first;
            state.lastSubNodeHeight = last;
            state.subTotalSize = QSizeF(column.width, column.sum);
            w = column.width + frame.width() + f.extraW2;
            h = inner + first + last;
        } else {
            Column right = f.columns[0];
            Column left = f.columns[1];
            const double rightInner = fitRootToColumns(right, left, nodeH, nodeGap);

            state.firstSubNodeHeight = right.first;
            state.lastSubNodeHeight = right.last;
            state.rightSubTotalSize = QSizeF(right.width, right.sum);
            state.firstLeftSubNodeHeight = left.first;
            state.leftSubTotalSize = QSizeF(left.width, left.sum);
            state.lastLeftSubNodeHeight = left.last;
            h = rightInner + right.first + right.last;
            w = right.width + left.width + frame.width();
            state.leftTotalSize = QSizeF(left.width + frame.width(), std::max(nodeH + nodeGap, h));
            state.rightTotalSize = QSizeF(right.width + frame.width(), h);
        }
        if (f.depth == 1)
            h = std::max(h, 60.0);
        state.totalSize = QSizeF(w, h);
        if (applyPageCut(node, state.totalSize, shouldCut))
            return QSizeF(0, 0);
        return QSizeF(w, h);
    };
    return measureTree<Frame>(top, enter, afterChild, leave);
}

namespace {

// Whether a root's side lists hold its children, each once: then the
// placement of its columns reaches the same children as the connector
// walk of its child list.
bool sidesHoldTheChildren(const PXMapNode *root)
{
    if (root->supNode())
        return true;
    if (root->rightNodes.size() + root->leftNodes.size() != root->subNodes.size())
        return false;
    std::vector<const PXMapNode *> children(root->subNodes.cbegin(), root->subNodes.cend());
    std::vector<const PXMapNode *> sides(root->rightNodes.cbegin(), root->rightNodes.cend());
    sides.insert(sides.end(), root->leftNodes.cbegin(), root->leftNodes.cend());
    std::sort(children.begin(), children.end());
    std::sort(sides.begin(), sides.end());
    return children == sides;
}

} // namespace

bool PXClassicalLayoutUtil::placeSubtree(PXMapNode *topNode, const QPointF &topOrigin, bool animate,
                                         const ConnectorWalk *lines)
{
    // The connectors follow the child lists, the placement the columns: the
    // connectors are drawn in the placement's walk only where both reach the
    // same nodes (a root's side lists hold its children), else in a walk of
    // their own.
    if (lines && !sidesHoldTheChildren(topNode))
        return false;
    // Pre-order with an explicit stack: a node, then each child's subtree in
    // order (the root: its right column, then its left one). With `lines`,
    // each node's connector is drawn right after it is placed, and the walk
    // keeps the bounds of what it placed and drew.
    struct Step
    {
        PXMapNode *node;
        QPointF origin;
        bool connect;
    };
    bool linesInline = lines != nullptr;
    bool linesAfter = false;
    PXMapNode *dragged = lines ? lines->mapView->dragNode() : nullptr;
    std::optional<PlacedBounds> bounds;
    std::vector<Step> stack{{topNode, topOrigin, lines != nullptr}};
    std::vector<Placement> children;
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        PXMapNode *node = step.node;
        children.clear();
        placeNode(node, step.origin, animate, children);
        bool connectChildren = false;
        if (linesInline && step.connect) {
            if (needsNewLayer(node, *lines)) {
                // New layers stack in the order of the connector walk.
                linesInline = false;
                linesAfter = true;
            } else {
                connectChildren = connectNode(node, *lines);
            }
        }
        if (linesInline) {
            if (node == topNode)
                bounds.emplace(node->newRect());
            else if (node != dragged)
                bounds->addNode(node);
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->first, it->second, connectChildren});
    }
    if (linesAfter)
        mapNodeCreateLineWithColor(topNode, lines->color, lines->mapView, lines->animate);
    else if (linesInline)
        m_placedBounds = bounds->rect();
    return true;
}

void PXClassicalLayoutUtil::placeNode(PXMapNode *node, const QPointF &origin, bool animate,
                                      std::vector<Placement> &children)
{
    LayoutCanvas *canvas = canvasOf(node);
    const bool canvasRoot = isCanvasRoot(node, canvas);
    const QRectF current = node->frame();
    const double w = std::trunc(current.width());
    const double h = std::trunc(current.height());
    QRectF target;
    if (canvasRoot) {
        const QSizeF canvasSize = canvas->size();
        target = QRectF(std::trunc((canvasSize.width() - current.width()) / 2),
                        std::trunc((canvasSize.height() - current.height()) / 2), w, h);
    } else {
        node->layoutState.defaultPosition = QPointF(std::trunc(origin.x()), std::trunc(origin.y()));
        target = QRectF(std::trunc(origin.x()), std::trunc(origin.y()), w, h);
    }
    if (canvas && canvas->dragNode() == node)
        return;
    node->updateFrame(target, animate);
    // The side of the node (and so where its switch sits) follows the
    // rectangle placed now, not the one of the previous pass that the frame
    // setter may have seen.
    if (PXMapNode *parent = node->supNode()) {
        const int orientation = node->newRect().x() > parent->newRect().x() ? 2 : 1;
        if (orientation != node->layoutState.orientation) {
            PXLayoutUtil *engine = node->layoutUtil ? node->layoutUtil.get() : this;
            engine->configNodeFrameForNode(node, node->frame());
        }
    }

    viewChildOrigins(node, canvas, children);
}

void PXClassicalLayoutUtil::viewChildOrigins(PXMapNode *node, LayoutCanvas *canvas, std::vector<Placement> &children)
{
    // Children of a node cut off for print are still placed.
    if (!hasChildren(node) || switchHidesSubNodes(node))
        return;
    const PXNodeLayoutState &state = node->layoutState;
    const QRectF rect = node->newRect();
    const double total = state.totalSize.height();
    if (!node->supNode()) {
        const double cy = rectCenterPoint(rect).y();
        const double rightTop =
            rootColumnTop(cy, total, state.firstSubNodeHeight, state.lastSubNodeHeight, state.rightTotalSize.height());
        columnOrigins(node, node->rightNodes, QPointF(std::trunc(rect.x() + rect.width() + 80), rightTop), false,
                      children);
        const double leftTop = rootColumnTop(cy, total, state.firstLeftSubNodeHeight, state.lastLeftSubNodeHeight,
                                             state.leftTotalSize.height());
        columnOrigins(node, node->leftNodes, QPointF(std::trunc(rect.x() - 80), leftTop), true, children);
        return;
    }
    const bool leftSide = childrenOnLeft(node, rect, canvas);
    columnOrigins(node, node->subNodes,
                  childColumnStart(rect, depthClass(node), total, state.firstSubNodeHeight, state.lastSubNodeHeight,
                                   leftSide),
                  leftSide, children);
}

double PXClassicalLayoutUtil::rootColumnTop(double cy, double total, double first, double last, double sideTotal) const
{
    const float off = float(0.5 * (total - first + last));
    return cy - moreSize / 2 + nodeGap + sideTotal - off + 12;
}

QPointF PXClassicalLayoutUtil::childColumnStart(const QRectF &rect, int depth, double total, double first,
                                                double last, bool leftSide)
{
    const float off = float(0.5 * (total - first + last));
    const double base = depth == 1 ? rectCenterPoint(rect).y() : rect.y();
    const double top = total + base - off;
    return leftSide ? QPointF(std::trunc(rect.x() - 10), top) : QPointF(std::trunc(rect.x() + rect.width() + 10), top);
}

bool PXClassicalLayoutUtil::childrenOnLeft(PXMapNode *node, const QRectF &rect, LayoutCanvas *canvas)
{
    PXMapNode *root = canvas ? canvas->node() : nullptr;
    if (!root)
        root = getRootNode(*node);
    return rect.x() < root->newRect().x();
}

void PXClassicalLayoutUtil::mapNodeLayoutRightNodes(PXMapNode *node, const QList<PXMapNode *> &nodes,
                                                    const QPointF &origin, bool animate)
{
    layoutColumn(node, nodes, origin, animate, false);
}

void PXClassicalLayoutUtil::mapNodeLayoutLeftNodes(PXMapNode *node, const QList<PXMapNode *> &nodes,
                                                   const QPointF &origin, bool animate)
{
    layoutColumn(node, nodes, origin, animate, true);
}

void PXClassicalLayoutUtil::layoutColumn(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin,
                                         bool animate, bool leftSide)
{
    std::vector<Placement> children;
    columnOrigins(node, nodes, origin, leftSide, children);
    for (const auto &[child, childOrigin] : children)
        mapNodeLayoutWithOrigin(child, childOrigin, animate);
}

void PXClassicalLayoutUtil::columnOrigins(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin,
                                          bool leftSide, std::vector<Placement> &out) const
{
    if (switchHidesSubNodes(node) || nodes.isEmpty())
        return;
    const int depth = depthClass(node);
    const PXNodeLayoutState &state = node->layoutState;
    const double parentFirst = (depth == 0 && leftSide) ? state.firstLeftSubNodeHeight : state.firstSubNodeHeight;
    stepColumn(
        depth, node->frame().height(), node->newRect().y(), origin, leftSide, parentFirst, nodes.size(),
        [&](qsizetype i) {
            const PXMapNode *child = nodes[i];
            const QRectF frame = child->frame();
            const PXNodeLayoutState &c = child->layoutState;
            return ColumnChild{frame.width(), frame.height(), c.totalSize.height(), c.firstSubNodeHeight,
                               c.lastSubNodeHeight};
        },
        [&](qsizetype i, const QPointF &at) { out.emplace_back(nodes[i], at); });
}

template <class Child, class Place>
void PXClassicalLayoutUtil::stepColumn(int depth, double nodeH, double nodeY, const QPointF &origin, bool leftSide,
                                       double parentFirst, qsizetype count, Child &&child, Place &&place) const
{
    const double x0 = origin.x();
    const auto columnX = [&](const ColumnChild &c) { return leftSide ? x0 - c.width : x0; };
    if (count == 1) {
        const ColumnChild c = child(0);
        double y1 = 0;
        if (depth == 0)
            y1 = 0.5 * nodeH - 0.5 * moreSize - 0.5 * c.height;
        else if (depth == 1)
            y1 = 0.5 * nodeH - 6;
        place(0, QPointF(columnX(c), nodeY + y1));
        return;
    }
    double cur = origin.y();
    for (qsizetype i = 0; i < count; ++i) {
        const ColumnChild c = child(i);
        const double a = 0.5 * (c.total + c.firstH - c.lastH);
        const double bExact = 0.5 * (c.total - c.firstH + c.lastH);
        // The right column keeps b in single precision.
        const double b = leftSide ? bExact : double(float(bExact));
        double d;
        if (i > 0)
            d = depth == 0 ? a + 0.5 * c.height + nodeGap : std::max(c.height + nodeGap, a);
        else if (depth == 0)
            d = parentFirst + 0.5 * c.height + 2 * nodeGap;
        else if (depth == 1)
            d = parentFirst + nodeGap;
        else
            d = parentFirst;
        place(i, QPointF(columnX(c), cur - d));
        double e;
        if (depth == 0)
            e = d + b - 0.5 * c.height;
        else
            e = c.firstH > 0 ? d + b : d;
        cur -= e;
    }
}

double PXClassicalLayoutUtil::connectorStep(double dy)
{
    if (dy > 5)
        return 5;
    if (dy < -5)
        return -5;
    if (dy >= 1)
        return dy;
    return 0;
}

void PXClassicalLayoutUtil::mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &parent,
                                                  const QRectF &child, bool animate)
{
    const double reach = std::max(addSize, moreSize);   // M
    const double more = moreSize;                       // m
    const bool onRight = child.x() > parent.x();
    PXMapNode *parentNode = node->supNode();
    const bool parentIsRoot = parentNode && !parentNode->supNode();
    const bool parentDeeper = parentNode && depthClass(parentNode) >= 2;
    // The path is a function of these, and under the root of the two nodes'
    // own rectangles too: a connector showing the path made from the same is
    // left as it is. Given other rectangles than the nodes' own, the path is
    // made afresh.
    const bool ownRects =
        !parentIsRoot || (sameRectExactly(parentNode->newRect(), parent) && sameRectExactly(node->newRect(), child));
    const ShapeLayerPathInputs inputs =
        connectorInputs(0, (parentIsRoot ? 1 : 0) | (parentDeeper ? 2 : 0), parent, child, addSize, moreSize);
    if (ownRects && keepsConnectorPath(node, layer, inputs))
        return;
    QPainterPath &path = scratchPath();
    QPointF start;

    if (!parentIsRoot) {
        const double sy = parentDeeper ? parent.y() + 6 : rectCenterPoint(parent).y();
        QPointF end;
        double dir;
        if (onRight) {
            start = QPointF(parent.x() + parent.width() - (reach - more) - 5, sy);
            end = QPointF(child.x() + child.width() - reach, child.y() + 6);
            dir = 1;
        } else {
            start = QPointF(parent.x() + 5 + (reach - more), sy);
            end = QPointF(child.x() + reach, child.y() + 6);
            dir = -1;
        }
        const double v = connectorStep(start.y() - end.y());
        path.moveTo(start);
        path.lineTo(std::trunc(start.x() + 10 * dir), std::trunc(start.y()));
        path.lineTo(std::trunc(start.x() + 10 * dir), std::trunc(end.y() + v));
        path.cubicTo(QPointF(start.x() + 10 * dir, end.y()), QPointF(start.x() + 15 * dir, end.y()),
                     QPointF(start.x() + 15 * dir, end.y()));
        path.lineTo(std::trunc(end.x()), std::trunc(end.y()));
    } else {
        const double t = rectCenterPoint(parentNode->newRect()).y() - rectCenterPoint(node->newRect()).y();
        const double k = std::trunc(std::abs(t) / 80) + 2;
        const double f = std::pow(2.0, -k);
        double sx;
        QPointF end;
        if (onRight) {
            sx = parent.x() + parent.width() - reach - std::max(reach, (0.5 - f) * (parent.width() - 2 * reach));
            end = QPointF(child.x() + reach, rectCenterPoint(child).y());
        } else {
            sx = parent.x() + std::max(reach, (0.5 - f) * parent.width());
            end = QPointF(child.x() + child.width() - reach, rectCenterPoint(child).y());
        }
        const double sy = rectCenterPoint(parent).y() - more / 2;
        start = QPointF(sx, sy);
        path.moveTo(std::trunc(sx), std::trunc(sy));
        path.cubicTo(QPointF(sx, end.y() + (sy - end.y()) / 3), QPointF(end.x() + (sx - end.x()) / 3, end.y()), end);
    }
    applyConnectorPath(node, layer, path, start, animate, ownRects ? &inputs : nullptr);
}

void PXClassicalLayoutUtil::configInertSignViewPositionForNode(PXMapNode *node, const QPointF &point)
{
    LayoutCanvas *canvas = layoutCanvasOf(node);
    if (!canvas)
        return;
    const QRectF parent = parentRect(node);
    const double cy = rectCenterPoint(parent).y();
    const double columnH = node->supNode() ? node->supNode()->layoutState.totalSize.height() : 0;
    const double nodeW = node->frame().width();
    QRectF zone;
    if (node->supNode() && node->supNode() == canvas->node())
        zone = QRectF(parent.x() - nodeW - 80, cy - columnH / 2 - 4, 2 * (nodeW + 80) + parent.width(), columnH + 8);
    else
        zone = QRectF(node->newRect().x() - 20, cy - columnH / 2 - 4, nodeW + 40, columnH + 8);
    if (rectContainsPoint(zone, point))
        canvas->setNodeInsertEnable(true);
}

std::optional<PXNodeIndex> PXClassicalLayoutUtil::mapNodeGetInsertIndex(PXMapNode *node, const QPointF &current,
                                                                        const QPointF &source)
{
    PXMapNode *parent = node->supNode();
    if (!parent)
        return std::nullopt;
    const bool parentIsRoot = !parent->supNode();

    enum class Mode { Total, Left, Right };
    const auto crossOver = [&](const QList<PXMapNode *> &target, bool toLeft) -> std::optional<PXNodeIndex> {
        qsizetype position = target.size();
        for (qsizetype j = 0; j < target.size(); ++j) {
            if (current.y() - target[j]->newRect().y() - 15 > 0) {
                position = j;
                break;
            }
        }
        PXNodeIndex index(parent->subNodes.indexOf(node), -1, -1);
        if (toLeft)
            index.setLeftIndex(position);
        else
            index.setRightIndex(position);
        return index;
    };

    const QList<PXMapNode *> *list = &parent->subNodes;
    Mode mode = Mode::Total;
    if (parentIsRoot) {
        const double rootX = parent->newRect().x();
        if (source.x() > rootX) {
            if (current.x() < rootX)
                return crossOver(parent->leftNodes, true);
            list = &parent->rightNodes;
            mode = Mode::Right;
        } else {
            if (current.x() >= rootX)
                return crossOver(parent->rightNodes, false);
            list = &parent->leftNodes;
            mode = Mode::Left;
        }
    }
    const qsizetype k = list->indexOf(node);
    const double d = current.y() - source.y();
    qsizetype target = -1;
    if (d > 0) {
        if (k == 0)
            return std::nullopt;
        for (qsizetype j = 0; j < k; ++j) {
            if (current.y() - (*list)[j]->newRect().y() - 15 > 0) {
                target = j;
                break;
            }
        }
    } else {
        if (k == list->size() - 1)
            return std::nullopt;
        for (qsizetype j = list->size() - 1; j >= std::max<qsizetype>(k, 0); --j) {
            const QRectF f = (*list)[j]->frame();
            if ((current.y() - (f.y() + f.height()) + 15) * d > 0) {
                target = j;
                break;
            }
        }
    }
    if (target < 0)
        return std::nullopt;
    PXNodeIndex index = positionsInParent(node);
    switch (mode) {
    case Mode::Total:
        index.setTotalIndex(target);
        break;
    case Mode::Right:
        index.setRightIndex(target);
        break;
    case Mode::Left:
        index.setLeftIndex(target);
        break;
    }
    return index;
}

namespace {

// Extra width a node needs beside its children by depth class.
double widthByDepth(int depth)
{
    return depth == 0 ? 0 : (depth == 1 ? 80 : 20);
}

} // namespace

quint8 PXClassicalLayoutUtil::treeCanvasSlot(LayoutCanvas *canvas)
{
    if (!canvas)
        return 0;
    if (canvas == m_lastTreeCanvas)
        return m_lastTreeSlot;
    const auto it = std::find(m_treeCanvases.begin(), m_treeCanvases.end(), canvas);
    quint8 slot;
    if (it != m_treeCanvases.end()) {
        slot = quint8(it - m_treeCanvases.begin() + 1);
    } else if (m_treeCanvases.size() < kFlatCanvases) {
        m_treeCanvases.push_back(canvas);
        slot = quint8(m_treeCanvases.size());
    } else {
        slot = kUnlistedCanvas;
    }
    m_lastTreeCanvas = canvas;
    m_lastTreeSlot = slot;
    return slot;
}

void PXClassicalLayoutUtil::readTree(PXMapNode *top)
{
    m_tree.clear();
    m_inner.clear();
    m_rootSizes.clear();
    m_treeCanvases.clear();
    m_lastTreeCanvas = nullptr;
    m_lastTreeSlot = 0;
    m_tree.emplace_back(top, nullptr, qint8(0), true, false);
    const auto append = [this](PXMapNode *parent, qint8 depth, const QList<PXMapNode *> &list, bool measured) {
        bool firstChild = true;
        for (PXMapNode *child : list) {
            m_tree.emplace_back(child, parent, depth, measured, firstChild);
            firstChild = false;
        }
    };
    for (size_t i = 0; i < m_tree.size(); ++i) {
        prefetchTreeAhead(i, TreeWalk::Read, false);
        TreeNode *entry = &m_tree[i];
        PXMapNode *node = entry->node;
        PXMapNode *parentView = node->supNode();
        entry->hasParent = parentView != nullptr;
        entry->ownParent = parentView && entry->parentNode == parentView;
        entry->width = 0;
        const bool children = hasChildren(node);
        if (!entry->measured) {
            // Below a node cut off for print: placed, not measured.
            entry->placesChildren = children && !switchHidesSubNodes(node);
        } else {
            // The walked measure's step into the node.
            LayoutCanvas *canvas = canvasOf(node);
            entry->canvas = treeCanvasSlot(canvas);
            entry->canvasRoot = isCanvasRoot(node, canvas);
            if (!parentView) {
                if (PXNodeSwitch *nodeSwitch = node->nodeSwitch())
                    nodeSwitch->setHidden(true);
            }
            // Its parent in the array gave it the depth that follows its own.
            if (!entry->ownParent)
                entry->depth = qint8(depthClass(node));
            node->setFrame(nodeFrameForNode(node, node->contentViewSize()));
            const QRectF frame = node->frame();
            entry->width = frame.width();
            entry->height = frame.height();
            entry->placesChildren = children && !switchHidesSubNodes(node);
            entry->into = entry->placesChildren && (!node->layoutState.enough || entry->canvasRoot);
            if (!entry->into) {
                // A leaf's sizes go to its view while it is at hand.
                measureLeaf(*entry, node->type == PXMapNode::Root);
                storeTreeSizes(i);
                entry->stored = true;
            } else {
                if (m_treeInner.size() <= i)
                    m_treeInner.resize(std::max(m_tree.size(), 2 * m_treeInner.size()));
                TreeInner &inner = m_treeInner[i];
                inner.first = qint32(m_tree.size());
                if (!parentView) {
                    // A root's measure does not write the size of its
                    // children's block: its parent, if any, reads the one
                    // the view holds.
                    inner.subW = node->layoutState.subTotalSize.width();
                    inner.subH = node->layoutState.subTotalSize.height();
                    inner.rootSizes = qint32(m_rootSizes.size());
                    m_rootSizes.emplace_back();
                    m_rootSizes.back().rightCount = qint32(node->rightNodes.size());
                }
                m_inner.push_back(qint32(i));
            }
        }
        if (!entry->placesChildren)
            continue;
        const bool measured = entry->measured && entry->into;
        const qint8 childDepth = qint8(entry->depth == 0 ? 1 : 2);
        if (parentView) {
            entry->count = qint32(node->subNodes.size());
            append(node, childDepth, node->subNodes, measured);
        } else {
            entry->count = qint32(node->rightNodes.size() + node->leftNodes.size());
            append(node, childDepth, node->rightNodes, measured);
            append(node, childDepth, node->leftNodes, measured);
        }
    }
}

void PXClassicalLayoutUtil::measureReadTree()
{
    const auto sumColumn = [this](Column &column, size_t from, qint32 n, bool underRoot) {
        for (qint32 k = 0; k < n; ++k) {
            const size_t at = from + size_t(k);
            const TreeNode &c = m_tree[at];
            if (k == 0 || k == n - 1) {
                // The size of a leaf's children's block is none.
                const double subH = c.into ? m_treeInner[at].subH : 0;
                noteColumnEnd(column, k, n, underRoot, c.height, subH, c.firstH, c.lastH, nodeGap);
            }
            column.sum += c.totalH;
            column.width = std::max(c.totalW, column.width);
        }
    };
    // Backwards: children before their parents. The children of a node a
    // few nodes on are asked of the memory ahead (a large tree's entries
    // lie beyond the cache by then), up to kAheadChildren of them: the
    // memory follows a long run of children by itself.
    constexpr size_t kAhead = 4;
    constexpr qint32 kAheadChildren = 16;
    for (size_t k = m_inner.size(); k-- > 0;) {
        if (k >= kAhead) {
            const size_t ahead = size_t(m_inner[k - kAhead]);
            prefetchBytes(&m_tree[size_t(m_treeInner[ahead].first)],
                          std::uintptr_t(std::min(m_tree[ahead].count, kAheadChildren)) * sizeof(TreeNode));
            if (k >= 2 * kAhead) {
                const size_t further = size_t(m_inner[k - 2 * kAhead]);
                __builtin_prefetch(&m_tree[further]);
                __builtin_prefetch(&m_treeInner[further]);
            }
        }
        const size_t at = size_t(m_inner[k]);
        TreeNode &entry = m_tree[at];
        TreeInner &sizes = m_treeInner[at];
        const size_t childrenAt = size_t(sizes.first);
        const double nodeH = entry.height;
        const double byDepth = widthByDepth(entry.depth);
        double w = 0;
        double h = 0;
        if (entry.hasParent) {
            Column column;
            sumColumn(column, childrenAt, entry.count, false);
            double first = column.first;
            double last = column.last;
            const double inner = column.sum - first - last;
            fitNodeToColumn(first, last, inner, nodeH, entry.depth, nodeGap);
            entry.firstH = first;
            entry.lastH = last;
            sizes.subW = column.width;
            sizes.subH = column.sum;
            w = column.width + entry.width + byDepth;
            h = inner + first + last;
        } else {
            Column right;
            Column left;
            RootSizes &root = m_rootSizes[size_t(sizes.rootSizes)];
            sumColumn(right, childrenAt, root.rightCount, true);
            sumColumn(left, childrenAt + size_t(root.rightCount), entry.count - root.rightCount, true);
            const double rightInner = fitRootToColumns(right, left, nodeH, nodeGap);
            entry.firstH = right.first;
            entry.lastH = right.last;
            root.rightSub = QSizeF(right.width, right.sum);
            root.leftFirst = left.first;
            root.leftSub = QSizeF(left.width, left.sum);
            root.leftLast = left.last;
            h = rightInner + right.first + right.last;
            w = right.width + left.width + entry.width;
            root.leftTotal = QSizeF(left.width + entry.width, std::max(nodeH + nodeGap, h));
            root.rightTotal = QSizeF(right.width + entry.width, h);
        }
        if (entry.depth == 1)
            h = std::max(h, 60.0);
        entry.totalW = w;
        entry.totalH = h;
    }
}

void PXClassicalLayoutUtil::measureLeaf(TreeNode &entry, bool rootType) const
{
    const double extraW = entry.canvasRoot ? 0 : widthByDepth(entry.depth);
    entry.totalW = !rootType ? entry.width + extraW : entry.width;
    entry.totalH = entry.height + nodeGap;
    if (entry.depth == 1)
        entry.totalH = std::max(entry.totalH, 60.0);
    entry.firstH = entry.lastH = 0;
}

void PXClassicalLayoutUtil::storeTreeSizes(size_t i)
{
    const TreeNode &entry = m_tree[i];
    PXNodeLayoutState &state = entry.node->layoutState;
    if (!entry.into) {
        state.subTotalSize = QSizeF(0, 0);
        state.firstSubNodeHeight = 0;
        state.lastSubNodeHeight = 0;
        state.leftSubTotalSize = QSizeF(0, 0);
        state.leftTotalSize = QSizeF(0, 0);
        state.rightTotalSize = QSizeF(0, 0);
        state.rightSubTotalSize = QSizeF(0, 0);
        state.lastLeftSubNodeHeight = 0;
        state.firstLeftSubNodeHeight = 0;
    } else if (entry.hasParent) {
        const TreeInner &inner = m_treeInner[i];
        state.firstSubNodeHeight = entry.firstH;
        state.lastSubNodeHeight = entry.lastH;
        state.subTotalSize = QSizeF(inner.subW, inner.subH);
    } else {
        const RootSizes &root = m_rootSizes[size_t(m_treeInner[i].rootSizes)];
        state.firstSubNodeHeight = entry.firstH;
        state.lastSubNodeHeight = entry.lastH;
        state.rightSubTotalSize = root.rightSub;
        state.firstLeftSubNodeHeight = root.leftFirst;
        state.leftSubTotalSize = root.leftSub;
        state.lastLeftSubNodeHeight = root.leftLast;
        state.leftTotalSize = root.leftTotal;
        state.rightTotalSize = root.rightTotal;
    }
    state.totalSize = QSizeF(entry.totalW, entry.totalH);
}

void PXClassicalLayoutUtil::treeColumnOrigins(const TreeNode &entry, const QRectF &rect, double nodeH, size_t from,
                                              qint32 n, const QPointF &origin, bool leftSide, double parentFirst)
{
    stepColumn(
        entry.depth, nodeH, rect.y(), origin, leftSide, parentFirst, n,
        [&](qsizetype i) {
            const TreeNode &c = m_tree[from + size_t(i)];
            return ColumnChild{c.width, c.height, c.totalH, c.firstH, c.lastH};
        },
        [&](qsizetype i, const QPointF &at) {
            TreePlace &place = m_treePlace[from + size_t(i)];
            place.x = at.x();
            place.y = at.y();
        });
}

double PXClassicalLayoutUtil::connectorMargin() const
{
    // Every point of a connector's path lies within this distance of the
    // two rectangles it joins (see mapNodeConfigLineNode): the start sits
    // inside the parent or up to two reaches and 5 beyond its edge, the
    // turns 10 and 15 further out, the end a reach inside the child or 6
    // above its bottom, the steps at most 5, and the whole numbers taken
    // of them at most 1 away.
    const double reach = std::max(addSize, moreSize);
    return 2 * reach + std::abs(reach - moreSize) + moreSize + 30;
}

PXClassicalLayoutUtil::ConnectorReach::ConnectorReach(const QRectF &from, const QRectF &to, double margin)
{
    const auto sound = [](const QRectF &r) {
        return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height())
            && r.width() >= 0 && r.height() >= 0;
    };
    known = sound(from) && sound(to);
    left = std::min(from.left(), to.left()) - margin;
    right = std::max(from.right(), to.right()) + margin;
    bottom = std::min(from.top(), to.top()) - margin;
    top = std::max(from.bottom(), to.bottom()) + margin;
}

void PXClassicalLayoutUtil::placeReadTree(bool animate, const ConnectorWalk *lines)
{
    bool linesInline = lines != nullptr;
    bool linesAfter = false;
    PXMapNode *const top = m_tree.front().node;
    PXMapNode *const dragged = lines ? lines->dragNode : nullptr;
    std::optional<PlacedBounds> bounds;
    // The placed nodes' rectangles alone, and the connectors that may reach
    // beyond them.
    Hull hull;
    std::vector<std::pair<const PXMapNode *, ConnectorReach>> outerConnectors;
    const double margin = connectorMargin();
    m_tree.front().reached = true;
    m_tree.front().connect = lines != nullptr;
    m_treePlace.resize(m_tree.size());
    m_treePlace.front().x = m_treePlace.front().y = 0;
    std::vector<Placement> viewOrigins;
    // The children of the nodes before a node come before its own.
    size_t nextFirst = 1;
    for (size_t i = 0; i < m_tree.size(); ++i) {
        prefetchTreeAhead(i, TreeWalk::Place, linesInline);
        TreeNode &entry = m_tree[i];
        const size_t first = nextFirst;
        nextFirst += size_t(entry.count);
        if (entry.measured && !entry.stored)
            storeTreeSizes(i);
        if (!entry.reached)
            continue;
        PXMapNode *node = entry.node;
        const TreePlace &place = m_treePlace[i];
        // The node, as placeNode places it.
        LayoutCanvas *canvas = entry.measured ? treeCanvas(entry) : canvasOf(node);
        const bool canvasRoot = entry.measured ? entry.canvasRoot : isCanvasRoot(node, canvas);
        const QRectF current = node->frame();
        const double w = std::trunc(current.width());
        const double h = std::trunc(current.height());
        QRectF target;
        if (canvasRoot) {
            const QSizeF canvasSize = canvas->size();
            target = QRectF(std::trunc((canvasSize.width() - current.width()) / 2),
                            std::trunc((canvasSize.height() - current.height()) / 2), w, h);
        } else {
            const QPointF origin(place.x, place.y);
            node->layoutState.defaultPosition = QPointF(std::trunc(origin.x()), std::trunc(origin.y()));
            target = QRectF(std::trunc(origin.x()), std::trunc(origin.y()), w, h);
        }
        const bool isDragged = canvas && canvas->dragNode() == node;
        if (!isDragged) {
            node->updateFrame(target, animate);
            if (entry.hasParent) {
                const double parentX = entry.ownParent ? place.parentX : node->supNode()->newRect().x();
                const int orientation = node->newRect().x() > parentX ? 2 : 1;
                if (orientation != node->layoutState.orientation) {
                    PXLayoutUtil *engine = node->layoutUtil ? node->layoutUtil.get() : this;
                    engine->configNodeFrameForNode(node, node->frame());
                }
            }
        }
        // Its connector, as the walked placement draws it.
        bool connectChildren = false;
        if (linesInline && entry.connect) {
            if (needsNewLayer(node, *lines)) {
                // New layers stack in the order of the connector walk.
                linesInline = false;
                linesAfter = true;
            } else if (entry.into && canvas == lines->mapView) {
                // The measure went into the children: not collapsed, not
                // cut off below the canvas's root.
                connectChildren = drawConnector(node, *lines);
            } else {
                connectChildren = connectNode(node, *lines);
            }
        }
        if (linesInline) {
            if (node == top) {
                bounds.emplace(node->newRect());
                hull.add(node->newRect());
            } else if (node != dragged) {
                if (entry.connect) {
                    // Drawn just now from the two rectangles: its layer is
                    // read only if the path could reach beyond the nodes.
                    const QRectF rect = node->newRect();
                    bounds->add(rect);
                    hull.add(rect);
                    const ConnectorReach reach(node->supNode()->newRect(), rect, margin);
                    if (!reach.within(hull))
                        outerConnectors.push_back({node, reach});
                } else {
                    bounds->addNode(node);
                    hull.add(node->newRect());
                }
            }
        }
        if (isDragged || !entry.placesChildren || entry.count == 0)
            continue;
        // Its children's origins.
        const QRectF rect = node->newRect();
        if (entry.measured && entry.into) {
            const double nodeH = node->frame().height();
            const double total = entry.totalH;
            if (!entry.hasParent) {
                const RootSizes &root = m_rootSizes[size_t(m_treeInner[i].rootSizes)];
                const double cy = rectCenterPoint(rect).y();
                const double rightTop = rootColumnTop(cy, total, entry.firstH, entry.lastH, root.rightTotal.height());
                treeColumnOrigins(entry, rect, nodeH, first, root.rightCount,
                                  QPointF(std::trunc(rect.x() + rect.width() + 80), rightTop), false, entry.firstH);
                const double leftTop = rootColumnTop(cy, total, root.leftFirst, root.leftLast, root.leftTotal.height());
                treeColumnOrigins(entry, rect, nodeH, first + size_t(root.rightCount), entry.count - root.rightCount,
                                  QPointF(std::trunc(rect.x() - 80), leftTop), true, root.leftFirst);
            } else {
                const bool leftSide = childrenOnLeft(node, rect, canvas);
                treeColumnOrigins(entry, rect, nodeH, first, entry.count,
                                  childColumnStart(rect, entry.depth, total, entry.firstH, entry.lastH, leftSide),
                                  leftSide, entry.firstH);
            }
        } else {
            // Children not measured in this pass (below a print cut): from
            // the sizes their views hold, as the walked placement does.
            viewOrigins.clear();
            viewChildOrigins(node, canvas, viewOrigins);
            for (size_t k = 0; k < viewOrigins.size(); ++k) {
                TreePlace &childPlace = m_treePlace[first + k];
                childPlace.x = viewOrigins[k].second.x();
                childPlace.y = viewOrigins[k].second.y();
            }
            for (size_t k = viewOrigins.size(); k < size_t(entry.count); ++k)
                m_treePlace[first + k].x = m_treePlace[first + k].y = 0;
        }
        for (qint32 c = 0; c < entry.count; ++c) {
            TreeNode &child = m_tree[first + size_t(c)];
            child.reached = true;
            child.connect = connectChildren;
            m_treePlace[first + size_t(c)].parentX = rect.x();
        }
    }
    if (linesAfter) {
        mapNodeCreateLineWithColor(top, lines->color, lines->mapView, lines->animate);
    } else if (linesInline) {
        // A path within the placed nodes' rectangle adds nothing to it.
        for (const auto &[node, reach] : outerConnectors)
            if (!reach.within(hull))
                bounds->addNode(node);
        m_placedBounds = bounds->rect();
    }
}

void PXClassicalLayoutUtil::prefetchTreeAhead(size_t i, TreeWalk walk, bool layers) const
{
    constexpr size_t kAhead = 16;
    constexpr size_t kHalf = kAhead / 2;
    // What the read takes of a node view lies within its first
    // kReadBytes (up to its engine) and its layout state; what the
    // placement reads and writes, in the lines prefetchForPlacement asks
    // for and, for a node whose sizes are not stored yet, in the rest of
    // its layout state; the placement's bounds read a connector layer's
    // first line and its path bounds.
    constexpr std::uintptr_t kReadBytes = 192;
    constexpr std::uintptr_t kLayerBytes = 192;
    const size_t size = m_tree.size();
    if (i + kAhead < size) {
        const TreeNode &ahead = m_tree[i + kAhead];
        const PXMapNode *node = ahead.node;
        switch (walk) {
        case TreeWalk::Read:
            prefetchBytes(node, kReadBytes);
            // Read for the print cut, written for a leaf.
            prefetchBytes(&node->layoutState, sizeof(PXNodeLayoutState) - 32);
            break;
        case TreeWalk::Place:
            node->prefetchForPlacement();
            // A node's sizes not yet stored lie further into its state.
            if (!ahead.stored) {
                __builtin_prefetch(&node->layoutState.firstSubNodeHeight, 1);
                __builtin_prefetch(&node->layoutState.lastLeftSubNodeHeight, 1);
            }
            break;
        }
    }
    if (i + kHalf >= size)
        return;
    const TreeNode &half = m_tree[i + kHalf];
    const PXMapNode *node = half.node;
    // The first of a parent's children reads the parent, met long before
    // (siblings lie next to each other in the array): the read its
    // rectangle, which a node's frame setter reads; the placement, for the
    // connector, its rectangle and stamp and whether the grandparent has a
    // parent (asked a few entries later, once the parent's link is near).
    if (half.firstChild) {
        if (const PXMapNode *parent = node->supNode()) {
            if (walk == TreeWalk::Read)
                prefetchBytes(parent, 128);
            else
                parent->prefetchAsParent();
        }
    }
    if (walk == TreeWalk::Place && i + kHalf / 2 < size && m_tree[i + kHalf / 2].firstChild) {
        if (const PXMapNode *parent = m_tree[i + kHalf / 2].node->supNode())
            prefetchBytes(parent->supNode(), 64);
    }
    if (walk == TreeWalk::Read) {
        const void *parts[PXMapNode::kLayoutParts];
        node->layoutParts(parts);
        prefetchBytes(parts[0], 64);     // the switch
        prefetchBytes(node->subNodes.constData(), std::uintptr_t(node->subNodes.size()) * sizeof(PXMapNode *));
        prefetchContentPart(parts[3]);
        prefetchBytes(parts[4], 128);
        return;
    }
    if (walk != TreeWalk::Place || !layers)
        return;
    // The drawing of a connector reads its layer where the node keeps no
    // copy of it; the bounds read the layer of one not drawn.
    const ShapeLayer *layer = node->lineLayer.get();
    if (!layer)
        return;
    if (!m_tree[i + kHalf].connect) {
        prefetchBytes(layer, 64);
        prefetchBytes(&layer->pathBounds(), 64);
        const auto *animation = &layer->pathAnimation();
        prefetchBytes(reinterpret_cast<const char *>(animation) + sizeof(*animation) - 1, 1);
    } else if (node->keptConnector().layer != layer->keeper()) {
        prefetchBytes(layer, kLayerBytes);
    }
}

bool PXClassicalLayoutUtil::measureAndPlaceTree(PXMapNode *root, const std::function<void()> &sizeCanvas,
                                                bool animate, const QColor &color, LayoutCanvas *mapView)
{
    // The placement follows the root's side lists, the connectors its child
    // list: one walk draws both only where they reach the same nodes.
    if (m_treeBusy || printMode || timeUp || !root || !sidesHoldTheChildren(root))
        return false;
    m_placedBounds.reset();
    const CanvasScope canvases(*this);
    const BusyScope busy(m_treeBusy);
    ++m_measures;
    readTree(root);
    measureReadTree();
    // The root's sizes at once, for the canvas size.
    if (!m_tree.front().stored)
        storeTreeSizes(0);
    m_tree.front().stored = true;
    const quint64 measures = m_measures;
    sizeCanvas();
    const std::optional<ConnectorWalk> lines = connectorWalk(mapView, color, animate);
    if (m_measures != measures) {
        // Sizing the canvas measured the tree again (its views hold that
        // measure now): placed from the views, as the walked pass does.
        m_treeBusy = false;
        mapNodeLayoutAndLinesWithOrigin(root, QPointF(0, 0), animate, color, mapView);
        return true;
    }
    placeReadTree(animate, lines ? &*lines : nullptr);
    return true;
}
