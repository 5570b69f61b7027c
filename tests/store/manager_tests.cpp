/*
 * Runs the store manager against real SQLite files in the fixture's home folder and checks both
 * what its calls return and what ends up in the tables. The manager is a shared instance with two
 * connections, db() for user.sqlite and deleteDB() for delete.sqlite. Tests that need an older or
 * different state on disk prepare it first and then ask for the manager, because its opening work
 * creates, moves and extends tables. resetSharedManagerForTesting() stands for a restart: the next
 * request opens the files again.
 */
#include "store_fixture.h"

#include "store/PXStoreSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

TEST_F(StoreTest, FirstStartCreatesBothFilesWithTheirTables)
{
    PXSqliteModelManager *m = manager();
    EXPECT_TRUE(m->allowNormalUpdata());
    EXPECT_FALSE(m->needUserGuide());
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/user.sqlite")));
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/delete.sqlite")));
    // Nothing was there to be moved, so a first start leaves no backup behind.
    EXPECT_TRUE(backups(home()).isEmpty());

    PXDatabase *user = m->db();
    PXDatabase *del = m->deleteDB();
    ASSERT_TRUE(user && del);
    // Each entry is a column's name and type, and the lists are compared in order, so a column
    // added in another position fails here too.
    EXPECT_EQ(tableInfo(user, QStringLiteral("t_order")),
              (QStringList{QStringLiteral("id integer"), QStringLiteral("spaceModels text"), QStringLiteral("name text")}));
    const QStringList workspace = {QStringLiteral("id integer"), QStringLiteral("name text"), QStringLiteral("identifier text"),
                                   QStringLiteral("rootFileIdentifier text"), QStringLiteral("lastOpenFileID text"),
                                   QStringLiteral("modifyTime text")};
    EXPECT_EQ(tableInfo(user, QStringLiteral("t1_workspace")), workspace);
    EXPECT_EQ(tableInfo(del, QStringLiteral("t1_workspace")), workspace);

    const QStringList file = {
        QStringLiteral("id integer"), QStringLiteral("name text"), QStringLiteral("identifier text"),
        QStringLiteral("rootNodeIdentifier text"), QStringLiteral("parentIdentifier text"),
        QStringLiteral("workSpaceIdentifier text"), QStringLiteral("childsIdentifiers text"), QStringLiteral("type integer"),
        QStringLiteral("isSourceMap bool"), QStringLiteral("lineType integer"), QStringLiteral("themeType integer"),
        QStringLiteral("layoutType integer"), QStringLiteral("expanded bool"), QStringLiteral("skinIndex integer"),
        QStringLiteral("modifyTime text"), QStringLiteral("isFreelayout bool"), QStringLiteral("backColor text")};
    EXPECT_EQ(tableInfo(user, QStringLiteral("t1_file")), file);
    EXPECT_EQ(tableInfo(del, QStringLiteral("t1_file")), file);

    QStringList nodeBase = {
        QStringLiteral("id integer"), QStringLiteral("identifier text"), QStringLiteral("nodeType integer"),
        QStringLiteral("hideSubNode bool"), QStringLiteral("nodeString text"), QStringLiteral("formulaString text"),
        QStringLiteral("mapIdentifier text"), QStringLiteral("parentIdentifier text"),
        QStringLiteral("subNodeIdentifiers text"), QStringLiteral("rightNodeIDs text"), QStringLiteral("leftNodeIDs text"),
        QStringLiteral("font data"), QStringLiteral("textColor data"), QStringLiteral("borderColor data"),
        QStringLiteral("contentColor data"), QStringLiteral("maskImage data"), QStringLiteral("contentMapIdentifier text"),
        QStringLiteral("imageSize text"), QStringLiteral("alignment integer"), QStringLiteral("currentContentWidth integer"),
        QStringLiteral("textColorText text"), QStringLiteral("borderColorText text"),
        QStringLiteral("contentColorText text"), QStringLiteral("fontText text"),
        QStringLiteral("customContentWidth text"), QStringLiteral("contentImageURL text")};
    EXPECT_EQ(tableInfo(user, QStringLiteral("t1_node")), nodeBase + kNodeExtension);
    // The recycle form keeps formulaString last of the base columns.
    nodeBase.removeAll(QStringLiteral("formulaString text"));
    // Taking the entry out and appending it again moves it behind contentImageURL, directly before
    // the extension columns, without a second copy of the long list.
    nodeBase.append(QStringLiteral("formulaString text"));
    EXPECT_EQ(tableInfo(del, QStringLiteral("t1_node")), nodeBase + kNodeExtension);

    EXPECT_EQ(tableInfo(del, QStringLiteral("t1_deleteList")),
              (QStringList{QStringLiteral("id integer"), QStringLiteral("identifier text"), QStringLiteral("name text"),
                           QStringLiteral("itemType integer"), QStringLiteral("sourceParentID text"),
                           QStringLiteral("sourceSpaceID text")}));
    // The order of the projects is kept in the user database alone.
    EXPECT_FALSE(del->tableExists(QStringLiteral("t_order")));
}

