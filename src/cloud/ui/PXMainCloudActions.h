#pragma once
// The cloud side of a project window: the login and register windows, the
// sign-in gate in front of every cloud command (with the pending action
// the current user runs once signed in), the cloud tab and its list, the
// reactions to the cloud panel and the progress sheet of the panel's
// downloads and deletions. What it needs of the window comes through
// CloudWindow, so the window controller (in the application library) stays
// the one place that knows its panes and canvas and only fills that in.
#include "model/PXNodeBaseModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "common/widgets/Alert.h"
class PXRegisterController;
class PXUserInfoView;
class PXUserLogController;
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
    };
    // Shows a sheet on the window and reports the answer (1000 + index);
    // tests install one that presses buttons.
    using SheetPresenter = std::function<void(Alert *alert, QWidget *window, std::function<void(qint64)> done)>;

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

    PXUserInfoView *userInfoView() const;
    PXUserLogController *userLogWC() const { return m_userLogWC; }
    PXRegisterController *registerWC() const { return m_registerWC; }
    Alert *indicatorAlert() const { return m_indicatorAlert; }
    void setSheetPresenter(SheetPresenter presenter) { m_presenter = std::move(presenter); }
    // The 1.0 s before a finished sheet closes (tests shorten it).
    void setClosingDelayMs(int ms) { m_closingDelayMs = ms; }

private:
    PXUserInfoViewDelegate makeDelegate();
    void beginIndicator(const QString &message);
    void endIndicator(const QString &message, const QString &informative, bool closes);
    void previewWillChange(const PXMapModelPtr &map, const QString &tag, const QString &titleKey, const QString &titleFallback);

    CloudWindow m_window;
    QPointer<PXUserInfoView> m_panel;
    PXUserLogController *m_userLogWC = nullptr;    // owned
    PXRegisterController *m_registerWC = nullptr;  // owned
    QPointer<Alert> m_indicatorAlert;
    SheetPresenter m_presenter;
    int m_closingDelayMs = 1000;
};
