#include "LayoutStubs.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXVerticalLayoutUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

QString names(const QList<PXMapNode *> &nodes)
{
    QString out;
    for (PXMapNode *node : nodes)
        out += node->text;
    return out;
}

TEST(LayoutPass, FreshRootDealsItsChildrenToTheSides)
{
    const struct { int children; const char *right; const char *left; } cases[] = {
        {0, "", ""}, {1, "A", ""}, {2, "AB", ""}, {3, "AB", "C"}, {6, "ABE", "CDF"}, {7, "ABEG", "CDF"},
    };
    for (int layoutType : {0, 1, 2}) {
        for (const auto &c : cases) {
            StubMap map(layoutType);
            for (int i = 0; i < c.children; ++i)
                map.add(map.root(), {40, 20})->text = QString(QChar('A' + i));
            map.layout();
            const QString where = QStringLiteral("type %1, %2 children").arg(layoutType).arg(c.children);
            EXPECT_EQ(names(map.root()->rightNodes), QLatin1String(c.right)) << qPrintable(where);
            EXPECT_EQ(names(map.root()->leftNodes), QLatin1String(c.left)) << qPrintable(where);
            // The records get the same sides in the same order.
            EXPECT_EQ(names(map.canvas.stubRecords.rightAdded), QLatin1String(c.right)) << qPrintable(where);
            EXPECT_EQ(names(map.canvas.stubRecords.leftAdded), QLatin1String(c.left)) << qPrintable(where);
        }
    }
}

TEST(LayoutPass, FilledSideListsStayWhenTheChildrenChange)
{
    StubMap map(2);
    StubNode *a = map.add(map.root(), {40, 20});
    StubNode *b = map.add(map.root(), {40, 20});
    map.root()->setLeftNodes({a});
    map.layout();
    map.add(map.root(), {40, 20});
    map.layout();
    EXPECT_EQ(map.root()->leftNodes, QList<PXMapNode *>{a});
    EXPECT_TRUE(map.root()->rightNodes.isEmpty());
    EXPECT_TRUE(map.canvas.stubRecords.rightAdded.isEmpty());
    EXPECT_TRUE(map.canvas.stubRecords.leftAdded.isEmpty());
    Q_UNUSED(b);
}

TEST(LayoutPass, CanvasGrowsToFitAndNeverShrinks)
{
    // Small map: the visible area + 500 wins.
    StubMap small(0);
    small.add(small.root(), {40, 20});
    small.canvas.canvasSize = {300, 200};
    small.canvas.visibleSize = {800, 600};
    small.layout();
    EXPECT_EQ(small.canvas.canvasSize, QSizeF(1300, 1100));

    // A canvas already larger stays as it is.
    small.canvas.canvasSize = {3000, 2500};
    small.layout();
    EXPECT_EQ(small.canvas.canvasSize, QSizeF(3000, 2500));

    // A wide map: its total + 800.
    StubMap wide(1);
    for (int i = 0; i < 30; ++i)
        wide.add(wide.root(), {300, 40});
    wide.layout();
    const QSizeF total = wide.root()->layoutState.totalSize;
    EXPECT_GT(total.height() + 800, 900);
    EXPECT_EQ(wide.canvas.canvasSize, QSizeF(std::max(1100.0, total.width() + 800), total.height() + 800));
}

TEST(LayoutPass, ClassicalCanvasHeightComesFromTheLeftColumnsFirstAndLastHeights)
{
    StubMap map(2);
    map.add(map.root(), {40, 20});
    map.add(map.root(), {40, 20});
    StubNode *left = map.add(map.root(), {40, 20});
    for (int i = 0; i < 40; ++i)
        map.add(left, {60, 20});
    map.layout();
    const PXMapNode *root = map.root();
    ASSERT_EQ(root->leftNodes, QList<PXMapNode *>{left});
    const double fL = root->layoutState.firstLeftSubNodeHeight;
    const double lL = root->layoutState.lastLeftSubNodeHeight;
    const double inner = root->layoutState.totalSize.height() - fL - lL;
    const double width = std::max(root->layoutState.rightTotalSize.width(), root->layoutState.leftTotalSize.width());
    EXPECT_GT(inner + 2 * std::max(fL, lL) + 800, 900);
    EXPECT_EQ(map.canvas.canvasSize,
              QSizeF(std::max(1100.0, 2 * width + 800), inner + 2 * std::max(fL, lL) + 800));
    // Centred root: the columns reach as far up as down from its centre.
    EXPECT_GT(map.canvas.canvasSize.height(), root->layoutState.totalSize.height() + 800 - 1);
}

TEST(LayoutPass, DisabledFreshLayoutLeavesEverythingAlone)
{
    StubMap map(0);
    StubNode *a = map.add(map.root(), {40, 20});
    map.layout();
    const QRectF rootFrame = map.root()->frame();
    const QRectF aFrame = a->frame();
    const QPainterPath path = a->lineLayer->path();
    const QSizeF canvasSize = map.canvas.canvasSize;

    map.canvas.freshLayoutDisabled = true;
    map.canvas.canvasSize = {5000, 5000};
    map.canvas.visibleSize = {9000, 9000};
    a->content = {400, 200};
    map.canvas.selection = {map.root()};
    map.canvas.addButtonShown = true;
    map.layout();
    updateLayoutWithOrigin(*a, {}, false);
    EXPECT_EQ(map.root()->frame(), QRectF(rootFrame.x(), rootFrame.y(), rootFrame.width(), rootFrame.height()));
    EXPECT_EQ(a->frame(), aFrame);
    EXPECT_EQ(a->lineLayer->path(), path);
    EXPECT_EQ(map.canvas.canvasSize, QSizeF(5000, 5000));
    EXPECT_EQ(map.root()->shareBtnCalls, 0);
    Q_UNUSED(canvasSize);
}

