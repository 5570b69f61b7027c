/*
 * Runs the layout pass over a tree of node views: the root's engine measures the tree, the canvas
 * takes its size from that measure, then the engine places the nodes and draws the connectors. The
 * order is fixed, because the measure leaves its sizes in layoutState, where the canvas sizing
 * reads them. A map of layout type 2 is then checked against the canvas and placed again while it
 * overflows. The pass runs whole, or as two steps that stop on a time check and resume. The rest
 * moves the selection by arrow key, with the best candidate so far held by the canvas.
 */
#include "mapview/layout/PXLayoutPass.h"

#include "mapview/layout/LayoutCanvas.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXNodeSqliteModel.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void refreshHover(PXMapNode &node, LayoutCanvas &canvas)
{
    if (canvas.shareAddBtnVisible() && canvas.selectedNodes().contains(&node))
        node.configShareBtn();
}

void splitSidesOfFreshRoot(PXMapNode &root, LayoutCanvas &canvas)
{
    // A root with a node on either side keeps its split, so running the pass again does not deal
    // the children out anew.
    if (!root.rightNodes.isEmpty() || !root.leftNodes.isEmpty() || root.subNodes.isEmpty())
        return;
    QList<PXMapNode *> right;
    QList<PXMapNode *> left;
    LayoutRecords &records = canvas.records();
    const qsizetype count = root.subNodes.size();
    right.reserve(count / 2 + 2);
    left.reserve(count / 2 + 1);
    for (qsizetype i = 0; i < count; ++i) {
        PXMapNode *child = root.subNodes[i];
        // The first two children go right, then the left side fills until it is as long as the
        // right. Seven children give right 0, 1, 4, 6 and left 2, 3, 5.
        if (i < 2 || left.size() >= right.size()) {
            right.append(child);
            records.addRightSubNodeModel(root, *child);
        } else {
            left.append(child);
            records.addLeftSubNodeModel(root, *child);
        }
    }
    root.setRightNodes(right);
    root.setLeftNodes(left);
}

// The rectangle holding every node the classical pass placed and every
// connector it drew: the tree below the root down to collapsed nodes (the
// classical engine places below print cuts too), without the dragged node,
// which keeps its own position.
QRectF placedBounds(PXMapNode &root, LayoutCanvas &canvas)
{
    PXMapNode *dragged = canvas.dragNode();
    PXLayoutUtil::PlacedBounds bounds(root.newRect());
    std::vector<PXMapNode *> stack{&root};
    while (!stack.empty()) {
        PXMapNode *node = stack.back();
        stack.pop_back();
        if (node != &root)
            bounds.addNode(node);
        // The check comes after the node was added, so a collapsed node still counts while the
        // subtree it hides does not.
        const PXNodeSwitch *nodeSwitch = node->nodeSwitch();
        if (nodeSwitch && nodeSwitch->hideSubNode())
            continue;
        for (PXMapNode *child : std::as_const(node->subNodes))
            if (child != dragged)
                stack.push_back(child);
    }
    return bounds.rect();
}

// Grows the canvas of a classical map until it holds every placed node and
// connector. The measure does not count all the placement adds (the gaps
// between main-node blocks), so the placed tree is checked: on each axis
// where it reaches beyond the canvas, the canvas grows by twice the overflow
// (the centred root moves by half the growth) and the 800-point margin of
// the canvas size, and the tree is placed again.
// `first`: the placed bounds the placement kept, if it did.
void growCanvasToHoldTheTree(PXMapNode &root, LayoutCanvas &canvas, bool animate, std::optional<QRectF> first)
{
    // The bound ends the pass even if the tree still overflows after four new placements.
    for (int round = 0; round < 4; ++round) {
        // The kept bounds describe the first placement only; once the tree was placed again they
        // are out of date and the tree is walked.
        const QRectF bounds = round == 0 && first ? *first : placedBounds(root, canvas);
        const QSizeF size = canvas.size();
        // The overflow at both ends is summed. A tree from -30 to 1050 on a canvas 1000 wide
        // overflows by 30 + 50 = 80, so the width grows by 160 + 800 = 960. An axis without
        // overflow keeps its size.
        const double overX = std::max(0.0, -bounds.left()) + std::max(0.0, bounds.right() - size.width());
        const double overY = std::max(0.0, -bounds.top()) + std::max(0.0, bounds.bottom() - size.height());
        if (overX <= 0 && overY <= 0)
            return;
        canvas.setNewSize(QSizeF(size.width() + (overX > 0 ? std::ceil(2 * overX) + 800 : 0),
                                 size.height() + (overY > 0 ? std::ceil(2 * overY) + 800 : 0)));
        // No new measure is taken: placement and connectors run again from the sizes already
        // there.
        root.layoutUtil->mapNodeLayoutWithOrigin(&root, QPointF(0, 0), animate);
        configLineNodeWithAnimate(root, animate);
    }
}

