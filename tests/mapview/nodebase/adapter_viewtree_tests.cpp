// Building node-view trees from node records: side-list repair, links,
// refreshes, sidebar items of linked maps, the question-map template.

#include "adapter_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "mapview/nodebase/PXNodeRelationCharger.h"
#include "store/PXStoreSupport.h"
#include "projects/sidebar/PXTreeNode.h"

#include <algorithm>

namespace {

// One stored state of the root's side lists and what building the views must make of it. The
// stored lists may hold ids that match no child, or the same id twice.
struct SideCase
{
    const char *name;
    QStringList storedLeft;
    QStringList storedRight;
    QStringList leftViews;
    QStringList rightViews;
    // Expected writes of the side lists, in order, as "field:ids".
    QStringList writes;
};

} // namespace

TEST_F(AdapterTest, ViewTreeRepairsTheSideListsOfTheRoot)
{
    // The stored lengths, unknown ids included, choose the side for children without a place.
    // Cases one and two both have one known id per side, yet in the first the stored lists are 1
    // and 2 long and b goes left, while in the second they are 2 and 2 and b goes right. Only a
    // list whose ids change is written, the right one before the left.
    const SideCase cases[] = {
        {"unknown right id dropped, rest goes left", {"c"}, {"a", "x"}, {"c", "b"}, {"a"},
         {"right:a", "left:c,b"}},
        {"stored left as long as right, rest goes right", {"c", "y"}, {"a", "x"}, {"c"}, {"a", "b"},
         {"right:a,b", "left:c"}},
        {"both lists empty: all go right", {}, {}, {}, {"a", "b", "c"}, {"right:a,b,c"}},
        {"every child placed: nothing written", {"b"}, {"a", "c"}, {"b"}, {"a", "c"}, {}},
        {"a repeated id places one view only", {"b", "b"}, {"a", "c"}, {"b"}, {"a", "c"}, {"left:b"}},
    };
    for (const SideCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = node("a"), b = node("b"), cc = node("c");
        auto root = node("root", {a, b, cc}, 0);
        root->setLeftNodeIDs(c.storedLeft);
        root->setRightNodeIDs(c.storedRight);
        // The two setters above count as writes as well; what is recorded from here on comes from
        // the build alone.
        root->writes.clear();

        PXMapNode *v = PXNodeSqliteModel::getNodeFromNodeModel(root);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(textsOf(v->subNodes), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(textsOf(v->leftNodes), c.leftViews);
        EXPECT_EQ(textsOf(v->rightNodes), c.rightViews);

        QStringList writes;
        for (const auto &w : root->writes) {
            // Joins a write into one string, such as "left:c,b", so that field, ids and order are
            // compared in one go.
            writes.append(w.field + u':' + w.value.join(u','));
            // The repair has to reach the database and not just the record, or the same lists
            // would need repair at every load.
            EXPECT_TRUE(w.writtenThrough) << w.field.toStdString();
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(root->leftNodeIDs().value_or(QStringList()), c.leftViews);
        EXPECT_EQ(root->rightNodeIDs().value_or(QStringList()), c.rightViews);
        // The side record lists are left alone.
        EXPECT_TRUE(root->leftNodeModels().isEmpty());
        EXPECT_TRUE(root->rightNodeModels().isEmpty());
    }
}

TEST_F(AdapterTest, ViewTreeLinksViewsAndRecordsBothWays)
{
    auto leaf = node("leaf");
    auto mid = node("mid", {leaf});
    auto root = node("root", {mid}, 0);
    // Only mid names a linked map, so containedMap must be true for its view and false for the
    // views above and below it.
    mid->setContentMapIdentifiers(QStringList{"MAP-1"});
    // Takes the text from the root, which makes it the counterpart to mid in the size refresh
    // check below.
    root->setNodeString(QString());

    auto *v = static_cast<FakeNodeView *>(PXNodeSqliteModel::getNodeFromNodeModel(root));
    ASSERT_NE(v, nullptr);
    // QList::value gives a null pointer when the list is empty, so a missing child ends in the
    // assertion instead of an index out of range.
    auto *mv = static_cast<FakeNodeView *>(v->subNodes.value(0));
    ASSERT_NE(mv, nullptr);
    auto *lv = static_cast<FakeNodeView *>(mv->subNodes.value(0));
    ASSERT_NE(lv, nullptr);

    EXPECT_EQ(mv->supNode(), v);
    EXPECT_EQ(lv->supNode(), mv);
    EXPECT_EQ(v->supNode(), nullptr);
    // The link must hold both ways: the view holds its record and the record finds its view
    // through node().
    for (auto [view, model] : {std::pair<FakeNodeView *, PXNodeModelPtr>{v, root}, {mv, mid}, {lv, leaf}}) {
        EXPECT_EQ(view->nodeModel, model);
        EXPECT_EQ(model->node(), view);
        EXPECT_TRUE(model->shouldUpdateData());
        EXPECT_FALSE(view->questionMap);
        EXPECT_FALSE(view->deferred);
    }
    EXPECT_TRUE(mv->containedMap);
    EXPECT_FALSE(v->containedMap);
    EXPECT_FALSE(lv->containedMap);
    // Size refresh only for views with text.
    EXPECT_TRUE(v->displayRefreshes.empty());
    ASSERT_EQ(mv->displayRefreshes.size(), 1u);
    EXPECT_EQ(mv->displayRefreshes[0], std::make_pair(true, false));
    // A leaf keeps its stored side lists untouched.
    EXPECT_TRUE(leaf->writes.empty());
}

TEST_F(AdapterTest, DeferredViewTreeUsesDeferredViewsWithoutSizeRefresh)
{
    auto root = node("root", {node("a"), node("b")}, 0);
    auto *v = static_cast<FakeNodeView *>(PXNodeSqliteModel::getNodeFromNodeModelAsyn(root));
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->deferred);
    ASSERT_EQ(v->subNodes.size(), 2);
    for (PXMapNode *child : v->subNodes) {
        EXPECT_TRUE(static_cast<FakeNodeView *>(child)->deferred);
        // These children do have text, so the direct build would have refreshed their size; the
        // deferred one leaves that out.
        EXPECT_TRUE(static_cast<FakeNodeView *>(child)->displayRefreshes.empty());
    }
    EXPECT_TRUE(v->displayRefreshes.empty());
    // The side lists are still filled in deferred mode. Nothing was stored for either side, so
    // both children go right.
    EXPECT_EQ(textsOf(v->rightNodes), (QStringList{"a", "b"}));
}

TEST_F(AdapterTest, ViewTreeSkipsARecordAlreadyOnItsPath)
{
    auto b = node("b");
    auto a = node("a", {b});
    auto root = node("root", {a}, 0);
    // b lists its own grandparent and itself as children.
    b->setSubNodeModels({a, b, node("c")});
    b->setSubNodeIdentifiers(QStringList{"a", "b", "c"});

    PXMapNode *v = PXNodeSqliteModel::getNodeFromNodeModel(root);
    ASSERT_NE(v, nullptr);
    PXMapNode *bv = v->subNodes.value(0)->subNodes.value(0);
    ASSERT_NE(bv, nullptr);
    EXPECT_EQ(textsOf(bv->subNodes), QStringList{"c"});
    // One view each for root, a, b and c; the two skipped entries must not leave a view behind
    // either.
    EXPECT_EQ(views.size(), 4u);
}

TEST_F(AdapterTest, ViewTreeGivesLinkedMapsSidebarItemsOnlyUnderAShownParent)
{
    auto shownParent = PXMapSqliteModel::modelWithIdentifier("PARENT-SHOWN");
    shownParent->setName("shown");
    shownParent->setType(1);
    auto hiddenParent = PXMapSqliteModel::modelWithIdentifier("PARENT-HIDDEN");
    auto underShown = PXMapSqliteModel::modelWithIdentifier("SUB-1");
    underShown->setName("sub one");
    underShown->setType(1);
    underShown->setParentFileModel(shownParent);
    auto underHidden = PXMapSqliteModel::modelWithIdentifier("SUB-2");
    underHidden->setParentFileModel(hiddenParent);
    // Creating this item is what makes the first parent shown. The second parent gets none, and
    // that is the only difference that counts between the two linked maps.
    const PXTreeNodePtr parentItem = PXTreeNode::initWithFileModel(shownParent);

    auto linking = node("linking");
    linking->setContentMapModels({underShown, underHidden});
    linking->setContentMapIdentifiers(QStringList{"SUB-1", "SUB-2"});
    ASSERT_NE(PXNodeSqliteModel::getNodeFromNodeModel(node("root", {linking}, 0)), nullptr);

    ASSERT_EQ(parentItem->childNodes().size(), 1);
    const PXTreeNodePtr item = parentItem->childNodes()[0];
    // The new item is linked in three ways: to its map, to the parent item above it, and from the
    // map back to the item.
    EXPECT_EQ(item->nodeModel(), underShown);
    EXPECT_EQ(item->supNode(), parentItem);
    EXPECT_EQ(underShown->node(), item);
    // A map whose parent has no item gets none itself, as there would be nothing to hang it under.
    EXPECT_EQ(underHidden->node(), nullptr);

    // Built again: the map already has its item, none is added.
    ASSERT_NE(PXNodeSqliteModel::getNodeFromNodeModel(linking), nullptr);
    // The second build starts at the linking node itself, so it meets the same maps again and must
    // find the existing item by way of the map.
    EXPECT_EQ(parentItem->childNodes().size(), 1);
}

TEST_F(AdapterTest, QuestionMapTemplateHasOneSolutionNodeAndLeavesOutPurposeChildren)
{
    // x: children 用途, k (k: children 用途, m); y: no children.
    auto m = node("m");
    // A purpose child on this level as well as under x shows that the filter works at every depth,
    // not just below the given nodes.
    auto k = node("k", {node("用途"), m});
    auto x = node("x", {node("用途"), k});
    auto y = node("y");
    y->setNodeType(3);
    auto root = node("root", {x, y}, 0);
    root->setNodeType(1);

    PXMapNode *v = PXNodeSqliteModel::getNewLayoutNodeMode(root, {x, y}, 0, 1);
    ASSERT_NE(v, nullptr);
    const PXNodeModelPtr rootCopy = v->nodeModel;
    // The template is built from copies with new identifiers, so saving it cannot overwrite the
    // rows of the source nodes.
    EXPECT_NE(rootCopy->identifier(), root->identifier());
    EXPECT_EQ(rootCopy->nodeString(), "root");
    // The source was set to type 1 above; its copy becomes the root of a new map and therefore
    // gets type 0.
    EXPECT_EQ(rootCopy->nodeType(), 0u);
    EXPECT_FALSE(rootCopy->shouldUpdateData());

    // Both given nodes hang below one inserted node: the root copy has a single child, and x and y
    // come one level further down.
    ASSERT_EQ(v->subNodes.size(), 1);
    PXMapNode *solution = v->subNodes[0];
    EXPECT_EQ(solution->nodeModel->nodeString(), QStringLiteral("解决方法"));
    EXPECT_EQ(solution->nodeModel->nodeType(), 1u);
    EXPECT_EQ(solution->supNode(), v);
    EXPECT_EQ(rootCopy->subNodeModels(), PXNodeModelList{solution->nodeModel});
    EXPECT_EQ(solution->nodeModel->parentNodeModel(), rootCopy);
    EXPECT_EQ(solution->nodeModel->parentIdentifier(), rootCopy->identifier());
    // The inserted node stays open while the copies below it are each collapsed once, so the new
    // map opens with x and y in sight.
    EXPECT_EQ(static_cast<FakeNodeView *>(solution)->hideAllSubNodesCalls, 0);

    ASSERT_EQ(solution->subNodes.size(), 2);
    PXMapNode *xv = solution->subNodes[0];
    PXMapNode *yv = solution->subNodes[1];
    EXPECT_EQ(xv->nodeModel->nodeString(), "x");
    // The copies sit one level deeper than children of a root, hence type 2 for x; y has type 3
    // and keeps it.
    EXPECT_EQ(xv->nodeModel->nodeType(), 2u);
    EXPECT_EQ(yv->nodeModel->nodeType(), 3u);   // types above 2 are kept
    EXPECT_NE(xv->nodeModel->identifier(), x->identifier());
    ASSERT_EQ(xv->subNodes.size(), 1);
    PXMapNode *kv = xv->subNodes[0];
    EXPECT_EQ(kv->nodeModel->nodeString(), "k");
    EXPECT_EQ(textsOf(kv->subNodes).size(), 1);
    EXPECT_EQ(kv->subNodes[0]->nodeModel->nodeString(), "m");
    // Records and id list must both name the copy of k; an id taken from the source would tie the
    // new map to the old node.
    EXPECT_EQ(idsOf(xv->nodeModel->subNodeModels()), QStringList{kv->nodeModel->identifier()});
    EXPECT_EQ(xv->nodeModel->subNodeIdentifiers().value_or(QStringList()),
              QStringList{kv->nodeModel->identifier()});
    for (PXMapNode *copy : {xv, yv, kv, kv->subNodes[0]})
        EXPECT_EQ(static_cast<FakeNodeView *>(copy)->hideAllSubNodesCalls, 1) << copy->nodeModel->nodeString().toStdString();
    // The sources are untouched.
    EXPECT_EQ(x->subNodeModels().size(), 2);
    EXPECT_EQ(root->nodeType(), 1u);
}

TEST_F(AdapterTest, RepairedSideListsReachTheRow)
{
    auto a = node("a"), b = node("b"), c = node("c");
    auto root = node("root", {a, b, c}, 0);
    root->setLeftNodeIDs(QStringList{"c"});
    root->setRightNodeIDs(QStringList{"a", "x"});
    // Saves the lists with the unknown id first, so the row holds the faulty state and the checks
    // below can pass only if the build rewrites it.
    PXSqliteModelManager::dataSaveinTransaction([&] { root->saveSelf(ST_EDIT); });

    ASSERT_NE(PXNodeSqliteModel::getNodeFromNodeModel(root), nullptr);
    QStringList right, left;
    ASSERT_TRUE(PXStore::parseJsonStringArray(
        scalar(db(), "select rightNodeIDs as v from t1_node where identifier = 'root'").toString(), &right));
    ASSERT_TRUE(PXStore::parseJsonStringArray(
        scalar(db(), "select leftNodeIDs as v from t1_node where identifier = 'root'").toString(), &left));
    EXPECT_EQ(right, QStringList{"a"});
    // The stored left list is shorter than the right one, 1 against 2, so b goes left behind c
    // although the right side keeps only a.
    EXPECT_EQ(left, (QStringList{"c", "b"}));
}

TEST_F(AdapterTest, ViewTreesOfA100000DeepChainAreBuiltAndFreed)
{
    // Records built without writes, side lists already in order.
    constexpr int kDepth = 100000;
    PXNodeModelPtr top;
    PXNodeModelList chain;
    // Setting up 100000 records with a database write for each setter would take far too long, and
    // the test needs no rows.
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        top = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("n0"));
        top->setNodeString(QStringLiteral("n0"));
        chain.append(top);
        for (int i = 1; i < kDepth; ++i) {
            const PXNodeModelPtr child = PXNodeSqliteModel::modelWithIdentifier(QStringLiteral("n%1").arg(i));
            child->setNodeString(QStringLiteral("n%1").arg(i));
            // A reference into the list: the append at the end of the loop body may move the
            // storage, so it must not be used after that.
            const PXNodeModelPtr &parent = chain.last();
            child->setParentNodeModel(parent);
            parent->setSubNodeModels({child});
            parent->setSubNodeIdentifiers(QStringList{child->identifier()});
            // Placing each child on the right in advance means that the build finds every side
            // list in order and has nothing to repair.
            parent->setRightNodeIDs(QStringList{child->identifier()});
            chain.append(child);
        }
    });

    PXMapNode *tree = PXNodeSqliteModel::getNodeFromNodeModel(top);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(views.size(), size_t(kDepth));
    // Views are kept in the order they were made, and with one child per level the last one made
    // is the deepest.
    PXMapNode *deepest = views.back();
    EXPECT_EQ(deepest->nodeModel, chain.last());
    EXPECT_EQ(chain.last()->node(), deepest);
    int depth = 0;
    // Walks up in a loop and counts steps, not nodes: 100000 views from top to bottom are 99999
    // links apart.
    for (PXMapNode *up = deepest; up->supNode(); up = up->supNode())
        ++depth;
    EXPECT_EQ(depth, kDepth - 1);
    // Deleting the top view must free the whole chain. At this depth one nested call per level
    // could use up the stack.
    delete tree;
    // The list holds QPointers, which turn null when their object is destroyed, so it can tell
    // that each view is gone.
    EXPECT_TRUE(std::all_of(views.begin(), views.end(), [](const auto &view) { return view.isNull(); }));

    // The question-map template copies the chain below its solution node.
    views.clear();
    PXMapNode *copy = PXNodeSqliteModel::getNewLayoutNodeMode(top, top->subNodeModels(), 0, 1);
    ASSERT_NE(copy, nullptr);
    // The root copy and the inserted node make two, and the 99999 records below the top make the
    // rest: 100001.
    EXPECT_EQ(views.size(), size_t(kDepth + 1));
    EXPECT_EQ(views.back()->nodeModel->nodeString(), chain.last()->nodeString());
    // The copied records hold one another as children; unlinked, each goes
    // with its view.
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        // This has to come before the delete, as the records are reached through the views and the
        // pointers are null afterwards.
        for (const QPointer<FakeNodeView> &view : views)
            view->nodeModel->setSubNodeModels({});
    });
    delete copy;
    EXPECT_TRUE(std::all_of(views.begin(), views.end(), [](const auto &view) { return view.isNull(); }));

    // A record releases its children when it goes (recursively); unlinked
    // first, the chain is released one record at a time.
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        // The chain list still holds every record here, so unlinking destroys none of them.
        // std::as_const keeps the loop from detaching the Qt list.
        for (const PXNodeModelPtr &record : std::as_const(chain))
            record->setSubNodeModels({});
    });
}
