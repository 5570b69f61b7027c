// Project windows, the Open/Delete project submenus and deletion.
#include "app/AppDelegate.h"

#include "app/AppGeometry.h"
#include "app/PXMainViewController.h"
#include "common/PXLogTextModel.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXDocumentProjects.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPixmap>
#include <QWindow>

#include <cmath>


namespace {
PXWorkSpaceModelPtr projectOf(const QVariant &v)
{
    return PXDocumentWorkSpaceProjects::unwrap(v);
}

// Gives null for a null project, for one without a window and for a window that is not a PXWindow,
// so callers need a single test.
PXWindow *windowOfProject(const PXWorkSpaceModelPtr &project)
{
    return project ? qobject_cast<PXWindow *>(project->window().data()) : nullptr;
}

// The controller of the key window when that is a project window.
PXMainViewController *keyWindowController()
{
    PXWindow *window = PXWindow::fromWindow(WinReg::keyWindow());
    return window ? qobject_cast<PXMainViewController *>(window->contentViewController()) : nullptr;
}
} // namespace

QWidget *AppDelegate::mainWindowWidget() const
{
    return PXWindow::fromWindow(WinReg::mainWindow());
}

void AppDelegate::openSpaceModel(const Notification &notification)
{
    // The object is copied out because the lambda runs later, when the notification reference may
    // no longer be valid. The QPointer covers a delegate destroyed in between.
    const QVariant object = notification.object;
    QPointer<AppDelegate> self(this);
    runOnMainAsync([self, object]() {
        if (!self)
            return;
        // Only the first open of a start from a file takes this path. The flag is cleared before
        // loading, so a further open meanwhile does not load again, and the start-up objects are
        // loaded before the project is shown.
        if (self->m_isFileStart) {
            self->m_isFileStart = false;
            self->loadStartUpObjects();
            self->closeSplash();
        }
        self->newSpaceModel(object);
    });
}

// Has three outcomes: an object that is no project is logged and dropped, a project that already
// has a window is reloaded in it, and any other project gets a window, made on the main thread.
void AppDelegate::newSpaceModel(const QVariant &object)
{
    const PXWorkSpaceModelPtr project = projectOf(object);
    if (!project) {
        // The text names the type that arrived: a QString gives "Implicit conversion of 'QString'
        // to 'PXWorkSpaceModel'".
        PXLogTextModel::sharedLogTextModel()->logErrorText(QStringLiteral("Implicit conversion of '%1' to '%2'")
                                              .arg(QString::fromLatin1(object.typeName()),
                                                   QStringLiteral("PXWorkSpaceModel")));
        return;
    }
    if (PXWindow *window = windowOfProject(project)) {
        reloadDataForWindow(window, project);
        return;
    }
    QPointer<AppDelegate> self(this);
    runOnMainSync([self, project]() {
        if (self)
            self->openNewWindowWithNodeModel(project);
    });
}

// Connects a project window's controller back to the delegate. Each callback holds a QPointer
// instead of a bare this, so a controller that outlives the delegate calls into nothing. The
// delete callback leads to deleteModel, which asks the user first.
void AppDelegate::installCallbacks(PXMainViewController *controller)
{
    QPointer<AppDelegate> self(this);
    controller->openProjectBlock = [self](const PXWorkSpaceModelPtr &p) {
        if (self)
            self->openNewWindowWithNodeModel(p);
    };
    controller->reloadProjectBlock = [self](const PXWorkSpaceModelPtr &p) {
        if (self)
            self->refreshProject(p);
    };
    controller->refreshNameBlock = [self]() {
        if (self)
            self->refreshProjectItem();
    };
    controller->refreshDataBlock = [self]() {
        if (self)
            self->refreshData();
    };
    controller->helpBlock = [self]() {
        if (self)
            self->helpItemAction();
    };
    controller->deleteSpaceBlock = [self](const PXWorkSpaceModelPtr &p) {
        if (self)
            self->deleteModel(p);
    };
}

