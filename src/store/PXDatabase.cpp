/*
 * Runs SQL on one SQLite connection and can hold writes that the file refuses, to replay them
 * later. A statement goes from the cache through binding to a step loop for updates, or to a
 * result set for queries. A recursive mutex guards the connection, and a result set over a live
 * statement holds it until closed. Transactions run as blocks, nested ones as savepoints. With
 * kept writes on, a write refused by the storage joins a pending list, later writes line up behind
 * it, and reads outside a transaction see the list applied in a transaction that is rolled back.
 */
#include "store/PXDatabase.h"

#include "store/Logging.h"
#include "store/PXStoreSupport.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// PXResultSet

PXResultSet::PXResultSet(PXDatabase *db, sqlite3_stmt *stmt, bool cached)
    : m_db(db), m_stmt(stmt), m_cached(cached), m_lock(db->mutex(), std::adopt_lock)
{
}

namespace {

// The name of the folder of a read-only connection's private copy begins
// with this, followed by the id of its process.
const QString kReadCopyPrefix = QStringLiteral("plexora-read-");

// A column's index by its name, in the same case first.
qsizetype indexOfName(const QStringList &names, const QString &column)
{
    // An exact match wins, so columns that differ in case alone stay apart: with the names "ID"
    // and "id", looking up "id" gives 1, while "Id" falls through to the loop and gives 0.
    const qsizetype i = names.indexOf(column);
    if (i >= 0)
        return i;
    for (qsizetype j = 0; j < names.size(); ++j)
        if (names.at(j).compare(column, Qt::CaseInsensitive) == 0)
            return j;
    return -1;
}

// A text column of the statement's row, empty (not null) when its text is.
QString textOf(sqlite3_stmt *stmt, int index)
{
    // The text is fetched before its byte count: fetching may convert the value to UTF-8, and the
    // count then refers to the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
    QString s = QString::fromUtf8(text, sqlite3_column_bytes(stmt, index));
    // Callers tell SQL NULL from an empty text by isNull(), so an empty text must not leave here
    // as a null string.
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

} // namespace

// A result set of this kind holds copied rows and has neither a statement nor the connection's
// lock. Having m_rows set is what sends the accessors to the copies instead of to SQLite.
PXResultSet::PXResultSet(Rows rows) : m_rows(std::make_unique<Rows>(std::move(rows))) {}

const QVariant *PXResultSet::rowValue(const QString &column) const
{
    return m_rows ? rowValueAt(int(indexOfName(m_rows->names, column))) : nullptr;
}

// Gives a null pointer before the first row, past the last one and for an index outside the row.
// That differs from a pointer to an invalid QVariant, which stands for SQL NULL in a row that
// exists.
const QVariant *PXResultSet::rowValueAt(int index) const
{
    if (!m_rows || m_rows->at < 0 || m_rows->at >= m_rows->rows.size())
        return nullptr;
    const QVariantList &row = m_rows->rows.at(m_rows->at);
    return index < 0 || index >= row.size() ? nullptr : &row.at(index);
}

// Dropping the set is enough to give its statement back and to unlock the connection.
PXResultSet::~PXResultSet()
{
    close();
}

// The statement is released while the lock is still held, since releasing changes the connection's
// cache. The mutex belongs to the thread that ran the query, so the set must be closed on that
// thread. A second call finds no statement and does nothing more.
void PXResultSet::close()
{
    // Moving past the last row makes next() return false and the values read as missing, as they
    // do for a closed statement.
    if (m_rows)
        m_rows->at = m_rows->rows.size();
    if (!m_stmt)
        return;
    m_db->release(m_stmt, m_cached);
    m_stmt = nullptr;
    m_columns.clear();
    m_columnsByBuffer.clear();
    if (m_lock.owns_lock())
        m_lock.unlock();
}

bool PXResultSet::next()
{
    // The first comparison stops the position from running on past the end. In a set of two rows,
    // a call at position 1 moves to 2 and returns false, and later calls stay at 2.
    if (m_rows)
        return m_rows->at < m_rows->rows.size() && ++m_rows->at < m_rows->rows.size();
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // The end of the rows and a failed step both return false. A failure is told apart by the
    // connection's last error, which a successful step does not clear.
    if (rc != SQLITE_DONE)
        m_db->recordError();
    return false;
}

// Returns -1 for an unknown column and for a closed set; the accessors turn that into null, zero
// or an empty value. The lookup goes from the cheapest key to the dearest: the address of the
// name's buffer, the exact name, then the lower-cased name.
int PXResultSet::columnIndexForName(const QString &column) const
{
    if (m_rows)
        return int(indexOfName(m_rows->names, column));
    if (!m_stmt)
        return -1;
    if (m_columns.isEmpty()) {
        // Names as the statement gives them, and lower-cased for lookups in
        // another case.
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            // When a join yields two columns of one name, the first keeps it; insert() alone would
            // let the last one win.
            if (!m_columns.contains(name))
                m_columns.insert(name, i);
            // The control character in front keeps lower-cased keys apart from the exact names in
            // the same map. A column "ID" at index 0 is stored under "ID" and under the marked
            // "id", so a lookup of "Id" misses the first and finds the second.
            const QString lower = QLatin1Char('\x01') + name.toLower();
            if (!m_columns.contains(lower))
                m_columns.insert(lower, i);
        }
    }
    // A caller that reads many rows usually passes the same string each time, so its data address
    // finds the index without hashing the text. The length is compared too, because strings of
    // different lengths can begin at the same address.
    const auto cached = m_columnsByBuffer.constFind(column.constData());
    if (cached != m_columnsByBuffer.constEnd() && cached->first.size() == column.size())
        return cached->second;
    int index = -1;
    const auto it = m_columns.constFind(column);
    if (it != m_columns.constEnd())
        index = it.value();
    else
        index = m_columns.value(QLatin1Char('\x01') + column.toLower(), -1);
    // A miss is remembered as well: -1 is stored, and the next lookup with this string returns it
    // at once.
    m_columnsByBuffer.insert(column.constData(), {column, index});
    return index;
}

bool PXResultSet::columnIsNull(const QString &column) const
{
    return columnIsNullAt(columnIndexForName(column));
}

QString PXResultSet::stringForColumn(const QString &column) const
{
    return stringAt(columnIndexForName(column));
}

int PXResultSet::intForColumn(const QString &column) const
{
    return intAt(columnIndexForName(column));
}

qint64 PXResultSet::longLongIntForColumn(const QString &column) const
{
    return longLongIntAt(columnIndexForName(column));
}

bool PXResultSet::boolForColumn(const QString &column) const
{
    return intForColumn(column) != 0;
}

double PXResultSet::doubleForColumn(const QString &column) const
{
    if (m_rows) {
        const QVariant *v = rowValue(column);
        return v ? v->toDouble() : 0.0;
    }
    // The index is -1 for a closed set too, so the statement is valid whenever the call to SQLite
    // is reached.
    const int i = columnIndexForName(column);
    return i < 0 ? 0.0 : sqlite3_column_double(m_stmt, i);
}

