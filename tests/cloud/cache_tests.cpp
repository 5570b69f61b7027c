// The cloud project cache and the cloud trash client against the fake
// service, and the iCloud reader with its record writers on the in-memory
// record source.
#include "cloud/PXCloudCacheManager.h"
#include "cloud/PXCloudKitManager.h"
#include "cloud/PXRecycleManager.h"
#include "common/PXDateUtil.h"
#include "InMemoryCloudRecordSource.h"
#include "data_fixture.h"

#include <QSaveFile>
#include <QTemporaryFile>

#include <QThread>

#include <atomic>
#include <thread>

using namespace Loopback;

namespace {

// The root folder is named by identifier only, so a form can point to a file the service does not
// have, as "s2" does below.
QJsonObject projectForm(const QString &id, const QString &root)
{
    return QJsonObject{{"identifier", id}, {"name", "Project " + id}, {"rootFileIdentifier", root}};
}

// Builds a folder or a map from the same arguments: without a root node the type is 0, a folder,
// and with one it is 1, a map. Empty arguments leave their keys out of the form instead of sending
// empty values.
QJsonObject fileForm(const QString &id, const QString &project, const QStringList &children = {},
                     const QString &rootNode = {})
{
    QJsonObject o{{"identifier", id}, {"name", "File " + id}, {"workSpaceIdentifier", project}, {"type", rootNode.isEmpty() ? 0 : 1}};
    if (!children.isEmpty())
        o.insert("childsIdentifiers", QJsonArray::fromStringList(children));
    if (!rootNode.isEmpty())
        o.insert("rootNodeIdentifier", rootNode);
    return o;
}

// Children are nodes of the same map, linkedMaps are other maps this node points to. nodeForm("a",
// "f1", {}, {"f2"}, "r1") is a node of f1 below r1 that links the map f2. As in fileForm, empty
// arguments add no key.
QJsonObject nodeForm(const QString &id, const QString &map, const QStringList &children = {},
                     const QStringList &linkedMaps = {}, const QString &parent = {})
{
    QJsonObject o{{"identifier", id}, {"mapIdentifier", map}, {"nodeString", "node " + id}};
    if (!parent.isEmpty())
        o.insert("parentIdentifier", parent);
    if (!children.isEmpty())
        o.insert("subNodeIdentifiers", QJsonArray::fromStringList(children));
    if (!linkedMaps.isEmpty())
        o.insert("contentMapIdentifiers", QJsonArray::fromStringList(linkedMaps));
    return o;
}

// The list and download calls expect gzip data sent as text. The same JSON sent plainly counts as
// undecodable, which the failure tests rely on.
ScriptedReply gzipAnswer(const QJsonObject &o)
{
    return ScriptedReply::text(gzipAsText(QJsonDocument(o).toJson(QJsonDocument::Compact)), "text/html");
}

// A null entry becomes "-", so it shows up as a difference in the comparison instead of crashing
// the test.
QStringList idsOf(const PXMapModelList &list)
{
    QStringList out;
    for (const auto &m : list)
        out.append(m ? m->identifier() : QStringLiteral("-"));
    return out;
}

} // namespace

class CloudCache : public CloudData
{
protected:
    // Both managers are shared by the whole process and would carry files from one test into the
    // next, so they are emptied after the base set-up.
    void SetUp() override
    {
        CloudData::SetUp();
        cache().clearAllCloudMap();
        PXRecycleManager::sharedPXRecycleManager()->clearAllCloudWaste();
    }

    static PXCloudCacheManager &cache() { return *PXCloudCacheManager::shared(); }
    static PXRecycleManager &trash() { return *PXRecycleManager::sharedPXRecycleManager(); }

    // A project "s1" (root folder f0 holding the maps f1 and f2 and a
    // missing "ghost") and "s2", whose root folder is not a cloud file.
    // f1: r1 > a, and a links the map f2; f2: r2.
    void serveProjects()
    {
        // Fills the service only. The cache knows nothing of these projects until loadList has
        // run, and node data comes later still, with the download of each map.
        service.putProject(projectForm("s1", "f0"));
        service.putProject(projectForm("s2", "nowhere"));
        service.putFile(fileForm("f0", "s1", {"f1", "ghost", "f2"}));
        service.putFile(fileForm("f1", "s1", {}, "r1"));
        service.putFile(fileForm("f2", "s1", {}, "r2"));
        service.putNode(nodeForm("r1", "f1", {"a"}));
        // This link makes opening f1 fetch f2 as well.
        service.putNode(nodeForm("a", "f1", {}, {"f2"}, "r1"));
        service.putNode(nodeForm("r2", "f2"));
    }

    // Requests the project list and blocks until it is answered, using the non-empty state as the
    // sign of completion. The new list replaces the old one, so loading {"s1"} after the whole
    // account leaves one project in the cache.
    QString loadList(const QStringList &ids = {})
    {
        QString state;
        cache().requestProjectGzipInfo(ids, [&](const QString &s, const std::optional<QJsonObject> &) { state = s; });
        // EXPECT instead of ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller gets an empty state.
        EXPECT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
        return state;
    }

    // Opens one map and returns what the completion received. It also checks that the completion
    // ran exactly once, which matters because opening a map can take several downloads.
    std::pair<PXMapModelPtr, QString> open(const PXMapModelPtr &map)
    {
        std::pair<PXMapModelPtr, QString> result;
        int calls = 0;
        cache().getCacheMap(map, [&](const PXMapModelPtr &m, const QString &s) {
            ++calls;
            result = {m, s};
        });
        EXPECT_TRUE(waitUntil([&] { return calls > 0; }));
        // Goes on waiting after the first completion, so that a second one would still be counted.
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(calls, 1);
        return result;
    }
};

