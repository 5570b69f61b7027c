/*
 * Creates, loads, fills and restores projects together with the folder and map tree below them.
 * The factories produce shared objects, which matters because several methods call
 * shared_from_this to hand the project to its root. Links run both ways, so code that attaches a
 * root sets the root on the project and the project on the root. The setters at the end change the
 * value in memory and, while shouldUpdateData is on, also write the column to the project's row.
 */
#include "model/PXWorkSpaceModel.h"

#include "model/Logging.h"
#include "common/PXDateUtil.h"
#include "store/PXDatabase.h"
#include "model/PXDeleteItemModel.h"
#include "model/PXMapSqliteModel.h"
#include "platform/NotificationCenter.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWriteThrough.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QDateTime>

namespace {
// The recycle database uses the same table name, so this constant serves the loaders,
// removeFromDeleteDB and the column writes alike.
const QString kSpaceWorkspaceTable = QStringLiteral("t1_workspace");
const QString kWorkspaceFileTable = QStringLiteral("t1_file");
} // namespace

std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::modelWithIdentifier(const QString &identifier)
{
    auto model = std::make_shared<PXWorkSpaceModel>();
    model->initWithIdentifier(identifier);
    return model;
}

std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::modelWithResult(const PXResultSet &rs)
{
    auto model = std::make_shared<PXWorkSpaceModel>();
    model->initWithResult(rs);
    return model;
}

std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::initWithModel(const PXSpaceBaseModel &model)
{
    auto copy = std::make_shared<PXWorkSpaceModel>();
    copy->setIdentifier(model.identifier());
    // The base setters are called by qualified name so that copying these values does not go
    // through the write-through overrides.
    copy->PXSpaceBaseModel::setRootFileIdentifier(model.rootFileIdentifier());
    copy->PXSpaceBaseModel::setName(model.name());
    copy->PXSpaceBaseModel::setLastOpenFileID(model.lastOpenFileID());
    copy->setModifyTime(model.modifyTime());
    // Only a PXWorkSpaceModel has a window; for any other source the cast gives null and the copy
    // starts without one.
    if (const auto *work = dynamic_cast<const PXWorkSpaceModel *>(&model))
        copy->m_window = work->m_window;
    copy->setShouldUpdateData(true);
    return copy;
}

std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::spaceWithMapModel(const PXMapModelPtr &model)
{
    if (!model)
        return nullptr;
    auto project = modelWithIdentifier(PXStore::newIdentifier());
    project->setShouldUpdateData(true);
    PXMapModelPtr root;
    // Type 0 marks a folder, which can serve as the root itself. Any other type is wrapped in a
    // new root folder that takes over the map's name.
    if (model->type() != 0) {
        root = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->setShouldUpdateData(true);
        root->setType(0);
        root->setName(model->name());
        model->setShouldUpdateData(true);
        model->setParentFileModel(root);
        model->setWorkSpaceModel(project);
        // Parent, project and children are each set both as objects, for the tree in memory, and
        // as identifiers, from which the tree can be linked again later. Changing one without the
        // other makes the two disagree.
        model->setParentIdentifier(root->identifier());
        model->setWorkSpaceIdentifier(project->identifier());
        root->setChildsIdentifiers(QStringList{model->identifier()});
        root->setChildFileModels({model});
    } else {
        root = model;
        root->setShouldUpdateData(true);
    }
    root->setWorkSpaceModel(project);
    root->setWorkSpaceIdentifier(project->identifier());
    project->setRootFileModel(root);
    project->setRootFileIdentifier(root->identifier());
    project->setName(model->name());
    return project;
}

// ---------------------------------------------------------------------------
// Loading

