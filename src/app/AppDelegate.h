#pragma once

// The one application delegate, living for the whole process: the launch
// (splash, start-up operations, first window, rate prompt, document start,
// USB watch), the project windows and the Open/Delete project submenus, and
// the application menu with its actions.

// PXSplashScreenController.h needs QLabel complete.
#include <QLabel>

#include "app/AppServices.h"
#include "app/DocumentImports.h"
#include "app/PXSplashScreenController.h"
#include "app/PXWindow.h"
#include "app/UsbWatcher.h"
#include "common/widgets/Alert.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class PXHomeViewController;
class PXMainViewController;
class QAction;
class QMenu;
class QThreadPool;

class AppDelegate : public QObject, public PXWindowDelegate
{
    Q_OBJECT
public:
    explicit AppDelegate(std::unique_ptr<AppServices> services = nullptr, QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *shared();

    // ---- seams (tests and platform) -----------------------------------------
    void setScreenSizeProvider(std::function<QSizeF()> provider) { m_screenSize = std::move(provider); }
    QSizeF mainScreenSize() const;
    void setUsbDeviceSource(std::unique_ptr<UsbDeviceSource> source);
    void setPreferredLanguages(const QStringList &languages) { m_languages = languages; }
    // Opens a URL in the desktop (web pages, the review page, folders).
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // Runs the log-export save panel on a parent window and answers with the
    // chosen path (empty on Cancel).
    using SavePanelRunner = std::function<void(QWidget *parent, std::function<void(const QString &)>)>;
    void setSavePanelRunner(SavePanelRunner runner) { m_savePanel = std::move(runner); }
    AppServices *services() const { return m_services.get(); }

    // ---- launch ------------------------------------------------------------
    // The platform asks to open documents: marks a document start.
    void applicationOpenURLs(const QStringList &paths);
    // Reads documents given at launch or handed over by a second launch,
    // one per turn of the event loop (the first at once); those that import
    // nothing are named, each with its reason: in the load-failed alert, or
    // in the one summary of several read at once (DocumentImports).
    void openDocuments(const QStringList &paths);
    // The load-failed alert of the last document that failed, or the box of
    // several, while it shows.
    class Alert *lastDocumentFailure() const;
    // The documents being read, null before the first.
    DocumentImports *documentImports() const { return m_imports; }
    virtual void applicationDidFinishLaunching();
    virtual void loadLaunchView(bool isFileStart);
    virtual void loadStartUpObjects();
    virtual void initGATracker();
    virtual void initAnalyticsClient();
    virtual void loadMainWindow();
    virtual void loadHomeVC();
    virtual void autoPopRateView();
    // The rate prompt itself, once the application is idle.
    void showRatePrompt();
    virtual void listenForUSBEvents();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    void applicationWillTerminate() {}
    void applicationWillResignActive() {}

    // ---- project windows ---------------------------------------------------
    void openSpaceModel(const Notification &notification);
    void newSpaceModel(const QVariant &object);
    virtual void openNewWindowWithNodeModel(const PXWorkSpaceModelPtr &project);
    void reloadDataForWindow(QWidget *window, const PXWorkSpaceModelPtr &project);
    void refreshData();
    void refreshProject(const PXWorkSpaceModelPtr &project);
    void spaceModelListChanged(const Notification &notification);
    virtual void refreshProjectItem();
    void openMenuAction(QAction *item);
    void deleteMenuAction(QAction *item);
    void deleteModel(const PXWorkSpaceModelPtr &project);
    bool isTheLastMainWindow(QWidget *window) const;
    void windowDidBecomeKey(QWidget *window) override;
    void windowDidResignKey(QWidget *window) override;
    void windowWillClose(QWidget *window) override;
    // Stores a project window's size and whether it is maximised, for the
    // next project window made (the home and page windows keep theirs).
    void rememberProjectWindowSize(QWidget *window);
    // New projects from the home window's templates and the New Project
    // command: skin, layout and line type of the template, a unique name,
    // saved with save type 7, listed first and opened.
    void createNewProjectWithIndex(qint64 index);
    void newProjectWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType);
    virtual void createProjectDataWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType);
    void addNewProject();
    // Layout and line type of a template: indexes 2 to 7 from two tables,
    // anything else 0 and 0.
    static quint64 templateLayoutType(qint64 index);
    static quint64 templateLineType(qint64 index);
    // The name of a new project: the base name, or "base(n)" with the first
    // n from 1 that no project has.
    static QString uniqueProjectName(const QString &baseName);

    // ---- application menu --------------------------------------------------
    virtual void localize();
    virtual void configFormulaMatchItemState();
    void zoomIn();
    void zoomOut();
    void deleteAction(); // the Edit menu's Delete
    void addFileItemAction();
    void addMindFileItemAction();
    void addGroupItemAction();
    void helpItemAction();
    void openMatchItemAction();
    void closeMatchItemAction();
    void exportLog();
    void exportWebViewLog() {}
    void exportLogFile();
    void openLocalData();
    void cancel();
    void create() {}
    void contactUs();
    // A menu bar for a window from the shared actions.
    void installMenuBar(QWidget *window);

    // ---- fields ------------------------------------------------------------
    bool isFileStart() const { return m_isFileStart; }
    PXSplashScreenController *splashController() const { return m_splashController; }
    PXHomeViewController *homeVC() const;
    PXWindow *homeWindow() const { return m_homeWindow; }
    const std::vector<PXWorkSpaceModelPtr> &workSpaceModels() const { return m_workSpaceModels; }
    const std::vector<PXWorkSpaceModelPtr> &openedSpaceModels() const { return m_openedSpaceModels; }
    QDialog *addFilePanel() const { return m_addFilePanel; }
    QDialog *helpWindow() const { return m_helpWC; }
    PXWindow *feedBackWindow() const { return m_feedBackWindow; }
    Alert *rateAlert() const { return m_rateAlert; }
    Alert *deleteAlert() const { return m_deleteAlert; }
    QMenu *openMenu() const { return m_openMenu; }
    QMenu *deleteMenu() const { return m_deleteMenu; }
    QList<QMenu *> topMenus() const { return m_topMenus; }

    // The shared menu items, by field name ("addFileItem", "quitItem", ...).
    QAction *item(const QString &field) const;
    QStringList itemFields() const;
    // The fields whose titles localize sets: field, key, table, default.
    struct TitleEntry
    {
        const char *field;
        const char *key;
        const char *table;
        const char *defaultValue;
        bool colon;
    };
    static const std::vector<TitleEntry> &titleTable();

    // Whether a window has been shown after the splash (quitting on the
    // last window closed waits for it).
    bool pastSplash() const { return m_pastSplash; }

    static const QString kLaunchCountKey;   // "launchCountKey"
    static const QString kIsRatedKey;       // "isRatedKey"
    static const QString kFirstLaunchKey;   // "firstLaunchKey"
    static const QString kLastWindowSize;   // "lastWindowSize"
    static const QString kLastWindowMaximized; // "lastWindowMaximized"
    static const QString kCloseRazeri;      // "CloseRazeri"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // After the start-up objects were loaded and after the first window
    // was shown (for tests and the start-up mark).
    void startUpObjectsLoaded();
    void mainWindowLoaded();

