/*
 * Opens the local and the recycle SQLite databases, brings their tables up to the current columns
 * and gives the models a shared way to write to them. The first access to the shared manager
 * creates it, backs up files that still hold old tables, and moves the old rows inside a
 * transaction. Later writes either update single columns or run as blocks in a transaction on one
 * of the two queues, with a checked form that rolls back after a failed update. The manager also
 * keeps the project list and its stored order, and links flat lists of maps and nodes into trees.
 */
#include "model/PXSqliteModelManager.h"

#include "media/ImageUtil.h"
#include "model/PXMapBaseModel.h"
#include "model/PXMapNode.h"
#include "model/PXNodeBaseModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXDeleteItemModel.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXSpaceBaseModel.h"
#include "model/PXStoreSupport.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/PropertyList.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSaveFile>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// Holds the one instance in a resettable pointer, so that it can be destroyed and built again.
std::unique_ptr<PXSqliteModelManager> &sharedManager()
{
    static std::unique_ptr<PXSqliteModelManager> manager;
    return manager;
}

// The order table is used under its old name, while the t1_ tables receive the rows of their t_
// predecessors when a database is opened.
const QString kOrderTable = QStringLiteral("t_order");
const QString kWorkspaceTable = QStringLiteral("t1_workspace");
const QString kFileTable = QStringLiteral("t1_file");
const QString kNodeTable = QStringLiteral("t1_node");
const QString kDeleteListTable = QStringLiteral("t1_deleteList");

// The whole project order is a JSON list in the spaceModels column of a single named row, not one
// row per project.
const QString kCreateOrder = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer PRIMARY KEY AUTOINCREMENT, spaceModels text, name text);");
// The primary key on identifier is what lets a save with INSERT OR REPLACE overwrite a project's
// row. The recycle database uses this same statement.
const QString kCreateWorkspace = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, name text NOT NULL, identifier text NOT NULL, "
    "rootFileIdentifier text, lastOpenFileID text, modifyTime text, PRIMARY KEY(identifier));");
const QString kCreateFile = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, name text NOT NULL, identifier text NOT NULL, "
    "rootNodeIdentifier text, parentIdentifier text, workSpaceIdentifier text, childsIdentifiers text, "
    "type integer, isSourceMap bool, lineType integer, themeType integer, layoutType integer, "
    "expanded bool, skinIndex integer, modifyTime text, PRIMARY KEY(identifier));");
const QString kCreateNode = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, identifier text NOT NULL, nodeType integer, "
    "hideSubNode bool, nodeString text, formulaString text, mapIdentifier text, parentIdentifier text, "
    "subNodeIdentifiers text, rightNodeIDs text, leftNodeIDs text, font data, textColor data, "
    "borderColor data, contentColor data, maskImage data, contentMapIdentifier text, imageSize text, "
    "alignment integer, currentContentWidth integer, textColorText text, borderColorText text, "
    "contentColorText text, fontText text, customContentWidth text, contentImageURL text, "
    "PRIMARY KEY(identifier));");
// The recycle form keeps formulaString last.
const QString kCreateDeleteNode = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, identifier text NOT NULL, nodeType integer, "
    "hideSubNode bool, nodeString text, mapIdentifier text, parentIdentifier text, "
    "subNodeIdentifiers text, rightNodeIDs text, leftNodeIDs text, font data, textColor data, "
    "borderColor data, contentColor data, maskImage data, contentMapIdentifier text, imageSize text, "
    "alignment integer, currentContentWidth integer, textColorText text, borderColorText text, "
    "contentColorText text, fontText text, customContentWidth text, contentImageURL text, "
    "formulaString text, PRIMARY KEY(identifier));");
const QString kCreateDeleteList = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, identifier text NOT NULL, name text, "
    "itemType integer, sourceParentID text, sourceSpaceID text, PRIMARY KEY(identifier));");

// Name of the row that holds the order; updateTable() finds it by this value.
const QString kOrderRowName = QStringLiteral("spaceOrderName");

// The connection a ConnectionScope put in place on this thread.
thread_local PXDatabase *t_scopeConnection = nullptr;
// Kept apart from the pointer because a scope may install a null connection, and db() must then
// return null and not the shared connection.
thread_local bool t_scopeActive = false;

// Whether a backup of the database file was written already.
bool backupExists(const QString &path)
{
    // Matches the names copyDBFile() produces, such as user.sqlite_ followed by a date text and
    // .backup, in the database's own folder.
    const QFileInfo info(path);
    const QStringList found = QDir(info.absolutePath())
                                  .entryList({info.fileName() + QStringLiteral("_*.backup")}, QDir::Files);
    return !found.isEmpty();
}