// The canvas grows to hold the measured tree.
void sizeCanvasForMeasuredRoot(PXMapNode &node, LayoutCanvas *canvas)
{
    const int layoutType = canvas->layoutType();
    const QSizeF total = node.layoutState.totalSize;
    const QSizeF visible = canvas->getContentSize();
    const QSizeF current = canvas->size();
    QSizeF needed;
    if (layoutType == 2) {
        // The wider side counts twice, so a centred root has room for either: 500 on the right and
        // 300 on the left need 2 * 500 + 800 = 1800.
        const double w = std::max(node.layoutState.rightTotalSize.width(), node.layoutState.leftTotalSize.width());
        const double firstLeft = node.layoutState.firstLeftSubNodeHeight;
        const double lastLeft = node.layoutState.lastLeftSubNodeHeight;
        // The taller of the two end heights is reserved at both ends. A total of 1000 with ends of
        // 100 and 40 leaves 860 inside and needs 860 + 200 + 800 = 1860.
        const double inner = total.height() - firstLeft - lastLeft;
        needed = QSizeF(2 * w + 800, inner + 2 * std::max(firstLeft, lastLeft) + 800);
    } else {
        needed = QSizeF(total.width() + 800, total.height() + 800);
    }
    // The current size is among the maxima, so this step does not ask for a smaller canvas, even
    // when the tree has shrunk.
    canvas->setNewSize(QSizeF(std::max({visible.width() + 500, current.width(), needed.width()}),
                              std::max({visible.height() + 500, current.height(), needed.height()})));
}

// The placement of the measured tree with its connectors; false when its
// walk stopped (see PXLayoutUtil::timeUp).
bool placeMeasuredRoot(PXMapNode &node, LayoutCanvas *canvas, bool animate)
{
    if (node.layoutUtil) {
        // The placement draws the connectors as it goes.
        node.layoutUtil->mapNodeLayoutAndLinesWithOrigin(&node, QPointF(0, 0), animate, canvas->lineColor(),
                                                         canvas);
        // A stopped walk leaves the line flag and the growth check to the call that finishes the
        // placement.
        if (node.layoutUtil->placementStopped())
            return false;
    }
    if (!animate)
        node.layoutState.shouldUpdateLine = false;
    if (node.layoutUtil && canvas->layoutType() == 2) {
        // Its rounds place the tree whole.
        node.layoutUtil->timeUp = nullptr;
        // The growth rounds do not ask whether a placement stopped, so the time check has to be
        // off before they start.
        growCanvasToHoldTheTree(node, *canvas, animate, node.layoutUtil->takePlacedBounds());
    }
    return true;
}

// The canvas of a root the full pass runs on, or null.
LayoutCanvas *canvasForRootPass(PXMapNode &node)
{
    LayoutCanvas *canvas = layoutCanvasOf(&node);
    // The callers take null as "nothing to do" and answer true, so a loop that runs until a step
    // is done ends here too.
    if (!canvas || canvas->disableFreshLayout())
        return nullptr;
    // A node with a parent also passes when it is the canvas's own node.
    return !node.supNode() || canvas->node() == &node ? canvas : nullptr;
}

// Sets the root engine's time check for one step of a pass in slices.
struct TimeUpScope
{
    PXLayoutUtil *util;
    TimeUpScope(PXLayoutUtil *engine, const std::function<bool()> &timeUp) : util(engine)
    {
        if (util)
            util->timeUp = timeUp;
    }
    // The check is removed on every way out, also on an early return. Views of one map share the
    // engine, so a callback left behind could be called by a later pass after what it refers to is
    // gone.
    ~TimeUpScope()
    {
        if (util)
            util->timeUp = nullptr;
    }
    // A copy's destructor would remove the check while the first scope still needs it.
    TimeUpScope(const TimeUpScope &) = delete;
    TimeUpScope &operator=(const TimeUpScope &) = delete;
};

} // namespace

