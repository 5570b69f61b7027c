#pragma once

#include "mapview/layout/PXLayoutUtil.h"

// Layout type 1: the tree grows to the right from a root near the left edge
// of the canvas; the children of a node stand in one column to its right.
// Its connectors are one curve whatever the map's line type.
class PXHorizentalLayoutUtil : public PXLayoutUtil
{
    PX_LAYOUT_ENGINE(PXHorizentalLayoutUtil, 1)

public:
    // The parts of a node (the switch at the right edge) do not follow its side.
    bool placesPartsBySide() const override { return false; }

private:
    // What the engine makes a node's connector from besides the rectangles.
    ConnectorKey connectorKey(const PXMapNode *node) const;
};
