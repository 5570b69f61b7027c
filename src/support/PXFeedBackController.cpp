/*
 * Builds a small feedback form in code, follows edits to its two fields and hands the text to the
 * uploader. The constructor makes the child widgets, then viewDidLoad connects the edit signals,
 * fills in labels and prefills the mail field. Every edit refreshes one of two emptiness flags,
 * and those flags alone decide whether Send is enabled. sendAction passes the content, an optional
 * contact and the product name to the uploader, whose answer is brought back to the main thread
 * before it becomes a toast or a close request.
 */
#include "support/PXFeedBackController.h"

#include "common/widgets/PXUtil.h"
#include "common/widgets/PXWarningTool.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {
QString text(const char *key, const char *table, const char *fallback)
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), QString::fromUtf8(fallback));
}
} // namespace

PXFeedBackController::PXFeedBackController(std::shared_ptr<PXFeedbackUploader> uploader, QWidget *parent)
    : QWidget(parent), m_uploader(std::move(uploader))
{
    // A caller may pass no uploader; the default one takes its options from the service settings
    // at this moment, so later changes to those settings do not reach this form.
    if (!m_uploader)
        m_uploader = std::make_shared<PXFeedbackUploader>();
    // The default handler is installed here and can be replaced later through setToastHandler.
    // sendAction calls it without a null check, so a replacement must not be empty.
    m_toast = [](Toast kind, const QString &message) {
        if (kind == Toast::Success)
            PXWarningTool::showSuccessWindowWithTitle(message);
        else
            PXWarningTool::showErrorWindowWithTitle(message);
    };
    setFixedSize(380, 300);
    feedBackLabel = new QLabel(this);
    feedBackLabel->setGeometry(20, 16, 340, 20);
    feedbackTextView = new QPlainTextEdit(this);
    feedbackTextView->setGeometry(20, 40, 340, 120);
    feedSignLabel = new QLabel(this);
    feedSignLabel->setGeometry(20, 162, 340, 16);
    mailLabel = new QLabel(this);
    mailLabel->setGeometry(20, 186, 340, 20);
    mailTextField = new QLineEdit(this);
    mailTextField->setGeometry(20, 210, 220, 26);
    mailSignLabel = new QLabel(this);
    mailSignLabel->setGeometry(248, 210, 120, 26);
    mailSignLabel->setStyleSheet(QStringLiteral("color: rgb(236, 114, 114);"));
    mailSignLabel->setWordWrap(true);
    cancelBtn = new QPushButton(this);
    cancelBtn->setGeometry(180, 254, 86, 30);
    sendBtn = new QPushButton(this);
    sendBtn->setGeometry(274, 254, 86, 30);
    sendBtn->setDefault(true);
    connect(cancelBtn, &QPushButton::clicked, this, &PXFeedBackController::cancelAction);
    connect(sendBtn, &QPushButton::clicked, this, &PXFeedBackController::sendAction);
    // Must stay last: it connects, labels and fills the widgets created above, and would
    // dereference null pointers if run earlier.
    viewDidLoad();
}

// Reads the address out of a JSON object stored as a string. A missing record, malformed JSON or
// an "email" that is not a string each end as an empty string, because Qt's JSON accessors return
// defaults instead of failing.
QString PXFeedBackController::currentAccountEmail()
{
    const QString record = UserDefaults::standard().stringForKey(QStringLiteral("userKey"));
    return QJsonDocument::fromJson(record.toUtf8()).object().value(QStringLiteral("email")).toString();
}

bool PXFeedBackController::isEmailAddressValid(const QString &text)
{
    return PXUtil::isEmailAddressValid(text);
}

// viewDidLoad sets a name, so the application name is used only after setAppName has been given an
// empty string.
QString PXFeedBackController::appName() const
{
    if (!m_appName.isEmpty())
        return m_appName;
    return QCoreApplication::applicationName();
}

