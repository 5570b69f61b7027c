#pragma once

// What the sidebar items need of the outline view that shows them; the
// file-tree panel implements it with its tree view.

class PXTreeNode;

class PXOutlineViewInterface
{
public:
    virtual ~PXOutlineViewInterface() = default;
    virtual void expandItem(PXTreeNode *item) = 0;
    // Collapses the item, and with the flag every item below it as well.
    virtual void collapseItem(PXTreeNode *item, bool collapseChildren) = 0;
};
