/*
 * Drives transactions on PXDatabaseQueue and on the store's save functions through failures at
 * begin, inside a block and at commit, and checks both the reported result and what is really
 * stored. The queue tests each work on a new file in a temporary directory, while the StoreTest
 * ones go through manager() and its two databases. Results are often read back over a second
 * connection, which sees committed data only. The last test forks a child that edits both
 * databases, kills it mid-stream and compares the reopened files with the edits the child reported
 * over a pipe.
 */
#include "store_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Rows come back in ascending order, so results compare directly with a sorted list. A null result
// set gives an empty list, the same as an empty table.
QList<int> transactionRowsOf(PXDatabase *db)
{
    QList<int> out;
    PXResultSetPtr rs = db->executeQuery(QStringLiteral("select a from t order by a"));
    while (rs && rs->next())
        out << rs->intForColumn(QStringLiteral("a"));
    return out;
}

// SQLite turns a commit into a rollback when its commit hook returns non-zero.
int refuseCommit(void *)
{
    return 1;
}

// Switches that steer the two blocks, followed by the expected outcome. The table below fills the
// fields by position, so a new or moved field means changing each row there.
struct TransactionCase {
    const char *name;
    bool innerRollback = false;
    bool outerRollback = false;
    bool innerThrows = false;      // the outer block catches it
    bool outerThrows = false;      // after the inner block
    bool innerBreaksForeignKey = false; // a deferred violation the commit refuses
    bool commitHookRefuses = false;
    QList<int> rows;               // what is stored afterwards
    // Expected return value of the outer inTransaction call; not compared when outerThrows is set.
    bool outerKept = true;
    // Expected return value of the nested call. True means only that its savepoint was kept at
    // that moment: when the outer block rolls back a committed inner one, this stays true although
    // no row survives.
    bool innerKept = true;
};

} // namespace

