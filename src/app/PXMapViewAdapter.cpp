/*
 * Sits between a window and one map canvas, which it creates and owns. Requests go down as thin
 * forwards to the canvas, its cover view, its key queue or, after a checked cast, to the view of a
 * single node. Reports come back up because the adapter is also the canvas's delegate: it hands
 * them to m_callbacks, reshaping some arguments on the way, and drops them while m_callbacks is
 * null. Window, viewport, scene and canvas coordinates meet here, so a window point has to pass
 * through canvasPointFromWindow before the overlay hit tests can use it.
 */
#include "app/PXMapViewAdapter.h"

#include "common/widgets/ViewGeometry.h"
#include "mapview/PXSuggestionPopup.h"
#include "mapview/PXClipView.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXMapView.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/PXEditStartKeyQueue.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXNodeSqliteModel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "store/PXSqliteModelManager.h"

#include <QFontInfo>

PXMapViewAdapter::PXMapViewAdapter() : m_canvas(std::make_unique<PXMapView>())
{
    m_canvas->clipView()->setObjectName(QStringLiteral("mapView"));
    // From here on the canvas holds a pointer back to this adapter. A report may arrive before
    // m_callbacks is set, which is why the delegate methods test it first.
    m_canvas->setDelegate(this);
}

PXMapViewAdapter::~PXMapViewAdapter()
{
    // The canvas member is destroyed only after this body has run. Clearing the delegate first
    // keeps the canvas from calling into a half-destroyed adapter while it is torn down.
    if (m_canvas)
        m_canvas->setDelegate(nullptr);
}

PXMapNodeView *PXMapViewAdapter::nodeView(PXMapNode *node)
{
    // The cast yields null both for a null node and for a node that is not a PXMapNodeView, so one
    // null test in the callers covers both cases.
    return dynamic_cast<PXMapNodeView *>(node);
}

QWidget *PXMapViewAdapter::widget()
{
    return m_canvas->clipView();
}

// ---- loading and modes ------------------------------------------------------------

void PXMapViewAdapter::loadMapModel(const PXMapModelPtr &map, int loadSource)
{
    // A null map is ignored and the canvas is not called at all. Emptying the canvas goes through
    // clearMap or showNoMap instead.
    if (map)
        m_canvas->loadDataWithMapModel(map, quint64(loadSource));
}

void PXMapViewAdapter::clearMap()
{
    m_canvas->clearMap();
}

void PXMapViewAdapter::showNoMap()
{
    m_canvas->showNoMap();
}

void PXMapViewAdapter::showLoading(bool hide)
{
    // The flag is true to take the loading display away: showLoading(false) starts it and
    // showLoading(true) ends it.
    if (hide)
        m_canvas->hideLoadingOperation();
    else
        m_canvas->showLoadingOperation();
}

PXMapModelPtr PXMapViewAdapter::mapModel() const
{
    return m_canvas->mapModel();
}

PXMapModelPtr PXMapViewAdapter::comingMapModel() const
{
    return m_canvas->comingMapModel();
}

void PXMapViewAdapter::whenMapShows(const PXMapModelPtr &map, std::function<void()> work,
                                    std::function<void()> dropped)
{
    // Both callbacks were taken by value and are moved on to the canvas, so the adapter keeps no
    // copy of them and of whatever they capture.
    m_canvas->whenMapShows(map, std::move(work), std::move(dropped));
}

// Returns the hold that giveUpComingEdit takes back later. The result is 0 when the canvas has no
// key queue, so 0 means that nothing was held.
quint64 PXMapViewAdapter::holdKeysForComingEdit()
{
    PXEditStartKeyQueue *keys = m_canvas->editStartKeys();
    return keys ? keys->holdForComingEdit() : 0;
}

void PXMapViewAdapter::giveUpComingEdit(quint64 hold)
{
    if (PXEditStartKeyQueue *keys = m_canvas->editStartKeys())
        keys->giveUpComingEdit(hold);
}