// Builds and places a window for the project and links the two, but does not show it;
// openNewWindowWithNodeModel does that. A second call for the same project would replace its
// window link, so callers check windowOfProject first.
PXWindow *AppDelegate::makeProjectWindow(const PXWorkSpaceModelPtr &project)
{
    auto *controller = new PXMainViewController();
    const QString stored = UserDefaults::standard().stringForKey(kLastWindowSize);
    auto *window = new PXWindow(controller);
    // Held as a QPointer, so an entry turns null by itself when its window is destroyed elsewhere.
    m_ownedWindows.append(QPointer<QWidget>(window));
    installMenuBar(window);
    const QSizeF screen = mainScreenSize();
    // Without a stored size, or with text that does not parse, the window takes the size of the
    // screen.
    QSizeF content = screen;
    if (!stored.isEmpty())
        if (const std::optional<QSizeF> parsed = AppGeometry::sizeFromString(stored))
            content = *parsed;
    window->setContentSize(content);
    window->setMinimumSize(600, 312);
    // On the real screen the window keeps its title bar on the screen.
    window->setKeepsInsideScreen(!m_screenSize);
    if (UserDefaults::standard().boolForKey(kLastWindowMaximized))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    project->setWindow(window);

    // The size is read back from the window because the minimum of 600 x 312 may have enlarged it;
    // the centring below needs the real one.
    const QSizeF w(window->size());
    // Centres the window: 1200 x 800 on a 1920 x 1080 screen starts at (360, 140).
    QPointF origin(screen.width() * 0.5 - w.width() * 0.5, screen.height() * 0.5 - w.height() * 0.5);
    if (PXWindow *main = qobject_cast<PXWindow *>(mainWindowWidget())) {
        const QPointF mainOrigin = main->frame(screen).topLeft();
        // A window that would cover the main one is shifted. The 2 point tolerance allows for
        // small differences in position. Coordinates are y-up here, so adding 20 to both moves it
        // right and up: (360, 140) becomes (380, 160).
        if (std::abs(mainOrigin.x() - origin.x()) <= 2 && std::abs(mainOrigin.y() - origin.y()) <= 2)
            origin += QPointF(20, 20);
    }
    window->setFrame(QRectF(origin, w), screen);

    controller->setSpaceModel(project);
    window->setWindowTitle(project->name());
    installCallbacks(controller);
    return window;
}

// The common way to bring up a project: it moves to the front of the list, its window is reused or
// made, and the home window closes once the project's window has been dealt with. A null project
// is ignored.
void AppDelegate::openNewWindowWithNodeModel(const PXWorkSpaceModelPtr &project)
{
    if (!project)
        return;
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    std::vector<PXWorkSpaceModelPtr> list = manager->spaceModels();
    const auto it = std::find(list.begin(), list.end(), project);
    // Opening C in the list A, B, C gives C, A, B. A project already in front, or not in the list
    // at all, leaves the list and the menus as they are.
    if (it != list.end() && list.front() != project) {
        list.erase(it);
        list.insert(list.begin(), project);
        manager->setSpaceModels(list);
        QPointer<AppDelegate> self(this);
        runOnMainSync([self]() {
            if (self)
                self->refreshProjectItem();
        });
    }
    PXWindow *window = windowOfProject(project);
    if (!window)
        window = makeProjectWindow(project);
    // A window without a central widget is neither shown nor counted as opened. The search keeps a
    // project that is opened again from being listed twice.
    if (window->centralWidget()) {
        if (std::find(m_openedSpaceModels.begin(), m_openedSpaceModels.end(), project) == m_openedSpaceModels.end())
            m_openedSpaceModels.push_back(project);
        window->setDelegate(this);
        window->makeKeyAndOrderFront();
    }
    showWindowFirstTime();
    if (m_homeWindow)
        m_homeWindow->close();
}

