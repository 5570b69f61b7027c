/*
 * Opens the store's two SQLite files, user.sqlite and delete.sqlite, brings their tables to the
 * current schema and runs saves on them in transactions. The first shareManager() call builds the
 * one shared manager: it probes the data folder, opens a queue for each file and, if the folder
 * takes files, backs up and prepares both. Failed writes are kept for later only once that
 * preparation is over. Saves pass through saveInTransaction(), whose checked form rolls back when
 * an update in it failed. updateTable() writes on the connection db() picks, which is the one a
 * ConnectionScope set on the thread, else the manager's own.
 */
#include "store/PXSqliteModelManager.h"

#include "common/ImageUtil.h"
#include "store/PXStoreSupport.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

namespace {

// Handed out by reference to the owning pointer itself, so that shareManager() can fill it and
// closeSharedManager() can empty it. An empty pointer means that no store is open.
std::unique_ptr<PXSqliteModelManager> &sharedManager()
{
    static std::unique_ptr<PXSqliteModelManager> manager;
    return manager;
}

// The t1_ tables are the current ones. Tables with the same names under the plain t_ prefix are
// the old form, which the preparation moves over and drops; t_order alone keeps its name and is
// never moved.
const QString kOrderTable = QStringLiteral("t_order");
const QString kWorkspaceTable = QStringLiteral("t1_workspace");
const QString kFileTable = QStringLiteral("t1_file");
const QString kNodeTable = QStringLiteral("t1_node");
const QString kDeleteListTable = QStringLiteral("t1_deleteList");

// IF NOT EXISTS lets these statements run at each writable start. They do nothing to a table that
// is already there, so a column added to a text here reaches existing files only if it is also in
// one of the lists of missing columns.
const QString kCreateOrder = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer PRIMARY KEY AUTOINCREMENT, spaceModels text, name text);");
// Rows are keyed by identifier. The id column defaults to 0 and has no uniqueness rule, so it
// cannot be used to address a row.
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
// The project file's lookups by owner: the nodes of a map and the maps of a
// project are read by these columns on every project and map load.
const QString kCreateNodeMapIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS %1_mapIdentifier ON %1 (mapIdentifier);");
// arg() replaces both places of %1, so the table name also becomes part of the index name: t1_file
// gives t1_file_workSpaceIdentifier. Index names are shared by a whole SQLite database, and the
// table name keeps them apart.
const QString kCreateFileSpaceIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS %1_workSpaceIdentifier ON %1 (workSpaceIdentifier);");
// The recycle form keeps formulaString last.
const QString kCreateDeleteNode = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, identifier text NOT NULL, nodeType integer, "
    "hideSubNode bool, nodeString text, mapIdentifier text, parentIdentifier text, "
    "subNodeIdentifiers text, rightNodeIDs text, leftNodeIDs text, font data, textColor data, "
    "borderColor data, contentColor data, maskImage data, contentMapIdentifier text, imageSize text, "
    "alignment integer, currentContentWidth integer, textColorText text, borderColorText text, "
    "contentColorText text, fontText text, customContentWidth text, contentImageURL text, "
    "formulaString text, PRIMARY KEY(identifier));");
// Has the same shape in its old form, t_deleteList, which is moved without a column list and
// therefore column by column in position.
const QString kCreateDeleteList = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS %1 (id integer DEFAULT 0, identifier text NOT NULL, name text, "
    "itemType integer, sourceParentID text, sourceSpaceID text, PRIMARY KEY(identifier));");

// The name value that marks the one row of t_order which updateTable() looks up and rewrites.
const QString kOrderRowName = QStringLiteral("spaceOrderName");

// The connection a ConnectionScope put in place on this thread.
thread_local PXDatabase *t_scopeConnection = nullptr;
// Kept apart from the pointer because a scope may hold a null connection. db() then returns null
// instead of falling back to the manager's connection.
thread_local bool t_scopeActive = false;

// Whether a backup of the database file was written already.
bool backupExists(const QString &path)
{
    // The wildcard must match the names copyDBFile() makes, the path followed by an underscore, a
    // date text and .backup. For user.sqlite it looks for user.sqlite_*.backup in the same folder;
    // if the two patterns drift apart, an existing backup is no longer found and another is
    // written.
    const QFileInfo info(path);
    const QStringList found = QDir(info.absolutePath())
                                  .entryList({info.fileName() + QStringLiteral("_*.backup")}, QDir::Files);
    return !found.isEmpty();
}

