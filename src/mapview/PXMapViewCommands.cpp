// Selection, undo grouping, the clipboard commands, undo routing, the canvas
// menu, the local event monitor and the clipboard watch.

#include "mapview/PXMapView.h"
#include "mapview/node/PXEditStartKeyQueue.h"

#include "common/widgets/Alert.h"
#include "common/widgets/VUAlertPopover.h"
#include "common/widgets/ViewGeometry.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXPasteboard.h"
#include "platform/AxisPoint.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platform/LocalEventMonitor.h"
#include "platform/WinReg.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

namespace {

// Set when the box in the delete alert is ticked, and read by deleteNodes to skip the question.
const QString kIgnoreDelete = QStringLiteral("IgnoreNodeDeleteMessage");

// Compares pointers in order, so the same nodes in a different order count as a new selection.
bool sameList(const QList<PXMapNode *> &a, const QList<PXMapNode *> &b)
{
    if (a.isEmpty() && b.isEmpty())
        return true;
    return a == b;
}

QIcon appIcon()
{
    const QString path = Bundle::imagePath(QStringLiteral("Icon"));
    return path.isEmpty() ? QIcon() : QIcon(path);
}

// The suppression box of an alert ("do not ask again").
QCheckBox *addSuppressionBox(Alert *alert)
{
    auto *box = new QCheckBox(QStringLiteral("Do not show this message again"));
    // The alert shows the box, and the caller keeps the pointer to read the tick when the answer
    // arrives.
    alert->setAccessoryView(box);
    return box;
}

} // namespace

// ---- selection -------------------------------------------------------------------

void PXMapView::setSelectedNodes(const QList<PXMapNode *> &nodes)
{
    selectNodes(nodes, true);
}

// Selects without scrolling, so a node under the mouse does not slide away from the pointer.
void PXMapView::selectPressedNodes(const QList<PXMapNode *> &nodes)
{
    selectNodes(nodes, false);
}

void PXMapView::selectNodes(const QList<PXMapNode *> &nodes, bool reveal)
{
    // An unchanged selection stops here: no flags are touched, nothing scrolls and the delegate is
    // not told.
    if (sameList(m_selectedNodes, nodes))
        return;
    if (!m_selectedNodes.isEmpty()) {
        if (m_coverView->groupPromptShown())
            m_coverView->hideGroupPrompt();
        // Old nodes are deselected before the new ones are selected. The other way round, a node
        // in both lists would end up deselected.
        for (PXMapNode *n : std::as_const(m_selectedNodes))
            m_nodeOps->setSelected(n, false);
        m_selectedNodes.clear();
    }
    m_selectedNodes = nodes;
    for (PXMapNode *n : std::as_const(m_selectedNodes))
        m_nodeOps->setSelected(n, true);
    // A selection of several nodes does not scroll, and a single one scrolls just when its
    // rectangle is not wholly in view.
    if (reveal && m_selectedNodes.size() == 1) {
        const QRectF frame = m_selectedNodes.first()->newRect();
        if (!visibleRect().contains(frame))
            revealWithMargin(frame);
    }
    // The delegate hears last, when the flags and the scroll position are settled. It is told of
    // an emptied selection too.
    if (m_delegate && m_delegate->respondsTo(PXMapViewDelegate::DidChangeSelectedNodes))
        m_delegate->mapViewDidChangeSelectedNodes(this, m_selectedNodes);
}

void PXMapView::setEditNode(PXMapNode *node)
{
    m_editNode = node;
    // The clip view takes the focus when an edit begins. Clearing the edited node with null leaves
    // the focus where it is.
    if (node && m_clipView->isVisible() && !m_clipView->hasFocus())
        m_clipView->setFocus(Qt::OtherFocusReason);
}

YUpPoint PXMapView::convertToCoverViewForMapPoint(YUpPoint point) const
{
    return YUpPoint(convertPointToView(point.point(), m_coverView));
}

YUpPoint PXMapView::convertFromCoverViewToMapPoint(YUpPoint point) const
{
    return YUpPoint(convertPointFromView(point.point(), m_coverView));
}

