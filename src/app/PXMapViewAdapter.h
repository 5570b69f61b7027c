/*
 * Joins two interfaces in one object. Calls on the PXMapViewPort side go down to the canvas held
 * in m_canvas, and calls on the PXMapViewDelegate side go up to the single PXMapViewCallbacks in
 * m_callbacks. That pointer is null until setDelegate is called, so the window has to register
 * before it can hear from the canvas. The upward signatures differ from the window's: the sending
 * view is dropped and some arguments change type on the way.
 */
#pragma once

// The project window's canvas: the window's PXMapViewPort over a real
// PXMapView. It owns the canvas (and with it the canvas's scroll view, the
// widget the window shows), turns the canvas's delegate calls into the
// window's callbacks and the window's commands into canvas, overlay and
// node-view calls.

#include "app/PXMapViewPort.h"
#include "mapview/PXMapViewDelegate.h"

#include <memory>
#include <optional>

class PXMapView;
class PXMapNodeView;

class PXMapViewAdapter : public PXMapViewPort, public PXMapViewDelegate
{
public:
    PXMapViewAdapter();
    // Defined out of line, since PXMapView is only forward-declared here and unique_ptr needs the
    // complete type to delete it.
    ~PXMapViewAdapter() override;

    // Borrowed: the adapter keeps ownership, so the caller must not delete the canvas or use it
    // after the adapter is gone.
    PXMapView *canvas() const { return m_canvas.get(); }

    // ---- PXMapViewPort ---------------------------------------------------------
    QWidget *widget() override;
    // Keeps a plain pointer without owning it; a second call replaces the first receiver. Nothing
    // here clears it when the receiver is destroyed, so pass null before that if the adapter lives
    // on.
    void setDelegate(PXMapViewCallbacks *delegate) override { m_callbacks = delegate; }

    void loadMapModel(const PXMapModelPtr &map, int loadSource) override;
    void clearMap() override;
    void showNoMap() override;
    void showLoading(bool hide) override;
    PXMapModelPtr mapModel() const override;
    PXMapModelPtr comingMapModel() const override;
    // The port gives `dropped` an empty default, but this override does not, and default arguments
    // follow the static type: a call through PXMapViewAdapter must pass both functions.
    void whenMapShows(const PXMapModelPtr &map, std::function<void()> work, std::function<void()> dropped) override;
    quint64 holdKeysForComingEdit() override;
    void giveUpComingEdit(quint64 hold) override;
    PXMapNode *rootNode() const override;
    void setPreviewMode(bool on) override;
    bool previewMode() const override;
    void setQuestionMap(bool on) override;
    void setUseMap(bool on) override;
    int layoutType() const override;

    QList<PXMapNode *> selectedNodes() const override;
    void setSelectedNodes(const QList<PXMapNode *> &nodes) override;
    void selectPressedNodes(const QList<PXMapNode *> &nodes) override;
    PXMapNode *editNode() const override;
    bool canMultiSelected() const override;
    void cut() override;
    void copyNodes() override;
    void paste() override;
    void selectAllNodes() override;
    void moveNodeWithDirection(int direction) override;
    void undoGroupWithBlock(const std::function<void()> &block) override;
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;

    void zoomIn() override;
    void zoomOut() override;
    QImage getLayerShotIsPrint(bool isPrint) override;
    void print() override;
    void endPagePrintWithImages(const QList<QImage> &images, bool isTextPrint) override;

    QPointF canvasPointFromWindow(const QPointF &windowPoint) const override;
    bool containsWindowPoint(const QPointF &windowPoint) const override;

    bool nodeIsEditing(PXMapNode *node) const override;
    void newSubNode(PXMapNode *node) override;
    void newSubLabel(PXMapNode *node) override;
    void becomeEditing(PXMapNode *node) override;
    void becomeEditingLater(PXMapNode *node, int delayMs) override;
    void endEditing(PXMapNode *node) override;
    void removeFromSuperNode(PXMapNode *node) override;
    void showTextLabel(PXMapNode *node) override;
    bool hasShowShareBtn(PXMapNode *node) const override;
    PXNodeFormat formatOfNode(PXMapNode *node) const override;

