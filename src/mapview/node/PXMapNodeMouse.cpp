// Mouse interaction on a node: presses with their delayed evaluation,
// drag start, hover and drop-parent feedback; starting and ending edits;
// collapsing and expanding every descendant.
#include "mapview/node/PXMapNodeView.h"
#include "mapview/node/EditWriteThrough.h"

#include "common/PXTrackerSink.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "mapview/node/StoreBatch.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "store/PXStoreSupport.h"

#include "model/PXMapSqliteModel.h"

#include <QGuiApplication>
#include <QMenu>
#include <QWindow>
#include <QStyleHints>
#include <QTimer>

namespace {
const QString kMouseCategory = QStringLiteral("项目详情页");
}

// The event's own point is relative to the node, so the node's position is added to get canvas
// coordinates. A node at (100, 40) pressed at its local point (5, 8) gives (105, 48).
QPointF PXMapNodeView::canvasPointOf(const ViewEvent &event) const
{
    const QPointF local = convertEventLocation(event);
    return QPointF(x() + local.x(), y() + local.y());
}

// ---- presses ---------------------------------------------------------------------

void PXMapNodeView::mouseDown(const ViewEvent &event)
{
    NodeCanvas *c = canvas();
    if (c)
        c->setNodeTouched(true);
    // Armed by each press, so that mouseDragged raises the node once, on its first event with this
    // node as the drag node, and not again on every move.
    isDragFront = true;
    // Selection and buttons react to the press at once. Only what depends on the number of presses
    // waits in clickEvents for handleClicks.
    clickedWithEvent(event);
    interaction().clickEvents.append(event);
    // A second press on the text is a double click: its edit starts when
    // the presses are told apart, and keys typed until then wait for it.
    if (const QList<ViewEvent> &clicks = interaction().clickEvents;
        clicks.size() == 2 && !m_previewMode && !isPicture() && !m_isEditing && !m_editPending && m_functionLabel &&
        m_functionLabel->frame().contains(convertEventLocation(clicks.at(0))) &&
        m_functionLabel->frame().contains(convertEventLocation(clicks.at(1))))
        editStartPending();
    // Every press schedules its own evaluation; none is cancelled.
    QPointer<PXMapNodeView> self(this);
    // The first timer to fire takes all presses gathered so far and empties the list. With an
    // interval of 400 ms and presses at 0 and 150 ms, the run at 400 sees two presses, and the run
    // at 550 finds none and does nothing.
    QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval(), [self] {
        // The node may be deleted while the timer runs; the QPointer is then null and the
        // evaluation is dropped.
        if (self)
            self->handleClicks();
    });
    if (isPicture() && c && c->coverView())
        c->coverView()->guideForImageNode(this, event);
    if (c)
        c->canvasMouseDown(event);
}

// Decides what the gathered presses meant. One press calls downLoadContentImage, two or more count
// as a double click outside preview, and an empty list does nothing. Only the first two presses
// are compared, so a third changes nothing.
void PXMapNodeView::handleClicks()
{
    const QList<ViewEvent> clicks = m_interaction ? m_interaction->clickEvents : QList<ViewEvent>();
    if (clicks.size() == 1) {
        downLoadContentImage();
    } else if (clicks.size() >= 2 && !m_previewMode) {
        // Both presses must land on the same part, the picture or the text. Two quick presses on
        // different parts of the node open neither.
        const QPointF a = convertEventLocation(clicks.at(0));
        const QPointF b = convertEventLocation(clicks.at(1));
        if (isPicture()) {
            if (m_contentImgView && m_contentImgView->frame().contains(a) && m_contentImgView->frame().contains(b))
                m_contentImgView->openPreview();
        } else if (m_functionLabel && m_functionLabel->frame().contains(a) && m_functionLabel->frame().contains(b)) {
            // mouseDown may already have put the edit on hold at the second press. That pending
            // edit is then confirmed instead of a new one being started.
            if (m_editPending)
                startPendingEdit();
            else
                becomeEditing();
        }
    }
    // A pending start the presses did not confirm gives its keys to the canvas.
    if (m_editPending && !m_isEditing && clicks.size() >= 2)
        cancelPendingEdit();
    // Emptying the list is what keeps the remaining timers of the same burst from acting on these
    // presses a second time.
    if (m_interaction)
        m_interaction->clickEvents.clear();
}

