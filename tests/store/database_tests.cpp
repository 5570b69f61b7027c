/*
 * Exercises a SQLite wrapper through GoogleTest, first on a bare connection and then through a
 * queue that hands its connection to blocks. The connection tests write rows and read them back by
 * column name, checking how null and empty values survive, how failures are reported and how
 * nested queries behave. The queue tests check commit, rollback and re-entry, then set a reader
 * thread against direct writes on the same connection. Each test builds its own database in a
 * temporary directory, so no state passes between them.
 */
#include "store/PXDatabase.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

// Declare it before the database or queue that uses it: locals are destroyed in reverse order, so
// the connection object goes first and QTemporaryDir then removes the directory with the database
// file in it.
struct TempDb {
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/t.sqlite"); }
};

} // namespace

TEST(PXDatabase, BindsAbsentAsNullAndReadsColumnsByName)
{
    TempDb tmp;
    PXDatabase db(tmp.path());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.open()); // open again is fine
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a text, b integer, c data, d real)")));
    // The columns are named in reverse of the table's order, so binding by position and reading by
    // name must both be right for the checks below to pass.
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t (d, c, b, a) values (?,?,?,?)"),
                                 {2.5, QByteArray("xy"), qint64(7), QStringLiteral("")}));
    // A null QString, an invalid QVariant and a null QByteArray are three ways to say "absent";
    // each must arrive as SQL NULL, unlike the empty string in the first row.
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t (a, b, c, d) values (?,?,?,?)"),
                                 {QString(), QVariant(), QByteArray(), QVariant()}));

    PXResultSetPtr rs = db.executeQuery(QStringLiteral("select * from t order by rowid"));
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    // Names, not positions; case does not matter.
    EXPECT_EQ(rs->intForColumn(QStringLiteral("B")), 7);
    EXPECT_EQ(rs->dataForColumn(QStringLiteral("c")), QByteArray("xy"));
    EXPECT_DOUBLE_EQ(rs->doubleForColumn(QStringLiteral("d")), 2.5);
    // Empty text has to come back empty but not null, otherwise callers could not tell it from a
    // missing value.
    EXPECT_FALSE(rs->columnIsNull(QStringLiteral("a")));
    EXPECT_TRUE(rs->stringForColumn(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(rs->stringForColumn(QStringLiteral("a")).isNull());
    EXPECT_TRUE(rs->boolForColumn(QStringLiteral("b")));

    ASSERT_TRUE(rs->next());
    EXPECT_TRUE(rs->columnIsNull(QStringLiteral("a")));
    EXPECT_TRUE(rs->stringForColumn(QStringLiteral("a")).isNull());
    // NULL reads as the type's zero value here, so columnIsNull is what separates it from a stored
    // 0.
    EXPECT_EQ(rs->intForColumn(QStringLiteral("b")), 0);
    EXPECT_FALSE(rs->boolForColumn(QStringLiteral("b")));
    EXPECT_TRUE(rs->dataForColumn(QStringLiteral("c")).isNull());
    EXPECT_FALSE(rs->objectForColumn(QStringLiteral("d")).isValid());
    // An unknown column name gives the same invalid QVariant as a NULL column, not an error.
    EXPECT_FALSE(rs->objectForColumn(QStringLiteral("nosuch")).isValid());
    EXPECT_FALSE(rs->next());
}

TEST(PXDatabase, TextsOfEveryWidthAreStoredAsTheyWereGiven)
{
    // One statement mixes texts written as UTF-8 by the connection with
    // texts that SQLite converts itself (those holding surrogates) and
    // values that are no text, so each is bound at its own place.
    TempDb tmp;
    PXDatabase db(tmp.path());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a text, b text, c integer, d text, e text, f text)")));
    // The last text of the first row sits on the edges of UTF-8 lengths: U+007F is the last
    // one-byte code point, U+0080 and U+07FF bound the two-byte range, U+0800 and U+FFFF the
    // three-byte range. The surrogate pairs elsewhere take four bytes.
    const QList<QVariantList> rows = {
        {QStringLiteral("plain"), QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87"), qint64(3),
         QString::fromUtf8("x \xf0\x9d\x94\xb8 y"), QStringLiteral(""), QStringLiteral("\x7f\u0080\u07ff\u0800\uffff")},
        {QStringLiteral("before a surrogate pair"), QString::fromUtf8("\xf0\x9f\x98\x80"), QVariant(),
         QStringLiteral("d"), QString(), QStringLiteral("a long text ").repeated(200)},
    };
    for (const QVariantList &row : rows)
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (?,?,?,?,?,?)"), row));
    PXResultSetPtr rs = db.executeQuery(QStringLiteral("select * from t order by rowid"));
    ASSERT_TRUE(rs);
    for (const QVariantList &row : rows) {
        ASSERT_TRUE(rs->next());
        for (const char *column : {"a", "b", "d", "e", "f"}) {
            // The column letter gives the index into the row, so "d" is 3. Column c is left out of
            // the loop because it holds the integer or NULL.
            const QString given = row.at(column[0] - 'a').toString();
            EXPECT_EQ(rs->stringForColumn(QLatin1String(column)), given) << column;
            EXPECT_EQ(rs->columnIsNull(QLatin1String(column)), given.isNull()) << column;
        }
    }
    // Stored as the database's UTF-8: the bytes of the text, counted by SQLite.
    rs = db.executeQuery(QStringLiteral("select length(cast(b as blob)) as n from t order by rowid"));
    ASSERT_TRUE(rs && rs->next());
    // The first row's b has 6 characters but 12 bytes: two of 2 bytes, two of 1 and two of 3. A
    // count of characters or of UTF-16 bytes would not match.
    EXPECT_EQ(rs->intForColumn(QStringLiteral("n")), rows[0][1].toString().toUtf8().size());
}

