// The layout engines node views hold: one per map and layout type.

#include "node_fixture.h"

#include "mapview/layout/PXClassicalLayoutUtil.h"
#include "mapview/layout/PXLayoutUtil.h"

TEST_F(NodeTest, TheViewsOfAMapShareOneEngineForEachLayoutType)
{
    auto a = node("a", "a", 1);
    auto b = node("b", "b", 2);
    const PXMapModelPtr map = storedMap(1, 0, {a}, {b});
    PXMapNodeView *root = loadViews(map);
    ASSERT_NE(root, nullptr);
    PXMapNodeView *main = child(root, 0);
    ASSERT_NE(main, nullptr);
    PXMapNodeView *leaf = child(main, 0);
    ASSERT_NE(leaf, nullptr);
    const std::shared_ptr<PXLayoutUtil> engine = root->layoutUtil;
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->type, 1u);
    EXPECT_EQ(main->layoutUtil, engine);
    EXPECT_EQ(leaf->layoutUtil, engine);

    // Another map's views have their own.
    const PXMapModelPtr other = mapWithNodes(QStringLiteral("N"), QStringLiteral("Other"));
    other->setLayoutType(1);
    PXMapNodeView *otherRoot = viewOf(other->rootNodeModel());
    ASSERT_NE(otherRoot->layoutUtil, nullptr);
    EXPECT_EQ(otherRoot->layoutUtil->type, 1u);
    EXPECT_NE(otherRoot->layoutUtil, engine);

    // A view of no map still has one, of the vertical layout.
    PXMapNodeView loose{QRectF()};
    ASSERT_NE(loose.layoutUtil, nullptr);
    EXPECT_EQ(loose.layoutUtil->type, 0u);
    EXPECT_NE(loose.layoutUtil, engine);

    // A view switched to another layout takes its map's engine of that type,
    // and switched back, the first one again.
    leaf->setLayoutUtilWithLayoutType(2);
    ASSERT_NE(dynamic_cast<PXClassicalLayoutUtil *>(leaf->layoutUtil.get()), nullptr);
    main->setLayoutUtilWithLayoutType(2);
    EXPECT_EQ(main->layoutUtil, leaf->layoutUtil);
    otherRoot->setLayoutUtilWithLayoutType(2);
    EXPECT_NE(otherRoot->layoutUtil, leaf->layoutUtil);
    leaf->setLayoutUtilWithLayoutType(1);
    EXPECT_EQ(leaf->layoutUtil, engine);

    // The engine is the views': it goes with the last view that holds it.
    const std::weak_ptr<PXLayoutUtil> classical = main->layoutUtil;
    main->setLayoutUtilWithLayoutType(1);
    otherRoot->setLayoutUtilWithLayoutType(1);
    EXPECT_TRUE(classical.expired());
}
