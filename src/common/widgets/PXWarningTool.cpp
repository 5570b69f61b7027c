/*
 * Builds toast windows, shows them and takes them down again by timer. A call to one of the show
 * functions creates a controller, gives it an icon and a title, which lays out the window, and
 * starts the timer. When it fires, the window closes, stopped() is emitted and the controller
 * deletes itself and its window. This needs a running event loop, both for the timer and for the
 * deletion.
 */
#include "common/widgets/PXWarningTool.h"

#include "common/widgets/PXKeyWindow.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

using PXWidgetResources::cut;

PXWarningController::PXWarningController() {
    m_window = new PXKeyWindow(nullptr, Qt::WindowStaysOnTopHint);
    // Closing just hides the window, which stays in place for handlers of stopped() until the
    // destructor deletes it, and both labels with it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    NSView::setBackgroundColor(m_window, QColor::fromRgbF(1, 1, 1, 1));
}

PXWarningController::~PXWarningController() { delete m_window; }

QSize PXWarningController::getSizeForTextField(QLabel* field, const QString& text, const QFont* font) {
    const QFont f = font ? *font : PXWidgetResources::systemFont(14);
    field->setFont(f);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setText(text);
    const QSizeF s = PXWidgetResources::measureSingleLine(text, f, QSizeF(9999999, 30), Qt::AlignLeft);
    return QSize(int(cut(s.width())), int(cut(s.height())));
}

void PXWarningController::setTitle(const QString& title) {
    if (!m_messageLabel) {
        m_messageLabel = new QLabel(m_window);
        m_messageLabel->setTextFormat(Qt::PlainText);
        m_messageLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        NSView::setBackgroundColor(m_messageLabel, QColor::fromRgbF(1, 1, 1, 1));
        QPalette pal = m_messageLabel->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgbF(0, 0, 0, 1));
        m_messageLabel->setPalette(pal);
    }
    m_title = title;
    m_messageLabel->setText(title);
    const QFont font = PXWidgetResources::systemFont(18);
    const QSize measured = getSizeForTextField(m_messageLabel, title, &font);
    // The measured width has lost its fraction, and 5 more covers that: a text 100.7 wide measures
    // 100 and gets a label 105 wide.
    NSView::setSize(m_messageLabel, QSizeF(measured.width() + 5, measured.height()));
    // Layout waits for the second of the two parts, so icon and title can be set in either order.
    if (m_icon) configSubViewPosition();
}

void PXWarningController::setImage(const QIcon& image) {
    if (!m_icon) {
        m_icon = new QLabel(m_window);
        NSView::setFrame(m_icon, QRectF(0, 0, kIconSide, kIconSide));
    }
    m_image = image;
    m_icon->setPixmap(image.pixmap(m_icon->size()));
    if (m_messageLabel) configSubViewPosition();
}

// Leaves 40 around the content and 10 between icon and label. With a 36 x 36 icon, a 105 x 22
// label and a 1440 x 900 screen at the origin, the window is 231 x 116 at (604.5, 392), the icon
// sits at (40, 40) and the label at (86, 47).
PXWarningController::Layout PXWarningController::layoutFor(QSizeF icon, QSizeF label, QRectF screen) {
    const double W = icon.width() + label.width() + 10 + 80;
    const double H = std::max(icon.height(), label.height()) + 80;
    Layout l;
    l.window = QRectF(screen.x() + screen.width() / 2 - W / 2, screen.y() + screen.height() / 2 - H / 2,
                      W, H);
    l.icon = QRectF(40, cut((H - icon.height()) / 2), icon.width(), icon.height());
    l.label = QRectF(l.icon.x() + l.icon.width() + 10, cut((H - label.height()) / 2), label.width(),
                     label.height());
    return l;
}

void PXWarningController::configSubViewPosition() {
    const QSizeF iconSize = m_icon ? NSView::size(m_icon) : QSizeF();
    const QSizeF labelSize = m_messageLabel ? NSView::size(m_messageLabel) : QSizeF();
    // The active window's screen, else the primary screen.
    QScreen* screen = nullptr;
    if (QWidget* active = QApplication::activeWindow(); active && active != m_window)
        screen = active->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRectF screenRect = screen ? QRectF(screen->geometry()) : QRectF();
    const Layout l = layoutFor(iconSize, labelSize, screenRect);
    // The window gets its size before its parts are placed: their frames count y from the bottom,
    // so where they land depends on its height.
    m_window->setGeometry(NSView::roundedRect(l.window));
    if (m_icon) NSView::setFrame(m_icon, l.icon);
    if (m_messageLabel) NSView::setFrame(m_messageLabel, l.label);
    m_window->repaint();
}

void PXWarningController::show() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // With the controller as its context, the call is dropped if the controller is gone before the
    // time is up.
    QTimer::singleShot(int(kDisplaySeconds * 1000), Qt::PreciseTimer, this, &PXWarningController::stop);
}

void PXWarningController::stop() {
    if (m_window) m_window->close();
    emit stopped();
    // Deferred, so the controller outlives the directly connected handlers of stopped(). A pointer
    // returned by the show functions must not be used after that.
    deleteLater();
}

PXWarningController* PXWarningTool::showWith(const QString& imageName, const QString& title) {
    auto* c = new PXWarningController();
    c->setImage(PXWidgetResources::imageNamed(imageName));
    c->setTitle(title);
    c->show();
    return c;
}

PXWarningController* PXWarningTool::showErrorWindowWithTitle(const QString& title) {
    return showWith(QStringLiteral("notice_wrong_icon"), title);
}

PXWarningController* PXWarningTool::showWarningWindowWithTitle(const QString& title) {
    return showWith(QStringLiteral("notice_warn_icon"), title);
}

PXWarningController* PXWarningTool::showSuccessWindowWithTitle(const QString& title) {
    return showWith(QStringLiteral("notice_right_icon"), title);
}