// The list reply holds flat forms that name each other by identifier. The cache has to turn them
// into linked objects, and the test compares pointers to show that the tree and the lookups share
// the same models.
TEST_F(CloudCache, ProjectListFillsTreesOfTheCloudFilesThemselves)
{
    serveProjects();
    EXPECT_EQ(loadList(), QStringLiteral("200"));
    // An empty list asks for the whole account.
    EXPECT_FALSE(FakeCloudService::bodyOf(service.requestsTo("/data/dataInfoGzipList").first()).contains("tworkspaces"));

    const auto s1 = cache().getCloudPro(QStringLiteral("s1"));
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->sourceType(), 1u);
    const PXMapModelPtr root = s1->rootFileModel();
    ASSERT_TRUE(root);
    EXPECT_EQ(root, cache().getCloudMap(QStringLiteral("f0"))); // the very object, not a copy
    EXPECT_EQ(idsOf(root->childFileModels()), (QStringList{"f1", "f2"})); // "ghost" left out
    EXPECT_EQ(root->childFileModels().first()->parentFileModel(), root);
    EXPECT_EQ(root->childFileModels().first()->workSpaceModel(), s1); // from the linking
    EXPECT_EQ(root->childFileModels().first()->sourceType(), 1u);
    EXPECT_EQ(cache().getCloudProByRootFileIdentifier(QStringLiteral("f0")), s1);
    // The project itself is kept when its root folder is unknown; only the root is null, so
    // callers have to check it.
    EXPECT_EQ(cache().getCloudPro(QStringLiteral("s2"))->rootFileModel(), nullptr);
    // f0, f1 and f2: the list alone downloads no nodes, and the folder is counted as not cached
    // along with the maps.
    EXPECT_EQ(idsOf(cache().getNoCacheMap(QStringLiteral("s1"))).size(), 3);

    // The given projects only.
    loadList({QStringLiteral("s1")});
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/data/dataInfoGzipList").last()).value("tworkspaces"),
              QJsonValue(QJsonArray{"s1"}));
    // The shorter list replaced the cache, so s2 is gone although the service still has it.
    EXPECT_EQ(cache().cacheSpaceModels().size(), 1);
}

// Runs four answers in a row against one cache. The order matters: the two good answers fill it,
// so that the empty lists after the failures are a result of those failures.
TEST_F(CloudCache, ListStatesTokenAndFailures)
{
    const QJsonObject lists{{"tworkspaces", QJsonArray{projectForm("s1", "f0")}}, {"tfiles", QJsonArray{fileForm("f0", "s1")}}};
    // Another state still fills the cache and stores no token.
    QJsonObject other = lists;
    // The token comes along with a state other than "200", to show that it is the state that
    // decides whether it is stored.
    other.insert("state", "201");
    other.insert("token", "not-this");
    service.setFault("/data/dataInfoGzipList", gzipAnswer(other), 1);
    EXPECT_EQ(loadList(), QStringLiteral("201"));
    EXPECT_EQ(cache().cacheSpaceModels().size(), 1);
    EXPECT_EQ(PXUser::currentUser().token(), QStringLiteral("tk-0"));
    // "200" stores the token.
    QJsonObject ok = lists;
    ok.insert("state", "200");
    ok.insert("token", "fresh");
    service.setFault("/data/dataInfoGzipList", gzipAnswer(ok), 1);
    EXPECT_EQ(loadList(), QStringLiteral("200"));
    EXPECT_EQ(PXUser::currentUser().token(), QStringLiteral("fresh"));
    // A transport failure leaves the cache empty.
    // (The network layer resends a request cut on a reused connection once.)
    service.setFault("/data/dataInfoGzipList", ScriptedReply::closeWithoutAnswer(), 2);
    EXPECT_EQ(loadList(), QStringLiteral("500"));
    // Projects and files from the answer before must both be gone: a failed request does not leave
    // the old list in place.
    EXPECT_TRUE(cache().cacheSpaceModels().isEmpty());
    EXPECT_TRUE(cache().cloudFiles().isEmpty());
    // An undecodable answer too.
    service.setFault("/data/dataInfoGzipList", ScriptedReply::json(R"({"state":"200"})"), 1);
    // The reply says "200" but is plain JSON, not gzip text, so the caller hears "500" like after
    // a lost connection.
    EXPECT_EQ(loadList(), QStringLiteral("500"));
    EXPECT_TRUE(cache().cloudFiles().isEmpty());
}

