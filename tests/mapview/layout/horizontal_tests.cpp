/*
 * Checks the layout in which a node's children stand in one column to its right. The tests build
 * small trees of stub nodes from content sizes and, apart from the plain size checks, run a layout
 * pass before comparing frames, totals, connector paths or drag results with values worked out
 * from the tree. The y axis points up: a node's top edge is y + height, and the first child of a
 * column has the largest y. Node x positions are cut to whole numbers, while y may keep a
 * fraction.
 */
#include "LayoutStubs.h"

#include "mapview/layout/PXHorizentalLayoutUtil.h"
#include "mapview/layout/PXLayoutPass.h"

#include <gtest/gtest.h>

namespace {

TEST(HorizontalLayout, NodeSizeAndFrameForContent)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *leaf = map.add(main, {40.9, 20.5});
    auto &engine = *map.root()->layoutUtil;
    EXPECT_EQ(engine.nodeSizeWithContentViewFrame(QRectF(0, 0, 50, 20)), QSizeF(80, 26));
    // A frame is the content plus 6 each way, plus 15 where a button needs room: below the root's
    // content (24 + 6 + 15 = 45), and beside that of a node with children (50 + 6 + 15 = 71).
    EXPECT_EQ(engine.nodeFrameForNode(map.root(), {80, 24}), QRectF(0, 0, 86, 45));
    EXPECT_EQ(engine.nodeFrameForNode(main, {50, 20}), QRectF(0, 0, 71, 26));
    // Fractions are cut, not rounded: 40.9 + 6 = 46.9 becomes 46, and 20.5 + 6 = 26.5 becomes 26.
    EXPECT_EQ(engine.nodeFrameForNode(leaf, {40.9, 20.5}), QRectF(0, 0, 46, 26));
}

TEST(HorizontalLayout, LoneRootSitsNearTheLeftEdgeVerticallyCentred)
{
    StubMap map(1);
    map.root()->createNodeSwitch(QRectF());
    map.layout();
    EXPECT_EQ(map.root()->frame(), QRectF(50, (900 - 45) / 2.0, 86, 45));
    EXPECT_TRUE(map.root()->nodeSwitch()->isHidden());
    EXPECT_EQ(map.root()->layoutState.totalSize, QSizeF(86, 45));   // the root's own width
}

TEST(HorizontalLayout, TotalsGrowToTheRight)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 20});      // 71 x 26 with a child
    StubNode *wide = map.add(main, {140, 20});           // leaf 146: total 226
    map.add(main, {40, 30});                             // leaf 46 x 36: total 126
    StubNode *leaf = map.add(map.root(), {50, 20});      // leaf 56 x 26
    map.layout();
    // A leaf's total is 80 wider than its frame: 56 + 80 = 136.
    EXPECT_EQ(leaf->layoutState.totalSize, QSizeF(136, 26));
    EXPECT_EQ(leaf->layoutState.subTotalSize, QSizeF(136, 26));
    EXPECT_EQ(wide->layoutState.totalSize, QSizeF(226, 26));
    // A parent takes its own width, one gap and the widest child total, while the child heights
    // add up: 26 + 36 = 62.
    EXPECT_EQ(main->layoutState.totalSize, QSizeF(71 + 30 + 226, 62));
    EXPECT_EQ(main->layoutState.subTotalSize, QSizeF(327, 62));
    EXPECT_EQ(main->layoutState.gap, 30);
    EXPECT_EQ(map.root()->layoutState.totalSize, QSizeF(86 + 30 + 327, 88));
}

TEST(HorizontalLayout, SingleRootChildIsCentredOnTheRootsContent)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 21});
    map.layout();
    const QRectF root = map.root()->newRect();
    const QRectF f = main->frame();
    EXPECT_EQ(f.x(), std::trunc(root.x() + root.width() + 30));
    // The root's content centre is 3 + 24 / 2 = 15 from its lower edge and the frame's centre is
    // 22.5, hence the 7.5. The same offset must hold for the child and the content, or the two
    // would not line up.
    EXPECT_DOUBLE_EQ(f.y() + f.height() / 2, rectCenterPoint(root).y() - 7.5);
    const QRectF content = map.root()->contentRect;
    EXPECT_DOUBLE_EQ(root.y() + content.y() + content.height() / 2, rectCenterPoint(root).y() - 7.5);
}

