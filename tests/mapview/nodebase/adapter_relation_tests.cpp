// Attaching and detaching child views keeps the parent's record lists equal
// to its view lists.

#include "adapter_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "mapview/nodebase/PXNodeRelationCharger.h"

#include <QRandomGenerator>

namespace {

// The parent's record lists mirror its view lists, in order.
void expectInStep(PXMapNode *parent)
{
    // Keeps the order of the views, so the comparisons below fail on a swapped pair as well as on
    // a missing record.
    auto models = [](const QList<PXMapNode *> &vs) {
        PXNodeModelList out;
        for (PXMapNode *v : vs)
            out.append(v->nodeModel);
        return out;
    };
    auto ids = [](const PXNodeModelList &ms) {
        QStringList out;
        for (const auto &m : ms)
            out.append(m->identifier());
        return out;
    };
    const PXNodeModelPtr &m = parent->nodeModel;
    EXPECT_EQ(m->subNodeModels(), models(parent->subNodes));
    EXPECT_EQ(m->leftNodeModels(), models(parent->leftNodes));
    EXPECT_EQ(m->rightNodeModels(), models(parent->rightNodes));
    // The ids are checked against the record lists, which were just compared with the views, so
    // views, records and stored ids all agree. An id list that was never set counts as empty.
    EXPECT_EQ(m->subNodeIdentifiers().value_or(QStringList()), ids(m->subNodeModels()));
    EXPECT_EQ(m->leftNodeIDs().value_or(QStringList()), ids(m->leftNodeModels()));
    EXPECT_EQ(m->rightNodeIDs().value_or(QStringList()), ids(m->rightNodeModels()));
}

} // namespace

TEST_F(AdapterTest, AttachPlacesTheChildOnEachListByItsPosition)
{
    auto root = node("root", {node("a"), node("b"), node("c")}, 0);
    // Every child has a side from the start, so building the views has nothing to repair and the
    // lists below change only through the attach.
    root->setRightNodeIDs(QStringList{"a"});
    root->setLeftNodeIDs(QStringList{"b", "c"});
    PXMapNode *rv = PXNodeSqliteModel::getNodeFromNodeModel(root);
    ASSERT_NE(rv, nullptr);

    FakeNodeView *d = view(node("d"));
    // The index holds the positions in the child, left and right lists. Total 2 puts d between b
    // and c, right 0 puts it before a, and left -1 keeps it off the left list.
    PXNodeRelationCharger::mapNodeSubNode(rv, d, PXNodeIndex(2, -1, 0));
    EXPECT_EQ(textsOf(rv->subNodes), (QStringList{"a", "b", "d", "c"}));
    EXPECT_EQ(textsOf(rv->rightNodes), (QStringList{"d", "a"}));
    EXPECT_EQ(textsOf(rv->leftNodes), (QStringList{"b", "c"}));
    expectInStep(rv);
    EXPECT_EQ(d->supNode(), rv);
    EXPECT_EQ(d->nodeModel->parentNodeModel(), root);
    EXPECT_EQ(d->nodeModel->parentIdentifier(), "root");
    EXPECT_TRUE(d->nodeModel->shouldUpdateData());

    // A negative total keeps the child off the child list; a position past
    // the end appends.
    FakeNodeView *e = view(node("e"));
    // The left list has two entries, so position 99 lands e at index 2. The view is then on a side
    // list without being a child, and the records must mirror that too.
    PXNodeRelationCharger::mapNodeSubNode(rv, e, PXNodeIndex(-1, 99, -1));
    EXPECT_EQ(textsOf(rv->subNodes), (QStringList{"a", "b", "d", "c"}));
    EXPECT_EQ(textsOf(rv->leftNodes), (QStringList{"b", "c", "e"}));
    expectInStep(rv);
    // For a view that is not on the child list the fitting index is the end of that list: a, b, d
    // and c make 4.
    EXPECT_EQ(PXNodeRelationCharger::fitInsertIndexForMapNode(rv, e), 4);
}

TEST_F(AdapterTest, AttachSetsTheChildTypeFromTheParentType)
{
    struct Case
    {
        int parentType;
        int childType;
        int expected;
    };
    // Child types 0 to 2 follow the parent: 1 under a parent of type 0, 2 under type 1 or 2. Types
    // 3 and 4 stay as they are, whatever the parent.
    const Case cases[] = {
        {0, 2, 1}, {0, 1, 1}, {0, 0, 1}, {1, 1, 2}, {2, 1, 2}, {1, 2, 2}, {0, 3, 3}, {2, 3, 3}, {0, 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.parentType << " <- " << c.childType);
        FakeNodeView *p = view(node("p", {}, quint64(c.parentType)));
        FakeNodeView *ch = view(node("ch", {}, quint64(c.childType)));
        PXNodeRelationCharger::mapNodeSubNode(p, ch, PXNodeIndex(0, -1, -1));
        EXPECT_EQ(ch->type, c.expected);
        // View and record each carry the type, and attaching has to change both; otherwise the
        // stored type would differ from the shown one.
        EXPECT_EQ(ch->nodeModel->nodeType(), quint64(c.expected));
    }
}

