/*
 * Runs the login window: it collects e-mail and password, sends them to the cloud service and
 * turns the reply into a signed-in user or a message. Typing updates two flags that decide whether
 * the Login button is enabled. The button and the end of editing in a field both lead to doneLog,
 * where m_loggingIn lets one request run at a time. A reply of "200" fills and saves the current
 * user and closes the window; other replies show their reason and let the user try again. The
 * window also leads on to registration and to the forgotten-password window.
 */
#include "cloud/ui/PXUserLogController.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountWidgets_p.h"
#include "cloud/ui/PXPwdForgetController.h"
#include "common/PXAnalytics.h"
#include "common/PXUtil.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QTimer>

using AccountLook::text15;

// Builds the window at fixed coordinates. The two background widgets come first because Qt stacks
// later siblings above earlier ones; created last, they would cover the labels and fields.
PXUserLogController::PXUserLogController(QWidget *parent)
    : PXAccountWindow(parent)
{
    setWindowTitle(text15(QStringLiteral("plexora.login"), QStringLiteral("Login")));
    resize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);

    contentView = new QWidget(this);
    contentView->setGeometry(0, 56, 380, 364);
    topBackView = new QWidget(this);
    topBackView->setGeometry(0, 0, 380, 56);
    logSignLabel = AccountLayout::titleLabel(this, QRect(0, 0, 380, 56));
    closeBtn = AccountLayout::closeButton(this);
    tipLabe = AccountLayout::label(this, QRect(30, 72, 320, 30), 11);
    emailTextField = AccountLayout::field(this, QRect(40, 118, 300, 40), &emailBackView, false);
    emailSignLabel = AccountLayout::label(this, QRect(42, 160, 296, 20));
    pwdTextField = AccountLayout::field(this, QRect(40, 186, 300, 40), &pwdBackView, true);
    pwdSignLabel = AccountLayout::label(this, QRect(42, 228, 296, 20));
    // Sits between the Login button, which ends at 300, and the lower buttons, which start at 342.
    // Its 34 pixels from 302 end at 336, so a wrapped message does not run into them.
    loginErrorLabel = AccountLayout::label(this, QRect(42, 302, 296, 34));
    loginErrorLabel->setWordWrap(true);
    doneBtn = new QPushButton(this);
    doneBtn->setGeometry(40, 258, 300, 42);
    registerBtn = new PXLogButton(this);
    registerBtn->setGeometry(40, 342, 140, 34);
    pwdForgetBtn = new QPushButton(this);
    pwdForgetBtn->setGeometry(200, 342, 140, 34);
    pwdForgetBtn->setFlat(true);
    pwdForgetBtn->setCursor(Qt::PointingHandCursor);

    connect(closeBtn, &QPushButton::clicked, this, [this] { close(); });
    connect(doneBtn, &QPushButton::clicked, this, [this] { doneBtnAction(); });
    connect(registerBtn, &QPushButton::clicked, this, [this] { registerBtnAction(); });
    connect(pwdForgetBtn, &QPushButton::clicked, this, [this] { pwdForgetAction(); });
    for (QLineEdit *field : {emailTextField, pwdTextField}) {
        // textEdited reports typing but not setText() or clear(). Code that changes a field itself
        // must therefore set isEmailEmpty or isPwdEmpty by hand, as windowDidLoad and close do.
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        // editingFinished comes both from Return and from losing the focus, which is why
        // controlTextDidEndEditing has to sort out the cases that must not sign in.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
        field->installEventFilter(this);
    }
    // Has to stay last: it styles and fills the widgets created above.
    windowDidLoad();
}

PXUserLogController::~PXUserLogController()
{
    // The forgotten-password window is created without a parent, so Qt does not delete it along
    // with this one. If it was not opened, the pointer is null and delete does nothing.
    delete m_pwdForgetWC;
}

