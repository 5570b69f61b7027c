// The cloud client against the fake service: the nine account endpoints
// with their bodies and headers, the reply convention, gzip-as-text
// replies and the token refresh.
#include "cloud_fixture.h"

#include "cloud/ServiceUrl.h"
#include "platform/Bundle.h"

#include <QJsonArray>
#include <QRegularExpression>

using namespace Loopback;
using namespace std::chrono_literals;

namespace {

// Exercises PXServiceSessionUtil from both ends: what it puts on the wire is read from the fake
// service's recorded requests, and what a reply does is read from the user, its stored record, the
// notice count and the upload holder's calls. Requests complete through the event loop, so tests
// wait for the request or the callback; only the client without a host completes at once. Most
// tests use the fixture's client, while the failure test builds one with a short time-out. Token
// changes pass through setUserTokenFrom, whose order of steps is checked last.
const QList<QByteArray> kHeaderOrder{"content-type", "accept", "request-time", "request-id", "device-code",
                                     "edition", "access-token", "user-agent", "app-type"};

// Drops what the network stack adds by itself, such as Host, and keeps the order of arrival.
// Comparing the result with a list therefore checks order and presence together, and lower-casing
// makes the spelling irrelevant.
QList<QByteArray> ourHeaders(const RecordedRequest &request)
{
    QList<QByteArray> names;
    for (const QByteArray &name : request.headerNames())
        if (kHeaderOrder.contains(name.toLower()))
            names.append(name.toLower());
    return names;
}

} // namespace

class CloudSession : public CloudFixture
{
};

