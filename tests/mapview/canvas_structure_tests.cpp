// Structure edits with undo, checked against the rows of the store.

#include "CanvasFixture.h"
#include "pixel_compare.h"

#include "mapview/nodebase/PXNodeRelationCharger.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <map>

class CanvasStructureTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
        canvas->loadDataWithMapModel(map, 1);
        root = canvas->node();
    }

    // A new node view of a fresh record with the text as identifier.
    PXMapNode *fresh(const QString &text)
    {
        auto model = PXNodeSqliteModel::creatNewNodeoModel(text, 2, text);
        model->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M"));
        model->setMapModelLink(map);
        PXMapNode *view = PXMapNode::initWithNodeModel(model, false);
        view->setParent(canvas);
        return view;
    }

    // Thirty children under M-3, so the map reaches beyond the view, and the
    // view scrolled back to where a map starts.
    void growPastTheViewAndScrollHome()
    {
        for (int i = 0; i < 30; ++i)
            canvas->undoGroupWithBlock(
                [&] { canvas->mapNodeAddSubNodes(viewOf(QStringLiteral("M-3")), {fresh(QStringLiteral("k%1").arg(i))}); });
        canvas->scrollToStartPoint();
        QApplication::processEvents();
    }

    // With animations on, adds a child "p" under M-1: returns the running
    // animation's player, or null when no animation started.
    QVariantAnimation *startAnimatedInsert()
    {
        PXMapView::setAnimationsEnabled(true);
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(viewOf(QStringLiteral("M-1")), {fresh(QStringLiteral("p"))}); });
        return canvas->animationRunning() ? canvas->findChild<QVariantAnimation *>() : nullptr;
    }

    QString children(const QString &id) { return stored(id, QStringLiteral("subNodeIdentifiers")); }
    bool hasRow(const QString &id) { return rows(db(), QStringLiteral("t1_node"), QStringLiteral("identifier = '%1'").arg(id)) == 1; }

    static QStringList texts(const QList<PXMapNode *> &views)
    {
        QStringList out;
        for (PXMapNode *v : views)
            out.append(v->text);
        return out;
    }

    PXMapModelPtr map;
    PXMapNode *root = nullptr;
};

TEST_F(CanvasStructureTest, ChildrenOfTheRootTakeSidesByTheRule)
{
    // An empty root: a map of its own.
    auto other = savedMap(QStringLiteral("E"), {});
    canvas->loadDataWithMapModel(other, 1);
    PXMapNode *top = canvas->node();
    QStringList sides;
    for (int i = 1; i <= 6; ++i) {
        PXMapNode *child = fresh(QStringLiteral("n%1").arg(i));
        canvas->mapNodeAddSubNode(top, child);
        sides.append(top->rightNodes.contains(child) ? QStringLiteral("right") : QStringLiteral("left"));
    }
    EXPECT_EQ(sides, (QStringList{"right", "right", "left", "left", "left", "right"}));
    EXPECT_EQ(stored(QStringLiteral("E-R"), QStringLiteral("rightNodeIDs")), ids({"n1", "n2", "n6"}));
    EXPECT_EQ(stored(QStringLiteral("E-R"), QStringLiteral("leftNodeIDs")), ids({"n3", "n4", "n5"}));
    EXPECT_EQ(children(QStringLiteral("E-R")), ids({"n1", "n2", "n3", "n4", "n5", "n6"}));
    EXPECT_TRUE(hasRow(QStringLiteral("n6")));
}

TEST_F(CanvasStructureTest, AddingSeveralUndoesAndRedoesAsOneStep)
{
    PXMapNode *b = viewOf(QStringLiteral("M-2"));
    QList<PXMapNode *> added{fresh(QStringLiteral("x")), fresh(QStringLiteral("y")), fresh(QStringLiteral("z"))};
    added.first()->nodeModel->PXNodeBaseModel::setHideSubNode(true);
    canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(b, added); });
    EXPECT_EQ(children(QStringLiteral("M-2")), ids({"M-2.1", "M-2.2", "x", "y", "z"}));
    EXPECT_EQ(static_cast<TestNodeView *>(added.first())->hideAllSubNodesCalls, 1);

    canvas->undo();
    EXPECT_EQ(children(QStringLiteral("M-2")), ids({"M-2.1", "M-2.2"}));
    EXPECT_FALSE(hasRow(QStringLiteral("x")) || hasRow(QStringLiteral("y")) || hasRow(QStringLiteral("z")));
    EXPECT_EQ(texts(b->subNodes), (QStringList{"b.1", "b.2"}));
    ASSERT_TRUE(canvas->canRedo());

    canvas->redo();
    EXPECT_EQ(children(QStringLiteral("M-2")), ids({"M-2.1", "M-2.2", "x", "y", "z"}));
    EXPECT_TRUE(hasRow(QStringLiteral("x")) && hasRow(QStringLiteral("z")));
    EXPECT_EQ(texts(b->subNodes), (QStringList{"b.1", "b.2", "x", "y", "z"}));
    EXPECT_EQ(static_cast<TestNodeView *>(added.first())->hideAllSubNodesCalls, 2);
    EXPECT_TRUE(canvas->canUndo());
}

TEST_F(CanvasStructureTest, AnEmptyListAddsAndRegistersNothing)
{
    canvas->mapNodeAddSubNodes(viewOf(QStringLiteral("M-1")), {});
    EXPECT_FALSE(canvas->canUndo());
}