// The old tables still hold rows to move: back the file up once, before the
// preparation transaction begins.
void backupBeforeMove(const std::shared_ptr<PXDatabaseQueue> &queue, const QString &path)
{
    // The old node table serves as the sign that a move is due. copyTable() drops it after moving
    // its rows, so later starts skip the backup.
    bool hasOldNodes = false;
    queue->inDatabase([&](PXDatabase *db) {
        if (db->open())
            hasOldNodes = db->tableExists(QStringLiteral("t_node"));
    });
    if (!hasOldNodes)
        return;
    // An earlier backup is kept as it is, so a move tried again after a failure does not add
    // another copy.
    if (backupExists(path)) {
        PXStore::console(QStringLiteral("copyDBFile(%1),backup exists; not copied again.").arg(path));
        return;
    }
    PXSqliteModelManager::copyDBFile(path);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

PXSqliteModelManager::PXSqliteModelManager() = default;

// Returns the shared manager, and on the first call opens both databases and prepares their tables
// before returning.
PXSqliteModelManager *PXSqliteModelManager::shareManager()
{
    auto &manager = sharedManager();
    if (manager)
        return manager.get();
    nodeAdd20201015();
    fileAdd20201015();
    // Stored before the tables are prepared, so that a call to shareManager() during preparation
    // finds this instance and does not start a second one.
    manager.reset(new PXSqliteModelManager());
    manager->m_allowNormalUpdata = true;
    manager->m_queue = PXDatabaseQueue::queueWithPath(folderPath());
    manager->m_deleteQueue = PXDatabaseQueue::queueWithPath(deletePath());
    manager->initialLocalDB();
    manager->initialDeleteBD();
    return manager.get();
}

// Pointers obtained from shareManager() dangle after this; the next call builds a new manager and
// opens the files again.
void PXSqliteModelManager::resetSharedManagerForTesting()
{
    sharedManager().reset();
}

// Gives the path of the local database file itself, not of a folder.
QString PXSqliteModelManager::folderPath()
{
    return PXStore::homeDirectory() + QStringLiteral("/user.sqlite");
}

QString PXSqliteModelManager::deletePath()
{
    return PXStore::homeDirectory() + QStringLiteral("/delete.sqlite");
}

// ---------------------------------------------------------------------------
// Schema

void PXSqliteModelManager::initialLocalDB()
{
    // Has to run before the transaction starts, so that the file is copied in the state before the
    // move.
    backupBeforeMove(m_queue, folderPath());
    m_queue->inTransaction([this](PXDatabase *db, bool *) {
        if (!db->open())
            return;
        // Remembered so that db() can hand this connection out after the preparation.
        m_db = db;
        db->executeUpdate(kCreateOrder.arg(kOrderTable));
        db->executeUpdate(kCreateWorkspace.arg(kWorkspaceTable));
        db->executeUpdate(kCreateFile.arg(kFileTable));
        db->executeUpdate(kCreateNode.arg(kNodeTable));
        // CREATE TABLE IF NOT EXISTS leaves an existing table untouched, so columns added later
        // must be checked and added one by one.
        LocalNodeTableColumnExpendWithDB(db);
        LocalFileTableColumnExpendWithDB(db);
        const QString addText = QStringLiteral("ALTER TABLE %1 ADD %2 text");
        const QPair<QString, QString> fixed[] = {
            {kOrderTable, QStringLiteral("name")},
            {kWorkspaceTable, QStringLiteral("lastOpenFileID")},
            {kWorkspaceTable, QStringLiteral("modifyTime")},
        };
        for (const auto &[table, column] : fixed)
            if (!db->columnExists(column, table))
                db->executeUpdate(addText.arg(table, column));
        // No column list is given here, so old and new table must agree in the number and order of
        // columns.
        copyTable(db, QStringLiteral("t_workspace"), kWorkspaceTable);
        // The listed columns must exist in the new table, which is why the column steps above come
        // before the move.
        copyTable(db, QStringLiteral("t_file"), kFileTable, PXMapBaseModel::columnSqlString());
        copyTable(db, QStringLiteral("t_node"), kNodeTable, PXNodeBaseModel::columnSqlString());
    });
}

// Prepares the recycle database the same way: create tables, add columns, then move old rows. It
// has a list of deleted items in place of the project order.
void PXSqliteModelManager::initialDeleteBD()
{
    backupBeforeMove(m_deleteQueue, deletePath());
    m_deleteQueue->inTransaction([this](PXDatabase *db, bool *) {
        if (!db->open())
            return;
        m_deleteDB = db;
        db->executeUpdate(kCreateDeleteList.arg(kDeleteListTable));
        db->executeUpdate(kCreateWorkspace.arg(kWorkspaceTable));
        db->executeUpdate(kCreateFile.arg(kFileTable));
        // Uses the node form with formulaString at the end; statements that name their columns
        // work on both forms.
        db->executeUpdate(kCreateDeleteNode.arg(kNodeTable));
        addColumnTable(db, kNodeTable, nodeAdd20201015());
        addColumnTable(db, kFileTable, fileAdd20201015());
        const QString addText = QStringLiteral("ALTER TABLE %1 ADD %2 text");
        const QPair<QString, QString> fixed[] = {
            {kFileTable, QStringLiteral("modifyTime")},
            {kWorkspaceTable, QStringLiteral("modifyTime")},
            {kNodeTable, QStringLiteral("formulaString")},
        };
        // Covers tables created before these columns existed. On a freshly created table the
        // checks find them and nothing is altered.
        for (const auto &[table, column] : fixed)
            if (!db->columnExists(column, table))
                db->executeUpdate(addText.arg(table, column));
        copyTable(db, QStringLiteral("t_deleteList"), kDeleteListTable);
        copyTable(db, QStringLiteral("t_workspace"), kWorkspaceTable);
        copyTable(db, QStringLiteral("t_file"), kFileTable, PXMapBaseModel::columnSqlString());
        copyTable(db, QStringLiteral("t_node"), kNodeTable, PXNodeBaseModel::columnSqlString());
    });
}

void PXSqliteModelManager::LocalNodeTableColumnExpendWithDB(PXDatabase *db)
{
    // SQLite adds one column per ALTER TABLE statement, hence one check and one statement for each
    // entry.
    const QPair<QString, QString> columns[] = {
        {QStringLiteral("contentMapIdentifier"), QStringLiteral("text")},
        {QStringLiteral("contentColor"), QStringLiteral("data")},
        {QStringLiteral("alignment"), QStringLiteral("integer")},
        {QStringLiteral("imageSize"), QStringLiteral("text")},
        {QStringLiteral("rightNodeIDs"), QStringLiteral("text")},
        {QStringLiteral("leftNodeIDs"), QStringLiteral("text")},
        {QStringLiteral("currentContentWidth"), QStringLiteral("integer")},
        {QStringLiteral("textColorText"), QStringLiteral("text")},
        {QStringLiteral("borderColorText"), QStringLiteral("text")},
        {QStringLiteral("contentColorText"), QStringLiteral("text")},
        {QStringLiteral("fontText"), QStringLiteral("text")},
        {QStringLiteral("customContentWidth"), QStringLiteral("text")},
        {QStringLiteral("contentImageURL"), QStringLiteral("text")},
        {QStringLiteral("formulaString"), QStringLiteral("text")},
    };
    for (const auto &[column, type] : columns)
        if (!db->columnExists(column, kNodeTable))
            db->executeUpdate(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(kNodeTable, column, type));
    // The later additions come from the shared list, so the table and the statements built from
    // that list stay in step.
    addColumnTable(db, kNodeTable, nodeAdd20201015());
}

void PXSqliteModelManager::LocalFileTableColumnExpendWithDB(PXDatabase *db)
{
    const QPair<QString, QString> columns[] = {
        {QStringLiteral("isSourceMap"), QStringLiteral("bool")},
        {QStringLiteral("lineType"), QStringLiteral("integer")},
        {QStringLiteral("themeType"), QStringLiteral("integer")},
        {QStringLiteral("layoutType"), QStringLiteral("integer")},
        {QStringLiteral("expanded"), QStringLiteral("bool")},
        {QStringLiteral("skinIndex"), QStringLiteral("integer")},
        {QStringLiteral("modifyTime"), QStringLiteral("text")},
    };
    // Each column is tested first because adding an existing one is an error in SQLite.
    for (const auto &[column, type] : columns)
        if (!db->columnExists(column, kFileTable))
            db->executeUpdate(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(kFileTable, column, type));
    addColumnTable(db, kFileTable, fileAdd20201015());
}

// Succeeds when the column is already there, so it can run at each start. Names and type go into
// the statement as text and must therefore be constants of the program.
bool PXSqliteModelManager::addColumnTable(PXDatabase *db, const QString &tableName,
                                          const QString &columnName, const QString &columnType)
{
    if (db->columnExists(columnName, tableName))
        return true;
    if (!db->executeUpdate(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(tableName, columnName, columnType))) {
        PXStore::console(QStringLiteral("PXSqliteModelManager.addColumnTable(%1,%2,%3) - NO")
                             .arg(tableName, columnName, columnType));
        return false;
    }
    return true;
}

void PXSqliteModelManager::addColumnTable(PXDatabase *db, const QString &tableName,
                                          const PXColumnList &columns)
{
    // A column that cannot be added is reported by the call itself, and the remaining ones are
    // still tried.
    for (const auto &[column, type] : columns)
        addColumnTable(db, tableName, column, type);
}

// Copies the database file next to itself under a dated name. A missing file or a failed copy is
// logged and gives false.
bool PXSqliteModelManager::copyDBFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        PXStore::logError(QStringLiteral("copyDBFile(%1),Error:file not exist.").arg(path));
        return false;
    }
    const QString backup = QStringLiteral("%1_%2.backup").arg(path, PXStore::backupDateText(QDateTime::currentDateTime()));
    QFile source(path);
    // QFile::copy() does not overwrite, so if a backup of the same name exists it is kept and the
    // call fails.
    if (source.copy(backup)) {
        PXStore::logInfo(QStringLiteral("copyDBFile(%1-->%2),finish").arg(path, backup));
        return true;
    }
    PXStore::logError(QStringLiteral("copyDBFile(%1-->%2),Error:%3.").arg(path, backup, source.errorString()));
    return false;
}

