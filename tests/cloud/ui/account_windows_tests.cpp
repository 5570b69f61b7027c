// The five account windows against the fake cloud service: their enable
// and tip rules, the requests they send and what each reply does to the
// window, the current user, the toasts and the recorded events.
#include "account_fixture.h"

#include "cloud/ui/PXPwdChangeController.h"
#include "cloud/ui/PXPwdCreateController.h"
#include "cloud/ui/PXPwdForgetController.h"
#include "cloud/ui/PXRegisterController.h"
#include "cloud/ui/PXUserLogController.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <span>

using namespace Loopback;
using AccountLook::text15;

namespace {

// Several tests register this address with the fake service and also type it into the windows, so
// both sides must use the same text.
const QString kEmail = QStringLiteral("ada@example.org");
// Tests that send this password append it to extraSecrets, so that TearDown also searches the
// user-defaults file for it.
const QString kPassword = QStringLiteral("s3cret-Pw");

// The body holds the state and nothing else, and the state is a string, not a number. A "200"
// built here therefore has no token, which the check-code and reset tables use as a failure case.
QJsonObject stateAnswer(const char *state)
{
    return QJsonObject{{QStringLiteral("state"), QLatin1String(state)}};
}

// The expectation is built through text15 at each call, not written as a literal, so the tests
// compare with whatever text15 gives for this pair.
QString networkText()
{
    return text15(QStringLiteral("plexora.network is disconnected"), QStringLiteral("Internet unavailable, please try again later"));
}

} // namespace

// ---------------------------------------------------------------- login

class LoginWindow : public AccountFixture
{
protected:
    // The window is built at its fixed size but not shown, and initData() is not called, so a test
    // starts from the state the constructor leaves. The unique_ptr lets a test destroy the window
    // while a request is pending.
    std::unique_ptr<PXUserLogController> make()
    {
        auto w = std::make_unique<PXUserLogController>();
        w->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        return w;
    }
};

TEST_F(LoginWindow, EnableRuleAndTips)
{
    auto w = make();
    EXPECT_EQ(w->pwdTextField->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(w->doneBtn->isEnabled());
    // isVisibleTo() asks whether the label would show if the window were shown. The window is not
    // shown in this test, so isVisible() would be false whatever the tip rule did.
    EXPECT_FALSE(w->emailSignLabel->isVisibleTo(w.get()));

    type(w->emailTextField, kEmail);
    type(w->pwdTextField, kPassword);
    EXPECT_TRUE(w->doneBtn->isEnabled());
    EXPECT_TRUE(AccountLook::hasEnabledLook(w->doneBtn));

    // Clearing the e-mail shows the tip and disables Login.
    type(w->emailTextField, QString());
    EXPECT_TRUE(w->emailSignLabel->isVisibleTo(w.get()));
    EXPECT_EQ(w->emailSignLabel->text(), QStringLiteral("Email is invalid"));
    EXPECT_FALSE(w->doneBtn->isEnabled());
    EXPECT_FALSE(AccountLook::hasEnabledLook(w->doneBtn));
    // A malformed address must act like an empty one. The password typed earlier is still in its
    // field, so the e-mail alone keeps Login disabled.
    type(w->emailTextField, QStringLiteral("not-an-address"));
    EXPECT_TRUE(w->emailSignLabel->isVisibleTo(w.get()));
    EXPECT_FALSE(w->doneBtn->isEnabled());
    type(w->emailTextField, kEmail);
    EXPECT_FALSE(w->emailSignLabel->isVisibleTo(w.get()));
    // The address is valid again at this point, so the empty password is the one reason left for
    // Login to be disabled.
    type(w->pwdTextField, QString());
    EXPECT_FALSE(w->doneBtn->isEnabled());
}

// The two tips have different sources: the password tip follows a reply from the service, the
// e-mail tip follows the local check of the address. That is why different edits hide them.
TEST_F(LoginWindow, PasswordTipHidesOnAnyEditEmailTipOnlyOnEmailEdits)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u1"));
    service.setAnswer("/user/login", stateAnswer("202"), 1);
    auto w = make();
    type(w->emailTextField, kEmail);
    type(w->pwdTextField, QStringLiteral("wrong"));
    w->doneBtnAction();
    ASSERT_TRUE(waitUntil([&] { return w->pwdSignLabel->isVisibleTo(w.get()); }));
    EXPECT_EQ(w->pwdSignLabel->text(), QStringLiteral("Incorrect password"));
    // This types the same address again. type() emits textEdited even when the text does not
    // change, so the edit itself must hide the password tip, not a new value.
    type(w->emailTextField, kEmail);
    EXPECT_FALSE(w->pwdSignLabel->isVisibleTo(w.get()));

    // The tip is shown by hand to avoid a second request. What matters is that an edit of the
    // password field hides it too.
    w->pwdSignLabel->show();
    type(w->pwdTextField, QStringLiteral("wrong2"));
    EXPECT_FALSE(w->pwdSignLabel->isVisibleTo(w.get()));

    // An e-mail tip stays while the password is edited.
    type(w->emailTextField, QStringLiteral("bad"));
    type(w->pwdTextField, QStringLiteral("wrong3"));
    EXPECT_TRUE(w->emailSignLabel->isVisibleTo(w.get()));
}

TEST_F(LoginWindow, PrefilledEmailCountsAsValidUntilEdited)
{
    // This must come before make(): the window takes the address from the current user while it is
    // being built, as make() calls no initData().
    user().setEmail(QStringLiteral("prefilled-without-check"));
    auto w = make();
    EXPECT_EQ(w->emailTextField->text(), QStringLiteral("prefilled-without-check"));
    EXPECT_FALSE(w->isEmailEmpty);
    type(w->pwdTextField, kPassword);
    EXPECT_TRUE(w->doneBtn->isEnabled());
    // One character less is enough to end the exception. The first edit runs the address check,
    // and a text without an @ fails it.
    type(w->emailTextField, QStringLiteral("prefilled-without-chec"));
    EXPECT_FALSE(w->doneBtn->isEnabled());
}

