/*
 * Connects the cloud panel to its window: panel events arrive through makeDelegate() and become
 * calls on the optional hooks in m_window. Showing the cloud list runs from showCloudListView()
 * through signInGate() to loadCloudListData(), which blocks the panel until a reply or Cancel.
 * Downloads and deletions share one progress sheet in m_indicatorAlert: beginIndicator() opens it,
 * and the methods that end or close it do nothing without one. Callbacks that reach back to this
 * object hold it by QPointer, since they can run after it is gone.
 */
#include "cloud/ui/PXMainCloudActions.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/PXRegisterController.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/Alert.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "model/PXMapSqliteModel.h"
#include "platform/Bundle.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString trCloudActions(const QString &key, const QString &table, const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

const QSize kSyncSheetSize(510, 397);
// Dynamic property that dismissSheet() sets on an alert so that ProgressSheetGuard lets the
// program's own closing through.
const char *const kDismissing = "pxDismissing";

// A progress sheet has no way out while its OK button is hidden: Escape
// and the window's close button do nothing until the outcome shows OK.
class ProgressSheetGuard : public QObject
{
public:
    ProgressSheetGuard(Alert *alert, QObject *parent)
        : QObject(parent)
        , m_alert(alert)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Events pass freely once the alert is gone, when the program itself is closing it, when
        // it has no button, or when its first button is no longer hidden.
        if (!m_alert || m_alert->property(kDismissing).toBool() || m_alert->buttons().isEmpty()
            || !m_alert->buttons().first()->isHidden())
            return false;
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return true;
        if (event->type() == QEvent::Close) {
            // Returning true alone would not keep the window open: a close event starts out
            // accepted, and close() looks at that flag afterwards.
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QPointer<Alert> m_alert;
};

// The sync sheet ends only through its three buttons, which close it.
class SyncSheetGuard : public QObject
{
public:
    explicit SyncSheetGuard(QDialog *parent)
        : QObject(parent)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Swallowing the key keeps QDialog from rejecting the sheet, which would close it without
        // any result code reaching the completion.
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    }
};

} // namespace

PXMainCloudActions::PXMainCloudActions(CloudWindow window, PXUserInfoView *panel, QObject *parent)
    : QObject(parent)
    , m_window(std::move(window))
    , m_panel(panel)
{
    // The sheet is begun first because the guard needs the dialog from alert->sheet(). The dialog
    // is the guard's parent, so both go together.
    m_presenter = [](Alert *alert, QWidget *on, std::function<void(qint64)> done) {
        alert->beginSheetModalForWindow(on, std::move(done));
        if (QDialog *sheet = alert->sheet())
            sheet->installEventFilter(new ProgressSheetGuard(alert, sheet));
    };
    m_syncPresenter = [](PXCloudSyncController *sync, QWidget *on) {
        // A window of its own, shown as a sheet; the controller closes it.
        QWidget *parent = on ? on->window() : nullptr;
        auto *dialog = new QDialog(parent);
        // Adding the controller to the box makes it a child of the dialog. When endSheet() closes
        // its window, that is this dialog, and the controller is deleted along with it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // With a parent only that window is blocked; without one there is no window to attach to,
        // so the whole application is.
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        auto *box = new QVBoxLayout(dialog);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(sync);
        dialog->setFixedSize(kSyncSheetSize);
        dialog->installEventFilter(new SyncSheetGuard(dialog));
        dialog->open();
    };
    // Only an empty hook is filled, so a caller's own way of saving takes precedence. The default
    // saves nothing when the project, its root folder or the copy is null.
    if (!m_window.saveIntoProject) {
        // The copy goes into the root folder of the window's project; the
        // folder row and the copy with its maps and nodes are saved with
        // save type 0.
        m_window.saveIntoProject = [](const PXMapModelPtr &copy, const PXWorkSpaceModelPtr &project) {
            const PXMapModelPtr root = project ? project->rootFileModel() : nullptr;
            if (!root || !copy)
                return;
            root->addSubModel(copy);
            root->save(0);
            copy->saveDataToLocal(0);
        };
    }
    if (m_panel)
        m_panel->setDelegate(makeDelegate());
}

PXMainCloudActions::~PXMainCloudActions()
{
    // Both windows are made without a parent, so nothing else deletes them.
    delete m_userLogWC;
    delete m_registerWC;
}

