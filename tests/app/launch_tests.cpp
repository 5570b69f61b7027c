// Launch order, start-up operations, launch counting and the rate prompt,
// document start, splash picture and USB watch.
#include "app_fixture.h"

#include "app/PXSplashScreenController.h"
#include "app/SingleInstance.h"
#include "app/PXMainViewController.h"
#include "projects/PXHomeViewController.h"
#include "projects/PXMainControllerEvent.h"
#include "common/widgets/Alert.h"
#include "platform/NotificationCenter.h"
#include "xmind_testdata.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QThread>

namespace {

// The delegate and its services write to the same log, so one list shows how their steps
// interleave.
struct Log
{
    QStringList steps;
    // Names the last service step noted off the main thread, and stays empty when there was none.
    QString threadNote;
};

// The steps that call no base are recorded and otherwise left out, so a test launch starts no
// analytics or crash reporter. Update priority, storage and skins also run the real code, because
// the launch or the test uses their results.
class RecordingServices : public AppServices
{
public:
    explicit RecordingServices(Log *log) : m_log(log) {}
    void initialCrashReporterInAppDidLaunch() override { note("crashReporter"); }
    void initialGAITrackerInAppDidLaunchWithKey() override { note("webAnalytics"); }
    void setUpdatePriority(int p) override
    {
        note(QStringLiteral("updatePriority %1").arg(p));
        AppServices::setUpdatePriority(p);
    }
    void checkCurrentUserLogState() override { note("checkLogState"); }
    void initialZhuGeTrack() override { note("eventAnalytics"); }
    void activateIgnoringOtherApps() override { note("activate"); }
    void openStorage() override
    {
        note("storage");
        AppServices::openStorage();
    }
    void loadSkins() override
    {
        note("skins");
        AppServices::loadSkins();
    }
    void startAnalyticsClient() override { note("analyticsClient"); }
    // The tag is the caller's, so a call from loadLaunchView shows as "C loadLaunchView", the text
    // the tests search for.
    void readPendingImageUploads(const QString &tag) override { note("C " + tag); }

private:
    void note(const QString &s)
    {
        // The application object's thread is taken as the main thread. This check catches a
        // start-up step that ran on a pool thread even when the order came out right.
        if (QThread::currentThread() != qApp->thread())
            m_log->threadNote = s;
        m_log->steps.append(s);
    }
    Log *m_log;
};

// Notes a step before running the base, so whatever the base sets off appears after it:
// initAnalyticsClient is followed by analyticsClient. In light mode the two heavy steps are noted
// but not carried out, which makes hundreds of runs affordable.
class RecordingDelegate : public AppDelegate
{
public:
    // Delegate and services get the same log pointer. Neither owns it.
    RecordingDelegate(Log *log, bool light) : AppDelegate(std::make_unique<RecordingServices>(log)), m_log(log), m_light(light) {}
    void loadLaunchView(bool f) override
    {
        m_log->steps.append(QStringLiteral("loadLaunchView"));
        AppDelegate::loadLaunchView(f);
    }
    void initAnalyticsClient() override
    {
        m_log->steps.append(QStringLiteral("initAnalyticsClient"));
        AppDelegate::initAnalyticsClient();
    }
    void listenForUSBEvents() override
    {
        m_log->steps.append(QStringLiteral("listenForUSBEvents"));
        AppDelegate::listenForUSBEvents();
    }
    void configFormulaMatchItemState() override
    {
        m_log->steps.append(QStringLiteral("configFormulaMatchItemState"));
        AppDelegate::configFormulaMatchItemState();
    }
    void loadStartUpObjects() override
    {
        m_log->steps.append(QStringLiteral("B loadStartUpObjects"));
        if (!m_light)
            AppDelegate::loadStartUpObjects();
    }
    void localize() override
    {
        m_log->steps.append(QStringLiteral("localize"));
        AppDelegate::localize();
    }
    void refreshProjectItem() override
    {
        m_log->steps.append(QStringLiteral("refreshProjectItem"));
        AppDelegate::refreshProjectItem();
    }
    void loadMainWindow() override
    {
        m_log->steps.append(QStringLiteral("A loadMainWindow"));
        if (!m_light)
            AppDelegate::loadMainWindow();
        else
            emit mainWindowLoaded();
    }

private:
    Log *m_log;
    bool m_light;
};

} // namespace

