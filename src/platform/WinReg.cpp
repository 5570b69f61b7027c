/*
 * Keeps one process-wide record of windows and answers the order, key and main window questions
 * from it. Focus changes reach bringToFront, which maintains the activation list; orderedWindows
 * filters that list, and frontWindow and mainWindow work on its result. Windows are held through
 * QPointer, so a destroyed window reads as null until its entry is pruned. Test overrides are
 * looked at before the live state.
 */
#include "platform/WinReg.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace {

struct Registry
{
    QList<QPointer<QWindow>> activation; // most recent first
    QList<QPointer<QWindow>> documents;
    QList<QPointer<QWindow>> testOrder;
    bool testOrderSet = false;
    QPointer<QWindow> testKey;
    bool installed = false;
};

Registry &registry()
{
    static Registry r;
    return r;
}

void prune(QList<QPointer<QWindow>> &list)
{
    list.removeIf([](const QPointer<QWindow> &w) { return w.isNull(); });
}

bool isShownTopLevel(const QWindow *w)
{
    return w && w->isVisible() && w->isTopLevel() && w->type() != Qt::ToolTip && w->type() != Qt::Popup;
}

} // namespace

namespace WinReg {

void install()
{
    Registry &r = registry();
    // Without an application object the flag stays false, so a later call can still connect.
    if (r.installed || !qGuiApp)
        return;
    r.installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow *w) {
        // A null window means that no window has focus now; the order is kept as it was.
        if (w)
            bringToFront(w);
    });
    // A window focused before the connection was made sends no signal, so it is recorded here.
    if (QWindow *w = QGuiApplication::focusWindow())
        bringToFront(w);
}

void bringToFront(QWindow *window)
{
    if (!window)
        return;
    Registry &r = registry();
    prune(r.activation);
    // Removing first keeps each window in the list once: A, B, C becomes C, A, B when C is
    // activated.
    r.activation.removeAll(QPointer<QWindow>(window));
    r.activation.prepend(window);
}

QList<QWindow *> orderedWindows()
{
    Registry &r = registry();
    QList<QWindow *> out;
    if (r.testOrderSet) {
        // Test windows are returned without a visibility check.
        prune(r.testOrder);
        for (const auto &w : r.testOrder)
            out.append(w);
        return out;
    }
    prune(r.activation);
    for (const auto &w : r.activation)
        if (isShownTopLevel(w))
            out.append(w);
    if (qGuiApp) {
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (isShownTopLevel(w) && !out.contains(w))
                out.append(w);
    }
    return out;
}

QWindow *frontWindow()
{
    const QList<QWindow *> order = orderedWindows();
    return order.isEmpty() ? nullptr : order.first();
}

QWindow *keyWindow()
{
    Registry &r = registry();
    if (r.testKey)
        return r.testKey;
    // With a test order but no test key window, the front window counts as key.
    if (r.testOrderSet)
        return frontWindow();
    return qGuiApp ? QGuiApplication::focusWindow() : nullptr;
}

QWindow *mainWindow()
{
    for (QWindow *w : orderedWindows())
        if (isDocumentWindow(w))
            return w;
    return nullptr;
}

void setDocumentWindow(QWindow *window, bool isDocument)
{
    if (!window)
        return;
    Registry &r = registry();
    prune(r.documents);
    r.documents.removeAll(QPointer<QWindow>(window));
    if (isDocument)
        r.documents.append(window);
}

bool isDocumentWindow(const QWindow *window)
{
    if (!window)
        return false;
    for (const auto &w : registry().documents)
        if (w == window)
            return true;
    return false;
}

void setOrderForTesting(const QList<QWindow *> &order)
{
    Registry &r = registry();
    r.testOrder.clear();
    for (QWindow *w : order)
        r.testOrder.append(w);
    r.testOrderSet = !order.isEmpty();
}

void setKeyWindowForTesting(QWindow *window)
{
    registry().testKey = window;
}

} // namespace WinReg
