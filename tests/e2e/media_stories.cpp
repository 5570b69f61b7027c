// Picture nodes, their preview, photos, and documents of other programs.

#include "e2e_fixture.h"
#include "pixel_compare.h"

#include "../media/fake_capture_backend.h"

#include "app/PXNodePictureView.h"
#include "common/widgets/AddButtons.h"
#include "common/widgets/WidgetResources.h"
#include "media/PXPhonePhotoViewController.h"
#include "media/PXPhonePhotoWindowController.h"
#include "media/PXTakePhotoViewController.h"
#include "media/PXTakePhotoWindowController.h"
#include "media/PicturePreviewWindow.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QFileDialog>
#include <QGraphicsScene>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QStyleHints>
#include <QTemporaryDir>

#include "documents/PXZipArchive.h"
#include "xmind_testdata.h"

namespace {

QImage photo(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

PXMapNodeView *lastChild(PXMapNodeView *node)
{
    return node->subNodes.isEmpty() ? nullptr : dynamic_cast<PXMapNodeView *>(node->subNodes.last());
}

PXNodePictureView *pictureViewOf(PXMapNodeView *node)
{
    return dynamic_cast<PXNodePictureView *>(node->contentImgView());
}

// A point of a node's picture, in the canvas viewport's coordinates: `at`
// runs from (0, 0) at the picture's top left to (1, 1) at its bottom right.
QPoint picturePoint(PXClipView *view, PXMapNodeView *node, QPointF at = QPointF(0.5, 0.5))
{
    PXNodePictureView *picture = pictureViewOf(node);
    const QRectF r = picture->boundingRect();
    const QPointF inside(r.x() + r.width() * at.x(), r.y() + r.height() * at.y());
    return view->mapFromScene(picture->mapToScene(inside));
}

PicturePreviewWindow *shownPreview()
{
    if (!PicturePreviewWindow::sharedPreviewPanelExists())
        return nullptr;
    PicturePreviewWindow *panel = PicturePreviewWindow::sharedPreviewPanel();
    return panel->isVisible() ? panel : nullptr;
}

QAction *menuItem(QMenu *menu, QAction *item)
{
    // The item as the menu holds it.
    return menu && menu->actions().contains(item) ? item : nullptr;
}

} // namespace

class MediaStory : public AppStory
{
protected:
    void TearDown() override
    {
        if (PicturePreviewWindow *panel = shownPreview())
            panel->orderOut();
        PXTakePhotoWindowController::setCaptureBackendFactory(nullptr);
        AppStory::TearDown();
    }

    // A new project whose root has a picture child made from a photo posted
    // as the photo windows post it; the front window's selected root takes it.
    PXMapNodeView *projectWithPicture(PXMainViewController **controller, QSize size = QSize(240, 160))
    {
        PXMainViewController *c = newProjectFromHome();
        if (!c)
            return nullptr;
        *controller = c;
        PXMapNodeView *root = rootOf(c);
        clickNode(c, root);
        if (!waitFor([root] { return root->isSelectedState(); }))
            return nullptr;
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("creatImageNode"),
                                                             QVariant::fromValue(photo(size, QColor(30, 140, 90))));
        if (!waitFor([root] { return root->subNodes.size() == 1; }))
            return nullptr;
        PXMapNodeView *picture = lastChild(root);
        // Laid out, on screen, with its picture view.
        if (!waitFor([picture] { return pictureViewOf(picture) && pictureViewOf(picture)->isVisible(); }))
            return nullptr;
        return animationEnded(c) ? picture : nullptr;
    }

    // Where a press takes the selected picture's bottom-right handle, in the
    // window's coordinates: inside both the handle and the picture (the
    // handle is centred on its corner).
    static QPoint bottomRightHandleInWindow(PXMainViewController *c, PXMapNodeView *picture)
    {
        PXResizeQLImageView *inner = pictureViewOf(picture)->resizeView();
        const QRectF handle = inner->handleRect(YEResizeImageGeometry::BottomRight);
        const QPointF onHandle = inner->mapToScene(inner->pointToQt(handle.center() + QPointF(-5, 5)));
        return windowPointOf(c, canvasOf(c)->clipView()->mapFromScene(onHandle));
    }

