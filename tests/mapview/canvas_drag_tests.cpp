// Node drag and drop, the marquee, auto-scroll steps and the relayout batch.

#include "CanvasFixture.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "mapview/NodeViewOps.h"
#include "mapview/node/PXMapNodeView.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/UndoManager.h"

namespace {

// Keeps event names in order and with repeats, so a test can count how often one was reported.
class RecordingAnalytics : public PXAnalytics
{
public:
    void recordEvent(const QString &name) override { events.append(name); }
    QStringList events;
};

// Joins category and action with a slash, so one string identifies an event; the other arguments
// are dropped.
class RecordingTracker : public PXTrackerSink
{
public:
    void logEvent(const QString &category, const QString &action, const QString &, qint64,
                  const QVariantMap &) override
    {
        events.append(category + u'/' + action);
    }
    QStringList events;
};

} // namespace

// Drives drags by handing built events straight to the canvas's mouse handlers. A gesture is
// startDrag, canvasMouseDragged, setPreDragEndNode and canvasMouseUp, in that order. The drop
// target is set by hand, so a test can pair a target with a pointer position that would not lead
// to it.
class CanvasDragTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        analytics = std::make_shared<RecordingAnalytics>();
        tracker = std::make_shared<RecordingTracker>();
        // Both recorders are installed for the whole process, so TearDown has to take them out
        // again.
        PXAnalytics::setCurrent(analytics);
        PXTrackerSink::setCurrent(tracker);
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 3);
        canvas->loadDataWithMapModel(map, 1);
    }
    void TearDown() override
    {
        // Cleared before the base fixture goes down, so that nothing done during its tear-down is
        // recorded.
        PXAnalytics::setCurrent(nullptr);
        PXTrackerSink::setCurrent(nullptr);
        CanvasTest::TearDown();
    }

    // An event at a canvas point (y up), with its window location.
    ViewEvent at(const QPointF &canvasPoint, ViewEvent::Type type) const
    {
        ViewEvent event;
        event.type = type;
        // Canvas y runs up and scene y down, so y is flipped against the canvas height: in a
        // canvas 600 high, y 100 becomes scene y 500.
        event.scenePos = QPointF(canvasPoint.x(), canvas->ViewItem::size().height() - canvasPoint.y());
        // The window location is derived from the scene position through the view, so the two
        // agree however far the canvas is scrolled.
        const QPoint inViewport = canvas->clipView()->mapFromScene(event.scenePos);
        event.locationInWindow = YDownPoint(QPointF(canvas->clipView()->viewport()->mapTo(window.get(), inViewport)));
        event.button = Qt::LeftButton;
        event.window = window->windowHandle();
        return event;
    }

    // Starts a drag of the node the way a node view does.
    void startDrag(PXMapNode *node, const QPointF &from)
    {
        // Set before the mouse down, so that the canvas takes the press as one on a node. A press
        // on empty canvas leaves the flag off and starts a marquee.
        canvas->setNodeTouched(true);
        canvas->canvasMouseDown(at(from, ViewEvent::MouseDown));
        canvas->setDragNode(node);
        // The starting place has to be noted before the first drag event moves the frame.
        node->layoutState.sourcePosition = node->frame().topLeft();
        // Drops a target left by an earlier gesture, as some tests run several drags in a loop.
        canvas->setPreDragEndNode(nullptr);
    }

    // Reads the child ids from the store and not from the nodes in memory, so a check shows what
    // was really written, order included.
    QString children(const QString &id) { return stored(id, QStringLiteral("subNodeIdentifiers")); }

    PXMapModelPtr map;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingTracker> tracker;
};