void PXMainCloudActions::showLogWC()
{
    // The login window is made once and used again, while initData() runs at every opening. Its
    // register block leads to showRegWC(), whose window leads back here, so the user can go to and
    // fro between the two.
    if (!m_userLogWC) {
        m_userLogWC = new PXUserLogController();
        QPointer<PXMainCloudActions> self(this);
        m_userLogWC->setRegisterBlock([self] {
            if (self)
                self->showRegWC();
        });
    }
    m_userLogWC->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    m_userLogWC->initData();
    m_userLogWC->show();
}

void PXMainCloudActions::showRegWC()
{
    // Unlike the login window, this one is made anew at every call. The old one goes through
    // deleteLater() so that a handler of its own still running can finish first.
    PXRegisterController *old = m_registerWC;
    m_registerWC = new PXRegisterController();
    if (old)
        old->deleteLater();
    QPointer<PXMainCloudActions> self(this);
    m_registerWC->setLogBlock([self] {
        if (self)
            self->showLogWC();
    });
    m_registerWC->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    m_registerWC->initData();
    m_registerWC->show();
}

// Runs the work at once for a user who is online. Otherwise it opens the register or login window
// and leaves pending with PXUser as the finish action. For example, showCloudListView() called
// offline opens the login window; its pending action calls showCloudListView() again, which then
// finds the user online and loads the list.
void PXMainCloudActions::signInGate(const std::function<void()> &work, const std::function<void()> &pending,
                                    bool openRegister, bool clearsItself)
{
    if (PXUser::currentUser().isOnline()) {
        if (work)
            work();
        return;
    }
    // Without the service's address no window could sign in: say so, in an
    // alert and where the panel's buttons are.
    const bool configured = PXServiceSessionUtil::defaultUtil()->isConfigured();
    // The panel is told in both cases: the empty text goes to it when the service is configured,
    // in place of an earlier problem.
    if (m_panel)
        m_panel->setSignInProblem(configured ? QString() : PXServiceSessionUtil::notConfiguredText());
    // Pending is dropped here, because no window opens that could complete the sign-in.
    if (!configured) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    if (openRegister)
        showRegWC();
    else
        showLogWC();
    if (clearsItself) {
        PXUser::currentUser().setFinishAction([pending] {
            // Cleared before it runs, so a later sign-in does not run it again.
            PXUser::currentUser().setFinishAction({});
            if (pending)
                pending();
        });
    } else {
        PXUser::currentUser().setFinishAction(pending);
    }
}

void PXMainCloudActions::showCloudListView()
{
    // The tab has to be switched before the gate runs, since loadCloudListData() returns at once
    // unless tab 3 is the selected one.
    if (m_window.showCloudTab)
        m_window.showCloudTab();
    if (m_panel)
        m_panel->configUserInfo();
    QPointer<PXMainCloudActions> self(this);
    signInGate([self] { if (self) self->loadCloudListData(); },
               [self] { if (self) self->showCloudListView(); }, false, false);
}

void PXMainCloudActions::loadCloudListData(const QString &)
{
    // Without the selectedRightTab hook the tab cannot be known, and nothing is loaded.
    if (!m_panel || !m_window.selectedRightTab || m_window.selectedRightTab() != 3)
        return;
    // From here on the panel is blocked, so each way out below has to pass through finish(), which
    // enables it again.
    m_panel->enableUpdate(false);
    m_panel->clearSelectedMapModel();
    auto *hud = new VexaMacProgressHud(m_panel);
    hud->setMode(0);
    hud->showProgressHudInView(m_panel);
    QPointer<PXMainCloudActions> self(this);
    QPointer<VexaMacProgressHud> hudRef(hud);
    const auto &cache = PXUserInfoCloudCache::current();
    // Ends the busy state once: by the reply, or by Cancel (whose request
    // then never completes).
    auto ended = std::make_shared<bool>(false);
    // The flag is shared because finish is copied into both the reply and the Cancel callback; a
    // plain bool would give each its own. If Cancel comes first, a late reply of "200" finds it
    // true and returns without touching the panel.
    auto finish = [self, hudRef, ended](const std::function<void(PXUserInfoView *)> &show) {
        if (*ended)
            return;
        *ended = true;
        if (self && self->m_panel) {
            self->m_panel->hideListLoading();
            self->m_panel->enableUpdate(true);
            show(self->m_panel);
        }
        // Handled apart from the panel, since the panel or the HUD may be gone while the other
        // still exists.
        if (hudRef) {
            hudRef->hide();
            hudRef->deleteLater();
        }
    };
    // Only "200" fills the panel. Any other state becomes a failure text made from the cache's
    // last outcome, or from a default outcome when that hook is missing, together with the state.
    auto done = [finish](const QString &state) {
        finish([state](PXUserInfoView *panel) {
            if (state == QLatin1String("200")) {
                panel->initData();
                return;
            }
            const auto &c = PXUserInfoCloudCache::current();
            panel->listFailed(PXUserInfoView::listFailureText(
                c.lastListOutcome ? c.lastListOutcome() : PXCloudCacheManager::ListOutcome{}, state));
        });
    };
    // The request is cancelled before the busy state ends, and the panel then shows the text for a
    // cancelled list rather than a failure.
    m_panel->showListLoading([finish] {
        const auto &c = PXUserInfoCloudCache::current();
        if (c.cancelProjectList)
            c.cancelProjectList();
        finish([](PXUserInfoView *panel) { panel->listFailed(PXUserInfoView::listCancelledText()); });
    });
    // Without a request hook no reply would ever come, so a "500" is reported directly and ends
    // the busy state by the usual route.
    if (cache.requestProjectGzipInfo)
        cache.requestProjectGzipInfo(done);
    else
        done(QStringLiteral("500"));
}

