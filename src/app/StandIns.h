#pragma once

// STAND-INS, replaced by the home-window and project-window issues and never
// extended here:
// - PXHomeViewControllerStandIn: the home window's content, one New Project
//   button ("projectNewBtn") that picks template 0.
// - PXMainViewControllerStandIn: a project window's controller with the
//   project binding, the six delegate callbacks, a list of the project's maps
//   (a click loads one) and, in place of the canvas, a label naming the
//   loaded map. "PXFileNewNotification" adds a "New File" map to the root
//   folder of the project in the front window and shows it.

#include "common/widgets/PXBaseViewController.h"
#include "model/PXWorkSpaceModel.h"

#include <QPointer>

#include <functional>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

class QAction;

class PXHomeViewControllerStandIn : public PXBaseViewController
{
    Q_OBJECT
public:
    explicit PXHomeViewControllerStandIn(QWidget *parent = nullptr);

    // Called with the picked template index.
    std::function<void(qint64 index)> itemSelectedBlock;
    QPushButton *projectNewBtn() const { return m_projectNewBtn; }

private:
    QPointer<QPushButton> m_projectNewBtn;
};

class PXMainViewControllerStandIn : public PXBaseViewController
{
    Q_OBJECT
public:
    explicit PXMainViewControllerStandIn(QWidget *parent = nullptr);

    std::function<void(const PXWorkSpaceModelPtr &)> openProjectBlock;
    std::function<void(const PXWorkSpaceModelPtr &)> reloadProjectBlock;
    std::function<void()> refreshNameBlock;
    std::function<void()> refreshDataBlock;
    std::function<void()> helpBlock;
    std::function<void(const PXWorkSpaceModelPtr &)> deleteSpaceBlock;

    // Binds the project: reads its folder tree when not loaded, lists its
    // maps and loads the last opened map (or the first).
    void setSpaceModel(const PXWorkSpaceModelPtr &project);
    PXWorkSpaceModelPtr spaceModel() const { return m_spaceModel; }

    // Whether this controller's window is first in the window order.
    bool currentWindowIsActiveWindow() const;

    // The Open/Delete project submenu items reach the key project window's
    // controller first; true when it handled the item. The stand-in
    // handles none.
    bool openMenuAction(QAction *) { return false; }
    bool deleteMenuAction(QAction *) { return false; }

    void loadMap(const PXMapModelPtr &map);
    PXMapModelPtr currentMap() const { return m_currentMap; }
    QListWidget *mapList() const { return m_mapList; }
    QLabel *mapViewStandIn() const { return m_mapView; }
    // The project's maps, depth first.
    PXMapModelList maps() const;

private:
    void createNewFile();
    void reloadList();

    PXWorkSpaceModelPtr m_spaceModel;
    PXMapModelPtr m_currentMap;
    QPointer<QListWidget> m_mapList;
    QPointer<QLabel> m_mapView;
};