    // Where a press takes the middle of the picture, in the window's
    // coordinates.
    static QPoint pictureInWindow(PXMainViewController *c, PXMapNodeView *picture)
    {
        return windowPointOf(c, picturePoint(canvasOf(c)->clipView(), picture));
    }

    // A click on the picture, apart from any click before it, that selects
    // the node and lets its handles resize the picture; false when they do
    // not. Returns once a next press is apart from this click too.
    static bool selectPictureForResize(PXMainViewController *c, PXMapNodeView *picture)
    {
        QTest::qWait(clickPause());
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, pictureInWindow(c, picture));
        if (!waitFor([picture] { return pictureViewOf(picture)->resizable(); }))
            return false;
        QTest::qWait(clickPause());
        return true;
    }

    // Long enough between presses that they are not one double click.
    static int clickPause() { return QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50; }
};

// A photo posted through "creatImageNode" becomes a picture child of the
// selected node: shown, stored with its type and size, its picture file
// written.
TEST_F(MediaStory, PostedPhotoBecomesAStoredPictureNode)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = nullptr;
    PXMapNodeView *picture = projectWithPicture(&c, QSize(400, 300));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->type, PXMapNode::Picture);
    ASSERT_TRUE(picture->nodeModel);
    const QString map = c->selectedMapModel()->identifier();
    EXPECT_TRUE(waitFor([&] { return storedColumn(map, QStringLiteral("nodeType")).contains(QStringLiteral("4")); }));
    QImageReader stored(picture->nodeModel->imagePath());
    EXPECT_EQ(stored.size(), QSize(400, 300));
    EXPECT_EQ(picture->imageSize(), QSizeF(400, 300));
    EXPECT_FALSE(pictureViewOf(picture)->resizeView()->image().isNull());
}

// The preview of a picture node: a double press on its picture, or Space
// while it is selected, opens the picture file in the preview window; Space
// does nothing for a picture node that is not selected.
TEST_F(MediaStory, DoublePressOrSpaceOnAPictureNodeOpensItsPreview)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = nullptr;
    PXMapNodeView *picture = projectWithPicture(&c);
    ASSERT_NE(picture, nullptr);
    PXMapNodeView *root = rootOf(c);
    const QUrl file = QUrl::fromLocalFile(picture->nodeModel->imagePath());

    struct Row
    {
        const char *name;
        std::function<void()> act;
        bool opens;
    };
    const Row rows[] = {
        {"double press",
         [&] {
             // Two presses within the double-click interval, as the mouse sends them.
             const QPoint at = picturePoint(canvasOf(c)->clipView(), picture);
             QTest::mouseClick(viewportOf(c), Qt::LeftButton, Qt::NoModifier, at);
             QTest::mouseClick(viewportOf(c), Qt::LeftButton, Qt::NoModifier, at);
         },
         true},
        {"Space on the selected picture node",
         [&] {
             clickNode(c, picture);
             QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
             key(c, Qt::Key_Space);
         },
         true},
        {"Space with another node selected",
         [&] {
             clickNode(c, root);
             QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
             key(c, Qt::Key_Space);
             key(c, Qt::Key_Escape);
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (PicturePreviewWindow *panel = shownPreview())
            panel->orderOut();
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        row.act();
        if (row.opens) {
            ASSERT_TRUE(waitFor([] { return shownPreview() != nullptr; }));
            EXPECT_EQ(shownPreview()->currentPreviewItem(), file);
            EXPECT_EQ(shownPreview()->currentImage().size(), QSize(240, 160));
            if (std::string(row.name) == "double press") {
                grabIfAsked(shownPreview(), QStringLiteral("media_picture_preview"));
                grabIfAsked(windowOf(c), QStringLiteral("media_picture_node"));
            }
        } else {
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
            EXPECT_EQ(shownPreview(), nullptr);
        }
    }
}

// Presses on a selected picture node's picture reach the node: Ctrl-click
// deselects it, a drag by the picture moves the node over the others; a
// drag on a handle resizes the picture instead, and the size is stored.
// Every event goes through the window, as the mouse sends it, so that the
// window and the canvas see the modifiers.
TEST_F(MediaStory, PressesOnASelectedPictureReachTheNodeAndHandlesResize)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = nullptr;
    PXMapNodeView *picture = projectWithPicture(&c);
    ASSERT_NE(picture, nullptr);
    PXMapView *canvas = canvasOf(c);
    QWindow *window = windowOf(c)->windowHandle();
    auto clickPicture = [&](Qt::KeyboardModifiers modifiers) {
        QTest::qWait(clickPause());
        QTest::mouseClick(window, Qt::LeftButton, modifiers, pictureInWindow(c, picture));
    };

    // Ctrl-click on the selected picture takes it out of the selection.
    clickPicture(Qt::NoModifier);
    ASSERT_TRUE(waitFor([picture] { return picture->isSelectedState(); }));
    clickPicture(Qt::ControlModifier);
    EXPECT_TRUE(waitFor([picture] { return !picture->isSelectedState(); }));
    EXPECT_FALSE(canvas->selectedNodes().contains(picture));
    EXPECT_FALSE(pictureViewOf(picture)->resizable());

    // A drag on the bottom-right handle resizes the picture, not the node.
    ASSERT_TRUE(selectPictureForResize(c, picture));
    const QSizeF before = picture->imageSize();
    const QPoint press = bottomRightHandleInWindow(c, picture);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(window, press + QPoint(20, 0));
    QTest::mouseMove(window, press + QPoint(40, 0));
    EXPECT_EQ(canvas->dragNode(), nullptr) << "the node does not move";
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 0));
    EXPECT_TRUE(waitFor([&] { return picture->imageSize().width() > before.width() + 20; }));
    EXPECT_TRUE(waitFor([&] { return picture->nodeModel->imageSize().width() > before.width() + 20; }));

    // A drag by the middle of the picture drags the node, above the others.
    QTest::qWait(clickPause() + 400);
    const QPoint middle = pictureInWindow(c, picture);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(window, middle + QPoint(0, -15));
    QTest::mouseMove(window, middle + QPoint(0, -30));
    EXPECT_EQ(canvas->dragNode(), picture);
    EXPECT_EQ(canvas->frontNode(), picture);
    for (QGraphicsItem *other : picture->parentItem()->childItems()) {
        if (auto *node = dynamic_cast<PXMapNodeView *>(other); node && node != picture) {
            EXPECT_LT(node->zValue(), picture->zValue());
        }
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, middle + QPoint(0, -30));
    EXPECT_TRUE(waitFor([canvas] { return canvas->dragNode() == nullptr; }));
}

