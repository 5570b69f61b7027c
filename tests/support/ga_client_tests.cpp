/*
 * Follows an analytics hit from the builder to the posted batch. Builders collect ordered fields
 * and announce them, the encoder turns them into one query line, and the client adds its own
 * fields and queues the line in a store on disk. dispatch() posts the queue with one hit per line,
 * and rows leave the store once an HTTP reply arrives, whatever its status. Clients made within a
 * fixture test share a folder and a FakeTransport, so a second client plays the next run of the
 * program.
 */
#include "analytics_fakes.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/HBGADictionaryBuilder.h"
#include "support/HBGASystemInfo.h"
#include "support/HBGoogleAnalytics.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

struct GaFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    QList<ServiceError> presented;

    // An empty URL turns storing and sending off, and an empty depth leaves the sd field out.
    std::unique_ptr<HBGoogleAnalytics> makeClient(QUrl url = QUrl(QStringLiteral("http://127.0.0.1:9/batch")),
                                                  std::optional<QString> depth = QStringLiteral("24-bits"))
    {
        HBGoogleAnalytics::Options options;
        // Just a path, not created here; one test puts a file in its place to block the store.
        options.storeFolder = dir.filePath(QStringLiteral("org.plexora.Plexora"));
        options.batchUrl = url;
        options.transport = transport;
        options.presentError = [this](const ServiceError &e) { presented.append(e); };
        options.userAgent = QStringLiteral("Plexora/1 (test)");
        options.screenResolution = QStringLiteral("1440x900");
        options.screenDepth = depth;
        options.language = QStringLiteral("en-US");
        return std::make_unique<HBGoogleAnalytics>(options);
    }

    // Encodes to "t=event&ec=cat&ea=" plus the action, so tests can tell hits apart by action.
    // Making the hit also posts the announcement.
    static HBGAFieldList eventHit(const QString &action)
    {
        return HBGADictionaryBuilder::createEventWithCategory(QStringLiteral("cat"), action, std::nullopt, std::nullopt)
            .build();
    }

    static QUrlQuery parse(const QString &line) { return QUrlQuery(line); }
};

