// The current user record and the account endpoints against the fake
// service, with what the record keeps in the user defaults.
#include "cloud_fixture.h"

#include "platform/Bundle.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace Loopback;

namespace {

// Keeps the nine permission bits and gives -1 when stat fails, so a missing file cannot pass for
// one with the expected mode.
int modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

// Adds nothing to the base fixture; the derived class gives these tests a suite name of their own.
class CloudAccount : public CloudFixture
{
};

// The two counters separate the effects: a change in either direction raises notices, while runs
// rises only on the way to online. The sequence true, true, false, true ends with three notices
// and two runs.
TEST_F(CloudAccount, ConfigIsOnlineNotifiesAndRunsTheFinishActionOnChangesOnly)
{
    int runs = 0;
    user().setFinishAction([&runs] { ++runs; });
    user().configIsOnline(true);
    // The same value a second time is no change, so both counters stay at 1.
    user().configIsOnline(true);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(runs, 1);
    user().configIsOnline(false);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(runs, 1);
    user().configIsOnline(true); // the action is kept and runs again
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(runs, 2);
    user().setIsOnline(false); // silently
    EXPECT_EQ(notices, 3);
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("finishAction")));
}

// Each case plants a stored value, drops the current user and reads the fields of the one built
// next. Text that is not a JSON object must give an offline user with empty fields, not an error.
TEST_F(CloudAccount, StoredRecordIsReadOnFirstUse)
{
    struct Case
    {
        const char *name;
        QVariant stored;
        bool online;
        const char *token;
        const char *email;
    };
    const Case cases[] = {
        {"online with token", QStringLiteral(R"({"email":"a@b.cd","token":"tk-s1","isOnline":1,"userID":"u1"})"), true, "tk-s1", "a@b.cd"},
        {"not JSON", QStringLiteral("{email"), false, "", ""},
        {"JSON array", QStringLiteral("[1]"), false, "", ""},
        {"empty text", QStringLiteral(""), false, "", ""},
        {"absent", QVariant(), false, "", ""},
        {"old record with password", QStringLiteral(R"({"email":"a@b.cd","password":"pw-old","isOnline":0})"), false, "", "a@b.cd"},
    };
    extraSecrets << QStringLiteral("tk-s1") << QStringLiteral("pw-old");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The value has to be stored before the next user() call, because that call builds the
        // user from the defaults. The absent case passes an invalid QVariant.
        UserDefaults::standard().setObject(PXUser::kUserDefaultsKey, c.stored);
        PXUser::resetForTesting();
        EXPECT_EQ(user().isOnline(), c.online);
        EXPECT_EQ(user().token(), QLatin1String(c.token));
        EXPECT_EQ(user().email(), QLatin1String(c.email));
        // Holds for the old record as well: its email is taken over, its password is not.
        EXPECT_TRUE(user().password().isEmpty());
        EXPECT_EQ(&user(), &PXUser::currentUser());
    }
    // The next save drops the old password.
    PXUser::save();
    // The loop ends with the old record loaded, so the save above rewrites exactly that one. A
    // case added after it would change what these two lines check.
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("password")));
    EXPECT_EQ(storedRecord().value(QStringLiteral("email")).toString(), QStringLiteral("a@b.cd"));
}

