/*
 * Checks the vertical tree layout with stub nodes, comparing exact frames, totals, connector paths
 * and drag results with values worked out by hand. Tests build a StubMap of layout type 0, add
 * nodes with a content size, call layout() and read what the pass left behind: frame and newRect,
 * the measures in layoutState and the path in lineLayer. After changing content, type or collapse
 * state they call layout() again before reading. The y axis points up, so a child has a smaller y
 * than its parent, and y plus height is a node's top edge.
 */
#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXVerticalLayoutUtil.h"

#include <gtest/gtest.h>

namespace {

// Path elements as (type, x, y) for comparison.
struct Element {
    int type;
    double x, y;
    // Equality is exact on the doubles, so expected points have to be computed with the same
    // arithmetic as the path, not written as rounded literals.
    friend bool operator==(const Element &, const Element &) = default;
};

std::vector<Element> elements(const QPainterPath &path)
{
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out.push_back({int(e.type), e.x, e.y});
    }
    return out;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in Element's
// namespace; otherwise a failed comparison prints raw bytes instead of readable points.
void PrintTo(const Element &e, std::ostream *os)
{
    *os << "(" << e.type << ": " << e.x << ", " << e.y << ")";
}

constexpr int Move = QPainterPath::MoveToElement;
constexpr int Line = QPainterPath::LineToElement;
// QPainterPath stores a cubic curve as one CurveToElement for the first control point and two
// CurveToDataElements for the second control point and the end, so one curve fills three entries.
constexpr int Curve = QPainterPath::CurveToElement;
constexpr int CurveData = QPainterPath::CurveToDataElement;

TEST(VerticalLayout, NodeSizeAndFrameForContent)
{
    StubMap map(0);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *leaf = map.add(main, {30.7, 20.6});
    auto &engine = *map.root()->layoutUtil;
    EXPECT_EQ(engine.nodeSizeWithContentViewFrame(QRectF(0, 0, 50, 20)), QSizeF(58, 50));
    // The origin set here must come back unchanged. The size is the content plus 4 on each side
    // and 15 for a button: 80 + 8 = 88 wide, 24 + 8 + 15 = 47 high.
    map.root()->setFrame(QRectF(3, 4, 1, 1));
    EXPECT_EQ(engine.nodeFrameForNode(map.root(), {80, 24}), QRectF(3, 4, 88, 47));   // more button room
    EXPECT_EQ(engine.nodeFrameForNode(main, {50, 20}), QRectF(0, 0, 58, 43));         // switch room
    // A leaf has no button row. 30.7 + 8 = 38.7 and 20.6 + 8 = 28.6 lose their fractions, giving
    // 38 x 28.
    EXPECT_EQ(engine.nodeFrameForNode(leaf, {30.7, 20.6}), QRectF(0, 0, 38, 28));     // truncated
}

TEST(VerticalLayout, LoneRootSitsCentredNearTheTopWithItsSwitchHidden)
{
    StubMap map(0);
    map.root()->content = {81, 24};
    // A childless root is given a switch by hand, so that the pass has one to hide.
    map.root()->createNodeSwitch(QRectF(0, 4, 15, 15));
    map.layout();
    // Canvas (1100, 900): visible area + 500.
    EXPECT_EQ(map.root()->frame(), QRectF((1100 - 89) / 2.0, 900 - 50 - 47, 89, 47));
    // The frame keeps its x of 505.5, while newRect holds the same place with the fraction
    // dropped.
    EXPECT_EQ(map.root()->newRect(), QRectF(505, 803, 89, 47));
    EXPECT_TRUE(map.root()->nodeSwitch()->isHidden());
    EXPECT_EQ(map.root()->layoutState.totalSize, QSizeF(89, 47));   // no +30 on the root
}

TEST(VerticalLayout, TotalsAndTheRowGap)
{
    // Thirteen leaves make a row 1300 wide and keep the gap of 30; fourteen make 1400 and widen it
    // to 35. In the second case the main node's total height is 43 + 35 + 58 = 136.
    const struct { int children; double gap; } cases[] = {{13, 30}, {14, 35}, {2, 30}};
    for (const auto &c : cases) {
        StubMap map(0);
        StubNode *main = map.add(map.root(), {92, 20});     // 100 wide
        for (int i = 0; i < c.children; ++i)
            map.add(main, {92, 20});                       // leaves 100 x 28
        map.layout();
        const double rowW = 100.0 * c.children;
        EXPECT_EQ(main->layoutState.gap, c.gap) << c.children;
        // A leaf's total is its frame height plus 30, here 28 + 30 = 58, although it has no row
        // below it.
        EXPECT_EQ(main->subNodes[0]->layoutState.totalSize, QSizeF(100, 58)) << c.children;
        EXPECT_EQ(main->layoutState.subTotalSize, QSizeF(rowW, 58)) << c.children;
        // Height + gap + tallest child total.
        EXPECT_EQ(main->layoutState.totalSize, QSizeF(std::max(rowW, 100.0), 43 + c.gap + 58)) << c.children;
    }
}

TEST(VerticalLayout, ParentTotalUsesItsTallestChildAndCollapsedNodesCountAsLeaves)
{
    StubMap map(0);
    StubNode *main = map.add(map.root(), {92, 20});
    StubNode *deep = map.add(main, {92, 20});
    map.add(deep, {92, 60});          // 68 high: total 98
    map.add(main, {92, 20});          // leaf total 58
    map.layout();
    // Totals build up from the leaves: 68 + 30 = 98, then 171 for deep, 244 for main and 321 for
    // the root. The sibling's 58 adds nothing to the height, because only the tallest child total
    // enters.
    EXPECT_EQ(deep->layoutState.totalSize.height(), 43 + 30 + 98);
    EXPECT_EQ(main->layoutState.totalSize.height(), 43 + 30 + 171);
    EXPECT_EQ(map.root()->layoutState.totalSize.height(), 47 + 30 + 244);

    map.collapse(deep);
    map.layout();
    // A collapsed node keeps the 15 for its switch, so it totals 43 + 30 = 73, not the 58 of a
    // real leaf. Its hidden row must leave no width or height behind.
    EXPECT_EQ(deep->layoutState.totalSize, QSizeF(100, 43 + 30));
    EXPECT_EQ(deep->layoutState.subTotalSize, QSizeF(0, 0));
    EXPECT_EQ(deep->layoutState.gap, 30);
}

TEST(VerticalLayout, ChildrenStandCentredInARowBelowTheirParent)
{
    StubMap map(0);
    StubNode *main = map.add(map.root(), {192, 20});     // 200 wide, wider than its row
    StubNode *a = map.add(main, {42, 20});               // 50 wide
    StubNode *b = map.add(main, {72, 30});               // 80 wide
    StubNode *b1 = map.add(b, {142, 20});                // widens b's slot to 150
    map.layout();

    // The root's single child hangs centred below it.
    const QRectF root = map.root()->newRect();
    const QRectF m = main->newRect();
    EXPECT_DOUBLE_EQ(m.x() + m.width() / 2, root.x() + root.width() / 2);
    EXPECT_EQ(m.y() + m.height(), std::trunc(root.y() - 30));

    // Slots of 50 and 150 centred under main; each child centred in its slot.
    const double cx = m.x() + m.width() / 2;
    // Siblings share a top edge, not a bottom edge: a is 28 high and b is 53, yet both end at this
    // y.
    const double top = std::trunc(m.y() - main->layoutState.gap);
    EXPECT_EQ(main->layoutState.subTotalSize.width(), 200);
    EXPECT_DOUBLE_EQ(a->frame().x(), cx - 100 + 0);
    // b's slot starts after the 50 of a. The 80 wide node leaves 70 of its 150 free, 35 on either
    // side, so its x is cx - 15.
    EXPECT_DOUBLE_EQ(b->frame().x(), cx - 100 + 50 + (150 - 80) / 2.0);
    EXPECT_EQ(a->frame().y() + a->frame().height(), top);
    EXPECT_EQ(b->frame().y() + b->frame().height(), top);
    EXPECT_EQ(a->layoutState.defaultPosition, QPointF(std::trunc(a->frame().x()), std::trunc(a->frame().y())));
    // A single deeper child.
    EXPECT_DOUBLE_EQ(b1->frame().x(), rectCenterPoint(b->newRect()).x() - 75);
    EXPECT_EQ(b1->frame().y() + b1->frame().height(), std::trunc(b->newRect().y() - 30));
}

TEST(VerticalLayout, NodeInsideSwitchMoreButtonAndContent)
{
    StubMap map(0);
    StubNode *main = map.add(map.root(), {50, 20});
    StubNode *leaf = map.add(main, {31, 20});
    // Setting a frame, even an empty one, gives the root a more button. The pass then places it at
    // ((88 - 15) / 2, 47 - 15), which is (36.5, 32) with the fraction dropped.
    map.root()->setMoreBtnFrame(QRectF());
    map.layout();
    // Root: more button centred at the top, content below it.
    EXPECT_EQ(map.root()->moreBtnFrame(), QRectF(36, 32, 15, 15));            // 88 x 47
    EXPECT_EQ(map.root()->contentRect, QRectF(4, 4, 80, 24));
    // Main node with a child: switch centred at the bottom, content above it.
    ASSERT_NE(main->nodeSwitch(), nullptr);
    // (58 - 15) / 2 = 21.5 is cut to 21. The switch stands on the border of 4 and is 15 high, so
    // the content starts at y 19.
    EXPECT_EQ(main->nodeSwitch()->frame(), QRectF(21, 4, 15, 15));            // 58 x 43
    EXPECT_EQ(main->contentRect, QRectF(4, 19, 50, 20));
    // Leaf: no switch, content inset by the border.
    EXPECT_EQ(leaf->nodeSwitch(), nullptr);
    EXPECT_EQ(leaf->contentRect, QRectF(4, 4, 31, 20));

    // The root reserves the top whether or not it has a more button.
    StubMap bare(0);
    bare.layout();
    EXPECT_FALSE(bare.root()->hasMoreBtn());
    EXPECT_EQ(bare.root()->contentRect, QRectF(4, 4, 80, 24));
}

TEST(VerticalLayout, DraggedNodeAndItsSubtreeAreNotPlaced)
{
    StubMap map(0);
    StubNode *a = map.add(map.root(), {50, 20});
    StubNode *a1 = map.add(a, {50, 20});
    map.add(map.root(), {50, 20});
    map.layout();
    const QPointF position = a->layoutState.defaultPosition;
    const QRectF childFrame = a1->frame();
    map.canvas.dragged = a;
    // A wider root and a much wider canvas would shift the tree in a normal pass, so an unchanged
    // position shows that the dragged node and its child were skipped.
    map.root()->content = {300, 24};
    map.canvas.canvasSize = {4000, 900};
    map.layout();
    EXPECT_EQ(a->layoutState.defaultPosition, position);
    EXPECT_EQ(a1->frame().topLeft(), childFrame.topLeft());
}

// Connector paths between a main node and its child.
class VerticalConnector : public ::testing::Test
{
protected:
    // The 148 wide sibling pushes the 48 wide child off centre. The row is 196 wide, so the
    // child's centre lies about 74 left of its parent's and the connector slants.
    VerticalConnector() : map(0)
    {
        main = map.add(map.root(), {92, 20});
        child = map.add(main, {40, 20});
        map.add(main, {140, 20});
    }
    // Each call sets both types, runs a whole pass and returns a copy of the elements, so a result
    // stays as it was when later calls change the path.
    std::vector<Element> pathFor(int lineType, int nodeType)
    {
        map.canvas.stubRecords.mapLineType = lineType;
        child->type = nodeType;
        map.layout();
        return elements(child->lineLayer->path());
    }

