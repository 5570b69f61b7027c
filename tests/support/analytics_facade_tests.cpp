/*
 * These tests check that one call on PXTrackerManager reaches the web hit queue, the event
 * counter, the usage kit or the crash reporter, each in its own form. The fixture puts a fresh web
 * client and three recording kits into process-wide slots before each test and empties the slots
 * afterwards. Web hits are read back from the client's queue and parsed as query strings, while
 * the other services are checked through the lists their fakes keep.
 */
#include "analytics_fakes.h"

#include "common/PXTrackerSink.h"
#include "platform/UserDefaults.h"
#include "support/HBGoogleAnalytics.h"
#include "support/PXTrackerManager.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

struct FacadeFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<RecordingEventCount> counts = std::make_shared<RecordingEventCount>();
    std::shared_ptr<RecordingUsageKit> usage = std::make_shared<RecordingUsageKit>();
    std::shared_ptr<RecordingCrashReporter> crashes = std::make_shared<RecordingCrashReporter>();

    void SetUp() override
    {
        HBGoogleAnalytics::Options options;
        options.storeFolder = dir.filePath(QStringLiteral("ga"));
        // Nothing connects to this address, because the fake transport only records what is
        // posted.
        options.batchUrl = QUrl(QStringLiteral("http://127.0.0.1:9/batch"));
        options.transport = transport;
        options.userAgent = QStringLiteral("ua");
        HBGoogleAnalytics::setSharedInstance(std::make_unique<HBGoogleAnalytics>(options));
        OutsideKits::setEventCount(counts);
        OutsideKits::setUsageKit(usage);
        OutsideKits::setCrashReporter(crashes);
    }
    void TearDown() override
    {
        // The slots outlive the fixture. Without this the next test would find a client whose
        // store folder is gone, or fakes filled by this test.
        HBGoogleAnalytics::setSharedInstance(nullptr);
        OutsideKits::setEventCount(nullptr);
        OutsideKits::setUsageKit(nullptr);
        OutsideKits::setCrashReporter(nullptr);
        // Only a test that installs the sink sets it, but clearing it here keeps it from leaking
        // into the others.
        PXTrackerSink::setCurrent(nullptr);
    }

    QList<QUrlQuery> hits()
    {
        // Keeps the queue's order, so list[0] is the oldest hit. Needs the shared client that
        // SetUp made.
        QList<QUrlQuery> list;
        for (const QString &hit : HBGoogleAnalytics::sharedInstance()->queuedHits())
            list.append(QUrlQuery(hit));
        return list;
    }
    static QString field(const QUrlQuery &q, const char *key)
    {
        // Full decoding is needed to compare percent-encoded Chinese text. A missing key gives an
        // empty string, so the tests check absence with hasQueryItem() instead.
        return q.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    }
};

TEST_F(FacadeFixture, OneEventFansOutToTheThreeServices)
{
    PXTrackerManager::logEventWithCategory(QStringLiteral("版本更新提示"), QStringLiteral("点击下载更新"), std::nullopt,
                                           std::nullopt, QVariantMap());
    const auto list = hits();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(field(list[0], "t"), QStringLiteral("event"));
    EXPECT_EQ(field(list[0], "ec"), QStringLiteral("版本更新提示"));
    EXPECT_EQ(field(list[0], "ea"), QStringLiteral("点击下载更新"));
    EXPECT_FALSE(list[0].hasQueryItem(QStringLiteral("el")));
    EXPECT_FALSE(list[0].hasQueryItem(QStringLiteral("ev")));
    ASSERT_EQ(counts->events.size(), 1);
    // The counter joins category and action with "-->", the usage kit with a single "-"; the web
    // hit keeps them apart as "ec" and "ea".
    EXPECT_EQ(counts->events[0].first, QStringLiteral("版本更新提示-->点击下载更新"));
    EXPECT_EQ(counts->events[0].second, 1);
    ASSERT_EQ(usage->events.size(), 1);
    EXPECT_EQ(usage->events[0].name, QStringLiteral("版本更新提示-点击下载更新"));
    // The empty map passed in arrives as an empty map, not as absent attributes.
    ASSERT_TRUE(usage->events[0].attributes.has_value());
    EXPECT_TRUE(usage->events[0].attributes->isEmpty());
}

// Needs no fixture, since only the returned map is checked.
TEST(FacadeAttributes, LabelValueAndCustomAttributes)
{
    using A = std::optional<QVariantMap>;
    // No label and no map: no attributes at all.
    EXPECT_FALSE(PXTrackerManager::usageAttributes(QString(), std::nullopt, std::nullopt).has_value());
    // The label is the key under which a value is stored, so the value 3 is dropped when there is
    // no label.
    EXPECT_FALSE(PXTrackerManager::usageAttributes(std::nullopt, 3, std::nullopt).has_value());
    // A label without a value gives label -> 0.
    A labelOnly = PXTrackerManager::usageAttributes(QStringLiteral("L"), std::nullopt, std::nullopt);
    ASSERT_TRUE(labelOnly.has_value());
    EXPECT_EQ(labelOnly->value(QStringLiteral("L")).toLongLong(), 0);
    // A custom attribute with the label's key replaces the label entry.
    A merged = PXTrackerManager::usageAttributes(QStringLiteral("L"), 5,
                                                 QVariantMap{{QStringLiteral("L"), QStringLiteral("mine")},
                                                             {QStringLiteral("k"), 1}});
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->value(QStringLiteral("L")).toString(), QStringLiteral("mine"));
    // Two entries, not three: "L" now holds "mine" in place of 5, and "k" is added beside it.
    EXPECT_EQ(merged->size(), 2);
}

