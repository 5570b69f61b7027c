/*
 * Checks the classical layout (type 2) on stub maps: node sizes, placement, connectors, switches
 * and drop targets. A typical test builds a StubMap, runs one or two passes and compares frames,
 * layout rectangles and layoutState with numbers worked out by hand; the connector tests mostly
 * hand rectangles straight to the engine and read the path from a bare ShapeLayer. A pass reserves
 * a switch's width only if the switch already exists, so tests of settled geometry lay out twice.
 * Y grows upward: a rectangle's y is its lower edge, and the first child of a column has the
 * largest y. The closing test runs two equal maps through the flat and the walked pass and
 * compares full text snapshots.
 */
#include "LayoutStubs.h"

#include "mapview/layout/PXClassicalLayoutUtil.h"
#include "mapview/layout/PXLayoutPass.h"

#include <gtest/gtest.h>

namespace {

// The cast is unchecked, so the node must come from a map built with layout type 2, as each map in
// these tests is.
PXClassicalLayoutUtil &classical(PXMapNode *node)
{
    return static_cast<PXClassicalLayoutUtil &>(*node->layoutUtil);
}

// Sizes come from the content plus fixed amounts. The root's 80 x 24 becomes 86 x 45, 6 wider and
// 21 higher, while a main node's 50 x 20 becomes 56 x 26, 6 more each way.
TEST(ClassicalLayout, NodeSizeAndFrameForContent)
{
    StubMap map(2);
    StubNode *main = map.add(map.root(), {50, 20});
    map.add(main, {40, 20});
    auto &engine = classical(map.root());
    EXPECT_EQ(engine.nodeSizeWithContentViewFrame(QRectF(0, 0, 50, 20)), QSizeF(80, 26));
    EXPECT_EQ(engine.nodeFrameForNode(map.root(), {80, 24}), QRectF(0, 0, 86, 45));
    // The switch's current width is reserved: none before the switch exists.
    EXPECT_EQ(engine.nodeFrameForNode(main, {50, 20}), QRectF(0, 0, 56, 26));
    // The 15 wide switch adds its own width to the frame: 56 + 15 = 71. The height stays at 26.
    main->createNodeSwitch(QRectF(4, 0, 15, 15));
    EXPECT_EQ(engine.nodeFrameForNode(main, {50, 20}), QRectF(0, 0, 71, 26));
}

// With no children there is no column gap to add, so the total is just the frame with 6 more in
// height: 86 x (45 + 6). The position is cut to whole pixels: (900 - 45) / 2 = 427.5 gives 427.
TEST(ClassicalLayout, LoneRootIsCentredWithoutASwitch)
{
    StubMap map(2);
    map.root()->createNodeSwitch(QRectF());
    map.layout();
    EXPECT_EQ(map.root()->frame(), QRectF(std::trunc((1100 - 86) / 2.0), std::trunc((900 - 45) / 2.0), 86, 45));
    EXPECT_TRUE(map.root()->nodeSwitch()->isHidden());
    EXPECT_EQ(map.root()->layoutState.totalSize, QSizeF(86, 51));
}

// A leaf's total is its frame plus the gap to its parent in width and 6 in height. Main nodes have
// a gap of 80, so 56 + 80 = 136; deeper ones have 20, so 46 + 20 = 66. The minimum height of 60
// holds for main nodes only: the deeper leaf keeps 26 + 6 = 32.
TEST(ClassicalLayout, LeafTotals)
{
    StubMap map(2);
    StubNode *mainLeaf = map.add(map.root(), {50, 20});     // 56 x 26
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *deepLeaf = map.add(main, {40, 20});          // 46 x 26
    StubNode *tallMain = map.add(map.root(), {50, 80});    // 56 x 86
    map.layout();
    EXPECT_EQ(mainLeaf->layoutState.totalSize, QSizeF(136, 60));       // at least 60 high
    EXPECT_EQ(tallMain->layoutState.totalSize, QSizeF(136, 92));
    EXPECT_EQ(deepLeaf->layoutState.totalSize, QSizeF(66, 32));
    EXPECT_EQ(deepLeaf->layoutState.firstSubNodeHeight, 0);
    EXPECT_EQ(deepLeaf->layoutState.subTotalSize, QSizeF(0, 0));
}

TEST(ClassicalLayout, MainAndDeeperNodesWithChildren)
{
    StubMap map(2);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *deep = map.add(main, {40, 20});
    map.add(deep, {40, 20});
    map.add(deep, {40, 20});
    map.layout();
    map.layout();   // switches exist from the first pass on
    // deep: two leaves of 32: first = max(26 + 6, 0) = 32, last = 0, I = 32;
    // 26 > I / 2 lifts first to 26 + 6 - 16 = 16 -> stays 32.
    EXPECT_EQ(deep->layoutState.firstSubNodeHeight, 32);
    EXPECT_EQ(deep->layoutState.lastSubNodeHeight, 0);
    EXPECT_EQ(deep->layoutState.subTotalSize, QSizeF(66, 64));
    EXPECT_EQ(deep->layoutState.totalSize, QSizeF(66 + 61 + 20, 64));
    // main: one child (deep, S = 64, f = 32, l = 0): first = max(32, 48) = 48,
    // last = 16, I = 0; q = 16; then + 15 each.
    EXPECT_EQ(main->layoutState.firstSubNodeHeight, 63);
    // With a single child nothing lies between first and last, so they add up to the whole height:
    // 63 + 31 = 94. The width adds the child's total, the main node's own frame with its switch,
    // and the gap: 147 + 71 + 80.
    EXPECT_EQ(main->layoutState.lastSubNodeHeight, 31);
    EXPECT_EQ(main->layoutState.totalSize, QSizeF(147 + 71 + 80, 94));
}

// Both columns must end with the same height and be centred on the root, whichever side is the
// taller. The smaller one is padded equally above and below.
TEST(ClassicalLayout, RootColumnsAreAlignedOnTheRoot)
{
    // In each row first + inner + last gives h on both sides. Right only: 16 + 88 + 16 = 120 and
    // 60 + 0 + 60 = 120. Tall root: 19.5 + 88 + 19.5 = 127 on the right and 49.5 + 28 + 49.5 = 127
    // on the left, where 49.5 is (121 - 28) / 2 + 3.
    const struct {
        const char *what;
        QSizeF rootContent;
        int children;
        double rf, rl, lf, ll, h, lw;
    } cases[] = {
        // Right A, B (inner 88); empty left column lifted to the root and aligned.
        {"right only", {80, 24}, 2, 16, 16, 60, 60, 120, 0},
        // Right A, B; left C (inner 28) under a 121-high root: the left
        // column is lifted by half the difference plus 3 and wins.
        {"tall root", {80, 100}, 3, 19.5, 19.5, 49.5, 49.5, 127, 136},
    };
    for (const auto &c : cases) {
        StubMap map(2);
        map.root()->content = c.rootContent;
        // The first two children go to the right column and the third to the left, so the count
        // alone decides whether the left column is empty.
        for (int i = 0; i < c.children; ++i)
            map.add(map.root(), {50, 20});
        map.layout();
        const PXMapNode *root = map.root();
        EXPECT_EQ(root->layoutState.firstSubNodeHeight, c.rf) << c.what;
        EXPECT_EQ(root->layoutState.lastSubNodeHeight, c.rl) << c.what;
        EXPECT_EQ(root->layoutState.firstLeftSubNodeHeight, c.lf) << c.what;
        EXPECT_EQ(root->layoutState.lastLeftSubNodeHeight, c.ll) << c.what;
        EXPECT_EQ(root->layoutState.totalSize.height(), c.h) << c.what;
        EXPECT_EQ(root->layoutState.rightTotalSize, QSizeF(136 + 86, c.h)) << c.what;
        // An empty left column still has the root's width of 86. The height is the larger of the
        // root's frame plus 6 and the common height: 24 + 27 = 51 against 120 in the first row,
        // 127 on both counts in the second.
        EXPECT_EQ(root->layoutState.leftTotalSize, QSizeF(c.lw + 86, std::max(c.rootContent.height() + 21 + 6, c.h))) << c.what;
    }
}

TEST(ClassicalLayout, RootColumnsArePlacedBesideTheRoot)
{
    StubMap map(2);
    StubNode *a = map.add(map.root(), {50, 20});
    StubNode *b = map.add(map.root(), {50, 20});
    map.layout();
    // Canvas: (2 x 222 + 800, 0 + 2 x 60 + 800); the root centred on it.
    EXPECT_EQ(map.canvas.canvasSize, QSizeF(1244, 920));
    // Centred on the canvas and cut to whole pixels: (1244 - 86) / 2 = 579, and (920 - 45) / 2 =
    // 437.5 becomes 437. The children start 80 right of the root's edge, at 579 + 86 + 80 = 745.
    EXPECT_EQ(map.root()->frame(), QRectF(579, 437, 86, 45));
    // top = 459.5 - 7.5 + 6 + 120 - 60 + 12 = 530; A: d = 16 + 13 + 12 = 41;
    // line moves by 41 + 30 - 13; B: d = 30 + 13 + 6.
    EXPECT_EQ(a->frame(), QRectF(745, 489, 56, 26));
    // After A the line stands at 530 - 58 = 472, and 472 - 49 = 423. B comes second and so lies
    // lower, with the smaller y.
    EXPECT_EQ(b->frame(), QRectF(745, 423, 56, 26));
    EXPECT_EQ(a->layoutState.defaultPosition, QPointF(745, 489));
}

// Covers the two cases where a node has one child, which is placed by its underline instead of
// through a column. The second pass is needed because the widths of left and deep change once
// their switches exist.
TEST(ClassicalLayout, SingleChildrenAndTheLeftColumn)
{
    StubMap map(2);
    map.add(map.root(), {50, 20});
    map.add(map.root(), {50, 20});
    StubNode *left = map.add(map.root(), {50, 20});
    StubNode *deep = map.add(left, {40, 20});
    StubNode *deeper = map.add(deep, {30, 20});
    map.layout();
    map.layout();
    // newRect is the rectangle the pass computed, in canvas coordinates. The expectations are
    // written relative to it, so they do not depend on the size of the canvas.
    const QRectF root = map.root()->newRect();
    // The left column's right edge is 80 left of the root.
    EXPECT_EQ(left->newRect().x() + left->newRect().width(), std::trunc(root.x() - 80));
    // A main node's single child: bottom edge 6 below the main node's centre line.
    EXPECT_EQ(deep->newRect().y(), left->newRect().y() + 0.5 * left->newRect().height() - 6);
    // In the left column nodes grow away from the root, so it is the right edge that is fixed: 10
    // left of the parent, cut to a whole pixel.
    EXPECT_EQ(deep->newRect().x() + deep->newRect().width(), std::trunc(left->newRect().x() - 10));
    // A deeper node's single child rests on the same underline.
    EXPECT_EQ(deeper->newRect().y(), deep->newRect().y());
    EXPECT_EQ(left->layoutState.orientation, 1);
    EXPECT_EQ(deep->layoutState.orientation, 1);
}

// The first pass creates the switches but has already measured without them. The side is right
// from the first pass on, while the frame is wide enough for the switch only after the second.
TEST(ClassicalLayout, SwitchSideAndWidthFollowTheSecondPass)
{
    StubMap map(2);
    StubNode *right = map.add(map.root(), {50, 20});
    map.add(right, {40, 20});
    map.add(map.root(), {50, 20});
    StubNode *left = map.add(map.root(), {50, 20});
    map.add(left, {40, 20});

    map.layout();
    // First pass: no switch when the width was computed; the side comes
    // from the rectangle the pass placed.
    EXPECT_EQ(right->frame().width(), 56);
    EXPECT_EQ(right->layoutState.orientation, 2);
    EXPECT_EQ(left->layoutState.orientation, 1);
    ASSERT_NE(right->nodeSwitch(), nullptr);
    // The switch sits 4 in from the outer edge: 56 - 15 - 4 = 37. Its centred y is (26 - 15) / 2 =
    // 5.5, cut to 5.
    EXPECT_EQ(right->nodeSwitch()->frame(), QRectF(56 - 15 - 4, 5, 15, 15));

    map.layout();
    EXPECT_EQ(right->frame().width(), 71);
    EXPECT_EQ(right->layoutState.orientation, 2);
    EXPECT_EQ(left->layoutState.orientation, 1);
    // Main nodes: switch vertically centred, away from the root.
    EXPECT_EQ(right->nodeSwitch()->frame(), QRectF(71 - 15 - 4, 5, 15, 15));
    EXPECT_EQ(right->contentRect, QRectF(3, 3, 50, 20));
    // On the left side the order is mirrored: the switch is 4 from the outer left edge, and the
    // content moves right by the switch's 15, from 3 to 18.
    EXPECT_EQ(left->nodeSwitch()->frame(), QRectF(4, 5, 15, 15));
    EXPECT_EQ(left->contentRect, QRectF(18, 3, 50, 20));
}

// Unlike a main node's switch, a deeper node's stands at y 0, the lower edge, whatever the content
// height is. The frame is 40 + 6 + 15 = 61 wide.
TEST(ClassicalLayout, DeeperSwitchSitsOnTheUnderline)
{
    StubMap map(2);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *deep = map.add(main, {40, 30});
    map.add(deep, {40, 20});
    map.layout();
    map.layout();
    EXPECT_EQ(deep->nodeSwitch()->frame(), QRectF(61 - 15 - 4, 0, 15, 15));
    // The button starts with an empty frame, so the rectangle read below can only come from the
    // pass. It is centred in the width, (86 - 15) / 2 = 35.5 cut to 35, and fills the upper 15 of
    // the 45 high frame, just above the content that ends at 27 plus a border of 3.
    map.root()->setMoreBtnFrame(QRectF());
    map.layout();
    EXPECT_EQ(map.root()->moreBtnFrame(), QRectF(35, 30, 15, 15));
    EXPECT_EQ(map.root()->contentRect, QRectF(3, 3, 80, 24));
}

// Connectors from the root to main nodes.
TEST(ClassicalConnector, MainNodeCurveStartsNearerTheCentreTheFartherItLies)
{
    StubMap map(2);
    StubNode *node = map.add(map.root(), {50, 20});
    auto &engine = classical(map.root());
    // The start's distance from the root's edge is a share of the width: a quarter up to t = 79,
    // 0.375 at 159, and 0.4375 from 160 on. The sign of t does not matter. On the right side 15
    // are taken off both ends first, so 200 counts as 170. For the narrow root a quarter is 2.5 on
    // the right and 10 on the left, and both are raised to 15.
    const struct { double rootW; bool right; double t; double sx; } cases[] = {
        {200, true, 0, 700 - 15 - 0.25 * 170},
        {200, true, 79, 700 - 15 - 0.25 * 170},
        {200, true, 200, 700 - 15 - 0.4375 * 170},
        {200, true, -200, 700 - 15 - 0.4375 * 170},
        {200, false, 0, 500 + 0.25 * 200},
        {200, false, 159, 500 + 0.375 * 200},
        {200, false, 160, 500 + 0.4375 * 200},
        {40, true, 0, 540 - 15 - 15},          // at least 15 kept
        {40, false, 0, 500 + 15},
    };
    for (const auto &c : cases) {
        const QRectF p(500, 400, c.rootW, 45);
        // The root's centre is at 400 + 45 / 2 = 422.5, so a positive t puts the child below it
        // and a negative t above. Subtracting 13, half the child's height, in the next line puts
        // its centre exactly at cy.
        const double cy = 422.5 - c.t;
        const QRectF k(c.right ? 800 : 300, cy - 13, 56, 26);
        map.root()->setNewRect(p);
        node->setNewRect(k);
        ShapeLayer layer;
        engine.mapNodeConfigLineNode(node, &layer, p, k, false);
        const QPainterPath path = layer.path();
        // One move and one cubic curve, which QPainterPath stores as four elements: the start, two
        // control points and the end. The reads below rely on that count.
        ASSERT_EQ(path.elementCount(), 4);
        const double sy = 422.5 - 7.5;
        // The curve ends 15 inside the child, measured from the edge that faces the root, at the
        // child's centre height.
        const QPointF end(c.right ? k.x() + 15 : k.x() + k.width() - 15, cy);
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(std::trunc(c.sx), std::trunc(sy))) << c.t << c.right;
        // Only the start itself is cut to whole pixels; the control points are derived from the
        // uncut start. The first stands straight above or below the start, two thirds of the way
        // to the end's height, and the second lies level with the end, so the curve leaves upright
        // and arrives flat.
        EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(c.sx, end.y() + (sy - end.y()) / 3)) << c.t;
        EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(end.x() + (c.sx - end.x()) / 3, end.y())) << c.t;
        EXPECT_EQ(QPointF(path.elementAt(3)), end) << c.t;
    }
}

