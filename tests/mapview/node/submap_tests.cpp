// Sub-maps of a node: a new empty map named after the node, moving the
// children into a new map, linking a map another node links, the menu
// entries, the more button, and the sign with several linked maps.

#include "node_fixture.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "mapview/layout/PXLayoutPass.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QMenu>
#include <QStyleHints>
#include <QTest>

namespace {
// Checks how nodes and sub-maps are tied together: creating an empty sub-map, moving children into
// one, moving a link between nodes, and the sign, menu and button that lead from map to map. The
// recorder implements both analytics interfaces and writes into one list, so a test can check the
// order of events across the two. SetUp() installs it globally and TearDown() removes it. build()
// stores a map, loads and lays out its views on a canvas with a recording delegate; the tests then
// act on a view and compare models, table rows, delegate calls and events.
class SubmapRecorder : public PXAnalytics, public PXTrackerSink
{
public:
    void recordEvent(const QString &name) override { events << name; }
    // Keeps just the action; the other four arguments are dropped, so the list holds plain names
    // from both interfaces.
    void logEvent(const QString &, const QString &action, const QString &, qint64, const QVariantMap &) override
    {
        events << action;
    }
    QStringList events;
};
} // namespace

class SubMapTest : public NodeTest
{
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        // A fresh recorder for each test, so events do not carry over. The same object is then
        // installed for both interfaces.
        recorder = std::make_shared<SubmapRecorder>();
        PXAnalytics::setCurrent(recorder);
        PXTrackerSink::setCurrent(recorder);
    }
    void TearDown() override
    {
        // The window shows canvas.scene, so it is closed before the rest is taken down.
        graphics.reset();
        PXAnalytics::setCurrent(nullptr);
        PXTrackerSink::setCurrent(nullptr);
        NodeTest::TearDown();
    }

    // Root, main "a" with children "c1", "c2", "c3", annotation "note".
    void build()
    {
        auto a = node("a", QStringLiteral("first"), 1);
        auto note = node("note", QStringLiteral("note"), 3);
        // Layout 1 and skin 3, values the sub-map test looks for again in the new map. The three
        // children go to the first main node, "a"; the annotation gets none.
        map = storedMap(1, 3, {a, note},
                        {node("c1", QStringLiteral("one")), node("c2", QStringLiteral("two")),
                         node("c3", QStringLiteral("three"))});
        map->setLineType(1);
        map->setWorkSpaceModel(m_project);
        map->setShouldUpdateData(true);
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.type = 1;
        canvas.delegate = &delegate;
        canvas.show(root);
        // The refresh comes before the layout because it sets the label widths from which the
        // positions follow.
        root->refreshWithLayoutType(1);
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    }

    // Counts the map's rows in the file table: 1 means stored, 0 means not.
    int mapRows(const QString &id) { return rows(db(), "t1_file", QStringLiteral("identifier = '%1'").arg(id)); }

    std::shared_ptr<SubmapRecorder> recorder;
    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
    RecordingDelegate delegate;
    std::unique_ptr<QGraphicsView> graphics;
};