TEST(HorizontalLayout, ChildrenStandInAColumnEachCentredInItsSlot)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *a = map.add(main, {40, 20});               // 26 high, slot 26
    StubNode *b = map.add(main, {40, 20});
    map.add(b, {40, 20});
    map.add(b, {40, 20});                                // b's slot 52
    StubNode *c = map.add(main, {40, 40});               // 46 high
    map.layout();
    const QRectF m = main->newRect();
    const double cy = rectCenterPoint(m).y();
    const double x = std::trunc(m.x() + m.width() + 30);
    // Slots are filled from the top edge down. With heights 26 + 52 + 46 = 124 the column starts
    // at cy + 62, which puts a at cy + 36, b at cy - 3 (13 spare on either side in its slot of 52)
    // and c at cy - 62.
    double top = cy + main->layoutState.subTotalSize.height() / 2;
    EXPECT_EQ(main->layoutState.subTotalSize.height(), 26 + 52 + 46);
    for (StubNode *child : {a, b, c}) {
        const double slot = child->layoutState.totalSize.height();
        EXPECT_EQ(child->frame().topLeft(), QPointF(x, top - (slot - child->frame().height()) / 2 - child->frame().height()));
        top -= slot;
    }
    // The stored position is cut in both directions, unlike the frame, whose y can be fractional.
    EXPECT_EQ(b->layoutState.defaultPosition, QPointF(std::trunc(b->frame().x()), std::trunc(b->frame().y())));
}

TEST(HorizontalLayout, NodeInsideSwitchMoreButtonAndContent)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *leaf = map.add(main, {40, 20});
    map.root()->setMoreBtnFrame(QRectF());
    map.layout();
    // Centred along the lower edge: (86 - 15) / 2 = 35.5 is cut to 35.
    EXPECT_EQ(map.root()->moreBtnFrame(), QRectF(35, 30, 15, 15));    // 86 x 45
    EXPECT_EQ(map.root()->contentRect, QRectF(3, 3, 80, 24));
    ASSERT_NE(main->nodeSwitch(), nullptr);
    EXPECT_EQ(main->nodeSwitch()->frame(), QRectF(71 - 15 - 4, 5, 15, 15));
    EXPECT_EQ(main->contentRect, QRectF(3, 3, 50, 20));
    EXPECT_EQ(leaf->contentRect, QRectF(3, 3, 40, 20));
}

TEST(HorizontalLayout, ConnectorIsOneCurveWhateverTheLineType)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *a = map.add(main, {40, 20});
    map.add(main, {40, 20});
    for (int lineType : {0, 1, 2, 3}) {
        map.canvas.stubRecords.mapLineType = lineType;
        map.layout();
        for (StubNode *node : {main, a}) {
            const QRectF p = node->supNode()->newRect();
            const QRectF k = node->newRect();
            const double sx = p.x() + p.width();
            const double sy = rectCenterPoint(p).y() - (node == main ? 7.5 : 0);   // root: content centre
            // The curve ends 4 inside the node's left edge, so a gap of 30 gives dx = 34.
            const double ex = k.x() + 4, ey = rectCenterPoint(k).y();
            const double dx = ex - sx, dy = ey - sy;
            const QPainterPath path = node->lineLayer->path();
            ASSERT_EQ(path.elementCount(), 4);
            EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(sx, sy));
            // At 0.6 of dx the control points pass each other: for dx = 34 the first lies 20.4
            // from the start, the second 13.6.
            EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(sx + 0.6 * dx, sy - 0.02 * dy));
            EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(ex - 0.6 * dx, ey + 0.02 * dy));
            EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(ex, ey));
        }
    }
    a->type = PXMapNode::Annotation;
    map.layout();
    EXPECT_EQ(a->lineLayer->lineDashPattern(), (QVector<qreal>{5, 8}));
}

