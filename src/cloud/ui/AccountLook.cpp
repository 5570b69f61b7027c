/*
 * Gives the account windows their shared look and their behaviour as frameless windows, and shows
 * toasts. apply() styles the parts of a window; later changes go through setters that keep the
 * state in widget properties or the palette, where the matching getters read it back. Toasts go to
 * an installed sink or else to the warning tool, and installClientToasts() leads the cloud
 * client's errors down the same path. The two button classes show their caption in a child label
 * made at polish time.
 */
#include "cloud/ui/AccountLook.h"

#include "cloud/PXServiceSessionUtil.h"
#include "cloud/ToastPresenter.h"
#include "common/widgets/PXWarningTool.h"
#include "platform/Bundle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

const char *kEnabledLookProperty = "accountLookEnabled";
const char *kTitleColorProperty = "accountTitleColor";

QString rgb(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

QFont systemFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    return font;
}

void fillBackground(QWidget *view, const QColor &color)
{
    // Without auto-fill a plain child widget does not paint its Window colour.
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
}

// The framed white background behind a text field.
class FieldFramePainter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *view = static_cast<QWidget *>(watched);
            QPainter painter(view);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // The half-pixel inset puts the 1-wide pen on whole pixels: in a view 200 wide the
            // frame runs from 0.5 to 199.5, so no edge is cut off.
            path.addRoundedRect(QRectF(view->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            painter.fillPath(path, Qt::white);
            painter.setPen(QPen(AccountLook::fieldBorderColor(), 1));
            painter.drawPath(path);
            // Ends the paint event here, so the view's own painting cannot cover the frame; child
            // widgets still get their own paint events.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

class WidgetToastPresenter : public ToastPresenter
{
public:
    // The qualified name picks the free function, not this method.
    void showError(const QString &text) override { AccountLook::showError(text); }
};

AccountLook::ToastSink &toastSink()
{
    static AccountLook::ToastSink sink;
    return sink;
}

} // namespace

namespace AccountLook {

QColor errorColor() { return QColor(254, 102, 85); }
QColor disabledColor() { return QColor(203, 205, 213); }
QColor bodyColor() { return QColor(240, 240, 240); }
QColor fieldBorderColor() { return QColor(200, 199, 204); }
QColor linkBorderColor() { return QColor(204, 204, 204); }
QColor greyTipColor() { return QColor(154, 154, 154); }
QColor placeholderColor() { return QColor(190, 190, 190); }

QString text15(const QString &key, const QString &fallback)
{
    return Bundle::localizedString(key, QStringLiteral("PXLocalize1_5"), fallback);
}

QString tlsFailureText()
{
    return text15(QStringLiteral("plexora.secure connection failed"),
                  QStringLiteral("The secure connection to the cloud service failed: its certificate was not "
                                 "accepted. Check this computer's date and time, or try another network."));
}

QString networkFailureText()
{
    if (PXServiceSessionUtil::lastFailureWasTls())
        return tlsFailureText();
    return text15(QStringLiteral("plexora.network is disconnected"),
                  QStringLiteral("Internet unavailable, please try again later"));
}

// The single views and the primary button may be null, but entries of the lists are used unchecked
// and must not be. Each call adds another frame painter to the field backs, so call it once per
// window.
void apply(const Parts &parts)
{
    if (parts.topBackView)
        fillBackground(parts.topBackView, Qt::white);
    if (parts.contentView)
        fillBackground(parts.contentView, bodyColor());
    for (QWidget *back : parts.fieldBackViews) {
        // The view is the painter's parent and deletes it.
        auto *painter = new FieldFramePainter(back);
        back->installEventFilter(painter);
    }
    for (QLineEdit *field : parts.fields) {
        field->setFrame(false);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->setFont(systemFont(14));
        QPalette pal = field->palette();
        pal.setColor(QPalette::PlaceholderText, placeholderColor());
        pal.setColor(QPalette::Base, Qt::white);
        field->setPalette(pal);
    }
    for (QLabel *tip : parts.errorTips)
        setLabelColor(tip, errorColor());
    for (QLabel *hint : parts.hintLabels) {
        fillBackground(hint, Qt::white);
        hint->setAlignment(Qt::AlignCenter);
    }
    if (parts.primaryButton)
        setPrimaryEnabled(parts.primaryButton, parts.primaryButton->isEnabled());
    for (QPushButton *link : parts.logButtons) {
        link->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 4px; }")
                                .arg(rgb(linkBorderColor())));
        link->setText(QStringLiteral(" "));
    }
}

// The sheet has one fixed colour and no disabled state, so calling setEnabled() directly would
// leave the old colour and property behind.
void setPrimaryEnabled(QPushButton *button, bool enabled)
{
    button->setEnabled(enabled);
    button->setProperty(kEnabledLookProperty, enabled);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; font-size: 15px; }")
                              .arg(rgb(enabled ? errorColor() : disabledColor())));
}

// Also false for a button that never went through setPrimaryEnabled().
bool hasEnabledLook(const QPushButton *button)
{
    return button->property(kEnabledLookProperty).toBool();
}