// Sets both directions of the link: the controller gets the project and the project gets the
// window. Later lookups through windowOfProject depend on the second half.
void AppDelegate::reloadDataForWindow(QWidget *window, const PXWorkSpaceModelPtr &project)
{
    auto *px = qobject_cast<PXWindow *>(window);
    if (!px || !project)
        return;
    if (auto *controller = qobject_cast<PXMainViewController *>(px->contentViewController()))
        controller->setSpaceModel(project);
    project->setWindow(px);
}

// Reloads the projects from the manager and moves the open windows over to the new objects. It is
// queued, so a controller that asked for it through refreshDataBlock has returned before its
// project is exchanged.
void AppDelegate::refreshData()
{
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this,
        [self]() {
            if (!self)
                return;
            PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
            manager->initData();
            self->m_workSpaceModels = manager->spaceModels();
            std::vector<PXWorkSpaceModelPtr> reopened;
            const std::vector<PXWorkSpaceModelPtr> previous = self->m_openedSpaceModels;
            for (const PXWorkSpaceModelPtr &old : previous) {
                for (const PXWorkSpaceModelPtr &fresh : self->m_workSpaceModels) {
                    // Old and new entries are matched by identifier because a reload can yield
                    // different objects for the same project.
                    if (fresh->identifier() != old->identifier())
                        continue;
                    // The window has to be handed over before the old link is cleared, since it is
                    // looked up through the old project.
                    self->reloadDataForWindow(windowOfProject(old), fresh);
                    old->setWindow(nullptr);
                    reopened.push_back(fresh);
                }
            }
            // An opened project whose identifier is gone from the list drops out here; its window
            // is not touched by this method.
            self->m_openedSpaceModels = reopened;
            self->refreshProjectItem();
        },
        Qt::QueuedConnection);
}

// Makes the given object the list's entry for its identifier, then shows it. A different object
// with the same identifier is replaced in place and hands over its window, so the user keeps the
// same window. Queued like refreshData.
void AppDelegate::refreshProject(const PXWorkSpaceModelPtr &project)
{
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, project]() {
            if (!self || !project)
                return;
            project->setRootFileModel(nullptr);
            PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
            std::vector<PXWorkSpaceModelPtr> copy = manager->spaceModels();
            bool found = false;
            for (size_t i = 0; i < copy.size(); ++i) {
                if (copy[i] == project || copy[i]->identifier() != project->identifier())
                    continue;
                // This copy keeps the replaced project alive after the erase, because its window
                // is still read below.
                const PXWorkSpaceModelPtr entry = copy[i];
                copy.erase(copy.begin() + qsizetype(i));
                // Keeps the position. In a list of three, replacing index 2 leaves two entries
                // after the erase, so the project is appended; replacing index 0 inserts it in
                // front again.
                if (i < copy.size())
                    copy.insert(copy.begin() + qsizetype(i), project);
                else
                    copy.push_back(project);
                if (entry->window())
                    project->setWindow(entry->window());
                found = true;
            }
            // The loop skips the very same object without setting found, so the extra search is
            // what prevents a duplicate. Only a project unknown by both object and identifier is
            // appended.
            if (!found && std::find(copy.begin(), copy.end(), project) == copy.end())
                copy.push_back(project);
            self->m_workSpaceModels = copy;
            manager->setSpaceModels(copy);
            self->refreshProjectItem();
            // A window taken over from the replaced entry leads to the first branch; a project
            // without one gets a new window.
            if (PXWindow *window = windowOfProject(project))
                self->reloadDataForWindow(window, project);
            else
                self->openNewWindowWithNodeModel(project);
        },
        Qt::QueuedConnection);
}

// The menus are refreshed for every such notification; a window is opened only when the
// notification carries a project.
void AppDelegate::spaceModelListChanged(const Notification &notification)
{
    refreshProjectItem();
    if (const PXWorkSpaceModelPtr project = projectOf(notification.object))
        openNewWindowWithNodeModel(project);
}