TEST_F(StoreTest, FailingMoveKeepsTheOldTableAndWritesNoSecondBackup)
{
    {
        // The inner block ends this connection's life before the manager opens the same file, so
        // the manager meets a finished table on disk.
        PXDatabase old(home() + QStringLiteral("/user.sqlite"));
        ASSERT_TRUE(old.open());
        // A t_node whose columns do not fit the move: the insert fails.
        ASSERT_TRUE(old.executeUpdate(QStringLiteral("CREATE TABLE t_node (identifier text)")));
    }
    manager();
    EXPECT_TRUE(db()->tableExists(QStringLiteral("t_node")));
    // The backup is taken although the move then fails, so the count is already 1 after the first
    // start.
    EXPECT_EQ(backups(home()).size(), 1);
    // Without the reset, manager() would hand back the same instance and the move would not be
    // tried again. The second start meets the same t_node and fails the same way, but the backup
    // already there is not joined by another.
    PXSqliteModelManager::resetSharedManagerForTesting();
    manager();
    EXPECT_TRUE(db()->tableExists(QStringLiteral("t_node")));
    EXPECT_EQ(backups(home()).size(), 1);
}

TEST_F(StoreTest, MissingColumnsAreAddedAtTheEndOfTheProjectTableOnly)
{
    // A node table with 12 of the later columns. It lacks formulaString, contentColorText and the
    // whole extension list, among others, which gives the manager something to add in both
    // databases.
    const QString olderNode = QStringLiteral(
        "CREATE TABLE t1_node (id integer DEFAULT 0, identifier text NOT NULL, nodeType integer, hideSubNode bool, "
        "nodeString text, mapIdentifier text, parentIdentifier text, subNodeIdentifiers text, font data, "
        "textColor data, borderColor data, maskImage data, PRIMARY KEY(identifier))");
    // Both files start from the same table, so any difference between them afterwards comes from
    // the manager's separate rules for each database.
    for (const char *file : {"/user.sqlite", "/delete.sqlite"}) {
        PXDatabase old(home() + QString::fromLatin1(file));
        ASSERT_TRUE(old.open());
        ASSERT_TRUE(old.executeUpdate(olderNode));
    }
    const QStringList user = tableInfo(db(), QStringLiteral("t1_node"));
    const QStringList del = tableInfo(manager()->deleteDB(), QStringLiteral("t1_node"));
    EXPECT_TRUE(user.contains(QStringLiteral("contentColorText text")));
    // The old columns take positions 0 to 11, with maskImage at 11, so position 12 holds the first
    // column that was added.
    EXPECT_EQ(user.at(12), QStringLiteral("contentMapIdentifier text")); // appended after maskImage
    EXPECT_EQ(user.last(), QStringLiteral("tables text"));
    // The recycle database gets only formulaString and the extension list.
    EXPECT_FALSE(del.contains(QStringLiteral("contentColorText text")));
    EXPECT_TRUE(del.contains(QStringLiteral("formulaString text")));
    EXPECT_TRUE(del.contains(QStringLiteral("tables text")));

    // A table that has every column stays as it is.
    const QStringList before = tableInfo(db(), QStringLiteral("t1_node"));
    // After the reset, db() opens the files anew and the column check runs a second time. Adding a
    // column twice or changing the order would make the list differ from the one taken before.
    PXSqliteModelManager::resetSharedManagerForTesting();
    EXPECT_EQ(tableInfo(db(), QStringLiteral("t1_node")), before);
}

