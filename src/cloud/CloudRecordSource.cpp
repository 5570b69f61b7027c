/*
 * Reads typed values from cloud records, tests records against predicates and keeps the
 * process-wide record source. Callers take the source through a mutex-guarded accessor, which
 * falls back to one that reports no account and fails each query. That fallback answers on a
 * thread pool thread, so handlers must not assume the caller's thread.
 */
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
    // Booleans count as numbers: true gives 1, false gives 0. Text such as "1" is not converted.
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
    // Equals and In share this test, as Equals carries a one-entry list. A missing or non-text
    // field matches nothing, nor does an empty list.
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
    // Also recreates the fallback after a null source was set. The returned shared pointer keeps
    // its source alive if another replaces it.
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
