#pragma once

// What node views need of the canvas they lie on and of its overlay, beyond
// what the layout engines need (LayoutCanvas). The canvas implements both;
// a node view reaches it by a dynamic_cast of layoutCanvasOf(node).
//
// Geometry is the canvas's: x to the right, y upward; overlay points are in
// the overlay's own space.

#include "mapview/layout/LayoutCanvas.h"
#include "model/PXNodeBaseModel.h"
#include "platform/AxisPoint.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class PXAssociateTextInfo;
class PXEditStartKeyQueue;
class PXMapNode;
class UndoManager;
class ViewItem;
struct ViewEvent;

// The canvas overlay: hover buttons, drop and insertion signs, the node
// mirror shown during drags and width drags, the formula button and guides.
class NodeOverlay
{
public:
    virtual ~NodeOverlay() = default;

    // Hover buttons (add-child and more), 15 x 15 each.
    virtual QSizeF shareAddBtnSize() const = 0;
    virtual QSizeF shareLabelBtnSize() const = 0;
    virtual void setShareAddBtnOrigin(const QPointF &origin) = 0;
    virtual void setShareLabelBtnOrigin(const QPointF &origin) = 0;
    virtual bool inHover() const = 0;
    // YES shows the hover buttons; NO hides them and clears the hover rectangles.
    virtual void setInHover(bool inHover) = 0;
    virtual void setShareBtnHidden(bool hidden) = 0;
    virtual void setHoverRect(const QRectF &rect) = 0;
    // Stores the hover box rectangle and shows the box.
    virtual void setHoverContentRect(const QRectF &rect) = 0;
    // Hides (YES) or shows (NO) the hover box when there is one.
    virtual void showHoverView(bool hidden) = 0;

    // The hover buttons' frames in overlay coordinates and whether they show.
    virtual QRectF shareAddBtnFrame() const { return QRectF(); }
    virtual QRectF shareLabelBtnFrame() const { return QRectF(); }
    virtual bool shareAddBtnShown() const { return false; }
    virtual bool shareLabelBtnShown() const { return false; }

    // Drop-parent sign and insertion sign.
    virtual QSizeF shareSubSignSize() const = 0;
    virtual void setShareSubSignFrame(const QRectF &frame) = 0;
    virtual void setShareSubSignHidden(bool hidden) = 0;
    virtual bool shareSubSignHidden() const { return true; }
    virtual void setShareInsertSignHidden(bool hidden) = 0;

    // Guides.
    virtual void finishUserGuide() = 0;
    virtual void startUserGuideAtShareBtnStep() = 0;
    virtual void guideForImageNode(PXMapNode *node, const ViewEvent &event) = 0;

    // A translucent copy of the node at the rectangle (canvas coordinates);
    // the node's label fades to 0.05 meanwhile. Not for picture nodes.
    virtual void setNodeMirrorViewWithNode(PXMapNode *node, const QRectF &rect) = 0;
    virtual void hideMirrorView() = 0;

    // The insert-formula button above the edited node.
    virtual void showFormulaBtnAboveNode(PXMapNode *node) = 0;
    virtual void setShareFormulaBtnHidden(bool hidden) = 0;
    // Open or close the formula symbol palette.
    virtual void showLatexView() = 0;
    virtual void hideLatexView() = 0;
};

// The canvas's delegate calls node views make (each optional on the window's side).
class NodeCanvasDelegate
{
public:
    virtual ~NodeCanvasDelegate() = default;
    virtual void didSelectedMapModel(const PXMapModelPtr &map, const PXNodeModelPtr &node)
    {
        (void)map;
        (void)node;
    }
    virtual void didCreateMapModel(const PXMapModelPtr &map) { (void)map; }
    virtual void didAddMapModel(const PXMapModelPtr &map) { (void)map; }
    virtual void deleteMapModel(const PXMapModelPtr &map) { (void)map; }
    virtual void didChangeUndoManager() {}
    virtual void didFinishAreaShot(PXMapNode *node, const QImage &image)
    {
        (void)node;
        (void)image;
    }
    virtual void changeRightMenuState() {}
    virtual void didChangeName(const QString &name) { (void)name; }
};