QByteArray PXResultSet::dataForColumn(const QString &column) const
{
    if (m_rows) {
        const QVariant *v = rowValue(column);
        if (!v || !v->isValid())
            return QByteArray();
        // Text and numbers come out as the bytes of their text form, which is also what SQLite
        // gives when such a column is read as a blob: the integer 12 becomes the two bytes "12".
        return v->typeId() == QMetaType::QByteArray ? v->toByteArray() : v->toString().toUtf8();
    }
    const int i = columnIndexForName(column);
    if (i < 0 || sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
        return QByteArray();
    // The pointer is fetched before the length, because fetching may convert the value. The bytes
    // are copied into the result, as SQLite's pointer is good only until the statement is stepped
    // or reset.
    const void *blob = sqlite3_column_blob(m_stmt, i);
    const int len = sqlite3_column_bytes(m_stmt, i);
    return QByteArray(static_cast<const char *>(blob), len);
}

QVariant PXResultSet::objectForColumn(const QString &column) const
{
    if (m_rows) {
        const QVariant *v = rowValue(column);
        return v ? *v : QVariant();
    }
    const int i = columnIndexForName(column);
    if (i < 0)
        return QVariant();
    // The type is asked for before any value is read: SQLite does not define its answer once a
    // read has converted the column.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        return QVariant(stringForColumn(column));
    case SQLITE_BLOB:
        return QVariant(dataForColumn(column));
    default:
        return QVariant();
    }
}

bool PXResultSet::columnIsNullAt(int index) const
{
    if (m_rows) {
        const QVariant *v = rowValueAt(index);
        return !v || !v->isValid();
    }
    return !m_stmt || index < 0 || sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

// A null string means SQL NULL, a missing column or no current row; an empty text gives an empty
// string that is not null.
QString PXResultSet::stringAt(int index) const
{
    if (m_rows) {
        const QVariant *v = rowValueAt(index);
        if (!v || !v->isValid())
            return QString();
        QString s = v->toString();
        return s.isNull() ? QLatin1String("") : s;
    }
    if (!m_stmt || index < 0 || sqlite3_column_type(m_stmt, index) == SQLITE_NULL)
        return QString();
    return textOf(m_stmt, index);
}

// Hands back the caller's own string when the column holds the same text, so that rows repeating a
// value share one buffer. With "eng" from the last row as `reuse`, a further "eng" costs a
// comparison and no allocation.
QString PXResultSet::stringAt(int index, const QString &reuse) const
{
    if (m_rows || reuse.isNull()) {
        QString s = stringAt(index);
        return !s.isNull() && s == reuse ? reuse : s;
    }
    if (!m_stmt || index < 0 || sqlite3_column_type(m_stmt, index) == SQLITE_NULL)
        return QString();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    const int len = sqlite3_column_bytes(m_stmt, index);
    // The UTF-8 bytes are compared with the UTF-16 string directly; a new QString is built only
    // when they differ.
    if (QAnyStringView::equal(QUtf8StringView(text, len), reuse))
        return reuse;
    return textOf(m_stmt, index);
}

// A value beyond 32 bits keeps its lower half in both branches: 4294967297, which is 2^32 + 1,
// reads as 1. Use longLongIntAt() where a column may hold such values.
int PXResultSet::intAt(int index) const
{
    if (m_rows) {
        const QVariant *v = rowValueAt(index);
        return v ? int(v->toLongLong()) : 0;
    }
    return !m_stmt || index < 0 ? 0 : sqlite3_column_int(m_stmt, index);
}

qint64 PXResultSet::longLongIntAt(int index) const
{
    if (m_rows) {
        const QVariant *v = rowValueAt(index);
        return v ? v->toLongLong() : 0;
    }
    return !m_stmt || index < 0 ? 0 : sqlite3_column_int64(m_stmt, index);
}

// ---------------------------------------------------------------------------
// PXDatabase

PXDatabase::PXDatabase(const QString &path) : m_path(path) {}

// A result set over a statement keeps a plain pointer to this object and a lock on its mutex, so
// it must be gone before the connection is destroyed.
PXDatabase::~PXDatabase()
{
    close();
}

namespace {

// One observer serves all connections of the process and is created on first use. No mutex covers
// it, so it is to be set before other threads write.
PXDatabase::WriteStateObserver &writeStateObserver()
{
    static PXDatabase::WriteStateObserver observer;
    return observer;
}

PXDatabase::WriteFailureHook &writeFailureHook()
{
    static PXDatabase::WriteFailureHook hook;
    return hook;
}

} // namespace

void PXDatabase::setWriteStateObserver(WriteStateObserver observer)
{
    writeStateObserver() = std::move(observer);
}

// The hook is asked by step() before a statement runs on a connection that keeps failed writes. A
// code other than SQLITE_OK is taken as the result of that statement, which then does not reach
// SQLite.
void PXDatabase::setWriteFailureHook(WriteFailureHook hook)
{
    writeFailureHook() = std::move(hook);
}

// Sorts an error by whether the storage refused the write or the statement failed for itself. None
// means the latter, such as a broken constraint or bad SQL; the callers report it instead of
// keeping the write.
PXDatabase::WriteFailure PXDatabase::writeFailureOf(int sqliteCode)
{
    // Extended codes carry the primary code in their low byte. SQLITE_IOERR_WRITE is 778, that is
    // 3 * 256 + 10, and the mask leaves 10, SQLITE_IOERR.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return WriteFailure::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_AUTH:
        return WriteFailure::NotWritable;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return WriteFailure::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return WriteFailure::Damaged;
    default:
        return WriteFailure::None;
    }
}

