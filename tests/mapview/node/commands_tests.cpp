// Node commands: delete with its confirmation, copy, cut and paste (file
// addresses first, subtrees once, types and collapsed flags), pictures from
// files and their rotation, export, insert formula, with their analytics
// and stored rows.

#include "node_fixture.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/VUAlertPopover.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/node/NodeFileChooser.h"
#include "model/PXPasteboard.h"
#include "platform/Bundle.h"
#include "platform/Pasteboard.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One object serves both analytics paths, so events is a single list in call order: recordEvent
// adds the bare name, while logEvent adds category and action joined by a slash and drops the
// rest.
class Recorder : public PXAnalytics, public PXTrackerSink
{
public:
    void recordEvent(const QString &name) override { events << name; }
    void logEvent(const QString &category, const QString &action, const QString &, qint64,
                  const QVariantMap &) override
    {
        events << category + u'/' + action;
    }
    QStringList events;
};

// Answers at once in place of a file dialog. An empty path stands for a cancelled choice, and
// asked counts both kinds of request, so a test can tell a command that never asked from one that
// was cancelled.
class FakeChooser : public NodeFileChooser
{
public:
    QString chooseImageFile(QWidget *) override
    {
        ++asked;
        return imagePath;
    }
    QString chooseSaveFile(QWidget *, const QString &name, const QString &extension) override
    {
        ++asked;
        suggested = name + u'.' + extension;
        return savePath;
    }
    QString imagePath, savePath, suggested;
    int asked = 0;
};

} // namespace

// Runs node commands on a small stored map against a recording canvas, delegate, analytics and
// file chooser. A test calls build() first, then showView() if it opens the delete popover, sets
// canvas.selection where the command depends on it, and checks views, rows and events.
class CommandTest : public NodeTest
{
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        recorder = std::make_shared<Recorder>();
        PXAnalytics::setCurrent(recorder);
        PXTrackerSink::setCurrent(recorder);
        chooser = std::make_shared<FakeChooser>();
        NodeFileChooser::setCurrent(chooser);
        // This flag and both pasteboards outlive a single test. A flag left true would make
        // deletions skip the question, and content left behind could be picked up by the next
        // paste.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("IgnoreNodeDeleteMessage"));
        Pasteboard::general().clearContents();
        PXPasteboard::shareBoard()->setPasteNodeModels({});
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        // Popovers still open are closed through their last button, which is Cancel in the delete
        // question, so no deletion runs during clean-up.
        for (VUAlertPopover *p : VUAlertPopover::liveList())
            if (p->alert() && !p->alert()->buttons().isEmpty())
                p->alert()->buttons().last()->click();
        graphics.reset();
        NodeFileChooser::setCurrent(nullptr);
        PXAnalytics::setCurrent(nullptr);
        PXTrackerSink::setCurrent(nullptr);
        UserDefaults::standard().removeObjectForKey(QStringLiteral("IgnoreNodeDeleteMessage"));
        NodeTest::TearDown();
    }

    // Root, main "a" with "a1" (which has "a11"), main "b", annotation "note".
    void build()
    {
        auto a = node("a", QStringLiteral("first"), 1);
        auto b = node("b", QStringLiteral("second"), 1);
        auto note = node("note", QStringLiteral("note"), 3);
        auto a1 = node("a1", QStringLiteral("a one"), 2);
        auto a11 = node("a11", QStringLiteral("a one one"), 2);
        // storedMap() is given only the levels down to a1, so a11 is joined, linked and saved by
        // hand. Its map identifier is set before saving so that the row can carry it.
        attach(a1, {a11});
        a11->PXNodeBaseModel::setMapIdentifier(QStringLiteral("M"));
        // The order a, b, note fixes the positions the tests use: child(root, 0) is a, 1 is b and
        // 2 is the annotation.
        map = storedMap(0, 0, {a, b, note}, {a1});
        a11->setMapModelLink(map);
        a11->saveDataToLocal(7);
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        canvas.delegate = &delegate;
        canvas.show(root);
        root->refreshWithLayoutType(0);
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    }

    void showView()
    {
        graphics = std::make_unique<QGraphicsView>(&canvas.scene);
        graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        graphics->resize(1000, 800);
        graphics->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graphics.get()));
    }

    QString writeImage(const QString &name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and so needs a
        // void function.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    int nodeRows(const QString &id) { return rows(db(), "t1_node", QStringLiteral("identifier = '%1'").arg(id)); }

    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<FakeChooser> chooser;
    QTemporaryDir dir;
    PXMapModelPtr map;
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
    RecordingDelegate delegate;
    std::unique_ptr<QGraphicsView> graphics;
};