// The old tables still hold rows to move: back the file up once, before the
// preparation transaction begins.
void backupBeforeMove(const std::shared_ptr<PXDatabaseQueue> &queue, const QString &path)
{
    bool hasOldNodes = false;
    // Testing t_node alone also covers a move that stopped halfway: both move lists put it last,
    // and moveOldTables() stops at the first failure, so t_node is still there while an earlier
    // table waits.
    queue->inDatabase([&](PXDatabase *db) {
        if (db->open())
            hasOldNodes = db->tableExists(QStringLiteral("t_node"));
    });
    if (!hasOldNodes)
        return;
    // A later start that retries a failed move must not copy again: the existing backup shows the
    // file before any of its tables were moved, while a new one could show it half moved.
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

// Returns the shared manager, building it on the first call and again after closeSharedManager().
// The pointer is stored before the files are prepared, so a nested call during the preparation
// gets the same object instead of starting a second one. Preparation failures do not make the
// result null; they are held in the prepared flags, which takesWrites() reports.
PXSqliteModelManager *PXSqliteModelManager::shareManager()
{
    auto &manager = sharedManager();
    if (manager)
        return manager.get();
    nodeAdd20201015();
    fileAdd20201015();
    manager.reset(new PXSqliteModelManager());
    manager->m_allowNormalUpdata = true;
    // A data folder that takes no file is read as it stands: nothing of the
    // preparation can be written there.
    const bool readOnly = !dataFolderWritable();
    // Both queues get the same flag, which is why isReadOnly() needs to ask only the first of
    // them.
    manager->m_queue = PXDatabaseQueue::queueWithPath(folderPath(), readOnly);
    manager->m_deleteQueue = PXDatabaseQueue::queueWithPath(deletePath(), readOnly);
    if (manager->isReadOnly()) {
        PXStore::logError(QStringLiteral("The data folder %1 cannot be written; the store is open read-only")
                              .arg(PXStore::homeDirectory()));
        // Without the preparation nothing else sets these fields. A file that could not be opened
        // leaves its field null, and updateTable() tests for that before it writes.
        manager->m_db = manager->m_queue->database()->isOpen() ? manager->m_queue->database() : nullptr;
        manager->m_deleteDB = manager->m_deleteQueue->database()->isOpen() ? manager->m_deleteQueue->database() : nullptr;
        return manager.get();
    }
    // Runs before keeping is switched on, so a schema statement that fails is rolled back with its
    // transaction and tried anew at the next start, not stored as a pending write.
    manager->m_localPrepared = manager->initialLocalDB();
    manager->m_deletePrepared = manager->initialDeleteBD();
    // From here on a write the files cannot take is kept, not lost.
    manager->m_queue->database()->setKeepsFailedWrites(true);
    manager->m_deleteQueue->database()->setKeepsFailedWrites(true);
    return manager.get();
}

void PXSqliteModelManager::resetSharedManagerForTesting()
{
    closeSharedManager();
}

bool PXSqliteModelManager::hasSharedManager()
{
    return sharedManager() != nullptr;
}

// Destroys the manager, so pointers obtained from shareManager() before this call must not be used
// afterwards. The next shareManager() opens and prepares the files again.
void PXSqliteModelManager::closeSharedManager()
{
    sharedManager().reset();
}

QString PXSqliteModelManager::folderPath()
{
    return PXStore::homeDirectory() + QStringLiteral("/user.sqlite");
}

QString PXSqliteModelManager::deletePath()
{
    return PXStore::homeDirectory() + QStringLiteral("/delete.sqlite");
}

// ---------------------------------------------------------------------------
// Data safety

bool PXSqliteModelManager::dataFolderWritable()
{
    // Asked of the folder itself: the permission bits say nothing to root,
    // while an immutable folder or a read-only mount refuse even root.
    const QString folder = PXStore::homeDirectory();
    // The process id in the name keeps two running instances from using each other's probe file.
    QFile probe(folder + QStringLiteral("/.write-probe-%1").arg(QCoreApplication::applicationPid()));
    // NewOnly makes open() fail when the name is taken, so a failure alone does not prove that the
    // folder is read-only.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // A probe left behind by an earlier process with the same id answers the question too:
        // removing an entry needs write access to the folder just as creating one does.
        if (probe.exists())
            return probe.remove();
        return false;
    }
    probe.close();
    probe.remove();
    return true;
}

// Checks the files by path and uses neither the queues nor the shared manager, so it can run
// before the store is opened. Each entry pairs the path with the reason the check gave; an empty
// list means both files passed.
QList<QPair<QString, QString>> PXSqliteModelManager::damagedDatabaseFiles()
{
    QList<QPair<QString, QString>> damaged;
    for (const QString &path : {folderPath(), deletePath()}) {
        QString reason;
        if (!PXDatabase::isSoundDatabaseFile(path, &reason))
            damaged.append({path, reason});
    }
    return damaged;
}