// Sets m_db only on success, so a connection that is not null can be used. The error text is read
// from the handle before it is closed.
bool PXDatabase::openAt(const QByteArray &uri, int flags)
{
    sqlite3 *db = nullptr;
    // SQLite's own mutex is left out because m_mutex already serialises the use of the connection;
    // code that touches m_db must hold it.
    const int rc = sqlite3_open_v2(uri.constData(), &db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        m_lastErrorCode = rc;
        qCWarning(lcStore).noquote() << QStringLiteral("PXDatabase.open(%1) failed: %2").arg(m_path, m_lastError);
        // SQLite may hand out a handle even when opening fails, and that handle still has to be
        // closed; it is null when there was no memory for it.
        if (db)
            sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
    return true;
}

// Does nothing on an open connection, so callers may use it before each piece of work; a
// connection that failed to open is tried again that way.
bool PXDatabase::open()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    if (m_db)
        return true;
    if (!m_readOnly) {
        // A new database is made readable by its owner alone (SQLite gives
        // its journals the same mode); an existing one of ours is kept so.
        const QByteArray nativePath = QFile::encodeName(m_path);
        if (!m_path.isEmpty() && m_path != QLatin1String(":memory:") && !m_path.startsWith(QLatin1String("file:"))) {
            // O_EXCL lets this succeed only where no file exists yet, so an existing database is
            // not touched here and goes to the chmod below. SQLite takes the new file of zero
            // bytes for an empty database.
            const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
            else
                ::chmod(nativePath.constData(), 0600);
        }
        if (!openAt(m_path.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
            return false;
        // The outcome does not decide the opening: without the log the database works with its
        // ordinary journal.
        useWriteAheadLog();
        return true;
    }
    // Read-only access reads the write-ahead log too; it needs the log's
    // shared-memory file, which a folder that cannot be written may lack.
    const QByteArray base = QUrl::fromLocalFile(m_path).toString(QUrl::FullyEncoded).toUtf8();
    // Three ways are tried in turn: the file itself, a private copy when there is a log, and the
    // file as immutable. A failed try leaves m_db null again, which the next one relies on.
    if (openReadable(base + "?mode=ro"))
        return true;
    // A log with committed work is read from a private copy instead: an
    // immutable file would not read it.
    const bool hasLog = QFileInfo(m_path + QStringLiteral("-wal")).size() > 0;
    if (hasLog && openCopyWithLog())
        return true;
    // An immutable file needs nothing beside it.
    if (!openAt(base + "?immutable=1", SQLITE_OPEN_READONLY))
        return false;
    // Tells a reader that the file was opened without a log that held data, so commits may be
    // missing from what it sees.
    m_missesLoggedWork = hasLog;
    PXStore::logInfo(QStringLiteral("PXDatabase.open(%1): opened as an immutable file%2")
                         .arg(m_path, hasLog ? QStringLiteral(", without the changes in its log") : QString()));
    return true;
}

// SQLite opens a file lazily and may report success before it has read a page. Counting the rows
// of sqlite_master forces it to read the file, and the log if there is one, so trouble shows here
// and not at the first real query.
bool PXDatabase::openReadable(const QByteArray &uri)
{
    if (!openAt(uri, SQLITE_OPEN_READONLY))
        return false;
    // The inner block destroys the result set before close() runs. A set still alive would give
    // its statement back after close() had finalized it.
    bool readable = false;
    {
        PXResultSetPtr rs = executeQuery(QStringLiteral("select count(*) as n from sqlite_master"));
        readable = rs && rs->next();
    }
    if (!readable)
        close();
    return readable;
}

// Removes the folders that openCopyWithLog() of ended processes left behind and returns how many
// went. Whatever is in doubt stays: links, folders of other users and copies still in use are
// passed over.
int PXDatabase::removeStaleReadCopies()
{
    const QDir temp(QDir::tempPath());
    // An empty path would make QDir mean the working folder, which must not be searched.
    if (QDir::tempPath().isEmpty() || !temp.exists())
        return 0;
    int removed = 0;
    const QStringList names =
        temp.entryList({kReadCopyPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = temp.filePath(name);
        // Only this user's own folders, never through a link.
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::getuid())
            continue;
        // "<prefix><pid>-XXXXXX"; a folder without the id (made by an older
        // version) is in use while a process holds a file in it.
        const QString rest = name.mid(kReadCopyPrefix.size());
        // For a folder "plexora-read-4711-AbC123" the rest is "4711-AbC123" and the id is 4711, so
        // that process is looked up. For "plexora-read-AbC123" there is no dash, isPid stays false
        // and the open files decide instead.
        bool isPid = false;
        const qint64 pid = rest.contains(QLatin1Char('-')) ? rest.section(QLatin1Char('-'), 0, 0).toLongLong(&isPid) : 0;
        if (isPid ? Processes::isLivePlexora(pid) : Processes::holdsFilesBelow(path))
            continue;
        if (QDir(path).removeRecursively()) {
            ++removed;
            PXStore::logInfo(QStringLiteral("Removed the copy %1 of a read-only store left by a process that no "
                                            "longer runs")
                                 .arg(path));
        }
    }
    return removed;
}

bool PXDatabase::openCopyWithLog()
{
    // The file and its log go to a folder of this process's own, where the
    // log's shared-memory file can be made; the copy is read and never
    // written back, and goes when the connection closes.
    const QString temp = QDir::tempPath();
    // Named after this process, so that a later start can tell the copy of
    // a process that was killed from one still in use.
    auto folder = std::make_unique<QTemporaryDir>(QDir(temp).filePath(
        QStringLiteral("%1%2-XXXXXX").arg(kReadCopyPrefix).arg(QCoreApplication::applicationPid())));
    // No temporary folder at all gives an empty path: never a copy in the
    // working folder.
    if (temp.isEmpty() || !QFileInfo(temp).isDir() || !folder->isValid()) {
        PXStore::logError(QStringLiteral("PXDatabase.open(%1): no private folder for a copy: %2")
                              .arg(m_path, folder->errorString()));
        return false;
    }
    // The copy keeps the file's name, because SQLite finds the log by adding "-wal" to the name of
    // the database.
    const QString copy = QDir(folder->path()).filePath(QFileInfo(m_path).fileName());
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile source(m_path + suffix);
        // Returning early drops `folder`, whose destructor removes the directory with whatever was
        // copied so far.
        if (!source.copy(copy + suffix)) {
            PXStore::logError(QStringLiteral("PXDatabase.open(%1): the copy with its log failed: %2")
                                  .arg(m_path, source.errorString()));
            return false;
        }
        // QFile::copy takes the permissions of the source along, which may lack writing or let
        // others read; the copy is set to its owner alone.
        QFile::setPermissions(copy + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (!openReadable(QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded).toUtf8() + "?mode=ro"))
        return false;
    // The folder passes to the connection only now that the copy has been opened and read; close()
    // removes it.
    m_logCopy = std::move(folder);
    PXStore::logInfo(QStringLiteral("PXDatabase.open(%1): read with its log from the copy %2").arg(m_path, copy));
    return true;
}

// Covers two cases: the connection was asked to be read-only, or SQLite opened a file read-only
// because it could not be written. Writes to either are run directly and not kept, as waiting
// would not make them succeed.
bool PXDatabase::isReadOnly() const
{
    return m_readOnly || (m_db && sqlite3_db_readonly(m_db, "main") == 1);
}

void PXDatabase::useWriteAheadLog()
{
    // In the write-ahead log a commit appends to the log and syncs nothing
    // (synchronous=NORMAL); the log is synced when it is copied back into the
    // file. A crash of the process loses no commit, as the log lives in the
    // file system; only a power loss may lose the last commits, never the
    // file's consistency.
    QString mode;
    {
        PXResultSetPtr rs = executeQuery(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (rs && rs->next())
            mode = rs->stringForColumn(QStringLiteral("journal_mode")).toLower();
    }
    if (mode == QLatin1String("wal")) {
        // Unlike the journal mode, this setting is not stored in the file, so each new connection
        // has to make it.
        if (!executeUpdate(QStringLiteral("PRAGMA synchronous=NORMAL")))
            PXStore::logError(QStringLiteral("PXDatabase.open(%1): synchronous=NORMAL refused: %2")
                                  .arg(m_path, m_lastError));
        return;
    }
    // A database in memory has no log; any other file keeps its journal and
    // the full sync of every commit.
    if (mode != QLatin1String("memory"))
        PXStore::logError(QStringLiteral("PXDatabase.open(%1): write-ahead log not available (journal mode %2): %3")
                              .arg(m_path, mode.isEmpty() ? QStringLiteral("unknown") : mode, m_lastError));
}

bool PXDatabase::isOpen() const
{
    return m_db != nullptr;
}

// The cached statements are finalized before the connection they belong to is closed, and the maps
// are cleared because they hold the same pointers. The list of kept writes is left alone, so it is
// still there after a reopening.
void PXDatabase::close()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    if (!m_db)
        return;
    for (sqlite3_stmt *stmt : std::as_const(m_cache))
        sqlite3_finalize(stmt);
    m_cache.clear();
    m_cacheByBuffer.clear();
    m_inUse.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // The private copy goes last, after SQLite has closed the files inside it.
    m_logCopy.reset();
}

// SQLite leaves autocommit mode while a transaction is open. The virtual flag covers a block whose
// BEGIN was refused by the storage: SQLite knows of no transaction then, yet nested blocks and
// queries must behave as if inside one.
bool PXDatabase::isInTransaction()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    return m_virtualTransaction || (m_db && !sqlite3_get_autocommit(m_db));
}

bool PXDatabase::runLogged(const QString &sql, const QString &what)
{
    if (step(sql, {}))
        return true;
    PXStore::logError(QStringLiteral("PXDatabase(%1): %2 failed: %3").arg(m_path, what, m_lastError));
    return false;
}

bool PXDatabase::beginTransaction()
{
    // EXCLUSIVE takes the write lock at once, so a conflict with another writer shows at BEGIN and
    // not halfway through the block.
    return runLogged(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION"), QStringLiteral("BEGIN"));
}

bool PXDatabase::commit()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    if (step(QStringLiteral("COMMIT TRANSACTION"), {}))
        return true;
    // The error is saved because the rollback below may replace it. endKept() reads the last code
    // after a failed commit to decide whether the writes are kept.
    const QString error = m_lastError;
    const int code = m_lastErrorCode;
    // A refused commit (a deferred constraint, a busy file) leaves the
    // transaction open; nobody would end it, and every later statement of
    // this connection would silently join it.
    const bool stillOpen = isInTransaction();
    if (stillOpen)
        step(QStringLiteral("ROLLBACK TRANSACTION"), {});
    PXStore::logError(QStringLiteral("PXDatabase(%1): COMMIT failed: %2%3")
                          .arg(m_path, error,
                               stillOpen ? QStringLiteral("; the transaction was rolled back") : QString()));
    m_lastError = error;
    m_lastErrorCode = code;
    return false;
}

bool PXDatabase::rollback()
{
    return runLogged(QStringLiteral("ROLLBACK TRANSACTION"), QStringLiteral("ROLLBACK"));
}

namespace {

// Doubling the quotes inside keeps any name one identifier: a"b becomes "a""b".
QString quotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool PXDatabase::startSavePointWithName(const QString &name)
{
    return runLogged(QStringLiteral("SAVEPOINT %1").arg(quotedName(name)), QStringLiteral("SAVEPOINT %1").arg(name));
}

bool PXDatabase::releaseSavePointWithName(const QString &name)
{
    return runLogged(QStringLiteral("RELEASE SAVEPOINT %1").arg(quotedName(name)),
                     QStringLiteral("RELEASE SAVEPOINT %1").arg(name));
}

bool PXDatabase::rollbackToSavePointWithName(const QString &name)
{
    return runLogged(QStringLiteral("ROLLBACK TRANSACTION TO SAVEPOINT %1").arg(quotedName(name)),
                     QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(name));
}

namespace {

// Ends what runInTransaction began when the block leaves by an exception:
// the savepoint or the transaction is rolled back, nothing is kept.
class OpenTransaction
{
public:
    // Made only after BEGIN or SAVEPOINT succeeded, since its destructor undoes that. The depth is
    // raised for the length of the block, which gives a savepoint opened inside it a different
    // name.
    OpenTransaction(PXDatabase *db, int *depth, const QString &savePoint)
        : m_db(db), m_depth(depth), m_savePoint(savePoint)
    {
        ++*m_depth;
    }
    ~OpenTransaction()
    {
        if (m_ended)
            return;
        --*m_depth;
        // SQLite may already have ended the transaction by itself after an error; then there is
        // nothing to roll back.
        if (!m_db->isInTransaction())
            return;
        PXStore::logError(QStringLiteral("PXDatabase(%1): a transaction block ended by an exception; its work "
                                         "was rolled back")
                              .arg(m_db->databasePath()));
        if (m_savePoint.isEmpty()) {
            m_db->rollback();
        } else if (m_db->rollbackToSavePointWithName(m_savePoint)) {
            // Rolling back to a savepoint undoes its work but leaves it open, so it must be
            // released as well. Otherwise it would stay on SQLite's stack below whatever the
            // enclosing transaction opens next.
            m_db->releaseSavePointWithName(m_savePoint);
        }
    }
    OpenTransaction(const OpenTransaction &) = delete;
    OpenTransaction &operator=(const OpenTransaction &) = delete;

    // The block returned: keep its work or undo it; true when it was kept.
    bool end(bool rollback)
    {
        // Set before the work is ended, so that the destructor does not end it a second time or
        // lower the depth twice.
        m_ended = true;
        --*m_depth;
        if (m_savePoint.isEmpty()) {
            if (rollback) {
                m_db->rollback();
                return false;
            }
            return m_db->commit();
        }
        if (!rollback && m_db->releaseSavePointWithName(m_savePoint))
            return true;
        // Undone, or a release that failed: the savepoint's work goes and
        // the enclosing transaction carries on without it.
        if (m_db->rollbackToSavePointWithName(m_savePoint))
            m_db->releaseSavePointWithName(m_savePoint);
        return false;
    }

private:
    PXDatabase *m_db;
    int *m_depth;
    QString m_savePoint;
    bool m_ended = false;
};

} // namespace

// Returns true only when the block's work was kept, so a rollback asked for by the block gives
// false just like a failure. The block does not run when the database cannot be opened or the
// transaction cannot begin.
bool PXDatabase::runInTransaction(const std::function<void(PXDatabase *, bool *)> &block)
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    if (!open())
        return false;
    if (m_keepsFailedWrites && !isReadOnly())
        return runKeptTransaction(block);
    QString savePoint;
    if (isInTransaction()) {
        // The depth keeps the names of nested savepoints apart. The outermost block uses BEGIN and
        // raises the depth to 1, so a block inside it becomes px_savepoint_2 and one inside that
        // px_savepoint_3.
        savePoint = QStringLiteral("px_savepoint_%1").arg(m_transactionDepth + 1);
        if (!startSavePointWithName(savePoint))
            return false;
    } else if (!beginTransaction()) {
        return false;
    }
    OpenTransaction transaction(this, &m_transactionDepth, savePoint);
    bool rollback = false;
    if (block)
        block(this, &rollback);
    return transaction.end(rollback);
}

// Copies through SQLite's backup interface, so that commits still in the source's log are
// included, which a plain file copy would miss. The work goes to a ".part" file that is renamed at
// the end; the destination must not exist beforehand.
bool PXDatabase::copyDatabaseFile(const QString &source, const QString &destination, QString *error)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!QFileInfo::exists(source))
        return fail(QStringLiteral("no database at %1").arg(source));
    if (QFileInfo::exists(destination))
        return fail(QStringLiteral("%1 exists already").arg(destination));
    const QString partial = destination + QStringLiteral(".part");
    // A partial file left by an interrupted copy is removed, so that the backup starts from
    // nothing.
    QFile::remove(partial);

    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    QString reason;
    if (sqlite3_open_v2(source.toUtf8().constData(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        reason = from ? QString::fromUtf8(sqlite3_errmsg(from)) : QStringLiteral("out of memory");
    } else if (sqlite3_open_v2(partial.toUtf8().constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr)
               != SQLITE_OK) {
        reason = to ? QString::fromUtf8(sqlite3_errmsg(to)) : QStringLiteral("out of memory");
    } else {
        sqlite3_busy_timeout(from, 5000);
        sqlite3_busy_timeout(to, 5000);
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            reason = QString::fromUtf8(sqlite3_errmsg(to));
        } else {
            // The source is read as one snapshot of its last commit; a
            // writer holding it only delays the copy.
            int rc = SQLITE_OK;
            // Passing -1 asks for all remaining pages in one step, so a finished copy returns
            // SQLITE_DONE the first time. A locked database is tried again up to 100 times with 50
            // ms between, which makes 5 seconds of pauses before the copy is given up.
            for (int attempt = 0; attempt < 100; ++attempt) {
                rc = sqlite3_backup_step(backup, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                sqlite3_sleep(50);
            }
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                reason = QString::fromUtf8(sqlite3_errstr(rc));
            else if (sqlite3_errcode(to) != SQLITE_OK)
                reason = QString::fromUtf8(sqlite3_errmsg(to));
        }
    }
    // Both handles are closed on each path, also after a failed opening; closing a null handle
    // does nothing. It has to happen before the partial file is renamed or removed.
    sqlite3_close_v2(to);
    sqlite3_close_v2(from);
    if (!reason.isEmpty()) {
        QFile::remove(partial);
        return fail(reason);
    }
    // Only a complete copy carries the final name.
    QFile part(partial);
    // QFile::rename does not replace an existing file, so a destination that appeared in the
    // meantime is left as it is and the copy fails.
    if (!part.rename(destination)) {
        const QString why = part.errorString();
        QFile::remove(partial);
        return fail(why);
    }
    return true;
}

namespace {

// One run of PRAGMA quick_check on a read-only connection of the URI: the
// SQLite result code of the check, and its first line.
int quickCheck(const QByteArray &uri, QString *firstLine)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                *firstLine = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        if (rc != SQLITE_OK)
            *firstLine = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
    } else if (db) {
        *firstLine = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close_v2(db);
    return rc;
}

} // namespace