void PXMapView::scrollToNewRect(const QRectF &newRect, const QRectF &oldRect)
{
    if (newRect == oldRect)
        return;
    const QRectF visible = visibleRect();
    // The view shifts by as much as the rectangle's origin did, so a node that was moved by a
    // layout keeps its place in the window.
    QPointF target = visible.topLeft() + (newRect.topLeft() - oldRect.topLeft());
    const QSizeF scroll = getContentSize();
    // Kept within the canvas: with a width of 1000 and a content width of 800, a target of 250
    // becomes 200. If the content size is larger than the canvas the limit is negative, and the
    // outer max makes it 0, which is why max is applied last.
    target.setX(std::max(std::min(target.x(), ViewItem::size().width() - scroll.width()), 0.0));
    target.setY(std::max(std::min(target.y(), ViewItem::size().height() - scroll.height()), 0.0));
    m_clipView->scrollToPoint(target);
}

void PXMapView::scrollRectToVisible(const QRectF &rect)
{
    // With its margin in view already, a new node does not move the view.
    if (rect.isEmpty() || visibleRect().contains(NSScrollView::visibleRectWithMargin(rect)))
        return;
    revealWithMargin(rect);
}

void PXMapView::revealWithMargin(const QRectF &rect)
{
    // The scroll view reveals scene (y-down) rectangles, with the margin
    // every reveal has, so that a node does not come in flush against the
    // view's edge.
    NSScrollView::scrollRectToVisible(m_clipView, flipped(YUpRect(rect), ViewItem::size().height()).rect());
}

void PXMapView::bringNodeToFront(PXMapNode *node)
{
    // A node that is not a graphics item has no stacking value and is left alone.
    auto *item = dynamic_cast<QGraphicsItem *>(node);
    if (!item)
        return;
    // Node views share one stacking level among their siblings in the order
    // they were added; the front node stands one above it.
    if (auto *previous = dynamic_cast<QGraphicsItem *>(m_frontNode.data()); previous && previous != item)
        previous->setZValue(0);
    item->setZValue(1);
    // Remembered so that the next call can put this node back to 0, which leaves one node raised
    // by this method at a time.
    m_frontNode = node;
}

void PXMapView::undoGroupWithBlock(const std::function<void()> &block)
{
    // A call from inside a running block joins the open group, so nested commands still undo as
    // one step. The outermost call alone opens and closes the group.
    if (m_inGrouping) {
        block();
        return;
    }
    UndoManager *undo = undoMG();
    undo->beginUndoGrouping();
    // Set before the block runs, because the block may call this method again.
    m_inGrouping = true;
    block();
    undo->endUndoGrouping();
    m_inGrouping = false;
}

QList<PXMapNode *> &PXMapView::getAllNodes(PXMapNode *start, QList<PXMapNode *> &nodes)
{
    // The start's descendants, without the start itself.
    const std::vector<PXMapNode *> all = nodesInPreorder(start);
    // Preorder puts the start at index 0, so the loop begins at 1. The nodes are appended, and
    // whatever the caller's list already held stays.
    for (size_t i = 1; i < all.size(); ++i)
        nodes.append(all[i]);
    return nodes;
}

// ---- commands ---------------------------------------------------------------------

void PXMapView::deleteNodes()
{
    if (!currentWindowIsActiveWindow() || m_previewMode || PXStore::refuseEdit())
        return;
    // With the question switched off, an empty selection also goes through. removeSelection then
    // finds nothing to remove.
    if (UserDefaults::standard().boolForKey(kIgnoreDelete)) {
        deleteSelectNodes();
        return;
    }
    // Without a selection there is nothing to ask about.
    if (m_selectedNodes.isEmpty())
        return;
    askDeleteConfirmation();
}

