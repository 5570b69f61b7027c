#pragma once
// Runs work on the main thread: at once when called there (or without an
// application object), else posted to it.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <functional>

namespace CloudMain {

inline void run(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace CloudMain
