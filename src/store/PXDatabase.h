#pragma once

// The SQLite access layer of the local store: one connection per database
// file (PXDatabase), its result sets (PXResultSet) and the serial queue that
// owns the connection (PXDatabaseQueue).
//
// Every connection carries one recursive mutex. A queue request holds it for
// its whole block, so no other thread can slip a statement into a transaction
// the block opened; statements run directly on the connection hold it for one
// statement (a query keeps it until its result set is closed). Prepared
// statements are cached per connection by their SQL text.
//
// Connections run in write-ahead-log mode with synchronous=NORMAL: a commit
// costs no disk sync of its own, and a crash of the process loses no
// committed transaction. A copy of a database file must therefore go through
// copyDatabaseFile (the backup interface), never a plain file copy, which can
// miss commits still held in the log.
//
// Transactions nest: a transaction requested while one is open on the
// connection runs as a savepoint inside it, so that its roll-back undoes its
// own work only, and the enclosing transaction decides what is committed.
//
// A connection that keeps failed writes (the project database's) never loses
// a write to a file that cannot take it now (a full disk, a folder that is
// not writable, a database locked by another process, a damaged file): the statement is kept
// in memory, in order, with the statements of its transaction, and the kept
// statements are written again, all in one transaction, before the next
// write and whenever writePendingWrites is called. The write counts as done
// for its caller. The write-state observer hears of each failure and of the
// moment the kept writes reached the file.

#include <QByteArray>
#include <QHash>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

class PXDatabase;
class QTemporaryDir;

class PXResultSet
{
public:
    ~PXResultSet();
    PXResultSet(const PXResultSet &) = delete;
    PXResultSet &operator=(const PXResultSet &) = delete;

    // Advances to the next row; false after the last row or on an error.
    bool next();
    void close();

    int columnIndexForName(const QString &column) const;
    bool columnIsNull(const QString &column) const;

    // NULL (or an unknown column) gives a null string, 0, false, empty data
    // or an invalid variant.
    QString stringForColumn(const QString &column) const;
    int intForColumn(const QString &column) const;
    qint64 longLongIntForColumn(const QString &column) const;
    bool boolForColumn(const QString &column) const;
    double doubleForColumn(const QString &column) const;
    QByteArray dataForColumn(const QString &column) const;
    QVariant objectForColumn(const QString &column) const;

    // The same by a column's index (columnIndexForName, found once for all
    // rows); a negative index reads as an unknown column.
    bool columnIsNullAt(int index) const;
    QString stringAt(int index) const;
    // The same, given as `reuse` itself (sharing its text) when equal to it:
    // a column that repeats one text over many rows makes one string.
    QString stringAt(int index, const QString &reuse) const;
    int intAt(int index) const;
    qint64 longLongIntAt(int index) const;
    bool boolAt(int index) const { return intAt(index) != 0; }

private:
    friend class PXDatabase;
    PXResultSet(PXDatabase *db, sqlite3_stmt *stmt, bool cached);
    // Rows read whole beforehand (a query that saw the kept writes); holds
    // no statement and no lock.
    struct Rows {
        QStringList names;
        QList<QVariantList> rows;
        qsizetype at = -1;
    };
    explicit PXResultSet(Rows rows);
    const QVariant *rowValue(const QString &column) const;
    const QVariant *rowValueAt(int index) const;

    std::unique_ptr<Rows> m_rows;

    PXDatabase *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_cached = false;
    std::unique_lock<QRecursiveMutex> m_lock;
    mutable QHash<QString, int> m_columns;
    // Names asked for before, found by their text buffer; the kept copy holds
    // the buffer, so it cannot be reused for another name meanwhile.
    mutable QHash<const QChar *, std::pair<QString, int>> m_columnsByBuffer;
};

using PXResultSetPtr = std::unique_ptr<PXResultSet>;

class PXDatabase
{
public:
    explicit PXDatabase(const QString &path);
    ~PXDatabase();
    PXDatabase(const PXDatabase &) = delete;
    PXDatabase &operator=(const PXDatabase &) = delete;

    QString databasePath() const { return m_path; }

    // Opens the connection (creating the file) in write-ahead-log mode with
    // synchronous=NORMAL; true also when already open. A connection set to
    // read-only opens the file for reading only (never creating it): through
    // SQLite's read-only access, or, when that cannot read the file (a
    // write-ahead-log database in a folder where its shared-memory file
    // cannot be made), as an immutable file.
    bool open();
    bool isOpen() const;
    void close();
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Set to read-only, or opened read-only by SQLite (a file it may not write).
    bool isReadOnly() const;
    // Opened read-only without the committed changes its write-ahead log
    // holds (the log could be read neither in place nor from a copy): what
    // it shows is older than the last changes.
    bool missesLoggedWork() const { return m_missesLoggedWork; }