TEST(LayoutPass, HoverButtonsAreRefreshedForASelectedNodeWhileShown)
{
    StubMap map(0);
    StubNode *a = map.add(map.root(), {40, 20});
    map.layout();
    const QRectF frame = a->frame();
    map.canvas.selection = {a};
    updateLayoutWithOrigin(*a, {}, false);
    EXPECT_EQ(a->shareBtnCalls, 0);   // add button hidden
    map.canvas.addButtonShown = true;
    a->content = {100, 100};
    updateLayoutWithOrigin(*a, {}, false);
    EXPECT_EQ(a->shareBtnCalls, 1);
    EXPECT_EQ(a->frame(), frame);   // a pass on a non-root node places nothing
    map.canvas.selection = {map.root()};
    map.layout();
    EXPECT_EQ(map.root()->shareBtnCalls, 1);
}

TEST(LayoutPass, AnimatedPassRecordsMovesInOneGroupAndEndsWhereAPlainPassWould)
{
    StubMap plain(0);
    StubMap animated(0);
    for (StubMap *map : {&plain, &animated}) {
        StubNode *a = map->add(map->root(), {40, 20});
        map->add(a, {30, 20});
        map->add(map->root(), {50, 20});
    }
    plain.layout(false);
    animated.layout(true);
    EXPECT_EQ(animated.canvas.groupsBegun, 1);
    EXPECT_EQ(animated.canvas.groupsCommitted, 1);
    EXPECT_EQ(plain.canvas.groupsBegun, 0);
    const PXMapNode *moved = animated.root()->subNodes[0];
    ASSERT_TRUE(moved->moveAnimation.has_value());
    EXPECT_TRUE(moved->layoutState.shouldUpdateLine);
    EXPECT_TRUE(moved->lineLayer->pathAnimation().has_value());
    finishAnimations(animated.root());
    const QList<PXMapNode *> p = addToSelectedSet(*plain.root());
    const QList<PXMapNode *> q = addToSelectedSet(*animated.root());
    ASSERT_EQ(p.size(), q.size());
    for (qsizetype i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i]->frame(), q[i]->frame()) << i;
        if (p[i]->lineLayer) {
            EXPECT_EQ(p[i]->lineLayer->path(), q[i]->lineLayer->path()) << i;
        }
    }
}

TEST(LayoutPass, SubtreeLayoutInPlaceAndRootHelpers)
{
    StubMap map(0);
    StubNode *a = map.add(map.root(), {40, 20});
    StubNode *a1 = map.add(a, {30, 20});
    map.layout();
    const QRectF aFrame = a->frame();
    a1->content = {90, 20};
    updateNodeLayoutWithAnimate(*a, false);
    EXPECT_EQ(a->frame().topLeft(), aFrame.topLeft());   // placed at its own origin
    EXPECT_EQ(a1->frame().width(), 98);
    EXPECT_DOUBLE_EQ(rectCenterPoint(a1->frame()).x(), rectCenterPoint(a->newRect()).x());
    EXPECT_EQ(getRootNode(*a1), map.root());
    EXPECT_EQ(getRootNode(*map.root()), map.root());
    EXPECT_EQ(getScrollView(*a1), nullptr);
    QObject scroll;
    map.canvas.scroll = &scroll;
    EXPECT_EQ(getScrollView(*a1), &scroll);
}

TEST(LayoutPass, AnimatedSubtreeLayoutIsOneGroupAndAMapWithoutEngineIsNotPlaced)
{
    StubMap map(0);
    StubNode *a = map.add(map.root(), {40, 20});
    StubNode *a1 = map.add(a, {30, 20});
    StubNode *a2 = map.add(a, {30, 20});
    map.layout();
    const QPainterPath aLine = a->lineLayer->path();
    a1->content = {90, 40};
    updateNodeLayoutWithAnimate(*a, true);
    EXPECT_EQ(map.canvas.groupsBegun, 1);
    EXPECT_EQ(map.canvas.groupsCommitted, 1);
    EXPECT_TRUE(a1->moveAnimation.has_value());
    // a2 moves over beside the wider a1: its connector plays to the new path.
    EXPECT_TRUE(a2->moveAnimation.has_value());
    EXPECT_TRUE(a2->lineLayer->pathAnimation().has_value());
    // a1 grew about the same top centre and a did not move: their connectors
    // keep their paths and record nothing to play.
    EXPECT_FALSE(a1->lineLayer->pathAnimation().has_value());
    EXPECT_EQ(a->lineLayer->path(), aLine);
    EXPECT_FALSE(a->lineLayer->pathAnimation().has_value());

    StubMap bare(0);
    StubNode *b = bare.add(bare.root(), {40, 20});
    bare.root()->layoutUtil.reset();
    bare.layout();
    EXPECT_EQ(bare.root()->frame(), QRectF());
    EXPECT_EQ(b->frame(), QRectF());
    EXPECT_EQ(b->lineLayer, nullptr);
    EXPECT_EQ(bare.canvas.newSizeCalls, 1);
}

