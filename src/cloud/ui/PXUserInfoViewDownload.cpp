// The cloud panel's downloads: a cloud map (or folder) into the local store,
// placed beside what it came from, with the name-clash question when the
// map is already stored; and a whole cloud project.
#include "cloud/ui/PXUserInfoView.h"

#include "cloud/ui/AccountLook.h"
#include "common/widgets/Alert.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Bundle.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

QString trUserDownload(const QString &key, const QString &table, const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}

bool isOk(const QString &state)
{
    return state == QLatin1String("200");
}

PXDatabase *database()
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    if (PXDatabase *db = manager->db())
        return db;
    return manager->queue() ? manager->queue()->database() : nullptr;
}

// The local project with the identifier, first in the ordered list, with
// its folder tree loaded.
std::shared_ptr<PXWorkSpaceModel> localProject(const QString &identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    for (const auto &project : PXSqliteModelManager::shareManager()->spaceModels()) {
        if (!project || project->identifier() != identifier)
            continue;
        if (!project->rootFileModel())
            if (PXMapModelPtr root = project->loadFileModelFromDB(database()))
                project->setRootFileModel(root);
        return project;
    }
    return nullptr;
}

PXMapModelPtr folderOf(const std::shared_ptr<PXWorkSpaceModel> &project, const QString &identifier)
{
    const PXMapModelPtr root = project ? project->rootFileModel() : nullptr;
    return root && !identifier.isEmpty() ? root->searchMapModelWithMapIdentifier(identifier) : nullptr;
}

// The stored folder or map with the identifier and the stored tree below
// it, read on the connection (inside its open transaction, if any).
PXMapModelPtr readStoredTree(PXDatabase *db, const QString &identifier, QSet<QString> &path)
{
    if (!db || identifier.isEmpty() || path.contains(identifier))
        return nullptr;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from t1_file where identifier = ?"), {identifier});
    if (!rs || !rs->next())
        return nullptr;
    PXMapModelPtr model = PXMapSqliteModel::modelWithResult(*rs);
    rs.reset();
    path.insert(identifier);
    PXMapModelList children;
    for (const QString &childId : model->childsIdentifiers().value_or(QStringList()))
        if (PXMapModelPtr child = readStoredTree(db, childId, path)) {
            child->setParentFileModel(model);
            children.append(child);
        }
    model->setChildFileModels(children);
    path.remove(identifier);
    return model;
}

// Every node identifier of a folder or map tree, as far as it is loaded.
QStringList nodeIdentifiers(const PXMapModelPtr &top)
{
    QStringList ids;
    if (!top)
        return ids;
    for (const PXMapModelPtr &m : top->getAllSubModel())
        if (m)
            for (const PXNodeModelPtr &n : m->getAllModels())
                if (n)
                    ids.append(n->identifier());
    return ids;
}

// What removing a stored tree changes in memory, kept so that a rolled
// back replacement can put it back: each model's links and child lists,
// the parent's lists, the linking node's lists, and the node pictures,
// which are moved aside rather than deleted until the replacement is kept.
class RemovalSnapshot
{
public:
    explicit RemovalSnapshot(const PXMapModelPtr &top)
        : m_hold(holdTemplate())
    {
        if (!top)
            return;
        for (const PXMapModelPtr &m : top->getAllSubModel())
            if (m)
                m_models.append({m, m->childFileModels(), m->childsIdentifiers(), m->parentFileModel(), m->workSpaceModel(),
                                 m->sourceNodeModel()});
        if (const PXMapModelPtr parent = top->parentFileModel())
            m_models.append({parent, parent->childFileModels(), parent->childsIdentifiers(), parent->parentFileModel(),
                             parent->workSpaceModel(), parent->sourceNodeModel()});
        if (const PXNodeModelPtr node = top->sourceNodeModel()) {
            m_sourceNode = node;
            m_sourceMaps = node->contentMapModels();
            m_sourceMapIds = node->contentMapIdentifiers();
        }
        m_pictureIds = nodeIdentifiers(top);
    }