// Each of the nine calls runs twice, without and with a user id, which makes 18 requests.
TEST_F(CloudSession, NineAccountEndpointsSendTheirBodiesAndHeaders)
{
    struct Case
    {
        const char *path;
        std::function<void(PXServiceSessionUtil &)> call;
        QJsonObject body;
    };
    // The deletion must name the user passed in, so this one differs from the signed-in user.
    PXUser other;
    other.setEmail(QStringLiteral("gone@example.org"));
    // Every call gets an empty completion, so this also covers replies that arrive with nobody to
    // tell.
    const Case cases[] = {
        {"/user/getCode", [](PXServiceSessionUtil &u) { u.getVerifyCodeInSSLModeWithEmailAddress(QStringLiteral("a@b.cd"), 2, {}); },
         QJsonObject{{"to", "a@b.cd"}, {"method", 2}}},
        {"/user/checkedCode", [](PXServiceSessionUtil &u) { u.checkVerifyCodeWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("123456"), {}); },
         QJsonObject{{"code", "123456"}, {"email", "a@b.cd"}}},
        {"/user/registered",
         [](PXServiceSessionUtil &u) { u.registerUserWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("tmp-x"), QStringLiteral("pw-r1"), {}); },
         QJsonObject{{"email", "a@b.cd"}, {"password", "pw-r1"}, {"tmpToken", "tmp-x"}}},
        {"/user/login", [](PXServiceSessionUtil &u) { u.loginUserWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("pw-l1"), {}); },
         QJsonObject{{"email", "a@b.cd"}, {"password", "pw-l1"}}},
        {"/user/checkedToken", [](PXServiceSessionUtil &u) { u.checkLoginStateWithAccessToken(QStringLiteral("tk-c1"), {}); },
         QJsonObject{{"token", "tk-c1"}}},
        {"/user/resetpassword",
         [](PXServiceSessionUtil &u) { u.resetPasswordWithEmailAddress(QStringLiteral("a@b.cd"), QStringLiteral("pw-s1"), QStringLiteral("tmp-y"), {}); },
         QJsonObject{{"email", "a@b.cd"}, {"tmpToken", "tmp-y"}, {"password", "pw-s1"}}},
        {"/user/changepassword",
         [](PXServiceSessionUtil &u) { u.changePasswordWithEmailAddress(QStringLiteral("a@b.cd"), QStringLiteral("pw-o1"), QStringLiteral("pw-n1"), {}); },
         QJsonObject{{"email", "a@b.cd"}, {"oldPassword", "pw-o1"}, {"newPassword", "pw-n1"}}},
        {"/user/del", [&other](PXServiceSessionUtil &u) { u.deleteUser(other, {}); }, QJsonObject{{"username", "gone@example.org"}}},
        {"/user/logout", [](PXServiceSessionUtil &u) { u.logoutUserWithAccessToken(QStringLiteral("tk-o1"), {}); },
         QJsonObject{{"token", "tk-o1"}}},
    };
    extraSecrets << QStringLiteral("tk-c1") << QStringLiteral("tk-o1") << QStringLiteral("tmp-x") << QStringLiteral("tmp-y");
    for (const bool withUserId : {false, true}) {
        user().setUserID(withUserId ? QStringLiteral("u-77") : QString());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.path) + (withUserId ? " with user id" : ""));
            // The checks take the first recorded request, which must be the one this case sends.
            service.server().clearRequests();
            c.call(util());
            ASSERT_TRUE(service.server().waitForRequests(1));
            const RecordedRequest &r = service.server().requests().first();
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.path, QByteArray("/OssService") + c.path);
            EXPECT_EQ(FakeCloudService::bodyOf(r), c.body);
            QList<QByteArray> expectedOrder = kHeaderOrder;
            // None of these calls sends the access-token header; those that need a token carry it
            // in the body.
            expectedOrder.removeAll("access-token");
            // device-code holds the user id and is left out altogether when the id is empty.
            if (!withUserId)
                expectedOrder.removeAll("device-code");
            EXPECT_EQ(ourHeaders(r), expectedOrder);
            EXPECT_EQ(r.header("Content-Type"), "application/json");
            EXPECT_EQ(r.header("Accept"), "application/json");
            EXPECT_EQ(r.header("user-agent"), "Mac");
            EXPECT_EQ(r.header("app-type"), "free");
            EXPECT_TRUE(r.header("edition").startsWith("Mac"));
            // Longer than the three letters of "Mac", so something has to follow the prefix.
            EXPECT_GT(r.header("edition").size(), 3);
            if (withUserId) {
                EXPECT_EQ(r.header("device-code"), "u-77");
            }
            const QByteArray time = r.header("request-time");
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                            .match(QString::fromLatin1(time)).hasMatch());
            const QByteArray id = r.header("request-id");
            // 19 characters of time, as in request-time, and six digits: 19 + 6 = 25.
            EXPECT_EQ(id.size(), 25);
            EXPECT_EQ(id.left(19), time);
            // The random value 42, filled up with zeros to six digits.
            EXPECT_EQ(id.mid(19), "000042");
        }
    }
    // Let the replies of the last round arrive before the fixture ends.
    waitUntil([] { return false; }, 100);
}

TEST_F(CloudSession, RequestIdRandomPartIsSixDigits)
{
    // The tail is the random value modulo 1,000,000, padded with zeros. So 1000000 wraps to
    // "000000", and 4294967295, the largest 32-bit value, leaves 967295.
    const struct { quint32 random; const char *tail; } cases[] = {
        {0, "000000"}, {42, "000042"}, {999999, "999999"}, {1000000, "000000"}, {4294967295u, "967295"}};
    for (const auto &c : cases) {
        randomValue = c.random;
        // Skips the 19 characters of time in front of the random part.
        EXPECT_EQ(util().requestSerializer().header("request-id").mid(19), c.tail);
    }
}