TEST(PXDatabaseQueue, NestedTransactionsAreSavepointsAndFailuresAreReported)
{
    // The outer block writes 1, runs a nested transaction that writes 2,
    // then writes 3.
    const TransactionCase cases[] = {
        {"both commit", false, false, false, false, false, false, {1, 2, 3}, true, true},
        {"inner rolls back, outer commits", true, false, false, false, false, false, {1, 3}, true, false},
        {"outer rolls back a committed inner", false, true, false, false, false, false, {}, false, true},
        {"both roll back", true, true, false, false, false, false, {}, false, false},
        {"inner throws, outer carries on", false, false, true, false, false, false, {1, 3}, true, false},
        {"outer throws", false, false, false, true, false, false, {}, false, true},
        {"commit refused by a deferred constraint", false, false, false, false, true, false, {}, false, true},
        {"inner violation rolled back, outer commits", true, false, false, false, true, false, {1, 3}, true, false},
        {"commit refused by the commit hook", false, false, false, false, false, true, {}, false, true},
    };
    for (const TransactionCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        PXDatabaseQueue queue(dir.path() + QStringLiteral("/t.sqlite"));
        queue.inDatabase([](PXDatabase *db) {
            // SQLite keeps this setting per connection and ignores a change to it inside a
            // transaction, so it is set in a plain block before any transaction starts.
            ASSERT_TRUE(db->executeUpdate(QStringLiteral("PRAGMA foreign_keys=ON")));
            ASSERT_TRUE(db->executeUpdate(QStringLiteral("create table t (a integer)")));
            ASSERT_TRUE(db->executeUpdate(QStringLiteral("create table p (id integer primary key)")));
            // Being deferred, the constraint lets a bad insert succeed and is checked at the
            // outermost commit. Releasing a nested savepoint does not check it, which is why that
            // case expects innerKept true but outerKept false.
            ASSERT_TRUE(db->executeUpdate(QStringLiteral(
                "create table c (pid integer references p(id) deferrable initially deferred)")));
        });
        // Installed only after the tables exist, because the hook would refuse the commits that
        // create them too.
        if (c.commitHookRefuses)
            sqlite3_commit_hook(queue.database()->handle(), refuseCommit, nullptr);

        bool outerKept = false;
        bool innerKept = false;
        bool thrown = false;
        try {
            outerKept = queue.inTransaction([&](PXDatabase *db, bool *rollback) {
                db->executeUpdate(QStringLiteral("insert into t values (1)"));
                try {
                    // The nested call is made from inside the outer block, on the same queue and
                    // thread, so it has to be let in rather than wait for the lock the outer call
                    // holds.
                    innerKept = queue.inTransaction([&](PXDatabase *inner, bool *innerRollback) {
                        // A savepoint belongs to the connection that holds the outer transaction,
                        // so both blocks must be given the same one.
                        EXPECT_EQ(inner, db);
                        inner->executeUpdate(QStringLiteral("insert into t values (2)"));
                        // Table p stays empty, so 42 has no parent row. If the inner block is then
                        // rolled back, the violation goes with it and the outer commit passes.
                        if (c.innerBreaksForeignKey)
                            inner->executeUpdate(QStringLiteral("insert into c values (42)"));
                        if (c.innerThrows)
                            throw std::runtime_error("inner");
                        *innerRollback = c.innerRollback;
                    });
                } catch (const std::runtime_error &) {
                    // Catching here keeps the exception from the outer call, which then carries on
                    // to write 3 and can commit {1, 3}.
                    EXPECT_TRUE(c.innerThrows);
                }
                // Written after the inner block has ended. With a rolled back inner block the
                // result must be {1, 3}: 1 would be missing if the nested rollback had undone the
                // whole transaction.
                db->executeUpdate(QStringLiteral("insert into t values (3)"));
                if (c.outerThrows)
                    throw std::runtime_error("outer");
                *rollback = c.outerRollback;
            });
        } catch (const std::runtime_error &) {
            thrown = true;
        }
        // The hook has to go before the insert of 9 below, which it would refuse as well. Clearing
        // it does nothing in the cases that set none.
        sqlite3_commit_hook(queue.database()->handle(), nullptr, nullptr);
        EXPECT_EQ(thrown, c.outerThrows);
        // An exception skips the assignment, so outerKept would still hold its initial false and
        // say nothing about the return value. The same goes for innerKept below.
        if (!c.outerThrows) {
            EXPECT_EQ(outerKept, c.outerKept);
        }
        if (!c.innerThrows) {
            EXPECT_EQ(innerKept, c.innerKept);
        }

        // Whatever happened, the queue is free and no transaction is left.
        EXPECT_FALSE(queue.isInsideBlock());
        // SQLite leaves the transaction open when a deferred constraint makes COMMIT fail, so the
        // queue has to roll back itself for this to hold.
        EXPECT_FALSE(queue.database()->isInTransaction());
        EXPECT_EQ(queue.database()->transactionDepth(), 0);
        EXPECT_EQ(transactionRowsOf(queue.database()), c.rows);
        EXPECT_TRUE(queue.inTransaction([](PXDatabase *db, bool *) {
            EXPECT_TRUE(db->executeUpdate(QStringLiteral("insert into t values (9)")));
        }));
        // A second connection sees exactly what was committed.
        PXDatabase other(queue.path());
        ASSERT_TRUE(other.open());
        // The 9 just added sorts last: {1, 2, 3, 9} when both blocks commit, {9} alone when
        // everything was undone.
        EXPECT_EQ(transactionRowsOf(&other), c.rows + QList<int>{9});
    }
}

