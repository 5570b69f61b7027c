#pragma once
// The cloud side of a project window: the login and register windows, the
// sign-in gate in front of every cloud command (with the pending action
// the current user runs once signed in), the cloud tab and its list, the
// reactions to the cloud panel, the progress sheet of the panel's
// downloads and deletions, and the window's uploads and downloads
// (PXMainCloudActionsUpload.cpp, PXMainCloudActionsDownload.cpp). What it
// needs of the window comes through CloudWindow, so the window controller
// (in the application library) stays the one place that knows its panes
// and canvas and only fills that in.
#include "cloud/ui/PXCloudSyncController.h"
#include "common/widgets/Alert.h"
#include "model/PXNodeBaseModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PXAlertListView;
class PXRegisterController;
class PXTreeNode;
class PXUserInfoView;
class PXUserLogController;
struct CloudRecord;
struct PXUserInfoViewDelegate;

class PXMainCloudActions : public QObject
{
    Q_OBJECT
public:
    // What the window provides.
    struct CloudWindow
    {
        QWidget *sheetWindow = nullptr;                     // sheets go on its window
        std::function<qint64()> selectedRightTab;           // the right panel's tab
        std::function<void()> showCloudTab;                 // selects tab 3, shows the panel alone
        std::function<void(bool)> setPreviewMode;
        std::function<void()> clearMap;
        std::function<void(bool hide, const QString &tag)> showLoading;
        std::function<void(const QString &)> setTitle;
        std::function<void(const PXMapModelPtr &)> loadReadOnly; // load source 1
        std::function<PXWorkSpaceModelPtr()> project;
        std::function<void(const PXWorkSpaceModelPtr &)> reloadProject; // reloadProjectBlock
        std::function<void()> iCloudDownload;
        // Saves a copy of a cloud map into the window's project; empty: the
        // project's root folder takes it and both are saved (save type 0).
        std::function<void(const PXMapModelPtr &copy, const PXWorkSpaceModelPtr &project)> saveIntoProject;
        // The window that sheets said to go on "the application's main
        // window" use (the active project window); empty: sheetWindow.
        std::function<QWidget *()> mainWindow;
        // The ordered local project list; empty: the storage manager's.
        std::function<QList<PXWorkSpaceModelPtr>()> projects;
        // refreshDataBlock: re-reads the project list and re-binds the windows.
        std::function<void()> refreshData;
    };
    // Where the file tree's upload keeps its progress sheet (the file
    // commands' indicatorAlert): read, replace, and the object that owns it.
    struct UploadSheetSlot
    {
        QPointer<QObject> owner;
        std::function<Alert *()> get;
        std::function<void(Alert *)> set;
    };
    // Shows a sheet on the window and reports the answer (1000 + index);
    // tests install one that presses buttons.
    using SheetPresenter = std::function<void(Alert *alert, QWidget *window, std::function<void(qint64)> done)>;
    // Shows the cloud sync sheet (its own window) on a window; it ends
    // through the controller's buttons. Tests install one that only records.
    using SyncSheetPresenter = std::function<void(PXCloudSyncController *sheet, QWidget *window)>;

    PXMainCloudActions(CloudWindow window, PXUserInfoView *panel, QObject *parent = nullptr);
    ~PXMainCloudActions() override;

    void showLogWC();
    void showRegWC();
    // The sign-in gate: signed in, runs `work`; else opens the login (or
    // register) window and leaves `pending` as the user's finish action,
    // which clears itself after one run when `clearsItself` is set.
    void signInGate(const std::function<void()> &work, const std::function<void()> &pending, bool openRegister,
                    bool clearsItself);
    void showCloudListView();
    void loadCloudListData(const QString &identifier = {});
    void closeIndicatorAlert();

    // ---- uploads ------------------------------------------------------------
    // The toolbar's upload: the gate (its pending action clears itself),
    // then cloudUpload.
    void iCloudUploadAction();
    // Whole projects ticked in a list of all local projects.
    void cloudUpload();
    // The file-tree menu's upload: the gate (its pending action clears
    // itself too), then the window's `uploadFile`.
    void uploadProject(const std::function<void()> &uploadFile);
    // The changed-maps upload of a file-tree item's project (the work of
    // the file commands' uploadFile); its sheet goes into `slot`.
    void uploadFile(const std::shared_ptr<PXTreeNode> &target, const PXWorkSpaceModelPtr &project,
                    const UploadSheetSlot &slot);

    // ---- downloads ----------------------------------------------------------
    // The toolbar's download: the gate (clearing itself), then cloudDownload.
    void iCloudDownloadAction();
    // The cloud project list in the sync sheet.
    void cloudDownload();
    // Downloads the projects ticked in the sync sheet's list.
    void downloadingWithContentView(PXAlertListView *listView, const QJsonArray &spaceRecords);
    // The projects of the old iCloud records.
    void iCloudDownload();
    bool inSync() const { return m_inSync->load(); }
    // The sync sheet last shown (tests press its buttons).
    PXCloudSyncController *syncController() const { return m_syncController; }
    void setSyncSheetPresenter(SyncSheetPresenter presenter) { m_syncPresenter = std::move(presenter); }

    // The outcome on a progress sheet: spinner gone, message, OK shown.
    static void endProgressSheet(Alert *alert, const QString &message, const QString &informative = {});
    // Ends a progress sheet without an answer from the user (sheets shown
    // by a test presenter are only marked "pxDismissing").
    static void dismissSheet(Alert *alert);

    PXUserInfoView *userInfoView() const;
    PXUserLogController *userLogWC() const { return m_userLogWC; }
    PXRegisterController *registerWC() const { return m_registerWC; }
    Alert *indicatorAlert() const { return m_indicatorAlert; }
    void setSheetPresenter(SheetPresenter presenter) { m_presenter = std::move(presenter); }
    // The 1.0 s before a finished sheet closes (tests shorten it).
    void setClosingDelayMs(int ms) { m_closingDelayMs = ms; }

signals:
    // The file-tree upload's sheet shows the pictures' progress.
    void uploadImageProgressShown(const QString &text);

private:
    PXUserInfoViewDelegate makeDelegate();
    void beginIndicator(const QString &message);
    void endIndicator(const QString &message, const QString &informative, bool closes);
    QWidget *mainWindow() const;
    // A progress sheet: message, hidden OK, running spinner, shown on the
    // main window; `closed` runs when the user closes it with OK.
    Alert *showProgressSheet(const QString &message, QObject *owner, std::function<void(qint64)> closed);
    // A plain alert with OK on the main window.
    void showMessageAlert(const QString &message);
    void iCloudProjectsArrived(const std::optional<QList<CloudRecord>> &records, const std::optional<QString> &error,
                               QPointer<Alert> sheet);
    void iCloudChoiceMade(qint64 answer, PXAlertListView *list, const QList<CloudRecord> &records);
    void previewWillChange(const PXMapModelPtr &map, const QString &tag, const QString &titleKey, const QString &titleFallback);

    CloudWindow m_window;
    QPointer<PXUserInfoView> m_panel;
    PXUserLogController *m_userLogWC = nullptr;    // owned
    PXRegisterController *m_registerWC = nullptr;  // owned
    QPointer<Alert> m_indicatorAlert;
    SheetPresenter m_presenter;
    int m_closingDelayMs = 1000;
    SyncSheetPresenter m_syncPresenter;
    QPointer<PXCloudSyncController> m_syncController;
    // Read and reset on the record source's threads too.
    std::shared_ptr<std::atomic<bool>> m_inSync = std::make_shared<std::atomic<bool>>(false);
};