TEST(PXDatabase, ErrorsTablesAndColumns)
{
    TempDb tmp;
    PXDatabase db(tmp.path());
    ASSERT_TRUE(db.open());
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("insert into missing values (1)")));
    EXPECT_TRUE(db.lastErrorMessage().contains(QStringLiteral("missing")));
    // A query that cannot be prepared yields a null result set, so callers must test the pointer
    // before calling next().
    EXPECT_EQ(db.executeQuery(QStringLiteral("select * from missing")), nullptr);
    // A wrong number of arguments is refused, not bound partly.
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table T1_x (Identifier text)")));
    // The table exists in SQLite's case-insensitive view, so the argument count is the sole reason
    // to fail. SQLite itself treats an unbound parameter as NULL and would let the insert through.
    EXPECT_FALSE(db.executeUpdate(QStringLiteral("insert into t1_x values (?)"), {}));

    EXPECT_TRUE(db.tableExists(QStringLiteral("t1_x")));
    EXPECT_TRUE(db.tableExists(QStringLiteral("T1_X")));
    // A mere prefix of an existing table name must not match.
    EXPECT_FALSE(db.tableExists(QStringLiteral("t1")));
    EXPECT_TRUE(db.columnExists(QStringLiteral("identifier"), QStringLiteral("t1_x")));
    EXPECT_FALSE(db.columnExists(QStringLiteral("name"), QStringLiteral("t1_x")));
    EXPECT_FALSE(db.columnExists(QStringLiteral("identifier"), QStringLiteral("nosuch")));
}

TEST(PXDatabase, SameStatementNestedWhileARowIsOpen)
{
    // The cached statement is in use by the outer result set; the inner
    // query of the same text must get a statement of its own.
    TempDb tmp;
    PXDatabase db(tmp.path());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a integer)")));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values (?)"), {i}));
    const QString sql = QStringLiteral("select a from t where a >= ? order by a");
    PXResultSetPtr outer = db.executeQuery(sql, {0});
    int pairs = 0;
    while (outer->next()) {
        PXResultSetPtr inner = db.executeQuery(sql, {outer->intForColumn(QStringLiteral("a"))});
        while (inner->next())
            ++pairs;
    }
    // The outer rows 0, 1 and 2 match 3, 2 and 1 inner rows. Sharing one statement would rebind
    // and restart the outer query, changing this sum.
    EXPECT_EQ(pairs, 3 + 2 + 1);
}