TEST_F(CanvasStructureTest, ReparentingOntoACollapsedNodeExpandsItAndUndoes)
{
    PXMapNode *a1 = viewOf(QStringLiteral("M-1.1"));
    PXMapNode *c = viewOf(QStringLiteral("M-3"));
    c->nodeModel->setShouldUpdateData(true);
    c->nodeModel->setHideSubNode(true);
    ASSERT_EQ(stored(QStringLiteral("M-3"), QStringLiteral("hideSubNode")), QStringLiteral("1"));

    canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNode(c, a1, true); });
    EXPECT_EQ(a1->supNode(), c);
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.1", "M-3.2", "M-1.1"}));
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.2"}));
    EXPECT_EQ(stored(QStringLiteral("M-3"), QStringLiteral("hideSubNode")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("M-1.1"), QStringLiteral("parentIdentifier")), QStringLiteral("M-3"));

    canvas->undo();
    EXPECT_EQ(a1->supNode(), viewOf(QStringLiteral("M-1")));
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2"}));
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.1", "M-3.2"}));
    canvas->redo();
    EXPECT_EQ(a1->supNode(), c);
}

TEST_F(CanvasStructureTest, ReorderingUndoesAndRedoes)
{
    PXMapNode *c = viewOf(QStringLiteral("M-3"));
    const PXNodeIndex front(0, -1, -1);
    PXMapNode *moved = viewOf(QStringLiteral("M-3.2"));
    canvas->undoGroupWithBlock([&] { canvas->mapNodeMoveSubNode(c, moved, front); });
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.2", "M-3.1"}));
    canvas->undo();
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.1", "M-3.2"}));
    EXPECT_EQ(texts(c->subNodes), (QStringList{"c.1", "c.2"}));
    canvas->redo();
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.2", "M-3.1"}));
}

TEST_F(CanvasStructureTest, TheLivePreviewLeavesTheStoreAlone)
{
    PXMapNode *c = viewOf(QStringLiteral("M-3"));
    canvas->mapNodeTmpMoveSubNode(c, viewOf(QStringLiteral("M-3.2")), PXNodeIndex(0, -1, -1));
    EXPECT_EQ(texts(c->subNodes), (QStringList{"c.2", "c.1"}));
    EXPECT_EQ(c->nodeModel->subNodeIdentifiers().value_or(QStringList()), (QStringList{"M-3.2", "M-3.1"}));
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.1", "M-3.2"}));
    EXPECT_FALSE(canvas->canUndo());
}

TEST_F(CanvasStructureTest, RemovedNodesComeBackHiddenUnderACollapsedAncestor)
{
    PXMapNode *a = viewOf(QStringLiteral("M-1"));
    PXMapNode *a2 = viewOf(QStringLiteral("M-1.2"));
    a->nodeModel->setShouldUpdateData(true);
    a->nodeModel->setHideSubNode(true);
    canvas->undoGroupWithBlock([&] { canvas->removeNode(a2); });
    EXPECT_FALSE(hasRow(QStringLiteral("M-1.2")));
    EXPECT_EQ(a2->superview(), nullptr);
    canvas->undo();
    EXPECT_TRUE(hasRow(QStringLiteral("M-1.2")));
    EXPECT_EQ(a2->superview(), canvas);
    EXPECT_TRUE(a2->isHidden());
    // Undone once: nothing to redo, the rows and the view stay.
    EXPECT_FALSE(canvas->canRedo());
    canvas->redo();
    EXPECT_TRUE(hasRow(QStringLiteral("M-1.2")));
    EXPECT_EQ(a2->superview(), canvas);
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2"}));
}

TEST_F(CanvasStructureTest, SideListsOfTheRoot)
{
    PXMapNode *a = viewOf(QStringLiteral("M-1"));
    ASSERT_TRUE(root->rightNodes.contains(a));
    canvas->mapNodeAddLeftSubNode(root, a);
    EXPECT_FALSE(root->rightNodes.contains(a));
    EXPECT_EQ(root->leftNodes.last(), a);
    EXPECT_TRUE(stored(QStringLiteral("M-R"), QStringLiteral("leftNodeIDs")).contains(QStringLiteral("M-1")));
    EXPECT_FALSE(stored(QStringLiteral("M-R"), QStringLiteral("rightNodeIDs")).contains(QStringLiteral("M-1")));
    canvas->mapNodeAddLeftSubNode(root, a);
    EXPECT_EQ(root->leftNodes.count(a), 1);
    canvas->mapNodeRemoveLeftOrRightSubNode(root, a);
    EXPECT_FALSE(root->leftNodes.contains(a) || root->rightNodes.contains(a));
    EXPECT_FALSE(stored(QStringLiteral("M-R"), QStringLiteral("leftNodeIDs")).contains(QStringLiteral("M-1")));
    EXPECT_FALSE(canvas->canUndo());
}

// An edit slides the nodes it moves: mid-way they carry a translation, and
// the end, reached by steps or at once, leaves every node at its new frame
// with no translation and every connector on its new path.
TEST_F(CanvasStructureTest, AnAnimatedEditEndsWithEveryNodeAndConnectorInPlace)
{
    PXMapView::setAnimationsEnabled(true);
    QList<ViewItem *> views;
    QList<PXMapNode *> nodes;
    const auto collect = [&] {
        views.clear();
        nodes.clear();
        QList<PXMapNode *> walk{root};
        while (!walk.isEmpty()) {
            PXMapNode *n = walk.takeLast();
            nodes.append(n);
            views.append(dynamic_cast<ViewItem *>(n));
            walk.append(n->subNodes);
        }
    };
    QList<PXMapNode *> moved;
    const auto checkEnded = [&] {
        EXPECT_FALSE(canvas->animationRunning());
        for (int i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(nodes[i]->text.toStdString());
            EXPECT_TRUE(views[i]->transform().isIdentity());
            EXPECT_FALSE(nodes[i]->moveAnimation.has_value());
            if (moved.contains(nodes[i])) {
                EXPECT_EQ(nodes[i]->frame(), nodes[i]->newRect());
            }
            if (const ShapeLayer *line = nodes[i]->lineLayer.get()) {
                EXPECT_FALSE(line->pathAnimation().has_value());
                EXPECT_EQ(canvas->drawnPath(line), line->path());
            }
        }
    };

    for (bool steps : {true, false}) {
        SCOPED_TRACE(steps ? "by steps" : "at once");
        PXMapNode *a = viewOf(QStringLiteral("M-1"));
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(a, {fresh(steps ? QStringLiteral("p") : QStringLiteral("q"))}); });
        collect();
        ASSERT_TRUE(canvas->animationRunning());
        moved.clear();
        for (PXMapNode *n : nodes)
            if (n->moveAnimation)
                moved.append(n);
        EXPECT_FALSE(moved.isEmpty());
        // The first frame, before any step: connectors where they start
        // (a new node's seed, of another shape, shows its end at once).
        int sliding = 0;
        for (PXMapNode *n : nodes) {
            const ShapeLayer *line = n->lineLayer.get();
            if (!line || !line->pathAnimation() || !line->hasPath())
                continue;
            const QPainterPath &end = line->pathAnimation()->endValue;
            EXPECT_NE(end, line->path());
            if (end.elementCount() != line->path().elementCount()) {
                EXPECT_EQ(canvas->drawnPath(line), end);
                continue;
            }
            ++sliding;
            EXPECT_EQ(canvas->drawnPath(line), line->path());
        }
        EXPECT_GT(sliding, 0);
        if (steps) {
            // Wait for a step that has moved the sliding nodes part of the way.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return std::any_of(views.begin(), views.end(),
                                       [](ViewItem *v) { return !v->transform().isIdentity(); });
                },
                2000));
        }
        canvas->finishAnimation();
        checkEnded();
    }
}