TEST_F(AdapterTest, AttachReappliesTheMapLayoutAndLinksContentMapsBack)
{
    auto map = PXMapSqliteModel::modelWithIdentifier("MAP");
    map->setLayoutType(2);
    auto linked = PXMapSqliteModel::modelWithIdentifier("LINKED");
    auto grandLinked = PXMapSqliteModel::modelWithIdentifier("GRAND-LINKED");
    auto grand = node("grand");
    grand->setContentMapModels({grandLinked});
    auto childModel = node("child", {grand});
    // Only the child is given a link to the map here, and the layout type 2 expected below is the
    // one set on that map.
    childModel->setMapModelLink(map);
    childModel->setContentMapModels({linked});
    // The linked map starts with a different source node, so the check below passes only if
    // attaching replaces an existing link.
    linked->setSourceNodeModel(node("someone-else"));

    FakeNodeView *p = view(node("p", {}, 0));
    FakeNodeView *ch = view(childModel);
    PXNodeRelationCharger::mapNodeSubNode(p, ch, PXNodeIndex(0, -1, -1));
    // Exactly one refresh is expected: a second one would add another entry to the vector.
    EXPECT_EQ(ch->layoutRefreshes, std::vector<int>{2});
    EXPECT_EQ(linked->sourceNodeModel(), childModel);
    // The map linked from the grandchild points to the grandchild, not to the attached child: the
    // walk covers the whole subtree and gives each map its own node.
    EXPECT_EQ(grandLinked->sourceNodeModel(), grand);
}

TEST_F(AdapterTest, DetachRemovesTheChildFromAllListsAndWritesThrough)
{
    auto root = node("root", {node("a"), node("b"), node("c")}, 0);
    root->setRightNodeIDs(QStringList{"a", "b"});
    root->setLeftNodeIDs(QStringList{"c"});
    PXMapNode *rv = PXNodeSqliteModel::getNodeFromNodeModel(root);
    ASSERT_NE(rv, nullptr);
    // Taken before the detach, since index 1 of the child list is c afterwards.
    PXMapNode *b = rv->subNodes[1];
    // A record entry without a view goes at any detach.
    auto stray = node("stray");
    PXNodeModelList withStray = root->subNodeModels();
    withStray.append(stray);
    root->setSubNodeModels(withStray);
    // The setup calls above are recorded as writes too; clearing them leaves only those of the
    // detach for the order check.
    root->writes.clear();

    PXNodeRelationCharger::mapNodeDisconnectSubNode(rv, b);
    EXPECT_FALSE(root->subNodeIdentifiers()->contains("b"));
    EXPECT_FALSE(root->rightNodeIDs()->contains("b"));
    EXPECT_FALSE(root->leftNodeIDs()->contains("b"));
    EXPECT_EQ(textsOf(rv->subNodes), (QStringList{"a", "c"}));
    // This also proves that the stray record is gone: it has no view, so with it the child records
    // would be longer than the child views.
    expectInStep(rv);
    // The child keeps its parent links; the caller decides where it goes.
    EXPECT_EQ(b->supNode(), rv);
    EXPECT_EQ(b->nodeModel->parentNodeModel(), root);

    // Children, right, left; the left list is rebuilt although b was not on it.
    QStringList order;
    for (const auto &w : root->writes) {
        order.append(w.field);
        EXPECT_TRUE(w.writtenThrough);
    }
    EXPECT_EQ(order, (QStringList{"sub", "right", "left"}));
}

TEST_F(AdapterTest, AnySequenceOfAttachesAndDetachesKeepsRecordsInStep)
{
    // Each step: attach a new or a detached view at (total, left, right), or
    // detach the view at a position.
    struct Step
    {
        // Decides which of the other fields count: an attach reads the three positions and a
        // detach reads only pick.
        bool attach;
        qint64 total, left, right;
        int pick;   // detach: position in the child list
    };
    // The first sequence gives children n0, then n1 n0, then n1 n0 n2, as position 5 is past the
    // end. Detaching at 1 takes n0 away and empties the right list, and n3 goes in at 1: n1 n3 n2,
    // with n3 alone on the right.
    const std::vector<std::vector<Step>> sequences = {
        {{true, 0, -1, 0, 0}, {true, 0, 0, -1, 0}, {true, 5, 1, -1, 0}, {false, 0, 0, 0, 1}, {true, 1, -1, 1, 0}},
        {{true, -1, 0, -1, 0}, {true, 0, -1, -1, 0}, {false, 0, 0, 0, 0}, {true, 2, 2, 2, 0}, {false, 0, 0, 0, 0}},
        {{true, 3, 3, 3, 0}, {true, 0, 0, 0, 0}, {true, 1, -1, 1, 0}, {false, 0, 0, 0, 2}, {false, 0, 0, 0, 0},
         {false, 0, 0, 0, 0}, {true, 0, 0, -1, 0}},
    };
    for (size_t s = 0; s < sequences.size(); ++s) {
        SCOPED_TRACE(testing::Message() << "sequence " << s);
        // A new root for each sequence, so that no list carries over from the one before.
        FakeNodeView *rv = view(node(QStringLiteral("root%1").arg(s), {}, 0));
        int made = 0;
        for (const Step &step : sequences[s]) {
            if (step.attach) {
                // The counter runs on after a detach, so an id is not used twice under one root
                // and equal id lists really mean equal children.
                FakeNodeView *c = view(node(QStringLiteral("n%1").arg(made++)));
                PXNodeRelationCharger::mapNodeSubNode(rv, c, PXNodeIndex(step.total, step.left, step.right));
            } else if (step.pick < rv->subNodes.size()) {
                // The view is looked up by its current position. In the third sequence pick 2
                // takes n0, which the two later attaches have pushed to the end.
                PXNodeRelationCharger::mapNodeDisconnectSubNode(rv, rv->subNodes[step.pick]);
            }
            // Checked after every step, not just at the end, because a later attach or detach
            // could rebuild a list and hide an earlier mismatch.
            expectInStep(rv);
        }
    }
}

