// Presses on node views sent through the window: selection at once,
// editing one double-click interval after a double press, Ctrl toggling,
// the switch, read-only maps.

#include "node_fixture.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <memory>

// Sends mouse events to the native window of a shown graphics view and checks what node views do
// with selection, editing and marquee drags. SetUp stores a map with children a and b under the
// root and a leaf under a, loads it into views, lays it out and shows it. Tests write inputs such
// as the marquee and the touched flag into the recording canvas and read the resulting selection
// from it. A point is valid only until the graphics view scrolls again, and results that depend on
// the double-click evaluation need waitInterval() first.
class MouseTest : public NodeTest
{
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        auto a = node("a", QStringLiteral("first"), 1);
        auto b = node("b", QStringLiteral("second"), 1);
        auto leaf = node("leaf", QStringLiteral("leaf"), 2);
        map = storedMap(0, 0, {a, b}, {leaf});
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.show(root);
        root->refreshWithLayoutType(0);
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
        graphics = std::make_unique<QGraphicsView>(&canvas.scene);
        // Points from mapFromScene are relative to the viewport, while presses go to the window.
        // Without a frame the two coordinate systems coincide, so no offset is needed.
        graphics->setFrameShape(QFrame::NoFrame);
        graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        graphics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics->setFixedSize(1000, 800);
        graphics->show();
        // The native window is fetched only after exposure; the tests send every event to this
        // handle.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graphics.get()));
        window = graphics->windowHandle();
        // Lets work posted while the views were loaded and attached run before a test sends its
        // first event.
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The graphics view goes before the node views that the base class deletes. The canvas and
        // its scene are members, so they outlive both.
        graphics.reset();
        NodeTest::TearDown();
    }

    // The window point at the middle of a node's label.
    QPoint labelPoint(PXMapNodeView *v)
    {
        // Scrolls the label to the centre before mapping it. A second call may scroll again and
        // make an earlier point stale, so get the point just before pressing.
        QRectF label = v->functionLabel()->sceneBoundingRect();
        graphics->centerOn(label.center());
        return graphics->mapFromScene(label.center());
    }

    void press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseMove(window, p);
        QTest::mousePress(window, Qt::LeftButton, mods, p);
        QTest::mouseRelease(window, Qt::LeftButton, mods, p);
    }

    // Waits 80 ms longer than the platform's double-click interval, so an interval of 400 ms gives
    // 480 ms. The event loop keeps running during the wait, so timers can fire.
    void waitInterval() { QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 80); }

    PXMapModelPtr map;
    // Owned by the fixture's view list, not by this pointer.
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
    std::unique_ptr<QGraphicsView> graphics;
    // Belongs to the graphics view and dangles once that is reset.
    QWindow *window = nullptr;
};

TEST_F(MouseTest, ADoublePressSelectsAtOnceAndEditsOneIntervalLater)
{
    PXMapNodeView *a = child(root, 0);
    const QPoint p = labelPoint(a);
    press(p);
    EXPECT_EQ(canvas.selection, QList<PXMapNode *>{a}) << "selection happens at once";
    EXPECT_TRUE(canvas.touched);
    press(p);
    EXPECT_FALSE(a->isEditing()) << "editing waits for the evaluation";
    waitInterval();
    EXPECT_TRUE(a->isEditing());
    EXPECT_EQ(canvas.edited, a);
    // A count back at zero means that the double press was consumed and the next press starts a
    // new one.
    EXPECT_EQ(a->pendingClicks(), 0);
}

TEST_F(MouseTest, ReadOnlyMapsSelectButNeverEdit)
{
    // The mode is set on the root while the presses go to its child, so it has to take effect
    // below the node it was set on.
    root->setPreviewMode(true);
    PXMapNodeView *a = child(root, 0);
    const QPoint p = labelPoint(a);
    press(p);
    press(p);
    // Without this wait the check below would pass simply because editing had not had time to
    // start.
    waitInterval();
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(canvas.selection, QList<PXMapNode *>{a});
}