// The rounding of the corner depends on the sign. A child below the start gives the distance,
// limited to 5, with 0.5 already becoming 0. A child above gives 0 down to and including -5, and
// -5 beyond that.
TEST(ClassicalConnector, StepRule)
{
    const struct { double dy, v; } cases[] = {
        {10, 5}, {5.5, 5}, {5, 5}, {3, 3}, {1, 1}, {0.5, 0}, {0, 0}, {-3, 0}, {-5, 0}, {-5.5, -5}, {-40, -5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PXClassicalLayoutUtil::connectorStep(c.dy), c.v) << c.dy;
}

// The path runs 10 outward from the start, then vertically if there is room, rounds the corner and
// follows the child's underline. The start depends on the parent: a main node gives its centre
// height, a deeper node its own underline.
TEST(ClassicalConnector, DeeperConnectorTurnsOntoTheChildsUnderline)
{
    StubMap map(2);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *deep = map.add(main, {40, 20});
    StubNode *deeper = map.add(deep, {40, 20});
    auto &engine = classical(map.root());
    map.root()->setNewRect(QRectF(500, 400, 86, 45));

    // Main parent on the right: start at its right edge, centre height.
    const QRectF p(700, 400, 71, 26);          // centre y 413
    main->setNewRect(p);
    const double sx = 700 + 71 - 5, sy = 413;
    // The underline is 6 above a rectangle's lower edge, so childY 404 means 410. The ends of
    // straight lines are cut to whole pixels while the curve's points keep their fractions: with
    // the underline at 306.5 the vertical ends at 311 instead of 311.5 and the last point is at
    // 306.
    const struct { double childY; std::vector<QPointF> points; } cases[] = {
        // Underline 3 below the start: v = 3, no vertical segment.
        {404, {{sx, sy}, {776, 413}, {sx + 10, 410}, {sx + 15, 410}, {sx + 15, 410}, {846, 410}}},
        // 3 above: v = 0, a segment of 3.
        {410, {{sx, sy}, {776, 413}, {776, 416}, {sx + 10, 416}, {sx + 15, 416}, {sx + 15, 416}, {846, 416}}},
        // Far below: v = 5.
        {300.5, {{sx, sy}, {776, 413}, {776, 311}, {sx + 10, 306.5}, {sx + 15, 306.5}, {sx + 15, 306.5},
                 {846, 306}}},
    };
    for (const auto &c : cases) {
        // The child ends at 861, and the connector stops 15 short of that edge, at 846, so it runs
        // under nearly the whole node.
        const QRectF k(800, c.childY, 61, 26);
        deep->setNewRect(k);
        ShapeLayer layer;
        engine.mapNodeConfigLineNode(deep, &layer, p, k, false);
        const QPainterPath path = layer.path();
        std::vector<QPointF> points;
        for (int i = 0; i < path.elementCount(); ++i)
            points.push_back(path.elementAt(i));
        EXPECT_EQ(points, c.points) << c.childY;
    }

    // Deeper parent on the left: start at its left edge on its underline.
    const QRectF dp(300, 200, 61, 26);
    deep->setNewRect(dp);
    const QRectF k(200, 150, 61, 26);
    deeper->setNewRect(k);
    ShapeLayer layer;
    engine.mapNodeConfigLineNode(deeper, &layer, dp, k, false);
    const QPainterPath path = layer.path();
    // The move, two lines, three points for the curve and the closing line make seven elements.
    // Without the vertical line there would be six and the indexes below would shift.
    ASSERT_EQ(path.elementCount(), 7);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(305, 206));
    // On the left side the signs are mirrored: the start lies 5 inside the parent's left edge, 300
    // + 5, and the turn 5 outside it, 300 - 5.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(295, 206));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(295, 161));      // dy = 50: v = 5
    EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(290, 156));
    EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(215, 156));
}