// Rebuilds the Open and Delete submenus from the manager's list, in its order. It has to follow
// each change of the list or of a project's name, since the items hold copies of the names.
void AppDelegate::refreshProjectItem()
{
    const std::vector<PXWorkSpaceModelPtr> list = PXSqliteModelManager::shareManager()->spaceModels();
    for (QAction *a : m_openMenu->actions())
        a->deleteLater();
    for (QAction *a : m_deleteMenu->actions())
        a->deleteLater();
    m_openMenu->clear();
    m_deleteMenu->clear();
    const QIcon icon(QPixmap::fromImage(PXTreeNodeImageAS::shareAsset()->spaceIcon()));
    for (const PXWorkSpaceModelPtr &project : list) {
        if (!project)
            continue;
        // Each item carries its project in its data; openMenuAction and deleteMenuAction unwrap it
        // again, so the items do not depend on list positions.
        const QVariant represented = PXDocumentWorkSpaceProjects::wrap(project);
        QAction *open = m_openMenu->addAction(icon, project->name());
        open->setData(represented);
        // The key project window's controller takes the items first; without
        // one the delegate handles them.
        connect(open, &QAction::triggered, this, [this, open]() {
            if (PXMainViewController *controller = keyWindowController())
                controller->openMenuAction(open);
            else
                openMenuAction(open);
        });
        QAction *del = m_deleteMenu->addAction(icon, project->name());
        del->setData(represented);
        connect(del, &QAction::triggered, this, [this, del]() {
            if (PXMainViewController *controller = keyWindowController())
                controller->deleteMenuAction(del);
            else
                deleteMenuAction(del);
        });
    }
    // With no projects both parent items are disabled, so an empty submenu cannot be opened.
    item(QStringLiteral("openProjectItem"))->setEnabled(!m_openMenu->actions().isEmpty());
    item(QStringLiteral("deleteProjectItem"))->setEnabled(!m_deleteMenu->actions().isEmpty());
    // Posted last, so observers find the menus already rebuilt.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("projectRefreshNotification"));
}

void AppDelegate::openMenuAction(QAction *menuItem)
{
    // A null item or one without a project ends here, before the event is logged.
    const PXWorkSpaceModelPtr project = menuItem ? projectOf(menuItem->data()) : nullptr;
    if (!project)
        return;
    PXTrackerSink::logEventWithCategory(QStringLiteral("顶部菜单栏或使用快捷键"), QStringLiteral("打开已有项目"));
    openNewWindowWithNodeModel(project);
}

void AppDelegate::deleteMenuAction(QAction *menuItem)
{
    PXTrackerSink::logEventWithCategory(QStringLiteral("顶部菜单栏或使用快捷键"), QStringLiteral("删除项目"));
    if (const PXWorkSpaceModelPtr project = menuItem ? projectOf(menuItem->data()) : nullptr)
        deleteModel(project);
}