std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::loadFromDBQueue(const std::shared_ptr<PXDatabaseQueue> &queue,
                                                                     const QString &identifier)
{
    if (!queue)
        return nullptr;
    std::shared_ptr<PXWorkSpaceModel> model;
    // The block fills a local variable by reference, so this relies on inDatabase running it
    // before returning. The result stays null if the database does not open or no row matches.
    queue->inDatabase([&](PXDatabase *db) {
        if (!db->open())
            return;
        PXResultSetPtr rs = db->executeQuery(
            QStringLiteral("select * from %1 where identifier = ?").arg(kSpaceWorkspaceTable), {identifier});
        if (rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier")))
            model = modelWithResult(*rs);
    });
    return model;
}

std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::loadFromDeleteDBWithId(const QString &identifier)
{
    return loadFromDBQueue(PXSqliteModelManager::shareManager()->deleteQueue(), identifier);
}

// A project whose root folder cannot be loaded is still returned, so callers have to expect a null
// rootFileModel.
std::shared_ptr<PXWorkSpaceModel> PXWorkSpaceModel::loadSpaceFromDeleteDBWithId(const QString &identifier)
{
    auto project = loadFromDeleteDBWithId(identifier);
    if (!project || project->rootFileIdentifier().isEmpty())
        return project;
    if (PXMapModelPtr root = PXMapSqliteModel::loadFileFromDeleteDBWithId(project->rootFileIdentifier())) {
        root->PXMapBaseModel::setWorkSpaceModel(project);
        project->setRootFileModel(root);
    }
    return project;
}

// Reads all files of the project at once, links them from the root downwards and then loads the
// node trees. The early returns come before setRootFileModel, so a failed load leaves the root
// held so far in place.
PXMapModelPtr PXWorkSpaceModel::loadFileModelFromDB(PXDatabase *db)
{
    if (rootFileIdentifier().isEmpty())
        return nullptr;
    std::optional<PXMapDictionary> maps = PXMapSqliteModel::getAllMapsFromLocalDB(db, identifier());
    if (!maps)
        return nullptr;
    PXMapModelPtr root = PXMapSqliteModel::findMapAndBuildRelationByMaps(&*maps, rootFileIdentifier());
    if (!root)
        return nullptr;
    PXNodeModelPtr node = root->loadNodeModelFromDBByRecursion(db);
    // Needs the project to be owned by a shared_ptr, as the factories ensure; shared_from_this
    // throws otherwise.
    root->setWorkSpaceModel(std::static_pointer_cast<PXWorkSpaceModel>(shared_from_this()));
    setRootFileModel(root);
    // The node is attached only when the root itself names a root node.
    if (node && !root->rootNodeIdentifier().isEmpty()) {
        root->setRootNodeModel(node);
        node->setMapModel(root);
    }
    return root;
}

// Adds the map below the root and makes it the last opened one. A root already in memory is used
// directly; otherwise the tree is loaded from the project database first, and false means that
// nothing was added.
bool PXWorkSpaceModel::addMapModel(const PXMapModelPtr &map)
{
    if (!map)
        return false;
    if (PXMapModelPtr root = rootFileModel()) {
        root->addSubModel(map);
        setLastOpenFileID(map->identifier());
        return true;
    }
    // Tests for null, not for empty: an identifier that is empty but not null passes here and is
    // turned away by loadFileModelFromDB.
    if (rootFileIdentifier().isNull())
        return false;
    PXMapModelPtr root = loadFileModelFromDB(PXSqliteModelManager::shareManager()->db());
    if (!root)
        return false;
    setRootFileModel(root);
    root->setWorkSpaceModel(std::static_pointer_cast<PXWorkSpaceModel>(shared_from_this()));
    root->addSubModel(map);
    setLastOpenFileID(map->identifier());
    return true;
}

// Does nothing when the database cannot be opened. A stored root folder is picked up with its own
// row only, not with its children; the full tree comes from loadFileModelFromDB.
void PXWorkSpaceModel::initialDataWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType)
{
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    if (!db || !db->open())
        return;
    const auto self = std::static_pointer_cast<PXWorkSpaceModel>(shared_from_this());
    {
        // The surrounding block releases the result set before the setters below start to write.
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kWorkspaceFileTable),
                                             {rootFileIdentifier()});
        if (rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"))) {
            PXMapModelPtr root = PXMapSqliteModel::modelWithResult(*rs);
            if (root->identifier() == rootFileIdentifier()) {
                setRootFileModel(root);
                root->setWorkSpaceModel(self);
            }
            // Once a row is found the method ends here, so a stored project does not get a second
            // root folder or a new name.
            return;
        }
    }
    // Switched on before the first setter so that the name and root identifier set below reach the
    // project's row.
    setShouldUpdateData(true);
    setName(PXDateUtil::formatDate(QDateTime::currentDateTime(), QStringLiteral("yy-MM-dd hh:mm:ss")));
    PXMapModelPtr root = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    root->setShouldUpdateData(true);
    root->setType(0);
    root->setWorkSpaceIdentifier(identifier());
    root->setWorkSpaceModel(self);
    // Project, root folder and first map all start with the same date and time text as their name.
    root->setName(name());
    PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    map->setShouldUpdateData(true);
    map->setType(1);
    map->setParentFileModel(root);
    map->setWorkSpaceModel(self);
    map->setParentIdentifier(root->identifier());
    map->setWorkSpaceIdentifier(identifier());
    map->setName(name());
    map->initialDataWithSkinIndex(skinIndex, layoutType, lineType);
    root->setChildsIdentifiers(QStringList{map->identifier()});
    root->setChildFileModels({map});
    setRootFileModel(root);
    // The former root identifier matched no row, so the project now points to the new folder.
    setRootFileIdentifier(root->identifier());
    // Takes the name back from the map, so the project follows whatever name the map has after its
    // initial data is filled in.
    setName(map->name());
}

