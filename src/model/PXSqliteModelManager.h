#pragma once

// The one storage manager of the application: the project database
// "user.sqlite" and the recycle database "delete.sqlite" in the home folder,
// each behind one serial queue, their schema preparation and migration, the
// write-through switches, transactions and single-column updates, and the
// small helpers every record uses.

#include "model/PXDatabase.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class PXMapNode;
class PXMapSqliteModel;
class PXWorkSpaceModel;
class UndoManager;

// An ordered list of (column, declared type) pairs.
using PXColumnList = QList<QPair<QString, QString>>;

// One entry of the loaded local recycle bin: a project or a folder or map.
using PXWasteItem = std::variant<std::shared_ptr<PXWorkSpaceModel>, std::shared_ptr<PXMapSqliteModel>>;
using PXWasteList = QList<PXWasteItem>;

class PXSqliteModelManager
{
public:
    // The manager, created and prepared on the first call.
    static PXSqliteModelManager *shareManager();
    // Drops the manager so that the next shareManager() opens the files of the
    // current home folder again. Tests only.
    static void resetSharedManagerForTesting();

    static QString folderPath();
    static QString deletePath();

    // ---- fields -----------------------------------------------------------
    bool allowNormalUpdata() const { return m_allowNormalUpdata; }
    void setAllowNormalUpdata(bool on) { m_allowNormalUpdata = on; }
    bool needUserGuide() const { return m_needUserGuide; }
    void setNeedUserGuide(bool on) { m_needUserGuide = on; }

    std::shared_ptr<PXDatabaseQueue> queue() const { return m_queue; }
    std::shared_ptr<PXDatabaseQueue> deleteQueue() const { return m_deleteQueue; }
    // The connections last handed to a transaction block; null when the
    // database never opened.
    PXDatabase *db() const { return m_db; }
    void setDb(PXDatabase *db) { m_db = db; }
    PXDatabase *deleteDB() const { return m_deleteDB; }
    void setDeleteDB(PXDatabase *db) { m_deleteDB = db; }

    const std::vector<std::shared_ptr<PXWorkSpaceModel>> &spaceModels() const { return m_spaceModels; }
    // The loaded local recycle bin, and the list as it was when last loaded.
    const PXWasteList &wasteList() const { return m_wasteList; }
    void setWasteList(const PXWasteList &list) { m_wasteList = list; }
    const PXWasteList &oldWasteList() const { return m_oldWasteList; }
    void setOldWasteList(const PXWasteList &list) { m_oldWasteList = list; }

    // ---- schema -----------------------------------------------------------
    void initialLocalDB();
    void initialDeleteBD();
    void LocalNodeTableColumnExpendWithDB(PXDatabase *db);
    void LocalFileTableColumnExpendWithDB(PXDatabase *db);
    static bool addColumnTable(PXDatabase *db, const QString &tableName, const QString &columnName,
                               const QString &columnType);
    static void addColumnTable(PXDatabase *db, const QString &tableName, const PXColumnList &columns);

    static bool copyDBFile(const QString &path);
    static bool copyTable(PXDatabase *db, const QString &srcName, const QString &dstName,
                          const QString &sqlColumn = QString());

    // The 2020-10-15 column lists and their statement texts.
    static const PXColumnList &nodeAdd20201015();
    static const PXColumnList &fileAdd20201015();
    static QString getTableAdd20201015(int flag, const PXColumnList &columns);
    static QString getNodeAdd20201015(int flag);
    static QString getFileAdd20201015(int flag);

    // ---- JSON texts -------------------------------------------------------
    // JSON text of a list or map; a null string when it cannot be JSON.
    static QString arrayToJSONString(const QVariant &array);
    static QString dictionaryToJSONString(const QVariant &dictionary);
    static QString arrayToJSONString(const QStringList &array);
    static std::optional<QVariantList> jsonStringToArray(const QString &text);
    static std::optional<QVariantMap> jsonStringToDictionary(const QString &text);

    // ---- files and pictures -----------------------------------------------
    static QByteArray imageCompressToData(const QImage &image, bool bFactor);
    static QString jsonPathWithName(const QString &name);
    static QString customPlistFolderPath();

    static QString deletePrefix();
    static QString addPrefix(const QString &prefix, const QString &identifier);
    static QStringList addPrefix(const QString &prefix, const QStringList &identifiers);

    // ---- transactions and write-through -----------------------------------
    // Runs the block with the store-wide switch off; the switch is on
    // afterwards, whatever it was before.
    static void dataOperationWithoutDatabase(const std::function<void()> &block);
    // Runs the block inside a transaction of the project (recycle) database,
    // joining one that is open on this thread.
    static void dataSaveinTransaction(const std::function<void()> &block);
    static void dataSaveinDeleteTransaction(const std::function<void()> &block);

    // Writes one column of one row of the project database.
    static void updateTable(const QString &table, const QString &key, const QVariant &value,
                            const QString &identifier);
    static void updateTable(const QString &table, const QStringList &keys, const QVariantList &values,
                            const QString &identifier);

    // Saves the node rows of the node views (flag on) and registers the
    // opposite call on the undo manager.
    void saveData(bool flag, const QList<QPointer<PXMapNode>> &nodes, UndoManager *undoManager);

private:
    PXSqliteModelManager();
    static void saveInTransaction(const std::shared_ptr<PXDatabaseQueue> &queue, PXDatabase **field,
                                  const std::function<void()> &block);

    bool m_allowNormalUpdata = true;
    bool m_needUserGuide = false;
    std::shared_ptr<PXDatabaseQueue> m_queue;
    PXDatabase *m_db = nullptr;
    std::shared_ptr<PXDatabaseQueue> m_deleteQueue;
    PXDatabase *m_deleteDB = nullptr;
    std::vector<std::shared_ptr<PXWorkSpaceModel>> m_spaceModels;
    PXWasteList m_wasteList;
    PXWasteList m_oldWasteList;
};

// A shared object whose one operation does nothing; kept for callers of the
// old asynchronous update interface.
class PXDatabaseQueen
{
public:
    static PXDatabaseQueen *shareInstance();
    void updateDataAsync(const QVariant &) {}
};
