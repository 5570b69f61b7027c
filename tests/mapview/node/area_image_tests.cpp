// The subtree picture of a node: the rectangle each layout crops, the
// connectors hidden beside the node while it is taken and shown afterwards,
// the selection and hover cleared, and the clipboard copy.

#include "node_fixture.h"

#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "platform/Pasteboard.h"

namespace {

// A canvas that records the pictures asked of it and the connectors hidden
// at that moment.
class ShotCanvas : public RecordingCanvas
{
public:
    QImage getLayerShotIsPrint(bool isPrint) override
    {
        calls << QStringLiteral("getLayerShotIsPrint:%1").arg(isPrint);
        hiddenAtShot = hiddenLines();
        return picture(QSize(40, 30));
    }
    QImage getLayerShotAtRect(const QRectF &rect) override
    {
        rects << rect;
        hiddenAtShot = hiddenLines();
        return picture(rect.size().toSize());
    }
    static QImage picture(QSize size)
    {
        QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }
    QStringList hiddenLines() const
    {
        QStringList hidden;
        QList<PXMapNode *> stack{root};
        while (!stack.isEmpty()) {
            PXMapNode *n = stack.takeFirst();
            if (n->lineLayer && n->lineLayer->isHidden())
                hidden << n->nodeModel->identifier();
            stack << n->subNodes;
        }
        hidden.sort();
        return hidden;
    }
    QList<QRectF> rects;
    QStringList hiddenAtShot;
};

} // namespace

class AreaImageTest : public NodeTest
{
protected:
    // root: a (a1, a2), b (b1)
    void build(quint64 layout)
    {
        map = storedMap(layout, 0, {node("a", "a", 1), node("b", "b", 1)}, {node("a1", "a1", 2), node("a2", "a2", 2)});
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.type = int(layout);
        canvas.show(root);
        root->refreshWithLayoutType(int(layout));
        for (PXMapNode *n : {root->subNodes[0], root->subNodes[1], root->subNodes[0]->subNodes[0],
                             root->subNodes[0]->subNodes[1]})
            if (!n->lineLayer)
                n->lineLayer = std::make_shared<ShapeLayer>();
    }

    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    ShotCanvas canvas;
};

TEST_F(AreaImageTest, RectanglePerLayout)
{
    struct Case {
        quint64 layout;
        QRectF frame;      // the node's frame (y up)
        QRectF expected;   // W = 200, H = 100, f = 30, l = 20, add 15, more 12
    };
    const QList<Case> cases{
        {0, QRectF(300, 400, 60, 30), QRectF(330 - 100, 430 - 15 - 100 + 5, 200, 130)},
        {1, QRectF(300, 400, 60, 30), QRectF(290, 415 - 50, 210, 100)},
        {2, QRectF(300, 400, 60, 30), QRectF(295, 400 - (100 - 30 + 20) / 2.0, 200, 110)},
        {2, QRectF(-300, 400, 60, 30), QRectF(-300 + 60 + 10 - 200, 400 - (100 - 30 + 20) / 2.0, 220, 110)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        build(c.layout);
        root->setFrame(QRectF(0, 400, 80, 40));
        root->layoutUtil->addSize = 15;
        root->layoutUtil->moreSize = 12;
        auto *a = child(root, 0);
        a->setFrame(c.frame);
        a->layoutState.totalSize = QSizeF(200, 100);
        a->layoutState.firstSubNodeHeight = 30;
        a->layoutState.lastSubNodeHeight = 20;
        canvas.rects.clear();
        const QImage image = a->getAreaImage();
        ASSERT_EQ(canvas.rects.size(), 1);
        const QRectF e = c.expected;
        const QRectF integral(std::floor(e.x()), std::floor(e.y()), std::ceil(e.right()) - std::floor(e.x()),
                              std::ceil(e.bottom()) - std::floor(e.y()));
        EXPECT_EQ(canvas.rects.first(), integral);
        EXPECT_EQ(image.size(), integral.size().toSize());
        m_views.clear();
    }
}

TEST_F(AreaImageTest, ConnectorsBesideTheNodeHideWhileTakenAndShowAfter)
{
    build(0);
    auto *a = child(root, 0);
    canvas.selection = {root};
    canvas.hovered = a;
    canvas.overlay.hover = true;
    const QImage image = a->getAreaImage();
    EXPECT_FALSE(image.isNull());
    // Its own connector and everything outside its subtree; its children keep theirs.
    EXPECT_EQ(canvas.hiddenAtShot, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(canvas.hiddenLines().isEmpty());
    EXPECT_TRUE(canvas.selection.isEmpty());
    EXPECT_EQ(canvas.hovered, nullptr);
    EXPECT_FALSE(canvas.overlay.hover);

    // A collapsed node: its hidden descendants' connectors stay as they were.
    a->nodeModel->PXNodeBaseModel::setHideSubNode(true);
    for (PXMapNode *kid : a->subNodes)
        kid->lineLayer->setHidden(true);
    (void)a->getAreaImage();
    EXPECT_EQ(canvas.hiddenAtShot,
              (QStringList{QStringLiteral("a"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b")}));
    // Shown again under expanded nodes only.
    EXPECT_EQ(canvas.hiddenLines(), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));

    // The root's picture is the export image.
    canvas.calls.clear();
    (void)root->getAreaImage();
    EXPECT_TRUE(canvas.calls.contains(QStringLiteral("getLayerShotIsPrint:0")));
}

TEST_F(AreaImageTest, CopyLeavesExactlyOneImageOnTheClipboard)
{
    build(1);
    Pasteboard::general().setString(QStringLiteral("earlier text"));
    child(root, 1)->imageCopy();
    EXPECT_FALSE(Pasteboard::general().hasString());
    EXPECT_FALSE(Pasteboard::general().image().isNull());
}