// Follows one map from the first download to the cached copy. Opening f1 loads its nodes, finds
// the link to f2 in node a, loads that too and completes once after both.
TEST_F(CloudCache, OpeningMapsDownloadsOnceAndFollowsLinkedMaps)
{
    serveProjects();
    loadList();
    const PXMapModelPtr f1 = cache().getCloudMap(QStringLiteral("f1"));
    const auto [cached, state] = open(f1);
    EXPECT_EQ(state, QStringLiteral("200"));
    // The completion hands back the model that was passed in, now filled, and not a new one.
    EXPECT_EQ(cached, f1);
    // The node of f1 links f2, not cached yet: a second download, one completion.
    const auto downloads = service.requestsTo("/data/fileGzipSynchronousDownload");
    ASSERT_EQ(downloads.size(), 2);
    // The request names the map by identifier and sends an empty name, even though the model has
    // one.
    EXPECT_EQ(FakeCloudService::bodyOf(downloads[0]).value("tfiles"), QJsonValue(QJsonArray{QJsonObject{{"identifier", "f1"}, {"name", ""}}}));
    EXPECT_EQ(FakeCloudService::bodyOf(downloads[1]).value("tfiles"), QJsonValue(QJsonArray{QJsonObject{{"identifier", "f2"}, {"name", ""}}}));
    EXPECT_EQ(idsOf(cache().cacheFiles()), (QStringList{"f1", "f2"}));
    // The map's tree is linked from the cache's nodes.
    ASSERT_TRUE(f1->rootNodeModel());
    EXPECT_EQ(f1->rootNodeModel()->identifier(), QStringLiteral("r1"));
    ASSERT_EQ(f1->rootNodeModel()->subNodeModels().size(), 1);
    EXPECT_EQ(f1->rootNodeModel()->subNodeModels().first()->identifier(), QStringLiteral("a"));
    EXPECT_EQ(f1->rootNodeModel()->sourceType(), 1u);

    // Twice: at once, nothing sent.
    service.server().clearRequests();
    // Served from the cache, linked map included, which the empty request list confirms.
    EXPECT_EQ(open(f1).second, QStringLiteral("200"));
    EXPECT_TRUE(service.server().requests().isEmpty());

    // The node loading of a cached map goes through the registered cache,
    // in arrival order.
    EXPECT_EQ(PXCacheManager::sharedPXCacheManager(), &cache());
    QStringList order;
    for (const auto &n : cache().getCacheNodeByMap(f1))
        order.append(n->identifier());
    EXPECT_EQ(order, (QStringList{"a", "r1"})); // as the reply listed them
    // A fresh model with the identifiers of f1 but no nodes of its own. With it the nodes must be
    // looked up, whereas f1 already holds its tree.
    auto copy = std::make_shared<PXMapSqliteModel>();
    copy->setShouldUpdateData(false);
    copy->setIdentifier(QStringLiteral("f1"));
    copy->setRootNodeIdentifier(QStringLiteral("r1"));
    // The same source type that the list gives to cloud files; it marks this model as one whose
    // nodes belong to the cloud cache.
    copy->setSourceType(1);
    // The database argument is null, so the nodes cannot come from a database passed in here.
    const PXNodeModelPtr root = copy->getNodeModelfromDB(nullptr, copy);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->identifier(), QStringLiteral("r1"));
    EXPECT_EQ(root->subNodeModels().size(), 1);

    // The project's remaining maps.
    QString all;
    cache().getAllMap(QStringLiteral("s1"), [&](const QString &s) { all = s; });
    ASSERT_TRUE(waitUntil([&] { return !all.isEmpty(); }));
    EXPECT_EQ(all, QStringLiteral("200"));
    // Nothing is left to fetch: the folder f0, counted as not cached at first, has been covered
    // too.
    EXPECT_TRUE(cache().getNoCacheMap(QStringLiteral("s1")).isEmpty());
}

TEST_F(CloudCache, CyclesAndMissingLinkedMapsAreBounded)
{
    // Child lists that form a cycle.
    service.putProject(projectForm("s1", "ca"));
    // ca and cb each name the other as child. Linking both ways would make every walk through the
    // tree endless, and models that own each other would not be freed.
    service.putFile(fileForm("ca", "s1", {"cb"}));
    service.putFile(fileForm("cb", "s1", {"ca"}));
    service.putFile(fileForm("m1", "s1", {}, "n1"));
    service.putFile(fileForm("m9", "s1", {}, "n9"));
    // One usable link, given twice, and one that names no cloud file. The follow-up request should
    // ask for m9 a single time and leave the unknown name out.
    service.putNode(nodeForm("n1", "m1", {}, {"m9", "not a cloud file", "m9"}));
    loadList();
    const PXMapModelPtr ca = cache().getCloudMap(QStringLiteral("ca"));
    // The link from ca to cb is kept and the one leading back is dropped, so the tree ends at cb.
    EXPECT_EQ(idsOf(ca->childFileModels()), QStringList{"cb"});
    EXPECT_TRUE(ca->childFileModels().first()->childFileModels().isEmpty());
    EXPECT_EQ(idsOf(cache().mapModeFileModels(ca)), QStringList{"cb"});

    // m9 never arrives: one follow-up request, then the completion.
    service.server().route("/OssService/data/fileGzipSynchronousDownload", [this](const RecordedRequest &r) {
        // Answers a request for m9 with "200" but without files, and passes anything else to the
        // normal service. From the client's side the linked map is known yet cannot be fetched.
        const QJsonObject body = FakeCloudService::bodyOf(r);
        if (body.value("tfiles").toArray().first().toObject().value("identifier").toString() == "m9")
            return gzipAnswer(QJsonObject{{"state", "200"}, {"tfiles", QJsonArray{}}, {"tnodes", QJsonArray{}}});
        return service.answer(r);
    });
    const auto [map, state] = open(cache().getCloudMap(QStringLiteral("m1")));
    // A linked map that fails to arrive does not spoil the one that was opened.
    EXPECT_EQ(state, QStringLiteral("200"));
    // One request for m1 and one for m9. Since m9 is still not cached afterwards, following links
    // without a limit would ask for it again and again.
    EXPECT_EQ(service.requestsTo("/data/fileGzipSynchronousDownload").size(), 2);
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/data/fileGzipSynchronousDownload").last()).value("tfiles").toArray().size(), 1);

    // A map that does not come back reports "500" with the map passed in.
    const PXMapModelPtr m9 = cache().getCloudMap(QStringLiteral("m9"));
    const auto [same, failed] = open(m9);
    // The reply itself said "200"; what counts is whether the map is in the cache afterwards.
    EXPECT_EQ(failed, QStringLiteral("500"));
    EXPECT_EQ(same, m9);
}

