/*
 * These tests drive the service kits through a fake transport and check their queues, the bodies
 * they post and the crash records they upload. Queues and records are files under the fixture's
 * temporary folder, so a second client made from the same options picks up what an earlier one
 * left. The crash tests fork a child that installs the handlers and dies, and the parent then
 * reads the record it wrote.
 */
#include "analytics_fakes.h"

#include "support/CrashRecords.h"
#include "support/ServiceKits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct KitsFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();

    // Every call names the same folders and transport, which lets one test stand for several runs
    // of the program.
    ServiceKitOptions options()
    {
        ServiceKitOptions o;
        o.folder = dir.filePath(QStringLiteral("queues"));
        o.crashFolder = dir.filePath(QStringLiteral("crash"));
        o.transport = transport;
        o.clock = [] { return qint64(1000); };
        return o;
    }
    QJsonObject body(qsizetype i) const { return QJsonDocument::fromJson(transport->requests[i].body).object(); }
};

TEST_F(KitsFixture, EventCountsQueueInAFileUntilAnyReply)
{
    {
        // This client is never started, so its two events reach the next one only through the
        // queue file.
        ServiceEventCountClient client(options());
        client.recordEvent(QStringLiteral("a-->b"), 1);
        client.recordEvent(QStringLiteral("c-->d"), 1);
    }
    // A new run finds the queue file and sends it once started.
    ServiceEventCountClient client(options());
    EXPECT_EQ(client.uploader().queuedItems().size(), 2);
    // Starting sends the waiting queue at once, without a call to flush().
    client.start(QStringLiteral("app-key"), QStringLiteral("http://127.0.0.1:9"));
    ASSERT_EQ(transport->requests.size(), 1);
    EXPECT_EQ(transport->requests[0].url.path(), QStringLiteral("/v1/counts"));
    EXPECT_EQ(transport->requests[0].header("X-App-Key"), QByteArray("app-key"));
    const QJsonArray events = body(0).value("events").toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value("name").toString(), QStringLiteral("a-->b"));
    EXPECT_EQ(events[0].toObject().value("count").toInt(), 1);

    client.recordEvent(QStringLiteral("late"), 1); // queued while the batch is out
    // Only one batch may be out at a time, so flush() refuses until request 0 has ended.
    EXPECT_FALSE(client.uploader().flush());
    // A failed transport is no reply, so nothing is dropped: the two events of the batch and
    // "late" make three.
    transport->failTransport(0);
    EXPECT_EQ(client.uploader().queuedItems().size(), 3);
    ASSERT_TRUE(client.uploader().flush());
    client.recordEvent(QStringLiteral("later"), 1);
    // Any HTTP reply, even a 500, ends the batch and removes its three events. "later" was queued
    // after the batch left, so it alone remains.
    transport->replyStatus(1, 500);
    ASSERT_EQ(client.uploader().queuedItems().size(), 1);
    EXPECT_EQ(client.uploader().queuedItems()[0].value("name").toString(), QStringLiteral("later"));
    // The file holds what is left.
    ServiceEventCountClient reread(options());
    EXPECT_EQ(reread.uploader().queuedItems().size(), 1);
}

TEST_F(KitsFixture, NoServerOrPlainHttpElsewhereKeepsEverythingQueued)
{
    ServiceEventCountClient client(options());
    client.start(QStringLiteral("k"), QString());
    client.recordEvent(QStringLiteral("x"), 1);
    // With an empty server there is nowhere to send, so flush() reports false and the event waits.
    EXPECT_FALSE(client.uploader().flush());
    ServiceEventCountClient remote(options());
    remote.start(QStringLiteral("k"), QStringLiteral("http://example.org"));
    EXPECT_FALSE(remote.uploader().url().isValid());
    EXPECT_TRUE(transport->requests.isEmpty());
}

