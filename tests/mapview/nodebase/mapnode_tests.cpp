#include "mapview/nodebase/PXMapNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class PlainNode : public PXMapNode
{
public:
    QSizeF contentViewSize() const override { return {40, 20}; }
    void configContentRect(const QRectF &) override {}
    void showSubNodes() override {}
    void hideAllSubNodes() override {}
    void configShareBtn() override {}
    void refreshWithLayoutType(int) override {}
    void displayRefresh(bool, bool) override {}
    void setContainedMap(bool) override {}
    void beImagePath(const QString &) override {}
};

TEST(PXMapNode, NewRectTruncatesEveryComponentTowardZero)
{
    PlainNode node;
    node.setNewRect(QRectF(10.9, -3.7, 20.5, -0.2));
    EXPECT_EQ(node.newRect().x(), 10);
    EXPECT_EQ(node.newRect().y(), -3);
    EXPECT_EQ(node.newRect().width(), 20);
    EXPECT_EQ(node.newRect().height(), 0);
}

TEST(PXMapNode, UpdateFrameWithoutAnimationSetsFrameAndNewRect)
{
    PlainNode node;
    node.shouldUpdateLine = true;
    node.updateFrame(QRectF(1.5, 2.5, 30, 40), false);
    EXPECT_EQ(node.frame(), QRectF(1.5, 2.5, 30, 40));
    EXPECT_EQ(node.newRect(), QRectF(1, 2, 30, 40));
    EXPECT_FALSE(node.shouldUpdateLine);
    EXPECT_FALSE(node.moveAnimation.has_value());
}

TEST(PXMapNode, UpdateFrameWithAnimationRecordsTheMoveAndAppliesItAtTheEnd)
{
    PlainNode node;
    node.setFrame(QRectF(10, 10, 30, 40));
    node.updateFrame(QRectF(25, -5, 30, 40), true);
    EXPECT_EQ(node.frame(), QRectF(10, 10, 30, 40));   // unchanged until the end
    EXPECT_EQ(node.newRect(), QRectF(25, -5, 30, 40));
    EXPECT_TRUE(node.shouldUpdateLine);
    ASSERT_TRUE(node.moveAnimation.has_value());
    EXPECT_EQ(node.moveAnimation->translation, QPointF(15, -15));
    EXPECT_EQ(node.moveAnimation->animationType, QStringLiteral("nodeAnimation"));
    EXPECT_EQ(node.moveAnimation->keyPath, QStringLiteral("transform"));
    EXPECT_DOUBLE_EQ(node.moveAnimation->duration, 0.3);
    EXPECT_EQ(node.moveAnimation->timing, pxEaseOutCurve());
    EXPECT_FALSE(node.moveAnimation->removedOnCompletion);

    node.animationDidStop(QStringLiteral("nodeAnimation"));
    EXPECT_EQ(node.frame(), QRectF(25, -5, 30, 40));
    EXPECT_FALSE(node.moveAnimation.has_value());
}

TEST(PXMapNode, UpdateFrameWithAnEqualFrameMovesNothing)
{
    PlainNode node;
    node.setFrame(QRectF(10, 10, 30, 40));
    node.shouldUpdateLine = true;
    node.updateFrame(QRectF(10, 10, 30, 40), true);
    EXPECT_TRUE(node.shouldUpdateLine);
    EXPECT_FALSE(node.moveAnimation.has_value());
    // The layout rectangle catches up with a frame set in place.
    EXPECT_EQ(node.newRect(), QRectF(10, 10, 30, 40));
}

TEST(PXMapNode, SwitchIsMadeOnceOnRequest)
{
    PlainNode node;
    EXPECT_EQ(node.nodeSwitch(), nullptr);
    PXNodeSwitch *made = node.createNodeSwitch(QRectF(0, 4, 15, 15));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->frame(), QRectF(0, 4, 15, 15));
    EXPECT_EQ(node.createNodeSwitch(QRectF(1, 1, 1, 1)), made);
    EXPECT_EQ(made->frame(), QRectF(0, 4, 15, 15));
}

TEST(PXMapNode, NodeViewsComeFromTheRegisteredFactory)
{
    EXPECT_EQ(PXMapNode::initWithNodeModel(nullptr, false), nullptr);
    std::vector<std::pair<bool, bool>> calls;
    PXMapNode::setNodeViewFactory([&](std::shared_ptr<PXNodeSqliteModel>, bool question, bool deferred) -> PXMapNode * {
        calls.emplace_back(question, deferred);
        return new PlainNode;
    });
    std::unique_ptr<PXMapNode> now(PXMapNode::initWithNodeModel(nullptr, true));
    std::unique_ptr<PXMapNode> later(PXMapNode::initWithNodeModelAsyn(nullptr, false));
    EXPECT_NE(now, nullptr);
    EXPECT_NE(later, nullptr);
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    PXMapNode::setNodeViewFactory({});
    EXPECT_EQ(PXMapNode::initWithNodeModelAsyn(nullptr, false), nullptr);
}

TEST(PXMapNode, EaseOutCurveIsTheStandardBezier)
{
    const QEasingCurve curve = pxEaseOutCurve();
    EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-9);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.685, 0.005);   // fast start, slow end
}

} // namespace
