/*
 * Runs the phone photo window against a fake adb that answers from files in a temporary folder and
 * logs the arguments it receives. A test that opens a window builds FakeAdb first, because it sets
 * the adb path, the environment and the shared timings; it then writes the answers and creates the
 * window, which starts scanning by itself. The work is asynchronous, so later states are awaited
 * through caseImageName() or the adb log while the event loop runs. The first two tests need no
 * window and call static helpers directly.
 */
#include "media/PXPhonePhotoViewController.h"
#include "media/PXPhonePhotoWindowController.h"

#include "common/PXLogTextModel.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

using VC = PXPhonePhotoViewController;

// The heading also contains the word "device" and the text ends in an empty line; neither may turn
// into a serial. ABC123 comes back in the answer file names and in the logged commands.
const QString kDevices = QStringLiteral("List of devices attached\nABC123\tdevice\n\n");

// A folder of canned adb answers, the fake adb pointed at it, short timings.
struct FakeAdb {
    // `dir` is constructed before this body runs, so its path is valid here. Settings, timings and
    // a fetched photo left by an earlier test are replaced or removed, which must happen before a
    // window is created.
    FakeAdb()
    {
        // Child processes inherit the environment, so the fake adb finds its folder without an
        // extra argument that would show up in the log.
        qputenv("FAKE_ADB_DIR", dir.path().toLocal8Bit());
        UserDefaults::standard().setString(QStringLiteral("photo/adbPath"),
                                           QStringLiteral(PLEXORA_TEST_DATA_DIR "/fake-adb"));
        // Other tests set this path; left in place, it would change the message and the button a
        // later test sees when the app is absent.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("photo/cameraApkPath"));
        VC::Timings t;
        t.pollInterval = 100;
        t.promptChange = 200;
        t.commandTimeout = 10000;
        t.installTimeout = 10000;
        VC::setTimings(t);
        QFile::remove(VC::localPhotoPath());
    }
    // The timings are static and would otherwise carry over to windows opened by later tests.
    ~FakeAdb() { VC::setTimings(VC::Timings()); }

    // Opening with WriteOnly truncates, so a second answer under the same name replaces the first;
    // tests call readyPhone() and then overwrite single files. A failed ASSERT leaves this helper
    // but does not stop the calling test.
    void answer(const QString& name, const QString& text)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Returns one entry per logged line, in the order written. Before the first command there is
    // no file, which reads as an empty list.
    QStringList log() const
    {
        QFile file(dir.filePath(QStringLiteral("args.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // One flat colour is enough, since the flow test checks the size of the posted picture and not
    // its pixels.
    void photo(QSize size)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(10, 120, 200));
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("photo.jpg")), "JPEG"));
    }

    // Deleted together with the fixture. Tests declare FakeAdb before the window, so the window is
    // destroyed first and the answers outlive it.
    QTemporaryDir dir;
};

// The window deletes itself once closed; tests hold it weakly.
struct PhoneWindow {
    PhoneWindow() : window(new PXPhonePhotoWindowController()) {}
    // If the window has already deleted itself, the QPointer is null and the delete does nothing;
    // otherwise a test that ends early still frees it.
    ~PhoneWindow() { delete window.data(); }
    PXPhonePhotoWindowController* operator->() const { return window.data(); }
    QPointer<PXPhonePhotoWindowController> window;
};

// A phone with the app installed.
void readyPhone(FakeAdb& adb)
{
    // The model ends in a carriage return and line feed that must not reach the device name. The
    // camera package stands between two others, so it has to be found inside the list and not just
    // at one end.
    adb.answer(QStringLiteral("devices.out"), kDevices);
    adb.answer(QStringLiteral("shell-getprop.ABC123.out"), QStringLiteral("Pixel 4\r\n"));
    adb.answer(QStringLiteral("shell-pm.out"),
               QStringLiteral("package:com.android.chrome\npackage:com.fernwick.plexoracamera\npackage:x\n"));
}

} // namespace

