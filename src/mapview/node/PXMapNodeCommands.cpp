// Node commands: collapsing and expanding, and the hover buttons.
#include "mapview/node/PXMapNodeView.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Uuid.h"
#include "store/PXSqliteModelManager.h"

#include <QTimer>

#include <cmath>

namespace {
const QString kCollapseEvent = QStringLiteral("隐藏（展开子节点）-按钮");
}

void PXMapNodeView::nodeSwitchAction()
{
    if (!m_nodeSwitch)
        return;
    m_ignoreAnimate = true;
    // This is the state after the press, the opposite of what the switch shows now; the hiding,
    // the model and the event logged all follow it.
    const bool collapsed = !m_nodeSwitch->hideSubNode();
    m_nodeSwitch->setHideSubNode(collapsed);
    if (collapsed) {
        PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("收起全部子节点"));
        hideAllSubNodes();
    } else {
        PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("展开全部子节点"));
        showSubNodes();
    }
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        nodeModel->setHideSubNode(collapsed);
    }
    // Taken before the layout moves the node, because scrollToNewRect needs both the old and the
    // new place.
    oldRect = frame();
    if (PXMapNode *root = getRootNode(*this))
        updateLayoutWithOrigin(*root, QPointF(0, 0), true);
    if (NodeCanvas *c = canvas())
        c->scrollToNewRect(frame(), oldRect);
    m_ignoreAnimate = false;
}

void PXMapNodeView::hideAllSubNodes()
{
    if (subNodes.isEmpty())
        return;
    NodeCanvas *c = canvas();
    // Visits the open part of the subtree; each node taken off the list hides its direct children.
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        if (node->subNodes.isEmpty())
            continue;
        PXAnalytics::RecordEvent(kCollapseEvent);
        for (PXMapNode *child : node->subNodes) {
            auto *view = dynamic_cast<PXMapNodeView *>(child);
            if (!view)
                continue;
            const QRectF f = view->frame();
            // Calls the base class's setFrame directly, so that no override in the node runs for
            // this shift. The shifted frame is temporary: nodeSwitchAction lays out the whole map
            // afterwards.
            view->ViewItem::setFrame(QRectF(f.x(), f.y() - 100, f.width(), f.height()));
            view->setHidden(true);
            // A hidden node keeps no hover box where it was.
            if (c && c->hoverNode() == view)
                if (NodeOverlay *overlay = c->coverView(); overlay && overlay->inHover())
                    overlay->setInHover(false);
            if (view->lineLayer)
                view->lineLayer->setHidden(true);
            // The switches of the nodes below are set to collapsed too, although only the pressed
            // node's model records it, in nodeSwitchAction. The models thus still tell which nodes
            // were collapsed on their own, and showSubNodes relies on that.
            if (node->m_nodeSwitch)
                node->m_nodeSwitch->setHideSubNode(true);
            // A child whose switch is already collapsed has its own children hidden, so its
            // subtree is not walked again.
            if (!(view->m_nodeSwitch && view->m_nodeSwitch->hideSubNode()))
                stack.append(view);
        }
    }
}

void PXMapNodeView::showSubNodes()
{
    if (subNodes.isEmpty())
        return;
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        if (node->subNodes.isEmpty())
            continue;
        PXAnalytics::RecordEvent(kCollapseEvent);
        if (node->m_nodeSwitch)
            node->m_nodeSwitch->setHideSubNode(false);
        for (PXMapNode *child : node->subNodes) {
            auto *view = dynamic_cast<PXMapNodeView *>(child);
            if (!view)
                continue;
            view->setHidden(false);
            if (view->lineLayer)
                view->lineLayer->setHidden(false);
            // Asks the model, not the switch, because hideAllSubNodes sets the switches below as
            // well. Take A over B over C, with A collapsed and opened again: if B's model is open,
            // B is walked and C shows; if B had been collapsed on its own, C stays hidden.
            if (!(view->nodeModel && view->nodeModel->hideSubNode()))
                stack.append(view);
        }
    }
}