void updateLayoutWithOrigin(PXMapNode &node, const QPointF &, bool animate)
{
    LayoutCanvas *canvas = layoutCanvasOf(&node);
    if (!canvas || canvas->disableFreshLayout())
        return;
    if (!node.supNode() || canvas->node() == &node) {
        // One group spans the measure, the placement and any growth rounds.
        if (animate)
            canvas->beginAnimationGroup();
        // The split comes before the measure, whose results include a size for each side.
        splitSidesOfFreshRoot(node, *canvas);
        // Outside print mode the engine measures and places from one flat
        // read of the tree where it can; the placement draws the connectors
        // as it goes.
        PXLayoutUtil *util = node.layoutUtil.get();
        // The canvas sizing is handed in as a callback because it belongs between the measure and
        // the placement, and both happen inside this one call. Print mode stays out, since its
        // page cuts are made by the repeated measures in getTotalSize.
        const bool flatPass = util && !canvas->printMode()
            && util->measureAndPlaceTree(
                &node, [&] { sizeCanvasForMeasuredRoot(node, canvas); }, animate, canvas->lineColor(), canvas);
        if (flatPass) {
            if (!animate)
                node.layoutState.shouldUpdateLine = false;
            if (canvas->layoutType() == 2)
                growCanvasToHoldTheTree(node, *canvas, animate, util->takePlacedBounds());
        } else {
            // The engine did not take the flat way, so measure, sizing and placement run as
            // separate walks.
            getTotalSize(node);
            sizeCanvasForMeasuredRoot(node, canvas);
            placeMeasuredRoot(node, canvas, animate);
        }
        if (animate)
            canvas->commitAnimationGroup();
    }
    refreshHover(node, *canvas);
}

bool measureLayoutFromRoot(PXMapNode &root, const std::function<bool()> &timeUp)
{
    LayoutCanvas *canvas = canvasForRootPass(root);
    if (!canvas)
        return true;
    // A measure for print pages runs whole.
    const TimeUpScope slices(root.layoutUtil.get(), canvas->printMode() ? std::function<bool()>() : timeUp);
    // Calling this again on a resumed step changes nothing: the first call filled the sides, or
    // the root has no children.
    splitSidesOfFreshRoot(root, *canvas);
    getTotalSize(root);
    return !(root.layoutUtil && root.layoutUtil->measureStopped());
}

// On a resumed call placementStopped() is still true, so the sizing is skipped and the remaining
// nodes are placed on the same canvas size as the earlier ones.
bool placeMeasuredLayoutFromRoot(PXMapNode &root, const std::function<bool()> &timeUp)
{
    LayoutCanvas *canvas = canvasForRootPass(root);
    if (!canvas)
        return true;
    // The canvas takes its size before the placement's first slice.
    if (!(root.layoutUtil && root.layoutUtil->placementStopped()))
        sizeCanvasForMeasuredRoot(root, canvas);
    {
        // Unlike the measure, the placement takes the time check in print mode too.
        const TimeUpScope slices(root.layoutUtil.get(), timeUp);
        if (!placeMeasuredRoot(root, canvas, false))
            return false;
    }
    refreshHover(root, *canvas);
    return true;
}

void updateNodeLayoutWithAnimate(PXMapNode &node, bool animate)
{
    if (!node.supNode()) {
        updateLayoutWithOrigin(node, QPointF(0, 0), animate);
        return;
    }
    LayoutCanvas *canvas = layoutCanvasOf(&node);
    if (animate && canvas)
        canvas->beginAnimationGroup();
    if (!animate)
        node.layoutState.shouldUpdateLine = false;
    if (PXLayoutUtil *util = node.layoutUtil.get()) {
        // The measure runs without page cuts, and the placement starts from the node's present
        // frame corner, so the subtree is laid out around a node that stays where it is. Ancestors
        // and siblings are not placed here.
        util->getTotalSizeForNode(&node, false);
        const QRectF frame = node.frame();
        util->mapNodeLayoutWithOrigin(&node, QPointF(frame.x(), frame.y()), animate);
    }
    // The connectors come last because they are drawn between the rectangles the placement has
    // just set.
    configLineNodeWithAnimate(node, animate);
    if (animate && canvas)
        canvas->commitAnimationGroup();
}

