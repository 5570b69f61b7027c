#pragma once
// The reader of the application's old iCloud records ("t1_workspace",
// "t1_file", "t1_node") through the record source, and the writers that
// put one fetched record into the project database as a row. Fetches
// collect every page of a query under a task identifier before their
// handler runs; handlers are called on the source's worker threads.
#include "cloud/CloudRecordSource.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class PXCloudKitManager
{
public:
    static inline const QString kProjectType = QStringLiteral("t1_workspace");
    static inline const QString kFileType = QStringLiteral("t1_file");
    static inline const QString kNodeType = QStringLiteral("t1_node");
    static constexpr int kPageSize = 100;

    // (records, error): every record of the query, or none and the error.
    using RecordsHandler = std::function<void(const std::optional<QList<CloudRecord>> &records,
                                              const std::optional<CloudError> &error)>;
    using RecordHandler = std::function<void(const std::optional<CloudRecord> &record,
                                             const std::optional<CloudError> &error)>;

    static PXCloudKitManager *shareInstance();
    static std::shared_ptr<CloudRecordSource> privateCloudDatabase();
    // The account status as the source answers it (3: no account).
    static void connectiCloudWithComplitionHandler(CloudRecordSource::AccountHandler handler);
    static void fetchAllProjectWithCompletionHandler(RecordsHandler handler);
    static void fetchAllFileWithProjectID(const QString &projectIdentifier, RecordsHandler handler);
    static void fetchAllNodeWithFileID(const QString &mapIdentifier, RecordsHandler handler);

    void fetchProjectsWithProjectIdentifiers(const std::optional<QStringList> &identifiers, const QString &taskId,
                                             RecordsHandler handler);
    void fetchMapsWithProjectIdentifier(const QString &projectIdentifier, RecordsHandler handler);
    // Without a predicate: at once no records and the error "No Predicate
    // Seted !!!" (code 3001).
    void fetchFileWithPredicate(const std::optional<CloudPredicate> &predicate, const QString &taskId,
                                RecordsHandler handler);
    void fetchNodesWithPredicate(const std::optional<CloudPredicate> &predicate, const QString &taskId,
                                 RecordsHandler handler);
    void fetchProjectWithIdentifier(const QString &identifier, RecordHandler handler);
    void fetchFileWithIdentifier(const QString &identifier, RecordHandler handler);
    void fetchNodeWithIdentifier(const QString &identifier, RecordHandler handler);
    void fetchAllMaps(RecordsHandler handler);
    void fetchAllNodes(RecordsHandler handler);
    // Nothing is written to iCloud: the records are only read.
    void updateFromiCloud() {}

    // What a task holds now (tests).
    bool hasTaskEntries(const QString &taskId) const;

    // Writers: one record as a row of t1_workspace, t1_file or t1_node,
    // through the project database's queue (any thread; waits). True when
    // the row was written.
    static bool updateWorkSpaceModelWithCloudRecord(const CloudRecord &record);
    static bool updateMapModelWithCloudRecord(const CloudRecord &record);
    static bool updateNodeModelWithCloudRecord(const CloudRecord &record);

private:
    struct Dictionaries
    {
        QHash<QString, QList<CloudRecord>> records;
        QHash<QString, QByteArray> cursors;
    };
    void fetchPaged(const QString &recordType, const CloudPredicate &predicate, const QString &taskId,
                    Dictionaries PXCloudKitManager::*dictionaries, RecordsHandler handler);
    void fetchOne(const QString &recordType, const QString &identifier, RecordHandler handler);

    mutable QMutex m_mutex;
    Dictionaries m_workspace; // workspaceRecordsDic, workspaceCursorDic
    Dictionaries m_map;       // mapRecordsDic, mapCursorDic
    Dictionaries m_node;      // nodeRecordsDic, nodeCursorDic
};
