#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

void postToMain(DispatchBlock block, bool wait)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        // Without an event loop there is no main queue: run in place.
        block();
        return;
    }
    if (wait && QThread::currentThread() == app->thread()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(app, [b = std::move(block)]() { b(); },
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

class BlockRunnable : public QRunnable
{
public:
    explicit BlockRunnable(DispatchBlock block) : m_block(std::move(block)) { setAutoDelete(true); }
    void run() override { m_block(); }

private:
    DispatchBlock m_block;
};

void startTimerOnMain(DispatchBlock block, qint64 nanoseconds)
{
    const qint64 ms = dispatchDelayMilliseconds(nanoseconds);
    const int clamped = int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
    QTimer::singleShot(clamped, Qt::PreciseTimer, QCoreApplication::instance(),
                       [b = std::move(block)]() { b(); });
}

// The one thread whose event loop runs the timers of delayed background
// blocks (instead of a sleeping thread per block). Made on first use; it runs
// until the process ends.
QObject *timerContext()
{
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("plexora.dispatch.timers"));
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

} // namespace

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app ? QThread::currentThread() == app->thread() : true;
}

qint64 dispatchDelayNanoseconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double ns = std::trunc(seconds * 1000000000.0);
    if (ns >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(ns);
}

qint64 dispatchDelayMilliseconds(qint64 nanoseconds)
{
    if (nanoseconds <= 0)
        return 0;
    return nanoseconds / 1000000 + (nanoseconds % 1000000 ? 1 : 0);
}

void runOnMainSync(DispatchBlock block)
{
    if (isMainThread())
        block();
    else
        postToMain(std::move(block), true);
}

void runOnMainAsync(DispatchBlock block)
{
    if (isMainThread())
        block();
    else
        postToMain(std::move(block), false);
}

void runInBackground(DispatchBlock block)
{
    QThreadPool::globalInstance()->start(new BlockRunnable(std::move(block)));
}

void runInBackgroundSync(DispatchBlock block)
{
    QSemaphore done;
    DispatchBlock job = [&block, &done]() {
        block();
        done.release();
    };
    auto *task = new BlockRunnable(job);
    // When every worker is busy the job runs on the caller's own thread,
    // which a synchronous background submission is allowed to do.
    if (!QThreadPool::globalInstance()->tryStart(task)) {
        delete task;
        job();
    }
    done.acquire();
}

void runInBackgroundThenOnMain(DispatchBlock work, DispatchBlock completion)
{
    runInBackground([w = std::move(work), c = std::move(completion)]() mutable {
        w();
        runOnMainAsync(std::move(c));
    });
}

void runInBackgroundSyncThenOnMainSync(DispatchBlock work, DispatchBlock completion)
{
    if (isMainThread()) {
        // A worker would wait for the blocked main thread: run the job here.
        work();
        completion();
        return;
    }
    runInBackgroundSync([&work, &completion]() {
        work();
        runOnMainSync(completion);
    });
}

void runInBackgroundAfter(DispatchBlock block, double seconds)
{
    const qint64 ns = dispatchDelayNanoseconds(seconds);
    if (ns <= 0) {
        runInBackground(std::move(block));
        return;
    }
    if (!QCoreApplication::instance()) {
        // No event loops without an application: a pool worker waits.
        const auto start = std::chrono::steady_clock::now();
        runInBackground([b = std::move(block), ns, start]() {
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(ns));
            b();
        });
        return;
    }
    // The timer runs on the shared timer thread, so a busy main thread does
    // not hold the block back; when it fires the block goes to the pool.
    QObject *timers = timerContext();
    const auto start = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(timers, [timers, b = std::move(block), ns, start]() mutable {
        const qint64 spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        const qint64 ms = dispatchDelayMilliseconds(ns - spent);
        QTimer::singleShot(int(qMin<qint64>(ms, std::numeric_limits<int>::max())), Qt::PreciseTimer, timers,
                           [b = std::move(b)]() mutable { runInBackground(std::move(b)); });
    }, Qt::QueuedConnection);
}

void runOnMainAfter(DispatchBlock block, double seconds)
{
    const qint64 ns = dispatchDelayNanoseconds(seconds);
    if (ns <= 0 || !QCoreApplication::instance()) {
        postToMain(std::move(block), false);
        return;
    }
    if (isMainThread()) {
        startTimerOnMain(std::move(block), ns);
        return;
    }
    // Timers belong to the thread that starts them: start it on the main
    // thread, keeping the time already spent on the way.
    const auto start = std::chrono::steady_clock::now();
    postToMain([b = std::move(block), ns, start]() mutable {
        const qint64 spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        startTimerOnMain(std::move(b), ns - spent);
    }, false);
}

void asyncTask(DispatchBlock block)
{
    runInBackground(std::move(block));
}

void asyncTask(DispatchBlock block, double after)
{
    runInBackgroundAfter(std::move(block), after);
}

void asyncTask(DispatchBlock work, DispatchBlock returnOnMain)
{
    runInBackground([w = std::move(work), c = std::move(returnOnMain)]() mutable {
        w();
        postToMain(std::move(c), false);
    });
}

namespace {
// Main thread only: the open batches, and the posted batch blocks may still join.
int g_batchDepth = 0;
std::shared_ptr<std::vector<DispatchBlock>> g_joinable;
} // namespace

MainQueueBatch::MainQueueBatch()
{
    if (isMainThread())
        ++g_batchDepth;
}

MainQueueBatch::~MainQueueBatch()
{
    if (!isMainThread())
        return;
    // Blocks posted from here on take events of their own, behind the batch.
    if (--g_batchDepth == 0)
        g_joinable.reset();
}

void syncTaskOnMain(DispatchBlock block)
{
    if (g_batchDepth == 0 || !QCoreApplication::instance() || !isMainThread()) {
        postToMain(std::move(block), false);
        return;
    }
    if (g_joinable) {
        g_joinable->push_back(std::move(block));
        return;
    }
    auto batch = std::make_shared<std::vector<DispatchBlock>>();
    batch->push_back(std::move(block));
    g_joinable = batch;
    postToMain(
        [batch] {
            // Closed before the first block runs: what the blocks post goes
            // behind them.
            if (g_joinable == batch)
                g_joinable.reset();
            // What the blocks post joins a batch of its own likewise.
            const MainQueueBatch followUps;
            for (const DispatchBlock &each : *batch)
                each();
        },
        false);
}

void syncTaskOnMain(DispatchBlock block, double after)
{
    runOnMainAfter(std::move(block), after);
}
