/*
 * Follows feedback from the typed text and address, through the button state and marker label, to
 * the JSON body, the toast and the close signal. In the fixture tests a FakeTransport collects
 * requests, and the test answers them by index whenever it likes, so the state between sending and
 * reply can be checked. Clock, host facts and versions are fixed through the uploader options to
 * make the body predictable. The last test sends over the shared transport to a local server
 * instead.
 */
#include "analytics_fakes.h"

#include "LoopbackHttpServer.h"
#include "platform/UserDefaults.h"
#include "support/PXFeedBackController.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct FeedbackFixture : ::testing::Test
{
    // Shared by the uploaders built from options(), so the requests of a test land in one list, in
    // sending order.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    QList<QPair<PXFeedBackController::Toast, QString>> toasts;
    int closes = 0;

    // Nothing has to listen at the default address, since requests go to the fake transport. The
    // time-out is left untouched because a test below checks its default of 5000 ms.
    PXFeedbackUploader::Options options(const QUrl &url = QUrl(QStringLiteral("http://127.0.0.1:8080/Statistics_branch/transit/addData")))
    {
        PXFeedbackUploader::Options o;
        o.url = url;
        o.storeId = QStringLiteral("1234567");
        o.transport = transport;
        o.now = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); };
        // The first two facts end up joined in device_type as "Box 1 12"; "CN" becomes region and
        // "zh" product_language.
        o.facts = {QStringLiteral("Box 1"), QStringLiteral("12"), QStringLiteral("CN"), QStringLiteral("zh")};
        o.bundleIdentifier = QStringLiteral("org.plexora.Plexora");
        o.shortVersion = QStringLiteral("1.8.8");
        return o;
    }
    std::unique_ptr<PXFeedBackController> form(PXFeedbackUploader::Options o)
    {
        auto f = std::make_unique<PXFeedBackController>(std::make_shared<PXFeedbackUploader>(o));
        // The handler captures the fixture, so a form must not outlive it; the tests hold theirs
        // as locals.
        f->setToastHandler([this](PXFeedBackController::Toast kind, const QString &text) { toasts.append({kind, text}); });
        QObject::connect(f.get(), &PXFeedBackController::closeRequested, [this] { ++closes; });
        return f;
    }
    std::unique_ptr<PXFeedBackController> form() { return form(options()); }
    // The request must exist, so tests assert the number of requests first. A body that is not a
    // JSON object comes back as an empty one.
    QJsonObject body(qsizetype i) const { return QJsonDocument::fromJson(transport->requests[i].body).object(); }
    // The form fills in its address from this key. Left behind, it would make later forms start
    // with an address and break checks on an empty field.
    void TearDown() override { UserDefaults::standard().removeObjectForKey(QStringLiteral("userKey")); }
};