// Moves all rows from one table to another and then drops the source. Returns true only when both
// steps succeeded.
bool PXSqliteModelManager::copyTable(PXDatabase *db, const QString &srcName, const QString &dstName,
                                     const QString &sqlColumn)
{
    // A missing source table is the usual case once the rows were moved, so this returns without
    // logging.
    if (!db || srcName == dstName || !db->tableExists(srcName) || !db->tableExists(dstName))
        return false;
    // With a list, the same column names stand on both sides: for columns a,b the text reads
    // INSERT INTO new(a,b) SELECT a,b FROM old. Differing column orders then do no harm.
    const QString sql = sqlColumn.isEmpty()
        ? QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(dstName, srcName)
        : QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4").arg(dstName, sqlColumn, sqlColumn, srcName);
    // On a failed insert the source table is not dropped, so its rows are still there for a later
    // attempt.
    if (!db->executeUpdate(sql)) {
        PXStore::logError(QStringLiteral("copyTable(%1-->%2),INSERT INTO failed.").arg(srcName, dstName));
        return false;
    }
    // Dropping the source is what prevents the same rows from being inserted again at the next
    // start.
    if (!db->executeUpdate(QStringLiteral("DROP TABLE %1").arg(srcName))) {
        PXStore::logError(QStringLiteral("copyTable(%1-->%2),DROP TABLE failed.").arg(srcName, dstName));
        return false;
    }
    PXStore::logInfo(QStringLiteral("copyTable(%1-->%2),finish").arg(srcName, dstName));
    return true;
}

