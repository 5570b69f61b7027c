/*
 * Stores, copies, archives and removes a project together with its tree of maps. Saving writes the
 * project's row and then hands the work to the root folder, if one is loaded. Deleting makes a
 * deep copy under a new identifier, stores that copy and its entry in the recycle database, and
 * removes the original only after that transaction has succeeded. Several operations depend on
 * whether the root folder is in memory: copying loads it on demand, removing falls back to the
 * tables, and the look-ups report that nothing is loaded.
 */
#include "model/PXSpaceBaseModel.h"

#include "model/Logging.h"
#include "store/PXDatabase.h"
#include "model/PXDeleteItemModel.h"
#include "model/PXMapSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "model/PXWorkSpaceModel.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>

namespace {
const QString kWorkspaceTable = QStringLiteral("t1_workspace");
const QString kSpaceFileTable = QStringLiteral("t1_file");
const QString kSpaceNodeTable = QStringLiteral("t1_node");
// Written ahead of the archived values; the reader refuses data that does not begin with it.
const QByteArray kSpaceArchiveMagic("PXSpaceArchive1");
} // namespace

PXSpaceBaseModel::PXSpaceBaseModel() = default;
PXSpaceBaseModel::~PXSpaceBaseModel() = default;

// Marks the project as new with the largest quint64, whereas a project read from a row gets source
// type 0.
void PXSpaceBaseModel::initWithIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    m_logDebug = false;
    m_sourceType = kSourceTypeNew;
}

// Fills the fields from the current row of the result set, which must already stand on one. The
// root folder model is not touched, only its identifier is read.
void PXSpaceBaseModel::initWithResult(const PXResultSet &rs)
{
    m_rootFileIdentifier = rs.stringForColumn(QStringLiteral("rootFileIdentifier"));
    m_name = rs.stringForColumn(QStringLiteral("name"));
    m_identifier = rs.stringForColumn(QStringLiteral("identifier"));
    m_lastOpenFileID = rs.stringForColumn(QStringLiteral("lastOpenFileID"));
    m_modifyTime = rs.stringForColumn(QStringLiteral("modifyTime"));
    m_logDebug = false;
    m_sourceType = 0;
    m_shouldUpdateData = false;
}

// The modify time, the loaded tree and the source type are not taken over, and the result is a
// plain base object even when the given project is a derived one.
std::shared_ptr<PXSpaceBaseModel> PXSpaceBaseModel::createByModel(const PXSpaceBaseModel &model)
{
    auto created = std::make_shared<PXSpaceBaseModel>();
    created->m_identifier = model.m_identifier;
    created->m_rootFileIdentifier = model.m_rootFileIdentifier;
    created->m_name = model.m_name;
    created->m_lastOpenFileID = model.m_lastOpenFileID;
    return created;
}

std::shared_ptr<PXWorkSpaceModel> PXSpaceBaseModel::copySelf()
{
    auto copy = std::make_shared<PXWorkSpaceModel>();
    copy->setIdentifier(PXStore::newIdentifier());
    // The qualified call bypasses the derived write-through setter, as the copy has no row of its
    // own to update yet.
    copy->PXSpaceBaseModel::setName(m_name);
    // Loads the tree when needed and keeps it in this project, so a removeModel() that follows can
    // work through the loaded maps.
    if (!m_rootFileModel) {
        // Loading belongs to PXWorkSpaceModel, so a plain base project gets a temporary one built
        // from it. shared_from_this() requires that this object is already owned by a shared_ptr
        // and throws otherwise.
        auto self = std::dynamic_pointer_cast<PXWorkSpaceModel>(shared_from_this());
        if (!self)
            self = PXWorkSpaceModel::initWithModel(*this);
        m_rootFileModel = self->loadFileModelFromDB(PXSqliteModelManager::shareManager()->db());
    }
    // A project without a root folder still yields a valid copy, holding just the name and the new
    // identifier.
    if (!m_rootFileModel)
        return copy;
    // The copied root must point at the new project, both by identifier and by object, before it
    // is handed over.
    PXMapModelPtr root = PXMapSqliteModel::modelWithModel(m_rootFileModel);
    root->setWorkSpaceIdentifier(copy->identifier());
    root->setWorkSpaceModel(copy);
    copy->setRootFileModel(root);
    // Taken from the copied root itself, so the copy's row and its tree name the same folder.
    copy->PXSpaceBaseModel::setRootFileIdentifier(root->identifier());
    return copy;
}

// The modify time, the last opened map and the tree are not part of the archive. The stream
// version is pinned on both sides, so a newer Qt still reads the same format.
QByteArray PXSpaceBaseModel::archivedData() const
{
    QVariantMap map;
    map.insert(QStringLiteral("name"), m_name);
    map.insert(QStringLiteral("rootFileIdentifier"), m_rootFileIdentifier);
    map.insert(QStringLiteral("identifier"), m_identifier);
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kSpaceArchiveMagic << map;
    return data;
}