    // Why a write could not reach the file, by SQLite result code; None for
    // failures of the statement itself (a constraint, a wrong statement).
    // Damaged: the file is not a database SQLite can write (damaged, or
    // replaced by something else), which no retry mends by itself.
    enum class WriteFailure { None, DiskFull, NotWritable, Locked, Damaged };
    static WriteFailure writeFailureOf(int sqliteCode);

    // Keeping writes that fail for a storage reason (see above); off by default.
    void setKeepsFailedWrites(bool keep) { m_keepsFailedWrites = keep; }
    bool keepsFailedWrites() const { return m_keepsFailedWrites; }
    // Statements kept and not yet written.
    int pendingWriteCount();
    // The texts the kept statements name: their text arguments and the
    // texts quoted in their SQL (the identifiers of the rows they write).
    QStringList pendingWriteTexts();
    // Writes the kept statements in one transaction; true when none is left.
    // Not inside a transaction of this connection (then false).
    bool writePendingWrites();
    // Told of each kept write's failure (its kind and SQLite's message) and,
    // with WriteFailure::None, when the kept writes were written. It is
    // called while the connection is held, maybe inside a transaction: it
    // must not use the database.
    using WriteStateObserver =
        std::function<void(const QString &path, WriteFailure failure, const QString &message)>;
    static void setWriteStateObserver(WriteStateObserver observer);
    // Tests: consulted before every statement a keeping connection runs,
    // except the ends of transactions; a result other than SQLITE_OK fails
    // the statement with that code, as SQLite would.
    using WriteFailureHook = std::function<int(const QString &path, const QString &sql)>;
    static void setWriteFailureHook(WriteFailureHook hook);

    // Whether a transaction is open on this connection, whoever began it
    // (one whose writes are being kept counts as open).
    bool isInTransaction();
    // Each logs its failure (with the connection's error) and returns false.
    // A failed commit that leaves the transaction open rolls it back, so the
    // connection never stays inside a transaction nobody will end.
    bool beginTransaction();
    bool commit();
    bool rollback();
    bool startSavePointWithName(const QString &name);
    bool releaseSavePointWithName(const QString &name);
    bool rollbackToSavePointWithName(const QString &name);

    // Runs the block in a transaction of this connection: a new one when none
    // is open, else a savepoint inside the open one. The work is kept (the
    // transaction committed, or the savepoint released into the enclosing
    // transaction) unless the block sets the roll-back flag; the result tells
    // whether it was kept. When the transaction or savepoint cannot begin the
    // block does not run and the result is false; a commit that fails is
    // rolled back and gives false. A block that throws is rolled back and the
    // exception passes on. The caller holds the connection (a queue block).
    bool runInTransaction(const std::function<void(PXDatabase *, bool *rollback)> &block);
    // How many transactions and savepoints runInTransaction has open now.
    int transactionDepth() const { return m_transactionDepth; }

    // Writes a complete, consistent copy of the database at `source` to
    // `destination` through SQLite's backup interface, so commits still in
    // the write-ahead log are part of the copy. The copy is written under a
    // temporary name and moved into place when complete; an existing file at
    // the destination is not replaced. On failure `error` holds the reason.
    static bool copyDatabaseFile(const QString &source, const QString &destination, QString *error = nullptr);

    // Removes the private copies a read-only connection made in the
    // temporary folder (openCopyWithLog) whose process no longer runs: a
    // process that was killed leaves its copy behind. Copies of running
    // processes, and folders of other users, stay. Returns how many went.
    static int removeStaleReadCopies();

    // Whether the database file at the path can be opened and read whole
    // (PRAGMA quick_check), read only, changing nothing. A missing file is
    // sound; an empty one is not (a store always holds its tables). On
    // damage `reason` says what SQLite found.
    static bool isSoundDatabaseFile(const QString &path, QString *reason = nullptr);

    // Runs one statement with its "?" placeholders bound in order. An invalid
    // variant or a null string binds NULL.
    bool executeUpdate(const QString &sql, const QVariantList &args = {});
    // Runs a query; none when the statement cannot be prepared or bound.
    // While writes are kept, the query sees them: it reads the file with the
    // kept statements applied in a transaction that is rolled back, its rows
    // read whole before the roll-back.
    PXResultSetPtr executeQuery(const QString &sql, const QVariantList &args = {});

    QString lastErrorMessage() const;
    int lastErrorCode() const;
    // How many updates have failed on this connection so far; a caller that
    // notes the count before a group of writes can tell whether one failed.
    quint64 failedUpdateCount() const { return m_failedUpdates.load(); }

    bool tableExists(const QString &table);
    bool columnExists(const QString &column, const QString &table);

