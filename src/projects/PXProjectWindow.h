#pragma once

// What the file side of a project window needs of the window's controller.
// The controller (in the application shell) implements it; the file-command
// controller and the list views reach the window only through it.

#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"

class QWidget;

class PXProjectWindow
{
public:
    virtual ~PXProjectWindow() = default;

    virtual PXWorkSpaceModelPtr spaceModel() const = 0;
    // The map loaded in the canvas; setting it also makes it the project's
    // last opened map.
    virtual PXMapModelPtr selectedMapModel() const = 0;
    virtual void setSelectedMapModel(const PXMapModelPtr &map) = 0;
    // The map the canvas shows, and a load request (source 0: the file side).
    virtual PXMapModelPtr canvasMapModel() const = 0;
    virtual void loadMapOnCanvas(const PXMapModelPtr &map, int loadSource) = 0;
    // Whether the window is the first in the front-to-back window order.
    virtual bool currentWindowIsActiveWindow() const = 0;
    // The controller's view (parent of sheets and popovers).
    virtual QWidget *projectWindowView() const = 0;
};
