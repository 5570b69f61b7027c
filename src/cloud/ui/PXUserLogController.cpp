#include "cloud/ui/PXUserLogController.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountWidgets_p.h"
#include "cloud/ui/PXPwdForgetController.h"
#include "common/PXAnalytics.h"
#include "common/PXUtil.h"

#include <QTimer>

using AccountLook::text15;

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
    tipLabe = AccountLayout::label(this, QRect(40, 72, 300, 30), 12);
    emailTextField = AccountLayout::field(this, QRect(40, 118, 300, 40), &emailBackView, false);
    emailSignLabel = AccountLayout::label(this, QRect(42, 160, 296, 20));
    pwdTextField = AccountLayout::field(this, QRect(40, 186, 300, 40), &pwdBackView, true);
    pwdSignLabel = AccountLayout::label(this, QRect(42, 228, 296, 20));
    doneBtn = new QPushButton(this);
    doneBtn->setGeometry(40, 258, 300, 42);
    registerBtn = new PXLogButton(this);
    registerBtn->setGeometry(40, 322, 140, 34);
    pwdForgetBtn = new QPushButton(this);
    pwdForgetBtn->setGeometry(200, 322, 140, 34);
    pwdForgetBtn->setFlat(true);
    pwdForgetBtn->setCursor(Qt::PointingHandCursor);

    connect(closeBtn, &QPushButton::clicked, this, [this] { close(); });
    connect(doneBtn, &QPushButton::clicked, this, [this] { doneBtnAction(); });
    connect(registerBtn, &QPushButton::clicked, this, [this] { registerBtnAction(); });
    connect(pwdForgetBtn, &QPushButton::clicked, this, [this] { pwdForgetAction(); });
    for (QLineEdit *field : {emailTextField, pwdTextField}) {
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
    }
    windowDidLoad();
}

PXUserLogController::~PXUserLogController()
{
    delete m_pwdForgetWC;
}

void PXUserLogController::windowDidLoad()
{
    AccountLook::Parts parts;
    parts.topBackView = topBackView;
    parts.contentView = contentView;
    parts.fieldBackViews = {emailBackView, pwdBackView};
    parts.fields = {emailTextField, pwdTextField};
    parts.errorTips = {emailSignLabel, pwdSignLabel};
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
    isPwdEmpty = true;
    isEmailEmpty = true;

    pwdForgetBtn->setText(text15(QStringLiteral("plexora.forget pwd"), QStringLiteral("Forgot Password?")));
    pwdForgetBtn->setStyleSheet(QStringLiteral("QPushButton { color: rgb(254, 102, 85); text-decoration: underline; "
                                               "background: transparent; border: none; }"));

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

void PXUserLogController::close()
{
    pwdTextField->clear();
    isPwdEmpty = true;
    orderOut();
}

void PXUserLogController::registerBtnAction()
{
    close();
    QPointer<PXUserLogController> self(this);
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
    if (!m_pwdForgetWC) {
        m_pwdForgetWC = new PXPwdForgetController();
        m_pwdForgetWC->setFixedSize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    }
    m_pwdForgetWC->initData();
    m_pwdForgetWC->show();
}

void PXUserLogController::controlTextDidChange(QLineEdit *sender)
{
    if (sender == emailTextField) {
        emailSignLabel->hide();
        pwdSignLabel->hide();
        const QString text = emailTextField->text();
        if (!text.isEmpty() && PXUtil::isEmailAddressValid(text)) {
            isEmailEmpty = false;
        } else {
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
    // field with both filled signs in.
    if (!emailTextField->text().isEmpty() && !pwdTextField->text().isEmpty())
        doneLog();
}

void PXUserLogController::doneLog()
{
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    if (!util->isConfigured()) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    const QString email = emailTextField->text();
    const QString password = pwdTextField->text();
    doneBtn->setText(text15(QStringLiteral("plexora.is loging"), QStringLiteral("登录中...")));
    setDoneBtnEnable(false);
    PXAnalytics::RecordEvent(QStringLiteral("登录-成功状态"));

    QPointer<PXUserLogController> self(this);
    util->loginUserWithEmail(email, password, [self, email, password](const QString &state, const QString &token,
                                                                      const QString &userId) {
        if (state == QLatin1String("200")) {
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
            AccountLook::showError(text15(QStringLiteral("plexora.network is disconnected"),
                                          QStringLiteral("Internet unavailable, please try again later")));
        }
        if (self)
            self->loggingFailed();
        else
            PXAnalytics::RecordEvent(QStringLiteral("登录-失败状态"));
    });
}

void PXUserLogController::loggingFailed()
{
    doneBtn->setText(text15(QStringLiteral("plexora.login"), QStringLiteral("Login")));
    setDoneBtnEnable(true);
    PXAnalytics::RecordEvent(QStringLiteral("登录-失败状态"));
}