TEST(PhonePhoto, DeviceListParsing)
{
    // The "refused serials" row feeds in an empty serial, one starting with a dash, which adb
    // could read as an option, and one with a space. OK1 appears twice and must come out once. A
    // phone that is attached but unauthorized gives no serial.
    const struct {
        const char* name;
        QString list;
        QStringList serials;
    } cases[] = {
        {"one phone", kDevices, {QStringLiteral("ABC123")}},
        {"two phones in order",
         QStringLiteral("List of devices attached\nABC123\tdevice\nZZ9\tdevice\n\n"),
         {QStringLiteral("ABC123"), QStringLiteral("ZZ9")}},
        {"carriage returns", QStringLiteral("List of devices attached\r\nABC123\tdevice\r\n\r\n"), {QStringLiteral("ABC123")}},
        {"not yet authorised", QStringLiteral("List of devices attached\nXYZ\tunauthorized\n"), {}},
        {"serial with device inside", QStringLiteral("List of devices attached\nmydevice01\tdevice\n"),
         {QStringLiteral("mydevice01")}},
        {"refused serials", QStringLiteral("\tdevice\n-rf\tdevice\na b\tdevice\nOK1\tdevice\nOK1\tdevice\n"),
         {QStringLiteral("OK1")}},
        {"nothing", QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VC::parseDeviceSerials(c.list), c.serials);
    }
}

TEST(PhonePhoto, ScalingToFiveHundredPoints)
{
    // A picture shrinks only when both sides exceed 500, and then its longer side becomes 500. For
    // 501 x 900 the width is 501 * 500 / 900 = 278.3, expected as 279, so the fraction is rounded
    // up. 600 x 400 and 500 x 900 each have one side within the limit and stay as they are.
    const struct {
        QSize in;
        QSize out;
    } cases[] = {
        {{4000, 3000}, {500, 375}}, {{3000, 4000}, {375, 500}}, {{501, 900}, {279, 500}},
        {{600, 400}, {600, 400}},   {{500, 900}, {500, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.width());
        QImage picture(c.in, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QImage scaled = VC::scaledForNode(picture);
        EXPECT_EQ(scaled.size(), c.out);
        EXPECT_EQ(QColor(scaled.pixel(scaled.width() / 2, scaled.height() / 2)), QColor(Qt::red));
    }
}

// Two phones are attached and the first fails its model query. It stays in deviceIDes() but gets
// no entry in deviceArr() or the combo box, so the second phone becomes the selected one.
TEST(PhonePhoto, ModelsAndTheAppCheck)
{
    FakeAdb adb;
    adb.answer(QStringLiteral("devices.out"),
               QStringLiteral("List of devices attached\nBAD7\tdevice\nABC123\tdevice\n\n"));
    adb.answer(QStringLiteral("shell-getprop.BAD7.err"), QStringLiteral("error: device offline\n"));
    adb.answer(QStringLiteral("shell-getprop.BAD7.exit"), QStringLiteral("1"));
    adb.answer(QStringLiteral("shell-getprop.ABC123.out"), QStringLiteral("Pixel 4\r\n"));
    adb.answer(QStringLiteral("shell-pm.out"), QStringLiteral("package:a\npackage:b\n"));
    // A package path is set, but no file is there.
    UserDefaults::standard().setString(QStringLiteral("photo/cameraApkPath"), adb.dir.filePath("missing.apk"));
    PhoneWindow window;
    VC* vc = window->contentViewController();
    // Checked before the event loop has run, so this is the state the constructor leaves while the
    // first command is still pending.
    EXPECT_EQ(vc->caseImageName(), QStringLiteral("photo_img_loading"));
    EXPECT_TRUE(vc->midButton()->isHidden());

    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_not_install"), 15000);
    EXPECT_EQ(vc->deviceIDes(), (QStringList{QStringLiteral("BAD7"), QStringLiteral("ABC123")}));
    EXPECT_EQ(vc->deviceArr(), QStringList{QStringLiteral("Pixel 4(ABC123)")});
    EXPECT_EQ(vc->deviceComboBox()->count(), 1);
    EXPECT_EQ(vc->photoDevice(), QStringLiteral("ABC123"));
    EXPECT_EQ(vc->selectDevice(), QStringLiteral("Pixel 4"));
    EXPECT_TRUE(vc->startRemindLabel()->isHidden());
    EXPECT_FALSE(vc->deviceComboBox()->isHidden());
    EXPECT_EQ(vc->promptLabel()->text(), QStringLiteral("The device does not have a Plexora camera installed."));
    EXPECT_FALSE(vc->midButton()->isHidden());
    EXPECT_EQ(vc->midButton()->addLabel()->text(), QStringLiteral("Confirm installation"));
    EXPECT_FALSE(vc->hasPollTimer());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window.data()));
    window->grab().save(QStringLiteral("phone_window_not_installed.png"));

    // Without the camera app package's file nothing is run.
    const int commands = adb.log().size();
    vc->addProblemToCrop(vc->midButton());
    EXPECT_EQ(vc->promptLabel()->text(), QStringLiteral("The camera app package is not available on this computer."));
    QTest::qWait(100);
    EXPECT_EQ(adb.log().size(), commands);
}

