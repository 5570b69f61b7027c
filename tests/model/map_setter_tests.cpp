/*
 * Checks when changes to a stored map reach its row in t1_file and when they move its modify time.
 * The tests save records with a fixed old time, call setters or tree operations, then compare the
 * object's field with the column read straight from the database. Two kinds of switch steer the
 * results: a per-record one that starts off, and a store-wide one that holds writes back while a
 * callback runs. Project identifiers and node edits are followed through the tree, and a batch
 * scope delays the time stamps until it closes.
 */
#include "map_fixture.h"

#include <functional>

namespace {
// A fixed time in the past that a new stamp will not equal, so "differs from kStamp" means "was
// stamped" and "equals kStamp" means "was left alone".
const QString kStamp = QStringLiteral("2000-01-01 00:00:00.000");
}

// Each write-through setter writes its column (and stamps the modify time)
// only when the value changed and the record's switch is on.
TEST_F(MapStoreTest, WriteThroughSettersTable)
{
    // One setter under test: the column it writes, the call itself, the value the column should
    // then hold, and whether the write also moves the modify time.
    struct Case
    {
        const char *column;
        // The call runs twice on one object and once on a freshly loaded one, so it must set the
        // same value every time and capture nothing.
        std::function<void(PXMapSqliteModel &)> set;
        QVariant stored;
        bool stamps;
    };
    // Each value must differ from what the saved row starts with, or the "not written yet" checks
    // would fail at once. For example, type goes from the record's 1 to 0, and the root node from
    // R1 to R2. The expanded flag is compared as the number 1 because that is how the column holds
    // it.
    const QList<Case> cases = {
        {"name", [](PXMapSqliteModel &m) { m.setName(QStringLiteral("New")); }, QStringLiteral("New"), true},
        {"type", [](PXMapSqliteModel &m) { m.setType(0); }, 0, true},
        {"themeType", [](PXMapSqliteModel &m) { m.setThemeType(3); }, 3, true},
        {"lineType", [](PXMapSqliteModel &m) { m.setLineType(2); }, 2, true},
        {"layoutType", [](PXMapSqliteModel &m) { m.setLayoutType(2); }, 2, true},
        {"expanded", [](PXMapSqliteModel &m) { m.setExpanded(true); }, 1, false},
        {"skinIndex", [](PXMapSqliteModel &m) { m.setSkinIndex(-4); }, -4, true},
        {"parentIdentifier", [](PXMapSqliteModel &m) { m.setParentIdentifier(QStringLiteral("P")); }, QStringLiteral("P"), true},
        {"childsIdentifiers", [](PXMapSqliteModel &m) { m.setChildsIdentifiers(QStringList{QStringLiteral("c")}); },
         PXNodeBaseModel::identifierListText(QStringList{QStringLiteral("c")}), true},
        {"rootNodeIdentifier", [](PXMapSqliteModel &m) { m.setRootNodeIdentifier(QStringLiteral("R2")); },
         QStringLiteral("R2"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        auto m = record(QStringLiteral("M"), QStringLiteral("Old"), 1);
        // The qualified name picks the base class setter. It gives the row a known R1, so R2 in
        // the table is a real change.
        m->PXMapBaseModel::setRootNodeIdentifier(QStringLiteral("R1"));
        m->setModifyTime(kStamp);
        m->save(0);

        // Switch off: the field changes, the row and the time do not.
        c.set(*m);
        // The object now holds the new value while the row keeps the old one. The next step relies
        // on this gap.
        EXPECT_NE(column(db(), QStringLiteral("t1_file"), QLatin1String(c.column), QStringLiteral("M")), c.stored);
        EXPECT_EQ(m->modifyTime(), kStamp);

        // Switch on: same value again writes nothing.
        m->setShouldUpdateData(true);
        // The field already got this value while the switch was off. The setter compares with the
        // field and not with the row, so it sees no change and the row stays behind.
        c.set(*m);
        EXPECT_NE(column(db(), QStringLiteral("t1_file"), QLatin1String(c.column), QStringLiteral("M")), c.stored);

        // A new value writes the column and stamps the time (not for expanded).
        auto fresh = PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("M"));
        // The copy read from the row holds the old values again, so the same call is now a real
        // change. A model read from the database starts with its switch off, hence this line.
        fresh->setShouldUpdateData(true);
        c.set(*fresh);
        EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QLatin1String(c.column), QStringLiteral("M")), c.stored);
        const QString time = column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("M")).toString();
        // Comparing two booleans covers both outcomes in one check: a stamping setter must move
        // the time, and expanded must leave it at kStamp. The row is checked here, the object's
        // field on the next line.
        EXPECT_EQ(time != kStamp, c.stamps) << time.toStdString();
        EXPECT_EQ(fresh->modifyTime() != kStamp, c.stamps);
        // Every pass saves its record as M, so the table is emptied before the next one.
        db()->executeUpdate(QStringLiteral("delete from t1_file"));
    }
}

