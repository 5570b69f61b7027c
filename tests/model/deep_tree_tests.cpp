// A map whose node tree is one chain 100,000 levels deep, stored in the
// database: it saves, loads, is searched, copied, exported, added, removed
// and released without a call stack that grows with its depth; and the same
// for a chain of 100,000 nested folders.

#include "map_fixture.h"

#include "platform/UndoManager.h"

#include <QCoreApplication>

namespace {

// Counts nodes, the root included, so identifiers run from N0 to N99999 and the root stands at
// level 1 for depthBelow.
constexpr int kDepth = 100000;

QString chainId(int level)
{
    return QStringLiteral("N%1").arg(level);
}

// The deepest level below the node (the node is level 1), on a stack.
int depthBelow(const PXNodeModelPtr &root)
{
    int deepest = 0;
    // Pending nodes wait in this vector on the heap, so the depth costs no call frames. In a chain
    // each popped node pushes one child, and the vector never holds more than one entry.
    std::vector<std::pair<PXNodeModelPtr, int>> stack{{root, 1}};
    while (!stack.empty()) {
        // The binding copies the pair. A reference into the vector would dangle after pop_back,
        // while node and level are still needed for the children.
        auto [node, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for (const PXNodeModelPtr &child : node->subNodeModels())
            stack.push_back({child, level + 1});
    }
    return deepest;
}

} // namespace

class DeepTreeTest : public MapStoreTest
{
protected:
    // Saves map "DEEP" with its chain and releases it from memory.
    void storeChain()
    {
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            PXMapModelPtr map = record(QStringLiteral("DEEP"), QStringLiteral("deep"), 1);
            PXNodeModelPtr root = node(chainId(0), QStringLiteral("level 0"), 0);
            map->setRootNodeModel(root);
            map->setRootNodeIdentifier(root->identifier());
            PXNodeModelPtr parent = root;
            // The qualified name calls the base class's setter itself, bypassing any override
            // further down.
            parent->PXNodeBaseModel::setMapIdentifier(QStringLiteral("DEEP"));
            // Starts at 1 because the root is level 0: kDepth - 1 children plus the root give
            // kDepth nodes.
            for (int level = 1; level < kDepth; ++level) {
                PXNodeModelPtr child = node(chainId(level), QStringLiteral("level %1").arg(level));
                child->PXNodeBaseModel::setMapIdentifier(QStringLiteral("DEEP"));
                attach(parent, {child});
                parent = child;
            }
            // A failed ASSERT_TRUE returns from this lambda only, not from storeChain or the test
            // that called it, so the test would go on to its row count.
            ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { map->saveDataToLocal(0); }));
        });
    }
};

TEST_F(DeepTreeTest, AChainInTheDatabaseLoadsAndEveryWalkCompletes)
{
    storeChain();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), kDepth);

    PXMapModelPtr map = record(QStringLiteral("DEEP"), QStringLiteral("deep"), 1);
    // The fresh record is given the root's identifier and nothing else. The rest of the chain has
    // to come from the stored rows.
    map->PXMapBaseModel::setRootNodeIdentifier(chainId(0));
    PXNodeModelPtr root = map->getNodeModelfromDB(db());
    ASSERT_TRUE(root);
    map->setRootNodeModel(root);
    EXPECT_EQ(depthBelow(root), kDepth);

    // Searches.
    const PXNodeModelList found = root->searchResultForNodeWithKey(QStringLiteral("level 99999"));
    // Labels end at "level 99999", so no other text contains this key and the deepest node is the
    // only hit.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->identifier(), chainId(kDepth - 1));
    EXPECT_EQ(root->allSubNode().size(), kDepth);
    EXPECT_TRUE(root->searchResultForNodeWithKey(QString()).isEmpty());
    // The map's search gives one result per map, not per node. The key is contained in 11,111
    // labels here (5, 50 to 59, 500 to 599 and so on), yet the size is 1.
    EXPECT_EQ(map->searchResultForNodeWithKey(QStringLiteral("level 5")).size(), 1);

    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        // Copies, linked and detached, and the relations of a copy.
        PXNodeModelPtr linked = PXNodeSqliteModel::modelWithModel(root);
        ASSERT_TRUE(linked);
        EXPECT_EQ(depthBelow(linked), kDepth);
        // Nothing is asserted about the relations. What counts is that the call returns at this
        // depth.
        linked->buildRelationship();
        PXNodeModelPtr detached = PXNodeSqliteModel::modelWithDataCopyFromModel(root);
        ASSERT_TRUE(detached);
        EXPECT_EQ(depthBelow(detached), kDepth);

        // A subtree exported into a map of its own keeps the chain, retyped.
        PXMapModelPtr exported = root->subNodeModels().first()->exportOut();
        ASSERT_TRUE(exported && exported->rootNodeModel());
        // The export starts at the root's first child, so it is one level shorter: 99,999. That
        // child becomes a root and takes type 0, and the node under it type 1.
        EXPECT_EQ(depthBelow(exported->rootNodeModel()), kDepth - 1);
        EXPECT_EQ(exported->rootNodeModel()->nodeType(), 0u);
        EXPECT_EQ(exported->rootNodeModel()->subNodeModels().first()->nodeType(), 1u);
    });
    // Releasing the trees ends the test: no recursion on the way out.
}