    void setNodeFont(PXMapNode *node, const FontRef &font) override;
    void setNodeAlignment(PXMapNode *node, int code) override;
    void setNodeTextColor(PXMapNode *node, const QColor &color) override;
    void setNodeContentColor(PXMapNode *node, const QColor &color) override;
    void setNodeBorderColor(PXMapNode *node, const QColor &color) override;
    void setBackColor(const QColor &color) override;
    void refresh(bool refresh, bool inUndo) override;
    void saveNodeRows(bool flag, const QList<PXMapNode *> &nodes) override;
    int lineType() const override;
    void setFormatIndex(qint64 index) override;
    void setLineType(int lineType) override;
    // Takes a position in the skin list, not the stored skin number that getOldSkinIndex returns
    // for that position; the two must not be mixed.
    void setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode) override;
    qint64 getOldSkinIndex(qint64 listIndex) const override;
    void showSelectedNode(PXMapNode *node) override;
    void loadMapModelSelectingNode(const PXMapModelPtr &map, int loadSource, const PXNodeModelPtr &node) override;

    bool editPending() const override;
    bool offerKeyToEditStart(const QKeyEvent &event) override;
    void focusCanvasView() override;
    bool canvasViewHasFocus() const override;
    bool editingInFormula() const override;
    bool matchViewVisible() const override;
    void hideMatchView() override;
    void selectFormula(int keyCode) override;
    void insertEmptyLatex() override;
    void showLatexView() override;
    // Takes canvas coordinates (y up), so a window point has to go through canvasPointFromWindow
    // first.
    bool creatTextViewContains(const QPointF &canvasPoint) const override;
    bool creatGroupViewContains(const QPointF &canvasPoint) const override;
    void hideCreateViews() override;
    void startUserGuideAtMoveStepWithNode(PXMapNode *node) override;

    // ---- PXMapViewDelegate -------------------------------------------------------
    bool respondsTo(Operation operation) const override;
    void mapViewDidChangeSelectedNodes(PXMapView *, const QList<PXMapNode *> &nodes) override;
    void mapViewDidChangeScale(PXMapView *, double scale) override;
    void mapViewDidCreateMapModel(const PXMapModelPtr &map) override;
    void mapViewDidAddMapModel(const PXMapModelPtr &map) override;
    // The canvas hands over the node's model, while the window's callback takes a node identifier
    // string.
    void mapViewDidSelectedMapModel(PXMapView *, const PXMapModelPtr &map, const PXNodeModelPtr &node) override;
    void mapViewDeleteMapModel(const PXMapModelPtr &map) override;
    void mapViewDidChangeUndoManager() override;
    void mapViewDidFinishAreaShotForNode(PXMapView *, PXMapNode *node, const QImage &image) override;
    // The view comes as a QObject, but the window's callback wants a QWidget with the anchor in
    // that widget's own coordinates, so view and rect have to be converted together.
    void mapViewPresenntPop(PXMapView *, QWidget *content, QObject *view, const QRectF &rect, int edge) override;
    void changeRightMenuState() override;
    void mapViewDidChangeName(PXMapView *, const QString &name) override;
    bool mapViewDidFormulaKeyboardClickedByPoint(PXMapView *, YDownPoint windowLocation) override;
    // The load source is a quint64 here and an int in the window's callback, so only values within
    // int range come through unchanged.
    void mapViewStartLoad(PXMapView *, const PXMapModelPtr &map, quint64 loadSource) override;

private:
    // Static: the view is found from the node alone, without the adapter's state.
    static PXMapNodeView *nodeView(PXMapNode *node);
    void focusCanvas();
    std::unique_ptr<PXMapView> m_canvas;
    PXMapViewCallbacks *m_callbacks = nullptr;
};