TEST(GaEncoding, EscapesLikeAUrlPlusAmpersandAndPlus)
{
    // "&" and "+" need escaping because they would read as a field separator and a space, while
    // "=" and "/" stay as they are. Other scripts are escaped by UTF-8 byte: the first character
    // of the third case becomes %E7%89%88.
    struct Case
    {
        QString value;
        QString encoded;
    } cases[] = {
        {QStringLiteral("a b&c+d"), QStringLiteral("a%20b%26c%2Bd")},
        {QStringLiteral("x=y/z"), QStringLiteral("x=y/z")},
        {QStringLiteral("版本"), QStringLiteral("%E7%89%88%E6%9C%AC")},
        {QStringLiteral("a?#b"), QStringLiteral("a%3F%23b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        HBGAFieldList fields;
        fields.set(QStringLiteral("k"), c.value);
        EXPECT_EQ(stringAsWWWURLEncodedFormFromDictionary(fields), QStringLiteral("k=") + c.encoded);
    }
    // Fields keep the order in which they were set, so z comes before a. The number 2 is written
    // as 2 and true as 1.
    HBGAFieldList ordered;
    ordered.set(QStringLiteral("z"), QStringLiteral("1"));
    ordered.set(QStringLiteral("a"), 2);
    ordered.set(QStringLiteral("m"), true);
    EXPECT_EQ(stringAsWWWURLEncodedFormFromDictionary(ordered), QStringLiteral("z=1&a=2&m=1"));
    EXPECT_EQ(stringAsWWWURLEncodedFormFromDictionary({}), QString());
}

TEST(GaBuilders, FieldsAndAnnouncement)
{
    QList<QVariantMap> announced;
    QObject context;
    // Registered before the first builder runs, so that the count further down covers the four of
    // them.
    NotificationCenter::defaultCenter().addObserver(kAnalyticsEventNotification, {}, &context,
                                                    [&](const Notification &n) { announced.append(n.userInfo); });
    const HBGAFieldList event = HBGADictionaryBuilder::createEventWithCategory(
                                    QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("l"), 7)
                                    .build();
    EXPECT_EQ(stringAsWWWURLEncodedFormFromDictionary(event), QStringLiteral("t=event&ec=c&ea=a&el=l&ev=7"));
    const HBGAFieldList screen = HBGADictionaryBuilder::createScreenView(QStringLiteral("首页")).build();
    EXPECT_EQ(screen.get(QStringLiteral("t")).toString(), QStringLiteral("appview"));
    EXPECT_TRUE(screen.contains(QStringLiteral("an")));
    EXPECT_TRUE(screen.contains(QStringLiteral("av")));
    EXPECT_EQ(screen.get(QStringLiteral("cd")).toString(), QStringLiteral("首页"));
    // The interval 12 is passed before the name but written last, as utt. The missing final
    // argument adds no field.
    const HBGAFieldList timing = HBGADictionaryBuilder::createTimingWithCategory(
                                     QStringLiteral("c"), 12, QStringLiteral("n"), std::nullopt)
                                     .build();
    EXPECT_EQ(stringAsWWWURLEncodedFormFromDictionary(timing), QStringLiteral("t=timing&utc=c&utv=n&utt=12"));
    const HBGAFieldList item = HBGADictionaryBuilder::createItem(QStringLiteral("T1"), QStringLiteral("N"),
                                                                 QStringLiteral("S"), QStringLiteral("C"), 2.5, 3,
                                                                 std::nullopt)
                                   .build();
    EXPECT_EQ(stringAsWWWURLEncodedFormFromDictionary(item),
              QStringLiteral("t=item&ti=T1&in=N&ic=S&iv=C&ip=2.5&iq=3"));
    // One announcement per builder, in order of creation, so index 0 is the event.
    ASSERT_EQ(announced.size(), 4);
    EXPECT_EQ(announced[0].value(QStringLiteral("ec")).toString(), QStringLiteral("c"));
    // The version field is added by the client on sending, so the announcement does not have it.
    EXPECT_FALSE(announced[0].contains(QStringLiteral("v")));
    EXPECT_EQ(HBGAFields::customDimensionForIndex(3), QStringLiteral("cd3"));
    EXPECT_EQ(HBGAFields::customMetricForIndex(12), QStringLiteral("cm12"));
}

TEST(GaSystemInfo, HostFactsAndUserAgent)
{
    // An unlisted architecture gives "Unknown", while an empty one gives a phrase of its own.
    struct Case
    {
        QString arch;
        QString cpu;
    } cases[] = {{QStringLiteral("x86_64"), QStringLiteral("Intel")},
                 {QStringLiteral("i386"), QStringLiteral("Intel")},
                 {QStringLiteral("power64"), QStringLiteral("PowerPC")},
                 {QStringLiteral("arm64"), QStringLiteral("Unknown")},
                 {QString(), QStringLiteral("an Unknown Processor")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arch.toStdString());
        EXPECT_EQ(HBGASystemInfo::CPUType({c.arch, {}, {}}), c.cpu);
    }
    EXPECT_EQ(HBGASystemInfo::machineModel({}), QStringLiteral("Just an Apple Computer"));
    const HBGAHostFacts facts{QStringLiteral("x86_64"), QStringLiteral("ThinkPad X1"),
                              QStringLiteral("6.1.0-18-amd64")};
    // The kernel release is cut at the first hyphen and its dots become underscores:
    // 6.1.0-18-amd64 turns into 6_1_0.
    EXPECT_EQ(HBGASystemInfo::gaUserAgentString(facts, QStringLiteral("1880")),
              QStringLiteral("Plexora/1880 (Macintosh; Intel Mac OS X 6_1_0; ThinkPad X1)"));
    // Two-part versions are padded to three, so 5.4 becomes 5_4_0.
    EXPECT_EQ(HBGASystemInfo::systemVersionString({{}, {}, QStringLiteral("5.4")}), QStringLiteral("5_4_0"));
    EXPECT_EQ(HBGASystemInfo::screenDepthStringForDepth(24), QStringLiteral("24-bits"));
    EXPECT_EQ(HBGASystemInfo::screenDepthStringForDepth(128), QStringLiteral("128-bits"));
    // A depth without a known text gives no value, which is also what makes the client omit sd.
    EXPECT_FALSE(HBGASystemInfo::screenDepthStringForDepth(32).has_value());
}

TEST_F(GaFixture, EveryHitCarriesVersionClientAndHostFields)
{
    auto client = makeClient(QUrl(QStringLiteral("http://127.0.0.1:9/batch")), std::nullopt);
    // Sent before the identifiers are set: the line is fixed on sending, so the first hit has no
    // tid or uid even after the setters ran.
    client->send(eventHit(QStringLiteral("a")));
    client->setTrackingID(QStringLiteral("UA-1"));
    client->setUserID(QStringLiteral("u1"));
    client->send(eventHit(QStringLiteral("b")));
    const QStringList hits = client->queuedHits();
    ASSERT_EQ(hits.size(), 2);
    // Builder fields come first and client fields follow in a fixed order; tid fits in between v
    // and cid, and uid after cid.
    EXPECT_EQ(hits[0], QStringLiteral("t=event&ec=cat&ea=a&v=1&cid=%1&sr=1440x900&ul=en-US").arg(client->clientID()));
    EXPECT_EQ(hits[1],
              QStringLiteral("t=event&ec=cat&ea=b&v=1&tid=UA-1&cid=%1&uid=u1&sr=1440x900&ul=en-US").arg(client->clientID()));
    EXPECT_FALSE(parse(hits[1]).hasQueryItem(QStringLiteral("sd")));
}

TEST_F(GaFixture, ClientIdentifierIsMadeOnceAndReused)
{
    // Clears an identifier left by an earlier client, so that this test sees a new one being made.
    UserDefaults::standard().removeObjectForKey(HBGoogleAnalytics::clientIdDefaultsKey());
    auto first = makeClient();
    const QString id = first->clientID();
    // The length of a UUID in text form with hyphens and without braces.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    auto second = makeClient();
    // The second client has to take the identifier from the defaults, where the first one stored
    // it.
    EXPECT_EQ(second->clientID(), id);
    EXPECT_EQ(UserDefaults::standard().stringForKey(HBGoogleAnalytics::clientIdDefaultsKey()), id);
}

TEST_F(GaFixture, BatchesEverythingQueuedAndDeletesOnlyAfterAReply)
{
    auto client = makeClient();
    EXPECT_TRUE(transport->requests.isEmpty()); // empty queue at start: nothing sent
    EXPECT_FALSE(client->dispatch());
    for (const char *action : {"1", "2", "3"})
        client->send(eventHit(QString::fromLatin1(action)));
    ASSERT_TRUE(client->dispatch());
    ASSERT_EQ(transport->requests.size(), 1);
    const auto &request = transport->requests[0];
    EXPECT_EQ(request.url.path(), QStringLiteral("/batch"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Plexora/1 (test)"));
    const QList<QByteArray> lines = request.body.split('\n');
    // Three hits, each ended by a line break, split into four parts with the last one empty.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(request.body.endsWith('\n'));
    EXPECT_TRUE(lines[3].isEmpty());

    // A second batch is refused while the first is out; a hit queued meanwhile stays.
    EXPECT_FALSE(client->dispatch());
    client->send(eventHit(QStringLiteral("4")));

    // Time-out: everything stays and goes again with the newer hit.
    transport->failTransport(0);
    // The three hits of the failed batch plus the one queued while it was out.
    EXPECT_EQ(client->queuedHits().size(), 4);
    ASSERT_TRUE(client->dispatch());
    EXPECT_EQ(transport->requests[1].body.count('\n'), 4);
    // Queued after the second batch left, so the reply to that batch must not delete it.
    client->send(eventHit(QStringLiteral("5")));

    // Status 500 counts as delivered: exactly the fetched rows go.
    transport->replyStatus(1, 500);
    const QStringList left = client->queuedHits();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].contains(QStringLiteral("ea=5")));
}

TEST_F(GaFixture, NoAddressStoresAndSendsNothingButBuildersStillAnnounce)
{
    int announced = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(kAnalyticsEventNotification, {}, &context,
                                                    [&](const Notification &) { ++announced; });
    auto client = makeClient(QUrl());
    // The single announcement comes from building the hit; send() adds none.
    client->send(eventHit(QStringLiteral("x")));
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(client->dispatch());
    EXPECT_TRUE(transport->requests.isEmpty());
    // Without an address not even the store file is created.
    EXPECT_FALSE(QFile::exists(client->storePath()));
}

TEST_F(GaFixture, FileInPlaceOfStoreFolderIsPresentedOnce)
{
    // Opened and closed at once, since the mere existence of a file at the folder's path blocks
    // the store.
    QFile blocker(dir.filePath(QStringLiteral("org.plexora.Plexora")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto client = makeClient();
    client->send(eventHit(QStringLiteral("a")));
    client->send(eventHit(QStringLiteral("b")));
    EXPECT_FALSE(client->dispatch());
    // Two sends and a dispatch run into the same obstacle, yet the user gets one message.
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(presented[0].domain, QStringLiteral("HBGoogleAnalyticsErrorDomain"));
    EXPECT_EQ(presented[0].code, 101);
    EXPECT_EQ(presented[0].description,
              QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(blocker.fileName()));
    EXPECT_TRUE(transport->requests.isEmpty());
}

TEST_F(GaFixture, HitsLeftFromAnEarlierRunGoAtStart)
{
    {
        // The inner scope destroys this client with its hit undispatched, so the hit survives only
        // in the store.
        auto first = makeClient();
        first->send(eventHit(QStringLiteral("old")));
    }
    auto second = makeClient();
    // No dispatch() is called here: a client that finds stored hits sends them while being
    // constructed, whereas an empty queue sends nothing.
    ASSERT_EQ(transport->requests.size(), 1);
    EXPECT_TRUE(transport->requests[0].body.contains("ea=old"));
}

} // namespace