// The animation player keeps plain pointers to the node views it moves: a
// view destroyed while its move plays is left out of the later steps and of
// the end, and the others still end in place.
TEST_F(CanvasStructureTest, ANodeViewDestroyedWhileItsMovePlaysIsLeftOut)
{
    PXMapView::setAnimationsEnabled(true);
    canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(viewOf(QStringLiteral("M-1")), {fresh(QStringLiteral("p"))}); });
    ASSERT_TRUE(canvas->animationRunning());
    QList<PXMapNode *> moved;
    QList<PXMapNode *> walk{root};
    while (!walk.isEmpty()) {
        PXMapNode *n = walk.takeLast();
        if (n->moveAnimation)
            moved.append(n);
        walk.append(n->subNodes);
    }
    // A moved leaf goes, then a step and the end.
    const auto leaf = std::find_if(moved.begin(), moved.end(), [&](PXMapNode *n) { return n->subNodes.isEmpty() && n != root; });
    ASSERT_NE(leaf, moved.end());
    PXMapNode *gone = *leaf;
    moved.erase(leaf);
    ASSERT_FALSE(moved.isEmpty());
    delete gone;
    auto *player = canvas->findChild<QVariantAnimation *>();
    ASSERT_NE(player, nullptr);
    player->setCurrentTime(player->duration() / 2);
    for (PXMapNode *n : moved)
        EXPECT_FALSE(dynamic_cast<ViewItem *>(n)->transform().isIdentity()) << n->text.toStdString();
    canvas->finishAnimation();
    for (PXMapNode *n : moved) {
        SCOPED_TRACE(n->text.toStdString());
        EXPECT_TRUE(dynamic_cast<ViewItem *>(n)->transform().isIdentity());
        EXPECT_EQ(n->frame(), n->newRect());
        EXPECT_FALSE(n->moveAnimation.has_value());
    }
}

// The window's pixels, as the event loop painted them piece by piece, are
// what a fresh paint of the window gives: after edits that grow the canvas,
// at a step of an animation and at its end, and after a small change that
// repaints one node.
TEST_F(CanvasStructureTest, TheWindowShowsWhatAFreshPaintShowsAfterEditsAndAnimations)
{
    const auto shown = [&] {
        QApplication::processEvents();
        return backingStorePixels(window.get());
    };
    const auto repainted = [&] { return freshPaintPixels(window.get()); };
    // Node views are held in groups whose bounds the scene trusts: each
    // lies within its group's bounds.
    const auto insideTheirGroups = [&] {
        QList<PXMapNode *> walk{root};
        while (!walk.isEmpty()) {
            PXMapNode *n = walk.takeLast();
            walk.append(n->subNodes);
            auto *item = dynamic_cast<ViewItem *>(n);
            if (!item->scene())
                continue;   // taken off the canvas
            QGraphicsItem *group = item->parentItem();
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->flags() & QGraphicsItem::ItemContainsChildrenInShape) << n->text.toStdString();
            EXPECT_TRUE(group->sceneBoundingRect().contains(item->sceneBoundingRect())) << n->text.toStdString();
        }
    };
    const auto sameAsFresh = [&](const char *when) {
        SCOPED_TRACE(when);
        insideTheirGroups();
        EXPECT_EQ(differingPixels(shown(), repainted()), 0);
    };
    canvas->scrollToStartPoint();
    sameAsFresh("loaded");

    // Without animation, 70 children (the canvas grows, and every node
    // moves, on the way).
    const auto addTo = [&](const QString &id, const QString &text) {
        const double width = canvas->ViewItem::size().width();
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(viewOf(id), {fresh(text)}); });
        return canvas->ViewItem::size().width() != width;
    };
    bool grew = false;
    for (int i = 0; i < 70; ++i)
        grew = addTo(QStringLiteral("M-2"), QStringLiteral("n%1").arg(i)) || grew;
    ASSERT_TRUE(grew);
    sameAsFresh("new children without animation");

    // A plain pass that moves many nodes while the canvas keeps its size:
    // the children of one node in reverse order.
    {
        PXMapNode *parent = viewOf(QStringLiteral("M-2"));
        QList<PXMapNode *> reversed(parent->subNodes.crbegin(), parent->subNodes.crend());
        QHash<PXMapNode *, QPointF> before;
        for (PXMapNode *n : reversed)
            before.insert(n, n->frame().topLeft());
        const QSizeF size = canvas->ViewItem::size();
        parent->setSubNodes(reversed);
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
        ASSERT_EQ(canvas->ViewItem::size(), size);
        int moved = 0;
        for (PXMapNode *n : reversed)
            moved += n->frame().topLeft() != before.value(n);
        EXPECT_GE(moved, 64);
        sameAsFresh("a plain pass that moves many nodes");
    }

    PXMapView::setAnimationsEnabled(true);
    addTo(QStringLiteral("M-1"), QStringLiteral("p1"));
    ASSERT_TRUE(canvas->animationRunning());
    auto *player = canvas->findChild<QVariantAnimation *>();
    ASSERT_NE(player, nullptr);
    player->setCurrentTime(player->duration() / 3);
    // Each moved node whose way crosses the view is that part of the way, y
    // down for the item; the others wait for the end where they are.
    const double progress = player->currentValue().toDouble();
    ASSERT_GT(progress, 0.0);
    ASSERT_LT(progress, 1.0);
    const QRectF inView = canvas->visibleRect();
    int sliding = 0, waiting = 0;
    QList<PXMapNode *> walk{root};
    while (!walk.isEmpty()) {
        PXMapNode *n = walk.takeLast();
        walk.append(n->subNodes);
        if (!n->moveAnimation)
            continue;
        const QPointF t = n->moveAnimation->translation;
        const QRectF way = n->frame().united(n->frame().translated(t));
        if (way.intersects(inView)) {
            ++sliding;
            EXPECT_EQ(dynamic_cast<ViewItem *>(n)->transform(),
                      QTransform::fromTranslate(t.x() * progress, -t.y() * progress))
                << n->text.toStdString();
        } else if (!way.adjusted(-40, -40, 40, 40).intersects(inView)) {
            // (Nearer than that its parts may reach into the view.)
            ++waiting;
            EXPECT_TRUE(dynamic_cast<ViewItem *>(n)->transform().isIdentity()) << n->text.toStdString();
        }
    }
    EXPECT_GT(sliding, 0);
    EXPECT_GT(waiting, 0);
    sameAsFresh("a step of an animation");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->animationRunning(); }, 3000));
    sameAsFresh("an animation played to its end");

    canvas->setSelectedNodes({viewOf(QStringLiteral("M-3"))});
    sameAsFresh("a selection change");

    // Small edits that repaint in part: a child of another branch, then
    // that child taken off the canvas (its connector goes with it).
    PXMapView::setAnimationsEnabled(false);
    addTo(QStringLiteral("M-3"), QStringLiteral("q1"));
    sameAsFresh("a child added to another branch");
    canvas->undoGroupWithBlock([&] { canvas->removeNode(viewOf(QStringLiteral("q1"))); });
    sameAsFresh("that child removed");
}