TEST_F(AppTest, LaunchRunsItsStepsInOrderAndStartUpObjectsInOrder)
{
    Log log;
    delegate = std::make_unique<RecordingDelegate>(&log, false);
    // A fixed screen size keeps the launch independent of the display the test runs on.
    delegate->setScreenSizeProvider([]() { return QSizeF(1440, 900); });
    // A source without devices. Arming the watch still makes one removal pass, which is where the
    // single deviceDisconnected counted below comes from.
    delegate->setUsbDeviceSource(std::make_unique<FakeUsbSource>());
    int observed = 0;
    QObject ctx;
    // The observers exist before the splash: a project posted right after
    // the launch call reaches the delegate.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("deviceDisconnected"), QVariant(), &ctx,
                                                    [&](const Notification &) { ++observed; });
    delegate->applicationDidFinishLaunching();
    // Nothing scheduled has run yet: only the launch's own steps.
    const QStringList launchSteps{QStringLiteral("loadLaunchView"), QStringLiteral("initAnalyticsClient"),
                                  QStringLiteral("analyticsClient"), QStringLiteral("listenForUSBEvents"),
                                  QStringLiteral("configFormulaMatchItemState")};
    // The whole list is compared, so a start-up step run too early, inside the launch call itself,
    // fails here as well.
    EXPECT_EQ(log.steps, launchSteps);
    EXPECT_EQ(observed, 1);
    ASSERT_NE(delegate->splashController(), nullptr);
    EXPECT_TRUE(delegate->splashController()->window()->isVisible());

    // Creating the spy after the launch call loses nothing: the signal comes from scheduled work,
    // and that needs the event loop, which first runs in wait().
    QSignalSpy loaded(delegate.get(), &AppDelegate::mainWindowLoaded);
    ASSERT_TRUE(loaded.wait(5000));
    QStringList afterLaunch = log.steps.mid(launchSteps.size());
    // C runs in parallel and may land anywhere between the other steps, so it is taken out before
    // the exact comparison and checked on its own below.
    afterLaunch.removeIf([](const QString &s) { return s.startsWith(QLatin1String("C ")); });
    // The order carries dependencies: the storage and skins come before the menus are localized
    // and refreshed, and the main window is loaded last.
    const QStringList startUp{QStringLiteral("B loadStartUpObjects"), QStringLiteral("crashReporter"),
                              QStringLiteral("webAnalytics"),         QStringLiteral("updatePriority 2"),
                              QStringLiteral("checkLogState"),        QStringLiteral("eventAnalytics"),
                              QStringLiteral("activate"),             QStringLiteral("storage"),
                              QStringLiteral("skins"),                QStringLiteral("localize"),
                              QStringLiteral("refreshProjectItem"),   QStringLiteral("A loadMainWindow")};
    EXPECT_EQ(afterLaunch, startUp);
    // C runs beside A and B on the pool: it may reach the main thread after
    // the window has loaded.
    for (int i = 0; i < 500 && !log.steps.contains(QStringLiteral("C loadLaunchView")); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(log.steps.contains(QStringLiteral("C loadLaunchView")));
    EXPECT_TRUE(log.threadNote.isEmpty()) << "ran off the main thread: " << log.threadNote.toStdString();
    EXPECT_FALSE(delegate->splashController()->window()->isVisible());
    EXPECT_EQ(delegate->services()->updatePriority(), 2);
}