void PXMapNodeView::showSubNodes2()
{
    // Changes only the model's flag; the views and the switch stay as they are.
    if (nodeModel)
        nodeModel->setHideSubNode(false);
}

void PXMapNodeView::configShareBtn()
{
    if (m_previewMode)
        return;
    NodeCanvas *c = canvas();
    NodeOverlay *overlay = c ? c->coverView() : nullptr;
    if (!overlay)
        return;
    if (dragging || willRemoved) {
        // Makes every placement already waiting out of date, since each compares this count with
        // the one it was started with.
        ++m_hoverEnds;
        overlay->setInHover(false);
        overlay->finishUserGuide();
        return;
    }
    hasShowShareBtn = true;
    c->setHoverNode(this);
    // The placement is made on the next turn from where the node stands
    // then: a layout that moves it meanwhile (a second node deleted, a
    // drop) would otherwise leave the box where it stood, over another
    // node; a drag or a removal of this node meanwhile ends the hover.
    QPointer<PXMapNodeView> self(this);
    // The flags alone would not do. If the count is 4 here and a drag starts and ends before the
    // next turn, dragging is false again by then, but the count is 5 and the placement is dropped.
    const quint64 ends = m_hoverEnds;
    QTimer::singleShot(0, this, [self, ends] {
        NodeCanvas *canvasNow = self ? self->canvas() : nullptr;
        // A node hidden meanwhile (collapsed under its parent) shows none.
        if (!canvasNow || !canvasNow->coverView() || self->isHiddenOrHasHiddenAncestor())
            return;
        if (self->m_hoverEnds != ends || self->dragging || self->willRemoved || self->isRemoved)
            return;
        self->placeHoverButtons(canvasNow);
    });
}

void PXMapNodeView::placeHoverButtons(NodeCanvas *c)
{
    NodeOverlay *o = c->coverView();
    c->setHoverNode(this);
    // Both buttons and the hover area are worked out in map coordinates from the node's laid-out
    // rectangle, then converted to the overlay's. O is the outer border, S the size of the switch
    // (zero without one), B the width of a button, and C the content's frame inside the node.
    const QRectF R = newRect();
    const double O = layoutUtil ? layoutUtil->outBorder : 0;
    const QSizeF S = m_nodeSwitch ? m_nodeSwitch->size() : QSizeF(0, 0);
    const double B = o->shareAddBtnSize().width();
    const QRectF C = m_contentView.frame();
    QPointF addInOverlay, moreInOverlay;
    QRectF hoverInOverlay;
    if (c->layoutType() == 0) {
        // In layout 0 the switch takes up height, so that height is left out. With R at (100, 50)
        // sized 200 x 80, O 4, a switch 20 high and B 24, the add button's map point is (272, 46)
        // and the other's (104, 46), and the hover area is 200 x 84.
        addInOverlay = c->convertToCoverViewForMapPoint(YUpPoint(R.x() + R.width() - B - O, R.y() + S.height() - B)).point();
        moreInOverlay = c->convertToCoverViewForMapPoint(YUpPoint(R.x() + O, R.y() + S.height() - B)).point();
        hoverInOverlay = QRectF(moreInOverlay.x() - O, moreInOverlay.y(), R.width(), R.height() - S.height() + B);
    } else {
        // Right of the parent (the root compares with 0).
        const PXMapNode *parent = supNode();
        const bool onRight = R.x() > (parent ? parent->newRect().x() : 0);
        // In the other layouts the switch takes up width on the side facing away from the parent,
        // and the button on that side moves in by it. With the numbers above and a switch 20 wide,
        // a node on the right has the add button at x 256 and the other at 100; on the left they
        // are at 276 and 120.
        const double r = onRight ? S.width() : 0;
        const double l = onRight ? 0 : S.width();
        addInOverlay = c->convertToCoverViewForMapPoint(YUpPoint(R.x() + R.width() - r - B, R.y() - B + O)).point();
        moreInOverlay = c->convertToCoverViewForMapPoint(YUpPoint(R.x() + l, R.y() - B + O)).point();
        hoverInOverlay = QRectF(moreInOverlay.x() - l, moreInOverlay.y(), R.width(), R.height() + B - O);
    }
    const QPointF boxOrigin = c->convertToCoverViewForMapPoint(YUpPoint(R.x() + C.x() - O, R.y() + C.y() - O)).point();
    o->setHoverRect(hoverInOverlay);
    // The content's frame grown by the border on each side, hence twice the border in width and
    // height.
    o->setHoverContentRect(QRectF(boxOrigin, QSizeF(C.width() + 2 * O, C.height() + 2 * O)));
    // Button origins are cut to whole numbers, towards zero: 12.7 becomes 12.
    o->setShareAddBtnOrigin(QPointF(std::trunc(addInOverlay.x()), std::trunc(addInOverlay.y())));
    o->setShareLabelBtnOrigin(QPointF(std::trunc(moreInOverlay.x()), std::trunc(moreInOverlay.y())));
    o->setInHover(true);
    if (PXSqliteModelManager::shareManager()->needUserGuide()) {
        o->startUserGuideAtShareBtnStep();
        // Cleared as soon as the guide has started, so the next hover does not start it again.
        PXSqliteModelManager::shareManager()->setNeedUserGuide(false);
    }
}

