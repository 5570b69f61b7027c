// Node drawing: background and outline geometry, the selection backdrop,
// the root's glow, and finding views by record.

#include "node_fixture.h"

#include "formulawidgets/label/PXFunctionLabel.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>

#include <cstdlib>

TEST(NodeDrawing, BackgroundAndOutlineAroundTheContentRect)
{
    const QRectF content(4, 4, 100, 30);
    const QPainterPath fill = PXMapNodeView::borderFillPath(content, 4.0f);
    EXPECT_EQ(fill.boundingRect(), content);
    const QPainterPath outline = PXMapNodeView::borderOutlinePath(content);
    const QRectF bounds = outline.boundingRect();
    EXPECT_NEAR(bounds.left(), 2, 1e-9);
    EXPECT_NEAR(bounds.top(), 2, 1e-9);
    EXPECT_NEAR(bounds.right(), 106, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 36, 1e-9);
    // Corners are rounded by 3 around (5, 5): the corner point itself is outside.
    EXPECT_FALSE(outline.contains(QPointF(2.2, 2.2)));
    EXPECT_TRUE(outline.contains(QPointF(5, 2.5)));
}

TEST(NodeDrawing, SelectionRectsOfOverlappingLinesAreCut)
{
    // Top line first, y up: the second overlaps the first.
    const QList<QRectF> rects{QRectF(0, 20, 50, 18), QRectF(0, 5, 80, 18)};
    const QList<QRectF> out = PXMapNodeView::backdropRects(rects, QPointF(10, 100));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], QRectF(10, 119.5, 50, 19.5));
    EXPECT_EQ(out[1], QRectF(10, 104.5, 80, 16.5)) << "ends at the upper line's bottom";
    // A previous minimum y of 0 leaves the next rect whole.
    const QList<QRectF> zero = PXMapNodeView::backdropRects({QRectF(0, 0, 10, 10), QRectF(0, -5, 10, 10)}, {});
    EXPECT_EQ(zero[1].height(), 11.5);
    EXPECT_TRUE(PXMapNodeView::backdropRects({}, {}).isEmpty());
}

TEST_F(NodeTest, OnlyARootWithTextGetsOneGlow)
{
    auto main = node("main", QStringLiteral("m"), 1);
    auto map = storedMap(0, 0, {main});
    PXMapNodeView *root = loadViews(map);
    PXMapNodeView *child0 = child(root, 0);
    root->setFrame(QRectF(0, 0, 120, 50));
    QCoreApplication::processEvents();
    ASSERT_NE(root->shadowLayer(), nullptr);
    const qsizetype labelChildren = root->functionLabel()->subviews().size();
    for (int i = 1; i < 4; ++i) {
        root->setFrame(QRectF(0, 0, 120 + i, 50));
        child0->setFrame(QRectF(0, 0, 80 + i, 30));
        QCoreApplication::processEvents();
    }
    ASSERT_NE(root->shadowLayer(), nullptr);
    EXPECT_EQ(root->functionLabel()->subviews().size(), labelChildren) << "one glow, replaced each time";
    EXPECT_TRUE(root->functionLabel()->subviews().contains(root->shadowLayer()));
    EXPECT_EQ(child0->shadowLayer(), nullptr);
    EXPECT_EQ(root->shadowPath().fillRule(), Qt::OddEvenFill);

    PXMapNodeView bare{QRectF()};
    bare.setFrame(QRectF(0, 0, 50, 50));
    QCoreApplication::processEvents();
    EXPECT_EQ(bare.shadowLayer(), nullptr) << "no record, no text: no glow";
}