TEST_F(LoginWindow, ReopeningShowsEmptyPasswordAndDisabledLogin)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u7"));
    auto w = make();
    // Both rounds use the same window, so the second one starts from what the first left behind.
    // The first closes without a login, the second lets a successful login close the window.
    for (bool viaSuccess : {false, true}) {
        SCOPED_TRACE(viaSuccess ? "after success" : "after close");
        w->initData();
        w->show();
        type(w->emailTextField, kEmail);
        type(w->pwdTextField, kPassword);
        if (viaSuccess) {
            w->doneBtnAction();
            // The window is hidden by the handling of the reply, not by doneBtnAction() itself, so
            // the test has to run the event loop until that happens.
            ASSERT_TRUE(waitUntil([&] { return !w->isVisible(); }));
            // The busy title stays until the next opening.
            EXPECT_EQ(w->doneBtn->text(), text15(QStringLiteral("plexora.is loging"), QStringLiteral("登录中...")));
        } else {
            w->closeBtn->click();
        }
        EXPECT_FALSE(w->isVisible());
        // Opening is initData() followed by show(). The checks below hold after this pair; before
        // it, the button can still carry the busy title.
        w->initData();
        w->show();
        EXPECT_TRUE(w->pwdTextField->text().isEmpty());
        EXPECT_FALSE(w->doneBtn->isEnabled());
        // The address is kept after a plain close as well as after a login. Only the password is
        // emptied.
        EXPECT_EQ(w->emailTextField->text(), kEmail);
        EXPECT_EQ(w->doneBtn->text(), QStringLiteral("Login"));
        w->close();
    }
}

TEST_F(LoginWindow, EndOfEditingSendsWithoutTheEmailCheckOneAtATime)
{
    auto w = make();
    // A malformed e-mail and Return in the password field still sends.
    type(w->emailTextField, QStringLiteral("malformed"));
    type(w->pwdTextField, kPassword);
    EXPECT_FALSE(w->doneBtn->isEnabled());
    // The signal is emitted directly, so no shown window or focus is needed. This path asks for
    // filled fields but not for a valid address, which is why it sends while Login is disabled.
    endEditing(w->pwdTextField);
    endEditing(w->emailTextField); // the earlier one is still waiting: nothing more is sent
    // The direct call goes past the disabled button, so what must stop this attempt is the pending
    // request and not the state of the button.
    w->doneBtnAction();
    ASSERT_TRUE(waitForRequests("/user/login", 1));
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/user/login").first()).value(QStringLiteral("email")).toString(),
              QStringLiteral("malformed"));
    // The malformed address had disabled Login, so the button becoming enabled shows that the
    // reply was handled. The reply enables it without applying the address rule again.
    ASSERT_TRUE(waitUntil([&] { return w->doneBtn->isEnabled(); }));
    EXPECT_EQ(requestCount("/user/login"), 1);
    // Once the reply is in, the next attempt goes out.
    endEditing(w->pwdTextField);
    ASSERT_TRUE(waitForRequests("/user/login", 2));
    // An empty field: nothing is sent.
    ASSERT_TRUE(waitUntil([&] { return w->doneBtn->isEnabled(); }));
    // The second reply is in by now. It is therefore the empty password, and not a pending
    // request, that keeps the next end of editing from sending.
    type(w->pwdTextField, QString());
    endEditing(w->pwdTextField);
    // Nothing visible marks a request that is not sent. Five turns of the event loop give an
    // unwanted one the chance to reach the service before the count is read.
    settle();
    EXPECT_EQ(requestCount("/user/login"), 2);
    // No account was added in this test, so both attempts fail and each records one failure event.
    ASSERT_TRUE(waitUntil([&] { return analytics->events.count(QStringLiteral("登录-失败状态")) == 2; }));
}

TEST_F(LoginWindow, PressingLoginWhileTypingSendsOneRequest)
{
    auto w = make();
    // Focus and mouse events need a shown window. The result of the wait below is dropped, so the
    // test goes on even where the platform does not report the window as exposed.
    w->show();
    (void)QTest::qWaitForWindowExposed(w.get());
    type(w->emailTextField, kEmail);
    type(w->pwdTextField, kPassword);
    w->pwdTextField->setFocus();
    // Two paths can start a login here: the click, and the editingFinished signal if the password
    // field loses the focus. Together they must give one request.
    QTest::mouseClick(w->doneBtn, Qt::LeftButton);
    ASSERT_TRUE(waitForRequests("/user/login", 1));
    settle();
    EXPECT_EQ(requestCount("/user/login"), 1);
    EXPECT_FALSE(w->doneBtn->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return w->doneBtn->isEnabled(); }));
    w->close(); // empties the password, so leaving the field sends nothing more
}

TEST_F(LoginWindow, SuccessSignsInSavesWithoutPasswordAndCloses)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u42"));
    auto w = make();
    w->show();
    type(w->emailTextField, kEmail);
    type(w->pwdTextField, kPassword);
    w->doneBtnAction();
    // No event loop has run since doneBtnAction(), so the disabled button and the busy title must
    // be set by the call itself, before any reply.
    EXPECT_FALSE(w->doneBtn->isEnabled());
    EXPECT_EQ(w->doneBtn->text(), text15(QStringLiteral("plexora.is loging"), QStringLiteral("登录中...")));
    ASSERT_TRUE(waitUntil([&] { return user().isOnline(); }));
    EXPECT_EQ(user().email(), kEmail);
    // The current user holds the password in memory after a login. The stored record must not,
    // which the check on the user defaults below covers.
    EXPECT_EQ(user().password(), kPassword);
    EXPECT_EQ(user().token(), service.tokenOf(kEmail));
    EXPECT_EQ(user().userID(), QStringLiteral("u42"));
    EXPECT_EQ(storedRecord().value(QStringLiteral("token")).toString(), service.tokenOf(kEmail));
    EXPECT_FALSE(UserDefaults::standard().stringForKey(PXUser::kUserDefaultsKey).contains(kPassword));
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->pwdTextField->text().isEmpty());
    EXPECT_EQ(successToasts, QStringList{QStringLiteral("Login Successful")});
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("登录-成功状态")});
    // TearDown runs after this and then looks for the password in the whole user-defaults file,
    // not just in the record of the user.
    extraSecrets << kPassword;
}

