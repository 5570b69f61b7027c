/*
 * Exercises edits to a node tree and checks two things after each: the live models' child lists
 * and the rows and list columns stored in SQLite. Most tests build a small tree through the
 * fixture or by writing rows, run one operation on PXNodeSqliteModel and compare both sides. A
 * node is held in a total child list and may also be in a left or right list, and each list exists
 * as models and as identifiers, so the setup has to fill both forms. Undo steps are run in order
 * on one UndoManager, so each step starts from the state the previous one left.
 */
#include "node_edit_fixture.h"

#include "model/PXNodeIndex.h"
#include "platform/UndoManager.h"

#include <QFile>
#include <QFileInfo>

namespace {

// QImage leaves a new image's pixels uninitialised, so the fill is what gives it defined content.
QImage treeSolid(QColor colour)
{
    QImage img(5, 4, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The cast is unchecked: the pointer must be non-null and the node really a PXNodeSqliteModel. The
// reference does not keep the node alive, so the caller's pointer has to outlive its use.
PXNodeSqliteModel &sql(const PXNodeModelPtr &n)
{
    return static_cast<PXNodeSqliteModel &>(*n);
}

// Runs one user action as its own undo group.
template <class F>
void asGroup(UndoManager &um, F &&f)
{
    // Begin and end must pair up, so f must not throw. A group in which nothing was registered
    // leaves canUndo() false, which the cases without a parent rely on.
    um.beginUndoGrouping();
    f();
    um.endUndoGrouping();
}

} // namespace

TEST_F(NodeEditTest, DetachFromRightSideUndoAndRedo)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr root = storedNode(QStringLiteral("ROOT"), map, 0);
    PXNodeModelPtr a = storedNode(QStringLiteral("A"), map, 1);
    PXNodeModelPtr b = storedNode(QStringLiteral("B"), map, 1);
    PXNodeModelPtr c = storedNode(QStringLiteral("C"), map, 1);
    link(root, {a, b, c});
    root->setRightNodeModels({b, c});
    // Side lists are set twice, as models and as identifiers. The qualified call names the base
    // setter directly and skips virtual dispatch, so nothing a derived class adds to it runs
    // during the setup.
    root->PXNodeBaseModel::setRightNodeIDs(QStringList{QStringLiteral("B"), QStringLiteral("C")});
    root->setLeftNodeModels({a});
    root->PXNodeBaseModel::setLeftNodeIDs(QStringList{QStringLiteral("A")});
    UndoManager um;

    // The last argument decides about the rows. False only unlinks B, so its row must still exist
    // afterwards; true, as in DetachWithoutAParentObject, deletes it as well.
    asGroup(um, [&] { sql(b).parentModel(root, b, &um, false); });
    EXPECT_EQ(ids(root->subNodeModels()), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(ids(root->rightNodeModels()), QStringList({QStringLiteral("C")}));
    EXPECT_EQ(storedList(QStringLiteral("ROOT"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(storedList(QStringLiteral("ROOT"), QStringLiteral("rightNodeIDs")), QStringList({QStringLiteral("C")}));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("B")));
    EXPECT_NE(map->modifyTime(), QStringLiteral("OLD"));

    // Undo puts it back second among all children and first on the right.
    ASSERT_TRUE(um.canUndo());
    um.undo();
    // B sat at position 1 of the total list and 0 of the right list. An undo that merely appended
    // it would give A, C, B and C, B, so both positions have to be remembered separately.
    EXPECT_EQ(ids(root->subNodeModels()), ids({a, b, c}));
    EXPECT_EQ(ids(root->rightNodeModels()), ids({b, c}));
    EXPECT_EQ(root->rightNodeIDs(), QStringList({QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(ids(root->leftNodeModels()), ids({a}));
    EXPECT_EQ(storedList(QStringLiteral("ROOT"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("B")));

    // Redo of a detach always deletes the rows.
    ASSERT_TRUE(um.canRedo());
    um.redo();
    EXPECT_EQ(ids(root->subNodeModels()), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_FALSE(nodeRowExists(QStringLiteral("B")));
    // This undo has more to do than the first one: the redo deleted B's row, so it must be written
    // again besides being linked back into the lists.
    um.undo();
    EXPECT_TRUE(nodeRowExists(QStringLiteral("B")));
    EXPECT_EQ(ids(root->rightNodeModels()), ids({b, c}));
}

TEST_F(NodeEditTest, AttachPositionsUndoAndRedo)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr parent = storedNode(QStringLiteral("P"), map, 0);
    PXNodeModelPtr x = storedNode(QStringLiteral("X"), map, 1);
    PXNodeModelPtr y = storedNode(QStringLiteral("Y"), map, 1);
    link(parent, {x, y});
    parent->setLeftNodeModels({x, y});
    parent->PXNodeBaseModel::setLeftNodeIDs(QStringList{QStringLiteral("X"), QStringLiteral("Y")});
    UndoManager um;

    // (0, 7, -1): first among all children, appended on the left.
    PXNodeModelPtr c = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("new"), 1, QStringLiteral("C"));
    PXNodeModelPtr grand = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("below"), 2, QStringLiteral("G"));
    // G hangs below C before the attach, so attaching C has to write the whole subtree and undoing
    // it has to remove both rows.
    link(c, {grand});
    // The index holds the total, left and right positions in that order. The left list has two
    // entries, so 7 lies past its end and C lands last, giving X, Y, C, while total position 0
    // gives C, X, Y.
    asGroup(um, [&] { sql(parent).parentModel(parent, c, PXNodeIndex(0, 7, -1), &um); });
    EXPECT_EQ(ids(parent->subNodeModels()), ids({c, x, y}));
    EXPECT_EQ(parent->subNodeIdentifiers(), ids({c, x, y}));
    EXPECT_EQ(ids(parent->leftNodeModels()), ids({x, y, c}));
    EXPECT_EQ(storedList(QStringLiteral("P"), QStringLiteral("leftNodeIDs")), ids({x, y, c}));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("C")));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("G")));

    um.undo();
    EXPECT_EQ(ids(parent->subNodeModels()), ids({x, y}));
    EXPECT_EQ(ids(parent->leftNodeModels()), ids({x, y}));
    EXPECT_EQ(storedList(QStringLiteral("P"), QStringLiteral("subNodeIdentifiers")), ids({x, y}));
    // Undoing an attach takes the rows away too, unlike the detach with false above, which leaves
    // them.
    EXPECT_FALSE(nodeRowExists(QStringLiteral("C")));
    EXPECT_FALSE(nodeRowExists(QStringLiteral("G")));

    um.redo();
    // The redo must apply the same index again and so reach the same two orders as the first
    // attach, not append C to both lists.
    EXPECT_EQ(ids(parent->subNodeModels()), ids({c, x, y}));
    EXPECT_EQ(ids(parent->leftNodeModels()), ids({x, y, c}));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("C")));

    // (-1, -1, -1): appended, on no side.
    PXNodeModelPtr d = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("d"), 1, QStringLiteral("D"));
    asGroup(um, [&] { sql(parent).parentModel(parent, d, PXNodeIndex(-1, -1, -1), &um); });
    // The total list goes from C, X, Y to C, X, Y, D. Being on neither side is a valid state, so a
    // child in the total list need not be in a side list.
    EXPECT_EQ(parent->subNodeModels().last(), d);
    EXPECT_FALSE(parent->leftNodeModels().contains(d));
    EXPECT_FALSE(parent->rightNodeModels().contains(d));

    // Left wins over right.
    PXNodeModelPtr e = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("e"), 1, QStringLiteral("E"));
    // Total position 1 turns C, X, Y, D into C, E, X, Y, D and left position 0 turns X, Y, C into
    // E, X, Y, C. The right position is given but has no effect, because a node goes to one side
    // only.
    asGroup(um, [&] { sql(parent).parentModel(parent, e, PXNodeIndex(1, 0, 0), &um); });
    EXPECT_EQ(parent->leftNodeModels().first(), e);
    EXPECT_FALSE(parent->rightNodeModels().contains(e));
    EXPECT_EQ(parent->subNodeModels().at(1), e);
    um.undo();
    EXPECT_FALSE(parent->subNodeModels().contains(e));
    EXPECT_FALSE(parent->leftNodeModels().contains(e));
    EXPECT_FALSE(nodeRowExists(QStringLiteral("E")));

    // Without a parent: rows written, nothing to undo.
    UndoManager fresh;
    PXNodeModelPtr lone = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("lone"), 2, QStringLiteral("LONE"));
    // There is no list to insert into, so the total position 0 has no effect.
    asGroup(fresh, [&] { sql(lone).parentModel(nullptr, lone, PXNodeIndex(0, -1, -1), &fresh); });
    EXPECT_TRUE(nodeRowExists(QStringLiteral("LONE")));
    EXPECT_FALSE(fresh.canUndo());
}

