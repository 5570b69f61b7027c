/*
 * Tests projects, their stored order and their map trees against the project and recycle
 * databases. Models are built in memory or saved as rows, changed through PXWorkSpaceModel or the
 * manager, and then compared with what the tables hold. The manager stores the project order in a
 * deferred call, so a test has to run processEvents() before it reads that order back. Setters
 * called on the base class change only the object, while the derived ones also write once updating
 * is switched on.
 */
#include "map_fixture.h"

#include "model/PXDeleteItemModel.h"

#include <QCoreApplication>
#include <QRegularExpression>

class ProjectTest : public MapStoreTest
{
protected:
    // Saves a minimal project row. The base setter fills in the name without saving, so the
    // explicit save is the only write.
    PXWorkSpaceModelPtr row(const QString &id, const QString &name)
    {
        auto p = PXWorkSpaceModel::modelWithIdentifier(id);
        p->PXSpaceBaseModel::setName(name);
        p->saveDataWithDB(db(), 0);
        return p;
    }
    QString storedOrder()
    {
        return scalar(db(), QStringLiteral("select spaceModels as v from t_order where name = 'spaceOrderName'")).toString();
    }
    // Returns the identifiers, not the names, in list order.
    static QStringList names(const std::vector<PXWorkSpaceModelPtr> &list)
    {
        QStringList out;
        for (const auto &p : list)
            out.append(p->identifier());
        return out;
    }
};

TEST_F(ProjectTest, ProjectListFollowsTheStoredOrder)
{
    // First start: empty list, no order row.
    manager()->initData();
    // Gives any deferred order write the chance to run, so the zero below means that none was
    // queued.
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager()->spaceModels().empty());
    EXPECT_EQ(count(db(), QStringLiteral("t_order")), 0);

    row(QStringLiteral("A"), QStringLiteral("Alpha"));
    row(QStringLiteral("B"), QStringLiteral("Beta"));
    row(QStringLiteral("C"), QStringLiteral("Gamma"));
    PXSqliteModelManager::updateTable(QStringLiteral("t_order"), QStringLiteral("spaceModels"),
                                      PXSqliteModelManager::arrayToJSONString(QStringList{QStringLiteral("C"), QStringLiteral("GONE"), QStringLiteral("A")}),
                                      QString());
    manager()->initData();
    // The stored order C, GONE, A is followed for the projects that exist. GONE has no project and
    // is skipped; B is missing from the order and goes to the end.
    EXPECT_EQ(names(manager()->spaceModels()), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    // The new order is stored one turn of the main loop later.
    EXPECT_TRUE(storedOrder().contains(QStringLiteral("GONE")));
    QCoreApplication::processEvents();
    EXPECT_EQ(PXSqliteModelManager::jsonStringToArray(storedOrder()),
              (QVariantList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));

    // With every project in the stored order nothing is written; a stale
    // identifier stays until the next replacement.
    PXSqliteModelManager::updateTable(QStringLiteral("t_order"), QStringLiteral("spaceModels"),
                                      PXSqliteModelManager::arrayToJSONString(QStringList{QStringLiteral("B"), QStringLiteral("GONE"), QStringLiteral("C"), QStringLiteral("A")}),
                                      QString());
    manager()->initData();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(manager()->spaceModels()), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    EXPECT_TRUE(storedOrder().contains(QStringLiteral("GONE")));
    // Storing an order again changes the existing row and does not add another one.
    EXPECT_EQ(count(db(), QStringLiteral("t_order")), 1);

    EXPECT_TRUE(manager()->existName(QStringLiteral("Beta")));
    EXPECT_FALSE(manager()->existName(QStringLiteral("beta")));
    EXPECT_FALSE(manager()->existName(QStringLiteral("Delta")));

    // Several replacements in one turn: the last one is stored.
    auto list = manager()->spaceModels();
    // list is a copy holding B, C, A, so its positions stay valid while the manager's own list is
    // replaced. The first call would store A, the second stores C, B.
    manager()->setSpaceModels({list[2]});
    manager()->setSpaceModels({list[1], list[0]});
    QCoreApplication::processEvents();
    EXPECT_EQ(PXSqliteModelManager::jsonStringToArray(storedOrder()), (QVariantList{QStringLiteral("C"), QStringLiteral("B")}));
}

