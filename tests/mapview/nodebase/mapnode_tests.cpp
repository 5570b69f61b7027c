/*
 * Exercises the geometry, animation and ownership of PXMapNode through a concrete subclass whose
 * overrides do nothing. The geometry tests place a node with setFrame, move it with updateFrame
 * and, for animated moves, call animationDidStop, which is what finally applies the frame. The
 * ownership tests build trees with addChild and count live nodes in an int that the constructor
 * and destructor adjust. The factory test changes a static registration and clears it before it
 * ends.
 */
#include "mapview/nodebase/PXMapNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The empty overrides make the class instantiable and leave the base class's own behaviour to be
// tested. The counter is optional and borrowed, so it must outlive every node that is given it.
class PlainNode : public PXMapNode
{
public:
    explicit PlainNode(int *alive = nullptr) : alive(alive)
    {
        if (alive)
            ++*alive;
    }
    // Counting here rather than where a test deletes something includes the nodes freed by their
    // parent, so a node left behind shows as a count that is too high.
    ~PlainNode() override
    {
        if (alive)
            --*alive;
    }
    int *alive;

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
    // The negative parts tell truncation from rounding down: -3.7 becomes -3, not -4, and -0.2
    // becomes 0, not -1.
    node.setNewRect(QRectF(10.9, -3.7, 20.5, -0.2));
    EXPECT_EQ(node.newRect().x(), 10);
    EXPECT_EQ(node.newRect().y(), -3);
    EXPECT_EQ(node.newRect().width(), 20);
    EXPECT_EQ(node.newRect().height(), 0);
}

TEST(PXMapNode, UpdateFrameWithoutAnimationSetsFrameAndNewRect)
{
    PlainNode node;
    // Set beforehand so that the check below can see the unanimated update clear it.
    node.layoutState.shouldUpdateLine = true;
    node.updateFrame(QRectF(1.5, 2.5, 30, 40), false);
    EXPECT_EQ(node.frame(), QRectF(1.5, 2.5, 30, 40));
    // frame() keeps the fractions while newRect() drops them, so 1.5, 2.5 is 1, 2 here.
    EXPECT_EQ(node.newRect(), QRectF(1, 2, 30, 40));
    EXPECT_FALSE(node.layoutState.shouldUpdateLine);
    EXPECT_FALSE(node.moveAnimation.has_value());
}

TEST(PXMapNode, UpdateFrameWithAnimationRecordsTheMoveAndAppliesItAtTheEnd)
{
    PlainNode node;
    node.setFrame(QRectF(10, 10, 30, 40));
    node.updateFrame(QRectF(25, -5, 30, 40), true);
    EXPECT_EQ(node.frame(), QRectF(10, 10, 30, 40));   // unchanged until the end
    EXPECT_EQ(node.newRect(), QRectF(25, -5, 30, 40));
    EXPECT_TRUE(node.layoutState.shouldUpdateLine);
    ASSERT_TRUE(node.moveAnimation.has_value());
    // The translation is the target's origin less the current one: 25 - 10 = 15 and -5 - 10 = -15.
    EXPECT_EQ(node.moveAnimation->translation, QPointF(15, -15));
    EXPECT_EQ(node.moveAnimation->animationType, QStringLiteral("nodeAnimation"));
    EXPECT_EQ(node.moveAnimation->keyPath, QStringLiteral("transform"));
    EXPECT_DOUBLE_EQ(node.moveAnimation->duration, 0.3);
    EXPECT_EQ(node.moveAnimation->timing, pxEaseOutCurve());
    EXPECT_FALSE(node.moveAnimation->removedOnCompletion);

    // Nothing in the test plays the animation, so its end is delivered by hand, under the name
    // recorded in animationType.
    node.animationDidStop(QStringLiteral("nodeAnimation"));
    EXPECT_EQ(node.frame(), QRectF(25, -5, 30, 40));
    EXPECT_FALSE(node.moveAnimation.has_value());
}

