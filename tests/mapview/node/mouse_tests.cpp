// Presses on node views sent through the window: selection at once,
// editing one double-click interval after a double press, Ctrl toggling,
// the switch, read-only maps.

#include "node_fixture.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "richtext/label/PXFunctionLabel.h"

#include <QGraphicsView>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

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
        graphics->setFrameShape(QFrame::NoFrame);
        graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        graphics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        graphics->setFixedSize(1000, 800);
        graphics->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graphics.get()));
        window = graphics->windowHandle();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        graphics.reset();
        NodeTest::TearDown();
    }

    // The window point at the middle of a node's label.
    QPoint labelPoint(PXMapNodeView *v)
    {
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

    void waitInterval() { QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 80); }

    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
    std::unique_ptr<QGraphicsView> graphics;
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
    EXPECT_EQ(a->pendingClicks(), 0);
}

TEST_F(MouseTest, ReadOnlyMapsSelectButNeverEdit)
{
    root->setPreviewMode(true);
    PXMapNodeView *a = child(root, 0);
    const QPoint p = labelPoint(a);
    press(p);
    press(p);
    waitInterval();
    EXPECT_FALSE(a->isEditing());
    EXPECT_EQ(canvas.selection, QList<PXMapNode *>{a});
}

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
    waitInterval();
}

TEST_F(MouseTest, APressOnTheSwitchCollapsesAndSelects)
{
    PXMapNodeView *a = child(root, 0);
    auto *sw = dynamic_cast<PXNodeSwitchView *>(a->nodeSwitch());
    ASSERT_NE(sw, nullptr);
    ASSERT_FALSE(sw->isHidden());
    const QRectF r = sw->sceneBoundingRect();
    graphics->centerOn(r.center());
    press(graphics->mapFromScene(r.center()));
    EXPECT_TRUE(sw->hideSubNode());
    EXPECT_TRUE(a->nodeModel->hideSubNode());
    EXPECT_TRUE(child(a, 0)->isHidden());
    EXPECT_EQ(canvas.selection, QList<PXMapNode *>{a});
    waitInterval();
}
