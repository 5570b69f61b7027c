#pragma once
// The in-memory cache of what the signed-in user has in the cloud: the
// cloud projects with their folder and map trees (from the gzip project
// list) and, map by map as they are opened, the nodes of those maps (from
// the gzip map download). Its models are store models with source type 1
// and write-through off; the node loading takes the nodes of a cached map
// from here. One shared cache for the process, registered with the model
// library on first use. Requests and clearing run on the main thread: a
// call from another thread is posted there first.
#include "model/PXCloudCache.h"
#include "model/PXNodeBaseModel.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PXServiceSessionUtil;
class PXWorkSpaceModel;

class PXCloudCacheManager : public PXCacheManager
{
public:
    using ListCompletion = std::function<void(const QString &state, const std::optional<QJsonObject> &reply)>;
    using DataCompletion = std::function<void(const std::optional<QJsonObject> &data, const QString &state)>;
    using MapCompletion = std::function<void(const PXMapModelPtr &map, const QString &state)>;
    using StateCompletion = std::function<void(const QString &state)>;

    // The shared cache, made and registered on first use.
    static PXCloudCacheManager *shared();
    PXCloudCacheManager();
    ~PXCloudCacheManager() override;

    // The client its requests go through (the default one unless set).
    void setUtil(PXServiceSessionUtil *util) { m_util = util; }
    PXServiceSessionUtil *util() const;
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }

    // ---- requests ---------------------------------------------------------
    // Empties the cache and refills it from the gzip project list (the
    // given projects, or the whole account without any).
    void requestProjectGzipInfo(const QStringList &identifiers, ListCompletion completion);
    // Ends the running list request: its completion never runs.
    void cancelProjectGzipInfo();
    bool isListRequestRunning() const { return m_listRequest != 0; }

    // Why the last list request failed, for the cloud panel's message.
    enum class ListFailure {
        None,
        NotConfigured, // no service address set
        Connection,    // no connection, connection cut, address refused
        Timeout,       // no data moved for the transfer time-out
        HttpStatus,    // an answer with a status outside 2xx (httpStatus)
        Redirected,    // a 3xx answer (httpStatus); never followed
        TooLarge,      // the reply passed the client's reply cap
        NotGzip,       // the reply was not gzip data, or did not inflate
        NotJson,       // the inflated reply was not a JSON object
        State,         // the service answered a state other than "200" (state)
    };
    struct ListOutcome
    {
        ListFailure failure = ListFailure::None;
        int httpStatus = 0;
        QString state;
    };
    const ListOutcome &lastListOutcome() const { return m_lastList; }
    // Makes sure the map's nodes are cached: (the cached map, "200"), or
    // (the map passed in, "500").
    void getCacheMap(const PXMapModelPtr &map, MapCompletion completion);
    // Makes sure the nodes of every map of the project are cached.
    void getAllMap(const QString &projectIdentifier, StateCompletion completion);
    // Downloads the nodes of the maps and takes them in; linked sub-maps
    // still missing are asked for once each, then the completion runs
    // once with the last reply's lists and state.
    void downloadGzipFiles(const QStringList &identifiers, DataCompletion completion);
    void downloadGzipFiles(const PXMapModelList &maps, DataCompletion completion);

    // ---- what the cache holds -----------------------------------------------
    const QList<std::shared_ptr<PXWorkSpaceModel>> &cacheSpaceModels() const { return m_spaces; }
    const PXMapModelList &cloudFiles() const { return m_cloudFiles; }
    const PXMapModelList &cacheFiles() const { return m_cacheFiles; }
    const PXNodeModelList &cacheNodes() const { return m_cacheNodes; }

    // Lookups by identifier; the first match, or none.
    std::shared_ptr<PXWorkSpaceModel> getCloudPro(const QString &identifier) const;
    std::shared_ptr<PXWorkSpaceModel> getCloudProByRootFileIdentifier(const QString &identifier) const;
    PXMapModelPtr getCloudMap(const QString &identifier) const;
    PXMapModelPtr getCacheMap(const QString &identifier) const;
    PXNodeModelPtr getCacheNode(const QString &identifier) const;
    PXNodeModelPtr getCacheNodeByRootNodeIdentifier(const QString &identifier) const { return getCacheNode(identifier); }

    PXNodeModelList getCacheNodeByMap(const PXMapModelPtr &map) override;
    // The project's cloud files whose nodes are not cached, in list order.
    PXMapModelList getNoCacheMap(const QString &projectIdentifier) const;
    // The folder tree rooted at that cloud folder (the cloud file objects
    // themselves), or none.
    PXMapModelPtr loadFileModel(const QString &rootFileIdentifier);
    PXMapModelPtr loadFileModel2(const QString &identifier, const std::shared_ptr<PXWorkSpaceModel> &project);
    // Every file below the map, depth first, whose nodes are not cached.
    PXMapModelList mapModeFileModels(const PXMapModelPtr &map) const;

    void clearAllCloudMap();
    // Fills the project and file lists from a list reply.
    void loadCloudData(const QJsonObject &reply);
    // Takes in downloaded nodes and maps; returns the linked sub-maps that
    // are still not cached, once per link.
    QStringList loadCloudNodeData(const QJsonObject &data);

private:
    struct Download;
    void downloadStep(const QStringList &identifiers, const std::shared_ptr<Download> &operation);
    void appendCacheFile(const PXMapModelPtr &map);
    void appendCacheNode(const PXNodeModelPtr &node);
    void reindexSpaces();
    void reindexCloudFiles();

    PXServiceSessionUtil *m_util = nullptr;
    bool m_logDebug = false;
    quint64 m_listRequest = 0; // the HTTP id of the running list request
    ListOutcome m_lastList;
    QList<std::shared_ptr<PXWorkSpaceModel>> m_spaces;
    PXMapModelList m_cloudFiles;
    PXMapModelList m_cacheFiles;
    PXNodeModelList m_cacheNodes;
    // First positions by identifier, kept with the lists.
    QHash<QString, qsizetype> m_spaceById;
    QHash<QString, qsizetype> m_spaceByRoot;
    QHash<QString, qsizetype> m_cloudById;
    QHash<QString, qsizetype> m_cacheById;
    QHash<QString, qsizetype> m_nodeById;
    QHash<QString, PXNodeModelList> m_nodesByMap;
};
