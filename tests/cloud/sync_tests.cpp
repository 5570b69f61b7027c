// Incremental upload and download into the store against the fake service:
// which parts of a project go up, the stamping of the service's upload time,
// saving a download, and what failures and quitting leave behind.
#include "cloud/PXServiceDownloadData.h"
#include "cloud/PXServiceTimeInfoData.h"
#include "data_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

using namespace Loopback;
using namespace std::chrono_literals;

namespace {

// Times are text with milliseconds, and they ascend: T0 stands for the local state before a sync,
// T1 and T2 for successive upload times of the service. The tests compare them as exact strings,
// so a change of format on the way to the store shows up.
const QString T0 = QStringLiteral("2026-01-01 00:00:00.000");
const QString T1 = QStringLiteral("2026-03-01 10:00:00.000");
const QString T2 = QStringLiteral("2026-03-02 11:30:00.250");

// A map as the service lists it. It carries "uploadTime" and no "modifyTime", the same shape
// whether it is used in a summary or in a download. The owning project is fixed to "s1".
QJsonObject mapForm(const QString &id, const QString &uploadTime)
{
    return QJsonObject{{"identifier", id}, {"name", "Map " + id}, {"workSpaceIdentifier", "s1"}, {"uploadTime", uploadTime}};
}

} // namespace

// Adds to the base fixture a complete sync round trip and readers for its traces: the rows in the
// store, the requests the service received and the pending picture list on disk. The models, the
// store and the default fake service come from the base class, so a test that swaps the home
// directory or the service must also repoint the shared objects.
class CloudSync : public CloudData
{
protected:
    // The failure test shortens the timeout on the client that util() hands out. It is put back
    // here, before the base class tears down, so a short limit can't leak into the next test.
    void TearDown() override
    {
        util().httpClient()->setTransferTimeout(HttpClient::kDefaultTransferTimeout);
        CloudData::TearDown();
    }

    // The project "s1" with its rows stored, its project row modified at T0.
    std::shared_ptr<PXWorkSpaceModel> storedProject()
    {
        // The time is set before the save so that the project row holds T0 as well as the model.
        // The rows of the maps and nodes follow through storeProject().
        auto space = project();
        space->setModifyTime(T0);
        EXPECT_TRUE(space->saveDataWithDB(db(), ST_EDIT));
        storeProject();
        return space;
    }

    // Asks for the summary of the project, then uploads what differs.
    std::optional<bool> sync(const std::shared_ptr<PXSpaceBaseModel> &space)
    {
        // Runs the two halves of an incremental sync and waits for both. The result has three
        // states: true or false as the upload reported it, and empty when the upload never
        // reported within ten seconds. Comparing with true or false therefore also catches a lost
        // callback.
        std::optional<QJsonObject> reply;
        bool answered = false;
        util().requestProjectGzipInfo({space->identifier()}, [&](const QString &, const std::optional<QJsonObject> &r) {
            reply = r;
            answered = true;
        });
        // No answer in time and an answer without a body both count as a failed sync; the upload
        // isn't started without a summary to compare against.
        if (!waitUntil([&] { return answered; }, 10000) || !reply)
            return false;
        auto summary = PXServiceTimeInfoData::fromJson(*reply);
        std::optional<bool> result;
        summary->uploadDifferentFileInLocalSpace(space, {}, [&](bool ok) {
            // The callback must fire once per upload. A second call would otherwise just overwrite
            // the first result unnoticed.
            EXPECT_FALSE(result.has_value()) << "reported twice";
            result = ok;
        });
        // The return value isn't needed, because a timeout leaves the optional empty and the
        // caller sees that.
        waitUntil([&] { return result.has_value(); }, 10000);
        return result;
    }

    // Reads the time from the table, not from the model, so a stamp that reached memory but not
    // the store is noticed. The table name goes into the text because SQL can't bind a name; the
    // identifier is bound.
    QString storedTime(const QString &table, const QString &id)
    {
        return scalar(db(), QStringLiteral("select modifyTime as v from %1 where identifier = ?").arg(table), {id}).toString();
    }

    // Every row of a table as text, sorted, without the named columns.
    QStringList rows(const QString &table, const QStringList &without = {})
    {
        // The column names come from the table itself, so a column added to the schema later joins
        // the comparison without a change here.
        QStringList columns;
        for (const QString &info : tableInfo(db(), table))
            columns.append(info.section(QLatin1Char(' '), 0, 0));
        QStringList out;
        PXResultSetPtr rs = db()->executeQuery(QStringLiteral("select * from %1").arg(table));
        while (rs && rs->next()) {
            QStringList cells;
            // Callers leave out columns that are known to differ between the two states they
            // compare; the remaining cells must match as text.
            for (const QString &column : std::as_const(columns))
                if (!without.contains(column))
                    cells.append(column + QLatin1Char('=') + rs->objectForColumn(column).toString());
            out.append(cells.join(QLatin1Char('|')));
        }
        // A select without "order by" promises no order, so the lines are sorted before two
        // snapshots are compared.
        out.sort();
        return out;
    }

