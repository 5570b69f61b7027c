#pragma once

// The one storage manager of the application: the project database
// "user.sqlite" and the recycle database "delete.sqlite" in the home folder,
// each behind one serial queue, their schema preparation and migration, the
// write-through switches, transactions and single-column updates, and the
// small helpers every record uses.
//
// A few operations carry the manager's name but are the work of a higher
// library, which defines them: the project list, the recycle bin and the
// record linking (records library), the map document conversions (documents
// library) and saving node views' rows (node-view base). The store never calls
// them; a caller links the library that does the work.

#include "store/PXDatabase.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class PXMapNode;
class PXMapSqliteModel;
class PXNodeSqliteModel;
class PXSpaceBaseModel;
class PXWorkSpaceModel;
class UndoManager;

using PXMapModelList = QList<std::shared_ptr<PXMapSqliteModel>>;
using PXNodeModelList = QList<std::shared_ptr<PXNodeSqliteModel>>;
using PXMapModelPtr = std::shared_ptr<PXMapSqliteModel>;
using PXNodeModelPtr = std::shared_ptr<PXNodeSqliteModel>;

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
    // Whether the manager was made already (its first use opens the files).
    static bool hasSharedManager();
    // Closes the manager's files; the next shareManager() opens the files of
    // the home folder anew. Only at start, before any record was read: a
    // manager made before a damaged file was set aside still has it open.
    static void closeSharedManager();

    static QString folderPath();
    static QString deletePath();

    // ---- data safety --------------------------------------------------------
    // Whether the home folder takes new files; the manager opens both
    // databases read-only when it does not.
    static bool dataFolderWritable();
    // Both database files that exist and cannot be read whole (path and
    // SQLite's finding), looked at without changing them. Meant for the
    // start, before the manager is made.
    static QList<QPair<QString, QString>> damagedDatabaseFiles();
    // Renames a damaged database file, with the log files beside it, to
    // "<path>_<yyyy-MM-dd_HH-mm-ss>.damaged" so that a new store can be made
    // in its place; nothing is deleted. The new path, or a null string when
    // it could not be moved.
    static QString setAsideDamagedFile(const QString &path);
    // The project database is open for reading only (a data folder or a file
    // that cannot be written): nothing can be stored.
    bool isReadOnly() const;
    // Whether both databases are open with their schema and take a write now
    // (one committed write that changes nothing); when not, `reason` says
    // what failed. Asked of a store made in place of a damaged one before
    // anything is shown on it.
    bool takesWrites(QString *reason = nullptr);
    // Opened read-only without the latest changes its databases' logs hold
    // (they could not be read): what is shown is older than the last work.
    bool missesLoggedWork() const;
    // Writes that could not reach the files (a full disk, a folder that is
    // not writable, a locked database) are kept in order and written by the
    // next write or by writePendingWrites. How many are kept, and a try to
    // write them all now (true when none is left).
    int pendingWriteCount() const;
    bool writePendingWrites();
    // The maps whose rows (their own or their nodes') the kept writes of the
    // project database change, as the store reads with those writes.
    QStringList mapsOfPendingWrites();

    // ---- fields -----------------------------------------------------------
    bool allowNormalUpdata() const { return m_allowNormalUpdata.load(); }
    void setAllowNormalUpdata(bool on) { m_allowNormalUpdata.store(on); }

    // For its lifetime, record operations on the creating thread that use
    // the project connection use the given connection instead. The recycle
    // bin is loaded this way, so that the repairs made while its records load
    // are written back into the recycle database and no statement of that
    // load reaches the project database.
    class ConnectionScope
    {
    public:
        explicit ConnectionScope(PXDatabase *db);
        ~ConnectionScope();
        ConnectionScope(const ConnectionScope &) = delete;
        ConnectionScope &operator=(const ConnectionScope &) = delete;

    private:
        PXDatabase *m_previous;
        bool m_previousActive;
    };
    bool needUserGuide() const { return m_needUserGuide; }
    void setNeedUserGuide(bool on) { m_needUserGuide = on; }

    std::shared_ptr<PXDatabaseQueue> queue() const { return m_queue; }
    std::shared_ptr<PXDatabaseQueue> deleteQueue() const { return m_deleteQueue; }
    // The connections last handed to a transaction block; null when the
    // database never opened. While a ConnectionScope is active on the calling
    // thread, db() is the scope's connection instead.
    PXDatabase *db() const;
    void setDb(PXDatabase *db) { m_db = db; }
    PXDatabase *deleteDB() const { return m_deleteDB; }
    void setDeleteDB(PXDatabase *db) { m_deleteDB = db; }

    // ---- project list (defined by the records library) ----------------------
    const std::vector<std::shared_ptr<PXWorkSpaceModel>> &spaceModels() const { return m_spaceModels; }
    // Replaces the list; its order is stored on a later turn of the main loop.
    void setSpaceModels(const std::vector<std::shared_ptr<PXWorkSpaceModel>> &list);
    // Reads the stored order and every project row into the list.
    void initData();
    // Whether a project of the list has exactly this name.
    bool existName(const QString &name) const;
    // The file-based list of project identifiers "workSpaceIdentifier.plist".
    static void addModelIdentifierToplistFile(const PXSpaceBaseModel &project);
    static void removeModelIdentifierToPlistFile(const PXSpaceBaseModel &project);

    // ---- recycle bin (defined by the records library) -----------------------
    // Loads every recycle-bin entry's record into wasteList (and
    // oldWasteList). Meant for a background thread; reads only through the
    // recycle queue.
    void loadWasteList();
    // The same reading, returned without storing it in the manager (for a
    // worker thread whose result the main thread stores).
    static PXWasteList readWasteList();
    // Link flat lists of records into trees (for recycle data from the cloud).
    static void project(const std::shared_ptr<PXSpaceBaseModel> &project, const PXMapModelList &files,
                        const PXNodeModelList &nodes);
    static void file(const PXMapModelPtr &file, const PXMapModelList &files, const PXNodeModelList &nodes);
    static void file(const PXMapModelPtr &map, const PXNodeModelList &nodes);
    static void node(const PXNodeModelPtr &node, const PXNodeModelList &nodes);

    // The loaded local recycle bin, and the list as it was when last loaded.
    const PXWasteList &wasteList() const { return m_wasteList; }
    void setWasteList(const PXWasteList &list) { m_wasteList = list; }
    const PXWasteList &oldWasteList() const { return m_oldWasteList; }
    void setOldWasteList(const PXWasteList &list) { m_oldWasteList = list; }

    // ---- schema -----------------------------------------------------------
    // Each database is prepared in one transaction. Every schema step is
    // checked: the first that fails is logged, the preparation stops and
    // nothing of it is kept (false). Old tables are then moved on the
    // complete schema; a move that fails keeps its old table and leaves the
    // later moves for the next start (logged; the schema is kept).
    bool initialLocalDB();
    bool initialDeleteBD();
    // Add the missing columns of t1_node / t1_file; false at the first
    // column that cannot be added.
    bool LocalNodeTableColumnExpendWithDB(PXDatabase *db);
    bool LocalFileTableColumnExpendWithDB(PXDatabase *db);
    static bool addColumnTable(PXDatabase *db, const QString &tableName, const QString &columnName,
                               const QString &columnType);
    // Adds each missing column in list order; false at the first failure.
    static bool addColumnTable(PXDatabase *db, const QString &tableName, const PXColumnList &columns);

    // Writes the backup "<path>_<date>.backup" of a database file, complete
    // with the commits still in its write-ahead log.
    static bool copyDBFile(const QString &path);
    // Moves the rows of an old table into the current one and drops the old
    // table, as one step (a savepoint inside an open transaction).
    static bool copyTable(PXDatabase *db, const QString &srcName, const QString &dstName,
                          const QString &sqlColumn = QString());

    // The 2020-10-15 column lists and their statement texts.
    static const PXColumnList &nodeAdd20201015();
    static const PXColumnList &fileAdd20201015();
    static QString getTableAdd20201015(int flag, const PXColumnList &columns);
    static QString getNodeAdd20201015(int flag);
    static QString getFileAdd20201015(int flag);
    // The column lists of the map and node tables, as the records name them.
    static const QString &fileColumnSqlString();
    static const QString &nodeColumnSqlString();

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
    // Runs the block inside a transaction of the project (recycle) database;
    // inside a transaction already open on that connection the block runs as
    // a savepoint of it, and the enclosing transaction commits its work. A
    // transaction that cannot begin or commit is logged as an error; when
    // none can begin, the block still runs, each statement committing alone.
    static void dataSaveinTransaction(const std::function<void()> &block);
    static void dataSaveinDeleteTransaction(const std::function<void()> &block);
    // As above, but the block's work is rolled back unless every update in it
    // succeeded and it was committed; returns whether it was. Nested in an
    // open transaction, the block runs as a savepoint: a failed update rolls
    // back the block's own work only, the enclosing transaction carries on,
    // and true means the work is kept for the enclosing commit. When no
    // transaction can begin the block does not run and the result is false.
    static bool dataSaveinTransactionChecked(const std::function<void()> &block);
    static bool dataSaveinDeleteTransactionChecked(const std::function<void()> &block);
    // Why the last checked save that kept nothing failed, in words for the
    // user (what happened and what to do).
    static QString lastSaveFailureText();

    // Writes one column of one row of the project database.
    static void updateTable(const QString &table, const QString &key, const QVariant &value,
                            const QString &identifier);
    static void updateTable(const QString &table, const QStringList &keys, const QVariantList &values,
                            const QString &identifier);

    // Saves the node rows of the node views (flag on) and registers the
    // opposite call on the undo manager. Defined by the node-view base.
    void saveData(bool flag, const QList<QPointer<PXMapNode>> &nodes, UndoManager *undoManager);

    // ---- map documents (defined by the documents library) ------------------
    // The map a document's JSON describes, as a linked copy under new
    // identifiers; none when the JSON describes no map. Run it with
    // write-through off and save the result.
    static std::shared_ptr<PXMapSqliteModel> readMapModelFromJson(const QByteArray &json);
    // The model's JSON written to the path atomically; false for no model
    // or an empty path.
    static bool writeMapModelToJson(const std::shared_ptr<PXMapSqliteModel> &model, const QString &path);
    // The project's JSON, written later on the main queue to the file of
    // its identifier in the "json" folder.
    static void writeSpaceModelToJson(const std::shared_ptr<PXWorkSpaceModel> &space);
    // XMind content read into nested dictionaries.
    static std::shared_ptr<PXWorkSpaceModel> getSpaceModelFromXMindDic(const QVariantMap &dictionary,
                                                                       const QString &name);
    static std::shared_ptr<PXMapSqliteModel> getMapModelFromXMindDic(const QVariantMap &dictionary,
                                                                     const QString &name);
    static std::shared_ptr<PXMapSqliteModel> getMapModelFromDic(const QVariantMap &sheet);
    static std::shared_ptr<PXNodeSqliteModel> getNodeModelFromDic(const QVariantMap &topic, quint64 nodeType);

private:
    PXSqliteModelManager();
    // Runs the block in a transaction (or savepoint) of the queue's
    // connection; `checked` rolls the work back when an update failed.
    // Returns whether the block's work was kept.
    static bool saveInTransaction(const std::shared_ptr<PXDatabaseQueue> &queue, PXDatabase **field,
                                  const std::function<void()> &block, bool checked);

    std::atomic<bool> m_allowNormalUpdata{true};
    // Each database's schema was prepared when the manager was made.
    bool m_localPrepared = false;
    bool m_deletePrepared = false;
    bool m_needUserGuide = false;
    std::shared_ptr<PXDatabaseQueue> m_queue;
    static QString &lastSaveFailure();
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