void setTitleColor(QPushButton *button, const QColor &color)
{
    button->setProperty(kTitleColorProperty, color);
    // Replaces the whole sheet, so it also removes a look set by setPrimaryEnabled().
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }").arg(rgb(color)));
}

QColor titleColor(const QPushButton *button)
{
    return button->property(kTitleColorProperty).value<QColor>();
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QColor labelColor(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// An empty sink brings the warning tool back.
void setToastSink(ToastSink sink)
{
    toastSink() = std::move(sink);
}

void showSuccess(const QString &text)
{
    if (toastSink())
        toastSink()(Toast::Success, text);
    else
        PXWarningTool::showSuccessWindowWithTitle(text);
}

void showError(const QString &text)
{
    if (toastSink())
        toastSink()(Toast::Error, text);
    else
        PXWarningTool::showErrorWindowWithTitle(text);
}

void installClientToasts()
{
    // Static because ToastPresenter keeps just a pointer to it; repeated calls install the same
    // object.
    static WidgetToastPresenter presenter;
    ToastPresenter::setCurrent(&presenter);
}

} // namespace AccountLook

// ---- PXAccountWindow ----

PXAccountWindow::PXAccountWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
}

// The size is read now, so give the window its final size first. On a 1440 by 900 screen at 0, 0 a
// window of 400 by 300 goes to 520, 300.
void PXAccountWindow::centerOnMainScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QSize size = frameGeometry().size();
    move(s.x() + s.width() / 2 - size.width() / 2, s.y() + s.height() / 2 - size.height() / 2);
}

void PXAccountWindow::showFloating()
{
    // Buttons never take the focus: pressing one must not end the editing
    // of a field (which would send a second request).
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setFocusPolicy(Qt::NoFocus);
    // Changing a window flag can hide the widget, so show() has to come after it.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
    activateWindow();
}

void PXAccountWindow::orderOut()
{
    // A close event can be ignored, and hide() takes the window off the screen even then.
    close();
    hide();
}

void PXAccountWindow::mousePressEvent(QMouseEvent *event)
{
    // Only presses that no control took reach the window itself.
    if (m_movable && event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The distance from the window's corner to the pointer stays fixed during a drag: a press
        // at 500, 300 on a window at 420, 260 stores 80, 40, and moving to 510, 305 puts the
        // window at 430, 265.
        m_pressOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PXAccountWindow::mouseMoveEvent(QMouseEvent *event)
{
    // The button test keeps the window still if the release never arrived here.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_pressOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PXAccountWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of any button ends the drag, not just the left one's.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

// ---- PXLogButton ----

PXLogButton::PXLogButton(QWidget *parent)
    : QPushButton(parent)
{
    setText(QStringLiteral(" "));
}

void PXLogButton::setNameStr(const QString &text)
{
    // Kept even while there is no label yet; makeLabel() picks it up.
    m_nameStr = text;
    if (m_label)
        m_label->setText(text.isEmpty() ? QStringLiteral(" ") : text);
}

bool PXLogButton::event(QEvent *event)
{
    // Qt sends Polish before the widget is first shown, so text set until then is already in
    // place. The null test prevents a second label.
    if (event->type() == QEvent::Polish && !m_label)
        makeLabel();
    return QPushButton::event(event);
}

void PXLogButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // A resize before polishing finds no label; makeLabel() takes the current size itself.
    if (m_label)
        m_label->setGeometry(rect());
}

void PXLogButton::makeLabel()
{
    m_label = new QLabel(m_nameStr.isEmpty() ? QStringLiteral(" ") : m_nameStr, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(systemFont(13));
    // Clicks on the caption reach the button beneath.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    AccountLook::setLabelColor(m_label, Qt::black);
    m_label->setGeometry(rect());
    m_label->show();
}

// ---- PXPwdButton ----

PXPwdButton::PXPwdButton(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
}

void PXPwdButton::setNameStr(const QString &text)
{
    m_nameStr = text;
    if (m_label)
        m_label->setText(text);
}

void PXPwdButton::setTextColor(const QColor &color)
{
    m_textColor = color;
    if (m_label)
        AccountLook::setLabelColor(m_label, color);
}

bool PXPwdButton::event(QEvent *event)
{
    if (event->type() == QEvent::Polish && !m_label)
        makeLabel();
    return QPushButton::event(event);
}

void PXPwdButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The label starts 10 down and is 10 shorter, so a button 40 high gives it 30. makeLabel()
    // uses the same numbers, and they have to change together.
    if (m_label)
        m_label->setGeometry(0, 10, width(), height() - 10);
}

void PXPwdButton::makeLabel()
{
    m_label = new QLabel(m_nameStr, this);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setFont(systemFont(13));
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Applies a colour that setTextColor() stored before there was a label.
    AccountLook::setLabelColor(m_label, m_textColor);
    m_label->setGeometry(0, 10, width(), height() - 10);
    m_label->show();
}
