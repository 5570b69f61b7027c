/*
 * Reads, writes and deletes the rows of the recycle table, running each statement on a connection
 * handed out by the manager's deleteQueue. saveModel wraps saveModelOnDatabase in that queue,
 * while a caller already inside a transaction calls saveModelOnDatabase directly and posts the
 * notice itself if it wants one. Columns and bound values are matched by position only, so the two
 * SQL builders and the value lists in saveModelOnDatabase have to change together.
 */
#include "model/PXDeleteItemModel.h"

#include "model/Logging.h"
#include "store/PXDatabase.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
const QString kDeleteListTable = QStringLiteral("t1_deleteList");
}

QString PXDeleteItemModel::insertSqlString()
{
    // The identifier is bound first here but last in updateSqlString, where it belongs to the
    // where clause.
    return QStringLiteral("INSERT INTO %1 (%2,%3,%4,%5,%6) VALUES (?,?,?,?,?)")
        .arg(kDeleteListTable, QStringLiteral("identifier"), QStringLiteral("name"), QStringLiteral("itemType"),
             QStringLiteral("sourceParentID"), QStringLiteral("sourceSpaceID"));
}

QString PXDeleteItemModel::updateSqlString()
{
    return QStringLiteral("update %1 set %2=?,%3=?,%4=?,%5=? where %6=?")
        .arg(kDeleteListTable, QStringLiteral("name"), QStringLiteral("itemType"), QStringLiteral("sourceParentID"),
             QStringLiteral("sourceSpaceID"), QStringLiteral("identifier"));
}

QList<PXDeleteItemModel> PXDeleteItemModel::loadDeleteItems()
{
    QList<PXDeleteItemModel> items;
    auto queue = PXSqliteModelManager::shareManager()->deleteQueue();
    // Without a queue the caller gets an empty list, the same result as for an empty table.
    if (!queue)
        return items;
    queue->inDatabase([&](PXDatabase *db) {
        if (!db->open())
            return;
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1;").arg(kDeleteListTable));
        // A failed query gives a null result set, which ends the loop before its first pass.
        while (rs && rs->next()) {
            const QString identifier = rs->stringForColumn(QStringLiteral("identifier"));
            if (identifier.isEmpty())
                continue;
            PXDeleteItemModel item;
            item.m_identifier = identifier;
            item.m_sourceSpaceID = rs->stringForColumn(QStringLiteral("sourceSpaceID"));
            item.m_sourceParentID = rs->stringForColumn(QStringLiteral("sourceParentID"));
            // Passes through qint64, the type saveModelOnDatabase binds, before becoming unsigned
            // again.
            item.m_itemType = quint64(qint64(rs->intForColumn(QStringLiteral("itemType"))));
            item.m_name = rs->stringForColumn(QStringLiteral("name"));
            items.append(item);
        }
    });
    return items;
}

bool PXDeleteItemModel::saveModelOnDatabase(PXDatabase *db) const
{
    if (!db || !db->open())
        return false;
    // Stays false when the lookup itself fails, so the insert is then tried.
    bool exists = false;
    {
        // The inner block drops the result set before the same connection is used for the write.
        PXResultSetPtr rs = db->executeQuery(
            QStringLiteral("select identifier from %1 where identifier = ?").arg(kDeleteListTable), {m_identifier});
        exists = rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"));
    }
    if (exists) {
        if (!db->executeUpdate(updateSqlString(),
                               {m_name, qint64(m_itemType), m_sourceParentID, m_sourceSpaceID, m_identifier})) {
            // The log text "error-1" marks a failed update, "error-2" further down a failed
            // insert.
            PXStore::console(lcModel(), QStringLiteral("%1.saveModel(),%2 error-1:%3")
                                 .arg(className(), m_identifier, db->lastErrorMessage()));
            return false;
        }
        return true;
    }
    if (!db->executeUpdate(insertSqlString(),
                           {m_identifier, m_name, qint64(m_itemType), m_sourceParentID, m_sourceSpaceID})) {
        PXStore::console(lcModel(),
            QStringLiteral("%1.saveModel(),%2 error-2:%3").arg(className(), m_identifier, db->lastErrorMessage()));
        return false;
    }
    return true;
}

void PXDeleteItemModel::saveModel() const
{
    auto queue = PXSqliteModelManager::shareManager()->deleteQueue();
    if (!queue)
        return;
    queue->inDatabase([&](PXDatabase *db) {
        // If the database cannot be opened, nothing is written and no notice is posted either; a
        // write that fails later still posts one.
        if (!db->open())
            return;
        saveModelOnDatabase(db);
        postRefreshNotice();
    });
}

bool PXDeleteItemModel::deleteModel() const
{
    auto queue = PXSqliteModelManager::shareManager()->deleteQueue();
    if (!queue)
        return false;
    // The block sets this by reference and it is returned right after, so the method relies on
    // inDatabase finishing the block before it returns. It stays false when the database does not
    // open.
    bool ok = false;
    queue->inDatabase([&](PXDatabase *db) {
        if (!db->open())
            return;
        // The identifier is bound, never written into the statement text.
        ok = db->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kDeleteListTable),
                               {m_identifier});
        if (ok)
            postRefreshNotice();
        else
            PXStore::console(lcModel(), QStringLiteral("%1.deleteModel(),%2 error:%3")
                                 .arg(className(), m_identifier, db->lastErrorMessage()));
    });
    return ok;
}

void PXDeleteItemModel::postRefreshNotice()
{
    auto post = []() { NotificationCenter::defaultCenter().postNotification(QStringLiteral("wasteItemRefreshNotice")); };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // With no application object there is no main loop to queue on, so the notice goes out at
        // once on the calling thread, for saveModel and deleteModel still inside the queue's
        // block.
        post();
        return;
    }
    // Always a later turn of the main loop, even when called on it.
    QMetaObject::invokeMethod(app, post, Qt::QueuedConnection);
}
