#pragma once
// A record source held in memory for the cloud tests: it answers on a worker
// thread as a real record store does, and fails pages on request.
#include "cloud/CloudRecordSource.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

class InMemoryCloudRecordSource : public CloudRecordSource
{
public:
    void setAccountStatus(int status) { m_status = status; }
    void addRecord(const CloudRecord &record);
    // The query of that type fails on its `page`-th page (0 first), `times` times.
    void failOnPage(const QString &recordType, int page, const CloudError &error, int times = 1);
    // Queries received so far, by record type.
    int queryCount(const QString &recordType) const;

    void accountStatus(AccountHandler handler) override;
    void query(const QString &recordType, const CloudPredicate &predicate, int resultsLimit,
               const std::optional<QByteArray> &cursor, PageHandler handler) override;

private:
    struct Failure
    {
        int page;
        CloudError error;
        int times;
    };
    mutable QMutex m_mutex;
    int m_status = 1;
    QHash<QString, QList<CloudRecord>> m_records;
    QHash<QString, Failure> m_failures;
    QHash<QString, int> m_queries;
};
