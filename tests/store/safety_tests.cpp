// Writes the file cannot take are kept in order and written later; damaged
// files are found without being changed; a folder that cannot be written
// is read as it stands.

#include "data_folder_checks.h"
#include "store_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

QList<int> rowsOf(PXDatabase *db)
{
    QList<int> out;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select a from t order by rowid"));
    while (rs && rs->next())
        out << rs->intForColumn(QStringLiteral("a"));
    return out;
}

// The rows as another connection reads them from the file.
QList<int> rowsOnDisk(const QString &path)
{
    PXDatabase other(path);
    EXPECT_TRUE(other.open());
    return rowsOf(&other);
}

// Fails every statement but the ends of transactions with `code` while on.
struct FailingDisk {
    explicit FailingDisk(int code)
    {
        PXDatabase::setWriteFailureHook([this, code](const QString &, const QString &sql) {
            if (!on || sql.startsWith(QLatin1String("ROLLBACK")) || sql.startsWith(QLatin1String("RELEASE")))
                return SQLITE_OK;
            return code;
        });
        PXDatabase::setWriteStateObserver([this](const QString &, PXDatabase::WriteFailure f, const QString &) {
            told.append(f);
        });
    }
    ~FailingDisk()
    {
        PXDatabase::setWriteFailureHook({});
        PXDatabase::setWriteStateObserver({});
    }
    bool on = false;
    QList<PXDatabase::WriteFailure> told;
};

} // namespace

TEST(KeptWrites, FailedWritesAreKeptInOrderAndWrittenOnceTheFileTakesThem)
{
    struct Case {
        const char *name;
        int code;
        PXDatabase::WriteFailure kind;
    };
    const Case cases[] = {
        {"disk full", SQLITE_FULL, PXDatabase::WriteFailure::DiskFull},
        {"folder not writable", SQLITE_READONLY, PXDatabase::WriteFailure::NotWritable},
        {"database locked", SQLITE_BUSY, PXDatabase::WriteFailure::Locked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("k.sqlite"));
        FailingDisk disk(c.code);
        PXDatabase db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a integer)")));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (1)")));
        db.setKeepsFailedWrites(true);
        disk.on = true;

        // A single write, a transaction with a savepoint rolled back (an
        // edit undone before it was stored), a later change of the first
        // write, and a write undone by a later one.
        EXPECT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (2)")));
        EXPECT_TRUE(db.runInTransaction([](PXDatabase *d, bool *) {
            d->executeUpdate(QStringLiteral("insert into t values (3)"));
            d->runInTransaction([](PXDatabase *in, bool *rollback) {
                in->executeUpdate(QStringLiteral("insert into t values (4)"));
                *rollback = true;
            });
            d->executeUpdate(QStringLiteral("insert into t values (5)"));
        }));
        EXPECT_TRUE(db.executeUpdate(QStringLiteral("update t set a = 20 where a = 2")));
        EXPECT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (6)")));
        EXPECT_TRUE(db.executeUpdate(QStringLiteral("delete from t where a = 6")));
        EXPECT_EQ(db.failedUpdateCount(), 0u);
        EXPECT_EQ(db.pendingWriteCount(), 6);
        EXPECT_FALSE(db.isInTransaction());
        EXPECT_EQ(rowsOnDisk(path), QList<int>{1});
        // Reads of this connection see the kept writes, which still do not
        // reach the file and are still kept.
        EXPECT_EQ(rowsOf(&db), (QList<int>{1, 20, 3, 5}));
        EXPECT_EQ(rowsOnDisk(path), QList<int>{1});
        EXPECT_FALSE(db.isInTransaction());
        ASSERT_FALSE(disk.told.isEmpty());
        EXPECT_EQ(disk.told.first(), c.kind);

        // Still failing: a retry keeps everything.
        EXPECT_FALSE(db.writePendingWrites());
        EXPECT_EQ(db.pendingWriteCount(), 6);

        disk.on = false;
        disk.told.clear();
        EXPECT_TRUE(db.writePendingWrites());
        EXPECT_EQ(db.pendingWriteCount(), 0);
        EXPECT_EQ(disk.told, QList<PXDatabase::WriteFailure>{PXDatabase::WriteFailure::None});
        EXPECT_EQ(rowsOnDisk(path), (QList<int>{1, 20, 3, 5}));
    }
}

TEST(KeptWrites, TheNextWriteWritesTheKeptOnesFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.sqlite"));
    FailingDisk disk(SQLITE_FULL);
    PXDatabase db(path);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a integer)")));
    db.setKeepsFailedWrites(true);
    disk.on = true;
    EXPECT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (1)")));
    disk.on = false;
    // A transaction of the next edit: the kept write goes first.
    EXPECT_TRUE(db.runInTransaction([](PXDatabase *d, bool *) { d->executeUpdate(QStringLiteral("insert into t values (2)")); }));
    EXPECT_EQ(db.pendingWriteCount(), 0);
    EXPECT_EQ(rowsOnDisk(path), (QList<int>{1, 2}));
    // A statement that fails for itself is not kept.
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("insert into nowhere values (1)")));
    EXPECT_EQ(db.pendingWriteCount(), 0);
}