TEST_F(DeepTreeTest, AddingAndRemovingAChainWithAnUndoManagerNeedsNoDeepStack)
{
    PXNodeModelPtr root;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        root = node(chainId(0), QStringLiteral("level 0"), 0);
        PXNodeModelPtr parent = root;
        for (int level = 1; level < kDepth; ++level) {
            PXNodeModelPtr child = node(chainId(level), QStringLiteral("level %1").arg(level));
            attach(parent, {child});
            parent = child;
        }
    });

    UndoManager undo;
    // With grouping by event off, the test opens and closes each undo group itself, so begin and
    // end must enclose every recorded change.
    undo.setGroupsByEvent(false);
    undo.beginUndoGrouping();
    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { root->addDataWithUndoManager(&undo); }));
    undo.endUndoGrouping();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), kDepth);
    EXPECT_TRUE(undo.canUndo());
    // Drops the actions of the add. Otherwise canUndo would still be true after the removal, even
    // if the removal had registered nothing.
    undo.removeAllActions();

    undo.beginUndoGrouping();
    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked(
        [&]() { root->removeDataWithUndoManager(&undo, true); }));
    undo.endUndoGrouping();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    EXPECT_TRUE(undo.canUndo());
    undo.removeAllActions();

    // The removal took the rows but left the chain in memory under root, so the same objects can
    // be written again. Passing no undo manager must store and remove just as many rows.
    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { root->addDataWithUndoManager(nullptr); }));
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), kDepth);
    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked(
        [&]() { root->removeDataWithUndoManager(nullptr, true); }));
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);
    // The picture jobs queued by the adds hold their nodes until they run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(DeepTreeTest, AFolderChainIsWalkedSavedSearchedAndReleased)
{
    constexpr int kFolders = 100000;
    PXMapModelPtr top;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        top = record(QStringLiteral("F0"), QStringLiteral("folder 0"), 0);
        PXMapModelPtr parent = top;
        for (int level = 1; level < kFolders; ++level) {
            // True for level 99999 only: the innermost record is a map with a root node and node
            // "a", and every record above it is a plain folder. That is why t1_node holds 2 rows
            // below.
            const bool last = level + 1 == kFolders;
            PXMapModelPtr child = last ? mapWithNodes(QStringLiteral("F%1").arg(level), QStringLiteral("map"), {"a"})
                                       : record(QStringLiteral("F%1").arg(level), QStringLiteral("folder %1").arg(level), 0);
            contain(parent, {child});
            parent = child;
        }
    });

    // The list starts with the record itself and goes downwards, so in a chain the last entry is
    // the deepest map.
    const PXMapModelList all = top->getAllSubModel();
    ASSERT_EQ(all.size(), kFolders);
    EXPECT_EQ(all.first(), top);
    EXPECT_EQ(all.last()->identifier(), QStringLiteral("F%1").arg(kFolders - 1));

    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { top->saveDataToLocal(ST_CREATE); }));
    EXPECT_EQ(count(db(), QStringLiteral("t1_file")), kFolders);
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 2);

    const QString deepest = QStringLiteral("F%1").arg(kFolders - 1);
    EXPECT_EQ(top->searchMapModelWithMapIdentifier(deepest), all.last());
    EXPECT_FALSE(top->searchMapModelWithMapIdentifier(QStringLiteral("none")));

    // Saves the deepest map's nodes a second time, starting from the top folder. The count must
    // stay at 2: rows are replaced, not added.
    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked(
        [&]() { top->saveDataToLocalWithMapID(deepest, ST_EDIT); }));
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 2);

    top->setWorkSpaceModel(nullptr);
    // The switch is on before the identifier changes, because no save call follows: the setter
    // alone has to bring the new value to the innermost record and into all 100,000 rows.
    top->setShouldUpdateData(true);
    ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked(
        [&]() { top->setWorkSpaceIdentifier(QStringLiteral("WS2")); }));
    EXPECT_EQ(all.last()->workSpaceIdentifier(), QStringLiteral("WS2"));
    EXPECT_EQ(rows(db(), QStringLiteral("t1_file"), QStringLiteral("workSpaceIdentifier = 'WS2'")), kFolders);
    // Releasing the folder tree ends the test: no recursion on the way out.
}
