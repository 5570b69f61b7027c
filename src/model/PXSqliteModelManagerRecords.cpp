// The storage manager's operations on records: the ordered project list, the
// file-based list of project identifiers, loading the local recycle bin and
// linking flat record lists into trees. They are the manager's by name and
// belong to the records library, which is the only one that knows them.

#include "store/PXSqliteModelManager.h"

#include "model/PXDeleteItemModel.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSpaceBaseModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/PropertyList.h"
#include "platform/AtomicWrite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace {
const QString kOrderTable = QStringLiteral("t_order");
const QString kRecordsWorkspaceTable = QStringLiteral("t1_workspace");
} // namespace

// Project list

void PXSqliteModelManager::setSpaceModels(const std::vector<std::shared_ptr<PXWorkSpaceModel>> &list)
{
    // The list in memory changes at once, while the stored order may be written later, so code
    // that reads the table straight after this call can still see the old order.
    m_spaceModels = list;
    // Only the identifiers go into the write, copied by value, so the queued call stays valid even
    // if the projects or the caller's list are gone by then. Null entries are left out.
    QStringList ids;
    ids.reserve(int(list.size()));
    for (const auto &project : list)
        if (project)
            ids.append(project->identifier());
    auto write = [ids]() {
        // Project columns are written with the project's identifier as the last argument; the
        // order belongs to no single project, so that argument is empty here.
        updateTable(kOrderTable, QStringLiteral("spaceModels"), arrayToJSONString(ids), QString());
    };
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object there is no event loop to deliver a queued call, so the order is
    // stored directly.
    if (!app) {
        write();
        return;
    }
    // After the caller's current work: several replacements in one turn
    // store their orders in sequence, the last one winning.
    QMetaObject::invokeMethod(app, write, Qt::QueuedConnection);
}

// Rebuilds the project list from the project rows, sorted by the stored order. With order [B, X,
// A] and rows A, B, C the result is B, A, C: X has no row and is dropped, and C is not in the
// order and goes last. If the database cannot be opened, the list in memory becomes empty and the
// stored order is left alone.
void PXSqliteModelManager::initData()
{
    PXDatabase *conn = db();
    std::vector<std::shared_ptr<PXWorkSpaceModel>> all;
    QStringList order;
    if (conn && conn->open()) {
        {
            PXResultSetPtr rs = conn->executeQuery(QStringLiteral("select * from %1;").arg(kOrderTable));
            while (rs && rs->next()) {
                if (rs->columnIsNull(QStringLiteral("spaceModels")))
                    continue;
                // Clearing per row means that the last row with a value decides the order. If its
                // text does not parse as an array, the order stays empty and the projects keep the
                // sequence of their rows.
                order.clear();
                if (const auto list = jsonStringToArray(rs->stringForColumn(QStringLiteral("spaceModels"))))
                    for (const QVariant &v : *list)
                        order.append(v.toString());
            }
        }
        PXResultSetPtr rs = conn->executeQuery(QStringLiteral("select * from %1;").arg(kRecordsWorkspaceTable));
        while (rs && rs->next())
            all.push_back(PXWorkSpaceModel::modelWithResult(*rs));
    }
    std::vector<std::shared_ptr<PXWorkSpaceModel>> list;
    std::vector<std::shared_ptr<PXWorkSpaceModel>> remaining = all;
    for (const QString &id : order) {
        // Taken projects leave the remaining list, so an identifier that occurs twice in the order
        // cannot list its project twice. The scan goes on after a match, so rows sharing an
        // identifier stay together.
        for (auto it = remaining.begin(); it != remaining.end();) {
            if ((*it)->identifier() == id) {
                list.push_back(*it);
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Projects the order does not name are appended and the new order is stored. When nothing
    // remains, no write takes place, even if the order still names projects without a row.
    if (!remaining.empty()) {
        list.insert(list.end(), remaining.begin(), remaining.end());
        setSpaceModels(list);
    }
    m_spaceModels = list;
}

// Compares exact text, including case, against the list in memory only, so initData or
// setSpaceModels has to have filled it first.
bool PXSqliteModelManager::existName(const QString &name) const
{
    for (const auto &project : m_spaceModels)
        if (project && project->name() == name)
            return true;
    return false;
}

namespace {
QString projectPlistPath()
{
    return PXSqliteModelManager::customPlistFolderPath() + QStringLiteral("/workSpaceIdentifier.plist");
}

bool writePlistAtomically(const QString &path, const QVariantList &list)
{
    return writeFileAtomically(path, PropertyList::toByteArray(list));
}
} // namespace

void PXSqliteModelManager::addModelIdentifierToplistFile(const PXSpaceBaseModel &project)
{
    const QString path = projectPlistPath();
    QVariantList list;
    if (QFileInfo::exists(path))
        list = PropertyList::readFile(path).toList();
    // The newest identifier goes to the front and is not checked against the existing ones.
    // removeModelIdentifierToPlistFile matches this by removing all equal entries, not just the
    // first.
    list.insert(0, project.identifier());
    writePlistAtomically(path, list);
}

void PXSqliteModelManager::removeModelIdentifierToPlistFile(const PXSpaceBaseModel &project)
{
    const QString path = projectPlistPath();
    if (!QFileInfo::exists(path))
        return;
    QVariantList list = PropertyList::readFile(path).toList();
    list.removeAll(QVariant(project.identifier()));
    writePlistAtomically(path, list);
}

// ---------------------------------------------------------------------------
// Recycle bin

void PXSqliteModelManager::loadWasteList()
{
    // One read fills both lists, so they agree right after loading and a later difference shows
    // what has changed since.
    const PXWasteList list = readWasteList();
    m_wasteList = list;
    m_oldWasteList = list;
}

// Resolves each bin entry to its model in the recycle database, keeping the order of the entries.
// An entry whose project or map cannot be loaded is left out of the result, but the entry itself
// is not deleted.
PXWasteList PXSqliteModelManager::readWasteList()
{
    const QList<PXDeleteItemModel> items = PXDeleteItemModel::loadDeleteItems();
    PXWasteList list;
    for (const PXDeleteItemModel &item : items) {
        if (item.itemType() == PXDeleteItemModel::Project) {
            if (auto project = PXWorkSpaceModel::loadSpaceFromDeleteDBWithId(item.identifier()))
                list.append(project);
        } else if (PXMapModelPtr file = PXMapSqliteModel::loadFileFromDeleteDBWithId(item.identifier())) {
            list.append(file);
        }
    }
    return list;
}

namespace {
template<typename List>
typename List::value_type takeFirstWithIdentifier(List &list, const QString &identifier)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it && (*it)->identifier() == identifier) {
            // The pointer is copied before erase, because erase destroys the element the iterator
            // refers to.
            auto found = *it;
            list.erase(it);
            return found;
        }
    }
    return nullptr;
}
} // namespace