PXMapNode *PXMapViewAdapter::rootNode() const
{
    // A tree still going on the canvas in slices is not shown yet.
    return m_canvas->opening() ? nullptr : m_canvas->node();
}

void PXMapViewAdapter::setPreviewMode(bool on)
{
    m_canvas->setPreviewMode(on);
}

bool PXMapViewAdapter::previewMode() const
{
    return m_canvas->previewMode();
}

void PXMapViewAdapter::setQuestionMap(bool on)
{
    m_canvas->setIsQuestionMap(on);
}

void PXMapViewAdapter::setUseMap(bool on)
{
    // This is a plain field write, unlike the setters around it, so the call itself runs no canvas
    // code.
    m_canvas->isShowUseMap = on;
}

int PXMapViewAdapter::layoutType() const
{
    return m_canvas->layoutType();
}

// ---- selection, clipboard, undo ---------------------------------------------------

QList<PXMapNode *> PXMapViewAdapter::selectedNodes() const
{
    return m_canvas->selectedNodes();
}

void PXMapViewAdapter::setSelectedNodes(const QList<PXMapNode *> &nodes)
{
    m_canvas->setSelectedNodes(nodes);
}

void PXMapViewAdapter::selectPressedNodes(const QList<PXMapNode *> &nodes)
{
    m_canvas->selectPressedNodes(nodes);
}

PXMapNode *PXMapViewAdapter::editNode() const
{
    return m_canvas->editNode();
}

bool PXMapViewAdapter::canMultiSelected() const
{
    return m_canvas->canMultiSelected();
}

void PXMapViewAdapter::cut()
{
    m_canvas->cut();
}

void PXMapViewAdapter::copyNodes()
{
    m_canvas->copyNodes();
}

void PXMapViewAdapter::paste()
{
    m_canvas->paste();
}

void PXMapViewAdapter::selectAllNodes()
{
    m_canvas->selectAllNodes();
}

// The leading :: picks the free function of the same name. Without it the lookup would stop at
// this member, whose parameters do not fit the call.
void PXMapViewAdapter::moveNodeWithDirection(int direction)
{
    ::moveNodeWithDirection(*m_canvas, direction);
}

void PXMapViewAdapter::undoGroupWithBlock(const std::function<void()> &block)
{
    m_canvas->undoGroupWithBlock(block);
}

bool PXMapViewAdapter::canUndo() const
{
    return m_canvas->canUndo();
}

bool PXMapViewAdapter::canRedo() const
{
    return m_canvas->canRedo();
}

void PXMapViewAdapter::undo()
{
    m_canvas->undo();
}

void PXMapViewAdapter::redo()
{
    m_canvas->redo();
}

// ---- zoom and images ------------------------------------------------------------

void PXMapViewAdapter::zoomIn()
{
    m_canvas->zoomIn();
}

void PXMapViewAdapter::zoomOut()
{
    m_canvas->zoomOut();
}

QImage PXMapViewAdapter::getLayerShotIsPrint(bool isPrint)
{
    return m_canvas->getLayerShotIsPrint(isPrint);
}

void PXMapViewAdapter::print()
{
    m_canvas->print();
}

void PXMapViewAdapter::endPagePrintWithImages(const QList<QImage> &images, bool isTextPrint)
{
    m_canvas->endPagePrintWithImages(images, isTextPrint);
}

// ---- geometry ----------------------------------------------------------------------

QPointF PXMapViewAdapter::canvasPointFromWindow(const QPointF &windowPoint) const
{
    // The point passes through four steps: window to viewport, viewport to scene, scene to the
    // canvas item, and from Qt's coordinates to the canvas's own. The order matters, since each
    // step takes the result of the one before. Going through the viewport and mapToScene is what
    // accounts for the current scroll position and zoom. toPoint rounds to whole pixels first, so
    // (10.6, 20.2) is looked up as (11, 20).
    PXClipView *view = m_canvas->clipView();
    QWidget *viewport = view->viewport();
    const QPoint inViewport = viewport->mapFrom(viewport->window(), windowPoint.toPoint());
    const QPointF scenePoint = view->mapToScene(inViewport);
    return m_canvas->pointFromQt(m_canvas->mapFromScene(scenePoint));
}