    // Moves the tree's node pictures into a holding folder.
    void holdPictures()
    {
        if (!m_hold.isValid())
            return;
        for (const QString &id : std::as_const(m_pictureIds)) {
            const QString path = PXNodeBaseModel::imagePathWithIdentifier(id);
            if (QFileInfo::exists(path) && QFile::rename(path, m_hold.filePath(id)))
                m_held.append(id);
        }
    }
    // Puts back the held pictures of the identifiers (all without a list).
    void releasePictures(const std::optional<QStringList> &keep = std::nullopt)
    {
        for (const QString &id : std::as_const(m_held)) {
            if (keep && !keep->contains(id))
                continue;
            const QString path = PXNodeBaseModel::imagePathWithIdentifier(id);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile::remove(path);
            QFile::rename(m_hold.filePath(id), path);
        }
        m_held.clear();
    }

    void restoreModels()
    {
        PXSqliteModelManager::dataOperationWithoutDatabase([&] {
            for (const Entry &e : std::as_const(m_models)) {
                e.model->setChildFileModels(e.children);
                e.model->PXMapBaseModel::setChildsIdentifiers(e.childIds);
                e.model->setParentFileModel(e.parent);
                e.model->PXMapBaseModel::setWorkSpaceModel(e.project);
                e.model->setSourceNodeModel(e.sourceNode);
            }
            if (m_sourceNode) {
                m_sourceNode->setContentMapModels(m_sourceMaps);
                m_sourceNode->PXNodeBaseModel::setContentMapIdentifiers(m_sourceMapIds);
            }
        });
    }

private:
    // Beside the pictures, so that moving them is a rename on one disk.
    static QString holdTemplate()
    {
        const QString folder = QFileInfo(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("hold"))).absolutePath();
        QDir().mkpath(folder);
        return folder + QStringLiteral("/.replaced-XXXXXX");
    }

    struct Entry
    {
        PXMapModelPtr model;
        PXMapModelList children;
        std::optional<QStringList> childIds;
        PXMapModelPtr parent;
        std::shared_ptr<PXWorkSpaceModel> project;
        PXNodeModelPtr sourceNode;
    };
    QList<Entry> m_models;
    PXNodeModelPtr m_sourceNode;
    PXMapModelList m_sourceMaps;
    std::optional<QStringList> m_sourceMapIds;
    QStringList m_pictureIds;
    QStringList m_held;
    QTemporaryDir m_hold;
};

// Attaching a map to a folder, undone when its rows are rolled back.
struct AttachSnapshot
{
    PXMapModelPtr folder;
    PXMapModelList children;
    std::optional<QStringList> childIds;
    std::shared_ptr<PXWorkSpaceModel> project;
    QString lastOpen;

    void take(const PXMapModelPtr &f, const std::shared_ptr<PXWorkSpaceModel> &p)
    {
        folder = f;
        project = p;
        if (folder) {
            children = folder->childFileModels();
            childIds = folder->childsIdentifiers();
        }
        if (project)
            lastOpen = project->lastOpenFileID();
    }
    void restore()
    {
        PXSqliteModelManager::dataOperationWithoutDatabase([&] {
            if (folder) {
                folder->setChildFileModels(children);
                folder->PXMapBaseModel::setChildsIdentifiers(childIds);
            }
            if (project)
                project->PXSpaceBaseModel::setLastOpenFileID(lastOpen);
        });
    }
};

Alert *warningAlert(const QString &message)
{
    auto *alert = new Alert();
    alert->setMessageText(message);
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setAlertStyle(Alert::Style::Warning);
    return alert;
}

void showDownloadFailed()
{
    AccountLook::showError(trUserDownload(QStringLiteral("Download Failed"), QStringLiteral("PXLocalize")));
}

} // namespace

// ---- opening and the map download -------------------------------------------------