// A connection opened on a file that is no database (damaged, or replaced
// behind the store's back) cannot write: each write is kept, not lost, and
// said as such, and the file is left as it is.
TEST(KeptWrites, WritesToAFileThatIsNoDatabaseAreKeptAndSaid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.sqlite"));
    const QByteArray garbage(8192, '\x5a');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    QList<PXDatabase::WriteFailure> told;
    PXDatabase::setWriteStateObserver(
        [&told](const QString &, PXDatabase::WriteFailure f, const QString &) { told.append(f); });
    struct Unobserve {
        ~Unobserve() { PXDatabase::setWriteStateObserver({}); }
    } unobserve;
    PXDatabase db(path);
    db.open();
    db.setKeepsFailedWrites(true);
    EXPECT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (1)")));
    EXPECT_TRUE(db.runInTransaction(
        [](PXDatabase *d, bool *) { d->executeUpdate(QStringLiteral("insert into t values (2)")); }));
    EXPECT_EQ(db.pendingWriteCount(), 2);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first(), PXDatabase::WriteFailure::Damaged);
    EXPECT_FALSE(db.writePendingWrites());
    db.close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

// A file whose header is sound but one of whose pages is damaged opens, and
// a write that touches that page fails with "database disk image is
// malformed": the write is kept, not lost, said as a damaged file, and the
// file is left as it is.
TEST(KeptWrites, WritesThatMeetADamagedPageAreKeptAndSaid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.sqlite"));
    {
        PXDatabase db(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a integer primary key, b text)")));
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (?, ?)"), {i, QString(300, QLatin1Char('x'))}));
        db.close();
    }
    // The third page, a leaf of the table, keeps its kind and gets garbage
    // for its cells.
    QByteArray bytes;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        bytes = f.readAll();
        ASSERT_GT(bytes.size(), 3 * 4096);
        for (int k = 1; k < 4096; ++k)
            bytes[2 * 4096 + k] = '\xab';
        f.seek(0);
        f.write(bytes);
    }
    QList<PXDatabase::WriteFailure> told;
    PXDatabase::setWriteStateObserver(
        [&told](const QString &, PXDatabase::WriteFailure f, const QString &) { told.append(f); });
    struct Unobserve {
        ~Unobserve() { PXDatabase::setWriteStateObserver({}); }
    } unobserve;
    PXDatabase db(path);
    ASSERT_TRUE(db.open());
    db.setKeepsFailedWrites(true);
    EXPECT_TRUE(db.executeUpdate(QStringLiteral("update t set b = 'y'")));
    EXPECT_TRUE(db.runInTransaction(
        [](PXDatabase *d, bool *) { d->executeUpdate(QStringLiteral("update t set b = 'z'")); }));
    EXPECT_EQ(db.pendingWriteCount(), 2);
    EXPECT_EQ(db.failedUpdateCount(), 0u);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first(), PXDatabase::WriteFailure::Damaged);
    EXPECT_FALSE(db.writePendingWrites());
    EXPECT_EQ(db.pendingWriteCount(), 2);
    db.close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

TEST(DamagedFiles, AreFoundWithoutChangingThem)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.sqlite"));
    {
        PXDatabase db(sound);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a integer, b text)")));
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (?, ?)"), {i, QString(200, QLatin1Char('x'))}));
        db.close();
    }
    QFile soundFile(sound);
    ASSERT_TRUE(soundFile.open(QIODevice::ReadOnly));
    const QByteArray whole = soundFile.readAll();
    ASSERT_GT(whole.size(), 8192);

    struct Case {
        const char *name;
        QByteArray content;
        bool sound;
    };
    const Case cases[] = {
        {"garbage", QByteArray(8192, 'g'), false},
        {"cut to half", whole.left(whole.size() / 2), false},
        {"cut to its header", whole.left(100), false},
        {"empty", QByteArray(), false},
        {"whole", whole, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case.sqlite"));
        QFile::remove(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        QString reason;
        EXPECT_EQ(PXDatabase::isSoundDatabaseFile(path, &reason), c.sound) << reason.toStdString();
        if (!c.sound) {
            EXPECT_FALSE(reason.isEmpty());
        }
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), c.content);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    }
    EXPECT_TRUE(PXDatabase::isSoundDatabaseFile(dir.filePath(QStringLiteral("missing.sqlite"))));
}

