/*
 * Checks how maps and nodes are stored, read back, archived and joined into trees. Most tests
 * build models in memory with a small helper, save them to the project or recycle database, and
 * then read rows or fresh models to compare. Trees are rebuilt from the identifier lists in the
 * rows, so missing entries and lists that lead back to an ancestor get tests of their own. The
 * last test runs the same calls with no project database open.
 */
#include "store_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Builds a map of type 1 in project WS without saving it. The child list is set only when there
// are names in it, so a map without children has an absent list and not an empty one.
PXMapModelPtr map(const QString &id, const QString &name, const QStringList &children = {})
{
    auto m = PXMapSqliteModel::modelWithIdentifier(id);
    m->setName(name);
    m->setWorkSpaceIdentifier(QStringLiteral("WS"));
    m->setType(1);
    if (!children.isEmpty())
        m->setChildsIdentifiers(children);
    return m;
}

} // namespace

TEST_F(StoreTest, MapRowsConstructorsAndArchive)
{
    // Fifteen values are bound although the column list below has sixteen names. The id column is
    // not filled with a number of its own: it reads as 0 after the save, and rows are found by
    // identifier.
    EXPECT_EQ(PXMapBaseModel::insertOrReplaceSqlString().count(QLatin1Char('?')), 15);
    EXPECT_EQ(PXMapBaseModel::columnSqlString(),
              QStringLiteral("id,identifier,parentIdentifier,childsIdentifiers,rootNodeIdentifier,workSpaceIdentifier,"
                             "name,type,lineType,layoutType,themeType,expanded,skinIndex,modifyTime,isFreelayout,backColor"));
    // A model made from an identifier counts as new, while a default-constructed one has source
    // type 0.
    EXPECT_EQ(PXMapSqliteModel::modelWithIdentifier(QStringLiteral("A"))->sourceType(), PXMapBaseModel::kSourceTypeNew);
    EXPECT_EQ(PXMapSqliteModel().sourceType(), 0u);

    // The children are given as B, A so that a sorted list would fail the checks on order.
    auto m = map(QStringLiteral("MAP-A"), QStringLiteral("Alpha"), {QStringLiteral("B"), QStringLiteral("A")});
    // These values are set away from zero, false and empty, so a column that was dropped or mixed
    // up with another shows when the row is read back.
    m->setLayoutType(2);
    m->setSkinIndex(-3);
    m->setExpanded(true);
    m->setIsFreelayout(true);
    m->setBackColor(QStringLiteral("ffffff"));
    m->setModifyTime(QStringLiteral("2021-03-04 05:06:15.089"));
    m->save(ST_CREATE);
    EXPECT_TRUE(m->existInLocalDB());
    EXPECT_FALSE(m->existInDeleteDB());
    // The table has an isSourceMap column that the column list does not name, so a save leaves it
    // without a value.
    EXPECT_FALSE(scalar(db(), QStringLiteral("select isSourceMap as v from t1_file")).isValid());
    EXPECT_EQ(scalar(db(), QStringLiteral("select id as v from t1_file")).toInt(), 0);

    auto back = PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("MAP-A"));
    ASSERT_TRUE(back);
    // The source type is not stored with the row: the saved object was marked as new, the one read
    // back has 0. Its write switch also starts off, so a caller must turn it on before edits reach
    // the row.
    EXPECT_EQ(back->sourceType(), 0u);
    EXPECT_FALSE(back->shouldUpdateData());
    EXPECT_EQ(back->childsIdentifiers(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(back->layoutType(), 2u);
    EXPECT_EQ(back->skinIndex(), -3);
    EXPECT_TRUE(back->expanded());
    EXPECT_TRUE(back->isFreelayout());
    EXPECT_EQ(back->backColor(), QStringLiteral("ffffff"));
    EXPECT_EQ(back->modifyTime(), QStringLiteral("2021-03-04 05:06:15.089"));
    // A missing row, an empty identifier and a null queue all give a null model, so callers have
    // to test the result before using it.
    EXPECT_FALSE(PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("NOPE")));
    EXPECT_FALSE(PXMapSqliteModel::loadModelFromDBQueue(manager()->queue(), QString()));
    EXPECT_FALSE(PXMapSqliteModel::loadModelFromDBQueue(nullptr, QStringLiteral("MAP-A")));

    // A childs text that is not a JSON array reads as no list.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("update t1_file set childsIdentifiers = '{}'")));
    // The text {} is valid JSON but an object, so the result is an absent list and not an empty
    // one.
    EXPECT_FALSE(PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("MAP-A"))->childsIdentifiers());

    // The archive keeps seven fields and nothing else.
    m->setRootNodeIdentifier(QStringLiteral("ROOT"));
    m->setParentIdentifier(QStringLiteral("PARENT"));
    auto decoded = PXMapSqliteModel::modelWithArchivedData(m->archivedData());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->identifier(), QStringLiteral("MAP-A"));
    EXPECT_EQ(decoded->name(), QStringLiteral("Alpha"));
    EXPECT_EQ(decoded->type(), 1u);
    EXPECT_EQ(decoded->parentIdentifier(), QStringLiteral("PARENT"));
    EXPECT_EQ(decoded->workSpaceIdentifier(), QStringLiteral("WS"));
    EXPECT_EQ(decoded->rootNodeIdentifier(), QStringLiteral("ROOT"));
    EXPECT_EQ(decoded->childsIdentifiers(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    // The archived map had layout type 2 and skin index -3. Both come back as 0 because they are
    // not among the kept fields.
    EXPECT_EQ(decoded->layoutType(), 0u);
    EXPECT_EQ(decoded->skinIndex(), 0);
    EXPECT_EQ(decoded->sourceType(), 0u);
    EXPECT_TRUE(decoded->childFileModels().isEmpty());
    // Bytes that are not an archive give a null model and not a half-filled one.
    EXPECT_FALSE(PXMapSqliteModel::modelWithArchivedData(QByteArray("garbage")));
}

// Loads the maps of one project from rows and links them from a folder's child list. The list has
// four entries, of which GONE has no row and NONAME has a row without a name.
TEST_F(StoreTest, ProjectTreeFromRows)
{
    map(QStringLiteral("FOLDER"), QStringLiteral("Root"), {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("GONE"),
                                                           QStringLiteral("NONAME")})
        ->save(0);
    map(QStringLiteral("A"), QStringLiteral("a"))->save(0);
    map(QStringLiteral("B"), QStringLiteral("b"))->save(0);
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral(
        "insert into t1_file (identifier, name, workSpaceIdentifier) values ('NONAME', 'x', 'WS')")));
    // A row with a NULL name cannot be written through the table's constraint;
    // an older file may still hold one, so make a copy of the table without it.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("create table t_copy as select * from t1_file")));
    // In SQLite, a table created from a select takes over columns and rows but not constraints, so
    // the copy accepts the NULL. The old table is dropped before the rename because its name must
    // be free.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("update t_copy set name = NULL where identifier = 'NONAME'")));
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("drop table t1_file")));
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("alter table t_copy rename to t1_file")));

    // An empty project identifier gives no dictionary at all, while an unknown project gives an
    // empty one. Code that dereferences the result must know the difference.
    EXPECT_FALSE(PXMapSqliteModel::getAllMapsFromLocalDB(db(), QString()));
    auto maps = PXMapSqliteModel::getAllMapsFromLocalDB(db(), QStringLiteral("WS"));
    ASSERT_TRUE(maps);
    // The three are FOLDER, A and B. The row without a name is left out.
    EXPECT_EQ(maps->size(), 3);
    EXPECT_FALSE(maps->contains(QStringLiteral("NONAME")));
    EXPECT_TRUE(PXMapSqliteModel::getAllMapsFromLocalDB(db(), QStringLiteral("OTHER"))->isEmpty());

    EXPECT_FALSE(PXMapSqliteModel::findMapFromMaps(nullptr, QStringLiteral("A")));
    EXPECT_FALSE(PXMapSqliteModel::findMapFromMaps(&*maps, QString()));
    EXPECT_EQ(PXMapSqliteModel::findMapFromMaps(&*maps, QStringLiteral("A"))->name(), QStringLiteral("a"));

    auto root = PXMapSqliteModel::findMapAndBuildRelationByMaps(&*maps, QStringLiteral("FOLDER"));
    ASSERT_TRUE(root);
    // Two of the four listed children can be found, and they keep the order of the list: B, then
    // A.
    ASSERT_EQ(root->childFileModels().size(), 2);
    EXPECT_EQ(root->childFileModels().at(0)->identifier(), QStringLiteral("B"));
    EXPECT_EQ(root->childFileModels().at(1)->identifier(), QStringLiteral("A"));
    EXPECT_EQ(root->childFileModels().at(0)->parentFileModel(), root);
    // Building the tree does not trim the stored list, so the identifiers of maps that were not
    // found are kept.
    EXPECT_EQ(root->childsIdentifiers()->size(), 4);
    EXPECT_EQ(root->getChildFileModel(QStringLiteral("A")), root->childFileModels().at(1));
}