// Print-mode measure and page cut, on the vertical engine: leaves are 108
// wide, so a row of n leaves is 108 n wide.
class PrintCut : public ::testing::Test
{
protected:
    PrintCut() : map(0) {}
    StubNode *mainWithLeaves(int leaves)
    {
        StubNode *main = map.add(map.root(), {100, 20});
        for (int i = 0; i < leaves; ++i)
            map.add(main, {100, 20});
        return main;
    }
    StubNode *chain(int length)
    {
        StubNode *node = map.add(map.root(), {100, 20});
        StubNode *top = node;
        for (int i = 1; i < length; ++i)
            node = map.add(node, {100, 20});
        return top;
    }
    void print()
    {
        map.canvas.printing = true;
        map.root()->layoutUtil->printMode = true;
    }
    PXLayoutUtil &engine() { return *map.root()->layoutUtil; }
    int marked(PXMapNode *node)
    {
        int count = node->layoutState.enough ? 1 : 0;
        for (PXMapNode *child : std::as_const(node->subNodes))
            count += marked(child);
        return count;
    }

    StubMap map;
};

TEST_F(PrintCut, SmallTreeIsNotCut)
{
    mainWithLeaves(5);
    print();
    const QSizeF size = getTotalSize(*map.root());
    EXPECT_EQ(size, map.root()->layoutState.totalSize);
    EXPECT_TRUE(engine().enoughNodes.isEmpty());
    EXPECT_EQ(marked(map.root()), 0);
}

TEST_F(PrintCut, NoCutOutsidePrintMode)
{
    mainWithLeaves(40);
    map.canvas.printing = false;
    getTotalSize(*map.root());
    EXPECT_EQ(marked(map.root()), 0);
}

TEST_F(PrintCut, OneMeasureCutsTheDeepestQualifyingSubtreeAndAnswersZero)
{
    StubNode *x = mainWithLeaves(12);     // 1296 wide: A4 scale about 1.54
    StubNode *y = mainWithLeaves(16);
    print();
    const QSizeF size = engine().getTotalSizeForNode(map.root(), true);
    EXPECT_EQ(size, QSizeF(0, 0));
    EXPECT_EQ(engine().enoughNodes, QList<PXMapNode *>{x});
    EXPECT_TRUE(x->layoutState.enough);
    EXPECT_EQ(marked(map.root()), 1);
    EXPECT_FALSE(y->layoutState.enough);
}

TEST_F(PrintCut, LargeSubtreeCutsItsFirstLargeChild)
{
    StubNode *outer = map.add(map.root(), {100, 20});
    StubNode *inner1 = map.add(outer, {100, 20});
    for (int i = 0; i < 11; ++i)
        map.add(inner1, {100, 20});
    StubNode *inner2 = map.add(outer, {100, 20});
    for (int i = 0; i < 11; ++i)
        map.add(inner2, {100, 20});
    print();
    // inner1 and inner2 are 1188 wide each (scale 1.41): measured first,
    // inner1 qualifies and is cut on its own.
    engine().getTotalSizeForNode(map.root(), true);
    EXPECT_EQ(engine().enoughNodes, QList<PXMapNode *>{inner1});

    // With the children too small to qualify alone, a node above 2.1 is
    // examined: its first child above 0.8 is cut.
    for (PXMapNode *node : {static_cast<PXMapNode *>(inner1)})
        node->setEnough(false);
    engine().enoughNodes.clear();
    StubMap wide(0);
    StubNode *big = wide.add(wide.root(), {100, 20});
    StubNode *first = wide.add(big, {100, 20});
    for (int i = 0; i < 7; ++i)
        wide.add(first, {100, 20});            // 756 wide: scale 0.9, not cut alone
    for (int i = 0; i < 12; ++i)
        wide.add(big, {100, 20});              // big: 756 + 1296 = 2052 wide, scale 2.44
    wide.canvas.printing = true;
    wide.root()->layoutUtil->printMode = true;
    EXPECT_EQ(wide.root()->layoutUtil->getTotalSizeForNode(wide.root(), true), QSizeF(0, 0));
    EXPECT_EQ(wide.root()->layoutUtil->enoughNodes, QList<PXMapNode *>{first});
}

TEST_F(PrintCut, RoundsCutUntilThePageScaleIsSmallEnoughAndMergeOneBack)
{
    StubNode *x = mainWithLeaves(12);     // 1296 wide, scale 1.54
    StubNode *y = mainWithLeaves(16);     // 1728 wide, scale 2.05
    StubNode *z = mainWithLeaves(4);      // 432 wide
    print();
    const QSizeF size = getTotalSize(*map.root());
    // Round 1 cuts x (tree 2268 wide, scale 2.69), round 2 cuts y (648 wide,
    // scale 0.77). Merging x back gives 1836 (2.18), y back 2268 (2.69):
    // x is merged back.
    EXPECT_FALSE(x->layoutState.enough);
    EXPECT_TRUE(y->layoutState.enough);
    EXPECT_FALSE(z->layoutState.enough);
    EXPECT_EQ(engine().enoughNodes, QList<PXMapNode *>{y});
    // The answer is the size of the last cutting round, not re-measured.
    EXPECT_EQ(size.width(), 648);
}

TEST_F(PrintCut, RoundsEndTheSecondTimeTheScaleRepeats)
{
    // Three equal chains 1960 high (scale 2.33): one cut brings a chain
    // below a page but leaves the height, and so the scale, unchanged.
    StubNode *chains[] = {chain(26), chain(26), chain(26)};
    print();
    const double before = engine().scaleToA4PageForSize(engine().getTotalSizeForNode(map.root(), false));
    ASSERT_GT(before, 2.3);
    getTotalSize(*map.root());
    EXPECT_EQ(engine().enoughNodes.size(), 2);
    EXPECT_GE(marked(chains[0]), 1);
    EXPECT_GE(marked(chains[1]), 1);
    EXPECT_EQ(marked(chains[2]), 0);
}

// ---- one walk placing nodes and drawing connectors --------------------------

QString exact(double v)
{
    return QString::number(v, 'g', 17);
}