TEST(ClassicalConnector, LaidOutMapConnectsEveryNodeAndDashesAnnotations)
{
    StubMap map(2);
    StubNode *a = map.add(map.root(), {50, 20});
    map.add(a, {40, 20});
    StubNode *note = map.add(a, {40, 20}, PXMapNode::Annotation);
    map.add(map.root(), {50, 20});
    map.add(map.root(), {50, 20});
    map.layout();
    EXPECT_EQ(note->lineLayer->lineDashPattern(), (QVector<qreal>{5, 8}));
    EXPECT_TRUE(a->lineLayer->lineDashPattern().isEmpty());
    // Five layers for six nodes: each node except the root has one connector, which leads to its
    // parent.
    EXPECT_EQ(map.canvas.layers.count(), 5);
}

// A connector keeps the path made from the same rectangles; a call with
// other rectangles (or after the nodes moved) makes the path afresh, the
// same as a layer that never had one gets.
TEST(ClassicalConnector, KeptPathFollowsNewRectangles)
{
    StubMap map(2);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *deep = map.add(main, {40, 20});
    map.layout();
    map.layout();
    PXLayoutUtil &engine = *map.root()->layoutUtil;
    // The cases run on the same layers one after the other, so each meets the path kept from the
    // case before. The first changes nothing. The shifts of -300 and -500 move the child to the
    // other side of its parent, where the path has to be mirrored.
    const struct { StubNode *node; QPointF parentShift; QPointF childShift; } cases[] = {
        {main, {0, 0}, {0, 0}}, {main, {0, 90}, {0, 0}}, {main, {0, 0}, {-300, 7}},
        {deep, {0, 40}, {0, 0}}, {deep, {0, 0}, {-500, 3}},
    };
    for (const auto &c : cases) {
        const QRectF parent = c.node->supNode()->newRect().translated(c.parentShift);
        const QRectF child = c.node->newRect().translated(c.childShift);
        engine.mapNodeConfigLineNode(c.node, c.node->lineLayer.get(), parent, child, false);
        ShapeLayer fresh;
        engine.mapNodeConfigLineNode(c.node, &fresh, parent, child, false);
        EXPECT_EQ(c.node->lineLayer->path(), fresh.path()) << c.parentShift.y() << ' ' << c.childShift.x();
    }
    // Moved by a pass: the kept path goes with it.
    main->content = QSizeF(50, 80);
    // Only main's content grew, yet deep's connector joins main's rectangle and must be made anew.
    // The expected path is built from the rectangles after the pass.
    map.layout();
    ShapeLayer fresh;
    engine.mapNodeConfigLineNode(deep, &fresh, main->newRect(), deep->newRect(), false);
    EXPECT_EQ(deep->lineLayer->path(), fresh.path());
}