// Covers both ways through checkLogState: with a token it asks the service, without one it decides
// at once. It takes no callback, so the test watches the requests and the user's fields instead.
TEST_F(CloudAccount, CheckLogStateAtStartUp)
{
    // Online with a good token: the check's "200" changes nothing visible.
    service.addAccount(QStringLiteral("a@b.cd"), QStringLiteral("pw-a"), QStringLiteral("u1"));
    // The login is here to make the service issue a token. By itself it raises no notice and makes
    // no holder call, as the counts further down show.
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().loginUserWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("pw-a"),
                                  [done](const QString &, const QString &, const QString &) { done(); });
    }));
    const QString token = service.tokenOf(QStringLiteral("a@b.cd"));
    // Stores the issued token by hand, so the user built after the reset looks like one left
    // online by an earlier run.
    UserDefaults::standard().setString(PXUser::kUserDefaultsKey,
                                       QStringLiteral(R"({"email":"a@b.cd","isOnline":1,"token":"%1"})").arg(token));
    PXUser::resetForTesting();
    ASSERT_TRUE(user().isOnline());
    user().checkLogState();
    // The login was the first request, the check is the second.
    ASSERT_TRUE(service.server().waitForRequests(2));
    // The answer brings a new token, and its arrival in the user is the sign that the reply has
    // been handled.
    ASSERT_TRUE(waitUntil([&] { return user().token() != token; }));
    EXPECT_TRUE(user().isOnline());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(user().token(), service.tokenOf(QStringLiteral("a@b.cd"))); // refreshed
    ASSERT_EQ(holder.calls.size(), 1);
    EXPECT_EQ(holder.calls[0].tag, QStringLiteral("checkLoginStateWithAccessToken"));

    // Without a token: nothing sent, offline.
    UserDefaults::standard().setString(PXUser::kUserDefaultsKey, QStringLiteral(R"({"email":"a@b.cd","isOnline":1})"));
    PXUser::resetForTesting();
    // Forgets the login and the first check, so the empty list below speaks for the second check
    // alone.
    service.server().clearRequests();
    user().checkLogState();
    // No wait comes before this line: without a token the user has to be offline by the time
    // checkLogState returns.
    EXPECT_FALSE(user().isOnline());
    EXPECT_EQ(notices, 1);
    // The condition is never true, so this waits out the whole period and gives an unwanted
    // request time to arrive. The same idiom is used wherever a test shows that something does not
    // happen.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(service.server().requests().isEmpty());
}

// The states fall into two groups: "204" and "205" drop the token and sign the user out, while
// "201" and "500" leave the token as it was. In both groups the caller gets the state unchanged.
TEST_F(CloudAccount, TokenCheckStates)
{
    struct Case
    {
        const char *state;
        bool tokenKept;
        bool endsOnline;
    };
    const Case cases[] = {{"201", true, false}, {"204", false, false}, {"205", false, false}, {"500", true, false}};
    extraSecrets << QStringLiteral("tk-t1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // Every round ends offline and some without a token, so both are set again for the next
        // case.
        user().setToken(QStringLiteral("tk-t1"));
        user().setIsOnline(true);
        // Puts the token into the stored record first; otherwise its absence after "204" or "205"
        // would prove nothing.
        PXUser::save();
        // Each answer carries a different token, so a user that still holds tk-t1 shows that the
        // offered one was not taken.
        service.setAnswer("/user/checkedToken", QJsonObject{{"state", QLatin1String(c.state)}, {"token", "tk-other"}});
        QString completed;
        util().checkLoginStateWithAccessToken(QStringLiteral("tk-t1"), [&completed](const QString &s) { completed = s; });
        ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
        EXPECT_EQ(completed, QLatin1String(c.state));
        EXPECT_EQ(user().token().isEmpty(), !c.tokenKept);
        if (!c.tokenKept) {
            EXPECT_FALSE(user().isOnline());
            EXPECT_FALSE(storedRecord().contains(QStringLiteral("token")));
            EXPECT_EQ(storedRecord().value(QStringLiteral("isOnline")).toInt(), 0);
        } else {
            EXPECT_EQ(user().token(), QStringLiteral("tk-t1")); // stored nothing
            // The start-up check then ends offline.
            user().checkLogState();
            // The kept token makes checkLogState send a request, and the same scripted state comes
            // back, so the flag falls only after a reply.
            ASSERT_TRUE(waitUntil([&] { return !user().isOnline(); }));
        }
        EXPECT_EQ(user().isOnline(), c.endsOnline);
    }
    extraSecrets << QStringLiteral("tk-other");
}

