/*
 * Runs a two-step e-mail check: a request for a code, then a check of the typed code, whose good
 * reply carries a temporary token. The shared base holds the widgets, the input flags and the
 * countdown; each subclass constructor calls buildCommon before it sets texts on those widgets.
 * Edits set the flags and the flags decide Next, while the running timer doubles as the lock
 * against a second code request. A good check stores the e-mail and token in the current user,
 * closes this window and then opens the set-password window. Replies hold the window through a
 * QPointer, since it may be gone when they arrive.
 */
#include "cloud/ui/PXVerifyCodeController.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/AccountWidgets_p.h"
#include "cloud/ui/PXPwdCreateController.h"
#include "common/PXAnalytics.h"
#include "common/PXUtil.h"
#include "platform/Dispatch.h"

#include <QTimer>

using AccountLook::text15;

namespace {

QString emailInvalidText()
{
    return text15(QStringLiteral("Email is invalid"), QStringLiteral("Email is invalid"));
}

QString verifyNetworkText()
{
    return AccountLook::networkFailureText();
}

QString getCodeTitle()
{
    return text15(QStringLiteral("plexora.get verify code"), QStringLiteral("Get Code"));
}

} // namespace

// No widget exists yet after this constructor. The subclass has to create its get-code button
// first, and setGetCodeText is pure virtual here, so building waits for buildCommon in the
// subclass constructor.
PXVerifyCodeController::PXVerifyCodeController(bool isRegister, QWidget *parent)
    : PXAccountWindow(parent)
    , m_isRegister(isRegister)
{
    resize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
}

// The set-password window is created without a Qt parent, so nothing in the widget tree would
// delete it. Deleting null is fine when it was never opened.
PXVerifyCodeController::~PXVerifyCodeController()
{
    delete m_pwdCreateWC;
}

// Called once from each subclass constructor. The widget pointers are null until it returns, so
// setting a text or calling initData has to come after it.
void PXVerifyCodeController::buildCommon(QPushButton *getCode, QLabel *codeTipLabel)
{
    getCodeBtn = getCode;
    m_codeTip = codeTipLabel;
    contentView = new QWidget(this);
    contentView->setGeometry(0, 56, 380, 364);
    topBackView = new QWidget(this);
    topBackView->setGeometry(0, 0, 380, 56);
    closeBtn = AccountLayout::closeButton(this);
    tipLabel = AccountLayout::label(this, QRect(30, 72, 320, 30), 11);
    emailTextField = AccountLayout::field(this, QRect(40, 116, 300, 40), &emailBackView, false);
    emailTipLabel = AccountLayout::label(this, QRect(42, 158, 296, 20));
    verifyCodeFeild = AccountLayout::field(this, QRect(40, 184, 300, 40), &codeBackView, false);
    // The frame behind the field stays 300 wide, but the edit itself ends at x = 230, so typed
    // text stops short of the get-code button, which starts at 236.
    verifyCodeFeild->setGeometry(50, 189, 180, 30);
    getCodeBtn->setGeometry(236, 184, 100, 40);
    getCodeBtn->setCursor(Qt::PointingHandCursor);
    m_codeTip->setGeometry(42, 226, 330, 20);
    QFont tipFont = m_codeTip->font();
    tipFont.setPointSize(10);
    m_codeTip->setFont(tipFont);
    nextBtn = new QPushButton(this);
    nextBtn->setGeometry(40, 256, 300, 42);
    // Later siblings stack above earlier ones. The button was made before the code field's frame,
    // which spans x 40 to 340 and would otherwise cover it.
    getCodeBtn->raise();
    // The backgrounds were also created after the subclass's title label and code tip, so they go
    // to the bottom of the stack or they would hide both.
    topBackView->lower();
    contentView->lower();

    AccountLook::Parts parts;
    parts.topBackView = topBackView;
    parts.contentView = contentView;
    parts.fieldBackViews = {emailBackView, codeBackView};
    parts.fields = {emailTextField, verifyCodeFeild};
    parts.errorTips = {emailTipLabel};
    parts.hintLabels = {tipLabel};
    parts.primaryButton = nextBtn;
    AccountLook::apply(parts);
    emailTextField->setPlaceholderText(text15(QStringLiteral("plexora.input email"), QStringLiteral("Please enter your email.")));
    verifyCodeFeild->setPlaceholderText(text15(QStringLiteral("plexora.input verify code"), QStringLiteral("Verify code")));
    emailTipLabel->hide();
    resetCodeTip();
    nextBtn->setText(text15(QStringLiteral("plexora.next"), QStringLiteral("Next")));

    connect(closeBtn, &QPushButton::clicked, this, [this] { closeBtnAction(); });
    connect(getCodeBtn, &QPushButton::clicked, this, [this] { getCodeCommon(); });
    connect(nextBtn, &QPushButton::clicked, this, [this] { nextStepCommon(); });
    // textEdited fires for the user's typing but not for clear() or setText(). Emptying the fields
    // in code therefore shows no "invalid" tip, and such code has to reset the flags itself.
    for (QLineEdit *field : {emailTextField, verifyCodeFeild})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
}