TEST_F(StoreTest, ColumnTextsJsonTextsAndCopyTableRefusals)
{
    // Argument 0 gives the column names and the other values tried here, 1 and 7, give
    // placeholders. Both texts begin with a comma so that they can follow a list of base columns
    // directly.
    EXPECT_EQ(PXSqliteModelManager::getNodeAdd20201015(0),
              QStringLiteral(",link,borderType,lineType,frontLineCap,frontLinePos,endLineCap,endLinePos,lineThickness,"
                             "lineColor,relativeLocation,textAttributes,fgColors,bgColors,markLines,tables"));
    // The names above are 15, so there must be 15 placeholders; an insert built from both texts
    // fails if the two counts drift apart.
    EXPECT_EQ(PXSqliteModelManager::getNodeAdd20201015(1), QStringLiteral(",?").repeated(15));
    EXPECT_EQ(PXSqliteModelManager::getFileAdd20201015(0), QStringLiteral(",isFreelayout,backColor"));
    EXPECT_EQ(PXSqliteModelManager::getFileAdd20201015(7), QStringLiteral(",?,?"));

    // The readers return an optional: text that does not parse and text whose outermost value is
    // of the other kind both give no value, so callers must test it before use.
    const auto two = PXSqliteModelManager::jsonStringToArray(QStringLiteral("[1, 2]"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2);
    EXPECT_FALSE(PXSqliteModelManager::jsonStringToArray(QStringLiteral("{}")));
    EXPECT_FALSE(PXSqliteModelManager::jsonStringToArray(QStringLiteral("not json")));
    EXPECT_FALSE(PXSqliteModelManager::jsonStringToArray(QString()));
    EXPECT_TRUE(PXSqliteModelManager::jsonStringToDictionary(QStringLiteral("{\"a\": 1}")));
    EXPECT_FALSE(PXSqliteModelManager::jsonStringToDictionary(QStringLiteral("[1]")));
    EXPECT_FALSE(PXSqliteModelManager::jsonStringToDictionary(QStringLiteral("5")));
    // An image has no JSON form, and NaN is no JSON number. One such element makes the whole
    // result a null string instead of an array with a gap or a substitute in it.
    EXPECT_TRUE(PXSqliteModelManager::arrayToJSONString(QVariant(QVariantList{QImage(2, 2, QImage::Format_RGB32)})).isNull());
    EXPECT_TRUE(PXSqliteModelManager::arrayToJSONString(QVariant(QVariantList{qQNaN()})).isNull());
    const QString text = PXSqliteModelManager::arrayToJSONString(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(PXSqliteModelManager::jsonStringToArray(text)->size(), 2);

    PXDatabase *user = db();
    // Both calls are refused: a table copied onto itself, and the pair t_node and t1_node in a
    // store that was started new. The check after them makes sure that t1_node, named in both, was
    // not dropped on the way.
    EXPECT_FALSE(PXSqliteModelManager::copyTable(user, QStringLiteral("t1_node"), QStringLiteral("t1_node")));
    EXPECT_FALSE(PXSqliteModelManager::copyTable(user, QStringLiteral("t_node"), QStringLiteral("t1_node")));
    EXPECT_TRUE(user->tableExists(QStringLiteral("t1_node")));
    EXPECT_FALSE(PXSqliteModelManager::copyDBFile(home() + QStringLiteral("/nosuch.sqlite")));

    // Everything up to and including the last "-Plexora-" is cut before the new prefix goes on:
    // "1-Plexora-2-Plexora-ABC" becomes "ABC" and then "X-ABC". Prefixes therefore do not pile up
    // when an identifier is prefixed again.
    EXPECT_EQ(PXSqliteModelManager::addPrefix(QStringLiteral("X-"), QStringLiteral("1-Plexora-2-Plexora-ABC")),
              QStringLiteral("X-ABC"));
    // The list form does the same for each entry. "A" holds no marker and only gains the prefix,
    // while "q-Plexora-B" loses its old one first.
    EXPECT_EQ(PXSqliteModelManager::addPrefix(QStringLiteral("X-"), QStringList{QStringLiteral("A"), QStringLiteral("q-Plexora-B")}),
              (QStringList{QStringLiteral("X-A"), QStringLiteral("X-B")}));
    // A generated prefix must end with the marker, since that is what addPrefix looks for when it
    // later strips the prefix again.
    EXPECT_TRUE(PXSqliteModelManager::deletePrefix().endsWith(QStringLiteral("-Plexora-")));
    EXPECT_TRUE(QFileInfo(PXSqliteModelManager::jsonPathWithName(QStringLiteral("p"))).dir().exists());
    EXPECT_TRUE(QFileInfo::exists(PXSqliteModelManager::customPlistFolderPath()));
}

namespace {

// Trace callback that appends the text of each statement as it starts to run. For
// SQLITE_TRACE_STMT, SQLite passes the prepared statement as the third argument; ctx is the list
// handed over at registration. sqlite3_sql gives the text with its placeholders unfilled.
int traceCount(unsigned, void *ctx, void *p, void *)
{
    auto *log = static_cast<QStringList *>(ctx);
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(p));
    if (sql)
        log->append(QString::fromUtf8(sql));
    return 0;
}

} // namespace

TEST_F(StoreTest, NestedTransactionsShareOneBeginAndCommit)
{
    PXSqliteModelManager *m = manager();
    QStringList log;
    // SQLite keeps the bare pointer to log, which lives on this function's stack, while the
    // connection outlives the test body. Tracing must therefore be switched off before the
    // function returns.
    sqlite3_trace_v2(m->db()->handle(), SQLITE_TRACE_STMT, traceCount, &log);
    bool innerRan = false;
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        EXPECT_TRUE(m->db()->isInTransaction());
        PXSqliteModelManager::dataSaveinTransaction([&]() {
            innerRan = true;
            m->db()->executeUpdate(QStringLiteral("insert into t_order (spaceModels, name) values ('x', 'y')"));
        });
    });
    sqlite3_trace_v2(m->db()->handle(), 0, nullptr, nullptr);
    EXPECT_TRUE(innerRan);
    // This filter matches the word anywhere in a statement. One BEGIN and one COMMIT for two
    // nested calls show that the inner call did not open or end a transaction of its own.
    EXPECT_EQ(log.filter(QStringLiteral("BEGIN")).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("COMMIT")).size(), 1);
    // The inner block ran as a savepoint of the outer transaction.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^SAVEPOINT "))).size(), 1);
    // The anchor matters for the pair of patterns: "RELEASE SAVEPOINT x" also contains "SAVEPOINT
    // ", so without it the count of opened savepoints would come out as 2.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^RELEASE SAVEPOINT "))).size(), 1);
    EXPECT_FALSE(m->db()->isInTransaction());
    EXPECT_EQ(count(m->db(), QStringLiteral("t_order")), 1);

    // The recycle wrapper works the same way on its own connection.
    PXSqliteModelManager::dataSaveinDeleteTransaction([&]() {
        // The transaction is open on the recycle connection only. Work on the user database inside
        // such a block is not covered by it.
        EXPECT_TRUE(m->deleteDB()->isInTransaction());
        EXPECT_FALSE(m->db()->isInTransaction());
    });
}