// False means that damage was found. A file that does not exist counts as sound, as there is
// nothing in it to be damaged.
bool PXDatabase::isSoundDatabaseFile(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    auto damaged = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // SQLite would take a file without content for a new, empty database and find nothing wrong
    // with it, so this case is caught first.
    if (info.size() == 0)
        return damaged(QStringLiteral("the file is empty"));
    const QByteArray base = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8();
    QString line;
    // Without a log beside it the file is read as it stands, and nothing is
    // made beside it; a log left by a process that ended without closing
    // is read with it.
    const bool hasLog = QFileInfo::exists(path + QStringLiteral("-wal"));
    int rc = quickCheck(base + (hasLog ? "?mode=ro" : "?immutable=1"), &line);
    // A log whose shared-memory file cannot be made beside it (a folder that
    // cannot be written): read the file as it stands.
    if ((rc & 0xff) == SQLITE_CANTOPEN)
        rc = quickCheck(base + "?immutable=1", &line);
    // Another process holds the file, so the check could not run. That says nothing about damage,
    // and the file is taken as sound.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        return true;
    if (rc != SQLITE_OK)
        return damaged(line.isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : line);
    if (line != QLatin1String("ok"))
        return damaged(line);
    return true;
}

void PXDatabase::recordError()
{
    // Without a connection the earlier error stays. With one, this must run before the next call
    // to SQLite, which would replace the code and the message.
    if (!m_db)
        return;
    m_lastErrorCode = sqlite3_errcode(m_db);
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
}