TEST_F(FacadeFixture, LabelWithoutValueReachesTheHitWithoutValue)
{
    PXTrackerManager::logEventWithCategory(QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("L"), std::nullopt,
                                           std::nullopt);
    const auto list = hits();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(field(list[0], "el"), QStringLiteral("L"));
    // The same missing value is treated in two ways: the web hit leaves "ev" out, while the usage
    // kit gets "L" with 0.
    EXPECT_FALSE(list[0].hasQueryItem(QStringLiteral("ev")));
    ASSERT_TRUE(usage->events[0].attributes.has_value());
    EXPECT_EQ(usage->events[0].attributes->value(QStringLiteral("L")).toLongLong(), 0);
}

TEST_F(FacadeFixture, LaunchWithAndWithoutTrackingIdentifier)
{
    // An empty identifier neither configures the client nor queues a launch hit.
    PXTrackerManager::initialGAITrackerInAppDidLaunchWithKey(QString());
    EXPECT_TRUE(hits().isEmpty());
    EXPECT_TRUE(HBGoogleAnalytics::sharedInstance()->trackingID().isEmpty());

    PXTrackerManager::initialGAITrackerInAppDidLaunchWithKey(QStringLiteral("UA-42"));
    // With an identifier, the launch itself queues one screen hit that already carries it, so the
    // identifier must be set before that hit is built.
    const auto list = hits();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(field(list[0], "t"), QStringLiteral("appview"));
    EXPECT_EQ(field(list[0], "cd"), QStringLiteral("启动页"));
    EXPECT_EQ(field(list[0], "tid"), QStringLiteral("UA-42"));
    EXPECT_TRUE(list[0].hasQueryItem(QStringLiteral("an")));
    EXPECT_TRUE(list[0].hasQueryItem(QStringLiteral("av")));
}

TEST_F(FacadeFixture, SinkCarriesTheShellsCallsAndCrashReporterStarts)
{
    PXTrackerManager::install();
    // Removed first, so that the true read below can only come from the crash reporter's start.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("NSApplicationCrashOnExceptions"));
    PXTrackerSink::current().initialCrashReporterInAppDidLaunch();
    EXPECT_EQ(crashes->starts, 1);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("NSApplicationCrashOnExceptions")));
    PXTrackerSink::current().startAnalyticsClient(QStringLiteral("key"), QStringLiteral("127.0.0.1:1"));
    ASSERT_EQ(counts->starts.size(), 1);
    // From here two hits are expected: this event at index 0 and the screen view after it at index
    // 1. The counter gets only the event, because screen views are not counted.
    PXTrackerSink::logEventWithCategory(QStringLiteral("首页"), QStringLiteral("鼠标右键删除项目"));
    PXTrackerSink::current().trackScreenWithName(QStringLiteral("首页"));
    const auto list = hits();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(field(list[1], "cd"), QStringLiteral("首页"));
    EXPECT_EQ(counts->events.size(), 1);
    // An important error goes to the crash reporter and is recorded with its code unchanged.
    PXTrackerManager::reportImportantError({QStringLiteral("D"), 7, QStringLiteral("bad"), {}});
    ASSERT_EQ(crashes->errors.size(), 1);
    EXPECT_EQ(crashes->errors[0].code, 7);
}

TEST_F(FacadeFixture, PredefinedEventsReachTheKitAndSomeTheWebClient)
{
    PXTrackerManager::logLoginWithMethod(QStringLiteral("mail"), true, std::nullopt);
    PXTrackerManager::logShareWithMethod(QStringLiteral("net"), QStringLiteral("name"), QStringLiteral("type"),
                                         QStringLiteral("id"), QVariantMap());
    PXTrackerManager::logSearchWithQuery(QStringLiteral("q"), std::nullopt);
    // Three calls give three kit events but only two web hits, because the search is not passed to
    // the web client.
    ASSERT_EQ(usage->events.size(), 3);
    EXPECT_EQ(usage->events[0].name, QStringLiteral("login"));
    EXPECT_TRUE(usage->events[0].fields.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(usage->events[2].name, QStringLiteral("search"));
    const auto list = hits();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(field(list[0], "ea"), QStringLiteral("登录"));
    EXPECT_EQ(field(list[0], "el"), QStringLiteral("是否成功"));
    // The login's success flag becomes the event value, so true is sent as "1" under the label for
    // success.
    EXPECT_EQ(field(list[0], "ev"), QStringLiteral("1"));
    EXPECT_EQ(field(list[1], "t"), QStringLiteral("social"));
    // The share becomes a social hit: the third argument, "type", is its action and the second,
    // "name", its target.
    EXPECT_EQ(field(list[1], "sa"), QStringLiteral("type"));
    EXPECT_EQ(field(list[1], "st"), QStringLiteral("name"));
    EXPECT_TRUE(PXTrackerManager::shouldTrackWithGA());
}

} // namespace
