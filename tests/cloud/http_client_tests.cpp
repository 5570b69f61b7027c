// The HTTP layer against the loopback server: headers in order, the reply
// readers, transport failures, the address rule, multipart forms, progress
// and cancelling.
#include "cloud/HttpClient.h"
#include "cloud/HttpReaders.h"
#include "cloud/ServiceUrl.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Loopback;
using namespace std::chrono_literals;

namespace {

// Filled in by the completion. The flag is needed because a default reply could not be told from
// one that really arrived.
struct Sent
{
    bool done = false;
    HttpReply reply;
};

// Makes the asynchronous send() look synchronous. The result sits behind a shared pointer that the
// completion holds too, so one that comes after the time-out still writes to valid memory. On a
// time-out the test is marked as failed and the caller gets a default reply.
HttpReply sendAndWait(HttpClient &client, const HttpRequest &request, int timeoutMs = 5000)
{
    auto sent = std::make_shared<Sent>();
    client.send(request, [sent](const HttpReply &r) {
        sent->done = true;
        sent->reply = r;
    });
    EXPECT_TRUE(waitUntil([&] { return sent->done; }, timeoutMs));
    return sent->reply;
}

// Sets no method: a request with a body built this way goes out as POST, which the first test
// below checks.
HttpRequest post(const QUrl &url, const QByteArray &body = "{}")
{
    HttpRequest r;
    r.url = url;
    r.body = body;
    r.setHeader("Content-Type", "application/json");
    return r;
}

} // namespace

TEST(HttpClient, SendsHeadersInOrderAndTheBody)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/echo", [](const RecordedRequest &) { return ScriptedReply::json(R"({"state":"200"})"); });
    HttpClient client;
    HttpRequest request = post(server.url(QStringLiteral("/echo")), R"({"a":1})");
    request.setHeader("Accept", "application/json");
    request.setHeader("request-time", "2026-01-02 03:04:05");
    request.setHeader("user-agent", "Mac");
    request.setHeader("app-type", "free");
    // The name differs from the first one just in case and must count as the same header. The new
    // value takes the old place, so content-type stays first in the list checked at the end.
    request.setHeader("content-type", "application/json"); // replaces in place
    const HttpReply reply = sendAndWait(client, request);
    ASSERT_TRUE(reply.hasHttpAnswer());
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.mimeType, "application/json");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &got = server.requests().first();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body, R"({"a":1})");
    EXPECT_EQ(got.header("user-agent"), "Mac"); // not Qt's own
    // Qt adds headers of its own, such as Host, in places this test doesn't control. They are
    // filtered out, and the names are put in lower case, before the order is compared.
    QList<QByteArray> ours;
    for (const QByteArray &name : got.headerNames())
        if (request.hasHeader(name))
            ours.append(name.toLower());
    EXPECT_EQ(ours, (QList<QByteArray>{"content-type", "accept", "request-time", "user-agent", "app-type"}));
}

// Sends each scripted reply through a real connection before reading it, so the reader gets the
// status, type and body as the client delivers them.
TEST(HttpReaders, JsonReaderTable)
{
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        bool ok;
        const char *expected; // compact JSON of the object when ok
    };
    // The same kind of JSON sent in chunks, which the client has to put back together before the
    // reader sees it.
    ScriptedReply chunked = ScriptedReply::json(R"({"state":"200","list":[1,2,3]})");
    chunked.chunked = true;
    // To be accepted, a reply needs a good status, the type application/json or text/html with
    // parameters ignored, and an object at the top. Nulls are dropped as object members, so
    // [{"f":null}] becomes [{}]: the array keeps its element, which is now empty.
    const Case cases[] = {
        {"object", ScriptedReply::json(R"({"state":"200"})"), true, R"({"state":"200"})"},
        {"charset parameter", ScriptedReply::text(R"({"state":"201"})", "application/json; charset=utf-8"), true,
         R"({"state":"201"})"},
        {"text/html accepted", ScriptedReply::text(R"({"state":"202"})", "text/html"), true, R"({"state":"202"})"},
        {"nulls dropped at every depth",
         ScriptedReply::json(R"({"a":null,"b":{"c":null,"d":1},"e":[{"f":null}]})"), true,
         R"({"b":{"d":1},"e":[{}]})"},
        {"chunked body", chunked, true, R"({"list":[1,2,3],"state":"200"})"},
        {"HTTP 500 with JSON", ScriptedReply::json(R"({"state":"200"})", 500), false, ""},
        {"HTTP 404", ScriptedReply::json(R"({"state":"200"})", 404), false, ""},
        {"text/plain refused", ScriptedReply::text(R"({"state":"200"})", "text/plain"), false, ""},
        {"array at top", ScriptedReply::json("[1]"), false, ""},
        {"number at top", ScriptedReply::json("1"), false, ""},
        {"not JSON", ScriptedReply::json("{state"), false, ""},
        {"empty body", ScriptedReply::json(""), false, ""},
    };
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpClient client;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        const HttpReply reply = sendAndWait(client, post(server.url(QStringLiteral("/x"))));
        const auto object = HttpReaders::readJson(reply);
        // Asserted, not just expected, since the next step reads the object and must not do so
        // when there is none.
        ASSERT_EQ(object.has_value(), c.ok);
        if (c.ok) {
            // Objects are compared by content, so the order of keys in the expected text doesn't
            // matter.
            EXPECT_EQ(*object, QJsonDocument::fromJson(c.expected).object());
        }
    }
}