QString PXDatabase::lastErrorMessage() const
{
    return m_lastError;
}

int PXDatabase::lastErrorCode() const
{
    return m_lastErrorCode;
}

// Returns a reset statement without bindings, or null with the last error set. `cached` tells
// release() what to do with it later: back into the cache or finalized. The mutex must be held.
sqlite3_stmt *PXDatabase::prepare(const QString &sql, bool *cached)
{
    *cached = false;
    if (!m_db) {
        m_lastError = QStringLiteral("database is not open");
        m_lastErrorCode = SQLITE_MISUSE;
        return nullptr;
    }
    // SQL from a literal arrives at the same address each time, so the address alone finds the
    // statement without hashing the text. The length must match too, and a statement in use is not
    // shared, because two readers would move the same cursor.
    const auto byBuffer = m_cacheByBuffer.constFind(sql.constData());
    if (byBuffer != m_cacheByBuffer.constEnd() && byBuffer->first.size() == sql.size()
        && !m_inUse.value(byBuffer->second)) {
        sqlite3_stmt *stmt = byBuffer->second;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_inUse.insert(stmt, true);
        *cached = true;
        return stmt;
    }
    auto it = m_cache.constFind(sql);
    if (it != m_cache.constEnd() && !m_inUse.value(it.value())) {
        sqlite3_stmt *stmt = it.value();
        m_cacheByBuffer.insert(sql.constData(), {sql, stmt});
        // Resetting does not touch the bindings, so they are cleared separately.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_inUse.insert(stmt, true);
        *cached = true;
        return stmt;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        recordError();
        if (stmt)
            sqlite3_finalize(stmt);
        return nullptr;
    }
    // Only the first statement of a text enters the cache. When a loop over a query runs the same
    // SQL again inside, the cached one is in use, so the inner call gets a statement of its own
    // with `cached` false, which release() finalizes.
    if (it == m_cache.constEnd()) {
        m_cache.insert(sql, stmt);
        m_inUse.insert(stmt, true);
        *cached = true;
    }
    return stmt;
}

void PXDatabase::release(sqlite3_stmt *stmt, bool cached)
{
    if (!stmt)
        return;
    if (cached) {
        // The reset ends the statement's read, which would otherwise go on holding its snapshot of
        // the file. Clearing the bindings drops pointers to arguments bound in place, which may
        // not live much longer.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_inUse.insert(stmt, false);
    } else {
        sqlite3_finalize(stmt);
    }
}

// With `argsOutliveStep` the arguments are bound in place without a copy, so the caller must keep
// them alive until the statement is released; otherwise SQLite makes copies.
bool PXDatabase::bind(sqlite3_stmt *stmt, const QVariantList &args, bool argsOutliveStep)
{
    const auto lifetime = argsOutliveStep ? SQLITE_STATIC : SQLITE_TRANSIENT;
    const int expected = sqlite3_bind_parameter_count(stmt);
    // SQLite treats a placeholder without a value as NULL, so a missing argument would pass
    // unnoticed; a differing count is refused before anything is bound.
    if (expected != args.size()) {
        m_lastError = QStringLiteral("the statement has %1 placeholders but %2 arguments were given")
                          .arg(expected)
                          .arg(args.size());
        m_lastErrorCode = SQLITE_RANGE;
        return false;
    }
    // Texts bound in place are first encoded to UTF-8 in one buffer of the
    // connection (kept until the next bind), so that SQLite does not convert
    // each from UTF-16 itself. Entry i is where text i starts and ends;
    // -1 for an argument not encoded (a text holding a surrogate keeps its
    // UTF-16 binding and SQLite's own conversion).
    std::vector<std::pair<qsizetype, qsizetype>> encoded;
    if (argsOutliveStep) {
        // A UTF-16 unit outside the surrogates takes at most three bytes in UTF-8, so three per
        // unit are enough. "a€" has two units: 6 bytes are reserved and 1 + 3 = 4 are used.
        qsizetype room = 0;
        for (const QVariant &v : args)
            if (v.typeId() == QMetaType::QString)
                room += static_cast<const QString *>(v.constData())->size() * 3;
        if (room > 0) {
            encoded.assign(size_t(args.size()), {-1, -1});
            // The buffer gets its full size before anything is written, as growing it later would
            // move the texts. It does not shrink, so further binds can use it without an
            // allocation.
            if (m_boundText.size() < room)
                m_boundText.resize(room);
            char *out = m_boundText.data();
            char *const base = out;
            for (qsizetype i = 0; i < args.size(); ++i) {
                const QVariant &v = args.at(i);
                if (v.typeId() != QMetaType::QString)
                    continue;
                const QString &text = *static_cast<const QString *>(v.constData());
                char *const start = out;
                bool plain = true;
                // The bits of each unit are spread over one, two or three bytes. For "é", 0xE9,
                // the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9; "€", 0x20AC,
                // takes the last branch and gives 0xE2 0x82 0xAC.
                for (const QChar qc : text) {
                    const char16_t c = qc.unicode();
                    if (c < 0x80) {
                        *out++ = char(c);
                    } else if (c < 0x800) {
                        *out++ = char(0xC0 | (c >> 6));
                        *out++ = char(0x80 | (c & 0x3F));
                    } else if (c >= 0xD800 && c < 0xE000) {
                        plain = false;
                        break;
                    } else {
                        *out++ = char(0xE0 | (c >> 12));
                        *out++ = char(0x80 | ((c >> 6) & 0x3F));
                        *out++ = char(0x80 | (c & 0x3F));
                    }
                }
                if (!plain) {
                    // Takes back the bytes written before the surrogate, so the next text starts
                    // where this one did.
                    out = start;
                    continue;
                }
                // An empty text gets equal start and end offsets, which are not negative, so it is
                // bound as an empty text and not mistaken for one that was not encoded.
                encoded[size_t(i)] = {start - base, out - base};
            }
        }
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
        // SQLite numbers its placeholders from 1.
        const int idx = i + 1;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt, idx);
            break;
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // SQLite has signed 64-bit integers only. A value above 2^63 - 1 keeps its bits and is
            // stored as a negative number: 2^64 - 1 becomes -1.
            rc = sqlite3_bind_int64(stmt, idx, sqlite3_int64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, idx, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray &data = *static_cast<const QByteArray *>(v.constData());
            // A null array is stored as NULL, an empty one that is not null as a blob of zero
            // bytes. Texts make the same distinction below.
            if (data.isNull())
                rc = sqlite3_bind_null(stmt, idx);
            else
                rc = sqlite3_bind_blob64(stmt, idx, data.constData(), sqlite3_uint64(data.size()), lifetime);
            break;
        }
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(v.constData());
            if (text.isNull()) {
                rc = sqlite3_bind_null(stmt, idx);
            } else if (!encoded.empty() && encoded[size_t(i)].first >= 0) {
                // Bound as the UTF-8 the database keeps, encoded above.
                const auto [from, to] = encoded[size_t(i)];
                // The bytes lie in the connection's own buffer, so no copy is needed: step()
                // finishes with this statement before another one is bound.
                rc = sqlite3_bind_text64(stmt, idx, m_boundText.constData() + from, sqlite3_uint64(to - from),
                                         SQLITE_STATIC, SQLITE_UTF8);
            } else {
                // Bound straight from the string's own UTF-16 buffer.
                rc = sqlite3_bind_text16(stmt, idx, text.utf16(), int(text.size() * sizeof(char16_t)), lifetime);
            }
            break;
        }
        // Other types are stored as their text form, or as NULL when they have none. The bytes are
        // local to this case, so SQLite has to copy them.
        default: {
            const QString text = v.toString();
            if (text.isNull()) {
                rc = sqlite3_bind_null(stmt, idx);
            } else {
                const QByteArray utf8 = text.toUtf8();
                rc = sqlite3_bind_text64(stmt, idx, utf8.constData(), sqlite3_uint64(utf8.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            break;
        }
        }
        if (rc != SQLITE_OK) {
            recordError();
            return false;
        }
    }
    return true;
}