// The placement reads a connector's layer for its bounds only where the
// path could reach beyond the placed nodes: every path stays within the
// engine's margin of the two rectangles it joins, whatever they are.
TEST(ClassicalConnector, EveryPathStaysWithinTheMarginOfItsRectangles)
{
    StubMap map(2);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *deep = map.add(main, {40, 20});
    StubNode *deeper = map.add(deep, {40, 20});
    map.layout();
    auto &engine = classical(map.root());
    // The margin is asked of the engine instead of being repeated here, so the test keeps holding
    // the two together if the connector's shape changes. Paths that reach farther need a larger
    // margin as well.
    const double margin = engine.connectorMargin();
    const QSizeF sizes[] = {{0, 0}, {3, 2}, {14, 9}, {86, 45}, {300, 120}};
    const QPointF offsets[] = {{0, 0}, {10, 0}, {-10, 0}, {40, 3}, {-40, -3}, {25, 300}, {-25, -300}, {1, 0.5},
                               {200, -7}, {-200, 11}};
    // The three nodes stand for the three kinds of parent: the root, a main node and a deeper
    // node. Each kind starts its connector differently.
    for (StubNode *node : {main, deep, deeper}) {
        for (const QSizeF &parentSize : sizes) {
            for (const QSizeF &childSize : sizes) {
                for (const QPointF &offset : offsets) {
                    // The parent starts at a negative x, where cutting to whole pixels moves a
                    // point right instead of left. The child is offset from the parent's right
                    // edge, so offset zero means touching, and negative offsets overlap or pass to
                    // the other side.
                    const QRectF parent(QPointF(-37, 18), parentSize);
                    const QRectF child(parent.topLeft() + offset + QPointF(parentSize.width(), 0), childSize);
                    ShapeLayer layer;
                    engine.mapNodeConfigLineNode(node, &layer, parent, child, false);
                    // (Qt's union leaves out rectangles of no size.)
                    const double left = std::min(parent.left(), child.left()) - margin;
                    const double right = std::max(parent.right(), child.right()) + margin;
                    const double bottom = std::min(parent.top(), child.top()) - margin;
                    const double top = std::max(parent.bottom(), child.bottom()) + margin;
                    const QRectF path = layer.pathBounds();
                    EXPECT_TRUE(path.left() >= left && path.right() <= right && path.top() >= bottom
                                && path.bottom() <= top)
                        << node->type << " parent " << parentSize.width() << 'x' << parentSize.height() << " child "
                        << childSize.width() << 'x' << childSize.height() << " at " << offset.x() << ','
                        << offset.y();
                }
            }
        }
    }
}

