// Tree mutation and child creation: deleting with undo and redo, side
// lists, the side rule of new children, collapse-all without change.

#include "node_fixture.h"

#include "formulawidgets/label/PXFunctionLabel.h"

// Each test fills map and root itself, because some need another map type or other nodes than
// build() gives. The canvas gets the map before show(), and canvas.undo then holds the steps that
// the tests take back.
class TreeTest : public NodeTest
{
protected:
    // Gives the root children m0, m1 and so on, all of type 1; build(0) leaves it bare. The
    // results go into map and root because a fatal gtest assertion is allowed only in a function
    // that returns void.
    void build(int mains)
    {
        PXNodeModelList list;
        for (int i = 0; i < mains; ++i)
            list.append(node(QStringLiteral("m%1").arg(i), QStringLiteral("main %1").arg(i), 1));
        map = storedMap(2, 0, list);
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.type = 2;
        canvas.show(root);
        root->refreshWithLayoutType(2);
    }

    QStringList ids(const QList<PXMapNode *> &views)
    {
        QStringList out;
        for (PXMapNode *v : views)
            out << v->nodeModel->identifier();
        return out;
    }

    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
};

TEST_F(TreeTest, DeletingARightSideChildUndoesToTheSameIndexInBothLists)
{
    build(3);
    // With all three children on the right, m1 has index 1 in both lists, so an undo that restored
    // only one of them would show.
    root->setRightNodes(root->subNodes);
    PXMapNodeView *middle = child(root, 1);
    canvas.selection = {middle};

    root->removeFromSuperNode();
    EXPECT_EQ(root->subNodes.size(), 3) << "the root is never deleted";

    // The group makes the whole deletion one step: a single undo() has to bring back the view, its
    // place on the side list and its row.
    canvas.undoGroupWithBlock([&] { middle->removeFromSuperNode(); });
    EXPECT_EQ(ids(root->subNodes), (QStringList{"m0", "m2"}));
    EXPECT_EQ(ids(root->rightNodes), (QStringList{"m0", "m2"}));
    EXPECT_TRUE(middle->isRemoved);
    EXPECT_TRUE(canvas.selection.isEmpty()) << "a deleted node leaves the selection";
    EXPECT_EQ(rows(db(), "t1_node", "identifier = 'm1'"), 0);
    middle->removeFromSuperNode();   // twice does nothing

    // The second round undoes a deletion made by redo(), not by the original call, so the step
    // must stay reusable.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        canvas.undo.undo();
        EXPECT_EQ(ids(root->subNodes), (QStringList{"m0", "m1", "m2"}));
        EXPECT_EQ(ids(root->rightNodes), (QStringList{"m0", "m1", "m2"}));
        EXPECT_FALSE(middle->isRemoved);
        EXPECT_EQ(middle->ViewItem::superview(), canvas.container);
        EXPECT_EQ(rows(db(), "t1_node", "identifier = 'm1'"), 1);
        EXPECT_EQ(root->nodeModel->subNodeIdentifiers().value_or(QStringList()), (QStringList{"m0", "m1", "m2"}));
        canvas.undo.redo();
        EXPECT_EQ(ids(root->subNodes), (QStringList{"m0", "m2"}));
        EXPECT_EQ(ids(root->rightNodes), (QStringList{"m0", "m2"}));
    }
}

TEST_F(TreeTest, NewChildrenOfTheRootGoLeftOnlyWhenTheRightHasMore)
{
    build(0);
    QStringList sides;
    for (int i = 0; i < 5; ++i) {
        const PXNodeModelPtr created = root->createSubNodeWithType(1, QImage());
        ASSERT_NE(created, nullptr);
        auto *view = dynamic_cast<PXMapNodeView *>(created->node());
        ASSERT_NE(view, nullptr);
        // A longer right side is needed but not enough: at 1/0 the second child still goes right,
        // while at 2/1 the same lead of one sends the fourth left.
        sides << (root->leftNodes.contains(view) ? "L" : "R");
        EXPECT_EQ(view->type, 1);
        EXPECT_EQ(canvas.selection, QList<PXMapNode *>{view});
        EXPECT_EQ(rows(db(), "t1_node", QStringLiteral("identifier = '%1'").arg(created->identifier())), 1);
        EXPECT_EQ(nodeColumn("nodeType", created->identifier()).toInt(), 1) << "stored with its type";
    }
    // right/left before each: 0/0, 1/0, 2/0, 2/1, 2/2 (a tie goes right).
    EXPECT_EQ(sides, (QStringList{"R", "R", "L", "L", "R"}));
    // One undo step removes the last child again.
    canvas.undo.undo();
    EXPECT_EQ(root->subNodes.size(), 4);
}

TEST_F(TreeTest, ChildrenOfAnnotationsAndReadOnlyMapsAreRefused)
{
    auto note = node("note", "n", 3);
    map = storedMap(0, 0, {note});
    root = loadViews(map);
    canvas.map = map;
    canvas.show(root);
    EXPECT_EQ(child(root, 0)->createSubNodeWithType(2, QImage()), nullptr);
    // The first refusal comes from the parent's type 3, this one from preview mode on a root that
    // could otherwise take children.
    root->setPreviewMode(true);
    EXPECT_EQ(root->createSubNodeWithType(1, QImage()), nullptr);
    EXPECT_EQ(root->subNodes.size(), 1);
}

TEST_F(TreeTest, CollapseAllStoresTheFlagsOnceAndHidesTheSubtree)
{
    auto a = node("a", "a", 1);
    auto b = node("b", "b", 2);
    map = storedMap(0, 0, {a}, {b});
    root = loadViews(map);
    canvas.map = map;
    canvas.show(root);
    // The root is never shown collapsed: its main node carries the test.
    PXMapNodeView *main = child(root, 0);
    main->hideAllChild();
    EXPECT_TRUE(child(main, 0)->isHidden());
    EXPECT_TRUE(main->nodeSwitch()->hideSubNode());
    EXPECT_EQ(nodeColumn("hideSubNode", "a").toBool(), true);
    // The return value tells whether a flag changed; hideAllChild() has already set the one on
    // "a", so a second pass finds nothing to store.
    EXPECT_FALSE(main->hideAllChildNode()) << "nothing left to change";
    main->showAllChild();
    EXPECT_FALSE(child(main, 0)->isHidden());
    EXPECT_FALSE(main->nodeModel->hideSubNode());
    EXPECT_EQ(nodeColumn("hideSubNode", "a").toBool(), false);
}