void PXUserLogController::windowDidLoad()
{
    AccountLook::Parts parts;
    parts.topBackView = topBackView;
    parts.contentView = contentView;
    parts.fieldBackViews = {emailBackView, pwdBackView};
    parts.fields = {emailTextField, pwdTextField};
    parts.errorTips = {emailSignLabel, pwdSignLabel, loginErrorLabel};
    parts.hintLabels = {tipLabe};
    parts.primaryButton = doneBtn;
    parts.logButtons = {registerBtn};
    AccountLook::apply(parts);
    logSignLabel->setText(text15(QStringLiteral("plexora.login"), QStringLiteral("Login")));
    tipLabe->setText(text15(QStringLiteral("plexora.cloud functions will be available when login"),
                            QStringLiteral("注册/登录成功后，可立即使用云服务")));
    registerBtn->setNameStr(text15(QStringLiteral("plexora.register"), QStringLiteral("Register")));

    pwdTextField->setPlaceholderText(text15(QStringLiteral("plexora.please input password"), QStringLiteral("Please enter password")));
    emailTextField->setPlaceholderText(text15(QStringLiteral("plexora.input email"), QStringLiteral("Please enter your email.")));

    emailSignLabel->setText(text15(QStringLiteral("Email is invalid"), QStringLiteral("Email is invalid")));
    emailSignLabel->hide();
    pwdSignLabel->hide();
    loginErrorLabel->hide();
    // Both flags start as empty, and a remembered e-mail clears the first one below. The password
    // is not filled in, so the button starts disabled.
    isPwdEmpty = true;
    isEmailEmpty = true;

    pwdForgetBtn->setText(text15(QStringLiteral("plexora.forget pwd"), QStringLiteral("Forgot Password?")));
    pwdForgetBtn->setStyleSheet(QStringLiteral("QPushButton { color: rgb(254, 102, 85); text-decoration: underline; "
                                               "background: transparent; border: none; }"));

    // The remembered address is taken as it is, without the check that typed text goes through.
    const QString email = PXUser::currentUser().email();
    if (!email.isEmpty()) {
        emailTextField->setText(email);
        isEmailEmpty = false;
    }
    initData();
}

void PXUserLogController::initData()
{
    centerOnMainScreen();
    // A successful login closes the window with the busy caption still on the button; this puts
    // the normal one back.
    doneBtn->setText(text15(QStringLiteral("plexora.login"), QStringLiteral("Login")));
    setDoneBtnEnable(!isEmailEmpty && !isPwdEmpty);
    setMovableByWindowBackground(true);
}

void PXUserLogController::show()
{
    showFloating();
}

void PXUserLogController::setDoneBtnEnable(bool enable)
{
    AccountLook::setPrimaryEnabled(doneBtn, enable);
}

void PXUserLogController::doneBtnAction()
{
    doneLog();
}

// Puts the window away but keeps the e-mail for the next time.
void PXUserLogController::close()
{
    // The password is cleared before the window goes. If a field then reports the end of editing,
    // controlTextDidEndEditing finds the password empty and does not sign in again.
    pwdTextField->clear();
    // clear() does not emit textEdited, so the flag is set here.
    isPwdEmpty = true;
    orderOut();
}

void PXUserLogController::registerBtnAction()
{
    close();
    QPointer<PXUserLogController> self(this);
    // Runs the block on the next turn of the event loop, after the button's click handler has
    // returned. The window may be deleted before then, hence the guarded pointer; without a
    // registerBlock nothing more happens.
    QTimer::singleShot(0, [self] {
        if (self && self->registerBlock)
            self->registerBlock();
    });
}

void PXUserLogController::pwdForgetAction()
{
    close();
    showPwdForgetWC();
}

void PXUserLogController::showPwdForgetWC()
{
    // Created on first use and kept for later openings, so initData() is called before each show
    // to prepare it afresh.
    if (!m_pwdForgetWC) {
        m_pwdForgetWC = new PXPwdForgetController();
        m_pwdForgetWC->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    }
    m_pwdForgetWC->initData();
    m_pwdForgetWC->show();
}