// Drop zones and insertion indexes for dragged nodes.
class ClassicalDrag : public ::testing::Test
{
protected:
    // Two passes, so that main[0] has its switch counted in its width before any drop position is
    // derived. The raw pointers in the arrays stay valid as long as the map member does.
    ClassicalDrag() : map(2)
    {
        for (int i = 0; i < 6; ++i)
            main[i] = map.add(map.root(), {50, 20});   // right 0, 1, 4; left 2, 3, 5
        for (int i = 0; i < 3; ++i)
            deep[i] = map.add(main[0], {40, 20});
        map.layout();
        map.layout();
    }
    std::optional<PXNodeIndex> drag(StubNode *node, const QPointF &to)
    {
        // The drag starts at the centre of the rectangle the pass placed. Whether the pointer is
        // above or below that centre decides if the node counts as moving up or down within its
        // column.
        return classical(map.root()).mapNodeGetInsertIndex(node, to, rectCenterPoint(node->newRect()));
    }

    StubMap map;
    StubNode *main[6];
    StubNode *deep[3];
};

TEST_F(ClassicalDrag, DropZones)
{
    auto &engine = classical(map.root());
    const QRectF root = map.root()->newRect();
    const double t = map.root()->layoutState.totalSize.height();
    const double cy = rectCenterPoint(root).y();
    const double w = main[1]->frame().width();
    // A main node: a band spanning both columns.
    const QRectF both(root.x() - w - 80, cy - t / 2 - 4, 2 * (w + 80) + root.width(), t + 8);
    // A deeper node: its own column, 20 either side.
    const QRectF p = main[0]->newRect();
    const double tp = main[0]->layoutState.totalSize.height();
    const QRectF own(deep[1]->newRect().x() - 20, rectCenterPoint(p).y() - tp / 2 - 4,
                     deep[1]->frame().width() + 40, tp + 8);
    // The zones are half open: the left and the lower edge belong to them, the right and the upper
    // edge do not. Points half a pixel before and exactly on an edge fix this.
    const struct { StubNode *node; QPointF point; bool inside; } cases[] = {
        {main[1], both.topLeft(), true},
        {main[1], QPointF(both.x() - 0.5, cy), false},
        {main[1], QPointF(both.x() + both.width() - 0.5, cy), true},
        {main[1], QPointF(both.x() + both.width(), cy), false},
        {main[1], QPointF(root.x(), both.y() + both.height()), false},
        {deep[1], own.topLeft(), true},
        {deep[1], QPointF(own.x() + own.width() - 0.5, own.y() + own.height() - 0.5), true},
        {deep[1], QPointF(own.x() - 1, own.y() + 1), false},
        {deep[1], QPointF(own.x() + 1, own.y() - 1), false},
    };
    for (const auto &c : cases) {
        // Cleared before each case, so that a true left by the case before cannot pass for an
        // answer.
        map.canvas.nodeInsertEnable = false;
        engine.configInertSignViewPositionForNode(c.node, c.point);
        EXPECT_EQ(map.canvas.nodeInsertEnable, c.inside) << c.point.x() << "," << c.point.y();
    }
}

// The expected indexes read as follows: for a main node the first number is its present place
// among the root's children, and the second and third are the new place in the left and the right
// column, with -1 for the column not meant. For a deeper node the first number is the new place
// and the other two are -1.
TEST_F(ClassicalDrag, WithinAColumn)
{
    const QRectF r0 = main[0]->newRect(), r1 = main[1]->newRect(), r4 = main[4]->newRect();
    const QRectF l2 = main[2]->newRect(), l3 = main[3]->newRect(), l5 = main[5]->newRect();
    ASSERT_GT(r0.y(), r1.y());
    ASSERT_GT(r1.y(), r4.y());
    // The pointer's x stays inside the node's own column, so none of these drags counts as a
    // change of side.
    const double rx = r0.x() + 5, lx = l2.x() + 5;
    // Up: the first sibling whose bottom edge is more than 15 below the pointer.
    EXPECT_EQ(drag(main[4], {rx, r0.y() + 16}), PXNodeIndex(4, -1, 0));
    // main[0]'s lower edge is above this pointer, so the search passes it and stops at main[1],
    // which gives place 1 in the right column.
    EXPECT_EQ(drag(main[4], {rx, r1.y() + 16}), PXNodeIndex(4, -1, 1));
    EXPECT_EQ(drag(main[4], {rx, r1.y() + 15}), std::nullopt);       // not more than 15 above
    EXPECT_EQ(drag(main[5], {lx, l2.y() + 16}), PXNodeIndex(5, 0, -1));
    // The first of a column moving up stays.
    EXPECT_EQ(drag(main[0], {rx, r0.y() + 300}), std::nullopt);
    EXPECT_EQ(drag(main[2], {lx, l2.y() + 300}), std::nullopt);
    // Down: the last sibling whose top is more than 15 above the pointer.
    EXPECT_EQ(drag(main[0], {rx, r4.y() + r4.height() - 16}), PXNodeIndex(0, -1, 2));
    EXPECT_EQ(drag(main[0], {rx, r1.y() + r1.height() - 16}), PXNodeIndex(0, -1, 1));
    EXPECT_EQ(drag(main[2], {lx, l3.y() + l3.height() - 16}), PXNodeIndex(2, 1, -1));
    EXPECT_EQ(drag(main[4], {rx, r4.y() - 300}), std::nullopt);      // last moving down
    EXPECT_EQ(drag(main[5], {lx, l5.y() - 300}), std::nullopt);
    // Deeper nodes use their parent's child list.
    const QRectF d0 = deep[0]->newRect();
    EXPECT_EQ(drag(deep[2], {d0.x() + 5, d0.y() + 16}), PXNodeIndex(0, -1, -1));
    // The pointer is 1 below the lower edge of deep[2], so the upper edge is 27 above it and the
    // last place, 2, is the answer.
    EXPECT_EQ(drag(deep[0], {d0.x() + 5, deep[2]->newRect().y() - 1}), PXNodeIndex(2, -1, -1));
    // A root has no place.
    EXPECT_EQ(drag(map.root(), {0, 0}), std::nullopt);
}