// ---- the cloud trash ----------------------------------------------------------------

TEST_F(CloudCache, TrashCommandsSendIdentifierTexts)
{
    // The commands act on the service's data and need only identifiers, so the list is not loaded
    // into the cache here.
    serveProjects();
    QStringList states;
    // The flag tells a project from a file: false sends the identifier under "tfiles", true under
    // "tworkspaces".
    trash().moveDataToRecycle(QStringLiteral("f2"), false, [&](const QString &s) { states.append(s); });
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    // Compares the whole body, so an additional key would fail the test as well as a wrong one.
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/recycle/dataRecycle").last()),
              (QJsonObject{{"token", "tk-0"}, {"tfiles", QJsonArray{"f2"}}}));
    trash().moveDataToRecycle(QStringLiteral("s2"), true, [&](const QString &s) { states.append(s); });
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/recycle/dataRecycle").last()),
              (QJsonObject{{"token", "tk-0"}, {"tworkspaces", QJsonArray{"s2"}}}));
    EXPECT_EQ(states, (QStringList{"200", "200"}));
    EXPECT_EQ(service.trash().size(), 2);
    trash().restoreDataFromRecycle(QStringLiteral("f2"), false, [&](const QString &s) { states.append(s); });
    trash().deleteDataFromRecycle(QStringLiteral("s2"), true, [&](const QString &s) { states.append(s); });
    // Restore and delete are under way together, so the test waits for both answers and does not
    // depend on which comes first.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 4; }));
    // f2 left the trash by being restored and s2 by being deleted, which is why f2 has to be among
    // the files again.
    EXPECT_TRUE(service.trash().isEmpty());
    EXPECT_TRUE(service.files().contains(QStringLiteral("f2")));
    // Nothing in memory changes; an empty identifier sends nothing and never completes.
    EXPECT_TRUE(trash().cloudWasteList().isEmpty());
    service.server().clearRequests();
    // The handler reports a failure if it is called at all. A caller with an empty identifier gets
    // no answer, so it must not wait for one.
    trash().moveDataToRecycle(QString(), false, [&](const QString &) { ADD_FAILURE(); });
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(service.server().requests().isEmpty());
    // An expired login marks the user offline.
    service.setAnswer("/recycle/deleteRecycle", QJsonObject{{"state", "205"}}, 1);
    QString expired;
    trash().deleteDataFromRecycle(QStringLiteral("x"), false, [&](const QString &s) { expired = s; });
    ASSERT_TRUE(waitUntil([&] { return !expired.isEmpty(); }));
    EXPECT_EQ(expired, QStringLiteral("205"));
    EXPECT_FALSE(PXUser::currentUser().isOnline());
}