// Asks beside the node when one is selected, otherwise in a sheet on the window. Both ways save a
// ticked box whichever button is pressed, and delete on the first button alone.
void PXMapView::askDeleteConfirmation()
{
    auto *alert = new Alert();
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setMessageText(Bundle::localizedString(QStringLiteral("KW_SureDelete"), QStringLiteral("PXLocalize")));
    alert->setIcon(appIcon());
    alert->setAlertStyle(Alert::Style::Critical);
    // Guarded pointers, because the answer comes later, when the box or this view may be gone. A
    // tick is still saved if just the view has gone.
    QPointer<QCheckBox> box = addSuppressionBox(alert);
    m_shownAlert = alert;
    QPointer<PXMapView> self(this);

    if (m_selectedNodes.size() == 1) {
        const QRectF frame = m_selectedNodes.first()->frame();
        const double height = ViewItem::size().height();
        // The frame is y-up while the scene is y-down. On a canvas 600 high, a frame at y 100 with
        // height 40 has its upper edge at 140, which is scene y 460.
        const QRect anchor =
            m_clipView->mapFromScene(QRectF(frame.x(), height - frame.bottom(), frame.width(), frame.height()))
                .boundingRect();
        VUAlertPopover::showWithAlert(
            alert,
            [self, box](qint64 response) {
                // Written from the event loop after this handler has returned. The timer hangs on
                // the application, so it fires even if the view is deleted meanwhile.
                if (box && box->isChecked())
                    QTimer::singleShot(0, qApp, [] { UserDefaults::standard().setBool(kIgnoreDelete, true); });
                if (self && response == Alert::kFirstButtonReturn)
                    self->deleteSelectNodes();
            },
            QRectF(anchor), m_clipView->viewport(), PXPopover::Edge::MaxY);
        return;
    }
    alert->beginSheetModalForWindow(m_clipView->window(), [self, box, alert](qint64 response) {
        if (box && box->isChecked())
            UserDefaults::standard().setBool(kIgnoreDelete, true);
        if (self && response == Alert::kFirstButtonReturn)
            self->deleteSelectNodes();
        // Deferred, since the alert is still running this callback.
        alert->deleteLater();
    });
}

// The active window is tested again because it can change between the question and the answer.
// What gets deleted is the selection at the time of the answer.
void PXMapView::deleteSelectNodes()
{
    if (!currentWindowIsActiveWindow())
        return;
    removeSelection(false);
}

// Walks up the parents, starting above the node itself, so a node in the list does not count as
// its own descendant.
bool PXMapView::descendantOf(PXMapNode *n, const QList<PXMapNode *> &ancestors) const
{
    for (PXMapNode *up = n->supNode(); up; up = up->supNode())
        if (ancestors.contains(up))
            return true;
    return false;
}

void PXMapView::copyNodes()
{
    if (!currentWindowIsActiveWindow() || m_previewMode)
        return;
    if (m_selectedNodes.size() == 1) {
        PXPasteboard::shareBoard()->addMapNode(m_selectedNodes, m_layoutType);
    } else if (m_selectedNodes.size() > 1) {
        // Nodes below another selected node are left out. With A, its child B and an unrelated C
        // selected, the list is A and C, and B is not added a second time beside its ancestor.
        QList<PXMapNode *> tops;
        for (PXMapNode *n : std::as_const(m_selectedNodes))
            if (!descendantOf(n, m_selectedNodes))
                tops.append(n);
        PXPasteboard::shareBoard()->addMapNode(tops, m_layoutType);
    }
    // Reached with an empty selection too, so the general pasteboard is cleared even when no node
    // was added to the shared board.
    Pasteboard::general().clearContents();
}

void PXMapView::cut()
{
    // The store is asked before the copy, so a refused cut leaves both pasteboards as they were.
    if (!currentWindowIsActiveWindow() || m_previewMode || PXStore::refuseEdit())
        return;
    // The copy must come first, while the nodes are still in the tree.
    copyNodes();
    removeSelection(true);
}

// Removes the selection as one undo step. A delete passes false, which spares a single node whose
// label is hidden, and a cut passes true, which removes it as well.
void PXMapView::removeSelection(bool evenHiddenLabel)
{
    bool keepSelection = false;
    undoGroupWithBlock([&] {
        if (m_selectedNodes.size() == 1) {
            PXMapNode *only = m_selectedNodes.first();
            if (!evenHiddenLabel && m_nodeOps->labelHidden(only)) {
                keepSelection = true;
            } else if (only->type == PXMapNode::Root) {
                // The root cannot be removed. The selection is kept, so the warning can point at
                // the node and the user still sees it marked.
                warningAlertWithTitle(Bundle::localizedString(QStringLiteral("cant_deleted."), QStringLiteral("PXLocalize")));
                keepSelection = true;
            } else {
                m_nodeOps->removeFromSuperNode(only);
            }
            // Leaves the block alone; the selection is still dealt with below.
            return;
        }
        // A copy, so the loop is not disturbed if a removal changes m_selectedNodes.
        const QList<PXMapNode *> selection = m_selectedNodes;
        for (PXMapNode *n : selection)
            if (n->type != PXMapNode::Root)
                m_nodeOps->removeFromSuperNode(n);
    });
    // Goes through setSelectedNodes so that the prompt is hidden and the delegate is told. It
    // still deselects the nodes left in the list, so removal must not free them while they are
    // listed.
    if (!keepSelection)
        setSelectedNodes({});
}