TEST_F(AppTest, StartUpObjectsComeBeforeTheMainWindowInEveryRun)
{
    // Counts where C fell: slot 0 before B, slot 1 between B and A, slot 2 after A. All three are
    // allowed.
    int cAnywhere[3] = {0, 0, 0};
    // The order under test depends on thread timing, so one good run proves little. Many light
    // runs give a wrong order the chance to show.
    for (int run = 0; run < 200; ++run) {
        Log log;
        delegate = std::make_unique<RecordingDelegate>(&log, true);
        delegate->setUsbDeviceSource(std::make_unique<FakeUsbSource>());
        // Called directly, without the rest of the launch, since this step is the one that
        // schedules A, B and C.
        delegate->loadLaunchView(false);
        QSignalSpy loaded(delegate.get(), &AppDelegate::mainWindowLoaded);
        ASSERT_TRUE(loaded.wait(5000)) << "run " << run;
        // The window may be loaded before C has reported. Without this wait indexOf could give -1
        // for C and the run would be counted in slot 0.
        if (!log.steps.contains(QStringLiteral("C loadLaunchView")))
            QTRY_VERIFY(log.steps.contains(QStringLiteral("C loadLaunchView")));
        const qsizetype b = log.steps.indexOf(QStringLiteral("B loadStartUpObjects"));
        const qsizetype a = log.steps.indexOf(QStringLiteral("A loadMainWindow"));
        const qsizetype c = log.steps.indexOf(QStringLiteral("C loadLaunchView"));
        ASSERT_GE(b, 0);
        ASSERT_GT(a, b) << "run " << run << ": " << log.steps.join(QLatin1Char(',')).toStdString();
        // With B at 1, C at 2 and A at 3, c < b is false and c < a is true, so slot 1 goes up.
        cAnywhere[c < b ? 0 : (c < a ? 1 : 2)]++;
        // The delegate holds a pointer to this run's log, so it is destroyed before the log goes
        // out of scope.
        delegate.reset();
    }
    // Just a check that all runs were counted. How they split over the slots is left to the
    // scheduler.
    EXPECT_EQ(cAnywhere[0] + cAnywhere[1] + cAnywhere[2], 200);
}

namespace {
// The rate prompt opens once the application has been idle a while.
void waitForRatePrompt(const std::unique_ptr<AppDelegate> &delegate)
{
    // Gives up after 100 times 50 ms, five seconds, without failing. The caller has to check
    // rateAlert() itself.
    for (int i = 0; i < 100 && !delegate->rateAlert(); ++i)
        QTest::qWait(50);
}
} // namespace

