/*
 * Drives the camera window from its controller down to the buttons, mostly with a scripted capture
 * backend in place of a camera. A readable picture path opens the window in edit mode, where the
 * picture can be rotated, cropped, posted or retaken; an unreadable one leaves it with the camera,
 * which runs only after setupVideoInputOutput(). CameraFixture installs the backend and keeps its
 * state, so a test can change the devices beforehand and read the recorded calls afterwards.
 * MediaLog captures the console lines by which failures are reported. The last test checks the
 * marker view by its pixels.
 */
#include "fake_capture_backend.h"

#include "common/widgets/ViewGeometry.h"
#include "media/PXCropImageView.h"
#include "media/PXTakePhotoView.h"
#include "media/PXTakePhotoViewController.h"
#include "media/PXTakePhotoWindowController.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QTest>
#include <QToolButton>

namespace {

// Writes PNG data whatever suffix the name has. PNG is lossless, so the exact colour checks after
// a rotation hold. The file goes to the home folder, and its full path is returned for the window
// to open.
QString writePicture(const QString& name, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(70, 130, 180));
    // A darker left half tells the picture's turn.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixel(x, y, qRgb(20, 40, 60));
    const QString path = QDir(Folders::homeDirectory()).filePath(name);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

// Collects the media library's console lines while it lives.
class MediaLog {
public:
    MediaLog()
    {
        s_lines.clear();
        // While this handler is in place, messages of other categories are dropped, not passed on
        // to the previous handler.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (QLatin1String(context.category) == QLatin1String("plexora.media"))
                s_lines << text;
        });
    }
    // Puts back the handler found at construction, so logs have to end in the reverse order of
    // their creation.
    ~MediaLog() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    // Static because Qt takes the handler as a plain function pointer, which leaves the lambda no
    // way to capture an object. Two logs alive at once would therefore share these lines.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Builds the window on the fake backend and shares the backend's state with the test. The factory
// is set before the window is created, so the window gets the fake however early it asks. The
// destructor clears the factory, which is global, for the tests that follow.
struct CameraFixture {
    explicit CameraFixture(const QString& picturePath)
    {
        state = std::make_shared<FakeCaptureBackend::State>();
        // Only the second name contains USB; the set-up test relies on the first device being
        // passed over.
        state->devices = {{QStringLiteral("1"), QStringLiteral("FaceTime HD Camera")},
                          {QStringLiteral("2"), QStringLiteral("USB Camera")}};
        state->still = QImage(640, 480, QImage::Format_RGB32);
        state->still.fill(QColor(240, 200, 40));
        // A local copy lets the lambda own a share of the state; naming the member in the lambda
        // would capture the fixture's address instead.
        auto shared = state;
        PXTakePhotoWindowController::setCaptureBackendFactory(
            [shared] { return std::make_unique<FakeCaptureBackend>(shared); });
        window = std::make_unique<PXTakePhotoWindowController>(picturePath);
        vc = window->contentViewController();
    }
    ~CameraFixture() { PXTakePhotoWindowController::setCaptureBackendFactory({}); }

    std::shared_ptr<FakeCaptureBackend::State> state;
    std::unique_ptr<PXTakePhotoWindowController> window;
    // Belongs to the window and must not be used after it is gone.
    PXTakePhotoViewController* vc = nullptr;
};

QRectF frameOf(QWidget* w)
{
    return NSView::frame(w);
}

} // namespace