TEST(HorizontalLayout, DropZoneIsTheParentsColumnAroundTheNode)
{
    StubMap map(1);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *a = map.add(main, {40, 20});
    map.add(main, {40, 20});
    map.layout();
    const QRectF p = main->newRect();
    const double t = main->layoutState.totalSize.height();
    const QRectF f = a->frame();
    // The zone is the parent's total height plus 4 at either end: with t = 52 it is 60 high. It
    // reaches 30 beyond the node on both sides. The lower and left edges belong to it, the upper
    // and right ones do not.
    const double bottom = rectCenterPoint(p).y() - t / 2 - 4;
    const struct { QPointF point; bool inside; } cases[] = {
        {{f.x() - 30, bottom}, true},
        {{f.x() - 30.5, bottom + 1}, false},
        {{f.x() + f.width() + 29.5, bottom + t + 7.5}, true},
        {{f.x() + f.width() + 30, bottom + 1}, false},
        {{f.x(), bottom + t + 8}, false},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that a true must come from this call and not from the case
        // before.
        map.canvas.nodeInsertEnable = false;
        a->layoutUtil->configInertSignViewPositionForNode(a, c.point);
        EXPECT_EQ(map.canvas.nodeInsertEnable, c.inside) << c.point.x() << "," << c.point.y();
    }
}

TEST(HorizontalLayout, InsertionIndexFromADragAlongTheColumn)
{
    StubMap map(1);
    StubNode *a = map.add(map.root(), {50, 20});
    StubNode *b = map.add(map.root(), {50, 20});
    StubNode *c = map.add(map.root(), {50, 20});
    map.layout();   // right a, b; left c
    const QRectF ra = a->newRect(), rb = b->newRect(), rc = c->newRect();
    ASSERT_GT(ra.y(), rb.y());
    ASSERT_GT(rb.y(), rc.y());
    // The first number is the place among the siblings once the dragged node is taken out: a
    // dropped just below b gives 1, the order b, a, c. It is -1 when the drag leads to no place.
    // The other two numbers differ by side: 0, -1 for c from the left list and -1, 0 for a from
    // the right list, though all three share one column.
    const struct { StubNode *node; double y; PXNodeIndex index; } cases[] = {
        {c, ra.y() + ra.height() + 1, {0, 0, -1}},      // last up above the first's top
        {c, rb.y() + rb.height() + 1, {1, 0, -1}},
        {c, rc.y() + rc.height() + 1, {-1, 0, -1}},     // no top edge below the point
        {a, ra.y() - 1, {0, -1, 0}},                    // just below itself: its own place
        {a, rb.y() - 1, {1, -1, 0}},
        {a, rc.y() - 1, {2, -1, 0}},
        {c, rc.y() - 50, {-1, 0, -1}},                  // last moving down
        {a, ra.y() + 100, {-1, -1, 0}},                 // first moving up
    };
    for (const auto &k : cases) {
        // The drag starts at the node's centre, so a target just past its own top or bottom edge
        // already counts as moving up or down.
        const QPointF source = rectCenterPoint(k.node->newRect());
        const auto index = a->layoutUtil->mapNodeGetInsertIndex(k.node, QPointF(source.x(), k.y), source);
        // Even a drag to no place returns a filled index, with -1 as its first number.
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(*index, k.index) << k.node->text.toStdString() << " to y " << k.y;
    }
}

TEST(HorizontalLayout, DraggedNodeKeepsItsFrameButItsLaidOutPositionFollows)
{
    StubMap map(1);
    map.add(map.root(), {50, 20});
    StubNode *b = map.add(map.root(), {50, 20});
    StubNode *b1 = map.add(b, {50, 20});
    map.layout();
    const QRectF frame = b->frame();
    const QRectF childFrame = b1->frame();
    // Must be set before the pass: the growth of the root from 86 to 206 would otherwise move b
    // and its child along with the column.
    map.canvas.dragged = b;
    map.root()->content = {200, 24};     // pushes the column to the right
    map.layout();
    EXPECT_EQ(map.root()->newRect().width(), 206);
    EXPECT_EQ(b->frame(), frame);
    EXPECT_EQ(b1->frame().topLeft(), childFrame.topLeft());
    EXPECT_EQ(b->layoutState.defaultPosition.x(), std::trunc(map.root()->newRect().x() + map.root()->newRect().width() + 30));
    // Shows that the column really moved; without this, an unchanged frame would prove nothing.
    EXPECT_NE(b->layoutState.defaultPosition.x(), frame.x());
}

} // namespace
