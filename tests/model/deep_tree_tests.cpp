// A map whose node tree is one chain 100,000 levels deep, stored in the
// database: it saves, loads, is searched, copied, exported and released
// without a call stack that grows with its depth.

#include "map_fixture.h"

namespace {

constexpr int kDepth = 100000;

QString chainId(int level)
{
    return QStringLiteral("N%1").arg(level);
}

// The deepest level below the node (the node is level 1), on a stack.
int depthBelow(const PXNodeModelPtr &root)
{
    int deepest = 0;
    std::vector<std::pair<PXNodeModelPtr, int>> stack{{root, 1}};
    while (!stack.empty()) {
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
            parent->PXNodeBaseModel::setMapIdentifier(QStringLiteral("DEEP"));
            for (int level = 1; level < kDepth; ++level) {
                PXNodeModelPtr child = node(chainId(level), QStringLiteral("level %1").arg(level));
                child->PXNodeBaseModel::setMapIdentifier(QStringLiteral("DEEP"));
                attach(parent, {child});
                parent = child;
            }
            ASSERT_TRUE(PXSqliteModelManager::dataSaveinTransactionChecked([&]() { map->saveDataToLocal(0); }));
        });
    }
};

TEST_F(DeepTreeTest, AChainInTheDatabaseLoadsAndEveryWalkCompletes)
{
    storeChain();
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), kDepth);

    PXMapModelPtr map = record(QStringLiteral("DEEP"), QStringLiteral("deep"), 1);
    map->PXMapBaseModel::setRootNodeIdentifier(chainId(0));
    PXNodeModelPtr root = map->getNodeModelfromDB(db());
    ASSERT_TRUE(root);
    map->setRootNodeModel(root);
    EXPECT_EQ(depthBelow(root), kDepth);

    // Searches.
    const PXNodeModelList found = root->searchResultForNodeWithKey(QStringLiteral("level 99999"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->identifier(), chainId(kDepth - 1));
    EXPECT_EQ(root->allSubNode().size(), kDepth);
    EXPECT_TRUE(root->searchResultForNodeWithKey(QString()).isEmpty());
    EXPECT_EQ(map->searchResultForNodeWithKey(QStringLiteral("level 5")).size(), 1);

    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        // Copies, linked and detached, and the relations of a copy.
        PXNodeModelPtr linked = PXNodeSqliteModel::modelWithModel(root);
        ASSERT_TRUE(linked);
        EXPECT_EQ(depthBelow(linked), kDepth);
        linked->buildRelationship();
        PXNodeModelPtr detached = PXNodeSqliteModel::modelWithDataCopyFromModel(root);
        ASSERT_TRUE(detached);
        EXPECT_EQ(depthBelow(detached), kDepth);

        // A subtree exported into a map of its own keeps the chain, retyped.
        PXMapModelPtr exported = root->subNodeModels().first()->exportOut();
        ASSERT_TRUE(exported && exported->rootNodeModel());
        EXPECT_EQ(depthBelow(exported->rootNodeModel()), kDepth - 1);
        EXPECT_EQ(exported->rootNodeModel()->nodeType(), 0u);
        EXPECT_EQ(exported->rootNodeModel()->subNodeModels().first()->nodeType(), 1u);
    });
    // Releasing the trees ends the test: no recursion on the way out.
}