QString exact(const QRectF &r)
{
    return QStringLiteral("(%1 %2 %3 %4)").arg(exact(r.x()), exact(r.y()), exact(r.width()), exact(r.height()));
}

QString exact(const QPainterPath &path)
{
    QString out = QString::number(path.elementCount()) + QLatin1Char(':');
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out += QStringLiteral(" %1 %2 %3").arg(int(e.type)).arg(exact(e.x), exact(e.y));
    }
    return out;
}

// Everything a placement and a connector walk leave behind, node by node in
// pre-order (collapsed ones too), and the order of the connector layers.
QString passResult(StubMap &map)
{
    QString out;
    QList<PXMapNode *> pending{map.root()};
    while (!pending.isEmpty()) {
        PXMapNode *node = pending.takeFirst();
        out += node->text + QLatin1String(": frame ") + exact(node->frame()) + QLatin1String(" new ")
            + exact(node->newRect()) + QLatin1String(" default ") + exact(node->layoutState.defaultPosition.x())
            + QLatin1Char(',') + exact(node->layoutState.defaultPosition.y()) + QLatin1String(" move ")
            + (node->moveAnimation ? exact(node->moveAnimation->translation.x()) + QLatin1Char(',')
                                         + exact(node->moveAnimation->translation.y())
                                   : QStringLiteral("-"))
            + QLatin1String(" line ");
        if (const ShapeLayer *layer = node->lineLayer.get()) {
            out += QStringLiteral("hidden %1 attached %2 colour %3 dash %4 path %5 to %6")
                       .arg(layer->isHidden())
                       .arg(layer->superlayer() != nullptr)
                       .arg(layer->strokeColor().name())
                       .arg(layer->lineDashPattern().size())
                       .arg(layer->hasPath() ? exact(layer->path()) : QStringLiteral("none"),
                            layer->pathAnimation() ? exact(layer->pathAnimation()->endValue) : QStringLiteral("-"));
        } else {
            out += QLatin1String("none");
        }
        out += QLatin1Char('\n');
        for (qsizetype i = node->subNodes.size() - 1; i >= 0; --i)
            pending.prepend(node->subNodes[i]);
    }
    out += QLatin1String("layers:");
    QList<PXMapNode *> all{map.root()};
    for (qsizetype i = 0; i < all.size(); ++i)
        all += all[i]->subNodes;
    for (const auto &layer : map.canvas.layers.sublayers())
        for (PXMapNode *node : std::as_const(all))
            if (node->lineLayer == layer)
                out += QLatin1Char(' ') + node->text;
    return out;
}

PXMapNode *nodeNamed(StubMap &map, const QString &text)
{
    QList<PXMapNode *> pending{map.root()};
    while (!pending.isEmpty()) {
        PXMapNode *node = pending.takeLast();
        if (node->text == text)
            return node;
        pending.append(node->subNodes);
    }
    return nullptr;
}

// Puts the first `count` nodes below the main nodes (top down) each on a
// canvas of its own, owned by the map's canvas; the node named `dragged` is
// dragged on its canvas.
void spreadOverCanvases(StubMap &map, int count, const QString &dragged)
{
    QList<PXMapNode *> nodes;
    for (PXMapNode *main : std::as_const(map.root()->subNodes))
        nodes.append(main->subNodes);
    for (qsizetype i = 0; i < nodes.size(); ++i)
        nodes.append(nodes[i]->subNodes);
    ASSERT_GE(nodes.size(), count);
    for (int i = 0; i < count; ++i) {
        auto *canvas = new StubCanvas;
        canvas->setParent(&map.canvas);
        nodes[i]->setSuperview(canvas);
        if (nodes[i]->text == dragged)
            canvas->dragged = nodes[i];
    }
}

// What comes before a placement, on a freshly loaded map.
struct PassCase
{
    const char *name;
    std::function<void(StubMap &)> before;
};

