/*
 * Checks how the store moves an old-layout database to the t1_ tables, and how font texts are read
 * and written. The migration test writes user.sqlite by hand, lets the store start on it, then
 * starts the store a second time to show that the move is not repeated. The font test feeds texts
 * to the reader, then reads back a written text with both JSON parsers.
 */
#include "store_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXStoreSupport.h"

#include <QFile>
#include <QFileInfo>

// The store's migration and row texts, checked with the records' own column
// lists and font texts.

TEST_F(StoreTest, OldLayoutMovesOnceWithOneBackup)
{
    {
        // The old file has to be complete and closed before db() is first called, because the move
        // is done by the time db() returns; the inner scope sees to that.
        PXDatabase old(home() + QStringLiteral("/user.sqlite"));
        ASSERT_TRUE(old.open());
        ASSERT_TRUE(old.executeUpdate(QStringLiteral(
            "CREATE TABLE t_workspace (id integer DEFAULT 0, name text NOT NULL, identifier text NOT NULL, "
            "rootFileIdentifier text, lastOpenFileID text, modifyTime text, PRIMARY KEY(identifier))")));
        // Splitting on commas and joining with " text," gives every column a type: "a,b" becomes
        // "a text,b", and the format adds the last " text".
        ASSERT_TRUE(old.executeUpdate(QStringLiteral(
            "CREATE TABLE t_file (%1 text)").arg(PXMapBaseModel::columnSqlString().split(',').join(QStringLiteral(" text,")))));
        ASSERT_TRUE(old.executeUpdate(QStringLiteral(
            "CREATE TABLE t_node (%1 text)").arg(PXNodeBaseModel::columnSqlString().split(',').join(QStringLiteral(" text,")))));
        ASSERT_TRUE(old.executeUpdate(QStringLiteral("insert into t_workspace (name, identifier) values ('P', 'WS-1')")));
        ASSERT_TRUE(old.executeUpdate(QStringLiteral(
            "insert into t_file (identifier, name, workSpaceIdentifier, type) values ('F-1', 'Map', 'WS-1', 1)")));
        ASSERT_TRUE(old.executeUpdate(QStringLiteral(
            "insert into t_node (identifier, nodeString, mapIdentifier, nodeType) values ('N-1', 'hello', 'F-1', 0)")));
        ASSERT_TRUE(old.executeUpdate(QStringLiteral(
            "insert into t_node (identifier, nodeString, mapIdentifier, nodeType) values ('N-2', 'child', 'F-1', 2)")));
    }
    PXDatabase *user = db();
    EXPECT_EQ(count(user, QStringLiteral("t1_workspace")), 1);
    EXPECT_EQ(count(user, QStringLiteral("t1_file")), 1);
    EXPECT_EQ(count(user, QStringLiteral("t1_node")), 2);
    // Looking up a value by identifier shows that the columns were matched, which the row counts
    // alone would not.
    EXPECT_EQ(scalar(user, QStringLiteral("select nodeString as v from t1_node where identifier = ?"), {QStringLiteral("N-2")}),
              QVariant(QStringLiteral("child")));
    for (const char *old : {"t_workspace", "t_file", "t_node"})
        EXPECT_FALSE(user->tableExists(QString::fromLatin1(old))) << old;
    const QStringList first = backups(home());
    // One backup covers the whole move, not one for each of the three tables.
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first.first().startsWith(QStringLiteral("user.sqlite_")));

    // The backup holds the old tables as they were.
    {
        PXDatabase copy(home() + QLatin1Char('/') + first.first());
        ASSERT_TRUE(copy.open());
        EXPECT_TRUE(copy.tableExists(QStringLiteral("t_node")));
        EXPECT_EQ(count(&copy, QStringLiteral("t_node")), 2);
    }

    // The next start has nothing to move and writes no backup.
    PXSqliteModelManager::resetSharedManagerForTesting();
    manager();
    // The list of names is compared, not just its size, so a backup replaced by a newer one would
    // fail too.
    EXPECT_EQ(backups(home()), first);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 2);
}

TEST_F(StoreTest, FontTextsReadByTheFastAndTheGeneralReader)
{
    // Written text, hand-made objects and forms only the general reader takes.
    struct Case {
        const char *text;
        const char *name; // none when no font
        // Compared only when a font is expected; 0 is also the result for a text that names a font
        // but gives no size.
        double size;
    } cases[] = {
        {"{\"name\": \"Serif Two\", \"size\": 12.5}", "Serif Two", 12.5},
        {"{ \"size\" : 9 , \"name\" : \"Serif Two\" , \"extra\" : \"x\" }", "Serif Two", 9},
        {"{\"name\": \"Serif Two\", \"size\": 10, \"flags\": [1]}", "Serif Two", 10},
        {"{\"name\": \"Serif Two\"}", "Serif Two", 0},
        {"{\"name\": \"Nobody\", \"name\": \"Serif Two\", \"size\": \"7\"}", "Serif Two", 7},
        {"{\"name\": \"Nobody\", \"size\": 10}", nullptr, 0},
        {"{\"size\": 10}", nullptr, 0},
        {"{\"name\": \"Serif Two\",}", nullptr, 0},
        {"[\"Serif Two\", 10]", nullptr, 0},
    };
    // For a repeated key the last value counts, and a size in quotes is still read as a number:
    // Nobody, then Serif Two, with "7" gives Serif Two at 7. A trailing comma, an array or a
    // missing name gives no font.
    for (const Case &c : cases) {
        const auto font = PXNodeBaseModel::fontFromJsonString(QString::fromLatin1(c.text));
        EXPECT_EQ(font.has_value(), c.name != nullptr) << c.text;
        // Both are tested so that a mismatch already reported above does not go on to read an
        // empty font or a null name.
        if (font && c.name) {
            EXPECT_EQ(font->name, QString::fromLatin1(c.name)) << c.text;
            EXPECT_EQ(font->pointSize, c.size) << c.text;
        }
    }
    // The quotes in the name must be escaped when written, or the text would end early and fail to
    // parse.
    const FontRef odd{QStringLiteral("Serif \"Two\""), 11};
    QString name;
    double size = 0;
    // Strings go to the first callback and numbers to the second, so the size must be written as a
    // bare number: in quotes it would leave size at 0.
    ASSERT_TRUE(PXStore::parseJsonFlatObject(
        PXNodeBaseModel::jsonStringFromFont(odd), [&](const QString &, const QString &v) { name = v; },
        [&](const QString &, double v) { size = v; }));
    EXPECT_EQ(name, odd.name);
    EXPECT_EQ(size, 11.0);
    EXPECT_TRUE(PXSqliteModelManager::jsonStringToDictionary(PXNodeBaseModel::jsonStringFromFont(odd)));
}
