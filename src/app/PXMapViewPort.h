#pragma once

// The canvas as the project window uses it: selection, clipboard and undo
// commands, zoom, loading, map images, the overlay's formula and prompt
// views, and the node commands the window's keys run. The canvas reports
// back through PXMapViewCallbacks. Geometry is the canvas's: y up.

#include "model/PXMapSqliteModel.h"
#include "platform/AxisPoint.h"
#include "platform/FontRef.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

class PXMapNode;
class QKeyEvent;
class QWidget;

// The format of one node view as the format tab reads it.
struct PXNodeFormat
{
    double pointSize = 0;
    QString fontName;   // PostScript name
    QString familyName;
    QColor textColor;
    QColor borderColor;
    QColor backgroundColor;
    int alignment = 0;  // 1 left, 2 right, 3 centred
};


// What the canvas tells the window (the callbacks the window implements).
class PXMapViewCallbacks
{
public:
    virtual ~PXMapViewCallbacks() = default;
    virtual void mapViewDidChangeSelectedNodes(const QList<PXMapNode *> &nodes) = 0;
    virtual void mapViewDidChangeScale(double scale) = 0;
    virtual void mapViewDidCreateMapModel(const PXMapModelPtr &map) = 0;
    virtual void mapViewDidAddMapModel(const PXMapModelPtr &map) = 0;
    virtual void mapViewDidSelectedMapModel(const PXMapModelPtr &map, const QString &nodeIdentifier) = 0;
    virtual void mapViewDeleteMapModel(const PXMapModelPtr &map) = 0;
    virtual void mapViewDidChangeUndoManager() = 0;
    virtual void mapViewDidFinishAreaShotForNode(PXMapNode *node, const QImage &image) = 0;
    // `anchor` in the view's own coordinates; the edge as PXPopover's.
    virtual void mapViewPresentPop(QWidget *content, QWidget *view, const QRectF &anchor, int edge) = 0;
    virtual void changeRightMenuState() = 0;
    virtual void mapViewDidChangeName(const QString &name) = 0;
    // Whether a press at the window location (y down) lies on the palette.
    virtual bool mapViewDidFormulaKeyboardClickedByPoint(YDownPoint windowLocation) = 0;
    virtual void mapViewStartLoad(const PXMapModelPtr &map, int loadSource) = 0;
};

class PXMapViewPort
{
public:
    virtual ~PXMapViewPort() = default;

    virtual QWidget *widget() = 0;
    virtual void setDelegate(PXMapViewCallbacks *delegate) = 0;

    // ---- loading and modes -------------------------------------------------
    virtual void loadMapModel(const PXMapModelPtr &map, int loadSource) = 0;
    // Empties the canvas: no map shown.
    virtual void clearMap() = 0;
    // Shows no map at all: the edit ends, nothing is selected, no undo step
    // is left; keys and clicks find nothing to act on.
    virtual void showNoMap() { clearMap(); }
    // The loading overlay over the canvas: shown, or hidden and dropped.
    virtual void showLoading(bool hide) = 0;
    virtual PXMapModelPtr mapModel() const = 0;
    // The map a load under way will show (requested, not shown yet), or null.
    virtual PXMapModelPtr comingMapModel() const { return nullptr; }
    // Runs the work once the canvas shows the map (at once when it does,
    // after the load when it is on its way to it, never when another map
    // comes instead).
    virtual void whenMapShows(const PXMapModelPtr &map, std::function<void()> work, std::function<void()> dropped = {})
    {
        if (map && map == mapModel() && work)
            work();
        else if (dropped)
            dropped();
    }
    // Keys typed from now on wait for the edit of a node not made yet (a
    // new map's root); the hold's number, or 0 when keys cannot wait. The
    // hold is given up when that edit will not start: the keys then go to
    // the canvas.
    virtual quint64 holdKeysForComingEdit() { return 0; }
    virtual void giveUpComingEdit(quint64 hold) { (void)hold; }
    virtual PXMapNode *rootNode() const = 0;
    virtual void setPreviewMode(bool on) = 0;
    virtual bool previewMode() const = 0;
    virtual void setQuestionMap(bool on) = 0;
    virtual void setUseMap(bool on) = 0;
    virtual int layoutType() const = 0;

    // ---- selection, clipboard, undo ----------------------------------------
    virtual QList<PXMapNode *> selectedNodes() const = 0;
    virtual void setSelectedNodes(const QList<PXMapNode *> &nodes) = 0;
    // A press selects the node under the pointer: the view stays where it is.
    virtual void selectPressedNodes(const QList<PXMapNode *> &nodes) { setSelectedNodes(nodes); }
    virtual PXMapNode *editNode() const = 0;
    virtual bool canMultiSelected() const = 0;
    virtual void cut() = 0;
    virtual void copyNodes() = 0;
    virtual void paste() = 0;
    virtual void selectAllNodes() = 0;
    // 0 left, 1 right, 2 down, 3 up.
    virtual void moveNodeWithDirection(int direction) = 0;
    virtual void undoGroupWithBlock(const std::function<void()> &block) = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