void PXSqliteModelManager::project(const std::shared_ptr<PXSpaceBaseModel> &project, const PXMapModelList &files,
                                   const PXNodeModelList &nodes)
{
    if (!project)
        return;
    PXMapModelList remaining = files;
    // The root leaves the list handed on, so no folder below can claim it as a child. If no file
    // matches, a root the project already holds is kept and linked instead.
    if (PXMapModelPtr root = takeFirstWithIdentifier(remaining, project->rootFileIdentifier())) {
        project->setRootFileModel(root);
        // The qualified name calls the base setter directly and bypasses any override. The cast
        // yields null when the project is not a PXWorkSpaceModel.
        root->PXMapBaseModel::setWorkSpaceModel(std::dynamic_pointer_cast<PXWorkSpaceModel>(project));
    }
    if (PXMapModelPtr root = project->rootFileModel())
        file(root, remaining, nodes);
}

// Links a folder's children in the order of its identifier list, then descends into each child.
// With identifiers [B, A, B, X] and files A and B, the children become [B, A]: the second B is
// already taken and X matches nothing. Without identifiers the existing children are left
// untouched.
void PXSqliteModelManager::file(const PXMapModelPtr &file, const PXMapModelList &files, const PXNodeModelList &nodes)
{
    if (!file)
        return;
    if (file->childsIdentifiers() && !file->childsIdentifiers()->isEmpty()) {
        PXMapModelList remaining = files;
        PXMapModelList children;
        for (const QString &id : *file->childsIdentifiers()) {
            PXMapModelPtr child;
            for (const PXMapModelPtr &m : files)
                if (m && m->identifier() == id) {
                    child = m;
                    break;
                }
            if (!child || child == file || children.contains(child))
                continue;
            children.append(child);
            child->setParentFileModel(file);
            child->PXMapBaseModel::setWorkSpaceModel(file->workSpaceModel());
            remaining.removeAll(child);
        }
        file->setChildFileModels(children);
        // Each child links from what no ancestor has taken, so a list that
        // leads back to an ancestor ends there.
        for (const PXMapModelPtr &child : children)
            PXSqliteModelManager::file(child, remaining, nodes);
    }
    // Folders and maps share this method; only a file that names a root node gets a node tree.
    if (!file->rootNodeIdentifier().isEmpty())
        PXSqliteModelManager::file(file, nodes);
}

void PXSqliteModelManager::file(const PXMapModelPtr &map, const PXNodeModelList &nodes)
{
    if (!map)
        return;
    for (const PXNodeModelPtr &n : nodes) {
        if (n && n->identifier() == map->rootNodeIdentifier()) {
            map->setRootNodeModel(n);
            // The map link has to be set before node() runs, since each child node copies it from
            // its parent.
            n->setMapModelLink(map);
            PXNodeModelList remaining = nodes;
            remaining.removeAll(n);
            node(n, remaining);
            return;
        }
    }
}

void PXSqliteModelManager::node(const PXNodeModelPtr &node, const PXNodeModelList &nodes)
{
    if (!node || !node->subNodeIdentifiers() || node->subNodeIdentifiers()->isEmpty())
        return;
    // Matches are searched in the shrinking list, so a repeated identifier finds nothing the
    // second time.
    PXNodeModelList remaining = nodes;
    PXNodeModelList children;
    for (const QString &id : *node->subNodeIdentifiers()) {
        PXNodeModelPtr child;
        for (const PXNodeModelPtr &n : remaining)
            if (n && n->identifier() == id) {
                child = n;
                break;
            }
        if (!child || child == node)
            continue;
        children.append(child);
        child->setParentNodeModel(node);
        child->setMapModelLink(node->mapModel());
        remaining.removeAll(child);
    }
    node->setSubNodeModels(children);
    // The recursion starts only after all direct children are taken. Each level passes on a
    // shorter list, so identifiers that form a loop run out instead of recursing forever.
    for (const PXNodeModelPtr &child : children)
        PXSqliteModelManager::node(child, remaining);
}
