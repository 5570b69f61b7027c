#pragma once

// The application's windows as the desktop sees them: the front-to-back
// order of the visible top-level windows (by activation, most recent first),
// the key window (the one taking keyboard input) and the main window (the
// front-most visible document window). Document windows mark themselves.
// Tests may set the order and the key window instead of activating windows.

#include <QList>

class QWindow;

namespace WinReg {

// Starts following window activation; safe to call more than once. Needs a
// QGuiApplication.
void install();

// Visible top-level windows, front first. Windows never activated follow
// the activated ones in creation order.
QList<QWindow *> orderedWindows();
QWindow *frontWindow();
QWindow *keyWindow();
QWindow *mainWindow();

void setDocumentWindow(QWindow *window, bool isDocument);
bool isDocumentWindow(const QWindow *window);

// Moves a window to the front of the order (what activation does).
void bringToFront(QWindow *window);

// Overrides for tests; an empty list / null restores the live answers.
void setOrderForTesting(const QList<QWindow *> &order);
void setKeyWindowForTesting(QWindow *window);

} // namespace WinReg
