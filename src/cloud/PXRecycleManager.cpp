/*
 * Each server call here posts a body with the user's token through the session util and hands the
 * outcome to a completion. A list request first empties the cached lists, then turns the unpacked
 * reply into models in m_spaces, m_cloudFiles and m_deleteItems, from which the shown list is
 * made. A later node download looks its maps up in m_cloudFiles and adds to m_cacheFiles and
 * m_cacheNodes, so the list has to be loaded before it. buildRelationship() then links the models
 * again, since the trees depend on which nodes have arrived. The lists have no lock of their own.
 */
#include "cloud/PXRecycleManager.h"

#include "cloud/CachedMapFetch_p.h"
#include "cloud/Logging.h"
#include "cloud/MainThread_p.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PXServiceSessionUtil.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QSet>

namespace {

const QString kRecycleOk = QStringLiteral("200");
// Also reported for failures found on this side, such as a reply that does not unpack, so a caller
// cannot tell these from a server state with the same text.
const QString kRecycleFailed = QStringLiteral("500");

// A missing key or a value of another type gives an empty array, so callers can loop over the
// result without a check of their own.
QJsonArray nonEmptyRecycleArray(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

// Walks the list from the front, so with duplicate identifiers the earlier entry wins. Null
// entries are skipped, and no match gives a null pointer, so the elements have to be pointers.
template <class List>
auto firstWithIdentifier(const List &list, const QString &identifier) -> typename List::value_type
{
    for (const auto &m : list)
        if (m && m->identifier() == identifier)
            return m;
    return nullptr;
}

// A gzip reply of a trash request with its JSON and state read in, or none
// when the request failed or the body does not unpack (the completion has
// then had (none, "500")).
std::optional<PXServiceSessionUtil::ServiceReply> unpackGzipReply(PXServiceSessionUtil *client,
                                                                  const PXServiceSessionUtil::ServiceReply &raw,
                                                                  const QString &decodeTag, const char *operation,
                                                                  const PXRecycleManager::ListCompletion &completion)
{
    // This has to come before the unpacking, which dereferences raw.raw without a further check.
    if (raw.failed) {
        if (completion)
            completion(std::nullopt, kRecycleFailed);
        return std::nullopt;
    }
    const auto object = client->decodeGzipData(*raw.raw, decodeTag);
    if (!object) {
        qCInfo(lcCloud).noquote()
            << QStringLiteral("PXRecycleManager.%1() jsonObject nil.").arg(QLatin1String(operation));
        if (completion)
            completion(std::nullopt, kRecycleFailed);
        return std::nullopt;
    }
    // The reply passed in is const, so a copy carries the decoded object and the state read from
    // it; the callers run their token and state steps on this copy.
    PXServiceSessionUtil::ServiceReply reply = raw;
    reply.object = *object;
    reply.state = PXServiceSessionUtil::stateText(*object);
    return reply;
}

} // namespace

PXRecycleManager *PXRecycleManager::sharedPXRecycleManager()
{
    static PXRecycleManager manager;
    return &manager;
}

PXRecycleManager::PXRecycleManager()
{
    // The reserved room only spares reallocations; neither number is a limit.
    m_cacheFiles.reserve(10);
    m_cacheNodes.reserve(100);
}

PXServiceSessionUtil *PXRecycleManager::util() const
{
    // Looked up on each call, so setUtil() takes effect with the next request and a null util
    // brings back the default client. A request already out keeps the client it captured.
    return m_util ? m_util : PXServiceSessionUtil::defaultUtil();
}

QString PXRecycleManager::baseUrl() const
{
    return util()->baseUrl();
}

// ---- commands -------------------------------------------------------------------

void PXRecycleManager::moveDataToRecycle(const QString &identifier, bool isProject, StateCompletion completion)
{
    command(QStringLiteral("moveDataToRecycle"), QStringLiteral("/recycle/dataRecycle"),
            QStringLiteral("dataFileRecycleGzipDownload"), identifier, isProject, std::move(completion));
}

void PXRecycleManager::restoreDataFromRecycle(const QString &identifier, bool isProject, StateCompletion completion)
{
    command(QStringLiteral("restoreDataFromRecycle"), QStringLiteral("/recycle/restoreDataRecycle"),
            QStringLiteral("restoreDataFromRecycle"), identifier, isProject, std::move(completion));
}

void PXRecycleManager::deleteDataFromRecycle(const QString &identifier, bool isProject, StateCompletion completion)
{
    command(QStringLiteral("deleteDataFromRecycle"), QStringLiteral("/recycle/deleteRecycle"),
            QStringLiteral("deleteDataFromRecycle"), identifier, isProject, std::move(completion));
}

// Shared body of the three commands. The identifier goes into a one-element array whose key
// depends on isProject: for a map "m1" the body is {"token": ..., "tfiles": ["m1"]}. The cached
// trash lists are not touched, so they show the former state until the next list request.
void PXRecycleManager::command(const QString &operation, const QString &path, const QString &tag,
                               const QString &identifier, bool isProject, StateCompletion completion)
{
    // The completion is not called in this case, so a caller must not wait for it.
    if (identifier.isEmpty())
        return;
    // Captured by value, because the block may run after the caller has returned. The token is
    // read inside it, on the main thread, at the time the request is made.
    CloudMain::run([this, operation, path, tag, identifier, isProject, completion] {
        PXServiceSessionUtil *client = util();
        const QJsonObject body{{QStringLiteral("token"), client->getUserToken()},
                               {isProject ? QStringLiteral("tworkspaces") : QStringLiteral("tfiles"), QJsonArray{identifier}}};
        client->postJson(operation, path, body, PXServiceSessionUtil::Reader::Json,
                         [client, tag, completion](const PXServiceSessionUtil::ServiceReply &reply) {
                             // A failed request ends here with "500"; neither the token step nor
                             // the state check is applied to it.
                             if (reply.failed) {
                                 if (completion)
                                     completion(kRecycleFailed);
                                 return;
                             }
                             // The token first, then the state check.
                             client->applyReplyConvention(reply, {false, true, tag});
                             client->checkStatusCode(reply.state);
                             if (completion)
                                 completion(reply.state);
                         });
    });
}

// ---- the trash list ------------------------------------------------------------

void PXRecycleManager::clearAllCloudWaste()
{
    // Drops this manager's references; a model that a caller still holds lives on through its
    // shared pointer. The lists are emptied together because their entries are matched to one
    // another by identifier.
    m_cloudWasteList = {};
    m_spaces = {};
    m_deleteItems = {};
    m_cloudFiles = {};
    m_cacheFiles.clear();
    m_cacheNodes.clear();
}

// Reading through QVariant accepts numbers as well as strings: an identifier 12 becomes "12", and
// a "type" of "1" counts like 1. A missing or unreadable type converts to 0 and so gives a map.
PXDeleteItemModel PXRecycleManager::readDeleteItemModel(const QJsonObject &entry)
{
    PXDeleteItemModel item;
    item.setIdentifier(entry.value(QStringLiteral("identifier")).toVariant().toString());
    item.setName(entry.value(QStringLiteral("name")).toVariant().toString());
    item.setItemType(entry.value(QStringLiteral("type")).toVariant().toLongLong() == 1 ? PXDeleteItemModel::Project
                                                                                       : PXDeleteItemModel::Map);
    return item;
}

void PXRecycleManager::dataFileRecycleGzipListWithCompletion(ListCompletion completion)
{
    CloudMain::run([this, completion] {
        // Emptied before the request goes out, so after a failure or a state other than "200" the
        // trash lists are empty and do not show old entries.
        clearAllCloudWaste();
        PXServiceSessionUtil *client = util();
        const QJsonObject body{{QStringLiteral("token"), client->getUserToken()}};
        client->postJson(
            QStringLiteral("dataFileRecycleGzipList"), QStringLiteral("/recycle/dataFileRecycleGzipList"), body,
            PXServiceSessionUtil::Reader::Raw, [this, client, completion](const PXServiceSessionUtil::ServiceReply &raw) {
                const auto unpacked = unpackGzipReply(client, raw, QStringLiteral("dataFileRecycleGzipList"),
                                                      "dataFileRecycleGzipList", completion);
                if (!unpacked)
                    return;
                const PXServiceSessionUtil::ServiceReply &reply = *unpacked;
                if (reply.state == kRecycleOk) {
                    client->applyReplyConvention(reply, {false, true, QStringLiteral("dataFileRecycleGzipListWithCompletion")});
                    QJsonArray spaces, files, items;
                    QList<PXDeleteItemModel> deleteItems;
                    for (const QJsonValue &v : nonEmptyRecycleArray(reply.object, "datas")) {
                        if (!v.isObject())
                            continue;
                        const QJsonObject entry = v.toObject();
                        const PXDeleteItemModel item = readDeleteItemModel(entry);
                        // Added even when the entry brings no model data. Such an item stays in
                        // m_deleteItems, but the lookup by identifier finds nothing for it and it
                        // is left out of the shown list.
                        deleteItems.append(item);
                        // The type passed on is the enum value and not the server's number, so a
                        // server "type" of 1 reaches the completion as 0.
                        items.append(QJsonObject{{QStringLiteral("identifier"), item.identifier()},
                                                 {QStringLiteral("name"), item.name()},
                                                 {QStringLiteral("type"), qint64(item.itemType())}});
                        if (item.itemType() == PXDeleteItemModel::Project
                            && entry.value(QStringLiteral("tworkspace")).isObject())
                            spaces.append(entry.value(QStringLiteral("tworkspace")));
                        // Read for projects and maps alike, into one flat list; the linking
                        // afterwards restores the tree.
                        for (const QJsonValue &f : nonEmptyRecycleArray(entry, "tfiles"))
                            files.append(f);
                    }
                    // This runs before the completion, so that cloudWasteList() and the lookups
                    // already answer with the new data there.
                    loadCloudWasteSpaceAndFile(spaces, files, deleteItems);
                    if (completion)
                        completion(QJsonObject{{QStringLiteral("tworkspaces"), spaces},
                                               {QStringLiteral("tfiles"), files},
                                               {QStringLiteral("deleteItems"), items}},
                                   reply.state);
                } else if (completion) {
                    // The reply unpacked but the server refused: the caller gets the server's own
                    // state here, not "500".
                    completion(std::nullopt, reply.state);
                }
                // The state check comes after the completion.
                client->checkStatusCode(reply.state);
            });
    });
}

std::shared_ptr<PXWorkSpaceModel> PXRecycleManager::getCloudPro(const QString &identifier) const
{
    return firstWithIdentifier(m_spaces, identifier);
}

PXMapModelPtr PXRecycleManager::getCloudMap(const QString &identifier) const
{
    return firstWithIdentifier(m_cloudFiles, identifier);
}

// A hit means that a node download has named this map. The pointer is the same object that
// m_cloudFiles holds, not a second model.
PXMapModelPtr PXRecycleManager::getCacheMap(const QString &identifier) const
{
    return firstWithIdentifier(m_cacheFiles, identifier);
}

// Turns the lists of a reply into the cached state. The models have to be filled first, because
// the shown list is made by looking each trash item up among them; it keeps the order of the
// items.
void PXRecycleManager::loadCloudWasteSpaceAndFile(const QJsonArray &spaces, const QJsonArray &files,
                                                  const QList<PXDeleteItemModel> &items)
{
    m_spaces = {};
    // An entry that is not an object, or for which fromJson() gives nothing, is skipped without
    // stopping the rest.
    for (const QJsonValue &v : spaces)
        if (v.isObject())
            if (const auto form = PXServiceSpaceModel::fromJson(v.toObject()))
                m_spaces.append(form->sqliteModel());
    m_cloudFiles = {};
    for (const QJsonValue &v : files)
        if (v.isObject())
            if (const auto form = PXServiceMapModel::fromJson(v.toObject()))
                m_cloudFiles.append(form->sqliteModel());
    m_deleteItems = items;

    PXWasteList shown;
    for (const PXDeleteItemModel &item : std::as_const(m_deleteItems)) {
        if (item.itemType() == PXDeleteItemModel::Project) {
            if (const auto space = getCloudPro(item.identifier()))
                shown.append(space);
        } else if (const PXMapModelPtr file = getCloudMap(item.identifier())) {
            // Linked against the flat file list and the nodes known so far. Straight after a list
            // request m_cacheNodes is empty, so nodes join the tree only with a later download.
            PXSqliteModelManager::file(file, m_cloudFiles, m_cacheNodes);
            shown.append(file);
        }
    }
    m_cloudWasteList = shown;
    buildRelationship();
}

// Derives the links from the flat lists again. It runs after a list load and after a node
// download, since nodes that arrive later are missing from links made earlier. A trashed map is
// linked here only once it is in m_cacheFiles.
void PXRecycleManager::buildRelationship()
{
    for (const PXDeleteItemModel &item : std::as_const(m_deleteItems)) {
        if (item.itemType() == PXDeleteItemModel::Project) {
            if (const auto space = getCloudPro(item.identifier()))
                PXSqliteModelManager::project(space, m_cloudFiles, m_cacheNodes);
        } else if (const PXMapModelPtr file = getCacheMap(item.identifier())) {
            PXSqliteModelManager::file(file, m_cloudFiles, m_cacheNodes);
        }
    }
    // Also reaches cached maps that have no trash entry of their own, such as those inside a
    // trashed project, which the loop above does not look up.
    for (const PXMapModelPtr &file : std::as_const(m_cacheFiles))
        PXSqliteModelManager::file(file, m_cloudFiles, m_cacheNodes);
}

// ---- trashed maps -----------------------------------------------------------------

void PXRecycleManager::loadCloudWasteNodes(const QJsonObject &data)
{
    // The maps must be known from a list request. With "tfiles" A, X, B and X unknown, A is
    // already in the cache when the function returns, while B and the nodes are not read.
    for (const QJsonValue &v : nonEmptyRecycleArray(data, "tfiles")) {
        const PXMapModelPtr file = getCloudMap(v.toObject().value(QStringLiteral("identifier")).toString());
        if (!file)
            return; // the rest of the reply, nodes included, is ignored
        // The shared pointer is added, not a copy, so links set on the model show through
        // m_cloudFiles and the shown list as well.
        m_cacheFiles.append(file);
    }
    // Appended to the nodes of earlier downloads, so the list can hold the nodes of several maps;
    // the linking sorts them out.
    for (const QJsonValue &v : nonEmptyRecycleArray(data, "tnodes"))
        if (v.isObject())
            if (const auto form = PXServiceNodeModel::fromJson(v.toObject()))
                m_cacheNodes.append(form->sqliteModel());
}

// Fetches the nodes of several maps in one request and merges them into the cache. With a state
// other than "200" the completion gets no lists and the cache stays as it was.
void PXRecycleManager::dataFileRecycleGzipDownload(const PXMapModelList &maps, ListCompletion completion)
{
    CloudMain::run([this, maps, completion] {
        PXServiceSessionUtil *client = util();
        QJsonArray ids;
        // Null entries are left out; if nothing remains, the request still goes out with an empty
        // array.
        for (const PXMapModelPtr &m : maps)
            if (m)
                ids.append(m->identifier());
        const QJsonObject body{{QStringLiteral("token"), client->getUserToken()}, {QStringLiteral("tfiles"), ids}};
        client->postJson(
            QStringLiteral("dataFileRecycleGzipDownload"), QStringLiteral("/recycle/dataFileRecycleGzipDownload"), body,
            PXServiceSessionUtil::Reader::Raw, [this, client, completion](const PXServiceSessionUtil::ServiceReply &raw) {
                const auto unpacked = unpackGzipReply(client, raw, QStringLiteral("downloadGzipFiles"),
                                                      "dataFileRecycleGzipDownload", completion);
                if (!unpacked)
                    return;
                const PXServiceSessionUtil::ServiceReply &reply = *unpacked;
                std::optional<QJsonObject> data;
                if (reply.state == kRecycleOk) {
                    client->applyReplyConvention(reply, {false, true, QStringLiteral("dataFileRecycleGzipListWithCompletion")});
                    const QJsonObject full = PXServiceSessionUtil::dataOf(reply.object);
                    // Narrowed to the two lists that are read here; the completion gets the same
                    // narrowed object.
                    data = QJsonObject{{QStringLiteral("tfiles"), full.value(QStringLiteral("tfiles"))},
                                       {QStringLiteral("tnodes"), full.value(QStringLiteral("tnodes"))}};
                    loadCloudWasteNodes(*data);
                    // Needed before the completion, so that a map looked up there already has its
                    // nodes linked.
                    buildRelationship();
                }
                client->checkStatusCode(reply.state);
                if (completion)
                    completion(data, reply.state);
            });
    });
}

PXMapModelList PXRecycleManager::mapModeFileModels(const PXMapModelPtr &map) const
{
    // The test handed over counts a map as cached once it is in m_cacheFiles, whether or not any
    // nodes came with it.
    return CloudCacheFetch::uncachedFilesBelow(
        map, [this](const QString &identifier) { return getCacheMap(identifier) != nullptr; });
}

void PXRecycleManager::getCacheMap(const PXMapModelPtr &map, MapCompletion completion)
{
    // The steps of the fetch are shared code; this class supplies itself for the lookups and its
    // own request as the way to download.
    CloudCacheFetch::getCacheMap(this, map, std::move(completion),
                                 [this](const PXMapModelList &maps, CloudCacheFetch::DownloadCompletion done) {
                                     dataFileRecycleGzipDownload(maps, std::move(done));
                                 });
}