// Renames the file and its logs and returns the new path, or an empty string if the file stayed
// where it was. The logs take the new name plus their suffix, because SQLite finds them by the
// database name: user.sqlite-wal has to follow as the renamed file's name with -wal at its end.
// Call it while no connection has the file open, since on Unix-like systems an open connection
// goes on using the file under its new name.
QString PXSqliteModelManager::setAsideDamagedFile(const QString &path)
{
    const QString aside = QStringLiteral("%1_%2.damaged")
                              .arg(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    // An existing target is refused, not overwritten. The name is exact to the second, so a second
    // call for the same path within one second ends here and leaves the file in place.
    if (QFileInfo::exists(aside) || !QFile::rename(path, aside)) {
        PXStore::logError(QStringLiteral("The damaged %1 could not be moved to %2").arg(path, aside));
        return QString();
    }
    // The logs belong to the damaged file; left here they would be read
    // with the new store.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, aside + suffix);
    PXStore::logInfo(QStringLiteral("The damaged %1 was moved to %2").arg(path, aside));
    return aside;
}

// False as well when there is no queue, so false alone does not prove that a store is open.
bool PXSqliteModelManager::isReadOnly() const
{
    return m_queue && m_queue->database()->isReadOnly();
}

// Proves with a real write to both files that the store can save. The checks go from the general
// to the particular: the folder, then for each file whether it is open, whether its tables were
// prepared, and whether it accepts a write. The first failure ends the test, is logged and fills
// reason; on success reason is left untouched.
bool PXSqliteModelManager::takesWrites(QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        PXStore::logError(QStringLiteral("The store takes no writes: %1").arg(why));
        return false;
    };
    if (isReadOnly())
        return fail(QStringLiteral("The data folder %1 cannot be written.").arg(PXStore::homeDirectory()));
    // Pairs each queue with the result of its own preparation, so one file's failure is reported
    // under that file's name.
    const struct {
        std::shared_ptr<PXDatabaseQueue> queue;
        bool prepared;
    } stores[] = {{m_queue, m_localPrepared}, {m_deleteQueue, m_deletePrepared}};
    for (const auto &store : stores) {
        PXDatabase *db = store.queue ? store.queue->database() : nullptr;
        const QString name = db ? QFileInfo(db->databasePath()).fileName() : QStringLiteral("the database");
        if (!db || !db->isOpen())
            return fail(QStringLiteral("%1 could not be opened.").arg(name));
        // An open connection is not enough: prepareDatabase() sets the connection field before it
        // creates tables, so only this flag tells that the schema was committed.
        if (!store.prepared)
            return fail(QStringLiteral("The tables of %1 could not be made: %2").arg(name, db->lastErrorMessage()));
        // A write the file must take and commit, which changes nothing: the
        // user version written back as it is. Not kept when it fails.
        bool written = false;
        QString error;
        // The read and the write run in one inDatabase() call, so the version written back is the
        // one just read on this connection.
        store.queue->inDatabase([&](PXDatabase *d) {
            int version = 0;
            {
                // The inner braces end the result set before the write. A read statement still
                // active on the connection could get in the way of the commit.
                PXResultSetPtr rs = d->executeQuery(QStringLiteral("PRAGMA user_version"));
                if (!rs || !rs->next()) {
                    error = d->lastErrorMessage();
                    return;
                }
                version = rs->intForColumn(QStringLiteral("user_version"));
            }
            written = d->executeUpdate(QStringLiteral("PRAGMA user_version = %1").arg(version));
            if (!written)
                error = d->lastErrorMessage();
        });
        if (!written)
            return fail(QStringLiteral("%1 takes no writes: %2").arg(name, error));
    }
    return true;
}

// True as soon as one of the two files reports it; a missing queue counts as nothing missed.
bool PXSqliteModelManager::missesLoggedWork() const
{
    for (const auto &queue : {m_queue, m_deleteQueue})
        if (queue && queue->database()->missesLoggedWork())
            return true;
    return false;
}

// The sum over both files, so a caller cannot tell from it which file the waiting writes belong
// to.
int PXSqliteModelManager::pendingWriteCount() const
{
    int n = 0;
    for (const auto &queue : {m_queue, m_deleteQueue})
        if (queue)
            n += queue->database()->pendingWriteCount();
    return n;
}

// Finds the maps touched by writes still waiting for the project file. Each text of a pending
// write is tried as an identifier: if it names a node, the node's map is taken, and if it names a
// file row of type 1, that row itself. Texts that match neither drop out in the query, so they
// need no sorting beforehand. Pending writes of the delete file are not considered.
QStringList PXSqliteModelManager::mapsOfPendingWrites()
{
    PXDatabase *db = m_queue ? m_queue->database() : nullptr;
    if (!db)
        return {};
    const QStringList texts = db->pendingWriteTexts();
    QStringList maps;
    // A few hundred names to a statement, well below SQLite's limit.
    constexpr qsizetype kChunk = 200;
    // With 450 texts the chunks hold 200, 200 and 50. The step past the end does no harm, because
    // mid() returns just what is left.
    for (qsizetype at = 0; at < texts.size(); at += kChunk) {
        const QStringList chunk = texts.mid(at, kChunk);
        QStringList marks(chunk.size(), QStringLiteral("?"));
        const QString in = marks.join(QLatin1Char(','));
        QVariantList args;
        for (const QString &text : chunk)
            args.append(text);
        // The same list of marks stands in both halves of the union, so the values must be bound
        // twice, in the same order. A chunk of 200 texts binds 400 values, and the size of a chunk
        // has to be chosen with that doubling in mind.
        args += args;
        PXResultSetPtr rs = db->executeQuery(
            QStringLiteral("select distinct mapIdentifier as id from %1 where identifier in (%2) "
                           "union select identifier as id from %3 where type = 1 and identifier in (%2)")
                .arg(kNodeTable, in, kFileTable),
            args);
        while (rs && rs->next()) {
            const QString id = rs->stringForColumn(QStringLiteral("id"));
            // The union removes duplicates only within one chunk; this test removes those between
            // chunks. Empty ids, from nodes without a map, are left out.
            if (!id.isEmpty() && !maps.contains(id))
                maps.append(id);
        }
    }
    return maps;
}

// A failure in the first file does not stop the second from being tried. True means that neither
// file reported a failure, which includes having no queue at all.
bool PXSqliteModelManager::writePendingWrites()
{
    bool done = true;
    for (const auto &queue : {m_queue, m_deleteQueue})
        if (queue && !queue->database()->writePendingWrites())
            done = false;
    return done;
}

// ---------------------------------------------------------------------------
// Schema

