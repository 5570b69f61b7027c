/*
 * Takes a new password typed twice and sends it with the current user's e-mail and temporary
 * token, either to register an account or to reset a forgotten password. Typing in either field
 * updates the mismatch tip and the Done button, and Done picks the request by the mode flag. In
 * register mode the reply handler only reports the result; in reset mode it also writes the new
 * token into the current user and saves it. The e-mail and temporary token must be in the current
 * user before Done is pressed.
 */
#include "cloud/ui/PXPwdCreateController.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountWidgets_p.h"
#include "common/PXAnalytics.h"

#include <QPointer>

using AccountLook::text15;

PXPwdCreateController::PXPwdCreateController(QWidget *parent)
    : PXAccountWindow(parent)
{
    resize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    setWindowTitle(text15(QStringLiteral("plexora.set password"), QStringLiteral("Set Password")));
    contentView = new QWidget(this);
    contentView->setGeometry(0, 56, 380, 364);
    topBackView = new QWidget(this);
    topBackView->setGeometry(0, 0, 380, 56);
    setSignLabel = AccountLayout::titleLabel(this, QRect(0, 0, 380, 56));
    closeBtn = AccountLayout::closeButton(this);
    tipLabe = AccountLayout::label(this, QRect(40, 72, 300, 30), 12);
    // The backing views do not match their names: emailBackView lies behind the first password
    // field and pwdBackView behind the repeated one.
    pwdTextField = AccountLayout::field(this, QRect(40, 118, 300, 40), &emailBackView, true);
    pwdSignLabel = AccountLayout::label(this, QRect(42, 160, 296, 20));
    pwd2TextField = AccountLayout::field(this, QRect(40, 186, 300, 40), &pwdBackView, true);
    pwd2SignLabel = AccountLayout::label(this, QRect(42, 228, 296, 20));
    doneBtn = new QPushButton(this);
    doneBtn->setGeometry(40, 258, 300, 42);

    AccountLook::Parts parts;
    parts.topBackView = topBackView;
    parts.contentView = contentView;
    parts.fieldBackViews = {emailBackView, pwdBackView};
    parts.fields = {pwdTextField, pwd2TextField};
    parts.errorTips = {pwd2SignLabel, pwdSignLabel};
    parts.hintLabels = {tipLabe};
    parts.primaryButton = doneBtn;
    AccountLook::apply(parts);
    setSignLabel->setText(text15(QStringLiteral("plexora.set password"), QStringLiteral("Set Password")));
    tipLabe->setText(text15(QStringLiteral("please keep your password"), QStringLiteral("please keep your password")));
    pwdTextField->setPlaceholderText(text15(QStringLiteral("plexora.please input password"), QStringLiteral("Please enter password")));
    pwd2TextField->setPlaceholderText(text15(QStringLiteral("plexora.confirm password"), QStringLiteral("Confirm Password")));
    pwd2SignLabel->setText(text15(QStringLiteral("plexora.two password are different"),
                                  QStringLiteral("Twice password entries are inconsistent")));
    // Hidden here once, while the mismatch tip is hidden in initData, because typing can bring
    // that one back.
    pwdSignLabel->hide();
    doneBtn->setText(text15(QStringLiteral("plexora.done"), QStringLiteral("Done")));

    connect(closeBtn, &QPushButton::clicked, this, [this] { closeBtnAction(); });
    connect(doneBtn, &QPushButton::clicked, this, [this] { doneBtnAction(); });
    for (QLineEdit *field : {pwdTextField, pwd2TextField})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    // Must stay last: it clears and hides widgets created above.
    initData();
}

// Brings the form back to its opening state. The mode flag is left as it is, so setIsRegMode may
// be called before or after this.
void PXPwdCreateController::initData()
{
    centerOnMainScreen();
    pwdTextField->clear();
    pwd2TextField->clear();
    pwd2SignLabel->hide();
    // Set by hand, because clear() does not emit textEdited and the edit handler is not run.
    isEmailEmpty = true;
    setDoneBtnEnable(false);
    setMovableByWindowBackground(true);
}