TEST_F(StoreTest, StoreWideSwitchAndSingleColumnUpdates)
{
    PXSqliteModelManager *m = manager();
    PXDatabase *user = m->db();
    // Goes straight to the connection, not through updateTable, which changes rows of this table
    // but does not create them.
    ASSERT_TRUE(user->executeUpdate(QStringLiteral("insert into t1_workspace (name, identifier) values ('old', 'WS')")));
    const QString nameOf = QStringLiteral("select name as v from t1_workspace where identifier = 'WS'");

    // While the block runs the switch is off and updateTable drops changes to ordinary tables
    // without an error, so the name is still 'old' when it is read back.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        EXPECT_FALSE(m->allowNormalUpdata());
        PXSqliteModelManager::updateTable(QStringLiteral("t1_workspace"), QStringLiteral("name"), QStringLiteral("off"),
                                          QStringLiteral("WS"));
        EXPECT_EQ(scalar(user, nameOf).toString(), QStringLiteral("old"));
        // t_order ignores the switch: a missing order row is inserted, the
        // value landing in spaceModels whatever column was named.
        PXSqliteModelManager::updateTable(QStringLiteral("t_order"), QStringLiteral("name"), QStringLiteral("[\"A\"]"),
                                          QString());
        // A nested block turns the switch back on when it ends.
        PXSqliteModelManager::dataOperationWithoutDatabase([]() {});
        // The switch is a plain flag and does not count its blocks: the inner block's end sets it
        // to true although the outer one is still running. Writes after a nested block therefore
        // take effect, as the name 'on' shows.
        EXPECT_TRUE(m->allowNormalUpdata());
        PXSqliteModelManager::updateTable(QStringLiteral("t1_workspace"), QStringLiteral("name"), QStringLiteral("on"),
                                          QStringLiteral("WS"));
        EXPECT_EQ(scalar(user, nameOf).toString(), QStringLiteral("on"));
    });
    EXPECT_TRUE(m->allowNormalUpdata());
    // The row gets the fixed name 'spaceOrderName', and the list is in spaceModels although the
    // call named the column "name". That the row exists at all shows that the write went through
    // with the switch off.
    EXPECT_EQ(scalar(user, QStringLiteral("select spaceModels as v from t_order where name = 'spaceOrderName'")),
              QVariant(QStringLiteral("[\"A\"]")));
    // The order row exists now, so this call updates it; the count stays 1 and the value changes
    // from ["A"] to [].
    PXSqliteModelManager::updateTable(QStringLiteral("t_order"), QStringLiteral("spaceModels"), QStringLiteral("[]"), QString());
    EXPECT_EQ(count(user, QStringLiteral("t_order")), 1);
    EXPECT_EQ(scalar(user, QStringLiteral("select spaceModels as v from t_order")), QVariant(QStringLiteral("[]")));

    // Absent values write NULL; a missing row is not created; an identifier
    // holding quotes is a value, never part of the statement.
    PXSqliteModelManager::updateTable(QStringLiteral("t1_workspace"), QStringLiteral("lastOpenFileID"), QVariant(),
                                      QStringLiteral("WS"));
    EXPECT_FALSE(scalar(user, QStringLiteral("select lastOpenFileID as v from t1_workspace")).isValid());
    // Pasted into the statement, this identifier would give identifier = '' or '1'='1', which is
    // true for every row, and WS would be renamed to 'x'. Bound as a value it matches no row, so
    // nothing changes.
    PXSqliteModelManager::updateTable(QStringLiteral("t1_workspace"), QStringLiteral("name"), QStringLiteral("x"),
                                      QStringLiteral("' or '1'='1"));
    EXPECT_EQ(scalar(user, nameOf).toString(), QStringLiteral("on"));
    EXPECT_EQ(count(user, QStringLiteral("t1_workspace")), 1);

    PXSqliteModelManager::updateTable(QStringLiteral("t1_workspace"),
                                      QStringList{QStringLiteral("name"), QStringLiteral("modifyTime")},
                                      QVariantList{QStringLiteral("two"), QStringLiteral("t")}, QStringLiteral("WS"));
    EXPECT_EQ(scalar(user, nameOf).toString(), QStringLiteral("two"));
    // One column against two values: the lists must be of equal length, and a mismatch writes
    // nothing at all, not even the first pair. The name stays 'two'.
    PXSqliteModelManager::updateTable(QStringLiteral("t1_workspace"), QStringList{QStringLiteral("name")},
                                      QVariantList{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("WS"));
    EXPECT_EQ(scalar(user, nameOf).toString(), QStringLiteral("two"));
}