// The checks run in sequence without leaving early, so a press on the switch or on the joined sign
// also selects the node. The add buttons come last, because they need an overlay and are out of
// reach in preview.
void PXMapNodeView::clickedWithEvent(const ViewEvent &event)
{
    const QPointF p = convertEventLocation(event);
    if (m_nodeSwitch && !m_nodeSwitch->isHidden() && m_nodeSwitch->frame().contains(p))
        nodeSwitchAction();
    if (onJoinedSign(p)) {
        PXTrackerSink::logEventWithCategory(kMouseCategory, QStringLiteral("点击了打开子图按钮"));
        openContentMapFromSign(event);
    }
    NodeCanvas *c = canvas();
    if (!c)
        return;
    // With multiple selection a press toggles this node: with A and B selected, pressing B leaves
    // A, and pressing C gives A, B and C. The edited list takes effect only when it is handed back
    // to the canvas.
    if (c->canMultiSelected()) {
        QList<PXMapNode *> selection = c->selectedNodes();
        if (selection.contains(this)) {
            selection.removeAll(this);
            isSelected(false);
        } else {
            selection.append(this);
            isSelected(true);
        }
        c->selectPressedNodes(selection);
    } else {
        c->selectPressedNodes({this});
        isSelected(true);
    }
    if (m_previewMode)
        return;
    NodeOverlay *overlay = c->coverView();
    if (!overlay)
        return;
    // The button frames are in overlay coordinates, so the press is converted twice: from node to
    // canvas, then from canvas to overlay.
    const QPointF inOverlay = c->convertToCoverViewForMapPoint(YUpPoint(canvasPointOf(event))).point();
    if (overlay->shareAddBtnFrame().contains(inOverlay)) {
        PXTrackerSink::logEventWithCategory(kMouseCategory, QStringLiteral("点击了新建节点按钮"));
        // The frame test says nothing about visibility, so a button that is not shown must be
        // ruled out here. refuseEdit is asked only once the button is known to be shown.
        if (overlay->shareAddBtnShown() && !PXStore::refuseEdit())
            newSubNode();
    } else if (overlay->shareLabelBtnFrame().contains(inOverlay)) {
        PXTrackerSink::logEventWithCategory(kMouseCategory, QStringLiteral("点击了新建标注按钮"));
        if (overlay->shareLabelBtnShown() && !PXStore::refuseEdit())
            newSubLabel();
    }
}

void PXMapNodeView::mouseUp(const ViewEvent &event)
{
    // Set during a drag. It is reset before the canvas handles the release, which therefore
    // already finds it false.
    willRemoved = false;
    if (NodeCanvas *c = canvas())
        c->canvasMouseUp(event);
}

// ---- drags -------------------------------------------------------------------------

void PXMapNodeView::mouseDragged(const ViewEvent &event)
{
    // A drag from a node moves it or resizes it: both edits.
    if (m_previewMode || PXStore::refuseEdit())
        return;
    NodeCanvas *c = canvas();
    if (!c)
        return;
    // While a width or picture is being resized, or another node is the drag node, this node must
    // not start a drag of its own. The canvas still receives the event.
    if (isResizing || c->isResizing() || (c->dragNode() && c->dragNode() != this)) {
        c->canvasMouseDragged(event);
        return;
    }
    // Runs once per drag, since it sets dragging itself. The canvas's own node, the root of the
    // layout, never becomes the drag node here.
    if (!dragging && c->node() != this) {
        if (c->preDragEndNode())
            c->setPreDragEndNode(nullptr);
        c->setDragNode(this);
        layoutState.sourcePosition = frame().topLeft();
        configSelectedAppearanceForState(false);
        dragging = true;
        hideAllSubNodes();
        if (!isPicture() && m_functionLabel)
            m_functionLabel->setResizable(false);
        lastTouchPoint = canvasPointOf(event);
    }
    if (c->dragNode() == this) {
        if (isDragFront) {
            c->bringNodeToFront(this);
            isDragFront = false;
        }
        willRemoved = true;
        configShareBtn();
        if (NodeOverlay *overlay = c->coverView()) {
            // The content frame is relative to the node and is shifted to canvas coordinates for
            // the mirror. A node at (200, 100) with content at (6, 6) puts the mirror at (206,
            // 106), with the size unchanged.
            const QRectF content = m_contentView.frame();
            overlay->setNodeMirrorViewWithNode(
                this, QRectF(x() + content.x(), y() + content.y(), content.width(), content.height()));
        }
    }
    // The canvas comes last, so that it finds the drag node, the start position and the mirror
    // already set.
    c->canvasMouseDragged(event);
}

