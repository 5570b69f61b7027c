/*
 * Holds the cloud's spaces, files and nodes in memory and fills them from gzip JSON replies.
 * requestProjectGzipInfo() empties everything and loads the list of spaces and files;
 * downloadGzipFiles() then adds nodes to files of that list, so the list has to come first.
 * Lookups by identifier go through hashes that store positions in the lists, which means a list
 * and its hash must change together. There is no lock: the request methods move to the main thread
 * through CloudMain::run(), and the lookups read the same members directly.
 */
#include "cloud/PXCloudCacheManager.h"

#include "cloud/CachedMapFetch_p.h"
#include "cloud/Gzip_p.h"
#include "cloud/Logging.h"
#include "cloud/MainThread_p.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PXServiceSessionUtil.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QJsonArray>
#include <QSet>

namespace {

const QString kOk = QStringLiteral("200");
const QString kFailed = QStringLiteral("500");
const QString kListPath = QStringLiteral("/data/dataInfoGzipList");
const QString kDownloadPath = QStringLiteral("/data/fileGzipSynchronousDownload");

QJsonArray nonEmptyArray(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

} // namespace

// One download operation, which may take several requests. asked collects the identifiers of all
// its rounds, and completion runs when the last round ends or one fails.
struct PXCloudCacheManager::Download
{
    QSet<QString> asked;
    DataCompletion completion;
};

PXCloudCacheManager *PXCloudCacheManager::shared()
{
    // Held here too, so the cache outlives any later registration.
    static const std::shared_ptr<PXCloudCacheManager> cache = [] {
        auto owned = std::make_shared<PXCloudCacheManager>();
        PXCacheManager::registerSharedCacheManager(owned);
        return owned;
    }();
    return cache.get();
}

PXCloudCacheManager::PXCloudCacheManager()
{
    m_cacheFiles.reserve(10);
    m_cacheNodes.reserve(100);
}

PXCloudCacheManager::~PXCloudCacheManager() = default;

PXServiceSessionUtil *PXCloudCacheManager::util() const
{
    return m_util ? m_util : PXServiceSessionUtil::defaultUtil();
}

// ---- lookups ------------------------------------------------------------------

std::shared_ptr<PXWorkSpaceModel> PXCloudCacheManager::getCloudPro(const QString &identifier) const
{
    // The hash gives a position, not the model; it is valid only as long as m_spaces has not
    // changed since reindexSpaces().
    const auto it = m_spaceById.constFind(identifier);
    return it == m_spaceById.constEnd() ? nullptr : m_spaces.at(*it);
}

std::shared_ptr<PXWorkSpaceModel> PXCloudCacheManager::getCloudProByRootFileIdentifier(const QString &identifier) const
{
    const auto it = m_spaceByRoot.constFind(identifier);
    return it == m_spaceByRoot.constEnd() ? nullptr : m_spaces.at(*it);
}

PXMapModelPtr PXCloudCacheManager::getCloudMap(const QString &identifier) const
{
    const auto it = m_cloudById.constFind(identifier);
    return it == m_cloudById.constEnd() ? nullptr : m_cloudFiles.at(*it);
}

PXMapModelPtr PXCloudCacheManager::getCacheMap(const QString &identifier) const
{
    const auto it = m_cacheById.constFind(identifier);
    return it == m_cacheById.constEnd() ? nullptr : m_cacheFiles.at(*it);
}

PXNodeModelPtr PXCloudCacheManager::getCacheNode(const QString &identifier) const
{
    const auto it = m_nodeById.constFind(identifier);
    return it == m_nodeById.constEnd() ? nullptr : m_cacheNodes.at(*it);
}

PXNodeModelList PXCloudCacheManager::getCacheNodeByMap(const PXMapModelPtr &map)
{
    return map ? m_nodesByMap.value(map->identifier()) : PXNodeModelList();
}

PXMapModelList PXCloudCacheManager::getNoCacheMap(const QString &projectIdentifier) const
{
    PXMapModelList out;
    for (const PXMapModelPtr &m : m_cloudFiles)
        if (m->workSpaceIdentifier() == projectIdentifier && !m_cacheById.contains(m->identifier()))
            out.append(m);
    return out;
}

PXMapModelList PXCloudCacheManager::mapModeFileModels(const PXMapModelPtr &map) const
{
    return CloudCacheFetch::uncachedFilesBelow(
        map, [this](const QString &identifier) { return m_cacheById.contains(identifier); });
}

// ---- lists ----------------------------------------------------------------------

void PXCloudCacheManager::reindexSpaces()
{
    // First match wins.
    m_spaceById.clear();
    m_spaceByRoot.clear();
    // Spaces with the identifiers A, B, A give A at 0 and B at 1; the second A stays in the list
    // but is not found by identifier.
    for (qsizetype i = 0; i < m_spaces.size(); ++i) {
        if (!m_spaceById.contains(m_spaces.at(i)->identifier()))
            m_spaceById.insert(m_spaces.at(i)->identifier(), i);
        if (!m_spaceByRoot.contains(m_spaces.at(i)->rootFileIdentifier()))
            m_spaceByRoot.insert(m_spaces.at(i)->rootFileIdentifier(), i);
    }
}

void PXCloudCacheManager::reindexCloudFiles()
{
    m_cloudById.clear();
    // Runs backwards so that the first of several equal identifiers wins, as insert() overwrites:
    // A, B, A stores A at 2, B at 1, then A at 0.
    for (qsizetype i = m_cloudFiles.size() - 1; i >= 0; --i)
        m_cloudById.insert(m_cloudFiles.at(i)->identifier(), i);
}

void PXCloudCacheManager::appendCacheFile(const PXMapModelPtr &map)
{
    // size() is read before the append, so it is the position the map is about to take. For a
    // repeated identifier the hash keeps pointing to the first entry.
    if (!m_cacheById.contains(map->identifier()))
        m_cacheById.insert(map->identifier(), m_cacheFiles.size());
    m_cacheFiles.append(map);
}

void PXCloudCacheManager::appendCacheNode(const PXNodeModelPtr &node)
{
    if (!m_nodeById.contains(node->identifier()))
        m_nodeById.insert(node->identifier(), m_cacheNodes.size());
    m_cacheNodes.append(node);
    m_nodesByMap[node->mapIdentifier()].append(node);
}

void PXCloudCacheManager::clearAllCloudMap()
{
    // The hashes go with the lists: a position left behind would point past the end of an emptied
    // list.
    m_cacheFiles.clear();
    m_cacheNodes.clear();
    m_cloudFiles = {};
    m_spaces = {};
    m_spaceById.clear();
    m_spaceByRoot.clear();
    m_cloudById.clear();
    m_cacheById.clear();
    m_nodeById.clear();
    m_nodesByMap.clear();
}

PXMapModelPtr PXCloudCacheManager::loadFileModel(const QString &rootFileIdentifier)
{
    if (rootFileIdentifier.isEmpty())
        return nullptr;
    return loadFileModel2(rootFileIdentifier, getCloudProByRootFileIdentifier(rootFileIdentifier));
}

// Walks the tree from the top without recursion and rebuilds parent, child and workspace links on
// the way. With A listing B and B listing A, A is placed from the start, so B ends up without
// children.
PXMapModelPtr PXCloudCacheManager::loadFileModel2(const QString &identifier,
                                                  const std::shared_ptr<PXWorkSpaceModel> &project)
{
    const PXMapModelPtr top = getCloudMap(identifier);
    if (!top)
        return nullptr;
    // Each cloud file takes one place in the tree, so child lists that form
    // a cycle still give a finite tree.
    QSet<const PXMapBaseModel *> placed{top.get()};
    QList<PXMapModelPtr> stack{top};
    while (!stack.isEmpty()) {
        const PXMapModelPtr file = stack.takeLast();
        PXMapModelList children;
        for (const QString &childId : file->childsIdentifiers().value_or(QStringList())) {
            const PXMapModelPtr child = getCloudMap(childId);
            // Identifiers outside the cloud list are skipped, and a file named by two parents goes
            // to the one handled first.
            if (!child || placed.contains(child.get()))
                continue;
            placed.insert(child.get());
            child->setParentFileModel(file);
            // The qualified name calls the base class setter even where a derived class overrides
            // it.
            child->PXMapBaseModel::setWorkSpaceModel(project);
            children.append(child);
        }
        file->setChildFileModels(children);
        file->PXMapBaseModel::setWorkSpaceModel(project);
        file->setSourceType(1);
        // Pushed in reverse because takeLast() takes from the end: the first child is then handled
        // first.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append(*it);
    }
    return top;
}

// Replaces the files and spaces by those of the reply; entries that are not objects or do not
// parse are left out. Files are indexed before the spaces are read, because each space's root file
// is looked up through m_cloudById.
void PXCloudCacheManager::loadCloudData(const QJsonObject &reply)
{
    m_cloudFiles = {};
    m_cloudById.clear();
    PXMapModelList files;
    for (const QJsonValue &v : nonEmptyArray(reply, "tfiles")) {
        if (!v.isObject())
            continue;
        if (const auto form = PXServiceMapModel::fromJson(v.toObject())) {
            PXMapModelPtr m = form->sqliteModel();
            m->setSourceType(1);
            files.append(m);
        }
    }
    m_cloudFiles = files;
    reindexCloudFiles();

    m_spaces = {};
    reindexSpaces();
    QList<std::shared_ptr<PXWorkSpaceModel>> spaces;
    for (const QJsonValue &v : nonEmptyArray(reply, "tworkspaces")) {
        if (!v.isObject())
            continue;
        const auto form = PXServiceSpaceModel::fromJson(v.toObject());
        if (!form)
            continue;
        auto space = form->sqliteModel();
        space->setSourceType(1);
        space->setRootFileModel(loadFileModel(space->rootFileIdentifier()));
        space->buildRelationship();
        spaces.append(space);
    }
    m_spaces = spaces;
    reindexSpaces();
}

// Adds downloaded nodes to the cache, then completes the maps they belong to, and returns the
// linked maps that are still not cached. Nodes come first since a map's root node is looked up
// among them. The result may hold an identifier more than once; downloadStep() filters that.
QStringList PXCloudCacheManager::loadCloudNodeData(const QJsonObject &data)
{
    QStringList links;
    for (const QJsonValue &v : nonEmptyArray(data, "tnodes")) {
        if (!v.isObject())
            continue;
        const auto form = PXServiceNodeModel::fromJson(v.toObject());
        if (!form)
            continue;
        PXNodeModelPtr node = form->sqliteModel();
        node->setSourceType(1);
        appendCacheNode(node);
        if (const auto &linked = node->contentMapIdentifiers())
            links += *linked;
    }
    for (const QJsonValue &v : nonEmptyArray(data, "tfiles")) {
        const QString id = v.toObject().value(QStringLiteral("identifier")).toString();
        if (m_cacheById.contains(id))
            continue;
        // The reply gives only the identifier; the model itself is the one from the cloud list, so
        // the tree and the cache share it.
        const PXMapModelPtr map = getCloudMap(id);
        if (!map) {
            qCInfo(lcCloud).noquote() << QStringLiteral("PXCacheManager.loadCloudNodeData(),%1 is not in cloudFiles").arg(id);
            continue;
        }
        // A map without a root node identifier is cached too, and so is not reported as missing.
        if (!map->rootNodeIdentifier().isEmpty()) {
            map->setRootNodeModel(getCacheNode(map->rootNodeIdentifier()));
            map->buildRelationship();
            map->getNodeModelfromDB(nullptr, map);
        }
        appendCacheFile(map);
    }
    QStringList missing;
    // Checked only now, after the files of this reply were added, so links between maps of one
    // reply do not count as missing.
    for (const QString &id : std::as_const(links)) {
        if (m_cacheById.contains(id))
            continue;
        missing.append(id);
        qCInfo(lcCloud).noquote() << QStringLiteral("PXCacheManager.loadCloudNodeData(),%1").arg(id);
    }
    return missing;
}

// ---- requests ----------------------------------------------------------------------

void PXCloudCacheManager::requestProjectGzipInfo(const QStringList &identifiers, ListCompletion completion)
{
    CloudMain::run([this, identifiers, completion] {
        // The old data goes at once, not when the reply arrives; until then the lookups find
        // nothing.
        clearAllCloudMap();
        cancelProjectGzipInfo();
        PXServiceSessionUtil *client = util();
        QJsonObject body{{QStringLiteral("token"), client->getUserToken()}};
        if (!identifiers.isEmpty())
            body.insert(QStringLiteral("tworkspaces"), QJsonArray::fromStringList(identifiers));
        auto failWith = [this, completion](ListFailure failure, int status) {
            // Stored before the completion runs, so that the completion can read the reason.
            m_lastList = ListOutcome{failure, status, kFailed};
            if (completion)
                completion(kFailed, std::nullopt);
        };
        // Reset before postJson(), which may run the completion before it returns; a reset
        // afterwards would wipe the reason.
        m_lastList = ListOutcome{};
        const quint64 id = client->postJson(
            QStringLiteral("requestProjectGzipInfo"), kListPath, body, PXServiceSessionUtil::Reader::Raw,
            [this, client, completion, failWith](const PXServiceSessionUtil::ServiceReply &raw) {
                m_listRequest = 0;
                if (raw.failed) {
                    using F = HttpReply::Failure;
                    // Connection is what remains when no more exact reason fits, for example a
                    // refused address. An answer with status 404 has no transport failure and
                    // becomes HttpStatus.
                    ListFailure why = ListFailure::Connection;
                    if (raw.notConfigured)
                        why = ListFailure::NotConfigured;
                    else if (raw.transport == F::Timeout)
                        why = ListFailure::Timeout;
                    else if (raw.transport == F::Redirected)
                        why = ListFailure::Redirected;
                    else if (raw.transport == F::TooLarge)
                        why = ListFailure::TooLarge;
                    else if (raw.transport == F::None && raw.httpStatus > 0)
                        why = ListFailure::HttpStatus;
                    failWith(why, raw.httpStatus);
                    return;
                }
                const auto object = client->decodeGzipData(*raw.raw, QStringLiteral("requestProjectGzipInfo"));
                if (!object) {
                    qCInfo(lcCloud).noquote() << "PXCacheManager.requestProjectGzipInfo() jsonObject nil.";
                    // Only finds out which failure to name. The stream may come as text with one
                    // character per byte, so UTF-8 is turned back into bytes: C2 8B becomes 8B,
                    // the second byte isGzip() looks for. If it inflates, the content was the
                    // trouble and not the gzip layer.
                    const QByteArray stream = QString::fromUtf8(*raw.raw).toLatin1();
                    const bool inflates = CloudGzip::isGzip(stream) && CloudGzip::inflate(stream, PXServiceSessionUtil::kMaxInflatedReplyBytes).has_value();
                    failWith(inflates ? ListFailure::NotJson : ListFailure::NotGzip, raw.httpStatus);
                    return;
                }
                PXServiceSessionUtil::ServiceReply reply = raw;
                reply.object = *object;
                reply.state = PXServiceSessionUtil::stateText(*object);
                client->applyReplyConvention(reply, PXServiceSessionUtil::policyFor(kListPath));
                if (reply.state != kOk)
                    m_lastList = ListOutcome{ListFailure::State, raw.httpStatus, reply.state};
                // Runs for any state: a reply with a state other than 200 is recorded as a failure
                // above, but its lists are still loaded and handed on.
                loadCloudData(*object);
                if (completion)
                    completion(reply.state, *object);
            });
        // 0: not sent (not configured); the completion has already run.
        m_listRequest = id;
    });
}

void PXCloudCacheManager::cancelProjectGzipInfo()
{
    if (m_listRequest == 0)
        return;
    const quint64 id = m_listRequest;
    // Cleared first, so a second call does nothing. The cancelled request's completion never runs.
    m_listRequest = 0;
    if (HttpClient *http = util()->httpClient())
        http->cancel(id);
}

void PXCloudCacheManager::downloadGzipFiles(const PXMapModelList &maps, DataCompletion completion)
{
    QStringList identifiers;
    for (const PXMapModelPtr &m : maps)
        if (m && !m->identifier().isEmpty())
            identifiers.append(m->identifier());
    downloadGzipFiles(identifiers, std::move(completion));
}

void PXCloudCacheManager::downloadGzipFiles(const QStringList &identifiers, DataCompletion completion)
{
    auto operation = std::make_shared<Download>();
    operation->completion = std::move(completion);
    CloudMain::run([this, identifiers, operation] { downloadStep(identifiers, operation); });
}

// One round: asks for the given maps, loads the answer, and calls itself for linked maps still
// missing. Say A links to B and C and only B is in the cloud list: the next round asks for B
// alone. It ends because asked grows with each round and the cloud list is finite.
void PXCloudCacheManager::downloadStep(const QStringList &identifiers, const std::shared_ptr<Download> &operation)
{
    QJsonArray files;
    for (const QString &id : identifiers) {
        if (id.isEmpty())
            continue;
        operation->asked.insert(id);
        files.append(QJsonObject{{QStringLiteral("identifier"), id}, {QStringLiteral("name"), QString()}});
    }
    PXServiceSessionUtil *client = util();
    const QJsonObject body{{QStringLiteral("token"), client->getUserToken()}, {QStringLiteral("tfiles"), files}};
    client->postJson(
        QStringLiteral("downloadGzipFiles"), kDownloadPath, body, PXServiceSessionUtil::Reader::Raw,
        [this, client, operation](const PXServiceSessionUtil::ServiceReply &raw) {
            const auto finish = [operation](const std::optional<QJsonObject> &data, const QString &state) {
                if (operation->completion)
                    operation->completion(data, state);
            };
            // Maps loaded by earlier rounds stay in the cache when a later one fails.
            if (raw.failed) {
                finish(std::nullopt, kFailed);
                return;
            }
            const auto object = client->decodeGzipData(*raw.raw, QStringLiteral("downloadGzipFiles"));
            if (!object) {
                qCInfo(lcCloud).noquote() << "PXCacheManager.downloadGzipFiles() jsonObject nil.";
                finish(std::nullopt, kFailed);
                return;
            }
            // No state check and no token here.
            const QJsonObject data = PXServiceSessionUtil::dataOf(*object);
            const QStringList missing = loadCloudNodeData(data);
            // Each missing sub-map is asked for once per operation, and only
            // when it is a cloud file at all.
            QStringList next;
            for (const QString &id : missing)
                if (!operation->asked.contains(id) && !next.contains(id) && getCloudMap(id))
                    next.append(id);
            if (!next.isEmpty()) {
                downloadStep(next, operation);
                return;
            }
            // The caller gets the data and state of the last round only; what earlier rounds
            // brought is found in the cache.
            finish(data, PXServiceSessionUtil::stateText(*object));
        });
}

void PXCloudCacheManager::getCacheMap(const PXMapModelPtr &map, MapCompletion completion)
{
    CloudCacheFetch::getCacheMap(this, map, std::move(completion),
                                 [this](const PXMapModelList &maps, CloudCacheFetch::DownloadCompletion done) {
                                     downloadGzipFiles(maps, std::move(done));
                                 });
}

void PXCloudCacheManager::getAllMap(const QString &projectIdentifier, StateCompletion completion)
{
    CloudMain::run([this, projectIdentifier, completion] {
        const PXMapModelList missing = getNoCacheMap(projectIdentifier);
        // With nothing missing, 200 is reported without a request.
        if (missing.isEmpty()) {
            if (completion)
                completion(kOk);
            return;
        }
        downloadGzipFiles(missing, [completion](const std::optional<QJsonObject> &, const QString &state) {
            // Any other state, say 401, is reported as 500.
            if (completion)
                completion(state == kOk ? kOk : kFailed);
        });
    });
}