TEST_F(StoreTest, RecycleListReaderAndMainThreadWritesShareTheConnectionSafely)
{
    // The recycle list is read through its queue on a background thread
    // while this thread writes the same connection directly and in
    // transactions. A reader block must never see half a transaction (rows
    // come in pairs), and no statement may fail on the shared connection.
    PXSqliteModelManager *m = manager();
    // These are shared between the two threads without a lock, hence atomic. failed stops both
    // loops, and done tells the writer that the reader has finished.
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&]() {
        for (int i = 0; i < 3000 && !failed; ++i) {
            m->deleteQueue()->inDatabase([&](PXDatabase *d) {
                PXResultSetPtr rs = d->executeQuery(QStringLiteral("select count(*) as n from t1_deleteList"));
                // Each transaction adds two rows, so a complete state has an even count. An odd
                // one means the reader looked between the two inserts.
                if (!rs || !rs->next() || rs->intForColumn(QStringLiteral("n")) % 2 != 0)
                    failed = true;
                ++reads;
            });
        }
        done = true;
    });
    int round = 0;
    // The writer has no fixed number of rounds; it keeps the connection busy for as long as the
    // reader runs. After round n the table holds 2n rows.
    while (!done && !failed) {
        ++round;
        PXSqliteModelManager::dataSaveinDeleteTransaction([&]() {
            for (int k = 0; k < 2; ++k) {
                if (!m->deleteDB()->executeUpdate(
                        QStringLiteral("insert into t1_deleteList (identifier, name) values (?, ?)"),
                        {QStringLiteral("ID-%1-%2").arg(round).arg(k), QStringLiteral("n")}))
                    failed = true;
            }
        });
        // A direct write outside any transaction, to compete with the reader in the second way. It
        // changes an existing row, so the count stays even.
        if (!m->deleteDB()->executeUpdate(QStringLiteral("update t1_deleteList set itemType = ? where identifier = ?"),
                                          {round, QStringLiteral("ID-%1-0").arg(round)}))
            failed = true;
    }
    // The reader's lambda refers to locals of this function, so the thread must end before they
    // are checked and before they go out of scope.
    reader.join();
    EXPECT_FALSE(failed) << m->deleteDB()->lastErrorMessage().toStdString();
    // Reaching the full 3000 shows that the reader was not stopped early by a failure.
    EXPECT_EQ(reads.load(), 3000);
    EXPECT_GT(round, 0);
}