// Shared start of a preview from the cloud list and from the trash: the old map is cleared before
// the loading state appears. The first argument of showLoading is false here and true in the two
// fail callbacks.
void PXMainCloudActions::previewWillChange(const PXMapModelPtr &map, const QString &tag, const QString &titleKey,
                                           const QString &titleFallback)
{
    if (m_window.setPreviewMode)
        m_window.setPreviewMode(true);
    if (m_window.clearMap)
        m_window.clearMap();
    if (m_window.showLoading)
        m_window.showLoading(false, tag);
    // With the fallback "Cloud" and a map named Plan the title is "Cloud-Plan"; a null map gives
    // "Cloud-". Passing both texts to one arg() call keeps a "%1" inside a map's name from being
    // replaced.
    if (m_window.setTitle)
        m_window.setTitle(QStringLiteral("%1-%2").arg(trCloudActions(titleKey, QStringLiteral("PXLocalize1_6"), titleFallback),
                                                      map ? map->name() : QString()));
}

PXUserInfoViewDelegate PXMainCloudActions::makeDelegate()
{
    // The panel keeps these functions and may outlive this object. They look up the hooks in
    // m_window when an event arrives, not when the delegate is made.
    QPointer<PXMainCloudActions> self(this);
    PXUserInfoViewDelegate d;
    d.willChangeSelectedFile = [self](PXUserInfoView *, const PXMapModelPtr &map) {
        if (self)
            self->previewWillChange(map, QStringLiteral("willChangeSelectedFile"), QStringLiteral("plexora.cloud tab"), QStringLiteral("Cloud"));
    };
    // One function serves both lists: maps from the cloud and from the trash are opened read-only
    // alike.
    auto load = [self](PXUserInfoView *, const PXMapModelPtr &map) {
        if (self && self->m_window.loadReadOnly)
            self->m_window.loadReadOnly(map);
    };
    d.didChangeSelectedFile = load;
    d.failChangeSelectedFile = [self](PXUserInfoView *, const PXMapModelPtr &) {
        if (self && self->m_window.showLoading)
            self->m_window.showLoading(true, QStringLiteral("failChangeSelectedFile"));
    };
    d.willChangeRecycleSelectedFile = [self](PXUserInfoView *, const PXMapModelPtr &map) {
        if (self)
            self->previewWillChange(map, QStringLiteral("willChangeRecycleSelectedFile"),
                                    QStringLiteral("plexora.cloud recycle container"), QStringLiteral("Cloud trash"));
    };
    d.didChangeRecycleSelectedFile = load;
    d.failChangeRecycleSelectedFile = [self](PXUserInfoView *, const PXMapModelPtr &) {
        if (self && self->m_window.showLoading)
            self->m_window.showLoading(true, QStringLiteral("failChangeRecycleSelectedFile"));
    };
    // The window receives a new model built from the panel's project, not the panel's own object.
    d.openProject = [self](PXUserInfoView *, const std::shared_ptr<PXWorkSpaceModel> &project) {
        if (self && self->m_window.reloadProject && project)
            self->m_window.reloadProject(PXWorkSpaceModel::initWithModel(*project));
    };
    d.currentProjectSaveNode = [self](PXUserInfoView *, const PXMapModelPtr &map) {
        if (!self || !map || !self->m_window.project)
            return;
        const PXWorkSpaceModelPtr project = self->m_window.project();
        if (!project)
            return;
        // A copy with new identifiers: saving the same cloud map twice
        // gives two maps.
        PXMapModelPtr copy = PXMapSqliteModel::modelWithModel(map);
        if (self->m_window.saveIntoProject)
            self->m_window.saveIntoProject(copy, project);
        // Follows the saving, so that the reloaded project already contains the copy.
        if (self->m_window.reloadProject)
            self->m_window.reloadProject(project);
    };
    d.reloadData = [self](PXUserInfoView *panel, const QString &) {
        if (self)
            self->loadCloudListData(panel ? panel->openID() : QString());
    };
    d.logInAtUserInfoView = [self](PXUserInfoView *) {
        if (!self)
            return;
        QPointer<PXMainCloudActions> weak = self;
        // Both ways open the login window. Offline, the gate does it and loads the cloud list
        // after the sign-in; online, the first function opens it and switches to the cloud tab,
        // with nothing left pending.
        self->signInGate([weak] { if (weak) { weak->showLogWC(); if (weak->m_window.showCloudTab) weak->m_window.showCloudTab(); } },
                         [weak] { if (weak) weak->showCloudListView(); }, false, false);
    };
    d.signInAtUserInfoView = [self](PXUserInfoView *) {
        if (!self)
            return;
        QPointer<PXMainCloudActions> weak = self;
        // Same course as the login callback, except that the fourth argument is true and makes the
        // gate open the register window.
        self->signInGate([weak] { if (weak) { weak->showRegWC(); if (weak->m_window.showCloudTab) weak->m_window.showCloudTab(); } },
                         [weak] { if (weak) weak->showCloudListView(); }, true, false);
    };
    d.beginDownloadFile = [self](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &) {
        if (self)
            self->beginIndicator(trCloudActions(QStringLiteral("Downloading_data"), QStringLiteral("PXLocalize")));
    };
    d.cancelDownliadFile = [self](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &) {
        if (self)
            self->closeIndicatorAlert();
    };
    d.endDownliadFile = [self](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &) {
        if (self)
            self->endIndicator(trCloudActions(QStringLiteral("Download Completed"), QStringLiteral("PXLocalize")), {}, true);
    };
    // A failed download closes its sheet by itself after the delay, just like a completed one; a
    // failed deletion below stays open.
    d.failDownliadFile = [self](PXUserInfoView *, const std::shared_ptr<PXTreeNode> &) {
        if (self)
            self->endIndicator(trCloudActions(QStringLiteral("Download Failed"), QStringLiteral("PXLocalize")), {}, true);
    };
    d.beginDeleteFile = [self](PXUserInfoView *, const PXUserInfoViewDelegate::DeleteTarget &, bool inTrash) {
        if (self)
            self->beginIndicator(inTrash ? trCloudActions(QStringLiteral("Deleting, please wait..."), QStringLiteral("PXLocalize1_6"),
                                             QStringLiteral("Deleting, please wait..."))
                                         : trCloudActions(QStringLiteral("quillcase.hold on"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Please wait...")));
    };
    d.endDeleteFile = [self](PXUserInfoView *, const PXUserInfoViewDelegate::DeleteTarget &, bool inTrash) {
        if (self)
            self->endIndicator(inTrash ? trCloudActions(QStringLiteral("plexra.delete successfuly"), QStringLiteral("PXLocalize1_6"),
                                           QStringLiteral("Successfully deleted"))
                                       : trCloudActions(QStringLiteral("Success"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Success")),
                               {}, true);
    };
    d.failDeleteFile = [self](PXUserInfoView *, const PXUserInfoViewDelegate::DeleteTarget &, const QString &state, bool) {
        if (!self)
            return;
        QString informative;
        // The state decides the explanation: "205" tells the user that the login has expired,
        // "207" gives the bare word, and anything else, such as "500", gets the text for a network
        // failure.
        if (state == QLatin1String("204") || state == QLatin1String("205") || state == QLatin1String("206"))
            informative = trCloudActions(QStringLiteral("plexora.login expired"), QStringLiteral("PXLocalize1_5"),
                            QStringLiteral("Login has expired, please log in again!"));
        else if (state == QLatin1String("207"))
            informative = QStringLiteral("error");
        else
            informative = AccountLook::networkFailureText();
        // The last argument is false, so the sheet stays until the user presses OK and the reason
        // can be read.
        self->endIndicator(trCloudActions(QStringLiteral("plexora.delete failed"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Failed to delete")),
                           informative, false);
    };
    d.openiCloudForUserInfoView = [self](PXUserInfoView *) {
        if (!self)
            return;
        if (self->m_window.iCloudDownload)
            self->m_window.iCloudDownload();
        else
            self->iCloudDownload();
    };
    return d;
}

QWidget *PXMainCloudActions::mainWindow() const
{
    // The hook is asked at each call, so sheets follow a main window that changes; sheetWindow
    // serves when the hook is missing or returns null.
    QWidget *w = m_window.mainWindow ? m_window.mainWindow() : nullptr;
    return w ? w : m_window.sheetWindow;
}

// The alert belongs to the owner, or to this object when none is given. It is not deleted here
// when the sheet ends; beginIndicator() does that in its closed callback.
Alert *PXMainCloudActions::showProgressSheet(const QString &message, QObject *owner, std::function<void(qint64)> closed)
{
    auto *alert = new Alert(owner ? owner : this);
    alert->setMessageText(message);
    // The button is added even though there is nothing to confirm yet: ProgressSheetGuard looks at
    // the first button to tell whether the sheet may be closed.
    alert->addButtonWithTitle(trCloudActions(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->showSpinner();
    m_presenter(alert, mainWindow(), std::move(closed));
    return alert;
}

// Turns a running sheet into its outcome without opening a second one. The layout comes last so
// that it works with both new texts.
void PXMainCloudActions::endProgressSheet(Alert *alert, const QString &message, const QString &informative)
{
    if (!alert)
        return;
    alert->stopSpinner();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->layout();
}

void PXMainCloudActions::dismissSheet(Alert *alert)
{
    if (!alert)
        return;
    // Has to be set before reject(), or the guard could still hold back the closing while the OK
    // button is hidden.
    alert->setProperty(kDismissing, true);
    if (QDialog *sheet = alert->sheet())
        sheet->reject();
}

void PXMainCloudActions::showMessageAlert(const QString &message)
{
    auto *alert = new Alert(this);
    alert->setMessageText(message);
    alert->addButtonWithTitle(trCloudActions(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->layout();
    QPointer<Alert> ref(alert);
    // The alert is deleted when its sheet ends. The QPointer covers the case that it has already
    // gone with its parent, this object.
    m_presenter(alert, mainWindow(), [ref](qint64) {
        if (ref)
            ref->deleteLater();
    });
}

void PXMainCloudActions::beginIndicator(const QString &message)
{
    QPointer<PXMainCloudActions> self(this);
    // The callback has to know its alert, but that exists only once showProgressSheet() returns.
    // The shared holder is captured empty and filled afterwards.
    auto ref = std::make_shared<QPointer<Alert>>();
    Alert *alert = showProgressSheet(message, this, [self, ref](qint64) {
        // Whatever ended it, the sheet is gone.
        if (self && self->m_indicatorAlert == *ref)
            self->m_indicatorAlert = nullptr;
        if (*ref)
            (*ref)->deleteLater();
    });
    *ref = alert;
    m_indicatorAlert = alert;
}

// Shows the outcome in the running sheet. With closes set it goes away after m_closingDelayMs;
// without it, it waits for the user.
void PXMainCloudActions::endIndicator(const QString &message, const QString &informative, bool closes)
{
    Alert *alert = m_indicatorAlert;
    if (!alert)
        return;
    endProgressSheet(alert, message, informative);
    if (closes) {
        QPointer<PXMainCloudActions> self(this);
        // This object is the timer's context, so the call is dropped if the object is destroyed
        // during the delay.
        QTimer::singleShot(m_closingDelayMs, this, [self] {
            if (self)
                self->closeIndicatorAlert();
        });
    }
}

void PXMainCloudActions::closeIndicatorAlert()
{
    Alert *alert = m_indicatorAlert;
    if (!alert)
        return;
    // Cleared before the dismissal, so code that runs while the sheet closes no longer sees it as
    // current.
    m_indicatorAlert = nullptr;
    // Dismissing the sheet leads to the closed callback, which deletes the alert. Without a sheet
    // there is no such callback, so the alert is deleted here.
    if (alert->sheet())
        dismissSheet(alert);
    else
        alert->deleteLater();
}

PXUserInfoView *PXMainCloudActions::userInfoView() const
{
    return m_panel;
}