// A paint of the whole view strokes the connectors under a clip to that
// rectangle, a paint of other parts under the clip of those parts: the
// pixels are the same, at zooms where the lines are wider and thinner than
// a pixel.
TEST_F(CanvasStructureTest, AWholeRepaintDrawsWhatARepaintInPartsDraws)
{
    for (int i = 0; i < 8; ++i)
        canvas->undoGroupWithBlock(
            [&] { canvas->mapNodeAddSubNodes(viewOf(QStringLiteral("M-2")), {fresh(QStringLiteral("w%1").arg(i))}); });
    canvas->scrollToStartPoint();
    canvas->setSelectedNodes({});
    QWidget *viewport = canvas->clipView()->viewport();
    const auto shown = [&] { return backingStorePixels(window.get()); };
    // (A zoom multiplies the one before.)
    for (const auto &[by, zoom] : {std::pair{1.0, 1.0}, std::pair{2.0, 2.0}, std::pair{0.3, 0.6}}) {
        SCOPED_TRACE(zoom);
        canvas->setZoom(by);
        ASSERT_NEAR(canvas->clipView()->scale(), zoom, 1e-9);
        QApplication::processEvents();
        viewport->repaint();
        const QImage whole = shown();
        // All of the view but its last pixel: a clip of two rectangles.
        const QRect view = viewport->rect();
        viewport->repaint(QRegion(view) - QRegion(QRect(view.bottomRight(), QSize(1, 1))));
        EXPECT_EQ(differingPixels(whole, shown()), 0);
    }
}

// Animated inserts repaint each frame only where nodes and connectors move;
// once they have played through the event loop the window shows what a
// paint of the whole window shows: no stale pixels where nodes and
// connectors were. Rows: frames painted each on the last; the view
// scrolled (by whole points and by a fraction, across and down) in the
// middle of each animation.
class AnimatedPixelsTest : public CanvasStructureTest, public ::testing::WithParamInterface<QPointF>
{
protected:
    QImage shown()
    {
        QApplication::processEvents();
        return backingStorePixels(window.get());
    }
    QImage freshPaint() { return freshPaintPixels(window.get()); }
    void add(const QString &parent, const QString &text)
    {
        canvas->undoGroupWithBlock([&] { canvas->mapNodeAddSubNodes(viewOf(parent), {fresh(text)}); });
    }
    // A wide map, the view in its middle: the root's connectors to its far
    // children cross the view.
    void showWideMap()
    {
        for (int i = 0; i < 12; ++i)
            add(QStringLiteral("M-R"), QStringLiteral("m%1").arg(i));
        for (int i = 0; i < 6; ++i)
            add(QStringLiteral("M-2"), QStringLiteral("k%1").arg(i));
        const QSizeF view = canvas->visibleRect().size();
        const QRectF middle = viewOf(QStringLiteral("M-2"))->frame();
        canvas->clipView()->scrollToPoint(
            QPointF(middle.center().x() - view.width() / 2, middle.y() - view.height() / 2));
        // (The test views draw the selection border half outside their bounds.)
        canvas->setSelectedNodes({});
        shown();
    }
    // A connector of the running animation that slides from its path to
    // another of its shape, or null.
    const ShapeLayer *slidingConnector() const
    {
        QList<PXMapNode *> walk{canvas->node()};
        while (!walk.isEmpty()) {
            PXMapNode *n = walk.takeLast();
            walk.append(n->subNodes);
            const ShapeLayer *line = n->lineLayer.get();
            if (line && line->hasPath() && line->pathAnimation()
                && line->pathAnimation()->endValue.elementCount() == line->path().elementCount()
                && line->pathAnimation()->endValue != line->path())
                return line;
        }
        return nullptr;
    }
};

