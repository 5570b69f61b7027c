// The project window on the real map canvas: the map shown as node views,
// the window's keys and clicks reaching the canvas and its node views, the
// canvas's reports reaching the window, the suggestion keys.
#include "window_fixture.h"

#include "app/AppMain.h"
#include "app/PXMapViewAdapter.h"
#include "app/PXNodePictureView.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/node/NodePictureView.h"
#include "mapview/node/PXMapNodeView.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Bundle.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXDatabase.h"

namespace {

class CanvasWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        installApplicationInterfaces();
        PXMapView::setAnimationsEnabled(false);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        PXMapView::setAnimationsEnabled(true);
    }

    // A window for a new project on the real canvas, shown and in front.
    void openOnCanvas(const QString &name = QStringLiteral("Mechanics"))
    {
        project = makeProject(name);
        ASSERT_TRUE(showInWindow(new PXMainViewController()));
        adapter = dynamic_cast<PXMapViewAdapter *>(controller->mapView());
        // The canvas lays the map out on the main queue.
        for (int i = 0; i < 150 && !adapter->rootNode(); ++i)
            QTest::qWait(20);
    }

    PXMapNodeView *root() const { return dynamic_cast<PXMapNodeView *>(adapter->rootNode()); }

    // Until the new node's deferred edit has started (keys typed before
    // then wait for it).
    void waitForEdit() const
    {
        for (int i = 0; i < 100 && !adapter->editNode(); ++i)
            QTest::qWait(10);
    }

    // A point of a node view in window coordinates.
    QPoint windowPointOf(PXMapNodeView *node) const
    {
        PXClipView *view = adapter->canvas()->clipView();
        const QPointF scenePoint = node->mapToScene(node->boundingRect().center());
        return view->viewport()->mapTo(window, view->mapFromScene(scenePoint));
    }

    // A click near the lower left corner of the canvas, away from the nodes.
    void clickEmptyCanvas()
    {
        QWidget *viewport = adapter->canvas()->clipView()->viewport();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          viewport->mapTo(window, QPoint(12, viewport->height() - 12)));
        QCoreApplication::processEvents();
    }

    void sendKey(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), Qt::Key(k), mods);
        QCoreApplication::processEvents();
    }

    PXMapViewAdapter *adapter = nullptr;
};

} // namespace

TEST_F(CanvasWindowTest, TheProjectMapShowsAsNodeViewsAndTheWindowKeysEditIt)
{
    openOnCanvas();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->widget()->window(), window);
    EXPECT_EQ(adapter->mapModel(), controller->selectedMapModel());
    PXMapNodeView *node = root();
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->text.isEmpty());

    // A click on the empty canvas clears the selection, a click on the root
    // selects it; the format tab follows the canvas.
    clickEmptyCanvas();
    EXPECT_TRUE(adapter->selectedNodes().isEmpty());
    EXPECT_FALSE(controller->fontSizeBtn->isEnabled());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPointOf(node));
    QCoreApplication::processEvents();
    ASSERT_EQ(adapter->selectedNodes(), QList<PXMapNode *>{node});
    EXPECT_TRUE(controller->fontSizeBtn->isEnabled());

    // The window point of the root lies in its frame on the canvas (y up).
    const QPointF canvasPoint = adapter->canvasPointFromWindow(windowPointOf(node));
    EXPECT_TRUE(node->frame().adjusted(-1, -1, 1, 1).contains(canvasPoint))
        << canvasPoint.x() << "," << canvasPoint.y();
    EXPECT_TRUE(adapter->containsWindowPoint(windowPointOf(node)));
    EXPECT_FALSE(adapter->containsWindowPoint(QPointF(-5, -5)));

    // Return adds a child, undone by Ctrl+Z; the undo button follows.
    sendKey(Qt::Key_Return);
    ASSERT_EQ(node->subNodes.size(), 1);
    EXPECT_EQ(node->nodeModel->subNodeModels().size(), 1);
    EXPECT_TRUE(controller->undoBtn->isEnabled());
    waitForEdit();
    adapter->endEditing(node->subNodes.first());
    adapter->setSelectedNodes({node});
    sendKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(node->subNodes.size(), 0);
    EXPECT_EQ(node->nodeModel->subNodeModels().size(), 0);

    // Space starts editing the selected node, typing goes to its label, a
    // click on the empty canvas ends it.
    adapter->setSelectedNodes({node});
    sendKey(Qt::Key_Space);
    EXPECT_TRUE(adapter->nodeIsEditing(node));
    EXPECT_EQ(adapter->editNode(), node);
    // Typed slowly: the undone child's deferred start of editing (0.3 s after
    // its creation) must not end this node's editing.
    for (const QChar c : QStringLiteral("Force")) {
        QTest::keyClick(window->windowHandle(), c.toLatin1());
        QTest::qWait(80);
    }
    clickEmptyCanvas();
    EXPECT_FALSE(adapter->nodeIsEditing(node));
    EXPECT_EQ(node->text, QStringLiteral("Force"));
    EXPECT_EQ(node->nodeModel->nodeString(), QStringLiteral("Force"));
}