TEST_F(SubMapTest, ANewSubMapTakesTheNodesTextFormulasAndTheMapsLook)
{
    build();
    PXMapNodeView *a = child(root, 0);
    const QString formulas = QStringLiteral(R"([{"formulaLatex":"x^2","formulaLocation":"3"}])");
    a->nodeModel->setNodeString(QStringLiteral("abc d"));
    a->nodeModel->setFormulaString(formulas);
    a->createContentMapModel();
    ASSERT_EQ(a->nodeModel->contentMapModels().size(), 1);
    const PXMapModelPtr sub = a->nodeModel->contentMapModels().first();
    EXPECT_TRUE(a->containedMap);
    EXPECT_FALSE(a->signContentMapView() && a->signContentMapView()->isHidden());
    // The map is named after the view's text, while its root node takes the raw node string and
    // the formula record, checked further down.
    EXPECT_EQ(sub->name(), a->text);
    EXPECT_EQ(sub->type(), 1u);
    EXPECT_EQ(sub->skinIndex(), 3);
    EXPECT_EQ(sub->layoutType(), 1u);
    EXPECT_EQ(sub->lineType(), 1u);
    // Two separate ties: the parent is the map that holds the sub-map in the file tree, the source
    // is the node that links it.
    EXPECT_EQ(sub->parentFileModel(), map);
    EXPECT_EQ(sub->sourceNodeModel(), a->nodeModel);
    ASSERT_NE(sub->rootNodeModel(), nullptr);
    EXPECT_EQ(sub->rootNodeModel()->nodeString(), QStringLiteral("abc d"));
    EXPECT_EQ(sub->rootNodeModel()->formulaString(), formulas);
    EXPECT_EQ(mapRows(sub->identifier()), 1);
    EXPECT_EQ(rows(db(), "t1_node", QStringLiteral("identifier = '%1'").arg(sub->rootNodeModel()->identifier())), 1);
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("didCreateMapModel:") + a->text});
    // The order is part of the check: the event for the successful creation comes before the one
    // for the menu command.
    EXPECT_EQ(recorder->events, (QStringList{"创建子图-成功状态", "右键新建子图"}));
    EXPECT_FALSE(canvas.undo.canUndo()) << "no undo";

    // Annotations refuse, after their analytics.
    recorder->events.clear();
    child(root, 1)->createContentMapModel();
    EXPECT_TRUE(child(root, 1)->nodeModel->contentMapModels().isEmpty());
    // Both events are recorded even though the annotation got no map, so they do not prove that
    // one was created.
    EXPECT_EQ(recorder->events.size(), 2);
}

TEST_F(SubMapTest, MovingTheChildrenLeavesTheNodeBareAndNothingToUndo)
{
    build();
    PXMapNodeView *a = child(root, 0);
    // The first child links a map of its own (no file-tree item).
    auto own = mapWithNodes(QStringLiteral("OWN"), QStringLiteral("Own"));
    own->setShouldUpdateData(true);
    contain(map, {own});
    own->setWorkSpaceModel(m_project);
    own->saveDataToLocal(7);
    // Gives the first child a link of its own, to see whether links survive the move.
    child(a, 0)->addContentMapModel(own);
    // Drops the calls made while setting up, so the list compared below belongs to the move alone.
    delegate.calls.clear();
    // Something of the children on the undo stack.
    canvas.undoGroupWithBlock([&] { child(a, 2)->setAlignment(1); });
    ASSERT_TRUE(canvas.undo.canUndo());

    // The children are copied under new identifiers into the new map and their old rows are
    // deleted, which is why the loop below finds no row for the old ones.
    a->createSubNodeToContentMapModel();
    EXPECT_TRUE(a->subNodes.isEmpty());
    for (const char *id : {"c1", "c2", "c3"})
        EXPECT_EQ(rows(db(), "t1_node", QStringLiteral("identifier = '%1'").arg(id)), 0) << id;
    ASSERT_EQ(a->nodeModel->contentMapModels().size(), 1);
    const PXMapModelPtr sub = a->nodeModel->contentMapModels().first();
    const PXNodeModelPtr subRoot = sub->rootNodeModel();
    ASSERT_NE(subRoot, nullptr);
    EXPECT_EQ(subRoot->nodeType(), 0u);
    EXPECT_FALSE(subRoot->hideSubNode());
    // The new root is made from "a" but must not take over the link to the sub-map, or the map
    // would contain a link to itself.
    EXPECT_TRUE(subRoot->contentMapModels().isEmpty());
    EXPECT_NE(subRoot->identifier(), QStringLiteral("a"));
    ASSERT_EQ(subRoot->subNodeModels().size(), 3);
    // The children keep their order: "two" is still at index 1.
    EXPECT_EQ(subRoot->subNodeModels()[1]->nodeString(), QStringLiteral("two"));
    EXPECT_EQ(subRoot->subNodeModels()[0]->contentMapModels().size(), 1) << "the linked map is copied along";
    EXPECT_EQ(mapRows(sub->identifier()), 1);
    // Four rows: the new root and its three children.
    EXPECT_EQ(rows(db(), "t1_node", QStringLiteral("mapIdentifier = '%1'").arg(sub->identifier())), 4);
    EXPECT_EQ(sub->name(), a->text);
    EXPECT_EQ(sub->sourceNodeModel(), a->nodeModel);
    EXPECT_TRUE(a->containedMap);
    // Moving children reports an added map, where creating an empty one reports a created map. The
    // change of undo manager follows it.
    EXPECT_EQ(delegate.calls,
              (QStringList{QStringLiteral("didAddMapModel:") + a->text, QStringLiteral("didChangeUndoManager")}))
        << "the old linked map has no file-tree item";
    EXPECT_EQ(recorder->events.count(QStringLiteral("将子节点转移到新子图")), 1);
    canvas.undo.undo();
    EXPECT_TRUE(a->subNodes.isEmpty()) << "undo brings nothing back";
}