// A picture resized by its corner past its node's frame (the handles may
// take it outside) shows what a fresh paint of the window shows, during the
// drag and after it: no part of its outline or handles stays behind. The
// drag is held past the double-click interval, as a hand's drag is: the
// press that began it has been told apart from a double click by then, and
// the picture keeps the size the drag gives it.
TEST_F(MediaStory, APictureResizedPastItsNodeLeavesNoPixelsBehind)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = nullptr;
    PXMapNodeView *picture = projectWithPicture(&c);
    ASSERT_NE(picture, nullptr);
    QWindow *window = windowOf(c)->windowHandle();
    ASSERT_TRUE(selectPictureForResize(c, picture));
    const QPoint press = bottomRightHandleInWindow(c, picture);
    const QRect viewport(viewportOf(c)->mapTo(windowOf(c), QPoint(0, 0)), viewportOf(c)->size());
    const auto unlikeAFreshPaint = [&] {
        deliverQueuedEvents();
        return differingPixels(backingStorePixels(windowOf(c)), freshPaintPixels(windowOf(c)), viewport);
    };
    const QSizeF before = picture->imageSize();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    for (int step = 1; step <= 6; ++step) {
        QTest::mouseMove(window, press + QPoint(12 * step, 8 * step));
        deliverQueuedEvents();
    }
    EXPECT_EQ(unlikeAFreshPaint(), 0) << "during the drag";
    // And back in, smaller than the node was.
    for (int step = 5; step >= -4; --step) {
        QTest::mouseMove(window, press + QPoint(12 * step, 8 * step));
        deliverQueuedEvents();
    }
    EXPECT_EQ(unlikeAFreshPaint(), 0) << "back inside";
    ASSERT_TRUE(waitFor([picture] { return picture->pendingClicks() == 0; }));
    EXPECT_EQ(unlikeAFreshPaint(), 0) << "held past the double-click interval";
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, press + QPoint(-48, -32));
    ASSERT_TRUE(waitFor([&] { return picture->imageSize().width() < before.width(); }));
    ASSERT_TRUE(animationEnded(c));
    EXPECT_EQ(unlikeAFreshPaint(), 0) << "after the drag";
}