// ---- hover ---------------------------------------------------------------------------

void PXMapNodeView::mouseEntered(const ViewEvent &event)
{
    NodeCanvas *c = canvas();
    if (!c)
        return;
    PXMapNode *dragged = c->dragNode();
    // Entering has two meanings. While another node is dragged, this node offers itself as drop
    // parent; otherwise it is plain hover and may show the add buttons.
    if (dragged && dragged != this) {
        if (event.trackingArea != contentViewArea() || type == Annotation)
            return;
        // A node below the dragged one cannot become its parent, as the tree would then loop.
        // Dragging A over its grandchild C climbs from C to B to A and stops there.
        for (PXMapNode *up = supNode(); up; up = up->supNode())
            if (up == dragged)
                return;
        if (NodeOverlay *overlay = c->coverView()) {
            const QSizeF sign = overlay->shareSubSignSize();
            const QRectF r = newRect();
            // Centres the sign on the node: with x 100, width 80 and a sign 20 wide, it starts at
            // 100 + 40 - 10 = 130. Since y grows upwards, y() + height() is the node's top edge.
            const QPointF origin = c->convertToCoverViewForMapPoint(
                YUpPoint(r.x() + r.width() / 2 - 0.5 * sign.width(), y() + height())).point();
            overlay->setShareSubSignFrame(QRectF(origin, sign));
            if (overlay->shareSubSignHidden())
                overlay->setShareSubSignHidden(false);
            overlay->setShareInsertSignHidden(true);
        }
        c->setPreDragEndNode(this);
        return;
    }
    NodeOverlay *overlay = c->coverView();
    if (type != Annotation && !m_isEditing && !(overlay && overlay->inHover()))
        configShareBtn();
}

void PXMapNodeView::mouseExited(const ViewEvent &event)
{
    NodeCanvas *c = canvas();
    if (!c)
        return;
    NodeOverlay *overlay = c->coverView();
    // Clears the drop parent only if it is still this node. Another node entered before this exit
    // arrives has already taken the place and must keep it.
    auto clearDropParent = [this, c, overlay] {
        if (c->preDragEndNode() == this) {
            if (overlay)
                overlay->setShareSubSignHidden(true);
            c->setPreDragEndNode(nullptr);
        }
    };
    if (event.trackingArea == contentViewArea()) {
        clearDropParent();
    } else if (event.trackingArea == trackingArea()) {
        // While the overlay reports inHover, leaving the node does not hide the add buttons.
        if (overlay && !overlay->inHover())
            overlay->setShareBtnHidden(true);
        clearDropParent();
    }
}

void PXMapNodeView::mouseMoved(const ViewEvent &) {}

// ---- editing -------------------------------------------------------------------------

void PXMapNodeView::becomeEditing()
{
    // Every road into the node's text comes here.
    if (m_previewMode || PXStore::refuseEdit())
        return;
    NodeCanvas *c = canvas();
    if (c) {
        // The other edit must end before setEditNode(this) below, because its
        // functionLabelEndEditing sets the canvas's edit node to null and would otherwise wipe out
        // this one.
        auto *other = dynamic_cast<PXMapNodeView *>(c->editNode());
        if (other && other != this)
            other->endEditing();
        if (other == this && m_isEditing)
            return;
        c->bringNodeToFront(this);
    }
    setIsEditing(true);
    if (c) {
        c->setEditNode(this);
        if (c->coverView())
            c->coverView()->showFormulaBtnAboveNode(this);
    }
}

