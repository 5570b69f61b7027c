#pragma once

// What the sidebar needs of a project window's tab bar of open maps; the
// file-tree panel implements it with its tab bar.

#include "model/PXNodeBaseModel.h"

class PXLabelBar
{
public:
    virtual ~PXLabelBar() = default;
    // The maps shown as tabs, in tab order.
    virtual PXMapModelList items() const = 0;
    // Closes the tab of that map.
    virtual void removeItem(const PXMapModelPtr &map) = 0;
};