TEST_F(KitsFixture, UsageKitSendsAttributesOnlyWhenGiven)
{
    ServiceUsageKit kit(QStringLiteral("http://127.0.0.1:9"), options());
    kit.logCustomEvent(QStringLiteral("a-b"), std::nullopt);
    kit.logCustomEvent(QStringLiteral("c-d"), QVariantMap());
    kit.logPredefinedEvent(QStringLiteral("login"), {{QStringLiteral("method"), QStringLiteral("mail")}}, std::nullopt);
    // Logging alone has sent nothing, so this flush carries all three events in one batch, in the
    // order they were logged.
    ASSERT_TRUE(kit.uploader().flush());
    EXPECT_EQ(transport->requests[0].url.path(), QStringLiteral("/v1/events"));
    const QJsonArray events = body(0).value("events").toArray();
    ASSERT_EQ(events.size(), 3);
    // Absent attributes leave the key out of the JSON, while an empty map is sent as an empty
    // object.
    EXPECT_FALSE(events[0].toObject().contains("attributes"));
    EXPECT_TRUE(events[1].toObject().value("attributes").isObject());
    EXPECT_EQ(events[2].toObject().value("type").toString(), QStringLiteral("login"));
}

TEST_F(KitsFixture, AbortingChildLeavesOneCrashRecordSentAndRemovedAfterSuccess)
{
    // Must be the same folder as options().crashFolder, or the reporter below would not find the
    // record.
    const QString folder = dir.filePath(QStringLiteral("crash"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Installed in the child only, so the test process keeps its own signal handling.
        CrashRecords::install(folder, QStringLiteral("9.9"));
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The handler must write its record and still let the signal end the process, so the parent
    // sees a death by SIGABRT and not a normal exit.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const QStringList records = QDir(folder).entryList({QStringLiteral("crash-*.json")}, QDir::Files);
    ASSERT_EQ(records.size(), 1);
    QFile file(QDir(folder).filePath(records[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    EXPECT_EQ(record.value("kind").toString(), QStringLiteral("signal"));
    EXPECT_EQ(record.value("signal").toInt(), SIGABRT);
    EXPECT_EQ(record.value("pid").toInt(), int(child));
    EXPECT_EQ(record.value("version").toString(), QStringLiteral("9.9"));

    ServiceCrashReporter reporter(QStringLiteral("http://127.0.0.1:9"), options());
    reporter.uploadCrashRecords();
    ASSERT_EQ(transport->requests.size(), 1);
    EXPECT_EQ(transport->requests[0].url.path(), QStringLiteral("/v1/crashes"));
    EXPECT_EQ(body(0).value("signal").toInt(), SIGABRT);
    // Unlike event counts, a crash record is kept after an error reply: the 500 leaves the file,
    // and only the 201 to the second upload removes it.
    transport->replyStatus(0, 500);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    reporter.uploadCrashRecords();
    ASSERT_EQ(transport->requests.size(), 2);
    transport->replyStatus(1, 201);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(KitsFixture, TerminateLeavesOneRecordOfItsOwnKind)
{
    const QString folder = dir.filePath(QStringLiteral("crash2"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashRecords::install(folder, QStringLiteral("1"));
        // Terminating usually ends in abort(), which raises SIGABRT as well. The single record of
        // kind "terminate" shows that this second step does not add or replace one.
        std::terminate();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    const QStringList records = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(records.size(), 1);
    QFile file(QDir(folder).filePath(records[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("kind").toString(), QStringLiteral("terminate"));
}

TEST_F(KitsFixture, NonFatalErrorsGoToTheErrorsEndpoint)
{
    ServiceCrashReporter reporter(QStringLiteral("http://127.0.0.1:9"), options());
    // The fourth member, "why", is the one that arrives as "failureReason".
    reporter.recordError({QStringLiteral("D"), 3, QStringLiteral("what"), QStringLiteral("why")});
    ASSERT_TRUE(reporter.uploader().flush());
    EXPECT_EQ(transport->requests[0].url.path(), QStringLiteral("/v1/errors"));
    const QJsonObject error = body(0).value("errors").toArray().at(0).toObject();
    EXPECT_EQ(error.value("domain").toString(), QStringLiteral("D"));
    EXPECT_EQ(error.value("code").toInt(), 3);
    EXPECT_EQ(error.value("failureReason").toString(), QStringLiteral("why"));
}

} // namespace