TEST_P(AnimatedPixelsTest, AnimatedInsertsLeaveNoStalePixels)
{
    const QPointF scroll = GetParam();
    showWideMap();
    const QRectF visible = canvas->visibleRect();

    PXMapView::setAnimationsEnabled(true);
    int turn = 0;
    for (const QString &parent :
         {QStringLiteral("M-2"), QStringLiteral("M-1"), QStringLiteral("M-2.1"), QStringLiteral("M-R")}) {
        SCOPED_TRACE(parent.toStdString());
        add(parent, QStringLiteral("n-") + parent);
        ASSERT_TRUE(canvas->animationRunning());
        // Frames of the animation painted each on the last, then the rest
        // as the event loop plays it.
        auto *player = canvas->findChild<QVariantAnimation *>();
        ASSERT_NE(player, nullptr);
        for (int third : {1, 2}) {
            player->setCurrentTime(player->duration() * third / 3);
            shown();
            if (third == 1 && !scroll.isNull()) {
                // Back and forth, so that the view stays near the middle.
                const QPointF by = ++turn % 2 ? scroll : -scroll;
                canvas->clipView()->scrollToPoint(canvas->visibleRect().topLeft() + by);
                shown();
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->animationRunning(); }, 3000));
    }
    // What the frames left is what a paint of the whole window gives.
    if (scroll.isNull()) {
        ASSERT_EQ(canvas->visibleRect(), visible);
    }
    EXPECT_EQ(differingPixels(shown(), window->grab().toImage().convertToFormat(QImage::Format_RGB32)), 0);
}

// Each frame repaints only the parts of the view where connectors and node
// views were drawn and where they go: every frame, the view scrolled or
// not, shows what a paint of the whole window shows at that moment.
TEST_P(AnimatedPixelsTest, EachFrameShowsWhatAFreshPaintShows)
{
    const QPointF scroll = GetParam();
    showWideMap();
    PXMapView::setAnimationsEnabled(true);
    for (const QString &parent : {QStringLiteral("M-2"), QStringLiteral("M-R"), QStringLiteral("M-1")}) {
        SCOPED_TRACE(parent.toStdString());
        // The last insert plays zoomed out: the strokes' room scales with the view.
        if (parent == QStringLiteral("M-1")) {
            canvas->setZoom(0.6);
            ASSERT_LT(canvas->clipView()->scale(), 1.0);
        }
        add(parent, QStringLiteral("n-") + parent);
        auto *player = canvas->findChild<QVariantAnimation *>();
        ASSERT_TRUE(player && canvas->animationRunning());
        // Long jumps too, so that a connector's new stroke lies well away from
        // its old one.
        for (int sixth : {1, 2, 5}) {
            player->setCurrentTime(player->duration() * sixth / 6);
            if (sixth == 2 && !scroll.isNull())
                canvas->clipView()->scrollToPoint(canvas->visibleRect().topLeft() + scroll);
            EXPECT_EQ(differingPixels(shown(), freshPaint()), 0) << "at " << sixth << "/6";
        }
        canvas->finishAnimation();
        EXPECT_EQ(differingPixels(shown(), freshPaint()), 0) << "at the end";
    }
}

// A frame may repaint other parts of the view than the last step asked for
// (a hover, a node's own change) at the same progress: the running
// connectors that cross those parts are drawn there only, not again over
// the pixels around them that already show them.
TEST_P(AnimatedPixelsTest, AFrameOfOtherPartsDrawsTheRunningConnectorsThereOnly)
{
    showWideMap();
    PXMapView::setAnimationsEnabled(true);
    add(QStringLiteral("M-R"), QStringLiteral("n-M-R"));
    auto *player = canvas->findChild<QVariantAnimation *>();
    ASSERT_TRUE(player && canvas->animationRunning());
    player->setCurrentTime(player->duration() / 3);
    shown();
    // Two bands across the view, apart: one clip of two rectangles whose
    // bounds hold the strokes between them too.
    QWidget *viewport = canvas->clipView()->viewport();
    const QRect view = viewport->rect();
    const QPoint offset = GetParam().toPoint();
    QRegion parts(QRect(0, view.height() / 4, view.width(), 9).translated(0, offset.y()));
    parts += QRect(0, view.height() * 3 / 4, view.width(), 9).translated(0, offset.y());
    viewport->update(parts);
    EXPECT_EQ(differingPixels(shown(), freshPaint()), 0);
    // And one step on, the step's own parts with them.
    player->setCurrentTime(player->duration() / 2);
    viewport->update(parts);
    EXPECT_EQ(differingPixels(shown(), freshPaint()), 0);
    canvas->finishAnimation();
}

// Frames paced to the screen: a step sooner after the last painted frame
// than the screen shows a new one changes nothing (the connectors stay as
// drawn); the next later step shows the animation as it stands then; played
// to its end by the event loop, every node view is where the layout put it,
// with no view left part of the way, as a fresh paint shows.
TEST_P(AnimatedPixelsTest, PacedFramesSkipEarlyStepsAndAlwaysPaintTheEnd)
{
    ASSERT_TRUE(PXMapView::framesPacedToScreen());
    showWideMap();
    PXMapView::setAnimationsEnabled(true);
    add(QStringLiteral("M-2"), QStringLiteral("n-M-2"));
    auto *player = canvas->findChild<QVariantAnimation *>();
    ASSERT_TRUE(player && canvas->animationRunning());
    const ShapeLayer *sliding = slidingConnector();
    ASSERT_NE(sliding, nullptr);
    player->setCurrentTime(player->duration() / 2);
    const QPainterPath half = canvas->drawnPath(sliding);
    EXPECT_NE(half, sliding->path());
    // 5 ms later: sooner than a frame of any screen.
    player->setCurrentTime(player->duration() / 2 + 5);
    EXPECT_EQ(canvas->drawnPath(sliding), half);
    EXPECT_EQ(differingPixels(shown(), freshPaint()), 0);
    player->setCurrentTime(player->duration() * 5 / 6);
    EXPECT_NE(canvas->drawnPath(sliding), half);
    EXPECT_EQ(differingPixels(shown(), freshPaint()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->animationRunning(); }, 3000));
    for (const QGraphicsItem *item : canvas->scene()->items())
        EXPECT_TRUE(item->transform().isIdentity());
    EXPECT_EQ(canvas->drawnPath(sliding), sliding->path());
    EXPECT_EQ(differingPixels(shown(), freshPaint()), 0);
}