// Runs one statement to its end and drops any rows it yields. It takes no lock and keeps no writes
// itself: the callers hold the mutex, and keepOrRun() and the transaction functions decide what a
// failure means.
bool PXDatabase::step(const QString &sql, const QVariantList &args)
{
    // The hook is left out while kept writes are applied for a read, since nothing of that reaches
    // the file.
    if (m_keepsFailedWrites && !m_applyingForRead) {
        if (const WriteFailureHook &hook = writeFailureHook()) {
            const int code = hook(m_path, sql);
            if (code != SQLITE_OK) {
                m_lastErrorCode = code;
                m_lastError = QString::fromUtf8(sqlite3_errstr(code));
                return false;
            }
        }
    }
    bool cached = false;
    sqlite3_stmt *stmt = prepare(sql, &cached);
    if (!stmt)
        return false;
    // `args` lives until the statement is released below.
    if (!bind(stmt, args, true)) {
        release(stmt, cached);
        return false;
    }
    // Noted before the step, as it is the only way to see afterwards that SQLite ended the
    // transaction by itself.
    const bool wasInTransaction = !sqlite3_get_autocommit(m_db);
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        recordError();
    release(stmt, cached);
    // Some errors (a full disk) make SQLite roll the whole transaction back
    // by itself. The caller's block still runs as if inside it: a new one is
    // opened so that its later writes are not committed one by one, and the
    // caller's roll-back or commit ends it as it would have.
    if (!ok && wasInTransaction && sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    return ok;
}

// On a connection that keeps failed writes, true means that the write was accepted, either run or
// put on the list. A kept write that breaks a constraint is found out when it is replayed, not
// here.
bool PXDatabase::executeUpdate(const QString &sql, const QVariantList &args)
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    const bool ok = m_keepsFailedWrites && m_db && !isReadOnly() ? keepOrRun(sql, args) : step(sql, args);
    if (!ok)
        ++m_failedUpdates;
    return ok;
}

// ---------------------------------------------------------------------------
// Writes kept while the file cannot take them

bool PXDatabase::inSqliteTransaction() const
{
    // Asks SQLite alone and leaves the virtual transaction out, so it tells whether there is
    // something that ROLLBACK could end.
    return m_db && !sqlite3_get_autocommit(m_db);
}

// Must follow the failed step directly, as it passes on the last error. The observer runs with the
// connection's mutex held, so it must not wait for a thread that needs this connection.
void PXDatabase::noteFailure(WriteFailure failure)
{
    PXStore::logError(QStringLiteral("PXDatabase(%1): a write could not reach the file (%2); it is kept and "
                                     "written when the file takes writes again")
                          .arg(m_path, m_lastError));
    if (const WriteStateObserver &observer = writeStateObserver())
        observer(m_path, failure, m_lastError);
}