TEST_F(ClassicalDrag, MovingUpReadsLayoutRectanglesMovingDownCurrentFrames)
{
    const QRectF r0 = main[0]->newRect(), r1 = main[1]->newRect(), r4 = main[4]->newRect();
    const double rx = r0.x() + 5;
    // A node passing down over itself answers its own place.
    EXPECT_EQ(drag(main[1], {rx, r1.y() + 5}), PXNodeIndex(1, -1, 1));
    EXPECT_EQ(drag(main[0], {rx, r1.y() + r1.height() - 16}), PXNodeIndex(0, -1, 1));
    // Moving down reads current frames: main[4]'s frame, not yet laid out
    // again, lies high above.
    main[4]->PXMapNode::setFrame(QRectF(r4.x(), r0.y() + 1000, r4.width(), r4.height()));
    // Same pointer as in the check before, but place 2 instead of 1, because main[4]'s raised
    // frame now also lies above the pointer. PXMapNode::setFrame is called by its qualified name
    // to change the frame without the stub's own setter.
    EXPECT_EQ(drag(main[0], {rx, r1.y() + r1.height() - 16}), PXNodeIndex(0, -1, 2));
    // Moving up reads layout rectangles: main[0]'s frame moved away changes nothing.
    main[0]->PXMapNode::setFrame(QRectF(r0.x(), r0.y() - 1000, r0.width(), r0.height()));
    EXPECT_EQ(drag(main[4], {rx, r0.y() + 16}), PXNodeIndex(4, -1, 0));
}

// The root's x is the border between the sides: one pixel left of it is already the left column,
// although the pointer is still beside the root's edge. Once the side changes, the node is
// searched into the other column from the top, whether it moves up or down.
TEST_F(ClassicalDrag, CrossingToTheOtherSide)
{
    const QRectF root = map.root()->newRect();
    const QRectF l2 = main[2]->newRect(), l3 = main[3]->newRect(), l5 = main[5]->newRect();
    const QRectF r1 = main[1]->newRect();
    // Right to left: before the first left node with its bottom more than 15 below.
    EXPECT_EQ(drag(main[1], {root.x() - 1, l2.y() + 16}), PXNodeIndex(1, 0, -1));
    EXPECT_EQ(drag(main[1], {root.x() - 1, l3.y() + 16}), PXNodeIndex(1, 1, -1));
    // Below every left node: appended at the bottom.
    EXPECT_EQ(drag(main[1], {root.x() - 1, l5.y() - 100}), PXNodeIndex(1, 3, -1));
    // Left to right: the pointer at the root's x already counts as right.
    EXPECT_EQ(drag(main[3], {root.x(), r1.y() + 16}), PXNodeIndex(3, -1, 1));
    // Below all right nodes the place is the number of nodes there, 3, which means behind the last
    // one.
    EXPECT_EQ(drag(main[3], {root.x() + 300, main[4]->newRect().y() - 100}), PXNodeIndex(3, -1, 3));
}

TEST(ClassicalLayout, SwitchesOfALoadedMapFaceAwayFromTheirParentsFromTheFirstPass)
{
    for (const bool animate : {false, true}) {
        SCOPED_TRACE(animate ? "animated" : "not animated");
        StubMap map(2);
        buildThirtyNodeMap(map);
        map.layout(animate);
        // An animated pass leaves its final values in recorded animations, so they are applied
        // before any frame is read.
        finishAnimations(map.root());
        int checked = 0;
        for (PXMapNode *node : addToSelectedSet(*map.root())) {
            // The root has no parent to face away from, and leaves have no children to fold, so
            // both are skipped.
            if (!node->supNode() || node->subNodes.isEmpty())
                continue;
            SCOPED_TRACE(node->text.toStdString());
            const bool rightOfParent = node->newRect().x() > node->supNode()->newRect().x();
            const QRectF nodeSwitch = node->nodeSwitch()->frame();
            const double contentX = static_cast<StubNode *>(node)->contentRect.x();
            if (rightOfParent) {
                EXPECT_EQ(nodeSwitch.x(), node->frame().width() - 15 - 4);
                EXPECT_EQ(contentX, 3);
            } else {
                EXPECT_EQ(nodeSwitch.x(), 4);
                EXPECT_EQ(contentX, 3 + 15);
            }
            EXPECT_EQ(node->layoutState.orientation, rightOfParent ? 2 : 1);
            ++checked;
        }
        // Guards against a loop that skips too much and passes without having checked a single
        // switch.
        EXPECT_EQ(checked, 12);     // six main nodes, six deeper ones
    }
}