void PXPwdCreateController::show()
{
    showFloating();
}

void PXPwdCreateController::setDoneBtnEnable(bool enable)
{
    AccountLook::setPrimaryEnabled(doneBtn, enable);
}

// Judges both fields together, whichever was edited; a call with some other field is ignored.
void PXPwdCreateController::controlTextDidChange(QLineEdit *sender)
{
    if (sender != pwdTextField && sender != pwd2TextField)
        return;
    const QString first = pwdTextField->text();
    const QString second = pwd2TextField->text();
    isEmailEmpty = first.isEmpty();
    pwd2SignLabel->setVisible(first != second);
    // Equality alone is not enough, since two empty fields are equal: "" and "" leave Done
    // disabled with no tip, "ab" and "a" disable it with the tip, "ab" and "ab" enable it.
    setDoneBtnEnable(!first.isEmpty() && first == second);
}

// An unconfigured service stops both modes before a request is made. After that exactly one
// request goes out, and failures leave the window open for another try.
void PXPwdCreateController::doneBtnAction()
{
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    if (!util->isConfigured()) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    const PXUser &user = PXUser::currentUser();
    const QString password = pwdTextField->text();
    // Replies can outlive the window, so closing it is conditional while the messages and the
    // user's data are handled either way.
    QPointer<PXPwdCreateController> self(this);
    if (isRegMode) {
        // Mind the argument order: registering takes e-mail, token, password, but resetting below
        // takes e-mail, password, token.
        util->registerUserWithEmail(user.email(), user.tmpToken(), password, [self](const QString &state) {
            if (state == QLatin1String("200")) {
                // The client has stored the e-mail and token and signed in;
                // the password is not kept.
                if (self)
                    self->closeAction();
                PXAnalytics::RecordEvent(QStringLiteral("注册-成功状态"));
                AccountLook::showSuccess(QStringLiteral("注册成功"));
            } else if (state == QLatin1String("201")) {
                AccountLook::showError(QStringLiteral("无效邮箱"));
            } else if (state == QLatin1String("301") || state == QLatin1String("302")) {
                // Both codes get one message, which sends the user back a step because the
                // verification code no longer counts.
                AccountLook::showError(QStringLiteral("验证码已失效，请退回重试"));
            } else if (state == QLatin1String("204")) {
                AccountLook::showError(QStringLiteral("邮箱已注册"));
            } else {
                // Only states without a message of their own are recorded as a failure; the ones
                // named above show their text and record nothing.
                PXAnalytics::RecordEvent(QStringLiteral("注册-失败状态"));
                AccountLook::showError(QStringLiteral("网络异常"));
            }
        });
        return;
    }
    util->resetPasswordWithEmailAddress(user.email(), password, user.tmpToken(),
                                        [self, password](const QString &state, const QString &token) {
        // Success needs a token as well. A "200" with an empty token matches none of the branches
        // below and ends in the network message, leaving the stored user unchanged.
        if (state == QLatin1String("200") && !token.isEmpty()) {
            // The user is fetched again when the reply arrives instead of being carried over from
            // the request. The save comes last so that it covers the new token and the online
            // flag.
            PXUser &current = PXUser::currentUser();
            current.setPassword(password); // memory only
            current.setToken(token);
            current.configIsOnline(true);
            PXUser::save();
            // The sign-in above has already taken effect at this point, whether or not the window
            // is still there to close.
            if (self)
                self->closeAction();
            AccountLook::showSuccess(QStringLiteral("重置密码成功"));
        } else if (state == QLatin1String("201")) {
            AccountLook::showError(QStringLiteral("无效邮箱"));
        } else if (state == QLatin1String("301") || state == QLatin1String("302")) {
            AccountLook::showError(QStringLiteral("验证码已失效，请退回重试"));
        } else if (state == QLatin1String("204")) {
            AccountLook::showError(QStringLiteral("邮箱已注册"));
        } else {
            AccountLook::showError(QStringLiteral("网络异常"));
        }
    });
}

void PXPwdCreateController::closeAction()
{
    orderOut();
}