TEST_F(AppTest, LaunchCountsAndOffersTheRatePromptEveryTenthLaunch)
{
    struct Case
    {
        qint64 stored;
        bool rated;
        bool prompt;
    };
    // The count from before the launch decides. A stored 10 prompts, while a stored 9 does not,
    // although this launch raises it to 10. A stored 30 is due as well, but the rating already
    // given suppresses it.
    const Case cases[] = {{9, false, false}, {10, false, true}, {19, false, false},
                          {20, false, true}, {30, true, false}, {15, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Both values must be in place before the launch, which reads and raises the count.
        UserDefaults::standard().setInteger(AppDelegate::kLaunchCountKey, c.stored);
        UserDefaults::standard().setBool(AppDelegate::kIsRatedKey, c.rated);
        makeDelegate();
        ASSERT_TRUE(launch());
        EXPECT_EQ(UserDefaults::standard().integerForKey(AppDelegate::kLaunchCountKey), c.stored + 1);
        // The prompt waits until the application is idle.
        if (c.prompt)
            waitForRatePrompt(delegate);
        EXPECT_EQ(delegate->rateAlert() != nullptr, c.prompt);
        if (c.prompt) {
            // Cancel: no rating, the prompt comes back ten launches later.
            Alert *alert = delegate->rateAlert();
            ASSERT_EQ(alert->buttons().size(), 3);
            // The third button is Cancel. The first is the one that rates, as the test of the
            // review page uses it.
            alert->buttons()[2]->click();
            EXPECT_FALSE(UserDefaults::standard().boolForKey(AppDelegate::kIsRatedKey));
            EXPECT_EQ(tracker->events.last(), QStringLiteral("主动反馈弹窗/取消"));
        }
        // Ends this launch completely, so the next case starts with a new delegate and no alert
        // left over.
        delegate.reset();
    }
}

TEST_F(AppTest, FirstLaunchOnAnEmptyStoreShowsTheCentredHomeWindowWithoutPrompt)
{
    makeDelegate(QSizeF(1440, 900));
    ASSERT_TRUE(launch());
    EXPECT_EQ(UserDefaults::standard().integerForKey(AppDelegate::kLaunchCountKey), 1);
    EXPECT_EQ(UserDefaults::standard().stringForKey(AppDelegate::kFirstLaunchKey), QStringLiteral("firstLaunch"));
    // The count before this launch was 0, which ten also divides, yet a first launch must not
    // prompt.
    EXPECT_EQ(delegate->rateAlert(), nullptr);
    PXWindow *home = delegate->homeWindow();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->windowTitle(), QStringLiteral("Plexora"));
    EXPECT_EQ(home->size(), QSize(720, 600));
    // Centred on the 1440 by 900 screen: (1440 - 720) / 2 = 360 and (900 - 600) / 2 = 150.
    EXPECT_EQ(home->frame(QSizeF(1440, 900)), QRectF(360, 150, 720, 600));
    EXPECT_TRUE(QFile::exists(QDir(AppTest::home()).filePath(QStringLiteral("user.sqlite"))));
    EXPECT_TRUE(QFile::exists(QDir(AppTest::home()).filePath(QStringLiteral("delete.sqlite"))));
    // Open and Delete Project are empty and disabled.
    EXPECT_TRUE(delegate->openMenu()->actions().isEmpty());
    EXPECT_TRUE(delegate->deleteMenu()->actions().isEmpty());
    EXPECT_FALSE(delegate->item(QStringLiteral("openProjectItem"))->isEnabled());
    EXPECT_FALSE(delegate->item(QStringLiteral("deleteProjectItem"))->isEnabled());
    ASSERT_NE(delegate->homeVC()->projectNewBtn(), nullptr);
    EXPECT_TRUE(delegate->homeVC()->projectNewBtn()->isVisible());
    EXPECT_EQ(delegate->homeVC()->projectNewBtn()->text(), QStringLiteral("New Project"));
    // No title shows a raw key.
    for (const AppDelegate::TitleEntry &e : AppDelegate::titleTable()) {
        // Not every entry of the table has an action behind it. Those without one are passed over.
        QAction *a = delegate->item(QString::fromLatin1(e.field));
        if (!a)
            continue;
        // An action's text may carry its shortcut after a tab. Just the part before the tab is the
        // title.
        const QString title = a->text().section(QLatin1Char('\t'), 0, 0);
        if (QString::fromUtf8(e.key) == title)
            continue; // a key that is its own English text, e.g. "Edit"
        // An underscore or a dot is taken as the mark of a key that found no translation.
        EXPECT_FALSE(title.contains(QLatin1Char('_')) || title.contains(QLatin1Char('.')))
            << e.field << ": " << title.toStdString();
    }
}

TEST_F(AppTest, RatingEndsThePromptsAndOpensTheReviewPage)
{
    // Ten makes the prompt due on this launch.
    UserDefaults::standard().setInteger(AppDelegate::kLaunchCountKey, 10);
    UserDefaults::standard().setString(AppServices::kAppStoreIdKey, QStringLiteral("123"));
    // The page address is put together from this base, a fixed path and the id above, so both
    // values have to be stored before the button is clicked.
    UserDefaults::standard().setString(AppServices::kReviewUrlKey, QStringLiteral("macappstore://reviews.example"));
    makeDelegate();
    ASSERT_TRUE(launch());
    waitForRatePrompt(delegate);
    ASSERT_NE(delegate->rateAlert(), nullptr);
    delegate->rateAlert()->buttons()[0]->click();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(AppDelegate::kIsRatedKey));
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].toString(),
              QStringLiteral("macappstore://reviews.example/WebObjects/MZUserPublishing.woa/wa/"
                             "addUserReview?id=123&type=Purple+Software"));
    EXPECT_EQ(tracker->events.last(), QStringLiteral("主动反馈弹窗/给好评"));
}