TEST_F(NodeEditTest, DetachWithoutAParentObject)
{
    UndoManager um;

    // The stored parent row does not exist: data removed, nothing to undo.
    PXNodeModelPtr stray = storedNode(QStringLiteral("STRAY"), nullptr);
    stray->PXNodeBaseModel::setParentIdentifier(QStringLiteral("GONE"));
    // With a null parent the operation depends on the child's stored parent identifier. GONE has
    // no row, so there is no list to repair or restore and no undo step is registered. That also
    // lets um be used again below with an empty history.
    asGroup(um, [&] { sql(stray).parentModel(nullptr, stray, &um, true); });
    EXPECT_FALSE(nodeRowExists(QStringLiteral("STRAY")));
    EXPECT_FALSE(um.canUndo());

    // The parent is loaded by its stored identifier; it has no child models.
    PXNodeModelPtr parent = storedNode(QStringLiteral("P"), nullptr, 1);
    // X and Y exist only as identifiers in this list, with no rows of their own, so the detach
    // must edit the stored list without needing its other entries to load.
    parent->PXNodeBaseModel::setSubNodeIdentifiers(
        QStringList{QStringLiteral("X"), QStringLiteral("C"), QStringLiteral("Y")});
    // The base setter changes only the object. The detach is handed no parent object and loads P
    // itself, so the list has to be in the row first.
    parent->saveToDataBase(db(), ST_EDIT);
    PXNodeModelPtr child = storedNode(QStringLiteral("C"), nullptr);
    child->PXNodeBaseModel::setParentIdentifier(QStringLiteral("P"));
    child->saveToDataBase(db(), ST_EDIT);

    asGroup(um, [&] { sql(child).parentModel(nullptr, child, &um, true); });
    EXPECT_EQ(storedList(QStringLiteral("P"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_FALSE(nodeRowExists(QStringLiteral("C")));

    ASSERT_TRUE(um.canUndo());
    um.undo();
    EXPECT_TRUE(nodeRowExists(QStringLiteral("C")));
    // C returns at the end and not at its old place: X, C, Y becomes X, Y on the detach and X, Y,
    // C on the undo. Only a parent with linked child models, as in the first test, gets the old
    // position back.
    EXPECT_EQ(storedList(QStringLiteral("P"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("C")}));

    ASSERT_TRUE(um.canRedo());
    um.redo();
    EXPECT_FALSE(nodeRowExists(QStringLiteral("C")));
    EXPECT_EQ(storedList(QStringLiteral("P"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("X"), QStringLiteral("Y")}));
}

TEST_F(NodeEditTest, OrphanRepairReattachesLostRows)
{
    const PXMapModelPtr map = storedMap();
    // Writes one row directly, with no linked parent or child models, so the parent identifier and
    // the child list can be made to disagree. With no children given, the list stays unset.
    const auto row = [&](const QString &id, const QString &parent, const QStringList &children = {}) {
        PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(id);
        n->PXNodeBaseModel::setParentIdentifier(parent);
        n->PXNodeBaseModel::setMapIdentifier(map->identifier());
        if (!children.isEmpty())
            n->PXNodeBaseModel::setSubNodeIdentifiers(children);
        n->saveToDataBase(db(), ST_EDIT);
    };
    // Rows in this order: O1 and O2 name P without being listed, B is
    // listed by P but names Q, X is listed and missing; O1 has its own orphan.
    row(QStringLiteral("P"), QString(), {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("X")});
    row(QStringLiteral("O1"), QStringLiteral("P"));
    row(QStringLiteral("A"), QStringLiteral("P"));
    row(QStringLiteral("O2"), QStringLiteral("P"));
    row(QStringLiteral("B"), QStringLiteral("Q"));
    row(QStringLiteral("OO"), QStringLiteral("O1"));

    EXPECT_TRUE(PXNodeSqliteModel::findLossNodeModelByIdentifier(QStringLiteral("P")));
    // The stored list B, A, X is rebuilt rather than extended. X has no row and drops out, B stays
    // and has its parent corrected from Q to P, O1 and O2 are added, and the old order of B before
    // A is not kept.
    EXPECT_EQ(storedList(QStringLiteral("P"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("O1"), QStringLiteral("O2")}));
    EXPECT_EQ(nodeColumn(QStringLiteral("B"), QStringLiteral("parentIdentifier")).toString(), QStringLiteral("P"));
    // The repair goes on below a node it has just reattached: O1 was itself lost, and its own
    // orphan OO is found in the same call.
    EXPECT_EQ(storedList(QStringLiteral("O1"), QStringLiteral("subNodeIdentifiers")), QStringList({QStringLiteral("OO")}));

    // Only a re-parented child: the list stays, the level gives false.
    row(QStringLiteral("R"), QString(), {QStringLiteral("S"), QStringLiteral("MISSING")});
    row(QStringLiteral("S"), QStringLiteral("ELSEWHERE"));
    // False does not mean that nothing was written, since S has its parent corrected in this very
    // call. A caller cannot use the result to tell whether rows changed.
    EXPECT_FALSE(PXNodeSqliteModel::findLossNodeModelByIdentifier(QStringLiteral("R")));
    EXPECT_EQ(nodeColumn(QStringLiteral("S"), QStringLiteral("parentIdentifier")).toString(), QStringLiteral("R"));
    // MISSING survives here while X was dropped from P, because R has no orphan to add and its
    // list is not rewritten.
    EXPECT_EQ(storedList(QStringLiteral("R"), QStringLiteral("subNodeIdentifiers")),
              QStringList({QStringLiteral("S"), QStringLiteral("MISSING")}));

    EXPECT_FALSE(PXNodeSqliteModel::findLossNodeModelByIdentifier(QStringLiteral("NO-SUCH-ROW")));

    // Rows that list each other, or themselves, end the walk.
    row(QStringLiteral("C1"), QStringLiteral("C2"), {QStringLiteral("C2")});
    row(QStringLiteral("C2"), QStringLiteral("C1"), {QStringLiteral("C1")});
    row(QStringLiteral("SELF"), QStringLiteral("SELF"), {QStringLiteral("SELF")});
    // These four rows form a chain, not a cycle: each names the one above it and none has a child
    // list. LOOP therefore gains LOOPKID and gives true, while C1 and SELF are already consistent
    // and give false.
    row(QStringLiteral("LOOP"), QString());
    row(QStringLiteral("LOOPKID"), QStringLiteral("LOOP"));
    row(QStringLiteral("LOOPGRAND"), QStringLiteral("LOOPKID"));
    row(QStringLiteral("LOOP2"), QStringLiteral("LOOPGRAND"));
    EXPECT_FALSE(PXNodeSqliteModel::findLossNodeModelByIdentifier(QStringLiteral("C1")));
    EXPECT_FALSE(PXNodeSqliteModel::findLossNodeModelByIdentifier(QStringLiteral("SELF")));
    EXPECT_TRUE(PXNodeSqliteModel::findLossNodeModelByIdentifier(QStringLiteral("LOOP")));
    // SELF is both listed by itself and names itself as parent, yet must appear once in its list
    // and not be added a second time as an orphan.
    EXPECT_EQ(storedList(QStringLiteral("SELF"), QStringLiteral("subNodeIdentifiers")), QStringList({QStringLiteral("SELF")}));
}

TEST_F(NodeEditTest, WalksEndOnCyclicTrees)
{
    const PXMapModelPtr map = storedMap();
    PXNodeModelPtr a = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("alpha"), 0, QStringLiteral("A"));
    PXNodeModelPtr b = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("beta"), 1, QStringLiteral("B"));
    // This makes two cycles: a is its own child, and a and b contain each other. Every walk below
    // has to remember visited nodes, or it would never return.
    link(a, {b, a});
    link(b, {a});
    a->setMapModelLink(map);

    // A is in the result because it is its own child, and it is there once although both lists
    // name it.
    EXPECT_EQ(ids(a->allSubNode()), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    // The key is matched inside the text, so "a" finds both "alpha" and "beta".
    EXPECT_EQ(ids(a->searchResultForNodeWithKey(QStringLiteral("a"))), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(a->searchResultForNodeWithIdentfier(QStringLiteral("A")).size(), 1);
    EXPECT_TRUE(a->subNodeContentMaps().isEmpty());
    sql(a).buildRelationship();
    EXPECT_EQ(b->parentNodeModel(), a);
    // The map was set on a alone, so b can only have got it from the walk down the tree.
    EXPECT_EQ(b->mapModel(), map);
    sql(a).checkConnectionWithContentMap();

    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked copy" : "detached copy");
        PXNodeModelPtr copy = linked ? PXNodeSqliteModel::modelWithModel(a) : PXNodeSqliteModel::modelWithDataCopyFromModel(a);
        ASSERT_NE(copy, nullptr);
        // The size 2 shows that copying ended and that the copy reaches two nodes, as the source
        // does.
        EXPECT_EQ(copy->allSubNode().size(), 2);
    }
    // Writing and removing the rows of the cyclic subtree.
    sql(a).parentModel(nullptr, a, PXNodeIndex(-1, -1, -1), nullptr);
    EXPECT_TRUE(nodeRowExists(QStringLiteral("A")));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("B")));
    // The type of the third argument picks the overload: a PXNodeIndex attaches, an UndoManager
    // pointer detaches. Here the manager is null, so rows are removed with nothing recorded.
    sql(a).parentModel(nullptr, a, nullptr, true);
    EXPECT_FALSE(nodeRowExists(QStringLiteral("B")));

    a->setShouldUpdateData(true);
    a->setMapIdentifier(QString());
    // Clearing the map identifier on a has to carry down to b, and stop there although b lists a
    // again.
    EXPECT_TRUE(b->mapIdentifier().isEmpty());

    a->setSubNodeModels({});   // breaks the cycle so the records can go
    b->setSubNodeModels({});
}