TEST(CanvasAutoScroll, StepsGrowWithTheDistanceBeyondTheEdge)
{
    // Distances count from the nearer edge of this 400 by 300 area: x 445 is 45 beyond and steps
    // 2, 640 is 240 beyond and steps 8, 1000 is 600 beyond and steps 10. Beyond the opposite edge
    // the sign turns, and the last case is outside on both axes and steps on both.
    const QSizeF size(400, 300);
    struct Case
    {
        QPointF point;
        QPoint step;
    } cases[] = {
        {{200, 150}, {0, 0}},   {{445, 150}, {2, 0}},  {{640, 150}, {8, 0}},   {{1000, 150}, {10, 0}},
        {{-45, 150}, {-2, 0}},  {{-240, 150}, {-8, 0}}, {{200, -600}, {0, -10}}, {{200, 345}, {0, 2}},
        {{429.9, 329.9}, {2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point.x());
        EXPECT_EQ(PXMapView::autoScrollStep(c.point, size), c.step);
    }
}

TEST_F(CanvasDragTest, RefusedDropsChangeNothing)
{
    PXMapNode *a = viewOf(QStringLiteral("M-1"));
    PXMapNode *a1 = viewOf(QStringLiteral("M-1.1"));
    PXMapNode *b = viewOf(QStringLiteral("M-2"));
    b->type = PXMapNode::Annotation;
    struct Case
    {
        const char *name;
        PXMapNode *target;
    } cases[] = {{"annotation", b}, {"own child", a1}, {"current parent", canvas->node()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round because the check below compares the whole list and expects
        // exactly one event per drop.
        tracker->events.clear();
        const QRectF home = a->frame();
        startDrag(a, home.center());
        canvas->canvasMouseDragged(at(home.center() + QPointF(30, -20), ViewEvent::MouseDragged));
        // Shows that the node really left its place; otherwise finding it there after the drop
        // would prove nothing.
        EXPECT_NE(a->frame(), home);
        // Set after the drag and before the mouse up, which is the step that accepts or refuses
        // the target.
        canvas->setPreDragEndNode(c.target);
        canvas->canvasMouseUp(at(home.center(), ViewEvent::MouseUp));
        EXPECT_EQ(a->supNode(), canvas->node());
        EXPECT_EQ(children(QStringLiteral("M-R")), ids({"M-1", "M-2", "M-3"}));
        EXPECT_FALSE(canvas->canUndo());
        // Back at its laid-out place.
        EXPECT_EQ(a->frame(), a->newRect());
        // The frame must match the layout exactly, but may differ by up to a point from where it
        // was before the drag.
        EXPECT_NEAR(a->frame().x(), home.x(), 1.0);
        EXPECT_NEAR(a->frame().y(), home.y(), 1.0);
        // The tracker gets this event for a refused drop as well, so it counts attempts. A move
        // that succeeds is reported through the analytics.
        EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/移动到新的父节点下")});
        EXPECT_TRUE(ops->calls.contains(QStringLiteral("finishDrag:a")));
    }
}

TEST_F(CanvasDragTest, DroppingOnACollapsedNodeExpandsAndReparentsWithOneUndo)
{
    PXMapNode *a1 = viewOf(QStringLiteral("M-1.1"));
    PXMapNode *c = viewOf(QStringLiteral("M-3"));
    c->nodeModel->setShouldUpdateData(true);
    // Collapsed through the model, so the drop has to open the node as well as add to it.
    c->nodeModel->setHideSubNode(true);
    startDrag(a1, a1->frame().center());
    canvas->canvasMouseDragged(at(c->frame().center(), ViewEvent::MouseDragged));
    canvas->setPreDragEndNode(c);
    canvas->canvasMouseUp(at(c->frame().center(), ViewEvent::MouseUp));
    EXPECT_EQ(a1->supNode(), c);
    // The dropped node joins at the end, after the children the collapsed node already had.
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.1", "M-3.2", "M-3.3", "M-1.1"}));
    EXPECT_EQ(stored(QStringLiteral("M-3"), QStringLiteral("hideSubNode")), QStringLiteral("0"));
    EXPECT_TRUE(analytics->events.contains(QStringLiteral("拖动节点-成为子节点成功")));
    canvas->undo();
    EXPECT_EQ(a1->supNode(), viewOf(QStringLiteral("M-1")));
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2", "M-1.3"}));
    // Undo takes the node back to its old parent but leaves the target open: expanding it is not
    // part of the undo step.
    EXPECT_EQ(stored(QStringLiteral("M-3"), QStringLiteral("hideSubNode")), QStringLiteral("0"));
}

TEST_F(CanvasDragTest, ALiveReorderThatIsNotKeptLeavesNothingBehind)
{
    PXMapNode *a = viewOf(QStringLiteral("M-1"));
    PXMapNode *a1 = viewOf(QStringLiteral("M-1.1"));
    PXMapNode *a3 = viewOf(QStringLiteral("M-1.3"));
    PXMapNode *c = viewOf(QStringLiteral("M-3"));
    // Both rounds make the same live move and differ only in why it is not kept, so the second
    // also shows that the first left a clean state.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "refused parent" : "outside the sibling band");
        startDrag(a3, a3->frame().center());
        // Left of the first sibling, in the siblings' row: a live move to the front.
        const QPointF front(a1->frame().left() - 4, a1->frame().center().y());
        canvas->canvasMouseDragged(at(front, ViewEvent::MouseDragged));
        // The order changes while the button is still down. Without this the checks after the
        // release would hold trivially.
        ASSERT_TRUE(canvas->isChanged());
        ASSERT_EQ(a->subNodes.first(), a3);
        // The events are not cleared between rounds, so the count has to rise by exactly one each
        // time, although the move is then taken back.
        EXPECT_EQ(analytics->events.count(QStringLiteral("拖动节点-调整位置成功")), round + 1);
        if (round == 0) {
            c->type = PXMapNode::Annotation;
            canvas->setPreDragEndNode(c);
        } else {
            canvas->setPreDragEndNode(nullptr);
            // With no target and inserting switched off, the release must discard the reorder.
            canvas->setNodeInsertEnable(false);
        }
        canvas->canvasMouseUp(at(front, ViewEvent::MouseUp));
        QStringList order;
        for (PXMapNode *n : a->subNodes)
            order.append(n->text);
        // The order lives in three places that have to agree again: the parent's node list, the
        // ids in its model and the stored ids.
        EXPECT_EQ(order, (QStringList{"a.1", "a.2", "a.3"}));
        EXPECT_EQ(a->nodeModel->subNodeIdentifiers().value_or(QStringList()), (QStringList{"M-1.1", "M-1.2", "M-1.3"}));
        EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2", "M-1.3"}));
        EXPECT_FALSE(canvas->canUndo());
        EXPECT_FALSE(canvas->isChanged());
    }
}

TEST_F(CanvasDragTest, NodeIndexSelectAllAndTheRelayoutBatch)
{
    PXMapNode *root = canvas->node();
    PXMapNode *b = viewOf(QStringLiteral("M-2"));
    // An index is the level followed by the places in the parent's left and right lists. The root
    // has no parent, hence -1 twice.
    EXPECT_EQ(PXMapView::nodeIndexForNode(root), PXNodeIndex(0, -1, -1));
    // indexOf gives -1 for the side on which the node does not lie, which is just what the index
    // holds there.
    EXPECT_EQ(PXMapView::nodeIndexForNode(b), PXNodeIndex(1, root->leftNodes.indexOf(b), root->rightNodes.indexOf(b)));
    PXMapNode *b3 = viewOf(QStringLiteral("M-2.3"));
    EXPECT_EQ(PXMapView::nodeIndexForNode(b3), PXNodeIndex(2, b->leftNodes.indexOf(b3), b->rightNodes.indexOf(b3)));

    b->nodeModel->setShouldUpdateData(true);
    // Collapsed so that the list below shows select all reaching hidden children too: b.1 to b.3
    // are in it.
    b->nodeModel->setHideSubNode(true);
    canvas->selectAllNodes();
    QStringList texts;
    for (PXMapNode *n : canvas->selectedNodes())
        texts.append(n->text);
    // Each parent comes directly before its own children, branch by branch.
    EXPECT_EQ(texts, (QStringList{"Map M", "a", "a.1", "a.2", "a.3", "b", "b.1", "b.2", "b.3", "c", "c.1", "c.2", "c.3"}));

    // A false first argument opens the batch and holds the layout back until the call with true
    // closes it.
    canvas->refresh(false, true);
    EXPECT_TRUE(canvas->disableFreshLayout());
    canvas->refresh(true, true);
    EXPECT_FALSE(canvas->disableFreshLayout());
    canvas->undo();
    EXPECT_FALSE(canvas->disableFreshLayout());
}

// ---- the same gestures as mouse input through the window, with the node views --------

class CanvasWindowDragTest : public CanvasDragTest
{
protected:
    void SetUp() override
    {
        // Skips the direct base's set-up on purpose, because that one loads the map at once. Here
        // the node views must be registered and the operations replaced before the load creates
        // any view. The inherited TearDown still clears both recorders.
        CanvasTest::SetUp();
        registerNodeViews();
        // Takes the place of the recording operations, so the tests below check nodes, stored
        // values and events instead of noted calls.
        canvas->setNodeOps(std::make_shared<NodeViewOps>());
        analytics = std::make_shared<RecordingAnalytics>();
        tracker = std::make_shared<RecordingTracker>();
        PXAnalytics::setCurrent(analytics);
        PXTrackerSink::setCurrent(tracker);
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 3);
        canvas->loadDataWithMapModel(map, 1);
    }

    // Null for an unknown id as well as for a view of another class.
    PXMapNodeView *nodeView(const QString &id) const
    {
        return dynamic_cast<PXMapNodeView *>(canvas->getMapNodeById(id));
    }
    // The canvas point is turned into a window location at the moment of the call, so a point read
    // before a scroll must still be meant as a canvas point.
    void press(const QPointF &p) { QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, windowLocation(p)); }
    void release(const QPointF &p)
    {
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, windowLocation(p));
    }
    // Moves with the button held, in a few steps from `from` to `to`.
    void dragTo(const QPointF &from, const QPointF &to, int steps = 4)
    {
        // Starts at 1 because the press has already been at the start point. From 0 to 100 in 4
        // steps the moves go to 25, 50, 75 and 100, so the last one lands on the target itself.
        for (int i = 1; i <= steps; ++i)
            moveTo(from + (to - from) * (double(i) / steps));
    }
    QStringList order(const PXMapNode *parent) const
    {
        QStringList texts;
        for (PXMapNode *n : parent->subNodes)
            texts.append(n->text);
        return texts;
    }
};