// In print mode, measures with and without cutting take turns until the remaining tree scales to
// 2.3 pages or less, or no further cut helps. Afterwards one cut may be undone if too little was
// left.
QSizeF getTotalSize(PXMapNode &root, int *rounds)
{
    if (rounds)
        *rounds = 0;
    PXLayoutUtil *util = root.layoutUtil.get();
    if (!util)
        return root.layoutState.totalSize;
    LayoutCanvas *canvas = layoutCanvasOf(&root);
    if (!canvas || !canvas->printMode())
        return util->getTotalSizeForNode(&root, true);

    util->enoughNodes = QList<PXMapNode *>();
    QSizeF size = util->getTotalSizeForNode(&root, false);
    double scale = util->scaleToA4PageForSize(size);
    // NaN equals nothing, so the first round cannot count as a repeat.
    double previousScale = std::nan("");
    int repeats = 0;
    while (scale > 2.3) {
        // A scale that stays at 5 runs two cutting rounds and ends at the third check, so a tree
        // that cutting cannot shrink does not loop forever.
        if (scale == previousScale && ++repeats >= 2)
            break;
        previousScale = scale;
        if (rounds)
            ++*rounds;
        // A zero size means that a cut was made and the totals are out of date; a real size is the
        // answer and ends the rounds.
        const QSizeF cut = util->getTotalSizeForNode(&root, true);
        if (!(cut.width() == 0 && cut.height() == 0)) {
            size = cut;     // no cut was possible
            break;
        }
        size = util->getTotalSizeForNode(&root, false);
        scale = util->scaleToA4PageForSize(size);
    }

    // Merge one cut back when the tree became smaller than a page.
    if (scale < 1.0 && !util->enoughNodes.isEmpty()) {
        double bestScale = scale;
        PXMapNode *candidate = nullptr;
        for (PXMapNode *cutNode : std::as_const(util->enoughNodes)) {
            PXMapNode *parent = cutNode->supNode();
            if (!parent)
                continue;
            // A cut below another cut node is passed over: merging it would enlarge that other
            // page and not the root's. The root's own mark does not count for its direct children.
            if (parent != &root) {
                bool markedAbove = false;
                for (PXMapNode *up = parent; up; up = up->supNode()) {
                    if (up->layoutState.enough) {
                        markedAbove = true;
                        break;
                    }
                }
                if (markedAbove)
                    continue;
            }
            // The mark is lifted for one trial measure and set again below, so each trial sees the
            // other cuts in place.
            cutNode->setEnough(false);
            const double trial = util->scaleToA4PageForSize(util->getTotalSizeForNode(&root, false));
            // While the best scale is under 0.8 the next trial replaces it, whatever its size;
            // after that only a smaller one does. Starting at 0.5, trials of 3.0, 1.4 and 1.9 pick
            // 1.4.
            if (bestScale < 0.8 || bestScale > trial) {
                candidate = cutNode;
                bestScale = trial;
            }
            cutNode->setEnough(true);
        }
        // A merge that would go over the limit of the cutting loop is dropped, and the cuts stay
        // as they were.
        if (candidate && bestScale <= 2.3) {
            candidate->setEnough(false);
            QList<PXMapNode *> kept;
            kept.reserve(util->enoughNodes.size());
            for (PXMapNode *cutNode : std::as_const(util->enoughNodes))
                if (cutNode != candidate)
                    kept.append(cutNode);
            util->enoughNodes = kept;
        }
    }
    return size;
}

void configLineNodeWithAnimate(PXMapNode &node, bool animate)
{
    PXLayoutUtil *util = node.layoutUtil.get();
    if (!util)
        return;
    LayoutCanvas *canvas = layoutCanvasOf(&node);
    util->mapNodeCreateLineWithColor(&node, canvas ? canvas->lineColor() : QColor(), canvas, animate);
}

void addAnimationWithPositon(PXMapNode &node, const QPointF &offset)
{
    node.addAnimationWithPositon(offset);
}

PXMapNode *getRootNode(PXMapNode &node)
{
    PXMapNode *current = &node;
    while (current->supNode())
        current = current->supNode();
    return current;
}

QObject *getScrollView(const PXMapNode &node)
{
    LayoutCanvas *canvas = layoutCanvasOf(&node);
    return canvas ? canvas->scrollView() : nullptr;
}

void setLayoutUtilWithLayoutType(PXMapNode &node, int layoutType)
{
    // Other codes must leave here: sharedForType answers null for them, and the node would lose
    // its engine.
    if (layoutType < 0 || layoutType > 2)
        return;
    std::shared_ptr<const void> map;
    if (node.nodeModel)
        map = node.nodeModel->mapModel();
    // With a map, the right type is not enough: an engine shared for another map is replaced.
    if (node.layoutUtil && int(node.layoutUtil->type) == layoutType && (!map || node.layoutUtil->isSharedFor(map)))
        return;
    node.layoutUtil = PXLayoutUtil::sharedForType(layoutType, map);
}

int moveDirectionForKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Left:
        return PXMoveLeft;
    case Qt::Key_Right:
        return PXMoveRight;
    case Qt::Key_Down:
        return PXMoveDown;
    case Qt::Key_Up:
        return PXMoveUp;
    default:
        return -1;
    }
}

