#include "platform/LocalEventMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace {

struct Entry {
    LocalEventMonitor::Token token;
    unsigned mask;
    LocalEventMonitor::Handler handler;
};

class MonitorFilter : public QObject {
public:
    std::vector<Entry> entries;
    LocalEventMonitor::Token nextToken = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (entries.empty() || !watched->isWindowType())
            return false;
        const unsigned bit = LocalEventMonitor::maskForEvent(event);
        if (!bit)
            return false;
        auto* window = static_cast<QWindow*>(watched);
        // A copy, so that handlers may add or remove monitors.
        const std::vector<Entry> current = entries;
        for (const Entry& entry : current) {
            if (!(entry.mask & bit))
                continue;
            if (!isInstalled(entry.token))
                continue;
            if (entry.handler(window, static_cast<QInputEvent*>(event)))
                return true;
        }
        return false;
    }

private:
    bool isInstalled(LocalEventMonitor::Token token) const
    {
        for (const Entry& e : entries)
            if (e.token == token)
                return true;
        return false;
    }
};

QPointer<MonitorFilter>& filterRef()
{
    static QPointer<MonitorFilter> filter;
    return filter;
}

MonitorFilter* filter(bool create)
{
    QPointer<MonitorFilter>& ref = filterRef();
    if (!ref && create && QCoreApplication::instance()) {
        ref = new MonitorFilter;
        ref->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(ref);
    }
    return ref;
}

} // namespace

unsigned LocalEventMonitor::maskForEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton)
            return LeftMouseDown;
        if (m->button() == Qt::RightButton)
            return RightMouseDown;
        return 0;
    }
    case QEvent::MouseButtonRelease: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton)
            return LeftMouseUp;
        if (m->button() == Qt::RightButton)
            return RightMouseUp;
        return 0;
    }
    case QEvent::MouseMove: {
        const auto* m = static_cast<const QMouseEvent*>(event);
        return (m->buttons() & Qt::LeftButton) ? LeftMouseDragged : MouseMoved;
    }
    case QEvent::KeyPress: {
        const auto* k = static_cast<const QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_CapsLock:
            return FlagsChanged;
        default:
            return KeyDown;
        }
    }
    case QEvent::KeyRelease: {
        const auto* k = static_cast<const QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_CapsLock:
            return FlagsChanged;
        default:
            return KeyUp;
        }
    }
    default:
        return 0;
    }
}

LocalEventMonitor::Token LocalEventMonitor::addLocalMonitorForEventsMatchingMask(unsigned mask, Handler handler)
{
    MonitorFilter* f = filter(true);
    if (!f || !handler)
        return 0;
    const Token token = f->nextToken++;
    f->entries.push_back(Entry{token, mask, std::move(handler)});
    return token;
}

void LocalEventMonitor::removeMonitor(Token token)
{
    MonitorFilter* f = filter(false);
    if (!f || !token)
        return;
    for (auto it = f->entries.begin(); it != f->entries.end(); ++it) {
        if (it->token == token) {
            f->entries.erase(it);
            return;
        }
    }
}

int LocalEventMonitor::monitorCount()
{
    MonitorFilter* f = filter(false);
    return f ? int(f->entries.size()) : 0;
}
