// Redirects are never followed and reply bodies are read up to a cap: a
// 307 or 308 to another host sends nothing there and the request fails,
// also for the login, whose body holds the password; a 200 MB reply is cut
// at the cap and counted a failure.
#include "cloud/HttpClient.h"
#include "cloud/HttpReaders.h"

#include "cloud_fixture.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

using namespace Loopback;

namespace {

// Sends requests through HttpClient to loopback servers and checks both the reply it reports and
// what each server received. This helper turns the callback into a plain return value by running
// events until it fires; on a time-out the expectation fails and a default reply comes back. The
// redirect tests set up a second server that would answer a login successfully, so following a
// redirect would show up there. The last test repeats this through the login call, where the user
// must also stay signed out.
HttpReply sendAndWaitForRedirects(HttpClient &client, const HttpRequest &request, int timeoutMs = 20000)
{
    bool done = false;
    HttpReply got;
    client.send(request, [&](const HttpReply &r) {
        done = true;
        got = r;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, timeoutMs));
    return got;
}

HttpRequest postTo(const QUrl &url)
{
    HttpRequest r;
    r.url = url;
    r.body = R"({"email":"a@b.cd","password":"secret-pw","token":"secret-token"})";
    r.setHeader("Content-Type", "application/json");
    return r;
}

} // namespace

// Five statuses, each to the same host and to another, make ten rounds. 307 and 308 ask a client
// to repeat the method and body, while 301 to 303 are commonly followed with a GET, so both kinds
// are covered.
TEST(HttpRedirects, AreNeverFollowedAndFailTheRequest)
{
    LoopbackHttpServer first;
    LoopbackHttpServer other;
    ASSERT_TRUE(first.listen());
    ASSERT_TRUE(other.listen());
    other.setFallback([](const RecordedRequest &) { return ScriptedReply::json(R"({"state":"200","token":"t"})"); });
    first.route("/same", [](const RecordedRequest &) { return ScriptedReply::json(R"({"state":"200"})"); });
    HttpClient client;
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const bool sameHost : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 to %2").arg(status).arg(sameHost ? "the same host" : "another host").toStdString());
            first.clearRequests();
            other.clearRequests();
            const QByteArray target = sameHost ? first.url(QStringLiteral("/same")).toEncoded()
                                               : other.url(QStringLiteral("/OssService/user/login")).toEncoded();
            // Serves the login request of this round; the login path has no route of its own on
            // this server.
            first.enqueue(ScriptedReply::redirect(status, target));
            const HttpReply reply = sendAndWaitForRedirects(client, postTo(first.url(QStringLiteral("/OssService/user/login"))));
            EXPECT_EQ(reply.failure, HttpReply::Failure::Redirected);
            EXPECT_EQ(reply.status, status);
            // The caller sees the redirect's status but no body, and readJson gives nothing, so
            // the reply cannot pass for an answer.
            EXPECT_TRUE(reply.body.isEmpty());
            EXPECT_FALSE(HttpReaders::readJson(reply).has_value());
            // Exactly one request: the client neither retries nor, in the same-host rounds, goes
            // on to the target.
            EXPECT_EQ(first.requests().size(), 1);
            waitUntil([] { return false; }, 30); // time for a stray request to arrive
            EXPECT_TRUE(other.requests().isEmpty());
            EXPECT_EQ(first.requestsTo("/same").size(), 0);
        }
    }
}

TEST(HttpReplyCap, LongRepliesAreCutAtTheCap)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    constexpr qint64 k200MB = qint64(200) * 1024 * 1024;
    // The last argument chooses chunked sending. With false the length is announced up front and
    // the client can refuse at once; with true it has to count bytes as they come.
    server.route("/announced", [](const RecordedRequest &) { return ScriptedReply::stream(k200MB, false); });
    server.route("/chunked", [](const RecordedRequest &) { return ScriptedReply::stream(k200MB, true); });
    // A chunked reply that must succeed, which shows that /chunked fails for its size and not for
    // its encoding.
    server.route("/small", [](const RecordedRequest &) { return ScriptedReply::stream(1024 * 1024, true); });
    HttpClient client;
    // Makes sure the default cap is in force, as the rows below are meant for that value.
    ASSERT_EQ(client.maxReplyBytes(), HttpClient::kMaxReplyBytes);
    struct Row {
        const char *path;
        HttpReply::Failure failure;
        // Zero for a reply that is too large: the part already read is thrown away, not handed
        // over as a shortened body.
        qint64 bodyBytes;
    };
    const Row rows[] = {
        {"/announced", HttpReply::Failure::TooLarge, 0}, // refused by its announced length
        {"/chunked", HttpReply::Failure::TooLarge, 0},   // cut while counting
        {"/small", HttpReply::Failure::None, 1024 * 1024},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        HttpRequest request;
        request.method = "GET";
        request.url = server.url(QString::fromLatin1(row.path));
        const HttpReply reply = sendAndWaitForRedirects(client, request);
        EXPECT_EQ(reply.failure, row.failure) << reply.errorText.toStdString();
        EXPECT_EQ(reply.body.size(), row.bodyBytes);
    }
}

class CloudRedirects : public CloudFixture
{
};

// The login's body holds the password: a 307 or 308 to another host must
// not take it there, nor sign anyone in with what that host answers.
TEST_F(CloudRedirects, LoginRedirectedToAnotherHostSendsNothingThere)
{
    LoopbackHttpServer other;
    ASSERT_TRUE(other.listen());
    other.setFallback([](const RecordedRequest &) {
        return ScriptedReply::json(R"({"state":"200","token":"other-token","userId":"x"})");
    });
    // The account exists and the password is right, so only the redirect can make this login fail.
    service.addAccount(QStringLiteral("a@b.cd"), QStringLiteral("secret-pw"), QStringLiteral("u1"));
    for (const int status : {307, 308}) {
        SCOPED_TRACE(status);
        other.clearRequests();
        // Set anew in each round, as it covers a single request.
        service.setFault("/user/login",
                         ScriptedReply::redirect(status, other.url(QStringLiteral("/OssService/user/login")).toEncoded()), 1);
        PXServiceSessionUtil::ServiceReply got;
        ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
            util().loginWithReply(QStringLiteral("a@b.cd"), QStringLiteral("secret-pw"),
                                  [&got, done](const PXServiceSessionUtil::ServiceReply &r) {
                                      got = r;
                                      done();
                                  });
        }));
        EXPECT_TRUE(got.failed);
        // The state is the client's own "500" for a failed exchange, while httpStatus keeps the
        // 307 or 308 that really arrived.
        EXPECT_EQ(got.state, QStringLiteral("500"));
        EXPECT_EQ(got.transport, HttpReply::Failure::Redirected);
        EXPECT_EQ(got.httpStatus, status);
        waitUntil([] { return false; }, 50); // time for a stray request to arrive
        EXPECT_TRUE(other.requests().isEmpty());
        EXPECT_FALSE(user().isOnline());
        // The other server's token must not have been taken over, not even for a user who stays
        // offline.
        EXPECT_TRUE(user().token().isEmpty());
    }
}