TEST_F(CloudSession, PlaceholderTokenAndPendingKey)
{
    // With no token of its own the user gets a placeholder, which a defaults entry can replace.
    // The id likewise falls back to a row of dashes.
    EXPECT_EQ(util().getUserToken(), QStringLiteral("908547"));
    EXPECT_EQ(util().getUserID(), QStringLiteral("------------------"));
    UserDefaults::standard().setString(PXServiceSessionUtil::kPlaceholderTokenKey, QStringLiteral("111111"));
    EXPECT_EQ(util().getUserToken(), QStringLiteral("111111"));
    UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kPlaceholderTokenKey);
    user().setToken(QStringLiteral("tk-own"));
    user().setEmail(QStringLiteral("me@b.cd"));
    // The user's own token takes precedence over the placeholder.
    EXPECT_EQ(util().getUserToken(), QStringLiteral("tk-own"));
    // getUserID returns the email, not the value given to setUserID. This is the key under which
    // pending uploads are filed.
    EXPECT_EQ(util().getUserID(), QStringLiteral("me@b.cd"));
}

TEST_F(CloudSession, FailedRepliesGive500AndLeaveTheUserAsItWas)
{
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        const char *state;
    };
    // The first rows carry a good state and a new token, so a client that overlooked the HTTP
    // status or the content type would be caught taking them. A JSON object without a state is no
    // failure: it gives an empty string. A numeric state is turned into text.
    const Case cases[] = {
        {"HTTP 500 with JSON", ScriptedReply::json(R"({"state":"200","token":"tk-new"})", 500), "500"},
        {"text/plain", ScriptedReply::text(R"({"state":"200","token":"tk-new"})", "text/plain"), "500"},
        {"stall past the time-out", ScriptedReply::noAnswer(), "500"},
        {"close without reply", ScriptedReply::closeWithoutAnswer(), "500"},
        {"close half-way through the body", ScriptedReply::closeAfter(R"({"state":"200","token":"tk-new"})", 12), "500"},
        {"array at the top", ScriptedReply::json("[1]"), "500"},
        {"no state", ScriptedReply::json(R"({"token":"x"})"), ""},
        {"numeric state", ScriptedReply::json(R"({"state":201})"), "201"},
    };
    // The short time-out lets the case without an answer end after 300 ms.
    PXServiceSessionUtil shortUtil(300ms);
    user().setEmail(QStringLiteral("me@b.cd"));
    user().setToken(QStringLiteral("tk-old"));
    user().setIsOnline(true);
    PXUser::save();
    // Taken after the save, so memory and stored record must both still match it after each reply.
    const QJsonObject before = user().toJson();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.setFault("/user/checkedToken", c.reply);
        // Keeps a callback that delivers an empty state, as one case expects, apart from one that
        // never set it.
        QString state = QStringLiteral("unset");
        ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
            shortUtil.checkLoginStateWithAccessToken(QStringLiteral("tk-old"), [&state, done](const QString &s) {
                state = s;
                done();
            });
        }));
        EXPECT_EQ(state, QLatin1String(c.state));
        // Holds for every row, the "201" included: no token taken, nothing saved, no notice sent
        // and no upload resumed.
        EXPECT_EQ(user().toJson(), before);
        EXPECT_EQ(storedRecord(), before);
        EXPECT_EQ(notices, 0);
        EXPECT_TRUE(holder.calls.isEmpty());
    }
    // A numeric 200 has to count as success just like the text form.
    service.setAnswer("/user/getCode", QJsonObject{{"state", 200}});
    QString state;
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        shortUtil.getVerifyCodeInSSLModeWithEmailAddress(QStringLiteral("me@b.cd"), 1, [&state, done](const QString &s) {
            state = s;
            done();
        });
    }));
    EXPECT_EQ(state, QStringLiteral("200"));
    extraSecrets << QStringLiteral("tk-old") << QStringLiteral("tk-new");
}

TEST_F(CloudSession, ExpiredLoginStatesMarkTheUserOfflineAndSave)
{
    for (const char *state : {"204", "205", "206", "201", "500"}) {
        SCOPED_TRACE(state);
        // An expired state leaves the user offline, so each round has to start online again. The
        // notices are zeroed afterwards so that only those from checkStatusCode count.
        user().setIsOnline(true);
        notices = 0;
        util().checkStatusCode(QLatin1String(state));
        // 204, 205 and 206 mean the login has expired; "201" and "500" are failures that leave the
        // user signed in.
        const bool expired = QByteArray(state) != "201" && QByteArray(state) != "500";
        EXPECT_EQ(user().isOnline(), !expired);
        EXPECT_EQ(notices, expired ? 1 : 0);
        if (expired) {
            // The stored record keeps the flag as a number, not as a JSON boolean.
            EXPECT_EQ(storedRecord().value(QStringLiteral("isOnline")).toInt(), 0);
        }
    }
}