// The picture reader differs from readJson() in two ways: it accepts more types, text/plain among
// them, and it keeps null members. A caller therefore has to tell a null token from a missing one.
TEST(HttpReaders, PictureReaderKeepsNullsAndTakesFiveTypes)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    HttpClient client;
    for (const char *type : {"application/json", "text/json", "text/javascript", "text/html", "text/plain"}) {
        SCOPED_TRACE(type);
        server.enqueue(ScriptedReply::text(R"({"state":"200","token":null})", type));
        const auto object = HttpReaders::readPictureJson(sendAndWait(client, post(server.url(QStringLiteral("/f")))));
        ASSERT_TRUE(object.has_value());
        EXPECT_TRUE(object->contains(QStringLiteral("token")));
        EXPECT_TRUE(object->value(QStringLiteral("token")).isNull());
    }
    server.enqueue(ScriptedReply::text(R"({"state":"200"})", "application/xml"));
    EXPECT_FALSE(HttpReaders::readPictureJson(sendAndWait(client, post(server.url(QStringLiteral("/f"))))));
    // readRaw() doesn't look at the type and returns the bytes as they came. The space after 8b
    // also ends the hex escape in the literal, which would otherwise take in any hex digits that
    // followed.
    server.enqueue(ScriptedReply::text("\x1f\x8b raw", "application/octet-stream"));
    const auto raw = HttpReaders::readRaw(sendAndWait(client, post(server.url(QStringLiteral("/f")))));
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, QByteArray("\x1f\x8b raw"));
}

// A request that got no full answer has a failure kind and status 0, and neither reader accepts
// it. An error status such as 503 is an answer: no failure, with status and body kept.
TEST(HttpClient, TransportFailuresAreToldApartFromAnswers)
{
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        HttpReply::Failure failure;
    };
    // In the last case a status line does arrive, but the body stops short of its end. That must
    // count as a failed transfer and not as a short answer.
    const Case cases[] = {
        {"stall past the time-out", ScriptedReply::noAnswer(), HttpReply::Failure::Timeout},
        {"close without answer", ScriptedReply::closeWithoutAnswer(), HttpReply::Failure::Transport},
        {"close half-way through the body",
         ScriptedReply::closeAfter(R"({"state":"200","token":"abcdefgh"})", 10), HttpReply::Failure::Transport},
    };
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // The short time-out makes the stalled request fail long before sendAndWait() gives up after
    // 5000 ms.
    HttpClient client(300ms);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every attempt gets the fault: Qt sends a request again once or
        // twice when the connection closes before the answer.
        server.route("/x", [&](const RecordedRequest &) { return c.reply; });
        const HttpReply reply = sendAndWait(client, post(server.url(QStringLiteral("/x"))));
        EXPECT_EQ(reply.failure, c.failure);
        EXPECT_EQ(reply.status, 0);
        EXPECT_FALSE(HttpReaders::readJson(reply));
        EXPECT_FALSE(HttpReaders::readRaw(reply));
    }
    // An error status is an answer, with its body.
    server.route("/x", {});
    // The route for this path has just been emptied, so the queued reply is the one that gets
    // sent.
    server.enqueue(ScriptedReply::json(R"({"state":"500"})", 503));
    const HttpReply answered = sendAndWait(client, post(server.url(QStringLiteral("/x"))));
    // The client doesn't judge the status. Turning down an answer like this one is left to the
    // readers, as their table shows for 500 and 404.
    EXPECT_EQ(answered.failure, HttpReply::Failure::None);
    EXPECT_EQ(answered.status, 503);
    EXPECT_EQ(answered.body, R"({"state":"500"})");
}

TEST(ServiceUrl, AddressRule)
{
    struct Case
    {
        const char *url;
        bool allowPlain;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cloud.example.org/OssService/user/login", false, true},
        {"http://cloud.example.org/OssService", false, false},
        {"http://cloud.example.org/OssService", true, true},
        {"http://127.0.0.1:8080/x", false, true},
        {"http://[::1]:8080/x", false, true},
        {"http://localhost/x", false, true},
        {"http://127.0.0.2/x", false, false},
        {"ftp://127.0.0.1/x", true, false},
        {"https:///nohost", false, false},
        {"", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isAllowedServiceUrl(QUrl(QString::fromLatin1(c.url)), c.allowPlain), c.allowed);
    }
}

TEST(HttpClient, RefusedAddressCompletesLaterAndSendsNothing)
{
    HttpClient client;
    bool done = false;
    HttpReply got;
    // A plain http address outside this machine, sent by a client that was not told to allow it.
    client.send(post(QUrl(QStringLiteral("http://plain.example.org/x"))), [&](const HttpReply &r) {
        done = true;
        got = r;
    });
    EXPECT_FALSE(done); // never inside send()
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // A failure kind of its own, so a caller can tell an address that was never tried from a
    // connection that broke.
    EXPECT_EQ(got.failure, HttpReply::Failure::Refused);
    EXPECT_FALSE(HttpReaders::readJson(got));
}