TEST_F(SubMapTest, LinkingMovesTheLinkAndTheMenuEntriesAct)
{
    build();
    PXMapNodeView *a = child(root, 0);
    PXMapNodeView *c1 = child(a, 0);
    auto other = mapWithNodes(QStringLiteral("O"), QStringLiteral("Other"));
    // The map starts out under the project's root, so the checks can show that linking takes it
    // from there and puts it under the linking node's map.
    contain(m_project->rootFileModel(), {other});
    other->setWorkSpaceModel(m_project);
    c1->addContentMapModel(other);
    EXPECT_EQ(other->sourceNodeModel(), c1->nodeModel);
    EXPECT_EQ(other->parentFileModel(), map);
    EXPECT_FALSE(m_project->rootFileModel()->childFileModels().contains(other));

    // Through the link submenu of "a": the map moves over.
    QAction entry;
    // The action carries the map as its data; this is where the menu handlers get it from.
    entry.setData(QVariant::fromValue(other));
    a->addMenuAction(&entry);
    // A map has one source node at a time, so linking it to "a" first has to take it away from
    // "c1".
    EXPECT_TRUE(c1->nodeModel->contentMapModels().isEmpty());
    EXPECT_EQ(a->nodeModel->contentMapModels(), PXMapModelList{other});
    EXPECT_EQ(other->sourceNodeModel(), a->nodeModel);
    // Moving the link inside the same map must not list the child map a second time.
    EXPECT_EQ(map->childFileModels().count(other), 1);
    child(root, 1)->addContentMapModel(other);
    EXPECT_EQ(other->sourceNodeModel(), a->nodeModel) << "annotations never link";

    delegate.calls.clear();
    a->openMenuAction(&entry);
    QAction notAMap;
    // An action without a map counts as an event but opens nothing: two events are recorded below,
    // against one delegate call.
    a->openMenuAction(&notAMap);
    EXPECT_EQ(delegate.calls, QStringList{"didSelectedMapModel:Other:-"});
    EXPECT_EQ(recorder->events.count(QStringLiteral("右键打开子图")), 2);
    EXPECT_EQ(recorder->events.count(QStringLiteral("右键添加子图")), 1);
}

TEST_F(SubMapTest, TheMoreButtonLeadsBackToTheLinkingNode)
{
    build();
    // This map was not created from a node, so there is no place to lead back to and the delegate
    // stays silent.
    root->moreBtnAction();
    EXPECT_TRUE(delegate.calls.isEmpty()) << "a map that no node links";

    PXMapNodeView *a = child(root, 0);
    a->createContentMapModel();
    const PXMapModelPtr sub = a->nodeModel->contentMapModels().first();
    // The sub-map's root on a canvas of its own.
    RecordingCanvas subCanvas;
    // A second canvas and delegate keep the sub-map's calls apart from those that creating the map
    // has already left in the first.
    RecordingDelegate subDelegate;
    subCanvas.map = sub;
    subCanvas.delegate = &subDelegate;
    auto *subRoot = viewOf(sub->rootNodeModel());
    subCanvas.show(subRoot);
    subRoot->setIsContentMapNode(true);
    ASSERT_NE(subRoot->moreBtn(), nullptr);
    subRoot->moreBtnAction();
    // The call names the parent map and ends in "a", the linking node; opening a map from the menu
    // ends in "-" instead.
    EXPECT_EQ(subDelegate.calls, QStringList{QStringLiteral("didSelectedMapModel:Map:a")});
}

