#pragma once
// The change-password window of a signed-in user: old password, new
// password and its confirmation. The cloud panel opens it from its account
// menu and reuses it.
#include "cloud/ui/AccountLook.h"

class QLabel;
class QLineEdit;
class QPushButton;

class PXPwdChangeController : public PXAccountWindow
{
    Q_OBJECT
public:
    explicit PXPwdChangeController(QWidget *parent = nullptr);

    void initData();
    void show();
    void setDoneBtnEnable(bool enable);
    void controlTextDidChange(QLineEdit *sender);
    void doneBtnAction();
    void closeBtnAction() { closeAction(); }
    void closeAction();

    bool isOldPwdEmpty = true;

    QLabel *titleLabel = nullptr;
    QLabel *tipLabel = nullptr;
    QLineEdit *oldPwdTextFeild = nullptr;
    QLineEdit *neWPwdTextFeild = nullptr;
    QLineEdit *verifyPwdTextFeild = nullptr;
    QWidget *oldPwdBackView = nullptr;
    QWidget *neWPwdBackView = nullptr;
    QWidget *verifyPwdBackView = nullptr;
    QLabel *oldPwdTipLabel = nullptr;
    QLabel *verifyPwdTipLabel = nullptr;
    QLabel *neWPwdTipLabel = nullptr;
    QPushButton *doneBtn = nullptr;
    QPushButton *closeBtn = nullptr;
    QWidget *topBackView = nullptr;
    QWidget *contentView = nullptr;

private:
    void updateDoneAndTip();
};