std::shared_ptr<PXSpaceBaseModel> PXSpaceBaseModel::modelWithArchivedData(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    QVariantMap map;
    in >> magic >> map;
    // Truncated data fails the status test and foreign data the magic test; both give null. A key
    // absent from a valid archive reads as an empty string.
    if (in.status() != QDataStream::Ok || magic != kSpaceArchiveMagic)
        return nullptr;
    auto model = std::make_shared<PXSpaceBaseModel>();
    model->m_name = map.value(QStringLiteral("name")).toString();
    model->m_rootFileIdentifier = map.value(QStringLiteral("rootFileIdentifier")).toString();
    model->m_identifier = map.value(QStringLiteral("identifier")).toString();
    return model;
}

QStringList PXSpaceBaseModel::jsonExcludedProperties()
{
    return {QStringLiteral("shouldUpdateData"), QStringLiteral("window"), QStringLiteral("logDebug")};
}

// ---------------------------------------------------------------------------
// Saving

bool PXSpaceBaseModel::saveDataWithDB(PXDatabase *db, quint64 saveType)
{
    // The save type matters only for this debug line; the row written below is the same for each
    // type.
    if (m_logDebug)
        PXStore::console(lcModel(), QStringLiteral("%1.saveDataWithDB(%2),(%3,%4)")
                             .arg(className(), saveTypeName(saveType), m_identifier, m_name));
    // The identifier is the table's primary key, so saving a project again replaces its row
    // instead of failing or adding a second one. Replacing rewrites the whole row, and columns not
    // named here fall back to their defaults.
    static const QString sql = QStringLiteral("INSERT OR REPLACE INTO  %1 (identifier,rootFileIdentifier,name,"
                                              "lastOpenFileID,modifyTime) VALUES (?,?,?,?,?)")
                                   .arg(kWorkspaceTable);
    // A missing connection counts as a failed save and gets its own message.
    if (!db || !db->executeUpdate(sql, {m_identifier, m_rootFileIdentifier, m_name, m_lastOpenFileID, m_modifyTime})) {
        PXStore::console(lcModel(), QStringLiteral("%1.saveDataWithDB(),%2 executeUpdate-2 error:%3")
                             .arg(className(), m_name,
                                  db ? db->lastErrorMessage() : QStringLiteral("database is not open")));
        return false;
    }
    return true;
}

// Writes the project's row, then the tree. Without a loaded root folder the stored maps stay as
// they are.
void PXSpaceBaseModel::saveDataToLocal(quint64 saveType)
{
    saveDataWithDB(PXSqliteModelManager::shareManager()->db(), saveType);
    if (m_rootFileModel)
        m_rootFileModel->saveDataToLocal(saveType);
}

// Like saveDataToLocal(), but the root folder is told which map to save.
void PXSpaceBaseModel::saveDataToLocalWithID(const QString &mapIdentifier, quint64 saveType)
{
    saveDataWithDB(PXSqliteModelManager::shareManager()->db(), saveType);
    if (m_rootFileModel)
        m_rootFileModel->saveDataToLocalWithMapID(mapIdentifier, saveType);
}

void PXSpaceBaseModel::saveDataToDelete()
{
    // Called from moveCopyToRecycleBin() this joins the transaction already open there, so the
    // row, the tree and the entry commit or roll back as one.
    PXSqliteModelManager::dataSaveinDeleteTransaction([this]() {
        saveDataWithDB(PXSqliteModelManager::shareManager()->deleteDB(), ST_DELETE);
        if (m_rootFileModel)
            m_rootFileModel->saveDataToDelete();
    });
}

// ---------------------------------------------------------------------------
// Removing

bool PXSpaceBaseModel::deleteModel()
{
    // The bin receives a copy under a new identifier; the entry made for it remembers this
    // project's identifier as its source.
    return moveCopyToRecycleBin(copySelf());
}

bool PXSpaceBaseModel::moveCopyToRecycleBin(const std::shared_ptr<PXSpaceBaseModel> &copy)
{
    const PXDeleteItemModel entry = deleteItemWithIdentifier(copy->identifier());
    // The saves inside need not report anything: the checked transaction sees failed updates on
    // the connection and rolls back.
    const bool ok = PXSqliteModelManager::dataSaveinDeleteTransactionChecked([&]() {
        copy->saveDataToDelete();
        entry.saveModelOnDatabase(PXSqliteModelManager::shareManager()->deleteDB());
    });
    if (!ok) {
        PXStore::logError(lcModel(), QStringLiteral("%1.deleteModel(),%2 could not be moved to the recycle bin; it stays in place")
                              .arg(className(), m_identifier));
        // Nothing has been removed at this point, so the caller still has the whole project.
        return false;
    }
    PXDeleteItemModel::postRefreshNotice();
    // Must come after the successful transaction; removing earlier could lose the project if the
    // bin could not be written.
    removeModel();
    return true;
}