TEST_F(ProjectTest, SavingSettersAndModifyTime)
{
    auto p = row(QStringLiteral("P"), QStringLiteral("Plan"));
    p->setModifyTime(QStringLiteral("2000-01-01 00:00:00.000"));
    p->saveDataWithDB(db(), 0);
    // An absent name cannot be saved; the row stays as it was.
    auto nameless = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("P"));
    EXPECT_FALSE(nameless->saveDataWithDB(db(), 0));
    EXPECT_EQ(column(db(), QStringLiteral("t1_workspace"), QStringLiteral("name"), QStringLiteral("P")).toString(),
              QStringLiteral("Plan"));

    // From here on the derived setters write to the database themselves.
    p->setShouldUpdateData(true);
    p->setName(QStringLiteral("Plan"));
    // Setting an equal name is no change, so the time must not move.
    EXPECT_EQ(p->modifyTime(), QStringLiteral("2000-01-01 00:00:00.000"));
    // Alters the column without the model knowing. If setName() wrote the whole row, the model's
    // absent value would replace X; X surviving shows that only the name is written.
    db()->executeUpdate(QStringLiteral("update t1_workspace set lastOpenFileID = 'X'"));
    p->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(column(db(), QStringLiteral("t1_workspace"), QStringLiteral("name"), QStringLiteral("P")).toString(),
              QStringLiteral("Renamed"));
    EXPECT_EQ(column(db(), QStringLiteral("t1_workspace"), QStringLiteral("lastOpenFileID"), QStringLiteral("P")).toString(),
              QStringLiteral("X"));
    EXPECT_NE(p->modifyTime(), QStringLiteral("2000-01-01 00:00:00.000"));
    // The new time is held in the object only. The row keeps the old one until something saves it,
    // as changeModifyTimeTo() does below.
    EXPECT_EQ(column(db(), QStringLiteral("t1_workspace"), QStringLiteral("modifyTime"), QStringLiteral("P")).toString(),
              QStringLiteral("2000-01-01 00:00:00.000"));
    // An absent last opened map counts as changed even when set to absent.
    p->setLastOpenFileID(QString());
    // The model never saw the X in the row, so a setter that compared old and new values would
    // skip this write and leave X standing.
    EXPECT_TRUE(column(db(), QStringLiteral("t1_workspace"), QStringLiteral("lastOpenFileID"), QStringLiteral("P")).isNull());
    p->changeModifyTimeTo(QStringLiteral("2001-01-01 00:00:00.000"));
    EXPECT_EQ(column(db(), QStringLiteral("t1_workspace"), QStringLiteral("modifyTime"), QStringLiteral("P")).toString(),
              QStringLiteral("2001-01-01 00:00:00.000"));

    // Base-class form, archive and the JSON exclusions.
    auto base = PXWorkSpaceModel::createByModel(*p);
    // typeid on the dereferenced pointer gives the dynamic type, so a derived object behind a base
    // pointer would fail here.
    EXPECT_EQ(typeid(*base), typeid(PXSpaceBaseModel));
    EXPECT_EQ(base->name(), QStringLiteral("Renamed"));
    auto decoded = PXSpaceBaseModel::modelWithArchivedData(p->archivedData());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->identifier(), QStringLiteral("P"));
    // The updating flag is on in p but is not archived, so a decoded project does not write
    // through its setters. initWithModel() below does carry the flag over.
    EXPECT_FALSE(decoded->shouldUpdateData());
    auto same = PXWorkSpaceModel::initWithModel(*p);
    EXPECT_TRUE(same->shouldUpdateData());
    EXPECT_EQ(same->name(), QStringLiteral("Renamed"));
}