// The node menu's photo commands reach both photo windows; the photo each
// takes (from a phone over the Android Debug Bridge, from a USB camera)
// becomes a picture child of the node whose menu was used.
TEST_F(MediaStory, NodeMenuPhotoCommandsMakePictureChildren)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);

    // The phone: the adb of the tests answers for one phone with the
    // companion app, whose photo appears on the second poll.
    QTemporaryDir phone;
    ASSERT_TRUE(phone.isValid());
    qputenv("FAKE_ADB_DIR", phone.path().toLocal8Bit());
    auto answer = [&phone](const char *name, const QByteArray &text) {
        QFile file(phone.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    answer("devices.out", "List of devices attached\nABC123\tdevice\n\n");
    answer("shell-getprop.ABC123.out", "Pixel 4\r\n");
    answer("shell-pm.out", "package:com.fernwick.plexoracamera\n");
    answer("shell-ls.out", "IMG_PLEXORA.jpg\r\n");
    answer("shell-ls.after", "1");
    ASSERT_TRUE(photo(QSize(800, 600), QColor(200, 80, 40)).save(phone.filePath("photo.jpg"), "JPEG"));
    UserDefaults::standard().setString(QStringLiteral("photo/adbPath"),
                                       QStringLiteral(PLEXORA_TEST_DATA_DIR "/../../media/data/fake-adb"));
    PXPhonePhotoViewController::Timings fast;
    fast.pollInterval = 100;
    PXPhonePhotoViewController::setTimings(fast);

    // The USB camera: one camera whose still is a blue picture.
    auto camera = std::make_shared<FakeCaptureBackend::State>();
    camera->devices = {{QStringLiteral("cam0"), QStringLiteral("USB Camera")}};
    camera->still = photo(QSize(320, 240), QColor(40, 60, 220));
    PXTakePhotoWindowController::setCaptureBackendFactory(
        [camera] { return std::make_unique<FakeCaptureBackend>(camera); });

    struct Row
    {
        const char *name;
        QAction *(PXMapNodeView::*item)();
        QSize size;
    };
    const Row rows[] = {{"phone", &PXMapNodeView::phonePhotoItem, QSize(500, 375)},
                        {"USB camera", &PXMapNodeView::cameraPhotoItem, QSize(320, 240)}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = root->subNodes.size();
        QAction *item = menuItem(root->menuForEvent(ViewEvent()), (root->*row.item)());
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled() && item->isVisible());
        item->trigger();
        if (row.item == &PXMapNodeView::cameraPhotoItem) {
            PXTakePhotoWindowController *window = nullptr;
            ASSERT_TRUE(waitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if ((window = qobject_cast<PXTakePhotoWindowController *>(w)) && w->isVisible())
                        return true;
                return false;
            }));
            PXTakePhotoViewController *vc = window->contentViewController();
            EXPECT_TRUE(camera->running) << "the camera starts with the window";
            QTest::mousePress(vc->takePhotoButton(), Qt::LeftButton, Qt::NoModifier,
                              vc->takePhotoButton()->rect().center());
            ASSERT_TRUE(waitFor([vc] { return !vc->imageNodeButton()->isHidden(); }));
            QTest::mousePress(vc->imageNodeButton(), Qt::LeftButton, Qt::NoModifier,
                              vc->imageNodeButton()->rect().center());
        }
        ASSERT_TRUE(waitFor([&] { return root->subNodes.size() == before + 1; }, 20000));
        PXMapNodeView *made = lastChild(root);
        EXPECT_EQ(made->type, PXMapNode::Picture);
        EXPECT_EQ(QImageReader(made->nodeModel->imagePath()).size(), row.size);
        // The photo windows close once the photo is taken.
        EXPECT_TRUE(waitFor([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && (qobject_cast<PXPhonePhotoWindowController *>(w) ||
                                       qobject_cast<PXTakePhotoWindowController *>(w)))
                    return false;
            return true;
        }));
        QTest::qWait(400);
    }
    PXPhonePhotoViewController::setTimings(PXPhonePhotoViewController::Timings());
    qunsetenv("FAKE_ADB_DIR");
}