void PXVerifyCodeController::show()
{
    showFloating();
}

// Puts the neutral hint back in place of the red wrong-code message that nextStepCommon writes
// into the same label.
void PXVerifyCodeController::resetCodeTip()
{
    m_codeTip->setText(text15(QStringLiteral("For Safety, we need to verify this email is valid"),
                              QStringLiteral("For Safety, we need to verify this email is valid")));
    AccountLook::setLabelColor(m_codeTip, AccountLook::greyTipColor());
}

void PXVerifyCodeController::setNextBtnEnable(bool enable)
{
    AccountLook::setPrimaryEnabled(nextBtn, enable);
}

// Keeps both flags and the buttons in step with the fields. An edit in either field also takes
// back the wrong-code message, as that verdict was about the earlier input.
void PXVerifyCodeController::controlTextDidChange(QLineEdit *sender)
{
    resetCodeTip();
    if (sender == emailTextField) {
        emailTipLabel->hide();
        const QString text = emailTextField->text();
        const bool valid = !text.isEmpty() && PXUtil::isEmailAddressValid(text);
        // The flag means "not a usable address" rather than "empty": a half-typed "abc" sets it
        // too, and shows the tip.
        isEmailEmpty = !valid;
        if (!valid) {
            emailTipLabel->setText(emailInvalidText());
            emailTipLabel->show();
        }
        // Only the forgot-password window ties its get-code button to the e-mail check. An edit
        // during a countdown may enable the button again, but getCodeCommon still returns early
        // while the timer exists.
        if (auto *forget = qobject_cast<PXPwdForgetController *>(this)) {
            forget->isEmailValidate = valid;
            getCodeBtn->setEnabled(valid);
        }
    } else if (sender == verifyCodeFeild) {
        isCodeEmpty = verifyCodeFeild->text().isEmpty();
    } else {
        return;
    }
    // Next needs an address that passes the format check and a code that is not empty; whether the
    // code is right is left to the service.
    setNextBtnEnable(!isEmailEmpty && !isCodeEmpty);
}

// Does nothing while a countdown runs, so a repeated call never restarts or doubles it. The direct
// timeCount call shows "59s..." at once instead of one interval later.
void PXVerifyCodeController::runTimer()
{
    if (timer)
        return;
    runOnMainSync([this] {
        count = 59;
        timer = new QTimer(this);
        timer->setInterval(m_timerIntervalMs);
        connect(timer, &QTimer::timeout, this, [this] { timeCount(); });
        timer->start();
        timeCount();
    });
}

// Shows the present count, then lowers it. From 59, the call in runTimer shows 59, the 58th tick
// shows 1 and leaves 0, and the 59th tick ends the countdown, so it lasts 59 intervals.
void PXVerifyCodeController::timeCount()
{
    runOnMainSync([this] {
        if (count < 1) {
            endTimer();
            return;
        }
        setGetCodeText(QStringLiteral("%1s...").arg(count), countdownColor());
        --count;
    });
}

// Restores the button's title even when no timer runs. A null timer is what lets getCodeCommon
// send again.
void PXVerifyCodeController::endTimer()
{
    setGetCodeText(getCodeTitle(), AccountLook::errorColor());
    if (timer) {
        timer->stop();
        // This can run inside the timer's own timeout signal, where deleting it directly would
        // destroy the sender during its emission.
        timer->deleteLater();
        timer = nullptr;
    }
}