TEST_F(CloudCache, TrashListKindsEntriesAndTrashedMaps)
{
    serveProjects();
    // Used twice: as the entry in the scripted list below, and later as the trash entry from which
    // the service answers the download.
    const QJsonObject map = fileForm("f1", "s1", {}, "r1");
    service.setFault("/recycle/dataFileRecycleGzipList",
                     gzipAnswer(QJsonObject{
                         {"state", "200"},
                         {"datas", QJsonArray{
                                       QJsonObject{{"identifier", "s1"}, {"name", "P"}, {"type", 1}, {"tworkspace", projectForm("s1", "f0")},
                                                   {"tfiles", QJsonArray{fileForm("f0", "s1", {"f2"}), fileForm("f2", "s1", {}, "r2")}}},
                                       QJsonObject{{"identifier", "f1"}, {"name", "M"}, {"type", 2}, {"tfiles", QJsonArray{map}}},
                                       QJsonObject{{"identifier", "q0"}, {"name", "zero"}, {"type", 0}},
                                       QJsonObject{{"identifier", "q7"}, {"name", "seven"}, {"type", 7}},
                                       QJsonObject{{"identifier", "p9"}, {"name", "no form"}, {"type", 1}},
                                       "not an entry"}}}),
                     1);
    std::optional<QJsonObject> lists;
    QString state;
    trash().dataFileRecycleGzipListWithCompletion([&](const std::optional<QJsonObject> &l, const QString &s) {
        lists = l;
        state = s;
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    EXPECT_EQ(state, QStringLiteral("200"));
    ASSERT_TRUE(lists);
    QList<quint64> kinds;
    QStringList itemIds;
    for (const auto &item : trash().deleteItems()) {
        kinds.append(item.itemType());
        itemIds.append(item.identifier());
    }
    // The text at the end of the reply is skipped because it is not an object; the other five keep
    // their order.
    EXPECT_EQ(itemIds, (QStringList{"s1", "f1", "q0", "q7", "p9"}));
    // Type 1 in the reply becomes kind 0, a project, while the types 2, 0 and 7 all become 2. So
    // the types 1, 2, 0, 7, 1 give 0, 2, 2, 2, 0.
    EXPECT_EQ(kinds, (QList<quint64>{0, 2, 2, 2, 0}));
    // The models are s1 and f1. This list is therefore shorter than deleteItems(), and an index
    // into one does not fit the other.
    ASSERT_EQ(trash().cloudWasteList().size(), 2); // entries without a form have no model
    // The list mixes projects and files in a variant; std::get throws if the first entry is of the
    // other kind.
    const auto project = std::get<std::shared_ptr<PXWorkSpaceModel>>(trash().cloudWasteList().at(0));
    // Trashed models carry 3 where cached cloud models carry 1, which keeps the two sources apart.
    EXPECT_EQ(project->sourceType(), 3u);
    ASSERT_TRUE(project->rootFileModel());
    EXPECT_EQ(idsOf(project->rootFileModel()->childFileModels()), QStringList{"f2"});

    // A trashed map downloads once.
    service.putNode(nodeForm("r1", "f1"));
    // The scripted reply above was for a single list request and did not put f1 into the service's
    // trash. The download needs it there.
    service.addTrashEntry(QJsonObject{{"identifier", "f1"}, {"type", 2}, {"tfiles", QJsonArray{map}}});
    const PXMapModelPtr f1 = trash().getCloudMap(QStringLiteral("f1"));
    ASSERT_TRUE(f1);
    // The second round must be answered from memory, which the single request counted after the
    // loop confirms.
    for (int round = 0; round < 2; ++round) {
        std::pair<PXMapModelPtr, QString> result;
        trash().getCacheMap(f1, [&](const PXMapModelPtr &m, const QString &s) { result = {m, s}; });
        ASSERT_TRUE(waitUntil([&] { return !result.second.isEmpty(); }));
        EXPECT_EQ(result.second, QStringLiteral("200"));
    }
    EXPECT_EQ(service.requestsTo("/recycle/dataFileRecycleGzipDownload").size(), 1);
    ASSERT_TRUE(f1->rootNodeModel());
    EXPECT_EQ(f1->rootNodeModel()->identifier(), QStringLiteral("r1"));

    // A download reply naming an unknown map ignores every node of that reply.
    const qsizetype nodesBefore = trash().cacheNodes().size();
    service.setFault("/recycle/dataFileRecycleGzipDownload",
                     gzipAnswer(QJsonObject{{"state", "200"},
                                            {"tfiles", QJsonArray{QJsonObject{{"identifier", "unknown"}}, QJsonObject{{"identifier", "f2"}}}},
                                            {"tnodes", QJsonArray{nodeForm("r2", "f2")}}}),
                     1);
    std::pair<PXMapModelPtr, QString> result;
    const PXMapModelPtr f2 = trash().getCloudMap(QStringLiteral("f2"));
    trash().getCacheMap(f2, [&](const PXMapModelPtr &m, const QString &s) { result = {m, s}; });
    ASSERT_TRUE(waitUntil([&] { return !result.second.isEmpty(); }));
    // "500" in spite of the "200" in the reply: with its node ignored, f2 has not been loaded. The
    // caller still gets its own model back.
    EXPECT_EQ(result.second, QStringLiteral("500"));
    EXPECT_EQ(result.first, f2);
    EXPECT_EQ(trash().cacheNodes().size(), nodesBefore);
}

// A "204" signs the user out, but only once the completion has run. Code in the completion still
// sees the user online and must go by the state it receives.
TEST_F(CloudCache, TrashListStateCheckComesAfterTheCompletion)
{
    service.setFault("/recycle/dataFileRecycleGzipList", gzipAnswer(QJsonObject{{"state", "204"}}), 1);
    bool onlineAtCompletion = false;
    QString state;
    trash().dataFileRecycleGzipListWithCompletion([&](const std::optional<QJsonObject> &l, const QString &s) {
        EXPECT_FALSE(l.has_value());
        // Read inside the callback, the only place where the order of the two steps can be seen.
        onlineAtCompletion = PXUser::currentUser().isOnline();
        state = s;
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    EXPECT_EQ(state, QStringLiteral("204"));
    EXPECT_TRUE(onlineAtCompletion);
    // Checked without another wait, so the sign-out has to follow the completion directly.
    EXPECT_FALSE(PXUser::currentUser().isOnline());
    EXPECT_TRUE(trash().cloudWasteList().isEmpty());
}

// Sends the two kinds of broken reply to both trash requests. Either way each request completes
// exactly once, with "500", no data and nothing left in the cache.
TEST_F(CloudCache, TrashRequestsAnswerFailedOnceForACutOrUndecodableReply)
{
    // (The network layer resends a request cut on a reused connection once.)
    const std::pair<ScriptedReply, int> faults[] = {{ScriptedReply::closeWithoutAnswer(), 2},
                                                    {ScriptedReply::json(R"({"state":"200"})"), 1}};
    for (const auto &[fault, times] : faults) {
        service.setFault("/recycle/dataFileRecycleGzipList", fault, times);
        int listCalls = 0;
        // Starts with an object in it, so an empty optional afterwards shows that the callback
        // passed none. The download below uses the same trick.
        std::optional<QJsonObject> lists = QJsonObject();
        QString listState;
        trash().dataFileRecycleGzipListWithCompletion([&](const std::optional<QJsonObject> &l, const QString &s) {
            ++listCalls;
            lists = l;
            listState = s;
        });
        ASSERT_TRUE(waitUntil([&] { return listCalls > 0; }));

        service.setFault("/recycle/dataFileRecycleGzipDownload", fault, times);
        // A model made from the bare identifier is enough to ask for a download; no trash list was
        // loaded in this test.
        const PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("f1"));
        int downloadCalls = 0;
        std::optional<QJsonObject> data = QJsonObject();
        QString downloadState;
        trash().dataFileRecycleGzipDownload({map}, [&](const std::optional<QJsonObject> &d, const QString &s) {
            ++downloadCalls;
            data = d;
            downloadState = s;
        });
        ASSERT_TRUE(waitUntil([&] { return downloadCalls > 0; }));
        // Leaves time for a second completion of either request before the counts are compared.
        waitUntil([] { return false; }, 50);

        EXPECT_EQ(listCalls, 1);
        EXPECT_FALSE(lists.has_value());
        EXPECT_EQ(listState, QStringLiteral("500"));
        EXPECT_EQ(downloadCalls, 1);
        EXPECT_FALSE(data.has_value());
        EXPECT_EQ(downloadState, QStringLiteral("500"));
        EXPECT_TRUE(trash().cacheFiles().isEmpty());
        EXPECT_TRUE(trash().cacheNodes().isEmpty());
    }
}

// ---- iCloud records -------------------------------------------------------------------

class ICloudRecords : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        source = std::make_shared<InMemoryCloudRecordSource>();
        // Replaces the source for the whole process, so the static fetch functions read from this
        // object without knowing about the test.
        CloudRecordSource::setCurrent(source);
    }
    void TearDown() override
    {
        // Takes the test's source out again, so later tests do not read records left over from
        // this one.
        CloudRecordSource::setCurrent(nullptr);
        StoreTest::TearDown();
    }

    // Puts the identifier into the fields, replacing one that the caller may have given. The
    // fields are taken by value, so the caller's own map stays as it was.
    static CloudRecord record(const QString &type, const QString &id, QHash<QString, CloudRecordValue> fields = {})
    {
        fields.insert(QStringLiteral("identifier"), id);
        return CloudRecord{type, fields};
    }

    // Waits for a handler called on another thread.
    struct Result
    {
        std::atomic<bool> done{false};
        std::optional<QList<CloudRecord>> records;
        std::optional<CloudError> error;
    };
    // Makes a handler that stores its arguments in a shared Result. The handler holds a reference
    // of its own, so the Result stays alive however late the call comes; calls is a plain pointer
    // and must outlive the fetch.
    static PXCloudKitManager::RecordsHandler into(const std::shared_ptr<Result> &r, std::atomic<int> *calls = nullptr)
    {
        return [r, calls](const std::optional<QList<CloudRecord>> &records, const std::optional<CloudError> &error) {
            if (calls)
                ++*calls;
            r->records = records;
            r->error = error;
            // Written last, because the waiting thread reads records and error as soon as it sees
            // done. The atomic store makes the two earlier writes visible to it.
            r->done = true;
        };
    }
    static bool wait(const std::shared_ptr<Result> &r) { return waitUntil([&] { return r->done.load(); }); }

    // Reads one value of one row. Table and column names cannot be bound as SQL parameters and are
    // put into the text, so they have to be fixed names; the identifier is bound and may contain
    // quotes.
    QVariant column(const QString &table, const QString &column, const QString &id)
    {
        return scalar(db(), QStringLiteral("select %1 as v from %2 where identifier = ?").arg(column, table), {id});
    }

    // The test keeps its own reference and can add records or plan failures after the source has
    // been installed.
    std::shared_ptr<InMemoryCloudRecordSource> source;
};

TEST_F(ICloudRecords, PagedFetchesAndErrors)
{
    for (int i = 0; i < 250; ++i)
        source->addRecord(record(PXCloudKitManager::kProjectType, QStringLiteral("p%1").arg(i)));
    std::atomic<int> calls = 0;
    auto all = std::make_shared<Result>();
    PXCloudKitManager::fetchAllProjectWithCompletionHandler(into(all, &calls));
    ASSERT_TRUE(wait(all));
    waitUntil([] { return false; }, 50);
    // Several pages, but one completion with everything in it.
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(all->records);
    EXPECT_EQ(all->records->size(), 250);
    // Three queries for 250 records hold for page sizes from 84 to 124; with 125 two would do,
    // with 83 four would be needed.
    EXPECT_EQ(source->queryCount(PXCloudKitManager::kProjectType), 3);

    // An empty database: an empty array, no error.
    auto none = std::make_shared<Result>();
    PXCloudKitManager::fetchAllNodeWithFileID(QStringLiteral("m1"), into(none));
    ASSERT_TRUE(wait(none));
    // An empty result is a list without entries; a missing list is kept for errors, so callers can
    // tell the two apart.
    ASSERT_TRUE(none->records);
    EXPECT_TRUE(none->records->isEmpty());
    EXPECT_FALSE(none->error);

    // A map fetch without a predicate.
    auto noPredicate = std::make_shared<Result>();
    PXCloudKitManager::shareInstance()->fetchFileWithPredicate(std::nullopt, QStringLiteral("t"), into(noPredicate));
    ASSERT_TRUE(wait(noPredicate));
    ASSERT_TRUE(noPredicate->error);
    EXPECT_EQ(noPredicate->error->domain, QStringLiteral("No Predicate Seted !!!"));
    // The fetch is refused with the manager's own error, not one from the record source, and no
    // list comes with it.
    EXPECT_EQ(noPredicate->error->code, 3001);
    EXPECT_FALSE(noPredicate->records);

    // An error on page two: no records, and the task keeps its entries.
    source->failOnPage(PXCloudKitManager::kProjectType, 1, CloudError{QStringLiteral("net"), 4, QStringLiteral("lost")});
    auto failed = std::make_shared<Result>();
    // Pages count from 0, so the first page has been fetched when the second fails. Its records
    // are dropped instead of being delivered as a partial list.
    PXCloudKitManager::shareInstance()->fetchProjectsWithProjectIdentifiers(std::nullopt, QStringLiteral("task-2"), into(failed));
    ASSERT_TRUE(wait(failed));
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->code, 4);
    EXPECT_FALSE(failed->records);
    EXPECT_TRUE(PXCloudKitManager::shareInstance()->hasTaskEntries(QStringLiteral("task-2")));

    // Identifiers with a quote are bound, not formatted.
    source->addRecord(record(PXCloudKitManager::kFileType, QStringLiteral("O'Brien map"),
                             {{QStringLiteral("workSpaceIdentifier"), QStringLiteral("O'Brien")}}));
    auto quoted = std::make_shared<Result>();
    PXCloudKitManager::fetchAllFileWithProjectID(QStringLiteral("O'Brien"), into(quoted));
    ASSERT_TRUE(wait(quoted));
    ASSERT_TRUE(quoted->records);
    // The apostrophe would end a quoted string early if the identifier were pasted into the
    // predicate text.
    ASSERT_EQ(quoted->records->size(), 1);
    EXPECT_TRUE(PXCloudKitManager::updateMapModelWithCloudRecord(
        record(PXCloudKitManager::kFileType, QStringLiteral("O'Brien map"), {{QStringLiteral("name"), QStringLiteral("M")}})));
    // The same identifier has to pass through the SQL of the writer too, which makes the row
    // readable under its exact name.
    EXPECT_EQ(column(QStringLiteral("t1_file"), QStringLiteral("name"), QStringLiteral("O'Brien map")).toString(), QStringLiteral("M"));
}