TEST_F(StoreTest, TreeWalksStopAtCycles)
{
    PXMapDictionary maps;
    auto a = map(QStringLiteral("A"), QStringLiteral("a"), {QStringLiteral("B")});
    // B names its own parent A as a child next to C. Following that link would make the walk
    // endless.
    auto b = map(QStringLiteral("B"), QStringLiteral("b"), {QStringLiteral("A"), QStringLiteral("C")});
    auto c = map(QStringLiteral("C"), QStringLiteral("c"));
    maps.insert(QStringLiteral("A"), a);
    maps.insert(QStringLiteral("B"), b);
    maps.insert(QStringLiteral("C"), c);
    auto root = PXMapSqliteModel::findMapAndBuildRelationByMaps(&maps, QStringLiteral("A"));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childFileModels().size(), 1);
    // B's link back to A is skipped; C is kept.
    EXPECT_EQ(root->childFileModels().first()->childFileModels().size(), 1);
    EXPECT_EQ(root->childFileModels().first()->childFileModels().first(), c);
    // One call at the top writes A, B and C, one row each.
    PXSqliteModelManager::dataSaveinTransaction([&]() { root->saveDataToLocal(0); });
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 3);

    // The same for the recycle database.
    PXSqliteModelManager::dataSaveinDeleteTransaction([&]() {
        // The maps are saved one by one here. Loading A below must therefore join the tree from
        // the stored identifier lists, which still contain B's link back to A.
        for (const auto &m : {a, b, c})
            m->saveToDataBase(manager()->deleteDB(), ST_DELETE);
    });
    auto recycled = PXMapSqliteModel::loadFileFromDeleteDBWithId(QStringLiteral("A"));
    ASSERT_TRUE(recycled);
    ASSERT_EQ(recycled->childFileModels().size(), 1);
    EXPECT_EQ(recycled->childFileModels().first()->childFileModels().size(), 1);
    EXPECT_FALSE(PXMapSqliteModel::loadFileFromDeleteDBWithId(QStringLiteral("NOPE")));

    // A node that lists its own ancestor as a child is visited once.
    auto n1 = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("N1"));
    auto n2 = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("N2"));
    // The two nodes contain each other. The check, the save and the map assignment below each have
    // to come back from this ring, and the save leaves two rows.
    n1->setSubNodeModels({n2});
    n2->setSubNodeModels({n1});
    n1->setShouldRefreshData(true);
    n1->checkData();
    n1->saveDataToLocal(0);
    n1->setMapModel(a);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 2);
    // Takes one link out again, so the nodes no longer hold each other when the test ends.
    n2->setSubNodeModels({});
}

