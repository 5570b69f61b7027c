/*
 * Declares the CanvasNodeOps implementation that works on real node views. The canvas calls
 * through the base interface, and each override finds the node's view and hands the command on. It
 * replaces the base defaults too, so large trees can be attached in parts: attachAtView or
 * attachTree first, then addToContainer for the attached nodes. The class has no fields, so one
 * object can serve more than one canvas.
 */
#pragma once

// The canvas's node operations over the node views (PXMapNodeView): each
// one is the node view's own command. Nodes that are not node views (none
// in the application) are left alone.

#include "mapview/CanvasNodeOps.h"

class NodeViewOps : public CanvasNodeOps
{
public:
    void showAtView(PXMapNode *node, PXMapView *canvas, bool hidden) override;
    // childrenHidden is written on each path, also when the node has no view and the answer is
    // false.
    bool attachAtView(PXMapNode *node, PXMapView *canvas, bool hidden, bool hideSelf, bool &childrenHidden) override;
    void addToContainer(PXMapNode *node, PXMapView *canvas) override;
    void attachTree(PXMapNode *node, PXMapView *canvas, bool hidden, std::vector<PXMapNode *> &attached) override;
    void refreshOneFont(PXMapNode *node, bool updateFont) override;
    void remove(PXMapNode *node) override;
    void removeFromSuperNode(PXMapNode *node) override;
    void paste(PXMapNode *node) override;
    void hideAllChild(PXMapNode *node) override;
    void showAllChild(PXMapNode *node) override;
    void findLossNode(PXMapNode *node) override;
    void endEditing(PXMapNode *node) override;
    void setSelected(PXMapNode *node, bool selected) override;
    bool isSelected(const PXMapNode *node) const override;
    bool labelHidden(const PXMapNode *node) const override;
    // canvasPoint is in canvas space; the content view's frame is shifted by the node's origin
    // before the test.
    bool contentContains(const PXMapNode *node, const QPointF &canvasPoint) const override;
    void restoreLabelOpacity(PXMapNode *node) override;
    void refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont) override;
    void changeSkinWithRefreshFont(PXMapNode *root, bool updateFont) override;
    void resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex) override;
    void loadAllImageURL(PXMapNode *root) override;
    void setPreviewMode(PXMapNode *root, bool preview) override;
    void showVisiableNode(PXMapNode *node, bool visible) override;
    void setIsContentMapNode(PXMapNode *root, bool contentMap) override;
    // Does nothing in this implementation; it is here because the base method is pure virtual.
    void setContentsScale(PXMapNode *root, double scale) override;
    void finishDrag(PXMapNode *node) override;
    void insertLatex(PXMapNode *node, const QString &latex, qint64 moves, const QString &originText,
                     bool picked) override;
    bool labelUndo(PXMapNode *node, bool redo) override;
    bool labelCanUndo(const PXMapNode *node, bool redo) const override;
};