void PXMapNodeView::setContainedMap(bool contained)
{
    containedMap = contained;
    // The sign is made only when a node first needs it, so one that never held a map may have
    // none, and the pointer is tested before hiding.
    if (contained)
        makeSign();
    if (m_signContentMapView)
        m_signContentMapView->setHidden(!contained);
}

// ---- creating children ---------------------------------------------------------------

PXNodeModelPtr PXMapNodeView::createSubNodeWithType(int nodeType, const QImage &image)
{
    // Annotations take no children, and a preview changes nothing. A caller must expect a null
    // model in both cases.
    if (m_previewMode || type == Annotation)
        return nullptr;
    PXAnalytics::RecordEvent(QStringLiteral("创建任意节点-按钮"));
    PXAnalytics::RecordEvent(nodeType == Picture      ? QStringLiteral("创建图片节点-按钮")
                             : nodeType == Annotation ? QStringLiteral("创建标注节点-按钮")
                                                      : QStringLiteral("创建子节点-按钮"));
    NodeCanvas *c = canvas();
    // Keys typed for a new node whose edit has not started yet are its text:
    // they are typed and stored before the next node is made.
    if (c && c->editStartKeys())
        if (PXMapNodeView *waiting = c->editStartKeys()->waitingNode())
            waiting->commitPendingEdit();
    PXNodeModelPtr created;
    // The block captures locals by reference and fills `created`, so undoGroupWithBlock must run
    // it before returning, not keep it for later.
    auto build = [&] {
        m_ignoreAnimate = true;
        auto model = PXNodeSqliteModel::modelWithIdentifier(newUuidString());
        // Updates are off while the new record is being filled in; saveDataToLocal near the end
        // stores it, and only then do they go on again.
        model->setShouldUpdateData(false);
        if (nodeModel)
            nodeModel->setHideSubNode(false);
        // A collapsed parent opens before the child is added, so the new node does not land in a
        // hidden branch.
        if (m_nodeSwitch && m_nodeSwitch->hideSubNode()) {
            m_nodeSwitch->setHideSubNode(false);
            showSubNodes();
        }
        auto *view = new PXMapNodeView(frame());
        view->setSupNode(this);
        view->setNodeModel(model);
        model->setNode(view);
        setSubNodes(subNodes + QList<PXMapNode *>{view});
        if (nodeModel) {
            // Both lists are built again from the views, in the views' order. A child without a
            // model is left out of both, so that entry n of one always matches entry n of the
            // other.
            PXNodeModelList models;
            QStringList ids;
            for (PXMapNode *child : subNodes) {
                if (child->nodeModel) {
                    models.append(child->nodeModel);
                    ids.append(child->nodeModel->identifier());
                }
            }
            // The parent's updates are forced on for these two writes, then put back to what the
            // caller had set.
            const bool wasOn = nodeModel->shouldUpdateData();
            nodeModel->setShouldUpdateData(true);
            nodeModel->setSubNodeModels(models);
            nodeModel->setSubNodeIdentifiers(ids);
            nodeModel->setShouldUpdateData(wasOn);
            model->setParentNodeModel(nodeModel);
            model->setParentIdentifier(nodeModel->identifier());
            model->setMapIdentifier(nodeModel->mapIdentifier());
            model->setMapModelLink(nodeModel->mapModel());
        }
        view->layoutState.totalSize = view->size();
        if (!supNode()) {
            // Left only when the right side holds at least two children and
            // more than the left side.
            const bool left = rightNodes.size() >= 2 && rightNodes.size() > leftNodes.size();
            // Only a root has sides. Starting from none, the first two children go right, the next
            // two left, then right and left in turn: at 2 right and 1 left the new node goes left,
            // at 2 and 2 it goes right.
            if (left) {
                setLeftNodes(leftNodes + QList<PXMapNode *>{view});
                if (nodeModel)
                    nodeModel->addLeftSubNodeModel(model);
            } else {
                setRightNodes(rightNodes + QList<PXMapNode *>{view});
                if (nodeModel)
                    nodeModel->addRightSubNodeModel(model);
            }
        }
        if (c)
            view->addToMapView(c);
        // The parent's own edit ends before the child is selected and its edit is lined up.
        setIsEditing(false);
        view->initType(nodeType, false);
        // The record is saved with the type the view took.
        model->PXNodeBaseModel::setNodeType(quint64(view->type));
        view->refreshFontWithSubNodeFresh(false, true);
        if (nodeType == Picture) {
            // This must follow initType, because beContentImage ignores a node that is not yet a
            // picture.
            view->setContentImage(image);
            view->initImageSize(image.size());
        }
        // The new node starts at the parent's corner, and the layout below moves it from there to
        // its place.
        view->ViewItem::setFrame(QRectF(frame().topLeft(), view->size()));
        if (PXMapNode *root = getRootNode(*this))
            updateLayoutWithOrigin(*root, QPointF(0, 0), true);
        m_ignoreAnimate = false;
        if (c)
            c->scrollRectToVisible(view->newRect());
        if (nodeType != Picture)
            view->setIsEditing(false);
        model->saveDataToLocal(7);
        model->setShouldUpdateData(true);
        view->beImagePath(model->imagePath());
        view->registerOnCanvas(c, [](PXMapNodeView &node) { node.undoRemove(); });
        if (c)
            c->setSelectedNodes({view});
        view->isSelected(true);
        // The edit opens after a delay; keys typed meanwhile are kept by the canvas's
        // PXEditStartKeyQueue. Pictures have no text to edit.
        if (nodeType != Picture)
            view->startEditLater(newNodeEditDelayMs());
        created = model;
    };
    // All the steps of the creation go into one undo group, so a single undo takes the node away.
    // Without a canvas there is no group to open.
    if (c)
        c->undoGroupWithBlock(build);
    else
        build();
    return created;
}

void PXMapNodeView::newSubNode()
{
    // The child is one type further down, up to 2: type 0 gives 1, type 1 gives 2, and type 2
    // gives 2 again.
    createSubNodeWithType(std::min(type + 1, 2), QImage());
}

void PXMapNodeView::newSubLabel()
{
    createSubNodeWithType(Annotation, QImage());
}
