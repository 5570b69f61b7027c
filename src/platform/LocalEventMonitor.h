#pragma once
// Local event monitors: handlers that see the application's own mouse and
// key events before they are dispatched. One filter on the application sees
// each event of a window once (events re-sent to the window's widgets are
// not seen again); the handlers whose mask matches run in the order they
// were added. A handler returns false to let the event go on, true to
// swallow it. A handler added while an event is being handled sees events
// from the next one on; a removed handler is not called again, not even
// for the event being handled. Handlers may add and remove monitors, their
// own included, and may run nested event loops. A double click is seen as its second
// press only. Main thread only.
#include <QEvent>

#include <functional>

class QWindow;
class QInputEvent;

class LocalEventMonitor {
public:
    enum Mask : unsigned {
        LeftMouseDown = 1u << 0,
        LeftMouseUp = 1u << 1,
        LeftMouseDragged = 1u << 2,
        RightMouseDown = 1u << 3,
        RightMouseUp = 1u << 4,
        MouseMoved = 1u << 5,
        KeyDown = 1u << 6,
        KeyUp = 1u << 7,
        FlagsChanged = 1u << 8,
    };
    using Token = quint64;
    // The window the event is for, and the event (QMouseEvent or QKeyEvent).
    using Handler = std::function<bool(QWindow* window, QInputEvent* event)>;

    // Adds a handler for the events in `mask`; 0 when there is no application.
    static Token addLocalMonitorForEventsMatchingMask(unsigned mask, Handler handler);
    // Removes a handler; unknown or zero tokens are ignored.
    static void removeMonitor(Token token);
    // Number of installed handlers.
    static int monitorCount();
    // The mask bit of an event (0 for events no monitor sees).
    static unsigned maskForEvent(const QEvent* event);
};