// Both the added columns and the pieces of SQL text are made from this list, in this order. Code
// that binds values for these columns has to follow the same order.
const PXColumnList &PXSqliteModelManager::nodeAdd20201015()
{
    static const PXColumnList list = {
        {QStringLiteral("link"), QStringLiteral("text")},
        {QStringLiteral("borderType"), QStringLiteral("integer")},
        {QStringLiteral("lineType"), QStringLiteral("integer")},
        {QStringLiteral("frontLineCap"), QStringLiteral("integer")},
        {QStringLiteral("frontLinePos"), QStringLiteral("integer")},
        {QStringLiteral("endLineCap"), QStringLiteral("integer")},
        {QStringLiteral("endLinePos"), QStringLiteral("integer")},
        {QStringLiteral("lineThickness"), QStringLiteral("integer")},
        {QStringLiteral("lineColor"), QStringLiteral("text")},
        {QStringLiteral("relativeLocation"), QStringLiteral("text")},
        {QStringLiteral("textAttributes"), QStringLiteral("text")},
        {QStringLiteral("fgColors"), QStringLiteral("text")},
        {QStringLiteral("bgColors"), QStringLiteral("text")},
        {QStringLiteral("markLines"), QStringLiteral("text")},
        {QStringLiteral("tables"), QStringLiteral("text")},
    };
    return list;
}

// Counterpart of the node list for the file table, used for the local and the recycle database
// alike.
const PXColumnList &PXSqliteModelManager::fileAdd20201015()
{
    static const PXColumnList list = {
        {QStringLiteral("isFreelayout"), QStringLiteral("bool")},
        {QStringLiteral("backColor"), QStringLiteral("text")},
    };
    return list;
}

// Makes the tail of an INSERT statement. For the file columns flag 0 gives ,isFreelayout,backColor
// and other flags give ,?,? with one placeholder per column. The leading comma lets the text
// follow a fixed, non-empty column list directly.
QString PXSqliteModelManager::getTableAdd20201015(int flag, const PXColumnList &columns)
{
    QString text;
    for (const auto &entry : columns)
        text += flag == 0 ? QLatin1Char(',') + entry.first : QStringLiteral(",?");
    return text;
}

QString PXSqliteModelManager::getNodeAdd20201015(int flag)
{
    return getTableAdd20201015(flag, nodeAdd20201015());
}

QString PXSqliteModelManager::getFileAdd20201015(int flag)
{
    return getTableAdd20201015(flag, fileAdd20201015());
}

// ---------------------------------------------------------------------------
// JSON texts

QString PXSqliteModelManager::arrayToJSONString(const QVariant &array)
{
    return PXStore::jsonText(array);
}

QString PXSqliteModelManager::dictionaryToJSONString(const QVariant &dictionary)
{
    return PXStore::jsonText(dictionary);
}

QString PXSqliteModelManager::arrayToJSONString(const QStringList &array)
{
    // Turned into a list of variants first, the same shape jsonStringToArray() accepts when the
    // text is read back.
    return PXStore::jsonText(QVariant(QVariantList(array.cbegin(), array.cend())));
}