TEST(PXDatabaseQueue, ATransactionThatCannotBeginRunsNothingAndSaysSo)
{
    QTemporaryDir dir;
    PXDatabaseQueue queue(dir.path() + QStringLiteral("/t.sqlite"));
    ASSERT_TRUE(queue.database()->executeUpdate(QStringLiteral("create table t (a integer)")));
    // A connection that may not write cannot begin an exclusive transaction.
    ASSERT_TRUE(queue.database()->executeUpdate(QStringLiteral("PRAGMA query_only=1")));
    bool ran = false;
    // False is also what a rolled back block gives, so the ran flag is needed to tell that the
    // block was not called at all.
    EXPECT_FALSE(queue.inTransaction([&](PXDatabase *, bool *) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(queue.isInsideBlock());
    ASSERT_TRUE(queue.database()->executeUpdate(QStringLiteral("PRAGMA query_only=0")));
    // The same queue must now work normally, which shows that the failed begin left no lock or
    // depth behind.
    EXPECT_TRUE(queue.inTransaction([&](PXDatabase *db, bool *) {
        ran = true;
        db->executeUpdate(QStringLiteral("insert into t values (1)"));
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(transactionRowsOf(queue.database()), QList<int>{1});
}

TEST(PXDatabaseQueue, AThrowingPlainBlockReleasesTheQueue)
{
    QTemporaryDir dir;
    PXDatabaseQueue queue(dir.path() + QStringLiteral("/t.sqlite"));
    // The exception has to reach the caller, with the lock given up on the way out.
    EXPECT_THROW(queue.inDatabase([](PXDatabase *) { throw std::runtime_error("block"); }), std::runtime_error);
    EXPECT_FALSE(queue.isInsideBlock());
    // Another thread can take the connection: the lock was released.
    bool ran = false;
    // One thread may enter the queue again while inside it, as nested transactions do, so only a
    // second thread shows that the lock is free. If it were still held, join() would hang instead
    // of an expectation failing. The join also makes reading ran afterwards well defined.
    std::thread other([&]() { queue.inDatabase([&](PXDatabase *) { ran = true; }); });
    other.join();
    EXPECT_TRUE(ran);
}

TEST_F(StoreTest, CheckedSavesNestedInAnOpenTransactionRollBackTheirOwnWorkOnly)
{
    PXSqliteModelManager *m = manager();
    const QString insert = QStringLiteral("insert into t1_workspace (name, identifier) values ('n', ?)");
    // Both flags start at the opposite of the expected result, so a call that never assigned them
    // would fail the test.
    bool innerOk = true;
    bool otherOk = false;
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        m->db()->executeUpdate(insert, {QStringLiteral("OUTER")});
        // Nothing is thrown in this block: the failed statement alone must make the checked save
        // return false and undo INNER.
        innerOk = PXSqliteModelManager::dataSaveinTransactionChecked([&]() {
            m->db()->executeUpdate(insert, {QStringLiteral("INNER")});
            // A failing update: the inner work goes, the outer stays.
            m->db()->executeUpdate(QStringLiteral("insert into nosuch values (1)"));
        });
        // A later save in the same outer transaction starts with a clean slate: the failure before
        // it must not count against SECOND.
        otherOk = PXSqliteModelManager::dataSaveinTransactionChecked(
            [&]() { m->db()->executeUpdate(insert, {QStringLiteral("SECOND")}); });
    });
    EXPECT_FALSE(innerOk);
    EXPECT_TRUE(otherOk);
    EXPECT_FALSE(m->db()->isInTransaction());
    PXDatabase other(PXSqliteModelManager::folderPath());
    ASSERT_TRUE(other.open());
    QStringList ids;
    PXResultSetPtr rs = other.executeQuery(QStringLiteral("select identifier from t1_workspace order by identifier"));
    while (rs && rs->next())
        ids << rs->stringForColumn(QStringLiteral("identifier"));
    EXPECT_EQ(ids, (QStringList{QStringLiteral("OUTER"), QStringLiteral("SECOND")}));
}

TEST_F(StoreTest, FailedBeginAndCommitOfTheStoreTransactionsAreReported)
{
    PXSqliteModelManager *m = manager();
    PXDatabase *user = m->db();
    const QString insert = QStringLiteral("insert into t1_workspace (name, identifier) values ('n', ?)");

    // A commit the database refuses: a deferred foreign key left broken.
    ASSERT_TRUE(user->executeUpdate(QStringLiteral("PRAGMA foreign_keys=ON")));
    // The table stays empty, so any pid inserted into c breaks the constraint.
    ASSERT_TRUE(user->executeUpdate(QStringLiteral("create table p (id integer primary key)")));
    ASSERT_TRUE(user->executeUpdate(
        QStringLiteral("create table c (pid integer references p(id) deferrable initially deferred)")));
    // Both inserts succeed and only the commit fails, so the false must come from the commit's own
    // result.
    EXPECT_FALSE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() {
        user->executeUpdate(insert, {QStringLiteral("LOST")});
        user->executeUpdate(QStringLiteral("insert into c values (7)"));
    }));
    // Nothing committed, and no transaction left open for later edits to
    // join silently.
    EXPECT_FALSE(user->isInTransaction());
    EXPECT_EQ(count(user, QStringLiteral("t1_workspace")), 0);
    // The plain save's outcome is judged from the database alone: the transaction must be closed
    // and LOST must be gone.
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        user->executeUpdate(insert, {QStringLiteral("LOST")});
        user->executeUpdate(QStringLiteral("insert into c values (7)"));
    });
    EXPECT_FALSE(user->isInTransaction());
    EXPECT_EQ(count(user, QStringLiteral("t1_workspace")), 0);

    // A database that takes no write (query_only): the transaction cannot
    // begin. The checked save (all or nothing) runs nothing; the plain one
    // runs its block and its writes are kept in order, and written by the
    // next save once writing works.
    ASSERT_TRUE(user->executeUpdate(QStringLiteral("PRAGMA query_only=1")));
    bool ran = false;
    EXPECT_FALSE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { ran = true; }));
    EXPECT_FALSE(ran);
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        ran = true;
        user->executeUpdate(insert, {QStringLiteral("KEPT1")});
    });
    EXPECT_TRUE(ran);
    // The refused insert of KEPT1 is the one write waiting.
    EXPECT_EQ(m->pendingWriteCount(), 1);
    ran = false;
    // Kept writes that still cannot be written stop a checked save.
    EXPECT_FALSE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { ran = true; }));
    EXPECT_FALSE(ran);
    // KEPT1 is still only pending, so the table itself is empty.
    EXPECT_EQ(count(user, QStringLiteral("t1_workspace")), 0);
    ASSERT_TRUE(user->executeUpdate(QStringLiteral("PRAGMA query_only=0")));
    EXPECT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked(
        [&]() { user->executeUpdate(insert, {QStringLiteral("KEPT")}); }));
    EXPECT_EQ(m->pendingWriteCount(), 0);
    // The two rows are KEPT1, written from the pending list, and KEPT from the block.
    EXPECT_EQ(count(user, QStringLiteral("t1_workspace")), 2);
}

