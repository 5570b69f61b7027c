#pragma once

// What the sidebar and the file commands need of a project window's tab bar
// of open maps; the tab bar widget implements it.

#include "model/PXNodeBaseModel.h"

class PXLabelBarInterface
{
public:
    virtual ~PXLabelBarInterface() = default;
    // The maps shown as tabs, in tab order.
    virtual PXMapModelList items() const = 0;
    // Closes the tab of that map.
    virtual void removeItem(const PXMapModelPtr &map) = 0;
    // The selected tab, -1 when none.
    virtual qint64 selectedIndex() const = 0;
    // Selects the map's tab; none (or a map without a tab) selects no tab.
    virtual void selectedItem(const PXMapModelPtr &map) = 0;
    // Adds a tab for the map and selects it.
    virtual void addItem(const PXMapModelPtr &map) = 0;
    // Shows another map in a map's tab.
    virtual void replaceItem(const PXMapModelPtr &map, const PXMapModelPtr &with) = 0;
    // Redraws the titles.
    virtual void reloadData() = 0;
};