bool PXMapViewAdapter::containsWindowPoint(const QPointF &windowPoint) const
{
    QWidget *viewport = m_canvas->clipView()->viewport();
    // A hidden viewport still has a rectangle, so without this test it would go on claiming
    // points.
    if (!viewport->isVisible())
        return false;
    // The test is made on rounded pixels. In a viewport 800 wide at the window's left edge, x =
    // 799.4 becomes 799 and is inside, while 799.6 becomes 800 and is outside.
    return viewport->rect().contains(viewport->mapFrom(viewport->window(), windowPoint.toPoint()));
}

// ---- node commands -------------------------------------------------------------------

bool PXMapViewAdapter::nodeIsEditing(PXMapNode *node) const
{
    PXMapNodeView *view = nodeView(node);
    return view && view->isEditing();
}

// A node the window's keys start editing takes the typing that follows:
// the canvas's view gets the keyboard focus.
void PXMapViewAdapter::focusCanvas()
{
    // Focus moves only if the canvas really has an edit node, so a command that started no edit
    // leaves the keyboard where it was. focusCanvasView below does not ask for an edit node.
    if (m_canvas->editNode() && m_canvas->clipView()->isVisible())
        m_canvas->clipView()->setFocus(Qt::OtherFocusReason);
}

bool PXMapViewAdapter::editPending() const
{
    const PXEditStartKeyQueue *keys = m_canvas->editStartKeys();
    // Counts as pending while an edit start is outstanding, and also afterwards for as long as the
    // queue still keeps keys.
    return keys && (keys->editStartIsPending() || keys->keptKeys() > 0);
}

bool PXMapViewAdapter::offerKeyToEditStart(const QKeyEvent &event)
{
    PXEditStartKeyQueue *keys = m_canvas->editStartKeys();
    // True means the queue took the key. With no queue the answer is false, and the key remains
    // the caller's to handle.
    return keys && keys->offer(event);
}

void PXMapViewAdapter::focusCanvasView()
{
    if (m_canvas->clipView()->isVisible() && !m_canvas->clipView()->hasFocus())
        m_canvas->clipView()->setFocus(Qt::OtherFocusReason);
}

bool PXMapViewAdapter::canvasViewHasFocus() const
{
    return m_canvas->clipView()->hasFocus();
}

bool PXMapViewAdapter::editingInFormula() const
{
    PXMapNodeView *view = nodeView(m_canvas->editNode());
    // Each link may be null: no edit node, a node without a function label, or a label without an
    // active editor. The pointer at the end becomes the yes or no.
    return view && view->functionLabel() && view->functionLabel()->activeEditor();
}

void PXMapViewAdapter::newSubNode(PXMapNode *node)
{
    if (PXMapNodeView *view = nodeView(node))
        view->newSubNode();
    focusCanvas();
}

void PXMapViewAdapter::newSubLabel(PXMapNode *node)
{
    if (PXMapNodeView *view = nodeView(node))
        view->newSubLabel();
    focusCanvas();
}

void PXMapViewAdapter::becomeEditingLater(PXMapNode *node, int delayMs)
{
    // Focus is left alone here, unlike in becomeEditing, because focusCanvas acts at once and
    // needs an edit node that already exists.
    if (PXMapNodeView *view = nodeView(node))
        view->startEditLater(delayMs);
}

void PXMapViewAdapter::becomeEditing(PXMapNode *node)
{
    if (PXMapNodeView *view = nodeView(node))
        view->becomeEditing();
    focusCanvas();
}

