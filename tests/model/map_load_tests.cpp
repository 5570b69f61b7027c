/*
 * Checks how a map's node tree is put together from flat node rows, or from a registered cache for
 * a cloud map, and how trees of folders and maps are searched. A row carries its structure only as
 * lists of identifiers; loadedMap supplies a record that knows just the root's identifier, and
 * getNodeModelfromDB turns the two into linked objects. Several tests store lists that are wrong
 * on purpose, with missing, repeated, foreign or cyclic entries, and expect a tree that holds each
 * node once. The cache is registered globally, so the fixture takes it out again after each test.
 */
#include "map_fixture.h"

#include "model/PXCloudCache.h"
#include "model/PXSearchResult.h"

namespace {

// Hands out the nodes of the map asked for, and also those without any map identifier, so that a
// test can check that the loader fills it in.
class FakeCache : public PXCacheManager
{
public:
    PXNodeModelList nodes;
    PXNodeModelList getCacheNodeByMap(const PXMapModelPtr &map) override
    {
        PXNodeModelList out;
        for (const PXNodeModelPtr &n : nodes)
            if (n->mapIdentifier() == map->identifier() || n->mapIdentifier().isEmpty())
                out.append(n);
        return out;
    }
};

// A null entry is written as "<null>", so it fails the comparison with a readable text instead of
// crashing the test.
QStringList ids(const PXNodeModelList &nodes)
{
    QStringList out;
    for (const PXNodeModelPtr &n : nodes)
        out.append(n ? n->identifier() : QStringLiteral("<null>"));
    return out;
}

} // namespace

class MapLoadTest : public MapStoreTest
{
protected:
    void TearDown() override
    {
        // The registration would otherwise outlive the test, and the next one would find a cache
        // it never set up.
        PXCacheManager::registerSharedCacheManager(nullptr);
        MapStoreTest::TearDown();
    }

    // Writes a node row of map "M" directly.
    void nodeRow(const QString &id, quint64 type, const QStringList &children = {}, const QStringList &right = {},
                 const QString &mapId = QStringLiteral("M"))
    {
        auto n = node(id, QStringLiteral("text ") + id, type);
        n->PXNodeBaseModel::setMapIdentifier(mapId);
        // An empty list is not set at all, so the row is stored as it is for a node that never had
        // such a list.
        if (!children.isEmpty())
            n->PXNodeBaseModel::setSubNodeIdentifiers(children);
        if (!right.isEmpty())
            n->PXNodeBaseModel::setRightNodeIDs(right);
        // Writes this one row and nothing around it. Children need not exist, which lets a test
        // store broken lists, and rows can be written in any order.
        n->saveToDataBase(db(), 0);
    }

    // Only names R as the root. The record is neither saved nor filled here, so a test has to call
    // getNodeModelfromDB before there are nodes.
    PXMapModelPtr loadedMap()
    {
        auto m = record(QStringLiteral("M"), QStringLiteral("m"), 1);
        m->PXMapBaseModel::setRootNodeIdentifier(QStringLiteral("R"));
        return m;
    }
};

