// The analytics senders against a server on 127.0.0.1 speaking their wire
// format (docs/service-protocols.md), through the application's transport.
#include "analytics_loopback.h"

#include "common/PXAnalytics.h"
#include "documents/PXWorkSpaceDocument.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "support/HBGADictionaryBuilder.h"
#include "support/HBGASystemInfo.h"
#include "support/HBGoogleAnalytics.h"
#include "support/PXZhuGeTrack.h"
#include "support/ServiceKits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CrashRecords.h"

namespace {

using Loopback::ScriptedReply;

// Runs a real HTTP server for each test. The service registers its routes on the server, so it
// must be declared after it.
struct LoopbackFixture : ::testing::Test
{
    QTemporaryDir dir;
    Loopback::LoopbackHttpServer server;
    AnalyticsLoopbackService service{server};

    // A fatal failure here keeps the test body from running against a server that is not
    // listening.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // The caller picks the time-out, because a test with a stalled answer has to wait it out.
    std::unique_ptr<HBGoogleAnalytics> gaClient(std::chrono::milliseconds timeout)
    {
        HBGoogleAnalytics::Options options;
        options.storeFolder = dir.filePath(QStringLiteral("ga"));
        options.batchUrl = server.url(QStringLiteral("/batch"));
        options.transport = AnalyticsTransport::shared();
        options.timeout = timeout;
        // The release "6.1.2-amd64" is expected as "6_1_2" in the header: the suffix is cut and
        // the dots become underscores.
        options.userAgent = HBGASystemInfo::gaUserAgentString(
            {QStringLiteral("x86_64"), QStringLiteral("Box 1"), QStringLiteral("6.1.2-amd64")}, QStringLiteral("77"));
        return std::make_unique<HBGoogleAnalytics>(options);
    }
    // Hits differ only in their action, which is how a test recognises one in the queue as "ea=5".
    static HBGAFieldList hit(const QString &action)
    {
        return HBGADictionaryBuilder::createEventWithCategory(QStringLiteral("c"), action, std::nullopt, std::nullopt)
            .build();
    }
};

TEST_F(LoopbackFixture, WebAnalyticsBatchesSurviveAStallAndGoWithNewerHits)
{
    auto client = gaClient(std::chrono::milliseconds(400));
    // With an empty queue there is nothing to send, and dispatch() says so.
    EXPECT_FALSE(client->dispatch());
    for (const char *a : {"1", "2", "3"})
        client->send(hit(QString::fromLatin1(a)));

    // Answers are used in the order queued: the first batch gets none and the second a 500. The
    // service has no route for "/batch", so both must be scripted.
    server.enqueue(ScriptedReply::noAnswer());
    server.enqueue(ScriptedReply::json("{}", 500));
    ASSERT_TRUE(client->dispatch());
    ASSERT_TRUE(server.waitForRequests(1));
    const Loopback::RecordedRequest first = server.requests()[0];
    EXPECT_EQ(first.path, QByteArray("/batch"));
    EXPECT_EQ(first.header("User-Agent"), QByteArray("Plexora/77 (Macintosh; Intel Mac OS X 6_1_2; Box 1)"));
    // Each hit takes one line, and the last line is ended too, so three hits give three newlines.
    EXPECT_EQ(first.body.count('\n'), 3);
    EXPECT_TRUE(first.body.endsWith('\n'));

    // The stall ends in a time-out: every hit stays, and the next batch
    // carries them with the newer one.
    client->send(hit(QStringLiteral("4")));
    // Returns false while the stalled batch is out, so it is tried again until the 400 ms time-out
    // frees the client. The call that succeeds is itself the second dispatch.
    ASSERT_TRUE(Loopback::waitUntil([&] { return client->dispatch(); }));
    // Sent hits stay in the queue until a reply comes: the three stalled ones and "4".
    EXPECT_EQ(client->queuedHits().size(), 4);
    client->send(hit(QStringLiteral("5"))); // queued while the batch is out
    ASSERT_TRUE(server.waitForRequests(2));
    // Hit "5" joined the queue after this batch was built, so the body has four lines while the
    // queue holds five.
    EXPECT_EQ(server.requests()[1].body.count('\n'), 4);
    // Status 500 deletes the sent hits, and only them.
    ASSERT_TRUE(Loopback::waitUntil([&] { return client->queuedHits().size() == 1; }));
    EXPECT_TRUE(client->queuedHits()[0].contains(QStringLiteral("ea=5")));
}

TEST_F(LoopbackFixture, ZhugeUploadArrivesWithBasicAuthorizationAndTheExportEvent)
{
    // Replaces the shared tracker, so that the document code, which is handed no tracker here,
    // reports to this server.
    PXZhuGeTrack::resetShared(std::make_unique<PXZhuGeTrack>(server.url(PXZhuGeTrack::uploadPath()),
                                                             AnalyticsTransport::shared()));
    PXZhuGeTrack::shareTrack()->initialTrackWithAppKey(QStringLiteral("ak1"), QStringLiteral("sk1"));

    // A map exported by the document writer reports its event.
    PXSqliteModelManager::shareManager();
    PXMapModelPtr map;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        map->setType(1);
        map->setName(QStringLiteral("m"));
        PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        root->setNodeString(QStringLiteral("root"));
        // The record and its identifier are set separately and must name the same root.
        map->setRootNodeModel(root);
        map->setRootNodeIdentifier(root->identifier());
    });
    PXWorkSpaceDocument doc;
    doc.setMapModel(map);
    // Writing the file is what sends the event; the test makes no tracking call of its own.
    ASSERT_TRUE(doc.writeToURL(dir.filePath(QStringLiteral("m.plexora")), QString()));

    ASSERT_TRUE(server.waitForRequests(1));
    const Loopback::RecordedRequest request = server.requests()[0];
    EXPECT_EQ(request.path, PXZhuGeTrack::uploadPath().toUtf8());
    // Basic authorization is the app key and the secret joined by a colon and encoded as Base64.
    EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("ak1:sk1").toBase64());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("pr").toObject().value("$eid").toString(), QStringLiteral("节点导出成文件-成功状态"));
    // Both are process-wide. Left in place, they would have later tests report to a server that no
    // longer exists.
    PXAnalytics::setCurrent(nullptr);
    PXZhuGeTrack::resetShared();
}