    // The short form looks at the fixture's own service. The failure test starts a separate
    // service for each case and must pass that one in.
    QStringList uploadedFiles() const { return uploadedFiles(service); }
    static QStringList uploadedFiles(const FakeCloudService &to)
    {
        // Looks at the last upload request alone and gives an empty list when there was none.
        // Tests clear the request log before a sync so that an earlier upload can't be mistaken
        // for the new one.
        const auto uploads = to.requestsTo("/data/fileSynchronousUpload");
        return uploads.isEmpty() ? QStringList{} : ids(listInBody(uploads.last(), "tfiles"));
    }

    QStringList pendingPictures() const
    {
        QStringList out;
        // Reads the pending list afresh instead of asking the running uploader, which shows what a
        // restarted program would find. A user without an entry gives an empty list.
        if (const auto user = PXServiceImageData::read(QStringLiteral("check"))->getUser(util().getUserID()))
            for (const auto &item : user->listImage)
                out.append(item.identifier);
        return out;
    }
};

// Needs no service: the summary is parsed from a literal reply and compared with models in memory.
TEST_F(CloudSync, SummaryDecidesWhatChanged)
{
    // The number 7 and the string "x" are entries that aren't objects. They must be skipped
    // without losing their neighbours: two project entries leave one, four file entries leave
    // three. The map "f1" is listed twice on purpose, first at T0 and then at T1.
    const QJsonObject reply{
        {"state", "200"},
        {"tworkspaces", QJsonArray{7, QJsonObject{{"identifier", "s1"}, {"uploadTime", T0}, {"tfileCount", 2}, {"name", "P"}}}},
        {"tfiles", QJsonArray{"x", mapForm("f0", T0), mapForm("f1", T0), mapForm("f1", T1)}}};
    const auto summary = PXServiceTimeInfoData::fromJson(reply);
    ASSERT_EQ(summary->tworkspaces.size(), 1);
    EXPECT_EQ(summary->tworkspaces[0].tfileCount, 2);
    ASSERT_EQ(summary->tfiles.size(), 3);
    EXPECT_EQ(summary->tfiles[0]->modifyTime(), T0); // "uploadTime" in place of "modifyTime"

    auto space = project(); // f0 and f1 at T0
    const PXMapModelPtr root = space->rootFileModel();
    const PXMapModelPtr map = m_maps[1];
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QStringList expected;
    };
    // The duplicate "f1" matters to the first two cases. At local time T0 nothing differs, and at
    // T1 the map is reported although the second copy says T1, so the comparison uses the first
    // copy. An empty or unreadable local time counts as changed. In the last case "f2" is reported
    // despite its T0 because the summary doesn't list it, while the untouched "f1" stays out.
    const QList<Case> cases{
        {"unchanged (first server copy wins)", [] {}, {}},
        {"map edited", [&] { map->setModifyTime(T1); }, {"f1"}},
        {"empty local time", [&] { map->setModifyTime(QString()); }, {"f1"}},
        {"unreadable local time", [&] { map->setModifyTime(QStringLiteral("yesterday")); }, {"f1"}},
        {"folder and new map", [&] {
             root->setModifyTime(T2);
             auto added = std::make_shared<PXMapSqliteModel>();
             added->setShouldUpdateData(false);
             added->setIdentifier(QStringLiteral("f2"));
             added->setModifyTime(T0);
             root->setChildFileModels({map, added});
         }, {"f0", "f2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the same models, so times and children are put back before each change.
        // Without this the unreadable time of one case would still be there in the next.
        root->setModifyTime(T0);
        map->setModifyTime(T0);
        root->setChildFileModels({map});
        c.change();
        QStringList got;
        for (const auto &m : summary->findDifferentMapWithMapModel(root))
            got.append(m->identifier());
        // The order is part of the expectation: the folder "f0" comes before its child "f2".
        EXPECT_EQ(got, c.expected);
    }

    // The project's own form.
    space->setModifyTime(T0);
    EXPECT_FALSE(summary->projectDiffers(*space));
    space->setModifyTime(T1);
    EXPECT_TRUE(summary->projectDiffers(*space));
    space->setModifyTime(QString());
    EXPECT_TRUE(summary->projectDiffers(*space));
    // An identifier missing from the summary means the project is new to the service. It differs
    // even though its time is the T0 that matched a few lines above.
    space->setIdentifier(QStringLiteral("never uploaded"));
    space->setModifyTime(T0);
    EXPECT_TRUE(summary->projectDiffers(*space));

    // A summary whose project list is not a list reads nothing.
    const auto broken = PXServiceTimeInfoData::fromJson(QJsonObject{{"tworkspaces", "x"}, {"tfiles", QJsonArray{mapForm("f0", T0)}}});
    EXPECT_TRUE(broken->tworkspaces.isEmpty());
    // The list of files here is well formed, yet it is dropped too: a bad project list stops the
    // reading of the whole summary.
    EXPECT_TRUE(broken->tfiles.isEmpty());
}

// Walks one project through successive syncs, where each depends on the times that the one before
// left behind. The order of the sections can't be changed freely.
TEST_F(CloudSync, IncrementalUploadSendsOnlyWhatChangedAndStampsTheServerTime)
{
    auto space = storedProject();

    // Never uploaded: the project, every folder and map and all their nodes.
    service.setNextUploadTime(T1);
    ASSERT_EQ(sync(space), true);
    auto upload = service.requestsTo("/data/fileSynchronousUpload");
    ASSERT_EQ(upload.size(), 1);
    EXPECT_EQ(ids(listInBody(upload[0], "tworkspaces")), QStringList{"s1"});
    EXPECT_EQ(ids(listInBody(upload[0], "tfiles")), (QStringList{"f0", "f1"}));
    // One list carries the nodes of the uploaded maps, and their order is checked as well.
    EXPECT_EQ(ids(listInBody(upload[0], "tnodes")), (QStringList{"r", "a", "a1", "b"}));
    // Of the four nodes just "b" ends up with a picture at the service.
    EXPECT_EQ(service.pictures().keys(), QStringList{"b"});
    // Local times now equal the server's text exactly.
    EXPECT_EQ(space->modifyTime(), T1);
    EXPECT_EQ(storedTime(QStringLiteral("t1_workspace"), QStringLiteral("s1")), T1);
    // Both copies of the time must be stamped. If just the model were, the map would look changed
    // again after a restart; if just the row were, the next sync in this session would send it
    // again.
    for (const auto &m : m_maps) {
        EXPECT_EQ(m->modifyTime(), T1);
        EXPECT_EQ(storedTime(QStringLiteral("t1_file"), m->identifier()), T1);
    }

    // Unchanged since: no upload request, success.
    service.server().clearRequests();
    ASSERT_EQ(sync(space), true);
    // An empty log proves that success was reported without an upload. The result alone would be
    // the same if everything had been sent again.
    EXPECT_TRUE(service.requestsTo("/data/fileSynchronousUpload").isEmpty());

    // One node edited: only its map (stamped by the node's setter) and its nodes.
    const PXMapModelPtr map = m_maps[1];
    const PXNodeModelPtr a = m_nodes[1];
    // The edit reaches the map's time through the node, so the node must know its map and have
    // updating switched on before the text is set.
    a->setMapModel(map);
    a->setShouldUpdateData(true);
    a->setNodeString(QStringLiteral("edited"));
    // If the setter left the time at T1, the map would still equal the summary and the edit would
    // stay at home.
    EXPECT_NE(map->modifyTime(), T1);
    service.setNextUploadTime(T2);
    ASSERT_EQ(sync(space), true);
    upload = service.requestsTo("/data/fileSynchronousUpload");
    ASSERT_EQ(upload.size(), 1);
    // Editing a node doesn't touch the project's own time, which is still T1 as on the service, so
    // the project form is left out.
    EXPECT_TRUE(listInBody(upload[0], "tworkspaces").isEmpty());
    EXPECT_EQ(ids(listInBody(upload[0], "tfiles")), QStringList{"f1"});
    // The map is the smallest unit that is sent: one edited node takes all four nodes of its map
    // along.
    EXPECT_EQ(ids(listInBody(upload[0], "tnodes")), (QStringList{"r", "a", "a1", "b"}));
    EXPECT_EQ(service.nodes().value(QStringLiteral("a")).value(QStringLiteral("nodeString")).toString(), QStringLiteral("edited"));
    EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f1")), T2);
    // A map that wasn't part of the upload keeps its earlier stamp. Giving it T2 would make it
    // differ from the service's T1 and send it needlessly next time.
    EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f0")), T1);

    // A folder made since the last upload goes up too.
    service.server().clearRequests();
    auto folder = std::make_shared<PXMapSqliteModel>();
    folder->setShouldUpdateData(false);
    folder->setIdentifier(QStringLiteral("f3"));
    folder->setName(QStringLiteral("New folder"));
    folder->setWorkSpaceIdentifier(QStringLiteral("s1"));
    folder->setParentIdentifier(QStringLiteral("f0"));
    folder->saveToDataBase(db(), ST_EDIT);
    space->rootFileModel()->setChildFileModels({map, folder});
    ASSERT_EQ(sync(space), true);
    // The parent "f0" isn't sent although it has a new child, because its own time still matches
    // the service.
    EXPECT_EQ(uploadedFiles(), QStringList{"f3"});

    // Without a loaded root folder: false at once, nothing sent.
    service.server().clearRequests();
    space->setRootFileModel(nullptr);
    std::optional<bool> result;
    // The result is checked right after the call without waiting, so the refusal has to be
    // reported before the function returns.
    PXServiceTimeInfoData().uploadDifferentFileInLocalSpace(space, {}, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    EXPECT_TRUE(service.server().requests().isEmpty());
}

// Stamping after an upload must not cover an edit made in the meantime. If the map took the time
// T1 here, it would equal the service's copy and the typed text would never be sent.
TEST_F(CloudSync, NodeEditedWhileItsMapIsInFlightKeepsItsTime)
{
    auto space = storedProject();
    const PXMapModelPtr map = m_maps[1];
    const PXNodeModelPtr a = m_nodes[1];
    a->setMapModel(map);
    a->setShouldUpdateData(true);
    // The edit lands while the body is on its way.
    QObject context;
    bool edited = false;
    // The context object owns the connection, which lets the test remove this handler before the
    // second sync. The flag limits the edit to the first progress signal, since several can arrive
    // for one upload.
    QObject::connect(&util(), &PXServiceSessionUtil::progressValueChanged, &context, [&](double, double) {
        if (!edited) {
            edited = true;
            QThread::msleep(2); // a later modify time than the form's
            a->setNodeString(QStringLiteral("typed during the upload"));
        }
    });
    service.setNextUploadTime(T1);
    ASSERT_EQ(sync(space), true);
    ASSERT_TRUE(edited);
    // The map keeps the time of the edit, and the store holds that same time, so the difference
    // survives a restart.
    EXPECT_NE(map->modifyTime(), T1);
    EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f1")), map->modifyTime());
    EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f0")), T1); // the rest is stamped

    // The next incremental upload sends that map again.
    QObject::disconnect(&util(), nullptr, &context, nullptr);
    service.server().clearRequests();
    service.setNextUploadTime(T2);
    ASSERT_EQ(sync(space), true);
    // The service holds "f1" at T1 and the local time is that of the edit, so this map alone goes
    // up; "f0" equals T1 on both sides.
    EXPECT_EQ(uploadedFiles(), QStringList{"f1"});
    EXPECT_EQ(service.nodes().value(QStringLiteral("a")).value(QStringLiteral("nodeString")).toString(),
              QStringLiteral("typed during the upload"));
}

// Uploads, switches to an empty home and downloads, then compares the rows of all three tables
// with snapshots from before the switch.
TEST_F(CloudSync, UploadedProjectDownloadsIntoAFreshHomeAsTheSameRows)
{
    auto space = storedProject();
    service.setNextUploadTime(T1);
    ASSERT_EQ(sync(space), true);
    // Taken while db() still opens the old home. The project's modify time and the nodes' picture
    // address are left out because a download changes both. The files are compared in full, since
    // the upload stamped them with the T1 that the download brings back.
    const QStringList projects = rows(QStringLiteral("t1_workspace"), {QStringLiteral("modifyTime")});
    const QStringList files = rows(QStringLiteral("t1_file"));
    const QStringList nodes = rows(QStringLiteral("t1_node"), {QStringLiteral("contentImageURL")});

    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    qputenv("PLEXORA_HOME", fresh.path().toUtf8());
    // The shared manager must be dropped after the variable is set; it would otherwise keep
    // serving the store of the old home.
    PXSqliteModelManager::resetSharedManagerForTesting();
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    // Proves that the store is really the new one. With the old rows still in place, the
    // comparisons below would pass without any download.
    EXPECT_EQ(count(db(), QStringLiteral("t1_node")), 0);

    std::optional<QJsonObject> data;
    QString state;
    util().downloadProjectWithIdentifiers({QStringLiteral("s1")}, [&](const std::optional<QJsonObject> &d, const QString &s) {
        data = d;
        state = s;
    });
    // Waits for the state, not for the data, because a failed download reports a state and may
    // bring no data.
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    ASSERT_TRUE(data);
    const auto download = PXServiceDownloadData::fromJson(*data);
    for (const auto &m : download->tfiles)
        EXPECT_EQ(m->sourceType(), 3u);
    EXPECT_TRUE(download->saveDataToLocal());

    EXPECT_EQ(rows(QStringLiteral("t1_workspace"), {QStringLiteral("modifyTime")}), projects);
    EXPECT_EQ(rows(QStringLiteral("t1_file")), files);
    EXPECT_EQ(rows(QStringLiteral("t1_node"), {QStringLiteral("contentImageURL")}), nodes);
    // The project comes without a modify time, so its form goes up again next time.
    EXPECT_TRUE(storedTime(QStringLiteral("t1_workspace"), QStringLiteral("s1")).isEmpty());
    // The picture address is kept for the node view to fetch.
    EXPECT_EQ(scalar(db(), QStringLiteral("select contentImageURL as v from t1_node where identifier = 'b'")).toString(),
              service.pictureUrl(QStringLiteral("b")));
    // A node without a picture must get no address; "b" is the one node with a picture.
    EXPECT_TRUE(scalar(db(), QStringLiteral("select contentImageURL as v from t1_node where identifier = 'a'")).toString().isEmpty());
}

// Three parts on one store: a good download over existing rows, replies with malformed lists, and
// a download that fails while it is being written.
TEST_F(CloudSync, DownloadReplacesNamedRowsKeepsTheRestAndRollsBackOnFailure)
{
    storedProject();
    auto extra = std::make_shared<PXMapSqliteModel>();
    extra->setShouldUpdateData(false);
    extra->setIdentifier(QStringLiteral("local only"));
    extra->setWorkSpaceIdentifier(QStringLiteral("s1"));
    extra->setName(QStringLiteral("Mine"));
    // Saving with ST_EDIT also creates a row that doesn't exist yet; the name is read back further
    // down.
    extra->saveToDataBase(db(), ST_EDIT);

    QJsonObject f1 = mapForm(QStringLiteral("f1"), T1);
    f1.insert(QStringLiteral("name"), QStringLiteral("From the cloud"));
    // The reply names one project, one map and one node. The rows it doesn't name, such as the
    // node "a1" of the very map that is replaced, serve to show that saving doesn't clear a map
    // first.
    const QJsonObject reply{{"tworkspaces", QJsonArray{QJsonObject{{"identifier", "s1"}, {"name", "Cloud"}, {"rootFileIdentifier", "f0"}}}},
                            {"tfiles", QJsonArray{f1}},
                            {"tnodes", QJsonArray{QJsonObject{{"identifier", "a"}, {"mapIdentifier", "f1"}, {"nodeString", "cloud a"}}}}};
    ASSERT_TRUE(PXServiceDownloadData::fromJson(reply)->saveDataToLocal());
    // The text of a node sits in "nodeString", that of a project or map in "name"; the helper
    // picks the column from the table.
    auto name = [&](const char *table, const char *id) {
        return scalar(db(), QStringLiteral("select %1 as v from %2 where identifier = ?")
                                .arg(QLatin1String(std::string_view(table) == "t1_node" ? "nodeString" : "name"), QLatin1String(table)),
                      {QLatin1String(id)}).toString();
    };
    EXPECT_EQ(name("t1_workspace", "s1"), QStringLiteral("Cloud"));
    EXPECT_EQ(name("t1_file", "f1"), QStringLiteral("From the cloud"));
    // The reply has "uploadTime" alone, so this value shows that the service's time becomes the
    // row's modify time.
    EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f1")), T1);
    EXPECT_EQ(name("t1_node", "a"), QStringLiteral("cloud a"));
    EXPECT_EQ(name("t1_file", "local only"), QStringLiteral("Mine"));
    // The map "f1" was replaced but its node "a1" wasn't in the reply and is still there.
    EXPECT_EQ(name("t1_node", "a1"), QStringLiteral("text of a1"));

    // Lists that are not lists: nothing at all, or the projects only.
    const QStringList before = rows(QStringLiteral("t1_file"));
    EXPECT_TRUE(PXServiceDownloadData::fromJson(QJsonObject{{"tworkspaces", ""}, {"tfiles", QJsonArray{mapForm("n1", T1)}}})->tfiles.isEmpty());
    const auto projectsOnly = PXServiceDownloadData::fromJson(QJsonObject{
        {"tworkspaces", QJsonArray{QJsonObject{{"identifier", "s9"}, {"name", "Nine"}}}}, {"tfiles", ""},
        {"tnodes", QJsonArray{QJsonObject{{"identifier", "n9"}}}}});
    EXPECT_EQ(projectsOnly->tworkspaces.size(), 1);
    // The node list is valid here, but without a readable file list the nodes are dropped as well.
    // Just the project remains.
    EXPECT_TRUE(projectsOnly->tnodes.isEmpty());

    // A row that cannot be written takes the whole download back.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON t1_node WHEN new.identifier = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The refused node is listed last, after a project, a map and a good node, so there is
    // something in each table that must be taken back.
    const QJsonObject failing{{"tworkspaces", QJsonArray{QJsonObject{{"identifier", "s2"}, {"name", "Two"}}}},
                              {"tfiles", QJsonArray{mapForm(QStringLiteral("g1"), T1)}},
                              {"tnodes", QJsonArray{QJsonObject{{"identifier", "ok"}}, QJsonObject{{"identifier", "bad"}}}}};
    EXPECT_FALSE(PXServiceDownloadData::fromJson(failing)->saveDataToLocal());
    EXPECT_EQ(rows(QStringLiteral("t1_file")), before);
    // The count comes back as a number, and zero reads as false: neither the new project nor the
    // good node survived.
    EXPECT_FALSE(scalar(db(), QStringLiteral("select count(*) as v from t1_workspace where identifier = 's2'")).toBool());
    EXPECT_FALSE(scalar(db(), QStringLiteral("select count(*) as v from t1_node where identifier = 'ok'")).toBool());
}

// Each transfer against a service that cuts the request body, answers 500
// or stalls: the failure is reported, nothing is stamped or lost, and the
// next run to a healthy service sends exactly what was missing.
TEST_F(CloudSync, FailuresLoseNothingAndTheNextRunSendsWhatWasMissing)
{
    // Every step is combined with every fault, four times three, so twelve cases in all.
    enum class Fault { Cut, Status500, Stall };
    enum class Step { ProjectUpload, MapUpload, PictureBatch, Download };
    const QList<std::pair<Fault, const char *>> faults{{Fault::Cut, "cut body"}, {Fault::Status500, "500"}, {Fault::Stall, "stall"}};
    const QList<std::tuple<Step, QByteArray, const char *>> steps{
        {Step::ProjectUpload, "/data/dataSynchronousUpload", "project upload"},
        {Step::MapUpload, "/data/fileSynchronousUpload", "map upload"},
        {Step::PictureBatch, "/file/up", "picture batch"},
        {Step::Download, "/data/dataSynchronousDownload", "download"}};
    // Ends a stalled transfer after 400 ms, well within the ten seconds the waits allow. Otherwise
    // the stall cases would last for the default timeout.
    util().httpClient()->setTransferTimeout(400ms);
    for (const auto &[step, endpoint, stepName] : steps) {
        for (const auto &[fault, faultName] : faults) {
            SCOPED_TRACE(std::string(stepName) + " / " + faultName);
            // A fresh service and store for each case.
            QTemporaryDir home;
            // The order matters: first the new home, then the reset of the store, then the host of
            // the new service and last the picture uploader, which reads its pending list from the
            // new home.
            qputenv("PLEXORA_HOME", home.path().toUtf8());
            PXSqliteModelManager::resetSharedManagerForTesting();
            FakeCloudService healthy;
            ASSERT_TRUE(healthy.start());
            UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, healthy.hostAndPort());
            PXServiceImageFile::resetForTesting();
            PXServiceImageFile::sharedPXServiceImageFile()->read(QStringLiteral("test"));
            auto space = storedProject();
            healthy.setNextUploadTime(T1);
            if (step == Step::Download) {
                // Something to download first, then local edits it must not touch.
                ASSERT_EQ(sync(space), true);
                // Written by SQL past the models, so the row differs from the service's copy. If a
                // failed download were saved after all, the name would change back and the
                // snapshot below would no longer match.
                ASSERT_TRUE(db()->executeUpdate(QStringLiteral("update t1_file set name = 'local' where identifier = 'f1'")));
            }
            // Taken after any preparing sync, so the stamps of that sync belong to the expected
            // state.
            const QStringList filesBefore = rows(QStringLiteral("t1_file"));
            const QStringList spacesBefore = rows(QStringLiteral("t1_workspace"));

            // Each fault is armed for the first run alone: the count passed last is used up by it,
            // and the second run meets the same service in good health.
            switch (fault) {
            case Fault::Cut:
                // The network layer resends a request cut on a reused connection
                // once, so the cut comes twice.
                healthy.server().cutRequestBody(FakeCloudService::kBasePath + endpoint, 10, 2);
                break;
            case Fault::Status500:
                healthy.setFault(endpoint, ScriptedReply::json(R"({"state":"500"})", 500), 1);
                break;
            case Fault::Stall:
                healthy.setFault(endpoint, ScriptedReply::noAnswer(), 1);
                break;
            }

            switch (step) {
            case Step::ProjectUpload: {
                QString state;
                util().uploadProjectsWithSpaceModels(QList<std::shared_ptr<PXSpaceBaseModel>>{space},
                                                     [&](const QString &s) { state = s; });
                ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
                // All three faults end in the same state. A cut body and a stall bring no usable
                // HTTP status, yet the caller sees "500" for them too.
                EXPECT_EQ(state, QStringLiteral("500"));
                // The pictures wait for the text: when the project upload fails, no picture may
                // have reached the service.
                EXPECT_TRUE(healthy.pictures().isEmpty());
                healthy.server().clearRequests();
                // The wait below ends as soon as the state isn't empty, so the old "500" has to go
                // first or the wait would end at once.
                state.clear();
                util().uploadProjectsWithSpaceModels(QList<std::shared_ptr<PXSpaceBaseModel>>{space},
                                                     [&](const QString &s) { state = s; });
                ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
                EXPECT_EQ(state, QStringLiteral("200"));
                EXPECT_EQ(healthy.files().size(), 2);
                EXPECT_EQ(healthy.pictures().keys(), QStringList{"b"});
                break;
            }
            case Step::MapUpload:
                EXPECT_EQ(sync(space), false);
                EXPECT_EQ(rows(QStringLiteral("t1_file")), filesBefore); // nothing stamped
                EXPECT_EQ(rows(QStringLiteral("t1_workspace")), spacesBefore);
                // The model in memory is checked beside the rows, because the next comparison
                // works from its time.
                EXPECT_EQ(space->modifyTime(), T0);
                healthy.server().clearRequests();
                ASSERT_EQ(sync(space), true);
                EXPECT_EQ(uploadedFiles(healthy), (QStringList{"f0", "f1"}));
                EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f1")), T1);
                break;
            case Step::PictureBatch:
                // The sync counts as failed although the text arrived; success includes the
                // pictures.
                EXPECT_EQ(sync(space), false);
                // The text went up and is stamped; the picture stays pending.
                EXPECT_EQ(storedTime(QStringLiteral("t1_file"), QStringLiteral("f1")), T1);
                EXPECT_EQ(pendingPictures(), QStringList{"b"});
                EXPECT_TRUE(healthy.pictures().isEmpty());
                healthy.server().clearRequests();
                // The retry works from the pending list and not from a new comparison. The maps
                // already match the service's times, so a comparison would find nothing to send.
                PXServiceImageFile::sharedPXServiceImageFile()->startUploadFor(util().getUserID(),
                                                                             QStringLiteral("test"));
                ASSERT_TRUE(waitUntil([&] { return healthy.pictures().contains(QStringLiteral("b")); }, 10000));
                // The service has the picture slightly before the client has the answer and
                // rewrites its list, so the two are waited for in turn.
                ASSERT_TRUE(waitUntil([&] { return pendingPictures().isEmpty(); }));
                // One batch is enough for the missing picture, and the text isn't sent a second
                // time.
                EXPECT_EQ(healthy.requestsTo("/file/up").size(), 1);
                EXPECT_TRUE(healthy.requestsTo("/data/fileSynchronousUpload").isEmpty());
                break;
            case Step::Download: {
                QString state;
                std::optional<QJsonObject> data;
                util().downloadProjectWithIdentifiers({QStringLiteral("s1")}, [&](const std::optional<QJsonObject> &d, const QString &s) {
                    data = d;
                    state = s;
                });
                ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
                EXPECT_EQ(state, QStringLiteral("500"));
                // The caller saves only a "200" download: rows unchanged.
                if (state == QStringLiteral("200") && data)
                    PXServiceDownloadData::fromJson(*data)->saveDataToLocal();
                EXPECT_EQ(rows(QStringLiteral("t1_file")), filesBefore);
                break;
            }
            }
            // Both shared objects outlive the loop body. They are dropped before the temporary
            // home is deleted and the service of this case goes away.
            PXServiceImageFile::resetForTesting();
            PXSqliteModelManager::resetSharedManagerForTesting();
        }
    }
}

// ---- quitting during a sync ----------------------------------------------------------
// The parent test runs the child steps below in a child process of this
// executable and kills it (SIGKILL) part-way.

namespace {

// Names the step that a child process is to run. It is unset in a normal run, where the two child
// steps skip themselves.
const char *const kChildEnv = "PLEXORA_SYNC_CHILD";
// Nodes in one download. The parent divides the rows it finds by this number, so child and parent
// must share it.
constexpr int kDownloadNodes = 6000;

QByteArray childMode()
{
    return qgetenv(kChildEnv);
}

} // namespace

// Saves downloads in an endless loop and ends only by being killed. It writes to the home the
// parent chose, because the parent opens that store afterwards.
TEST_F(CloudSync, ChildStepDownloadSave)
{
    if (childMode() != "download")
        GTEST_SKIP() << "run by QuittingDuringASync";
    const QString target = QString::fromLocal8Bit(qgetenv("PLEXORA_SYNC_HOME"));
    qputenv("PLEXORA_HOME", target.toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    // Each round downloads new rows: a map and its nodes.
    for (int round = 0;; ++round) {
        // The identifiers contain the round, "r0n0" to "r0n5999" and then "r1n0" onwards, so no
        // round replaces the rows of another and the row count grows by 6000 for each save.
        QJsonArray nodes;
        for (int i = 0; i < kDownloadNodes; ++i)
            nodes.append(QJsonObject{{"identifier", QStringLiteral("r%1n%2").arg(round).arg(i)}, {"mapIdentifier", "f1"},
                                     {"nodeString", QString(200, QLatin1Char('x'))}});
        // Each round adds one new map, "f0", "f1" and so on, while the project row stays the same.
        // The number of map rows thus equals the number of finished saves.
        const auto data = PXServiceDownloadData::fromJson(QJsonObject{
            {"tworkspaces", QJsonArray{QJsonObject{{"identifier", "s1"}, {"name", "P"}}}},
            {"tfiles", QJsonArray{mapForm(QStringLiteral("f%1").arg(round), T1)}},
            {"tnodes", nodes}});
        // Announced before the save starts and flushed at once. Output to a pipe is buffered, and
        // the parent times its kill by this line.
        printf("saving %d\n", round);
        fflush(stdout);
        data->saveDataToLocal();
    }
}

TEST_F(CloudSync, ChildStepPictureRun)
{
    if (childMode() != "pictures")
        GTEST_SKIP() << "run by QuittingDuringASync";
    const QString target = QString::fromLocal8Bit(qgetenv("PLEXORA_SYNC_HOME"));
    qputenv("PLEXORA_HOME", target.toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    PXServiceImageFile::resetForTesting();
    PXServiceImageFile::sharedPXServiceImageFile()->read(QStringLiteral("child"));
    // Each picture answered a little later, each acknowledgement announced.
    service.server().route("/OssService/file/up", [this](const RecordedRequest &r) {
        // The fake service takes the picture in first and the acknowledgement is printed before
        // the reply goes back. The child can therefore die with a picture announced here that its
        // own list still holds as pending.
        ScriptedReply reply = service.answer(r);
        // The last part of the form is the JSON object that names the pictures of the batch.
        const auto parts = splitMultipart(r.body, multipartBoundary(r.header("Content-Type")));
        const QJsonObject body = QJsonDocument::fromJson(parts->last().data).object();
        for (const QJsonValue &id : body.value(QStringLiteral("identifiers")).toArray())
            printf("ack %s\n", qPrintable(id.toString()));
        fflush(stdout);
        return reply;
    });
    QList<PXServiceImageRecord> records;
    // Twelve files of 2 MiB each, filled with "a" to "l", make the run long enough to be stopped
    // after the first few.
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        const QString path = PXNodeBaseModel::imagePathWithIdentifier(id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(2 * 1024 * 1024, char('a' + i)));
        f.close();
        auto node = std::make_shared<PXNodeSqliteModel>();
        node->setShouldUpdateData(false);
        node->setIdentifier(id);
        node->saveToDataBase(db(), ST_EDIT);
        records.append({id, path});
    }
    auto run = std::make_shared<PXServiceImage>(util().getUserID());
    printf("started\n");
    fflush(stdout);
    run->uploadNodeImages(records, {}, [](const QString &) {
        printf("done\n");
        fflush(stdout);
    });
    // The condition is never true, so this keeps the run alive for up to a minute, longer than the
    // 30 seconds after which the parent kills it anyway.
    waitUntil([] { return false; }, 60000);
}

// Checks what a killed process leaves on disk, for the download save and for the picture run.
TEST_F(CloudSync, QuittingDuringASync)
{
    // The variable is inherited by the child, so this keeps a child from starting children of its
    // own.
    if (!childMode().isEmpty())
        GTEST_SKIP();
    const QString program = QCoreApplication::applicationFilePath();
    // Starts this executable with a filter for one child step, collects its output and kills it
    // when the given test on the whole output so far is true, or after 30 seconds.
    auto runChild = [&](const QByteArray &mode, const QString &childHome, const std::function<bool(const QByteArray &)> &killWhen) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildEnv), QString::fromLatin1(mode));
        env.insert(QStringLiteral("PLEXORA_SYNC_HOME"), childHome);
        child.setProcessEnvironment(env);
        // Keeps error output apart, so that log lines can't mix with the markers the parent
        // searches for.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        const QString filter = mode == "download" ? QStringLiteral("CloudSync.ChildStepDownloadSave")
                                                  : QStringLiteral("CloudSync.ChildStepPictureRun");
        child.start(program, {QStringLiteral("--gtest_filter=") + filter});
        EXPECT_TRUE(child.waitForStarted());
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 30000) {
            child.waitForReadyRead(50);
            out += child.readAllStandardOutput();
            if (killWhen(out))
                break;
        }
        child.kill(); // SIGKILL
        // The store may be opened only when the child is gone; until then it could still be
        // writing.
        child.waitForFinished();
        return out;
    };

    // The download save: killed at several points, the store is whole with
    // none or all of the downloaded rows.
    for (int delayMs : {0, 200, 700}) {
        SCOPED_TRACE(delayMs);
        QTemporaryDir childHome;
        runChild("download", childHome.path(), [&](const QByteArray &out) {
            if (!out.contains("saving 0"))
                return false;
            // Holds back the kill after the first save was announced, so the three delays hit
            // different moments of the saving.
            QThread::msleep(delayMs);
            return true;
        });
        qputenv("PLEXORA_HOME", childHome.path().toUtf8());
        PXSqliteModelManager::resetSharedManagerForTesting();
        ASSERT_NE(db(), nullptr);
        {
            // SQLite answers with the single row "ok" when the file is whole.
            PXResultSetPtr check = db()->executeQuery(QStringLiteral("PRAGMA integrity_check"));
            ASSERT_TRUE(check && check->next());
            EXPECT_EQ(check->stringForColumn(QStringLiteral("integrity_check")), QStringLiteral("ok"));
        }
        // After two finished saves there are 12000 nodes, with remainder 0, and two maps. A save
        // broken off at 1500 nodes would leave 13500 rows and a remainder of 1500.
        const int nodes = count(db(), QStringLiteral("t1_node"));
        // Each save is all or nothing.
        EXPECT_EQ(nodes % kDownloadNodes, 0) << nodes;
        printf("killed with %d downloads saved\n", nodes / kDownloadNodes);
        // Ties the two tables together: a map without its nodes, or nodes without their map, would
        // break the equality.
        EXPECT_EQ(count(db(), QStringLiteral("t1_file")), nodes / kDownloadNodes);
        // Closes the child's store before its directory is deleted at the end of this round.
        PXSqliteModelManager::resetSharedManagerForTesting();
    }

    // A picture run: the pending file lists every picture the service has
    // not acknowledged.
    QTemporaryDir childHome;
    const QByteArray out = runChild("pictures", childHome.path(), [](const QByteArray &o) { return o.count("ack ") >= 3; });
    QSet<QString> acknowledged;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("ack "))
            acknowledged.insert(QString::fromUtf8(line.mid(4)));
    // The run must have been stopped before its end; a finished run would show nothing about
    // quitting.
    EXPECT_FALSE(out.contains("done"));
    qputenv("PLEXORA_HOME", childHome.path().toUtf8());
    QSet<QString> pending;
    const auto onDisk = PXServiceImageData::read(QStringLiteral("check"));
    // The lists of all users are joined, so the check doesn't depend on which user the child ran
    // as.
    for (const auto &user : onDisk->listUser)
        for (const auto &item : user->listImage)
            pending.insert(item.identifier);
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        // Checked in one direction only. A picture that is neither acknowledged nor pending would
        // be lost, whereas one that is both is merely sent again.
        if (!acknowledged.contains(id)) {
            EXPECT_TRUE(pending.contains(id)) << id.toStdString();
        }
    }
    EXPECT_FALSE(pending.isEmpty());
}