// A null string or a missing list is written even when the field is already absent. An equality
// test alone would skip such a call, and the old text would stay in the row.
TEST_F(MapStoreTest, AbsentValuesAlwaysCountAsChanged)
{
    auto m = record(QStringLiteral("M"), QStringLiteral("Map"), 1);
    m->PXMapBaseModel::setRootNodeIdentifier(QString());
    m->setModifyTime(kStamp);
    m->save(0);
    // Plain SQL changes the row behind the model's back, so the object still has no values while
    // the columns hold X and Y. Only a real write can turn them back to NULL.
    db()->executeUpdate(QStringLiteral("update t1_file set rootNodeIdentifier = 'X', childsIdentifiers = 'Y'"));
    m->setShouldUpdateData(true);
    m->setRootNodeIdentifier(QString());
    EXPECT_TRUE(column(db(), QStringLiteral("t1_file"), QStringLiteral("rootNodeIdentifier"), QStringLiteral("M")).isNull());
    m->setChildsIdentifiers(std::nullopt);
    EXPECT_TRUE(column(db(), QStringLiteral("t1_file"), QStringLiteral("childsIdentifiers"), QStringLiteral("M")).isNull());
    EXPECT_NE(m->modifyTime(), kStamp);

    // The stamp of a map reaches the row even with the map's own switch off;
    // the store-wide switch alone holds it back.
    m->setShouldUpdateData(false);
    // Puts the known time back into the row, so the next check can tell whether a later stamp got
    // through.
    m->changeModifyTimeTo(kStamp);
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("M")).toString(), kStamp);
    // Inside this callback the refresh still moves the object's own time, but the row keeps
    // kStamp. Object and row differ afterwards.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { m->refreshModifyTimeAndSave(true); });
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("M")).toString(), kStamp);
    EXPECT_NE(m->modifyTime(), kStamp);
}

// Follows the project from a folder F through S down to the map M, first as an identifier and then
// as a project object.
TEST_F(MapStoreTest, ProjectIdentifierPassesDownOnlyWithWriteThrough)
{
    auto folder = record(QStringLiteral("F"), QStringLiteral("f"), 0);
    auto sub = record(QStringLiteral("S"), QStringLiteral("s"), 0);
    auto map = record(QStringLiteral("M"), QStringLiteral("m"), 1);
    contain(folder, {sub});
    contain(sub, {map});
    PXSqliteModelManager::dataSaveinTransaction([&]() { folder->saveDataToLocal(0); });

    // With the switch off the new identifier stays in the folder's field: the child still has WS,
    // and so does the folder's own row.
    folder->setWorkSpaceIdentifier(QStringLiteral("W2"));
    EXPECT_EQ(sub->workSpaceIdentifier(), QStringLiteral("WS"));
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("workSpaceIdentifier"), QStringLiteral("F")).toString(),
              QStringLiteral("WS"));

    // Unchanged at the top, the children still get it and their switch on.
    folder->setShouldUpdateData(true);
    // The folder already holds W2 from the call above, so this shows that passing the identifier
    // down does not depend on a change at the top.
    folder->setWorkSpaceIdentifier(QStringLiteral("W2"));
    for (const QString &id : {QStringLiteral("S"), QStringLiteral("M")})
        EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("workSpaceIdentifier"), id).toString(),
                  QStringLiteral("W2"));
    EXPECT_TRUE(map->shouldUpdateData());

    // The project object reaches every descendant, also through a list that
    // leads back to an ancestor.
    contain(map, {folder});
    auto project = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("W2"));
    // The lists now form the ring F, S, M, F. The walk has to stop when it meets a model again, or
    // this call would not return.
    folder->setWorkSpaceModel(project);
    EXPECT_EQ(map->workSpaceModel(), project);
    auto other = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("W3"));
    // Starting in the middle of the ring must work too. This call also writes the new identifier
    // to M's row, whose switch was turned on when W2 was passed down.
    sub->changeWorkSpace(other);
    EXPECT_EQ(map->workSpaceModel(), other);
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("workSpaceIdentifier"), QStringLiteral("M")).toString(),
              QStringLiteral("W3"));
}