    QRecursiveMutex &mutex() { return m_mutex; }
    sqlite3 *handle() const { return m_db; }

private:
    friend class PXResultSet;
    friend class PXDatabaseQueue;

    struct Statement {
        QString sql;
        QVariantList args;
    };
    // Runs one statement; false with the error recorded.
    bool step(const QString &sql, const QVariantList &args);
    // The data statement of a keeping connection.
    bool keepOrRun(const QString &sql, const QVariantList &args);
    void noteFailure(WriteFailure failure);
    // The ends of a transaction of a keeping connection.
    bool beginKept();
    bool endKept(bool rollback);
    bool runKeptTransaction(const std::function<void(PXDatabase *, bool *rollback)> &block);
    // The query over the kept writes; none when they cannot be applied.
    PXResultSetPtr queryOverKeptWrites(const QString &sql, const QVariantList &args);
    bool inSqliteTransaction() const;
    bool openAt(const QByteArray &uri, int flags);
    // Read-only at the URI, kept only when the schema can be read.
    bool openReadable(const QByteArray &uri);
    bool openCopyWithLog();

    sqlite3_stmt *prepare(const QString &sql, bool *cached);
    // With `argsOutliveStep` the blobs are bound in place rather than copied
    // and the texts from the connection's UTF-8 buffer (m_boundText): the
    // caller keeps `args` alive, and binds nothing else on this connection,
    // until the statement is reset.
    bool bind(sqlite3_stmt *stmt, const QVariantList &args, bool argsOutliveStep = false);
    void release(sqlite3_stmt *stmt, bool cached);
    void recordError();
    void useWriteAheadLog();
    // Runs a statement that takes no arguments; a failure is logged with
    // `what` and the connection's error.
    bool runLogged(const QString &sql, const QString &what);

    QString m_path;
    sqlite3 *m_db = nullptr;
    QRecursiveMutex m_mutex;
    QHash<QString, sqlite3_stmt *> m_cache;
    // Statement texts kept as constants are found by their buffer first, so
    // a long text is not hashed for every run. The cache keeps each text,
    // so a buffer in it cannot be reused for another text.
    QHash<const QChar *, std::pair<QString, sqlite3_stmt *>> m_cacheByBuffer;
    QHash<sqlite3_stmt *, bool> m_inUse;
    QString m_lastError;
    int m_lastErrorCode = 0;
    // The UTF-8 of the texts of the statement bound last (bind).
    QByteArray m_boundText;
    // The thread running a queue block on this connection, if any.
    std::atomic<Qt::HANDLE> m_blockThread{nullptr};
    std::atomic<quint64> m_failedUpdates{0};
    int m_transactionDepth = 0;

    bool m_readOnly = false;
    bool m_missesLoggedWork = false;
    // The private copy a read-only connection reads the file and its log
    // from, while open.
    std::unique_ptr<QTemporaryDir> m_logCopy;
    bool m_keepsFailedWrites = false;
    // Kept statements, oldest first.
    QList<Statement> m_pending;
    // The statements of the open transaction, while keeping; the log length
    // at each open savepoint.
    QList<Statement> m_transactionLog;
    QList<qsizetype> m_savepointMarks;
    // The open transaction cannot be written: its statements are kept and
    // not run. Virtual: no SQLite transaction is open for it at all.
    bool m_transactionKept = false;
    bool m_virtualTransaction = false;
    // Kept writes are being applied for a read (never to be committed).
    bool m_applyingForRead = false;
};

class PXDatabaseQueue
{
public:
    // Opens or creates the file at the path; the queue owns one connection to
    // it for its whole life.
    // Read only: the connection opens the file for reading only.
    explicit PXDatabaseQueue(const QString &path, bool readOnly = false);
    ~PXDatabaseQueue();

    static std::shared_ptr<PXDatabaseQueue> queueWithPath(const QString &path, bool readOnly = false);

    QString path() const { return m_db->databasePath(); }
    PXDatabase *database() const { return m_db.get(); }

    // Runs the block with the connection; blocks of one queue never overlap
    // and the caller waits for the block to return. The block's mark and the
    // connection are released also when the block throws.
    void inDatabase(const std::function<void(PXDatabase *)> &block);
    // As inDatabase, inside a transaction that is committed after the block
    // unless the block sets the roll-back flag (PXDatabase::runInTransaction).
    // Requested from inside a block of this queue, it runs in place as a
    // savepoint of the open transaction: its roll-back flag undoes its own
    // work only. Returns whether the block's work was kept; false, with a log
    // line, when the transaction could not begin or commit.
    bool inTransaction(const std::function<void(PXDatabase *, bool *rollback)> &block);

    // Whether the calling thread is inside a block of this queue.
    bool isInsideBlock();

private:
    std::unique_ptr<PXDatabase> m_db;
};
