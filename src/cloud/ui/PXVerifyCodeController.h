#pragma once
// What the register window and the forgot-password window share: the
// e-mail and verify-code fields, the get-code button with its 59-second
// countdown, the code check behind Next and the hand-off to the
// set-password window. The two windows differ in the code type they ask
// for, their texts, their get-code button and what they do at every
// opening.
#include "cloud/ui/AccountLook.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class PXPwdCreateController;

class PXVerifyCodeController : public PXAccountWindow
{
    Q_OBJECT
public:
    ~PXVerifyCodeController() override;

    void show();
    void runTimer();
    void timeCount();
    void endTimer();
    void setNextBtnEnable(bool enable);
    void closeBtnAction() { closeAction(); }
    void closeAction();
    void controlTextDidChange(QLineEdit *sender);

    // The countdown's tick (1 s; tests shorten it).
    void setTimerInterval(int milliseconds) { m_timerIntervalMs = milliseconds; }
    bool isCounting() const { return timer != nullptr; }
    // The text the get-code button shows now.
    QString getCodeText() const;
    QColor getCodeTextColor() const;
    QLabel *codeTip() const { return m_codeTip; }

    QLineEdit *emailTextField = nullptr;
    QLineEdit *verifyCodeFeild = nullptr;
    QPushButton *getCodeBtn = nullptr;
    QPushButton *nextBtn = nullptr;
    QLabel *emailTipLabel = nullptr;
    QLabel *tipLabel = nullptr;
    QWidget *topBackView = nullptr;
    QWidget *contentView = nullptr;
    QWidget *emailBackView = nullptr;
    QWidget *codeBackView = nullptr;
    QPushButton *closeBtn = nullptr;

    QTimer *timer = nullptr;
    qint64 count = 59;
    bool isEmailEmpty = true;
    bool isCodeEmpty = true;
    PXPwdCreateController *pwdCreateWC() const { return m_pwdCreateWC; }

protected:
    // `isRegister`: the register window (code type 1, set-password window
    // in register mode), else the forgot-password window (code type 2,
    // reset mode).
    PXVerifyCodeController(bool isRegister, QWidget *parent);
    // Builds the common widgets; the subclass's title label and get-code
    // button are made by it before.
    void buildCommon(QPushButton *getCode, QLabel *codeTipLabel);
    void getCodeCommon();
    void nextStepCommon();
    void showPwdCreateWCCommon();
    // Shows a text on the get-code button in a colour.
    virtual void setGetCodeText(const QString &text, const QColor &color) = 0;
    virtual QColor countdownColor() const = 0;
    void resetCodeTip();

    bool m_isRegister;
    QLabel *m_codeTip = nullptr;

private:
    int m_timerIntervalMs = 1000;
    PXPwdCreateController *m_pwdCreateWC = nullptr; // owned
};

// Creating an account: verify the e-mail, then the set-password window in
// register mode. The owner makes a new one at every opening.
class PXRegisterController : public PXVerifyCodeController
{
    Q_OBJECT
public:
    explicit PXRegisterController(QWidget *parent = nullptr);

    void initData();
    void getCode() { getCodeCommon(); }
    void nextStep() { nextStepCommon(); }
    void showPwdCreateWC() { showPwdCreateWCCommon(); }
    void logBtnAction();
    void setLogBlock(std::function<void()> block) { logBlock = std::move(block); }

    QLabel *registerSignLabel = nullptr;
    QLabel *codeTipLabel = nullptr;
    PXLogButton *logBtn = nullptr;
    std::function<void()> logBlock;

protected:
    void setGetCodeText(const QString &text, const QColor &color) override;
    QColor countdownColor() const override;
};

// Resetting a forgotten password: verify the e-mail, then the set-password
// window in reset mode. The login window makes one and reuses it; every
// opening starts empty.
class PXPwdForgetController : public PXVerifyCodeController
{
    Q_OBJECT
public:
    explicit PXPwdForgetController(QWidget *parent = nullptr);

    void initData();
    void getCodeAction() { getCodeCommon(); }
    void nextStepAction() { nextStepCommon(); }
    void showpwdCreateWC() { showPwdCreateWCCommon(); }

    QLabel *verifyLabel = nullptr;
    QLabel *verifyTipLabel = nullptr;
    PXPwdButton *pwdGetCodeBtn = nullptr;
    bool isEmailValidate = false;

protected:
    void setGetCodeText(const QString &text, const QColor &color) override;
    QColor countdownColor() const override;
};
