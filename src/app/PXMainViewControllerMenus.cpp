// The project menus of the window: the menu of every project under the
// top bar's project button, opening and deleting projects through the
// application's callbacks, and the new-map window.

#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/PXWarningTool.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>

using namespace MainWindowUi;


QMenu *PXMainViewController::projectMenu()
{
    // The list is read now, so projects added or restored meanwhile show.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("projectMenu"));
    // Each call builds a new menu owned by the window. Deleting it on close keeps repeated
    // openings from piling up menus until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon(QPixmap::fromImage(PXTreeNodeImageAS::shareAsset()->spaceIcon()));
    for (const PXWorkSpaceModelPtr &project : PXSqliteModelManager::shareManager()->spaceModels()) {
        if (!project)
            continue;
        // The actions carry the project itself and not its position, so a list that changes while
        // the menu is open cannot make a handler pick another project.
        const QVariant represented = QVariant::fromValue(project);
        QMenu *sub = menu->addMenu(icon, project->name());
        // The submenu's own action carries the project too, so triggering it does the same as its
        // Open item.
        sub->menuAction()->setData(represented);
        connect(sub->menuAction(), &QAction::triggered, this,
                [this, a = sub->menuAction()]() { openMenuAction(a); });
        QAction *openItem = sub->addAction(L(QStringLiteral("Open"), QStringLiteral("Localize")));
        openItem->setData(represented);
        // The captured action is also the signal's sender, so the connection ends with it and the
        // lambda is not called with a deleted action.
        connect(openItem, &QAction::triggered, this, [this, openItem]() { openMenuAction(openItem); });
        QAction *deleteItem = sub->addAction(L(QStringLiteral("common.Delete"), QStringLiteral("Localize")));
        deleteItem->setData(represented);
        connect(deleteItem, &QAction::triggered, this, [this, deleteItem]() { deleteMenuAction(deleteItem); });
    }
    return menu;
}

void PXMainViewController::openProjectBtnAction()
{
    // popup() returns at once and leaves the menu open, which is why the menu has to delete
    // itself.
    projectMenu()->popup(QCursor::pos());
}

void PXMainViewController::openMenuAction(QAction *sender)
{
    // Tests the stored type first, then the pointer below, since an action may hold no project or
    // a null one.
    if (!sender || !sender->data().canConvert<PXWorkSpaceModelPtr>())
        return;
    const PXWorkSpaceModelPtr project = sender->data().value<PXWorkSpaceModelPtr>();
    if (!project)
        return;
    // Equal identifiers are the same stored project.
    if (m_spaceModel && project->identifier() == m_spaceModel->identifier()) {
        PXWarningTool::showSuccessWindowWithTitle(
            L(QStringLiteral("pro_has_open"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Project is already open.")));
        return;
    }
    PXTrackerSink::logEventWithCategory(QStringLiteral("顶部菜单栏或使用快捷键"), QStringLiteral("打开已有项目"));
    if (openProjectBlock)
        openProjectBlock(project);
}

void PXMainViewController::deleteMenuAction(QAction *sender)
{
    if (!sender || !sender->data().canConvert<PXWorkSpaceModelPtr>())
        return;
    const PXWorkSpaceModelPtr project = sender->data().value<PXWorkSpaceModelPtr>();
    // Nothing is deleted here; the application's callback does the work, and without one the
    // command has no effect.
    if (project && deleteSpaceBlock)
        deleteSpaceBlock(project);
}

void PXMainViewController::pickSkinModeAction()
{
    loadMapCreateWindow();
}