bool PXDatabase::keepOrRun(const QString &sql, const QVariantList &args)
{
    // Settings of the connection are not writes of the file.
    if (sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
        return step(sql, args);
    if (isInTransaction()) {
        // Logged before it runs, so that the log is complete should a later statement fail. If B
        // in A, B, C meets a full disk, the log holds A and B, C is only added, and at the end
        // SQLite rolls A back and all three go to the pending list.
        m_transactionLog.append({sql, args});
        if (m_transactionKept)
            return true;
        if (step(sql, args))
            return true;
        const WriteFailure failure = writeFailureOf(m_lastErrorCode);
        if (failure == WriteFailure::None) {
            // The statement failed for itself, so it must not be replayed; the caller gets the
            // failure and the transaction goes on.
            m_transactionLog.removeLast();
            return false;
        }
        // The rest of the transaction is kept with what it wrote so far.
        m_transactionKept = true;
        noteFailure(failure);
        return true;
    }
    // Kept writes go first: a write never overtakes an older one.
    if (!m_pending.isEmpty() && !writePendingWrites()) {
        // The older writes still cannot be written, so this one lines up behind them without being
        // tried.
        m_pending.append({sql, args});
        return true;
    }
    if (step(sql, args))
        return true;
    const WriteFailure failure = writeFailureOf(m_lastErrorCode);
    if (failure == WriteFailure::None)
        return false;
    m_pending.append({sql, args});
    noteFailure(failure);
    return true;
}

// Starts an outermost block and returns true even when the storage refuses BEGIN: the block then
// runs as a virtual transaction whose writes are only logged. False is left for a BEGIN that
// failed for another reason.
bool PXDatabase::beginKept()
{
    m_transactionLog.clear();
    m_savepointMarks.clear();
    m_transactionKept = false;
    m_virtualTransaction = false;
    // Older writes must reach the file before this block's. If they cannot, no SQLite transaction
    // is opened; writePendingWrites() has already told the observer when the storage refused them.
    if (!m_pending.isEmpty() && !writePendingWrites()) {
        m_virtualTransaction = m_transactionKept = true;
        return true;
    }
    if (step(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION"), {}))
        return true;
    const WriteFailure failure = writeFailureOf(m_lastErrorCode);
    if (failure == WriteFailure::None) {
        PXStore::logError(QStringLiteral("PXDatabase(%1): BEGIN failed: %2").arg(m_path, m_lastError));
        return false;
    }
    m_virtualTransaction = m_transactionKept = true;
    noteFailure(failure);
    return true;
}

bool PXDatabase::endKept(bool rollback)
{
    QList<Statement> log;
    // The log is taken out and the flags are cleared before anything is run, because commit() asks
    // isInTransaction() whether a transaction is left, and a virtual one would make it say yes.
    log.swap(m_transactionLog);
    m_savepointMarks.clear();
    const bool kept = m_transactionKept;
    m_virtualTransaction = m_transactionKept = false;
    if (rollback || kept) {
        // Whatever did reach SQLite is undone also when the block is kept, as the log holds those
        // statements too and replaying them would apply them twice.
        if (inSqliteTransaction())
            step(QStringLiteral("ROLLBACK TRANSACTION"), {});
        // A block that asked for a rollback leaves nothing behind, even if its writes were being
        // kept.
        if (rollback)
            return false;
        m_pending.append(log);
        return true;
    }
    if (commit())
        return true;
    const WriteFailure failure = writeFailureOf(m_lastErrorCode);
    if (failure == WriteFailure::None)
        return false;
    // commit() rolled the transaction back: its writes are kept instead.
    m_pending.append(log);
    noteFailure(failure);
    return true;
}

// Runs a block on a connection that keeps failed writes. The log is the counterpart of SQLite's
// transaction: a nested block marks its length, and undoing the block cuts it back to the mark.
bool PXDatabase::runKeptTransaction(const std::function<void(PXDatabase *, bool *)> &block)
{
    const bool nested = isInTransaction();
    QString savePoint;
    if (nested) {
        // If three statements are logged when the nested block starts and it adds two, a rollback
        // cuts the log from five back to three.
        m_savepointMarks.append(m_transactionLog.size());
        if (!m_transactionKept) {
            savePoint = QStringLiteral("px_savepoint_%1").arg(m_transactionDepth + 1);
            if (!step(QStringLiteral("SAVEPOINT %1").arg(quotedName(savePoint)), {})) {
                const WriteFailure failure = writeFailureOf(m_lastErrorCode);
                if (failure == WriteFailure::None) {
                    PXStore::logError(
                        QStringLiteral("PXDatabase(%1): SAVEPOINT failed: %2").arg(m_path, m_lastError));
                    m_savepointMarks.removeLast();
                    return false;
                }
                m_transactionKept = true;
                noteFailure(failure);
                // No savepoint was made, so none may be rolled back later; the empty name tells
                // finish() so.
                savePoint.clear();
            }
        }
    } else if (!beginKept()) {
        return false;
    }
    ++m_transactionDepth;
    auto finish = [&](bool rollback) -> bool {
        --m_transactionDepth;
        if (!nested)
            return endKept(rollback);
        const qsizetype mark = m_savepointMarks.isEmpty() ? 0 : m_savepointMarks.takeLast();
        if (rollback)
            m_transactionLog.resize(std::min(mark, m_transactionLog.size()));
        // Once the storage has refused something, the outer transaction stays kept, even if the
        // nested block that met the refusal is rolled back. Only the log decides what is replayed.
        if (m_transactionKept) {
            // The whole transaction is kept; its savepoint in SQLite, if
            // any is left, goes with the roll-back at its end.
            if (!savePoint.isEmpty() && rollback && inSqliteTransaction())
                step(QStringLiteral("ROLLBACK TRANSACTION TO SAVEPOINT %1").arg(quotedName(savePoint)), {});
            return !rollback;
        }
        // If the release fails, the block is undone as if it had asked for it: SQLite goes back to
        // the savepoint and the log to its mark, so the two stay in step.
        if (!rollback && releaseSavePointWithName(savePoint))
            return true;
        if (rollbackToSavePointWithName(savePoint))
            releaseSavePointWithName(savePoint);
        m_transactionLog.resize(std::min(mark, m_transactionLog.size()));
        return false;
    };
    bool rollback = false;
    try {
        if (block)
            block(this, &rollback);
    } catch (...) {
        // An exception undoes the block in SQLite and in the log before it travels on to the
        // caller.
        finish(true);
        throw;
    }
    return finish(rollback);
}

int PXDatabase::pendingWriteCount()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    return int(m_pending.size());
}

// Gathers the text arguments and the single-quoted literals of the kept statements, without
// duplicates. For "update t set a = 'x' where b = ?" with the argument "y" the result is "y", "x".
QStringList PXDatabase::pendingWriteTexts()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    QStringList texts;
    static const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
    for (const Statement &statement : std::as_const(m_pending)) {
        for (const QVariant &arg : statement.args)
            if (arg.typeId() == QMetaType::QString && !arg.toString().isEmpty())
                texts.append(arg.toString());
        for (const QRegularExpressionMatch &match : quoted.globalMatch(statement.sql))
            texts.append(match.captured(1));
    }
    texts.removeDuplicates();
    return texts;
}

// Replays the kept writes in their order in one transaction: either the list is committed and
// cleared, or it stays whole for the next try. True also means that there was nothing to write.
bool PXDatabase::writePendingWrites()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    if (m_pending.isEmpty())
        return true;
    // The replay needs a transaction of its own; inside another one a rollback of that one would
    // lose writes already taken off the list.
    if (!m_db || isInTransaction())
        return false;
    // A retry does not wait long for another process's lock.
    sqlite3_busy_timeout(m_db, 200);
    // Puts the usual timeout back on whichever path the function leaves.
    const auto restore = qScopeGuard([this]() { sqlite3_busy_timeout(m_db, 5000); });
    WriteFailure failure = WriteFailure::None;
    if (!step(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), {})) {
        failure = writeFailureOf(m_lastErrorCode);
        // A code that is not sorted as a storage failure still stopped the whole replay. Left at
        // None it would count as success below, and the list would be cleared.
        if (failure == WriteFailure::None)
            failure = WriteFailure::NotWritable;
    } else {
        for (const Statement &statement : std::as_const(m_pending)) {
            if (step(statement.sql, statement.args))
                continue;
            // With A, B and C kept, a B that breaks a constraint is dropped while A and C are
            // written. If C meets a full disk instead, the loop ends, A and B are rolled back, and
            // all three stay on the list.
            failure = writeFailureOf(m_lastErrorCode);
            if (failure != WriteFailure::None)
                break;
            // It fails for itself, as it would have when first run.
            PXStore::logError(QStringLiteral("PXDatabase(%1): a kept write failed and is dropped: %2: %3")
                                  .arg(m_path, statement.sql, m_lastError));
        }
        if (failure == WriteFailure::None && !step(QStringLiteral("COMMIT TRANSACTION"), {})) {
            failure = writeFailureOf(m_lastErrorCode);
            if (failure == WriteFailure::None)
                failure = WriteFailure::NotWritable;
        }
        if (failure != WriteFailure::None && inSqliteTransaction())
            step(QStringLiteral("ROLLBACK TRANSACTION"), {});
    }
    if (failure != WriteFailure::None) {
        if (const WriteStateObserver &observer = writeStateObserver())
            observer(m_path, failure, m_lastError);
        return false;
    }
    PXStore::logInfo(QStringLiteral("PXDatabase(%1): %2 kept writes written").arg(m_path).arg(m_pending.size()));
    // Cleared only after the commit; the observer then gets None, the sign that the file takes
    // writes again.
    m_pending.clear();
    if (const WriteStateObserver &observer = writeStateObserver())
        observer(m_path, WriteFailure::None, QString());
    return true;
}