TEST(CameraWindow, OpensInEditWithTheFittedPicture)
{
    // The picture is fitted into a 500 x 400 area starting at x 20 and centred there. 1000 x 500
    // is scaled by 0.5 to 500 x 250, which leaves (400 - 250) / 2 = 75 below it. 500 x 1000 is
    // scaled by 0.4 to 200 x 400, at x = 20 + (500 - 200) / 2 = 170.
    const struct {
        QSize picture;
        QRectF frame;
    } cases[] = {
        {{1000, 500}, {20, 75, 500, 250}},
        {{500, 1000}, {170, 0, 200, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture.width());
        CameraFixture f(writePicture(QStringLiteral("fit.jpg"), c.picture.width(), c.picture.height()));
        ASSERT_EQ(NSView::size(f.vc->customView()), QSizeF(540, 420));
        EXPECT_EQ(f.vc->nodeImage().size(), c.picture);
        EXPECT_EQ(frameOf(f.vc->showImageView()), c.frame);
        EXPECT_EQ(frameOf(f.vc->photoImageView()), c.frame);
        // The crop marker starts 20 points in from each side: a 500 x 250 frame gives a selection
        // of 460 x 210.
        EXPECT_EQ(f.vc->photoImageView()->cropMarker()->selectedRect(),
                  QRectF(20, 20, c.frame.width() - 40, c.frame.height() - 40));
        EXPECT_TRUE(f.vc->takePhotoButton()->isHidden());
        EXPECT_TRUE(f.vc->videoView()->isHidden());
        EXPECT_FALSE(f.vc->retakeButton()->isHidden());
        EXPECT_FALSE(f.vc->imageNodeButton()->isHidden());
        EXPECT_FALSE(f.vc->rotateButton()->isHidden());
        EXPECT_FALSE(f.vc->cutButton()->isHidden());
        EXPECT_TRUE(f.vc->cancleCutButton()->isHidden());
        EXPECT_TRUE(f.vc->sureCutButton()->isHidden());
        EXPECT_TRUE(f.vc->photoImageView()->isHidden());
    }
}

TEST(CameraWindow, CaptionsOfTheFiveButtons)
{
    CameraFixture f(writePicture(QStringLiteral("captions.jpg"), 1000, 500));
    EXPECT_EQ(f.vc->takePhotoButton()->addLabel()->text(), QStringLiteral("拍 照"));
    EXPECT_EQ(f.vc->retakeButton()->addLabel()->text(), QStringLiteral("重 拍"));
    EXPECT_EQ(f.vc->imageNodeButton()->addLabel()->text(), QStringLiteral("生成图片节点"));
    EXPECT_EQ(f.vc->cancleCutButton()->addLabel()->text(), QStringLiteral("取 消"));
    EXPECT_EQ(f.vc->sureCutButton()->addLabel()->text(), QStringLiteral("确 定"));
    EXPECT_EQ(f.vc->retakeButton()->addLabel()->palette().color(QPalette::WindowText), QColor(81, 191, 253));
    EXPECT_EQ(f.vc->imageNodeButton()->addLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    // The two saved pictures are there to be looked at; no check reads them.
    f.window->grab().save(QStringLiteral("camera_window_edit.png"));
    f.vc->openCutView();
    f.window->grab().save(QStringLiteral("camera_window_crop.png"));
}

TEST(CameraWindow, RotateTurnsAndFitsAgain)
{
    CameraFixture f(writePicture(QStringLiteral("rotate.jpg"), 1000, 500));
    f.vc->rotateButton()->click();
    EXPECT_EQ(f.vc->nodeImage().size(), QSize(500, 1000));
    EXPECT_EQ(f.vc->showImageView()->image().size(), QSize(500, 1000));
    // After the turn the picture has the shape of the portrait case above, and so the same frame.
    EXPECT_EQ(frameOf(f.vc->showImageView()), QRectF(170, 0, 200, 400));
    EXPECT_EQ(frameOf(f.vc->photoImageView()), QRectF(170, 0, 200, 400));
    // A clockwise quarter turn brings the dark left half to the top.
    EXPECT_EQ(QColor(f.vc->nodeImage().pixel(250, 100)), QColor(20, 40, 60));
    // Row 900 was column 900 before the turn, in the lighter right half.
    EXPECT_EQ(QColor(f.vc->nodeImage().pixel(250, 900)), QColor(70, 130, 180));
}

TEST(CameraWindow, CropCancelKeepsOkReplaces)
{
    CameraFixture f(writePicture(QStringLiteral("crop.jpg"), 1000, 500));
    // The cache key changes when an image is replaced or modified, so an equal key later proves
    // that cancelling left the picture alone.
    const qint64 before = f.vc->nodeImage().cacheKey();
    f.vc->cutButton()->click();
    EXPECT_FALSE(f.vc->photoImageView()->isHidden());
    EXPECT_FALSE(f.vc->cancleCutButton()->isHidden());
    EXPECT_TRUE(f.vc->showImageView()->isHidden());
    EXPECT_TRUE(f.vc->retakeButton()->isHidden());
    // Passing a button to addProblemToCrop() stands for a click on it; the handler picks the
    // action by the button it is given.
    f.vc->addProblemToCrop(f.vc->cancleCutButton());
    EXPECT_EQ(f.vc->nodeImage().cacheKey(), before);
    EXPECT_TRUE(f.vc->photoImageView()->isHidden());
    EXPECT_FALSE(f.vc->showImageView()->isHidden());

    f.vc->cutButton()->click();
    // The selection is in view points, and the cut comes out at that size. The picture is shown at
    // half scale, so 100 x 50 points cover 200 x 100 of its pixels, yet the new picture is 100 x
    // 50.
    f.vc->photoImageView()->cropMarker()->setSelectedRect(QRectF(20, 20, 100, 50));
    f.vc->addProblemToCrop(f.vc->sureCutButton());
    EXPECT_EQ(f.vc->nodeImage().size(), QSize(100, 50));
    EXPECT_EQ(f.vc->showImageView()->image().size(), QSize(100, 50));
    EXPECT_FALSE(f.vc->retakeButton()->isHidden());
    EXPECT_TRUE(f.vc->sureCutButton()->isHidden());
    // A hidden button's click counts for nothing.
    f.vc->addProblemToCrop(f.vc->sureCutButton());
    EXPECT_EQ(f.vc->nodeImage().size(), QSize(100, 50));
}

TEST(CameraWindow, CameraSetUpTakesTheUsbDevicesOnly)
{
    MediaLog log;
    CameraFixture f(QStringLiteral("/nonexistent/picture.jpg"));
    // Without a readable picture the window stays with the camera.
    EXPECT_FALSE(f.vc->takePhotoButton()->isHidden());
    EXPECT_TRUE(f.vc->nodeImage().isNull());

    // No session has been set up yet, so the click yields just the failure line and no picture.
    f.vc->addProblemToCrop(f.vc->takePhotoButton());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("拍照失败")});

    // Device 3 matches by name but its input cannot be made. Device 4 can be made but finds the
    // place taken, since the fake accepts a single camera and device 2 came first. Each leaves its
    // own error line, and neither keeps the preview and the start from following.
    f.state->devices << CaptureBackend::Device{QStringLiteral("3"), QStringLiteral("USB Video Busy")}
                     << CaptureBackend::Device{QStringLiteral("4"), QStringLiteral("Second USB Camera")};
    f.state->failingDevices << QStringLiteral("3");
    f.vc->setupVideoInputOutput();
    EXPECT_EQ(f.state->calls, (QStringList{QStringLiteral("session"), QStringLiteral("input 2"),
                                           QStringLiteral("preview"), QStringLiteral("start")}));
    // Skips the first line, left by the failed photo above.
    EXPECT_EQ(log.lines().mid(1),
              (QStringList{QStringLiteral("ERROR: Create Device Input error: device 3 is busy"),
                           QStringLiteral("ERROR: Session cannot add input")}));
    EXPECT_EQ(f.vc->videoView()->findChildren<QWidget*>().size(), 1);
}