TEST_F(StoreTest, RowJsonTextsRoundTripThroughTheGeneralReader)
{
    // Texts that need care in JSON: quotes and backslashes, line breaks and tabs, a character
    // outside the 16-bit range that takes a surrogate pair, a bare control character, and a null
    // string, which compares equal to an empty one.
    const QStringList ids = {QStringLiteral("plain"), QStringLiteral("quote \" and \\ back"),
                             QStringLiteral("line\nbreak\ttab"), QString::fromUtf16(u"\u516c\u5f0f \U0001D465"),
                             QStringLiteral("ctl\x01"), QString()};
    const QString text = PXStore::jsonStringArrayText(ids);
    // The general JSON reader reads what the fast writer wrote, and back.
    const auto general = PXSqliteModelManager::jsonStringToArray(text);
    ASSERT_TRUE(general);
    QStringList viaGeneral;
    for (const QVariant &v : *general)
        viaGeneral << v.toString();
    EXPECT_EQ(viaGeneral, ids);
    QStringList viaFast;
    ASSERT_TRUE(PXStore::parseJsonStringArray(text, &viaFast));
    EXPECT_EQ(viaFast, ids);
    QStringList escaped;
    ASSERT_TRUE(PXStore::parseJsonStringArray(QStringLiteral(" [ \"\\u0041\\/\" ] "), &escaped));
    EXPECT_EQ(escaped, QStringList{QStringLiteral("A/")});
    // escaped still holds "A/" from the call before, so an empty list afterwards shows that a
    // successful parse replaces the old content.
    ASSERT_TRUE(PXStore::parseJsonStringArray(PXStore::jsonStringArrayText({}), &escaped));
    EXPECT_TRUE(escaped.isEmpty());

    // Anything but a plain array of texts is left to the general reader.
    for (const char *other : {"[\"a\",]", "[\"a\"", "[1]", "{}", "[\"a\"] x", "[\"bad \\q\"]", ""}) {
        // The inputs are a trailing comma, a missing bracket, a number, an object, text after the
        // end, an unknown escape and no text at all. Only the refusal is checked, not what out
        // holds after it.
        QStringList out;
        EXPECT_FALSE(PXStore::parseJsonStringArray(QString::fromLatin1(other), &out)) << other;
    }
    QList<double> numbers;
    // Takes whole, negative and exponent forms and a blank before a comma; 1e2 is read as 100.
    ASSERT_TRUE(PXStore::parseJsonNumberArray(QStringLiteral("[255, -0.5,1e2 ,0]"), &numbers));
    EXPECT_EQ(numbers, (QList<double>{255, -0.5, 100, 0}));
    EXPECT_FALSE(PXStore::parseJsonNumberArray(QStringLiteral("[1, \"2\"]"), &numbers));
    const double values[3] = {0.5, 255, 1e-7};
    EXPECT_EQ(PXSqliteModelManager::jsonStringToArray(PXStore::jsonNumberArrayText(values, 3)),
              (std::optional<QVariantList>(QVariantList{0.5, 255.0, 1e-7})));
}

