/*
 * Routes error texts to the one installed presenter or else to the log; the pointer is not owned,
 * so a presenter must stay alive while installed.
 */
#include "cloud/ToastPresenter.h"

#include "cloud/Logging.h"

#include <atomic>

namespace {
std::atomic<ToastPresenter *> g_presenter{nullptr};
}

ToastPresenter *ToastPresenter::current()
{
    return g_presenter.load();
}

void ToastPresenter::setCurrent(ToastPresenter *presenter)
{
    g_presenter.store(presenter);
}

void ToastPresenter::presentError(const QString &text)
{
    if (ToastPresenter *p = current())
        p->showError(text);
    else
        qCInfo(lcCloud).noquote() << "error toast:" << text;
}