// Answers a query as if the kept writes were in the file. The rows are copied to memory, because
// the transaction they come from is rolled back on return, and the result therefore holds no lock.
// Null tells executeQuery() to read without the kept writes.
PXResultSetPtr PXDatabase::queryOverKeptWrites(const QString &sql, const QVariantList &args)
{
    // The kept writes are applied in a transaction of their own that never
    // commits: nothing reaches the file, so a disk that is still full
    // cannot refuse them (SQLite holds the changed pages in memory).
    if (sqlite3_exec(m_db, "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) {
        recordError();
        return nullptr;
    }
    // Undoes the applied writes on each way out. It runs after the statement has been released, so
    // no read is open then.
    const auto rollBack = qScopeGuard([this]() {
        if (inSqliteTransaction())
            sqlite3_exec(m_db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    });
    m_applyingForRead = true;
    bool applied = true;
    for (const Statement &statement : std::as_const(m_pending)) {
        if (step(statement.sql, statement.args))
            continue;
        // A kept write that fails for itself is dropped when it is written;
        // one that fails for the storage leaves the read without them.
        if (writeFailureOf(m_lastErrorCode) != WriteFailure::None || !inSqliteTransaction()) {
            applied = false;
            break;
        }
    }
    m_applyingForRead = false;
    if (!applied)
        return nullptr;
    bool cached = false;
    sqlite3_stmt *stmt = prepare(sql, &cached);
    if (!stmt)
        return nullptr;
    if (!bind(stmt, args)) {
        release(stmt, cached);
        return nullptr;
    }
    PXResultSet::Rows rows;
    const int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i)
        rows.names.append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    int rc = sqlite3_step(stmt);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            // The stored type picks the QVariant, so a copied value reads like one from a live
            // statement. NULL becomes an invalid QVariant, which columnIsNullAt() looks for.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row.append(QVariant(qint64(sqlite3_column_int64(stmt, i))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(stmt, i)));
                break;
            case SQLITE_TEXT:
                row.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                             sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_BLOB:
                row.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                      sqlite3_column_bytes(stmt, i)));
                break;
            default:
                row.append(QVariant());
                break;
            }
        }
        rows.rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE)
        recordError();
    release(stmt, cached);
    return PXResultSetPtr(new PXResultSet(std::move(rows)));
}

// Returns null when the statement cannot be prepared or bound. Otherwise the result may hold the
// connection's mutex until it is closed, so other threads wait as long as a caller keeps it.
PXResultSetPtr PXDatabase::executeQuery(const QString &sql, const QVariantList &args)
{
    {
        std::lock_guard<QRecursiveMutex> lock(m_mutex);
        // Outside a transaction only: inside one, the kept writes went first
        // or the transaction's own writes are kept with them.
        if (m_keepsFailedWrites && m_db && !m_pending.isEmpty() && !isInTransaction()) {
            // If the kept writes cannot be applied, the read goes on below with what the file
            // holds: an older state, but an answer.
            if (PXResultSetPtr rows = queryOverKeptWrites(sql, args))
                return rows;
            PXStore::logError(QStringLiteral("PXDatabase(%1): a read could not see the kept writes: %2")
                                  .arg(m_path, m_lastError));
        }
    }
    // Locked by hand, because the lock has to outlast this function inside the result set. Each
    // return before that must unlock, after the statement has been released.
    m_mutex.lock();
    bool cached = false;
    sqlite3_stmt *stmt = prepare(sql, &cached);
    if (!stmt) {
        m_mutex.unlock();
        return nullptr;
    }
    if (!bind(stmt, args)) {
        release(stmt, cached);
        m_mutex.unlock();
        return nullptr;
    }
    // The result set adopts the lock and keeps it until it is closed.
    return PXResultSetPtr(new PXResultSet(this, stmt, cached));
}

// The name is compared without regard to case: "Albums" and "albums" find the same table.
bool PXDatabase::tableExists(const QString &table)
{
    PXResultSetPtr rs = executeQuery(
        QStringLiteral("select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?"),
        {table.toLower()});
    return rs && rs->next();
}

bool PXDatabase::columnExists(const QString &column, const QString &table)
{
    PXResultSetPtr rs = executeQuery(QStringLiteral("select name from pragma_table_info(?)"), {table});
    if (!rs)
        return false;
    const QString wanted = column.toLower();
    while (rs->next()) {
        if (rs->stringForColumn(QStringLiteral("name")).toLower() == wanted)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// PXDatabaseQueue

PXDatabaseQueue::PXDatabaseQueue(const QString &path, bool readOnly) : m_db(std::make_unique<PXDatabase>(path))
{
    // Must come before open(), which chooses by this flag how the file is opened. A failed opening
    // is not reported here; later requests on the queue try again.
    m_db->setReadOnly(readOnly);
    m_db->open();
}

PXDatabaseQueue::~PXDatabaseQueue() = default;

std::shared_ptr<PXDatabaseQueue> PXDatabaseQueue::queueWithPath(const QString &path, bool readOnly)
{
    return std::make_shared<PXDatabaseQueue>(path, readOnly);
}

// True only on the thread that is running a block now. Other threads may read the mark while it
// changes, so it is atomic, and a value they read is never their own id.
bool PXDatabaseQueue::isInsideBlock()
{
    return m_db->m_blockThread.load() == QThread::currentThreadId();
}

namespace {

// Marks the calling thread as the one running a block of the connection, and
// clears the mark when the block ends, also by an exception.
class BlockMark
{
public:
    explicit BlockMark(std::atomic<Qt::HANDLE> &mark) : m_mark(mark)
    {
        m_mark.store(QThread::currentThreadId());
    }
    ~BlockMark() { m_mark.store(nullptr); }
    BlockMark(const BlockMark &) = delete;
    BlockMark &operator=(const BlockMark &) = delete;

private:
    std::atomic<Qt::HANDLE> &m_mark;
};

} // namespace

void PXDatabaseQueue::inDatabase(const std::function<void(PXDatabase *)> &block)
{
    if (isInsideBlock()) {
        // A block that hands its own queue a new request would wait for
        // itself; run it in place instead.
        qCWarning(lcStore).noquote() << QStringLiteral(
                                    "PXDatabaseQueue(%1): request from inside a block of the same "
                                    "queue; running it in place")
                                    .arg(path());
        // The mark is left alone here: the outer block is still running and clears it when it
        // ends.
        block(m_db.get());
        return;
    }
    std::lock_guard<QRecursiveMutex> lock(m_db->mutex());
    // The block runs even if this fails; its statements then fail with "database is not open".
    m_db->open();
    // Declared after the lock, so it is destroyed first and the mark is cleared while the mutex is
    // still held. The other way round, it could wipe the mark of the thread that got the mutex
    // next.
    BlockMark mark(m_db->m_blockThread);
    block(m_db.get());
}

// Returns what runInTransaction() does: true when the block's work was kept. Opening the database
// is left to that function, which does not run the block if it fails.
bool PXDatabaseQueue::inTransaction(const std::function<void(PXDatabase *, bool *)> &block)
{
    if (isInsideBlock()) {
        // The open block holds the connection: the request runs in place,
        // as a savepoint when the block has a transaction open.
        return m_db->runInTransaction(block);
    }
    std::lock_guard<QRecursiveMutex> lock(m_db->mutex());
    BlockMark mark(m_db->m_blockThread);
    return m_db->runInTransaction(block);
}