TEST_F(StoreTest, NodesOfAMapAndMapsOfAProjectAreFoundByIndexInStoredOrder)
{
    PXDatabase *user = manager()->db();
    ASSERT_TRUE(user);
    // Asks SQLite how it would run the query and joins the detail column of the answer. The bound
    // "x" only fills the one placeholder; the plan is read, the query itself does not run.
    const auto plan = [user](const QString &sql) {
        QStringList details;
        PXResultSetPtr rs = user->executeQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {QStringLiteral("x")});
        while (rs && rs->next())
            details << rs->stringForColumn(QStringLiteral("detail"));
        return details.join(QLatin1Char(';'));
    };
    EXPECT_TRUE(plan(QStringLiteral("select * from t1_node where mapIdentifier = ?"))
                    .contains(QStringLiteral("INDEX t1_node_mapIdentifier")));
    EXPECT_TRUE(plan(QStringLiteral("select * from t1_file where workSpaceIdentifier = ?"))
                    .contains(QStringLiteral("INDEX t1_file_workSpaceIdentifier")));

    // Two maps' rows interleaved, identifiers in no sorted order: each map's
    // rows still come in the order they were stored.
    const QStringList stored{QStringLiteral("n9"), QStringLiteral("m5"), QStringLiteral("n1"), QStringLiteral("m2"),
                             QStringLiteral("n5"), QStringLiteral("m8"), QStringLiteral("n3")};
    // The first letter decides the map: the four n rows go to map-N and the three m rows to map-M,
    // stored in turns.
    for (const QString &id : stored)
        ASSERT_TRUE(user->executeUpdate(
            QStringLiteral("insert into t1_node (identifier, nodeType, mapIdentifier) values (?, 1, ?)"),
            {id, id.startsWith(u'n') ? QStringLiteral("map-N") : QStringLiteral("map-M")}));
    // The query has no ORDER BY on purpose. SQLite keeps equal keys of an index in rowid order,
    // which here is the order of insertion. Sorted by identifier, map-N would come as n1, n3, n5,
    // n9 and not as n9, n1, n5, n3.
    const auto rowsOf = [user](const QString &map) {
        QStringList ids;
        PXResultSetPtr rs =
            user->executeQuery(QStringLiteral("select * from t1_node where mapIdentifier = ?"), {map});
        while (rs && rs->next())
            ids << rs->stringForColumn(QStringLiteral("identifier"));
        return ids;
    };
    EXPECT_EQ(rowsOf(QStringLiteral("map-N")),
              (QStringList{QStringLiteral("n9"), QStringLiteral("n1"), QStringLiteral("n5"), QStringLiteral("n3")}));
    EXPECT_EQ(rowsOf(QStringLiteral("map-M")),
              (QStringList{QStringLiteral("m5"), QStringLiteral("m2"), QStringLiteral("m8")}));
}

// The store holds every map of the user: a new data folder is readable by
// its owner alone, and so are the databases in it, whatever the umask.
TEST_F(StoreTest, ANewDataFolderIsTheOwnersAloneAndSoAreItsDatabases)
{
    const QString fresh = home() + QStringLiteral("/fresh/Plexora");
    // The folder does not exist yet. The variable must be set before the manager is built again,
    // so that the new instance creates its files there.
    qputenv("PLEXORA_HOME", fresh.toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    // With this umask, default creation would give 0755 for a folder and 0644 for a file. The 0700
    // and 0600 found below must therefore come from the store itself.
    const mode_t previous = ::umask(022);
    PXSqliteModelManager *m = PXSqliteModelManager::shareManager();
    ASSERT_TRUE(m && m->db() && m->deleteDB());
    ::umask(previous);
    // Returns the permission bits, or -1 when the path cannot be read, so a missing file fails the
    // comparison too.
    auto mode = [](const QString &path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(fresh), 0700);
    for (const char *name : {"user.sqlite", "delete.sqlite"})
        EXPECT_EQ(mode(fresh + QLatin1Char('/') + QLatin1String(name)), 0600) << name;
    // A database an earlier version left open to others is closed to them.
    PXSqliteModelManager::resetSharedManagerForTesting();
    // Opens the file to others while no manager holds it; the next start has to bring an existing
    // file back to 0600, not only set the mode of new ones.
    ASSERT_EQ(::chmod(QFile::encodeName(fresh + QStringLiteral("/user.sqlite")).constData(), 0644), 0);
    ASSERT_TRUE(PXSqliteModelManager::shareManager()->db());
    EXPECT_EQ(mode(fresh + QStringLiteral("/user.sqlite")), 0600);
    // The instance on the fresh folder goes first, and the variable then points to home() again
    // for whatever asks for the manager next.
    PXSqliteModelManager::resetSharedManagerForTesting();
    qputenv("PLEXORA_HOME", home().toUtf8());
}
