// Drags and hover feedback: the root never drags, a dragged node's children
// vanish at the first drag event, the drop-parent sign, and the hover
// buttons' points in each layout.

#include "node_fixture.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "common/widgets/TrackingArea.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <cmath>

// Sends pointer events to loaded node views and checks what they do to a recording canvas: who is
// hovered or dragged, where a drop would land and what the hover overlay shows. build() stores a
// map, loads its views and lays them out, and has to run before root or child(root, i) is used.
// Some tests then hand a ready-made ViewEvent straight to a node, others show the scene in a
// window and send real mouse input. The canvas keeps its state from one step to the next, so tests
// clear hovered, dragged or overlay.hover before a step whose effect they want to see alone.
class HoverTest : public NodeTest
{
protected:
    // The tests pick nodes by index: 0 is "a", which holds "leaf", 1 is "b", 2 is "c" and 3 is the
    // annotation "note". Reordering the list here changes what the tests aim at.
    void build(int layoutType)
    {
        auto a = node("a", QStringLiteral("first"), 1);
        auto b = node("b", QStringLiteral("second"), 1);
        auto c = node("c", QStringLiteral("third"), 1);
        auto note = node("note", QStringLiteral("note"), 3);
        auto leaf = node("leaf", QStringLiteral("leaf"), 2);
        map = storedMap(quint64(layoutType), 0, {a, b, c, note}, {leaf});
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.type = layoutType;
        canvas.show(root);
        root->refreshWithLayoutType(layoutType);
        if (layoutType != 0) {
            // Two on each side of the root.
            root->setRightNodes({child(root, 0), child(root, 1)});
            root->setLeftNodes({child(root, 2), child(root, 3)});
        }
        // Index 0 has a child and index 2 has none, so HoverButtonPoints meets one node with a
        // switch and one without.
        for (PXMapNode *n : {static_cast<PXMapNode *>(root), root->subNodes[0], root->subNodes[2]})
            dynamic_cast<PXMapNodeView *>(n)->configSwitchNode();
        // The deferred subviews first, then the layout.
        QCoreApplication::processEvents();
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    }

    // The two areas have different jobs: entering the whole node brings the hover buttons,
    // entering the content area brings the drop-parent sign. The type is preset to an entry; a
    // test that needs an exit overwrites it.
    ViewEvent trackingEvent(PXMapNodeView *v, bool content)
    {
        ViewEvent e;
        e.type = ViewEvent::MouseEntered;
        e.trackingArea = content ? v->contentViewArea() : v->trackingArea();
        return e;
    }

    // The canvas's scene in a window of 1000 x 800 on screen, drawn from
    // its top left; false when the window was never shown.
    bool showScene(QGraphicsView &graphics)
    {
        graphics.setScene(&canvas.scene);
        graphics.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        graphics.resize(1000, 800);
        graphics.show();
        // The result is returned instead of asserted here, because a failed ASSERT in a helper
        // ends just the helper; the callers' ASSERT_TRUE ends the test itself.
        return QTest::qWaitForWindowExposed(&graphics);
    }

    PXMapModelPtr map;
    // Null until build() has loaded the views.
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
};