TEST_F(CanvasWindowDragTest, DroppingOnAnotherNodeReparentsWithSignMirrorAndOneUndo)
{
    PXMapNodeView *a1 = nodeView(QStringLiteral("M-1.1"));
    PXMapNodeView *c = nodeView(QStringLiteral("M-3"));
    ASSERT_TRUE(a1 && c);
    PXCoverView *cover = canvas->coverView();
    const QPointF from = a1->frame().center();
    const QPointF onC = c->frame().center();
    press(from);
    EXPECT_TRUE(canvas->nodeTouched());
    dragTo(from, onC, 6);
    // The map may have moved under the pointer since the press.
    moveTo(c->frame().center());
    EXPECT_EQ(canvas->dragNode(), a1);
    EXPECT_TRUE(canvas->inDragging());
    // The prospective parent shows the drop sign centred on it, on its top edge.
    ASSERT_EQ(canvas->preDragEndNode(), c);
    ASSERT_FALSE(cover->shareSubSignHidden());
    const QRectF sign = cover->shareSubSignFrame();
    EXPECT_NEAR(sign.center().x(), c->newRect().center().x(), 1);
    // Canvas y runs up, so the node's top edge is its largest y, which QRectF calls bottom().
    EXPECT_NEAR(sign.y(), c->frame().bottom(), 1);
    // The mirror follows the node; the node's own label fades.
    EXPECT_TRUE(cover->mirrorShown());
    // The label is almost invisible while the mirror stands in for it, and has to be fully opaque
    // again after the release.
    EXPECT_DOUBLE_EQ(a1->functionLabel()->alphaValue(), 0.05);
    release(c->frame().center());

    EXPECT_EQ(a1->supNode(), c);
    EXPECT_EQ(children(QStringLiteral("M-3")), ids({"M-3.1", "M-3.2", "M-3.3", "M-1.1"}));
    // From here on, everything the drag switched on must be off again: sign, mirror, faded label
    // and drag node.
    EXPECT_TRUE(cover->shareSubSignHidden());
    EXPECT_FALSE(cover->mirrorShown());
    EXPECT_DOUBLE_EQ(a1->functionLabel()->alphaValue(), 1.0);
    EXPECT_FALSE(canvas->inDragging());
    EXPECT_EQ(canvas->dragNode(), nullptr);
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("项目详情页/移动到新的父节点下")));
    EXPECT_TRUE(analytics->events.contains(QStringLiteral("拖动节点-成为子节点成功")));
    canvas->undo();
    EXPECT_EQ(a1->supNode(), nodeView(QStringLiteral("M-1")));
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2", "M-1.3"}));
}

