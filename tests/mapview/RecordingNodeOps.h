#pragma once

// Node operations for canvases whose nodes are not node views (the canvas
// tests): notes every call and does only the bookkeeping the canvas and the
// layout pass rely on (which canvas a view lies on, hidden state, the
// selected flag).

#include "mapview/CanvasNodeOps.h"

#include <QList>
#include <QString>
#include <QStringList>

class RecordingNodeOps : public CanvasNodeOps
{
public:
    void showAtView(PXMapNode *node, PXMapView *canvas, bool hidden) override;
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
    bool contentContains(const PXMapNode *node, const QPointF &canvasPoint) const override;
    void restoreLabelOpacity(PXMapNode *node) override;
    void refreshFontWithSubNodeFresh(PXMapNode *root, bool updateFont) override;
    void changeSkinWithRefreshFont(PXMapNode *root, bool updateFont) override;
    void resetPreferenceWithSkinModel(PXMapNode *root, int skinListIndex) override;
    void loadAllImageURL(PXMapNode *root) override;
    void setPreviewMode(PXMapNode *root, bool preview) override;
    void showVisiableNode(PXMapNode *node, bool visible) override;
    void setIsContentMapNode(PXMapNode *root, bool contentMap) override;
    void setContentsScale(PXMapNode *root, double scale) override;
    void finishDrag(PXMapNode *node) override;
    void insertLatex(PXMapNode *node, const QString &latex, qint64 moves, const QString &originText,
                     bool picked) override;
    bool labelUndo(PXMapNode *node, bool redo) override;
    bool labelCanUndo(const PXMapNode *node, bool redo) const override;

    // "operation:node text" per call, in order.
    QStringList calls;
    QList<PXMapNode *> selected;
    QList<PXMapNode *> hiddenLabels;
    QList<PXMapNode *> visibleNodes;

private:
    void note(const QString &operation, const PXMapNode *node);
};