// The selection goes from a, to a and b, back to a, and then to nothing. The last step shows that
// Ctrl may remove the final selected node.
TEST_F(MouseTest, ControlPressTogglesEvenTheOnlySelectedNode)
{
    PXMapNodeView *a = child(root, 0);
    PXMapNodeView *b = child(root, 1);
    press(labelPoint(a));
    canvas.multi = true;
    press(labelPoint(b), Qt::ControlModifier);
    EXPECT_EQ(canvas.selection, (QList<PXMapNode *>{a, b}));
    press(labelPoint(b), Qt::ControlModifier);
    press(labelPoint(a), Qt::ControlModifier);
    EXPECT_TRUE(canvas.selection.isEmpty());
    EXPECT_FALSE(a->isSelectedState());
    // Gives the delayed evaluation of these presses time to finish while the views still exist.
    waitInterval();
}

TEST_F(MouseTest, APressOnTheSwitchCollapsesAndSelects)
{
    PXMapNodeView *a = child(root, 0);
    auto *sw = dynamic_cast<PXNodeSwitchView *>(a->nodeSwitch());
    ASSERT_NE(sw, nullptr);
    // The switch is visible because a has the leaf as a child; a hidden one could not be pressed.
    ASSERT_FALSE(sw->isHidden());
    const QRectF r = sw->sceneBoundingRect();
    graphics->centerOn(r.center());
    press(graphics->mapFromScene(r.center()));
    // The collapse must show in three places: the switch, the node's model and the child view.
    EXPECT_TRUE(sw->hideSubNode());
    EXPECT_TRUE(a->nodeModel->hideSubNode());
    EXPECT_TRUE(child(a, 0)->isHidden());
    EXPECT_EQ(canvas.selection, QList<PXMapNode *>{a});
    waitInterval();
}

namespace {
// A canvas that deletes one node view the first time the selection changes.
class DeletingCanvas : public RecordingCanvas
{
public:
    // The selection is recorded first, then the view is deleted while the caller is still handing
    // out the event. Later calls find the pointer empty and delete nothing.
    void setSelectedNodes(const QList<PXMapNode *> &nodes) override
    {
        RecordingCanvas::setSelectedNodes(nodes);
        doomed.reset();
    }
    std::unique_ptr<PXMapNodeView> doomed;
};
} // namespace