// Differs from the previous test in that no path is set at all: the message then names the setting
// to fill in, and the button stays hidden instead of offering an installation.
TEST(PhonePhoto, WithoutACameraAppPackageTheWindowSaysSo)
{
    FakeAdb adb;
    readyPhone(adb);
    adb.answer(QStringLiteral("shell-pm.out"), QStringLiteral("package:a\n"));
    PhoneWindow window;
    VC* vc = window->contentViewController();
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_not_install"), 15000);
    EXPECT_TRUE(vc->promptLabel()->text().contains(QStringLiteral("no camera app package is set")));
    EXPECT_TRUE(vc->promptLabel()->text().contains(QStringLiteral("photo/cameraApkPath")));
    // Nothing to install: no button, no poll.
    EXPECT_TRUE(vc->midButton()->isHidden());
    EXPECT_FALSE(vc->hasPollTimer());
}

TEST(PhonePhoto, InstallRunsThePackagePathAsOneArgument)
{
    FakeAdb adb;
    readyPhone(adb);
    adb.answer(QStringLiteral("shell-pm.out"), QStringLiteral("package:a\n"));
    // Holds the installation back long enough for the "installing" picture to be seen before the
    // camera prompt replaces it.
    adb.answer(QStringLiteral("install.sleep"), QStringLiteral("0.3"));
    // Spaces and parentheses would break the path apart if the command went through a shell or
    // were split at blanks. The log puts brackets around each argument, so the check below shows
    // that it arrived whole.
    const QString package = adb.dir.filePath(QStringLiteral("Plexora Camera (2).apk"));
    // The file has to exist, otherwise the click is refused as in ModelsAndTheAppCheck and nothing
    // is run.
    adb.answer(QStringLiteral("Plexora Camera (2).apk"), QStringLiteral("apk"));
    UserDefaults::standard().setString(QStringLiteral("photo/cameraApkPath"), package);

    PhoneWindow window;
    VC* vc = window->contentViewController();
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_not_install"), 15000);
    vc->addProblemToCrop(vc->midButton());
    // These values are read straight after the click, with no event loop in between, so the
    // handler itself must set them. Polling is already on while the installation runs.
    EXPECT_EQ(vc->caseImageName(), QStringLiteral("pop_inset_3"));
    EXPECT_EQ(vc->promptLabel()->text(),
              QStringLiteral("Please open PlexoraCarmera, take a picture and confirm, you can get the picture node."));
    EXPECT_TRUE(vc->midButton()->isHidden());
    EXPECT_TRUE(vc->isPolling());
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_install"), 15000);
    EXPECT_EQ(vc->promptLabel()->text(), QStringLiteral("Installing PlexoraCamera, please follow the device prompts."));
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_camera"), 5000);
    EXPECT_EQ(vc->promptLabel()->text(), QStringLiteral("Please take a photo with PlexoraCarmera."));
    EXPECT_TRUE(adb.log().contains(QStringLiteral("[-s][ABC123][install][%1]").arg(package)));

    QFile log(PXLogTextModel::webErrorFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(package));
    vc->exit();
}

