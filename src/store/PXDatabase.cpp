#include "store/PXDatabase.h"

#include <QDebug>
#include <QThread>

#include <sqlite3.h>

// ---------------------------------------------------------------------------
// PXResultSet

PXResultSet::PXResultSet(PXDatabase *db, sqlite3_stmt *stmt, bool cached)
    : m_db(db), m_stmt(stmt), m_cached(cached), m_lock(db->mutex(), std::adopt_lock)
{
}

PXResultSet::~PXResultSet()
{
    close();
}

void PXResultSet::close()
{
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
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_db->recordError();
    return false;
}

int PXResultSet::columnIndexForName(const QString &column) const
{
    if (!m_stmt)
        return -1;
    if (m_columns.isEmpty()) {
        // Names as the statement gives them, and lower-cased for lookups in
        // another case.
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            if (!m_columns.contains(name))
                m_columns.insert(name, i);
            const QString lower = QLatin1Char('\x01') + name.toLower();
            if (!m_columns.contains(lower))
                m_columns.insert(lower, i);
        }
    }
    const auto cached = m_columnsByBuffer.constFind(column.constData());
    if (cached != m_columnsByBuffer.constEnd() && cached->first.size() == column.size())
        return cached->second;
    int index = -1;
    const auto it = m_columns.constFind(column);
    if (it != m_columns.constEnd())
        index = it.value();
    else
        index = m_columns.value(QLatin1Char('\x01') + column.toLower(), -1);
    m_columnsByBuffer.insert(column.constData(), {column, index});
    return index;
}

bool PXResultSet::columnIsNull(const QString &column) const
{
    const int i = columnIndexForName(column);
    return i < 0 || sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
}

