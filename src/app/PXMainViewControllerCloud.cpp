#include "app/PXMainViewControllerCloud.h"

#include "app/PXMainViewController.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"

#include <QLayout>
#include <QVBoxLayout>

PXMainCloudActions *cloudActionsOf(PXMainViewController *c)
{
    if (!c)
        return nullptr;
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
    w.selectedRightTab = [self]() -> qint64 { return self ? self->segmentControl->selectedIndex() : -1; };
    w.showCloudTab = [self] {
        if (!self)
            return;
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
    w.loadReadOnly = [self](const PXMapModelPtr &map) {
        if (self && self->mapView())
            self->mapView()->loadMapModel(map, 1);
    };
    w.project = [self]() -> PXWorkSpaceModelPtr { return self ? self->spaceModel() : nullptr; };
    w.reloadProject = [self](const PXWorkSpaceModelPtr &project) {
        if (self && self->reloadProjectBlock)
            self->reloadProjectBlock(project);
    };
    auto *actions = new PXMainCloudActions(w, panel, c);
    actions->setObjectName(QStringLiteral("cloudActions"));
    return actions;
}