namespace {

// One statement of the schema preparation; a failure is logged with the file,
// the statement and the error.
bool prepareStatement(PXDatabase *db, const QString &sql)
{
    // The error text belongs to the connection's latest statement, so it has to be read before
    // anything else runs on that connection.
    if (db->executeUpdate(sql))
        return true;
    PXStore::logError(QStringLiteral("Preparing %1 failed at \"%2\": %3")
                          .arg(QFileInfo(db->databasePath()).fileName(), sql, db->lastErrorMessage()));
    return false;
}

// Adds each missing column of the list with "ALTER TABLE %1 ADD %2 %3";
// stops at the first that fails.
bool addMissingColumns(PXDatabase *db, const QString &table, const PXColumnList &columns)
{
    // columnExists() takes the column first and the table second, the reverse of the order in this
    // function's own parameters. Columns already there are skipped, so a repeated run changes
    // nothing.
    for (const auto &[column, type] : columns)
        if (!db->columnExists(column, table)
            && !prepareStatement(db, QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, column, type)))
            return false;
    return true;
}

// One old table to move. An empty columns text makes copyTable() use SELECT *, which pairs columns
// by position; a list pairs them by name and is needed where the old and new order may differ.
struct OldTable {
    QString source;
    QString destination;
    QString columns;
};

// Moves the rows of the old tables still present, in order. A move that
// fails keeps its old table, and the moves after it are left for a later
// start, so that rows that belong together never end up split between the
// old and the new tables.
void moveOldTables(PXDatabase *db, const QList<OldTable> &tables)
{
    for (const OldTable &table : tables) {
        // The normal case after the first successful start: the move dropped the old table, so
        // there is nothing left to do.
        if (!db->tableExists(table.source))
            continue;
        if (!PXSqliteModelManager::copyTable(db, table.source, table.destination, table.columns)) {
            PXStore::logError(QStringLiteral("Preparing %1: moving the old table %2 failed; it and the old tables "
                                             "after it stay for the next start")
                                  .arg(QFileInfo(db->databasePath()).fileName(), table.source));
            return;
        }
    }
}

// Runs the preparation of one database inside one transaction: the schema
// steps must all succeed, else nothing of them is kept; the moves of old
// tables follow on the complete schema. Returns whether the schema is ready.
bool prepareDatabase(const std::shared_ptr<PXDatabaseQueue> &queue, PXDatabase **field,
                     const std::function<bool(PXDatabase *)> &schema, const QList<OldTable> &moves)
{
    PXDatabase *conn = queue->database();
    // Only when the file cannot be opened does the field stay unset. After a later failure it
    // still points to the connection, so reading can go on while the false result marks the schema
    // as incomplete.
    if (!conn->open())
        return false;
    *field = conn;
    // ready tells that the schema steps passed, committed that the transaction was written. Both
    // are needed, since a commit can fail after each step has succeeded.
    bool ready = false;
    const bool committed = queue->inTransaction([&](PXDatabase *db, bool *rollback) {
        if (!schema(db)) {
            *rollback = true;
            return;
        }
        ready = true;
        // A failed move does not set rollback. copyTable() has taken back its own rows by then, so
        // the finished schema and the moves before it are still committed.
        moveOldTables(db, moves);
    });
    const QString name = QFileInfo(conn->databasePath()).fileName();
    if (!ready || !committed) {
        PXStore::logError(QStringLiteral("Preparing %1 stopped: its schema could not be completed and nothing of "
                                         "the preparation was kept")
                              .arg(name));
        return false;
    }
    return true;
}

} // namespace

bool PXSqliteModelManager::initialLocalDB()
{
    // Has to come before prepareDatabase(), whose transaction drops the old tables.
    backupBeforeMove(m_queue, folderPath());
    return prepareDatabase(
        m_queue, &m_db,
        [this](PXDatabase *db) {
            // The order matters: the tables are created first, then the columns an older file
            // lacks are added, and the indexes come last. The || chain stops at the first failure,
            // and the false result makes prepareDatabase() roll back the steps before it.
            if (!prepareStatement(db, kCreateOrder.arg(kOrderTable))
                || !prepareStatement(db, kCreateWorkspace.arg(kWorkspaceTable))
                || !prepareStatement(db, kCreateFile.arg(kFileTable))
                || !prepareStatement(db, kCreateNode.arg(kNodeTable)) || !LocalNodeTableColumnExpendWithDB(db)
                || !LocalFileTableColumnExpendWithDB(db)
                || !prepareStatement(db, kCreateNodeMapIndex.arg(kNodeTable))
                || !prepareStatement(db, kCreateFileSpaceIndex.arg(kFileTable)))
                return false;
            // For files whose t_order and t1_workspace were made before these columns existed;
            // CREATE TABLE IF NOT EXISTS leaves such tables as they are.
            PXColumnList order;
            order.append({QStringLiteral("name"), QStringLiteral("text")});
            PXColumnList workspace;
            workspace.append({QStringLiteral("lastOpenFileID"), QStringLiteral("text")});
            workspace.append({QStringLiteral("modifyTime"), QStringLiteral("text")});
            return addMissingColumns(db, kOrderTable, order) && addMissingColumns(db, kWorkspaceTable, workspace);
        },
        {{QStringLiteral("t_workspace"), kWorkspaceTable, QString()},
         {QStringLiteral("t_file"), kFileTable, fileColumnSqlString()},
         {QStringLiteral("t_node"), kNodeTable, nodeColumnSqlString()}});
}