void PXUserInfoView::openItemAction()
{
    openItemWithIndex(m_rightSelectedIndex);
}

void PXUserInfoView::downloadItemAction()
{
    if (PXTreeNodePtr item = m_rightSelectedIndex >= 0 ? itemAtRow(m_rightSelectedIndex) : nullptr)
        downloadDataForNode(item);
}

void PXUserInfoView::downloadDataForNode(const std::shared_ptr<PXTreeNode> &item)
{
    if (!item || !item->nodeModel())
        return;
    if (m_delegate.beginDownloadFile)
        m_delegate.beginDownloadFile(this, item);
    const auto &cache = PXUserInfoCloudCache::current();
    if (!cache.getCacheMap) {
        if (m_delegate.failDownliadFile)
            m_delegate.failDownliadFile(this, item);
        return;
    }
    QPointer<PXUserInfoView> self(this);
    const QString wanted = item->nodeModel()->identifier();
    cache.getCacheMap(item->nodeModel(), [self, item, wanted](const PXMapModelPtr &map, const QString &state) {
        if (!self || !map || map->identifier() != wanted)
            return;
        if (isOk(state)) {
            if (self->m_delegate.cancelDownliadFile)
                self->m_delegate.cancelDownliadFile(self, nullptr);
            self->saveDataForNode(item, map);
        } else if (self->m_delegate.failDownliadFile) {
            self->m_delegate.failDownliadFile(self, item);
        }
    });
}

void PXUserInfoView::saveDataForNode(const std::shared_ptr<PXTreeNode> &item, const PXMapModelPtr &map)
{
    if (!map)
        return;
    if (map->existInLocalDB()) {
        // Already stored: ask at the row.
        Alert *alert = warningAlert(trUserDownload(QStringLiteral("same_name"), QStringLiteral("PXLocalize")));
        alert->addButtonWithTitle(trUserDownload(QStringLiteral("Cancel"), QStringLiteral("Localize")));
        alert->addButtonWithTitle(trUserDownload(QStringLiteral("Replace_same"), QStringLiteral("PXLocalize")));
        alert->addButtonWithTitle(trUserDownload(QStringLiteral("Keep_both"), QStringLiteral("PXLocalize")));
        QPointer<PXUserInfoView> self(this);
        showRowAlert(alert, fileListView, indexAtRow(m_rightSelectedIndex), [self, item, map](qint64 answer) {
            if (self)
                self->answerNameClash(answer, item, map);
        });
        return;
    }
    bool saved = true;
    if (const PXMapModelPtr parentRow = PXMapSqliteModel::readModelDataFromDBWithIdentifier(map->parentIdentifier())) {
        // The folder it came from is stored: it goes there.
        const auto project = localProject(parentRow->workSpaceIdentifier());
        saved = saveMap(map, folderOf(project, map->parentIdentifier()), project);
    } else if (const auto project = localProject(map->workSpaceIdentifier())) {
        // Its project is stored: into that project's root folder.
        saved = saveMap(map, project->rootFileModel(), project);
    } else {
        saveToCurrentProjectForNode(map);
    }
    finishFileDownload(saved, item);
}

void PXUserInfoView::answerNameClash(qint64 answer, const std::shared_ptr<PXTreeNode> &item, const PXMapModelPtr &map)
{
    if (answer == 1000) {
        if (m_delegate.cancelDownliadFile)
            m_delegate.cancelDownliadFile(this, item);
        return;
    }
    if (answer == 1001) {
        replaceSame(item, map);
        return;
    }
    // "Keep_both", and any other answer: a copy under new identifiers,
    // named "<name>(1)", beside the stored one.
    const PXMapModelPtr row = PXMapSqliteModel::readModelDataFromDBWithIdentifier(map->identifier());
    const auto project = row ? localProject(row->workSpaceIdentifier()) : nullptr;
    bool saved = true;
    if (project) {
        PXMapModelPtr copy = PXMapSqliteModel::modelWithModel(map);
        if (!copy) {
            showDownloadFailed();
            return;
        }
        PXSqliteModelManager::dataOperationWithoutDatabase(
            [&] { copy->setName(QStringLiteral("%1(1)").arg(map->name())); });
        saved = saveMap(copy, folderOf(project, row->parentIdentifier()), project);
    } else {
        saveToCurrentProjectForNode(map);
    }
    finishFileDownload(saved, item);
}