void PXMapViewAdapter::endEditing(PXMapNode *node)
{
    if (PXMapNodeView *view = nodeView(node))
        view->endEditing();
}

void PXMapViewAdapter::removeFromSuperNode(PXMapNode *node)
{
    if (PXMapNodeView *view = nodeView(node))
        view->removeFromSuperNode();
}

void PXMapViewAdapter::showTextLabel(PXMapNode *node)
{
    PXMapNodeView *view = nodeView(node);
    if (view && view->functionLabel())
        view->functionLabel()->setHidden(false);
}

bool PXMapViewAdapter::hasShowShareBtn(PXMapNode *node) const
{
    PXMapNodeView *view = nodeView(node);
    return view && view->hasShowShareBtn;
}

PXNodeFormat PXMapViewAdapter::formatOfNode(PXMapNode *node) const
{
    // Fields that are not filled in below keep the defaults of PXNodeFormat. A node without a view
    // therefore gives a wholly default format, and a colour the view does not have leaves its
    // field untouched.
    PXNodeFormat format;
    PXMapNodeView *view = nodeView(node);
    if (!view)
        return format;
    const FontRef font = view->font();
    format.pointSize = font.pointSize;
    format.fontName = font.name;
    // QFontInfo reports the family the system really matched, which can differ from the requested
    // name. An empty name is kept empty, since QFontInfo would otherwise report the family of some
    // fallback font as if the node had chosen it.
    format.familyName = font.name.isEmpty() ? QString() : QFontInfo(font.toQFont()).family();
    if (view->textColor())
        format.textColor = view->textColor()->toQColor();
    if (view->borderColor())
        format.borderColor = view->borderColor()->toQColor();
    if (view->contentColor())
        format.backgroundColor = view->contentColor()->toQColor();
    format.alignment = int(view->alignment());
    return format;
}

// ---- format ----------------------------------------------------------------------------

void PXMapViewAdapter::setNodeFont(PXMapNode *node, const FontRef &font)
{
    // A node without a view is skipped silently. The alignment and colour setters that follow keep
    // the same rule.
    if (PXMapNodeView *view = nodeView(node))
        view->setFont(font);
}

void PXMapViewAdapter::setNodeAlignment(PXMapNode *node, int code)
{
    if (PXMapNodeView *view = nodeView(node))
        view->setAlignment(quint64(code));
}

void PXMapViewAdapter::setNodeTextColor(PXMapNode *node, const QColor &color)
{
    if (PXMapNodeView *view = nodeView(node))
        view->setTextColor(Color::fromQColor(color));
}

void PXMapViewAdapter::setNodeContentColor(PXMapNode *node, const QColor &color)
{
    if (PXMapNodeView *view = nodeView(node))
        view->setContentColor(Color::fromQColor(color));
}

void PXMapViewAdapter::setNodeBorderColor(PXMapNode *node, const QColor &color)
{
    if (PXMapNodeView *view = nodeView(node))
        view->setBorderColor(Color::fromQColor(color));
}

void PXMapViewAdapter::setBackColor(const QColor &color)
{
    m_canvas->setBackColor(color);
}

void PXMapViewAdapter::refresh(bool refresh, bool inUndo)
{
    // Only a refresh marked as part of an undo depends on the undo manager: (inUndo true, no
    // manager) is dropped, while inUndo false passes either way.
    if (m_canvas->undoMG() || !inUndo)
        m_canvas->refresh(refresh, inUndo);
}

void PXMapViewAdapter::saveNodeRows(bool flag, const QList<PXMapNode *> &nodes)
{
    // A QPointer turns null when its object is destroyed, so the list given to the manager cannot
    // hold dangling nodes.
    QList<QPointer<PXMapNode>> views;
    for (PXMapNode *node : nodes)
        views.append(node);
    PXSqliteModelManager::shareManager()->saveData(flag, views, m_canvas->undoMG());
}

