// Left-button gestures of the canvas (node drag and drop, marquee, auto
// scroll), right-button panning and the canvas menu, and the relayout batch.

#include "mapview/PXMapView.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/nodebase/PXMapNode.h"
#include "mapview/nodebase/PXNodeRelationCharger.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"
#include "store/PXSqliteModelManager.h"

#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>

// The marquee: one rectangle filled and stroked in the selection blue.
class BORMarqueeSelectionOverlay : public ViewItem
{
public:
    // The overlay lies over the canvas while the marquee is drawn, so it takes no buttons and
    // leaves mouse presses to the items beneath it.
    BORMarqueeSelectionOverlay() { setAcceptedMouseButtons(Qt::NoButton); }

protected:
    void drawRect(QPainter &painter) override
    {
        QColor fill = QColor::fromRgbF(0.639f, 0.745f, 0.925f, 0.4f);
        QColor stroke = QColor::fromRgbF(0.639f, 0.745f, 0.925f, 0.7f);
        painter.setBrush(fill);
        painter.setPen(QPen(stroke, 2));
        painter.drawRect(bounds());
    }
};

namespace {

// Rounds outward, so the result covers the whole input: a span from 10.4 to 20.2 becomes 10 to 21,
// and a left edge of -3.2 becomes -4.
QRectF integralRect(const QRectF &rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    const double right = std::ceil(rect.right());
    const double bottom = std::ceil(rect.bottom());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Turns an overshoot into a signed scroll step, one thirtieth of the distance held between 2 and
// 10: 45 gives 2, -150 gives -5, 600 gives 10. Zero stays zero, so an axis without overshoot does
// not move.
int stepFor(int distance)
{
    if (distance == 0)
        return 0;
    const int magnitude = std::min(std::max(std::abs(distance) / 30, 2), 10);
    return distance < 0 ? -magnitude : magnitude;
}

// The walk starts at the parent, so a node is not its own ancestor; a null node gives false.
bool isAncestor(const PXMapNode *candidate, const PXMapNode *node)
{
    for (const PXMapNode *up = node ? node->supNode() : nullptr; up; up = up->supNode())
        if (up == candidate)
            return true;
    return false;
}

} // namespace

// A node without a parent gets (0, -1, -1). Otherwise each index is the position in one of the
// parent's three lists, with -1 for a list that does not hold the node.
PXNodeIndex PXMapView::nodeIndexForNode(const PXMapNode *n)
{
    const PXMapNode *parent = n ? n->supNode() : nullptr;
    if (!parent)
        return PXNodeIndex(0, -1, -1);
    auto *self = const_cast<PXMapNode *>(n);
    return PXNodeIndex(parent->subNodes.indexOf(self), parent->leftNodes.indexOf(self),
                       parent->rightNodes.indexOf(self));
}

// Measures how far the point lies outside the size on each axis. Truncation drops fractions, so an
// overshoot of 0.8 gives no step, while 1.0 already gives the minimum of 2.
QPoint PXMapView::autoScrollStep(const QPointF &s, const QSizeF &size)
{
    int dx = 0;
    int dy = 0;
    if (s.x() < 0)
        dx = int(std::trunc(s.x()));
    else if (s.x() > size.width())
        dx = int(std::trunc(s.x() - size.width()));
    if (s.y() < 0)
        dy = int(std::trunc(s.y()));
    else if (s.y() > size.height())
        dy = int(std::trunc(s.y() - size.height()));
    return QPoint(stepFor(dx), stepFor(dy));
}

// Maps the window location into the viewport, rounded to whole pixels, with y growing downwards.
// autoScroll needs this form, while the drag itself works with the result of convertEventLocation.
QPointF PXMapView::scrollViewPoint(const ViewEvent &event) const
{
    QWidget *top = m_clipView->window();
    return QPointF(m_clipView->viewport()->mapFrom(top, event.locationInWindow.point().toPoint()));
}

void PXMapView::canvasMouseDown(const ViewEvent &event)
{
    const QPointF m = convertEventLocation(event);
    // A press on a node only records where the drag begins; dragStep measures the node's offset
    // from this point. The marquee set up below belongs to presses on empty canvas.
    if (m_nodeTouched) {
        m_lastTouchPoint = m;
        return;
    }
    m_selectedRect = QRectF();
    m_dragStartPoint = m;
    m_srcNodeIndex.reset();
    delete m_selectionOverlay;
    m_selectionOverlay = new BORMarqueeSelectionOverlay();
    addSubview(m_selectionOverlay);
    m_selectionOverlay->setZValue(5);
    m_selectionOverlay->setFrame(QRectF());
}

void PXMapView::canvasMouseDragged(const ViewEvent &event)
{
    m_inDragging = true;
    // The event is stored even when the replay during a scroll returns early, because the timer in
    // autoScroll runs dragStep again without a new event.
    m_dragEvent = event;
    if (m_scrollingForDrag)
        return;
    dragWithEvent();
}

void PXMapView::dragWithEvent()
{
    if (m_previewMode)
        return;
    dragStep();
}

void PXMapView::dragStep()
{
    if (!m_inDragging || !m_dragEvent)
        return;
    const ViewEvent event = *m_dragEvent;
    const QPointF s = scrollViewPoint(event);
    const QPointF m = convertEventLocation(event);
    if (m_nodeTouched) {
        PXMapNode *dragged = m_dragNode;
        if (dragged && dragged->supNode()) {
            // The origin comes from the node's source position plus the whole pointer offset, not
            // from its last frame, so repeating a step with the same point adds no drift. A press
            // at (100, 100) and a pointer at (130, 90) shift it by (30, -10).
            const QPointF origin = dragged->layoutState.sourcePosition + (m - m_lastTouchPoint);
            dragged->setFrame(QRectF(origin, dragged->frame().size()));
            configLineNodeWithAnimate(*dragged, false);
            // A drop target counts only while the pointer stays inside its frame. While there is
            // one, insertion between siblings is switched off, so a release means either a new
            // parent or a new order, not both.
            if (m_preDragEndNode && !m_preDragEndNode->frame().contains(m))
                m_preDragEndNode = nullptr;
            if (m_preDragEndNode) {
                m_coverView->setShareInsertSignHidden(true);
                m_nodeInsertEnable = false;
            } else if (dragged->layoutUtil) {
                dragged->layoutUtil->configInertSignViewPositionForNode(dragged, m);
            }
            if (m_nodeInsertEnable && dragged->layoutUtil) {
                const PXNodeIndex current = nodeIndexForNode(dragged);
                const std::optional<PXNodeIndex> target =
                    dragged->layoutUtil->mapNodeGetInsertIndex(dragged, m, dragged->layoutState.defaultPosition);
                // A total index of -1 from the engine means the node stays.
                if (target && target->totalIndex() >= 0 && !target->isEqualToIndex(current)) {
                    m_isChanged = true;
                    // Only the first live reorder of a drag records the starting index. Later ones
                    // must not overwrite it, since canvasMouseUp uses it for moving back, for the
                    // comparison and for undo.
                    if (!m_srcNodeIndex)
                        m_srcNodeIndex = current;
                    mapNodeTmpMoveSubNode(dragged->supNode(), dragged, *target);
                    PXAnalytics::RecordEvent(QStringLiteral("拖动节点-调整位置成功"));
                    m_preDragEndNode = nullptr;
                }
                m_coverView->setShareSubSignHidden(true);
            }
        }
    } else {
        // Minimum and absolute difference keep the rectangle valid in whichever direction the user
        // drags: a press at (200, 50) and a pointer at (120, 90) give origin (120, 50) and size 80
        // x 40.
        const QRectF rect(QPointF(std::min(m_dragStartPoint.x(), m.x()), std::min(m_dragStartPoint.y(), m.y())),
                          QSizeF(std::abs(m.x() - m_dragStartPoint.x()), std::abs(m.y() - m_dragStartPoint.y())));
        m_selectedRect = integralRect(rect);
        if (m_selectionOverlay)
            m_selectionOverlay->setFrame(m_selectedRect);
    }
    autoScroll(s);
}

void PXMapView::autoScroll(const QPointF &s)
{
    const QSizeF size = getContentSize();
    if (QRectF(QPointF(0, 0), size).contains(s))
        return;
    const QPoint step = autoScrollStep(s, size);
    const QRectF visible = visibleRect();
    // The vertical step is subtracted because the pointer's y grows downwards and the canvas y
    // upwards: 150 below the lower edge gives a step of 5, which lowers the origin by 5.
    const QPointF origin(std::trunc(visible.x() + step.x()), std::trunc(visible.y() - step.y()));
    // The inset lets the visible rectangle pass the canvas edge by up to one unit. A step going
    // further is refused as a whole, on both axes, and starts no timer, so scrolling rests until
    // another drag event arrives.
    const QRectF next = QRectF(origin, visible.size()).adjusted(1, 1, -1, -1);
    if (!QRectF(QPointF(0, 0), ViewItem::size()).contains(next))
        return;
    // The view replays the last mouse event when it scrolls; that replay
    // moves a dragged node with the canvas but makes no step of its own.
    m_scrollingForDrag = true;
    m_clipView->scrollToPoint(origin);
    m_scrollingForDrag = false;
    // Keeps the canvas scrolling while the pointer rests outside: every 100 ms dragStep repeats
    // with the stored event and comes back here. Clearing m_inDragging on release makes a pending
    // shot do nothing.
    if (m_inDragging) {
        QPointer<PXMapView> self(this);
        QTimer::singleShot(100, this, [self] {
            if (self)
                self->dragStep();
        });
    }
}

void PXMapView::canvasMouseUp(const ViewEvent &)
{
    m_inDragging = false;
    m_nodeTouched = false;
    m_selectedRect = QRectF();
    // The node is held through a QPointer and checked again near the end, because the drop
    // handling in between could delete it.
    QPointer<PXMapNode> dragged = m_dragNode;
    m_dragNode = nullptr;
    if (m_selectionOverlay) {
        m_selectionOverlay->removeFromSuperview();
        delete m_selectionOverlay;
        m_selectionOverlay = nullptr;
    }
    if (dragged) {
        m_nodeOps->finishDrag(dragged);
        m_coverView->hideMirrorView();
        if (PXMapNode *parent = dragged->supNode()) {
            const auto showChildren = [&] {
                if (!(dragged->nodeSwitch() && dragged->nodeSwitch()->hideSubNode()))
                    dragged->showSubNodes();
            };
            // A live reorder that the drop does not keep goes back to where
            // it started, lists only, so that nothing unstored remains.
            const auto moveBack = [&] {
                // Does nothing unless a live reorder took place. The saved index was read with the
                // node in its list, so it fits as an insert position only once the node is out:
                // for n at 2 in [a, b, n, c], removal leaves [a, b, c] and inserting at 2 restores
                // the order.
                if (m_isChanged && m_srcNodeIndex && dragged->supNode())
                    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
                        PXMapNode *p = dragged->supNode();
                        PXNodeRelationCharger::mapNodeDisconnectSubNode(p, dragged);
                        PXNodeRelationCharger::mapNodeAddSubNodeWithoutSave2DB(p, dragged, *m_srcNodeIndex);
                    });
            };
            showChildren();
            if (PXMapNode *target = m_preDragEndNode) {
                PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("移动到新的父节点下"));
                // An annotation takes no dropped child, a target below the dragged node would
                // close the tree into a loop, and the present parent would change nothing.
                const bool refused =
                    target->type == PXMapNode::Annotation || isAncestor(dragged, target) || target == parent;
                if (refused) {
                    moveBack();
                } else {
                    // A collapsed target is opened first, in both its switch and its model, so
                    // that the dropped node does not vanish into hidden children.
                    if (target->nodeModel && target->nodeModel->hideSubNode()) {
                        if (target->nodeSwitch())
                            target->nodeSwitch()->setHideSubNode(false);
                        target->nodeModel->setHideSubNode(false);
                        target->showSubNodes();
                    }
                    // Its undo puts the node back where it is stored, not
                    // where a live reorder left it.
                    moveBack();
                    undoGroupWithBlock([&] { mapNodeAddSubNode(target, dragged, false); });
                    PXAnalytics::RecordEvent(QStringLiteral("拖动节点-成为子节点成功"));
                }
            } else if (m_nodeInsertEnable) {
                PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("改变节点顺序"));
                if (m_isChanged) {
                    const PXNodeIndex final = nodeIndexForNode(dragged);
                    // A node dragged away and back to its first index is neither saved nor given
                    // an undo step.
                    if (!m_srcNodeIndex || final != *m_srcNodeIndex) {
                        PXSqliteModelManager::dataSaveinTransaction([&] {
                            if (dragged->nodeModel)
                                dragged->nodeModel->saveSelf(ST_EDIT);
                            if (parent->nodeModel)
                                parent->nodeModel->saveSelf(ST_EDIT);
                        });
                        if (m_srcNodeIndex) {
                            QPointer<PXMapNode> guardParent(parent);
                            // The index is copied because m_srcNodeIndex is reset below, long
                            // before the undo may run. The guarded pointers turn the undo into a
                            // no-op if either node is gone by then.
                            const PXNodeIndex back = *m_srcNodeIndex;
                            undoMG()->registerUndo(this, [this, guardParent, dragged, back] {
                                if (guardParent && dragged)
                                    mapNodeMoveSubNode(guardParent, dragged, back);
                            });
                        }
                    }
                }
                showChildren();
            } else {
                // Released with neither a drop target nor an insert position, so a live reorder
                // made earlier in the drag is taken back.
                moveBack();
            }
            // Cleared only after the branches above, since moveBack and the undo registration read
            // both values.
            m_isChanged = false;
            m_srcNodeIndex.reset();
        }
    }
    // A marquee release ends here without a relayout. After a node drag the layout must run even
    // if nothing was reordered, because dragStep has set the node's frame by hand.
    if (!dragged)
        return;
    m_coverView->setShareSubSignHidden(true);
    m_coverView->setShareInsertSignHidden(true);
    layoutFromRoot(true);
}