// The parameter is the layout type handed to build(), so one body checks the points for each
// layout.
class HoverPointsTest : public HoverTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(HoverPointsTest, HoverButtonPoints)
{
    const int layout = GetParam();
    build(layout);
    for (PXMapNodeView *v : {child(root, 0), child(root, 2)}) {
        // The first node leaves the flag set; without this reset the second round could not show
        // that the overlay changes on a later turn.
        canvas.overlay.hover = false;
        v->mouseEntered(trackingEvent(v, false));
        EXPECT_TRUE(v->hasShowShareBtn);
        EXPECT_EQ(canvas.hovered, v);
        EXPECT_FALSE(canvas.overlay.hover) << "applied on the next turn";
        QCoreApplication::processEvents();
        EXPECT_TRUE(canvas.overlay.hover);
        const QRectF R = v->newRect();
        const double O = v->layoutUtil->outBorder;
        auto *sw = dynamic_cast<PXNodeSwitchView *>(v->nodeSwitch());
        ASSERT_EQ(sw != nullptr, v == child(root, 0)) << "a switch where there are children";
        // Without a switch the size is zero, so the formulas below hold for both nodes unchanged.
        const QSizeF S = sw ? sw->size() : QSizeF(0, 0);
        const double B = 15;
        QPointF add, more;
        if (layout == 0) {
            // With R at (100, 50) sized 120 x 40, O = 4 and a switch 10 high, add is (100 + 120 -
            // 15 - 4, 50 + 10 - 15) = (201, 45) and more is (104, 45). Without a switch both y
            // values are 35.
            add = QPointF(R.x() + R.width() - B - O, R.y() + S.height() - B);
            more = QPointF(R.x() + O, R.y() + S.height() - B);
        } else {
            // The side is read from the laid-out positions: a node counts as right when its left
            // edge lies beyond the root's left edge.
            const bool right = R.x() > root->newRect().x();
            if (layout == 2) {
                EXPECT_EQ(right, v == child(root, 0)) << "one node on each side";
            }
            // The switch takes its width from the outer end of the node. With R at x 100, 120
            // wide, and a switch 12 wide, a right node has add at 100 + 120 - 12 - 15 = 193 and
            // more at 100; a left node has add at 205 and more at 112.
            const double r = right ? S.width() : 0, l = right ? 0 : S.width();
            add = QPointF(R.x() + R.width() - r - B, R.y() - B + O);
            more = QPointF(R.x() + l, R.y() - B + O);
        }
        // The overlay gets whole coordinates cut towards zero, so 201.7 is expected as 201 and not
        // 202.
        EXPECT_EQ(canvas.overlay.addOrigin, QPointF(std::trunc(add.x()), std::trunc(add.y())))
            << R.x() << "," << R.y() << " " << R.width() << "x" << R.height() << " O " << O << " S " << S.width() << "x"
            << S.height() << " got " << canvas.overlay.addOrigin.x() << "," << canvas.overlay.addOrigin.y();
        EXPECT_EQ(canvas.overlay.moreOrigin, QPointF(std::trunc(more.x()), std::trunc(more.y())));
        const QRectF C = v->contentView()->frame();
        // The content frame is relative to the node, hence the shift by R. It then grows by O on
        // every side: a content 80 wide with O = 4 gives a rect 88 wide that starts 4 further
        // left.
        EXPECT_EQ(canvas.overlay.hoverContentRect,
                  QRectF(R.x() + C.x() - O, R.y() + C.y() - O, C.width() + 2 * O, C.height() + 2 * O));
    }
}

// Layout 0 keeps the children as loaded; 1 and 2 take the branch of build() that splits them
// between the two sides.
INSTANTIATE_TEST_SUITE_P(Layouts, HoverPointsTest, ::testing::Values(0, 1, 2));

TEST_F(HoverTest, NoHoverButtonsWhileEditingOrOnAnnotations)
{
    build(0);
    PXMapNodeView *a = child(root, 0);
    a->becomeEditing();
    // Cleared after editing has begun, so a hovered node found at the end can come from the two
    // entries below and nothing earlier.
    canvas.hovered = nullptr;
    a->mouseEntered(trackingEvent(a, false));
    child(root, 3)->mouseEntered(trackingEvent(child(root, 3), false));
    // The overlay is updated on a later turn, so pending work has to run before the absence of a
    // hover means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.hovered, nullptr);
}

TEST_F(HoverTest, DropParentSignSkipsDescendantsAndAnnotations)
{
    build(0);
    PXMapNodeView *a = child(root, 0);
    PXMapNodeView *b = child(root, 1);
    // Setting the dragged node by hand stands in for a drag under way; no mouse input is needed to
    // test the drop sign.
    canvas.dragged = a;
    // Three entries that must not offer a drop: a child of the dragged node, which would end up
    // inside itself, an annotation, and a valid node entered through the wrong area.
    child(a, 0)->mouseEntered(trackingEvent(child(a, 0), true));
    child(root, 3)->mouseEntered(trackingEvent(child(root, 3), true));
    b->mouseEntered(trackingEvent(b, false));   // only the content area counts
    EXPECT_EQ(canvas.preDragEnd, nullptr);
    EXPECT_TRUE(canvas.overlay.subSignHidden);

    b->mouseEntered(trackingEvent(b, true));
    EXPECT_EQ(canvas.preDragEnd, b);
    EXPECT_FALSE(canvas.overlay.subSignHidden);
    const QRectF sign = canvas.overlay.subSignFrame;
    EXPECT_DOUBLE_EQ(sign.x() + sign.width() / 2, b->newRect().center().x()) << "centred on the node";
    // y + height is the node's top edge, so y counts upwards here: a frame at y 100 with height 40
    // puts the sign's y at 140.
    EXPECT_DOUBLE_EQ(sign.y(), b->frame().y() + b->frame().height()) << "lower edge on the node's top edge";
    ViewEvent out = trackingEvent(b, true);
    // Leaving has to undo both effects of entering: the drop target goes back to null and the sign
    // is hidden.
    out.type = ViewEvent::MouseExited;
    b->mouseExited(out);
    EXPECT_EQ(canvas.preDragEnd, nullptr);
    EXPECT_TRUE(canvas.overlay.subSignHidden);
}