TEST_F(LoginWindow, FailedStatesShowTheirTipOrToastAndRecordTheFailure)
{
    // Each case pairs a reply with what the window must show: the e-mail tip, the password tip or
    // an error text. Exactly one of the three is set in each row.
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        bool emailTip;
        bool pwdTip;
        const char *error; // what failed, as the toast and the window's error line say it; null: none
    };
    // Each failure says what failed (not "Internet unavailable" for all).
    const Case cases[] = {
        {"201", ScriptedReply::json(QJsonDocument(stateAnswer("201")).toJson()), true, false, nullptr},
        {"202", ScriptedReply::json(QJsonDocument(stateAnswer("202")).toJson()), false, true, nullptr},
        {"203", ScriptedReply::json(QJsonDocument(stateAnswer("203")).toJson()), false, false,
         "The cloud service refused the login (state 203)."},
        {"http 500", ScriptedReply::text("oops", "text/plain", 500), false, false,
         "The cloud service failed (HTTP 500). Please try again later."},
        {"not json", ScriptedReply::text("<html>", "text/html", 200), false, false,
         "The cloud service's answer could not be read. Please try again later."},
        {"connection closed", ScriptedReply::closeWithoutAnswer(), false, false,
         "Could not connect to the cloud service. Check the Internet connection."},
        {"redirect", ScriptedReply::redirect(307, "http://127.0.0.1:9/OssService/user/login"), false, false,
         "The cloud service redirected the login (HTTP 307); it was not followed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errorToasts.clear();
        analytics->events.clear();
        service.setFault("/user/login", c.reply); // for good: a closed connection is tried again
        auto w = make();
        type(w->emailTextField, kEmail);
        type(w->pwdTextField, kPassword);
        w->doneBtnAction();
        // doneBtnAction() disabled the button, so its being enabled again means that the reply was
        // handled and the window has reached its final state.
        ASSERT_TRUE(waitUntil([&] { return w->doneBtn->isEnabled(); }));
        // The fault was set for good, so it has to be taken back here. The next round then starts
        // from a service without faults.
        service.clearFaults();
        EXPECT_EQ(w->doneBtn->text(), QStringLiteral("Login"));
        EXPECT_TRUE(AccountLook::hasEnabledLook(w->doneBtn));
        EXPECT_EQ(w->emailSignLabel->isVisibleTo(w.get()), c.emailTip);
        if (c.emailTip) {
            EXPECT_EQ(w->emailSignLabel->text(), QStringLiteral("This mailbox is unregistered, please register firstly!"));
        }
        EXPECT_EQ(w->pwdSignLabel->isVisibleTo(w.get()), c.pwdTip);
        EXPECT_EQ(errorToasts, c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList{});
        // The window keeps saying it until the user types again.
        EXPECT_EQ(w->loginErrorLabel->isVisibleTo(w.get()), c.error != nullptr);
        if (c.error) {
            EXPECT_EQ(w->loginErrorLabel->text(), QString::fromUtf8(c.error));
        }
        // A failed login records two events in this order, while a successful one records just the
        // first. Code that counts logins from these events has to subtract the failures.
        EXPECT_EQ(analytics->events, (QStringList{QStringLiteral("登录-成功状态"), QStringLiteral("登录-失败状态")}));
        EXPECT_FALSE(user().isOnline());
        EXPECT_EQ(w->pwdTextField->text(), kPassword); // the typed texts stay
        // Any new text must remove the error line. This matters for the rows with an error text;
        // for 201 and 202 the line was not shown at all.
        type(w->pwdTextField, kPassword + QStringLiteral("x"));
        EXPECT_FALSE(w->loginErrorLabel->isVisibleTo(w.get()));
    }
}

TEST_F(LoginWindow, ReplyAfterTheWindowIsGoneStillSignsInAndToasts)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u3"));
    auto w = make();
    type(w->emailTextField, kEmail);
    type(w->pwdTextField, kPassword);
    w->doneBtnAction();
    // This destroys the window while its request is still pending. The handling of the reply must
    // reach the current user and the toast sink without using the window.
    w.reset();
    ASSERT_TRUE(waitUntil([&] { return user().isOnline(); }));
    EXPECT_EQ(successToasts.size(), 1);
    extraSecrets << kPassword;
}

TEST_F(LoginWindow, NotConfiguredShowsTheToastAndSendsNothing)
{
    // The host is changed before the window exists, so both ways of sending below find the service
    // not configured.
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QString());
    auto w = make();
    type(w->emailTextField, kEmail);
    type(w->pwdTextField, kPassword);
    w->doneBtnAction();
    endEditing(w->pwdTextField);
    settle();
    // One toast comes from the button action and one from the end of editing. The first attempt
    // sent nothing, so it must not count as pending and hold back the second.
    EXPECT_EQ(errorToasts, QStringList(2, PXServiceSessionUtil::notConfiguredText()));
    // Not even the event that a failed login records first may appear here, as no login was
    // started.
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(service.server().requests().isEmpty());
    EXPECT_TRUE(w->doneBtn->isEnabled());
}

TEST_F(LoginWindow, LinksCloseThenOpenTheirWindows)
{
    auto w = make();
    int registerCalls = 0;
    bool closedFirst = false;
    // The callback notes whether the login window was already hidden when it ran, so the test can
    // check the order and not just the call.
    w->setRegisterBlock([&] {
        ++registerCalls;
        closedFirst = !w->isVisible();
    });
    w->show();
    type(w->pwdTextField, kPassword);
    w->registerBtn->click();
    EXPECT_EQ(registerCalls, 0); // on the next turn
    // The password is emptied within the click, before the event loop runs and before the register
    // callback is called.
    EXPECT_TRUE(w->pwdTextField->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return registerCalls == 1; }));
    EXPECT_TRUE(closedFirst);
    EXPECT_EQ(w->registerBtn->nameTextFiled()->text(), QStringLiteral("Register"));

    w->show();
    // This link opens its window within the click, unlike the register link, which waits for the
    // next turn of the event loop. So no wait is needed before the checks.
    w->pwdForgetBtn->click();
    EXPECT_FALSE(w->isVisible());
    ASSERT_NE(w->pwdForgetWC(), nullptr);
    // The pointer is kept to compare with the window of the second opening. This works only if
    // closing hides the forgot window and does not delete it.
    PXPwdForgetController *forget = w->pwdForgetWC();
    EXPECT_TRUE(forget->isVisible());
    forget->closeAction();
    w->pwdForgetAction();
    EXPECT_EQ(w->pwdForgetWC(), forget); // reused
    forget->closeAction();
}

// --------------------------------------------- register and forgot password

class VerifyWindows : public AccountFixture
{
protected:
    // One helper serves both verify windows. Tests that treat them alike move the result into a
    // unique_ptr to PXVerifyCodeController and run the same steps on either.
    template <class W>
    std::unique_ptr<W> make()
    {
        auto w = std::make_unique<W>();
        w->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        w->setTimerInterval(3600 * 1000); // ticks are driven by hand
        return w;
    }
    static QString getCodeTitle() { return QStringLiteral("Get Code"); }
};