TEST(PhonePhoto, WholeFlowPostsThePictureAndCleansUp)
{
    // The text in devices.err tells the window that its own call started the adb server. In that
    // round it must also end the server; in the other the server was already running and has to be
    // left alone.
    for (const bool startsServer : {true, false}) {
        SCOPED_TRACE(startsServer ? "starts the server" : "server already running");
        FakeAdb adb;
        readyPhone(adb);
        if (startsServer)
            adb.answer(QStringLiteral("devices.err"),
                       QStringLiteral("* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"));
        adb.answer(QStringLiteral("shell-ls.out"), QStringLiteral("IMG_PLEXORA.jpg\r\n"));
        // Lets the first listing come back without the photo and the second one with it, which is
        // why two polls are expected below.
        adb.answer(QStringLiteral("shell-ls.after"), QStringLiteral("1"));
        adb.photo(QSize(4000, 3000));

        QImage posted;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("creatImageNode"), QVariant(), &context,
            [&](const Notification& n) { posted = n.object.value<QImage>(); });
        // Nothing in this test deletes the window: once the picture is posted it has to close and
        // delete itself, which the null check below waits for.
        QPointer<PXPhonePhotoWindowController> window = new PXPhonePhotoWindowController();
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!posted.isNull(), 20000);
        EXPECT_EQ(posted.size(), QSize(500, 375));
        QTRY_VERIFY(window.isNull());
        EXPECT_FALSE(QFile::exists(QDir(Folders::homeDirectory()).filePath(QStringLiteral("image/IMG_PLEXORA.jpg"))));

        // Expected twice: before the first poll, so that a photo from an earlier session is not
        // taken for a new one, and again after the pull.
        const QString clear = QStringLiteral("[-s][ABC123][shell][rm][-r][/sdcard/PlexoraCamera/IMG_PLEXORA.jpg]");
        const QString poll = QStringLiteral("[-s][ABC123][shell][ls][/sdcard/PlexoraCamera]");
        // These nine lines must appear in exactly this order, as each command waits for the one
        // before it. With the tail the log has ten lines, or eleven when the server is ended too.
        QStringList expected{
            QStringLiteral("[devices]"),
            QStringLiteral("[-s][ABC123][shell][getprop][ro.product.model]"),
            QStringLiteral("[-s][ABC123][shell][pm][list][packages]"),
            clear,
            poll,
            QStringLiteral("end ls"),
            poll,
            QStringLiteral("end ls"),
            QStringLiteral("[-s][ABC123][pull][/sdcard/PlexoraCamera/IMG_PLEXORA.jpg][%1]").arg(VC::imageFolder()),
        };
        QStringList tail{clear};
        if (startsServer)
            tail << QStringLiteral("[kill-server]");
        QTRY_COMPARE_WITH_TIMEOUT(adb.log().size(), expected.size() + tail.size(), 10000);
        // The count has been reached by now; the extra wait lets a surplus command show up, and it
        // would then make the comparison of the last lines fail.
        QTest::qWait(200);
        const QStringList log = adb.log();
        EXPECT_EQ(log.mid(0, expected.size()), expected);
        // The last commands start together and may log in either order.
        QStringList last = log.mid(expected.size());
        last.sort();
        tail.sort();
        EXPECT_EQ(last, tail);
    }
}