TEST_F(MouseTest, MarqueeDragsReachTheNodesOfTheirOwnWindowEvenWhenOneGoesAway)
{
    // A second window with two bare nodes; the canvas deletes the later one
    // while the drag is being handed to the first.
    DeletingCanvas other;
    std::unique_ptr<PXMapNodeView> first(PXMapNodeView::initWithNodeModel(node("x", QStringLiteral("x"), 1), false));
    other.doomed.reset(PXMapNodeView::initWithNodeModel(node("y", QStringLiteral("y"), 1), false));
    // Clears itself when the view is destroyed, so the test can observe the deletion without
    // owning the view.
    QPointer<PXMapNodeView> doomed(other.doomed.get());
    for (PXMapNodeView *v : {first.get(), other.doomed.get()}) {
        v->setSuperview(&other);
        v->setFrame(QRectF(100, 100, 80, 40));
    }
    other.root = first.get();
    QGraphicsView otherView(&other.scene);
    otherView.setFixedSize(400, 300);
    otherView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&otherView));
    QCoreApplication::processEvents();   // the new nodes' monitors act from the next turn
    ASSERT_TRUE(first->monitorsInstalled());
    ASSERT_TRUE(doomed->monitorsInstalled());

    const QRectF everything(-5000, -5000, 10000, 10000);
    // Both canvases get the same marquee, so only the window that received the drag can explain
    // which selection changes.
    canvas.marquee = everything;
    other.marquee = everything;
    // A move with the left button held counts as a drag. sendEvent delivers it before returning,
    // so results can be checked at once.
    const auto dragIn = [](QWindow *w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    };

    dragIn(otherView.windowHandle());
    EXPECT_TRUE(doomed.isNull());
    EXPECT_EQ(other.selection, QList<PXMapNode *>{first.get()});
    EXPECT_TRUE(first->isSelectedState());
    EXPECT_TRUE(canvas.selection.isEmpty()) << "the drag was in the other window";
    EXPECT_EQ(canvas.selectionChanges, 0);

    // In this window every node joins, in the order the nodes were made.
    dragIn(window);
    QList<PXMapNode *> expected{root, child(root, 0), child(child(root, 0), 0), child(root, 1)};
    // Both lists are sorted by pointer, so the comparison checks which nodes joined and not their
    // order.
    std::sort(expected.begin(), expected.end());
    QList<PXMapNode *> selected = canvas.selection;
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(other.selection, QList<PXMapNode *>{first.get()});

    // An empty marquee takes them out again; a press that began on a node
    // leaves the selection alone.
    canvas.marquee = QRectF();
    canvas.touched = true;
    dragIn(window);
    EXPECT_EQ(canvas.selection.size(), 4);
    canvas.touched = false;
    dragIn(window);
    EXPECT_TRUE(canvas.selection.isEmpty());
    EXPECT_FALSE(root->isSelectedState());

    // With its nodes gone the other window's drags reach nothing.
    other.setSelectedNodes({});
    // Read after the selection was cleared, so that clearing is not mistaken for a change made by
    // the drag.
    const int changes = other.selectionChanges;
    first.reset();
    dragIn(otherView.windowHandle());
    EXPECT_EQ(other.selectionChanges, changes);
}

TEST_F(MouseTest, ANodeViewMovedToAnotherWindowTakesThatWindowsDragsFromThenOn)
{
    RecordingCanvas other;
    QGraphicsView otherView(&other.scene);
    otherView.setFixedSize(400, 300);
    otherView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&otherView));
    std::unique_ptr<PXMapNodeView> stray(PXMapNodeView::initWithNodeModel(node("s", QStringLiteral("s"), 1), false));
    stray->setSuperview(&canvas);
    stray->setFrame(QRectF(100, 100, 80, 40));
    QCoreApplication::processEvents(); // monitors act from the next turn
    const auto dragIn = [](QWindow *w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
    };
    const QRectF everything(-5000, -5000, 10000, 10000);
    canvas.marquee = everything;
    other.marquee = everything;
    dragIn(window);
    EXPECT_TRUE(canvas.selection.contains(stray.get()));
    // The four nodes of the stored map plus the stray one.
    EXPECT_EQ(canvas.selection.size(), 5);

    canvas.setSelectedNodes({});
    // Clears the view's own flag as well as the list, so it arrives in the other window
    // unselected.
    stray->isSelected(false);
    stray->setSuperview(&other);
    dragIn(window);
    EXPECT_FALSE(canvas.selection.contains(stray.get()));
    EXPECT_EQ(canvas.selection.size(), 4);
    EXPECT_TRUE(other.selection.isEmpty());

    // A node being dragged in the first window holds back only that
    // window's nodes.
    canvas.setSelectedNodes({});
    canvas.touched = true;
    dragIn(otherView.windowHandle());
    EXPECT_EQ(other.selection, QList<PXMapNode *>{stray.get()});
    dragIn(window);
    EXPECT_TRUE(canvas.selection.isEmpty());

    // Out of the marquee it leaves the selection; a node outside the
    // marquee and unselected is left alone.
    other.marquee = QRectF(0, 0, 10, 10);
    const int changes = other.selectionChanges;
    dragIn(otherView.windowHandle());
    EXPECT_TRUE(other.selection.isEmpty());
    EXPECT_FALSE(stray->isSelectedState());
    dragIn(otherView.windowHandle());
    // Two drags add one change: the first removes the node, the second finds it already
    // unselected.
    EXPECT_EQ(other.selectionChanges, changes + 1);
    stray.reset();
}