TEST(CameraWindow, TakePhotoShowsTheStillAndStopsTheCamera)
{
    CameraFixture f(QStringLiteral("/nonexistent/picture.jpg"));
    f.vc->setupVideoInputOutput();
    // Without this the later check that the camera has stopped would also pass for one that never
    // ran.
    ASSERT_TRUE(f.state->running);
    f.vc->addProblemToCrop(f.vc->takePhotoButton());
    // Keeps the event loop running while it waits, so the still may arrive after the click has
    // returned.
    QTRY_VERIFY(!f.vc->nodeImage().isNull());
    EXPECT_EQ(f.vc->nodeImage().size(), QSize(640, 480));
    EXPECT_FALSE(f.state->running);
    EXPECT_TRUE(f.vc->takePhotoButton()->isHidden());
    EXPECT_TRUE(f.vc->videoView()->isHidden());
    EXPECT_FALSE(f.vc->imageNodeButton()->isHidden());
}

TEST(CameraWindow, MakeNodePostsThePictureAndCloses)
{
    CameraFixture f(writePicture(QStringLiteral("node.jpg"), 300, 200));
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    QImage posted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("creatImageNode"), QVariant(), &context,
                                                    [&](const Notification& n) { posted = n.object.value<QImage>(); });
    // A real mouse event, unlike the direct handler calls elsewhere, which is why the window is
    // first shown and exposed. The picture is checked without waiting, so the notification has to
    // be delivered during the click.
    QTest::mouseClick(f.vc->imageNodeButton(), Qt::LeftButton);
    EXPECT_EQ(posted.size(), QSize(300, 200));
    EXPECT_FALSE(f.window->isVisible());
}