class NodeCanvas : public LayoutCanvas
{
public:
    // ---- state ---------------------------------------------------------------
    virtual PXMapModelPtr mapModel() const = 0;
    // The window's side, or null.
    virtual NodeCanvasDelegate *canvasDelegate() const = 0;
    virtual QColor backColor() const = 0;
    virtual NodeOverlay *coverView() const = 0;
    // The open map's undo manager (99 levels), or null.
    virtual UndoManager *undoMG() = 0;
    // Runs the task inside one undo group; inside an open group it only
    // runs it; without an undo manager it does nothing.
    virtual void undoGroupWithBlock(const std::function<void()> &task) = 0;

    virtual PXMapNode *editNode() const = 0;
    virtual void setEditNode(PXMapNode *node) = 0;
    // Keys typed while a node's edit start is pending wait here for its
    // editor. None on a canvas without a window.
    virtual PXEditStartKeyQueue *editStartKeys() const { return nullptr; }
    // Ends a running layout animation at its end values (nodes at their places).
    virtual void finishAnimation() {}
    virtual PXMapNode *hoverNode() const = 0;
    virtual void setHoverNode(PXMapNode *node) = 0;
    virtual void setDragNode(PXMapNode *node) = 0;
    virtual PXMapNode *preDragEndNode() const = 0;
    virtual void setPreDragEndNode(PXMapNode *node) = 0;

    // A press on a node selects it: as setSelectedNodes, but the view does
    // not scroll to show a node that is partly out of sight, so the point
    // pressed stays under the pointer and the second press of a double
    // click lands where the first did.
    virtual void selectPressedNodes(const QList<PXMapNode *> &nodes) { setSelectedNodes(nodes); }

    // Command (Ctrl) is held.
    virtual bool canMultiSelected() const = 0;
    // The current press began on a node.
    virtual bool nodeTouched() const = 0;
    virtual void setNodeTouched(bool touched) = 0;
    // The marquee rectangle in canvas coordinates; empty when none.
    virtual QRectF selectedRect() const = 0;
    // A node width drag runs.
    virtual bool isResizing() const = 0;
    virtual void setIsResizing(bool resizing) = 0;
    // Removed node views kept for the canvas's lifetime.
    virtual void addPreDeleteNode(PXMapNode *node) = 0;

    // The visible part of the canvas (the scroll view's visible document rect).
    virtual QRectF visibleRect() const = 0;
    // A canvas point in the overlay's space (both count y upwards).
    virtual YUpPoint convertToCoverViewForMapPoint(YUpPoint point) const = 0;
    // Scrolls so that a node that moved from `oldRect` to `newRect` stays in place.
    virtual void scrollToNewRect(const QRectF &newRect, const QRectF &oldRect) = 0;
    // Scrolls, when there is a scroll view, so that the rectangle is visible.
    virtual void scrollRectToVisible(const QRectF &rect) { (void)rect; }
    // Expands the collapsed ancestors of a node, keeping it in place on the
    // screen, so that a change about to be made to it can be seen.
    virtual void revealNode(PXMapNode *node) { (void)node; }

    // ---- operations --------------------------------------------------------
    virtual void loadDataWithMapModel(const PXMapModelPtr &map, int loadSource) = 0;
    virtual void progressAssociatekeyword(const PXAssociateTextInfo &info) = 0;
    virtual void deleteNodes() = 0;
    virtual void copyNodes() = 0;
    virtual void cut() = 0;
    virtual void mapNodeAddSubNodes(PXMapNode *parent, const QList<PXMapNode *> &children) = 0;
    // Events a node passes on to the canvas.
    virtual void canvasMouseDown(const ViewEvent &event) = 0;
    virtual void canvasMouseDragged(const ViewEvent &event) = 0;
    virtual void canvasMouseUp(const ViewEvent &event) = 0;
    // Puts a node view above every other node view.
    virtual void bringNodeToFront(PXMapNode *node) { (void)node; }
    // The canvas's root item: every node view is one of its children.
    virtual ViewItem *nodeContainer() const = 0;
    // Pictures of the map (a canvas that takes none gives null images): the
    // export crop (NO) or the print crop (YES), and a rectangle (y up).
    virtual QImage getLayerShotIsPrint(bool isPrint) { (void)isPrint; return QImage(); }
    virtual QImage getLayerShotAtRect(const QRectF &rect) { (void)rect; return QImage(); }
};

// The node canvas a node view lies on, or null.
NodeCanvas *nodeCanvasOf(const PXMapNode *node);
