/*
 * Checks what the layout engines share, from their constants up to the connector layers drawn for
 * a whole tree. Engines are made directly or looked up by layout type and compared with fixed
 * values. A shape layer holds a path and, at times, a pending path animation, while a host keeps
 * layers in order and is named as the superlayer of those attached to it. The connector tests join
 * these parts: a layout pass places the nodes and gives them layers, then a second draw from the
 * root shows what one changed state does to layers that the nodes and the canvas host share.
 */
#include "LayoutStubs.h"

#include "mapview/layout/PXClassicalLayoutUtil.h"
#include "mapview/layout/PXHorizentalLayoutUtil.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXVerticalLayoutUtil.h"

#include <gtest/gtest.h>

namespace {

// Filled by position in the tests, so the field order here is the order of the values there. A
// field added in the middle shifts every later value without a compile error, because nearly all
// of them are doubles.
struct Constants {
    double rootTop, rootLeft, mainTop, mainLeft, normalTop, normalLeft, imageTop, imageLeft;
    double outBorder, addSize, moreSize, rootFont, mainFont, normalFont, themeWidth, normalWidth, nodeGap;
    unsigned type;
};

// Expects an engine straight from its factory: besides the constants it requires both flags off
// and no enough nodes collected, which an engine already used or configured may not meet.
void expectConstants(const PXLayoutUtil &u, const Constants &c)
{
    EXPECT_EQ(u.rootLabelTopGap, c.rootTop);
    EXPECT_EQ(u.rootLabelLeftGap, c.rootLeft);
    EXPECT_EQ(u.mainLabelTopGap, c.mainTop);
    EXPECT_EQ(u.mainLabelLeftGap, c.mainLeft);
    EXPECT_EQ(u.normalLabelTopGap, c.normalTop);
    EXPECT_EQ(u.normalLabelLeftGap, c.normalLeft);
    EXPECT_EQ(u.normalImageTopGap, c.imageTop);
    EXPECT_EQ(u.normalImageLeftGap, c.imageLeft);
    EXPECT_EQ(u.outBorder, c.outBorder);
    EXPECT_EQ(u.addSize, c.addSize);
    EXPECT_EQ(u.moreSize, c.moreSize);
    EXPECT_EQ(u.rootFontSize, c.rootFont);
    EXPECT_EQ(u.mainFontSize, c.mainFont);
    EXPECT_EQ(u.normalFontSize, c.normalFont);
    EXPECT_EQ(u.themePreferLabelWidth, c.themeWidth);
    EXPECT_EQ(u.normalPreferLabelWidth, c.normalWidth);
    EXPECT_EQ(u.nodeGap, c.nodeGap);
    EXPECT_EQ(u.type, c.type);
    EXPECT_FALSE(u.logDebug);
    EXPECT_FALSE(u.printMode);
    EXPECT_TRUE(u.enoughNodes.isEmpty());
}

TEST(LayoutEngineBase, EachEngineSetsItsConstants)
{
    // The last value of each row is the engine's type, the same number that layoutUtilForType
    // takes below. In the classical row the two values before it read as a preferred width of 400
    // and a node gap of 6.
    const Constants vertical{8, 8, 5, 5, 5, 5, 5, 5, 4, 15, 15, 14, 14, 14, 150, 150, 0, 0};
    const Constants horizontal{10, 10, 5, 5, 2, 10, 5, 5, 3, 15, 15, 14, 14, 13, 150, 400, 0, 1};
    const Constants classical{10, 10, 5, 5, 0, 5, 5, 5, 3, 0, 15, 16, 14, 13, 150, 400, 6, 2};
    expectConstants(*PXVerticalLayoutUtil::layoutUtil(), vertical);
    expectConstants(*PXHorizentalLayoutUtil::layoutUtil(), horizontal);
    expectConstants(*PXClassicalLayoutUtil::layoutUtil(), classical);
    expectConstants(*PXLayoutUtil::layoutUtilForType(0), vertical);
    expectConstants(*PXLayoutUtil::layoutUtilForType(1), horizontal);
    expectConstants(*PXLayoutUtil::layoutUtilForType(2), classical);
    // The numbers on either side of the range 0 to 2 give a null pointer, so a caller with an
    // unchecked type has to test the result before using it.
    EXPECT_EQ(PXLayoutUtil::layoutUtilForType(3), nullptr);
    EXPECT_EQ(PXLayoutUtil::layoutUtilForType(-1), nullptr);
}

TEST(LayoutEngineBase, EveryCallMakesANewEngineWithEqualConstants)
{
    auto first = PXClassicalLayoutUtil::layoutUtil();
    // Both flags are changed before the second engine is made, so an engine shared between calls,
    // or one copied from the last, would show them set.
    first->printMode = true;
    first->stop = true;
    auto second = PXClassicalLayoutUtil::layoutUtil();
    EXPECT_NE(first.get(), second.get());
    EXPECT_FALSE(second->printMode);
    EXPECT_FALSE(second->stop);
    EXPECT_EQ(second->nodeGap, first->nodeGap);
    // Both temporaries live until the comparison is done, so the second engine cannot be given the
    // address of a first one already freed.
    EXPECT_NE(PXVerticalLayoutUtil::layoutUtil().get(), PXVerticalLayoutUtil::layoutUtil().get());
}

TEST(LayoutEngineBase, EngineFollowsTheLayoutTypeOnlyWhenItsClassChanges)
{
    StubMap map(0);
    PXMapNode &root = *map.root();
    // Holding the pointer keeps the first engine alive through the test. Otherwise its replacement
    // could land at the same address and look unchanged.
    const auto first = root.layoutUtil;
    setLayoutUtilWithLayoutType(root, 0);
    EXPECT_EQ(root.layoutUtil, first);
    // A type with no engine leaves the current one in place instead of clearing it, so the node
    // still has an engine to lay out with.
    setLayoutUtilWithLayoutType(root, 7);
    EXPECT_EQ(root.layoutUtil, first);
    setLayoutUtilWithLayoutType(root, 2);
    ASSERT_NE(root.layoutUtil, first);
    EXPECT_NE(dynamic_cast<PXClassicalLayoutUtil *>(root.layoutUtil.get()), nullptr);
}

TEST(LayoutEngineBase, A4ScaleMeasuresTheLongSideAgainst842)
{
    PXLayoutUtil base;
    // The short side counts too: it is measured against 595 and the larger ratio wins. For 300 x
    // 300 that is 300/595, about 0.504, over 300/842, about 0.356; for 1684 x 100 the long side
    // decides with 1684/842 = 2.
    const struct { QSizeF size; double scale; } cases[] = {
        {{842, 595}, 1.0},
        {{595, 842}, 1.0},
        {{1190, 842}, 842.0 / 595.0},
        {{300, 300}, 300.0 / 595.0},
        {{0, 0}, 0.0},
        {{1684, 100}, 2.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(base.scaleToA4PageForSize(c.size), c.scale) << c.size.width() << "x" << c.size.height();
}

TEST(LayoutEngineBase, BaseOperationsAreSafeNoOps)
{
    PXLayoutUtil base;
    StubMap map(0);
    StubNode *child = map.add(map.root(), {40, 20});
    EXPECT_EQ(base.nodeSizeWithContentViewFrame(QRectF(0, 0, 10, 10)), QSizeF(0, 0));
    EXPECT_EQ(base.nodeFrameForNode(child, {10, 10}), QRectF());
    EXPECT_EQ(base.getTotalSizeForNode(child, true), QSizeF(0, 0));
    EXPECT_FALSE(base.mapNodeGetInsertIndex(child, {1, 1}, {0, 0}).has_value());
    // No layout pass has run on this map, so the child's frame is still empty and would show it if
    // either of these calls wrote a position.
    base.mapNodeLayoutWithOrigin(child, {5, 5}, false);
    base.configInertSignViewPositionForNode(child, {0, 0});
    EXPECT_EQ(child->frame(), QRectF());
    EXPECT_FALSE(map.canvas.nodeInsertEnable);
    base.mapNodeCreateLineWithColor(child, Qt::red, nullptr, false);   // no canvas: nothing
    EXPECT_EQ(child->lineLayer, nullptr);
}

TEST(LayoutEngineBase, RectCenterPoint)
{
    // Half the size is added to the corner: 10 + 30/2 = 25 and 20 + 40/2 = 40. The next case does
    // the same from a negative corner, -10 + 5/2 = -7.5.
    EXPECT_EQ(rectCenterPoint(QRectF(10, 20, 30, 40)), QPointF(25, 40));
    EXPECT_EQ(rectCenterPoint(QRectF(-10, -20, 5, 3)), QPointF(-7.5, -18.5));
}

TEST(LayoutEngineBase, RootIsNeverShownCollapsedOutsideQuestionMaps)
{
    StubMap map(0);
    StubNode *main = map.add(map.root(), {40, 20});
    StubRecords &records = map.canvas.stubRecords;

    records.hidden[map.root()] = true;
    // Setting a frame is what acts on the record. The root's collapsed mark is dropped here and
    // its sub nodes are shown once.
    map.root()->setFrame(QRectF(0, 0, 100, 50));
    EXPECT_FALSE(records.hideSubNode(*map.root()));
    EXPECT_EQ(map.root()->showSubNodesCalls, 1);

    // A node whose record has a parent keeps its flag.
    records.hidden[main] = true;
    main->setFrame(QRectF(0, 0, 60, 30));
    EXPECT_TRUE(records.hideSubNode(*main));
    EXPECT_EQ(main->showSubNodesCalls, 0);

    // Question maps keep a collapsed root.
    map.canvas.questionMap = true;
    records.hidden[map.root()] = true;
    // One unit wider than the frame set before, so this is a real change of frame and the kept
    // mark cannot be put down to a repeated value.
    map.root()->setFrame(QRectF(0, 0, 101, 50));
    EXPECT_TRUE(records.hideSubNode(*map.root()));
    // The counter runs through the whole test, so 1 is still the call from the first step and the
    // question map added none.
    EXPECT_EQ(map.root()->showSubNodesCalls, 1);
}

TEST(ShapeLayer, DefaultsAndRepaintOnlyOnChange)
{
    ShapeLayer layer;
    EXPECT_EQ(layer.fillColor().alpha(), 0);
    EXPECT_EQ(layer.lineWidth(), 1.0);
    EXPECT_TRUE(layer.lineDashPattern().isEmpty());
    EXPECT_FALSE(layer.hasPath());
    EXPECT_EQ(layer.superlayer(), nullptr);

    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 10);
    layer.setPath(path);
    layer.setStrokeColor(Qt::red);
    EXPECT_TRUE(layer.needsDisplay());
    // Clears the mark left by the first path and colour; with it still set, the repeated values
    // below could not be told from real changes.
    layer.clearNeedsDisplay();
    layer.setPath(path);
    layer.setStrokeColor(Qt::red);
    // A new layer is visible and has no dash pattern, so this call and the next repeat the
    // defaults and must not ask for a repaint.
    layer.setHidden(false);
    layer.setLineDashPattern({});
    EXPECT_FALSE(layer.needsDisplay());
    layer.setLineDashPattern({5, 8});
    EXPECT_TRUE(layer.needsDisplay());
}

TEST(ShapeLayer, ANewPathOfTheSameShapeOrAnotherReplacesTheOld)
{
    ShapeLayer layer;
    QPainterPath first;
    first.moveTo(0, 0);
    first.cubicTo(1, 2, 3, 4, 10, 10);
    layer.setPath(first);
    // Qt paths share their data until one side is written to, so this copy would change along with
    // the layer if new coordinates were written into storage still shared with it.
    const QPainterPath shown = layer.path();   // a copy taken while it shows

    // The caller reuses its path for the next connector, same elements elsewhere.
    QPainterPath moved = first;
    // Moves the points but keeps the number and kinds of elements, the case in which a layer could
    // reuse its old path. The start goes from (0, 0) to (100, -50) and the end from (10, 10) to
    // (110, -40), hence the bounds checked below.
    for (int i = 0; i < moved.elementCount(); ++i)
        moved.setElementPositionAt(i, moved.elementAt(i).x + 100, moved.elementAt(i).y - 50);
    layer.clearNeedsDisplay();
    layer.setPath(moved);
    EXPECT_TRUE(layer.needsDisplay());
    EXPECT_EQ(layer.path(), moved);
    EXPECT_EQ(layer.pathBounds(), QRectF(100, -50, 10, 10));
    EXPECT_EQ(shown, first) << "a copy given out earlier keeps its places";
    moved.translate(1, 1);
    EXPECT_EQ(layer.path(), first.translated(100, -50)) << "the layer does not follow the caller's later changes";

    // Another shape (a straight line) and another fill rule replace it whole.
    QPainterPath line;
    line.moveTo(5, 5);
    line.lineTo(6, 9);
    layer.setPath(line);
    EXPECT_EQ(layer.path(), line);
    EXPECT_EQ(layer.pathBounds(), QRectF(5, 5, 1, 4));
    QPainterPath winding = line.translated(1, 0);
    // This path has the same elements as the line before it, one unit to the right. A layer that
    // took over just the coordinates would keep the default odd-even rule and fail here.
    winding.setFillRule(Qt::WindingFill);
    layer.setPath(winding);
    EXPECT_EQ(layer.path().fillRule(), Qt::WindingFill);
    EXPECT_EQ(layer.path(), winding);
}

TEST(ShapeLayer, HostAttachesDetachesAndMovesLayers)
{
    ShapeLayerHost a;
    ShapeLayerHost b;
    auto one = std::make_shared<ShapeLayer>();
    auto two = std::make_shared<ShapeLayer>();
    a.insertSublayer(one);
    a.insertSublayer(two);
    a.insertSublayer(one);   // already there
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(one->superlayer(), &a);
    // A layer belongs to one host at a time: inserting it into b also takes it out of a, whose
    // count drops to 1.
    b.insertSublayer(one);
    EXPECT_EQ(one->superlayer(), &b);
    EXPECT_EQ(a.count(), 1);
    ASSERT_EQ(a.sublayers().size(), 1u);
    EXPECT_EQ(a.sublayers()[0], two);
    // The layer now sits in b, so a must leave both it and its superlayer alone.
    a.removeSublayer(one.get());   // not attached to a: ignored
    EXPECT_EQ(b.count(), 1);
    b.removeAllSublayers();
    // The layer outlives its host's list through the test's own pointer, so its link back to the
    // host has to be cleared.
    EXPECT_EQ(one->superlayer(), nullptr);
    EXPECT_EQ(b.count(), 0);
}

// The host lists its animating layers from notes it keeps as animations
// are added and layers attached, not from the layers; after every change
// the list must equal the attached layers, in order, that have an animation
// pending. Random changes of every kind, on two hosts, against that.
TEST(ShapeLayer, HostListsExactlyItsAnimatingLayersInOrderThroughAnyChange)
{
    ShapeLayerHost hosts[2];
    std::vector<std::shared_ptr<ShapeLayer>> layers;
    for (int i = 0; i < 24; ++i)
        layers.push_back(std::make_shared<ShapeLayer>());
    QPainterPath end;
    end.moveTo(0, 0);
    end.lineTo(4, 4);
    // What the host reports from its own notes, in the order it reports it.
    const auto listed = [](ShapeLayerHost &host) {
        std::vector<ShapeLayer *> out;
        host.forEachAnimatingSublayer([&out](const std::shared_ptr<ShapeLayer> &l) { out.push_back(l.get()); });
        return out;
    };
    // The reference answer, worked out afresh from the attached layers each time, so it cannot go
    // stale along with the notes.
    const auto expected = [](const ShapeLayerHost &host) {
        std::vector<ShapeLayer *> out;
        host.forEachSublayer([&out](const std::shared_ptr<ShapeLayer> &l) {
            if (l->pathAnimation())
                out.push_back(l.get());
        });
        return out;
    };
    // A fixed seed makes every run take the same steps, so the step number in a failure message is
    // enough to reproduce it.
    quint32 seed = 12345;
    const auto next = [&seed](quint32 bound) {
        // The multiplication wraps at 32 bits, which is well defined for unsigned values. The
        // lowest 8 bits are then dropped, since the low bits of such a generator repeat after very
        // few steps.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    int listedSome = 0;
    for (int step = 0; step < 3000; ++step) {
        ShapeLayerHost &host = hosts[next(2)];
        const std::shared_ptr<ShapeLayer> &layer = layers[next(quint32(layers.size()))];
        switch (next(7)) {
        case 0:
        case 1:
            host.insertSublayer(layer);   // also moves it from the other host
            break;
        case 2:
            // Often the layer is in the other host or in none, and the call must then change
            // nothing.
            host.removeSublayer(layer.get());
            break;
        case 3:
            // A layer can gain its animation while detached, so a later insert has to list it at
            // once, without any new animation being added.
            layer->addPathAnimationTo(end, nullptr);   // attached or not
            break;
        case 4:
            layer->finishAnimation();
            break;
        case 5:
            layer->removeAllAnimations();
            break;
        case 6:
            // Emptying a host happens in about 1 of 7 x 40 = 280 steps, some ten times in the run.
            // Done more often, it would leave few layers attached for the other changes to work
            // on.
            if (next(40) == 0)
                host.removeAllSublayers();
            break;
        }
        // Both hosts are checked after each step, because an insert into one can take a layer from
        // the other.
        for (ShapeLayerHost &h : hosts) {
            const std::vector<ShapeLayer *> got = listed(h);
            ASSERT_EQ(got, expected(h)) << "after step " << step;
            listedSome += got.empty() ? 0 : 1;
        }
    }
    // Two empty lists also compare equal, so this guards against a run that proves nothing: of the
    // 6,000 lists compared, more than 100 must have held a layer.
    EXPECT_GT(listedSome, 100) << "the changes left animating layers on the hosts often";
}

TEST(ShapeLayer, FinishingAnAnimationAppliesItsEndValue)
{
    ShapeLayer layer;
    QPainterPath end;
    end.moveTo(1, 2);
    end.lineTo(3, 4);
    ShapeLayerPathAnimation animation;
    animation.endValue = end;
    layer.addPathAnimation(animation);
    // Adding an animation leaves the layer's own path alone; the end value becomes the path when
    // the animation finishes.
    EXPECT_FALSE(layer.hasPath());
    layer.finishAnimation();
    EXPECT_EQ(layer.path(), end);
    EXPECT_FALSE(layer.pathAnimation().has_value());
}

TEST(ShapeLayer, AnimationsToPathsOfOneShapeEndEachOnItsOwnPath)
{
    const auto line = [](double x) {
        QPainterPath p;
        p.moveTo(x, 0);
        p.lineTo(x + 5, 10);
        return p;
    };
    ShapeLayer layer;
    layer.setPath(line(0));
    QPainterPath scratch = line(1);
    layer.addPathAnimationTo(scratch, nullptr);
    ASSERT_TRUE(layer.pathAnimation().has_value());
    EXPECT_EQ(layer.pathAnimation()->endValue, line(1));
    EXPECT_EQ(layer.pathAnimation()->key, QStringLiteral("lineShapeLayerPath"));
    EXPECT_EQ(layer.path(), line(0)) << "the layer shows its path until the animation ends";
    const QPainterPath start = layer.path();   // held as an animation's start is
    layer.finishAnimation();
    EXPECT_EQ(layer.path(), line(1));
    EXPECT_EQ(layer.pathBounds(), QRectF(1, 0, 5, 10));
    EXPECT_EQ(start, line(0));

    // The next ones reuse what the layer kept; nothing given out changes.
    for (double x : {2.0, 3.0}) {
        // Holds the path from the round before, line(1) when x is 2 and line(2) when x is 3, to
        // prove that storage the layer reuses is not storage a caller still reads.
        const QPainterPath before = layer.path();
        scratch = line(x);
        layer.addPathAnimationTo(scratch, nullptr);
        scratch.translate(50, 50);   // the caller moves on to the next connector
        EXPECT_EQ(layer.pathAnimation()->endValue, line(x));
        layer.finishAnimation();
        EXPECT_EQ(layer.path(), line(x));
        EXPECT_EQ(before, line(x - 1));
    }
}

// Connector layers of a subtree.
class ConnectorLayers : public ::testing::Test
{
protected:
    // Builds root - a - a1 - a1x and root - b - b1 in the vertical layout: five nodes below the
    // root, one branch deep enough to stop halfway and another to compare with.
    ConnectorLayers() : map(0)
    {
        a = map.add(map.root(), {40, 20});
        a1 = map.add(a, {30, 20});
        a1x = map.add(a1, {30, 20});
        b = map.add(map.root(), {40, 20});
        b1 = map.add(b, {30, 20});
    }
    // Runs the connector step alone, with no layout pass before it, so a test can change one thing
    // and see what drawing makes of it.
    void drawLines(bool animate = false)
    {
        map.root()->layoutUtil->mapNodeCreateLineWithColor(map.root(), map.canvas.color, &map.canvas, animate);
    }

    StubMap map;
    StubNode *a, *a1, *a1x, *b, *b1;
};

TEST_F(ConnectorLayers, EveryNonRootNodeGetsOneLayerBeneathTheNodes)
{
    map.layout();
    EXPECT_EQ(map.root()->lineLayer, nullptr);
    for (StubNode *node : {a, a1, a1x, b, b1}) {
        // Stops the test on a missing layer, since the lines below go through the pointer.
        ASSERT_NE(node->lineLayer, nullptr);
        EXPECT_EQ(node->lineLayer->superlayer(), &map.canvas.layers);
        EXPECT_FALSE(node->lineLayer->isHidden());
        EXPECT_EQ(node->lineLayer->strokeColor(), map.canvas.color);
        EXPECT_EQ(node->lineLayer->fillColor().alpha(), 0);
        EXPECT_EQ(node->lineLayer->lineWidth(), 1.0);
        EXPECT_TRUE(node->lineLayer->hasPath());
    }
    EXPECT_EQ(map.canvas.layers.count(), 5);
    const auto before = a->lineLayer;
    map.layout();
    EXPECT_EQ(a->lineLayer, before);   // kept, not remade
    EXPECT_EQ(map.canvas.layers.count(), 5);
}

TEST_F(ConnectorLayers, RecursionStopsAtCollapsedAndCutNodes)
{
    map.collapse(a1);
    // While a is cut, the walk ends there and the collapse of a1 has no say. Lifting the cut
    // further down leaves the collapse as the one thing that stops it.
    a->setEnough(true);
    map.layout();
    EXPECT_NE(a->lineLayer, nullptr);      // a cut node keeps its own connector
    EXPECT_EQ(a1->lineLayer, nullptr);     // below it nothing is drawn
    EXPECT_EQ(a1x->lineLayer, nullptr);

    a->setEnough(false);
    map.layout();
    EXPECT_NE(a1->lineLayer, nullptr);     // collapsed node keeps its own connector
    EXPECT_EQ(a1x->lineLayer, nullptr);    // its descendants are not refreshed

    // The canvas root is not stopped by its own mark.
    map.root()->setEnough(true);
    drawLines();
    EXPECT_NE(b1->lineLayer, nullptr);
}

TEST_F(ConnectorLayers, DraggedNodeHidesItsLayerAndLeavesItsSubtreeAlone)
{
    map.layout();
    const QPainterPath b1Path = b1->lineLayer->path();
    map.canvas.dragged = b;
    // With the marks cleared and the colour changed below, any touch on these two layers by the
    // next draw would show.
    b->lineLayer->clearNeedsDisplay();
    b1->lineLayer->clearNeedsDisplay();
    map.canvas.color = Qt::green;
    drawLines();
    EXPECT_TRUE(b->lineLayer->isHidden());
    EXPECT_NE(b->lineLayer->strokeColor(), QColor(Qt::green));
    EXPECT_EQ(b1->lineLayer->strokeColor(), QColor(40, 90, 160));
    EXPECT_EQ(b1->lineLayer->path(), b1Path);
    EXPECT_FALSE(b1->lineLayer->needsDisplay());
    // The undragged branch did turn green, so the draw took place and the unchanged colours under
    // b come from the drag.
    EXPECT_EQ(a->lineLayer->strokeColor(), QColor(Qt::green));
}

TEST_F(ConnectorLayers, DetachedLayerIsReattachedOnlyForVisibleNodes)
{
    map.layout();
    // Detaching takes the layer from the host but not from the node, which still holds it and can
    // have it attached again.
    map.canvas.layers.removeSublayer(a->lineLayer.get());
    map.canvas.layers.removeSublayer(b->lineLayer.get());
    a->setHidden(true);
    drawLines();
    EXPECT_EQ(a->lineLayer->superlayer(), nullptr);
    EXPECT_EQ(b->lineLayer->superlayer(), &map.canvas.layers);
    a->setHidden(false);
    drawLines();
    EXPECT_EQ(a->lineLayer->superlayer(), &map.canvas.layers);
}

TEST_F(ConnectorLayers, AnimatedLineGrowsFromAOnePointRectangleAtTheStart)
{
    map.layout();
    const QRectF parent = map.root()->newRect();
    // The layout pass gave the old layer a path. A fresh one has none, so the animated draw must
    // first give it a small path to grow from.
    auto layer = std::make_shared<ShapeLayer>();
    a->lineLayer = layer;
    map.canvas.layers.insertSublayer(layer);
    drawLines(true);
    ASSERT_TRUE(layer->pathAnimation().has_value());
    const ShapeLayerPathAnimation &animation = *layer->pathAnimation();
    EXPECT_EQ(animation.key, QStringLiteral("lineShapeLayerPath"));
    EXPECT_EQ(animation.keyPath, QStringLiteral("path"));
    EXPECT_EQ(animation.animationType, QStringLiteral("lineAnimation"));
    EXPECT_DOUBLE_EQ(animation.duration, 0.3);
    EXPECT_EQ(animation.timing, pxEaseOutCurve());
    // The animation stays in place and holds its last state when it ends, so the connector does
    // not jump back to the small starting path.
    EXPECT_FALSE(animation.removedOnCompletion);
    EXPECT_TRUE(animation.fillForwards);
    EXPECT_EQ(animation.delegate, a);
    // The seed path: a 1 x 1 rectangle at the start, just inside the parent's bottom edge.
    EXPECT_EQ(layer->path().boundingRect(), QRectF(rectCenterPoint(parent).x(), parent.y() + 4, 1, 1));
    // Copied before finishing, because the animation referred to above is removed from the layer
    // when it ends.
    const QPainterPath end = animation.endValue;
    finishAnimations(map.root());
    EXPECT_EQ(layer->path(), end);
}

} // namespace
