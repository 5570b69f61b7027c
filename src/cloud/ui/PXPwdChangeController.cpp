/*
 * Lets a signed-in user replace the password: it builds a fixed-size form, watches the three
 * fields as they are typed in, and sends the change to the cloud service. Each keystroke
 * recomputes whether Done is enabled and whether the mismatch tip shows. The service's state code
 * then decides between closing the window, showing the tip under the old password, and an error
 * message. The window object is meant to be reused, so initData must run before each new showing
 * to bring it back to its opening state.
 */
#include "cloud/ui/PXPwdChangeController.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountWidgets_p.h"
#include "common/PXAnalytics.h"
#include "platform/Bundle.h"

#include <QPointer>

using AccountLook::text15;

PXPwdChangeController::PXPwdChangeController(QWidget *parent)
    : PXAccountWindow(parent)
{
    resize(AccountLook::kWindowWidth, AccountLook::kWindowHeight);
    setWindowTitle(text15(QStringLiteral("plexora.modify password"), QStringLiteral("修改密码")));
    // The two background views are created first on purpose: sibling widgets made later are
    // stacked above earlier ones, so labels, fields and buttons stay visible and clickable over
    // them.
    contentView = new QWidget(this);
    contentView->setGeometry(0, 56, 380, 364);
    topBackView = new QWidget(this);
    topBackView->setGeometry(0, 0, 380, 56);
    titleLabel = AccountLayout::titleLabel(this, QRect(0, 0, 380, 56));
    closeBtn = AccountLayout::closeButton(this);
    tipLabel = AccountLayout::label(this, QRect(30, 68, 320, 28), 11);
    // The three groups repeat every 62 pixels: fields start at 106, 168 and 230, each 40 high,
    // with an 18-pixel tip one pixel below. The first field ends at 146 and its tip runs from 147
    // to 165. Moving one group means moving those after it.
    oldPwdTextFeild = AccountLayout::field(this, QRect(40, 106, 300, 40), &oldPwdBackView, true);
    oldPwdTipLabel = AccountLayout::label(this, QRect(42, 147, 296, 18));
    neWPwdTextFeild = AccountLayout::field(this, QRect(40, 168, 300, 40), &neWPwdBackView, true);
    neWPwdTipLabel = AccountLayout::label(this, QRect(42, 209, 296, 18));
    verifyPwdTextFeild = AccountLayout::field(this, QRect(40, 230, 300, 40), &verifyPwdBackView, true);
    verifyPwdTipLabel = AccountLayout::label(this, QRect(42, 271, 296, 18));
    doneBtn = new QPushButton(this);
    doneBtn->setGeometry(40, 300, 300, 42);

    AccountLook::Parts parts;
    parts.topBackView = topBackView;
    parts.contentView = contentView;
    parts.fieldBackViews = {oldPwdBackView, neWPwdBackView, verifyPwdBackView};
    parts.fields = {oldPwdTextFeild, neWPwdTextFeild, verifyPwdTextFeild};
    parts.errorTips = {oldPwdTipLabel, verifyPwdTipLabel, neWPwdTipLabel};
    parts.hintLabels = {titleLabel};
    parts.primaryButton = doneBtn;
    AccountLook::apply(parts);
    titleLabel->setText(text15(QStringLiteral("plexora.modify password"), QStringLiteral("修改密码")));
    tipLabel->setText(text15(QStringLiteral("please keep your password"), QStringLiteral("please keep your password")));
    tipLabel->setAlignment(Qt::AlignCenter);
    oldPwdTextFeild->setPlaceholderText(text15(QStringLiteral("plexora.input old password"), QStringLiteral("Please import old password")));
    neWPwdTextFeild->setPlaceholderText(text15(QStringLiteral("plexora.input new password"), QStringLiteral("New password")));
    verifyPwdTextFeild->setPlaceholderText(text15(QStringLiteral("plexora.confirm new password"), QStringLiteral("Confirm your new password")));
    // The tip texts are set once here; afterwards only their visibility changes.
    oldPwdTipLabel->setText(text15(QStringLiteral("plexora.password not correct"), QStringLiteral("Incorrect password")));
    verifyPwdTipLabel->setText(text15(QStringLiteral("plexora.two password are different"),
                                      QStringLiteral("Twice password entries are inconsistent")));
    doneBtn->setText(Bundle::localizedString(QStringLiteral("DuveVOV"), QStringLiteral("Localize"), QString()));

    connect(closeBtn, &QPushButton::clicked, this, [this] { closeBtnAction(); });
    connect(doneBtn, &QPushButton::clicked, this, [this] { doneBtnAction(); });
    // textEdited reports the user's typing only, not changes made by clear() or setText().
    // Resetting the fields from code therefore does not pass through controlTextDidChange.
    for (QLineEdit *field : {oldPwdTextFeild, neWPwdTextFeild, verifyPwdTextFeild})
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    setDoneBtnEnable(false);
    initData();
}