TEST_F(AppTest, DocumentStartOpensTheDocumentsProjectWithoutCountingTheLaunch)
{
    const QString xmind = xmindTestFile("legacy-xml.xmind");
    // Without the sample file there is nothing to open, so the test is skipped rather than failed.
    PLEXORA_SKIP_WITHOUT_XMIND(xmind);
    UserDefaults::standard().setInteger(AppDelegate::kLaunchCountKey, 4);
    makeDelegate();
    // The document must be announced before the launch finishes, because that is what turns the
    // launch into a document start.
    delegate->applicationOpenURLs({xmind});
    delegate->applicationDidFinishLaunching();
    // No start-up operations are scheduled.
    QTest::qWait(100);
    EXPECT_EQ(delegate->homeWindow(), nullptr);
    EXPECT_TRUE(delegate->splashController()->window()->isVisible());
    delegate->openDocuments({xmind});
    QTRY_VERIFY(!delegate->isFileStart());
    ASSERT_EQ(delegate->openedSpaceModels().size(), 1u);
    PXWindow *window = windowOf(delegate->openedSpaceModels().front());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(delegate->splashController()->window()->isVisible());
    EXPECT_EQ(delegate->homeWindow(), nullptr);
    // Still the 4 stored above: a document start does not bring the rate prompt any nearer.
    EXPECT_EQ(UserDefaults::standard().integerForKey(AppDelegate::kLaunchCountKey), 4);
}

TEST_F(AppTest, DocumentStartWhoseDocumentsAllFailStillFinishesTheLaunch)
{
    const QString bad = QDir(AppTest::home()).filePath(QStringLiteral("broken.plexora"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    makeDelegate();
    delegate->applicationOpenURLs({bad});
    delegate->applicationDidFinishLaunching();
    // With no document opened, the launch would be left on the splash alone. The home window has
    // to appear instead, and it is checked right after the call, with no wait.
    delegate->openDocuments({bad});
    ASSERT_NE(delegate->homeWindow(), nullptr);
    EXPECT_TRUE(delegate->homeWindow()->isVisible());
    EXPECT_FALSE(delegate->splashController()->window()->isVisible());
    // Falling back to the home does not turn this into a counted launch.
    EXPECT_EQ(UserDefaults::standard().integerForKey(AppDelegate::kLaunchCountKey), 0);
}

TEST(SplashTest, PictureFollowsTheFirstPreferredLanguage)
{
    const struct
    {
        // Just the first entry decides. Simplified Chinese gives loading_cn with or without a
        // region, but not from second place. Traditional Chinese and an empty list give splash.
        QStringList languages;
        const char *image;
    } cases[] = {
        {{QStringLiteral("zh-Hans-CN"), QStringLiteral("en")}, "loading_cn"},
        {{QStringLiteral("zh-Hans")}, "loading_cn"},
        {{QStringLiteral("zh-Hant-TW")}, "splash"},
        {{QStringLiteral("en"), QStringLiteral("zh-Hans-CN")}, "splash"},
        {{}, "splash"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.languages.join(QLatin1Char(',')).toStdString());
        PXSplashScreenController splash(c.languages);
        EXPECT_EQ(splash.imageName(), QString::fromLatin1(c.image));
        // The name alone proves little: a picture missing from the resources would load as a null
        // pixmap.
        EXPECT_FALSE(splash.iamgeView()->pixmap().isNull());
    }
}

TEST_F(AppTest, UsbWatchReportsAttachedDevicesAndOneRemovalPassWhenArmed)
{
    makeDelegate();
    // Replaces the source before the watch is armed, since arming is what goes through the
    // attached devices.
    delegate->setUsbDeviceSource(std::make_unique<FakeUsbSource>(QStringList{QStringLiteral("Camera"), QStringLiteral("Phone")}));
    QStringList posted;
    QObject ctx;
    for (const char *name : {"deviceConnected", "deviceDisconnected"})
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), QVariant(), &ctx,
                                                        [&posted](const Notification &n) { posted.append(n.name); });
    delegate->listenForUSBEvents();
    // One deviceConnected for each of the two devices, then a single deviceDisconnected for the
    // whole removal pass, not one per device.
    EXPECT_EQ(posted, (QStringList{QStringLiteral("deviceConnected"), QStringLiteral("deviceConnected"),
                                   QStringLiteral("deviceDisconnected")}));
    // An unreadable name ends the pass.
    posted.clear();
    // A is posted, the empty name stops the pass, and C is not reached, so one notification
    // remains.
    UsbWatcher::usbDeviceMatched({QStringLiteral("A"), QString(), QStringLiteral("C")});
    EXPECT_EQ(posted, QStringList{QStringLiteral("deviceConnected")});
}

