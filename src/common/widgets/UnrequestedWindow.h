#pragma once
// Windows the user did not ask for: a write that failed, the result of a
// document another launch handed over, a prompt after a pause. They open
// while the user may be typing, so they must not take the keys typed for
// the window below: such a window opens beside the work, not modal and
// without taking the keyboard. Where the platform gives it the keyboard
// anyway, the keyboard goes back to the window that had it, and every key
// that reaches the new window before the user clicks into it goes on to
// that window, as if the new window had not opened. Once clicked (or
// chosen later by the user), it takes keys like any window.

class QWidget;

namespace UnrequestedWindow {

// Shows the window (a dialog or message box) as described above; the
// window the user works in (`work`, else the one that has the keyboard now)
// keeps the keyboard. No button of the window is a default button, so that
// Return cannot answer it either.
void show(QWidget *window, QWidget *work = nullptr);

// Whether the window was shown by show() and the user has not yet turned
// to it: keys typed now go to the window below.
bool isWaitingForUser(const QWidget *window);

// While a scope lives on the main thread, the work in it answers something
// other than the user's last action (documents another launch handed
// over): the alert sheets it opens are shown as unrequested windows.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};
bool inScope();

} // namespace UnrequestedWindow