// Walks the whole chain, where each step needs the result of the one before: the code sent to the
// address buys a temporary token, that token allows the registration, and the registered password
// allows the login.
TEST_F(CloudAccount, VerifyCodeRegistrationAndLoginWithTheService)
{
    const QString email = QStringLiteral("new@b.cd");
    QString state;
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().getVerifyCodeInSSLModeWithEmailAddress(email, 1, [&state, done](const QString &s) { state = s; done(); });
    }));
    ASSERT_EQ(state, QStringLiteral("200"));
    QString tmpToken;
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        // Reads the code from the fake service, in place of the user who would copy it from the
        // message.
        util().checkVerifyCodeWithEmail(email, service.codeSentTo(email), [&, done](const QString &s, const QString &t) {
            state = s;
            tmpToken = t;
            done();
        });
    }));
    ASSERT_EQ(state, QStringLiteral("200"));
    EXPECT_EQ(tmpToken, service.tmpTokenOf(email));
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().registerUserWithEmail(email, tmpToken, QStringLiteral("pw-new"), [&state, done](const QString &s) { state = s; done(); });
    }));
    EXPECT_EQ(state, QStringLiteral("200"));
    // Registration signs the user in by itself: flag, email and token are set, the record is saved
    // and one notice goes out, with no further call from the test.
    EXPECT_TRUE(user().isOnline());
    EXPECT_EQ(user().email(), email);
    EXPECT_EQ(user().token(), service.tokenOf(email));
    EXPECT_EQ(storedRecord().value(QStringLiteral("token")).toString(), service.tokenOf(email));
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(holder.calls.isEmpty()); // registration resumes nothing

    QString token, userId;
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().loginUserWithEmail(email, QStringLiteral("wrong"), [&, done](const QString &s, const QString &t, const QString &u) {
            state = s;
            token = t;
            userId = u;
            done();
        });
    }));
    // A refused login still completes, with its state and an empty token, so callers must look at
    // the state first.
    EXPECT_EQ(state, QStringLiteral("201"));
    EXPECT_TRUE(token.isEmpty());
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().loginUserWithEmail(email, QStringLiteral("pw-new"), [&, done](const QString &s, const QString &t, const QString &u) {
            state = s;
            token = t;
            userId = u;
            done();
        });
    }));
    EXPECT_EQ(state, QStringLiteral("200"));
    EXPECT_EQ(token, service.tokenOf(email));
    EXPECT_EQ(userId, service.accounts().value(email).userId);
    extraSecrets << QStringLiteral("wrong");
}

TEST_F(CloudAccount, VerifyCode202CompletesWithoutTheTemporaryToken)
{
    service.setAnswer("/user/checkedCode", QJsonObject{{"state", "202"}, {"tmpToken", "tmp-leak"}});
    // Starts with a value of its own, so the empty string at the end must have come from the
    // callback and not from a variable nobody wrote.
    QString state, tmp = QStringLiteral("unset");
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().checkVerifyCodeWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("1"), [&, done](const QString &s, const QString &t) {
            state = s;
            tmp = t;
            done();
        });
    }));
    EXPECT_EQ(state, QStringLiteral("202"));
    EXPECT_TRUE(tmp.isEmpty());
    extraSecrets << QStringLiteral("tmp-leak");
}

// Each case leaves out one of the three values. The call then raises an error toast, sends no
// request and does not call the completion, so a caller must not wait for it.
TEST_F(CloudAccount, RegistrationNeedsAllThreeValues)
{
    const struct { const char *email; const char *tmp; const char *password; } cases[] = {
        {"a@b.cd", "", "pw-x"}, {"", "tmp-1", "pw-x"}, {"a@b.cd", "tmp-1", ""}};
    for (const auto &c : cases) {
        bool completed = false;
        util().registerUserWithEmail(QLatin1String(c.email), QLatin1String(c.tmp), QLatin1String(c.password),
                                     [&completed](const QString &) { completed = true; });
        waitUntil([] { return false; }, 50);
        EXPECT_FALSE(completed);
    }
    EXPECT_TRUE(service.server().requests().isEmpty());
    // One toast for each refused call, three in all.
    ASSERT_EQ(toasts.errors.size(), 3);
    EXPECT_EQ(toasts.errors[0], Bundle::localizedString(QStringLiteral("error_tryAgain"), QStringLiteral("PXLocalize1_5_2")));
    // The language in force during the call decides the text, so the switch encloses just that
    // call; the toast keeps its Chinese text after the language is set back.
    Bundle::setPreferredLanguage(QStringLiteral("zh-Hans"));
    util().registerUserWithEmail({}, {}, {}, {});
    Bundle::setPreferredLanguage(QString());
    EXPECT_EQ(toasts.errors.last(), QStringLiteral("出错了，请重试"));
    extraSecrets << QStringLiteral("pw-x");
}

