#pragma once

#include "mapview/layout/PXLayoutUtil.h"

// Layout type 0: the tree grows downward from a root near the top of the
// canvas; the children of a node stand side by side in one row below it.
class PXVerticalLayoutUtil : public PXLayoutUtil
{
    PX_LAYOUT_ENGINE(PXVerticalLayoutUtil, 0)

public:
    // The parts of a node (the switch centred at the bottom) do not follow its side.
    bool placesPartsBySide() const override { return false; }

private:
    // What the engine makes a node's connector from besides the rectangles.
    ConnectorKey connectorKey(const PXMapNode *node);
};