TEST_F(CloudSession, NotConfiguredCompletesAtOnceAndSendsNothing)
{
    // The host is looked up in the defaults on use, so removing or changing the key affects an
    // existing client at once.
    UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
    EXPECT_FALSE(util().isConfigured());
    EXPECT_TRUE(util().baseUrl().isEmpty());
    QString state;
    util().loginUserWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("pw-nc"),
                              [&state](const QString &s, const QString &, const QString &) { state = s; });
    // Checked without waiting: with no host the completion runs before loginUserWithEmail returns.
    EXPECT_EQ(state, QStringLiteral("500"));
    // Leaves time for a request to show up, which the immediate completion alone would not rule
    // out.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(service.server().requests().isEmpty());
    EXPECT_FALSE(PXServiceSessionUtil::notConfiguredText().isEmpty());

    // A host that is not this computer goes over https unless plain http is allowed.
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QStringLiteral("cloud.example.org:8443"));
    EXPECT_EQ(util().baseUrl(), QStringLiteral("https://cloud.example.org:8443/OssService"));
    UserDefaults::standard().setBool(ServiceSettings::kAllowPlainHttp, true);
    EXPECT_EQ(util().baseUrl(), QStringLiteral("http://cloud.example.org:8443/OssService"));
    UserDefaults::standard().removeObjectForKey(ServiceSettings::kAllowPlainHttp);
    extraSecrets << QStringLiteral("pw-nc");
}

