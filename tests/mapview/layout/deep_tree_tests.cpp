// Trees deep and wide: every layout walks a chain 100,000 levels deep, and
// after a pass the canvas holds every placed node and connector.

#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

StubNode *buildChain(StubMap &map, int length)
{
    PXMapNode *node = map.root();
    for (int i = 1; i < length; ++i)
        node = map.add(node, QSizeF(40 + i % 7 * 10, 20 + i % 3 * 6));
    return static_cast<StubNode *>(node);
}

// Names the first placed node or connector outside the canvas, or nothing.
std::string firstOutsideTheCanvas(StubMap &map)
{
    const QSizeF size = map.canvas.canvasSize;
    const QRectF canvas(0, 0, size.width(), size.height());
    const auto inside = [&](const QRectF &r) {
        return r.left() >= canvas.left() && r.right() <= canvas.right() && r.top() >= canvas.top()
            && r.bottom() <= canvas.bottom();
    };
    for (PXMapNode *node : addToSelectedSet(*map.root())) {
        if (node->isHidden())
            continue;
        const QRectF rect = node->newRect();
        if (!inside(rect))
            return "node at (" + std::to_string(rect.x()) + ", " + std::to_string(rect.y()) + ")";
    }
    for (const auto &layer : map.canvas.layers.sublayers()) {
        const QRectF bounds = layer->path().boundingRect();
        if (!layer->isHidden() && !inside(bounds))
            return "connector at (" + std::to_string(bounds.x()) + ", " + std::to_string(bounds.y()) + ")";
    }
    return {};
}

TEST(DeepTrees, AChain100000LevelsDeepIsLaidOutInEveryLayout)
{
    const char *names[] = {"vertical", "horizontal", "classical"};
    for (int layoutType = 0; layoutType < 3; ++layoutType) {
        SCOPED_TRACE(names[layoutType]);
        StubMap map(layoutType);
        StubNode *deepest = buildChain(map, 100000);
        map.layout();

        // Measured from the leaf up: the root's total spans the whole chain.
        const QSizeF total = map.root()->layoutState.totalSize;
        EXPECT_GT(layoutType == 1 || layoutType == 2 ? total.width() : total.height(), 100000 * 10.0);
        // Placed down to the leaf, each node one step further than its parent.
        const auto placedBelowItsParent = [&] {
            const QRectF leaf = deepest->newRect();
            const QRectF above = deepest->supNode()->newRect();
            return deepest->frame() == leaf && (layoutType == 0 ? leaf.y() < above.y() : leaf.x() > above.x());
        };
        EXPECT_TRUE(placedBelowItsParent());
        // Every connector drawn, and the canvas holds the whole chain.
        EXPECT_EQ(map.canvas.layers.count(), 99999);
        EXPECT_EQ(firstOutsideTheCanvas(map), "");
        EXPECT_EQ(addToSelectedSet(*map.root()).size(), 100000);

        // The pass over one subtree walks it the same way.
        updateNodeLayoutWithAnimate(*map.root()->subNodes.first(), false);
        EXPECT_TRUE(placedBelowItsParent());
    }
}

TEST(DeepTrees, ClassicalMapsStayOnTheCanvas)
{
    struct Case
    {
        const char *name;
        int children;   // under the root
        int chain;      // levels of a chain under the first main node
    };
    const Case cases[] = {
        {"root with 10,000 children", 10000, 0},
        {"5,000-deep chain", 1, 5000},
        {"100 main nodes with chains", 100, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StubMap map(2);
        for (int i = 0; i < c.children; ++i) {
            PXMapNode *node = map.add(map.root(), QSizeF(50 + i % 5 * 20, 20 + i % 4 * 8));
            for (int d = 1; d < c.chain; ++d)
                node = map.add(node, QSizeF(60, 20));
        }
        map.layout();
        EXPECT_EQ(firstOutsideTheCanvas(map), "");
        map.layout();   // with the switches the first pass made
        EXPECT_EQ(firstOutsideTheCanvas(map), "");
        // The root stays centred on the grown canvas.
        const QRectF root = map.root()->newRect();
        const QSizeF size = map.canvas.canvasSize;
        EXPECT_EQ(root.x(), std::trunc((size.width() - root.width()) / 2));
        EXPECT_EQ(root.y(), std::trunc((size.height() - root.height()) / 2));
        // A second pass finds the canvas large enough and keeps every position.
        std::vector<QRectF> before;
        for (PXMapNode *node : addToSelectedSet(*map.root()))
            before.push_back(node->newRect());
        const QSizeF sizeBefore = map.canvas.canvasSize;
        map.layout();
        EXPECT_EQ(map.canvas.canvasSize, sizeBefore);
        std::vector<QRectF> after;
        for (PXMapNode *node : addToSelectedSet(*map.root()))
            after.push_back(node->newRect());
        EXPECT_EQ(after, before);
        EXPECT_EQ(firstOutsideTheCanvas(map), "");
    }
}

} // namespace