int PXMapViewAdapter::lineType() const
{
    return int(m_canvas->lineType());
}

void PXMapViewAdapter::setFormatIndex(qint64 index)
{
    m_canvas->setFormatIndex(index);
}

void PXMapViewAdapter::setLineType(int lineType)
{
    m_canvas->setLineType(quint64(lineType));
}

void PXMapViewAdapter::setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode)
{
    m_canvas->setAppearanceWithSkinIndex(listIndex, alsoUpdateNode);
}

qint64 PXMapViewAdapter::getOldSkinIndex(qint64 listIndex) const
{
    return m_canvas->getOldSkinIndex(listIndex);
}

void PXMapViewAdapter::showSelectedNode(PXMapNode *node)
{
    m_canvas->showSelectedNode(node);
}

void PXMapViewAdapter::loadMapModelSelectingNode(const PXMapModelPtr &map, int loadSource, const PXNodeModelPtr &node)
{
    if (map)
        m_canvas->loadDataWithMapModel(map, quint64(loadSource), node);
}

// ---- overlay ---------------------------------------------------------------------------

bool PXMapViewAdapter::matchViewVisible() const
{
    return m_canvas->coverView()->suggestionViewShown();
}

void PXMapViewAdapter::hideMatchView()
{
    // The match view is reached only after the cover view says it is shown; selectFormula follows
    // the same order.
    PXCoverView *cover = m_canvas->coverView();
    if (cover->suggestionViewShown())
        cover->matchView()->view()->setHidden(true);
}

void PXMapViewAdapter::selectFormula(int keyCode)
{
    PXCoverView *cover = m_canvas->coverView();
    if (cover->suggestionViewShown())
        cover->matchView()->selectFormula(keyCode);
}

void PXMapViewAdapter::insertEmptyLatex()
{
    m_canvas->coverView()->insertEmptyLatex();
}

void PXMapViewAdapter::showLatexView()
{
    m_canvas->coverView()->showLatexView();
}

// Overlay items are in canvas coordinates.
bool PXMapViewAdapter::creatTextViewContains(const QPointF &canvasPoint) const
{
    const auto *view = m_canvas->coverView()->creatTextView();
    // The view may be missing, or exist but be hidden. Both are ruled out before the frame test,
    // so that a hidden view does not claim the point.
    return view && view->isVisible() && view->frame().contains(canvasPoint);
}

bool PXMapViewAdapter::creatGroupViewContains(const QPointF &canvasPoint) const
{
    const ViewItem *view = m_canvas->coverView()->creatGroupView();
    return view && view->isVisible() && view->frame().contains(canvasPoint);
}

void PXMapViewAdapter::hideCreateViews()
{
    m_canvas->coverView()->hideGroupPrompt();
}

void PXMapViewAdapter::startUserGuideAtMoveStepWithNode(PXMapNode *node)
{
    m_canvas->coverView()->startUserGuideAtMoveStepWithNode(node);
}

// ---- PXMapViewDelegate ---------------------------------------------------------------------

bool PXMapViewAdapter::respondsTo(Operation operation) const
{
    // With no callbacks set, every operation is answered with no, matching the delegate methods,
    // which would drop the report anyway.
    if (!m_callbacks)
        return false;
    // The window implements 13 of the 15 operations.
    return operation != DidCancelMapModel && operation != DidSelectedContentMapModel;
}

void PXMapViewAdapter::mapViewDidChangeSelectedNodes(PXMapView *, const QList<PXMapNode *> &nodes)
{
    if (m_callbacks)
        m_callbacks->mapViewDidChangeSelectedNodes(nodes);
}

void PXMapViewAdapter::mapViewDidChangeScale(PXMapView *, double scale)
{
    if (m_callbacks)
        m_callbacks->mapViewDidChangeScale(scale);
}

