#include "platform/LocalEventMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Entry {
    LocalEventMonitor::Token token;
    unsigned mask;
    bool live; // false once removed
    // On the heap, so that a running handler stays where it is when a
    // handler adds monitors and the list grows.
    std::unique_ptr<LocalEventMonitor::Handler> handler;
};

// The handlers in the order they were added (ascending tokens). An event
// walks the list in place: monitors added meanwhile wait for the next event
// (they sit past the end the walk took at its start), removed ones are
// marked and skipped, and the marked entries are dropped only once no event
// is being handled, so indices and handlers stay valid during any walk,
// nested ones included.
class MonitorFilter : public QObject {
public:
    std::vector<Entry> entries;
    std::size_t removed = 0;
    unsigned combinedMask = 0; // every bit some live handler wants
    int depth = 0;              // events being handled (nested loops)
    bool removedDuringEvent = false;
    LocalEventMonitor::Token nextToken = 1;

    std::size_t liveCount() const { return entries.size() - removed; }

    void remove(LocalEventMonitor::Token token)
    {
        const auto it = std::lower_bound(entries.begin(), entries.end(), token,
                                         [](const Entry& e, LocalEventMonitor::Token t) { return e.token < t; });
        if (it == entries.end() || it->token != token || !it->live)
            return;
        it->live = false;
        ++removed;
        if (depth == 0) {
            it->handler.reset();
            compact(false);
        } else {
            // Its handler may be running: dropped when the event is done.
            removedDuringEvent = true;
        }
    }

    // Drops the removed entries once they are many (amortised constant
    // time per removal), or at once with `force`; never while an event is
    // being handled.
    void compact(bool force)
    {
        if (depth != 0 || removed == 0)
            return;
        if (!force && removed * 2 < entries.size() && removed < 64)
            return;
        std::erase_if(entries, [](const Entry& e) { return !e.live; });
        removed = 0;
        removedDuringEvent = false;
        combinedMask = 0;
        for (const Entry& e : entries)
            combinedMask |= e.mask;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (liveCount() == 0 || !watched->isWindowType())
            return false;
        const unsigned bit = LocalEventMonitor::maskForEvent(event);
        if (!(bit & combinedMask))
            return false;
        auto* window = static_cast<QWindow*>(watched);
        auto* input = static_cast<QInputEvent*>(event);
        struct Depth {
            MonitorFilter* f;
            explicit Depth(MonitorFilter* filter) : f(filter) { ++f->depth; }
            ~Depth()
            {
                if (--f->depth == 0)
                    f->compact(f->removedDuringEvent);
            }
        } guard(this);
        const std::size_t end = entries.size();
        for (std::size_t i = 0; i < end; ++i) {
            const Entry& entry = entries[i];
            if (!entry.live || !(entry.mask & bit))
                continue;
            // The entry may move while the handler runs: call through the
            // handler's own address.
            LocalEventMonitor::Handler* handler = entry.handler.get();
            if ((*handler)(window, input))
                return true;
        }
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
    f->entries.push_back(Entry{token, mask, true, std::make_unique<Handler>(std::move(handler))});
    f->combinedMask |= mask;
    return token;
}

void LocalEventMonitor::removeMonitor(Token token)
{
    MonitorFilter* f = filter(false);
    if (!f || !token)
        return;
    f->remove(token);
}

int LocalEventMonitor::monitorCount()
{
    MonitorFilter* f = filter(false);
    return f ? int(f->liveCount()) : 0;
}