TEST_F(VerifyWindows, GetCodeTwiceWithinTheCountdownSendsOnce)
{
    auto reg = make<PXRegisterController>();
    type(reg->emailTextField, QStringLiteral("new@example.org"));
    reg->getCodeBtn->click();
    // The second click comes before any reply can be handled. The countdown started by the first
    // click has to stop it.
    reg->getCodeBtn->click();
    ASSERT_TRUE(waitForRequests("/user/getCode", 1));
    settle();
    EXPECT_EQ(requestCount("/user/getCode"), 1);
    // The method field tells the service what the code is for: the register window sends 1, the
    // forgot window sends 2.
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/user/getCode").first()).value(QStringLiteral("method")).toInt(), 1);
    EXPECT_TRUE(reg->isCounting());

    service.addAccount(kEmail, kPassword, QStringLiteral("u1"));
    auto forget = make<PXPwdForgetController>();
    // The forgot window asks for a valid address before it enables Get Code. The register window
    // has no such rule and sends even an empty address, as the next test shows.
    EXPECT_FALSE(forget->getCodeBtn->isEnabled());
    type(forget->emailTextField, kEmail);
    EXPECT_TRUE(forget->getCodeBtn->isEnabled());
    // Calling the action directly skips the state of the button, so the second call must be
    // stopped by the action itself.
    forget->getCodeAction();
    forget->getCodeAction();
    // The count covers both windows, as they share the endpoint: one request from the register
    // window and one from this one make 2.
    ASSERT_TRUE(waitForRequests("/user/getCode", 2));
    settle();
    EXPECT_EQ(requestCount("/user/getCode"), 2);
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/user/getCode").last()).value(QStringLiteral("method")).toInt(), 2);
    extraSecrets << kPassword;
}

TEST_F(VerifyWindows, RegisterSendsAnyEmailAndAStateEndsTheCountdown)
{
    struct Case
    {
        const char *name;
        const char *email;
        const char *state;
        QString tip;
        bool toast;
    };
    const Case cases[] = {
        {"empty, 201", "", "201", QStringLiteral("Email is invalid"), false},
        {"malformed, 201", "abc@", "201", QStringLiteral("Email is invalid"), false},
        {"202", "taken@example.org", "202", QStringLiteral("The email address is already registered"), false},
        {"500", "x@example.org", "500", QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errorToasts.clear();
        // The answer is scripted, so the state does not depend on the typed address. What is
        // tested is how the window reacts to each state.
        service.setAnswer("/user/getCode", stateAnswer(c.state), 1);
        auto reg = make<PXRegisterController>();
        const qsizetype before = requestCount("/user/getCode");
        type(reg->emailTextField, QString::fromLatin1(c.email));
        reg->getCode();
        // The countdown starts with the call and shows 59 at once, without waiting for the reply.
        EXPECT_TRUE(reg->isCounting());
        EXPECT_EQ(reg->getCodeText(), QStringLiteral("59s..."));
        // make() set an interval far longer than the test, so it is the reply and not a run of
        // ticks that ends the countdown here.
        ASSERT_TRUE(waitUntil([&] { return !reg->isCounting(); }));
        EXPECT_EQ(requestCount("/user/getCode"), before + 1);
        EXPECT_EQ(reg->getCodeText(), getCodeTitle());
        // The title returns in the error colour, not in the colour it had while counting. A
        // countdown that runs out by itself ends the same way.
        EXPECT_EQ(reg->getCodeTextColor(), AccountLook::errorColor());
        EXPECT_EQ(reg->emailTipLabel->isVisibleTo(reg.get()), !c.tip.isEmpty());
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(reg->emailTipLabel->text(), c.tip);
        }
        EXPECT_EQ(errorToasts, c.toast ? QStringList{networkText()} : QStringList{});
    }
}

TEST_F(VerifyWindows, LateSuccessRestartsTheCountdownOnlyInTheForgotWindow)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u1"));
    auto forget = make<PXPwdForgetController>();
    type(forget->emailTextField, kEmail);
    forget->getCodeAction();
    forget->endTimer(); // the countdown has run out before the reply
    // No event loop has run since the request went out, so the reply cannot have restarted the
    // countdown yet.
    EXPECT_FALSE(forget->isCounting());
    ASSERT_TRUE(waitForRequests("/user/getCode", 1));
    ASSERT_TRUE(waitUntil([&] { return forget->isCounting(); }));
    EXPECT_EQ(forget->getCodeText(), QStringLiteral("59s..."));

    auto reg = make<PXRegisterController>();
    type(reg->emailTextField, QStringLiteral("fresh@example.org"));
    reg->getCode();
    reg->endTimer();
    ASSERT_TRUE(waitForRequests("/user/getCode", 2));
    // The correct result is that nothing changes, so there is no sign to wait for. Two rounds of
    // settle() give the reply more time to be handled before the checks.
    settle();
    settle();
    EXPECT_FALSE(reg->isCounting());
    EXPECT_EQ(reg->getCodeText(), getCodeTitle());
    extraSecrets << kPassword;
}

TEST_F(VerifyWindows, CountdownTextsAndColours)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u1"));
    auto reg = make<PXRegisterController>();
    auto forget = make<PXPwdForgetController>();
    type(forget->emailTextField, kEmail);
    struct Case
    {
        PXVerifyCodeController *window;
        QColor countColor;
    };
    // The two windows must behave alike except for the colour of the running count: the grey tip
    // colour in the register window, black in the forgot window.
    for (const Case &c : {Case{reg.get(), AccountLook::greyTipColor()}, Case{forget.get(), QColor(Qt::black)}}) {
        EXPECT_EQ(c.window->getCodeText(), getCodeTitle());
        c.window->runTimer();
        // runTimer() shows 59 and each timeCount() takes one off, so the loop checks 59 down to 1.
        // The 59th call, made while the text is "1s...", ends the countdown, and "0s..." is not
        // shown.
        for (int n = 59; n >= 1; --n) {
            EXPECT_EQ(c.window->getCodeText(), QStringLiteral("%1s...").arg(n));
            EXPECT_EQ(c.window->getCodeTextColor(), c.countColor);
            c.window->timeCount();
        }
        EXPECT_EQ(c.window->getCodeText(), getCodeTitle());
        EXPECT_EQ(c.window->getCodeTextColor(), AccountLook::errorColor());
        EXPECT_FALSE(c.window->isCounting());
    }
    // A real tick counts down too.
    reg->setTimerInterval(1);
    reg->runTimer();
    // timeCount() is not called by hand in this part, so the timer of the window has to make all
    // the steps to the end.
    ASSERT_TRUE(waitUntil([&] { return !reg->isCounting(); }));
    EXPECT_EQ(reg->getCodeText(), getCodeTitle());
    extraSecrets << kPassword;
}

