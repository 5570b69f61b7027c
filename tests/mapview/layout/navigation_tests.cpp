/*
 * Checks how the selection moves between map nodes by arrow key, and how a subtree is collected.
 * Nodes get their frames by hand and no layout pass is run, so the expected neighbour follows from
 * the coordinates in each test. The canvas's selection is both input and output:
 * moveNodeWithDirection starts from it, then replaces it or leaves it alone. Directions are judged
 * by the angle from a candidate's origin to the selected node's origin, so a candidate straight to
 * the left has angle 0, not 180. The angle tests come first because the later window tests build
 * on that function.
 */
#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Navigation, AngleFromStartToEnd)
{
    // Angles are in degrees, counter-clockwise with y up. The last row ends a hair below the
    // horizontal and so gives nearly -180, while the exact horizontal in the third row gives 180.
    const struct { QPointF start, end; double angle; } cases[] = {
        {{0, 0}, {100, 0}, 0},
        {{0, 0}, {0, 50}, 90},
        {{0, 0}, {-3, 0}, 180},
        {{0, 0}, {0, -7}, -90},
        {{10, 10}, {20, 20}, 45},
        {{10, 10}, {0, 0}, -135},
        {{5, 5}, {5 - 1, 5 - 1e-9}, -180},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(angleForStartPoint(c.start, c.end), c.angle, 1e-6) << c.end.x() << "," << c.end.y();
    // Coinciding points have no direction, so the result is NaN, for which every ordered
    // comparison is false.
    EXPECT_TRUE(std::isnan(angleForStartPoint({3, 4}, {3, 4})));
}

TEST(Navigation, ArrowKeysMapToDirections)
{
    EXPECT_EQ(moveDirectionForKey(Qt::Key_Left), 0);
    EXPECT_EQ(moveDirectionForKey(Qt::Key_Right), 1);
    EXPECT_EQ(moveDirectionForKey(Qt::Key_Down), 2);
    EXPECT_EQ(moveDirectionForKey(Qt::Key_Up), 3);
    // A key that is no arrow gives -1, outside the range 0 to 3 used for directions.
    EXPECT_EQ(moveDirectionForKey(Qt::Key_Tab), -1);
}

// Nodes placed by hand (frames in canvas coordinates, y up).
class NavigationMap : public ::testing::Test
{
protected:
    NavigationMap() : map(0) {}
    StubNode *at(PXMapNode *parent, double x, double y, double w = 40, double h = 20)
    {
        StubNode *node = map.add(parent, {w, h});
        // The qualified call runs PXMapNode's own setFrame, bypassing any override in StubNode.
        node->PXMapNode::setFrame(QRectF(x, y, w, h));
        return node;
    }
    // Selects one node, moves once and returns the node then selected. When nothing lies that way
    // the selection stays, so the result is the starting node; nullptr means that the selection no
    // longer holds exactly one node.
    PXMapNode *move(PXMapNode *from, int direction)
    {
        map.canvas.selection = {from};
        moveNodeWithDirection(map.canvas, direction);
        return map.canvas.selection.size() == 1 ? map.canvas.selection.first() : nullptr;
    }

    StubMap map;
};

TEST_F(NavigationMap, EmptySelectionSelectsTheRoot)
{
    for (int direction : {0, 1, 2, 3}) {
        // Cleared each time round, because the previous move has just selected the root.
        map.canvas.selection.clear();
        moveNodeWithDirection(map.canvas, direction);
        EXPECT_EQ(map.canvas.selection, QList<PXMapNode *>{map.root()});
    }
}

TEST_F(NavigationMap, NearestNodeInEachDirection)
{
    map.root()->PXMapNode::setFrame(QRectF(500, 500, 80, 40));
    StubNode *left = at(map.root(), 300, 505);
    StubNode *farLeft = at(left, 100, 505);
    StubNode *right = at(map.root(), 700, 510);
    StubNode *below = at(map.root(), 505, 300);
    // A child of the node below, yet placed above the root: position decides the move, not
    // parentage.
    StubNode *above = at(below, 510, 700);
    const struct { PXMapNode *from; int direction; PXMapNode *to; } cases[] = {
        {map.root(), 0, left}, {left, 0, farLeft}, {map.root(), 1, right}, {farLeft, 1, left},
        {map.root(), 2, below}, {map.root(), 3, above}, {below, 3, map.root()}, {above, 2, map.root()},
    };
    // From the root to the left, the gap to left is 500 - 340 = 160 and to farLeft 500 - 140 =
    // 360, so left wins.
    for (const auto &c : cases)
        EXPECT_EQ(move(c.from, c.direction), c.to) << c.from->frame().x() << " dir " << c.direction;
    // Nothing further that way: the selection stays.
    EXPECT_EQ(move(farLeft, 0), farLeft);
    EXPECT_EQ(move(right, 1), right);
    EXPECT_EQ(move(below, 2), below);
}

TEST_F(NavigationMap, DistanceIsMeasuredBetweenFacingEdges)
{
    map.root()->PXMapNode::setFrame(QRectF(500, 500, 80, 40));
    // Left: from the candidate's right edge to the selected node's left edge.
    StubNode *wideNear = at(map.root(), 100, 500, 380, 20);   // right edge at 480
    // Its right edge is at 440, a gap of 60 against 20 for the wide node, although its origin is
    // about 108 from the root's and the wide node's is 400 away.
    at(map.root(), 400, 540, 40, 20);                          // origin nearer, edge farther
    EXPECT_EQ(move(map.root(), 0), wideNear);
    EXPECT_DOUBLE_EQ(map.canvas.nearestDist, 20);
}

// Origin of a candidate C, 100 away from S's origin, such that the angle
// from C to S is within 1e-9 of the given one, strictly above or below it.
QPointF originAtAngle(const QPointF &s, double degrees, bool above)
{
    const double rad = degrees * M_PI / 180;
    // C is put on the far side of S, so that the line from C to S has the wanted angle. For 80
    // degrees and S at (1000, 1000) that is about (982.6, 901.5). Rounding may leave the angle on
    // either side of the target.
    QPointF c(s.x() - 100 * std::cos(rad), s.y() - 100 * std::sin(rad));
    // The side is tested before moving, so a point already on the right side stays put. One step
    // turns C by about 5.7e-13 degrees; even 1000 steps stay under 6e-10, within the 1e-9 checked
    // below.
    for (int i = 0; i < 1000; ++i) {
        const double a = angleForStartPoint(c, s);
        if (above ? a > degrees : a < degrees)
            break;
        // Turning C about S: moving C along the tangent changes the angle.
        const double step = 1e-12 * (above ? 1 : -1);
        c += QPointF(-std::sin(rad) * step * -1, std::cos(rad) * step * -1);
    }
    EXPECT_NEAR(angleForStartPoint(c, s), degrees, 1e-9);
    EXPECT_EQ(above ? angleForStartPoint(c, s) > degrees : angleForStartPoint(c, s) < degrees, true);
    return c;
}

TEST_F(NavigationMap, AngleWindowsAndTheirBounds)
{
    const QPointF s(1000, 1000);
    // Rows come in pairs just inside and just outside a bound. The windows overlap: 45 degrees
    // lies in both left and down, while 90 lies in down alone.
    const struct { double degrees; bool above; int direction; bool fits; } cases[] = {
        {80, false, PXMoveLeft, true},     // 80 still counts for left
        {80, true, PXMoveLeft, false},
        {-80, true, PXMoveLeft, true},
        {-80, false, PXMoveLeft, false},
        {170, false, PXMoveDown, true},    // 170 counts for down
        {170, true, PXMoveDown, false},
        {10, true, PXMoveDown, true},
        {-170, false, PXMoveUp, false},    // -170 does not count for up
        {-170, true, PXMoveUp, true},
        {-10, false, PXMoveUp, true},
        {-10, true, PXMoveUp, false},
        {100, true, PXMoveRight, true},
        {100, false, PXMoveRight, false},
        {-100, false, PXMoveRight, true},
    };
    for (const auto &c : cases) {
        // A fresh map for each row keeps earlier candidates from competing.
        StubMap local(0);
        local.root()->PXMapNode::setFrame(QRectF(-9000, -9000, 10, 10));   // far away
        StubNode *sel = local.add(local.root(), {10, 10});
        sel->PXMapNode::setFrame(QRectF(s.x(), s.y(), 10, 10));
        StubNode *candidate = local.add(local.root(), {10, 10});
        const QPointF origin = originAtAngle(s, c.degrees, c.above);
        candidate->PXMapNode::setFrame(QRectF(origin.x(), origin.y(), 10, 10));
        local.canvas.selection = {sel};
        moveNodeWithDirection(local.canvas, c.direction);
        // Only the candidate is compared. The far root sits at 45 degrees, inside the left and
        // down windows, so when the candidate is refused there the root may be selected instead;
        // the candidate, about 100 away, is much nearer when it fits.
        EXPECT_EQ(local.canvas.selection.first() == candidate, c.fits)
            << c.degrees << (c.above ? " above" : " below") << " dir " << c.direction << " angle "
            << angleForStartPoint(origin, s) - c.degrees;
    }
}

TEST_F(NavigationMap, TiesGoToTheFirstInPreOrderAndEqualOriginsAreNeverChosen)
{
    map.root()->PXMapNode::setFrame(QRectF(500, 500, 80, 40));
    // Straight above the root, at -90 degrees, so it is no candidate for left itself; it only puts
    // its child earlier in pre-order.
    StubNode *branch = at(map.root(), 500, 900);
    StubNode *first = at(branch, 300, 520);     // same distance as the next one
    StubNode *second = at(map.root(), 300, 480);
    Q_UNUSED(second);
    // Both candidates have their right edge at 340 and lie 20 off vertically. The deeper one wins
    // because its branch was added before the other.
    EXPECT_EQ(move(map.root(), 0), first);

    StubMap same(0);
    same.root()->PXMapNode::setFrame(QRectF(0, 0, 10, 10));
    StubNode *twin = same.add(same.root(), {10, 10});
    // Same origin but another size: the origin alone rules the twin out, in all four directions.
    twin->PXMapNode::setFrame(QRectF(0, 0, 30, 30));
    for (int direction : {0, 1, 2, 3}) {
        same.canvas.selection = {same.root()};
        moveNodeWithDirection(same.canvas, direction);
        EXPECT_EQ(same.canvas.selection, QList<PXMapNode *>{same.root()}) << direction;
    }
}

TEST_F(NavigationMap, SearchStartsFromTheFirstSelectedAndIncludesCollapsedNodes)
{
    map.root()->PXMapNode::setFrame(QRectF(500, 500, 80, 40));
    StubNode *a = at(map.root(), 300, 500);
    StubNode *hidden = at(a, 100, 500);
    StubNode *b = at(map.root(), 800, 500);
    map.collapse(a);
    // The order matters: from b, the nearest node to the left would be the root, so reaching
    // hidden shows that the move began at a. Afterwards one node is selected, not two.
    map.canvas.selection = {a, b};
    moveNodeWithDirection(map.canvas, PXMoveLeft);
    EXPECT_EQ(map.canvas.selection, QList<PXMapNode *>{hidden});
}

TEST_F(NavigationMap, SelectAllCollectsTheSubtreeInPreOrder)
{
    StubNode *a = map.add(map.root(), {10, 10});
    StubNode *a1 = map.add(a, {10, 10});
    StubNode *a2 = map.add(a, {10, 10});
    StubNode *a21 = map.add(a2, {10, 10});
    StubNode *b = map.add(map.root(), {10, 10});
    // Collapsing must not shorten the result: a21 is still expected under a2.
    map.collapse(a2);
    EXPECT_EQ(addToSelectedSet(*map.root()), (QList<PXMapNode *>{map.root(), a, a1, a2, a21, b}));
    EXPECT_EQ(addToSelectedSet(*a2), (QList<PXMapNode *>{a2, a21}));
    // Without a superview, a drops out together with its whole subtree, and collecting from a
    // itself gives an empty list, not even a.
    a->setSuperview(nullptr);
    EXPECT_EQ(addToSelectedSet(*map.root()), (QList<PXMapNode *>{map.root(), b}));
    EXPECT_TRUE(addToSelectedSet(*a).isEmpty());
}

} // namespace