TEST_F(CommandTest, CancelWithTheBoxTickedDeletesNothingButStopsAsking)
{
    build();
    showView();
    PXMapNodeView *b = child(root, 1);
    canvas.selection = {b};
    b->deleteCommand();
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    Alert *alert = VUAlertPopover::liveList().first()->alert();
    EXPECT_EQ(alert->messageText(), Bundle::localizedString("KW_SureDelete", "PXLocalize"));
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons()[0]->text(), Bundle::localizedString("DuveVOV", "Localize"));
    EXPECT_EQ(alert->buttons()[1]->text(), Bundle::localizedString("Cancel", "Localize"));
    EXPECT_EQ(alert->alertStyle(), Alert::Style::Critical);
    ASSERT_TRUE(alert->showsSuppressionButton());
    // The box counts whichever button closes the alert: ticked and then cancelled, it keeps the
    // node but still sets the flag.
    alert->suppressionButton()->setChecked(true);
    alert->buttons()[1]->click();
    EXPECT_EQ(root->subNodes.size(), 3) << "Cancel deletes nothing";
    EXPECT_EQ(nodeRows("b"), 1);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("IgnoreNodeDeleteMessage")));

    // No more question: deleted at once, selection cleared, one undo step.
    b->deleteCommand();
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());
    EXPECT_FALSE(root->subNodes.contains(b));
    EXPECT_TRUE(canvas.selection.isEmpty());
    EXPECT_EQ(nodeRows("b"), 0);
    canvas.undo.undo();
    EXPECT_TRUE(root->subNodes.contains(b));
    EXPECT_EQ(nodeRows("b"), 1);
    // Both commands count, the cancelled one too, since the event marks the request and not the
    // deletion.
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/删除节点")), 2);
}

TEST_F(CommandTest, ConfirmedDeleteRemovesTheSubtreeAndSeveralSelectedGoToTheCanvas)
{
    build();
    showView();
    PXMapNodeView *a = child(root, 0);
    canvas.selection = {a, child(root, 1)};
    // With more than one node selected the view hands the deletion to the canvas and asks nothing
    // itself.
    a->deleteNode();
    EXPECT_EQ(canvas.calls.count(QStringLiteral("deleteNodes")), 1);
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());

    canvas.selection = {a};
    a->deleteNode();
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    VUAlertPopover::liveList().first()->alert()->buttons()[0]->click();
    EXPECT_FALSE(root->subNodes.contains(a));
    for (const char *id : {"a", "a1", "a11"})
        EXPECT_EQ(nodeRows(id), 0) << id;
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("IgnoreNodeDeleteMessage")));
    // One undo brings back all three rows, and a returns to its old place ahead of b rather than
    // at the end.
    canvas.undo.undo();
    for (const char *id : {"a", "a1", "a11"})
        EXPECT_EQ(nodeRows(id), 1) << id;
    EXPECT_EQ(root->nodeModel->subNodeIdentifiers().value_or(QStringList()), (QStringList{"a", "b", "note"}));

    root->setPreviewMode(true);
    a->deleteCommand();
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty()) << "read-only maps refuse silently";
    // deleteNode() ran twice above without adding this event: it comes from deleteCommand(), and
    // not when the map is read-only.
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/删除节点")), 0);
}

