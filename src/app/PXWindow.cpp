/*
 * Turns a QMainWindow into the application's document window: it owns its content widget, marks
 * its native window through WinReg, and tells its delegate about activation and closing. The
 * constructor sets the content and creates the native window at once; the mark is set again on
 * each show and removed in the destructor. The size helpers convert between QSizeF and "{w, h}"
 * text.
 */
#include "app/PXWindow.h"

#include "app/AppGeometry.h"
#include "platform/WinReg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <QRegularExpression>

namespace AppGeometry {

QString stringFromSize(const QSizeF &size)
{
    return QString::asprintf("{%g, %g}", size.width(), size.height());
}

std::optional<QSizeF> sizeFromString(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool okW = false, okH = false;
    const double w = m.captured(1).toDouble(&okW);
    const double h = m.captured(2).toDouble(&okH);
    if (!okW || !okH)
        return std::nullopt;
    return QSizeF(w, h);
}

} // namespace AppGeometry

PXWindow::PXWindow(QWidget *contentViewController)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setContentViewController(contentViewController);
    markDocumentWindow();
}

PXWindow::~PXWindow()
{
    if (QWindow *w = windowHandle())
        WinReg::setDocumentWindow(w, false);
}

void PXWindow::setContentViewController(QWidget *controller)
{
    if (m_content == controller)
        return;
    if (m_content) {
        // Taken out first, because setCentralWidget would otherwise delete the old widget itself;
        // deleteLater lets events still running in it finish.
        takeCentralWidget();
        m_content->deleteLater();
    }
    m_content = controller;
    if (controller)
        setCentralWidget(controller);
}

void PXWindow::setContentSize(const QSizeF &size)
{
    resize(size.toSize());
}

QRectF PXWindow::frame(const QSizeF &screen) const
{
    // geometry() leaves out the window manager's frame, so this is the client area. setFrame sets
    // the same area, rounded to whole pixels.
    return AppGeometry::fromQt(QPointF(geometry().topLeft()), QSizeF(size()), screen);
}

void PXWindow::setFrame(const QRectF &frame, const QSizeF &screen)
{
    const QPointF topLeft = AppGeometry::toQtTopLeft(frame, screen);
    setGeometry(QRect(topLeft.toPoint(), frame.size().toSize()));
}

PXWindow *PXWindow::fromWidget(QWidget *widget)
{
    return widget ? qobject_cast<PXWindow *>(widget->window()) : nullptr;
}

PXWindow *PXWindow::fromWindow(QWindow *window)
{
    if (!window)
        return nullptr;
    // Compares existing handles only, so no native window is created by the search; a top-level
    // widget of another class gives null.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return qobject_cast<PXWindow *>(w);
    return nullptr;
}

void PXWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    if (QWindow *w = windowHandle())
        WinReg::bringToFront(w);
}

void PXWindow::markDocumentWindow()
{
    // The native window exists from here on; mark it for the window order.
    winId();
    WinReg::setDocumentWindow(windowHandle(), true);
}

void PXWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    markDocumentWindow();
    if (m_keepsInsideScreen) {
        fitIntoScreen();
        // The window manager tells the frame's size once the window is
        // mapped: fit again when it has.
        QPointer<PXWindow> self(this);
        QTimer::singleShot(200, this, [self]() {
            if (self)
                self->fitIntoScreen();
        });
    }
}

void PXWindow::fitIntoScreen()
{
    if (isMaximized() || isFullScreen() || isMinimized())
        return;
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // The room left for the client area once the frame is taken off: 1040 available pixels with a
    // 30 pixel title bar leave 1010. The minimum size wins over the room, so the result can still
    // be too large.
    const QSize room(avail.width() - m.left() - m.right(), avail.height() - m.top() - m.bottom());
    const QSize client = size().boundedTo(room).expandedTo(minimumSize());
    QRect frame(geometry().topLeft() - QPoint(m.left(), m.top()), client.grownBy(m));
    // QRect::right() is left + width - 1. With 1920 pixels available from 0, a frame 800 wide at
    // 1500 ends at 2299 and is moved to end at 1919, so it starts at 1120.
    if (frame.right() > avail.right())
        frame.moveRight(avail.right());
    if (frame.bottom() > avail.bottom())
        frame.moveBottom(avail.bottom());
    // Left and top come last, so a frame larger than the screen keeps its top left corner, and
    // with it the title bar, in view.
    if (frame.left() < avail.left())
        frame.moveLeft(avail.left());
    if (frame.top() < avail.top())
        frame.moveTop(avail.top());
    const QRect target(frame.topLeft() + QPoint(m.left(), m.top()), client);
    if (target != geometry())
        setGeometry(target);
}

bool PXWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_delegate)
        m_delegate->windowDidBecomeKey(this);
    else if (event->type() == QEvent::WindowDeactivate && m_delegate)
        m_delegate->windowDidResignKey(this);
    return QMainWindow::event(event);
}

void PXWindow::closeEvent(QCloseEvent *event)
{
    // A window that is already hidden does not report its closing again. The delegate is told
    // before the base class handles the event, while the window is still visible.
    if (m_delegate && isVisible())
        m_delegate->windowWillClose(this);
    QMainWindow::closeEvent(event);
}