// Paced frames: between its frames the player stands paused, so the event
// loop wakes for the painted frames and the end only (one every other
// refresh of the screen), not at every tick of the animation timer; played
// by the event loop, it still reaches its end with every view in place.
TEST_F(CanvasStructureTest, APacedPlayerMovesOnlyAtItsFrames)
{
    ASSERT_TRUE(PXMapView::framesPacedToScreen());
    QVariantAnimation *player = startAnimatedInsert();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->state(), QAbstractAnimation::Paused);
    int moves = 0;
    QObject::connect(player, &QVariantAnimation::valueChanged, player, [&] {
        ++moves;
        EXPECT_EQ(player->state(), QAbstractAnimation::Paused);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->animationRunning(); }, 3000));
    EXPECT_EQ(player->currentTime(), player->duration());
    double hertz = canvas->clipView()->viewport()->screen()->refreshRate();
    if (!(hertz >= 20.0 && hertz <= 500.0))
        hertz = 60.0;
    // The frames two refreshes apart, and the end.
    EXPECT_GE(moves, 2);
    EXPECT_LE(moves, int(player->duration() * hertz / 2000.0) + 1);
    for (const QGraphicsItem *item : canvas->scene()->items())
        EXPECT_TRUE(item->transform().isIdentity());
}

// Slides the view could not show land at once: the node views and
// connectors far from the view take their places as the pass places them,
// those whose way crosses the view slide. A scroll over landed ones while
// the animation plays shows them sliding from there on; every frame shows
// what a fresh paint shows, and the end leaves everything in place. The
// player that paints every step plays every slide.
TEST_F(CanvasStructureTest, SlidesFarFromTheViewLandAtOnce)
{
    const auto shown = [&] {
        QApplication::processEvents();
        return backingStorePixels(window.get());
    };
    // A row of children under M-3 reaching well past twice the view's width.
    const QRectF home = canvas->visibleRect();
    for (int i = 0; i < 400; ++i) {
        canvas->undoGroupWithBlock(
            [&] { canvas->mapNodeAddSubNodes(viewOf(QStringLiteral("M-3")), {fresh(QStringLiteral("k%1").arg(i))}); });
        if (viewOf(QStringLiteral("M-3"))->subNodes.last()->frame().x()
            > viewOf(QStringLiteral("M-1"))->frame().x() + 6 * home.width())
            break;
    }
    // The view over M-1, at the map's left end.
    const QRectF left = viewOf(QStringLiteral("M-1"))->frame();
    canvas->clipView()->scrollToPoint(QPointF(left.x() - 40, left.center().y() - home.height() / 2));
    canvas->setSelectedNodes({});
    shown();
    const std::vector<PXMapNode *> nodes = nodesInPreorder(root);
    const auto transformed = [](PXMapNode *n) { return !dynamic_cast<ViewItem *>(n)->transform().isIdentity(); };

    for (bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced frames" : "every step painted");
        PXMapView::setFramesPacedToScreen(paced);
        std::map<PXMapNode *, QRectF> frames;
        std::map<const ShapeLayer *, QPainterPath> paths;
        for (PXMapNode *n : nodes) {
            frames[n] = n->frame();
            if (const ShapeLayer *line = n->lineLayer.get())
                paths[line] = line->path();
        }
        const QRectF view = canvas->visibleRect();
        QVariantAnimation *player = startAnimatedInsert();
        ASSERT_NE(player, nullptr);
        const auto crossesView = [&view](const QRectF &from, const QRectF &to) {
            return from.united(to).adjusted(-40, -40, 40, 40).intersects(view);
        };
        int landed = 0;
        PXMapNode *far = nullptr;
        for (PXMapNode *n : nodes) {
            SCOPED_TRACE(n->text.toStdString());
            if (n->newRect() == frames[n])
                continue;
            if (n->moveAnimation) {
                EXPECT_EQ(n->frame(), frames[n]);
                continue;
            }
            ++landed;
            EXPECT_EQ(n->frame(), n->newRect());
            EXPECT_FALSE(crossesView(frames[n], n->frame()));
            if (!far || n->frame().x() > far->frame().x())
                far = n;
        }
        int landedLines = 0;
        const ShapeLayer *farLine = far ? far->lineLayer.get() : nullptr;
        for (const auto &[line, before] : paths) {
            if (line->pathAnimation() || line->path() == before)
                continue;
            ++landedLines;
            EXPECT_FALSE(crossesView(before.controlPointRect(), line->path().controlPointRect()));
        }
        if (!paced) {
            EXPECT_EQ(landed, 0);
            EXPECT_EQ(landedLines, 0);
            canvas->finishAnimation();
            continue;
        }
        EXPECT_GT(landed, 10);
        EXPECT_GT(landedLines, 10);
        EXPECT_EQ(differingPixels(shown(), freshPaintPixels(window.get())), 0) << "at the start";

        // Over the farthest landed node, half way.
        ASSERT_NE(far, nullptr);
        ASSERT_NE(farLine, nullptr);
        player->setCurrentTime(player->duration() / 3);
        const QRectF at = far->frame();
        canvas->clipView()->scrollToPoint(QPointF(at.center().x() - view.width() / 2, view.y()));
        EXPECT_TRUE(transformed(far)) << "a landed node in view slides";
        EXPECT_NE(canvas->drawnPath(farLine), farLine->path()) << "a landed connector in view slides";
        EXPECT_EQ(differingPixels(shown(), freshPaintPixels(window.get())), 0) << "scrolled over landed nodes";
        player->setCurrentTime(player->duration() * 2 / 3);
        EXPECT_EQ(differingPixels(shown(), freshPaintPixels(window.get())), 0) << "a step after";

        canvas->finishAnimation();
        EXPECT_EQ(differingPixels(shown(), freshPaintPixels(window.get())), 0) << "at the end";
        for (PXMapNode *n : nodes) {
            SCOPED_TRACE(n->text.toStdString());
            EXPECT_FALSE(transformed(n));
            EXPECT_EQ(n->frame(), n->newRect());
            if (const ShapeLayer *line = n->lineLayer.get()) {
                EXPECT_FALSE(line->pathAnimation().has_value());
                EXPECT_EQ(canvas->drawnPath(line), line->path());
            }
        }
        // Back to the left end for the next insert.
        canvas->clipView()->scrollToPoint(view.topLeft());
        shown();
    }
    PXMapView::setFramesPacedToScreen(true);
}

