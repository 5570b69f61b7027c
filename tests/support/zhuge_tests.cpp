/*
 * Checks when the event uploader sends, what it puts in a request and how it derives its
 * identifiers and system version. Each uploader gets a fake transport, which collects requests for
 * the tests to read, and a clock owned by the fixture. Keys must be set before events are
 * recorded, as earlier events are dropped. Device and user identifiers live in the user defaults,
 * where the tests compare, remove or blank them.
 */
#include "analytics_fakes.h"

#include "common/PXAnalytics.h"
#include "platform/UserDefaults.h"
#include "support/PXZhuGeTrack.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct ZhugeFixture : ::testing::Test
{
    // Shared with the uploader, so the requests can still be read here after it has sent them.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    qint64 clock = 1700000000000;

    std::unique_ptr<PXZhuGeTrack> make(const QUrl &url = QUrl(QStringLiteral("http://127.0.0.1:9/open/v2/event_statis_srv/upload_event")))
    {
        // Every reading moves the clock on by one millisecond, so two events cannot get the same
        // time. The lambda holds this fixture's address, so an uploader must not be used after the
        // fixture is gone.
        return std::make_unique<PXZhuGeTrack>(url, transport, [this] { return clock++; });
    }
    // Request i must exist. A body that is not a JSON object gives an empty object, and lookups in
    // it yield default values.
    QJsonObject body(qsizetype i) const { return QJsonDocument::fromJson(transport->requests[i].body).object(); }
    // The shared uploader may hold a clock that points into this fixture, so it is dropped before
    // the next test.
    void TearDown() override { PXAnalytics::setCurrent(nullptr); PXZhuGeTrack::resetShared(); }
};

TEST_F(ZhugeFixture, NothingBeforeKeysOrWithAnEmptyKeyOrAddress)
{
    auto track = make();
    track->recordEvent(QStringLiteral("e"));
    track->initialTrackWithAppKey(QString(), QStringLiteral("s"));
    track->recordEvent(QStringLiteral("e"));
    // Here the keys are good and only the address is empty, which alone is enough to stop sending.
    auto offline = make(QUrl());
    offline->initialTrackWithAppKey(QStringLiteral("k"), QStringLiteral("s"));
    offline->recordEvent(QStringLiteral("e"));
    EXPECT_TRUE(transport->requests.isEmpty());
}

TEST_F(ZhugeFixture, EventBodyHeadersAndSession)
{
    auto track = make();
    track->initialTrackWithAppKey(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                  QStringLiteral("fedcba9876543210fedcba9876543210"));
    track->recordEvent(QStringLiteral("登录-成功"));
    track->recordEvent(QStringLiteral("second"));
    ASSERT_EQ(transport->requests.size(), 2);
    const auto &request = transport->requests[0];
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    // HTTP Basic authorization: key and secret joined by a colon, then base64.
    EXPECT_EQ(request.header("Authorization"),
              "Basic " + QByteArray("0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210").toBase64());
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(10000));

    const QJsonObject first = body(0);
    EXPECT_EQ(first.value("ak").toString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(first.value("dt").toString(), QStringLiteral("evt"));
    EXPECT_EQ(first.value("pl").toString(), QStringLiteral("ios"));
    EXPECT_EQ(first.value("debug").toInt(), 1);
    EXPECT_FALSE(first.contains("ip"));
    EXPECT_EQ(first.value("usr").toObject().value("did").toString(),
              UserDefaults::standard().stringForKey(QStringLiteral("ZhuGeDeviceID")));
    const QJsonObject pr = first.value("pr").toObject();
    EXPECT_EQ(pr.value("$eid").toString(), QStringLiteral("登录-成功"));
    EXPECT_EQ(pr.value("$cuid").toString(), UserDefaults::standard().stringForKey(QStringLiteral("ZhuGeUserID")));
    EXPECT_EQ(pr.value("$vn").toString(), QStringLiteral("1.8.8"));
    EXPECT_EQ(pr.value("$os").toString(), QStringLiteral("MacOS"));
    EXPECT_EQ(pr.value("$ov").toInt(), 13);
    // toInt() also gives 0 for a missing field, so presence is checked separately from the value.
    EXPECT_TRUE(pr.contains("$net"));
    EXPECT_EQ(pr.value("$net").toInt(), 0);
    EXPECT_FALSE(pr.contains("$cn"));
    EXPECT_FALSE(pr.contains("$cr"));

    const QJsonObject second = body(1).value("pr").toObject();
    // Read as 64 bits, because millisecond values such as the clock's 1700000000000 do not fit in
    // an int.
    EXPECT_EQ(pr.value("$sid").toVariant().toLongLong(), track->sessionID());
    EXPECT_EQ(second.value("$sid").toVariant().toLongLong(), track->sessionID());
    // Both events share one session, but each has its own time because the clock moved between
    // them.
    EXPECT_NE(second.value("$ct").toVariant().toLongLong(), pr.value("$ct").toVariant().toLongLong());
}