void PXUserInfoView::finishFileDownload(bool saved, const std::shared_ptr<PXTreeNode> &item)
{
    if (!saved) {
        showDownloadFailed();
        return;
    }
    if (m_delegate.endDownliadFile)
        m_delegate.endDownliadFile(this, item);
}

void PXUserInfoView::replaceSame(const std::shared_ptr<PXTreeNode> &item, const PXMapModelPtr &map)
{
    // The stored copy goes for good and the cloud map takes its place under
    // the cloud identifiers: both in one transaction, so that a failed write
    // keeps the stored copy (rows, tree and pictures) as it was.
    const PXMapModelPtr row = PXMapSqliteModel::readModelDataFromDBWithIdentifier(map->identifier());
    const auto ownerProject = row ? localProject(row->workSpaceIdentifier()) : nullptr;
    PXMapModelPtr stored = ownerProject && ownerProject->rootFileModel()
                               ? ownerProject->rootFileModel()->searchMapModelWithMapIdentifier(map->identifier())
                               : nullptr;
    if (!stored)
        stored = row; // a row outside every loaded tree still goes
    const auto target = localProject(map->workSpaceIdentifier());
    PXMapModelPtr folder = target ? folderOf(target, map->parentIdentifier()) : nullptr;
    if (target && !folder)
        folder = target->rootFileModel();
    if (folder && stored && (folder == stored || folder->isChildFile(stored->identifier())))
        folder = target->rootFileModel(); // never into the tree being removed

    RemovalSnapshot snapshot(stored);
    AttachSnapshot attach;
    attach.take(folder, target);
    snapshot.holdPictures();
    bool placed = true;
    const bool kept = PXSqliteModelManager::dataSaveinTransactionChecked([&] {
        if (stored)
            stored->removeModel();
        if (target) {
            placed = saveMap(map, folder, nullptr);
            target->setShouldUpdateData(true);
            target->setLastOpenFileID(map->identifier());
        }
    });
    if (!kept || !placed) {
        snapshot.releasePictures();
        snapshot.restoreModels();
        attach.restore();
        showDownloadFailed();
        return;
    }
    // The pictures of nodes the cloud map brings back stay theirs.
    snapshot.releasePictures(nodeIdentifiers(map));
    if (target) {
        if (m_delegate.openProject)
            m_delegate.openProject(this, target);
    } else {
        saveToCurrentProjectForNode(map);
    }
    if (m_delegate.endDownliadFile)
        m_delegate.endDownliadFile(this, item);
}

bool PXUserInfoView::saveMap(const PXMapModelPtr &map, const PXMapModelPtr &folder,
                             const std::shared_ptr<PXWorkSpaceModel> &project)
{
    if (!map)
        return false;
    // A map of the cloud cache stays the cache's: the local tree gets the
    // stored rows read back.
    const bool fromCache = map->sourceType() == 1;
    const PXMapModelPtr into = folder ? folder : (project ? project->rootFileModel() : nullptr);
    const auto intoProject = folder ? (folder->workSpaceModel() ? folder->workSpaceModel() : project) : project;
    AttachSnapshot attach;
    attach.take(into, intoProject);
    PXMapModelPtr local;
    const bool kept = PXSqliteModelManager::dataSaveinTransactionChecked([&] {
        map->saveDataToLocal(ST_DOWNLOAD);
        if (!into)
            return;
        if (fromCache) {
            QSet<QString> path;
            local = readStoredTree(PXSqliteModelManager::shareManager()->db(), map->identifier(), path);
        } else {
            local = map;
        }
        if (!local)
            return;
        into->addSubModel(local);
        if (intoProject) {
            intoProject->setShouldUpdateData(true);
            intoProject->setLastOpenFileID(local->identifier());
        }
    });
    if (!kept) {
        attach.restore();
        if (local && local != map)
            local->setParentFileModel(nullptr);
        return false;
    }
    if (!into || !project)
        return true; // the rows are written, attached to no folder
    if (m_delegate.openProject)
        m_delegate.openProject(this, project);
    return true;
}

