#pragma once
// The feedback form shown in a popover from the project window's feedback
// button: a free text and a contact e-mail sent to the feedback server. Send
// is enabled while both fields hold text; an address that fails the check
// is left out of the upload. Success shows a toast and closes the popover;
// failure shows an error toast and keeps the form and its text.
#include "support/PXFeedbackUploader.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class PXFeedBackController : public QWidget
{
    Q_OBJECT
public:
    enum class Toast { Success, Error };
    using ToastHandler = std::function<void(Toast, const QString &)>;

    explicit PXFeedBackController(std::shared_ptr<PXFeedbackUploader> uploader = nullptr, QWidget *parent = nullptr);

    // Shows toasts (PXWarningTool by default); tests record them.
    void setToastHandler(ToastHandler handler) { m_toast = std::move(handler); }
    // The e-mail of the current cloud account, read at load (by default the
    // "email" of the record under the user default "userKey").
    static QString currentAccountEmail();

    void sendAction();
    void cancelAction();
    static bool isEmailAddressValid(const QString &text);

    bool feedEmpty() const { return m_feedEmpty; }
    bool mailEmpty() const { return m_mailEmpty; }
    QString appName() const;
    void setAppName(const QString &name) { m_appName = name; }

    QLabel *feedBackLabel = nullptr;
    QPlainTextEdit *feedbackTextView = nullptr;
    QLabel *mailLabel = nullptr;
    QLineEdit *mailTextField = nullptr;
    QLabel *feedSignLabel = nullptr;
    QLabel *mailSignLabel = nullptr;
    QPushButton *cancelBtn = nullptr;
    QPushButton *sendBtn = nullptr;

signals:
    // The form asks its popover to close (after success or on Cancel).
    void closeRequested();

private:
    void viewDidLoad();
    void controlTextDidChange();
    void textViewDidChangeSelection();
    void updateSendButton();

    std::shared_ptr<PXFeedbackUploader> m_uploader;
    ToastHandler m_toast;
    bool m_feedEmpty = true;
    bool m_mailEmpty = true;
    QString m_appName;
};