TEST_F(StoreTest, NewMapGetsOrReusesItsRootNode)
{
    auto fresh = map(QStringLiteral("FRESH"), QStringLiteral("f"));
    // The arguments are skin index, layout type and line type, in that order. With no stored root
    // node to take over, the call makes one and turns the map's write switch on.
    fresh->initialDataWithSkinIndex(4, 2, 1);
    EXPECT_EQ(fresh->skinIndex(), 4);
    EXPECT_EQ(fresh->layoutType(), 2u);
    EXPECT_EQ(fresh->lineType(), 1u);
    ASSERT_TRUE(fresh->rootNodeModel());
    EXPECT_TRUE(fresh->shouldUpdateData());
    auto root = fresh->rootNodeModel();
    EXPECT_EQ(root->nodeType(), 0u);
    EXPECT_EQ(root->mapIdentifier(), QStringLiteral("FRESH"));
    EXPECT_EQ(root->mapModel(), fresh);
    // A UUID written with hyphens and without braces has 36 characters: 32 digits and 4 hyphens.
    EXPECT_EQ(root->identifier().size(), 36);
    EXPECT_EQ(fresh->rootNodeIdentifier(), root->identifier());
    EXPECT_FALSE(root->nodeString().isEmpty());

    // A stored root row is taken over and the map's switch is left alone.
    PXSqliteModelManager::dataSaveinTransaction([&]() { fresh->saveDataToLocal(ST_CREATE); });
    // A second object for the same map that knows its root only by identifier. The node itself has
    // to come from the row saved above.
    auto again = map(QStringLiteral("FRESH"), QStringLiteral("f"));
    again->setRootNodeIdentifier(root->identifier());
    again->initialDataWithSkinIndex(0, 0, 0);
    EXPECT_FALSE(again->shouldUpdateData());
    ASSERT_TRUE(again->rootNodeModel());
    EXPECT_EQ(again->rootNodeModel()->identifier(), root->identifier());
    EXPECT_EQ(again->rootNodeModel()->mapModel(), again);
}