QString PXResultSet::stringForColumn(const QString &column) const
{
    const int i = columnIndexForName(column);
    if (i < 0 || sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
        return QString();
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    const int len = sqlite3_column_bytes(m_stmt, i);
    QString s = QString::fromUtf8(text, len);
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

int PXResultSet::intForColumn(const QString &column) const
{
    const int i = columnIndexForName(column);
    return i < 0 ? 0 : sqlite3_column_int(m_stmt, i);
}

qint64 PXResultSet::longLongIntForColumn(const QString &column) const
{
    const int i = columnIndexForName(column);
    return i < 0 ? 0 : sqlite3_column_int64(m_stmt, i);
}

bool PXResultSet::boolForColumn(const QString &column) const
{
    return intForColumn(column) != 0;
}

double PXResultSet::doubleForColumn(const QString &column) const
{
    const int i = columnIndexForName(column);
    return i < 0 ? 0.0 : sqlite3_column_double(m_stmt, i);
}

QByteArray PXResultSet::dataForColumn(const QString &column) const
{
    const int i = columnIndexForName(column);
    if (i < 0 || sqlite3_column_type(m_stmt, i) == SQLITE_NULL)
        return QByteArray();
    const void *blob = sqlite3_column_blob(m_stmt, i);
    const int len = sqlite3_column_bytes(m_stmt, i);
    return QByteArray(static_cast<const char *>(blob), len);
}

QVariant PXResultSet::objectForColumn(const QString &column) const
{
    const int i = columnIndexForName(column);
    if (i < 0)
        return QVariant();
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

// ---------------------------------------------------------------------------
// PXDatabase

PXDatabase::PXDatabase(const QString &path) : m_path(path) {}

PXDatabase::~PXDatabase()
{
    close();
}

bool PXDatabase::open()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    if (m_db)
        return true;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(m_path.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        m_lastErrorCode = rc;
        qWarning().noquote() << QStringLiteral("PXDatabase.open(%1) failed: %2").arg(m_path, m_lastError);
        if (db)
            sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    m_db = db;
    return true;
}

bool PXDatabase::isOpen() const
{
    return m_db != nullptr;
}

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
}

bool PXDatabase::isInTransaction()
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    return m_db && !sqlite3_get_autocommit(m_db);
}

bool PXDatabase::beginTransaction()
{
    return executeUpdate(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION"));
}

bool PXDatabase::commit()
{
    return executeUpdate(QStringLiteral("COMMIT TRANSACTION"));
}

bool PXDatabase::rollback()
{
    return executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
}

void PXDatabase::recordError()
{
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

sqlite3_stmt *PXDatabase::prepare(const QString &sql, bool *cached)
{
    *cached = false;
    if (!m_db) {
        m_lastError = QStringLiteral("database is not open");
        m_lastErrorCode = SQLITE_MISUSE;
        return nullptr;
    }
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
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        m_inUse.insert(stmt, false);
    } else {
        sqlite3_finalize(stmt);
    }
}

bool PXDatabase::bind(sqlite3_stmt *stmt, const QVariantList &args, bool argsOutliveStep)
{
    const auto lifetime = argsOutliveStep ? SQLITE_STATIC : SQLITE_TRANSIENT;
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != args.size()) {
        m_lastError = QStringLiteral("the statement has %1 placeholders but %2 arguments were given")
                          .arg(expected)
                          .arg(args.size());
        m_lastErrorCode = SQLITE_RANGE;
        return false;
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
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
            rc = sqlite3_bind_int64(stmt, idx, sqlite3_int64(v.toULongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, idx, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray &data = *static_cast<const QByteArray *>(v.constData());
            if (data.isNull())
                rc = sqlite3_bind_null(stmt, idx);
            else
                rc = sqlite3_bind_blob64(stmt, idx, data.constData(), sqlite3_uint64(data.size()), lifetime);
            break;
        }
        case QMetaType::QString: {
            // Bound straight from the string's own UTF-16 buffer.
            const QString &text = *static_cast<const QString *>(v.constData());
            if (text.isNull())
                rc = sqlite3_bind_null(stmt, idx);
            else
                rc = sqlite3_bind_text16(stmt, idx, text.utf16(), int(text.size() * sizeof(char16_t)), lifetime);
            break;
        }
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

bool PXDatabase::executeUpdate(const QString &sql, const QVariantList &args)
{
    std::lock_guard<QRecursiveMutex> lock(m_mutex);
    bool cached = false;
    sqlite3_stmt *stmt = prepare(sql, &cached);
    if (!stmt) {
        ++m_failedUpdates;
        return false;
    }
    // `args` lives until the statement is released below.
    if (!bind(stmt, args, true)) {
        release(stmt, cached);
        ++m_failedUpdates;
        return false;
    }
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (!ok) {
        recordError();
        ++m_failedUpdates;
    }
    release(stmt, cached);
    return ok;
}

PXResultSetPtr PXDatabase::executeQuery(const QString &sql, const QVariantList &args)
{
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

PXDatabaseQueue::PXDatabaseQueue(const QString &path) : m_db(std::make_unique<PXDatabase>(path))
{
    m_db->open();
}

PXDatabaseQueue::~PXDatabaseQueue() = default;

std::shared_ptr<PXDatabaseQueue> PXDatabaseQueue::queueWithPath(const QString &path)
{
    return std::make_shared<PXDatabaseQueue>(path);
}

bool PXDatabaseQueue::isInsideBlock()
{
    return m_db->m_blockThread.load() == QThread::currentThreadId();
}

void PXDatabaseQueue::inDatabase(const std::function<void(PXDatabase *)> &block)
{
    if (isInsideBlock()) {
        // A block that hands its own queue a new request would wait for
        // itself; run it in place instead.
        qWarning().noquote() << QStringLiteral(
                                    "PXDatabaseQueue(%1): request from inside a block of the same "
                                    "queue; running it in place")
                                    .arg(path());
        block(m_db.get());
        return;
    }
    std::lock_guard<QRecursiveMutex> lock(m_db->mutex());
    m_db->open();
    m_db->m_blockThread.store(QThread::currentThreadId());
    block(m_db.get());
    m_db->m_blockThread.store(nullptr);
}

void PXDatabaseQueue::inTransaction(const std::function<void(PXDatabase *, bool *)> &block)
{
    if (isInsideBlock()) {
        qWarning().noquote() << QStringLiteral(
                                    "PXDatabaseQueue(%1): transaction requested from inside a block of "
                                    "the same queue; running it in the open block")
                                    .arg(path());
        bool rollback = false;
        block(m_db.get(), &rollback);
        return;
    }
    std::lock_guard<QRecursiveMutex> lock(m_db->mutex());
    m_db->open();
    m_db->m_blockThread.store(QThread::currentThreadId());
    bool rollback = false;
    m_db->beginTransaction();
    block(m_db.get(), &rollback);
    if (rollback)
        m_db->rollback();
    else
        m_db->commit();
    m_db->m_blockThread.store(nullptr);
}
