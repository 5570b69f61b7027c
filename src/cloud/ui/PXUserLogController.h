#pragma once
// The login window: e-mail and password, the login button, links to the
// register window (through the owner's callback) and to the forgot-password
// window, which this window owns. Signing in sets the current user online;
// nothing else is reported to the owner.
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/ui/AccountLook.h"

#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class PXPwdForgetController;

class PXUserLogController : public PXAccountWindow
{
    Q_OBJECT
public:
    explicit PXUserLogController(QWidget *parent = nullptr);
    ~PXUserLogController() override;

    void initData();
    void show();
    void setDoneBtnEnable(bool enable);
    void doneBtnAction();
    void doneLog();
    void close();
    void registerBtnAction();
    void pwdForgetAction();
    void showPwdForgetWC();

    // Text-field delegate.
    void controlTextDidChange(QLineEdit *sender);
    void controlTextDidEndEditing(QLineEdit *sender);

    void setRegisterBlock(std::function<void()> block) { registerBlock = std::move(block); }

    // What failed, in words, for a login reply that did not sign in and is
    // neither "201" nor "202": the connection, the time, the server's status,
    // an unreadable or redirected answer, or the state the service sent.
    static QString failureText(const PXServiceSessionUtil::ServiceReply &reply);
    // While a login request runs, no other is sent.
    bool isLoggingIn() const { return m_loggingIn; }

    bool isEmailEmpty = true;
    bool isPwdEmpty = true;
    std::function<void()> registerBlock;

    QLabel *logSignLabel = nullptr;
    QLabel *tipLabe = nullptr;
    QLineEdit *emailTextField = nullptr;
    QLineEdit *pwdTextField = nullptr;
    QWidget *emailBackView = nullptr;
    QWidget *pwdBackView = nullptr;
    QLabel *emailSignLabel = nullptr;
    QLabel *pwdSignLabel = nullptr;
    // Why the last login failed; stays until a field changes or the next
    // attempt (a toast alone is gone before it can be read).
    QLabel *loginErrorLabel = nullptr;
    QPushButton *doneBtn = nullptr;
    PXLogButton *registerBtn = nullptr;
    QPushButton *pwdForgetBtn = nullptr;
    QPushButton *closeBtn = nullptr;
    QWidget *topBackView = nullptr;
    QWidget *contentView = nullptr;

    PXPwdForgetController *pwdForgetWC() const { return m_pwdForgetWC; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowDidLoad();
    void loggingFailed();

    PXPwdForgetController *m_pwdForgetWC = nullptr; // owned
    bool m_loggingIn = false;
    // Set while a field loses the focus because the window lost its
    // activation (no end of editing then).
    bool m_fieldLeftWithWindow = false;
};