void PXMapView::paste()
{
    if (!currentWindowIsActiveWindow() || m_previewMode || m_selectedNodes.isEmpty() || PXStore::refuseEdit())
        return;
    // Pasting needs a single target, so several selected nodes give a warning instead of a guess.
    if (m_selectedNodes.size() > 1) {
        warningAlertWithTitle(Bundle::localizedString(QStringLiteral("select_one"), QStringLiteral("PXLocalize")));
        return;
    }
    PXMapNode *only = m_selectedNodes.first();
    if (only->type == PXMapNode::Annotation) {
        warningAlertWithTitle(Bundle::localizedString(QStringLiteral("cant_pasted."), QStringLiteral("PXLocalize")));
        return;
    }
    m_nodeOps->paste(only);
}

// The text passed in becomes the detail line, while the headline is a fixed localized one. The
// alert is placed like the delete question: at the node when one is selected, else as a sheet.
void PXMapView::warningAlertWithTitle(const QString &text)
{
    auto *alert = new Alert();
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->setMessageText(Bundle::localizedString(QStringLiteral("message_title_error"), QStringLiteral("PXLocalize1_6"),
                                                  QStringLiteral("Error")));
    alert->setInformativeText(text);
    alert->setIcon(appIcon());
    alert->setAlertStyle(Alert::Style::Warning);
    m_shownAlert = alert;
    if (m_selectedNodes.size() == 1) {
        const QRectF frame = m_selectedNodes.first()->frame();
        const double height = ViewItem::size().height();
        const QRect anchor =
            m_clipView->mapFromScene(QRectF(frame.x(), height - frame.bottom(), frame.width(), frame.height()))
                .boundingRect();
        VUAlertPopover::showWithAlert(alert, [](qint64) {}, QRectF(anchor), m_clipView->viewport(),
                                      PXPopover::Edge::MaxY);
        return;
    }
    // The answer has no effect, so the handler just disposes of the alert.
    alert->beginSheetModalForWindow(m_clipView->window(), [alert](qint64) { alert->deleteLater(); });
}