// An attached phone that is not authorised counts as no phone. The first scan and the scan after a
// USB event end in different pictures and texts, so the test can tell which one has finished.
TEST(PhonePhoto, NoPhoneThenUsbEvent)
{
    FakeAdb adb;
    adb.answer(QStringLiteral("devices.out"), QStringLiteral("List of devices attached\nXYZ\tunauthorized\n\n"));
    PhoneWindow window;
    VC* vc = window->contentViewController();
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_unconnected_1"), 15000);
    EXPECT_EQ(vc->promptLabel()->text(), QStringLiteral("Mobile device not connected."));
    EXPECT_FALSE(vc->midButton()->isHidden());
    EXPECT_EQ(vc->midButton()->addLabel()->text(), QStringLiteral("Scanning device"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window.data()));
    window->grab().save(QStringLiteral("phone_window_no_phone.png"));

    NotificationCenter::defaultCenter().postNotification(QStringLiteral("deviceConnected"));
    EXPECT_TRUE(vc->isMoniterUSB());
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_unconnected_2"), 15000);
    EXPECT_EQ(vc->promptLabel()->text(),
              QStringLiteral("The mobile device is not detected. Please re-plug the USB cable and try again."));

    // A click on "Scanning device" scans again; a phone appears.
    readyPhone(adb);
    vc->addProblemToCrop(vc->midButton());
    QTRY_COMPARE_WITH_TIMEOUT(vc->caseImageName(), QStringLiteral("photo_img_camera"), 15000);
    EXPECT_TRUE(vc->isPolling());
    window->grab().save(QStringLiteral("phone_window_waiting.png"));
    // Closing from the title bar runs the whole exit.
    const QString local = VC::localPhotoPath();
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();
    window->close();
    // `vc` is still read after close(), which relies on the window being deleted later from the
    // event loop and not inside the call.
    EXPECT_FALSE(vc->hasPollTimer());
    EXPECT_FALSE(QFile::exists(local));
}

TEST(PhonePhoto, OnePollAtATime)
{
    FakeAdb adb;
    readyPhone(adb);
    // Makes a listing last much longer than the poll interval of 50, so a timer that did not wait
    // for the running command would start a second one.
    adb.answer(QStringLiteral("shell-ls.sleep"), QStringLiteral("0.6"));
    VC::Timings t = VC::timings();
    t.pollInterval = 50;
    VC::setTimings(t);
    PhoneWindow window;
    VC* vc = window->contentViewController();
    QTRY_VERIFY_WITH_TIMEOUT(adb.log().contains(QStringLiteral("end ls")), 15000);
    QTest::qWait(1000);
    vc->exit();
    // Gives a listing that was running at the exit time to write its "end ls".
    QTest::qWait(700);
    // Every poll ends before the next begins.
    int open = 0;
    for (const QString& line : adb.log()) {
        // `open` rises when a listing starts and falls when it ends. A value of 2 means two
        // overlapped, and -1 means an end without a start; lines of other commands leave it
        // unchanged.
        if (line.contains(QLatin1String("[shell][ls]")))
            ++open;
        else if (line == QLatin1String("end ls"))
            --open;
        ASSERT_LE(open, 1);
        ASSERT_GE(open, 0);
    }
}

TEST(PhonePhoto, MissingAdbIsShownNotThrown)
{
    FakeAdb adb;
    // Set after FakeAdb, which would otherwise overwrite it, and before the window, which looks
    // for adb while it is being constructed: the message is expected without any waiting.
    UserDefaults::standard().setString(QStringLiteral("photo/adbPath"), QStringLiteral("/nonexistent/adb"));
    PhoneWindow window;
    VC* vc = window->contentViewController();
    EXPECT_EQ(vc->promptLabel()->text(), QStringLiteral("The Android Debug Bridge (adb) is not installed."));
    EXPECT_FALSE(vc->midButton()->isHidden());
}