void PXMapView::rightMouseDown(const ViewEvent &event)
{
    m_rightMouseDragged = false;
    m_rightDraggedPoint = convertEventLocation(event);
    m_clipView->viewport()->setCursor(Qt::OpenHandCursor);
}

void PXMapView::rightMouseDraggedEvent(const ViewEvent &event)
{
    m_rightMouseDragged = true;
    const QPointF current = convertEventLocation(event);
    // Both points are passed as empty rectangles. The first remains the point of the press
    // throughout the pan and is not advanced with each move.
    scrollToNewRect(QRectF(m_rightDraggedPoint, QSizeF(0, 0)), QRectF(current, QSizeF(0, 0)));
    m_clipView->viewport()->setCursor(Qt::ClosedHandCursor);
}

void PXMapView::rightMouseUp(const ViewEvent &event)
{
    // The menu waits for the release, because only then is it known whether the press became a
    // pan; a single move with the button held is enough to suppress it.
    if (!m_rightMouseDragged && m_menu) {
        QWidget *top = m_clipView->window();
        m_menu->popup(top->mapToGlobal(event.locationInWindow.point().toPoint()));
    }
    m_rightMouseDragged = false;
    m_clipView->viewport()->setCursor(Qt::ArrowCursor);
}

void PXMapView::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // A move event reports held buttons through buttons(), whereas the release below asks button()
    // for the one that changed. With left and right both held, panning wins over the node or
    // marquee drag.
    if (event->buttons() & Qt::RightButton) {
        rightMouseDraggedEvent(viewEventFor(event, ViewEvent::MouseDragged));
        return;
    }
    PXMapBaseView::mouseMoveEvent(event);
}

void PXMapView::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        rightMouseUp(viewEventFor(event, ViewEvent::MouseUp));
        return;
    }
    PXMapBaseView::mouseReleaseEvent(event);
}

// Brackets a batch of edits: refresh(false, true), the edits, then refresh(true, true). Each call
// registers its opposite, and undo runs in reverse order, so undoing also starts with layout
// disabled and ends with one layout from the root. Passing inUndo on keeps the pair working for
// redo.
void PXMapView::refresh(bool refreshFlag, bool inUndo)
{
    m_disableFreshLayout = !refreshFlag;
    if (inUndo)
        undoMG()->registerUndo(this, [this, refreshFlag, inUndo] { refresh(!refreshFlag, inUndo); });
    if (refreshFlag)
        layoutFromRoot(false);
}