// Sends a form with two parts and takes the received body apart again, then checks that cancelling
// a running request keeps its completion from being called.
TEST(HttpClient, MultipartFormWithProgressAndCancel)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/file/up", [](const RecordedRequest &) { return ScriptedReply::json(R"({"state":"200"})"); });
    HttpClient client;

    // Made on the heap because Qt reads the form while the request is under way, after
    // sendMultipart() has returned. The test hands it over and does not delete it.
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setRawHeader("Content-Disposition", R"(form-data; name="nodeImage"; filename="n1.png")");
    file.setRawHeader("Content-Type", "image/jpeg");
    const QByteArray picture(300000, 'p');
    file.setBody(picture);
    form->append(file);
    QHttpPart body;
    body.setRawHeader("Content-Disposition", R"(form-data; name="body")");
    body.setBody(R"({"identifiers":["n1"]})");
    form->append(body);
    HttpRequest request;
    request.url = server.url(QStringLiteral("/file/up"));
    // The boundary has to be the form's own. With any other, the receiver could not find where the
    // parts begin and end.
    request.setHeader("Content-Type", "multipart/form-data;text/plain; charset=utf-8;boundary=" + form->boundary());

    bool done = false;
    qint64 lastSent = 0, lastTotal = 0;
    client.sendMultipart(request, form, [&](const HttpReply &) { done = true; },
                         [&](qint64 sent, qint64 total) {
                             // Without this return the closing report would overwrite the last
                             // real numbers, and the comparison after the wait would fail.
                             if (total <= 0)
                                 return; // Qt's closing report carries no totals
                             lastSent = sent;
                             lastTotal = total;
                         });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The total covers the whole body, with boundaries, part headers and the second part, and so
    // is larger than the 300000 bytes of the picture.
    EXPECT_GT(lastTotal, qint64(picture.size()));
    EXPECT_EQ(lastSent, lastTotal);
    const RecordedRequest &got = server.requests().last();
    const QByteArray boundary = multipartBoundary(got.header("Content-Type"));
    EXPECT_FALSE(boundary.isEmpty());
    const auto parts = splitMultipart(got.body, boundary);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ(parts->at(0).name, "nodeImage");
    EXPECT_EQ(parts->at(0).fileName, "n1.png");
    EXPECT_EQ(parts->at(0).contentType, "image/jpeg");
    EXPECT_EQ(parts->at(0).data, picture);
    EXPECT_EQ(parts->at(1).name, "body");
    EXPECT_TRUE(parts->at(1).fileName.isEmpty());
    EXPECT_EQ(parts->at(1).data, R"({"identifiers":["n1"]})");

    // A cancelled request never completes.
    server.enqueue(ScriptedReply::noAnswer());
    bool cancelledDone = false;
    const quint64 id = client.send(post(server.url(QStringLiteral("/slow"))), [&](const HttpReply &) { cancelledDone = true; });
    // The form was the first request, so the slow one is the second. Waiting for it to arrive
    // makes sure that cancel() meets a request already under way.
    ASSERT_TRUE(server.waitForRequests(2));
    client.cancel(id);
    // Leaves 200 ms for a completion to turn up, since checking straight after cancel() would
    // prove little.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(cancelledDone);
    EXPECT_EQ(client.runningCount(), 0);
}

// Tests the helpers that other tests build on: the gzip text form with its way back, and a server
// that breaks off while a request body is still being sent.
TEST(Loopback, GzipAsTextTravelsAsUtf8AndCutsRequestBodies)
{
    const QByteArray json = R"({"state":"200","list":[]})";
    // Each gzip byte is treated as one character and written as UTF-8. Bytes below 80 hex stay
    // single, such as 1F, and those from 80 up take two, so the body grows.
    const QByteArray body = gzipAsText(json);
    EXPECT_TRUE(body.startsWith("\x1f\xc2\x8b")); // 8B goes as C2 8B
    EXPECT_EQ(inflateGzipText(body), json);
    // In raw gzip the second byte, 8B, stands alone, which is not valid UTF-8. The result is empty
    // and not an error.
    EXPECT_TRUE(inflateGzipText(gzip(json)).isEmpty()); // raw gzip bytes are not this form

    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.cutRequestBody("/data/up", 1000, 100);
    HttpClient client;
    // The body is far longer than either number given to cutRequestBody(), so the connection
    // breaks before all of it is sent.
    const HttpReply reply = sendAndWait(client, post(server.url(QStringLiteral("/data/up")), QByteArray(200000, 'x')));
    EXPECT_EQ(reply.failure, HttpReply::Failure::Transport);
    // At least one and not exactly one, because Qt may send a request again when the connection
    // closes. Each of these attempts has to be incomplete.
    ASSERT_GE(server.requests().size(), 1);
    for (const RecordedRequest &r : server.requests())
        EXPECT_FALSE(r.complete);
}