TEST_F(AdapterTest, AttachAndSaveWritesExactlyTheTwoRows)
{
    // The grandchild is there to stay unsaved: a save that went down the subtree would make three
    // rows instead of two.
    auto grand = node("grand");
    auto childModel = node("child", {grand});
    auto parentModel = node("parent", {}, 0);
    // The parent starts collapsed, and attaching a child has to open it; otherwise the new child
    // would be hidden at once.
    parentModel->setHideSubNode(true);
    FakeNodeView *p = view(parentModel);
    FakeNodeView *ch = view(childModel);

    PXNodeRelationCharger::mapNodeAddSubNode(p, ch, PXNodeIndex(0, -1, 0));
    EXPECT_EQ(count(db(), "t1_node"), 2);
    EXPECT_EQ(scalar(db(), "select count(*) as v from t1_node where identifier in ('parent', 'child')").toInt(), 2);
    EXPECT_EQ(scalar(db(), "select subNodeIdentifiers as v from t1_node where identifier = 'parent'")
                  .toString()
                  .contains("child"),
              true);
    EXPECT_EQ(scalar(db(), "select parentIdentifier as v from t1_node where identifier = 'child'").toString(),
              "parent");
    EXPECT_FALSE(parentModel->hideSubNode());
    EXPECT_TRUE(parentModel->shouldUpdateData());
    EXPECT_EQ(textsOf(p->subNodes), QStringList{"child"});
}

TEST_F(AdapterTest, AttachAndSaveInsideAnOpenTransactionJoinsIt)
{
    FakeNodeView *p = view(node("parent", {}, 0));
    FakeNodeView *ch = view(node("child"));
    // SQLite does not allow a BEGIN inside an open transaction, so the attach must do its two
    // saves within this one instead of starting its own.
    PXSqliteModelManager::dataSaveinTransaction(
        [&] { PXNodeRelationCharger::mapNodeAddSubNode(p, ch, PXNodeIndex(0, -1, -1)); });
    EXPECT_EQ(count(db(), "t1_node"), 2);
}

TEST_F(AdapterTest, AttachWithoutSavingWritesNothing)
{
    auto parentModel = node("parent", {node("old")}, 0);
    PXMapNode *p = PXNodeSqliteModel::getNodeFromNodeModel(parentModel);
    ASSERT_NE(p, nullptr);
    // Gives the parent a row to compare with later. Only the parent is saved, not "old", which is
    // why the count below stays at 1.
    PXSqliteModelManager::dataSaveinTransaction([&] { parentModel->saveSelf(ST_EDIT); });
    const QVariant before = scalar(db(), "select subNodeIdentifiers as v from t1_node where identifier = 'parent'");
    parentModel->writes.clear();

    FakeNodeView *a = view(node("a"));
    FakeNodeView *b = view(node("b"));
    // Both calls insert at child position 0, so the later one ends up in front: first a, old and
    // then b, a, old.
    PXNodeRelationCharger::mapNodeAddSubNodeWithoutSave2DB(p, a, PXNodeIndex(0, -1, 0));
    PXNodeRelationCharger::mapNodeSubNode(p, b, PXNodeIndex(0, 0, -1));
    EXPECT_EQ(textsOf(p->subNodes), (QStringList{"b", "a", "old"}));
    EXPECT_TRUE(a->nodeModel->shouldUpdateData());
    EXPECT_EQ(count(db(), "t1_node"), 1);
    EXPECT_EQ(scalar(db(), "select subNodeIdentifiers as v from t1_node where identifier = 'parent'"), before);
    // Without this check the loop below would pass on an empty list and prove nothing about how
    // the changes were made.
    ASSERT_FALSE(parentModel->writes.empty());
    for (const auto &w : parentModel->writes)
        EXPECT_FALSE(w.writtenThrough) << w.field.toStdString();
    // Attaching without a save must not leave normal updates switched off for whatever runs next.
    EXPECT_TRUE(manager()->allowNormalUpdata());
}
