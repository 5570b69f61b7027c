/*
 * Joins a project window to its cloud actions through callbacks, so that the cloud side can drive
 * the window's panes, title and canvas. The actions object is built on demand and found again
 * among the window's children, which makes the window itself the cache. Upload progress and the
 * file commands' uploads are routed in by connectCloud(), and the window's own cloud commands go
 * through the same object. The callbacks hold guarded pointers, because they may run after the
 * window has been destroyed.
 */
#include "app/PXMainViewControllerCloud.h"

#include "app/PXMainViewController.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "projects/PXMainControllerEvent.h"
#include "store/PXStoreSupport.h"

#include <QApplication>
#include <QLayout>
#include <QVBoxLayout>

namespace {

// Accepts the controller itself as well as a window holding one at any depth, since findChild()
// searches recursively by default.
bool isProjectWindow(QWidget *window)
{
    return window && (dynamic_cast<PXMainViewController *>(window) || window->findChild<PXMainViewController *>());
}

} // namespace

PXMainCloudActions *cloudActionsOf(PXMainViewController *c)
{
    if (!c)
        return nullptr;
    // This finds only a direct child with exactly this name; if the name set below differed, each
    // call would build another panel.
    if (auto *existing = c->findChild<PXMainCloudActions *>(QStringLiteral("cloudActions"), Qt::FindDirectChildrenOnly))
        return existing;

    auto *panel = new PXUserInfoView(c->userInfoView);
    QLayout *box = c->userInfoView->layout();
    if (!box) {
        box = new QVBoxLayout(c->userInfoView);
        box->setContentsMargins(0, 0, 0, 0);
    }
    box->addWidget(panel);

    PXMainCloudActions::CloudWindow w;
    QPointer<PXMainViewController> self(c);
    w.sheetWindow = c;
    // The application's main window: the active project window.
    w.mainWindow = [self]() -> QWidget * {
        // The active window is null while another application has the focus, and it may be a
        // dialog; this window then stands in.
        QWidget *active = QApplication::activeWindow();
        if (isProjectWindow(active))
            return active;
        return self.data();
    };
    w.refreshData = [self] {
        if (self && self->refreshDataBlock)
            self->refreshDataBlock();
    };
    w.selectedRightTab = [self]() -> qint64 { return self ? self->segmentControl->selectedIndex() : -1; };
    w.showCloudTab = [self] {
        if (!self)
            return;
        // Selecting the tab does not replace switching the views: the other back views are hidden
        // one by one, and hideRightMenuAction() later reads those flags.
        self->segmentControl->setSelectedIndex(3);
        self->showRightListView();
        self->rightToolBackView->hide();
        self->rightMenuBackview->hide();
        self->skinListBackView->hide();
        self->searchBackView->hide();
        self->userInfoView->show();
    };
    w.setPreviewMode = [self](bool on) {
        if (self)
            self->setPreviewMode(on);
    };
    w.setTitle = [self](const QString &title) {
        if (self && self->titleLabel)
            self->titleLabel->setText(title);
    };
    w.clearMap = [self] {
        if (self && self->mapView())
            self->mapView()->clearMap();
    };
    w.showLoading = [self](bool hide, const QString &) {
        if (self && self->mapView())
            self->mapView()->showLoading(hide);
    };
    w.loadReadOnly = [self](const PXMapModelPtr &map) {
        if (self && self->mapView())
            self->mapView()->loadMapModel(map, 1);
    };
    // The project is read at each call, not captured, so a later change of the window's project is
    // seen.
    w.project = [self]() -> PXWorkSpaceModelPtr { return self ? self->spaceModel() : nullptr; };
    w.reloadProject = [self](const PXWorkSpaceModelPtr &project) {
        if (self && self->reloadProjectBlock)
            self->reloadProjectBlock(project);
    };
    auto *actions = new PXMainCloudActions(w, panel, c);
    actions->setObjectName(QStringLiteral("cloudActions"));
    return actions;
}

void connectCloud(PXMainViewController *c)
{
    QPointer<PXMainViewController> self(c);
    // With the window as context, the connection ends when it is destroyed. A second call for the
    // same window would deliver each value twice.
    QObject::connect(PXServiceSessionUtil::defaultUtil(), &PXServiceSessionUtil::progressValueChanged, c,
                     [self](double value, double) {
                         if (self)
                             self->observeProgressValue(value);
                     });
    c->mainEvent()->setUploadHandler([self](PXMainControllerEvent *event, const std::shared_ptr<PXTreeNode> &target) {
        if (!self || !event)
            return;
        QPointer<PXMainControllerEvent> ev(event);
        PXMainCloudActions::UploadSheetSlot slot;
        slot.owner = event;
        // The alert stays with the file-command controller; the upload reads and replaces it
        // through these two functions, which do nothing once that controller is gone.
        slot.get = [ev]() -> Alert * { return ev ? ev->indicatorAlert() : nullptr; };
        slot.set = [ev](Alert *alert) {
            if (ev)
                ev->setIndicatorAlert(alert);
        };
        cloudActionsOf(self)->uploadFile(target, self->spaceModel(), slot);
    });
}

void PXMainViewController::uploadProject()
{
    QPointer<PXMainViewController> self(this);
    // The file upload is passed as a callback, leaving it to the cloud actions whether and when it
    // runs.
    cloudActionsOf(this)->uploadProject([self] {
        if (self)
            self->mainEvent()->uploadFile();
    });
}

void PXMainViewController::iCloudUploadAction()
{
    cloudActionsOf(this)->iCloudUploadAction();
}

void PXMainViewController::iCloudDownloadAction()
{
    // A download is stored as a new project.
    if (PXStore::refuseEdit())
        return;
    cloudActionsOf(this)->iCloudDownloadAction();
}