TEST_F(StoreTest, ADamagedFileIsSetAsideWithItsLogsAndANewStoreStarts)
{
    PXSqliteModelManager::resetSharedManagerForTesting();
    const QString path = PXSqliteModelManager::folderPath();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'g'));
    f.close();
    QFile wal(path + QStringLiteral("-wal"));
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.write("old log");
    wal.close();
    const auto damaged = PXSqliteModelManager::damagedDatabaseFiles();
    ASSERT_EQ(damaged.size(), 1);
    EXPECT_EQ(damaged[0].first, path);
    const QString aside = PXSqliteModelManager::setAsideDamagedFile(path);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_TRUE(aside.startsWith(path + QLatin1Char('_')) && aside.endsWith(QStringLiteral(".damaged")));
    QFile moved(aside);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray(4096, 'g'));
    EXPECT_TRUE(QFile::exists(aside + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    // The new store is made in its place and holds its tables.
    EXPECT_FALSE(manager()->isReadOnly());
    EXPECT_TRUE(db()->tableExists(QStringLiteral("t1_node")));
    EXPECT_TRUE(PXSqliteModelManager::damagedDatabaseFiles().isEmpty());
}

TEST_F(StoreTest, AFolderThatCannotBeWrittenIsReadAsItStands)
{
    // Root writes through permission bits: the folder is made immutable
    // instead (chattr +i), which refuses new files even to root.
    ASSERT_TRUE(db()->executeUpdate(
        QStringLiteral("insert into t1_workspace (name, identifier) values ('Kept', 'W1')")));
    PXSqliteModelManager::resetSharedManagerForTesting();
    if (!chattr(QStringLiteral("+i"), home()))
        GTEST_SKIP() << "chattr +i is not available here; the read-only folder is not tested";
    struct Unlock {
        QString path;
        ~Unlock() { chattr(QStringLiteral("-i"), path); }
    } unlock{home()};
    const QByteArray before = digestOfFiles(home());
    EXPECT_FALSE(PXSqliteModelManager::dataFolderWritable());
    EXPECT_TRUE(PXSqliteModelManager::damagedDatabaseFiles().isEmpty());
    PXSqliteModelManager *m = manager();
    EXPECT_TRUE(m->isReadOnly());
    ASSERT_NE(m->db(), nullptr);
    EXPECT_EQ(scalar(m->db(), QStringLiteral("select name as v from t1_workspace where identifier = 'W1'")).toString(),
              QStringLiteral("Kept"));
    // A write is refused, and not kept for later.
    EXPECT_FALSE(m->db()->executeUpdate(QStringLiteral("update t1_workspace set name = 'Changed'")));
    EXPECT_EQ(m->pendingWriteCount(), 0);
    PXSqliteModelManager::resetSharedManagerForTesting();
    EXPECT_EQ(digestOfFiles(home()), before);
}

// A query made while writes are kept reads its rows whole beforehand; by
// index it must read as by name, as a statement's rows do, also for NULL,
// for a column that is not there and with a text to reuse.
TEST(KeptWrites, RowsReadWholeReadByIndexAsByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("i.sqlite"));
    FailingDisk disk(SQLITE_FULL);
    PXDatabase db(path);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a text, b integer)")));
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values ('', 7)")));
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (NULL, NULL)")));
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "rows read whole" : "rows of the statement");
        db.setKeepsFailedWrites(kept);
        disk.on = kept;
        if (kept) {
            ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values ('x', 1)")));
            ASSERT_EQ(db.pendingWriteCount(), 1);
        }
        disk.on = false;
        PXResultSetPtr rs = db.executeQuery(QStringLiteral("select a, b from t order by rowid"));
        ASSERT_TRUE(rs);
        const int a = rs->columnIndexForName(QStringLiteral("A"));
        const int b = rs->columnIndexForName(QStringLiteral("b"));
        const int none = rs->columnIndexForName(QStringLiteral("nosuch"));
        EXPECT_EQ(none, -1);
        int rows = 0;
        while (rs->next()) {
            ++rows;
            for (const auto &[index, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{none, "nosuch"}}) {
                const QString column = QLatin1String(name);
                EXPECT_EQ(rs->columnIsNullAt(index), rs->columnIsNull(column)) << name;
                EXPECT_EQ(rs->stringAt(index), rs->stringForColumn(column)) << name;
                EXPECT_EQ(rs->stringAt(index).isNull(), rs->stringForColumn(column).isNull()) << name;
                EXPECT_EQ(rs->intAt(index), rs->intForColumn(column)) << name;
                EXPECT_EQ(rs->longLongIntAt(index), rs->longLongIntForColumn(column)) << name;
                EXPECT_EQ(rs->boolAt(index), rs->boolForColumn(column)) << name;
                // Given a text to reuse: that text itself when equal, else as without.
                const QString byName = rs->stringForColumn(column);
                const QString other = rs->stringAt(index, QStringLiteral("other"));
                EXPECT_EQ(other, byName) << name;
                EXPECT_EQ(other.isNull(), byName.isNull()) << name;
                const QString reused = rs->stringAt(index, byName);
                EXPECT_EQ(reused, byName) << name;
                EXPECT_EQ(reused.isNull(), byName.isNull()) << name;
                if (!byName.isEmpty()) {
                    EXPECT_EQ(reused.constData(), byName.constData()) << name;
                }
            }
            if (rows == 1) {
                EXPECT_TRUE(rs->stringAt(a).isEmpty());
                EXPECT_FALSE(rs->stringAt(a).isNull());
                EXPECT_EQ(rs->intAt(b), 7);
            } else if (rows == 2) {
                EXPECT_TRUE(rs->columnIsNullAt(a));
                EXPECT_TRUE(rs->columnIsNullAt(b));
            }
        }
        EXPECT_EQ(rows, kept ? 3 : 2);
        rs.reset();
        db.setKeepsFailedWrites(false);
    }
}