// Updates the messages and the Login button while the user types. Editing the e-mail also hides
// the password message, since that verdict belonged to the previous address; editing the password
// leaves the e-mail message alone.
void PXUserLogController::controlTextDidChange(QLineEdit *sender)
{
    if (sender == emailTextField || sender == pwdTextField)
        loginErrorLabel->hide();
    if (sender == emailTextField) {
        emailSignLabel->hide();
        pwdSignLabel->hide();
        const QString text = emailTextField->text();
        // isEmailEmpty means more than its name: it is also true for text that is not a valid
        // address. Clearing the field shows the same message as a malformed address.
        if (!text.isEmpty() && PXUtil::isEmailAddressValid(text)) {
            isEmailEmpty = false;
        } else {
            // The text is set again because a "201" reply puts the "not registered" wording into
            // this same label.
            emailSignLabel->setText(text15(QStringLiteral("Email is invalid"), QStringLiteral("Email is invalid")));
            emailSignLabel->show();
            isEmailEmpty = true;
        }
    } else if (sender == pwdTextField) {
        pwdSignLabel->hide();
        isPwdEmpty = pwdTextField->text().isEmpty();
    } else {
        return;
    }
    setDoneBtnEnable(!isEmailEmpty && !isPwdEmpty);
}

void PXUserLogController::controlTextDidEndEditing(QLineEdit *)
{
    // No e-mail check and no look at the button here: Return or leaving a
    // field with both filled signs in. Leaving it by pressing Login is left
    // to the button's click, so that the one click signs in once.
    if (QApplication::focusWidget() == doneBtn && (QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    // Nor is the window's losing its activation an end of editing: the
    // caret stays in the field. A failed login's own toast takes the
    // activation; signing in again then would send a second request for
    // the one click.
    if (m_fieldLeftWithWindow)
        return;
    // Looks at the fields and not at the flags, so an address that failed the check is still sent.
    // The text is not trimmed, so a single space counts as filled.
    if (!emailTextField->text().isEmpty() && !pwdTextField->text().isEmpty())
        doneLog();
}

bool PXUserLogController::eventFilter(QObject *watched, QEvent *event)
{
    // Marks the focus-out a field takes when the window loses its
    // activation, for the end of editing the field sends from it.
    if (event->type() == QEvent::FocusOut && (watched == emailTextField || watched == pwdTextField)) {
        // The filter sees the event before the field does, so the flag is set by the time the
        // field emits editingFinished. Each focus-out assigns it anew, so moving normally between
        // the fields leaves it false.
        m_fieldLeftWithWindow = static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason;
        // Clears the mark once the current event is done; otherwise pressing Return later would be
        // ignored.
        if (m_fieldLeftWithWindow)
            QTimer::singleShot(0, this, [this] { m_fieldLeftWithWindow = false; });
    }
    return PXAccountWindow::eventFilter(watched, event);
}

// Sends one login request and handles its answer. It does not rely on the button being disabled,
// because the end of editing gets here without the button and typing during a request can enable
// it again.
void PXUserLogController::doneLog()
{
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    // One attempt at a time: leaving the password field by clicking Login
    // ends its editing and clicks the button, and each would sign in.
    if (m_loggingIn)
        return;
    // Checked before m_loggingIn is set. Leaving after that point without a request would block
    // later attempts, since the flag is cleared in the reply.
    if (!util->isConfigured()) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    // The callback keeps these copies, so the user is stored with what was sent even if the fields
    // have been edited or cleared since.
    const QString email = emailTextField->text();
    const QString password = pwdTextField->text();
    m_loggingIn = true;
    loginErrorLabel->hide();
    doneBtn->setText(text15(QStringLiteral("plexora.is loging"), QStringLiteral("登录中...")));
    setDoneBtnEnable(false);
    PXAnalytics::RecordEvent(QStringLiteral("登录-成功状态"));

    QPointer<PXUserLogController> self(this);
    // The reply may arrive after the window is gone. The user record and the toasts are handled
    // regardless; labels, the button and the flag are touched only while self is still set.
    util->loginWithReply(email, password, [self, email, password](const PXServiceSessionUtil::ServiceReply &reply) {
        const QString &state = reply.state;
        const QString token = reply.object.value(QStringLiteral("token")).toString();
        const QString userId = reply.object.value(QStringLiteral("userId")).toString();
        if (self)
            self->m_loggingIn = false;
        if (state == QLatin1String("200")) {
            // The record is filled completely before save(), and the user goes online after that,
            // so the new token and identifier are in place by then.
            PXUser &user = PXUser::currentUser();
            user.setEmail(email);
            user.setPassword(password); // memory only: the stored record never holds it
            user.setToken(token);
            user.setUserID(userId);
            PXUser::save();
            user.configIsOnline(true);
            if (self)
                self->close();
            AccountLook::showSuccess(text15(QStringLiteral("plexora.login succeed"), QStringLiteral("Login Successful")));
            return;
        }
        // "201" and "202" concern one field each, so their message appears under that field
        // without a toast. Other failures get both a toast and the label below the button.
        if (state == QLatin1String("201")) {
            if (self) {
                self->emailSignLabel->setText(text15(QStringLiteral("plexora.email is not registered"),
                                                     QStringLiteral("This mailbox is unregistered, please register firstly!")));
                self->emailSignLabel->show();
            }
        } else if (state == QLatin1String("202")) {
            if (self) {
                self->pwdSignLabel->setText(text15(QStringLiteral("plexora.password not correct"), QStringLiteral("Incorrect password")));
                self->pwdSignLabel->show();
            }
        } else {
            const QString why = failureText(reply);
            AccountLook::showError(why);
            if (self) {
                self->loginErrorLabel->setText(why);
                // The tooltip carries the whole text in case the wrapped label has no room for it.
                self->loginErrorLabel->setToolTip(why);
                self->loginErrorLabel->show();
            }
        }
        // Without a window there is no button to reset, so only the failure event is recorded, the
        // same one loggingFailed records.
        if (self)
            self->loggingFailed();
        else
            PXAnalytics::RecordEvent(QStringLiteral("登录-失败状态"));
    });
}

// Brings the button back after a failed attempt. The fields keep their contents, so the same login
// can be tried again.
void PXUserLogController::loggingFailed()
{
    doneBtn->setText(text15(QStringLiteral("plexora.login"), QStringLiteral("Login")));
    setDoneBtnEnable(true);
    PXAnalytics::RecordEvent(QStringLiteral("登录-失败状态"));
}

// Picks the message for a failed login. The order matters: missing configuration comes first, then
// a reply that arrived but refused the login, and only then the transport result. A reply with
// state "500" that did not fail in transport therefore reads "refused the login (state 500)".
QString PXUserLogController::failureText(const PXServiceSessionUtil::ServiceReply &reply)
{
    using Failure = HttpReply::Failure;
    if (reply.notConfigured)
        return PXServiceSessionUtil::notConfiguredText();
    if (!reply.failed)
        return text15(QStringLiteral("plexora.login failed state"), QStringLiteral("The cloud service refused the login (state %1)."))
            .arg(reply.state);
    switch (reply.transport) {
    // A failed TLS connection gets its own text, since advice to check the Internet connection
    // would mislead there.
    case Failure::Transport:
        if (reply.tlsFailure)
            return AccountLook::tlsFailureText();
        return text15(QStringLiteral("plexora.login failed connection"),
                      QStringLiteral("Could not connect to the cloud service. Check the Internet connection."));
    case Failure::Timeout:
        return text15(QStringLiteral("plexora.login failed timeout"),
                      QStringLiteral("The cloud service did not answer in time. Please try again later."));
    case Failure::Refused:
        return text15(QStringLiteral("plexora.login failed address"),
                      QStringLiteral("The cloud service address is not allowed (https only)."));
    case Failure::Redirected:
        return text15(QStringLiteral("plexora.login failed redirect"),
                      QStringLiteral("The cloud service redirected the login (HTTP %1); it was not followed."))
            .arg(reply.httpStatus);
    // These two have no wording of their own and fall through to the general text at the end.
    case Failure::TooLarge:
    case Failure::Cancelled:
        break;
    // The transfer itself worked, so the HTTP status decides: 503 gives the server message with
    // that number, while 200 with an unusable body, or a status of 0, ends in the general text
    // below.
    case Failure::None:
        if (reply.httpStatus > 0 && (reply.httpStatus < 200 || reply.httpStatus >= 300))
            return text15(QStringLiteral("plexora.login failed server"),
                          QStringLiteral("The cloud service failed (HTTP %1). Please try again later."))
                .arg(reply.httpStatus);
        break;
    }
    return text15(QStringLiteral("plexora.login failed reply"),
                  QStringLiteral("The cloud service's answer could not be read. Please try again later."));
}
