#pragma once

// The node-view operations the canvas calls: putting a tree on the canvas and
// taking it off, editing, selection look, skins, the node commands. The
// canvas uses the node views' own commands (NodeViewOps).

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class PXMapNode;
class PXMapView;

class CanvasNodeOps
{
public:
    virtual ~CanvasNodeOps() = default;

    // Puts the node and its subtree on the canvas; with `hidden` the
    // children stay hidden.
    virtual void showAtView(PXMapNode *node, PXMapView *canvas, bool hidden) = 0;
    // showAtView a node at a time, for a large tree put on the canvas in
    // parts: the node joins the canvas and its connectors (with `hideSelf`
    // it is hidden), not yet the canvas's container. Answers whether its
    // children follow, and whether they are hidden then. The default puts
    // the whole subtree on at once.
    virtual bool attachAtView(PXMapNode *node, PXMapView *canvas, bool hidden, bool /*hideSelf*/, bool &childrenHidden)
    {
        showAtView(node, canvas, hidden);
        childrenHidden = hidden;
        return false;
    }
    // The attached node's view goes into the canvas's container.
    virtual void addToContainer(PXMapNode *, PXMapView *) {}
    // showAtView, with the views left out of the canvas's container: the
    // nodes for addToContainer are appended to `attached`, in the order
    // showAtView puts them in. The default puts the whole subtree on at once
    // and appends none.
    virtual void attachTree(PXMapNode *node, PXMapView *canvas, bool hidden, std::vector<PXMapNode *> &attached)
    {
        (void)attached;
        showAtView(node, canvas, hidden);
    }
    // refreshFontWithSubNodeFresh for the node alone.
    virtual void refreshOneFont(PXMapNode *node, bool updateFont) { refreshFontWithSubNodeFresh(node, updateFont); }
    // Takes the node's subtree off the canvas.
    virtual void remove(PXMapNode *node) = 0;
    // The node leaves its parent: model deleted with undo, rows deleted,
    // views off the canvas.
    virtual void removeFromSuperNode(PXMapNode *node) = 0;
    // The node's paste command.
    virtual void paste(PXMapNode *node) = 0;
    // Collapses or expands every descendant of the node.
    virtual void hideAllChild(PXMapNode *node) = 0;
    virtual void showAllChild(PXMapNode *node) = 0;
    // Re-attaches lost child rows below the node.
    virtual void findLossNode(PXMapNode *node) = 0;

    virtual void endEditing(PXMapNode *node) = 0;
    virtual void setSelected(PXMapNode *node, bool selected) = 0;
    virtual bool isSelected(const PXMapNode *node) const = 0;
    // Whether the node's text label is hidden.
    virtual bool labelHidden(const PXMapNode *node) const = 0;
    // Whether a canvas point lies in the node's content view.
    virtual bool contentContains(const PXMapNode *node, const QPointF &canvasPoint) const = 0;
    // Restores the full opacity of the node's text label.
    virtual void restoreLabelOpacity(PXMapNode *node) = 0;

    virtual void refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont) = 0;
    virtual void changeSkinWithRefreshFont(PXMapNode *root, bool updateFont) = 0;
    virtual void resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex) = 0;
    virtual void loadAllImageURL(PXMapNode *root) = 0;
    virtual void setPreviewMode(PXMapNode *root, bool preview) = 0;
    virtual void showVisiableNode(PXMapNode *node, bool visible) = 0;
    virtual void setIsContentMapNode(PXMapNode *root, bool contentMap) = 0;
    virtual void setContentsScale(PXMapNode *root, double scale) = 0;
    // A node drag ended: dragging flag cleared, node and label opaque again,
    // selection look back, and (below the root) the label resizable again
    // unless the node is a picture or is edited.
    virtual void finishDrag(PXMapNode *node) = 0;
    // The edited node's label inserts a formula: a palette symbol (no origin
    // text) or a picked suggestion replacing the origin text.
    virtual void insertLatex(PXMapNode *node, const QString &latex, qint64 moves, const QString &originText,
                             bool picked) = 0;
    // Undo and redo of the node's text label while it is edited; false when
    // the node has no label.
    virtual bool labelUndo(PXMapNode *node, bool redo) = 0;
    virtual bool labelCanUndo(const PXMapNode *node, bool redo) const = 0;
};