// Same course as initialLocalDB(), for the delete file. It has the list of deleted items in
// addition, no order table and no indexes. The t_node entry must stay last in the list of moves,
// because backupBeforeMove() relies on it.
bool PXSqliteModelManager::initialDeleteBD()
{
    backupBeforeMove(m_deleteQueue, deletePath());
    return prepareDatabase(
        m_deleteQueue, &m_deleteDB,
        [](PXDatabase *db) {
            // One list serves both the file table and the workspace table, which need the same
            // modifyTime column.
            PXColumnList text;
            text.append({QStringLiteral("modifyTime"), QStringLiteral("text")});
            PXColumnList formula;
            formula.append({QStringLiteral("formulaString"), QStringLiteral("text")});
            // && evaluates from left to right and stops at the first false, so no column is added
            // before its table exists.
            return prepareStatement(db, kCreateDeleteList.arg(kDeleteListTable))
                && prepareStatement(db, kCreateWorkspace.arg(kWorkspaceTable))
                && prepareStatement(db, kCreateFile.arg(kFileTable))
                && prepareStatement(db, kCreateDeleteNode.arg(kNodeTable))
                && addColumnTable(db, kNodeTable, nodeAdd20201015())
                && addColumnTable(db, kFileTable, fileAdd20201015()) && addMissingColumns(db, kFileTable, text)
                && addMissingColumns(db, kWorkspaceTable, text)
                && addMissingColumns(db, kNodeTable, formula);
        },
        {{QStringLiteral("t_deleteList"), kDeleteListTable, QString()},
         {QStringLiteral("t_workspace"), kWorkspaceTable, QString()},
         {QStringLiteral("t_file"), kFileTable, fileColumnSqlString()},
         {QStringLiteral("t_node"), kNodeTable, nodeColumnSqlString()}});
}

bool PXSqliteModelManager::LocalNodeTableColumnExpendWithDB(PXDatabase *db)
{
    const PXColumnList columns = {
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
    // The later columns come from the shared list that nodeColumnSqlString() also uses. A column
    // added there therefore reaches the table and the move's column text together.
    return addMissingColumns(db, kNodeTable, columns) && addColumnTable(db, kNodeTable, nodeAdd20201015());
}

bool PXSqliteModelManager::LocalFileTableColumnExpendWithDB(PXDatabase *db)
{
    const PXColumnList columns = {
        {QStringLiteral("isSourceMap"), QStringLiteral("bool")},
        {QStringLiteral("lineType"), QStringLiteral("integer")},
        {QStringLiteral("themeType"), QStringLiteral("integer")},
        {QStringLiteral("layoutType"), QStringLiteral("integer")},
        {QStringLiteral("expanded"), QStringLiteral("bool")},
        {QStringLiteral("skinIndex"), QStringLiteral("integer")},
        {QStringLiteral("modifyTime"), QStringLiteral("text")},
    };
    return addMissingColumns(db, kFileTable, columns) && addColumnTable(db, kFileTable, fileAdd20201015());
}

bool PXSqliteModelManager::addColumnTable(PXDatabase *db, const QString &tableName,
                                          const QString &columnName, const QString &columnType)
{
    // An existing column counts as success whatever its declared type; the type is not compared.
    if (db->columnExists(columnName, tableName))
        return true;
    if (!db->executeUpdate(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(tableName, columnName, columnType))) {
        PXStore::console(QStringLiteral("PXSqliteModelManager.addColumnTable(%1,%2,%3) - NO")
                             .arg(tableName, columnName, columnType));
        PXStore::logError(QStringLiteral("Preparing %1 failed adding %2.%3: %4")
                              .arg(QFileInfo(db->databasePath()).fileName(), tableName, columnName,
                                   db->lastErrorMessage()));
        return false;
    }
    return true;
}

bool PXSqliteModelManager::addColumnTable(PXDatabase *db, const QString &tableName,
                                          const PXColumnList &columns)
{
    for (const auto &[column, type] : columns)
        if (!addColumnTable(db, tableName, column, type))
            return false;
    return true;
}

// Writes a dated copy beside the original and returns whether that worked. The .backup ending and
// the underscore before the date are what backupExists() searches for, so change both places
// together.
bool PXSqliteModelManager::copyDBFile(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        PXStore::logError(QStringLiteral("copyDBFile(%1),Error:file not exist.").arg(path));
        return false;
    }
    const QString backup = QStringLiteral("%1_%2.backup").arg(path, PXStore::backupDateText(QDateTime::currentDateTime()));
    // Through the backup interface: a plain file copy would miss the commits
    // still held in the write-ahead log.
    QString error;
    if (PXDatabase::copyDatabaseFile(path, backup, &error)) {
        PXStore::logInfo(QStringLiteral("copyDBFile(%1-->%2),finish").arg(path, backup));
        return true;
    }
    PXStore::logError(QStringLiteral("copyDBFile(%1-->%2),Error:%3.").arg(path, backup, error));
    return false;
}