TEST_F(CanvasWindowDragTest, ALiveReorderThenADropOnTheCurrentParentPutsTheNodeBack)
{
    PXMapNodeView *a = nodeView(QStringLiteral("M-1"));
    PXMapNodeView *a1 = nodeView(QStringLiteral("M-1.1"));
    PXMapNodeView *a3 = nodeView(QStringLiteral("M-1.3"));
    const QPointF from = a3->frame().center();
    const QPointF front(a1->frame().left() - 4, a1->frame().center().y());
    press(from);
    dragTo(from, front, 6);
    ASSERT_TRUE(canvas->isChanged());
    EXPECT_EQ(order(a), (QStringList{"a.3", "a.1", "a.2"}));
    EXPECT_TRUE(analytics->events.contains(QStringLiteral("拖动节点-调整位置成功")));
    // On to the parent itself: a refused drop.
    const QPointF onA = a->frame().center();
    // Goes on in the same gesture with the reorder still live, so the refused drop has to undo the
    // new order as well as the movement.
    dragTo(front, onA, 6);
    // The target is found by the gesture itself here; without it the release would test another
    // kind of drop.
    ASSERT_EQ(canvas->preDragEndNode(), a);
    release(onA);
    EXPECT_EQ(order(a), (QStringList{"a.1", "a.2", "a.3"}));
    EXPECT_EQ(a->nodeModel->subNodeIdentifiers().value_or(QStringList()), (QStringList{"M-1.1", "M-1.2", "M-1.3"}));
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2", "M-1.3"}));
    EXPECT_FALSE(canvas->canUndo());
    // One gesture gives one move event, even though it reordered first and was then refused.
    EXPECT_EQ(tracker->events.filter(QStringLiteral("移动到新的父节点下")).size(), 1);
    EXPECT_EQ(a3->frame(), a3->newRect());
}