// A node may name maps as its content. The identifiers are turned into models by looking among the
// child maps of the map that owns the node.
TEST_F(StoreTest, ContentMapLinksAndSearches)
{
    auto owner = map(QStringLiteral("OWNER"), QStringLiteral("o"), {QStringLiteral("SUB-1"), QStringLiteral("SUB-2")});
    auto sub1 = map(QStringLiteral("SUB-1"), QStringLiteral("s1"));
    auto sub2 = map(QStringLiteral("SUB-2"), QStringLiteral("s2"));
    owner->setChildFileModels({sub1, sub2});
    auto root = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("ROOT"));
    auto child = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("CHILD"));
    root->addSubNodeModel(child);
    // MISSING matches no child map. It is skipped when models are looked up but stays in the
    // identifier list.
    root->setContentMapIdentifiers(QStringList{QStringLiteral("SUB-2"), QStringLiteral("MISSING")});
    child->setContentMapIdentifiers(QStringList{QStringLiteral("SUB-1")});

    // Setting the map on the root also reaches the child node and resolves the content links of
    // both.
    root->setMapModel(owner);
    EXPECT_EQ(root->mapModel(), owner);
    EXPECT_EQ(child->mapModel(), owner);
    EXPECT_EQ(root->contentMapModels(), PXMapModelList{sub2});
    EXPECT_EQ(child->contentMapModels(), PXMapModelList{sub1});
    root->setMapModel(owner); // no duplicates
    EXPECT_EQ(root->contentMapModels().size(), 1);

    root->setContentMapModels({});
    root->setContentMapIdentifiers(QStringList{QStringLiteral("SUB-1"), QStringLiteral("MISSING"), QStringLiteral("SUB-2")});
    // The models follow the order of the node's identifiers with the unknown one left out, so the
    // result is sub1, sub2.
    root->buildContentMapModel(owner);
    EXPECT_EQ(root->contentMapModels(), (PXMapModelList{sub1, sub2}));
    // The search returns the root's identifiers first, then the child's. It keeps MISSING and does
    // not merge repeats, so SUB-1 appears twice.
    EXPECT_EQ(root->searchAllContentMapID(),
              (QStringList{QStringLiteral("SUB-1"), QStringLiteral("MISSING"), QStringLiteral("SUB-2"), QStringLiteral("SUB-1")}));

    // Saving all content writes the linked maps' rows too.
    root->saveAllContentData(0);
    // The two rows are SUB-1 and SUB-2. The owner is not saved by its root node.
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 2);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 2);
    // The map's recycle save writes its tree into the recycle database.
    owner->setRootNodeModel(root);
    owner->saveDataToDelete();
    // This time the owner's own row is written along with its two child maps, which makes three.
    EXPECT_EQ(count(manager()->deleteDB(), QStringLiteral("t1_file")), 3);
    EXPECT_EQ(count(manager()->deleteDB(), QStringLiteral("t1_node")), 2);
}

TEST_F(StoreTest, UnopenableProjectDatabaseFindsAndWritesNothing)
{
    // A folder where the project file should be: the file cannot be opened.
    ASSERT_TRUE(QDir().mkpath(home() + QStringLiteral("/user.sqlite")));
    // SQLite cannot open a directory as a database file, so the project handle is null while the
    // recycle database opens normally.
    PXSqliteModelManager *m = manager();
    EXPECT_EQ(m->db(), nullptr);
    ASSERT_NE(m->deleteDB(), nullptr);

    // With no project database, writes must return quietly and lookups must report that nothing
    // was found.
    PXSqliteModelManager::updateTable(QStringLiteral("t1_node"), QStringLiteral("nodeString"), QStringLiteral("x"),
                                      QStringLiteral("ID"));
    auto node = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("NODE"));
    node->saveSelf(ST_EDIT);
    EXPECT_FALSE(node->removeSelfFromDB());
    auto folder = map(QStringLiteral("F"), QStringLiteral("f"));
    folder->save(0);
    EXPECT_FALSE(folder->existInLocalDB());
    // A null database with a valid project identifier gives an empty dictionary, so the result can
    // be dereferenced here.
    EXPECT_TRUE(PXMapSqliteModel::getAllMapsFromLocalDB(m->db(), QStringLiteral("WS"))->isEmpty());
    EXPECT_FALSE(PXMapSqliteModel::readModelDataFromDBWithIdentifier(QStringLiteral("F")));
    // The appearance values are still applied to the object, but no root node is made when there
    // is no project database.
    folder->initialDataWithSkinIndex(3, 1, 2);
    EXPECT_EQ(folder->skinIndex(), 3);
    EXPECT_FALSE(folder->rootNodeModel());
    bool ran = false;
    // The body runs even though no transaction can be opened, so code inside it must cope with a
    // null database.
    PXSqliteModelManager::dataSaveinTransaction([&]() { ran = true; });
    EXPECT_TRUE(ran);
    // The recycle database works on its own.
    folder->saveDataToDelete();
    EXPECT_TRUE(folder->existInDeleteDB());
}