void PXFeedBackController::viewDidLoad()
{
    m_feedEmpty = true;
    feedSignLabel->hide();
    // The edit signals are connected before the prefill at the end, because setText must run
    // controlTextDidChange. Otherwise m_mailEmpty would stay true with an address in the field,
    // and typing feedback would not enable Send.
    connect(feedbackTextView, &QPlainTextEdit::textChanged, this, &PXFeedBackController::textViewDidChangeSelection);
    connect(mailTextField, &QLineEdit::textChanged, this, &PXFeedBackController::controlTextDidChange);
    sendBtn->setEnabled(false);
    m_appName = QStringLiteral("Ruvidoru");

    cancelBtn->setText(text("Cancel", "Localize", ""));
    feedBackLabel->setText(QStringLiteral("%1:").arg(text("PXFeedback", "Localize", "")));
    mailLabel->setText(QStringLiteral("%1:").arg(text("plexora_email", "PXLocalize1_4_5", "E-mail")));
    mailSignLabel->setText(QStringLiteral("*%1").arg(text("Required", "PXLocalize1_4_5", "Required")));
    mailSignLabel->show();
    sendBtn->setText(text("plexora_submit", "PXLocalize1_4_5", "Submit"));

    mailTextField->setStyleSheet(QStringLiteral("background: white;"));
    const QString email = currentAccountEmail();
    if (!email.isEmpty())
        mailTextField->setText(email);
}

void PXFeedBackController::textViewDidChangeSelection()
{
    // Only a truly empty text counts as empty; a single space or line break is content.
    m_feedEmpty = feedbackTextView->toPlainText().isEmpty();
    updateSendButton();
}

// Sets the hint beside the mail field: "Required" when empty, hidden for a valid address, a
// correction request otherwise. A malformed address such as "abc" still clears m_mailEmpty, so it
// does not disable Send.
void PXFeedBackController::controlTextDidChange()
{
    const QString mail = mailTextField->text();
    m_mailEmpty = mail.isEmpty();
    if (m_mailEmpty) {
        mailSignLabel->setText(QStringLiteral("*%1").arg(text("Required", "PXLocalize1_4_5", "Required")));
        mailSignLabel->show();
    } else if (isEmailAddressValid(mail)) {
        mailSignLabel->hide();
    } else {
        mailSignLabel->setText(text("plexora_please input valid email address", "PXLocalize1_4_5",
                                    "Please fill in right mailbox"));
        mailSignLabel->show();
    }
    updateSendButton();
}

void PXFeedBackController::updateSendButton()
{
    sendBtn->setEnabled(!m_feedEmpty && !m_mailEmpty);
}

void PXFeedBackController::sendAction()
{
    // Callers can reach this public method without the button, so the flag is tested again. An
    // empty mail field does not stop the upload here.
    if (m_feedEmpty)
        return;
    // Asked before sending because the callback below ignores the error details; without this
    // check a missing setup would show the general failure text.
    if (!m_uploader->isConfigured()) {
        m_toast(Toast::Error, text("plexora.feedback not configured", "PXLocalize1_6",
                                   "Feedback is not set up on this computer."));
        return;
    }
    const QString mail = mailTextField->text();
    // The uploader refuses a non-empty malformed contact, so one is dropped here and the feedback
    // still goes out: "abc" becomes nullopt, while "" is nullopt too.
    const std::optional<QString> contact =
        !mail.isEmpty() && isEmailAddressValid(mail) ? std::optional<QString>(mail) : std::nullopt;
    // The reply can arrive after the popover has destroyed the form. The guarded pointer turns
    // null then, and it is tested on the main thread, where widgets live, immediately before use.
    QPointer<PXFeedBackController> self(this);
    m_uploader->sendFeedback2ServerWithFeedbackContent(
        feedbackTextView->toPlainText(), contact, appName(),
        [self](bool success, const std::optional<ServiceError> &) {
            runOnMainAsync([self, success] {
                if (!self)
                    return;
                if (success) {
                    // The toast comes before the signal since a receiver may dispose of the form;
                    // nothing touches self after the emit.
                    self->m_toast(Toast::Success, text("feed_back_success", "PXLocalize1_6",
                                                       "We have received your feedback, thank you very much."));
                    emit self->closeRequested();
                } else {
                    self->m_toast(Toast::Error, text("feed_back_Error", "PXLocalize1_6",
                                                     "Feedback submission failed, please try again later."));
                }
            });
        });
}

void PXFeedBackController::cancelAction()
{
    emit closeRequested();
}
