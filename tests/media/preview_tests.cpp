/*
 * Exercises the picture preview from both ends: a picture view in a graphics scene that opens it,
 * and the shared panel that shows it. A key goes to the focused picture first and then on to its
 * parent, where it is recorded. While a view owns the panel, the panel takes its item and image
 * from that view. Because the panel is shared by the whole process, the fixture hides it before
 * and after each test.
 */
#include "media_fixture.h"

#include "media/PXResizeQLImageView.h"
#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

namespace {

// Records the keys that reach it.
class KeyRecorder : public ContainerView {
public:
    KeyRecorder() { setFlag(QGraphicsItem::ItemIsFocusable); }
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys << event->text();
        // Accepting the event ends its way up the item tree here.
        event->accept();
    }
};

// A picture written as PNG under a ".jpg" name: the preview reads by content.
QUrl writePicture(const QString& name, QColor colour)
{
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = QDir(Folders::homeDirectory()).filePath(name);
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(img.save(path, "PNG"));
    return QUrl::fromLocalFile(path);
}

struct PreviewFixture {
    PreviewFixture()
    {
        PicturePreviewWindow::sharedPreviewPanel()->orderOut();
        recorder = new KeyRecorder();
        // The scene takes ownership of the recorder, and the picture becomes its child, so neither
        // is deleted by hand.
        recorder->setFrame(QRectF(0, 0, 600, 400));
        scene.addItem(recorder);
        view.setScene(&scene);
        view.resize(600, 400);
        // 164 x 124 is the 120 x 80 picture plus 22 on each side.
        picture = new PXResizeQLImageView(QRectF(50, 50, 164, 124));
        recorder->addSubview(picture);
        picture->setAspectSize(QSizeF(120, 80));
        picture->updateBorder();
        picture->setUrl(writePicture(QStringLiteral("node.jpg"), QColor(30, 140, 60)));
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        // A scene hands key events to its focus item, so without this the typed keys would not
        // reach the picture.
        picture->setFocus();
    }
    // Runs before the members are destroyed, so the panel is hidden while the picture it may be
    // showing still exists.
    ~PreviewFixture() { PicturePreviewWindow::sharedPreviewPanel()->orderOut(); }

    // Covers just the two keys these tests need: a blank is sent as Space and any other text as
    // the 0 key. The event goes straight to the scene and so does not depend on which window is
    // active.
    void type(const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, text == QLatin1String(" ") ? Qt::Key_Space : Qt::Key_0,
                        Qt::NoModifier, text);
        QApplication::sendEvent(&scene, &press);
    }

    QGraphicsScene scene;
    QGraphicsView view;
    KeyRecorder* recorder = nullptr;
    PXResizeQLImageView* picture = nullptr;
};

} // namespace

TEST(PicturePreview, SpaceOpensThePreviewOnlyWhileAllowed)
{
    PreviewFixture f;
    PicturePreviewWindow* panel = PicturePreviewWindow::sharedPreviewPanel();
    EXPECT_FALSE(f.picture->canPreview());
    f.type(QStringLiteral(" "));
    f.type(QStringLiteral("0"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(f.picture->isOwner());
    EXPECT_EQ(f.recorder->keys, (QStringList{QStringLiteral(" "), QStringLiteral("0")}));

    f.picture->setCanPreview(true);
    f.type(QStringLiteral(" "));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(f.picture->isOwner());
    EXPECT_EQ(panel->currentPreviewItem(), f.picture->url());
    ASSERT_FALSE(panel->currentImage().isNull());
    EXPECT_EQ(panel->currentImage().size(), QSize(120, 80));
    // The key still goes on to the items below.
    EXPECT_EQ(f.recorder->keys.size(), 3);

    panel->resize(320, 240);
    panel->grab().save(QStringLiteral("picture_preview.png"));

    // "0" reloads while the view controls the preview; so does a new file.
    const int reloads = panel->reloadCount();
    f.type(QStringLiteral("0"));
    EXPECT_EQ(panel->reloadCount(), reloads + 1);
    f.picture->setUrl(writePicture(QStringLiteral("other.jpg"), QColor(200, 30, 30)));
    EXPECT_EQ(panel->reloadCount(), reloads + 2);
    // The pixel shows that the new file was really read, not just that a reload was counted.
    EXPECT_EQ(QColor(panel->currentImage().pixel(5, 5)), QColor(200, 30, 30));

    // Space in the preview closes it and ends the view's control.
    QTest::keyClick(panel, Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(f.picture->isOwner());
}

// Calling openPreview() directly obeys the same permission as the Space key: without it the call
// changes nothing. Escape closes the panel as Space does.
TEST(PicturePreview, OpenPreviewNeedsPermission)
{
    PreviewFixture f;
    PicturePreviewWindow* panel = PicturePreviewWindow::sharedPreviewPanel();
    f.picture->openPreview();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(f.picture->isOwner());
    f.picture->setCanPreview(true);
    f.picture->openPreview();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(f.picture->isOwner());
    QTest::keyClick(panel, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(panel->isVisible());
}

TEST(PicturePreview, PanelAnswersOfTheView)
{
    PreviewFixture f;
    PicturePreviewWindow* panel = PicturePreviewWindow::sharedPreviewPanel();
    EXPECT_EQ(f.picture->numberOfPreviewItemsInPreviewPanel(panel), 1);
    // The index plays no part: even 7 gives the view's single item.
    EXPECT_EQ(f.picture->previewItemAtIndex(panel, 7), f.picture->url());
    QImage img(3, 3, QImage::Format_RGB32);
    f.picture->setImage(img);
    // Equal cache keys mean that the same image data is handed over, not a converted or scaled
    // copy.
    EXPECT_EQ(f.picture->transitionImageForPreviewItem(panel, f.picture->url(), nullptr).cacheKey(),
              img.cacheKey());
    EXPECT_EQ(f.picture->sourceFrameOnScreenForPreviewItem(panel, f.picture->url()).size(), QSizeF(164, 124));

    // Events are handled only while the view controls the preview.
    QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    EXPECT_FALSE(f.picture->handleEvent(panel, &zero));
    f.picture->setCanPreview(true);
    f.picture->openPreview();
    EXPECT_TRUE(f.picture->handleEvent(panel, &zero));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // The arrow key is declined even while the view is in control.
    EXPECT_FALSE(f.picture->handleEvent(panel, &left));

    // A second view taking the preview ends the first one's control.
    auto* second = new PXResizeQLImageView(QRectF(300, 50, 100, 100));
    f.recorder->addSubview(second);
    second->setCanPreview(true);
    second->openPreview();
    EXPECT_FALSE(f.picture->isOwner());
    EXPECT_TRUE(second->isOwner());
    // Deleting the controlling view must also clear the panel's pointer to it. The reload that
    // follows then finds no controller and ends with an empty item instead of asking a deleted
    // view.
    delete second;
    EXPECT_EQ(panel->currentController(), nullptr);
    panel->reloadData();
    EXPECT_TRUE(panel->currentPreviewItem().isEmpty());
}