TEST_F(ProjectTest, RecyclingAndRemovingProjects)
{
    auto m = mapWithNodes(QStringLiteral("M"), QStringLiteral("map"), {QStringLiteral("x")});
    auto project = savedProject({m});
    manager()->setSpaceModels({project});
    ASSERT_TRUE(project->deleteModel());
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager()->spaceModels().empty());
    EXPECT_EQ(count(db(), QStringLiteral("t1_workspace")), 0);
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_workspace")), 1);
    // The two files are the root folder and the map M; the two nodes are the map's root node and
    // x.
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 2);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 2);
    // Recycled rows get new identifiers, so none is found under the old ones. The delete item
    // links the two: its own identifier is that of the recycled project, and sourceSpaceID keeps
    // the original WS.
    EXPECT_EQ(rows(deleteDB(), QStringLiteral("t1_file"), QStringLiteral("identifier in ('M', 'ROOT-WS')")), 0);
    const auto items = PXDeleteItemModel::loadDeleteItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].itemType(), 0u);
    EXPECT_EQ(items[0].sourceSpaceID(), QStringLiteral("WS"));
    EXPECT_NE(items[0].identifier(), QStringLiteral("WS"));
    EXPECT_TRUE(items[0].sourceParentID().isNull());

    // Purging the recycled project empties the recycle database.
    auto recycled = PXWorkSpaceModel::loadSpaceFromDeleteDBWithId(items[0].identifier());
    // The purge below starts from this loaded tree, so the root folder must be there for the file
    // and node counts to mean anything.
    ASSERT_TRUE(recycled && recycled->rootFileModel());
    recycled->removeFromDeleteDB();
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_workspace")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_node")), 0);

    // A project whose tree is not loaded: rows found by project identifier.
    auto other = savedProject({mapWithNodes(QStringLiteral("M2"), QStringLiteral("two"), {QStringLiteral("y")})},
                              QStringLiteral("W2"));
    auto unloaded = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("W2"));
    unloaded->removeModel();
    EXPECT_EQ(count(db(), QStringLiteral("t1_workspace")), 0);
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
}

TEST_F(ProjectTest, FailedProjectRecyclingKeepsTheProject)
{
    auto m = mapWithNodes(QStringLiteral("M"), QStringLiteral("map"));
    auto project = savedProject({m});
    manager()->setSpaceModels({project});
    // A project without a name cannot be saved, which makes the copy into the recycle database
    // fail. The base setter leaves the stored row and its name as they were.
    project->PXSpaceBaseModel::setName(QString());
    EXPECT_FALSE(project->deleteModel());
    EXPECT_EQ(manager()->spaceModels().size(), 1u);
    EXPECT_EQ(count(db(), QStringLiteral("t1_workspace")), 1);
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 2);
    // The failure has to leave nothing half done: no files or list entry in the recycle database,
    // and the project's rows and its place in the manager's list untouched.
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_file")), 0);
    EXPECT_EQ(count(deleteDB(), QStringLiteral("t1_deleteList")), 0);
}