TEST_F(SubMapTest, TheSignWithSeveralMapsPopsTheOpenMenu)
{
    build();
    PXMapNodeView *a = child(root, 0);
    auto one = mapWithNodes(QStringLiteral("M1"), QStringLiteral("One"));
    auto two = mapWithNodes(QStringLiteral("M2"), QStringLiteral("Two"));
    a->addContentMapModel(one);
    a->addContentMapModel(two);
    // The sign has to be a shown subview with a final position before it can be clicked, hence
    // this call and a new layout after the maps are linked.
    a->showVisiableNode(true);
    updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    graphics = std::make_unique<QGraphicsView>(&canvas.scene);
    graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    graphics->resize(1000, 800);
    graphics->show();
    // The click is sent to the window handle, so the window must really be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graphics.get()));
    ASSERT_NE(a->signContentMapView(), nullptr);
    ASSERT_FALSE(a->signContentMapView()->isHidden());
    const QRectF sign = a->signContentMapView()->sceneBoundingRect();
    // Centring may scroll the view, so the scene point is mapped to a window point after it, not
    // before.
    graphics->centerOn(sign.center());
    const QPoint p = graphics->mapFromScene(sign.center());
    QTest::mousePress(graphics->windowHandle(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(graphics->windowHandle(), Qt::LeftButton, {}, p);
    // The menu is not handed out, so it is looked up among the visible top-level widgets. Reaching
    // this loop with the menu still open requires that opening it does not block.
    QMenu *popped = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
            popped = m;
    ASSERT_NE(popped, nullptr);
    // One entry per linked map, in the order in which they were linked.
    ASSERT_EQ(popped->actions().size(), 2);
    EXPECT_EQ(popped->actions()[1]->text(), QStringLiteral("Two"));
    popped->actions()[1]->trigger();
    EXPECT_TRUE(delegate.calls.contains(QStringLiteral("didSelectedMapModel:Two:-")));
    EXPECT_TRUE(recorder->events.contains(QStringLiteral("点击了打开子图按钮")));
    popped->close();
    // Waits out the double-click interval, so a click in a later test is not joined with this one
    // into a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
}

// The sign is made when first needed: a node laid out before it links a map
// shows the sign where one made at the start would stand (at the label's
// top right corner, a subview of the node), and a frame change moves it.
TEST_F(SubMapTest, ASignMadeAfterTheLayoutStandsAtTheLabelsCorner)
{
    build();
    PXMapNodeView *a = child(root, 0);
    a->showVisiableNode(true);
    // The layout is finished before the link is made, so the sign has to find its place without
    // another layout pass.
    updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    a->addContentMapModel(mapWithNodes(QStringLiteral("M1"), QStringLiteral("One")));
    NodeImageItem *sign = a->signContentMapView();
    ASSERT_NE(sign, nullptr);
    EXPECT_FALSE(sign->isHidden());
    EXPECT_EQ(sign->superview(), a);
    // Reads the label's frame at each call, so the second comparison uses the wider label and not
    // the first position.
    const auto corner = [a] {
        const QRectF label = a->functionLabel()->frame();
        // The sign starts 11 before the label's right edge and is 15 wide, so it sticks out by 4.
        // With a label at x = 4 and 152 wide, x is 4 + 152 - 11 = 145.
        return QRectF(label.x() + label.width() - 11, label.height() - 11, 15, 13);
    };
    EXPECT_EQ(sign->frame(), corner());
    a->beText(QStringLiteral("a much longer text that makes the label wider"), true);
    updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    // The pointer from before the text change is used again: the existing sign is moved along with
    // the label.
    EXPECT_EQ(sign->frame(), corner());
}