TEST_F(CommandTest, PastingCopiedNodesOnceWithTypesAndCollapsedFlags)
{
    build();
    PXMapNodeView *a = child(root, 0);
    PXMapNodeView *a1 = child(a, 0);
    PXMapNodeView *note = child(root, 2);
    a->nodeModel->setHideSubNode(true);
    // The main node and its own child are both copied: the subtree comes once.
    PXPasteboard::shareBoard()->addMapNode(QList<PXMapNode *>{a, a1}, 0);
    // A web address held as text is not a file address, so it does not get in the way of the
    // copied nodes.
    Pasteboard::general().setString(QStringLiteral("https://example.org/remote.png"));
    canvas.selection = {a1};
    a1->paste();
    ASSERT_EQ(canvas.addedParent, a1);
    ASSERT_EQ(canvas.added.size(), 1);
    PXMapNode *pasted = canvas.added.first();
    // The type is adapted to the new parent: a is 1 under the root, and its copy becomes 2 under
    // a1, which is itself of type 2.
    EXPECT_EQ(pasted->type, 2) << "a main node pasted under a normal node";
    EXPECT_NE(pasted->nodeModel->identifier(), QStringLiteral("a"));
    EXPECT_TRUE(pasted->nodeModel->hideSubNode()) << "keeps its collapsed state";
    // The copy keeps the depth of the original, with one child for a1 and one below it for a11.
    // Although a1 was also copied on its own, it does not appear a second time.
    ASSERT_EQ(pasted->subNodes.size(), 1);
    ASSERT_EQ(pasted->subNodes.first()->subNodes.size(), 1);
    for (PXNodeModelPtr n : pasted->nodeModel->allSubNode()) {
        EXPECT_EQ(nodeRows(n->identifier()), 1);
        EXPECT_EQ(nodeColumn("mapIdentifier", n->identifier()).toString(), map->identifier());
    }
    for (const QString &e : {QStringLiteral("项目详情页/粘贴节点")})
        EXPECT_EQ(recorder->events.count(e), 1);

    // A copied annotation stays an annotation; annotations take no paste.
    note->copySelf();
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/复制节点")), 1);
    child(root, 1)->paste();
    // The canvas keeps the nodes of the latest call, so the count is 1 again and not 2.
    ASSERT_EQ(canvas.added.size(), 1);
    EXPECT_EQ(canvas.added.first()->type, 3);
    canvas.added.clear();
    note->paste();
    EXPECT_TRUE(canvas.added.isEmpty());

    root->setPreviewMode(true);
    a1->paste();
    // The three are the pastes into a1, b and the annotation. The annotation takes nothing, yet
    // its attempt is counted; the fourth, on the read-only map, is not.
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/粘贴节点")), 3) << "none on a read-only map";
}

