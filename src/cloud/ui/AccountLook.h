#pragma once
// What the five account windows (login, register, forgot password, set
// password, change password) share: their colours and look, the window
// behaviour (floating, centred on the main screen at every opening, movable
// by its background), the two label buttons, the toasts and the text
// lookup in the table "PXLocalize1_5".
#include <QColor>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace AccountLook {

inline constexpr int kWindowWidth = 380;
inline constexpr int kWindowHeight = 420;

QColor errorColor();        // RGB(254, 102, 85): tips, primary button
QColor disabledColor();     // RGB(203, 205, 213): disabled primary button
QColor bodyColor();         // RGB(240, 240, 240)
QColor fieldBorderColor();  // RGB(200, 199, 204)
QColor linkBorderColor();   // RGB(204, 204, 204)
QColor greyTipColor();      // RGB(154, 154, 154)
QColor placeholderColor();  // light grey

// A text of the table "PXLocalize1_5", or the fallback.
QString text15(const QString &key, const QString &fallback);

// The words for a request that failed without an answer: the service's
// "Internet unavailable" text, or, when the last failure was the secure
// connection itself (a refused certificate or handshake), that instead:
// the Internet was there.
QString networkFailureText();
QString tlsFailureText();

// The parts of an account window that take the shared look; any may be
// left out.
struct Parts
{
    QWidget *topBackView = nullptr;
    QWidget *contentView = nullptr;
    QList<QWidget *> fieldBackViews;
    QList<QLineEdit *> fields;
    QList<QLabel *> errorTips;
    QList<QLabel *> hintLabels; // white background
    QPushButton *primaryButton = nullptr;
    QList<QPushButton *> logButtons; // PXLogButton links
};
// The one look of every account window.
void apply(const Parts &parts);

// Enables or disables a primary button with its enabled or disabled
// colours and a white title.
void setPrimaryEnabled(QPushButton *button, bool enabled);
// Whether the button currently wears the enabled colours.
bool hasEnabledLook(const QPushButton *button);
// Sets a plain button's title colour (the register window's get-code
// button).
void setTitleColor(QPushButton *button, const QColor &color);
QColor titleColor(const QPushButton *button);
// Sets a label's text colour.
void setLabelColor(QLabel *label, const QColor &color);
QColor labelColor(const QLabel *label);

// Toasts of the account windows and the cloud panel. They go to the
// shared toast windows unless a sink is installed (tests record them).
enum class Toast { Success, Error };
using ToastSink = std::function<void(Toast, const QString &)>;
void setToastSink(ToastSink sink);
void showSuccess(const QString &text);
void showError(const QString &text);
// Shows the cloud client's own error toasts through showError().
void installClientToasts();

} // namespace AccountLook

// The base of the account windows: a floating top-level window without a
// frame of the system (the title strip and close button are its own),
// centred on the primary screen whenever it is prepared, moved by a press
// and drag on its own background.
class PXAccountWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PXAccountWindow(QWidget *parent = nullptr);

    // Origin = half the screen size minus half the window size.
    void centerOnMainScreen();
    void setMovableByWindowBackground(bool movable) { m_movable = movable; }
    bool isMovableByWindowBackground() const { return m_movable; }
    // Floating level, key, in front; not modal.
    void showFloating();
    // Closes and orders out.
    void orderOut();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_movable = false;
    bool m_dragging = false;
    QPoint m_pressOffset;
};

// A push button that shows its text with a label of its own (the links
// between the login and register windows): white face, corner radius 4,
// a 1-point border RGB(204, 204, 204), title " ", the label black in the
// 13-point system font. The label is made before the button is first drawn.
class PXLogButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PXLogButton(QWidget *parent = nullptr);
    QString nameStr() const { return m_nameStr; }
    void setNameStr(const QString &text);
    QLabel *nameTextFiled() const { return m_label; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeLabel();
    QString m_nameStr;
    QLabel *m_label = nullptr;
};

// The forgot-password window's get-code button: its text is a label of its
// own, 10 points below the top, in a colour of its own.
class PXPwdButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PXPwdButton(QWidget *parent = nullptr);
    QString nameStr() const { return m_nameStr; }
    void setNameStr(const QString &text);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QLabel *nameTextFiled() const { return m_label; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeLabel();
    QString m_nameStr;
    QColor m_textColor = Qt::black;
    QLabel *m_label = nullptr;
};