// Changing the password is not a sign-in. An offline user gets the new password and a new token,
// but the flag stays false and no notice goes out.
TEST_F(CloudAccount, PasswordChangeKeepsTheOnlineFlag)
{
    service.addAccount(QStringLiteral("a@b.cd"), QStringLiteral("pw-1"), QStringLiteral("u1"));
    user().setEmail(QStringLiteral("a@b.cd"));
    user().setIsOnline(false);
    QString state;
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().changePasswordWithEmailAddress(QStringLiteral("a@b.cd"), QStringLiteral("pw-1"), QStringLiteral("pw-2"),
                                              [&state, done](const QString &s) { state = s; done(); });
    }));
    EXPECT_EQ(state, QStringLiteral("200"));
    EXPECT_FALSE(user().isOnline());
    EXPECT_EQ(notices, 0);
    // The new password lives in memory only; the token is the part that also reaches the stored
    // record, as the next lines check.
    EXPECT_EQ(user().password(), QStringLiteral("pw-2"));
    EXPECT_EQ(user().token(), service.tokenOf(QStringLiteral("a@b.cd")));
    EXPECT_EQ(storedRecord().value(QStringLiteral("token")).toString(), service.tokenOf(QStringLiteral("a@b.cd")));
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("password")));
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("oldPassword")));
}

// Two logouts with different answers from the service but the same "200" for the caller. What
// differs is the user: "503" leaves it signed in, "201" signs it out.
TEST_F(CloudAccount, LogoutCompletes200AndSignsOutOn200Or201)
{
    user().setEmail(QStringLiteral("a@b.cd"));
    user().setPassword(QStringLiteral("pw-lo"));
    user().setToken(QStringLiteral("tk-lo"));
    user().setIsOnline(true);
    extraSecrets << QStringLiteral("pw-lo") << QStringLiteral("tk-lo");

    service.setAnswer("/user/logout", QJsonObject{{"state", "503"}}, 1);
    QString state;
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().logoutUserWithAccessToken(QStringLiteral("tk-lo"), [&state, done](const QString &s) { state = s; done(); });
    }));
    // The completion state cannot tell whether the sign-out took place; code that needs to know
    // has to read isOnline().
    EXPECT_EQ(state, QStringLiteral("200"));
    EXPECT_TRUE(user().isOnline());
    EXPECT_EQ(user().token(), QStringLiteral("tk-lo"));
    EXPECT_TRUE(holder.calls.isEmpty());

    service.setAnswer("/user/logout", QJsonObject{{"state", "201"}}, 1);
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().logoutUserWithAccessToken(QStringLiteral("tk-lo"), [&state, done](const QString &s) { state = s; done(); });
    }));
    EXPECT_EQ(state, QStringLiteral("200"));
    ASSERT_EQ(holder.calls.size(), 1);
    EXPECT_EQ(holder.calls[0].kind, QStringLiteral("cancel"));
    // The cancel call names the user by email, which is also the one field of the four set above
    // that survives the sign-out.
    EXPECT_EQ(holder.calls[0].userKey, QStringLiteral("a@b.cd"));
    EXPECT_EQ(holder.calls[0].tag, QStringLiteral("logoutUserWithAccessToken"));
    EXPECT_TRUE(user().token().isEmpty());
    EXPECT_TRUE(user().password().isEmpty());
    EXPECT_FALSE(user().isOnline());
    EXPECT_EQ(user().email(), QStringLiteral("a@b.cd"));
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("token")));
}