// Removes the project from the local tables and from the manager's list. A failed delete is logged
// and the remaining steps still run.
void PXSpaceBaseModel::removeModel()
{
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    PXDatabase *db = manager->db();
    if (db && db->open()
        && !db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kWorkspaceTable),
                              {m_identifier}))
        PXStore::console(lcModel(), QStringLiteral("%1.removeModel(),%2 executeUpdate-1 error:%3")
                             .arg(className(), m_name, db->lastErrorMessage()));
    // A loaded tree removes itself; otherwise the rows are found through the tables, from project
    // to maps and from each map to its nodes.
    if (m_rootFileModel) {
        m_rootFileModel->removeModel();
    } else if (db && db->open()) {
        // Identifiers are gathered first and the inner scope closes the result set, so no query is
        // still reading a table while its rows are deleted.
        QStringList maps;
        {
            PXResultSetPtr rs = db->executeQuery(
                QStringLiteral("select * from %1 where workSpaceIdentifier = ?").arg(kSpaceFileTable), {m_identifier});
            while (rs && rs->next())
                if (!rs->columnIsNull(QStringLiteral("identifier")))
                    maps.append(rs->stringForColumn(QStringLiteral("identifier")));
        }
        for (const QString &mapId : maps) {
            QStringList nodes;
            {
                PXResultSetPtr rs = db->executeQuery(
                    QStringLiteral("select * from %1 where mapIdentifier = ?").arg(kSpaceNodeTable), {mapId});
                while (rs && rs->next())
                    if (!rs->columnIsNull(QStringLiteral("identifier")))
                        nodes.append(rs->stringForColumn(QStringLiteral("identifier")));
            }
            // Nodes go before their map's row, because the map identifier is what leads to them.
            for (const QString &nodeId : nodes)
                if (!db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kSpaceNodeTable), {nodeId}))
                    PXStore::console(lcModel(), QStringLiteral("%1.removeModel(),%2 executeUpdate-2 error:%3")
                                         .arg(className(), nodeId, db->lastErrorMessage()));
            if (!db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kSpaceFileTable), {mapId}))
                PXStore::console(lcModel(), QStringLiteral("%1.removeModel(),%2 executeUpdate-3 error:%3")
                                     .arg(className(), mapId, db->lastErrorMessage()));
        }
    }
    std::vector<std::shared_ptr<PXWorkSpaceModel>> list = manager->spaceModels();
    // Compares objects, not identifiers: another object carrying the same identifier stays in the
    // list. Setting the list also stores the new project order.
    std::erase_if(list, [this](const std::shared_ptr<PXWorkSpaceModel> &p) { return p.get() == this; });
    manager->setSpaceModels(list);
}

// The given identifier names the copy stored in the bin, while the source space identifier keeps
// pointing at this project.
PXDeleteItemModel PXSpaceBaseModel::deleteItemWithIdentifier(const QString &identifier) const
{
    PXDeleteItemModel item;
    item.setIdentifier(identifier);
    item.setName(m_name);
    item.setItemType(PXDeleteItemModel::Project);
    item.setSourceSpaceID(m_identifier);
    return item;
}

PXDeleteItemModel PXSpaceBaseModel::deleteItemWithPrefix(const QString &prefix) const
{
    return deleteItemWithIdentifier(PXSqliteModelManager::addPrefix(prefix, m_identifier));
}

// ---------------------------------------------------------------------------
// Look-ups

bool PXSpaceBaseModel::existInDataBase(PXDatabase *db) const
{
    if (!db || !db->open())
        return false;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kWorkspaceTable),
                                         {m_identifier});
    // True only for a row whose identifier column is not null; a failed query counts as not found.
    return rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"));
}

bool PXSpaceBaseModel::existInLocalDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->db());
}

bool PXSpaceBaseModel::existInDeleteDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->deleteDB());
}

// Searches the loaded tree only, so null can also mean that the tree was not loaded.
PXMapModelPtr PXSpaceBaseModel::getSubModel(const QString &identifier) const
{
    return m_rootFileModel ? m_rootFileModel->getSubModel(identifier) : nullptr;
}

std::optional<PXMapModelList> PXSpaceBaseModel::getAllSubModels() const
{
    // No value means the tree is not loaded, which callers can tell apart from a loaded tree
    // without sub-models.
    if (!m_rootFileModel)
        return std::nullopt;
    return m_rootFileModel->getAllSubModel();
}

// ---------------------------------------------------------------------------
// Modify time

void PXSpaceBaseModel::refreshModifyTimeAndSave(bool save)
{
    // Without save the new time lives in memory only, until the next full save writes the row.
    m_modifyTime = PXStore::currentModifyTimeText();
    if (save)
        changeModifyTimeTo(m_modifyTime);
}

void PXSpaceBaseModel::changeModifyTimeTo(const QString &time)
{
    m_modifyTime = time;
    // Updates one column of an existing row. Without such a row nothing is inserted, and while
    // normal updates are switched off nothing is written.
    PXSqliteModelManager::updateTable(kWorkspaceTable, QStringLiteral("modifyTime"), time, m_identifier);
}