TEST(CameraWindow, RetakeClosesAndOpensThePhoneWindow)
{
    CameraFixture f(writePicture(QStringLiteral("retake.jpg"), 300, 200));
    int opened = 0;
    // The opener is static and the lambda refers to a local counter, so it is cleared again before
    // the test ends.
    PXTakePhotoViewController::setPhonePhotoWindowOpener([&] { ++opened; });
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    f.vc->addProblemToCrop(f.vc->retakeButton());
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(f.window->isVisible());
    PXTakePhotoViewController::setPhonePhotoWindowOpener({});
}

TEST(CameraWindow, ClosingTheWindowStopsTheCamera)
{
    CameraFixture f(QStringLiteral("/nonexistent/picture.jpg"));
    f.window->show();
    f.vc->setupVideoInputOutput();
    ASSERT_TRUE(f.state->running);
    f.window->close();
    EXPECT_FALSE(f.state->running);
}

TEST(CameraWindow, MultimediaBackendWithoutACamera)
{
    MediaLog log;
    // Uses the real multimedia backend, so the test expects a machine without a camera.
    std::unique_ptr<CaptureBackend> backend = makeMultimediaCaptureBackend();
    EXPECT_TRUE(backend->videoDevices().isEmpty());
    EXPECT_FALSE(backend->hasVideoConnection());
    backend->createSession();
    QString error;
    EXPECT_FALSE(backend->makeDeviceInput({QStringLiteral("/dev/none"), QStringLiteral("USB none")}, &error));
    EXPECT_FALSE(error.isEmpty());

    // Built without the fixture, so no fake factory is installed. Set-up finds no device, adds no
    // preview and logs nothing; the one line comes from takePhoto().
    PXTakePhotoWindowController window(QStringLiteral("/nonexistent/picture.jpg"));
    window.contentViewController()->setupVideoInputOutput();
    window.contentViewController()->takePhoto();
    EXPECT_TRUE(window.contentViewController()->nodeImage().isNull());
    EXPECT_TRUE(window.contentViewController()->videoView()->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("拍照失败")});
}

TEST(MarkerView, BandAndCrossesAtTheirClickPoints)
{
    PXTakePhotoView view;
    view.resize(400, 300);
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Qt::white);
    view.setPalette(palette);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mousePress(&view, Qt::RightButton, {}, QPoint(250, 150));
    // Points are kept with y counted upwards: row 100 of 300 becomes y 200, while row 150 is y 150
    // either way.
    EXPECT_EQ(view.left_point(), QPointF(100, 200));
    EXPECT_EQ(view.right_point(), QPointF(250, 150));
    // The band is half-transparent black, which turns the white background (255) into about 127.
    const QImage shot = view.grab().toImage();
    shot.save(QStringLiteral("marker_view.png"));

    // The band covers y 0 to 40 (rows 260 to 299).
    EXPECT_NEAR(QColor(shot.pixel(200, 280)).red(), 127, 2);
    EXPECT_EQ(QColor(shot.pixel(200, 250)), QColor(Qt::white));
    // Left marker centred on (98, 173) y up = (98, 127) in rows; right on (248, 123) = (248, 177).
    EXPECT_EQ(QColor(shot.pixel(98 - 40, 127)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(shot.pixel(98, 127 - 40)), QColor(Qt::yellow));
    // The arms are drawn 40 pixels out from the centre, but the centre itself stays clear.
    EXPECT_EQ(QColor(shot.pixel(98, 127)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(248 + 40, 177)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(248, 177 + 40)), QColor(Qt::red));
    // A press low in the window puts the marker out of sight.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 280));
    const QImage low = view.grab().toImage();
    // Row 280 is y 20, within the band. The earlier yellow arm is gone too, so a new press
    // replaces the old marker.
    EXPECT_EQ(QColor(low.pixel(98 - 40, 127)), QColor(Qt::white));
}
