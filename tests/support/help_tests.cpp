/*
 * Tests the help window, the what's-new window, the web pages and the update checker without
 * opening a real browser or mail program. HelpFixture replaces the URL opener with one that stores
 * addresses in opened, and UpdateFixture adds a movable clock and a list of prompts. In the update
 * tests a local HTTP server supplies the feed, check() waits for the result, and didDismissAlert()
 * plays the user's choice, whose effects show up in opened, in the recorded events or in the next
 * check. Settings, tracker sink and event recorders are process-wide, so they are reset between
 * tests.
 */
#include "analytics_fakes.h"

#include "LoopbackHttpServer.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/PXUtil.h"
#include "platform/UserDefaults.h"
#include "support/OutsideKits.h"
#include "support/PXHelpWindowController.h"
#include "support/PXNewVersionWindowController.h"
#include "support/PXWebViewController.h"
#include "support/UpdateChecker.h"
#include "support/UrlOpener.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Rendering is checked on each run, while a file is written only when PLEXORA_PNG_DIR is set. That
// directory has to exist already, as QImage::save() does not create it.
void savePng(QWidget *widget, const char *name)
{
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const QByteArray out = qgetenv("PLEXORA_PNG_DIR"); !out.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(out)).filePath(QString::fromLatin1(name)));
}

// Keeps category and action pairs and screen names in order of arrival, and drops label, value and
// attributes. Tests hold it by shared pointer, so they can read it whatever the current sink is.
struct RecordingSink : PXTrackerSink
{
    void logEvent(const QString &category, const QString &action, const QString &label, qint64 value,
                  const QVariantMap &attributes) override
    {
        Q_UNUSED(label);
        Q_UNUSED(value);
        Q_UNUSED(attributes);
        events.append({category, action});
    }
    void trackScreenWithName(const QString &name) override { screens.append(name); }
    QList<QPair<QString, QString>> events;
    QStringList screens;
};

struct HelpFixture : ::testing::Test
{
    QList<QUrl> opened;
    void SetUp() override
    {
        // The lambda captures the fixture, so TearDown() has to remove it before the fixture is
        // destroyed. Returning true tells the caller that the address was opened.
        UrlOpener::setOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        UrlOpener::setOpener(nullptr);
        // Defaults outlive a single test. A leftover address would break the checks that nothing
        // opens when unset, and a leftover "version1.7" would stop the what's-new window from
        // appearing.
        for (const char *key : {"Services/websiteHost", "Services/supportEmail", "Services/questionnaireUrl",
                                "Services/feedbackPageUrl", "version1.7"})
            UserDefaults::standard().removeObjectForKey(QString::fromLatin1(key));
    }
};

TEST_F(HelpFixture, HelpButtonsHandExactAddressesToTheOpener)
{
    PXHelpWindowController help;
    help.website();
    help.contactUs();
    EXPECT_TRUE(opened.isEmpty()); // not set up: nothing opened
    // Sharing needs no setting: without a website host the mail still opens, with an empty body.
    help.shareToFriend();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toEncoded(), QByteArray("mailto:?subject=Share%20to%20you%20my%20favorite%20app:Plexora&body="));

    // The same help object picks up these values, so they are read when a button is used and not
    // when the window is built.
    UserDefaults::standard().setString(QStringLiteral("Services/websiteHost"), QStringLiteral("www.example.org"));
    UserDefaults::standard().setString(QStringLiteral("Services/supportEmail"), QStringLiteral("help@example.org"));
    opened.clear();
    help.shareToFriend();
    help.contactUs();
    help.website();
    ASSERT_EQ(opened.size(), 3);
    // Encoded bytes are compared so that the exact escaping counts: spaces become %20, while the
    // colon and slashes stay as they are.
    EXPECT_EQ(opened[0].toEncoded(),
              QByteArray("mailto:?subject=Share%20to%20you%20my%20favorite%20app:Plexora&body=https://www.example.org/Plexora/index.html"));
    EXPECT_EQ(opened[1].toEncoded(), "mailto:help@example.org?subject=Plexora%20" + PXUtil::appVersion().toUtf8());
    EXPECT_EQ(opened[2].toEncoded(), QByteArray("https://www.example.org/Plexora/index.html"));
    // The space and the UTF-8 bytes of é (C3 A9) are escaped; the separators / ? = & are kept.
    EXPECT_EQ(percentEscapedUrlText(QStringLiteral("a b/é?x=1&y")), QByteArray("a%20b/%C3%A9?x=1&y"));
    help.show();
    savePng(&help, "help_window.png");
}