TEST_F(CanvasWindowDragTest, AMarqueeSelectsTheNodesItTouches)
{
    PXMapNodeView *b = nodeView(QStringLiteral("M-2"));
    PXMapNodeView *b1 = nodeView(QStringLiteral("M-2.1"));
    // Starts from a selection that is not empty, so that the first drag event can be seen to clear
    // it.
    canvas->setSelectedNodes({canvas->node()});
    const QRectF visible = canvas->visibleRect();
    const QPointF start(visible.x() + 5, visible.y() + 5);
    press(start);
    // Confirms that the start point hit empty canvas; on a node the press would begin a node drag.
    EXPECT_FALSE(canvas->nodeTouched());
    ASSERT_NE(canvas->selectionOverlay(), nullptr);
    // The first drag event: the node monitors see an empty rectangle.
    moveTo(start + QPointF(1, 1));
    EXPECT_TRUE(canvas->selectedNodes().isEmpty());
    // Only part of b's frame is covered.
    const QPointF corner(b->frame().center().x(), b->frame().center().y());
    dragTo(start + QPointF(1, 1), corner, 4);
    // One more point of movement gives the node views another event after the rectangle has
    // reached the corner.
    moveTo(corner + QPointF(0, 1));
    // Whole points outward, shown by the marquee view.
    const QRectF rect = canvas->selectedRect();
    // The origin is a whole number and so is the width, although the pointer positions need not
    // be.
    EXPECT_EQ(rect.x(), std::floor(rect.x()));
    EXPECT_EQ(rect.width(), std::round(rect.width()));
    EXPECT_EQ(canvas->selectionOverlay()->frame(), rect);
    EXPECT_TRUE(canvas->selectedNodes().contains(b));
    // Whether this child lies under the marquee depends on the layout, so its selection is
    // compared with the geometry instead of a fixed answer.
    EXPECT_EQ(canvas->selectedNodes().contains(b1), rect.intersects(b1->frame()));
    release(corner);
    // The overlay and its rectangle end with the gesture, while the selection it made stays.
    EXPECT_EQ(canvas->selectionOverlay(), nullptr);
    EXPECT_TRUE(canvas->selectedRect().isNull());
    EXPECT_TRUE(canvas->selectedNodes().contains(b));
}

