#include "cloud/CloudRecordSource.h"

#include <QMutexLocker>
#include <QThreadPool>

std::optional<QString> CloudRecord::text(const QString &key) const
{
    const auto it = fields.constFind(key);
    if (it == fields.constEnd())
        return std::nullopt;
    if (const auto *s = std::get_if<QString>(&*it))
        return *s;
    return std::nullopt;
}

std::optional<qint64> CloudRecord::integer(const QString &key) const
{
    const auto it = fields.constFind(key);
    if (it == fields.constEnd())
        return std::nullopt;
    if (const auto *n = std::get_if<qint64>(&*it))
        return *n;
    if (const auto *b = std::get_if<bool>(&*it))
        return *b ? 1 : 0;
    return std::nullopt;
}

const CloudRecordValue *CloudRecord::value(const QString &key) const
{
    const auto it = fields.constFind(key);
    return it == fields.constEnd() ? nullptr : &*it;
}

bool CloudPredicate::matches(const CloudRecord &record) const
{
    if (kind == Kind::AlwaysTrue)
        return true;
    const auto value = record.text(field);
    return value && values.contains(*value);
}

namespace {

std::shared_ptr<CloudRecordSource> &currentSource()
{
    static std::shared_ptr<CloudRecordSource> source;
    return source;
}

QMutex &currentMutex()
{
    static QMutex mutex;
    return mutex;
}

// Callbacks come from a worker thread, as the platform's queues call them.
void onWorker(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace

std::shared_ptr<CloudRecordSource> CloudRecordSource::current()
{
    QMutexLocker lock(&currentMutex());
    if (!currentSource())
        currentSource() = std::make_shared<UnavailableCloudRecordSource>();
    return currentSource();
}

void CloudRecordSource::setCurrent(std::shared_ptr<CloudRecordSource> source)
{
    QMutexLocker lock(&currentMutex());
    currentSource() = std::move(source);
}

void UnavailableCloudRecordSource::accountStatus(AccountHandler handler)
{
    onWorker([handler] {
        if (handler)
            handler(3, std::nullopt);
    });
}

void UnavailableCloudRecordSource::query(const QString &, const CloudPredicate &, int, const std::optional<QByteArray> &,
                                         PageHandler handler)
{
    onWorker([handler] {
        if (handler)
            handler({}, std::nullopt,
                    CloudError{QStringLiteral("CloudRecordSource"), 9, QStringLiteral("No iCloud account on this system")});
    });
}

void InMemoryCloudRecordSource::addRecord(const CloudRecord &record)
{
    QMutexLocker lock(&m_mutex);
    m_records[record.recordType].append(record);
}

void InMemoryCloudRecordSource::failOnPage(const QString &recordType, int page, const CloudError &error, int times)
{
    QMutexLocker lock(&m_mutex);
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
        ++m_queries[recordType];
        // The cursor is the position after the last record handed out.
        const qsizetype start = cursor ? cursor->toLongLong() : 0;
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
            if (i < all.size())
                next = QByteArray::number(start + page.size());
        }
    }
    onWorker([handler, page, next, error] {
        if (handler)
            handler(error ? QList<CloudRecord>() : page, next, error);
    });
}
