// The local trash list: loading the recycle bin in the background, restoring
// entries to where they came from and deleting them for good.

#include "projects/PXMainControllerEvent.h"

#include "common/widgets/Alert.h"
#include "common/widgets/VUAlertPopover.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXProjectWindow.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QPointer>

#include <variant>

namespace {

QString trTrash(const QString &key, const QString &table, const QString &defaultText = {})
{
    return PXWidgetResources::localizedString(key, table, defaultText);
}

// A function-local static, so one list serves every controller in the process. It holds plain
// pointers: a controller has to be taken out through registerLive before it is destroyed, or
// returnBackForDeleteMapNode would walk onto a dead one.
QList<PXMainControllerEvent *> &liveEvents()
{
    static QList<PXMainControllerEvent *> list;
    return list;
}

// The confirming button is added first because both callers take Alert::kFirstButtonReturn as a
// yes; swapping the two addButtonWithTitle calls would turn Cancel into consent. The alert has no
// parent, so a caller that ends up not showing it has to delete it.
Alert *confirmation(const QString &message, const QString &informative = {})
{
    auto *alert = new Alert();
    alert->addButtonWithTitle(trTrash(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->addButtonWithTitle(trTrash(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Warning);
    return alert;
}

} // namespace

QList<std::shared_ptr<PXTreeNode>> PXMainControllerEvent::wasteTreeNodes() const
{
    return m_wasteModel->treeNodes();
}

void PXMainControllerEvent::clearWasteListData()
{
    m_wasteModel->setTreeNodes({});
}

// Empties the rows at once and refills them on the main thread when the background step ends. done
// runs just when this load's result is applied: not when the controller has gone, and not when a
// later load was shown first.
void PXMainControllerEvent::loadWasteListData(std::function<void()> done)
{
    clearWasteListData();
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    // Numbers the loads in start order. If loads 1 and 2 are under way and 2 ends first, the shown
    // generation becomes 2, and 1 is dropped because 1 < 2. If 1 ends first, both are applied, 2
    // last.
    const quint64 generation = ++m_wasteLoadGeneration;
    // The counts are compared here, on the main thread; the worker only reads.
    const bool read = manager->wasteList().isEmpty() || m_wastoldArr.size() != m_wastNewArr.size();
    // Both lambdas share this holder, so it outlives the function: the worker fills it and the
    // main-thread step reads it afterwards. It stays empty when read is false.
    auto result = std::make_shared<PXWasteList>();
    // A spinner over the trash pane, 100 above its centre, while it loads.
    QWidget *pane = m_wasteList->parentWidget() ? m_wasteList->parentWidget() : m_wasteList.data();
    // A QPointer because the spinner may be destroyed with its pane before the load ends.
    QPointer<VexaMacProgressHud> hud = new VexaMacProgressHud(pane);
    hud->setObjectName(QStringLiteral("wasteLoadHud"));
    hud->setMode(0);
    hud->showProgressHudInView(pane);
    hud->move(hud->x(), hud->y() - 100);
    QPointer<PXMainControllerEvent> self(this);
    runInBackgroundThenOnMain(
        [read, result] {
            // The worker writes into its own result alone. The manager's lists are replaced later,
            // on the main thread, in showLoadedWasteList.
            if (read)
                *result = PXSqliteModelManager::readWasteList();
        },
        [self, read, result, generation, done, hud] {
            // The spinner goes before the two early returns, so a dropped load still takes its own
            // spinner down.
            if (hud) {
                hud->hide();
                hud->deleteLater();
            }
            if (!self)
                return;
            // Results apply in start order; one overtaken by a later load is dropped.
            if (generation < self->m_wasteShownGeneration)
                return;
            self->m_wasteShownGeneration = generation;
            // Null means that nothing was read, and the rows are rebuilt from the lists the
            // manager already holds.
            self->showLoadedWasteList(read ? result.get() : nullptr);
            if (done)
                done();
        });
}

// Turns the bin into rows. A non-null read first replaces the manager's current and old lists; in
// both cases the rows then come from the manager's current list, in its order.
void PXMainControllerEvent::showLoadedWasteList(const PXWasteList *read)
{
    PXSqliteModelManager *m = PXSqliteModelManager::shareManager();
    if (read) {
        // The bin read before is let go on a pool thread: its models and
        // their node trees, thousands of them, are no work for this one.
        // Nothing else holds them once the lists drop them (the list's
        // items went when the load started).
        auto previous = std::make_shared<std::pair<PXWasteList, PXWasteList>>(m->wasteList(), m->oldWasteList());
        m->setWasteList(*read);
        m->setOldWasteList(*read);
        // The pointer is moved in, not copied, so this thread keeps no reference. The lambda is
        // mutable because reset changes the captured pointer.
        runInBackground([previous = std::move(previous)]() mutable { previous.reset(); });
        // Makes the two counts equal, which lets the next load skip the read while the manager's
        // list is not empty. With 5 and 5 nothing is read; after a restore leaves 4 new entries, 5
        // and 4 differ and the bin is read again.
        m_wastoldArr = m_wastNewArr;
    }
    QList<std::shared_ptr<PXTreeNode>> items;
    // An entry is a variant of a project or a map. One that holds a null pointer is still passed
    // on, as get_if tests the type held and not the pointer.
    for (const PXWasteItem &entry : m->wasteList()) {
        if (const auto *project = std::get_if<std::shared_ptr<PXWorkSpaceModel>>(&entry))
            items.append(PXTreeNode::initWithSpaceModel(*project));
        else if (const auto *file = std::get_if<PXMapModelPtr>(&entry))
            items.append(PXTreeNode::initWithFileModel(*file));
    }
    m_wasteModel->setTreeNodes(items);
}

void PXMainControllerEvent::setUpWasteRows()
{
    // Rows are painted, never given a widget each: a bin of a thousand rows
    // shows at once.
    m_wasteRows = new PXButtonRowView(m_wasteList);
    m_wasteRows->setButtonIcon(PXWidgetResources::imageNamed(QStringLiteral("list_restore_icon")));
    m_wasteRows->setButtonText(QStringLiteral("\u21BA"));   // without the image, a restore arrow
    m_wasteRows->setButtonToolTip(
        trTrash(QStringLiteral("plexora.Restore"), QStringLiteral("PXLocalize1_6"), QStringLiteral("Restore")));
    // The row view keeps this block, so the controller is held weakly and a click after its end
    // does nothing.
    QPointer<PXMainControllerEvent> self(this);
    m_wasteRows->setButtonBlock([self](const std::shared_ptr<PXTreeNode> &node) {
        if (self && node)
            self->returnBackFileWithNode(node);
    });
}

// Works on the row last pressed with the right button, which need not be the selected one. From
// there it takes the same path as the button in the row.
void PXMainControllerEvent::backItemAction()
{
    if (PXStore::refuseEdit())
        return;
    const std::shared_ptr<PXTreeNode> item = m_wasteList->treeNodeAtRow(m_wasteList->rightSelectedIndex());
    if (item)
        returnBackFileWithNode(item);
}

void PXMainControllerEvent::showRestoreFailure()
{
    if (!m_viewController)
        return;
    auto *alert = new Alert();
    alert->setObjectName(QStringLiteral("restoreFailedAlert"));
    alert->setMessageText(
        trTrash(QStringLiteral("plexora.restore failed"), QStringLiteral("PXLocalize1_6"), QStringLiteral("The item could not be restored.")));
    alert->addButtonWithTitle(trTrash(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    // Keeps hold of the latest failure alert; its deletion is left to the sheet's end handler
    // below.
    m_lastFailureAlert = alert;
    alert->beginSheetModalForWindow(m_viewController->projectWindowView()->window(),
                                    [alert](qint64) { alert->deleteLater(); });
}

// Asks first and restores in the answer, which may come much later. The answer holds the item by
// shared pointer, so a reload of the list meanwhile does not destroy it, and checks the controller
// and its window again before it acts.
void PXMainControllerEvent::returnBackFileWithNode(const std::shared_ptr<PXTreeNode> &item)
{
    if (!item || !m_viewController)
        return;
    // Gives -1 when the item is not in the list or sits under a collapsed parent. The anchor is
    // then empty, which counts as off screen below.
    const int row = m_wasteList->rowForTreeNode(item.get());
    Alert *alert = confirmation(trTrash(QStringLiteral("plexora.confirm to restore this file"), QStringLiteral("PXLocalize1_6"),
                                  QStringLiteral("Are you sure you want to restore this file?")));
    QPointer<PXMainControllerEvent> self(this);
    auto answer = [self, item](qint64 response) {
        if (!self || !self->m_viewController || response != Alert::kFirstButtonReturn)
            return;
        // The bin restores whole entries, so the climb goes to the topmost node: for a map two
        // levels below a recycled project, the project is what comes back.
        std::shared_ptr<PXTreeNode> top = item;
        while (top->supNode())
            top = top->supNode();
        self->m_viewController->clearCanvasMap();
        bool restored = false;
        // The map is tested before the project. A top node with neither leaves restored false and
        // so ends in the failure alert.
        if (top->nodeModel())
            restored = self->returnBackForDeleteMapNode(top);
        else if (top->spaceModel())
            restored = self->returnBackForDeleteSpaceNode(top);
        self->m_viewController->endFileSearch();
        if (!restored)
            self->showRestoreFailure();
    };
    const QRect anchor = row >= 0 ? m_wasteList->rectOfRow(row) : QRect();
    if (anchor.isEmpty() || !m_wasteList->viewport()->rect().intersects(anchor)) {
        // A row off screen shows no question and restores nothing.
        alert->deleteLater();
        return;
    }
    // When a presenter is set it gets the same alert, anchor and answer in place of the popover.
    if (auto presenter = alertPresenter()) {
        presenter(alert, m_wasteList->viewport(), anchor, answer);
        return;
    }
    VUAlertPopover::showWithAlert(alert, answer, QRectF(anchor), m_wasteList->viewport(), PXPopover::Edge::MaxX);
}

// Puts one map back into its folder, then brings the affected trees up to date: this window's when
// the map belongs to its project, otherwise those of other windows that show the map's project.
// False means the restore did not go through, and no tree or list has been touched.
bool PXMainControllerEvent::returnBackForDeleteMapNode(const std::shared_ptr<PXTreeNode> &item)
{
    const PXMapModelPtr map = item ? item->nodeModel() : nullptr;
    if (!map || !m_viewController)
        return false;
    const PXWorkSpaceModelPtr own = m_viewController->spaceModel();
    const PXMapModelPtr fallback = own ? own->rootFileModel() : nullptr;
    // Finds the old folder in any project, else this window's root folder;
    // commits before the entry and the recycled rows go.
    if (!map->restoreFromWasteBox(fallback))
        return false;
    const PXMapModelPtr parent = map->parentFileModel();
    // The map may have returned to another project than this window's. The window's own project
    // stands in when the parent folder or its project is not known.
    PXWorkSpaceModelPtr target = own;
    if (parent && parent->workSpaceModel())
        target = parent->workSpaceModel();
    if (parent) {
        // A folder without a tree node has nothing to insert into; the restore itself still counts
        // as done.
        if (const std::shared_ptr<PXTreeNode> parentItem = parent->node()) {
            parentItem->addSubNode(PXTreeNode::initWithFileModel(map));
            if (target == own) {
                // The order matters: expandItem looks the folder up in the list's model, so the
                // list is reloaded with the new node before it runs.
                m_viewController->endFileSearch();
                reloadFileListView();
                if (parentItem != m_viewController->rootItem())
                    m_fileList->expandItem(parentItem.get());
                selectNewItemLater(map->node(), nullptr);
            }
        }
    }
    // Reads the entries again after the restore, so that their count no longer matches
    // m_wastoldArr and the next loadWasteListData reads the bin afresh.
    m_wastNewArr = PXDeleteItemModel::loadDeleteItems();
    // For another project the map is also stored as its last open file. Windows showing that
    // project are refreshed directly, while the notice goes out whether or not one is open.
    if (target && target != own) {
        target->setShouldUpdateData(true);
        target->setLastOpenFileID(map->identifier());
        for (PXMainControllerEvent *other : liveEvents()) {
            if (other == this || !other->m_viewController || other->m_viewController->spaceModel() != target)
                continue;
            other->m_viewController->endFileSearch();
            other->reloadFileListView();
            other->initialSelectedWithModel(map);
        }
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("ProjectListChangeNotice"),
                                                             QVariant::fromValue(target));
    }
    return true;
}

bool PXMainControllerEvent::returnBackForDeleteSpaceNode(const std::shared_ptr<PXTreeNode> &item)
{
    const PXWorkSpaceModelPtr project = item ? item->spaceModel() : nullptr;
    if (!project)
        return false;
    const bool ok = project->restoreFromWasteBox();
    // The entries are read again just after a success; a failed restore leaves m_wastNewArr as it
    // was.
    if (ok)
        m_wastNewArr = PXDeleteItemModel::loadDeleteItems();
    return ok;
}

void PXMainControllerEvent::deleteItemAction()
{
    if (PXStore::refuseEdit())
        return;
    const int row = m_wasteList->rightSelectedIndex();
    const std::shared_ptr<PXTreeNode> item = m_wasteList->treeNodeAtRow(row);
    if (!item || !m_viewController)
        return;
    // This copy is taken when the question opens and travels with the answer, which looks for the
    // entry to delete in it.
    const QList<PXDeleteItemModel> entries = PXDeleteItemModel::loadDeleteItems();
    Alert *alert = confirmation(trTrash(QStringLiteral("KW_SureDelete"), QStringLiteral("PXLocalize")),
                                trTrash(QStringLiteral("DeleteNote"), QStringLiteral("PXLocalize")));
    QPointer<PXMainControllerEvent> self(this);
    auto answer = [self, item, entries](qint64 response) {
        if (!self || !self->m_viewController || response != Alert::kFirstButtonReturn)
            return;
        // Set when a matching entry was found and deleted. While it is empty the canvas is left
        // alone.
        QString removed;
        // Deletes the first entry with this identifier and stops; an unknown identifier changes
        // nothing.
        auto deleteEntry = [&entries, &removed](const QString &identifier) {
            for (const PXDeleteItemModel &entry : entries) {
                if (entry.identifier() == identifier) {
                    entry.deleteModel();
                    removed = identifier;
                    return;
                }
            }
        };
        if (item->type() == PXTreeNode::Project && item->spaceModel()) {
            item->spaceModel()->removeFromDeleteDB();
            deleteEntry(item->spaceModel()->identifier());
        } else if (const PXMapModelPtr model = item->nodeModel()) {
            // The node leaves its parent and the tab bar before the map's data is deleted, while
            // the model behind it is still whole.
            item->removeFromSupnodeWithLabelBar(self->m_viewController->tabBar());
            model->deleteFromWasteBox();
            deleteEntry(model->identifier());
        }
        const PXMapModelPtr shown = self->m_viewController->canvasMapModel();
        if (!removed.isEmpty() && shown && shown->identifier() == removed)
            self->m_viewController->clearCanvasMap();
        QList<std::shared_ptr<PXTreeNode>> items = self->m_wasteModel->treeNodes();
        // Compares shared pointers, so just this node goes. An item below the top level is not in
        // this list and leaves it unchanged.
        items.removeAll(item);
        self->m_wasteModel->setTreeNodes(items);
        self->m_wastNewArr = PXDeleteItemModel::loadDeleteItems();
    };
    const QRect anchor = m_wasteList->rectOfRow(row);
    // As with restoring, a row outside the viewport asks nothing and deletes nothing but the
    // alert.
    if (anchor.isEmpty() || !m_wasteList->viewport()->rect().intersects(anchor)) {
        alert->deleteLater();
        return;
    }
    if (auto presenter = alertPresenter()) {
        presenter(alert, m_wasteList->viewport(), anchor, answer);
        return;
    }
    VUAlertPopover::showWithAlert(alert, answer, QRectF(anchor), m_wasteList->viewport(), PXPopover::Edge::MaxX);
}

// Each controller has to be taken out with live false before its end. Removing drops every
// occurrence, so a controller registered twice is gone after one call.
void PXMainControllerEvent::registerLive(PXMainControllerEvent *event, bool live)
{
    if (live)
        liveEvents().append(event);
    else
        liveEvents().removeAll(event);
}