std::optional<QVariantList> PXSqliteModelManager::jsonStringToArray(const QString &text)
{
    const QVariant v = PXStore::jsonValue(text);
    // Text that does not yield a list gives no value, so callers can tell it from an empty list.
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> PXSqliteModelManager::jsonStringToDictionary(const QString &text)
{
    const QVariant v = PXStore::jsonValue(text);
    // The same rule for objects: a list or a plain value is refused, not converted into an empty
    // map.
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

// ---------------------------------------------------------------------------
// Files

QByteArray PXSqliteModelManager::imageCompressToData(const QImage &image, bool bFactor)
{
    // Encodes as JPEG, a format without transparency, so an alpha channel does not survive.
    return ImageUtil::compressToData(image, ImageUtil::BitmapFileType::JPEG, bFactor);
}

// Creates the folder when needed, so the returned path can be written to at once; the file itself
// is not created.
QString PXSqliteModelManager::jsonPathWithName(const QString &name)
{
    const QString folder = PXStore::homeDirectory() + QStringLiteral("/json");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

QString PXSqliteModelManager::customPlistFolderPath()
{
    // Also creates the folder on demand; an existing one is left unchanged.
    const QString folder = PXStore::homeDirectory() + QStringLiteral("/plist");
    QDir().mkpath(folder);
    return folder;
}

// Current time text plus a fixed mark. addPrefix() looks for that same mark, so the two must
// change together.
QString PXSqliteModelManager::deletePrefix()
{
    return PXStore::currentTimeStr() + QStringLiteral("-") + QStringLiteral("Plexora-");
}

// Replaces an earlier prefix instead of stacking a second one, so an identifier does not grow with
// repeated use.
QString PXSqliteModelManager::addPrefix(const QString &prefix, const QString &identifier)
{
    QString id = identifier;
    const QString mark = QStringLiteral("Plexora-");
    // For T1-Plexora-ab the mark starts at 3 and is 8 long, so the text from 11 on, ab, is kept;
    // prefix T2-Plexora- then gives T2-Plexora-ab. An identifier without the mark is kept whole.
    const int at = id.lastIndexOf(mark);
    if (at >= 0)
        id = id.mid(at + mark.size());
    return prefix + id;
}

// Keeps order and number of the identifiers, so the result can be matched with the input by
// position.
QStringList PXSqliteModelManager::addPrefix(const QString &prefix, const QStringList &identifiers)
{
    QStringList out;
    out.reserve(identifiers.size());
    for (const QString &id : identifiers)
        out.append(addPrefix(prefix, id));
    return out;
}

// ---------------------------------------------------------------------------
// Transactions and write-through

void PXSqliteModelManager::dataOperationWithoutDatabase(const std::function<void()> &block)
{
    // Switches the column updates of updateTable() off while the block runs, so setters that write
    // through change memory only. The project order is still stored, and saves that use a
    // connection directly are not affected.
    PXSqliteModelManager *m = shareManager();
    m->m_allowNormalUpdata = false;
    if (block)
        block();
    m->m_allowNormalUpdata = true;
}

// Runs the block inside a transaction on the queue and sets the given field to the connection
// used, which is what db() returns outside a connection scope.
void PXSqliteModelManager::saveInTransaction(const std::shared_ptr<PXDatabaseQueue> &queue,
                                             PXDatabase **field, const std::function<void()> &block)
{
    if (!queue)
        return;
    PXDatabase *conn = queue->database();
    // Holding the connection's lock makes the check and the request one step:
    // a transaction another thread has open is waited for, never joined.
    std::lock_guard<QRecursiveMutex> lock(conn->mutex());
    // The lock is recursive, so an open transaction seen here belongs to this thread. The block
    // joins it, and the commit stays with the outer call.
    if (conn->isOpen() && conn->isInTransaction()) {
        if (block)
            block();
        return;
    }
    // The rollback flag is left alone here, even after a failed update; the checked form below is
    // for saves that must succeed as a whole.
    queue->inTransaction([&](PXDatabase *db, bool *) {
        *field = db;
        if (block)
            block();
    });
}

void PXSqliteModelManager::dataSaveinTransaction(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    saveInTransaction(m->m_queue, &m->m_db, block);
}

// Same as dataSaveinTransaction(), but on the recycle database. The two have separate queues, so a
// block spanning both is not one atomic step.
void PXSqliteModelManager::dataSaveinDeleteTransaction(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    saveInTransaction(m->m_deleteQueue, &m->m_deleteDB, block);
}

// Writes one column of one row. Table and column names become part of the SQL text and must be
// constants of the program, while value and identifier are bound.
void PXSqliteModelManager::updateTable(const QString &table, const QString &key, const QVariant &value,
                                       const QString &identifier)
{
    PXSqliteModelManager *m = shareManager();
    PXDatabase *db = m->db();
    if (!db || !db->open())
        return;
    // Handled before the update switch is tested, so the project order is stored even during
    // dataOperationWithoutDatabase(). The identifier argument plays no part for this table.
    if (table == kOrderTable) {
        // The inner scope ends the query before the same table is written.
        bool hasRow = false;
        {
            PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where name = ?").arg(table),
                                                 {kOrderRowName});
            hasRow = rs && rs->next() && !rs->columnIsNull(QStringLiteral("name"));
        }
        // The first save of an order inserts the named row, and later saves update it.
        if (hasRow)
            db->executeUpdate(QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(table, key, QStringLiteral("name")),
                              {value, kOrderRowName});
        else
            db->executeUpdate(QStringLiteral("INSERT INTO %1 (spaceModels, %2) VALUES (?,?);").arg(table, QStringLiteral("name")),
                              {value, kOrderRowName});
        return;
    }
    if (!m->m_allowNormalUpdata)
        return;
    // Changes existing rows only; for an identifier that is not stored yet this has no effect and
    // adds nothing.
    db->executeUpdate(QStringLiteral("update %1 set %2 = ? where identifier = ?").arg(table, key),
                      {value, identifier});
}

// Writes several columns of one row in a single statement, so they change together. The special
// treatment of the order table does not apply here.
void PXSqliteModelManager::updateTable(const QString &table, const QStringList &keys,
                                       const QVariantList &values, const QString &identifier)
{
    PXSqliteModelManager *m = shareManager();
    PXDatabase *db = m->db();
    // Keys and values are matched by position, so lists of different lengths are dropped as a
    // whole instead of writing values into the wrong columns. An empty key list would give an
    // invalid statement.
    if (!db || !db->open() || !m->m_allowNormalUpdata || keys.size() != values.size() || keys.isEmpty())
        return;
    QStringList sets;
    // Keys name and modifyTime become name = ?,modifyTime = ? and the bound values are then the
    // two values followed by the identifier.
    for (const QString &key : keys)
        sets.append(QStringLiteral("%1 = %2").arg(key, QStringLiteral("?")));
    // The identifier is bound like the values, never written into the text.
    QVariantList args = values;
    args.append(identifier);
    db->executeUpdate(QStringLiteral("update %1 set %2 where identifier = ?").arg(table, sets.join(QLatin1Char(','))),
                      args);
}

// Saves the records of the given views when flag is true. With false it only registers the
// opposite step, so that the save happens when that step is run.
void PXSqliteModelManager::saveData(bool flag, const QList<QPointer<PXMapNode>> &nodes,
                                    UndoManager *undoManager)
{
    if (undoManager) {
        // Registers the same call with the flag reversed. Running it registers the next reversal,
        // which keeps undo and redo alternating. The guarded pointers turn null if a view or the
        // undo manager is destroyed in the meantime.
        undoManager->registerUndo(this, [this, flag, nodes, undo = QPointer<UndoManager>(undoManager)]() {
            saveData(!flag, nodes, undo.data());
        });
    }
    if (!flag)
        return;
    // One transaction for all nodes saves a commit per node.
    dataSaveinTransaction([&]() {
        for (const QPointer<PXMapNode> &view : nodes) {
            // Views destroyed since the registration, and views without a record, are skipped.
            if (!view || !view->nodeModel)
                continue;
            view->nodeModel->saveToDataBase(db(), 0);
        }
    });
}

// ---------------------------------------------------------------------------

PXDatabaseQueen *PXDatabaseQueen::shareInstance()
{
    // A function-local static: constructed on the first call and shared by later ones.
    static PXDatabaseQueen instance;
    return &instance;
}

// ---------------------------------------------------------------------------
// Connection scope

PXSqliteModelManager::ConnectionScope::ConnectionScope(PXDatabase *db)
    : m_previous(t_scopeConnection), m_previousActive(t_scopeActive)
{
    // The previous values were kept by the initialisers above, so scopes can be nested. Only the
    // current thread is affected.
    t_scopeConnection = db;
    t_scopeActive = true;
}

PXSqliteModelManager::ConnectionScope::~ConnectionScope()
{
    // Scopes must end in the reverse order of their creation, as block-local objects do; each one
    // then restores what it found.
    t_scopeConnection = m_previous;
    t_scopeActive = m_previousActive;
}

// A scope active on this thread takes precedence over the shared connection, even if the scope
// holds null. Callers therefore have to test the result.
PXDatabase *PXSqliteModelManager::db() const
{
    return t_scopeActive ? t_scopeConnection : m_db;
}

// ---------------------------------------------------------------------------
// Transactions that roll back on a failed update

bool PXSqliteModelManager::saveInTransactionChecked(const std::shared_ptr<PXDatabaseQueue> &queue,
                                                    PXDatabase **field, const std::function<void()> &block)
{
    // Without a queue nothing can be saved, which the checked form reports as a failure.
    if (!queue)
        return false;
    PXDatabase *conn = queue->database();
    std::lock_guard<QRecursiveMutex> lock(conn->mutex());
    // The count is a running total, so only its change matters: 3 before and 4 after means that
    // one update failed in the block. Reading it under the lock keeps other threads' transactions
    // out of the comparison.
    const quint64 before = conn->failedUpdateCount();
    // Inside a transaction that is already open only the result is reported. Rolling back is up to
    // the outer call, so a caller that joined must not ignore false.
    if (conn->isOpen() && conn->isInTransaction()) {
        if (block)
            block();
        return conn->failedUpdateCount() == before;
    }
    bool ok = false;
    queue->inTransaction([&](PXDatabase *db, bool *rollback) {
        // If no transaction could be started the block is not run at all, because its updates
        // could not be taken back.
        if (!db->isOpen() || !db->isInTransaction()) {
            *rollback = true;
            return;
        }
        *field = db;
        if (block)
            block();
        // A failed update anywhere in the block undoes all of it, even when the block itself
        // ignored the failure.
        ok = db->failedUpdateCount() == before;
        *rollback = !ok;
    });
    return ok;
}

bool PXSqliteModelManager::dataSaveinTransactionChecked(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    return saveInTransactionChecked(m->m_queue, &m->m_db, block);
}

// The checked form for the recycle database; PXSpaceBaseModel removes a project only after this
// has returned true.
bool PXSqliteModelManager::dataSaveinDeleteTransactionChecked(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    return saveInTransactionChecked(m->m_deleteQueue, &m->m_deleteDB, block);
}

// ---------------------------------------------------------------------------
// Project list

void PXSqliteModelManager::setSpaceModels(const std::vector<std::shared_ptr<PXWorkSpaceModel>> &list)
{
    // The list in memory changes at once, while the stored order may follow later. Code that needs
    // the new order right away should read the list, not the table.
    m_spaceModels = list;
    QStringList ids;
    ids.reserve(int(list.size()));
    for (const auto &project : list)
        if (project)
            ids.append(project->identifier());
    // Captures the identifiers by value, because the write may run after this call has returned
    // and after the list has changed again.
    auto write = [ids]() {
        updateTable(kOrderTable, QStringLiteral("spaceModels"), arrayToJSONString(ids), QString());
    };
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event queue to post to, so the order is written
    // directly.
    if (!app) {
        write();
        return;
    }
    // After the caller's current work: several replacements in one turn
    // store their orders in sequence, the last one winning.
    QMetaObject::invokeMethod(app, write, Qt::QueuedConnection);
}

// Loads the projects and arranges them by the stored order. If the database cannot be opened, the
// list ends up empty.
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
                // Each row with a stored order replaces the previous one, so the last such row
                // decides.
                order.clear();
                // Text that is not a JSON list leaves the order empty, and the projects then keep
                // the order in which the table returns them.
                if (const auto list = jsonStringToArray(rs->stringForColumn(QStringLiteral("spaceModels"))))
                    for (const QVariant &v : *list)
                        order.append(v.toString());
            }
        }
        PXResultSetPtr rs = conn->executeQuery(QStringLiteral("select * from %1;").arg(kWorkspaceTable));
        while (rs && rs->next())
            all.push_back(PXWorkSpaceModel::modelWithResult(*rs));
    }
    std::vector<std::shared_ptr<PXWorkSpaceModel>> list;
    // With rows a, b, c and the stored order b, x, a the list becomes b, a, c: x has no project
    // and is passed over, and c is appended because the order does not mention it.
    std::vector<std::shared_ptr<PXWorkSpaceModel>> remaining = all;
    for (const QString &id : order) {
        for (auto it = remaining.begin(); it != remaining.end();) {
            if ((*it)->identifier() == id) {
                list.push_back(*it);
                // Taking the project out means that an identifier repeated in the order does not
                // list it twice.
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The order is written back only when projects were missing from it, so a complete order
    // causes no write at start.
    if (!remaining.empty()) {
        list.insert(list.end(), remaining.begin(), remaining.end());
        setSpaceModels(list);
    }
    // Needed for the case where setSpaceModels() was not called above.
    m_spaceModels = list;
}

// Compares exactly, including case, and looks at the loaded projects only, not at the table.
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

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
// leaves the previous list intact.
bool writePlistAtomically(const QString &path, const QVariantList &list)
{
    const QByteArray bytes = PropertyList::toByteArray(list);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // Also false when the preceding write failed, so the result of write() need not be tested
    // separately.
    return file.commit();
}
} // namespace

void PXSqliteModelManager::addModelIdentifierToplistFile(const PXSpaceBaseModel &project)
{
    const QString path = projectPlistPath();
    QVariantList list;
    // A missing file simply means an empty list; the write below then creates it.
    if (QFileInfo::exists(path))
        list = PropertyList::readFile(path).toList();
    // The newest project goes to the front.
    list.insert(0, project.identifier());
    writePlistAtomically(path, list);
}

void PXSqliteModelManager::removeModelIdentifierToPlistFile(const PXSpaceBaseModel &project)
{
    const QString path = projectPlistPath();
    if (!QFileInfo::exists(path))
        return;
    QVariantList list = PropertyList::readFile(path).toList();
    // Removes each occurrence, so an identifier added more than once is gone after one call.
    list.removeAll(QVariant(project.identifier()));
    writePlistAtomically(path, list);
}

// ---------------------------------------------------------------------------
// Recycle bin

void PXSqliteModelManager::loadWasteList()
{
    const QList<PXDeleteItemModel> items = PXDeleteItemModel::loadDeleteItems();
    PXWasteList list;
    for (const PXDeleteItemModel &item : items) {
        // The item type decides how the content is loaded. Entries whose content cannot be loaded
        // are left out of the list, though their rows remain.
        if (item.itemType() == PXDeleteItemModel::Project) {
            if (auto project = PXWorkSpaceModel::loadSpaceFromDeleteDBWithId(item.identifier()))
                list.append(project);
        } else if (PXMapModelPtr file = PXMapSqliteModel::loadFileFromDeleteDBWithId(item.identifier())) {
            list.append(file);
        }
    }
    // Both lists start out equal; a change to one afterwards does not affect the other.
    m_wasteList = list;
    m_oldWasteList = list;
}

namespace {
// Returns the first element with the identifier and takes it out of the list, or returns null and
// leaves the list unchanged.
template<typename List>
typename List::value_type takeFirstWithIdentifier(List &list, const QString &identifier)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it && (*it)->identifier() == identifier) {
            // The pointer is copied before erase() destroys the element and invalidates the
            // iterator.
            auto found = *it;
            list.erase(it);
            return found;
        }
    }
    return nullptr;
}
} // namespace