TEST_F(CloudSession, GzipAsTextReplies)
{
    const QByteArray json = R"({"state":"200","list":[{"id":"p1"}]})";
    const auto decoded = util().decodeGzipData(gzipAsText(json), QStringLiteral("requestProjectGzipInfo"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, QJsonDocument::fromJson(json).object());

    struct Case
    {
        const char *name;
        QByteArray body;
        const char *line;
    };
    const QByteArray whole = gzipAsText(json);
    // Undoes the text form: each gzip byte travels as the Latin-1 character of that value, encoded
    // in UTF-8. The second byte of any gzip stream, 8B, is thus sent as C2 8B. The truncated case
    // cuts these bytes and not the text, so its UTF-8 stays valid. Nine bytes reach past the
    // 8-byte gzip trailer into the compressed data.
    const QByteArray stream = QString::fromUtf8(whole).toLatin1();
    // The third column is a piece of the expected log line, with the caller's tag in it where the
    // message names one. A null there means that only the failed decoding is checked.
    const Case cases[] = {
        {"plain JSON", json, "PXServiceSessionUtil.tagA() gzip data error"},
        {"raw gzip bytes", gzip(json), "PXServiceSessionUtil.tagA() gzip data error"},
        {"one byte", QByteArray("\x1f"), "PXServiceSessionUtil.tagA() gzip data error"},
        {"truncated stream", QString::fromLatin1(stream.left(stream.size() - 9)).toUtf8(), "gzip data error"},
        {"not JSON inside", gzipAsText("{state"), "PXServiceSessionUtil.tagA() json Error("},
        {"array inside", gzipAsText("[1,2]"), nullptr},
        // A few hundred kB that would inflate past the cap: refused, not held.
        {"inflates past the cap",
         QString::fromLatin1(gzipOfRepeated(' ', PXServiceSessionUtil::kMaxInflatedReplyBytes + 1)).toUtf8(),
         "PXServiceSessionUtil.tagA() gzip data error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise a line logged by an earlier case could satisfy the search below.
        cloudtest::capturedLog().clear();
        EXPECT_FALSE(util().decodeGzipData(c.body, QStringLiteral("tagA")).has_value());
        if (c.line) {
            bool found = false;
            for (const QString &l : cloudtest::capturedLog())
                found = found || l.contains(QLatin1String(c.line));
            EXPECT_TRUE(found);
        }
    }
}

TEST_F(CloudSession, TokenRefreshOrderAndResumedUploads)
{
    // Each step sees the ones before it: token before the notice, the save
    // before the resume.
    QString tokenAtNotice;
    // Reads the token at the moment of the notice, which shows that it was set before observers
    // were told.
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
        PXUser::kLogStateChangeNotice, {}, nullptr, [&](const Notification &) { tokenAtNotice = user().token(); });
    util().setUserTokenFrom(QStringLiteral("tk-r1"), QStringLiteral("uploadNodeImagesWithNodeImageRecords"));
    EXPECT_EQ(tokenAtNotice, QStringLiteral("tk-r1"));
    EXPECT_TRUE(user().isOnline());
    EXPECT_EQ(storedRecord().value(QStringLiteral("token")).toString(), QStringLiteral("tk-r1"));
    // The tag decides here: a token that comes from the picture upload itself starts no resume,
    // while the same call with other tags does.
    EXPECT_TRUE(holder.calls.isEmpty());

    QString storedAtResume;
    // Stands in for the fixture's holder to look at the stored record just when the resume starts,
    // then passes the call on so that it is still recorded.
    struct Probe : PXPendingUploadHolder
    {
        std::function<void(const QString &, const QString &)> onStart;
        void startUpload(const QString &k, const QString &t) override { onStart(k, t); }
        void cancelUpload(const QString &, const QString &) override {}
    } probe;
    probe.onStart = [&](const QString &k, const QString &t) {
        storedAtResume = CloudFixture::storedRecord().value(QStringLiteral("token")).toString();
        holder.startUpload(k, t);
    };
    PXPendingUploadHolder::setCurrent(&probe);
    util().setUserTokenFrom(QStringLiteral("tk-r2"), QStringLiteral("requestProjectListFromServerWithCompletion"));
    EXPECT_EQ(storedAtResume, QStringLiteral("tk-r2"));
    ASSERT_EQ(holder.calls.size(), 1);
    EXPECT_EQ(holder.calls[0].kind, QStringLiteral("start"));
    // No email is set yet, so the key is the fallback of getUserID. Once there is an email, the
    // next resume uses that instead.
    EXPECT_EQ(holder.calls[0].userKey, QStringLiteral("------------------"));
    EXPECT_EQ(holder.calls[0].tag, QStringLiteral("requestProjectListFromServerWithCompletion"));

    user().setEmail(QStringLiteral("me@b.cd"));
    util().setUserTokenFrom(QStringLiteral("tk-r3"), QStringLiteral("checkLoginStateWithAccessToken"));
    ASSERT_EQ(holder.calls.size(), 2);
    EXPECT_EQ(holder.calls[1].userKey, QStringLiteral("me@b.cd"));
    // The probe is a local object, so the fixture's holder must be put back before the test ends.
    PXPendingUploadHolder::setCurrent(&holder);
    // The observer refers to a local string and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(observer);

    // setUserTokenAndEmail resumes nothing.
    util().setUserTokenAndEmail(QStringLiteral("tk-r4"), QStringLiteral("new@b.cd"));
    // Still the two calls from before, although the token and the email were both changed and
    // saved.
    EXPECT_EQ(holder.calls.size(), 2);
    EXPECT_EQ(user().email(), QStringLiteral("new@b.cd"));
    EXPECT_EQ(storedRecord().value(QStringLiteral("token")).toString(), QStringLiteral("tk-r4"));
    extraSecrets << QStringLiteral("tk-r1") << QStringLiteral("tk-r2") << QStringLiteral("tk-r3") << QStringLiteral("tk-r4");
}