// Paced frames: a step closer to the end than a screen refresh is left for
// the end. The window at the start (before any step), at such a late step
// and at the end shows what a fresh paint shows.
TEST_P(AnimatedPixelsTest, TheStartAndALateStepShowWhatAFreshPaintShows)
{
    ASSERT_TRUE(PXMapView::framesPacedToScreen());
    showWideMap();
    // Room for the new nodes: the canvas does not grow (which repaints the
    // whole view).
    canvas->setNewSize(canvas->ViewItem::size() + QSizeF(2000, 0));
    canvas->clipView()->scrollToPoint(canvas->visibleRect().topLeft() + GetParam());
    shown();
    PXMapView::setAnimationsEnabled(true);
    for (const QString &parent : {QStringLiteral("M-2"), QStringLiteral("M-R")}) {
        SCOPED_TRACE(parent.toStdString());
        const QSizeF canvasSize = canvas->ViewItem::size();
        add(parent, QStringLiteral("n-") + parent);
        auto *player = canvas->findChild<QVariantAnimation *>();
        ASSERT_TRUE(player && canvas->animationRunning());
        canvas->holdPacedPlayerForTesting(true);
        ASSERT_EQ(canvas->ViewItem::size(), canvasSize);
        EXPECT_EQ(differingPixels(shown(), freshPaint()), 0) << "at the start";
        const ShapeLayer *sliding = slidingConnector();
        ASSERT_NE(sliding, nullptr);
        player->setCurrentTime(player->duration() * 3 / 4);
        const QPainterPath late = canvas->drawnPath(sliding);
        EXPECT_NE(late, sliding->path());
        EXPECT_EQ(differingPixels(shown(), freshPaint()), 0) << "at 3/4";
        // 3 ms before the end: the end comes sooner than the screen could
        // show this step.
        player->setCurrentTime(player->duration() - 3);
        EXPECT_EQ(canvas->drawnPath(sliding), late);
        EXPECT_EQ(differingPixels(shown(), freshPaint()), 0) << "3 ms before the end";
        canvas->holdPacedPlayerForTesting(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->animationRunning(); }, 3000));
        EXPECT_EQ(canvas->drawnPath(sliding), sliding->path());
        EXPECT_EQ(differingPixels(shown(), freshPaint()), 0) << "at the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Scrolls, AnimatedPixelsTest,
                         ::testing::Values(QPointF(0, 0), QPointF(37, 0), QPointF(0, -23), QPointF(-150, 90),
                                           QPointF(12.5, 7.25)));