TEST_F(CanvasWindowTest, AFormatOfANodeViewAndTheZoomReachTheWindow)
{
    openOnCanvas();
    PXMapNodeView *node = root();
    ASSERT_NE(node, nullptr);
    const PXNodeFormat format = adapter->formatOfNode(node);
    EXPECT_GT(format.pointSize, 0);
    EXPECT_EQ(format.fontName, node->font().name);
    EXPECT_EQ(format.alignment, int(node->alignment()));
    EXPECT_EQ(adapter->formatOfNode(nullptr).pointSize, 0);

    // At scale 1 zooming in is off; one step out turns it on again.
    adapter->zoomOut();
    EXPECT_LT(adapter->canvas()->zoomScale(), 1.0);
    EXPECT_TRUE(controller->zoomInBtn->isEnabled());
    adapter->zoomIn();
    EXPECT_FALSE(controller->zoomInBtn->isEnabled());

}

TEST_F(CanvasWindowTest, TheMapHistoryIsTheProjectsAndTheRootTextRenamesTheTreeItem)
{
    // A project still named after the default root text takes the root's
    // new text, and so does the map's file-tree item.
    openOnCanvas(Bundle::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize")));
    const std::shared_ptr<PXFileManager> history = project->fileMG();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->currentFile(), adapter->mapModel());

    PXMapNodeView *node = root();
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(adapter->mapModel()->node());
    adapter->setSelectedNodes({node});
    sendKey(Qt::Key_Space);
    ASSERT_TRUE(adapter->nodeIsEditing(node));
    for (const QChar c : QStringLiteral("Kinematics"))
        QTest::keyClick(window->windowHandle(), c.toLatin1());
    clickEmptyCanvas();
    EXPECT_EQ(node->text, QStringLiteral("Kinematics"));
    EXPECT_EQ(adapter->mapModel()->name(), QStringLiteral("Kinematics"));
    EXPECT_EQ(adapter->mapModel()->node()->name(), QStringLiteral("Kinematics"));
}

TEST_F(CanvasWindowTest, PicturesOfNodesUseTheResizableView)
{
    NodePictureView *view = NodePictureView::create(QRectF(0, 0, 80, 60));
    auto *picture = dynamic_cast<PXNodePictureView *>(view);
    ASSERT_NE(picture, nullptr);
    struct Finished : NodePictureViewDelegate
    {
        QSizeF size;
        void didFinishChangeSize(const QSizeF &s) override { size = s; }
    } finished;
    picture->setDelegate(&finished);
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    picture->setMinSize(QSizeF(20, 20));
    EXPECT_TRUE(picture->resizeView()->isHidden());
    picture->setImage(image);
    EXPECT_FALSE(picture->resizeView()->isHidden());
    EXPECT_EQ(picture->resizeView()->image(), image);
    picture->setResizable(true);
    EXPECT_TRUE(picture->resizeView()->resizable());
    picture->setStayInSuperview(false);
    EXPECT_FALSE(picture->resizeView()->stayInSuperview());
    picture->setFrame(QRectF(0, 0, 120, 90));
    EXPECT_EQ(picture->resizeView()->frame(), QRectF(0, 0, 120, 90));
    picture->resizeView()->delegate()->didFinishChangeSize(QSizeF(100, 75));
    EXPECT_EQ(finished.size, QSizeF(100, 75));
    delete view;
}