// Everything a classical pass leaves in the views, node by node in pre-order
// (collapsed ones too): frames, layout states, switches, contents, moves and
// connectors, then the canvas and the order of the connector layers.
std::string classicalSnapshot(StubMap &map)
{
    // Seventeen significant digits are enough to tell any two doubles apart, so equal snapshots
    // mean equal numbers and not merely numbers that look alike when rounded.
    const auto num = [](double v) { return QString::number(v, 'g', 17); };
    const auto rect = [&](const QRectF &r) {
        return QStringLiteral("(%1 %2 %3 %4)").arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
    };
    const auto size = [&](const QSizeF &s) { return QStringLiteral("(%1 %2)").arg(num(s.width()), num(s.height())); };
    // Element types are written along with the points, so a line and a curve through the same
    // coordinates do not compare equal.
    const auto path = [&](const QPainterPath &p) {
        QString out = QString::number(p.elementCount()) + QLatin1Char(':');
        for (int i = 0; i < p.elementCount(); ++i)
            out += QStringLiteral(" %1 %2 %3").arg(int(p.elementAt(i).type)).arg(num(p.elementAt(i).x),
                                                                                  num(p.elementAt(i).y));
        return out;
    };
    const QList<PXMapNode *> nodes = addToSelectedSet(*map.root());
    QString out;
    // Nodes are named by their place in the walk. Two maps built by the same steps give the same
    // numbers, while pointers would differ between them.
    for (qsizetype n = 0; n < nodes.size(); ++n) {
        const auto *node = static_cast<const StubNode *>(nodes[n]);
        const PXNodeLayoutState &s = node->layoutState;
        out += QStringLiteral("#%1 frame %2 new %3 content %4\n").arg(n).arg(rect(node->frame()), rect(node->newRect()),
                                                                         rect(node->contentRect));
        out += QStringLiteral("  total %1 sub %2 gap %3 enough %4 update %5 side %6 default %7,%8\n")
                   .arg(size(s.totalSize), size(s.subTotalSize), num(s.gap))
                   .arg(s.enough)
                   .arg(s.shouldUpdateLine)
                   .arg(s.orientation)
                   .arg(num(s.defaultPosition.x()), num(s.defaultPosition.y()));
        out += QStringLiteral("  first %1 last %2 right %3 %4 left %5 %6 leftFirst %7 leftLast %8\n")
                   .arg(num(s.firstSubNodeHeight), num(s.lastSubNodeHeight), size(s.rightTotalSize),
                        size(s.rightSubTotalSize), size(s.leftTotalSize), size(s.leftSubTotalSize),
                        num(s.firstLeftSubNodeHeight), num(s.lastLeftSubNodeHeight));
        if (const PXNodeSwitch *nodeSwitch = node->nodeSwitch())
            out += QStringLiteral("  switch %1 hidden %2 hides %3\n")
                       .arg(rect(nodeSwitch->frame()))
                       .arg(nodeSwitch->isHidden())
                       .arg(nodeSwitch->hideSubNode());
        // Moves, switches and connectors are written only where they exist, so one that is present
        // in just one of the maps also shows up as a difference.
        if (node->moveAnimation)
            out += QStringLiteral("  move %1,%2\n").arg(num(node->moveAnimation->translation.x()),
                                                       num(node->moveAnimation->translation.y()));
        if (const ShapeLayer *layer = node->lineLayer.get())
            out += QStringLiteral("  line hidden %1 attached %2 colour %3 dash %4 path %5 to %6\n")
                       .arg(layer->isHidden())
                       .arg(layer->superlayer() != nullptr)
                       .arg(layer->strokeColor().name())
                       .arg(layer->lineDashPattern().size())
                       .arg(layer->hasPath() ? path(layer->path()) : QStringLiteral("none"),
                            layer->pathAnimation() ? path(layer->pathAnimation()->endValue) : QStringLiteral("-"));
    }
    // The number of size changes is part of the text, so both ways must resize the canvas equally
    // often, not just end at the same size. The layers follow as node numbers in their stacking
    // order.
    out += QStringLiteral("canvas %1 sized %2 times\nlayers:").arg(size(map.canvas.canvasSize)).arg(map.canvas.newSizeCalls);
    for (const auto &layer : map.canvas.layers.sublayers())
        for (qsizetype n = 0; n < nodes.size(); ++n)
            if (nodes[n]->lineLayer == layer)
                out += QLatin1Char(' ') + QString::number(n);
    return out.toStdString();
}

