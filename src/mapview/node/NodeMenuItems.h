#pragma once

// The node view's context menu and the fields of its items (private to the
// node views).

#include <QPointer>

#include <memory>

class QAction;
class QMenu;

struct NodeMenuItems
{
    NodeMenuItems();
    ~NodeMenuItems();

    std::unique_ptr<QMenu> menu;
    QAction *createSubnodeItem = nullptr;
    QAction *createSubmarkItem = nullptr;
    QAction *imageItem = nullptr;
    QAction *phonePhotoItem = nullptr;
    QAction *cameraPhotoItem = nullptr;
    QAction *clockRotateImageItem = nullptr;
    QAction *anticlockRotateImageItem = nullptr;
    QAction *createSubmapItem = nullptr;
    QAction *makeItem = nullptr;
    QAction *addItem = nullptr;
    QAction *openItem = nullptr;
    QAction *hideAllChildItem = nullptr;
    QAction *showAllChildItem = nullptr;
    QAction *formulaItem = nullptr;
    QAction *shotItem = nullptr;
    QAction *imageCopy = nullptr;
    QAction *cutItem = nullptr;
    QAction *copyItem = nullptr;
    QAction *pasteItem = nullptr;
    QAction *deleteItem = nullptr;
    QAction *propertyItem = nullptr;
    QAction *findLossItem = nullptr;
    // The submenus attached at the last refresh (rebuilt on every opening).
    std::unique_ptr<QMenu> addMenu, openMenu, exportMenu, propertyMenu;
};