TEST_F(VerifyWindows, ClosingStopsTheCountdownAndTheForgotWindowReopensEmpty)
{
    auto forget = make<PXPwdForgetController>();
    forget->show();
    type(forget->emailTextField, QStringLiteral("who@example.org"));
    type(forget->verifyCodeFeild, QStringLiteral("123456"));
    EXPECT_TRUE(forget->nextBtn->isEnabled());
    forget->runTimer();
    forget->closeBtn->click();
    EXPECT_FALSE(forget->isCounting());
    EXPECT_FALSE(forget->isVisible());
    // initData() prepares the next opening. It clears the address too, unlike the login window,
    // which keeps its address between openings.
    forget->initData();
    forget->show();
    EXPECT_EQ(forget->getCodeText(), getCodeTitle());
    EXPECT_TRUE(forget->emailTextField->text().isEmpty());
    EXPECT_TRUE(forget->verifyCodeFeild->text().isEmpty());
    EXPECT_FALSE(forget->nextBtn->isEnabled());
    EXPECT_FALSE(forget->getCodeBtn->isEnabled());
    forget->closeAction();

    auto reg = make<PXRegisterController>();
    EXPECT_FALSE(reg->nextBtn->isEnabled()); // opens disabled
    // The countdown is started without a request, so no reply can end it and closeAction() alone
    // must stop it.
    reg->runTimer();
    reg->closeAction();
    EXPECT_FALSE(reg->isCounting());
}

TEST_F(VerifyWindows, NextStates)
{
    struct Case
    {
        const char *name;
        QJsonObject answer;
        bool codeTip;
        bool emailTip;
        bool toast;
        // These events are expected in the register window only. The forgot window must record
        // none for the same states.
        QStringList registerEvents;
    };
    // States 202 to 205 share one code tip. A 200 without a token is no success: it gives the same
    // network toast as 206.
    const Case cases[] = {
        {"200 without token", stateAnswer("200"), false, false, true, {}},
        {"201", stateAnswer("201"), false, true, false, {QStringLiteral("注册-失败状态")}},
        {"202", stateAnswer("202"), true, false, false, {}},
        {"203", stateAnswer("203"), true, false, false, {}},
        {"204", stateAnswer("204"), true, false, false, {}},
        {"205", stateAnswer("205"), true, false, false, {}},
        {"206", stateAnswer("206"), false, false, true, {}},
    };
    for (bool isRegister : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(isRegister ? "register " : "forgot ") + c.name);
            errorToasts.clear();
            analytics->events.clear();
            service.setAnswer("/user/checkedCode", c.answer, 1);
            std::unique_ptr<PXVerifyCodeController> w;
            if (isRegister)
                w = make<PXRegisterController>();
            else
                w = make<PXPwdForgetController>();
            w->show();
            type(w->emailTextField, kEmail);
            type(w->verifyCodeFeild, QStringLiteral("111111"));
            // The service keeps its requests over all rounds, 7 cases for each of 2 windows, so
            // each round counts from where the last one ended.
            const qsizetype before = requestCount("/user/checkedCode");
            w->nextBtn->click();
            ASSERT_TRUE(waitForRequests("/user/checkedCode", before + 1));
            const QString normalTip = QStringLiteral("For Safety, we need to verify this email is valid");
            // Each state shows itself in one of three ways: a toast, the e-mail tip or a changed
            // code tip. Waiting for any of them lets one loop serve the whole table.
            ASSERT_TRUE(waitUntil([&] {
                return !errorToasts.isEmpty() || w->emailTipLabel->isVisibleTo(w.get()) || w->codeTip()->text() != normalTip;
            }));
            // The extra turns let a second, unwanted sign appear, so that the exact checks below
            // can catch it.
            settle();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(errorToasts, c.toast ? QStringList{networkText()} : QStringList{});
            EXPECT_EQ(w->emailTipLabel->isVisibleTo(w.get()), c.emailTip);
            if (c.codeTip) {
                EXPECT_EQ(w->codeTip()->text(), text15(QStringLiteral("plexora.verify code not correct"), QStringLiteral("验证码错误！")));
                EXPECT_EQ(AccountLook::labelColor(w->codeTip()), QColor(254, 102, 85));
                // Removing one digit is an edit, and an edit must put the normal tip and its grey
                // colour back. After it, the shared checks below hold for the rows without a code
                // tip as well.
                type(w->verifyCodeFeild, QStringLiteral("11111"));
            }
            EXPECT_EQ(w->codeTip()->text(), QStringLiteral("For Safety, we need to verify this email is valid"));
            EXPECT_EQ(AccountLook::labelColor(w->codeTip()), QColor(154, 154, 154));
            EXPECT_EQ(analytics->events, isRegister ? c.registerEvents : QStringList{});
            // None of these answers may leave a temporary token behind, as a token is what the
            // set-password step works with.
            EXPECT_TRUE(user().tmpToken().isEmpty());
            w->closeAction();
        }
    }
}

TEST_F(VerifyWindows, SuccessfulCheckStoresAndHandsOverInTheRightMode)
{
    // The register round uses an address without an account. The forgot round needs an existing
    // one, so the account is added just for that round.
    for (bool isRegister : {true, false}) {
        SCOPED_TRACE(isRegister ? "register" : "forgot");
        analytics->events.clear();
        const QString email = isRegister ? QStringLiteral("new@example.org") : kEmail;
        if (!isRegister)
            service.addAccount(kEmail, kPassword, QStringLiteral("u1"));
        std::unique_ptr<PXVerifyCodeController> w;
        if (isRegister)
            w = make<PXRegisterController>();
        else
            w = make<PXPwdForgetController>();
        w->show();
        type(w->emailTextField, email);
        w->getCodeBtn->click();
        // The test waits until the service has issued the code, then reads it from there in place
        // of the mail a user would get.
        ASSERT_TRUE(waitUntil([&] { return !service.codeSentTo(email).isEmpty(); }));
        type(w->verifyCodeFeild, service.codeSentTo(email));
        w->nextBtn->click();
        // pwdCreateWC() can be null until the check has succeeded, so the pointer is tested before
        // isVisible() is called on it.
        ASSERT_TRUE(waitUntil([&] { return w->pwdCreateWC() && w->pwdCreateWC()->isVisible(); }));
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(w->isCounting());
        // The mode decides what the next window sends: a registration when true, a password reset
        // when false.
        EXPECT_EQ(w->pwdCreateWC()->isRegMode, isRegister);
        EXPECT_EQ(user().email(), email);
        // The next window does not ask for the address or the token. Both must be in the current
        // user before it sends.
        EXPECT_EQ(user().tmpToken(), service.tmpTokenOf(email));
        EXPECT_EQ(analytics->events, isRegister ? QStringList{QStringLiteral("注册-成功状态")} : QStringList{});
        w->pwdCreateWC()->closeAction();
    }
    extraSecrets << kPassword;
}

TEST_F(VerifyWindows, RegisterLinkClosesThenCallsTheLoginBlock)
{
    auto reg = make<PXRegisterController>();
    int calls = 0;
    reg->setLogBlock([&] { ++calls; });
    reg->show();
    reg->logBtn->click();
    EXPECT_FALSE(reg->isVisible());
    // As with the register link of the login window, the callback must not run within the click;
    // it comes on a later turn of the event loop.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
}