// The classical pass measures and places from one flat read of the tree;
// walks in slices take the walked measure and placement. Every node of maps
// that stress where the two differ ends the same either way, pass after
// pass, and so does the measure of a subtree alone.
TEST(ClassicalLayout, TheFlatPassEndsAsTheWalkedPass)
{
    // A tree made on the map; `change` runs between the first and the
    // second pass.
    struct Case
    {
        const char *name;
        std::function<void(StubMap &)> build;
        std::function<void(StubMap &)> change;
    };
    // Follows child indexes down from the root: {2, 0} is the first child of the third main node,
    // and an empty path is the root. The indexes are not checked, so the build must have made
    // these nodes.
    const auto node = [](StubMap &map, std::initializer_list<int> path) {
        PXMapNode *at = map.root();
        for (int i : path)
            at = at->subNodes[i];
        return static_cast<StubNode *>(at);
    };
    // Hangs a line of single children below a node. The heights repeat 18, 27, 36 and the widths
    // grow by 7, so that neighbouring levels differ in size.
    const auto chain = [](StubMap &map, PXMapNode *from, int depth) {
        for (int i = 0; i < depth; ++i)
            from = map.add(from, QSizeF(30 + 7 * i, 18 + i % 3 * 9));
    };
    const auto nothing = [](StubMap &) {};
    // The builders and changes hold references to the helpers above, so the list must not outlive
    // this function's scope.
    const std::vector<Case> cases = {
        {"both sides", buildThirtyNodeMap, nothing},
        {"a node grows after a pass", buildThirtyNodeMap,
         [&](StubMap &map) { node(map, {2, 0})->content = QSizeF(180, 60); }},
        {"a lone root", [](StubMap &) {}, nothing},
        {"depth 1 only",
         [](StubMap &map) {
             for (int i = 0; i < 5; ++i)
                 map.add(map.root(), QSizeF(40 + 11 * i, 20 + 13 * i));
         },
         nothing},
        {"one child, right side only",
         [&](StubMap &map) { chain(map, map.root(), 4); }, nothing},
        {"left side only",
         [&](StubMap &map) {
             buildThirtyNodeMap(map);
             map.layout();
             // The pass before has already dealt the children to both sides; this moves them all
             // to the left, so the next pass starts with an empty right side.
             QList<PXMapNode *> all = map.root()->subNodes;
             map.root()->setRightNodes({});
             map.root()->setLeftNodes(all);
         },
         nothing},
        {"a deep chain and single children", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             chain(map, node(map, {0, 0, 0}), 7);
             chain(map, node(map, {3}), 1);
         },
         [&](StubMap &map) { chain(map, node(map, {1, 1}), 3); }},
        {"collapsed nodes", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             map.layout();
             // One main node and one deeper node are collapsed. The change opens the main node
             // again, so the second pass has to bring back a branch that the first one left out,
             // while the deeper one stays shut.
             map.collapse(node(map, {2}));
             map.collapse(node(map, {0, 0}));
         },
         [&](StubMap &map) { node(map, {2})->showSubNodes(); }},
        {"a dragged main node", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             map.layout();
             map.canvas.dragged = node(map, {1});
             node(map, {0})->content = QSizeF(150, 40);
         },
         [&](StubMap &map) { map.canvas.dragged = node(map, {4, 0}); }},
        {"annotations and pictures", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             map.add(node(map, {0}), QSizeF(60, 30), PXMapNode::Annotation);
             map.add(node(map, {3, 1}), QSizeF(90, 70), PXMapNode::Picture);
             map.add(map.root(), QSizeF(40, 40), PXMapNode::Picture);
         },
         [&](StubMap &map) { node(map, {0, 1})->type = PXMapNode::Annotation; }},
        {"print cuts left behind", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             chain(map, node(map, {3, 0}), 3);
             map.layout();
             // The flag is set by hand on a main node and on a deeper one after a pass. The passes
             // that follow start with it set, and the snapshot records what becomes of it.
             node(map, {3})->setEnough(true);
             node(map, {0, 0})->setEnough(true);
         },
         [&](StubMap &map) { node(map, {3, 0, 0})->content = QSizeF(120, 50); }},
        {"a detached connector and new children", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             map.layout();
             // A connector is taken out of the canvas while its node keeps the layer, and a new
             // child has no layer yet. Both ways must end with the same layers in the same order.
             map.canvas.layers.removeSublayer(node(map, {1, 0})->lineLayer.get());
             map.add(node(map, {4, 1}), QSizeF(30, 30));
         },
         [&](StubMap &map) { map.add(node(map, {5}), QSizeF(70, 25)); }},
        {"a child the sides do not hold", [&](StubMap &map) {
             buildThirtyNodeMap(map);
             map.layout();
             // This child is added after the pass has dealt the others to the sides, so the next
             // pass meets a child of the root that neither side lists.
             map.add(map.root(), QSizeF(50, 20));
         },
         nothing},
        {"a tree that makes the canvas grow", [&](StubMap &map) {
             // Fourteen main nodes with two to six children each, and up to two more levels below
             // those, make the map large enough for a second resize within one pass.
             for (int m = 0; m < 14; ++m) {
                 PXMapNode *main = map.add(map.root(), QSizeF(60, 20 + m % 4 * 30));
                 for (int c = 0; c < 2 + m % 5; ++c)
                     chain(map, map.add(main, QSizeF(40 + c * 9, 20 + c * 5)), c % 3);
             }
         },
         [&](StubMap &map) { node(map, {6})->content = QSizeF(300, 200); }},
    };
    const auto walked = [](StubMap &map, bool animate) {
        PXLayoutUtil &engine = *map.root()->layoutUtil;
        // Setting a time check selects the walked way. As it always answers false, the walk is not
        // interrupted and finishes within this one call. It is removed afterwards, since the
        // engine lives on with the map.
        engine.timeUp = [] { return false; };
        map.layout(animate);
        engine.timeUp = nullptr;
    };
    bool grew = false;
    for (const Case &c : cases) {
        for (const bool animate : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (animate ? ", animated" : ""));
            StubMap flat(2);
            StubMap walk(2);
            for (StubMap *map : {&flat, &walk}) {
                c.build(*map);
                // Some builds run passes of their own. Counting from here leaves only the resizes
                // of the pass under test.
                map->canvas.newSizeCalls = 0;
            }
            flat.layout(animate);
            walked(walk, animate);
            EXPECT_EQ(classicalSnapshot(flat), classicalSnapshot(walk)) << "first pass";
            // More than one resize in the first pass means the canvas had to grow after the first
            // placement. Looking at the walked map is enough, because the snapshots compare the
            // counts.
            grew = grew || walk.canvas.newSizeCalls > 1;
            for (StubMap *map : {&flat, &walk}) {
                // The moves are brought to their end before the change, so the second pass starts
                // from settled frames in both maps.
                finishAnimations(map->root());
                c.change(*map);
            }
            flat.layout(animate);
            walked(walk, animate);
            EXPECT_EQ(classicalSnapshot(flat), classicalSnapshot(walk)) << "after the change";
            // The measure of a subtree alone.
            if (flat.root()->subNodes.isEmpty())
                continue;
            // Both first main nodes grow by the same amount, so the measure below has new sizes to
            // work out instead of those from the last pass.
            for (StubMap *map : {&flat, &walk})
                static_cast<StubNode *>(map->root()->subNodes.first())->content += QSizeF(9, 31);
            PXLayoutUtil &flatEngine = *flat.root()->layoutUtil;
            PXLayoutUtil &walkEngine = *walk.root()->layoutUtil;
            // No time check is set on this engine, so this measure takes the flat way, while the
            // one below is made to walk. The snapshots afterwards also compare the layout states
            // the measures leave in the nodes.
            const QSizeF flatSize = flatEngine.getTotalSizeForNode(flat.root()->subNodes.first(), false);
            walkEngine.timeUp = [] { return false; };
            const QSizeF walkSize = walkEngine.getTotalSizeForNode(walk.root()->subNodes.first(), false);
            walkEngine.timeUp = nullptr;
            EXPECT_EQ(flatSize, walkSize);
            EXPECT_EQ(classicalSnapshot(flat), classicalSnapshot(walk)) << "subtree measure";
        }
    }
    // One of the maps made the canvas grow after its first placement.
    EXPECT_TRUE(grew);
}

} // namespace
