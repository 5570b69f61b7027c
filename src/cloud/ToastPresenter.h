#pragma once
// Where the cloud client's error toasts go. The client has no widgets: the
// account UI installs a presenter that shows the one-second error toast;
// without one, the text goes to the log.
#include <QString>

class ToastPresenter
{
public:
    virtual ~ToastPresenter() = default;
    virtual void showError(const QString &text) = 0;

    // The installed presenter (not owned); nullptr for none.
    static ToastPresenter *current();
    static void setCurrent(ToastPresenter *presenter);
    // Shows through the installed presenter, or logs the text.
    static void presentError(const QString &text);
};
