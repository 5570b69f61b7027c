#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <optional>
#include <vector>

namespace {

// Runs the event loop until pred holds or two seconds pass.
bool spinUntil(const std::function<bool()> &pred)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

} // namespace

TEST(Dispatch, OnMainAsyncRunsInlineBeforeEarlierQueuedBlocks)
{
    std::vector<int> order;
    syncTaskOnMain([&] { order.push_back(1); });
    runOnMainAsync([&] { order.push_back(2); });
    ASSERT_EQ(order, std::vector<int>{2});
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Dispatch, OnMainSyncInlineOnMainAndWaitsFromWorker)
{
    bool ran = false;
    runOnMainSync([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> workerSawEffect{false};
    std::atomic<bool> finished{false};
    Qt::HANDLE mainThread = QThread::currentThreadId();
    std::atomic<bool> ranOnMain{false};
    runInBackground([&] {
        int value = 0;
        runOnMainSync([&] {
            ranOnMain = QThread::currentThreadId() == mainThread;
            value = 42;
        });
        workerSawEffect = value == 42;
        finished = true;
    });
    ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(workerSawEffect);
}

TEST(Dispatch, SyncTaskOnMainNeverRunsInline)
{
    bool ran = false;
    syncTaskOnMain([&] { ran = true; });
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

// Blocks posted inside a batch run on a later turn, in the order posted,
// before what they post and before blocks posted after the batch, as
// without a batch, from fewer events; what they post shares events too. A
// delivery of the posted events inside the batch runs what was posted so
// far; later blocks take a new event.
TEST(Dispatch, ABatchRunsItsBlocksLaterInOrderFromFewerEvents)
{
    struct Counter : QObject
    {
        int events = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MetaCall)
                ++events;
            return false;
        }
    };
    const auto run = [](bool batched, int &events) {
        std::vector<int> order;
        Counter counter;
        QCoreApplication::instance()->installEventFilter(&counter);
        {
            std::optional<MainQueueBatch> batch;
            if (batched)
                batch.emplace();
            for (int i = 0; i < 3; ++i)
                syncTaskOnMain([&order, i] {
                    order.push_back(i);
                    syncTaskOnMain([&order, i] { order.push_back(10 + i); });
                });
            EXPECT_TRUE(order.empty()) << "never inline";
            QCoreApplication::sendPostedEvents();
            order.push_back(-1);
            for (int i = 3; i < 5; ++i)
                syncTaskOnMain([&order, i] {
                    order.push_back(i);
                    syncTaskOnMain([&order, i] { order.push_back(20 + i); });
                });
        }
        syncTaskOnMain([&order] { order.push_back(99); });
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, -1})) << "what the blocks post waits for the next delivery";
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::instance()->removeEventFilter(&counter);
        events = counter.events;
        return order;
    };
    int plainEvents = 0;
    int batchedEvents = 0;
    const std::vector<int> plain = run(false, plainEvents);
    const std::vector<int> batched = run(true, batchedEvents);
    EXPECT_EQ(batched, plain);
    EXPECT_EQ(plain, (std::vector<int>{0, 1, 2, -1, 10, 11, 12, 3, 4, 99, 23, 24}));
    EXPECT_EQ(plainEvents, 11);
    // One event for 0-2; one for their follow-ups 10-12, which 3 and 4 join
    // while the batch is open; one for 99, after the batch; one for the
    // follow-ups of 3 and 4, posted while they run.
    EXPECT_EQ(batchedEvents, 4);
}

TEST(Dispatch, MainQueueKeepsOrderFromWorker)
{
    std::vector<int> order;
    std::atomic<bool> queued{false};
    runInBackground([&] {
        for (int i = 0; i < 20; ++i)
            runOnMainAsync([&order, i] { order.push_back(i); });
        queued = true;
    });
    ASSERT_TRUE(spinUntil([&] { return queued && order.size() == 20; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(Dispatch, DelayConversion)
{
    struct Case { double seconds; qint64 ns; qint64 ms; };
    const Case cases[] = {
        {0.5, 500000000, 500},
        {0.0000000009, 0, 0},
        {0, 0, 0},
        {-1, 0, 0},
        {0.0015, 1500000, 2},  // never early: rounded up to whole ms
        {2, 2000000000, 2000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dispatchDelayNanoseconds(c.seconds), c.ns) << c.seconds;
        EXPECT_EQ(dispatchDelayMilliseconds(c.ns), c.ms) << c.seconds;
    }
}

TEST(Dispatch, DelayedBlocksDoNotFireEarly)
{
    QElapsedTimer t;
    t.start();
    std::atomic<qint64> mainAt{-1}, backgroundAt{-1};
    runOnMainAfter([&] { mainAt = t.elapsed(); }, 0.05);
    runInBackgroundAfter([&] { backgroundAt = t.elapsed(); }, 0.05);
    ASSERT_TRUE(spinUntil([&] { return mainAt >= 0 && backgroundAt >= 0; }));
    EXPECT_GE(mainAt.load(), 50);
    EXPECT_GE(backgroundAt.load(), 50);
}

// Threads of this process (Linux).
static int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(Dispatch, DelayedBackgroundBlocksShareOneTimerThread)
{
    runInBackgroundAfter([] {}, 0.001); // the timer thread exists from here on
    const int before = threadCount();
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
        runInBackgroundAfter([&ran] { ++ran; }, 0.2);
    // Waiting blocks hold no thread of their own.
    EXPECT_LE(threadCount(), before + 1);
    ASSERT_TRUE(spinUntil([&] { return ran.load() == 100; }));
}

TEST(Dispatch, BackgroundThenMainHelpers)
{
    Qt::HANDLE mainThread = QThread::currentThreadId();
    std::atomic<bool> workOffMain{false};
    std::atomic<bool> completionOnMain{false};
    runInBackgroundThenOnMain([&] { workOffMain = QThread::currentThreadId() != mainThread; },
                              [&] { completionOnMain = QThread::currentThreadId() == mainThread; });
    ASSERT_TRUE(spinUntil([&] { return completionOnMain.load(); }));
    EXPECT_TRUE(workOffMain);

    std::atomic<bool> asyncDone{false};
    asyncTask([] {}, [&] { asyncDone = QThread::currentThreadId() == mainThread; });
    ASSERT_TRUE(spinUntil([&] { return asyncDone.load(); }));

    int sum = 0;
    runInBackgroundSync([&] { sum += 1; });
    EXPECT_EQ(sum, 1);

    // Called on the main thread it runs here instead of deadlocking.
    std::vector<int> order;
    runInBackgroundSyncThenOnMainSync([&] { order.push_back(1); }, [&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // From a worker both have run when it returns, the completion on main.
    std::atomic<bool> both{false};
    runInBackground([&] {
        bool w = false, c = false;
        runInBackgroundSyncThenOnMainSync([&] { w = true; },
                                          [&] { c = QThread::currentThreadId() == mainThread; });
        both = w && c;
    });
    ASSERT_TRUE(spinUntil([&] { return both.load(); }));
}
