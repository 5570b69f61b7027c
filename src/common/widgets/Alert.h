#pragma once
// An alert: message, informative text, icon, buttons in the order added and
// an optional accessory widget. layout() builds its content widget, which a
// popover or a dialog then shows.
//
// An alert never grows past its screen: a word wider than its text column
// (a long file name) shows its start and its end with an ellipsis between,
// and a text too long for the screen's height shows its start and its end.
// The texts the alert holds stay whole; only what its labels show is
// shortened.
//
// The operations of the "run as popover" family show alerts in popovers that
// close only when one of their buttons is pressed; a newer alert interrupts
// the one shown, which comes back when the newer one is dismissed.

#include "common/widgets/PXPopover.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>


class QCheckBox;
class QPushButton;
class QAbstractButton;

class Alert : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(qint64 response)>;
    // The narrowest an alert's text column is, and the widest it grows
    // before its lines wrap.
    static constexpr int kMinTextWidth = 220;
    static constexpr int kMaxTextWidth = 460;
    // Response of the button at position i.
    static constexpr qint64 kFirstButtonReturn = 1000;

    explicit Alert(QObject* parent = nullptr);
    ~Alert() override;

    QString messageText() const { return m_messageText; }
    // On an alert already shown the text changes in place.
    void setMessageText(const QString& text);
    QString informativeText() const { return m_informativeText; }
    void setInformativeText(const QString& text);
    QIcon icon() const { return m_icon; }
    // On an alert already shown the icon changes in place.
    void setIcon(const QIcon& icon);
    QWidget* accessoryView() const { return m_accessory; }
    void setAccessoryView(QWidget* view);
    // A progress sheet: a turning spinner as the accessory, the first button
    // hidden until `stopSpinner` takes the spinner away and shows it again.
    void showSpinner();
    void stopSpinner();

    // The "do not show again" box below the texts, shown when switched on;
    // callers read its state after the answer.
    bool showsSuppressionButton() const { return m_showsSuppression; }
    void setShowsSuppressionButton(bool shows) { m_showsSuppression = shows; }
    QCheckBox* suppressionButton();

    QPushButton* addButtonWithTitle(const QString& title);
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    // Position of `button` among the buttons, -1 when it is not one of them.
    qsizetype indexOfButton(const QAbstractButton* button) const;

    // Builds (or rebuilds) the content widget without showing it.
    void layout();
    // The text as a label in `font` shows it when no line may be wider than
    // `widest`: every word wider than that keeps its start and its end with
    // an ellipsis in the middle (and a text of more than kLongestShownText
    // characters keeps its start and its end).
    static QString fittedText(const QString& text, const QFont& font, int widest = kMaxTextWidth);
    static constexpr qsizetype kLongestShownText = 20000;
    // The content widget (made on first use); the alert owns it.
    QWidget* contentView();

    // ---- running as a sheet ----
    // Shows the content in a dialog modal to `window` (open(), not exec())
    // and calls `completion` with 1000 + the pressed button's position; the
    // dialog closes after the completion. Without a window the dialog is
    // application-modal. Inside an UnrequestedWindow::Scope the dialog is
    // shown as beginUnrequestedSheetForWindow shows it.
    void beginSheetModalForWindow(QWidget* window, Completion completion);
    // The same dialog for an alert the user did not ask for: beside the
    // window, not modal, not taking the keys typed for the window
    // (UnrequestedWindow).
    void beginUnrequestedSheetForWindow(QWidget* window, Completion completion);
    // The dialog of the sheet being shown, null when none.
    QDialog* sheet() const { return m_sheet; }

    enum class Style { Warning, Informational, Critical };
    Style alertStyle() const { return m_style; }
    void setAlertStyle(Style style) { m_style = style; }

    // ---- running as a popover that closes only when told ----
    void runAsPopoverForView(QWidget* view, Completion completion);
    void runAsPopoverForView(QWidget* view, PXPopover::Edge edge, Completion completion);
    void stopSynchronousPopoverAlert(QAbstractButton* button);
    static void checkForPreviouslyShownAlerts();

    Completion completionBlock() const { return m_completion; }
    void setCompletionBlock(Completion c) { m_completion = std::move(c); }
    PXPopover* parentPopover() const { return m_parentPopover; }
    void setParentPopover(PXPopover* popover);
    QWidget* targetView() const { return m_targetView; }
    void setTargetView(QWidget* view) { m_targetView = view; }

    // The alert shown by the popover family now, and the interrupted ones,
    // oldest first.
    static Alert* currentAlert();
    static PXPopover* currentPopover();
    static QList<Alert*> waitingAlerts();

private:
    void beginSheet(QWidget* window, Completion completion, bool unrequested);

    QString m_messageText;
    QString m_informativeText;
    QIcon m_icon;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_accessory;
    QPointer<QCheckBox> m_suppression;
    bool m_showsSuppression = false;
    QList<QPushButton*> m_buttons;
    QList<QMetaObject::Connection> m_runConnections;

    Completion m_completion;
    QPointer<PXPopover> m_parentPopover;
    QPointer<QWidget> m_targetView;
    QPointer<QDialog> m_sheet;
    QList<QMetaObject::Connection> m_sheetConnections;
    Style m_style = Style::Warning;
};