void PXUserInfoView::saveToCurrentProjectForNode(const PXMapModelPtr &map)
{
    if (m_delegate.currentProjectSaveNode)
        m_delegate.currentProjectSaveNode(this, map);
}

// ---- the project download ---------------------------------------------------------

void PXUserInfoView::projectDownloadAction()
{
    if (spaceModel)
        downloadProject(spaceModel);
}

void PXUserInfoView::downloadProjectAction(const std::shared_ptr<PXWorkSpaceModel> &project)
{
    if (project)
        downloadProject(project);
}

void PXUserInfoView::downloadProject(const std::shared_ptr<PXWorkSpaceModel> &project)
{
    // A download replaces the local project: refused where nothing can be saved.
    if (!project || PXStore::refuseEdit())
        return;
    Alert *ask = warningAlert(trUserDownload(QStringLiteral("plexora.friendly remind for saving to local"), QStringLiteral("PXLocalize1_6"),
                                QStringLiteral("Attention! If the same project existes in local, the local projet will be "
                                               "replaced. Please download with caution!")));
    ask->addButtonWithTitle(trUserDownload(QStringLiteral("plexora.continue to download"), QStringLiteral("PXLocalize1_6"),
                              QStringLiteral("Continue downloading")));
    ask->addButtonWithTitle(trUserDownload(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    QPointer<PXUserInfoView> self(this);
    QPointer<Alert> askRef(ask);
    showSheet(ask, [self, askRef, project](qint64 answer) {
        if (askRef)
            askRef->deleteLater();
        if (!self || answer != 1000)
            return;
        // The progress sheet: a spinner, its OK hidden until the outcome.
        auto *progress = new Alert(self);
        progress->setMessageText(trUserDownload(QStringLiteral("Downloading_data"), QStringLiteral("PXLocalize")));
        progress->addButtonWithTitle(trUserDownload(QStringLiteral("DuveVOV"), QStringLiteral("Localize")));
        progress->showSpinner();
        QPointer<Alert> progressRef(progress);
        self->showSheet(progress, [progressRef](qint64) {
            if (progressRef)
                progressRef->deleteLater();
        });
        self->enableUpdate(false);
        const auto &cache = PXUserInfoCloudCache::current();
        auto done = [self, progressRef, project](const QString &state) {
            bool ok = isOk(state);
            if (ok) {
                // Every row under its cloud identifier, replacing rows of the
                // same identifiers, in one transaction.
                ok = PXSqliteModelManager::dataSaveinTransactionChecked([&] { project->saveDataToLocal(ST_DOWNLOAD); });
                if (ok && self && self->m_delegate.openProject)
                    self->m_delegate.openProject(self, project);
            }
            if (self)
                self->endProjectDownload(progressRef, ok);
        };
        if (cache.getAllMap)
            cache.getAllMap(project->identifier(), done);
        else
            done(QStringLiteral("500"));
    });
}

void PXUserInfoView::endProjectDownload(Alert *alert, bool ok)
{
    enableUpdate(true);
    if (!alert)
        return;
    alert->stopSpinner();
    alert->setMessageText(ok ? trUserDownload(QStringLiteral("Download Completed"), QStringLiteral("PXLocalize"))
                             : trUserDownload(QStringLiteral("Download Failed"), QStringLiteral("PXLocalize")));
    alert->layout();
}