TEST_F(CanvasWindowDragTest, TheRootNeverMovesButTheCanvasStillScrolls)
{
    // The scroll view leaves room in the window on its right.
    window->layout()->setContentsMargins(0, 0, 120, 0);
    QApplication::processEvents();
    // The changed margins have resized the view, so it is brought back to its starting place
    // before anything is measured.
    canvas->scrollToStartPoint();
    PXMapNode *root = canvas->node();
    const QRectF home = root->frame();
    const int h = hValue();
    // There must be room left to scroll; with the bar at its maximum the step below could not
    // show.
    ASSERT_LT(h + 10, canvas->clipView()->horizontalScrollBar()->maximum());
    press(home.center());
    // A short move inside the view gets the drag going before the pointer leaves it.
    dragTo(home.center(), home.center() + QPointF(20, 0), 2);
    // 45 past the right edge of the scroll view: 2 points a step.
    const QPoint inViewport(canvas->clipView()->viewport()->width() + 45, 40);
    QTest::mouseMove(window->windowHandle(), canvas->clipView()->viewport()->mapTo(window.get(), inViewport));
    // One move event outside gives one step: 45 beyond the edge is worth 2, as in the step table
    // above.
    EXPECT_EQ(hValue(), h + 2);
    // Frames are in canvas coordinates, so scrolling alone does not change them.
    EXPECT_EQ(root->frame(), home);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {},
                        canvas->clipView()->viewport()->mapTo(window.get(), inViewport));
    EXPECT_FALSE(canvas->inDragging());
    EXPECT_EQ(root->frame(), home);
}

TEST_F(CanvasWindowDragTest, AKeptReorderIsStoredWithOneUndo)
{
    PXMapNodeView *a = nodeView(QStringLiteral("M-1"));
    PXMapNodeView *a1 = nodeView(QStringLiteral("M-1.1"));
    PXMapNodeView *a3 = nodeView(QStringLiteral("M-1.3"));
    const QPointF from = a3->frame().center();
    const QPointF front(a1->frame().left() - 4, a1->frame().center().y());
    press(from);
    dragTo(from, front, 6);
    ASSERT_TRUE(canvas->isChanged());
    // Released in the siblings' row and not on another node, so the live order is kept and
    // written.
    release(front);
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.3", "M-1.1", "M-1.2"}));
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("项目详情页/改变节点顺序")));
    EXPECT_FALSE(canvas->isChanged());
    canvas->undo();
    EXPECT_EQ(children(QStringLiteral("M-1")), ids({"M-1.1", "M-1.2", "M-1.3"}));
    // The node list has to follow the undo too, not only the stored ids.
    EXPECT_EQ(a->subNodes.last(), a3);
}

TEST_F(CanvasWindowDragTest, NodeViewsOnTheCanvasKeepTheSceneOutOfTheirPartsWhileAway)
{
    // Repaints and pointer hit tests visit a node's parts only where the
    // node itself is: each node view holds its parts within its shape.
    std::vector<PXMapNode *> nodes{canvas->node()};
    int seen = 0;
    // Walks the tree with a list of nodes still to visit. The order of visits does not matter, as
    // each node is checked on its own.
    while (!nodes.empty()) {
        PXMapNode *n = nodes.back();
        nodes.pop_back();
        // A cross cast: the map node and the graphics item are separate bases of one view, and
        // null means that the node is not a scene item.
        auto *item = dynamic_cast<QGraphicsItem *>(n);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->flags() & QGraphicsItem::ItemContainsChildrenInShape) << n->text.toStdString();
        ++seen;
        for (PXMapNode *child : n->subNodes)
            nodes.push_back(child);
    }
    // Proves that the walk went below the root. The map has 13 nodes: the root, 3 main nodes and 9
    // children.
    EXPECT_GT(seen, 3);
}