TEST_F(VerifyWindows, NotConfiguredShowsTheToastAndSendsNothing)
{
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QString());
    auto reg = make<PXRegisterController>();
    type(reg->emailTextField, kEmail);
    type(reg->verifyCodeFeild, QStringLiteral("1"));
    reg->getCode();
    reg->nextStep();
    settle();
    // With nothing sent, no reply could end a countdown, so getCode() must not start one.
    EXPECT_FALSE(reg->isCounting());
    // getCode() and nextStep() each show the toast once, which makes two equal entries.
    EXPECT_EQ(errorToasts, QStringList(2, PXServiceSessionUtil::notConfiguredText()));
    EXPECT_TRUE(service.server().requests().isEmpty());
}

// ---------------------------------------------------------- set password

class SetPasswordWindow : public AccountFixture
{
protected:
    // Unlike the other make() helpers, this one calls initData() after setting the mode, so each
    // window starts as it does when it is opened.
    std::unique_ptr<PXPwdCreateController> make(bool regMode)
    {
        auto w = std::make_unique<PXPwdCreateController>();
        w->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        w->setIsRegMode(regMode);
        w->initData();
        return w;
    }
};

TEST_F(SetPasswordWindow, EnableAndTipRules)
{
    auto w = make(true);
    struct Case
    {
        const char *first;
        const char *second;
        bool enabled;
        bool tip;
    };
    // The rule behind the table: Done is enabled when both texts are equal and not empty, and the
    // tip shows when they differ. The comparison is exact, so "Abc" and "abc" differ.
    const Case cases[] = {
        {"", "", false, false},
        {"abc", "", false, true},
        {"abc", "abd", false, true},
        {"abc", "abc", true, false},
        {"x", "x", true, false}, // one character is enough
        {"", "abc", false, true},
        {"Abc", "abc", false, true},
    };
    // One window runs through all cases, so the second field still holds the last text while the
    // first is typed. Going from abc/abc to x/x passes through x/abc; only the end state is
    // checked.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        type(w->pwdTextField, QString::fromLatin1(c.first));
        type(w->pwd2TextField, QString::fromLatin1(c.second));
        EXPECT_EQ(w->doneBtn->isEnabled(), c.enabled);
        EXPECT_EQ(w->pwd2SignLabel->isVisibleTo(w.get()), c.tip);
        // Despite its name, the flag follows the first password field in this window: it is true
        // when that field is empty.
        EXPECT_EQ(w->isEmailEmpty, QString::fromLatin1(c.first).isEmpty());
        EXPECT_FALSE(w->pwdSignLabel->isVisibleTo(w.get()));
    }
    EXPECT_EQ(w->pwdTextField->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->pwd2TextField->echoMode(), QLineEdit::Password);
    // The last case ends with two different texts and the tip showing, so initData() has to clear
    // the tip as well as the fields.
    w->initData();
    EXPECT_TRUE(w->pwdTextField->text().isEmpty());
    EXPECT_TRUE(w->pwd2TextField->text().isEmpty());
    EXPECT_FALSE(w->doneBtn->isEnabled());
    EXPECT_FALSE(w->pwd2SignLabel->isVisibleTo(w.get()));
}

TEST_F(SetPasswordWindow, EveryStateShowsItsToast)
{
    struct Case
    {
        const char *state;
        bool success;
        QString toast;
    };
    // The tables for the two modes differ in their last row only: 205 for a registration, a 200
    // without a token for a reset.
    const Case regCases[] = {
        {"201", false, QStringLiteral("无效邮箱")},
        {"301", false, QStringLiteral("验证码已失效，请退回重试")},
        {"302", false, QStringLiteral("验证码已失效，请退回重试")},
        {"204", false, QStringLiteral("邮箱已注册")},
        {"500", false, QStringLiteral("网络异常")},
        {"205", false, QStringLiteral("网络异常")},
    };
    const Case resetCases[] = {
        {"201", false, QStringLiteral("无效邮箱")},
        {"301", false, QStringLiteral("验证码已失效，请退回重试")},
        {"302", false, QStringLiteral("验证码已失效，请退回重试")},
        {"204", false, QStringLiteral("邮箱已注册")},
        {"500", false, QStringLiteral("网络异常")},
        {"200", false, QStringLiteral("网络异常")}, // without a token
    };
    // The window takes the address and the temporary token from the current user, so both are set
    // before any round sends.
    user().setEmail(kEmail);
    user().setTmpToken(QStringLiteral("tmp-given"));
    for (bool regMode : {true, false}) {
        for (const Case &c : regMode ? std::span<const Case>(regCases) : std::span<const Case>(resetCases)) {
            SCOPED_TRACE(std::string(regMode ? "register " : "reset ") + c.state);
            errorToasts.clear();
            analytics->events.clear();
            const QByteArray endpoint = regMode ? "/user/registered" : "/user/resetpassword";
            service.setAnswer(endpoint, stateAnswer(c.state), 1);
            auto w = make(regMode);
            w->show();
            type(w->pwdTextField, QStringLiteral("pw"));
            type(w->pwd2TextField, QStringLiteral("pw"));
            const qsizetype before = requestCount(endpoint);
            w->doneBtn->click();
            ASSERT_TRUE(waitUntil([&] { return !errorToasts.isEmpty(); }));
            EXPECT_EQ(requestCount(endpoint), before + 1);
            EXPECT_EQ(errorToasts, QStringList{c.toast});
            // After a failure the window stays open with the typed text, so the user can try again
            // without typing it anew.
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->pwdTextField->text(), QStringLiteral("pw"));
            // The failure event belongs to register mode and to the network toast. So 500 and 205
            // record it, while 201, 301, 302 and 204 show their own toasts without an event.
            const bool failureEvent = regMode && c.toast == QStringLiteral("网络异常");
            EXPECT_EQ(analytics->events, failureEvent ? QStringList{QStringLiteral("注册-失败状态")} : QStringList{});
            EXPECT_FALSE(user().isOnline());
        }
    }
}