TEST_F(ProjectTest, WrappingCreatingLoadingAndAddingMaps)
{
    auto single = mapWithNodes(QStringLiteral("M"), QStringLiteral("Lonely"));
    auto wrapped = PXWorkSpaceModel::spaceWithMapModel(single);
    ASSERT_TRUE(wrapped->rootFileModel());
    // A plain map cannot be a root, so a new folder of type 0 is put around it and takes its name,
    // as does the project. A record that already has type 0 becomes the root itself, as F does
    // below.
    EXPECT_NE(wrapped->rootFileModel(), single);
    EXPECT_EQ(wrapped->rootFileModel()->type(), 0u);
    EXPECT_EQ(wrapped->rootFileModel()->name(), QStringLiteral("Lonely"));
    EXPECT_EQ(wrapped->name(), QStringLiteral("Lonely"));
    EXPECT_EQ(wrapped->rootFileModel()->childFileModels(), PXMapModelList{single});
    EXPECT_EQ(single->parentIdentifier(), wrapped->rootFileIdentifier());
    EXPECT_EQ(single->workSpaceIdentifier(), wrapped->identifier());
    EXPECT_EQ(single->workSpaceModel(), wrapped);
    auto folder = record(QStringLiteral("F"), QStringLiteral("Folder"), 0);
    auto asRoot = PXWorkSpaceModel::spaceWithMapModel(folder);
    EXPECT_EQ(asRoot->rootFileModel(), folder);
    EXPECT_EQ(asRoot->rootFileIdentifier(), QStringLiteral("F"));

    // A new project: one root folder holding one map with a root node.
    auto fresh = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("NEW"));
    // Builds the whole tree in memory with database work switched off, which the file count of 0
    // further down confirms.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { fresh->initialDataWithSkinIndex(2, 1, 3); });
    ASSERT_TRUE(fresh->rootFileModel());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(fresh->name()).hasMatch());
    // value(0) gives a null pointer for an empty list where at(0) would assert, so the next line
    // can report the failure.
    const auto map = fresh->rootFileModel()->childFileModels().value(0);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->skinIndex(), 2);
    EXPECT_EQ(map->layoutType(), 1u);
    EXPECT_EQ(map->lineType(), 3u);
    EXPECT_TRUE(map->rootNodeModel());
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 0);
    // Writes the tree built above: one root folder and one map, the two files counted below.
    PXSqliteModelManager::dataSaveinTransaction([&]() { fresh->saveDataToLocal(ST_CREATE); });

    // Once its root folder row exists, the same call only loads it.
    auto again = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("NEW"));
    again->PXSpaceBaseModel::setRootFileIdentifier(fresh->rootFileIdentifier());
    again->initialDataWithSkinIndex(0, 0, 0);
    ASSERT_TRUE(again->rootFileModel());
    EXPECT_EQ(again->rootFileModel()->identifier(), fresh->rootFileIdentifier());
    // Only the map tree is loaded, not the project's own fields. No default name is made up and no
    // files are added, since the count stays at 2.
    EXPECT_TRUE(again->name().isNull());
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), 2);

    // Adding a map to a project whose tree is not loaded yet loads it first.
    auto loaded = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("NEW"));
    loaded->PXSpaceBaseModel::setRootFileIdentifier(fresh->rootFileIdentifier());
    auto added = mapWithNodes(QStringLiteral("ADDED"), QStringLiteral("added"));
    EXPECT_TRUE(loaded->addMapModel(added));
    EXPECT_EQ(loaded->lastOpenFileID(), QStringLiteral("ADDED"));
    // The map created with the project plus ADDED. A result of 1 would mean that the stored tree
    // was not loaded before adding.
    EXPECT_EQ(loaded->rootFileModel()->childFileModels().size(), 2);
    EXPECT_EQ(added->workSpaceIdentifier(), QStringLiteral("NEW"));
    auto treeless = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("NONE"));
    // NONE has no root folder, in memory or stored, so there is nothing to add the map to.
    EXPECT_FALSE(treeless->addMapModel(added));

    // A copy has new identifiers throughout and keeps no history.
    auto copy = loaded->copySelf();
    EXPECT_NE(copy->identifier(), QStringLiteral("NEW"));
    ASSERT_TRUE(copy->rootFileModel());
    EXPECT_NE(copy->rootFileIdentifier(), fresh->rootFileIdentifier());
    EXPECT_EQ(copy->rootFileModel()->workSpaceIdentifier(), copy->identifier());
    EXPECT_TRUE(copy->lastOpenFileID().isNull());
    // Three models are the root folder itself and its two maps, so the count includes the folder
    // the call is made on.
    EXPECT_EQ(copy->rootFileModel()->getAllSubModel().size(), 3);
}