// Moves all rows of one table into another and drops the source, returning true only if both steps
// were kept. Without a column list the tables must have the same number of columns in the same
// order. With one, each listed column must exist on both sides. In either form an identifier
// already present in the destination makes the INSERT fail, and the source stays.
bool PXSqliteModelManager::copyTable(PXDatabase *db, const QString &srcName, const QString &dstName,
                                     const QString &sqlColumn)
{
    if (!db || srcName == dstName || !db->tableExists(srcName) || !db->tableExists(dstName))
        return false;
    const QString sql = sqlColumn.isEmpty()
        ? QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(dstName, srcName)
        : QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4").arg(dstName, sqlColumn, sqlColumn, srcName);
    // The copy and the drop are one step: a drop that fails takes the copied
    // rows back with it, so a later move cannot copy them twice.
    bool copied = false;
    // During the preparation a transaction is already open, and this one runs nested in it. Its
    // rollback then undoes just this table's copy, not the schema steps before it.
    const bool moved = db->runInTransaction([&](PXDatabase *conn, bool *rollback) {
        if (!conn->executeUpdate(sql)) {
            PXStore::logError(QStringLiteral("copyTable(%1-->%2),INSERT INTO failed.").arg(srcName, dstName));
            *rollback = true;
            return;
        }
        copied = true;
        if (!conn->executeUpdate(QStringLiteral("DROP TABLE %1").arg(srcName))) {
            PXStore::logError(QStringLiteral("copyTable(%1-->%2),DROP TABLE failed.").arg(srcName, dstName));
            *rollback = true;
        }
    });
    if (!moved) {
        // Logged only if the INSERT had succeeded, so the log tells a failed copy apart from a
        // copy undone by a failed drop or commit.
        if (copied)
            PXStore::logError(QStringLiteral("copyTable(%1-->%2),the copied rows were taken back.").arg(srcName, dstName));
        return false;
    }
    PXStore::logInfo(QStringLiteral("copyTable(%1-->%2),finish").arg(srcName, dstName));
    return true;
}

// Extra node columns as pairs of name and type. The one list feeds the ALTER TABLE steps, the
// column text and the placeholders, so the order of names and of bound values comes from here.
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

const PXColumnList &PXSqliteModelManager::fileAdd20201015()
{
    static const PXColumnList list = {
        {QStringLiteral("isFreelayout"), QStringLiteral("bool")},
        {QStringLiteral("backColor"), QStringLiteral("text")},
    };
    return list;
}

// Makes the tail of a column list or of its placeholders. For the two file columns flag 0 gives
// ",isFreelayout,backColor" and any other flag gives ",?,?". The leading comma lets the text be
// appended directly to a list that is not empty, and an empty list of columns adds nothing.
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

// The same text is used for the target and the source of a move, so values are paired by name even
// where the two tables order their columns differently. It is built once and kept for the life of
// the process.
const QString &PXSqliteModelManager::fileColumnSqlString()
{
    static const QString text = QStringLiteral(
                                    "id,identifier,parentIdentifier,childsIdentifiers,rootNodeIdentifier,"
                                    "workSpaceIdentifier,name,type,lineType,layoutType,themeType,expanded,skinIndex,"
                                    "modifyTime%1")
                                    .arg(getFileAdd20201015(0));
    return text;
}

// The extra columns follow in the order of nodeAdd20201015(). A column has to be named in this
// text to be carried over by the node move.
const QString &PXSqliteModelManager::nodeColumnSqlString()
{
    static const QString text = QStringLiteral(
                                    "id,identifier,font,nodeType,textColor,hideSubNode,nodeString,borderColor,"
                                    "contentColor,subNodeIdentifiers,leftNodeIDs,rightNodeIDs,parentIdentifier,"
                                    "mapIdentifier,contentMapIdentifier,imageSize,alignment,currentContentWidth,"
                                    "textColorText,borderColorText,contentColorText,fontText,customContentWidth,"
                                    "contentImageURL,formulaString%1")
                                    .arg(getNodeAdd20201015(0));
    return text;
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
    // Each string becomes a QVariant of its own, so that the shared JSON writer receives a
    // QVariantList as it does for the other overload.
    return PXStore::jsonText(QVariant(QVariantList(array.cbegin(), array.cend())));
}