TEST_F(MapLoadTest, TreeFromRowsDropsMissingChildrenAndRepairsSideLists)
{
    nodeRow(QStringLiteral("b"), 2);
    // Child x has no row and must drop out, and "stranger" in the right list is no child of R. The
    // rows are written as b, R, a, so the order a, b after loading can come only from this list.
    nodeRow(QStringLiteral("R"), 0, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("b")},
            {QStringLiteral("b"), QStringLiteral("stranger")});
    nodeRow(QStringLiteral("a"), 2);
    // Belongs to another map and must not turn up in M's tree.
    nodeRow(QStringLiteral("other"), 2, {}, {}, QStringLiteral("ELSEWHERE"));

    auto m = loadedMap();
    PXNodeModelPtr root = m->getNodeModelfromDB(db());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->identifier(), QStringLiteral("R"));
    EXPECT_EQ(m->rootNodeModel(), root);
    EXPECT_EQ(ids(root->subNodeModels()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(root->subNodeModels().at(0)->parentNodeModel(), root);
    EXPECT_EQ(root->subNodeModels().at(0)->mapModel(), m);
    // The child list itself is not rewritten; the right list is, and the
    // repaired node keeps its switch on.
    EXPECT_EQ(root->subNodeIdentifiers()->size(), 3);
    EXPECT_EQ(*root->rightNodeIDs(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(ids(root->rightNodeModels()), QStringList{QStringLiteral("b")});
    // Child a stands in neither side list and is not put into one: it remains a plain child.
    EXPECT_TRUE(root->leftNodeModels().isEmpty());
    EXPECT_TRUE(root->shouldUpdateData());
    // Reads the column directly, which shows that the load itself wrote the repaired list back to
    // the database.
    EXPECT_EQ(PXSqliteModelManager::jsonStringToArray(
                  scalar(db(), QStringLiteral("select rightNodeIDs as v from t1_node where identifier = 'R'")).toString()),
              QVariantList{QStringLiteral("b")});

    auto all = m->getAllModels();
    EXPECT_EQ(ids(all), (QStringList{QStringLiteral("R"), QStringLiteral("a"), QStringLiteral("b")}));

    // No connection, no cache: nothing loads and nothing changes.
    auto empty = loadedMap();
    EXPECT_FALSE(empty->getNodeModelfromDB(nullptr));
    EXPECT_FALSE(empty->rootNodeModel());
    EXPECT_TRUE(empty->getAllModels().isEmpty());
}

TEST_F(MapLoadTest, CloudMapsLoadFromTheRegisteredCache)
{
    nodeRow(QStringLiteral("R"), 0);
    auto m = loadedMap();
    // Source type 1 makes this a cloud map. A row for R does exist, so the null result below shows
    // that the database is not used as a fallback.
    m->setSourceType(1);
    // Without a cache a cloud map has no nodes, even with a connection.
    EXPECT_FALSE(m->getNodeModelfromDB(db()));

    auto cache = std::make_shared<FakeCache>();
    // The text differs from the stored row's "text R", so the loaded root shows which source it
    // came from.
    auto root = node(QStringLiteral("R"), QStringLiteral("cloud root"), 0);
    root->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M"));
    root->PXNodeBaseModel::setSubNodeIdentifiers(QStringList{QStringLiteral("c")});
    // The child lacks its map identifier: it is filled in, the switch off.
    auto child = node(QStringLiteral("c"), QStringLiteral("cloud child"));
    cache->nodes = {root, child};
    PXCacheManager::registerSharedCacheManager(cache);
    PXNodeModelPtr loaded = m->getNodeModelfromDB(db());
    // The cache's own object becomes the root, not a copy, so changes made by the load also reach
    // the node the cache holds.
    ASSERT_EQ(loaded, root);
    EXPECT_EQ(loaded->nodeString(), QStringLiteral("cloud root"));
    EXPECT_EQ(ids(loaded->subNodeModels()), QStringList{QStringLiteral("c")});
    EXPECT_EQ(child->mapIdentifier(), QStringLiteral("M"));
    EXPECT_FALSE(child->shouldUpdateData());
}

TEST_F(MapLoadTest, SubMapsLinkedFromNodesAreFoundAmongTheMapsChildren)
{
    nodeRow(QStringLiteral("R"), 0, {QStringLiteral("n")});
    auto n = node(QStringLiteral("n"), QStringLiteral("links"));
    n->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M"));
    // SUB is a child of the map, FAR is not. Only SUB can be resolved, so the linker ends up with
    // one sub-map.
    n->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("SUB"), QStringLiteral("FAR")});
    n->saveToDataBase(db(), 0);
    auto m = loadedMap();
    // Created with an empty project identifier, so that the load has something to fill in.
    auto sub = record(QStringLiteral("SUB"), QStringLiteral("sub"), 1, QString());
    auto unrelated = record(QStringLiteral("U"), QStringLiteral("u"), 1);
    contain(m, {sub, unrelated});
    auto project = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("WS"));
    m->PXMapBaseModel::setWorkSpaceModel(project);

    PXNodeModelPtr root = m->getNodeModelfromDB(db());
    ASSERT_TRUE(root);
    const PXNodeModelPtr linker = root->subNodeModels().value(0);
    ASSERT_TRUE(linker);
    ASSERT_EQ(linker->contentMapModels().size(), 1);
    EXPECT_EQ(linker->contentMapModels().first(), sub);
    EXPECT_EQ(sub->sourceNodeModel(), linker);
    // Being a child of the map is not enough: without a node that lists it, a record gets no
    // source node.
    EXPECT_FALSE(unrelated->sourceNodeModel());
    // The sub-map had no project: it gets the map's, its switch as before.
    EXPECT_EQ(sub->workSpaceIdentifier(), QStringLiteral("WS"));
    EXPECT_EQ(sub->workSpaceModel(), project);
    EXPECT_FALSE(sub->shouldUpdateData());
}

