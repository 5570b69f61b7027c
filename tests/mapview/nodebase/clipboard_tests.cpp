// The in-process clipboard: order of copied nodes, detached copies, each copy
// replacing only its own content, the kind left alone.

#include "adapter_fixture.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXPasteboard.h"

// The text label's copy record; the clipboard never looks inside.
class PXFormulaTextInfo
{
public:
    // std::make_shared in the tests needs a complete type, which is why the record is defined here
    // and not just declared.
    int tag = 0;
};

namespace {

class ClipboardTest : public AdapterTest
{
protected:
    // The board is one shared object for the whole process, so whatever an earlier test copied
    // would still be on it.
    void SetUp() override
    {
        AdapterTest::SetUp();
        PXPasteboard *board = PXPasteboard::shareBoard();
        board->setPasteNodeModels({});
        board->setPasteMapModels({});
        board->setFormulaTextInfo(nullptr);
        board->setPasteboardType(0);
    }

    // All frames have the same size, so the order of copied nodes can depend only on the position
    // given here.
    FakeNodeView *placed(const QString &id, double x, double y)
    {
        FakeNodeView *v = view(node(id));
        v->setFrame(QRectF(x, y, 40, 20));
        return v;
    }

    // Takes records; inside this fixture it hides the function of the same name that the other
    // tests use on views.
    static QStringList textsOf(const PXNodeModelList &models)
    {
        QStringList texts;
        for (const PXNodeModelPtr &m : models)
            texts.append(m->nodeString());
        return texts;
    }
};

} // namespace

TEST_F(ClipboardTest, CopiedNodesAreOrderedByPositionForTheLayout)
{
    struct Case
    {
        quint64 layoutType;
        QStringList expected;
    };
    // Frames: a at (30, 10), b at (10, 50), c at (20, 30), d at (10, 30).
    const Case cases[] = {
        {0, {"b", "d", "c", "a"}},   // x ascending; b and d keep their given order
        {1, {"b", "c", "d", "a"}},   // y descending: y points up, topmost first
        {2, {"b", "c", "d", "a"}},
    };
    // Nodes level on the sorted axis keep the order they were given in. For layouts 1 and 2 the y
    // values are 50 for b, 30 for c and d, and 10 for a, so c stays before d.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layoutType);
        const QList<PXMapNode *> nodes = {placed("a", 30, 10), placed("b", 10, 50), placed("c", 20, 30),
                                          placed("d", 10, 30)};
        // Each pass copies onto the same board, so the comparison also fails if nodes of the pass
        // before are still there.
        PXPasteboard::shareBoard()->addMapNode(nodes, c.layoutType);
        EXPECT_EQ(textsOf(PXPasteboard::shareBoard()->pasteNodeModels()), c.expected);
    }
}

TEST_F(ClipboardTest, StoredNodesAreDetachedCopies)
{
    auto child = node("child");
    auto source = node("source", {child});
    // Set on the source so that the cleared flag on the copy is a result of copying and not just
    // the initial value.
    source->setShouldUpdateData(true);
    PXPasteboard::shareBoard()->addNodeModels({source});
    const PXNodeModelList stored = PXPasteboard::shareBoard()->pasteNodeModels();
    ASSERT_EQ(stored.size(), 1);
    const PXNodeModelPtr copy = stored[0];
    EXPECT_NE(copy, source);
    EXPECT_NE(copy->identifier(), source->identifier());
    EXPECT_FALSE(copy->shouldUpdateData());
    ASSERT_EQ(copy->subNodeModels().size(), 1);
    EXPECT_NE(copy->subNodeModels()[0], child);

    // Edits after the copy, on the node and on its child: a copy that shared either record would
    // show the new text.
    source->setNodeString("edited on the canvas");
    child->setNodeString("edited too");
    EXPECT_EQ(copy->nodeString(), "source");
    EXPECT_EQ(copy->subNodeModels()[0]->nodeString(), "child");
}

TEST_F(ClipboardTest, EachCopyReplacesOnlyItsOwnContentAndKeepsTheKind)
{
    PXPasteboard *board = PXPasteboard::shareBoard();
    // Set by hand to a value other than the 0 from SetUp, so any copy call that touched the kind
    // would be noticed below.
    board->setPasteboardType(1);
    auto info = std::make_shared<PXFormulaTextInfo>();
    board->addFormulaText(info);
    auto map = PXMapSqliteModel::modelWithIdentifier("MAP-1");
    map->setName("one");
    board->addMapModels({map});
    board->addNodeModels({node("first"), node("second")});
    ASSERT_EQ(board->pasteMapModels().size(), 1);
    // Keeps the board's own copy of the map, so the checks further down can tell that it is still
    // the same record and was not copied anew.
    const PXMapModelPtr storedMap = board->pasteMapModels()[0];
    EXPECT_NE(storedMap, map);
    EXPECT_NE(storedMap->identifier(), map->identifier());
    EXPECT_EQ(storedMap->name(), "one");

    // One node after two: the list must be replaced, not extended, while map and text record stay.
    board->addNodeModels({node("third")});
    EXPECT_EQ(textsOf(board->pasteNodeModels()), QStringList{"third"});
    EXPECT_EQ(board->pasteMapModels(), PXMapModelList{storedMap});
    EXPECT_EQ(board->formulaTextInfo(), info);   // the record itself, no copy
    EXPECT_EQ(board->pasteboardType(), 1u);

    auto other = std::make_shared<PXFormulaTextInfo>();
    board->addFormulaText(other);
    // An empty list is a copy like any other: it clears the stored maps and leaves nodes and text
    // record alone.
    board->addMapModels({});
    EXPECT_EQ(board->formulaTextInfo(), other);
    EXPECT_TRUE(board->pasteMapModels().isEmpty());
    EXPECT_EQ(textsOf(board->pasteNodeModels()), QStringList{"third"});
    EXPECT_EQ(board->pasteboardType(), 1u);
}