void PXMapNodeView::endEditing()
{
    if (m_previewMode)
        return;
    // A suggestion picked just before still goes into its formula, and the
    // edit reaches the file before anything else of its end runs (the
    // formulas' editors leaving, the windows told, the map laid out).
    if (m_functionLabel)
        m_functionLabel->insertPendingFormulaLatex();
    if (m_isEditing)
        EditWriteThrough::writeEnding(this);
    if (m_functionLabel)
        m_functionLabel->endEditing();
    if (NodeCanvas *c = canvas(); c && c->coverView())
        c->coverView()->setShareFormulaBtnHidden(true);
    setIsEditing(false);
    // Stores the text and formulas, registers the undo step if they differ from the kept start,
    // and lays the map out.
    functionLabelEndEditing(m_functionLabel);
}

// ---- collapse and expand all -------------------------------------------------------------

bool PXMapNodeView::hideAllChildNode()
{
    if (subNodes.isEmpty())
        return false;
    // Children go first, so descendants are collapsed even below a node that is already collapsed.
    // The recursive call stands left of the || on purpose: on the right it would be skipped for
    // every sibling after the first change.
    bool changed = false;
    for (PXMapNode *child : subNodes)
        if (auto *v = dynamic_cast<PXMapNodeView *>(child))
            changed = v->hideAllChildNode() || changed;
    // This node needs no change, but one further down may have had one: a collapsed A holding an
    // expanded B with children still returns true.
    if (nodeModel && nodeModel->hideSubNode())
        return changed;
    if (nodeModel)
        nodeModel->setHideSubNode(true);
    hideAllSubNodes();
    return true;
}

// Counterpart of hideAllChildNode, also from the bottom up: when showSubNodes runs here, the
// descendants' hide flags are already cleared. A node without a model counts as not collapsed.
bool PXMapNodeView::showAllChildNode()
{
    if (subNodes.isEmpty())
        return false;
    bool changed = false;
    for (PXMapNode *child : subNodes)
        if (auto *v = dynamic_cast<PXMapNodeView *>(child))
            changed = v->showAllChildNode() || changed;
    if (!(nodeModel && nodeModel->hideSubNode()))
        return changed;
    nodeModel->setHideSubNode(false);
    showSubNodes();
    return true;
}

namespace {
// Runs a change of many records with their writes in one transaction.
bool inOneTransaction(const std::function<bool()> &change)
{
    // Carries the result out of the callback by reference, so the callback has to run before
    // inOneStoreTransaction returns.
    bool changed = false;
    inOneStoreTransaction([&] { changed = change(); });
    return changed;
}
} // namespace

void PXMapNodeView::relayoutKeepingInView(const std::function<bool()> &change)
{
    // Stays set through both the change and the layout. There is no early return between here and
    // the reset, and any added later would have to clear it.
    m_ignoreAnimate = true;
    if (change()) {
        // Must be taken before the layout moves the node; the canvas needs the old and the new
        // frame to scroll along with it.
        oldRect = frame();
        if (PXMapNode *root = getRootNode(*this))
            updateLayoutWithOrigin(*root, QPointF(0, 0), true);
        if (NodeCanvas *c = canvas())
            c->scrollToNewRect(frame(), oldRect);
    }
    m_ignoreAnimate = false;
}

void PXMapNodeView::hideAllChild()
{
    if (m_isEditing)
        endEditing();
    // Only the record changes run inside the transaction. It is over before the layout and the
    // scrolling begin.
    relayoutKeepingInView([this] { return inOneTransaction([this] { return hideAllChildNode(); }); });
}

void PXMapNodeView::showAllChild()
{
    endEditing();
    relayoutKeepingInView([this] { return inOneTransaction([this] { return showAllChildNode(); }); });
}

// One linked map opens directly through the delegate, two or more are offered in a menu, and none
// does nothing.
void PXMapNodeView::openContentMapFromSign(const ViewEvent &event)
{
    if (!nodeModel)
        return;
    const PXMapModelList maps = nodeModel->contentMapModels();
    NodeCanvas *c = canvas();
    NodeCanvasDelegate *d = c ? c->canvasDelegate() : nullptr;
    if (maps.size() == 1) {
        if (d)
            d->didSelectedMapModel(maps.first(), nullptr);
        return;
    }
    if (maps.size() < 2)
        return;
    // Several linked maps: the open-sub-map menu over the sign.
    QMenu *menu = openSubMenu();
    if (!menu)
        return;
    // popup returns at once while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint global = event.locationInWindow.point().toPoint();
    if (event.window)
        global = event.window->mapToGlobal(global);
    menu->popup(global);
}