// The frame lands on whole points: a target between them slides the node to
// where it lands, and not at all when it lands where it stands.
TEST(PXMapNode, AnimatedMoveSlidesToTheWholePointsItLandsOn)
{
    struct Case
    {
        QRectF target;
        std::optional<QPointF> slide;
    };
    // Every case starts at (10, 10). The target 10.5, 10.75 truncates to 10, 10, so nothing
    // slides; 12.5, 9.5 lands on 12, 9, a slide of (2, -1); 9.5 lands on 9, one point back.
    const Case cases[] = {
        {QRectF(10.5, 10.75, 30, 40), std::nullopt},
        {QRectF(10.999, 10, 30.5, 40.25), std::nullopt},
        {QRectF(12.5, 9.5, 30, 40), QPointF(2, -1)},
        {QRectF(9.5, 10, 30, 40), QPointF(-1, 0)},
    };
    for (const Case &c : cases) {
        PlainNode node;
        node.setFrame(QRectF(10, 10, 30, 40));
        node.updateFrame(c.target, true);
        // The size can be constant because every target size truncates to 30 by 40, including 30.5
        // by 40.25.
        const QRectF landing(std::trunc(c.target.x()), std::trunc(c.target.y()), 30, 40);
        EXPECT_EQ(node.newRect(), landing) << c.target.x();
        // This has to be an assertion: the next step dereferences the animation, which must not
        // happen when the two sides disagree.
        ASSERT_EQ(node.moveAnimation.has_value(), c.slide.has_value()) << c.target.x();
        if (c.slide) {
            EXPECT_EQ(node.moveAnimation->translation, *c.slide);
        }
        EXPECT_EQ(node.frame(), QRectF(10, 10, 30, 40));
        // Called for the cases without a slide too, where the landing equals the starting frame
        // and the call must leave it alone.
        node.animationDidStop(QStringLiteral("nodeAnimation"));
        // Where the slide ended.
        EXPECT_EQ(node.frame(), landing);
    }
}

// The moves of one pass are dropped together and the next pass records new
// ones in their memory; moves recorded on a thread that has ended since are
// dropped elsewhere.
TEST(PXMapNode, MovesRecordedAgainAndOnOtherThreadsKeepTheirOwnValues)
{
    std::vector<std::unique_ptr<PlainNode>> nodes;
    for (int i = 0; i < 64; ++i)
        nodes.push_back(std::make_unique<PlainNode>());
    // Each frame goes back to the origin first, so the translation equals the target. Node i gets
    // (step * (i + 1), 1), for example (8, 1) for i = 3 and step 2. The values differ from node to
    // node, which exposes moves that share storage.
    const auto recordAll = [&nodes](double step, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            nodes[i]->setFrame(QRectF(0, 0, 30, 40));
            nodes[i]->updateFrame(QRectF(step * double(i + 1), 1, 30, 40), true);
        }
    };
    // The second pass doubles the step, so a translation left over from the first would not match.
    for (double step : {1.0, 2.0}) {
        recordAll(step, 0, nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            ASSERT_TRUE(nodes[i]->moveAnimation.has_value());
            EXPECT_EQ(nodes[i]->moveAnimation->translation, QPointF(step * double(i + 1), 1));
            EXPECT_EQ(nodes[i]->moveAnimation->animationType, QStringLiteral("nodeAnimation"));
            nodes[i]->animationDidStop(QStringLiteral("nodeAnimation"));
            EXPECT_FALSE(nodes[i]->moveAnimation.has_value());
        }
    }
    // A worker records every move and drops half of them before it ends.
    std::thread worker([&] {
        recordAll(3.0, 0, nodes.size());
        for (size_t i = 0; i < nodes.size() / 2; ++i)
            nodes[i]->animationDidStop(QStringLiteral("nodeAnimation"));
    });
    // Joining ends the thread that recorded the moves and orders its writes before the reads
    // below, so the nodes need no lock.
    worker.join();
    // The worker dropped the moves of nodes 0 to 31; those of nodes 32 to 63 have outlived it and
    // are dropped on this thread.
    for (size_t i = nodes.size() / 2; i < nodes.size(); ++i) {
        ASSERT_TRUE(nodes[i]->moveAnimation.has_value());
        EXPECT_EQ(nodes[i]->moveAnimation->translation, QPointF(3.0 * double(i + 1), 1));
        nodes[i]->animationDidStop(QStringLiteral("nodeAnimation"));
        EXPECT_EQ(nodes[i]->frame(), QRectF(3.0 * double(i + 1), 1, 30, 40));
    }
    // Node 0 records once more after its last move was dropped on the worker: 4.0 * 1 = 4.
    recordAll(4.0, 0, 1);
    EXPECT_EQ(nodes[0]->moveAnimation->translation, QPointF(4, 1));
}

TEST(PXMapNode, UpdateFrameWithAnEqualFrameMovesNothing)
{
    PlainNode node;
    node.setFrame(QRectF(10, 10, 30, 40));
    // Set explicitly so that the check below can tell an untouched flag from one the update
    // cleared.
    node.layoutState.shouldUpdateLine = true;
    node.updateFrame(QRectF(10, 10, 30, 40), true);
    EXPECT_TRUE(node.layoutState.shouldUpdateLine);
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
    // A second request returns the existing switch and ignores its rectangle, so the frame from
    // the first call stands.
    EXPECT_EQ(node.createNodeSwitch(QRectF(1, 1, 1, 1)), made);
    EXPECT_EQ(made->frame(), QRectF(0, 4, 15, 15));
}