TEST_F(NodeTest, FindNodeReturnsMatchesOnBothBranchesWithoutGoingBelowThem)
{
    auto a = node("a", "a", 1), b = node("b", "b", 1);
    auto map = storedMap(0, 0, {a, b});
    PXMapNodeView *root = loadViews(map);
    // Two views bound to one record on separate branches, the second with
    // a matching child of its own.
    PXMapNodeView *va = child(root, 0);
    PXMapNodeView *vb = child(root, 1);
    vb->nodeModel = a;
    auto *below = new PXMapNodeView(QRectF());
    below->nodeModel = a;
    below->setSupNode(vb);
    vb->subNodes = {below};
    QList<PXMapNode *> found;
    root->findNode(a, found);
    EXPECT_EQ(found, (QList<PXMapNode *>{va, vb}));
}

TEST_F(NodeTest, PaintingFillsTheBackgroundAndDrawsTheBorderOnlyWhenSelected)
{
    PXMapNodeView view{QRectF()};
    view.beContentColor(Color::rgb(1, 0, 0, 1));
    view.setFrame(QRectF(0, 0, 60, 40));
    view.configContentRect(QRectF(10, 10, 40, 20));
    auto render = [&view] {
        QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.paint(&painter, nullptr, nullptr);
        return image;
    };
    QImage plain = render();
    // y up in the node: (30, 20) is the content's middle.
    EXPECT_EQ(QColor(plain.pixel(30, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(plain.pixel(30, 8)), QColor(Qt::white)) << "clear outline";
    view.isSelected(true);
    QImage selected = render();
    EXPECT_NE(QColor(selected.pixel(30, 8)), QColor(Qt::white)) << "selection outline above the content";
}

// The root's glow drawn from a kept picture (the lean drawing of the paced
// animation frames) shows what stroking it afresh shows, but for a level of
// rounding: at whole and fractional places and at another zoom, and again
// once the root grew and its glow was made anew, and once it moved. Drawn
// twice from the kept pictures, the pixels are the same.
TEST_F(NodeTest, AGlowFromAKeptPictureShowsWhatItsDrawingShows)
{
    ASSERT_TRUE(PXMapNodeView::leanDrawing());
    auto main = node("main", QStringLiteral("m"), 1);
    auto map = storedMap(0, 0, {main});
    PXMapNodeView *root = loadViews(map);
    root->setFrame(QRectF(0, 0, 120, 50));
    QCoreApplication::processEvents();
    ASSERT_NE(root->shadowLayer(), nullptr);
    QGraphicsScene scene;
    scene.setBackgroundBrush(QColor(90, 120, 200));
    scene.addItem(root);
    QGraphicsView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(300, 200);
    view.setSceneRect(QRectF(-100, -100, 300, 200));
    const auto pixels = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Pixels whose colour differs by more than a rounding.
    const auto apart = [](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                count += std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1
                         || std::abs(qBlue(p) - qBlue(q)) > 1;
            }
        return count;
    };
    const auto compare = [&](const char *when) {
        SCOPED_TRACE(when);
        const QImage lean = pixels();
        EXPECT_EQ(pixels(), lean);
        PXMapNodeView::setLeanDrawing(false);
        const QImage plain = pixels();
        PXMapNodeView::setLeanDrawing(true);
        EXPECT_EQ(apart(lean, plain), 0);
        // The glow is there to see.
        root->shadowLayer()->setVisible(false);
        EXPECT_GT(apart(lean, pixels()), 0);
        root->shadowLayer()->setVisible(true);
    };
    compare("at a whole place");
    view.setTransform(QTransform::fromTranslate(0.25, 0.5));
    compare("at a fractional place");
    view.setTransform(QTransform::fromScale(0.6, 0.6).translate(0.3, 0.7));
    compare("zoomed out");
    view.setTransform(QTransform());
    root->setFrame(QRectF(0, 0, 170, 60));
    QCoreApplication::processEvents();
    compare("after the root grew");
    // A root moved without a change of size keeps its glow (made again, it
    // would be painted once more), and shows what it showed.
    ViewItem *glow = root->shadowLayer();
    root->setFrame(QRectF(30, 20, 170, 60));
    QCoreApplication::processEvents();
    EXPECT_EQ(root->shadowLayer(), glow);
    compare("after the root moved");
    scene.removeItem(root);
}
