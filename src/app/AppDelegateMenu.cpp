// The application menu: shared items, their titles and the delegate's own
// actions.
#include "app/AppDelegate.h"

#include "platform/AtomicWrite.h"

#include "app/AppServices.h"
#include "app/PXMainViewController.h"
#include "app/PXWindow.h"
#include "app/StoreSafety.h"
#include "common/widgets/PXBaseViewController.h"
#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/WinReg.h"
#include "store/PXSqliteModelManager.h"
#include "support/PXHelpWindowController.h"
#include "support/PXWebViewController.h"
#include "store/PXStoreSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// The tracker category shared by the delete, new map and new folder commands. A menu click and its
// shortcut both end in the same triggered signal, so the two are counted together.
const QString kProjectMenuCategory = QStringLiteral("顶部菜单栏或使用快捷键");

// Keys shown beside the edit items: the key itself reaches the focused
// field or the window's own key routing.
const QHash<QString, QKeySequence> &editKeys()
{
    // These keys are shown, not registered: buildMenu passes no key for these items, since an
    // application shortcut would take Ctrl+C or Ctrl+Z before a focused text field saw it. The
    // table serves localize, which appends the key to the title, and sendEditCommand, which
    // replays it. A field added here also needs a row in the command table of sendEditCommand.
    static const QHash<QString, QKeySequence> keys{
        {QStringLiteral("undoItem"), QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {QStringLiteral("redoItem"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {QStringLiteral("cutItem"), QKeySequence(Qt::CTRL | Qt::Key_X)},
        {QStringLiteral("cpItem"), QKeySequence(Qt::CTRL | Qt::Key_C)},
        {QStringLiteral("pasteItem"), QKeySequence(Qt::CTRL | Qt::Key_V)},
        {QStringLiteral("selectAllItem"), QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    return keys;
}
} // namespace

// The rows localize walks. The field is matched first against the widgets of the new-project panel
// and then against the menu items, so it must equal the name given in buildMenu letter for letter.
// A misspelt field finds no target and is skipped silently, and an item without a row keeps the
// title buildMenu gave it.
const std::vector<AppDelegate::TitleEntry> &AppDelegate::titleTable()
{
    static const std::vector<TitleEntry> table{
        {"projectNamelabel", "Project_name", "PXLocalize1_2", "", true},
        {"fileNameLabel", "File Name", "PXLocalize1_2", "", true},
        {"cancelBtn", "Cancel", "Localize", "", false},
        {"createBtn", "BG_common.New Album", "Localize", "", false},
        {"addFilePanel", "new_project", "PXLocalize", "", false},
        {"plexoraItem", "name", "PXLocalize", "", false},
        {"fileItem", "Project", "PXLocalize1_3", "", false},
        {"editItem", "Edit", "PXMenuLocalize", "", false},
        {"viewItem", "View", "PXMenuLocalize", "", false},
        {"windowItem", "Window", "PXMenuLocalize", "", false},
        {"aboutItem", "About Plexora", "PXMenuLocalize", "", false},
        {"preferenceItem", "Preferences…", "PXMenuLocalize", "", false},
        {"serviceItem", "Services", "PXMenuLocalize", "", false},
        {"hideItem", "Hide Plexora", "PXMenuLocalize", "", false},
        {"hideOtherItem", "Hide Others", "PXMenuLocalize", "", false},
        {"showAllItem", "Show All", "PXMenuLocalize", "", false},
        {"quitItem", "Quit Plexora", "PXMenuLocalize", "", false},
        {"addProjectItem", "new_project", "PXLocalize", "", false},
        {"addFileItem", "Create vertical map", "PXLocalize1_2", "", false},
        {"addMindFileItem", "Create horizontal map", "PXLocalize1_2", "", false},
        {"addGroupItem", "Create a new folder", "PXLocalize", "", false},
        {"openProjectItem", "Open_project", "PXLocalize", "", false},
        {"undoItem", "undo_", "PXLocalize", "", false},
        {"redoItem", "redo", "PXLocalize", "", false},
        {"cutItem", "Cut_PS", "PXLocalize", "", false},
        {"cpItem", "Copy", "PXLocalize", "", false},
        {"pasteItem", "Paste", "PXLocalize", "", false},
        {"deleteItem", "common.Delete", "Localize", "", false},
        {"selectAllItem", "Select All", "PXLocalize", "", false},
        {"zoomInItem", "zoom_in", "PXLocalize", "", false},
        {"zoomOutItem", "zoom_out", "PXLocalize", "", false},
        {"fullScreenItem", "Enter Full Screen", "PXMenuLocalize", "", false},
        {"minimizeItem", "Minimize", "PXMenuLocalize", "", false},
        {"zoomItem", "Zoom", "PXMenuLocalize", "", false},
        {"bringFrontItem", "Bring All to Front", "PXMenuLocalize", "", false},
        {"deleteProjectItem", "Delete Project", "PXLocalize1_3", "", false},
        {"formulaMatchItem", "formulaAssociate", "PXLocalize1_6", "Formula Match", false},
        {"openMatchItem", "Open", "Localize", "", false},
        {"closeMatchItem", "Close", "PXLocalize1_6", "Close", false},
        {"openLocalDataItem", "open_local_data", "PXLocalize1_6", "Open Local Data", false},
        {"helpMenuItem", "Help", "PXMenuLocalize", "", false},
        {"helpItem", "plexora.useage helps", "PXLocalize1_6", "Help", false},
        {"feedbackItem", "PXFeedback", "Localize", "", false},
    };
    return table;
}

// Answers null for a field that was never added, and so for every field before buildMenu has run.
// Callers that use the result directly, such as configFormulaMatchItemState, rely on the menu
// having been built.
QAction *AppDelegate::item(const QString &field) const
{
    return m_items.value(field);
}

QStringList AppDelegate::itemFields() const
{
    return m_itemOrder;
}

// Makes one action and registers it under its field name for item, itemFields and localize. Field
// names must be unique: a second use would replace the action in the hash yet list the name twice
// in the order. Without a menu the action belongs to the delegate.
QAction *AppDelegate::addItem(QMenu *menu, const QString &field, const QString &title, const QKeySequence &key)
{
    QAction *action = menu ? menu->addAction(title) : new QAction(title, this);
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // The same action sits in the menu bar of several windows. Application context lets the
        // key work whichever of the application's windows is active, not just one that holds the
        // menu.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    action->setObjectName(field);
    m_items.insert(field, action);
    m_itemOrder.append(field);
    return action;
}

// Builds the shared menus, the actions and the new-project panel once. The titles given here are
// starting values that localize replaces, some of them plain field names, so localize has to run
// afterwards. Calling this twice would register every field again and add a second set of top
// menus.
void AppDelegate::buildMenu()
{
    auto topMenu = [this](const QString &field, const QString &title) {
        // No parent is given, because QMenuBar::addMenu takes no ownership: the menu is shared by
        // all windows and must outlive each of them.
        auto *menu = new QMenu(title);
        menu->menuAction()->setObjectName(field);
        // The menu's own action stands for its title, so localize can rename a menu through item
        // just as it renames an ordinary entry.
        m_items.insert(field, menu->menuAction());
        m_itemOrder.append(field);
        m_topMenus.append(menu);
        return menu;
    };
    // Unlike a top menu, a submenu is owned by its parent menu and stays out of m_topMenus, so
    // installMenuBar does not put it on the bar a second time.
    auto subMenu = [this](QMenu *parent, const QString &field, const QString &title) {
        auto *menu = new QMenu(title, parent);
        parent->addMenu(menu);
        menu->menuAction()->setObjectName(field);
        m_items.insert(field, menu->menuAction());
        m_itemOrder.append(field);
        return menu;
    };

    QMenu *app = topMenu(QStringLiteral("plexoraItem"), QStringLiteral("Plexora"));
    connect(addItem(app, QStringLiteral("aboutItem"), QStringLiteral("About Plexora")), &QAction::triggered, this,
            [this]() {
                // The box title is read from the action when it is triggered, so it follows the
                // language localize last applied.
                QMessageBox::about(mainWindowWidget(), item(QStringLiteral("aboutItem"))->text(),
                                   QStringLiteral("Plexora %1").arg(QCoreApplication::applicationVersion()));
            });
    app->addSeparator();
    // Shown but disabled, as nothing is connected to it; the same holds for Services and Hide
    // Others.
    addItem(app, QStringLiteral("preferenceItem"), QStringLiteral("Preferences…"))->setEnabled(false);
    addItem(app, QStringLiteral("serviceItem"), QStringLiteral("Services"))->setEnabled(false);
    app->addSeparator();
    connect(addItem(app, QStringLiteral("hideItem"), QStringLiteral("Hide Plexora")), &QAction::triggered, this, []() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow())
                w->showMinimized();
    });
    addItem(app, QStringLiteral("hideOtherItem"), QStringLiteral("Hide Others"))->setEnabled(false);
    // The reverse of Hide: only minimised windows are restored. Windows that are merely hidden,
    // such as the new-project panel, are left alone, and so is a maximised window that is on
    // screen.
    connect(addItem(app, QStringLiteral("showAllItem"), QStringLiteral("Show All")), &QAction::triggered, this, []() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isMinimized())
                w->showNormal();
    });
    app->addSeparator();
    connect(addItem(app, QStringLiteral("quitItem"), QStringLiteral("Quit Plexora"), QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, [this]() {
                // Unsaved edits are said first; the user may stay.
                if (StoreSafety *safety = StoreSafety::current(); safety && !safety->confirmQuit())
                    return;
                // Quitting closes no window: the front project window's size
                // and maximised state are kept for the next start here.
                const auto shownProjectWindow = [](QWidget *w) {
                    // qobject_cast gives null for a null pointer, so a missing main window or an
                    // owned window already destroyed simply fails the test. The content controller
                    // is what tells a project window from a home or feedback window.
                    auto *px = qobject_cast<PXWindow *>(w);
                    return px && px->isVisible() && qobject_cast<PXMainViewController *>(px->contentViewController());
                };
                // The main window is preferred. If it is not a visible project window, say because
                // the home window is in front, the first visible project window in m_ownedWindows
                // is taken instead. With none at all, the size stored earlier stays as it is.
                QWidget *front = mainWindowWidget();
                if (!shownProjectWindow(front)) {
                    front = nullptr;
                    for (const QPointer<QWidget> &w : m_ownedWindows)
                        if (shownProjectWindow(w)) {
                            front = w;
                            break;
                        }
                }
                if (front)
                    rememberProjectWindowSize(front);
                // Leaves the event loop with code 0 without sending close events, so whatever a
                // window does on closing does not happen here. Anything that must be kept has to
                // be stored before this line.
                QCoreApplication::exit(0);
            });

    QMenu *project = topMenu(QStringLiteral("fileItem"), QStringLiteral("Project"));
    connect(addItem(project, QStringLiteral("addProjectItem"), QStringLiteral("New Project")), &QAction::triggered, this,
            [this]() { addNewProject(); });
    connect(addItem(project, QStringLiteral("addFileItem"), QStringLiteral("Create vertical map"),
                    QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, [this]() { addFileItemAction(); });
    connect(addItem(project, QStringLiteral("addMindFileItem"), QStringLiteral("Create horizontal map")),
            &QAction::triggered, this, [this]() { addMindFileItemAction(); });
    connect(addItem(project, QStringLiteral("addGroupItem"), QStringLiteral("Create a new folder")),
            &QAction::triggered, this, [this]() { addGroupItemAction(); });
    project->addSeparator();
    // Both submenus start empty and are held in members, so that project entries can be added and
    // removed later without building the menu again.
    m_openMenu = subMenu(project, QStringLiteral("openProjectItem"), QStringLiteral("Open Project"));
    m_deleteMenu = subMenu(project, QStringLiteral("deleteProjectItem"), QStringLiteral("Delete Project"));
    project->addSeparator();
    connect(addItem(project, QStringLiteral("openLocalDataItem"), QStringLiteral("Open Local Data")),
            &QAction::triggered, this, [this]() { openLocalData(); });
    connect(addItem(project, QStringLiteral("exportLogItem"), QStringLiteral("Export Log…")), &QAction::triggered,
            this, [this]() { exportLog(); });

    QMenu *edit = topMenu(QStringLiteral("editItem"), QStringLiteral("Edit"));
    for (const char *field : {"undoItem", "redoItem"}) {
        const QString f = QString::fromLatin1(field);
        // The field name is captured by value because the loop variable is gone when the action
        // fires. The bytes from toLatin1 live until the call returns, which is long enough since
        // sendEditCommand does not keep the pointer.
        connect(addItem(edit, f, f), &QAction::triggered, this, [this, f]() { sendEditCommand(f.toLatin1().constData()); });
    }
    edit->addSeparator();
    for (const char *field : {"cutItem", "cpItem", "pasteItem"}) {
        const QString f = QString::fromLatin1(field);
        connect(addItem(edit, f, f), &QAction::triggered, this, [this, f]() { sendEditCommand(f.toLatin1().constData()); });
    }
    // Delete differs from its neighbours: its key is a registered shortcut and it posts a
    // notification instead of replaying a key, so it does not depend on which widget has the
    // focus.
    connect(addItem(edit, QStringLiteral("deleteItem"), QStringLiteral("Delete"), QKeySequence(Qt::CTRL | Qt::Key_Backspace)),
            &QAction::triggered, this, [this]() { deleteAction(); });
    connect(addItem(edit, QStringLiteral("selectAllItem"), QStringLiteral("selectAllItem")), &QAction::triggered, this,
            [this]() { sendEditCommand("selectAllItem"); });
    edit->addSeparator();
    m_formulaMatchMenu = subMenu(edit, QStringLiteral("formulaMatchItem"), QStringLiteral("Formula Match"));
    QAction *open = addItem(m_formulaMatchMenu, QStringLiteral("openMatchItem"), QStringLiteral("Open"));
    QAction *close = addItem(m_formulaMatchMenu, QStringLiteral("closeMatchItem"), QStringLiteral("Close"));
    // The two items are checkable but not in an exclusive group. A click toggles only the clicked
    // item, and configFormulaMatchItemState then sets both from the stored setting.
    open->setCheckable(true);
    close->setCheckable(true);
    connect(open, &QAction::triggered, this, [this]() { openMatchItemAction(); });
    connect(close, &QAction::triggered, this, [this]() { closeMatchItemAction(); });

    QMenu *view = topMenu(QStringLiteral("viewItem"), QStringLiteral("View"));
    connect(addItem(view, QStringLiteral("zoomInItem"), QStringLiteral("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Equal)),
            &QAction::triggered, this, [this]() { zoomIn(); });
    connect(addItem(view, QStringLiteral("zoomOutItem"), QStringLiteral("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus)),
            &QAction::triggered, this, [this]() { zoomOut(); });
    connect(addItem(view, QStringLiteral("fullScreenItem"), QStringLiteral("Enter Full Screen"), QKeySequence(Qt::Key_F11)),
            &QAction::triggered, this, []() {
                // Acts on the active window of the moment, which is null while another application
                // has the focus. The Minimize and Zoom items have the same guard.
                QWidget *w = QApplication::activeWindow();
                if (!w)
                    return;
                if (w->isFullScreen())
                    w->showNormal();
                else
                    w->showFullScreen();
            });

    QMenu *window = topMenu(QStringLiteral("windowItem"), QStringLiteral("Window"));
    connect(addItem(window, QStringLiteral("minimizeItem"), QStringLiteral("Minimize")), &QAction::triggered, this, []() {
        if (QWidget *w = QApplication::activeWindow())
            w->showMinimized();
    });
    connect(addItem(window, QStringLiteral("zoomItem"), QStringLiteral("Zoom")), &QAction::triggered, this, []() {
        if (QWidget *w = QApplication::activeWindow())
            w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
    connect(addItem(window, QStringLiteral("bringFrontItem"), QStringLiteral("Bring All to Front")), &QAction::triggered,
            this, []() {
                // Only visible windows of the PXWindow type are raised; dialogs and hidden windows
                // are passed over.
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (qobject_cast<PXWindow *>(w) && w->isVisible())
                        w->raise();
            });

    QMenu *help = topMenu(QStringLiteral("helpMenuItem"), QStringLiteral("Help"));
    connect(addItem(help, QStringLiteral("helpItem"), QStringLiteral("Help")), &QAction::triggered, this,
            [this]() { helpItemAction(); });
    connect(addItem(help, QStringLiteral("feedbackItem"), QStringLiteral("Feedback")), &QAction::triggered, this,
            [this]() { contactUs(); });

    // The new-project panel of the menu: built, never shown by the delegate.
    m_addFilePanel = new QDialog();
    m_addFilePanel->setObjectName(QStringLiteral("addFilePanel"));
    // The panel has no parent widget, so it is listed with the delegate's other windows. The
    // guarded pointer turns null if the panel is destroyed first.
    m_ownedWindows.append(QPointer<QWidget>(m_addFilePanel.data()));
    auto *form = new QFormLayout();
    auto *projectLabel = new QLabel(m_addFilePanel);
    auto *projectField = new QLineEdit(m_addFilePanel);
    auto *fileLabel = new QLabel(m_addFilePanel);
    auto *fileField = new QLineEdit(m_addFilePanel);
    form->addRow(projectLabel, projectField);
    form->addRow(fileLabel, fileField);
    auto *cancelBtn = new QPushButton(m_addFilePanel);
    auto *createBtn = new QPushButton(m_addFilePanel);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(cancelBtn);
    buttons->addWidget(createBtn);
    auto *panelLayout = new QVBoxLayout(m_addFilePanel);
    panelLayout->addLayout(form);
    panelLayout->addLayout(buttons);
    // Kept as guarded pointers for two users: localize sets the texts of the labels and buttons,
    // which are blank until then, and cancel empties the two fields.
    m_projectNamelabel = projectLabel;
    m_fileNameLabel = fileLabel;
    m_projectNameField = projectField;
    m_fileNameField = fileField;
    m_cancelBtn = cancelBtn;
    m_createBtn = createBtn;
    connect(cancelBtn, &QPushButton::clicked, this, [this]() { cancel(); });
    connect(createBtn, &QPushButton::clicked, this, [this]() { create(); });
}

// Puts the shared menus on a window's bar. Every bar shows the same QMenu objects, so a new title,
// check mark or project entry appears in all windows at once. A widget that is not a QMainWindow
// is left unchanged.
void AppDelegate::installMenuBar(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main)
        return;
    QMenuBar *bar = main->menuBar();
    // Clearing first keeps a repeated call from showing each menu twice. It only takes the entries
    // off this bar; the menus themselves live on.
    bar->clear();
    for (QMenu *menu : m_topMenus)
        bar->addMenu(menu);
}

// Carries out an edit item in two stages: the active project window is offered the command, and if
// there is no such window or it declines, the key is sent to the focused widget. For "cpItem" the
// window is offered Copy, and failing that a text field receives Ctrl+C. A field outside editKeys
// does nothing.
void AppDelegate::sendEditCommand(const char *field)
{
    const QKeySequence key = editKeys().value(QString::fromLatin1(field));
    if (key.isEmpty())
        return;
    // In a project window the command runs through the window's own key
    // routing, exactly as its key would.
    static const QHash<QString, PXMainViewController::EditCommand> commands{
        {QStringLiteral("undoItem"), PXMainViewController::EditCommand::Undo},
        {QStringLiteral("redoItem"), PXMainViewController::EditCommand::Redo},
        {QStringLiteral("cutItem"), PXMainViewController::EditCommand::Cut},
        {QStringLiteral("cpItem"), PXMainViewController::EditCommand::Copy},
        {QStringLiteral("pasteItem"), PXMainViewController::EditCommand::Paste},
        {QStringLiteral("selectAllItem"), PXMainViewController::EditCommand::SelectAll},
    };
    // The key check above also guards this lookup: value would answer a missing field with the
    // enum's zero value, a wrong command, so both tables must hold the same fields. When
    // performEditCommand answers false, control falls through to the key events below.
    if (auto *window = qobject_cast<PXWindow *>(QApplication::activeWindow()))
        if (auto *controller = qobject_cast<PXMainViewController *>(window->contentViewController()))
            if (controller->performEditCommand(commands.value(QString::fromLatin1(field))))
                return;
    // Otherwise the focused widget takes it as its key (a node's text
    // label, a text field, another window).
    QWidget *target = QApplication::focusWidget();
    // With no focused widget the active window gets the key; with neither, the command is dropped.
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    // Each sequence in editKeys has a single combination, so the first is the whole key. A
    // two-step sequence would lose its second step here.
    const QKeyCombination combo = key[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    // sendEvent delivers before it returns, which is why the events can live on the stack;
    // postEvent would need them on the heap. The release follows so that the target sees a
    // complete keystroke.
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// Sets the text of every titled menu item and panel widget from titleTable. Each text is built
// from scratch, not from the one on show, so it can run again after a language change without
// piling up colons or keys.
void AppDelegate::localize()
{
    // The order of the casts matters. Labels and buttons are widgets too, so testing QWidget first
    // would set their window title and leave the visible text unchanged. Only the panel itself
    // reaches the last branch.
    auto setText = [](QObject *target, const QString &text) {
        if (auto *a = qobject_cast<QAction *>(target))
            a->setText(text);
        else if (auto *l = qobject_cast<QLabel *>(target))
            l->setText(text);
        else if (auto *b = qobject_cast<QPushButton *>(target))
            b->setText(text);
        else if (auto *w = qobject_cast<QWidget *>(target))
            w->setWindowTitle(text);
    };
    const QHash<QString, QObject *> panel{
        {QStringLiteral("projectNamelabel"), m_projectNamelabel}, {QStringLiteral("fileNameLabel"), m_fileNameLabel},
        {QStringLiteral("cancelBtn"), m_cancelBtn},               {QStringLiteral("createBtn"), m_createBtn},
        {QStringLiteral("addFilePanel"), m_addFilePanel},
    };
    for (const TitleEntry &e : titleTable()) {
        const QString field = QString::fromLatin1(e.field);
        // Keys and defaults are read as UTF-8 because some hold characters outside Latin-1, such
        // as the ellipsis in "Preferences…". Field and table names are plain ASCII.
        QString text = Bundle::localizedString(QString::fromUtf8(e.key), QString::fromLatin1(e.table),
                                               QString::fromUtf8(e.defaultValue));
        if (e.colon)
            text = QStringLiteral("%1:").arg(text);
        const QKeySequence key = editKeys().value(field);
        // A menu shows what follows a tab in its shortcut column, so "Undo" becomes "Undo", a tab
        // and "Ctrl+Z" on Windows. The key is displayed this way without being registered as a
        // shortcut.
        if (!key.isEmpty())
            text += QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
        // Panel names are not in the item hash, so if the panel has been destroyed both lookups
        // give null and the row is skipped.
        QObject *target = panel.value(field);
        if (!target)
            target = item(field);
        if (target)
            setText(target, text);
    }
}

// Makes the check marks mirror the stored setting, which holds the closed state: true checks
// Close, false checks Open, so exactly one is checked. setChecked does not emit triggered, so this
// cannot set off the two actions again. It needs the items made by buildMenu.
void AppDelegate::configFormulaMatchItemState()
{
    const bool closed = UserDefaults::standard().boolForKey(kCloseRazeri);
    item(QStringLiteral("openMatchItem"))->setChecked(!closed);
    item(QStringLiteral("closeMatchItem"))->setChecked(closed);
}

void AppDelegate::openMatchItemAction()
{
    // The setting is written before the marks are refreshed, since they are read back from it.
    // Choosing Open when it is already on would otherwise leave it unchecked by the click.
    UserDefaults::standard().setBool(kCloseRazeri, false);
    configFormulaMatchItemState();
}

void AppDelegate::closeMatchItemAction()
{
    // Stored before the notification goes out, so an observer that reads the setting already finds
    // it closed. Opening posts no such notification.
    UserDefaults::standard().setBool(kCloseRazeri, true);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("formulaMatchCloseInfo"));
    configFormulaMatchItemState();
}

// The delegate does not know which view will zoom: it posts a notification without an object and
// leaves the rest to the observers. zoomOut works the same way.
void AppDelegate::zoomIn()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXZoomInNotification"));
}

void AppDelegate::zoomOut()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXZoomOutNotification"));
}

void AppDelegate::deleteAction()
{
    // A refused edit ends here, before the tracker and the notification, so it is neither counted
    // nor carried out. The three commands that create maps and folders begin with the same check.
    if (PXStore::refuseEdit())
        return;
    PXTrackerSink::logEventWithCategory(kProjectMenuCategory, QStringLiteral("删除节点"));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXDeleteNodeNotification"));
}

void AppDelegate::addFileItemAction()
{
    if (PXStore::refuseEdit())
        return;
    PXTrackerSink::logEventWithCategory(kProjectMenuCategory, QStringLiteral("新建岚格图(纵向)"));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXFileNewNotification"));
}

void AppDelegate::addMindFileItemAction()
{
    if (PXStore::refuseEdit())
        return;
    PXTrackerSink::logEventWithCategory(kProjectMenuCategory, QStringLiteral("新建岚格图(横向)"));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXMindFileNewNotification"));
}

void AppDelegate::addGroupItemAction()
{
    if (PXStore::refuseEdit())
        return;
    PXTrackerSink::logEventWithCategory(kProjectMenuCategory, QStringLiteral("新建文件夹"));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXGroupNewNotification"));
}

void AppDelegate::helpItemAction()
{
    // The help window, made on first use and run as the application's
    // modal window; its closing ends the modal loop.
    if (!m_helpWC) {
        auto *help = new PXHelpWindowController();
        help->setObjectName(QStringLiteral("PXHelpWindowController"));
        m_helpWC = help;
        m_ownedWindows.append(QPointer<QWidget>(help));
        // Closing the window counts as a closing window of the delegate.
        help->installEventFilter(this);
    }
    // exec blocks until the dialog is finished. The window is kept for the next call, and because
    // the pointer is guarded, a destroyed window is simply made anew.
    m_helpWC->exec();
}

void AppDelegate::contactUs()
{
    // The feedback page, in its own window that is made once and reused
    // with a fresh page each time.
    PXWebViewController *page = PXWebViewController::feedbackPage();
    page->setObjectName(QStringLiteral("PXWebViewController"));
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (!m_feedBackWindow) {
        m_feedBackWindow = new PXWindow(page);
        m_ownedWindows.append(QPointer<QWidget>(m_feedBackWindow.data()));
        m_feedBackWindow->setWindowTitle(Bundle::localizedString(QStringLiteral("PXFeedback"), QStringLiteral("Localize")));
        installMenuBar(m_feedBackWindow);
    } else {
        m_feedBackWindow->setContentViewController(page);
    }
    const QSizeF screen = mainScreenSize();
    // The size is capped by the screen in each direction on its own: 1366 by 768 gives 1024 by
    // 720, while 800 by 600 gives 800 by 600. It is applied on each call, so a reused window loses
    // the size the user gave it.
    m_feedBackWindow->setContentSize(QSizeF(qMin(1024.0, screen.width()), qMin(720.0, screen.height())));
    m_feedBackWindow->setMinimumSize(300, 312);
    m_feedBackWindow->makeKeyAndOrderFront();
    UserDefaults::standard().setBool(QStringLiteral("questionnaireMark"), true);
    PXTrackerSink::logEventWithCategory(QStringLiteral("一般事件"), QStringLiteral("问卷反馈"));
}

void AppDelegate::exportLog()
{
    exportLogFile();
}

// Reads the log first, then asks for a path and writes the copy in a callback. The export
// therefore holds the log as it was when the command was chosen, even if more is logged while the
// panel is open.
void AppDelegate::exportLogFile()
{
    QString text;
    // Tells an unreadable log from an empty one: an empty log is exported as an empty file, while
    // one that could not be opened writes nothing.
    bool hasText = false;
    QFile log(QDir(Folders::documentsDirectory()).filePath(QStringLiteral("error.logText")));
    if (log.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(log.readAll());
        hasText = true;
    }
    // The callback may come long after this method has returned, so it checks a guarded pointer
    // instead of trusting that the delegate still exists.
    QPointer<AppDelegate> self(this);
    auto done = [self, text, hasText](const QString &path) {
        if (!self || path.isEmpty())
            return;
        PXAnalytics::RecordEvent(QStringLiteral("节点导出成图片-成功状态"));
        if (!hasText)
            return;
        // The folder is opened only after a successful write, so a failed one never shows the user
        // a folder without the file.
        if (writeFileAtomically(path, text.toUtf8()))
            self->revealInFileManager(path);
    };
    // An installed runner replaces the dialog completely and reports Cancel as an empty path,
    // which the callback ignores.
    if (m_savePanel) {
        m_savePanel(m_window, done);
        return;
    }
    auto *dialog = new QFileDialog(mainWindowWidget());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("*.txt"));
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->selectFile(QStringLiteral("logText"));
    // open returns at once, so the dialog must live on the heap and delete itself when closed. On
    // Cancel fileSelected is not emitted and the callback never runs. The suggested "logText" is
    // returned as "logText.txt" through the default suffix.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [done](const QString &path) { done(path); });
    dialog->open();
}

void AppDelegate::revealInFileManager(const QString &path)
{
    // Opens the folder that holds the file and does not select the file: for "/home/logs/a.txt"
    // the URL is that of "/home/logs".
    m_openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void AppDelegate::openLocalData()
{
    // absolutePath drops the last part of a path, so a store path of "/data/store" opens "/data",
    // the folder around it.
    const QString folder = QFileInfo(PXSqliteModelManager::folderPath()).absolutePath();
    m_openUrl(QUrl::fromLocalFile(folder));
}

// Empties both fields so that old names are not there the next time, then ends the panel with
// result 0, the rejected code. The fields are children of the panel, so one check of the panel
// covers them, and the casts accept null.
void AppDelegate::cancel()
{
    if (m_addFilePanel) {
        if (auto *p = qobject_cast<QLineEdit *>(m_projectNameField.data()))
            p->clear();
        if (auto *f = qobject_cast<QLineEdit *>(m_fileNameField.data()))
            f->clear();
        m_addFilePanel->done(0);
        m_addFilePanel->close();
    }
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The help window is a window of the delegate that is not a PXWindow.
    if (m_helpWC && watched == m_helpWC) {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey(m_helpWC);
        else if (event->type() == QEvent::WindowDeactivate)
            windowDidResignKey(m_helpWC);
        else if (event->type() == QEvent::Close)
            windowWillClose(m_helpWC);
    }
    // The filter only watches. Passing the event to the base class, which answers false, lets the
    // help window still handle its own activation and closing; answering true for Close would keep
    // it open.
    return QObject::eventFilter(watched, event);
}