// Links a project with its root folder and, through the overloads below, the folders, maps and
// nodes beneath it. The flat lists passed in are not changed.
void PXSqliteModelManager::project(const std::shared_ptr<PXSpaceBaseModel> &project, const PXMapModelList &files,
                                   const PXNodeModelList &nodes)
{
    if (!project)
        return;
    PXMapModelList remaining = files;
    // The root is taken out of the candidates, so no folder further down can claim it as a child.
    if (PXMapModelPtr root = takeFirstWithIdentifier(remaining, project->rootFileIdentifier())) {
        project->setRootFileModel(root);
        // The cast gives null for a plain base-class project, and the root then has no workspace
        // link.
        root->PXMapBaseModel::setWorkSpaceModel(std::dynamic_pointer_cast<PXWorkSpaceModel>(project));
    }
    // If the list did not contain the root, one already set on the project is used.
    if (PXMapModelPtr root = project->rootFileModel())
        file(root, remaining, nodes);
}

void PXSqliteModelManager::file(const PXMapModelPtr &file, const PXMapModelList &files, const PXNodeModelList &nodes)
{
    if (!file)
        return;
    // Only entries that name children get a new child list; for others the present one is left
    // alone.
    if (file->childsIdentifiers() && !file->childsIdentifiers()->isEmpty()) {
        PXMapModelList remaining = files;
        PXMapModelList children;
        // The stored identifiers decide the order of the children, whatever order the list of
        // files has.
        for (const QString &id : *file->childsIdentifiers()) {
            PXMapModelPtr child;
            for (const PXMapModelPtr &m : files)
                if (m && m->identifier() == id) {
                    child = m;
                    break;
                }
            // Identifiers without a matching file, a folder naming itself, and repeated
            // identifiers are passed over. With the list a, a, z and no file z, the only child is
            // a.
            if (!child || child == file || children.contains(child))
                continue;
            children.append(child);
            child->setParentFileModel(file);
            child->PXMapBaseModel::setWorkSpaceModel(file->workSpaceModel());
            // Taken from the copy and not from the list being searched, which is why repeats are
            // caught by the test above.
            remaining.removeAll(child);
        }
        file->setChildFileModels(children);
        // Each child links from what no ancestor has taken, so a list that
        // leads back to an ancestor ends there.
        for (const PXMapModelPtr &child : children)
            PXSqliteModelManager::file(child, remaining, nodes);
    }
    // An empty root node identifier means that there are no nodes to link.
    if (!file->rootNodeIdentifier().isEmpty())
        PXSqliteModelManager::file(file, nodes);
}

