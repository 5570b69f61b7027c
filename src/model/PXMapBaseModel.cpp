#include "model/PXMapBaseModel.h"

#include "model/PXDatabase.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSqliteModelManager.h"
#include "model/PXStoreSupport.h"
#include "platform/UndoManager.h"

namespace {
const QString kFileTable = QStringLiteral("t1_file");
}

PXMapBaseModel::PXMapBaseModel() = default;
PXMapBaseModel::~PXMapBaseModel() = default;

PXMapModelPtr PXMapBaseModel::selfPtr()
{
    return std::static_pointer_cast<PXMapSqliteModel>(shared_from_this());
}

void PXMapBaseModel::initWithIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    m_logDebug = false;
    m_shouldUpdateData = false;
    m_sourceType = kSourceTypeNew;
}

void PXMapBaseModel::initWithResult(const PXResultSet &rs)
{
    m_logDebug = false;
    m_shouldUpdateData = false;
    m_sourceType = 0;
    m_identifier = rs.stringForColumn(QStringLiteral("identifier"));
    m_parentIdentifier = rs.stringForColumn(QStringLiteral("parentIdentifier"));
    if (!rs.columnIsNull(QStringLiteral("childsIdentifiers"))) {
        const QString text = rs.stringForColumn(QStringLiteral("childsIdentifiers"));
        QStringList fast;
        if (PXStore::parseJsonStringArray(text, &fast)) {
            m_childsIdentifiers = fast;
        } else if (const auto list = PXSqliteModelManager::jsonStringToArray(text)) {
            QStringList ids;
            for (const QVariant &v : *list)
                ids.append(v.toString());
            m_childsIdentifiers = ids;
        }
    }
    m_rootNodeIdentifier = rs.stringForColumn(QStringLiteral("rootNodeIdentifier"));
    m_workSpaceIdentifier = rs.stringForColumn(QStringLiteral("workSpaceIdentifier"));
    m_name = rs.stringForColumn(QStringLiteral("name"));
    // These read as 32-bit values, as they always have.
    m_type = quint64(qint64(rs.intForColumn(QStringLiteral("type"))));
    m_lineType = quint64(qint64(rs.intForColumn(QStringLiteral("lineType"))));
    m_layoutType = quint64(qint64(rs.intForColumn(QStringLiteral("layoutType"))));
    m_themeType = quint64(qint64(rs.intForColumn(QStringLiteral("themeType"))));
    m_expanded = rs.boolForColumn(QStringLiteral("expanded"));
    m_skinIndex = rs.intForColumn(QStringLiteral("skinIndex"));
    m_modifyTime = rs.stringForColumn(QStringLiteral("modifyTime"));
    m_isFreelayout = rs.boolForColumn(QStringLiteral("isFreelayout"));
    m_backColor = rs.stringForColumn(QStringLiteral("backColor"));
}

const QString &PXMapBaseModel::insertOrReplaceSqlString()
{
    static const QString text = QStringLiteral(
                                    "INSERT OR REPLACE INTO %1 (identifier,parentIdentifier,childsIdentifiers,"
                                    "rootNodeIdentifier,workSpaceIdentifier,name,type,lineType,layoutType,themeType,"
                                    "expanded,skinIndex,modifyTime%2) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?%3)")
                                    .arg(kFileTable, PXSqliteModelManager::getFileAdd20201015(0),
                                         PXSqliteModelManager::getFileAdd20201015(1));
    return text;
}

const QString &PXMapBaseModel::columnSqlString()
{
    static const QString text = QStringLiteral(
                                    "id,identifier,parentIdentifier,childsIdentifiers,rootNodeIdentifier,"
                                    "workSpaceIdentifier,name,type,lineType,layoutType,themeType,expanded,skinIndex,"
                                    "modifyTime%1")
                                    .arg(PXSqliteModelManager::getFileAdd20201015(0));
    return text;
}

QVariantList PXMapBaseModel::rowValues() const
{
    return {
        m_identifier,
        m_parentIdentifier,
        PXNodeBaseModel::identifierListText(m_childsIdentifiers),
        m_rootNodeIdentifier,
        m_workSpaceIdentifier,
        m_name,
        qint64(m_type),
        qint64(m_lineType),
        qint64(m_layoutType),
        qint64(m_themeType),
        m_expanded,
        m_skinIndex,
        m_modifyTime,
        m_isFreelayout,
        m_backColor,
    };
}

bool PXMapBaseModel::existInDataBase(PXDatabase *db) const
{
    if (!db || !db->open())
        return false;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kFileTable),
                                         {m_identifier});
    return rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"));
}

bool PXMapBaseModel::existInLocalDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->db());
}

bool PXMapBaseModel::existInDeleteDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->deleteDB());
}

void PXMapBaseModel::saveToDataBase(PXDatabase *db, quint64)
{
    if (!db || !db->executeUpdate(insertOrReplaceSqlString(), rowValues()))
        PXStore::console(QStringLiteral("%1.saveToDataBase(%2),executeUpdate-2 error:%3")
                             .arg(className(), m_identifier,
                                  db ? db->lastErrorMessage() : QStringLiteral("database is not open")));
}

void PXMapBaseModel::save(quint64 saveType)
{
    saveToDataBase(PXSqliteModelManager::shareManager()->db(), saveType);
}

void PXMapBaseModel::saveDataToLocal(quint64 saveType)
{
    QSet<const PXMapBaseModel *> path;
    saveDataToLocalVisit(saveType, path);
}

void PXMapBaseModel::saveDataToLocalVisit(quint64 saveType, QSet<const PXMapBaseModel *> &path)
{
    if (path.contains(this)) {
        PXStore::console(
            QStringLiteral("%1.saveDataToLocal(),%2 is its own ancestor; skipped").arg(className(), m_identifier));
        return;
    }
    path.insert(this);
    save(saveType);
    const PXMapModelList children = m_childFileModels;
    for (const PXMapModelPtr &child : children)
        if (child)
            child->saveDataToLocalVisit(saveType, path);
    if (m_rootNodeModel)
        m_rootNodeModel->saveDataToLocal(saveType);
    path.remove(this);
}

void PXMapBaseModel::saveDataToDelete()
{
    PXSqliteModelManager::dataSaveinDeleteTransaction([this]() {
        QSet<const PXMapBaseModel *> path;
        saveDataToDeleteVisit(path);
    });
}

void PXMapBaseModel::saveDataToDeleteVisit(QSet<const PXMapBaseModel *> &path)
{
    if (path.contains(this))
        return;
    path.insert(this);
    saveToDataBase(PXSqliteModelManager::shareManager()->deleteDB(), ST_DELETE);
    const PXMapModelList children = m_childFileModels;
    for (const PXMapModelPtr &child : children)
        if (child)
            child->saveDataToDeleteVisit(path);
    if (m_rootNodeModel)
        m_rootNodeModel->saveDataToDelete();
    path.remove(this);
}

PXMapModelPtr PXMapBaseModel::searchMapModelWithMapIdentifier(const QString &identifier)
{
    QSet<const PXMapBaseModel *> path;
    return searchVisit(identifier, path);
}

PXMapModelPtr PXMapBaseModel::searchVisit(const QString &identifier, QSet<const PXMapBaseModel *> &path)
{
    if (path.contains(this))
        return nullptr;
    path.insert(this);
    if (m_identifier == identifier)
        return selfPtr();
    for (const PXMapModelPtr &child : m_childFileModels) {
        if (!child)
            continue;
        if (PXMapModelPtr found = child->searchVisit(identifier, path))
            return found;
    }
    return nullptr;
}