TEST(UsbUevent, ParsesKernelMessagesForUsbDevicesOnly)
{
    const struct
    {
        // The fields are separated by zero bytes, so the length is passed explicitly. Without it
        // QByteArray would stop at the first zero and lose the fields after the path.
        QByteArray message;
        // 1 for a device added, -1 for one removed and 0 for a message to ignore, such as a USB
        // interface, another subsystem or text that is no kernel message. The name is the last
        // part of the device path.
        int kind;
        const char *name;
    } cases[] = {
        {QByteArray("add@/devices/pci0000:00/usb1/1-1\0ACTION=add\0SUBSYSTEM=usb\0DEVTYPE=usb_device\0", 77), 1, "1-1"},
        {QByteArray("remove@/devices/usb1/1-2\0ACTION=remove\0SUBSYSTEM=usb\0DEVTYPE=usb_device\0", 72), -1, "1-2"},
        {QByteArray("add@/devices/usb1/1-1/1-1:1.0\0SUBSYSTEM=usb\0DEVTYPE=usb_interface\0", 66), 0, ""},
        {QByteArray("add@/devices/virtual/net/lo\0SUBSYSTEM=net\0", 42), 0, ""},
        {QByteArray("libudev\0garbage", 15), 0, ""},
    };
    for (const auto &c : cases) {
        QString name;
        EXPECT_EQ(SysfsUsbDeviceSource::parseUevent(c.message, &name), c.kind) << c.message.constData();
        // An ignored message promises nothing about the name, so it is compared for the other
        // kinds alone.
        if (c.kind != 0) {
            EXPECT_EQ(name, QString::fromLatin1(c.name));
        }
    }
}

// A document whose name is too long for a line is named by its start and
// its end; a character of two UTF-16 units at a cut stays whole (a half
// would show as a box, and reach a terminal as a question mark).
TEST(LaunchRefusal, ALongDocumentNameKeepsItsStartAndItsEndWhole)
{
    // One character outside the basic plane, four bytes in UTF-8 and two units in UTF-16.
    // Replacing two letters with it leaves the length at 120 + 8 = 128.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 128 units: the start keeps 40 of them, the end 39.
    for (const qsizetype at : {39, 88}) {
        SCOPED_TRACE(at);
        QString name = QString(120, u'a') + QStringLiteral(".plexora");
        name.replace(at, 2, smile);
        const QString said = SingleInstance::documentNames({QStringLiteral("/home/student/") + name});
        // Half a surrogate pair has no UTF-8 form and is replaced in the conversion, so the round
        // trip gives back the same text just when no half is left.
        EXPECT_EQ(QString::fromUtf8(said.toUtf8()), said) << "no half character";
        // The text begins with the file name itself, so the folders of the path have been dropped.
        EXPECT_TRUE(said.startsWith(QStringLiteral("“aaaa")));
        EXPECT_TRUE(said.endsWith(QStringLiteral("aaa.plexora”")));
        EXPECT_TRUE(said.contains(QStringLiteral("…")));
        // At most 40 units of the start, the ellipsis, 39 of the end and two quotation marks: 40 +
        // 1 + 39 + 2 = 82. Leaving out a character at a cut makes it shorter.
        EXPECT_LE(said.size(), 82);
    }
}