// Returns a path just when the image file exists at the moment of the call. A missing node, model
// or file gives an empty string.
QString PXMapView::quickLookURLForNode(PXMapNode *n) const
{
    if (!n || !n->nodeModel)
        return QString();
    const QString path = n->nodeModel->imagePath();
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// ---- undo routing ---------------------------------------------------------------------

void PXMapView::undo()
{
    if (PXStore::refuseEdit())
        return;
    // During an edit the label's own history is tried first.
    if (m_editNode && m_nodeOps->labelUndo(m_editNode, false))
        return;
    // Even if the label had nothing to undo, the map's history stays untouched while a node is
    // being edited. Otherwise an undo could change the tree under the open edit.
    if (m_editNode)
        return;
    UndoManager *undo = undoMG();
    if (undo->canUndo())
        undo->undo();
}

void PXMapView::redo()
{
    // Same routing as undo, with true choosing the redo direction in the label.
    if (PXStore::refuseEdit())
        return;
    if (m_editNode && m_nodeOps->labelUndo(m_editNode, true))
        return;
    if (m_editNode)
        return;
    UndoManager *undo = undoMG();
    if (undo->canRedo())
        undo->redo();
}

bool PXMapView::canUndo() const
{
    // Follows the routing of undo: during an edit the label's answer counts alone, even if the map
    // has steps to undo.
    if (m_editNode)
        return m_nodeOps->labelCanUndo(m_editNode, false);
    // undoMG() is not const, hence the cast.
    return const_cast<PXMapView *>(this)->undoMG()->canUndo();
}

bool PXMapView::canRedo() const
{
    if (m_editNode)
        return m_nodeOps->labelCanUndo(m_editNode, true);
    return const_cast<PXMapView *>(this)->undoMG()->canRedo();
}

// ---- menu ------------------------------------------------------------------------------

void PXMapView::initialMenu()
{
    // Built once and reused, so a repeated call does not add the entries twice.
    if (m_menu)
        return;
    m_menu = new QMenu();
    // Keeps separators visible where Qt would otherwise merge or hide them.
    m_menu->setSeparatorsCollapsible(false);
    m_selectedAllItem = m_menu->addAction(Bundle::localizedString(QStringLiteral("Select All"), QStringLiteral("PXLocalize")));
    // Shown only: the window's key routing carries Ctrl+A.
    m_selectedAllItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    m_selectedAllItem->setShortcutContext(Qt::WidgetShortcut);
    connect(m_selectedAllItem, &QAction::triggered, this, &PXMapView::selectAllNodes);
    m_menu->addSeparator();
    m_hideAllChildItem = m_menu->addAction(Bundle::localizedString(
        QStringLiteral("Collapse all subnodes"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Collapse all the child nodes")));
    connect(m_hideAllChildItem, &QAction::triggered, this, &PXMapView::hideAllChild);
    m_showAllChildItem = m_menu->addAction(Bundle::localizedString(
        QStringLiteral("Expand all subnodes"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Expand all the child nodes")));
    connect(m_showAllChildItem, &QAction::triggered, this, &PXMapView::showAllChild);
    m_menu->addSeparator();
    m_rightMenuStateItem = m_menu->addAction(
        Bundle::localizedString(QStringLiteral("Expand/Collapse Right Toolbar"), QStringLiteral("PXLocalize1_4.string")));
    connect(m_rightMenuStateItem, &QAction::triggered, this, &PXMapView::changeRightMenuState);
}

void PXMapView::addRecoverLostNode()
{
    // The item pointer doubles as the flag for whether the entry is present. The menu itself must
    // exist by now, so initialMenu has to run first.
    if (m_findLossNodeItem)
        return;
    m_findLossNodeItem = m_menu->addAction(Bundle::localizedString(
        QStringLiteral("recover_lost_node"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Recover lost child nodes")));
    connect(m_findLossNodeItem, &QAction::triggered, this, &PXMapView::findLossNodes);
}

void PXMapView::removeRecoverLostNode()
{
    if (!m_findLossNodeItem)
        return;
    m_menu->removeAction(m_findLossNodeItem);
    // removeAction takes the entry out of the menu but does not delete it. Clearing the pointer
    // lets addRecoverLostNode add it again.
    delete m_findLossNodeItem;
    m_findLossNodeItem = nullptr;
}

void PXMapView::findLossNodes()
{
    if (PXStore::refuseEdit())
        return;
    if (node())
        m_nodeOps->findLossNode(node());
}

void PXMapView::hideAllChild()
{
    if (PXStore::refuseEdit())
        return;
    // The edit is ended before the tree is collapsed, as the edited node may be among those about
    // to be hidden.
    if (m_editNode)
        m_nodeOps->endEditing(m_editNode);
    if (node())
        m_nodeOps->hideAllChild(node());
}

void PXMapView::showAllChild()
{
    if (PXStore::refuseEdit())
        return;
    // The edit is closed first here too, before the tree changes.
    if (m_editNode)
        m_nodeOps->endEditing(m_editNode);
    if (node())
        m_nodeOps->showAllChild(node());
}

void PXMapView::selectAllNodes()
{
    if (node())
        setSelectedNodes(addToSelectedSet(*node()));
}

void PXMapView::changeRightMenuState()
{
    if (m_delegate && m_delegate->respondsTo(PXMapViewDelegate::ChangeRightMenuState))
        m_delegate->changeRightMenuState();
}

// ---- clipboard watch -------------------------------------------------------------------

void PXMapView::windowDidBecomeKey()
{
    if (!currentWindowIsActiveWindow())
        return;
    const qint64 count = Pasteboard::general().changeCount();
    // A differing count means the general pasteboard changed since the last count was recorded.
    // The shared board's type is then set to 0, and storing the count makes one change reset it
    // once.
    if (count != m_pasteboardChangeCount) {
        PXPasteboard::shareBoard()->setPasteboardType(0);
        m_pasteboardChangeCount = count;
    }
}

// Records the present count as already seen, so that windowDidBecomeKey does not take a change
// made up to now for a new one.
void PXMapView::updatePasteboardChangeCount()
{
    if (currentWindowIsActiveWindow())
        m_pasteboardChangeCount = Pasteboard::general().changeCount();
}

// The delegate decides. Without one that answers this call, no point counts as inside the
// keyboard.
bool PXMapView::isPointInFormulaKeyboard(YDownPoint windowLocation) const
{
    if (!m_delegate || !m_delegate->respondsTo(PXMapViewDelegate::DidFormulaKeyboardClicked))
        return false;
    return m_delegate->mapViewDidFormulaKeyboardClickedByPoint(const_cast<PXMapView *>(this), windowLocation);
}

// ---- local event monitor -----------------------------------------------------------------

void PXMapView::installMonitor()
{
    // One monitor per view: a second would handle the same press twice.
    if (m_keyMonitor)
        return;
    QPointer<PXMapView> self(this);
    m_keyMonitor = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::LeftMouseDown | LocalEventMonitor::LeftMouseUp | LocalEventMonitor::FlagsChanged,
        [self](QWindow *window, QInputEvent *event) {
            // The monitor may still run after the view is gone, hence the guarded pointer. Events
            // of other windows are ignored.
            if (self && window && window == self->canvasWindow())
                self->monitorEvent(event);
            return false;
        });
}

// The handle is null until the widget has a native window, and the monitor then matches no event.
QWindow *PXMapView::canvasWindow() const
{
    QWidget *top = m_clipView->window();
    return top ? top->windowHandle() : nullptr;
}

void PXMapView::monitorEvent(QEvent *event)
{
    Qt::KeyboardModifiers modifiers;
    // The cast depends on the event type: the monitor's mask lets through modifier key events and
    // left mouse events, which store their modifiers in different classes.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        modifiers = static_cast<QKeyEvent *>(event)->modifiers();
    else
        modifiers = static_cast<QMouseEvent *>(event)->modifiers();
    // An exact match: Ctrl alone turns multiple selection on, while Ctrl+Shift turns it off.
    m_canMultiSelected = modifiers == Qt::ControlModifier;

    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Ends a drag wherever in the window the button is released, restoring the label and
        // hiding the mirror view.
        if (mouse->button() == Qt::LeftButton && m_inDragging) {
            m_inDragging = false;
            if (m_dragNode)
                m_nodeOps->restoreLabelOpacity(m_dragNode);
            m_coverView->hideMirrorView();
        }
        return;
    }
    if (event->type() != QEvent::MouseButtonPress)
        return;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // A press while a new node waits for its edit: the edit starts first.
    if (mouse->button() == Qt::LeftButton && m_editStartKeys)
        m_editStartKeys->startPendingEditNow();
    // Tested after a pending edit has been started, so m_editNode is read as that start left it.
    // Without an edit, or during a drag, the press has nothing to end.
    if (mouse->button() != Qt::LeftButton || m_inDragging || m_dragNode || !m_editNode)
        return;
    // The monitor sees the press as its window does: y down from the
    // window's top left.
    const YDownPoint windowLocation(mouse->position());
    const YUpPoint canvasPoint = canvasPointForWindowPoint(windowLocation);
    // The edit stays open for a press on the node's own content, the suggestions, the formula
    // button or the formula keyboard. The first three are tested in canvas coordinates, the
    // keyboard in window coordinates.
    if (m_nodeOps->contentContains(m_editNode, canvasPoint.point()))
        return;
    if (m_coverView->suggestionViewContains(canvasPoint))
        return;
    if (m_coverView->formulaBtnContains(canvasPoint))
        return;
    if (isPointInFormulaKeyboard(windowLocation))
        return;
    // A press anywhere else in the window ends the edit.
    m_nodeOps->endEditing(m_editNode);
}
