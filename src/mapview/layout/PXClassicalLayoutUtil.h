#pragma once

#include "mapview/layout/PXLayoutUtil.h"

// Layout type 2, the two-sided mind map: the root in the middle of the
// canvas, its children in a right and a left column, every deeper subtree
// growing away from the root on its own side. Main nodes are centred on
// their children; deeper nodes rest on an underline.
class PXClassicalLayoutUtil : public PXLayoutUtil
{
    PX_LAYOUT_ENGINE(PXClassicalLayoutUtil, 2)

public:
    // Places a column of children to the right of X0 (origin = (X0, top)).
    void mapNodeLayoutRightNodes(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin,
                                 bool animate);
    // Places a column of children whose right edge is at X0.
    void mapNodeLayoutLeftNodes(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin,
                                bool animate);

    // Vertical step of a deeper connector for dy = start y - end y.
    static double connectorStep(double dy);

private:
    void layoutColumn(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin, bool animate,
                      bool leftSide);
    // Places one node and appends the origins of the children to place
    // after it, in order.
    void placeNode(PXMapNode *node, const QPointF &origin, bool animate, std::vector<Placement> &children);
    // The origins of a column of children, in order.
    void columnOrigins(PXMapNode *node, const QList<PXMapNode *> &nodes, const QPointF &origin, bool leftSide,
                       std::vector<Placement> &out) const;
};