// Fills the user with every kind of credential and then looks at what reached the disk, both
// through the parsed record and in the raw file.
TEST_F(CloudAccount, CredentialsStayOutOfTheDefaults)
{
    service.addAccount(QStringLiteral("a@b.cd"), QStringLiteral("pw-secret"), QStringLiteral("u9"));
    // What the login window does with a successful login.
    ASSERT_TRUE(runAndWait([&](std::function<void()> done) {
        util().loginUserWithEmail(QStringLiteral("a@b.cd"), QStringLiteral("pw-secret"),
                                  [done](const QString &s, const QString &t, const QString &u) {
                                      // A failed ASSERT leaves just this lambda, before done() is
                                      // called, so it is the outer ASSERT_TRUE that ends the test.
                                      ASSERT_EQ(s, QStringLiteral("200"));
                                      PXUser &me = PXUser::currentUser();
                                      me.setEmail(QStringLiteral("a@b.cd"));
                                      me.setPassword(QStringLiteral("pw-secret"));
                                      me.setOldPassword(QStringLiteral("pw-older"));
                                      me.setToken(t);
                                      me.setUserID(u);
                                      me.setFinishAction([] {});
                                      PXUser::save();
                                      // Comes last because it runs the finish action, which should
                                      // find the user complete and saved.
                                      me.configIsOnline(true);
                                      done();
                                  });
    }));
    extraSecrets << QStringLiteral("pw-older");
    const QJsonObject stored = storedRecord();
    EXPECT_EQ(stored.value(QStringLiteral("userID")).toString(), QStringLiteral("u9"));
    EXPECT_FALSE(stored.value(QStringLiteral("token")).toString().isEmpty());
    for (const char *key : {"password", "oldPassword", "finishAction"})
        EXPECT_FALSE(stored.contains(QLatin1String(key))) << key;
    const QString file = UserDefaults::standard().filePath();
    // Read and write for the owner, nothing for group or others, since the file holds the token.
    EXPECT_EQ(modeOf(file), 0600);
    // Searches the raw bytes, because a password stored under some other key would not show up in
    // the parsed record.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("pw-secret"));
    raw.close();
    // Writing an unrelated key saves the file again, and the restricted mode has to survive that
    // as well.
    UserDefaults::standard().setString(QStringLiteral("someOtherKey"), QStringLiteral("x"));
    EXPECT_EQ(modeOf(file), 0600);
    // Requests carry the user id from now on.
    EXPECT_EQ(util().requestSerializer().header("device-code"), "u9");
}

// Sets up a race on purpose: the request leaves while the user is online, the user signs out, and
// the "200" arrives afterwards. The late answer must bring back neither the token nor the flag.
TEST_F(CloudAccount, SuccessOfARequestSentBeforeASignOutSignsNobodyIn)
{
    service.addAccount(QStringLiteral("a@b.cd"), QStringLiteral("pw-a"), QStringLiteral("u1"));
    user().setEmail(QStringLiteral("a@b.cd"));
    user().setToken(QStringLiteral("tk-before"));
    user().setIsOnline(true);
    extraSecrets << QStringLiteral("tk-before") << QStringLiteral("tk-late");
    ScriptedReply late = ScriptedReply::json(R"({"state":"200","token":"tk-late"})");
    // The delay leaves room for the sign-out between the arrival of the request and the reply.
    late.delayMs = 200;
    service.setFault("/user/checkedToken", late, 1);
    QString state;
    util().checkLoginStateWithAccessToken(QStringLiteral("tk-before"), [&state](const QString &s) { state = s; });
    // The sign-out has to wait until the server holds the request; earlier, the test would not
    // cover a request already under way.
    ASSERT_TRUE(service.server().waitForRequests(1));
    user().signOut();
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    EXPECT_EQ(state, QStringLiteral("200")); // the caller still hears it
    EXPECT_FALSE(user().isOnline());
    EXPECT_TRUE(user().token().isEmpty());
    EXPECT_FALSE(storedRecord().contains(QStringLiteral("token")));
    // A "200" that arrives in time makes a holder call, as in CheckLogStateAtStartUp; here there
    // must be none.
    EXPECT_TRUE(holder.calls.isEmpty());
}