TEST_F(HelpFixture, WhatsNewOnlyOnceAndOnlyInOnePointSeven)
{
    // The match is on the exact text "1.7": "1.7.0" is not due, although compareVersions() treats
    // missing trailing parts as zero.
    EXPECT_FALSE(PXNewVersionWindowController::isDue(QStringLiteral("1.8.8")));
    EXPECT_FALSE(PXNewVersionWindowController::isDue(QStringLiteral("1.7.0")));
    EXPECT_TRUE(PXNewVersionWindowController::isDue(QStringLiteral("1.7")));
    // The caller owns the returned window. Showing it stores "first" under "version1.7", and that
    // mark makes the second call below return null.
    std::unique_ptr<PXNewVersionWindowController> window(
        PXNewVersionWindowController::showIfFirstLaunch(QStringLiteral("1.7")));
    ASSERT_TRUE(window);
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("version1.7")), QStringLiteral("first"));
    EXPECT_EQ(window->size(), QSize(580, 572));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(PXNewVersionWindowController::showIfFirstLaunch(QStringLiteral("1.7")), nullptr);

    EXPECT_EQ(window->topTitleLabel->text(), QStringLiteral("Mac V1.8.8 New Function"));
    EXPECT_TRUE(window->importDetailLabel->text().contains(QStringLiteral("node,\u00A0right")));
    EXPECT_TRUE(window->synDetailLabel->text().contains(QStringLiteral("Android-v2.8 and\u00A0Plexora")));
    EXPECT_TRUE(window->printDetailLabel->text().startsWith(QLatin1Char(' ')));
    savePng(window.get(), "whats_new_window.png");
    // Closing must only hide the window: the unique_ptr still owns it and isVisible() is read
    // next.
    window->closeAction();
    EXPECT_FALSE(window->isVisible());

    // Only the zh-Hans tags select the Chinese picture, with or without a region suffix. zh-Hant
    // gets the English one, so a test for "zh" alone would be too wide.
    struct Case
    {
        QString language;
        QString image;
    } cases[] = {{QStringLiteral("zh-Hans"), QStringLiteral("new_img_cn_1")},
                 {QStringLiteral("zh-Hans-CN"), QStringLiteral("new_img_cn_1")},
                 {QStringLiteral("zh-Hant"), QStringLiteral("new_img_en_1")},
                 {QStringLiteral("en"), QStringLiteral("new_img_en_1")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        PXNewVersionWindowController w(c.language);
        EXPECT_EQ(w.importImageName(), c.image);
        EXPECT_FALSE(w.importImgView->pixmap().isNull());
    }
}

TEST_F(HelpFixture, WebPagesOpenTheLookedUpAddressAndReportTheirScreenOnce)
{
    auto sink = std::make_shared<RecordingSink>();
    PXTrackerSink::setCurrent(sink);
    UserDefaults::standard().setString(QStringLiteral("Services/questionnaireUrl"),
                                       QStringLiteral("https://survey.example.org/q/1"));
    // Building the page opens nothing; show() triggers both the lookup result being opened and the
    // screen report. Comparing the whole screens list also proves that the name was reported once.
    std::unique_ptr<PXWebViewController> page(PXWebViewController::questionnairePage());
    EXPECT_TRUE(opened.isEmpty()); // opened when it appears
    page->show();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://survey.example.org/q/1")));
    EXPECT_EQ(sink->screens, QStringList{QStringLiteral("调查问卷")});
    savePng(page.get(), "web_page.png");

    // No feedback address is stored, so the page opens nothing and disables its button, yet it
    // still reports its screen.
    std::unique_ptr<PXWebViewController> feedback(PXWebViewController::feedbackPage());
    feedback->show();
    EXPECT_EQ(opened.size(), 1); // no address: nothing opened
    EXPECT_FALSE(feedback->openButton->isEnabled());
    EXPECT_EQ(sink->screens.last(), QStringLiteral("意见反馈"));
    // A javascript: address is turned into an empty QUrl, the same value an unusable address would
    // have.
    EXPECT_EQ(PXWebViewController::localizedAddress(QStringLiteral("javascript:alert(1)")), QUrl());
    PXTrackerSink::setCurrent(nullptr);
}