TEST(PXMapNode, NodeViewsComeFromTheRegisteredFactory)
{
    // With no factory registered the result is null, which relies on no earlier test having left
    // one behind.
    EXPECT_EQ(PXMapNode::initWithNodeModel(nullptr, false), nullptr);
    std::vector<std::pair<bool, bool>> calls;
    PXMapNode::setNodeViewFactory([&](std::shared_ptr<PXNodeSqliteModel>, bool question, bool deferred, bool) -> PXMapNode * {
        calls.emplace_back(question, deferred);
        return new PlainNode;
    });
    std::unique_ptr<PXMapNode> now(PXMapNode::initWithNodeModel(nullptr, true));
    std::unique_ptr<PXMapNode> later(PXMapNode::initWithNodeModelAsyn(nullptr, false));
    EXPECT_NE(now, nullptr);
    EXPECT_NE(later, nullptr);
    // The question flag arrives as the caller gave it, while deferred is false from the plain
    // entry point and true from the Asyn one.
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    // The lambda refers to the local vector and must not stay registered after this test. An empty
    // function removes it, and creation gives null again.
    PXMapNode::setNodeViewFactory({});
    EXPECT_EQ(PXMapNode::initWithNodeModelAsyn(nullptr, false), nullptr);
}

// Links a new view under the parent and appends it to the child list, as
// the view-tree builders and the relation keeper do.
PlainNode *addChild(PXMapNode *parent, int *alive)
{
    auto *child = new PlainNode(alive);
    // This link hands the child to the parent, so the returned pointer must not be deleted as if
    // the caller owned it. The list entry is added separately.
    child->setSupNode(parent);
    parent->subNodes.append(child);
    return child;
}

TEST(PXMapNode, DeletingTheRootFreesEveryViewOfTheTreeOnce)
{
    struct Shape
    {
        const char *name;
        int depth;      // chain length under every main node
        int fanOut;     // main nodes under the root
    };
    // The sizes matter: 100000 nested levels could exhaust the stack if each level were freed from
    // within its parent's destructor.
    const Shape shapes[] = {
        {"lone root", 0, 0},
        {"wide root", 1, 10000},
        {"deep chain", 100000, 1},
        {"several chains", 50, 40},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        int alive = 0;
        auto *root = new PlainNode(&alive);
        for (int i = 0; i < shape.fanOut; ++i) {
            PXMapNode *node = addChild(root, &alive);
            node->createNodeSwitch(QRectF(0, 0, 15, 15));
            // Starts at 1 because the main node is already the first link: a depth of 50 adds 49
            // more.
            for (int d = 1; d < shape.depth; ++d)
                node = addChild(node, &alive);
        }
        // Several chains give 1 + 40 * 50 = 2001 nodes, the wide root 1 + 10000 * 1 = 10001 and
        // the lone root 1.
        EXPECT_EQ(alive, 1 + shape.fanOut * std::max(shape.depth, shape.fanOut ? 1 : 0));
        delete root;
        EXPECT_EQ(alive, 0);
    }
}

TEST(PXMapNode, AViewHasOneOwnerThatMovesWithItsParentLink)
{
    int alive = 0;
    auto first = std::make_unique<PlainNode>(&alive);
    auto second = std::make_unique<PlainNode>(&alive);
    PlainNode *child = addChild(first.get(), &alive);
    PlainNode *grandChild = addChild(child, &alive);
    EXPECT_EQ(child->supNode(), first.get());
    EXPECT_EQ(child->parent(), first.get());

    // Linked under another parent: the new parent owns it.
    first->subNodes.removeOne(child);
    child->setSupNode(second.get());
    second->subNodes.append(child);
    EXPECT_EQ(child->parent(), second.get());
    first.reset();
    // The second parent, the child and the grandchild remain, so freeing the old parent did not
    // reach the moved subtree.
    EXPECT_EQ(alive, 3);

    // Deleting a view frees its subtree and takes it off the parent's lists.
    second->leftNodes.append(child);
    // The child now stands in two of the parent's lists and has to leave both. The count drops
    // from 3 to 1 because the grandchild goes with it.
    delete child;
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(second->subNodes.isEmpty());
    EXPECT_TRUE(second->leftNodes.isEmpty());
    (void)grandChild;

    // Unlinked: the caller owns it and the old parent no longer frees it.
    PlainNode *kept = addChild(second.get(), &alive);
    second->subNodes.removeOne(kept);
    kept->setSupNode(nullptr);
    EXPECT_EQ(kept->parent(), nullptr);
    std::unique_ptr<PlainNode> owned(kept);
    second.reset();
    EXPECT_EQ(alive, 1);
    owned.reset();
    EXPECT_EQ(alive, 0);
}

TEST(PXMapNode, EaseOutCurveIsTheStandardBezier)
{
    const QEasingCurve curve = pxEaseOutCurve();
    EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-9);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
    // Linear progress would give 0.5 here, far outside the tolerance.
    EXPECT_NEAR(curve.valueForProgress(0.5), 0.685, 0.005);   // fast start, slow end
}

} // namespace
