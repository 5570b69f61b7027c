// Drags and hover feedback: the root never drags, a dragged node's children
// vanish at the first drag event, the drop-parent sign, and the hover
// buttons' points in each layout.

#include "node_fixture.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <cmath>

class HoverTest : public NodeTest
{
protected:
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
        for (PXMapNode *n : {static_cast<PXMapNode *>(root), root->subNodes[0], root->subNodes[2]})
            dynamic_cast<PXMapNodeView *>(n)->configSwitchNode();
        // The deferred subviews first, then the layout.
        QCoreApplication::processEvents();
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    }

    ViewEvent trackingEvent(PXMapNodeView *v, bool content)
    {
        ViewEvent e;
        e.type = ViewEvent::MouseEntered;
        e.trackingArea = content ? v->contentViewArea() : v->trackingArea();
        return e;
    }

    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
};

class HoverPointsTest : public HoverTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(HoverPointsTest, HoverButtonPoints)
{
    const int layout = GetParam();
    build(layout);
    for (PXMapNodeView *v : {child(root, 0), child(root, 2)}) {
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
        const QSizeF S = sw ? sw->size() : QSizeF(0, 0);
        const double B = 15;
        QPointF add, more;
        if (layout == 0) {
            add = QPointF(R.x() + R.width() - B - O, R.y() + S.height() - B);
            more = QPointF(R.x() + O, R.y() + S.height() - B);
        } else {
            const bool right = R.x() > root->newRect().x();
            if (layout == 2) {
                EXPECT_EQ(right, v == child(root, 0)) << "one node on each side";
            }
            const double r = right ? S.width() : 0, l = right ? 0 : S.width();
            add = QPointF(R.x() + R.width() - r - B, R.y() - B + O);
            more = QPointF(R.x() + l, R.y() - B + O);
        }
        EXPECT_EQ(canvas.overlay.addOrigin, QPointF(std::trunc(add.x()), std::trunc(add.y())))
            << R.x() << "," << R.y() << " " << R.width() << "x" << R.height() << " O " << O << " S " << S.width() << "x"
            << S.height() << " got " << canvas.overlay.addOrigin.x() << "," << canvas.overlay.addOrigin.y();
        EXPECT_EQ(canvas.overlay.moreOrigin, QPointF(std::trunc(more.x()), std::trunc(more.y())));
        const QRectF C = v->contentView()->frame();
        EXPECT_EQ(canvas.overlay.hoverContentRect,
                  QRectF(R.x() + C.x() - O, R.y() + C.y() - O, C.width() + 2 * O, C.height() + 2 * O));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HoverPointsTest, ::testing::Values(0, 1, 2));

TEST_F(HoverTest, NoHoverButtonsWhileEditingOrOnAnnotations)
{
    build(0);
    PXMapNodeView *a = child(root, 0);
    a->becomeEditing();
    canvas.hovered = nullptr;
    a->mouseEntered(trackingEvent(a, false));
    child(root, 3)->mouseEntered(trackingEvent(child(root, 3), false));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.hovered, nullptr);
}

TEST_F(HoverTest, DropParentSignSkipsDescendantsAndAnnotations)
{
    build(0);
    PXMapNodeView *a = child(root, 0);
    PXMapNodeView *b = child(root, 1);
    canvas.dragged = a;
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
    EXPECT_DOUBLE_EQ(sign.y(), b->frame().y() + b->frame().height()) << "lower edge on the node's top edge";
    ViewEvent out = trackingEvent(b, true);
    out.type = ViewEvent::MouseExited;
    b->mouseExited(out);
    EXPECT_EQ(canvas.preDragEnd, nullptr);
    EXPECT_TRUE(canvas.overlay.subSignHidden);
}

TEST_F(HoverTest, DragsThroughTheWindow)
{
    build(0);
    QGraphicsView graphics(&canvas.scene);
    graphics.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    graphics.resize(1000, 800);
    graphics.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graphics));
    QWindow *window = graphics.windowHandle();
    auto pointOf = [&](PXMapNodeView *v) {
        const QRectF label = v->functionLabel()->sceneBoundingRect();
        graphics.centerOn(label.center());
        return graphics.mapFromScene(label.center());
    };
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
    EXPECT_FALSE(a->nodeModel->hideSubNode()) << "the stored flag stays";
    EXPECT_TRUE(canvas.overlay.mirrorShown);
    EXPECT_TRUE(canvas.overlay.calls.contains(QStringLiteral("setInHover:0")));
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointOf(a) + QPoint(30, 20));
    EXPECT_FALSE(a->willRemoved);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);

    root->setPreviewMode(true);
    canvas.dragged = nullptr;
    PXMapNodeView *b = child(root, 1);
    drag(b);
    EXPECT_EQ(canvas.dragged, nullptr) << "read-only maps never drag";
    QTest::mouseRelease(window, Qt::LeftButton, {}, pointOf(b));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
}