// Sends one code request at a time, with the timer as the lock. The configuration is tested before
// the countdown starts, so a missing setup does not block the button.
void PXVerifyCodeController::getCodeCommon()
{
    if (timer)
        return;
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    if (!util->isConfigured()) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    const QString email = emailTextField->text();
    // Started before the request goes out, so a second click while the reply is pending finds the
    // timer and returns.
    runTimer();
    QPointer<PXVerifyCodeController> self(this);
    const bool isRegister = m_isRegister;
    util->getVerifyCodeInSSLModeWithEmailAddress(email, isRegister ? 1 : 2, [self, isRegister](const QString &state) {
        // On success the register window just lets the countdown run on. For the other window
        // runTimer has an effect only if the countdown ended before the reply came.
        if (state == QLatin1String("200")) {
            if (!isRegister && self)
                self->runTimer();
            return;
        }
        if (state == QLatin1String("201") || state == QLatin1String("202")) {
            if (self) {
                self->emailTipLabel->setText(state == QLatin1String("201")
                                                 ? emailInvalidText()
                                                 : text15(QStringLiteral("The email address is already registered"),
                                                          QStringLiteral("The email address is already registered")));
                self->emailTipLabel->show();
            }
        } else {
            // Needs no window, so the failure is shown even if this one has been destroyed.
            AccountLook::showError(verifyNetworkText());
        }
        // Every failed request ends the countdown early, so the user can correct the address or
        // retry without waiting it out.
        if (self)
            self->endTimer();
    });
}

void PXVerifyCodeController::nextStepCommon()
{
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    if (!util->isConfigured()) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    // Copied when the request is sent. The reply stores this copy, so the saved address is the one
    // the code was checked against, even if the field has been edited since.
    const QString email = emailTextField->text();
    const QString code = verifyCodeFeild->text();
    QPointer<PXVerifyCodeController> self(this);
    const bool isRegister = m_isRegister;
    util->checkVerifyCodeWithEmail(email, code, [self, isRegister, email](const QString &state, const QString &tmpToken) {
        // A "200" without a token does not count as success; it matches none of the later states
        // and ends in the network failure text.
        if (state == QLatin1String("200") && !tmpToken.isEmpty()) {
            // Filled in before the set-password window is asked for, and also when this window no
            // longer exists.
            PXUser &user = PXUser::currentUser();
            user.setEmail(email);
            user.setTmpToken(tmpToken);
            if (self)
                self->showPwdCreateWCCommon();
            if (isRegister)
                PXAnalytics::RecordEvent(QStringLiteral("注册-成功状态"));
            return;
        }
        if (state == QLatin1String("201")) {
            if (self) {
                self->emailTipLabel->setText(emailInvalidText());
                self->emailTipLabel->show();
            }
            if (isRegister)
                PXAnalytics::RecordEvent(QStringLiteral("注册-失败状态"));
            return;
        }
        // Four different refusals share one message. It stays in the code tip until the next edit
        // calls resetCodeTip.
        if (state == QLatin1String("202") || state == QLatin1String("203") || state == QLatin1String("204")
            || state == QLatin1String("205")) {
            if (self) {
                self->m_codeTip->setText(text15(QStringLiteral("plexora.verify code not correct"), QStringLiteral("验证码错误！")));
                AccountLook::setLabelColor(self->m_codeTip, AccountLook::errorColor());
            }
            return;
        }
        AccountLook::showError(verifyNetworkText());
    });
}

// Closes this window first and opens the next one from a queued call, which checks that this
// object still exists before touching its members.
void PXVerifyCodeController::showPwdCreateWCCommon()
{
    closeAction();
    QPointer<PXVerifyCodeController> self(this);
    runOnMainAsync([self] {
        if (!self)
            return;
        // Created at the first hand-off and reused afterwards. The mode is set once because it
        // follows m_isRegister, while initData runs at every opening.
        if (!self->m_pwdCreateWC) {
            self->m_pwdCreateWC = new PXPwdCreateController();
            self->m_pwdCreateWC->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
            self->m_pwdCreateWC->setIsRegMode(self->m_isRegister);
        }
        self->m_pwdCreateWC->initData();
        self->m_pwdCreateWC->show();
    });
}

// Ends the countdown first, so the button has its normal title and can send again if the window is
// reused. The register window gets a real close; the forgot-password window is only ordered out,
// as its owner shows it again.
void PXVerifyCodeController::closeAction()
{
    if (timer)
        endTimer();
    if (m_isRegister)
        QWidget::close();
    else
        orderOut();
}

// A PXPwdButton keeps its caption in nameStr, where setGetCodeText puts it, so text() is read only
// for the plain button of the register window.
QString PXVerifyCodeController::getCodeText() const
{
    if (auto *pwd = qobject_cast<PXPwdButton *>(getCodeBtn))
        return pwd->nameStr();
    return getCodeBtn->text();
}

QColor PXVerifyCodeController::getCodeTextColor() const
{
    if (auto *pwd = qobject_cast<PXPwdButton *>(getCodeBtn))
        return pwd->textColor();
    return AccountLook::titleColor(getCodeBtn);
}