TEST_F(NodeEditTest, RelationsAndIdentifierChecks)
{
    const PXMapModelPtr map = storedMap();
    const PXMapModelPtr sub = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("SUB-1"));
    // SUB-1 can be resolved because it is a child file of the node's map. SUB-MISSING is set up
    // nowhere.
    map->setChildFileModels({sub});
    PXNodeModelPtr root = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("r"), 0, QStringLiteral("R"));
    PXNodeModelPtr kid = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("k"), 1, QStringLiteral("K"));
    link(root, {kid});
    root->setMapModelLink(map);
    kid->PXNodeBaseModel::setContentMapIdentifiers(QStringList{QStringLiteral("SUB-1"), QStringLiteral("SUB-MISSING")});

    sql(root).buildRelationship();
    EXPECT_EQ(kid->parentNodeModel(), root);
    EXPECT_EQ(kid->mapModel(), map);
    EXPECT_EQ(kid->contentMapModels(), PXMapModelList({sub}));
    // An identifier that resolves to no map gives no model but stays in the identifier list: two
    // identifiers, one model.
    EXPECT_EQ(kid->contentMapIdentifiers()->size(), 2);
    EXPECT_EQ(sub->sourceNodeModel(), kid);
    EXPECT_EQ(sql(root).subNodeContentMaps(), PXMapModelList({sub}));

    // Clears only the link from the map back to its node. The check has to restore it from the
    // content maps that kid still holds.
    sub->setSourceNodeModel(nullptr);
    sql(root).checkConnectionWithContentMap();
    EXPECT_EQ(sub->sourceNodeModel(), kid);

    // The function answers true for an invalid list. One bad entry is enough, even after a good
    // one, so it cannot stop at the first; a number is not accepted as an identifier, and an empty
    // list is valid.
    const struct {
        QVariantList list;
        bool invalid;
    } checks[] = {
        {{}, false},
        {{QStringLiteral("0D5F4C1E-9A4B-4C55-8E0B-3C0F9B1A2D11"), QStringLiteral("7A1C2B3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")}, false},
        {{QStringLiteral("0D5F4C1E-9A4B-4C55-8E0B-3C0F9B1A2D11"), QStringLiteral("abcd")}, true},
        {{qint64(12345678)}, true},
    };
    for (const auto &c : checks)
        EXPECT_EQ(sql(root).checkContentIdentifierValidateForIdentifiers(c.list), c.invalid);
}