void moveNodeWithDirection(LayoutCanvas &canvas, int direction)
{
    const QList<PXMapNode *> selected = canvas.selectedNodes();
    PXMapNode *root = canvas.node();
    // With nothing selected, the key press selects the root and does not move further.
    if (selected.isEmpty()) {
        if (root)
            canvas.setSelectedNodes({root});
        return;
    }
    // Clearing comes before the walk, because the first candidate is accepted whatever its
    // distance when no nearest node is set. The distance left from the last key press therefore
    // plays no part.
    canvas.setNearestNode(nullptr);
    if (root)
        minDistanceWithNode(*root, *selected.first(), direction);
    // With no node in that direction the selection stays as it is.
    if (PXMapNode *nearest = canvas.nearestNode())
        canvas.setSelectedNodes({nearest});
}

namespace {

void offerCandidate(PXMapNode &candidate, const QRectF &s, int direction)
{
    const QRectF c = candidate.frame();
    // The angle runs from the candidate's corner to the selected node's, so a candidate straight
    // to the left gives 0, not 180. Coinciding corners give NaN, which fails every range below.
    const double angle = angleForStartPoint(QPointF(c.x(), c.y()), QPointF(s.x(), s.y()));
    QPointF from;
    QPointF to;
    bool fits = false;
    switch (direction) {
    case PXMoveLeft:
        fits = angle >= -80 && angle <= 80;
        from = QPointF(c.x() + c.width(), c.y());
        to = QPointF(s.x(), s.y());
        break;
    case PXMoveRight:
        // Two ranges are needed because the angle jumps from 180 to -180 straight to the right.
        fits = (angle >= 100 && angle <= 180) || (angle >= -180 && angle <= -100);
        from = QPointF(c.x(), c.y());
        to = QPointF(s.x() + s.width(), s.y());
        break;
    case PXMoveDown:
        // The y axis points up, so a positive angle means a lower candidate. The sectors overlap:
        // a candidate at 45 degrees can be reached with the left and the down key.
        fits = angle >= 10 && angle <= 170;
        from = QPointF(c.x(), c.y() + c.height());
        to = QPointF(s.x(), s.y());
        break;
    case PXMoveUp:
        fits = angle > -170 && angle < -10;
        from = QPointF(c.x(), c.y());
        to = QPointF(s.x(), s.y() + s.height());
        break;
    default:
        break;
    }
    if (fits)
        setNearestNodeForNode(candidate, std::hypot(to.x() - from.x(), to.y() - from.y()));
}

} // namespace

void minDistanceWithNode(PXMapNode &node, PXMapNode &selected, int direction)
{
    const QRectF s = selected.frame();
    // Pre-order walk without recursion, so deep chains are safe.
    QList<PXMapNode *> stack{&node};
    while (!stack.isEmpty()) {
        PXMapNode *current = stack.takeLast();
        if (current != &selected)
            offerCandidate(*current, s, direction);
        // Pushed last to first, so the first child is offered first. The order counts because the
        // first of two equally near nodes wins.
        for (qsizetype i = current->subNodes.size() - 1; i >= 0; --i)
            stack.append(current->subNodes[i]);
    }
}

void setNearestNodeForNode(PXMapNode &node, double distance)
{
    LayoutCanvas *canvas = layoutCanvasOf(&node);
    if (!canvas)
        return;
    if (!canvas->nearestNode() || distance < canvas->nearestDistance()) {
        canvas->setNearestNode(&node);
        canvas->setNearestDistance(distance);
    }
}

double angleForStartPoint(const QPointF &start, const QPointF &end)
{
    const double vx = end.x() - start.x();
    const double vy = end.y() - start.y();
    const double length = std::hypot(vx, vy);
    double cosine = (100.0 * vx) / (100.0 * length);
    // Rounding can push the cosine just past 1, where acos would give NaN. The NaN of a zero
    // length skips the clamp and is passed on.
    if (std::isfinite(cosine))
        cosine = std::clamp(cosine, -1.0, 1.0);
    double angle = std::acos(cosine) * 180.0 / M_PI;
    // acos answers 0 to 180 only, so the side comes from y: from (0, 0) to (0, -5) the cosine is
    // 0, the angle 90, and the result -90.
    if (end.y() < start.y())
        angle = -angle;
    return angle;
}

QList<PXMapNode *> addToSelectedSet(PXMapNode &node)
{
    QList<PXMapNode *> out;
    // Pre-order with an explicit stack; a node off the canvas is left out
    // with its subtree.
    std::vector<PXMapNode *> stack{&node};
    while (!stack.empty()) {
        PXMapNode *current = stack.back();
        stack.pop_back();
        if (!current->superview())
            continue;
        out.append(current);
        for (qsizetype i = current->subNodes.size() - 1; i >= 0; --i)
            stack.push_back(current->subNodes[i]);
    }
    return out;
}