TEST_F(HoverTest, DragsThroughTheWindow)
{
    build(0);
    QGraphicsView graphics;
    ASSERT_TRUE(showScene(graphics));
    QWindow *window = graphics.windowHandle();
    // centerOn() scrolls the view, so a returned point holds until the next call; points are
    // therefore asked for afresh before each press and release.
    auto pointOf = [&](PXMapNodeView *v) {
        const QRectF label = v->functionLabel()->sceneBoundingRect();
        graphics.centerOn(label.center());
        return graphics.mapFromScene(label.center());
    };
    // The button stays down on return so that the checks see the drag in progress. Each caller has
    // to release it before the next drag.
    auto drag = [&](PXMapNodeView *v) {
        const QPoint p = pointOf(v);
        QTest::mousePress(window, Qt::LeftButton, {}, p);
        QTest::mouseMove(window, p + QPoint(12, 9));
        QTest::mouseMove(window, p + QPoint(30, 20));
    };

    drag(root);
    EXPECT_EQ(canvas.dragged, nullptr) << "the root never drags";
    EXPECT_FALSE(root->dragging);
    EXPECT_GE(canvas.calls.count(QStringLiteral("mouseDragged")), 1) << "passed on";
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointOf(root));

    PXMapNodeView *a = child(root, 0);
    ASSERT_FALSE(child(a, 0)->isHidden());
    drag(a);
    EXPECT_EQ(canvas.dragged, a);
    EXPECT_TRUE(a->dragging);
    EXPECT_TRUE(a->willRemoved);
    EXPECT_TRUE(child(a, 0)->isHidden()) << "children vanish at the first drag event";
    // Hiding the children during a drag is a matter of the views; the model's flag must stay
    // false, or the collapsed state would outlast the drag.
    EXPECT_FALSE(a->nodeModel->hideSubNode()) << "the stored flag stays";
    EXPECT_TRUE(canvas.overlay.mirrorShown);
    EXPECT_TRUE(canvas.overlay.calls.contains(QStringLiteral("setInHover:0")));
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointOf(a) + QPoint(30, 20));
    EXPECT_FALSE(a->willRemoved);
    // Waits past the double-click interval so that the next press is taken as a new click and not
    // as the second half of a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);

    root->setPreviewMode(true);
    // The earlier drag set this to "a"; it has to be null for the check below to speak about "b".
    canvas.dragged = nullptr;
    PXMapNodeView *b = child(root, 1);
    drag(b);
    EXPECT_EQ(canvas.dragged, nullptr) << "read-only maps never drag";
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointOf(b));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
}