TEST_F(SetPasswordWindow, RegistrationSignsInWithoutKeepingThePassword)
{
    // The register window's part: a code and a temporary token.
    const QString email = QStringLiteral("new@example.org");
    const QString typed = QStringLiteral("brand-new-Pw");
    extraSecrets << typed;
    bool sent = runAndWait([&](auto done) { util().getVerifyCodeInSSLModeWithEmailAddress(email, 1, [done](const QString &) { done(); }); });
    ASSERT_TRUE(sent);
    // The second call needs the code that the first one made the service issue, so it may start
    // only after the first has finished.
    ASSERT_TRUE(runAndWait([&](auto done) {
        util().checkVerifyCodeWithEmail(email, service.codeSentTo(email), [done](const QString &, const QString &tmp) {
            // The address is written out again because the lambda captures nothing but done.
            user().setEmail(QStringLiteral("new@example.org"));
            user().setTmpToken(tmp);
            done();
        });
    }));
    auto w = make(true);
    w->show();
    type(w->pwdTextField, typed);
    type(w->pwd2TextField, typed);
    w->doneBtnAction();
    w->doneBtnAction(); // a second press sends again
    ASSERT_TRUE(waitForRequests("/user/registered", 2));
    ASSERT_TRUE(waitUntil([&] { return !successToasts.isEmpty(); }));
    // Only the first toast is checked, because the second request gets its own reply and may add
    // another one. The first event is read below for the same reason.
    EXPECT_EQ(successToasts.first(), QStringLiteral("注册成功"));
    EXPECT_TRUE(user().isOnline());
    EXPECT_EQ(user().token(), service.tokenOf(email));
    // A registration must not leave the password in the current user. A reset does keep it in
    // memory, as the next test checks.
    EXPECT_NE(user().password(), typed);
    EXPECT_FALSE(UserDefaults::standard().stringForKey(PXUser::kUserDefaultsKey).contains(typed));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(analytics->events.first(), QStringLiteral("注册-成功状态"));
    EXPECT_EQ(service.accounts().value(email).password, typed);
    // This gives the reply to the second request the chance to be handled while the toast sink and
    // the analytics are still in place.
    settle();
}

TEST_F(SetPasswordWindow, ResetSignsInWithTheNewTokenAndKeepsThePasswordInMemory)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u9"));
    const QString typed = QStringLiteral("reset-Pw-2");
    extraSecrets << typed << kPassword;
    // Method 2 asks for a code for an existing account, so the account has to be added first.
    ASSERT_TRUE(runAndWait([&](auto done) { util().getVerifyCodeInSSLModeWithEmailAddress(kEmail, 2, [done](const QString &) { done(); }); }));
    ASSERT_TRUE(runAndWait([&](auto done) {
        util().checkVerifyCodeWithEmail(kEmail, service.codeSentTo(kEmail), [done](const QString &, const QString &tmp) {
            user().setEmail(kEmail);
            user().setTmpToken(tmp);
            done();
        });
    }));
    auto w = make(false);
    w->show();
    type(w->pwdTextField, typed);
    type(w->pwd2TextField, typed);
    w->doneBtnAction();
    ASSERT_TRUE(waitUntil([&] { return user().isOnline(); }));
    EXPECT_EQ(user().password(), typed);
    EXPECT_EQ(user().token(), service.tokenOf(kEmail));
    // The stored record must hold the new token as well. The password stays in memory and is kept
    // out of the record, which the next check covers.
    EXPECT_EQ(storedRecord().value(QStringLiteral("token")).toString(), service.tokenOf(kEmail));
    EXPECT_FALSE(UserDefaults::standard().stringForKey(PXUser::kUserDefaultsKey).contains(typed));
    EXPECT_EQ(successToasts, QStringList{QStringLiteral("重置密码成功")});
    EXPECT_FALSE(w->isVisible());
    // A reset records no event on success, while a registration does.
    EXPECT_TRUE(analytics->events.isEmpty());
}

// -------------------------------------------------------- change password

class ChangePasswordWindow : public AccountFixture
{
protected:
    std::unique_ptr<PXPwdChangeController> make()
    {
        auto w = std::make_unique<PXPwdChangeController>();
        w->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        return w;
    }
};

TEST_F(ChangePasswordWindow, EnableAndTipRules)
{
    auto w = make();
    EXPECT_FALSE(w->doneBtn->isEnabled());
    struct Case
    {
        const char *old;
        const char *neu;
        const char *verify;
        bool enabled;
        bool tip;
    };
    // Done needs an old password and two equal new ones, and the tip shows when the new ones
    // differ. Two empty new passwords count as equal, so old with nothing else is enabled.
    const Case cases[] = {
        {"old", "", "", true, false},
        {"", "", "", false, false},
        {"", "a", "", false, true},
        {"", "a", "a", false, false},
        {"old", "a", "b", false, true},
        {"old", "a", "a", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.old) + "/" + c.neu + "/" + c.verify);
        type(w->oldPwdTextFeild, QString::fromLatin1(c.old));
        type(w->neWPwdTextFeild, QString::fromLatin1(c.neu));
        type(w->verifyPwdTextFeild, QString::fromLatin1(c.verify));
        EXPECT_EQ(w->doneBtn->isEnabled(), c.enabled);
        EXPECT_EQ(w->verifyPwdTipLabel->isVisibleTo(w.get()), c.tip);
    }
    for (QLineEdit *f : {w->oldPwdTextFeild, w->neWPwdTextFeild, w->verifyPwdTextFeild})
        EXPECT_EQ(f->echoMode(), QLineEdit::Password);
    // Every opening starts empty, with Done disabled.
    w->initData();
    EXPECT_TRUE(w->oldPwdTextFeild->text().isEmpty());
    EXPECT_TRUE(w->neWPwdTextFeild->text().isEmpty());
    EXPECT_TRUE(w->verifyPwdTextFeild->text().isEmpty());
    EXPECT_FALSE(w->doneBtn->isEnabled());
}

TEST_F(ChangePasswordWindow, EmptyNewPasswordIsSentAndDoneTwiceSendsTwice)
{
    user().setEmail(kEmail);
    service.setAnswer("/user/changepassword", stateAnswer("203"), 2);
    auto w = make();
    type(w->oldPwdTextFeild, QStringLiteral("old-pw"));
    ASSERT_TRUE(w->doneBtn->isEnabled());
    w->doneBtn->click();
    // This window does not hold back a second press while the first request is pending, unlike the
    // login window. Each press sends its own request.
    w->doneBtn->click();
    ASSERT_TRUE(waitForRequests("/user/changepassword", 2));
    const QJsonObject body = FakeCloudService::bodyOf(service.requestsTo("/user/changepassword").first());
    EXPECT_EQ(body.value(QStringLiteral("email")).toString(), kEmail);
    EXPECT_EQ(body.value(QStringLiteral("newPassword")).toString(), QString());
    // Each of the two replies shows its own toast, so waiting for two also makes sure that both
    // were handled before the window goes.
    ASSERT_TRUE(waitUntil([&] { return errorToasts.size() == 2; }));
    extraSecrets << QStringLiteral("old-pw");
}