TEST(MapViewAdapter, TheWindowAnswersThirteenOfTheFifteenCanvasOperations)
{
    PXMapViewAdapter adapter;
    EXPECT_FALSE(adapter.respondsTo(PXMapViewDelegate::DidChangeSelectedNodes));
    struct Callbacks : PXMapViewCallbacks
    {
        void mapViewDidChangeSelectedNodes(const QList<PXMapNode *> &) override {}
        void mapViewDidChangeScale(double) override {}
        void mapViewDidCreateMapModel(const PXMapModelPtr &) override {}
        void mapViewDidAddMapModel(const PXMapModelPtr &) override {}
        void mapViewDidSelectedMapModel(const PXMapModelPtr &, const QString &) override {}
        void mapViewDeleteMapModel(const PXMapModelPtr &) override {}
        void mapViewDidChangeUndoManager() override {}
        void mapViewDidFinishAreaShotForNode(PXMapNode *, const QImage &) override {}
        void mapViewPresentPop(QWidget *, QWidget *, const QRectF &, int) override {}
        void changeRightMenuState() override {}
        void mapViewDidChangeName(const QString &) override {}
        bool mapViewDidFormulaKeyboardClickedByPoint(YDownPoint) override { return false; }
        void mapViewStartLoad(const PXMapModelPtr &, int) override {}
    } callbacks;
    adapter.setDelegate(&callbacks);
    int answered = 0;
    for (int op = PXMapViewDelegate::DidChangeSelectedNodes; op <= PXMapViewDelegate::StartLoad; ++op)
        answered += adapter.respondsTo(PXMapViewDelegate::Operation(op)) ? 1 : 0;
    EXPECT_EQ(answered, 13);
    EXPECT_FALSE(adapter.respondsTo(PXMapViewDelegate::DidCancelMapModel));
    EXPECT_FALSE(adapter.respondsTo(PXMapViewDelegate::DidSelectedContentMapModel));
}

TEST_F(CanvasWindowTest, ASizeForSeveralNodesIsSavedOnceAndUndoneInOneStep)
{
    openOnCanvas();
    PXMapNodeView *top = root();
    ASSERT_NE(top, nullptr);
    for (int i = 0; i < 2; ++i) {
        adapter->setSelectedNodes({top});
        sendKey(Qt::Key_Return);
        ASSERT_EQ(top->subNodes.size(), i + 1);
        waitForEdit();
        adapter->endEditing(top->subNodes.last());
    }
    QList<PXMapNodeView *> views{top};
    for (PXMapNode *child : top->subNodes)
        views << dynamic_cast<PXMapNodeView *>(child);
    QList<double> before;
    for (PXMapNodeView *v : views)
        before << v->font().pointSize;
    adapter->setSelectedNodes({views.at(0), views.at(1), views.at(2)});

    controller->fontSizeBtn->setCurrentIndex(30 - 8);
    controller->fontSizeBtnAction(controller->fontSizeBtn);
    for (PXMapNodeView *v : views) {
        EXPECT_EQ(v->font().pointSize, 30);
        ASSERT_TRUE(v->nodeModel->font().has_value());
        EXPECT_EQ(v->nodeModel->font()->pointSize, 30);
    }
    // The rows hold the new size.
    for (PXMapNodeView *v : views) {
        PXResultSetPtr rs = PXSqliteModelManager::shareManager()->db()->executeQuery(
            QStringLiteral("select fontText from t1_node where identifier = ?"), {v->nodeModel->identifier()});
        ASSERT_TRUE(rs && rs->next());
        EXPECT_TRUE(rs->stringForColumn(QStringLiteral("fontText")).contains(QStringLiteral("30")))
            << rs->stringForColumn(QStringLiteral("fontText")).toStdString();
    }

    // One undo step restores every size; redo sets them again.
    adapter->undo();
    for (qsizetype i = 0; i < views.size(); ++i)
        EXPECT_EQ(views.at(i)->font().pointSize, before.at(i)) << i;
    adapter->redo();
    for (PXMapNodeView *v : views)
        EXPECT_EQ(v->font().pointSize, 30);
}