// An empty optional means that the text did not yield an array. That keeps it distinct from an
// array without elements, which comes back as an empty list.
std::optional<QVariantList> PXSqliteModelManager::jsonStringToArray(const QString &text)
{
    const QVariant v = PXStore::jsonValue(text);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

// Works as jsonStringToArray() does, but accepts only an object; an array gives an empty optional
// here.
std::optional<QVariantMap> PXSqliteModelManager::jsonStringToDictionary(const QString &text)
{
    const QVariant v = PXStore::jsonValue(text);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

// ---------------------------------------------------------------------------
// Files

QByteArray PXSqliteModelManager::imageCompressToData(const QImage &image, bool bFactor)
{
    return ImageUtil::compressToData(image, ImageUtil::BitmapFileType::JPEG, bFactor);
}

// Creates the folder as a side effect, so a caller can write to the returned path at once.
// mkpath() also succeeds when the folder is already there.
QString PXSqliteModelManager::jsonPathWithName(const QString &name)
{
    const QString folder = PXStore::homeDirectory() + QStringLiteral("/json");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

QString PXSqliteModelManager::customPlistFolderPath()
{
    const QString folder = PXStore::homeDirectory() + QStringLiteral("/plist");
    QDir().mkpath(folder);
    return folder;
}

// Takes the time anew at each call. Identifiers that refer to one another should share the result
// of one call, or their prefixes may differ and the references no longer match.
QString PXSqliteModelManager::deletePrefix()
{
    return PXStore::currentTimeStr() + QStringLiteral("-") + QStringLiteral("Plexora-");
}

// Replaces an earlier prefix instead of stacking a new one on it. Everything up to and including
// the last mark is cut off before the new prefix is put in front, so an identifier n1 that already
// carries a prefix and a plain n1 both become the new prefix followed by n1. Repeated use
// therefore does not make identifiers longer.
QString PXSqliteModelManager::addPrefix(const QString &prefix, const QString &identifier)
{
    QString id = identifier;
    const QString mark = QStringLiteral("Plexora-");
    const int at = id.lastIndexOf(mark);
    if (at >= 0)
        id = id.mid(at + mark.size());
    return prefix + id;
}

// Keeps the order and the number of entries, so the result still matches the input position by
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
    PXSqliteModelManager *m = shareManager();
    m->m_allowNormalUpdata = false;
    if (block)
        block();
    m->m_allowNormalUpdata = true;
}

// Runs a block as one transaction on the queue's connection and returns whether it was kept.
// Unchecked, a failed update does not undo the others, and the block runs even if no transaction
// can begin. Checked, one failed update rolls everything back, and the block does not run if the
// transaction cannot begin or earlier pending writes are stuck.
bool PXSqliteModelManager::saveInTransaction(const std::shared_ptr<PXDatabaseQueue> &queue,
                                             PXDatabase **field, const std::function<void()> &block, bool checked)
{
    if (!queue)
        return false;
    PXDatabase *conn = queue->database();
    // Holding the connection's lock makes the check and the request one step:
    // a transaction another thread has open is waited for, never joined.
    std::lock_guard<QRecursiveMutex> lock(conn->mutex());
    // Why a save that kept nothing failed, for the words of its alert.
    auto noteFailure = [conn]() {
        QString text;
        // Reads the connection's latest error, so noteFailure() must be called before another
        // statement replaces it.
        switch (PXDatabase::writeFailureOf(conn->lastErrorCode())) {
        case PXDatabase::WriteFailure::DiskFull:
            text = QStringLiteral("The disk is full. Free some space and try again.");
            break;
        case PXDatabase::WriteFailure::NotWritable:
            text = QStringLiteral("The data folder cannot be written to. Check that the disk is not read-only "
                                  "and that the folder is yours, then try again.");
            break;
        case PXDatabase::WriteFailure::Locked:
            text = QStringLiteral("The data is in use by another program. Close it and try again.");
            break;
        case PXDatabase::WriteFailure::Damaged:
            text = QStringLiteral("The database file is damaged and cannot be written. Export your maps, then "
                                  "restart the application to start a new database.");
            break;
        case PXDatabase::WriteFailure::None:
            text = QStringLiteral("The data could not be written (%1). Try again; if it keeps failing, restart "
                                  "the application.")
                       .arg(conn->lastErrorMessage().isEmpty() ? QStringLiteral("no reason given")
                                                               : conn->lastErrorMessage());
            break;
        }
        lastSaveFailure() = text;
    };
    // A checked save (an import) is all or nothing now: its writes are not
    // kept for later when the file cannot take them. Writes kept before it
    // go first; while they cannot, it does not run.
    bool keeps = false;
    // Inside an open transaction this step is left out: the pending writes are not flushed and the
    // keeping mode stays as it was.
    if (checked && conn->keepsFailedWrites() && !conn->isInTransaction()) {
        if (!conn->writePendingWrites()) {
            PXStore::logError(QStringLiteral("dataSaveinTransaction(%1): earlier changes still cannot be written; "
                                             "nothing of this save runs")
                                  .arg(queue->path()));
            noteFailure();
            return false;
        }
        keeps = true;
        conn->setKeepsFailedWrites(false);
    }
    // Restores the mode on each way out of the function. It depends on keeps, so a connection that
    // did not keep failed writes before is not switched to do so.
    const auto restoreKeeping = qScopeGuard([conn, keeps]() {
        if (keeps)
            conn->setKeepsFailedWrites(true);
    });
    // The counter is only compared, never reset. If it stands at 3 here and at 4 after the block,
    // one update failed in between and a checked save rolls back.
    const quint64 before = conn->failedUpdateCount();
    bool ran = false;
    auto body = [&](PXDatabase *db, bool *rollback) {
        // Tells a transaction that never began from one that ran and was rolled back; both come
        // back as false from the call below.
        ran = true;
        *field = db;
        if (block)
            block();
        // Compared after the block has finished: a failed update does not interrupt the block, it
        // only decides what becomes of its work.
        if (checked)
            *rollback = db->failedUpdateCount() != before;
    };
    // Inside an open transaction the block runs as a savepoint of it, on the
    // connection directly; otherwise the queue begins a transaction.
    const bool kept = conn->isOpen() && conn->isInTransaction() ? conn->runInTransaction(body)
                                                                : queue->inTransaction(body);
    // A checked save does not come in here. With no transaction it could not take back a part of
    // its writes, so it goes on to report the failure without having run the block.
    if (!ran && !checked) {
        // The transaction could not begin (logged). The block still runs,
        // each of its statements committing by itself, so that what it does
        // besides writing rows happens and no row it can write is lost.
        PXStore::logError(QStringLiteral("dataSaveinTransaction(%1): no transaction could begin; the block runs "
                                         "without one")
                              .arg(queue->path()));
        *field = conn;
        if (block)
            block();
        noteFailure();
        return false;
    }
    if (!kept && checked)
        noteFailure();
    return kept;
}

// One text for the whole process, shared by all saves. A successful save does not clear it, so
// read it only right after a save that reported failure.
QString &PXSqliteModelManager::lastSaveFailure()
{
    static QString text;
    return text;
}

QString PXSqliteModelManager::lastSaveFailureText()
{
    return lastSaveFailure();
}

// The result is dropped here. A caller that must know whether its rows were kept uses
// dataSaveinTransactionChecked().
void PXSqliteModelManager::dataSaveinTransaction(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    saveInTransaction(m->m_queue, &m->m_db, block, false);
}

void PXSqliteModelManager::dataSaveinDeleteTransaction(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    saveInTransaction(m->m_deleteQueue, &m->m_deleteDB, block, false);
}

// Writes one column of one row straight to the database. For t_order the identifier is not used:
// that table is addressed by its fixed row name, and the row is inserted when it does not exist
// yet. For other tables an identifier without a row changes nothing, as an UPDATE that matches no
// row is not an error.
void PXSqliteModelManager::updateTable(const QString &table, const QString &key, const QVariant &value,
                                       const QString &identifier)
{
    PXSqliteModelManager *m = shareManager();
    PXDatabase *db = m->db();
    if (!db || !db->open())
        return;
    if (table == kOrderTable) {
        bool hasRow = false;
        {
            // Read in a block of its own, so that the result set is gone before the same table is
            // written.
            PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where name = ?").arg(table),
                                                 {kOrderRowName});
            hasRow = rs && rs->next() && !rs->columnIsNull(QStringLiteral("name"));
        }
        if (hasRow)
            db->executeUpdate(QStringLiteral("update %1 set %2 = ? where %3 = ?").arg(table, key, QStringLiteral("name")),
                              {value, kOrderRowName});
        else
            db->executeUpdate(QStringLiteral("INSERT INTO %1 (spaceModels, %2) VALUES (?,?);").arg(table, QStringLiteral("name")),
                              {value, kOrderRowName});
        return;
    }
    // Comes after the t_order branch on purpose of order: inside dataOperationWithoutDatabase()
    // the order row is still saved, while updates of the other tables stop here.
    if (!m->m_allowNormalUpdata)
        return;
    // SQLite can bind values but not names, so table and key go into the text and must be names
    // from the program itself, never user input.
    db->executeUpdate(QStringLiteral("update %1 set %2 = ? where identifier = ?").arg(table, key),
                      {value, identifier});
}

void PXSqliteModelManager::updateTable(const QString &table, const QStringList &keys,
                                       const QVariantList &values, const QString &identifier)
{
    PXSqliteModelManager *m = shareManager();
    PXDatabase *db = m->db();
    // Keys and values are paired by position, so lists of different length are refused as a whole.
    // An empty list would leave SET without an assignment, which is not valid SQL.
    if (!db || !db->open() || !m->m_allowNormalUpdata || keys.size() != values.size() || keys.isEmpty())
        return;
    QStringList sets;
    for (const QString &key : keys)
        sets.append(QStringLiteral("%1 = %2").arg(key, QStringLiteral("?")));
    // The identifier is bound like the values, never written into the text.
    QVariantList args = values;
    // Must come last, since its mark is the last one in the statement. The keys name and type give
    // "name = ?,type = ?" and three bound values: the two values, then the identifier.
    args.append(identifier);
    db->executeUpdate(QStringLiteral("update %1 set %2 where identifier = ?").arg(table, sets.join(QLatin1Char(','))),
                      args);
}

// ---------------------------------------------------------------------------

PXDatabaseQueen *PXDatabaseQueen::shareInstance()
{
    // Built at the first call and owned by the function, so callers must not delete the returned
    // pointer.
    static PXDatabaseQueen instance;
    return &instance;
}

// ---------------------------------------------------------------------------
// Connection scope

PXSqliteModelManager::ConnectionScope::ConnectionScope(PXDatabase *db)
    : m_previous(t_scopeConnection), m_previousActive(t_scopeActive)
{
    // Together with the saved previous values this lets scopes nest. They must end in reverse
    // order and on the thread that created them, because the variables are thread-local.
    t_scopeConnection = db;
    t_scopeActive = true;
}

PXSqliteModelManager::ConnectionScope::~ConnectionScope()
{
    t_scopeConnection = m_previous;
    t_scopeActive = m_previousActive;
}

// While a scope is active on the calling thread its connection wins, even when it is null. Other
// threads go on getting the manager's own connection.
PXDatabase *PXSqliteModelManager::db() const
{
    return t_scopeActive ? t_scopeConnection : m_db;
}

// ---------------------------------------------------------------------------
// Transactions that roll back on a failed update

bool PXSqliteModelManager::dataSaveinTransactionChecked(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    return saveInTransaction(m->m_queue, &m->m_db, block, true);
}

// The same promise for the delete file alone. It and the project file have separate transactions,
// so a rollback here does not undo a save already made in the other.
bool PXSqliteModelManager::dataSaveinDeleteTransactionChecked(const std::function<void()> &block)
{
    PXSqliteModelManager *m = shareManager();
    return saveInTransaction(m->m_deleteQueue, &m->m_deleteDB, block, true);
}