// Adds what an update check depends on: a clock that tests move by changing now, and prompts
// collected in a list instead of shown as dialogs.
struct UpdateFixture : HelpFixture
{
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    QDateTime now = QDateTime(QDate(2025, 1, 1), QTime(10, 0));
    QList<UpdateChecker::Prompt> prompts;

    void SetUp() override
    {
        // The base call installs the recording opener. The ignored version and last reminder are
        // cleared because either one, left by an earlier test, would suppress a prompt.
        HelpFixture::SetUp();
        UserDefaults::standard().removeObjectForKey(UpdateChecker::ignoredVersionKey());
        UserDefaults::standard().removeObjectForKey(UpdateChecker::lastReminderKey());
    }
    void TearDown() override
    {
        HelpFixture::TearDown();
        PXTrackerSink::setCurrent(nullptr);
    }
    std::unique_ptr<UpdateChecker> checker(const QUrl &feed)
    {
        UpdateChecker::Options options;
        options.feedUrl = feed;
        options.currentVersion = QStringLiteral("1.8.8");
        // Reads the member on each call, so moving now affects a checker that already exists. The
        // captured fixture must outlive the checker.
        options.now = [this] { return now; };
        options.timeout = std::chrono::milliseconds(2000);
        options.presentPrompt = [this](const UpdateChecker::Prompt &p) { prompts.append(p); };
        auto c = std::make_unique<UpdateChecker>(options);
        // Priority 2 is the setting in which the ignore choice is offered, so choice 1 means
        // ignore and choice 2 means later.
        c->setPriority(2);
        return c;
    }
    bool check(UpdateChecker &c)
    {
        // Two flags keep "finished without a prompt" apart from "never finished": in the second
        // case the wait fails the test instead of passing as a plain false.
        bool done = false, prompted = false;
        QObject::connect(&c, &UpdateChecker::checkFinished, [&](bool p) {
            done = true;
            prompted = p;
        });
        c.checkVersion();
        EXPECT_TRUE(Loopback::waitUntil([&] { return done; }));
        return prompted;
    }
};

