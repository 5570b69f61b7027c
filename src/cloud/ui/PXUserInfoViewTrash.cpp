// The cloud panel's trash: moving cloud projects, folders and maps to the
// cloud trash, the trash pane with its list (preview, restore, delete for
// good), and its opening and collapsing.
#include "cloud/ui/PXUserInfoView.h"

#include "cloud/PXRecycleManager.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/PXCloudTrashPane.h"
#include "common/widgets/Alert.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSplitter>
#include <QTreeView>
#include <QVariantAnimation>

#include <variant>

namespace {

QString trUserTrash(const QString &key, const QString &table, const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

// Builds the two-button warning used before moving, restoring or deleting. The confirming button
// is added first and Cancel second, and the callers below go on only for answer 1000. The alert is
// created without a parent, so whoever shows it must also see to its release, as
// projectDeleteAction does in its answer handler.
Alert *confirmation(const QString &message, const QString &informative = {})
{
    auto *alert = new Alert();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(trUserTrash(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(trUserTrash(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Warning);
    return alert;
}

QString moveToTrashText()
{
    return trUserTrash(QStringLiteral("plexora.move to cloud recycle container"), QStringLiteral("PXLocalize1_6"),
             QStringLiteral("Are you sure you want to move it to trash? You can view and recover it from the cloud trash."));
}

// What a trash row stands for: the identifier and whether it is a project.
std::pair<QString, bool> trashTarget(const std::shared_ptr<PXTreeNode> &item)
{
    // A null item gives an empty identifier and false. Callers need no null check of their own:
    // they test the identifier and stop when it is empty.
    if (!item)
        return {};
    // The flag depends on the node's type alone, so a project without its model still reports
    // true, but with an empty identifier. Other types are looked up through nodeModel().
    if (item->type() == PXTreeNode::Project)
        return {item->spaceModel() ? item->spaceModel()->identifier() : QString(), true};
    return {item->nodeModel() ? item->nodeModel()->identifier() : QString(), false};
}

} // namespace

// Wires the trash pane to this panel and puts it in its collapsed state. wasteListHide, the arrow
// image and the height limits describe that state together, so a change to one of them has to be
// matched in showWasteBasketList and hideWasteBasketList.
void PXUserInfoView::configLocalWasteView()
{
    wasteSplitBackView->headerAction = [this] { deleteListPopUp(); };
    wasteSplitBackView->restoreBlock = [this](const std::shared_ptr<PXTreeNode> &item) { restoreWasteItem(item); };
    wasteSplitBackView->selectionBlock = [this] { wasteListSelected(); };
    wasteSplitBackView->setArrowImage(QStringLiteral("wasteList_open"));
    wasteListHide = true;
    // The list's own menu, shown for top-level rows.
    auto *menu = new QMenu(wasteListView);
    QPointer<PXUserInfoView> self(this);
    connect(menu->addAction(trUserTrash(QStringLiteral("common.Delete"), QStringLiteral("PXLocalize"))), &QAction::triggered, this,
            [self] {
                if (self)
                    self->wasteDeleteAction();
            });
    wasteListView->setViewMenu(menu);
    // Collapsed: the header bar alone, at the bottom whatever the panel's height.
    wasteSplitBackView->setMinimumHeight(PXCloudTrashPane::kBarHeight);
    // Equal minimum and maximum pin the pane to the bar, so the splitter handle cannot drag it
    // open. showWasteBasketList lifts the maximum before it opens the pane.
    wasteSplitBackView->setMaximumHeight(PXCloudTrashPane::kBarHeight);
    // A splitter shares out a change of height among its panes, so its resize and show events are
    // watched here and the collapsed split is set again in eventFilter.
    splitView->installEventFilter(this);
}

// Keeps the collapsed pane at bar height by giving the rest of the splitter to the upper part. It
// acts only while wasteListHide is true, so an open pane keeps the height the user dragged it to.
// The event is passed on to the base class and not swallowed, so the splitter still handles it.
bool PXUserInfoView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == splitView && wasteListHide && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        const QList<int> sizes = splitView->sizes();
        // value() returns 0 for a missing entry, so with fewer than two panes this is still
        // defined. The check on total below then keeps the upper size above zero, and the check on
        // the second size avoids setting a split that is already right.
        const int total = sizes.value(0) + sizes.value(1);
        if (sizes.value(1) != PXCloudTrashPane::kBarHeight && total > PXCloudTrashPane::kBarHeight)
            splitView->setSizes({total - PXCloudTrashPane::kBarHeight, PXCloudTrashPane::kBarHeight});
    }
    return QWidget::eventFilter(watched, event);
}

// Toggles the pane from its header. Opening asks the cloud for the list first, so the pane slides
// open while the spinner runs; closing loads nothing. wasteListHide changes when an animation
// ends, so during the slide the pane still counts as being in its previous state.
void PXUserInfoView::deleteListPopUp()
{
    if (wasteListHide) {
        loadWasteData();
        showWasteBasketList();
    } else {
        hideWasteBasketList();
    }
}

// Fetches the trash list and rebuilds the pane's rows from it. The move, restore and delete
// handlers call it again after a "200", so the pane follows the cloud and is not edited row by
// row.
void PXUserInfoView::loadWasteData()
{
    // A spinner over the pane, raised 100 points.
    auto *hud = new VexaMacProgressHud(wasteSplitBackView);
    hud->setMode(0);
    hud->showProgressHudInView(wasteSplitBackView);
    hud->move(hud->x(), hud->y() - 100);
    QPointer<VexaMacProgressHud> hudRef(hud);
    QPointer<PXUserInfoView> self(this);
    PXRecycleManager *trash = PXRecycleManager::sharedPXRecycleManager();
    trash->dataFileRecycleGzipListWithCompletion([self, hudRef, trash](const std::optional<QJsonObject> &lists, const QString &state) {
        if (self) {
            QList<std::shared_ptr<PXTreeNode>> items;
            // The rows come from the manager's cloudWasteList(); the lists argument only shows
            // that an answer arrived. With an empty state, no lists or an empty trash, items stays
            // empty and the pane is cleared below.
            if (!state.isEmpty() && lists && !trash->cloudWasteList().isEmpty()) {
                for (const PXWasteItem &entry : trash->cloudWasteList()) {
                    if (const auto *project = std::get_if<std::shared_ptr<PXWorkSpaceModel>>(&entry)) {
                        // An entry holds either a project or a map model. A null pointer in either
                        // is skipped, so no row without a model is built, and the remaining
                        // entries keep the manager's order.
                        if (*project)
                            items.append(PXTreeNode::initWithSpaceModel(*project));
                    } else if (const auto *file = std::get_if<PXMapModelPtr>(&entry); file && *file) {
                        items.append(PXTreeNode::initWithFileModel(*file));
                    }
                }
            }
            self->wasteTreeNodes = items;
            self->wasteSplitBackView->reload(items);
        }
        // The spinner is checked apart from the panel, since either may be gone when the answer
        // comes. It is taken down on failure as well as on success.
        if (hudRef) {
            hudRef->hide();
            hudRef->deleteLater();
        }
    });
}

// Slides the split so that the lower pane ends at paneHeight, then calls done. The total is read
// once at the start and kept: going from 400/100 to a pane of 300, the step at 200 sets 300/200.
// done may be empty.
void PXUserInfoView::animateWastePane(int paneHeight, std::function<void()> done)
{
    const QList<int> start = splitView->sizes();
    const int total = start.value(0) + start.value(1);
    const int from = start.value(1);
    // Clamps the goal to what the splitter has. With sizes 400/100 and a request for 700, the pane
    // gets 500 and the upper part 0, not a negative size.
    const int to = qBound(0, paneHeight, total);
    auto apply = [this, total](int pane) { splitView->setSizes({total - pane, pane}); };
    // Without a duration, or while the panel is hidden, the final split is set at once and done
    // runs before this method returns. Callers must therefore have their state ready before the
    // call.
    if (m_animationMs <= 0 || !isVisible()) {
        apply(to);
        if (done)
            done();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(m_animationMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant &v) { apply(v.toInt()); });
    // The end value is applied once more before done, so the callback finds the final split in
    // place. With this as context object, neither connection fires after the panel is destroyed.
    connect(animation, &QVariantAnimation::finished, this, [apply, to, done] {
        apply(to);
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void PXUserInfoView::showWasteBasketList()
{
    // Open: the height it had when last open, or half the panel at first.
    qint64 height = leftSplitHeight;
    // Zero means that no height has been stored yet. A panel 600 high then opens its trash at 300,
    // and that value is stored for the minimum set after the animation.
    if (height == 0) {
        height = qint64(this->height() / 2);
        leftSplitHeight = height;
    }
    // The maximum must go before the animation starts, since the splitter honours it and would
    // hold the pane at bar height.
    wasteSplitBackView->setMaximumHeight(QWIDGETSIZE_MAX);
    wasteSplitBackView->show();
    wasteSplitBackView->listView()->show();
    QPointer<PXUserInfoView> self(this);
    // The minimum is raised only when the slide is over; set earlier, it would make the pane jump
    // past the small heights. It does not exceed the stored height: 300 gives 150, while 90 gives
    // 90.
    animateWastePane(int(height), [self] {
        if (!self)
            return;
        self->wasteListHide = false;
        self->wasteSplitBackView->setArrowImage(QStringLiteral("wasteList_close"));
        // Open, the pane keeps at least 150 points.
        self->wasteSplitBackView->setMinimumHeight(qMin(150, int(self->leftSplitHeight)));
        self->wasteSplitBackView->fitListHeight();
    });
}

void PXUserInfoView::hideWasteBasketList()
{
    // Read before anything shrinks, as this is the height the next opening returns to.
    leftSplitHeight = wasteSplitBackView->height();
    // The minimum is lowered first so the slide can pass below the open pane's limit. The maximum
    // follows at the end, because setting it now would snap the pane shut without a slide.
    wasteSplitBackView->setMinimumHeight(PXCloudTrashPane::kBarHeight);
    QPointer<PXUserInfoView> self(this);
    animateWastePane(PXCloudTrashPane::kBarHeight, [self] {
        if (!self)
            return;
        self->wasteListHide = true;
        self->wasteSplitBackView->setArrowImage(QStringLiteral("wasteList_open"));
        self->wasteSplitBackView->setMaximumHeight(PXCloudTrashPane::kBarHeight);
        self->wasteSplitBackView->fitListHeight();
    });
}

// Moves a project to the cloud trash after confirmation. The delegate hears beginDeleteFile before
// the request, then either reloadData and endDeleteFile on "200", or failDeleteFile with the
// state. The final false marks a move to the trash; wasteDeleteItemAction passes true for deleting
// for good.
void PXUserInfoView::projectDeleteAction(const std::shared_ptr<PXWorkSpaceModel> &project)
{
    if (!project)
        return;
    Alert *alert = confirmation(moveToTrashText());
    QPointer<PXUserInfoView> self(this);
    QPointer<Alert> ref(alert);
    // The alert is released before the answer is looked at, so it also goes after Cancel or when
    // the panel has been destroyed meanwhile.
    showSheet(alert, [self, ref, project](qint64 answer) {
        if (ref)
            ref->deleteLater();
        if (!self || answer != 1000)
            return;
        const PXUserInfoViewDelegate::DeleteTarget target = project;
        if (self->m_delegate.beginDeleteFile)
            self->m_delegate.beginDeleteFile(self, target, false);
        PXRecycleManager::sharedPXRecycleManager()->moveDataToRecycle(
            project->identifier(), true, [self, target](const QString &state) {
                if (!self)
                    return;
                if (state == QLatin1String("200")) {
                    self->loadWasteData();
                    if (self->m_delegate.reloadData)
                        self->m_delegate.reloadData(self, QStringLiteral("projectDeleteAction"));
                    if (self->m_delegate.endDeleteFile)
                        self->m_delegate.endDeleteFile(self, target, false);
                } else if (self->m_delegate.failDeleteFile) {
                    self->m_delegate.failDeleteFile(self, target, state, false);
                }
            });
    });
}

void PXUserInfoView::deleteItemAction()
{
    // A negative index means no row was right-clicked. The item is fetched before the alert opens
    // and held by the callback, so a later change of the index does not change what gets moved.
    const PXTreeNodePtr item = m_rightSelectedIndex >= 0 ? itemAtRow(m_rightSelectedIndex) : nullptr;
    if (!item)
        return;
    QPointer<PXUserInfoView> self(this);
    showRowAlert(confirmation(moveToTrashText()), fileListView, indexOfItem(item), [self, item](qint64 answer) {
        if (!self || answer != 1000)
            return;
        const PXUserInfoViewDelegate::DeleteTarget target = item;
        if (self->m_delegate.beginDeleteFile)
            self->m_delegate.beginDeleteFile(self, target, false);
        const QString identifier = item->nodeModel() ? item->nodeModel()->identifier() : QString();
        PXRecycleManager::sharedPXRecycleManager()->moveDataToRecycle(identifier, false, [self, target](const QString &state) {
            if (!self)
                return;
            if (state == QLatin1String("200")) {
                self->loadWasteData();
                if (self->m_delegate.reloadData)
                    self->m_delegate.reloadData(self, QStringLiteral("deleteItemAction"));
                if (self->m_delegate.endDeleteFile)
                    self->m_delegate.endDeleteFile(self, target, false);
            } else if (self->m_delegate.failDeleteFile) {
                self->m_delegate.failDeleteFile(self, target, state, false);
            }
        });
    });
}

// Reacts to a new selection in the trash list; maps are fetched for preview, while other rows stop
// after the index is set. The delegate gets willChangeRecycleSelectedFile before the fetch and the
// did or fail call after it.
void PXUserInfoView::wasteListSelected()
{
    const int row = wasteListView->selectedRow();
    if (row < 0)
        return;
    // wasteDeleteItemAction reads the right-selected index, so a plain selection makes this row
    // its target too.
    wasteListView->setRightSelectedIndex(row);
    const PXTreeNodePtr item = wasteSplitBackView->itemAtRow(row);
    if (!item || item->type() != PXTreeNode::Map || !item->nodeModel())
        return;
    selectedMapModel = item->nodeModel();
    if (m_delegate.willChangeRecycleSelectedFile)
        m_delegate.willChangeRecycleSelectedFile(this, selectedMapModel);
    QPointer<PXUserInfoView> self(this);
    PXRecycleManager::sharedPXRecycleManager()->getCacheMap(selectedMapModel, [self](const PXMapModelPtr &map, const QString &state) {
        // Drops late answers. If map A is selected and then B, selectedMapModel is already B when
        // A's answer arrives, the identifiers differ, and A's preview does not replace B's. An
        // answer without a map is dropped as well, without an error message.
        if (!self || !map || !self->selectedMapModel || map->identifier() != self->selectedMapModel->identifier())
            return;
        if (state == QLatin1String("200")) {
            if (self->m_delegate.didChangeRecycleSelectedFile)
                self->m_delegate.didChangeRecycleSelectedFile(self, map);
            return;
        }
        AccountLook::showError(AccountLook::networkFailureText());
        if (self->m_delegate.failChangeRecycleSelectedFile)
            self->m_delegate.failChangeRecycleSelectedFile(self, map);
    });
}

void PXUserInfoView::restoreWasteItem(const std::shared_ptr<PXTreeNode> &item)
{
    const auto [identifier, isProject] = trashTarget(item);
    // The row is needed to attach the alert to it, so an item no longer in the list is not
    // restored.
    const int row = wasteSplitBackView->rowOfItem(item);
    if (identifier.isEmpty() || row < 0)
        return;
    QPointer<PXUserInfoView> self(this);
    // Plain copies, because a lambda cannot capture structured bindings before C++20.
    const QString id = identifier;
    const bool project = isProject;
    showRowAlert(confirmation(trUserTrash(QStringLiteral("plexora.confirm to restore this file"), QStringLiteral("PXLocalize1_6"),
                                QStringLiteral("Are you sure you want to restore this file?"))),
                 wasteListView, wasteListView->indexOfRow(row), [self, id, project](qint64 answer) {
                     if (!self || answer != 1000)
                         return;
                     PXRecycleManager::sharedPXRecycleManager()->restoreDataFromRecycle(id, project, [self, id, project](const QString &state) {
                         // A failed restore changes nothing and shows nothing.
                         if (!self || state != QLatin1String("200"))
                             return;
                         // Set before reloadData, so the restored project's identifier is already
                         // in place when the delegate reloads.
                         if (project)
                             self->setOpenID(id);
                         self->loadWasteData();
                         if (self->m_delegate.reloadData)
                             self->m_delegate.reloadData(self, QStringLiteral("restoreWasteItem"));
                     });
                 });
}

// Deletes the right-selected trash entry for good, after a warning with an additional note. It
// follows the same begin, end and fail sequence as the moves to the trash, but with true as the
// last argument and without reloadData.
void PXUserInfoView::wasteDeleteItemAction()
{
    const int row = wasteListView->rightSelectedIndex();
    const PXTreeNodePtr item = row >= 0 ? wasteSplitBackView->itemAtRow(row) : nullptr;
    // No selected row, a row without an item and an item without its model all end up here as an
    // empty identifier, so one check covers the three.
    const auto [identifier, isProject] = trashTarget(item);
    if (identifier.isEmpty())
        return;
    QPointer<PXUserInfoView> self(this);
    const QString id = identifier;
    const bool project = isProject;
    showRowAlert(confirmation(trUserTrash(QStringLiteral("KW_SureDelete"), QStringLiteral("PXLocalize")),
                              trUserTrash(QStringLiteral("DeleteNote"), QStringLiteral("PXLocalize"))),
                 wasteListView, wasteListView->indexOfRow(row), [self, item, id, project](qint64 answer) {
                     if (!self || answer != 1000)
                         return;
                     const PXUserInfoViewDelegate::DeleteTarget target = item;
                     if (self->m_delegate.beginDeleteFile)
                         self->m_delegate.beginDeleteFile(self, target, true);
                     PXRecycleManager::sharedPXRecycleManager()->deleteDataFromRecycle(id, project, [self, target](const QString &state) {
                         if (!self)
                             return;
                         if (state == QLatin1String("200")) {
                             // The cloud project list stays as it is.
                             self->loadWasteData();
                             if (self->m_delegate.endDeleteFile)
                                 self->m_delegate.endDeleteFile(self, target, true);
                         } else if (self->m_delegate.failDeleteFile) {
                             self->m_delegate.failDeleteFile(self, target, state, true);
                         }
                     });
                 });
}