void PXMapViewAdapter::mapViewDidCreateMapModel(const PXMapModelPtr &map)
{
    if (m_callbacks)
        m_callbacks->mapViewDidCreateMapModel(map);
}

void PXMapViewAdapter::mapViewDidAddMapModel(const PXMapModelPtr &map)
{
    if (m_callbacks)
        m_callbacks->mapViewDidAddMapModel(map);
}

void PXMapViewAdapter::mapViewDidSelectedMapModel(PXMapView *, const PXMapModelPtr &map, const PXNodeModelPtr &node)
{
    // The window receives the node's identifier, not the model. An empty string stands for a map
    // selected without a node.
    if (m_callbacks)
        m_callbacks->mapViewDidSelectedMapModel(map, node ? node->identifier() : QString());
}

void PXMapViewAdapter::mapViewDeleteMapModel(const PXMapModelPtr &map)
{
    if (m_callbacks)
        m_callbacks->mapViewDeleteMapModel(map);
}

void PXMapViewAdapter::mapViewDidChangeUndoManager()
{
    if (m_callbacks)
        m_callbacks->mapViewDidChangeUndoManager();
}

void PXMapViewAdapter::mapViewDidFinishAreaShotForNode(PXMapView *, PXMapNode *node, const QImage &image)
{
    if (m_callbacks)
        m_callbacks->mapViewDidFinishAreaShotForNode(node, image);
}

void PXMapViewAdapter::mapViewPresenntPop(PXMapView *, QWidget *content, QObject *view, const QRectF &rect, int edge)
{
    if (!m_callbacks)
        return;
    // A real widget can anchor the popup itself, so its rectangle goes on unchanged, in that
    // widget's own coordinates.
    if (auto *widget = qobject_cast<QWidget *>(view)) {
        m_callbacks->mapViewPresentPop(content, widget, rect, edge);
        return;
    }
    // An item of the canvas: its rectangle in the scroll view's viewport,
    // y up unless the viewport is flipped.
    QWidget *viewport = m_canvas->clipView()->viewport();
    // If the object is not a ViewItem either, the rectangle is taken to be in scene coordinates
    // already.
    QRectF sceneRect = rect;
    if (auto *item = dynamic_cast<ViewItem *>(view))
        sceneRect = item->mapRectToScene(item->rectToQt(rect));
    const QRectF inViewport = m_canvas->clipView()->mapFromScene(sceneRect).boundingRect();
    QRectF anchor = inViewport;
    // Turns the top edge measured downwards into a lower edge measured upwards. In a viewport 600
    // high, a rectangle with top 100 and height 40 has its bottom at 140, so it moves to 600 - 140
    // = 460 and covers 460 to 500.
    if (!NSView::isFlipped(viewport))
        anchor.moveTop(viewport->height() - inViewport.bottom());
    m_callbacks->mapViewPresentPop(content, viewport, anchor, edge);
}

void PXMapViewAdapter::changeRightMenuState()
{
    if (m_callbacks)
        m_callbacks->changeRightMenuState();
}

void PXMapViewAdapter::mapViewDidChangeName(PXMapView *, const QString &name)
{
    if (m_callbacks)
        m_callbacks->mapViewDidChangeName(name);
}

bool PXMapViewAdapter::mapViewDidFormulaKeyboardClickedByPoint(PXMapView *, YDownPoint windowLocation)
{
    // Without callbacks the click counts as not handled and the result is false.
    return m_callbacks && m_callbacks->mapViewDidFormulaKeyboardClickedByPoint(windowLocation);
}

// The cast to int undoes the widening to quint64 made when loading, so the window sees the value
// it passed in, even a negative one: -1 travels as 18446744073709551615 and comes back as -1.
void PXMapViewAdapter::mapViewStartLoad(PXMapView *, const PXMapModelPtr &map, quint64 loadSource)
{
    if (m_callbacks)
        m_callbacks->mapViewStartLoad(map, int(loadSource));
}