TEST_F(FeedbackFixture, SendNeedsBothFieldsAndTheMarkerFollowsTheAddress)
{
    auto f = form();
    EXPECT_FALSE(f->sendBtn->isEnabled());
    // isHidden is asked because the form itself is not shown, and isVisible would be false for its
    // children in either case.
    EXPECT_TRUE(f->feedSignLabel->isHidden());
    EXPECT_EQ(f->mailSignLabel->text(), QStringLiteral("*Required"));
    EXPECT_EQ(f->sendBtn->text(), QStringLiteral("Submit"));
    // Spaces count as feedback text; the button stays off here because the address is still empty.
    f->feedbackTextView->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(f->sendBtn->isEnabled());
    // This address is invalid, as the first case below shows, yet it enables the button: the
    // button depends on filled fields, the marker on validity.
    f->mailTextField->setText(QStringLiteral("a@b.c"));
    EXPECT_TRUE(f->sendBtn->isEnabled());

    // The cases mark out the length of the last part: one letter (c) and five (abcde) fail, two
    // (co) and four (info) pass. A leading space or trailing text fails too, as the whole string
    // has to match.
    struct Case
    {
        QString mail;
        bool valid;
    } cases[] = {{QStringLiteral("a@b.c"), false},       {QStringLiteral("a@b.abcde"), false},
                 {QStringLiteral("a@b.co"), true},       {QStringLiteral("first.last+x@mail.example.info"), true},
                 {QStringLiteral(" a@b.com"), false},    {QStringLiteral("a@b.com x"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mail.toStdString());
        f->mailTextField->setText(c.mail);
        EXPECT_EQ(PXFeedBackController::isEmailAddressValid(c.mail), c.valid);
        EXPECT_EQ(f->mailSignLabel->isHidden(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(f->mailSignLabel->text(), QStringLiteral("Please fill in right mailbox"));
        }
    }
    // The last case left the wrong-mailbox text in the marker; emptying the field must bring the
    // required text back.
    f->mailTextField->clear();
    EXPECT_FALSE(f->sendBtn->isEnabled());
    EXPECT_EQ(f->mailSignLabel->text(), QStringLiteral("*Required"));
}

TEST_F(FeedbackFixture, InvalidAddressIsDroppedAndSpacesAreSent)
{
    auto f = form();
    f->feedbackTextView->setPlainText(QStringLiteral("  "));
    // The one-letter ending makes this address invalid. The form still sends, with an empty
    // feedback_email.
    f->mailTextField->setText(QStringLiteral("me@host.x"));
    f->sendAction();
    ASSERT_EQ(transport->requests.size(), 1);
    const auto &request = transport->requests[0];
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.timeout, std::chrono::milliseconds(5000));
    EXPECT_TRUE(request.body.contains("\n    ")); // written indented
    const QJsonObject b = body(0);
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing whole
    // lists also catches an extra key.
    const QStringList keys{"comments", "comments_date", "device_id", "device_type", "feedback_email",
                           "package_name", "product_language", "product_name", "product_type",
                           "product_version", "region"};
    EXPECT_EQ(b.keys(), keys);
    // The two spaces arrive untrimmed.
    EXPECT_EQ(b.value("comments").toString(), QStringLiteral("  "));
    // A missing key would read as empty as well; the key list above shows that it is present.
    EXPECT_EQ(b.value("feedback_email").toString(), QString());
    EXPECT_EQ(b.value("comments_date").toString(), QStringLiteral("2024-05-06 07:08:09"));
    EXPECT_EQ(b.value("product_name").toString(), QStringLiteral("Ruvidoru"));
    EXPECT_EQ(b.value("product_type").toString(), QStringLiteral("Mac"));
    EXPECT_EQ(b.value("device_type").toString(), QStringLiteral("Box 1 12"));
    EXPECT_EQ(b.value("device_id").toString(), QStringLiteral("1234567"));
    EXPECT_EQ(b.value("region").toString(), QStringLiteral("CN"));
    EXPECT_EQ(b.value("product_language").toString(), QStringLiteral("zh"));
}

TEST_F(FeedbackFixture, OnlyStatus200SucceedsAndSendTwiceSendsTwice)
{
    auto f = form();
    f->feedbackTextView->setPlainText(QStringLiteral("idea"));
    f->mailTextField->setText(QStringLiteral("me@host.org"));
    f->sendAction();
    // Sent while the first request is still unanswered: the form neither blocks nor merges it, and
    // the button stays enabled.
    f->sendAction();
    ASSERT_EQ(transport->requests.size(), 2);
    EXPECT_EQ(body(0).value("feedback_email").toString(), QStringLiteral("me@host.org"));
    EXPECT_TRUE(f->sendBtn->isEnabled());
    // Status 201 fails just like a broken connection, although HTTP counts it as success. Both
    // lead to the same error toast, and the form stays open with its text.
    transport->replyStatus(0, 201);
    transport->failTransport(1);
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts[0].first, PXFeedBackController::Toast::Error);
    EXPECT_EQ(toasts[0].second, QStringLiteral("Feedback submission failed, please try again later."));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(f->feedbackTextView->toPlainText(), QStringLiteral("idea"));
    f->sendAction();
    // Answered requests stay in the list, so the third send has index 2.
    transport->replyStatus(2, 200);
    ASSERT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts[2].first, PXFeedBackController::Toast::Success);
    EXPECT_EQ(toasts[2].second, QStringLiteral("We have received your feedback, thank you very much."));
    EXPECT_EQ(closes, 1);
}

TEST_F(FeedbackFixture, UploadErrorsBeforeAnyRequest)
{
    // Calls the uploader directly, because the form would drop a bad address before it got here.
    PXFeedbackUploader uploader(options());
    std::optional<ServiceError> error;
    // The callback must run before the call returns, as error is read right after it.
    uploader.sendFeedback2ServerWithFeedbackContent(QString(), std::nullopt, QStringLiteral("R"),
                                                    [&](bool ok, const std::optional<ServiceError> &e) {
                                                        EXPECT_FALSE(ok);
                                                        error = e;
                                                    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 4001);
    EXPECT_EQ(error->domain, QStringLiteral("The feedback content is nil or invalid , Please input again !"));
    // Passed directly, a bad address is refused with 4002. Having no address is allowed, as the
    // loopback test shows with nullopt.
    uploader.sendFeedback2ServerWithFeedbackContent(QStringLiteral("x"), QStringLiteral("bad"), QStringLiteral("R"),
                                                    [&](bool, const std::optional<ServiceError> &e) { error = e; });
    EXPECT_EQ(error->code, 4002);
    EXPECT_EQ(error->domain, QStringLiteral("The email information is nil or invalid , Please input again !"));
    EXPECT_TRUE(transport->requests.isEmpty());
}

TEST_F(FeedbackFixture, NoHostShowsTheToastAndSendsNothing)
{
    // An empty address has its own toast text, different from that of a failed submission.
    auto f = form(options(QUrl()));
    f->feedbackTextView->setPlainText(QStringLiteral("idea"));
    f->mailTextField->setText(QStringLiteral("me@host.org"));
    f->sendAction();
    EXPECT_TRUE(transport->requests.isEmpty());
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].second, QStringLiteral("Feedback is not set up on this computer."));
}