TEST_F(ZhugeFixture, RemovedDeviceIdentifierIsMadeAgain)
{
    auto track = make();
    track->initialTrackWithAppKey(QStringLiteral("k"), QStringLiteral("s"));
    track->recordEvent(QStringLiteral("a"));
    const QString before = body(0).value("usr").toObject().value("did").toString();
    // The uploader stays alive while its stored identifier disappears, so the second event shows
    // that the identifier is looked up again and not kept from the first.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("ZhuGeDeviceID"));
    track->recordEvent(QStringLiteral("b"));
    const QString after = body(1).value("usr").toObject().value("did").toString();
    EXPECT_FALSE(after.isEmpty());
    EXPECT_NE(after, before);
    UserDefaults::standard().setString(QStringLiteral("ZhuGeUserID"), QString());
    EXPECT_FALSE(zgUserIdentifier().isEmpty()); // an empty stored value counts as missing
}

TEST_F(ZhugeFixture, TheDocumentWritersEventsReachTheUploaderOnceKeysAreSet)
{
    // Makes the test's uploader the shared one, which is where events recorded through PXAnalytics
    // arrive.
    PXZhuGeTrack::resetShared(make());
    PXAnalytics::RecordEvent(QStringLiteral("节点导出成文件-成功状态"));
    EXPECT_TRUE(transport->requests.isEmpty());
    PXZhuGeTrack::shareTrack()->initialTrackWithAppKey(QStringLiteral("k"), QStringLiteral("s"));
    PXAnalytics::RecordEvent(QStringLiteral("节点导出成文件-成功状态"));
    // Exactly one request: the event recorded before the keys was dropped, not held back and sent
    // once they were set.
    ASSERT_EQ(transport->requests.size(), 1);
    EXPECT_EQ(body(0).value("pr").toObject().value("$eid").toString(), QStringLiteral("节点导出成文件-成功状态"));
}

TEST(ZhugeSystemVersion, FrameworkVersionTable)
{
    struct Case
    {
        std::optional<double> version;
        // The pairs sit close to the steps: 1349 gives 10 but 1349.5 gives 11, and 1504.76 gives
        // 12 but 1504.77 gives 13. A missing version counts as 13.
        int expected;
    } cases[] = {{1349, 10}, {1349.5, 11}, {1404.34, 11}, {1504.76, 12}, {1504.77, 13}, {std::nullopt, 13}};
    for (const Case &c : cases) {
        // A missing version appears as -1 in failure messages only; the call below still receives
        // the empty optional.
        SCOPED_TRACE(c.version.value_or(-1));
        EXPECT_EQ(zgSystemVersionNumber(c.version), c.expected);
    }
    EXPECT_EQ(PXZhuGeTrack::encode(QStringLiteral("a:b")), QStringLiteral("YTpi"));
    // The odd 567 milliseconds would be lost if the conversion went through whole seconds.
    EXPECT_EQ(PXZhuGeTrack::getDateTimeTOMilliSeconds(QDateTime::fromMSecsSinceEpoch(1234567)), 1234567);
}

} // namespace
