#pragma once
// The client of the cloud trash: moves a cloud project or map into the
// trash, restores it, deletes it for good, fetches the trash list (gzip
// reply) and downloads the nodes of a trashed map (gzip reply). What it
// fetched stays in memory as store models (source type 3, write-through
// off) linked into trees, until the next list request. One shared
// instance for the process; requests and clearing run on the main thread
// (a call from another thread is posted there first).
#include "model/PXDeleteItemModel.h"
#include "model/PXNodeBaseModel.h"
#include "store/PXSqliteModelManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PXServiceSessionUtil;
class PXWorkSpaceModel;

class PXRecycleManager
{
public:
    using StateCompletion = std::function<void(const QString &state)>;
    // The lists of a reply ("tworkspaces", "tfiles", and for the trash list
    // "deleteItems" as {"identifier", "name", "type"} objects), or none.
    using ListCompletion = std::function<void(const std::optional<QJsonObject> &lists, const QString &state)>;
    using MapCompletion = std::function<void(const PXMapModelPtr &map, const QString &state)>;

    static PXRecycleManager *sharedPXRecycleManager();
    PXRecycleManager();

    void setUtil(PXServiceSessionUtil *util) { m_util = util; }
    PXServiceSessionUtil *util() const;
    // The cloud service's base URL, as the client has it.
    QString baseUrl() const;
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }

    // ---- commands on one item (an empty identifier does nothing) ----------
    void moveDataToRecycle(const QString &identifier, bool isProject, StateCompletion completion);
    void restoreDataFromRecycle(const QString &identifier, bool isProject, StateCompletion completion);
    void deleteDataFromRecycle(const QString &identifier, bool isProject, StateCompletion completion);

    // ---- lists ----------------------------------------------------------------
    // Empties the trash cache, fetches the trash list and rebuilds it.
    void dataFileRecycleGzipListWithCompletion(ListCompletion completion);
    // Makes sure a trashed map's nodes are downloaded: (the cached map,
    // "200"), or (the map passed in, "500").
    void getCacheMap(const PXMapModelPtr &map, MapCompletion completion);
    void dataFileRecycleGzipDownload(const PXMapModelList &maps, ListCompletion completion);

    const PXWasteList &cloudWasteList() const { return m_cloudWasteList; }
    const QList<PXDeleteItemModel> &deleteItems() const { return m_deleteItems; }
    const QList<std::shared_ptr<PXWorkSpaceModel>> &cacheSpaceModels() const { return m_spaces; }
    const PXMapModelList &cloudFiles() const { return m_cloudFiles; }
    const PXMapModelList &cacheFiles() const { return m_cacheFiles; }
    const PXNodeModelList &cacheNodes() const { return m_cacheNodes; }

    PXMapModelPtr getCloudMap(const QString &identifier) const;
    PXMapModelPtr getCacheMap(const QString &identifier) const;
    PXMapModelList mapModeFileModels(const PXMapModelPtr &map) const;

    void clearAllCloudWaste();
    // One server trash entry: its identifier, its name, kind 0 for "type"
    // 1 and 2 for any other.
    static PXDeleteItemModel readDeleteItemModel(const QJsonObject &entry);
    void loadCloudWasteSpaceAndFile(const QJsonArray &spaces, const QJsonArray &files,
                                    const QList<PXDeleteItemModel> &items);
    void loadCloudWasteNodes(const QJsonObject &data);
    void buildRelationship();

private:
    void command(const QString &operation, const QString &path, const QString &tag, const QString &identifier,
                 bool isProject, StateCompletion completion);
    std::shared_ptr<PXWorkSpaceModel> getCloudPro(const QString &identifier) const;

    PXServiceSessionUtil *m_util = nullptr;
    bool m_logDebug = false;
    PXWasteList m_cloudWasteList;
    QList<PXDeleteItemModel> m_deleteItems;
    QList<std::shared_ptr<PXWorkSpaceModel>> m_spaces;
    PXMapModelList m_cloudFiles;
    PXMapModelList m_cacheFiles;
    PXNodeModelList m_cacheNodes;
};