TEST_F(ICloudRecords, ProductionSourceHasNoAccount)
{
    // Removes the fixture's source, after which the default one answers.
    CloudRecordSource::setCurrent(nullptr);
    // Starts at -1, below the statuses the wait accepts, so the loop cannot end before the handler
    // has run.
    std::atomic<int> status = -1;
    PXCloudKitManager::connectiCloudWithComplitionHandler([&](int s, const std::optional<CloudError> &) { status = s; });
    ASSERT_TRUE(waitUntil([&] { return status.load() >= 0; }));
    // The in-memory source would report 1 unless told otherwise, so 3 also shows that it is no
    // longer in use.
    EXPECT_EQ(status.load(), 3);
    auto r = std::make_shared<Result>();
    PXCloudKitManager::fetchAllProjectWithCompletionHandler(into(r));
    ASSERT_TRUE(wait(r));
    EXPECT_TRUE(r->error);
    EXPECT_FALSE(r->records);
}

// Checks how records become rows: which fields replace a column, which columns are kept, and what
// happens to values that are missing. The parts for projects, maps and nodes each use their own
// table.
TEST_F(ICloudRecords, WritersPutRecordsIntoRows)
{
    const QString P = PXCloudKitManager::kProjectType;
    // The same project twice: one row with the record's name, modify time kept.
    ASSERT_TRUE(PXCloudKitManager::updateWorkSpaceModelWithCloudRecord(record(P, QStringLiteral("O'Brien"), {{QStringLiteral("name"), QStringLiteral("One")}})));
    // Plants a marker that no writer would produce, so any rewrite of the column by the second
    // update would show.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral("update t1_workspace set modifyTime = 'kept' where identifier = ?"), {QStringLiteral("O'Brien")}));
    ASSERT_TRUE(PXCloudKitManager::updateWorkSpaceModelWithCloudRecord(record(P, QStringLiteral("O'Brien"),
        {{QStringLiteral("name"), QStringLiteral("Two")}, {QStringLiteral("rootFileIdentifier"), QStringLiteral("f0")}})));
    EXPECT_EQ(count(db(), QStringLiteral("t1_workspace")), 1);
    EXPECT_EQ(column(QStringLiteral("t1_workspace"), QStringLiteral("name"), QStringLiteral("O'Brien")).toString(), QStringLiteral("Two"));
    EXPECT_EQ(column(QStringLiteral("t1_workspace"), QStringLiteral("modifyTime"), QStringLiteral("O'Brien")).toString(), QStringLiteral("kept"));
    // A new record without a name fails and says so.
    QStringList lines;
    // qInstallMessageHandler takes a plain function pointer, and a lambda converts to one only
    // without captures. The static pointer is how the handler reaches the local list.
    static QStringList *capture = nullptr;
    capture = &lines;
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { capture->append(m); });
    EXPECT_FALSE(PXCloudKitManager::updateWorkSpaceModelWithCloudRecord(record(P, QStringLiteral("nameless"))));
    // Restored right after the one call: the handler writes through capture, which points to a
    // local list of this test.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("PXWorkSpaceModel.updateModelWithCloudRecord(),(nameless,) error-2:")));

    // A map: its columns and the download time.
    ASSERT_TRUE(PXCloudKitManager::updateMapModelWithCloudRecord(record(PXCloudKitManager::kFileType, QStringLiteral("m1"),
        {{QStringLiteral("name"), QStringLiteral("Map")}, {QStringLiteral("childsIdentifiersKey"), QStringLiteral("[\"c1\"]")},
         {QStringLiteral("typeKey"), qint64(1)}, {QStringLiteral("isFreelayout"), true}})));
    // The record's field names differ from the columns: childsIdentifiersKey goes to
    // childsIdentifiers and typeKey to type.
    EXPECT_EQ(column(QStringLiteral("t1_file"), QStringLiteral("childsIdentifiers"), QStringLiteral("m1")).toString(), QStringLiteral("[\"c1\"]"));
    EXPECT_EQ(column(QStringLiteral("t1_file"), QStringLiteral("type"), QStringLiteral("m1")).toInt(), 1);
    // The time depends on when the test runs, so it is only checked to be a date that can be
    // parsed.
    EXPECT_TRUE(PXDateUtil::stringToDate(column(QStringLiteral("t1_file"), QStringLiteral("modifyTime"), QStringLiteral("m1")).toString()));

    // Nodes: colour and font partners, NULL columns, pictures.
    const QString N = PXCloudKitManager::kNodeType;
    const QString picture = PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("n1"));
    // Creates the picture's folder first, as QSaveFile does not create missing directories.
    QDir().mkpath(QFileInfo(picture).absolutePath());
    {
        QSaveFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old picture");
        // QSaveFile puts the file in place only on commit; without it there would be no old
        // picture to keep.
        ASSERT_TRUE(f.commit());
    }
    const FontRef font{QStringLiteral("Serif Two"), 14};
    // Covers each way to fill a text column. The font has no text, only its partner, and the
    // border colour has an empty text, so both are made from the partner value. The content colour
    // has a text, which is taken as it stands.
    ASSERT_TRUE(PXCloudKitManager::updateNodeModelWithCloudRecord(record(N, QStringLiteral("n1"),
        {{QStringLiteral("fontKey"), font}, {QStringLiteral("borderColorText"), QString()},
         {QStringLiteral("borderColorKey"), Color::rgb(1, 0, 0, 0.5)}, {QStringLiteral("contentColorText"), QStringLiteral("[1,2,3,1]")},
         {QStringLiteral("alignmentKey"), qint64(2)}, {QStringLiteral("lineThickness"), qint64(3)},
         {QStringLiteral("contentImage"), CloudAsset{QStringLiteral("/nonexistent/picture.jpg")}}})));
    EXPECT_EQ(column(QStringLiteral("t1_node"), QStringLiteral("fontText"), QStringLiteral("n1")).toString(), PXNodeBaseModel::jsonStringFromFont(font));
    EXPECT_EQ(column(QStringLiteral("t1_node"), QStringLiteral("borderColorText"), QStringLiteral("n1")).toString(),
              PXNodeBaseModel::jsonStringFromColor(Color::rgb(1, 0, 0, 0.5)));
    EXPECT_EQ(column(QStringLiteral("t1_node"), QStringLiteral("contentColorText"), QStringLiteral("n1")).toString(), QStringLiteral("[1,2,3,1]"));
    EXPECT_EQ(column(QStringLiteral("t1_node"), QStringLiteral("lineThickness"), QStringLiteral("n1")).toInt(), 3);
    // The first five columns stay NULL even where the record had a value for them, as that value
    // went into the text column or the picture file. textColorText is NULL because the record gave
    // neither a text nor a partner.
    for (const char *nullColumn : {"font", "textColor", "borderColor", "contentColor", "contentImageURL", "textColorText"})
        EXPECT_TRUE(column(QStringLiteral("t1_node"), QLatin1String(nullColumn), QStringLiteral("n1")).isNull()) << nullColumn;
    QFile kept(picture);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old picture")); // unreadable asset: picture kept, row written
    kept.close();

    // Without font text or partner: NULL; a readable asset replaces the picture.
    QTemporaryFile asset;
    // The file gets its name on opening and is deleted along with the object, so asset has to stay
    // in scope until the record is written.
    ASSERT_TRUE(asset.open());
    asset.write("new picture");
    asset.close();
    // Updates the row written above with a record that has hardly any fields, so a value left over
    // from the first write would be noticed.
    ASSERT_TRUE(PXCloudKitManager::updateNodeModelWithCloudRecord(record(N, QStringLiteral("n1"),
        {{QStringLiteral("contentImage"), CloudAsset{asset.fileName()}}})));
    // The first record had filled this column. A field missing from a later record clears it and
    // does not keep the old value.
    EXPECT_TRUE(column(QStringLiteral("t1_node"), QStringLiteral("fontText"), QStringLiteral("n1")).isNull());
    // kept was closed after the first read, so opening it again reads the file that is now under
    // this path.
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("new picture"));
}

