#pragma once

// The canvas's node operations over the node views (PXMapNodeView): what the
// node views offer is done by them; the node commands that the node views do
// not offer yet (putting a tree on the canvas, removing it, the delete,
// paste, collapse-all and lost-node commands, ending an edit and a drag) are
// still recorded by RecordingNodeOps.

#include "mapview/CanvasNodeOps.h"

class NodeViewOps : public RecordingNodeOps
{
public:
    void setSelected(PXMapNode *node, bool selected) override;
    bool labelHidden(const PXMapNode *node) const override;
    bool contentContains(const PXMapNode *node, const QPointF &canvasPoint) const override;
    void restoreLabelOpacity(PXMapNode *node) override;
    void refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont) override;
    void changeSkinWithRefreshFont(PXMapNode *root, bool updateFont) override;
    void resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex) override;
    void loadAllImageURL(PXMapNode *root) override;
    void setPreviewMode(PXMapNode *root, bool preview) override;
    void showVisiableNode(PXMapNode *node, bool visible) override;
    void setIsContentMapNode(PXMapNode *root, bool contentMap) override;
    bool labelUndo(PXMapNode *node, bool redo) override;
    bool labelCanUndo(const PXMapNode *node, bool redo) const override;
};