// Finds the map's root node by identifier and links the nodes below it. If no node matches, the
// map stays unchanged.
void PXSqliteModelManager::file(const PXMapModelPtr &map, const PXNodeModelList &nodes)
{
    if (!map)
        return;
    for (const PXNodeModelPtr &n : nodes) {
        if (n && n->identifier() == map->rootNodeIdentifier()) {
            map->setRootNodeModel(n);
            // Must be set before the nodes below are linked, because node() passes the parent's
            // map on to each child.
            n->setMapModelLink(map);
            PXNodeModelList remaining = nodes;
            // The root is removed from the candidates, so a sub-node list that names it cannot
            // close a loop.
            remaining.removeAll(n);
            node(n, remaining);
            return;
        }
    }
}

// Links one node with its children and then does the same for each child. The recursion is as deep
// as the tree.
void PXSqliteModelManager::node(const PXNodeModelPtr &node, const PXNodeModelList &nodes)
{
    if (!node || !node->subNodeIdentifiers() || node->subNodeIdentifiers()->isEmpty())
        return;
    PXNodeModelList remaining = nodes;
    PXNodeModelList children;
    for (const QString &id : *node->subNodeIdentifiers()) {
        PXNodeModelPtr child;
        // Searches what is still unclaimed, so an identifier listed twice finds its node only the
        // first time.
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
    // Each child gets the list without its ancestors and siblings. The list shrinks with every
    // level, so the recursion ends even if the stored identifiers run in a circle.
    for (const PXNodeModelPtr &child : children)
        PXSqliteModelManager::node(child, remaining);
}

// ---------------------------------------------------------------------------
// Map documents

#include "model/PXDocumentWorkSpace.h"
#include "model/PXJsonMapper.h"
#include "model/PXXMindImport.h"

std::shared_ptr<PXMapSqliteModel> PXSqliteModelManager::readMapModelFromJson(const QByteArray &json)
{
    // The leading :: selects the free function; without it the member would call itself without
    // end.
    return ::readMapModelFromJson(json);
}

bool PXSqliteModelManager::writeMapModelToJson(const std::shared_ptr<PXMapSqliteModel> &model, const QString &path)
{
    return PXJsonMapper::writeMapModelToJson(model, path);
}

void PXSqliteModelManager::writeSpaceModelToJson(const std::shared_ptr<PXWorkSpaceModel> &space)
{
    PXDocumentWorkSpace::writeSpaceModelToJson(space);
}

std::shared_ptr<PXWorkSpaceModel> PXSqliteModelManager::getSpaceModelFromXMindDic(const QVariantMap &dictionary,
                                                                                  const QString &name)
{
    // The importer's result is not returned as it is: unwrap() turns it into the project pointer
    // that callers here expect.
    return PXDocumentWorkSpaceProjects::unwrap(PXXMindImport::getSpaceModelFromXMindDic(dictionary, name));
}

std::shared_ptr<PXMapSqliteModel> PXSqliteModelManager::getMapModelFromXMindDic(const QVariantMap &dictionary,
                                                                                const QString &name)
{
    return PXXMindImport::getMapModelFromXMindDic(dictionary, name);
}

std::shared_ptr<PXMapSqliteModel> PXSqliteModelManager::getMapModelFromDic(const QVariantMap &sheet)
{
    return PXXMindImport::getMapModelFromDic(sheet);
}

std::shared_ptr<PXNodeSqliteModel> PXSqliteModelManager::getNodeModelFromDic(const QVariantMap &topic,
                                                                            quint64 nodeType)
{
    return PXXMindImport::getNodeModelFromDic(topic, nodeType);
}

