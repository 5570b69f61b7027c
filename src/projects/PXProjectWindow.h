#pragma once

// What the file side of a project window needs of the window's controller.
// The controller (in the application shell) implements it; the file-command
// controller and the list views reach the window only through it.

#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QImage>

#include <memory>

class PXLabelBarInterface;
class PXTreeNode;
class QLineEdit;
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
    // The map a load under way will show, or none.
    virtual PXMapModelPtr canvasComingMapModel() const { return nullptr; }
    virtual void loadMapOnCanvas(const PXMapModelPtr &map, int loadSource) = 0;
    // Whether the window is the first in the front-to-back window order.
    virtual bool currentWindowIsActiveWindow() const = 0;
    // The controller's view (parent of sheets and popovers).
    virtual QWidget *projectWindowView() const = 0;

    // The item of the project's root folder (never a row of the tree).
    virtual std::shared_ptr<PXTreeNode> rootItem() const = 0;
    // Read-only preview of a trash map on the canvas.
    virtual bool windowPreviewMode() const = 0;
    virtual void setWindowPreviewMode(bool on) = 0;
    // The title label above the canvas.
    virtual void setWindowTitleText(const QString &text) = 0;
    // Ends the file-name search (the tree shows every item again).
    virtual void endFileSearch() = 0;
    // The tab bar of open maps, or none.
    virtual PXLabelBarInterface *tabBar() const = 0;

    // Canvas: makes the node's view the only selected node and scrolls its
    // frame into sight; starts editing the root node's text; a picture of
    // the whole map; tells a map's root view it is (not) a content-map root.
    virtual void selectCanvasNode(const PXNodeModelPtr &node) = 0;
    // Keys typed from now on wait for the root's edit of a map about to be
    // made and shown; the number names the hold for the call below.
    virtual quint64 holdKeysForNewMapRoot() { return 0; }
    // Starts editing the root of the map after the delay (in milliseconds)
    // once the canvas shows that map: at once when it does, after the load
    // when the canvas is on its way to it, never when another map comes.
    // The keys of the hold go to that edit, or to the canvas when it will
    // not start.
    virtual void editCanvasRootNodeOnceShown(const PXMapModelPtr &map, int delayMs, quint64 hold) = 0;
    virtual QImage canvasPicture() = 0;
    virtual void setCanvasContentMapRoot(const PXNodeModelPtr &rootNode, bool isContentMapRoot) = 0;
    // Search results: selects the node's view on the shown map and expands
    // its collapsed ancestors, unless it already is the only selected node;
    // and a load of a map with one of its nodes to select once shown.
    virtual void revealCanvasNode(const PXNodeModelPtr &node) { selectCanvasNode(node); }
    virtual void loadMapOnCanvasSelectingNode(const PXMapModelPtr &map, const PXNodeModelPtr &node)
    {
        Q_UNUSED(node);
        loadMapOnCanvas(map, 0);
    }
    // Empties the canvas (no map shown).
    virtual void clearCanvasMap() = 0;
    // Offers a map picture for saving.
    virtual void saveCanvasPicture(const QImage &image) = 0;

    // The project-name field of the left pane, and what follows a rename of
    // the project (window title, application callback).
    virtual QLineEdit *projectNameField() const = 0;
    virtual void projectWasRenamed(const QString &name) = 0;
};