TEST_F(MapStoreTest, NewFolderOrMapIsSavedAndInsertedAtItsIndex)
{
    auto folder = record(QStringLiteral("F"), QStringLiteral("f"), 0);
    contain(folder, {record(QStringLiteral("A"), QStringLiteral("a"), 1), record(QStringLiteral("B"), QStringLiteral("b"), 1),
                     record(QStringLiteral("C"), QStringLiteral("c"), 1)});
    PXSqliteModelManager::dataSaveinTransaction([&]() { folder->saveDataToLocal(0); });

    // The arguments after the name are layout type, skin index, line type and position. Position 1
    // puts the map between A and B.
    auto second = folder->createSubModelWithType(1, QStringLiteral("New map"), 2, 3, 1, 1);
    // Position 0 does not mean the front: the folder lands after C. Its line type argument is 2,
    // yet the stored value is 0.
    auto last = folder->createSubModelWithType(0, QStringLiteral("New folder"), 0, 0, 2, 0);
    const QStringList expected = {QStringLiteral("A"), second->identifier(), QStringLiteral("B"), QStringLiteral("C"),
                                  last->identifier()};
    EXPECT_EQ(*folder->childsIdentifiers(), expected);
    ASSERT_EQ(folder->childFileModels().size(), 5);
    EXPECT_EQ(folder->childFileModels().at(1), second);
    EXPECT_EQ(folder->childFileModels().at(4), last);
    // Reading the folder again proves that the new order of children was written to its row and
    // not just kept in memory.
    EXPECT_EQ(*PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("F"))->childsIdentifiers(), expected);

    // The map's row, its root node's row and its settings; a folder keeps
    // line type 0 and has no node.
    auto stored = PXMapSqliteModel::readModelDataFromDBWithIdentifier(second->identifier());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), QStringLiteral("New map"));
    EXPECT_EQ(stored->layoutType(), 2u);
    EXPECT_EQ(stored->skinIndex(), 3);
    EXPECT_EQ(stored->lineType(), 1u);
    EXPECT_EQ(stored->parentIdentifier(), QStringLiteral("F"));
    EXPECT_EQ(stored->workSpaceIdentifier(), QStringLiteral("WS"));
    EXPECT_EQ(rows(db(), QStringLiteral("t1_node"), QStringLiteral("mapIdentifier = '%1' and nodeType = 0").arg(second->identifier())), 1);
    EXPECT_EQ(PXMapSqliteModel::readModelDataFromDBWithIdentifier(last->identifier())->lineType(), 0u);
    EXPECT_FALSE(last->rootNodeModel());
}

// A node edit stamps its map's row, even with the map's own switch off.
TEST_F(MapStoreTest, NodeEditsStampTheirMap)
{
    auto m = mapWithNodes(QStringLiteral("M"), QStringLiteral("m"), {QStringLiteral("child")});
    m->setModifyTime(kStamp);
    PXSqliteModelManager::dataSaveinTransaction([&]() { m->saveDataToLocal(0); });
    // The edit goes through the child node, whose own switch is turned on. The map's switch stays
    // off throughout.
    const auto child = m->rootNodeModel()->subNodeModels().first();
    child->setShouldUpdateData(true);
    child->setNodeString(QStringLiteral("edited"));
    EXPECT_FALSE(m->shouldUpdateData());
    EXPECT_NE(column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("M")).toString(), kStamp);
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("M")).toString(),
              m->modifyTime());
}

// Inside a modify-time batch, node edits mark their map; the row gets one
// stamp when the outermost batch closes, and only from a map still there.
TEST_F(MapStoreTest, ABatchStampsEachMapOnceWhenItCloses)
{
    auto m = mapWithNodes(QStringLiteral("M"), QStringLiteral("m"), {QStringLiteral("a"), QStringLiteral("b")});
    m->setModifyTime(kStamp);
    PXSqliteModelManager::dataSaveinTransaction([&]() { m->saveDataToLocal(0); });
    // Reads the row anew on each call, so the same name gives the value before and after the batch
    // closes.
    const auto stored = [&] {
        return column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("M")).toString();
    };
    {
        // The batch lives as long as its scope, and scopes may nest. The checks below run after
        // the inner one has closed but with this one open, which shows that closing an inner batch
        // stamps nothing.
        const PXMapBaseModel::ModifyTimeBatch outer;
        {
            const PXMapBaseModel::ModifyTimeBatch inner;
            for (const auto &child : m->rootNodeModel()->subNodeModels()) {
                child->setShouldUpdateData(true);
                child->setNodeString(QStringLiteral("edited ") + child->identifier());
            }
        }
        // The node rows are written at once; the map's stamp waits.
        EXPECT_EQ(column(db(), QStringLiteral("t1_node"), QStringLiteral("nodeString"), QStringLiteral("M-1")).toString(),
                  QStringLiteral("edited M-1"));
        EXPECT_EQ(stored(), kStamp);
        EXPECT_EQ(m->modifyTime(), kStamp);
    }
    EXPECT_NE(stored(), kStamp);
    EXPECT_EQ(stored(), m->modifyTime());

    // A map gone before the batch closes is not written; stamps without the
    // write flag stay immediate.
    auto gone = mapWithNodes(QStringLiteral("G"), QStringLiteral("g"), {QStringLiteral("c")});
    gone->setModifyTime(kStamp);
    PXSqliteModelManager::dataSaveinTransaction([&]() { gone->saveDataToLocal(0); });
    {
        const PXMapBaseModel::ModifyTimeBatch batch;
        gone->refreshModifyTimeAndSave(true);
        // Drops the map while it is marked. The open batch does not keep it alive, so its row
        // still has kStamp after the close.
        gone.reset();
        m->setModifyTime(kStamp);
        // Without the write flag nothing is deferred: the object's time moves at once, even though
        // the batch is open.
        m->refreshModifyTimeAndSave(false);
        EXPECT_NE(m->modifyTime(), kStamp);
    }
    EXPECT_EQ(column(db(), QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("G")).toString(),
              kStamp);
}