// ---- register window ----

PXRegisterController::PXRegisterController(QWidget *parent)
    : PXVerifyCodeController(true, parent)
{
    setWindowTitle(text15(QStringLiteral("plexora.register"), QStringLiteral("Register")));
    registerSignLabel = AccountLayout::titleLabel(this, QRect(0, 0, 380, 56));
    auto *getCode = new QPushButton(this);
    getCode->setFlat(true);
    // The empty rectangle is a placeholder; buildCommon sets the real geometry.
    codeTipLabel = AccountLayout::label(this, QRect());
    buildCommon(getCode, codeTipLabel);
    logBtn = new PXLogButton(this);
    logBtn->setGeometry(120, 322, 140, 34);
    AccountLook::Parts parts;
    parts.logButtons = {logBtn};
    AccountLook::apply(parts);
    logBtn->setNameStr(text15(QStringLiteral("plexora.login"), QStringLiteral("Login")));
    connect(logBtn, &QPushButton::clicked, this, [this] { logBtnAction(); });

    registerSignLabel->setText(text15(QStringLiteral("plexora.register"), QStringLiteral("Register")));
    tipLabel->setText(text15(QStringLiteral("plexora.cloud functions will be available when login"),
                             QStringLiteral("注册/登录成功后，可立即使用云服务")));
    setGetCodeText(getCodeTitle(), AccountLook::errorColor());
    // Next follows its rule from the first edit; it opens disabled.
    setNextBtnEnable(false);
    initData();
}

void PXRegisterController::initData()
{
    centerOnMainScreen();
    setMovableByWindowBackground(true);
    count = 59;
}

// The callback waits for the next turn of the event loop, so the button's click handler has
// returned before the owner's code runs. The window may be deleted in between, hence the check.
void PXRegisterController::logBtnAction()
{
    closeAction();
    QPointer<PXRegisterController> self(this);
    QTimer::singleShot(0, [self] {
        if (self && self->logBlock)
            self->logBlock();
    });
}

void PXRegisterController::setGetCodeText(const QString &text, const QColor &color)
{
    getCodeBtn->setText(text);
    AccountLook::setTitleColor(getCodeBtn, color);
}

QColor PXRegisterController::countdownColor() const
{
    return AccountLook::greyTipColor();
}

// ---- forgot-password window ----

PXPwdForgetController::PXPwdForgetController(QWidget *parent)
    : PXVerifyCodeController(false, parent)
{
    setWindowTitle(text15(QStringLiteral("plexora.verify"), QStringLiteral("Verify")));
    verifyLabel = AccountLayout::titleLabel(this, QRect(0, 0, 380, 56));
    pwdGetCodeBtn = new PXPwdButton(this);
    verifyTipLabel = AccountLayout::label(this, QRect());
    buildCommon(pwdGetCodeBtn, verifyTipLabel);
    verifyLabel->setText(text15(QStringLiteral("plexora.verify"), QStringLiteral("Verify")));
    // Has to follow both buildCommon, which makes the fields, and the creation of pwdGetCodeBtn,
    // which setGetCodeText writes to.
    initData();
}

// Brings a reused window back to its opening state. clear() does not reach controlTextDidChange,
// so the flags and buttons are reset by hand here. A running countdown is not stopped; closeAction
// does that.
void PXPwdForgetController::initData()
{
    centerOnMainScreen();
    setMovableByWindowBackground(true);
    tipLabel->setText(text15(QStringLiteral("plexora.input email you registered"), QStringLiteral("输入你注册时填写的邮箱")));
    nextBtn->setText(text15(QStringLiteral("plexora.next"), QStringLiteral("Next")));
    setGetCodeText(getCodeTitle(), AccountLook::errorColor());
    emailTextField->clear();
    verifyCodeFeild->clear();
    emailTipLabel->hide();
    isEmailEmpty = true;
    isCodeEmpty = true;
    isEmailValidate = false;
    // The get-code button follows the e-mail check from the first edit; an
    // emptied e-mail fails it.
    getCodeBtn->setEnabled(false);
    setNextBtnEnable(false);
    resetCodeTip();
}

void PXPwdForgetController::setGetCodeText(const QString &text, const QColor &color)
{
    pwdGetCodeBtn->setNameStr(text);
    pwdGetCodeBtn->setTextColor(color);
}

QColor PXPwdForgetController::countdownColor() const
{
    return Qt::black;
}