    // ---- zoom and images ---------------------------------------------------
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual QImage getLayerShotIsPrint(bool isPrint) = 0;
    // The paged print: cuts the map into page images and posts "printImage".
    virtual void print() = 0;
    // Prints page images: map pages (landscape) or outline pages (portrait).
    virtual void endPagePrintWithImages(const QList<QImage> &images, bool isTextPrint) = 0;

    // ---- geometry ------------------------------------------------------------
    // A point of the window (Qt, y down) in canvas coordinates (y up).
    virtual QPointF canvasPointFromWindow(const QPointF &windowPoint) const = 0;
    // Whether a window point lies on the canvas.
    virtual bool containsWindowPoint(const QPointF &windowPoint) const = 0;

    // ---- node commands -------------------------------------------------------
    virtual bool nodeIsEditing(PXMapNode *node) const = 0;
    virtual void newSubNode(PXMapNode *node) = 0;
    virtual void newSubLabel(PXMapNode *node) = 0;
    virtual void becomeEditing(PXMapNode *node) = 0;
    // Starts editing the node after the delay; keys typed meanwhile wait
    // for its editor.
    virtual void becomeEditingLater(PXMapNode *node, int delayMs) { (void)node; (void)delayMs; }
    virtual void endEditing(PXMapNode *node) = 0;
    virtual void removeFromSuperNode(PXMapNode *node) = 0;
    virtual void showTextLabel(PXMapNode *node) = 0;
    virtual bool hasShowShareBtn(PXMapNode *node) const = 0;
    virtual PXNodeFormat formatOfNode(PXMapNode *node) const = 0;

    // ---- format (the node views' setters, each with its undo step) ----------
    virtual void setNodeFont(PXMapNode *node, const FontRef &font) = 0;
    // Alignment code: 1 left, 2 right, 3 centred.
    virtual void setNodeAlignment(PXMapNode *node, int code) = 0;
    virtual void setNodeTextColor(PXMapNode *node, const QColor &color) = 0;
    virtual void setNodeContentColor(PXMapNode *node, const QColor &color) = 0;
    virtual void setNodeBorderColor(PXMapNode *node, const QColor &color) = 0;
    // The map's background colour.
    virtual void setBackColor(const QColor &color) = 0;
    // NO stops relayout, YES lays the map out once; in undo: the opposite
    // call is registered on the map's undo manager.
    virtual void refresh(bool refresh, bool inUndo) = 0;
    // Saves the nodes' rows in one transaction (YES) and registers the
    // opposite call on the map's undo manager, so undo and redo save again.
    virtual void saveNodeRows(bool flag, const QList<PXMapNode *> &nodes) = 0;

    // ---- layout and skin -------------------------------------------------------
    virtual int lineType() const = 0;
    // 0: layout 0 line 0; 1: layout 0 line 1; 2: layout 2; 3: layout 1 line 2.
    virtual void setFormatIndex(qint64 index) = 0;
    virtual void setLineType(int lineType) = 0;
    // Re-skins the canvas (and its nodes) with the skin at a list position.
    virtual void setAppearanceWithSkinIndex(qint64 listIndex, bool alsoUpdateNode) = 0;
    // The stored skin number of a list position.
    virtual qint64 getOldSkinIndex(qint64 listIndex) const = 0;

    // ---- search results ---------------------------------------------------------
    // Expands the collapsed ancestors of a selected node.
    virtual void showSelectedNode(PXMapNode *node) = 0;
    // Loads a map and selects one of its nodes once it is shown.
    virtual void loadMapModelSelectingNode(const PXMapModelPtr &map, int loadSource, const PXNodeModelPtr &node) = 0;

    // ---- typing around an edit ------------------------------------------------
    // Whether a node waits for its edit to start (a new node 0.3 s after
    // its creation, a double click until it is told from two clicks).
    virtual bool editPending() const { return false; }
    // Offers a key press to the keys waiting for a pending edit start: true
    // when it was kept (it acts later, as in the open editor).
    virtual bool offerKeyToEditStart(const QKeyEvent &event) { (void)event; return false; }
    // Gives the canvas's view the keyboard focus.
    virtual void focusCanvasView() {}
    // Whether the canvas's view has the keyboard focus.
    virtual bool canvasViewHasFocus() const { return false; }
    // Whether the edited node's keys go to one of its formulas.
    virtual bool editingInFormula() const { return false; }

    // ---- overlay -------------------------------------------------------------
    virtual bool matchViewVisible() const = 0;
    // Hides the suggestion popup; the edit and its text stay.
    virtual void hideMatchView() = 0;
    // Picks the suggestion of a formula key (key code 18 to 23).
    virtual void selectFormula(int keyCode) = 0;
    virtual void insertEmptyLatex() = 0;
    virtual void showLatexView() = 0;
    // Whether a canvas point lies in the visible group-name prompt or its
    // container.
    virtual bool creatTextViewContains(const QPointF &canvasPoint) const = 0;
    virtual bool creatGroupViewContains(const QPointF &canvasPoint) const = 0;
    virtual void hideCreateViews() = 0;
    virtual void startUserGuideAtMoveStepWithNode(PXMapNode *node) = 0;
};