// A sliding node view draws from a picture kept while it moves; a change
// of its look in the middle of the animation shows at the next frame, and
// the end shows it drawn afresh.
TEST_F(CanvasStructureTest, ASlidingNodeShowsAChangeOfItsLookAtTheNextFrame)
{
    const auto shown = [&] {
        QApplication::processEvents();
        return backingStorePixels(window.get());
    };
    // The selection's orange pixels inside the node view's place on screen.
    const auto orangeAt = [&](const QImage &image, PXMapNode *node) {
        auto *item = dynamic_cast<ViewItem *>(node);
        const QRect onView = canvas->clipView()->mapFromScene(item->sceneBoundingRect()).boundingRect();
        const QRect onWindow = onView.translated(canvas->clipView()->viewport()->mapTo(window.get(), QPoint(0, 0)));
        int count = 0;
        for (int y = std::max(0, onWindow.top()); y <= std::min(image.height() - 1, onWindow.bottom()); ++y)
            for (int x = std::max(0, onWindow.left()); x <= std::min(image.width() - 1, onWindow.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 90 && c.green() < 160 && c.blue() < 60;
            }
        return count;
    };
    canvas->setSelectedNodes({});
    canvas->scrollToStartPoint();
    shown();
    QVariantAnimation *player = startAnimatedInsert();
    ASSERT_NE(player, nullptr);
    player->setCurrentTime(player->duration() / 3);
    // A moved node in view that took the step.
    PXMapNode *sliding = nullptr;
    QList<PXMapNode *> walk{root};
    while (!walk.isEmpty() && !sliding) {
        PXMapNode *n = walk.takeLast();
        walk.append(n->subNodes);
        if (n->moveAnimation && !dynamic_cast<ViewItem *>(n)->transform().isIdentity()
            && canvas->visibleRect().contains(n->frame()))
            sliding = n;
    }
    ASSERT_NE(sliding, nullptr);
    EXPECT_EQ(dynamic_cast<ViewItem *>(sliding)->cacheMode(), QGraphicsItem::DeviceCoordinateCache);
    EXPECT_EQ(orangeAt(shown(), sliding), 0);
    player->setCurrentTime(player->duration() / 2);
    EXPECT_EQ(orangeAt(shown(), sliding), 0);

    canvas->setSelectedNodes({sliding});
    EXPECT_GT(orangeAt(shown(), sliding), 0);
    player->setCurrentTime(player->duration() * 2 / 3);
    EXPECT_GT(orangeAt(shown(), sliding), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->animationRunning(); }, 3000));
    const QImage last = shown();
    EXPECT_EQ(dynamic_cast<ViewItem *>(sliding)->cacheMode(), QGraphicsItem::NoCache);
    EXPECT_GT(orangeAt(last, sliding), 0);
    EXPECT_EQ(last, window->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// While an animation plays the canvas's view draws from the connectors it
// noted in reach; a connector given a path across the view, shown, or
// added after that is drawn at the next paint.
TEST_F(CanvasStructureTest, AConnectorThatComesIntoViewDuringAnAnimationIsDrawn)
{
    growPastTheViewAndScrollHome();
    const auto redPixels = [&] {
        const QImage image = canvas->clipView()->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return count;
    };
    const QRectF visible = canvas->visibleRect();
    QVariantAnimation *player = startAnimatedInsert();
    ASSERT_NE(player, nullptr);
    player->setCurrentTime(player->duration() / 3);
    // The step painted: the connectors in reach are noted.
    EXPECT_EQ(redPixels(), 0);
    const QPointF middle = visible.center();
    QPainterPath across(middle - QPointF(100, 40));
    across.lineTo(middle + QPointF(100, 40));
    QPainterPath away(visible.topLeft() - QPointF(0, 300));
    away.lineTo(visible.topRight() - QPointF(0, 300));
    // A connector out of view, then given a path across it.
    auto layer = std::make_shared<ShapeLayer>();
    layer->setStrokeColor(Qt::red);
    layer->setPath(away);
    canvas->connectorLayer().insertSublayer(layer);
    EXPECT_EQ(redPixels(), 0);
    layer->setPath(across);
    EXPECT_GT(redPixels(), 0) << "a connector given a path across the view";

    layer->setHidden(true);
    EXPECT_EQ(redPixels(), 0);
    player->setCurrentTime(player->duration() / 2);
    EXPECT_EQ(redPixels(), 0);
    layer->setHidden(false);
    EXPECT_GT(redPixels(), 0) << "a connector shown again";
    canvas->connectorLayer().removeSublayer(layer.get());
    EXPECT_EQ(redPixels(), 0) << "a connector removed";

    auto added = std::make_shared<ShapeLayer>();
    added->setStrokeColor(Qt::red);
    added->setPath(across);
    canvas->connectorLayer().insertSublayer(added);
    EXPECT_GT(redPixels(), 0) << "a connector added";
    canvas->connectorLayer().removeSublayer(added.get());
    canvas->finishAnimation();
}

// The steps note once which moved node views cross the view; when the view
// moves during an animation, the next step finds them again: the views the
// scroll brought in take the step, and no view out of sight is moved.
TEST_F(CanvasStructureTest, AStepAfterTheViewMovedMovesTheViewsNowInSight)
{
    growPastTheViewAndScrollHome();
    QVariantAnimation *player = startAnimatedInsert();
    ASSERT_NE(player, nullptr);
    QList<PXMapNode *> moved;
    QList<PXMapNode *> walk{root};
    while (!walk.isEmpty()) {
        PXMapNode *n = walk.takeLast();
        walk.append(n->subNodes);
        if (n->moveAnimation)
            moved.append(n);
    }
    ASSERT_FALSE(moved.isEmpty());
    const auto way = [](PXMapNode *n) {
        const QRectF from = n->frame();
        return from.united(from.translated(n->moveAnimation->translation)).adjusted(-40, -40, 40, 40);
    };
    // The step each moved view crossing the view takes; the others keep
    // the transform they had.
    const auto checkStep = [&](const char *when, const QHash<PXMapNode *, QTransform> &before) {
        SCOPED_TRACE(when);
        const double progress = player->currentValue().toDouble();
        const QRectF inView = canvas->visibleRect();
        int sliding = 0;
        for (PXMapNode *n : moved) {
            const QTransform t = dynamic_cast<ViewItem *>(n)->transform();
            if (way(n).intersects(inView)) {
                ++sliding;
                const QPointF d = n->moveAnimation->translation;
                EXPECT_EQ(t, QTransform::fromTranslate(d.x() * progress, -d.y() * progress)) << n->text.toStdString();
            } else {
                EXPECT_EQ(t, before.value(n)) << n->text.toStdString();
            }
        }
        return sliding;
    };
    const auto transforms = [&] {
        QHash<PXMapNode *, QTransform> out;
        for (PXMapNode *n : moved)
            out.insert(n, dynamic_cast<ViewItem *>(n)->transform());
        return out;
    };
    player->setCurrentTime(player->duration() / 4);
    EXPECT_GT(checkStep("before the view moved", {}), 0);
    // Far enough that other moved views come into sight.
    const QRectF first = canvas->visibleRect();
    const QHash<PXMapNode *, QTransform> early = transforms();
    canvas->clipView()->scrollToPoint(first.topLeft() + QPointF(first.width() * 0.8, 0));
    ASSERT_NE(canvas->visibleRect(), first);
    player->setCurrentTime(player->duration() / 2);
    int newcomers = 0;
    for (PXMapNode *n : moved)
        newcomers += way(n).intersects(canvas->visibleRect()) && !way(n).intersects(first);
    EXPECT_GT(newcomers, 0);
    EXPECT_GT(checkStep("after the view moved", early), 0);
    canvas->finishAnimation();
    for (PXMapNode *n : moved)
        EXPECT_TRUE(dynamic_cast<ViewItem *>(n)->transform().isIdentity()) << n->text.toStdString();
}
