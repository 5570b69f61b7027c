#include "common/widgets/UnrequestedWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

int g_scopeDepth = 0;

const char *const kGuardName = "plexora_unrequestedWindowGuard";

// Watches the application's events for one unrequested window.
class KeyboardGuard : public QObject
{
public:
    KeyboardGuard(QWidget *window, QWidget *work) : QObject(window), m_window(window), m_work(work)
    {
        setObjectName(QLatin1String(kGuardName));
        qApp->installEventFilter(this);
    }
    ~KeyboardGuard() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    bool waiting() const { return !m_turnedTo; }
    QWidget *work() const { return m_work; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_turnedTo || !m_window)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            // A click into the window is the user turning to it.
            if (isInside(watched))
                m_turnedTo = true;
            return false;
        case QEvent::WindowActivate:
            if (watched == m_window)
                activated();
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            if (!isInside(watched))
                return false;
            passOn(event);
            return true;
        default:
            return false;
        }
    }

private:
    bool isInside(QObject *watched) const
    {
        if (auto *widget = qobject_cast<QWidget *>(watched))
            return widget->window() == m_window;
        if (auto *window = qobject_cast<QWindow *>(watched))
            return m_window->windowHandle() == window;
        return false;
    }

    // The platform gave the window the keyboard (as it opened, or later
    // without the user clicking into it): it goes back to the work.
    void activated()
    {
        if (!m_work || !m_work->isVisible()) {
            m_turnedTo = true;
            return;
        }
        QPointer<QWidget> work = m_work;
        QTimer::singleShot(0, this, [work]() {
            if (work)
                work->activateWindow();
        });
    }

    // A key typed for the window below goes there, with the keyboard.
    void passOn(QEvent *event)
    {
        // Taken here, so that no shortcut of the new window acts on it.
        event->accept();
        if (event->type() == QEvent::ShortcutOverride || !m_work || !m_work->isVisible())
            return;
        if (QApplication::activeWindow() != m_work) {
            m_work->activateWindow();
            QApplication::setActiveWindow(m_work);
        }
        QWindow *target = m_work->windowHandle();
        if (!target)
            return;
        std::unique_ptr<QEvent> copy(event->clone());
        QCoreApplication::sendEvent(event->type() == QEvent::InputMethod && QGuiApplication::focusObject()
                                        ? QGuiApplication::focusObject()
                                        : static_cast<QObject *>(target),
                                    copy.get());
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_work;
    bool m_turnedTo = false;
};

KeyboardGuard *guardOf(const QWidget *window)
{
    return window ? window->findChild<KeyboardGuard *>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void takeNoDefaultButton(QWidget *window)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

} // namespace

namespace UnrequestedWindow {

void show(QWidget *window, QWidget *work)
{
    if (!window)
        return;
    // The window the user works in; not another unrequested window that
    // the platform made active meanwhile.
    if (!work)
        work = QApplication::activeWindow();
    if (const KeyboardGuard *other = guardOf(work); other && other->waiting())
        work = other->work();
    if (work == window)
        work = nullptr;
    window->setWindowModality(Qt::NonModal);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (!guardOf(window))
        new KeyboardGuard(window, work);
    takeNoDefaultButton(window);
    window->show();
    // Buttons a dialog makes default as it shows.
    QPointer<QWidget> shown(window);
    QTimer::singleShot(0, window, [shown]() {
        if (shown)
            takeNoDefaultButton(shown);
    });
}

bool isWaitingForUser(const QWidget *window)
{
    const KeyboardGuard *guard = guardOf(window);
    return guard && guard->waiting();
}

Scope::Scope()
{
    ++g_scopeDepth;
}

Scope::~Scope()
{
    --g_scopeDepth;
}

bool inScope()
{
    return g_scopeDepth > 0;
}

} // namespace UnrequestedWindow