private:
    DocumentImports::Result readDocument(const QString &path);
    // Ends a document start none of whose documents was imported.
    void finishDocumentStart(int imported);
    void buildMenu();
    QAction *addItem(QMenu *menu, const QString &field, const QString &title, const QKeySequence &key = {});
    void sendEditCommand(const char *method);
    void registerObservers();
    void scheduleStartUpOperations();
    void closeSplash();
    void showWindowFirstTime();
    PXWindow *makeProjectWindow(const PXWorkSpaceModelPtr &project);
    void installCallbacks(PXMainViewController *controller);
    QWidget *mainWindowWidget() const;
    void revealInFileManager(const QString &path);

    std::unique_ptr<AppServices> m_services;
    std::function<QSizeF()> m_screenSize;
    std::unique_ptr<UsbDeviceSource> m_usbSource;
    QPointer<UsbWatcher> m_usbWatcher;
    QPointer<DocumentImports> m_imports;
    QStringList m_languages;
    std::function<bool(const QUrl &)> m_openUrl;
    SavePanelRunner m_savePanel;
    QThreadPool *m_launchQueue = nullptr;

    bool m_isFileStart = false;
    bool m_pastSplash = false;
    bool m_observersRegistered = false;
    QPointer<QWidget> m_window;
    PXSplashScreenController *m_splashController = nullptr;
    QPointer<PXHomeViewController> m_homeVC;
    QPointer<PXWindow> m_homeWindow;
    std::vector<PXWorkSpaceModelPtr> m_workSpaceModels;
    std::vector<PXWorkSpaceModelPtr> m_openedSpaceModels;
    QList<QPointer<QWidget>> m_ownedWindows;

    QPointer<QDialog> m_addFilePanel;
    QPointer<QWidget> m_projectNamelabel, m_fileNameLabel, m_projectNameField, m_fileNameField, m_cancelBtn,
        m_createBtn;
    QPointer<QDialog> m_helpWC;
    QPointer<PXWindow> m_feedBackWindow;
    QPointer<Alert> m_rateAlert;
    QPointer<Alert> m_deleteAlert;

    QHash<QString, QAction *> m_items;
    QStringList m_itemOrder;
    QList<QMenu *> m_topMenus;
    QMenu *m_openMenu = nullptr;
    QMenu *m_deleteMenu = nullptr;
    QMenu *m_formulaMatchMenu = nullptr;
};