TEST(FeedbackUrl, HostRule)
{
    // Set explicitly so that a value already stored cannot change the outcome.
    UserDefaults::standard().setBool(QStringLiteral("Services/allowPlainHttp"), false);
    // A bare host name gets https, port 8080 and the fixed path.
    EXPECT_EQ(PXFeedbackUploader::urlForHost(QStringLiteral("feedback.example.org")).toString(),
              QStringLiteral("https://feedback.example.org:8080/Statistics_branch/transit/addData"));
    // Plain http passes for the loopback address even with the setting off, and the given port
    // 9000 is kept.
    EXPECT_EQ(PXFeedbackUploader::urlForHost(QStringLiteral("http://127.0.0.1:9000")).toString(),
              QStringLiteral("http://127.0.0.1:9000/Statistics_branch/transit/addData"));
    // Elsewhere plain http gives an invalid URL until the setting is switched on, as the repeat
    // below shows.
    EXPECT_FALSE(PXFeedbackUploader::urlForHost(QStringLiteral("http://feedback.example.org")).isValid());
    EXPECT_FALSE(PXFeedbackUploader::urlForHost(QString()).isValid());
    UserDefaults::standard().setBool(QStringLiteral("Services/allowPlainHttp"), true);
    EXPECT_TRUE(PXFeedbackUploader::urlForHost(QStringLiteral("http://feedback.example.org")).isValid());
    // Defaults are shared by the whole process, so the setting must not reach other tests.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("Services/allowPlainHttp"));
}

TEST_F(FeedbackFixture, AccountEmailIsPrefilledAndTheFormIsDrawn)
{
    // The account is stored as JSON text and has to be there before the form is built.
    UserDefaults::standard().setString(QStringLiteral("userKey"), QStringLiteral("{\"email\":\"me@host.org\",\"isOnline\":1}"));
    auto f = form();
    EXPECT_EQ(f->mailTextField->text(), QStringLiteral("me@host.org"));
    f->feedbackTextView->setPlainText(QStringLiteral("The palette could group symbols by course."));
    EXPECT_TRUE(f->sendBtn->isEnabled());
    const QImage image = f->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const QByteArray out = qgetenv("PLEXORA_PNG_DIR"); !out.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("feedback_form.png")));
}

TEST(FeedbackLoopback, PostArrivesAndStallsOrClosedConnectionsFail)
{
    Loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    PXFeedbackUploader::Options o;
    o.url = PXFeedbackUploader::urlForHost(server.url().toString());
    o.transport = AnalyticsTransport::shared();
    // Kept short because the second scripted reply never comes and that upload ends by time-out.
    o.timeout = std::chrono::milliseconds(400);
    PXFeedbackUploader uploader(o);
    QList<std::pair<bool, qint64>> results;
    // Code 0 means that no error was passed.
    auto record = [&](bool ok, const std::optional<ServiceError> &e) { results.append({ok, e ? e->code : 0}); };

    // The replies belong to the uploads by order: success, silence, closed connection, status 201.
    server.enqueue(Loopback::ScriptedReply::json("{}", 200));
    server.enqueue(Loopback::ScriptedReply::noAnswer());
    server.enqueue(Loopback::ScriptedReply::closeWithoutAnswer());
    server.enqueue(Loopback::ScriptedReply::json("{}", 201));
    for (int i = 0; i < 4; ++i) {
        uploader.sendFeedback2ServerWithFeedbackContent(QStringLiteral("t%1").arg(i), std::nullopt,
                                                        QStringLiteral("Ruvidoru"), record);
        // Waiting for the result before the next upload keeps replies and uploads paired.
        ASSERT_TRUE(Loopback::waitUntil([&] { return results.size() == i + 1; }));
    }
    EXPECT_TRUE(results[0].first);
    EXPECT_FALSE(results[1].first);
    EXPECT_FALSE(results[2].first);
    EXPECT_FALSE(results[3].first);
    EXPECT_EQ(results[3].second, 4003);
    // The network layer may send a request again once after a connection
    // closed without an answer.
    ASSERT_GE(server.requests().size(), 4);
    EXPECT_EQ(server.requests()[0].path, QByteArray("/Statistics_branch/transit/addData"));
    EXPECT_EQ(server.requests()[0].method, QByteArray("POST"));
    // The same 11 keys as in the form's request, although this uploader was given no facts or
    // versions.
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[0].body).object().size(), 11);
}

} // namespace