void PXWorkSpaceModel::buildRelationship()
{
    if (PXMapModelPtr root = rootFileModel()) {
        // The root gets its project before it builds the relations below itself.
        root->setWorkSpaceModel(std::static_pointer_cast<PXWorkSpaceModel>(shared_from_this()));
        root->buildRelationship();
    }
}

void PXWorkSpaceModel::dumpRelationship()
{
    const PXMapModelPtr root = rootFileModel();
    if (root)
        PXStore::console(lcModel(), QStringLiteral("PXWorkSpaceModel(0x:%1,%2,%3) rootFileModel(0x:%4,%5)")
                             .arg(quintptr(this), 0, 16)
                             .arg(name(), identifier())
                             .arg(quintptr(root.get()), 0, 16)
                             .arg(root->identifier()));
    else
        PXStore::console(lcModel(), QStringLiteral("PXWorkSpaceModel(0x:%1,%2,%3) rootFileModel(nil)")
                             .arg(quintptr(this), 0, 16)
                             .arg(name(), identifier()));
    if (root)
        root->dumpRelationship();
}

// Deletes the project's row and then lets the root delete its part, even if the first step failed,
// which is only logged. Only a root in memory is followed, so the project should come from
// loadSpaceFromDeleteDBWithId.
void PXWorkSpaceModel::removeFromDeleteDB()
{
    PXDatabase *deleteDB = PXSqliteModelManager::shareManager()->deleteDB();
    if (deleteDB && deleteDB->open()
        && !deleteDB->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kSpaceWorkspaceTable),
                                    {identifier()}))
        PXStore::console(lcModel(), QStringLiteral("%1.removeFromDeleteDB(),(%2,%3) error:%4")
                             .arg(className(), identifier(), name(), deleteDB->lastErrorMessage()));
    if (PXMapModelPtr root = rootFileModel())
        root->removeFromDeleteDB();
}

bool PXWorkSpaceModel::restoreFromWasteBox()
{
    const bool ok = PXSqliteModelManager::dataSaveinTransactionChecked([this]() { saveDataToLocal(0); });
    if (!ok) {
        PXStore::logError(lcModel(), QStringLiteral("%1.restoreFromWasteBox(),%2 could not be saved; it stays in the recycle bin")
                              .arg(className(), identifier()));
        return false;
    }
    // Purging comes after the commit because the two databases have separate transactions: an
    // interruption in between leaves the project in both places rather than in neither.
    PXSqliteModelManager::dataSaveinDeleteTransaction([this]() { removeFromDeleteDB(); });
    // The bin entry is addressed by identifier alone, so a fresh object is enough to delete it.
    PXDeleteItemModel entry;
    entry.setIdentifier(identifier());
    entry.deleteModel();
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    // The list is copied, extended and handed back through setSpaceModels, so that the stored
    // order gains the project as well as the list in memory.
    std::vector<std::shared_ptr<PXWorkSpaceModel>> list = manager->spaceModels();
    list.push_back(std::static_pointer_cast<PXWorkSpaceModel>(shared_from_this()));
    manager->setSpaceModels(list);
    // Posted last, so observers that read the manager's list already find the project there; the
    // notice carries the same object.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("ProjectListChangeNotice"),
                                                         QVariant::fromValue(list.back()));
    return true;
}

// ---------------------------------------------------------------------------
// Write-through setters

void PXWorkSpaceModel::writeColumn(const QString &column, const QString &value)
{
    // With write-through off a setter changes memory only, which allows a model to be filled
    // without touching the database.
    if (!shouldUpdateData())
        return;
    PXSqliteModelManager::updateTable(kSpaceWorkspaceTable, column, value, identifier());
    // Follows the column update, so the modify time moves along with each written change.
    refreshModifyTimeAndSave(false);
    saveSelfToCloud();
}

void PXWorkSpaceModel::setName(const QString &v)
{
    // The helper receives the old value, the new value, the assignment and the column write. The
    // assignment names the base class because a plain setName call would enter this override again
    // without end.
    PXWriteThrough::assign(name(), v, [&] { PXSpaceBaseModel::setName(v); },
                           [&] { writeColumn(QStringLiteral("name"), v); });
}

void PXWorkSpaceModel::setRootFileIdentifier(const QString &v)
{
    PXWriteThrough::assign(rootFileIdentifier(), v, [&] { PXSpaceBaseModel::setRootFileIdentifier(v); },
                           [&] { writeColumn(QStringLiteral("rootFileIdentifier"), v); });
}

void PXWorkSpaceModel::setLastOpenFileID(const QString &v)
{
    PXWriteThrough::assign(lastOpenFileID(), v, [&] { PXSpaceBaseModel::setLastOpenFileID(v); },
                           [&] { writeColumn(QStringLiteral("lastOpenFileID"), v); });
}
