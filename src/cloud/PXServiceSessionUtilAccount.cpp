// The account endpoints of the cloud client ("/user/...").
#include "cloud/PXServiceSessionUtil.h"

#include "cloud/PXPendingUploadHolder.h"
#include "cloud/PXUser.h"
#include "cloud/ToastPresenter.h"
#include "platform/Bundle.h"

namespace {

// States are compared as text: readReply() has already turned a numeric state into its decimal
// text, so 200 and "200" both match here.
const QString kAccountOk = QStringLiteral("200");

// The logins that count as expired are exactly these three texts. "500" is not among them, so a
// failed request is not taken for an expired login.
bool isExpiredLogin(const QString &state)
{
    return state == QLatin1String("204") || state == QLatin1String("205") || state == QLatin1String("206");
}

// A missing key gives an empty text, and so does a value that is not a JSON string: toString()
// does not convert, so the number 42 also reads as empty.
QString textOf(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Guards writes to the current user. The reply carries the session number noted when its request
// started; if that was 3 and the user is now in session 4, the answer belongs to an earlier login
// and must not change the token or the online flag.
bool sameSession(const PXServiceSessionUtil::ServiceReply &reply)
{
    return reply.session == PXUser::currentUser().session();
}

} // namespace

void PXServiceSessionUtil::getVerifyCodeInSSLModeWithEmailAddress(const QString &email, int codeType,
                                                                  StateCompletion completion)
{
    const QJsonObject body{{QStringLiteral("to"), email}, {QStringLiteral("method"), codeType}};
    // The completion is captured by value because the reply arrives after this method has
    // returned. It may be an empty function, and calling an empty std::function throws, hence the
    // test before the call.
    postJson(QStringLiteral("getVerifyCodeInSSLModeWithEmailAddress"), QStringLiteral("/user/getCode"), body,
             Reader::Json, [completion](const ServiceReply &reply) {
                 if (completion)
                     completion(reply.state);
             });
}

void PXServiceSessionUtil::checkVerifyCodeWithEmail(
    const QString &email, const QString &verifyCode,
    std::function<void(const QString &, const QString &)> completion)
{
    const QJsonObject body{{QStringLiteral("code"), verifyCode}, {QStringLiteral("email"), email}};
    postJson(QStringLiteral("checkVerifyCodeWithEmail"), QStringLiteral("/user/checkedCode"), body, Reader::Json,
             [completion](const ServiceReply &reply) {
                 if (!completion)
                     return;
                 // The temporary token only comes with a success.
                 completion(reply.state, reply.state == kAccountOk ? textOf(reply.object, "tmpToken") : QString());
             });
}

void PXServiceSessionUtil::registerUserWithEmail(const QString &email, const QString &tmpToken,
                                                 const QString &password, StateCompletion completion)
{
    // With one of the three texts empty nothing is sent: the user sees a message, and the
    // completion does not run.
    if (email.isEmpty() || tmpToken.isEmpty() || password.isEmpty()) {
        ToastPresenter::presentError(Bundle::localizedString(QStringLiteral("error_tryAgain"),
                                                             QStringLiteral("PXLocalize1_5_2"),
                                                             QStringLiteral("出错了，请重试")));
        return;
    }
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("tmpToken"), tmpToken}};
    postJson(QStringLiteral("registerUserWithEmail"), QStringLiteral("/user/registered"), body, Reader::Json,
             [this, email, completion](const ServiceReply &reply) {
                 // The account is stored before the completion runs, so the completion already
                 // finds the new token on the current user. If the session has changed, nothing is
                 // stored, but the caller still gets "200".
                 if (reply.state == kAccountOk && sameSession(reply))
                     setUserTokenAndEmail(textOf(reply.object, "token"), email);
                 if (completion)
                     completion(reply.state);
             });
}

// Only unpacks the reply of loginWithReply() for callers that need no failure details. The handler
// stores nothing: token and user id go to the caller, both empty after a failed request because
// its object is empty.
void PXServiceSessionUtil::loginUserWithEmail(
    const QString &email, const QString &password,
    std::function<void(const QString &, const QString &, const QString &)> completion)
{
    loginWithReply(email, password, [completion](const ServiceReply &reply) {
        if (completion)
            completion(reply.state, textOf(reply.object, "token"), textOf(reply.object, "userId"));
    });
}

// The handler goes to postJson() without a wrapper, so the caller receives the whole ServiceReply,
// including the transport failure and the HTTP status. Debug lines carry the name
// "loginUserWithEmail" for both ways in.
void PXServiceSessionUtil::loginWithReply(const QString &email, const QString &password, ReplyHandler completion)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    postJson(QStringLiteral("loginUserWithEmail"), QStringLiteral("/user/login"), body, Reader::Json,
             std::move(completion));
}