TEST_F(NodeEditTest, PurgeFromRecycleDatabase)
{
    PXDatabase *recycle = manager()->deleteDB();
    ASSERT_NE(recycle, nullptr);
    // The apostrophe would end an SQL string literal early if the identifier were pasted into a
    // statement as it is, so finding and deleting this row depends on it being bound or escaped.
    const QString odd = QStringLiteral("R'1");
    PXNodeModelPtr root = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("r"), 4, odd);
    PXNodeModelPtr kept = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("k"), 4, QStringLiteral("KEPT"));
    PXNodeModelPtr bystander = PXNodeSqliteModel::creatNewNodeoModel(QStringLiteral("b"), 2, QStringLiteral("BY"));
    link(root, {kept});
    for (const PXNodeModelPtr &n : {root, kept}) {
        n->PXNodeBaseModel::setContentImage(treeSolid(Qt::red));
        ASSERT_TRUE(n->attachNSImage(n->contentImage(), false));
        n->saveToDataBase(recycle, ST_DELETE);
    }
    // This node is in the recycle database but not linked below root, so the purge must leave its
    // row alone.
    bystander->saveToDataBase(recycle, ST_DELETE);
    kept->saveToDataBase(db(), ST_RECOVER);   // restored into the project

    sql(root).removeFromDeleteDB();
    EXPECT_FALSE(nodeRowExists(odd, recycle));
    EXPECT_FALSE(nodeRowExists(QStringLiteral("KEPT"), recycle));
    EXPECT_TRUE(nodeRowExists(QStringLiteral("BY"), recycle));
    // Both recycle rows go, but an image file goes only if no project row still needs it. root has
    // no row in the project database and loses its file; KEPT was saved there again and keeps it.
    EXPECT_FALSE(QFileInfo::exists(root->imagePath()));
    EXPECT_TRUE(QFileInfo::exists(kept->imagePath()));
}