// The meaning of a choice depends on the priority. At 2 the order is download, ignore, later; at 1
// there is no ignore, so index 1 already means later and index 2 sends nothing.
TEST_F(UpdateFixture, ChoicesReportTheirEvent)
{
    struct Case
    {
        int priority;
        int index;
        QString action; // empty: nothing sent
    } cases[] = {{2, 0, QStringLiteral("点击下载更新")}, {2, 1, QStringLiteral("点击忽视该版本")},
                 {2, 2, QStringLiteral("点击稍后提醒")}, {1, 1, QStringLiteral("点击稍后提醒")},
                 {1, 2, QString()},                        {2, 3, QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // A new recorder for each row keeps the counts independent, so a row that sends an event
        // finds exactly one.
        auto events = std::make_shared<RecordingEventCount>();
        OutsideKits::setEventCount(events);
        OutsideKits::setUsageKit(std::make_shared<RecordingUsageKit>());
        // No feed is needed, since the choice is passed in directly without a check.
        auto u = checker(QUrl());
        u->setPriority(c.priority);
        u->didDismissAlert(UpdateChecker::AlertKind::Update, c.index);
        if (c.action.isEmpty()) {
            EXPECT_TRUE(events->events.isEmpty());
        } else {
            ASSERT_EQ(events->events.size(), 1);
            EXPECT_EQ(events->events[0].first, QStringLiteral("版本更新提示-->") + c.action);
        }
        // Dismissing the details alert adds no event, so the count stays at 0 or 1 from the update
        // alert.
        u->didDismissAlert(UpdateChecker::AlertKind::Details, 0);
        EXPECT_EQ(events->events.size(), c.action.isEmpty() ? 0 : 1);
    }
    OutsideKits::setEventCount(nullptr);
    OutsideKits::setUsageKit(nullptr);
}

// The download address comes from the feed: Download opens it only over
// https; an http, file: or javascript: address opens nothing (the prompt and
// its event stay).
TEST_F(UpdateFixture, DownloadOpensHttpsAddressesOnly)
{
    OutsideKits::setEventCount(std::make_shared<RecordingEventCount>());
    OutsideKits::setUsageKit(std::make_shared<RecordingUsageKit>());
    Loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    QByteArray feed;
    // The handler captures feed by reference, so assigning to it changes the next reply without
    // registering the route again.
    server.route("/feed.json", [&](const Loopback::RecordedRequest &) { return Loopback::ScriptedReply::json(feed); });
    struct Row {
        const char *url;
        bool opens;
    };
    // The last row has the right scheme but no host, which shows that https alone is not enough.
    const Row rows[] = {
        {"https://www.example.org/download", true},
        {"http://www.example.org/download", false},
        {"file:///Applications/Plexora.app", false},
        {"javascript:alert(1)", false},
        {"https:///download", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url);
        // The address is pasted into the JSON text unescaped, so a row must not contain quotes or
        // backslashes.
        feed = QByteArray(R"({"version":"1.9.0","url":")") + row.url + R"("})";
        auto u = checker(server.url(QStringLiteral("/feed.json")));
        opened.clear();
        // The prompt must appear even for an address that will not be opened. This also relies on
        // the download choice of the previous row not silencing later checks.
        ASSERT_TRUE(check(*u));
        u->didDismissAlert(UpdateChecker::AlertKind::Update, 0);
        EXPECT_EQ(opened.size(), row.opens ? 1 : 0);
    }
    OutsideKits::setEventCount(nullptr);
    OutsideKits::setUsageKit(nullptr);
}

// One checker passes through all the steps, and each choice changes what the next check may do, so
// the order of the steps matters.
TEST_F(UpdateFixture, FeedDecidesThePrompt)
{
    OutsideKits::setEventCount(std::make_shared<RecordingEventCount>());
    OutsideKits::setUsageKit(std::make_shared<RecordingUsageKit>());
    Loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    QByteArray feed = R"({"version":"1.9.0","url":"https://www.example.org/download"})";
    server.route("/feed.json", [&](const Loopback::RecordedRequest &) { return Loopback::ScriptedReply::json(feed); });
    auto u = checker(server.url(QStringLiteral("/feed.json")));

    EXPECT_TRUE(check(*u));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts[0].version, QStringLiteral("1.9.0"));
    EXPECT_TRUE(prompts[0].ignoreShown);
    EXPECT_EQ(server.requests()[0].method, QByteArray("GET"));

    // Remind me later: quiet for a day.
    u->didDismissAlert(UpdateChecker::AlertKind::Update, 2);
    // 23 hours after the reminder is still inside the quiet day; two more make 25, and the same
    // version prompts again.
    now = now.addSecs(23 * 3600);
    EXPECT_FALSE(check(*u));
    now = now.addSecs(2 * 3600);
    EXPECT_TRUE(check(*u));
    // Download opens the feed's address.
    u->didDismissAlert(UpdateChecker::AlertKind::Update, 0);
    EXPECT_EQ(opened.last(), QUrl(QStringLiteral("https://www.example.org/download")));
    // Ignore: that version never again, a newer one yes.
    EXPECT_TRUE(check(*u));
    // Only 1.9.0 is ignored, so changing the feed to 1.9.1 is enough to bring the prompt back.
    u->didDismissAlert(UpdateChecker::AlertKind::Update, 1);
    EXPECT_FALSE(check(*u));
    feed = R"({"version":"1.9.1","url":"https://www.example.org/download"})";
    EXPECT_TRUE(check(*u));

    // Equal to the current version 1.8.8, so there is nothing to offer; the missing url plays no
    // part in that.
    feed = R"({"version":"1.8.8"})";
    EXPECT_FALSE(check(*u));
    feed = "not json";
    EXPECT_FALSE(check(*u));
    // Version 9.0 is newer and not ignored, so the 500 status has to be what prevents the prompt.
    server.enqueue(Loopback::ScriptedReply::json(R"({"version":"9.0"})", 500));
    EXPECT_FALSE(check(*u));
    OutsideKits::setEventCount(nullptr);
    OutsideKits::setUsageKit(nullptr);
}

TEST(UpdateVersions, Compare)
{
    EXPECT_EQ(UpdateChecker::compareVersions(QStringLiteral("1.9"), QStringLiteral("1.8.8")), 1);
    EXPECT_EQ(UpdateChecker::compareVersions(QStringLiteral("1.8.8"), QStringLiteral("1.8.8.0")), 0);
    EXPECT_EQ(UpdateChecker::compareVersions(QStringLiteral("1.10"), QStringLiteral("1.9")), 1);
    EXPECT_EQ(UpdateChecker::compareVersions(QStringLiteral("1.2"), QStringLiteral("1.2.1")), -1);
}

} // namespace