// Rows whose child lists lead back into the tree load once each and never
// under themselves.
TEST_F(MapLoadTest, CyclicAndSelfListingRowsLoadWithoutLooping)
{
    // Followed from R, the lists lead to A, B and C in turn. On the way A names R again, B names A
    // and itself, and C names itself. Each of these would close a loop and is dropped, leaving R >
    // A > B > C.
    nodeRow(QStringLiteral("B"), 2, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    nodeRow(QStringLiteral("R"), 0, {QStringLiteral("A")});
    nodeRow(QStringLiteral("A"), 2, {QStringLiteral("B"), QStringLiteral("R")});
    nodeRow(QStringLiteral("C"), 2, {QStringLiteral("C")});
    // D also claims C, but no list reachable from R names D. It is not loaded, and C stays under
    // B.
    nodeRow(QStringLiteral("D"), 2, {QStringLiteral("C")});

    auto m = loadedMap();
    PXNodeModelPtr root = m->getNodeModelfromDB(db());
    ASSERT_TRUE(root);
    EXPECT_EQ(ids(root->subNodeModels()), QStringList{QStringLiteral("A")});
    const auto a = root->subNodeModels().first();
    EXPECT_EQ(ids(a->subNodeModels()), QStringList{QStringLiteral("B")});
    const auto b = a->subNodeModels().first();
    EXPECT_EQ(ids(b->subNodeModels()), QStringList{QStringLiteral("C")});
    EXPECT_TRUE(b->subNodeModels().first()->subNodeModels().isEmpty());
    EXPECT_EQ(ids(m->getAllModels()), (QStringList{QStringLiteral("R"), QStringLiteral("A"), QStringLiteral("B"),
                                                   QStringLiteral("C")}));
    // Walks over the loaded tree end.
    EXPECT_EQ(m->searchResultForNodeWithIdentfier(QStringLiteral("C")).size(), 1);
    // Nothing is checked afterwards: a loop left in the tree would keep this save from ending.
    PXSqliteModelManager::dataSaveinTransaction([&]() { m->saveDataToLocal(0); });
}

TEST_F(MapLoadTest, SearchesAndSubMapCandidates)
{
    // ROOT folder: M1 (sub-map S under it), folder F with M2; M3 at the top.
    auto m1 = mapWithNodes(QStringLiteral("M1"), QStringLiteral("one"), {QStringLiteral("Alpha beta"), QStringLiteral("gamma")});
    auto s = mapWithNodes(QStringLiteral("S"), QStringLiteral("sub"), {QStringLiteral("BETA")});
    contain(m1, {s});
    auto f = record(QStringLiteral("F"), QStringLiteral("folder"), 0);
    auto m2 = mapWithNodes(QStringLiteral("M2"), QStringLiteral("two"), {QStringLiteral("delta")});
    contain(f, {m2});
    auto m3 = mapWithNodes(QStringLiteral("M3"), QStringLiteral("three"));
    auto root = record(QStringLiteral("ROOT"), QStringLiteral("root"), 0);
    contain(root, {m1, f, m3});

    // Case is ignored: the key matches "Alpha beta" in M1 and "BETA" in S. There is one result for
    // each map with a hit, and M1 comes before the sub-map below it.
    const auto results = root->searchResultForNodeWithKey(QStringLiteral("beta"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0]->mapModel(), m1);
    EXPECT_EQ(ids(results[0]->nodeModels()), QStringList{QStringLiteral("M1-1")});
    EXPECT_EQ(results[1]->mapModel(), s);
    // The search covers only what lies below F, where M2 has "delta" and no match.
    EXPECT_TRUE(f->searchResultForNodeWithKey(QStringLiteral("beta")).isEmpty());
    // An empty key is contained in no text: it finds nothing, node-wide or
    // map-wide.
    EXPECT_TRUE(root->searchResultForNodeWithKey(QString()).isEmpty());
    // A null and an empty QString are different values in Qt, so both are tried.
    EXPECT_TRUE(root->searchResultForNodeWithKey(QStringLiteral("")).isEmpty());
    EXPECT_TRUE(m1->rootNodeModel()->searchResultForNodeWithKey(QString()).isEmpty());

    // The search goes through every map under the folder, down to the sub-map S.
    EXPECT_EQ(ids(root->searchResultForNodeWithIdentfier(QStringLiteral("S-1"))), QStringList{QStringLiteral("S-1")});
    EXPECT_EQ(root->searchMapModelWithMapIdentifier(QStringLiteral("M2")), m2);
    EXPECT_FALSE(root->getChildFileModel(QStringLiteral("nothing")));

    // A node of S: not S, not M1 above it; every other map, inner ones first.
    const auto sNode = s->rootNodeModel()->subNodeModels().first();
    QStringList names;
    for (const auto &c : root->searchFitContentMapForNodeModel(sNode))
        names.append(c->identifier());
    EXPECT_EQ(names, (QStringList{QStringLiteral("M2"), QStringLiteral("M3")}));
    // Searched from S itself there is only S to offer, and that is the node's own map.
    EXPECT_TRUE(s->searchFitContentMapForNodeModel(sNode).isEmpty());
    // A node of M1: its own sub-map S lies below it and is excluded too.
    names.clear();
    for (const auto &c : root->searchFitContentMapForNodeModel(m1->rootNodeModel()))
        names.append(c->identifier());
    EXPECT_EQ(names, (QStringList{QStringLiteral("M2"), QStringLiteral("M3")}));
}

TEST_F(MapLoadTest, ProjectTreeLoadsEveryMapsNodes)
{
    auto m1 = mapWithNodes(QStringLiteral("M1"), QStringLiteral("one"), {QStringLiteral("x")});
    auto f = record(QStringLiteral("F"), QStringLiteral("folder"), 0);
    auto m2 = mapWithNodes(QStringLiteral("M2"), QStringLiteral("two"), {QStringLiteral("y"), QStringLiteral("z")});
    contain(f, {m2});
    savedProject({m1, f});

    auto project = PXWorkSpaceModel::modelWithIdentifier(QStringLiteral("WS"));
    // A new project object that knows only its root folder's identifier. All records and nodes
    // must come from the rows that savedProject stored.
    project->PXSpaceBaseModel::setRootFileIdentifier(QStringLiteral("ROOT-WS"));
    auto root = project->loadFileModelFromDB(db());
    ASSERT_TRUE(root);
    EXPECT_EQ(project->rootFileModel(), root);
    auto loaded2 = root->searchMapModelWithMapIdentifier(QStringLiteral("M2"));
    ASSERT_TRUE(loaded2);
    EXPECT_EQ(loaded2->workSpaceModel(), project);
    EXPECT_EQ(ids(loaded2->getAllModels()), (QStringList{QStringLiteral("M2-R"), QStringLiteral("M2-1"), QStringLiteral("M2-2")}));
    // M1's root and its node x.
    EXPECT_EQ(root->searchMapModelWithMapIdentifier(QStringLiteral("M1"))->getAllModels().size(), 2);
}

TEST_F(MapLoadTest, LostNodesAreReattachedAndTheTreeReloaded)
{
    nodeRow(QStringLiteral("R"), 0, {QStringLiteral("a")});
    nodeRow(QStringLiteral("a"), 2);
    auto lost = node(QStringLiteral("lost"), QStringLiteral("lost"));
    lost->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M"));
    // The row names R as its parent, but R's child list does not name it. Loading follows the
    // child lists, so the first load finds 2 nodes and misses this one.
    lost->PXNodeBaseModel::setParentIdentifier(QStringLiteral("R"));
    lost->saveToDataBase(db(), 0);
    auto m = loadedMap();
    PXNodeModelPtr before = m->getNodeModelfromDB(db());
    ASSERT_TRUE(before);
    EXPECT_EQ(m->getAllModels().size(), 2);

    EXPECT_TRUE(m->findLossNodeModelForRootNode(before));
    // The repair replaces the whole tree with new objects. A root obtained earlier, such as
    // before, is no longer the map's and must be fetched again.
    EXPECT_NE(m->rootNodeModel(), before);
    // The node found again is appended after the children already listed.
    EXPECT_EQ(ids(m->rootNodeModel()->subNodeModels()), (QStringList{QStringLiteral("a"), QStringLiteral("lost")}));
    // Nothing more to repair.
    EXPECT_FALSE(m->findLossNodeModelForRootNode(m->rootNodeModel()));
}

// Left wins over right: a child listed on both sides stays on the left, and
// only the right list is rewritten.
TEST_F(MapLoadTest, SideListsTakeEachChildOnceLeftFirst)
{
    // A parent of three children, and the same with 37 more children that
    // stand in neither side list (a list longer than the load matches by
    // direct search); "a" is listed twice among the children.
    for (const int extra : {0, 37}) {
        // Adds the value of extra to failure messages, to tell which pass failed.
        SCOPED_TRACE(extra);
        QStringList children{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
        QStringList expectedChildren{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // With 37 extras the list has 41 entries for 40 different children, because "a" appears
        // twice.
        for (int i = 0; i < extra; ++i) {
            children.append(QStringLiteral("x%1").arg(i));
            expectedChildren.append(children.last());
        }
        auto root = node(QStringLiteral("R"), QStringLiteral("root"), 0);
        root->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M"));
        root->PXNodeBaseModel::setSubNodeIdentifiers(children);
        // Child a is on both sides. Left [c, a] stays as it is, in its own order and not in that
        // of the children, and right [a, b] shrinks to [b].
        root->PXNodeBaseModel::setLeftNodeIDs(QStringList{QStringLiteral("c"), QStringLiteral("a")});
        root->PXNodeBaseModel::setRightNodeIDs(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // Both passes store R, a, b and c in the same database, so the second pass relies on this
        // call replacing the earlier rows.
        root->saveToDataBase(db(), 0);
        for (const QString &id : expectedChildren)
            nodeRow(id, 2);
        auto m = loadedMap();
        PXNodeModelPtr loaded = m->getNodeModelfromDB(db());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(ids(loaded->leftNodeModels()), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        EXPECT_EQ(ids(loaded->rightNodeModels()), QStringList{QStringLiteral("b")});
        EXPECT_EQ(*loaded->leftNodeIDs(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        EXPECT_EQ(*loaded->rightNodeIDs(), QStringList{QStringLiteral("b")});
        // The repeated "a" gives one child, at the place where it is first listed.
        EXPECT_EQ(ids(loaded->subNodeModels()), expectedChildren);
    }
}