TEST_F(NodeEditTest, UnreachedConstructorsAndSearch)
{
    PXNodeModelPtr made = PXNodeSqliteModel::creatMainNodeSqlite(QStringLiteral("main"), QStringLiteral("MAIN"));
    EXPECT_EQ(made->nodeType(), 0u);
    EXPECT_TRUE(made->shouldUpdateData());
    EXPECT_TRUE(nodeRowExists(QStringLiteral("MAIN")));
    // The identifier already has a row, so that row is loaded and the text "other" is ignored
    // instead of overwriting "main".
    PXNodeModelPtr again = PXNodeSqliteModel::creatMainNodeSqlite(QStringLiteral("other"), QStringLiteral("MAIN"));
    EXPECT_EQ(again->nodeString(), QStringLiteral("main"));

    storedNode(QStringLiteral("K1"), nullptr, 2, QStringLiteral("one"));
    storedNode(QStringLiteral("K2"), nullptr, 2, QStringLiteral("two"));
    // made gets child identifiers but no child models, so the search has to read the children's
    // text from their rows.
    made->PXNodeBaseModel::setSubNodeIdentifiers(QStringList{QStringLiteral("K1"), QStringLiteral("K2")});
    // Despite the name, the function returns the matching child or null, not a yes or no. The
    // assertion comes first because the next line dereferences the result.
    ASSERT_NE(PXNodeSqliteModel::isContainSubNodeString(QStringLiteral("two"), made), nullptr);
    EXPECT_EQ(PXNodeSqliteModel::isContainSubNodeString(QStringLiteral("two"), made)->identifier(), QStringLiteral("K2"));
    EXPECT_EQ(PXNodeSqliteModel::isContainSubNodeString(QStringLiteral("six"), made), nullptr);
}
