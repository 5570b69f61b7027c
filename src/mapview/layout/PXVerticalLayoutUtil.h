#pragma once

#include "mapview/layout/PXLayoutUtil.h"

// Layout type 0: the tree grows downward from a root near the top of the
// canvas; the children of a node stand side by side in one row below it.
class PXVerticalLayoutUtil : public PXLayoutUtil
{
public:
    static std::shared_ptr<PXVerticalLayoutUtil> layoutUtil();

    bool stop = false;      // a page cut was made in the current measure

    QSizeF nodeSizeWithContentViewFrame(const QRectF &contentFrame) override;
    QRectF nodeFrameForNode(PXMapNode *node, const QSizeF &contentSize) override;
    QSizeF getTotalSizeForNode(PXMapNode *node, bool shouldCut) override;
    void configNodeFrameForNode(PXMapNode *node, const QRectF &frame) override;
    void mapNodeLayoutWithOrigin(PXMapNode *node, const QPointF &origin, bool animate) override;
    void mapNodeConfigLineNode(PXMapNode *node, ShapeLayer *layer, const QRectF &betweenNodeRect,
                               const QRectF &withSubNodeRect, bool animate) override;
    void configInertSignViewPositionForNode(PXMapNode *node, const QPointF &point) override;
    std::optional<PXNodeIndex> mapNodeGetInsertIndex(PXMapNode *node, const QPointF &currentPoint,
                                                     const QPointF &sourcePoint) override;

protected:
    void markStopped() override { stop = true; }

    bool placeSubtree(PXMapNode *top, const QPointF &origin, bool animate, const ConnectorWalk *lines) override;
};