// The reply has three outcomes for the current user: an expired state clears the login, "200"
// takes over the token of the reply, and another state, such as "500" without a connection,
// changes nothing here, so being offline does not cost the user the token.
void PXServiceSessionUtil::checkLoginStateWithAccessToken(const QString &token, StateCompletion completion)
{
    const QJsonObject body{{QStringLiteral("token"), token}};
    postJson(QStringLiteral("checkLoginStateWithAccessToken"), QStringLiteral("/user/checkedToken"), body,
             Reader::Json, [this, completion](const ServiceReply &reply) {
                 if (sameSession(reply)) {
                     if (isExpiredLogin(reply.state)) {
                         PXUser &user = PXUser::currentUser();
                         // The token and the online flag change before the one save, so both reach
                         // the store together.
                         user.setToken(QString());
                         user.configIsOnline(false);
                         PXUser::save();
                     } else if (reply.state == kAccountOk) {
                         // This tag is not the picture upload's, so the refresh also resumes the
                         // user's pending pictures.
                         setUserTokenFrom(textOf(reply.object, "token"),
                                          QStringLiteral("checkLoginStateWithAccessToken"));
                     }
                 }
                 if (completion)
                     completion(reply.state);
             });
}

// The handler does not store the new token; it only hands it to the completion, and what becomes
// of it is the caller's choice.
void PXServiceSessionUtil::resetPasswordWithEmailAddress(
    const QString &email, const QString &password, const QString &tmpToken,
    std::function<void(const QString &, const QString &)> completion)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("tmpToken"), tmpToken},
                           {QStringLiteral("password"), password}};
    postJson(QStringLiteral("resetPasswordWithEmailAddress"), QStringLiteral("/user/resetpassword"), body,
             Reader::Json, [completion](const ServiceReply &reply) {
                 if (completion)
                     completion(reply.state, textOf(reply.object, "token"));
             });
}

void PXServiceSessionUtil::changePasswordWithEmailAddress(const QString &email, const QString &oldPassword,
                                                          const QString &password, StateCompletion completion)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("oldPassword"), oldPassword},
                           {QStringLiteral("newPassword"), password}};
    postJson(QStringLiteral("changePasswordWithEmailAddress"), QStringLiteral("/user/changepassword"), body,
             Reader::Json, [email, password, completion](const ServiceReply &reply) {
                 // The new credentials replace the old ones only when the service accepted the
                 // change and the same session is still running; otherwise the stored password
                 // stays as it was.
                 if (reply.state == kAccountOk && sameSession(reply)) {
                     // The online flag stays as it is.
                     PXUser &user = PXUser::currentUser();
                     user.setEmail(email);
                     user.setToken(textOf(reply.object, "token"));
                     user.setPassword(password);
                     PXUser::save();
                 }
                 if (completion)
                     completion(reply.state);
             });
}

void PXServiceSessionUtil::deleteUser(const PXUser &user, StateCompletion)
{
    // No caller waits for it: its lines are written whatever logDebug says,
    // and no completion runs.
    const QJsonObject body{{QStringLiteral("username"), user.email()}};
    // The empty braces stand for the progress callback and are needed to reach the last argument,
    // alwaysLog.
    postJson(QStringLiteral("deleteUser"), QStringLiteral("/user/del"), body, Reader::Json,
             [](const ServiceReply &) {}, {}, true);
}

void PXServiceSessionUtil::logoutUserWithAccessToken(const QString &token, StateCompletion completion)
{
    const QJsonObject body{{QStringLiteral("token"), token}};
    postJson(QStringLiteral("logoutUserWithAccessToken"), QStringLiteral("/user/logout"), body, Reader::Json,
             [this, completion](const ServiceReply &reply) {
                 // "201" ends the local login just as "200" does.
                 if ((reply.state == kAccountOk || reply.state == QLatin1String("201")) && sameSession(reply)) {
                     // The uploads are cancelled first, while getUserID() still reads the user who
                     // is logging out. There may be no holder, hence the pointer test.
                     if (PXPendingUploadHolder *holder = PXPendingUploadHolder::current())
                         holder->cancelUpload(getUserID(), QStringLiteral("logoutUserWithAccessToken"));
                     PXUser &user = PXUser::currentUser();
                     // The new session makes sameSession() turn down late replies to requests
                     // started before the logout, which could otherwise write a token back. The
                     // e-mail is not cleared here.
                     user.beginNewSession();
                     user.setPassword(QString());
                     user.setToken(QString());
                     user.configIsOnline(false);
                     PXUser::save();
                 }
                 // The caller learns only whether an answer came: a "204" is reported as "200"
                 // although the block above did not run for it, and "500" stands for a failed
                 // request alone.
                 if (completion)
                     completion(reply.failed ? QStringLiteral("500") : kAccountOk);
             });
}