TEST_F(ChangePasswordWindow, EveryStateWithItsEventAndToast)
{
    struct Case
    {
        const char *state;
        QString success;
        QString error;
        bool oldTip;
    };
    // Each row has exactly one outcome: a success toast, an error toast or, for 202, the tip at
    // the old password.
    const Case cases[] = {
        {"200", QStringLiteral("Password changed successfully"), QString(), false},
        {"201", QString(), QStringLiteral("Email is invalid"), false},
        {"202", QString(), QString(), true},
        {"203", QString(), QStringLiteral("This mailbox is unregistered, please register firstly!"), false},
        {"500", QString(), networkText(), false},
    };
    user().setEmail(kEmail);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        errorToasts.clear();
        successToasts.clear();
        analytics->events.clear();
        service.setAnswer("/user/changepassword", stateAnswer(c.state), 1);
        auto w = make();
        w->show();
        type(w->oldPwdTextFeild, QStringLiteral("o"));
        type(w->neWPwdTextFeild, QStringLiteral("n"));
        type(w->verifyPwdTextFeild, QStringLiteral("n"));
        w->doneBtnAction();
        const bool success = c.success.size() > 0;
        // The kind of outcome differs by row, so the wait ends on whichever of the three comes
        // first.
        ASSERT_TRUE(waitUntil([&] { return !errorToasts.isEmpty() || !successToasts.isEmpty() || w->oldPwdTipLabel->isVisibleTo(w.get()); }));
        EXPECT_EQ(successToasts, success ? QStringList{c.success} : QStringList{});
        EXPECT_EQ(errorToasts, c.error.isEmpty() ? QStringList{} : QStringList{c.error});
        EXPECT_EQ(w->oldPwdTipLabel->isVisibleTo(w.get()), c.oldTip);
        // Only a success closes the window. After an error or the old-password tip it stays open
        // for another try.
        EXPECT_EQ(w->isVisible(), !success);
        // Each state but 200 records this event, 202 included, though that one shows a tip and no
        // toast.
        EXPECT_EQ(analytics->events, success ? QStringList{} : QStringList{QStringLiteral("注册-失败状态")});
        if (c.oldTip) {
            type(w->oldPwdTextFeild, QStringLiteral("o2"));
            EXPECT_FALSE(w->oldPwdTipLabel->isVisibleTo(w.get()));
        }
    }
}

TEST_F(ChangePasswordWindow, RealChangeKeepsThePasswordsOutOfStoreAndLog)
{
    service.addAccount(kEmail, kPassword, QStringLiteral("u5"));
    user().setEmail(kEmail);
    const QString fresh = QStringLiteral("changed-Pw-9");
    // Both passwords are registered before anything is sent, so TearDown searches the user
    // defaults for the old one and the new one.
    extraSecrets << kPassword << fresh;
    auto w = make();
    w->show();
    type(w->oldPwdTextFeild, kPassword);
    type(w->neWPwdTextFeild, fresh);
    type(w->verifyPwdTextFeild, fresh);
    w->doneBtnAction();
    ASSERT_TRUE(waitUntil([&] { return !successToasts.isEmpty(); }));
    // The toast alone does not prove the change, so the test also reads the password that the
    // service now holds.
    EXPECT_EQ(service.accounts().value(kEmail).password, fresh);
    EXPECT_FALSE(UserDefaults::standard().stringForKey(PXUser::kUserDefaultsKey).contains(fresh));
    EXPECT_FALSE(w->isVisible());
}

// --------------------------------------------------------------- pictures

TEST_F(AccountFixture, EveryAccountWindowRendersInItsMainStates)
{
    {
        // Each window lives in its own block and is destroyed before the next one is built, so no
        // state of one window object carries over to another.
        PXUserLogController w;
        w.setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        render(&w, QStringLiteral("login_idle"));
        type(w.emailTextField, QStringLiteral("ada@"));
        type(w.pwdTextField, QStringLiteral("pw"));
        // The tip is set after the typing, because an edit of either field would hide it again. No
        // request is needed for the picture.
        w.pwdSignLabel->setText(QStringLiteral("Incorrect password"));
        w.pwdSignLabel->show();
        render(&w, QStringLiteral("login_tips"));
        type(w.emailTextField, kEmail);
        w.doneBtn->setText(text15(QStringLiteral("plexora.is loging"), QStringLiteral("登录中...")));
        // The order matters: typing applies the enable rule again, so the button is disabled only
        // after the last edit.
        w.setDoneBtnEnable(false);
        render(&w, QStringLiteral("login_busy"));
        type(w.emailTextField, kEmail);
        w.setDoneBtnEnable(true);
        w.doneBtn->setText(QStringLiteral("Login"));
        render(&w, QStringLiteral("login_ready"));
    }
    {
        PXRegisterController w;
        w.setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        w.setTimerInterval(3600 * 1000);
        render(&w, QStringLiteral("register_idle"));
        type(w.emailTextField, QStringLiteral("bad"));
        // The countdown is started without a request. The malformed address typed before it adds
        // the e-mail tip to the same picture.
        w.runTimer();
        render(&w, QStringLiteral("register_counting_tip"));
        w.endTimer();
        type(w.emailTextField, kEmail);
        type(w.verifyCodeFeild, QStringLiteral("123456"));
        // The wrong-code tip is set after the code is typed, as an edit of that field puts the
        // normal tip back.
        w.codeTip()->setText(text15(QStringLiteral("plexora.verify code not correct"), QStringLiteral("验证码错误！")));
        AccountLook::setLabelColor(w.codeTip(), AccountLook::errorColor());
        render(&w, QStringLiteral("register_code_wrong"));
    }
    {
        PXPwdForgetController w;
        w.setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        w.setTimerInterval(3600 * 1000);
        render(&w, QStringLiteral("forgot_idle"));
        type(w.emailTextField, kEmail);
        w.runTimer();
        // One step by hand takes the count from 59 to 58, so the picture shows a countdown that is
        // already under way.
        w.timeCount();
        render(&w, QStringLiteral("forgot_counting"));
        w.endTimer();
    }
    {
        PXPwdCreateController w;
        w.setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        render(&w, QStringLiteral("setpassword_idle"));
        // The second field is still empty, and that already counts as a mismatch, so the tip shows
        // here. Typing the same text there gives the ready state.
        type(w.pwdTextField, QStringLiteral("abc"));
        render(&w, QStringLiteral("setpassword_mismatch"));
        type(w.pwd2TextField, QStringLiteral("abc"));
        render(&w, QStringLiteral("setpassword_ready"));
    }
    {
        PXPwdChangeController w;
        w.setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
        render(&w, QStringLiteral("changepassword_idle"));
        type(w.oldPwdTextFeild, QStringLiteral("old"));
        type(w.neWPwdTextFeild, QStringLiteral("a"));
        // This tip is shown by hand after the typing, since an edit of the old password hides it.
        // The new password "a" against an empty repeat brings up the mismatch tip, so the picture
        // has both.
        w.oldPwdTipLabel->show();
        render(&w, QStringLiteral("changepassword_tips"));
    }
}