    StubMap map;
    StubNode *main;
    StubNode *child;
};

TEST_F(VerticalConnector, PathForEachLineType)
{
    // This pass only places the nodes. The end points read from it serve every later call, so
    // changing the line type or node type must not move a frame.
    pathFor(0, PXMapNode::Normal);
    const QRectF p = main->newRect();
    const QRectF k = child->newRect();
    // A connector starts 4 above the parent's bottom edge and ends 4 below the child's top edge.
    // Across the gap of 30 this makes dy = -38.
    const double sx = p.x() + p.width() / 2, sy = p.y() + 4;
    const double ex = k.x() + k.width() / 2, ey = k.y() + k.height() - 4;
    const double dy = ey - sy;
    ASSERT_LT(dy, 0);
    // QPainterPath drops a lineTo that goes to its current point, so with ex equal to sx the elbow
    // would have one element fewer.
    ASSERT_NE(ex, sx);

    EXPECT_EQ(pathFor(0, PXMapNode::Normal), (std::vector<Element>{{Move, sx, sy}, {Line, ex, ey}}));
    // The elbow's horizontal part lies one third of the way down.
    EXPECT_EQ(pathFor(1, PXMapNode::Normal),
              (std::vector<Element>{{Move, sx, sy}, {Line, sx, sy + dy / 3}, {Line, ex, sy + dy / 3}, {Line, ex, ey}}));
    // With ex - sx near -74 and dy = -38, b is about 1.48 and c is -22.8. The second control point
    // takes the same offsets back from the end, so the curve is symmetric about its middle.
    const double b = -0.02 * (ex - sx), c = 0.6 * dy;
    EXPECT_EQ(pathFor(2, PXMapNode::Normal),
              (std::vector<Element>{{Move, sx, sy}, {Curve, sx + b, sy + c}, {CurveData, ex - b, ey - c},
                                    {CurveData, ex, ey}}));
    EXPECT_EQ(pathFor(3, PXMapNode::Normal),
              (std::vector<Element>{{Move, sx, sy}, {Curve, ex, sy}, {CurveData, ex, ey}, {CurveData, ex, ey}}));
    // An unknown line type still starts a path but draws nothing, which leaves the single move.
    EXPECT_EQ(pathFor(7, PXMapNode::Normal), (std::vector<Element>{{Move, sx, sy}}));

    // Pictures end 8 lower for straight and elbow lines only.
    EXPECT_EQ(pathFor(0, PXMapNode::Picture), (std::vector<Element>{{Move, sx, sy}, {Line, ex, ey - 8}}));
    EXPECT_EQ(pathFor(1, PXMapNode::Picture),
              (std::vector<Element>{{Move, sx, sy}, {Line, sx, sy + dy / 3}, {Line, ex, sy + dy / 3},
                                    {Line, ex, ey - 8}}));
    EXPECT_EQ(pathFor(3, PXMapNode::Picture).back(), (Element{CurveData, ex, ey}));
    EXPECT_EQ(pathFor(2, PXMapNode::Picture).back(), (Element{CurveData, ex, ey}));
}

TEST_F(VerticalConnector, AnnotationsAreDashed)
{
    pathFor(0, PXMapNode::Annotation);
    EXPECT_EQ(child->lineLayer->lineDashPattern(), (QVector<qreal>{5, 8}));
    EXPECT_EQ(child->lineLayer->lineDashPhase(), 0);
    EXPECT_TRUE(main->lineLayer->lineDashPattern().isEmpty());
    // Returning to a normal type has to clear the dashes that the annotation pass set.
    pathFor(0, PXMapNode::Normal);
    EXPECT_TRUE(child->lineLayer->lineDashPattern().isEmpty());
}

TEST_F(VerticalConnector, DropBandCoversTheParentsRowAroundTheNode)
{
    map.layout();
    auto &engine = *child->layoutUtil;
    const QRectF p = main->newRect();
    // The band is as wide as the parent's total plus 4 on each side, and reaches 30 below and
    // above the node: 196 + 8 = 204 by 28 + 60 = 88 here.
    const double t = main->layoutState.totalSize.width();
    const QRectF f = child->frame();
    const double left = p.x() + p.width() / 2 - t / 2 - 4;
    const struct { QPointF point; bool inside; } cases[] = {
        {{left, f.y() - 30}, true},                                   // lower-left corner
        {{left - 0.5, f.y()}, false},
        {{left + t + 8 - 0.5, f.y() + f.height() + 29}, true},
        {{left + t + 8, f.y()}, false},                               // right edge is outside
        {{left + 10, f.y() - 30.5}, false},
        {{left + 10, f.y() + f.height() + 30}, false},                // top edge is outside
    };
    for (const auto &c : cases) {
        // The call sets the flag for a point inside but does not clear it for one outside, so each
        // case has to start from false.
        map.canvas.nodeInsertEnable = false;
        engine.configInertSignViewPositionForNode(child, c.point);
        EXPECT_EQ(map.canvas.nodeInsertEnable, c.inside) << c.point.x() << "," << c.point.y();
    }
    map.canvas.nodeInsertEnable = true;   // never cleared here
    engine.configInertSignViewPositionForNode(child, QPointF(-1000, -1000));
    EXPECT_TRUE(map.canvas.nodeInsertEnable);
}

TEST(VerticalLayout, InsertionIndexFromADragAlongTheRow)
{
    StubMap map(0);
    StubNode *a = map.add(map.root(), {50, 20});
    StubNode *b = map.add(map.root(), {50, 20});
    StubNode *c = map.add(map.root(), {50, 20});
    map.layout();   // sides: right a, b; left c
    auto &engine = *a->layoutUtil;
    const QRectF ra = a->newRect(), rb = b->newRect(), rc = c->newRect();
    const auto centre = [](const QRectF &r) { return rectCenterPoint(r); };
    // In the expected index the first number is the new place in the row, or -1 when the node
    // stays put. The second is its place among the left nodes and the third among the right ones,
    // with -1 for the side it is not on: b is second on the right, hence (-1, -1, 1).
    const struct { StubNode *node; QPointF to; PXNodeIndex index; } cases[] = {
        {a, {rc.x() + rc.width() + 1, ra.y()}, {2, -1, 0}},       // past c's right edge
        {a, {rb.x() + rb.width() + 1, ra.y()}, {1, -1, 0}},
        {a, {ra.x() - 5, ra.y()}, {-1, -1, 0}},                   // already first
        {c, {ra.x() - 1, rc.y()}, {0, 0, -1}},                    // left of a
        {c, {rb.x() + 1, rc.y()}, {-1, 0, -1}},                   // b's left edge is not right of the point
        {c, {rc.x() + 200, rc.y()}, {-1, 0, -1}},                 // last child moving right
        {b, {centre(rb).x() + 10, rb.y()}, {-1, -1, 1}},          // still over itself
    };
    for (const auto &k : cases) {
        // The last argument is where the drag began, and its x tells the direction. A drag to the
        // right is measured against the siblings' right edges, one to the left against their left
        // edges.
        const auto index = engine.mapNodeGetInsertIndex(k.node, k.to, centre(k.node->newRect()));
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(*index, k.index) << k.node->text.toStdString() << " to " << k.to.x();
    }
    // Without movement nothing is found; a root has no place.
    EXPECT_EQ(*engine.mapNodeGetInsertIndex(b, centre(rb), centre(rb)), PXNodeIndex(-1, -1, 1));
    EXPECT_EQ(*engine.mapNodeGetInsertIndex(map.root(), {0, 0}, {5, 5}), PXNodeIndex(-1, -1, -1));
}

} // namespace