// Without a camera app package set, the phone photo window says so plainly.
TEST_F(MediaStory, PhoneWindowSaysWhenNoCameraAppIsSet)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    QTemporaryDir phone;
    qputenv("FAKE_ADB_DIR", phone.path().toLocal8Bit());
    QFile devices(phone.filePath("devices.out"));
    ASSERT_TRUE(devices.open(QIODevice::WriteOnly));
    devices.write("List of devices attached\nABC123\tdevice\n\n");
    devices.close();
    QFile model(phone.filePath("shell-getprop.ABC123.out"));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("Pixel 4\n");
    model.close();
    UserDefaults::standard().setString(QStringLiteral("photo/adbPath"),
                                       QStringLiteral(PLEXORA_TEST_DATA_DIR "/../../media/data/fake-adb"));
    rootOf(c)->menuForEvent(ViewEvent());
    rootOf(c)->phonePhotoItem()->trigger();
    PXPhonePhotoWindowController *window = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if ((window = qobject_cast<PXPhonePhotoWindowController *>(w)) && w->isVisible())
                return true;
        return false;
    }));
    QLabel *prompt = window->contentViewController()->promptLabel();
    EXPECT_TRUE(waitFor([prompt] { return prompt->text().contains(QStringLiteral("photo/cameraApkPath")); }, 15000))
        << prompt->text().toStdString();
    grabIfAsked(window, QStringLiteral("media_phone_no_app"));
    window->close();
    qunsetenv("FAKE_ADB_DIR");
}

// An XMind file of the newer format, imported through the project window's
// Import command and its file dialog, shows its first sheet's map with every
// topic of its content.json.
TEST_F(MediaStory, NewerXMindFileImportsEveryTopic)
{
    const QString file = xmindTestFile("newer-json.xmind");
    PLEXORA_SKIP_WITHOUT_XMIND(file);
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);

    QAction *import = nullptr;
    for (QAction *a : c->projectViewMenu->actions())
        if (a->text() == PXWidgetResources::localizedString(QStringLiteral("Import_File"), QStringLiteral("PXLocalize1_2"),
                                                           QString()))
            import = a;
    ASSERT_NE(import, nullptr);
    import->trigger();
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = windowOf(c)->findChild<QFileDialog *>()) && dialog->isVisible(); }));
    dialog->selectFile(file);
    static_cast<QDialog *>(dialog)->accept(); // as the Open button does

    // The imported folder holds one map per sheet; its first map opens.
    PXMapModelPtr folder;
    ASSERT_TRUE(waitFor([&] {
        for (const PXMapModelPtr &m : c->spaceModel()->rootFileModel()->childFileModels())
            if (m->name() == QStringLiteral("newer-json"))
                folder = m;
        return folder != nullptr;
    }));
    ASSERT_EQ(folder->childFileModels().size(), 2);
    const PXMapModelPtr first = folder->childFileModels().first();
    EXPECT_EQ(first->name(), QStringLiteral("Map 1"));
    // Open the folder and click the map's row in the file tree.
    PXOutlineView *tree = c->mainEvent()->fileListView();
    ASSERT_TRUE(folder->node() && first->node());
    tree->expandItem(folder->node().get());
    int row = -1;
    ASSERT_TRUE(waitFor([&] { return (row = tree->rowForTreeNode(first->node().get())) >= 0; }));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->rectOfRow(row).center());
    ASSERT_TRUE(waitFor([c, first] { return c->mapView()->mapModel() == first && rootOf(c); }));

    // Every titled topic of the first sheet's content.json is a node view.
    QTemporaryDir unpacked;
    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(file, unpacked.path()));
    QFile json(unpacked.filePath("content.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    QStringList expected;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &topic) {
        if (topic.value("title").toString().isEmpty())
            return;
        expected << topic.value("title").toString();
        for (const QJsonValue &child : topic.value("children").toObject().value("attached").toArray())
            walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(json.readAll()).array().first().toObject().value("rootTopic").toObject());
    QStringList shown;
    std::function<void(PXMapNode *)> collect = [&](PXMapNode *node) {
        shown << static_cast<PXMapNodeView *>(node)->text;
        for (PXMapNode *child : node->subNodes)
            collect(child);
    };
    collect(rootOf(c));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.size(), 18);
    EXPECT_FALSE(shown.join(' ').contains(QStringLiteral("Warning")));
}