// A node's pointer areas and its label's edge zones are made when the
// pointer first comes, however often the frame changed before: the pointer
// then finds the node and the label's edges as a node whose areas were made
// at once, and the areas lie where that node's do.
TEST_F(HoverTest, PointerAreasMadeOnFirstNeedAnswerAsMadeAtOnce)
{
    build(0);
    PXMapNodeView *eager = child(root, 1);
    PXMapNodeView *late = child(root, 2);
    // Asked at once: made now, then following every frame change.
    ASSERT_NE(eager->trackingArea(), nullptr);
    for (PXMapNodeView *v : {eager, late}) {
        // One move and one change of size before the late node's areas exist: areas made
        // afterwards must use the final frame, not the one the node was loaded with.
        v->setFrame(v->frame().translated(0, -300));
        v->setFrame(QRectF(v->frame().topLeft(), v->frame().size() + QSizeF(40, 12)));
    }

    QGraphicsView graphics;
    ASSERT_TRUE(showScene(graphics));
    QWindow *window = graphics.windowHandle();
    // Takes a point in the label's own item space. As it scrolls the view, each point has to be
    // used before the next one is asked for.
    auto windowPoint = [&](PXMapNodeView *v, QPointF inLabel) {
        const QPointF scene = v->functionLabel()->mapToScene(inLabel);
        graphics.centerOn(scene);
        return graphics.mapFromScene(scene);
    };

    // The late node goes first, so no check has asked for its areas before the pointer arrives;
    // the eager node then serves as the reference.
    for (PXMapNodeView *v : {late, eager}) {
        SCOPED_TRACE(v == late ? "made on first need" : "made at once");
        PXFunctionLabel *label = v->functionLabel();
        const QRectF inLabel = label->boundingRect();   // Qt's item space
        canvas.hovered = nullptr;
        canvas.overlay.hover = false;
        v->hasShowShareBtn = false;
        QTest::mouseMove(window, windowPoint(v, inLabel.center()));
        EXPECT_TRUE(v->hasShowShareBtn) << "the pointer entered the node";
        EXPECT_EQ(canvas.hovered, v);
        EXPECT_FALSE(v->isResizing);
        // Two inside the edge lies well within the zone, which is 6 wide: for a label 100 wide it
        // spans 94 to 100 and the pointer lands at 98.
        QTest::mouseMove(window, windowPoint(v, QPointF(inLabel.right() - 2, inLabel.center().y())));
        EXPECT_TRUE(v->isResizing) << "the label's right edge zone";
        QTest::mouseMove(window, windowPoint(v, inLabel.center()));
        EXPECT_FALSE(v->isResizing);
        QTest::mouseMove(window, windowPoint(v, QPointF(inLabel.left() + 2, inLabel.center().y())));
        EXPECT_TRUE(v->isResizing) << "the label's left edge zone";
        // Back to the middle, out of the edge zone, before the areas are compared and the next
        // node is visited.
        QTest::mouseMove(window, windowPoint(v, inLabel.center()));

        ASSERT_NE(v->trackingArea(), nullptr);
        ASSERT_NE(v->contentViewArea(), nullptr);
        EXPECT_EQ(v->trackingArea()->rect(), v->bounds());
        EXPECT_EQ(v->contentViewArea()->rect(), v->contentView()->frame());
        EXPECT_EQ(v->trackingArea()->options(), eager->trackingArea()->options());
        EXPECT_EQ(v->contentViewArea()->options(), eager->contentViewArea()->options());
        ASSERT_NE(label->rightArea(), nullptr);
        EXPECT_EQ(label->rightArea()->rect(), QRectF(label->width() - 6, 0, 6, label->height()));
        EXPECT_EQ(label->leftArea()->rect(), QRectF(0, 0, 6, label->height()));
    }
    // Made once, the areas follow a later change of the content rect.
    late->setFrame(QRectF(late->frame().topLeft(), late->frame().size() + QSizeF(20, 0)));
    EXPECT_EQ(late->contentViewArea()->rect(), late->contentView()->frame());
    EXPECT_EQ(late->trackingArea()->rect(), late->bounds());

    // A press on the right edge of a label the pointer never came over
    // starts a width drag: 30 points outwards widen the node by 30.
    PXMapNodeView *first = child(root, 0);
    const QRectF edge = first->functionLabel()->boundingRect();
    const double widthBefore = first->functionLabel()->width();
    const QPoint press = windowPoint(first, QPointF(edge.right() - 2, edge.center().y()));
    QTest::mousePress(window, Qt::LeftButton, {}, press);
    QTest::mouseMove(window, press + QPoint(15, 0));
    QTest::mouseMove(window, press + QPoint(30, 0));
    EXPECT_TRUE(first->inAdjustWidth);
    QTest::mouseRelease(window, Qt::LeftButton, {}, press + QPoint(30, 0));
    EXPECT_FALSE(first->inAdjustWidth);
    // The start width loses its fraction before the distance is added: from 87.5, a drag of 30
    // ends at 117.
    EXPECT_EQ(first->contentWidth(), std::trunc(widthBefore) + 30);
}