TEST_F(LoopbackFixture, OutsideKitsArriveAsDocumentedAndStayQueuedUntilAReply)
{
    ServiceKitOptions options;
    options.folder = dir.filePath(QStringLiteral("queues"));
    options.crashFolder = dir.filePath(QStringLiteral("crash"));
    options.transport = AnalyticsTransport::shared();
    // Kept short because the first counts batch below is left to time out.
    options.timeout = std::chrono::milliseconds(400);
    options.clock = [] { return qint64(42); };
    ServiceEventCountClient counts(options);
    ServiceUsageKit usage(server.url().toString(), options);
    // Recorded before start(), so the event only waits in the queue for now.
    counts.recordEvent(QStringLiteral("a-->b"), 1);
    usage.logCustomEvent(QStringLiteral("a-b"), QVariantMap{{QStringLiteral("k"), 1}});

    // A stall keeps the counts; the next batch carries them.
    server.enqueue(ScriptedReply::noAnswer());
    // Sends at once, so the missing answer has to be queued on the server before this call.
    counts.start(QStringLiteral("key-1"), server.url().toString());
    ASSERT_TRUE(server.waitForRequests(1));
    // The batch counts as out until its time-out. Checking the queue earlier would not show that
    // the event survives a failed send.
    ASSERT_TRUE(Loopback::waitUntil([&] { return !counts.uploader().isBatchOut(); }));
    EXPECT_EQ(counts.uploader().queuedItems().size(), 1);

    // No scripted answer is left, so this batch reaches the service and its 200 empties the queue.
    ASSERT_TRUE(counts.uploader().flush());
    ASSERT_TRUE(Loopback::waitUntil([&] { return counts.uploader().queuedItems().isEmpty(); }));
    ASSERT_TRUE(usage.uploader().flush());
    ASSERT_TRUE(Loopback::waitUntil([&] { return usage.uploader().queuedItems().isEmpty(); }));

    const auto countRequests = server.requestsTo("/v1/counts");
    // The server recorded both the stalled request and the repeated one, yet the service counted
    // the event once, since the first never got to its handler.
    ASSERT_EQ(countRequests.size(), 2);
    EXPECT_EQ(countRequests[1].header("X-App-Key"), QByteArray("key-1"));
    EXPECT_EQ(service.counts(), (QList<QPair<QString, qint64>>{{QStringLiteral("a-->b"), 1}}));
    ASSERT_EQ(service.usageEvents().size(), 1);
    EXPECT_EQ(service.usageEvents()[0].value("attributes").toObject().value("k").toInt(), 1);
}

TEST_F(LoopbackFixture, CrashRecordOfAnAbortedChildIsSentAndRemovedAfterSuccess)
{
    const QString folder = dir.filePath(QStringLiteral("crash"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashRecords::install(folder, QStringLiteral("3"));
        // The child ends here and never returns into the test runner.
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    ServiceKitOptions options;
    options.folder = dir.filePath(QStringLiteral("queues"));
    options.crashFolder = folder;
    options.transport = AnalyticsTransport::shared();
    ServiceCrashReporter reporter(server.url().toString(), options);
    // The scripted 503 comes before the service's own handler, so the first upload is refused and
    // not stored.
    server.enqueue(ScriptedReply::json("{}", 503));
    reporter.uploadCrashRecords();
    ASSERT_TRUE(server.waitForRequests(1));
    // The condition is never true, so this waits the full 200 ms. Without the wait, the file could
    // still be there merely because the reply had not been handled.
    Loopback::waitUntil([] { return false; }, 200); // let the 503 reach the reporter
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    // This upload reaches the handler, whose 200 lets the reporter delete the file.
    reporter.uploadCrashRecords();
    ASSERT_TRUE(Loopback::waitUntil([&] { return QDir(folder).entryList(QDir::Files).isEmpty(); }));
    // One crash although two requests were made, because the 503 answered the first in the
    // handler's place.
    ASSERT_EQ(service.crashes().size(), 1);
    EXPECT_EQ(service.crashes()[0].value("kind").toString(), QStringLiteral("signal"));
}

} // namespace