// Clearing the fields sends no edit signal, so the tips, the flag and the button have to be reset
// by hand along with them. It needs the widgets to exist, which is why the constructor calls it
// last.
void PXPwdChangeController::initData()
{
    centerOnMainScreen();
    oldPwdTipLabel->hide();
    verifyPwdTipLabel->hide();
    neWPwdTipLabel->hide();
    oldPwdTextFeild->clear();
    neWPwdTextFeild->clear();
    verifyPwdTextFeild->clear();
    setMovableByWindowBackground(true);
    // The enable rule again over the emptied fields: Done opens disabled.
    isOldPwdEmpty = true;
    setDoneBtnEnable(false);
}

// Only brings the window up; it does not clear what an earlier use left in the fields.
void PXPwdChangeController::show()
{
    showFloating();
}

void PXPwdChangeController::setDoneBtnEnable(bool enable)
{
    AccountLook::setPrimaryEnabled(doneBtn, enable);
}

// The sender matters only for the old-password tip; the button and the mismatch tip are recomputed
// from all fields whichever one was edited.
void PXPwdChangeController::controlTextDidChange(QLineEdit *sender)
{
    isOldPwdEmpty = oldPwdTextFeild->text().isEmpty();
    // The tip reports the service's verdict on the text sent before, so it goes as soon as that
    // text is edited.
    if (sender == oldPwdTextFeild)
        oldPwdTipLabel->hide();
    // With an old password typed, "b12" against "b1" shows the tip and disables Done; typing the
    // final "2" hides the tip and enables it.
    const bool same = neWPwdTextFeild->text() == verifyPwdTextFeild->text();
    setDoneBtnEnable(!isOldPwdEmpty && same);
    verifyPwdTipLabel->setVisible(!same);
}

// The window stays open with its text on every failure, so the user can correct a field and press
// Done again.
void PXPwdChangeController::doneBtnAction()
{
    PXServiceSessionUtil *util = PXServiceSessionUtil::defaultUtil();
    if (!util->isConfigured()) {
        AccountLook::showError(PXServiceSessionUtil::notConfiguredText());
        return;
    }
    // The reply may arrive after the window is destroyed. Its widgets are reached through the weak
    // pointer, while the general messages need no window and are shown regardless.
    QPointer<PXPwdChangeController> self(this);
    util->changePasswordWithEmailAddress(PXUser::currentUser().email(), oldPwdTextFeild->text(), neWPwdTextFeild->text(),
                                         [self](const QString &state) {
        if (state == QLatin1String("200")) {
            if (self)
                self->closeAction();
            AccountLook::showSuccess(text15(QStringLiteral("plexora.password modify success"), QStringLiteral("Password changed successfully")));
            return;
        }
        PXAnalytics::RecordEvent(QStringLiteral("注册-失败状态"));
        if (state == QLatin1String("201")) {
            AccountLook::showError(text15(QStringLiteral("Email is invalid"), QStringLiteral("Email is invalid")));
        } else if (state == QLatin1String("202")) {
            // A wrong old password is reported in place under its field instead of in a general
            // message; the next edit of that field hides it.
            if (self)
                self->oldPwdTipLabel->show();
        } else if (state == QLatin1String("203")) {
            AccountLook::showError(text15(QStringLiteral("plexora.email is not registered"),
                                          QStringLiteral("This mailbox is unregistered, please register firstly!")));
        } else {
            AccountLook::showError(AccountLook::networkFailureText());
        }
    });
}

// Takes the window off the screen without deleting it here, since its owner keeps it for the next
// use.
void PXPwdChangeController::closeAction()
{
    orderOut();
}