std::vector<PassCase> passCases()
{
    return {
        {"first pass", [](StubMap &) {}},
        {"nothing moves", [](StubMap &map) { map.layout(); }},
        {"a node grows",
         [](StubMap &map) {
             map.layout();
             static_cast<StubNode *>(nodeNamed(map, QStringLiteral("3.1")))->content = QSizeF(180, 60);
         }},
        {"a dragged main node",
         [](StubMap &map) {
             map.layout();
             map.canvas.dragged = nodeNamed(map, QStringLiteral("Main 2"));
             static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 1")))->content = QSizeF(150, 40);
         }},
        // The node dragged on a canvas other than the map's, among a few
        // such canvases and among more than a pass lists by name.
        {"a node dragged on a canvas of a few",
         [](StubMap &map) {
             map.layout();
             spreadOverCanvases(map, 3, QStringLiteral("1.1"));
             static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 1")))->content = QSizeF(150, 40);
         }},
        {"a node dragged on a canvas of many",
         [](StubMap &map) {
             map.layout();
             spreadOverCanvases(map, 20, QStringLiteral("3.1"));
             static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 1")))->content = QSizeF(150, 40);
         }},
        // A grandchild is met after every canvas a pass lists by name.
        {"a node dragged on a canvas met late among many",
         [](StubMap &map) {
             map.layout();
             spreadOverCanvases(map, 20, QStringLiteral("2.1.1"));
             static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 1")))->content = QSizeF(150, 40);
         }},
        {"a collapsed node",
         [](StubMap &map) {
             map.layout();
             map.collapse(static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 3"))));
         }},
        {"a print cut",
         [](StubMap &map) {
             map.layout();
             nodeNamed(map, QStringLiteral("Main 4"))->setEnough(true);
         }},
        // One layer joins the canvas: it ends last, as the walk puts it.
        {"one new child",
         [](StubMap &map) {
             map.layout();
             map.add(nodeNamed(map, QStringLiteral("3.1")), QSizeF(30, 30))->text = QStringLiteral("3.1.1");
         }},
        {"one detached connector",
         [](StubMap &map) {
             map.layout();
             map.canvas.layers.removeSublayer(nodeNamed(map, QStringLiteral("2.1"))->lineLayer.get());
         }},
        {"a detached connector and a new child",
         [](StubMap &map) {
             map.layout();
             map.canvas.layers.removeSublayer(nodeNamed(map, QStringLiteral("2.1"))->lineLayer.get());
             map.add(nodeNamed(map, QStringLiteral("5.2")), QSizeF(30, 30))->text = QStringLiteral("5.2.1");
         }},
        {"new children under the root and deep down",
         [](StubMap &map) {
             map.layout();
             map.add(nodeNamed(map, QStringLiteral("4.1")), QSizeF(30, 30))->text = QStringLiteral("4.1.1");
             map.add(map.root(), QSizeF(50, 20))->text = QStringLiteral("Main 7");
             map.add(nodeNamed(map, QStringLiteral("1.1.1")), QSizeF(30, 30))->text = QStringLiteral("1.1.1.1");
         }},
    };
}

TEST(LayoutPass, PlacingWithConnectorsEndsAsPlacingAndThenDrawingThem)
{
    for (int layoutType : {0, 1}) {
        for (bool animate : {false, true}) {
            for (const auto &c : passCases()) {
                StubMap combined(layoutType);
                StubMap apart(layoutType);
                for (StubMap *map : {&combined, &apart}) {
                    buildThirtyNodeMap(*map);
                    c.before(*map);
                    getTotalSize(*map->root());
                }
                PXLayoutUtil &one = *combined.root()->layoutUtil;
                one.mapNodeLayoutAndLinesWithOrigin(combined.root(), QPointF(0, 0), animate, combined.canvas.color,
                                                    &combined.canvas);
                PXLayoutUtil &other = *apart.root()->layoutUtil;
                other.mapNodeLayoutWithOrigin(apart.root(), QPointF(0, 0), animate);
                other.mapNodeCreateLineWithColor(apart.root(), apart.canvas.color, &apart.canvas, animate);
                EXPECT_EQ(passResult(combined), passResult(apart))
                    << "layout " << layoutType << (animate ? ", animated, " : ", ") << c.name;
            }
        }
    }
}

// The full pass measures and places from one read of the tree: every frame,
// position, move, connector and the order of the connector layers end as
// after the measure, the placement and the connector walk run one after the
// other on a canvas of the size the pass gave.
TEST(LayoutPass, FullPassEndsAsTheMeasurePlacementAndConnectorWalkOneAfterTheOther)
{
    for (int layoutType : {0, 1, 2}) {
        for (bool animate : {false, true}) {
            for (const auto &c : passCases()) {
                StubMap pass(layoutType);
                StubMap walked(layoutType);
                for (StubMap *map : {&pass, &walked}) {
                    buildThirtyNodeMap(*map);
                    c.before(*map);
                }
                pass.layout(animate);
                // The sides the pass dealt out, by child position.
                if (walked.root()->rightNodes.isEmpty() && walked.root()->leftNodes.isEmpty()) {
                    const auto same = [&](const QList<PXMapNode *> &side) {
                        QList<PXMapNode *> out;
                        for (PXMapNode *child : side)
                            out.append(walked.root()->subNodes[pass.root()->subNodes.indexOf(child)]);
                        return out;
                    };
                    walked.root()->setRightNodes(same(pass.root()->rightNodes));
                    walked.root()->setLeftNodes(same(pass.root()->leftNodes));
                }
                const QSizeF total = getTotalSize(*walked.root());
                // The canvas size of the pass's first placement.
                const PXNodeLayoutState &state = walked.root()->layoutState;
                QSizeF needed(total.width() + 800, total.height() + 800);
                if (layoutType == 2) {
                    const double w = std::max(state.rightTotalSize.width(), state.leftTotalSize.width());
                    const double inner = total.height() - state.firstLeftSubNodeHeight - state.lastLeftSubNodeHeight;
                    needed = QSizeF(2 * w + 800,
                                    inner + 2 * std::max(state.firstLeftSubNodeHeight, state.lastLeftSubNodeHeight)
                                        + 800);
                }
                const QSizeF visible = walked.canvas.visibleSize;
                const QSizeF current = walked.canvas.canvasSize;
                walked.canvas.canvasSize =
                    QSizeF(std::max({visible.width() + 500, current.width(), needed.width()}),
                           std::max({visible.height() + 500, current.height(), needed.height()}));
                PXLayoutUtil &engine = *walked.root()->layoutUtil;
                engine.mapNodeLayoutWithOrigin(walked.root(), QPointF(0, 0), animate);
                engine.mapNodeCreateLineWithColor(walked.root(), walked.canvas.color, &walked.canvas, animate);
                // A classical map grown to hold what was placed is placed again.
                if (walked.canvas.canvasSize != pass.canvas.canvasSize) {
                    walked.canvas.canvasSize = pass.canvas.canvasSize;
                    engine.mapNodeLayoutWithOrigin(walked.root(), QPointF(0, 0), animate);
                    engine.mapNodeCreateLineWithColor(walked.root(), walked.canvas.color, &walked.canvas, animate);
                }
                if (!animate)
                    walked.root()->layoutState.shouldUpdateLine = false;
                EXPECT_EQ(passResult(pass).toStdString(), passResult(walked).toStdString())
                    << "layout " << layoutType << (animate ? ", animated, " : ", ") << c.name;
            }
        }
    }
}

// A large map is laid out between the window's events: the measure and the
// placement stop whenever their time is up and go on at the next call. Asked
// to stop at every check, the row and column layouts stop more than once in
// each step, and the map ends as after one full pass.
TEST(LayoutPass, APassInStepsThatStopAtEveryCheckEndsAsTheFullPass)
{
    for (int layoutType : {0, 1, 2}) {
        for (const auto &c : passCases()) {
            StubMap whole(layoutType);
            StubMap inSteps(layoutType);
            for (StubMap *map : {&whole, &inSteps}) {
                buildThirtyNodeMap(*map);
                c.before(*map);
            }
            whole.layout();
            int measureCalls = 0;
            int placeCalls = 0;
            const auto stopNow = [] { return true; };
            while (!measureLayoutFromRoot(*inSteps.root(), stopNow) && measureCalls < 1000)
                ++measureCalls;
            while (!placeMeasuredLayoutFromRoot(*inSteps.root(), stopNow) && placeCalls < 1000)
                ++placeCalls;
            const std::string where = "layout " + std::to_string(layoutType) + ", " + c.name;
            if (layoutType != 2) {
                EXPECT_GT(measureCalls, 0) << where;
                EXPECT_GT(placeCalls, 0) << where;
            }
            EXPECT_LT(measureCalls, 1000) << where;
            EXPECT_LT(placeCalls, 1000) << where;
            EXPECT_EQ(passResult(whole).toStdString(), passResult(inSteps).toStdString()) << where;
        }
    }
}

// The flat pass of the row and column layouts finds each node's children by
// counting along its array, and keeps their sizes and places in arrays of
// their own. On a deeper tree of uneven rows, with leaves, single children, a
// collapsed node and a print cut among the nodes with children of a level,
// and a dragged node whose subtree stays, every level ends as after the
// walked pass (the pass in steps).
TEST(LayoutPass, TheFlatPassOfADeepUnevenTreeEndsAsTheWalkedPass)
{
    const auto build = [](StubMap &map) {
        // Node k has (k * 7) % 5 children, breadth first, up to 160 nodes.
        QList<PXMapNode *> queue{map.root()};
        int count = 1;
        for (qsizetype head = 0; head < queue.size() && count < 160; ++head) {
            const int children = head == 0 ? 4 : int(head * 7 % 5);
            for (int c = 0; c < children && count < 160; ++c, ++count) {
                StubNode *child = map.add(queue[head], QSizeF(20 + count * 13 % 90, 12 + count * 7 % 40));
                child->text = QString::number(count);
                queue.append(child);
            }
        }
    };
    for (int layoutType : {0, 1}) {
        StubMap whole(layoutType);
        StubMap inSteps(layoutType);
        for (StubMap *map : {&whole, &inSteps}) {
            build(*map);
            map->layout();
            map->collapse(static_cast<StubNode *>(nodeNamed(*map, QStringLiteral("6"))));
            nodeNamed(*map, QStringLiteral("9"))->setEnough(true);
            map->canvas.dragged = nodeNamed(*map, QStringLiteral("3"));
            static_cast<StubNode *>(nodeNamed(*map, QStringLiteral("2")))->content = QSizeF(140, 50);
            static_cast<StubNode *>(nodeNamed(*map, QStringLiteral("40")))->content = QSizeF(170, 20);
        }
        whole.layout();
        const auto stopNow = [] { return true; };
        int calls = 0;
        while (!measureLayoutFromRoot(*inSteps.root(), stopNow) && calls < 1000)
            ++calls;
        while (!placeMeasuredLayoutFromRoot(*inSteps.root(), stopNow) && calls < 2000)
            ++calls;
        EXPECT_LT(calls, 2000);
        EXPECT_EQ(passResult(whole).toStdString(), passResult(inSteps).toStdString()) << "layout " << layoutType;
    }
}

// The views of a map share their engine, and maps of no record share one:
// a walk stopped on one tree is taken up only by the next sliced walk from
// the same top; a sliced walk on another tree starts from its own top.
TEST(LayoutPass, AStoppedWalkIsTakenUpOnlyFromTheTopItStartedFrom)
{
    for (int layoutType : {0, 1, 2}) {
        StubMap whole(layoutType);
        StubMap first(layoutType);
        StubMap second(layoutType);
        second.root()->layoutUtil = first.root()->layoutUtil;
        // Laid out once, then a main node grows: what each map shows after
        // is its own new measure.
        for (StubMap *map : {&whole, &first, &second}) {
            buildThirtyNodeMap(*map);
            map->layout();
            static_cast<StubNode *>(map->root()->subNodes.first())->content += QSizeF(40, 30);
        }
        ASSERT_EQ(second.root()->subNodes.first()->layoutUtil, first.root()->layoutUtil);
        whole.layout();
        const auto stopNow = [] { return true; };
        const auto inSteps = [&](StubMap &map) {
            for (int calls = 0; !measureLayoutFromRoot(*map.root(), stopNow) && calls < 1000; ++calls) {
            }
            for (int calls = 0; !placeMeasuredLayoutFromRoot(*map.root(), stopNow) && calls < 1000; ++calls) {
            }
        };
        // The first map's measure stops at its first check; the second map
        // is laid out in steps meanwhile, then the first.
        measureLayoutFromRoot(*first.root(), stopNow);
        inSteps(second);
        inSteps(first);
        const std::string where = "layout " + std::to_string(layoutType);
        EXPECT_EQ(passResult(whole).toStdString(), passResult(second).toStdString()) << where;
        EXPECT_EQ(passResult(whole).toStdString(), passResult(first).toStdString()) << where;
    }
}

// A connector keeps the path it shows only while everything the engine made
// it from is the same: after each change the pass leaves every connector as
// a fresh layer gets it.
TEST(LayoutPass, AConnectorIsMadeAgainWhenAnythingItIsMadeFromChanges)
{
    const struct
    {
        int layoutType;
        const char *name;
        std::function<void(StubMap &)> change;
        bool passAfter = true;  // a plain pass follows the change
    } cases[] = {
        {0, "nothing", [](StubMap &) {}},
        {0, "line type 1", [](StubMap &map) { map.canvas.stubRecords.mapLineType = 1; }},
        {0, "line type 2", [](StubMap &map) { map.canvas.stubRecords.mapLineType = 2; }},
        {0, "line type 3", [](StubMap &map) { map.canvas.stubRecords.mapLineType = 3; }},
        {0, "a picture", [](StubMap &map) { nodeNamed(map, QStringLiteral("4.2"))->type = PXMapNode::Picture; }},
        {0, "an annotation",
         [](StubMap &map) { nodeNamed(map, QStringLiteral("4.2"))->type = PXMapNode::Annotation; }},
        {0, "the engine's picture gap",
         [](StubMap &map) {
             nodeNamed(map, QStringLiteral("4.2"))->type = PXMapNode::Picture;
             map.layout();
             map.root()->layoutUtil->rootLabelTopGap = 3;
         }},
        {0, "the same engine kind anew",
         [](StubMap &map) {
             map.setLayoutType(1);
             map.setLayoutType(0);
         }},
        {0, "another path set on the layer",
         [](StubMap &map) {
             QPainterPath other;
             other.moveTo(1, 2);
             other.lineTo(3, 4);
             nodeNamed(map, QStringLiteral("1.2"))->lineLayer->setPath(other);
         }},
        {0, "an animated move ended",
         [](StubMap &map) {
             static_cast<StubNode *>(map.root())->content = QSizeF(200, 50);
             map.layout(true);
             finishAnimations(map.root());
         }},
        {0, "a parent grows", [](StubMap &map) { static_cast<StubNode *>(map.root())->content = QSizeF(200, 50); }},
        {0, "animated there and back",
         [](StubMap &map) {
             // The second animated pass goes back to the paths of the first
             // plain one, away from the paths pending; the animations end.
             auto *main = static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 1")));
             const QSizeF content = main->content;
             const QSizeF canvas = map.canvas.canvasSize;
             main->content = QSizeF(200, 90);
             map.layout(true);
             main->content = content;
             map.canvas.canvasSize = canvas;
             map.layout(true);
             finishAnimations(map.root());
         },
         false},
        {1, "nothing", [](StubMap &) {}},
        {1, "a parent grows", [](StubMap &map) { static_cast<StubNode *>(map.root())->content = QSizeF(200, 50); }},
        {1, "an annotation",
         [](StubMap &map) { nodeNamed(map, QStringLiteral("4.2"))->type = PXMapNode::Annotation; }},
        {1, "the engine's button size",
         [](StubMap &map) { map.root()->layoutUtil->moreSize = 11; }},
        // Moves every start without changing a frame.
        {1, "the engine's add-button size",
         [](StubMap &map) { map.root()->layoutUtil->addSize = 20; }},
    };
    for (const auto &c : cases) {
        StubMap map(c.layoutType);
        buildThirtyNodeMap(map);
        map.layout();
        c.change(map);
        if (c.passAfter)
            map.layout();
        QList<PXMapNode *> pending = map.root()->subNodes;
        int connectors = 0;
        while (!pending.isEmpty()) {
            PXMapNode *node = pending.takeLast();
            pending.append(node->subNodes);
            ShapeLayer fresh;
            map.root()->layoutUtil->mapNodeConfigLineNode(node, &fresh, node->supNode()->newRect(), node->newRect(),
                                                         false);
            ASSERT_TRUE(node->lineLayer) << c.name;
            EXPECT_EQ(exact(node->lineLayer->path()), exact(fresh.path()))
                << "layout " << c.layoutType << ", " << c.name << ", node " << qPrintable(node->text);
            EXPECT_EQ(node->lineLayer->lineDashPattern(), fresh.lineDashPattern()) << c.name;
            ++connectors;
        }
        EXPECT_EQ(connectors, 29) << c.name;
    }
}

// A node view keeps a copy of what its connector was made from, so that a
// pass leaves an unchanged connector without reading its layer. After each
// change, made once a pass has used those copies, the next passes leave the
// map as the same passes do with every copy dropped first (the layers
// then decide alone), and, where the change is the tree's own, as a map
// built with it and laid out afresh.
TEST(LayoutPass, AConnectorKeptInItsNodeFollowsEveryChange)
{
    const auto layerOf = [](StubMap &map, const char *text) {
        return nodeNamed(map, QString::fromLatin1(text))->lineLayer.get();
    };
    const struct
    {
        const char *name;
        std::function<void(StubMap &)> change;
        bool treeChange = false;    // also compared with a map built with it
    } cases[] = {
        {"nothing", [](StubMap &) {}, true},
        {"another path set on the layer",
         [&](StubMap &map) {
             QPainterPath other;
             other.moveTo(1, 2);
             other.lineTo(3, 4);
             layerOf(map, "1.2")->setPath(other);
         }},
        {"the layer hidden", [&](StubMap &map) { layerOf(map, "1.2")->setHidden(true); }},
        {"the layer's colour", [&](StubMap &map) { layerOf(map, "1.2")->setStrokeColor(Qt::red); }},
        {"the layer's dash", [&](StubMap &map) { layerOf(map, "1.2")->setLineDashPattern({1, 2}); }},
        {"the layer taken off the canvas",
         [&](StubMap &map) { map.canvas.layers.removeSublayer(layerOf(map, "1.2")); }},
        {"every layer taken off the canvas", [](StubMap &map) { map.canvas.layers.removeAllSublayers(); }},
        {"the layer replaced",
         [](StubMap &map) { nodeNamed(map, QStringLiteral("1.2"))->lineLayer = std::make_shared<ShapeLayer>(); }},
        {"the layer given to another node",
         [](StubMap &map) {
             nodeNamed(map, QStringLiteral("2.1"))->lineLayer = nodeNamed(map, QStringLiteral("1.2"))->lineLayer;
             nodeNamed(map, QStringLiteral("1.2"))->lineLayer = std::make_shared<ShapeLayer>();
         }},
        {"an animation to another path, ended",
         [&](StubMap &map) {
             QPainterPath other;
             other.moveTo(5, 6);
             other.lineTo(7, 8);
             layerOf(map, "1.2")->addPathAnimationTo(other, nullptr);
             layerOf(map, "1.2")->finishAnimation();
         }},
        {"an animation to another path, dropped",
         [&](StubMap &map) {
             QPainterPath other;
             other.moveTo(5, 6);
             layerOf(map, "1.2")->addPathAnimationTo(other, nullptr);
             layerOf(map, "1.2")->removeAllAnimations();
         }},
        {"a leaf's size",
         [](StubMap &map) { static_cast<StubNode *>(nodeNamed(map, QStringLiteral("3.4")))->content = {90, 44}; },
         true},
        {"the root's size", [](StubMap &map) { static_cast<StubNode *>(map.root())->content = {200, 50}; }, true},
        {"a child added",
         [](StubMap &map) { map.add(nodeNamed(map, QStringLiteral("2.2")), QSizeF(60, 20))->text = "new"; }, true},
        {"a child removed", [](StubMap &map) { delete nodeNamed(map, QStringLiteral("3.2")); }, true},
        {"a subtree moved under another node",
         [](StubMap &map) {
             PXMapNode *moved = nodeNamed(map, QStringLiteral("1.1"));
             PXMapNode *to = nodeNamed(map, QStringLiteral("Main 6"));
             moved->supNode()->subNodes.removeOne(moved);
             moved->setSupNode(to);
             to->subNodes.append(moved);
         }},
        {"a node folded",
         [](StubMap &map) { map.collapse(static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 2")))); }},
        {"a node folded and shown again",
         [](StubMap &map) {
             auto *main = static_cast<StubNode *>(nodeNamed(map, QStringLiteral("Main 2")));
             map.collapse(main);
             map.layout();
             main->showSubNodes();
         }},
        {"another layout and back",
         [](StubMap &map) {
             const int type = map.canvas.type;
             map.setLayoutType((type + 1) % 3);
             map.layout();
             map.setLayoutType(type);
         }},
        {"a print-mode pass",
         [](StubMap &map) {
             map.canvas.printing = true;
             map.root()->layoutUtil->printMode = true;
             map.layout();
             map.canvas.printing = false;
             map.root()->layoutUtil->printMode = false;
         }},
        {"the connector style", [](StubMap &map) { map.canvas.stubRecords.mapLineType = 2; }, true},
        {"the line colour", [](StubMap &map) { map.canvas.color = QColor(200, 30, 30); }, true},
        {"a node made an annotation",
         [](StubMap &map) { nodeNamed(map, QStringLiteral("4.2"))->type = PXMapNode::Annotation; }, true},
        {"the engine's button size", [](StubMap &map) { map.root()->layoutUtil->moreSize = 11; }},
        {"a node dragged", [](StubMap &map) { map.canvas.dragged = nodeNamed(map, QStringLiteral("5.1")); }},
        {"an animated pass, ended",
         [](StubMap &map) {
             static_cast<StubNode *>(map.root())->content = {200, 50};
             map.layout(true);
             finishAnimations(map.root());
         }},
    };
    const auto dropKept = [](StubMap &map) {
        QList<PXMapNode *> pending{map.root()};
        while (!pending.isEmpty()) {
            PXMapNode *node = pending.takeLast();
            node->forgetKeptConnector();
            pending.append(node->subNodes);
        }
    };
    for (int layoutType : {0, 1, 2}) {
        for (const auto &c : cases) {
            const std::string where = "layout " + std::to_string(layoutType) + ", " + c.name;
            StubMap kept(layoutType);
            StubMap dropped(layoutType);
            for (StubMap *map : {&kept, &dropped}) {
                buildThirtyNodeMap(*map);
                map->layout();
                map->layout();
                ASSERT_NE(nodeNamed(*map, QStringLiteral("4.1"))->keptConnector().layer, nullptr) << where;
                c.change(*map);
            }
            for (int pass = 0; pass < 2; ++pass) {
                dropKept(dropped);
                kept.layout();
                dropped.layout();
                EXPECT_EQ(passResult(kept).toStdString(), passResult(dropped).toStdString())
                    << where << ", pass " << pass;
            }
            if (!c.treeChange)
                continue;
            StubMap fresh(layoutType);
            buildThirtyNodeMap(fresh);
            c.change(fresh);
            // A first pass makes the switches, which the second measures
            // with; canvases only grow: the second starts at the size the
            // other map reached.
            fresh.layout();
            fresh.canvas.canvasSize = kept.canvas.canvasSize;
            fresh.layout();
            // New layers join the canvas after the others: the order aside.
            const auto withoutOrder = [](const QString &result) {
                return result.left(result.indexOf(QLatin1String("layers:"))).toStdString();
            };
            EXPECT_EQ(withoutOrder(passResult(kept)), withoutOrder(passResult(fresh))) << where << ", fresh";
        }
    }
}

} // namespace