// Asks for confirmation in a sheet, then moves the project to the trash and tidies up its window,
// the opened list and the menus. The work happens in the sheet's callback, which holds the project
// by shared pointer so that it lives until the answer comes.
void AppDelegate::deleteModel(const PXWorkSpaceModelPtr &project)
{
    PXTrackerSink::logEventWithCategory(QStringLiteral("首页"), QStringLiteral("鼠标右键删除项目"));
    if (!project || PXStore::refuseEdit())
        return;
    auto *alert = new Alert(this);
    m_deleteAlert = alert;
    // The order of the buttons matters: the callback takes kFirstButtonReturn as consent, so the
    // confirming button must be added first and Cancel second.
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(Bundle::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setMessageText(Bundle::localizedString(
        QStringLiteral("plexora.confirm move to local recycle container"), QStringLiteral("PXLocalize1_6"),
        QStringLiteral("Are you sure you want to move it to trash? You can check and restore it from the local "
                       "trash later.")));
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Warning);
    QPointer<AppDelegate> self(this);
    alert->beginSheetModalForWindow(mainWindowWidget(), [self, alert, project](qint64 response) {
        // Released for every answer, before the early return, so cancelling does not leave the
        // alert behind.
        alert->deleteLater();
        if (!self || response != Alert::kFirstButtonReturn)
            return;
        if (!project->deleteModel()) {
            // Nothing was moved: every window stays and the user is told.
            auto *failed = new Alert(self);
            failed->addButtonWithTitle(Bundle::localizedString(QStringLiteral("OK"), QStringLiteral("Localize")));
            failed->setMessageText(Bundle::localizedString(QStringLiteral("plexora.move to local recycle failed"),
                                                           QStringLiteral("PXLocalize1_6"),
                                                           QStringLiteral("The project could not be moved to the trash.")));
            failed->setInformativeText(PXSqliteModelManager::lastSaveFailureText());
            self->m_deleteAlert = failed;
            failed->beginSheetModalForWindow(self->mainWindowWidget(), [failed](qint64) { failed->deleteLater(); });
            return;
        }
        if (PXWindow *window = windowOfProject(project)) {
            // When this is the last window, its successor is opened before it closes: the first
            // project of the list, or the home view when the list is empty.
            if (self->isTheLastMainWindow(window)) {
                const std::vector<PXWorkSpaceModelPtr> &left = PXSqliteModelManager::shareManager()->spaceModels();
                if (!left.empty())
                    self->openNewWindowWithNodeModel(left.front());
                else
                    self->loadHomeVC();
            }
            window->close();
        }
        self->m_openedSpaceModels.erase(
            std::remove(self->m_openedSpaceModels.begin(), self->m_openedSpaceModels.end(), project),
            self->m_openedSpaceModels.end());
        self->refreshProjectItem();
    });
}

// True only when the given window is the single one counted. Visible PXWindows count, and so does
// the main window even while hidden. With two project windows visible the count is 2 and the
// answer is false.
bool AppDelegate::isTheLastMainWindow(QWidget *window) const
{
    QWidget *main = mainWindowWidget();
    int count = 0;
    QWidget *last = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == main || (qobject_cast<PXWindow *>(w) && w->isVisible())) {
            ++count;
            last = w;
        }
    }
    return count == 1 && last == window;
}

// Turns off the three add commands while a window other than a PXWindow has the keys.
// windowDidResignKey turns them on again, so both lists of names must stay the same.
void AppDelegate::windowDidBecomeKey(QWidget *window)
{
    if (qobject_cast<PXWindow *>(window))
        return;
    for (const char *field : {"addFileItem", "addMindFileItem", "addGroupItem"})
        item(QString::fromLatin1(field))->setEnabled(false);
}

void AppDelegate::windowDidResignKey(QWidget *window)
{
    if (qobject_cast<PXWindow *>(window))
        return;
    for (const char *field : {"addFileItem", "addMindFileItem", "addGroupItem"})
        item(QString::fromLatin1(field))->setEnabled(true);
}

void AppDelegate::windowWillClose(QWidget *window)
{
    UserDefaults::standard().removeObjectForKey(QStringLiteral("skinIndex"));
    rememberProjectWindowSize(window);
    // Closing the help window by its frame also ends the dialog, with result 0.
    if (m_helpWC && window == m_helpWC)
        m_helpWC->done(0);
}

// Stores what makeProjectWindow reads for the next project window.
void AppDelegate::rememberProjectWindowSize(QWidget *window)
{
    // The size is a project window's: the home window (fixed at 720 x 600)
    // and the page windows keep theirs to themselves. A maximised window
    // stores its normal size and that it was maximised.
    auto *px = qobject_cast<PXWindow *>(window);
    if (px && qobject_cast<PXMainViewController *>(px->contentViewController())) {
        const bool maximized = px->isMaximized();
        QSize size = px->size();
        // Without a valid normal geometry the current size is stored. A full-screen window stores
        // its normal size but not the maximised flag, so the next window opens at that normal
        // size.
        if ((maximized || px->isFullScreen()) && px->normalGeometry().isValid())
            size = px->normalGeometry().size();
        UserDefaults::standard().setString(kLastWindowSize, AppGeometry::stringFromSize(QSizeF(size)));
        UserDefaults::standard().setBool(kLastWindowMaximized, maximized);
    }
}