TEST_F(StoreTest, BothDatabasesUseTheWriteAheadLogAndBackupsHoldItsCommits)
{
    PXSqliteModelManager *m = manager();
    for (PXDatabase *db : {m->db(), m->deleteDB()}) {
        EXPECT_EQ(scalar(db, QStringLiteral("select journal_mode as v from pragma_journal_mode")).toString(),
                  QStringLiteral("wal"));
        // The value 1 is NORMAL. With the write-ahead log, commits then survive the death of the
        // process, though the latest may be lost on a power failure.
        EXPECT_EQ(scalar(db, QStringLiteral("select synchronous as v from pragma_synchronous")).toInt(), 1);
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(m->db()->executeUpdate(
            QStringLiteral("insert into t1_workspace (name, identifier) values ('n', ?)"), {QStringLiteral("W%1").arg(i)}));
    // The commits are still in the log: a plain copy of the file would
    // miss them.
    const QString path = PXSqliteModelManager::folderPath();
    // A precondition of the test: with an empty log, the backup would prove nothing about commits
    // held there.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    ASSERT_TRUE(PXSqliteModelManager::copyDBFile(path));
    const QStringList found = QDir(home()).entryList({QStringLiteral("user.sqlite_*.backup")}, QDir::Files);
    // Exactly one match, so found.first() below is the backup just made.
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(QDir(home()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    // An existing backup is never written over.
    const QByteArray before = [&]() {
        // A failed open gives an empty array, which would not match the backup's contents in the
        // later comparison.
        QFile f(home() + QLatin1Char('/') + found.first());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QString error;
    EXPECT_FALSE(PXDatabase::copyDatabaseFile(path, home() + QLatin1Char('/') + found.first(), &error));
    EXPECT_FALSE(error.isEmpty());
    QFile again(home() + QLatin1Char('/') + found.first());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
    {
        // Opened as a database only after the byte comparison, so SQLite cannot have touched the
        // bytes compared. The 50 rows are W0 to W49, so the commits in the log were copied too.
        PXDatabase backup(home() + QLatin1Char('/') + found.first());
        ASSERT_TRUE(backup.open());
        EXPECT_EQ(scalar(&backup, QStringLiteral("select count(*) as v from t1_workspace")).toInt(), 50);
        EXPECT_EQ(scalar(&backup, QStringLiteral("select integrity_check as v from pragma_integrity_check")).toString(),
                  QStringLiteral("ok"));
    }
}

TEST_F(StoreTest, AFailingSchemaStepStopsThePreparationAndKeepsNothingOfIt)
{
    {
        // The old file is set up in its own scope before manager() is called, because the schema
        // preparation must find it already there.
        PXDatabase old(home() + QStringLiteral("/user.sqlite"));
        ASSERT_TRUE(old.open());
        // A view under the node table's name: the table is "there", but no
        // column can be added to it.
        ASSERT_TRUE(old.executeUpdate(QStringLiteral("CREATE VIEW t1_node AS SELECT 1 AS identifier")));
        // A table in the old layout with one row, which shows below whether the rows were moved.
        ASSERT_TRUE(old.executeUpdate(QStringLiteral("CREATE TABLE t_workspace (id integer, name text, identifier "
                                                     "text, rootFileIdentifier text, lastOpenFileID text, modifyTime text)")));
        ASSERT_TRUE(old.executeUpdate(QStringLiteral("INSERT INTO t_workspace (name, identifier) VALUES ('a', 'W')")));
    }
    PXSqliteModelManager *m = manager();
    PXDatabase *user = m->db();
    // A failed preparation still leaves a connection to work with.
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->isInTransaction());
    // The tables created before the failing step are gone again, and the old
    // rows were not moved onto the half-made schema.
    EXPECT_FALSE(user->tableExists(QStringLiteral("t_order")));
    EXPECT_FALSE(user->tableExists(QStringLiteral("t1_workspace")));
    EXPECT_EQ(count(user, QStringLiteral("t_workspace")), 1);
    // The recycle database is prepared all the same.
    EXPECT_TRUE(m->deleteDB()->tableExists(QStringLiteral("t1_deleteList")));
    EXPECT_TRUE(m->deleteDB()->columnExists(QStringLiteral("tables"), QStringLiteral("t1_node")));
}

namespace {

// Two edits per row give 40000 reports, far more than the 600 awaited before the kill, so the
// child is still busy when it is hit.
constexpr int kEditRows = 20000;

// The child: streams single-column edits, alternating the project and the
// recycle database, and reports each committed one on the pipe.
[[noreturn]] void streamEdits(int fd)
{
    // The shared manager was reset before the fork, so this opens the child's own connections. The
    // function leaves only through _exit, which skips destructors and the test framework's own
    // shutdown in the child.
    PXSqliteModelManager *m = PXSqliteModelManager::shareManager();
    PXDatabase *user = m->db();
    PXDatabase *del = m->deleteDB();
    for (int i = 0; i < kEditRows; ++i) {
        // The update's outcome is read from the connection's failure counter: any rise during the
        // call means the edit was not stored and must not be reported.
        const quint64 before = user->failedUpdateCount();
        PXSqliteModelManager::updateTable(QStringLiteral("t1_node"), QStringLiteral("nodeString"),
                                          QStringLiteral("edit %1").arg(i), QStringLiteral("N%1").arg(i));
        if (user->failedUpdateCount() != before)
            _exit(3);
        // Even numbers stand for the project database, odd ones for the recycle database: row 7
        // gives 14 and 15. The report is sent only after the edit has committed, so a number on
        // the pipe is a promise the parent can check.
        int report = 2 * i;
        // A write this small goes into the pipe whole, so the parent never reads half a number. A
        // full pipe blocks the child, which keeps it from running far ahead of the reader.
        if (::write(fd, &report, sizeof report) != sizeof report)
            _exit(4);
        if (!del->executeUpdate(QStringLiteral("update t1_deleteList set name = ? where identifier = ?"),
                                {QStringLiteral("edit %1").arg(i), QStringLiteral("D%1").arg(i)}))
            _exit(5);
        report = 2 * i + 1;
        if (::write(fd, &report, sizeof report) != sizeof report)
            _exit(4);
    }
    _exit(0);
}

} // namespace

TEST_F(StoreTest, AKilledWriterLosesNoReportedEditAndLeavesBothFilesSound)
{
    {
        PXSqliteModelManager *m = manager();
        // Seeds each row in a single transaction per database, so the child only has to update
        // existing rows.
        PXSqliteModelManager::dataSaveinTransaction([&]() {
            for (int i = 0; i < kEditRows; ++i)
                m->db()->executeUpdate(QStringLiteral("insert into t1_node (identifier, nodeString) values (?, 'new')"),
                                       {QStringLiteral("N%1").arg(i)});
        });
        PXSqliteModelManager::dataSaveinDeleteTransaction([&]() {
            for (int i = 0; i < kEditRows; ++i)
                m->deleteDB()->executeUpdate(
                    QStringLiteral("insert into t1_deleteList (identifier, name) values (?, 'new')"),
                    {QStringLiteral("D%1").arg(i)});
        });
    }
    // No connection may cross the fork: the child opens its own.
    PXSqliteModelManager::resetSharedManagerForTesting();

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        // Does not return, so the child never runs the parent's checks.
        streamEdits(fds[1]);
    }
    ::close(fds[1]);

    // The parent has closed its copy of the write end by now. Otherwise the read below would never
    // see the end of the pipe after the child dies.
    QList<int> reported;
    // Here wanted is the total length of the list, not the number still to read, and the timeout
    // applies to each wait. Reading also stops at the end of the pipe, where read() returns 0.
    auto readReports = [&](int wanted, int timeoutMs) {
        while (reported.size() < wanted) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return;
            int value = 0;
            const ssize_t n = ::read(fds[0], &value, sizeof value);
            if (n != sizeof value)
                return;
            reported.append(value);
        }
    };
    // Killed in the middle of the stream, while it writes.
    readReports(600, 60000);
    ::kill(child, SIGKILL);
    // Waiting comes before the second read, so that no new reports can arrive while the pipe is
    // emptied. A child that had already exited would show its exit code here instead of a signal.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Reports already on the pipe count as well.
    readReports(2 * kEditRows, 1000);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before the kill, status " << status;
    ASSERT_GE(reported.size(), 600);
    // Fewer reports than edits planned shows that the kill really cut the stream short.
    ASSERT_LT(reported.size(), 2 * kEditRows);

    // Opens the files again for the first time since the kill, so SQLite recovers the log here.
    PXSqliteModelManager *m = manager();
    for (PXDatabase *db : {m->db(), m->deleteDB()})
        EXPECT_EQ(scalar(db, QStringLiteral("select integrity_check as v from pragma_integrity_check")).toString(),
                  QStringLiteral("ok"));
    int missing = 0;
    for (const int report : reported) {
        // Undoes the child's numbering: 15 gives row 7 and, being odd, D7 in the recycle database.
        const int i = report / 2;
        const bool user = report % 2 == 0;
        const QVariant value = user
            ? scalar(m->db(), QStringLiteral("select nodeString as v from t1_node where identifier = ?"),
                     {QStringLiteral("N%1").arg(i)})
            : scalar(m->deleteDB(), QStringLiteral("select name as v from t1_deleteList where identifier = ?"),
                     {QStringLiteral("D%1").arg(i)});
        // Each row is edited once, so its text must match exactly. An edit that committed just
        // before the kill without being reported is allowed and not looked for.
        if (value.toString() != QStringLiteral("edit %1").arg(i))
            ++missing;
    }
    EXPECT_EQ(missing, 0);
    // The child only updates, so the number of rows must be the one seeded.
    EXPECT_EQ(count(m->db(), QStringLiteral("t1_node")), kEditRows);
}