TEST_F(CommandTest, AFileAddressOnThePasteboardComesFirstAsAPictureChild)
{
    build();
    PXMapNodeView *b = child(root, 1);
    PXPasteboard::shareBoard()->addMapNode(QList<PXMapNode *>{child(root, 0)}, 0);
    const QString path = writeImage(QStringLiteral("wide.png"), 400, 200);
    Pasteboard::general().setUrls({QUrl::fromLocalFile(path)});
    b->paste();
    EXPECT_TRUE(canvas.added.isEmpty()) << "the copied nodes wait";
    ASSERT_EQ(b->subNodes.size(), 1);
    auto *pic = child(b, 0);
    EXPECT_EQ(pic->type, 4);
    EXPECT_EQ(pic->contentImage().width(), 300) << "shown from a copy 300 wide";
    // The height follows the width: 400 by 200 scaled to 300 wide gives 200 * 300 / 400 = 150.
    // Only the shown copy shrinks.
    EXPECT_EQ(pic->imageSize(), QSizeF(300, 150));
    const QImage stored(pic->nodeModel->imagePath());
    EXPECT_EQ(stored.size(), QSize(400, 200)) << "the file keeps the unscaled picture";
    EXPECT_EQ(nodeRows(pic->nodeModel->identifier()), 1);
    EXPECT_EQ(nodeColumn("nodeType", pic->nodeModel->identifier()).toInt(), 4);
    EXPECT_TRUE(recorder->events.contains(QStringLiteral("创建图片节点-按钮")));

    // Picture data comes next.
    QImage red(20, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    Pasteboard::general().setImage(red);
    b->paste();
    ASSERT_EQ(b->subNodes.size(), 2);
    // At 20 wide the picture is under 300 and keeps its size; it is not enlarged.
    EXPECT_EQ(child(b, 1)->contentImage().size(), QSize(20, 10));
}

TEST_F(CommandTest, PictureChildFromAFileAndItsRotation)
{
    build();
    PXMapNodeView *b = child(root, 1);
    chooser->imagePath.clear();
    b->createImageSubNode();
    EXPECT_EQ(chooser->asked, 1);
    EXPECT_TRUE(b->subNodes.isEmpty()) << "cancelled";
    chooser->imagePath = dir.filePath(QStringLiteral("missing.png"));
    b->createImageSubNode();
    EXPECT_TRUE(b->subNodes.isEmpty()) << "an unreadable file makes no node";

    chooser->imagePath = writeImage(QStringLiteral("p.png"), 300, 200);
    b->createImageSubNode();
    ASSERT_EQ(b->subNodes.size(), 1);
    PXMapNodeView *pic = child(b, 0);
    EXPECT_EQ(pic->imageSize(), QSizeF(300, 200));
    // Only the picture shows: no text label stays behind as an empty frame.
    ASSERT_NE(pic->functionLabel(), nullptr);
    EXPECT_TRUE(pic->functionLabel()->isHidden());
    // All three calls count, including the cancelled one and the one with the unreadable file.
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/右键新建图片节点")), 3);
    // Cleared so that a step found after the rotation could only come from the rotation.
    canvas.undo.removeAllActions();

    pic->rotateImage();
    // A quarter turn swaps the sides, and four places have to agree on it: the view's size, the
    // record's size, the picture shown and the file on disk. If one lagged behind, the picture
    // could look stretched or come back unturned when loaded again.
    EXPECT_EQ(pic->imageSize(), QSizeF(200, 300));
    EXPECT_EQ(pic->nodeModel->imageSize(), QSizeF(200, 300));
    EXPECT_EQ(pic->contentImage().size(), QSize(200, 300));
    EXPECT_EQ(QImage(pic->nodeModel->imagePath()).size(), QSize(200, 300))
        << pic->nodeModel->imagePath().toStdString() << " " << QFileInfo(pic->nodeModel->imagePath()).size();
    EXPECT_FALSE(canvas.undo.canUndo()) << "rotation registers no undo";
    pic->anticRotateImage();
    EXPECT_EQ(pic->imageSize(), QSizeF(300, 200));
}

TEST_F(CommandTest, CutCopiesThenAsksAndExportSavesOnlyParents)
{
    build();
    showView();
    PXMapNodeView *a = child(root, 0);
    canvas.selection = {a};
    a->cut();
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    // Button 1 is Cancel. The copy is made before the question, so refusing the deletion leaves
    // the node both on the map and on the pasteboard.
    VUAlertPopover::liveList().first()->alert()->buttons()[1]->click();
    EXPECT_TRUE(root->subNodes.contains(a)) << "cancelled";
    ASSERT_EQ(PXPasteboard::shareBoard()->pasteNodeModels().size(), 1) << "the copy stays";
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/剪切节点")), 1);

    PXMapNodeView *b = child(root, 1);
    b->exportCommand();
    EXPECT_EQ(chooser->asked, 0) << "a leaf exports nothing";
    // A leaf is turned away before the chooser is asked, but the request is still counted.
    EXPECT_EQ(recorder->events.count(QStringLiteral("项目详情页/将节点导出成文件")), 1);
    chooser->savePath = dir.filePath(QStringLiteral("out.plexora"));
    a->exportCommand();
    EXPECT_EQ(chooser->suggested, QStringLiteral("first.plexora"));
    EXPECT_TRUE(QFile::exists(chooser->savePath));
}

TEST_F(CommandTest, InsertFormulaStartsEditingAndOpensThePalette)
{
    build();
    PXMapNodeView *b = child(root, 1);
    b->insertFormula();
    EXPECT_TRUE(b->isEditing());
    EXPECT_EQ(canvas.edited, b);
    EXPECT_TRUE(canvas.overlay.calls.contains(QStringLiteral("showLatexView")));
    // A palette symbol goes into it; a formula left empty would not be kept.
    b->functionLabel()->insertLatex(QStringLiteral("x"), 0);
    b->endEditing();
    // Checked after editing has ended; one key means one stored formula, the symbol x put in
    // above.
    EXPECT_EQ(b->nodeModel->formulaString().count(QStringLiteral("formulaLatex")), 1);
    b->changeRightMenuState();
    // The whole list is compared, so this also shows that the steps before it left no recorded
    // call on the delegate.
    EXPECT_EQ(delegate.calls, QStringList{"changeRightMenuState"});
}