TEST(PXDatabaseQueue, TransactionsCommitOrRollBackAndNestedRequestsRunInPlace)
{
    TempDb tmp;
    PXDatabaseQueue queue(tmp.path());
    queue.inDatabase([](PXDatabase *db) { db->executeUpdate(QStringLiteral("create table t (a integer)")); });
    // Leaving the rollback flag untouched means commit.
    queue.inTransaction([](PXDatabase *db, bool *) {
        EXPECT_TRUE(db->isInTransaction());
        db->executeUpdate(QStringLiteral("insert into t values (1)"));
    });
    queue.inTransaction([](PXDatabase *db, bool *rollback) {
        db->executeUpdate(QStringLiteral("insert into t values (2)"));
        *rollback = true;
    });
    bool ranInner = false;
    queue.inDatabase([&](PXDatabase *db) {
        EXPECT_FALSE(db->isInTransaction());
        EXPECT_TRUE(queue.isInsideBlock());
        // A request of the same queue from inside a block would wait for
        // itself; it runs in place instead.
        queue.inTransaction([&](PXDatabase *inner, bool *) {
            // Recorded so that a nested block that was silently skipped fails the test after the
            // outer block returns.
            ranInner = true;
            EXPECT_EQ(inner, db);
        });
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select count(*) as n, sum(a) as s from t"));
        // ASSERT inside a lambda returns from the lambda alone; the checks after the block still
        // run.
        ASSERT_TRUE(rs && rs->next());
        // Only the committed 1 remains. Had the second transaction been kept, the count would be 2
        // and the sum 3.
        EXPECT_EQ(rs->intForColumn(QStringLiteral("n")), 1);
        EXPECT_EQ(rs->intForColumn(QStringLiteral("s")), 1);
    });
    EXPECT_TRUE(ranInner);
    EXPECT_FALSE(queue.isInsideBlock());
}

TEST(PXDatabaseQueue, BackgroundBlocksAndDirectStatementsNeverInterleave)
{
    // A background thread reads through the queue (inside transactions)
    // while this thread writes directly on the same connection.
    TempDb tmp;
    PXDatabaseQueue queue(tmp.path());
    PXDatabase *db = queue.database();
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("create table t (a integer)")));

    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::thread reader([&]() {
        // Either thread can set failed, which also ends this loop early; done is set afterwards in
        // both cases, so the writer's loop ends too.
        for (int i = 0; i < 2000 && !failed; ++i) {
            queue.inTransaction([&](PXDatabase *d, bool *) {
                PXResultSetPtr first = d->executeQuery(QStringLiteral("select count(*) as n from t"));
                if (!first || !first->next()) {
                    failed = true;
                    return;
                }
                const int n = first->intForColumn(QStringLiteral("n"));
                first->close();
                // Nothing may be written between two reads of one block.
                PXResultSetPtr second = d->executeQuery(QStringLiteral("select count(*) as n from t"));
                // Both threads use one connection, and SQLite shows a connection its own
                // uncommitted changes, so the transaction alone would not hide a write. Equal
                // counts therefore depend on the writer being kept out for the whole block.
                if (!second || !second->next() || second->intForColumn(QStringLiteral("n")) != n)
                    failed = true;
            });
        }
        done = true;
    });
    int writes = 0;
    while (!done) {
        if (!db->executeUpdate(QStringLiteral("insert into t values (?)"), {writes++})) {
            failed = true;
            // Leave by break, not by return or a fatal assertion: destroying a std::thread that
            // has not been joined terminates the program.
            break;
        }
        // A direct statement never finds itself inside the reader's block.
        if (db->isInTransaction() && !queue.isInsideBlock()) {
            failed = true;
            break;
        }
    }
    reader.join();
    EXPECT_FALSE(failed) << db->lastErrorMessage().toStdString();
    // Guards against a pass in which no write was even attempted.
    EXPECT_GT(writes, 0);
}