// Two separate rules: completions arrive on the main thread wherever the request began, and a map
// download does not touch the login, unlike the list and trash requests.
TEST_F(CloudCache, MapDownloadsLeaveLoginAndTokenAloneAndWorkComesToTheMainThread)
{
    serveProjects();
    // A request started on another thread runs on the main thread.
    QString state;
    Qt::HANDLE completedOn = nullptr;
    std::thread worker([&] {
        cache().requestProjectGzipInfo({}, [&](const QString &s, const std::optional<QJsonObject> &) {
            completedOn = QThread::currentThreadId();
            state = s;
        });
    });
    // The worker only hands the request over, so it can be joined at once. The request proceeds
    // while the main thread waits below.
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    // Compared with the thread of the test, which is the main thread here.
    EXPECT_EQ(completedOn, QThread::currentThreadId());
    EXPECT_EQ(cache().cloudFiles().size(), 3);

    // A map download answered "204" with a token: no state check, no token.
    service.setFault("/data/fileGzipSynchronousDownload",
                     gzipAnswer(QJsonObject{{"state", "204"}, {"token", "other"}, {"tfiles", QJsonArray{QJsonObject{{"identifier", "f2"}}}},
                                            {"tnodes", QJsonArray{nodeForm("r2", "f2")}}}),
                     1);
    const auto [map, s] = open(cache().getCloudMap(QStringLiteral("f2")));
    EXPECT_EQ(s, QStringLiteral("500")); // not "200", though the map is now cached
    EXPECT_TRUE(cache().getCacheMap(QStringLiteral("f2")));
    // The same "204" signs the user out when it answers a trash list or a token check; here the
    // flag must stay.
    EXPECT_TRUE(PXUser::currentUser().isOnline());
    // The token in the reply is ignored, and the one from before the download is still in use.
    EXPECT_EQ(PXUser::currentUser().token(), QStringLiteral("tk-0"));
}
