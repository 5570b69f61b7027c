/*
 * Keeps records by type and hands them out in pages, with failures that can be planned for one
 * page. Records and failures have to be added before the query they should affect. A query works
 * out its answer under the mutex, then posts it to the global thread pool, so the handler runs on
 * another thread with the lock already released.
 */
#include "InMemoryCloudRecordSource.h"

#include <QMutexLocker>
#include <QThreadPool>

#include <functional>

namespace {

// Callbacks come from a worker thread, as the platform's queues call them.
void onWorker(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace

void InMemoryCloudRecordSource::addRecord(const CloudRecord &record)
{
    QMutexLocker lock(&m_mutex);
    m_records[record.recordType].append(record);
}

void InMemoryCloudRecordSource::failOnPage(const QString &recordType, int page, const CloudError &error, int times)
{
    QMutexLocker lock(&m_mutex);
    // One plan is held per record type, so a second call replaces the first.
    m_failures.insert(recordType, Failure{page, error, times});
}

int InMemoryCloudRecordSource::queryCount(const QString &recordType) const
{
    QMutexLocker lock(&m_mutex);
    return m_queries.value(recordType);
}

void InMemoryCloudRecordSource::accountStatus(AccountHandler handler)
{
    const int status = m_status;
    onWorker([handler, status] {
        if (handler)
            handler(status, std::nullopt);
    });
}

void InMemoryCloudRecordSource::query(const QString &recordType, const CloudPredicate &predicate, int resultsLimit,
                                      const std::optional<QByteArray> &cursor, PageHandler handler)
{
    QList<CloudRecord> page;
    std::optional<QByteArray> next;
    std::optional<CloudError> error;
    {
        QMutexLocker lock(&m_mutex);
        // Counted before the failure check, so a failed page counts as a query too.
        ++m_queries[recordType];
        // The cursor is the position after the last record handed out.
        const qsizetype start = cursor ? cursor->toLongLong() : 0;
        // With a limit of 100, the cursor "200" gives page 2; without a limit there is just page
        // 0.
        const int pageIndex = resultsLimit > 0 ? int(start / resultsLimit) : 0;
        auto failure = m_failures.find(recordType);
        if (failure != m_failures.end() && failure->page == pageIndex && failure->times != 0) {
            error = failure->error;
            if (--failure->times == 0)
                m_failures.erase(failure);
        } else {
            const QList<CloudRecord> &all = m_records.value(recordType);
            qsizetype i = 0;
            qsizetype matched = 0;
            for (; i < all.size(); ++i) {
                if (!predicate.matches(all.at(i)))
                    continue;
                if (matched++ < start)
                    continue;
                if (resultsLimit > 0 && page.size() == resultsLimit)
                    break;
                page.append(all.at(i));
            }
            // The loop breaks only at a match beyond a full page, so a cursor means that more is
            // left: 250 matches with a limit of 100 give the cursors 100, 200 and none.
            if (i < all.size())
                next = QByteArray::number(start + page.size());
        }
    }
    onWorker([handler, page, next, error] {
        if (handler)
            handler(error ? QList<CloudRecord>() : page, next, error);
    });
}
