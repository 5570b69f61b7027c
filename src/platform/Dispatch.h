#pragma once
// Main-thread and background helpers.
//
// The main queue is the main thread's event loop (FIFO); the background queue
// is the global thread pool. runOnMainSync/runOnMainAsync run their block
// inline when called on the main thread.
#include <QtGlobal>

#include <functional>

using DispatchBlock = std::function<void()>;

bool isMainThread();

void runOnMainSync(DispatchBlock block);
void runOnMainAsync(DispatchBlock block);
void runInBackground(DispatchBlock block);
void runInBackgroundSync(DispatchBlock block);
void runInBackgroundThenOnMain(DispatchBlock work, DispatchBlock completion);
void runInBackgroundSyncThenOnMainSync(DispatchBlock work, DispatchBlock completion);
void runInBackgroundAfter(DispatchBlock block, double seconds);
void runOnMainAfter(DispatchBlock block, double seconds);

// The object-level forms, as free functions.
void asyncTask(DispatchBlock block);
void asyncTask(DispatchBlock block, double after);
void asyncTask(DispatchBlock work, DispatchBlock returnOnMain);
void syncTaskOnMain(DispatchBlock block);
void syncTaskOnMain(DispatchBlock block, double after);

// While one is alive on the main thread, the blocks syncTaskOnMain posts from
// there share posted events: the first block posts one, and the next join it
// until it runs. They run on a later turn of the main queue, in the order
// posted, as without; blocks they post run after them, as without, and share
// events likewise. For a stretch of main-thread work that posts many blocks
// and nothing else, and whose blocks post nothing else that must run between
// their follow-ups (an event posted by other means joins no batch, and runs
// after the blocks of the batch open when it was posted). Each posted event
// wakes the event loop, a system call with the usual event dispatcher.
class MainQueueBatch
{
public:
    MainQueueBatch();
    ~MainQueueBatch();
    MainQueueBatch(const MainQueueBatch &) = delete;
    MainQueueBatch &operator=(const MainQueueBatch &) = delete;
};

// A delay in seconds as whole nanoseconds: seconds x 10^9 truncated toward
// zero; zero or negative means as soon as possible (returns 0).
qint64 dispatchDelayNanoseconds(double seconds);
// Whole milliseconds for a timer, rounded up so a block never fires early.
qint64 dispatchDelayMilliseconds(qint64 nanoseconds);
