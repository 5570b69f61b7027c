#pragma once
// The set-password window, the last step of creating an account (register
// mode) and of resetting a forgotten password (reset mode). The e-mail and
// the temporary token come from the current user; the new password is typed
// twice.
#include "cloud/ui/AccountLook.h"

class QLabel;
class QLineEdit;
class QPushButton;

class PXPwdCreateController : public PXAccountWindow
{
    Q_OBJECT
public:
    explicit PXPwdCreateController(QWidget *parent = nullptr);

    void setIsRegMode(bool regMode) { isRegMode = regMode; }
    void initData();
    void show();
    void setDoneBtnEnable(bool enable);
    void controlTextDidChange(QLineEdit *sender);
    void doneBtnAction();
    void closeBtnAction() { closeAction(); }
    void closeAction();

    bool isRegMode = true;
    bool isEmailEmpty = true; // follows the first password field

    QLabel *setSignLabel = nullptr;
    QLabel *tipLabe = nullptr;
    QLineEdit *pwdTextField = nullptr;
    QLineEdit *pwd2TextField = nullptr;
    QWidget *emailBackView = nullptr;
    QWidget *pwdBackView = nullptr;
    QLabel *pwd2SignLabel = nullptr;
    QLabel *pwdSignLabel = nullptr;
    QPushButton *doneBtn = nullptr;
    QPushButton *closeBtn = nullptr;
    QWidget *topBackView = nullptr;
    QWidget *contentView = nullptr;
};
