// The project data endpoints against the fake service: whole-project and
// map uploads with their pictures, lists and downloads, plain and gzip.
#include "data_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Loopback;

// Runs the same upload twice, first with the maps and nodes loaded in memory, then with the
// project in the store and no root model. Both passes must send the same token, identifiers and
// order, so a change to one way of gathering has to be matched in the other.
TEST_F(CloudData, ProjectUploadLoadedAndFromTheStore)
{
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded" : "from the store");
        // The recorded requests of the first pass would otherwise be counted in the second, and
        // the checks for exactly one upload and one picture request would fail.
        service.server().clearRequests();
        auto space = project();
        if (!loaded) {
            storeProject();
            // With the root model gone, the project has just its identifiers left, so the upload
            // has to find maps and nodes in what storeProject() has saved.
            space->setRootFileModel(nullptr);
        }
        QString state;
        util().uploadProjectsWithSpaceModels(QList<std::shared_ptr<PXSpaceBaseModel>>{space},
                                             [&state](const QString &s) { state = s; });
        // An empty state stands for "not answered yet". The assert leaves the test on a time-out,
        // before uploads[0] is read from a list that may be empty.
        ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
        EXPECT_EQ(state, QStringLiteral("200"));
        const auto uploads = service.requestsTo("/data/dataSynchronousUpload");
        ASSERT_EQ(uploads.size(), 1);
        EXPECT_EQ(FakeCloudService::bodyOf(uploads[0]).value(QStringLiteral("token")).toString(), QStringLiteral("tk-0"));
        EXPECT_EQ(ids(listInBody(uploads[0], "tworkspaces")), QStringList{"s1"});
        EXPECT_EQ(ids(listInBody(uploads[0], "tfiles")), (QStringList{"f0", "f1"}));
        const QJsonArray nodes = listInBody(uploads[0], "tnodes");
        // Nodes go parent first and branch by branch: a1, the child of a, comes before b, the
        // second child of r.
        EXPECT_EQ(ids(nodes), (QStringList{"r", "a", "a1", "b"}));
        // Four nodes but one picture request: b is the node whose picture has to reach the
        // service.
        EXPECT_EQ(service.requestsTo("/file/up").size(), 1);
        EXPECT_TRUE(service.pictures().contains(QStringLiteral("b")));
    }
}

// The state "204" from the service must reach the completion unchanged, set the current user
// offline and stop the upload before its picture step.
TEST_F(CloudData, ExpiredLoginOnProjectUploadSendsNoPicture)
{
    service.setAnswer("/data/dataSynchronousUpload", QJsonObject{{"state", "204"}});
    QString state;
    util().uploadProjectsWithSpaceModels(QList<std::shared_ptr<PXSpaceBaseModel>>{project()},
                                         [&state](const QString &s) { state = s; });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    EXPECT_EQ(state, QStringLiteral("204"));
    EXPECT_FALSE(PXUser::currentUser().isOnline());
    // The condition never holds, so this is a plain wait of 100 ms. Without it the next check
    // could pass just because a picture request had not arrived yet.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(service.requestsTo("/file/up").isEmpty());
    // A missing list does nothing at all.
    util().uploadProjectsWithSpaceModels(std::nullopt, [](const QString &) { FAIL(); });
}

// The completion has two phases. With nothing to upload it comes once, as phase 2; with a map it
// comes as phase 1 and then as phase 2, both with the time given by the service.
TEST_F(CloudData, MapUploadCompletesTwiceAndReportsProgress)
{
    QList<std::tuple<int, QString, QString>> calls;
    util().uploadFileInInfoData({}, {}, {}, [&](int phase, const QString &t, const QString &s) { calls.append({phase, t, s}); });
    // Checked with no wait in between: for empty lists the completion has to run inside the call,
    // with an empty time and "200", and no request may be sent.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0], std::make_tuple(2, QString(), QStringLiteral("200")));
    EXPECT_TRUE(service.server().requests().isEmpty());

    calls.clear();
    // A fixed time lets both completions and the stored map be compared with an exact text.
    service.setNextUploadTime(QStringLiteral("2026-02-03 04:05:06.789"));
    auto space = project();
    QList<double> progress;
    // The connection ends when this object is destroyed. It is declared after the progress list
    // and so goes first, which keeps the lambda from writing to a list that no longer exists.
    QObject context;
    QObject::connect(&util(), &PXServiceSessionUtil::progressValueChanged, &context,
                     [&progress](double now, double) { progress.append(now); });
    util().uploadFileInInfoData({space}, {m_maps[1]}, {}, [&](int phase, const QString &t, const QString &s) {
        calls.append({phase, t, s});
    });
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }, 10000));
    EXPECT_EQ(calls[0], std::make_tuple(1, QStringLiteral("2026-02-03 04:05:06.789"), QStringLiteral("200")));
    EXPECT_EQ(calls[1], std::make_tuple(2, QStringLiteral("2026-02-03 04:05:06.789"), QStringLiteral("200")));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_DOUBLE_EQ(util().progressValue(), 1.0);
    const auto upload = service.requestsTo("/data/fileSynchronousUpload");
    ASSERT_EQ(upload.size(), 1);
    // Just the map that was passed in is sent, not its folder f0, yet it brings all four of its
    // nodes along.
    EXPECT_EQ(ids(listInBody(upload[0], "tfiles")), QStringList{"f1"});
    EXPECT_EQ(ids(listInBody(upload[0], "tnodes")), (QStringList{"r", "a", "a1", "b"}));
    EXPECT_EQ(service.files().value(QStringLiteral("f1")).value(QStringLiteral("uploadTime")).toString(),
              QStringLiteral("2026-02-03 04:05:06.789"));
}

// Each step builds on the one before: the upload fills the fake service, the list request finds
// the project there, and the two downloads must return what was sent.
TEST_F(CloudData, UploadedProjectDownloadsAgain)
{
    auto space = project();
    QString state;
    util().uploadProjectsWithSpaceModels(QList<std::shared_ptr<PXSpaceBaseModel>>{space},
                                         [&state](const QString &s) { state = s; });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));

    QJsonValue list;
    // The state doubles as the "done" flag of every wait here. If the old "200" stayed, the next
    // wait would end at once and the checks would run before the reply.
    state.clear();
    util().requestProjectListFromServerWithCompletion([&](const QString &s, const QJsonValue &l) {
        state = s;
        list = l;
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    EXPECT_EQ(ids(list.toArray()), QStringList{"s1"});

    std::optional<QJsonObject> data;
    state.clear();
    util().downloadProjectWithIdentifiers({QStringLiteral("s1")}, [&](const std::optional<QJsonObject> &d, const QString &s) {
        data = d;
        state = s;
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    ASSERT_TRUE(data.has_value());
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order, whatever
    // order the reply had.
    EXPECT_EQ(data->keys(), (QStringList{"tfiles", "tnodes", "tworkspaces"}));
    const auto body = FakeCloudService::bodyOf(service.requestsTo("/data/dataSynchronousDownload").first());
    // Just the identifier is passed in, but the request still carries a name, as empty text.
    EXPECT_EQ(body.value(QStringLiteral("tworkspaces")), (QJsonArray{QJsonObject{{"identifier", "s1"}, {"name", ""}}}));
    QStringList files = ids(data->value(QStringLiteral("tfiles")).toArray());
    // Sorted first, so the check doesn't depend on the order in which the service returns the
    // maps.
    files.sort();
    EXPECT_EQ(files, (QStringList{"f0", "f1"}));
    // The node forms read back to what was sent.
    for (const QJsonValue &v : data->value(QStringLiteral("tnodes")).toArray()) {
        const auto read = PXServiceNodeModel::fromJson(v.toObject());
        EXPECT_EQ(read->nodeString(), QStringLiteral("text of ") + read->identifier());
    }

    // The same maps through the gzip download.
    data.reset();
    state.clear();
    util().downloadGzipFiles(PXMapModelList{m_maps[1]}, [&](const std::optional<QJsonObject> &d, const QString &s) {
        data = d;
        state = s;
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    EXPECT_EQ(state, QStringLiteral("200"));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(ids(data->value(QStringLiteral("tfiles")).toArray()), QStringList{"f1"});
    EXPECT_EQ(data->value(QStringLiteral("tnodes")).toArray().size(), 4);
    // toArray() gives an empty array for a missing key or a value of another type, so this holds
    // whether the key is absent or its list is empty.
    EXPECT_EQ(data->value(QStringLiteral("tworkspaces")).toArray().size(), 0);
}

TEST_F(CloudData, DownloadEdgesEditionAndSupportGroup)
{
    service.setAnswer("/data/dataSynchronousDownload", QJsonObject{{"state", "200"}, {"tfiles", QJsonArray{}}}, 1);
    std::optional<QJsonObject> data;
    QString state;
    util().downloadProjectWithIdentifiers({}, [&](const std::optional<QJsonObject> &d, const QString &s) {
        data = d;
        state = s;
    });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    ASSERT_TRUE(data.has_value());
    // Lists missing from the reply are filled in as empty text, not as an empty array, while the
    // empty tfiles array that was sent stays an array. Code that reads this data must cope with
    // both.
    EXPECT_EQ(data->value(QStringLiteral("tnodes")), QJsonValue(QString()));
    EXPECT_EQ(data->value(QStringLiteral("tworkspaces")), QJsonValue(QString()));
    EXPECT_EQ(data->value(QStringLiteral("tfiles")), QJsonValue(QJsonArray{}));

    // For an empty list the completion runs inside the call, with no data and the state "200". The
    // check follows without a wait, so a later completion would fail it.
    bool atOnce = false;
    util().downloadGzipFiles(PXMapModelList{}, [&](const std::optional<QJsonObject> &d, const QString &s) {
        atOnce = !d && s == QStringLiteral("200");
    });
    EXPECT_TRUE(atOnce);

    // A gzip reply that is not this form gives "500".
    service.setFault("/data/fileGzipSynchronousDownload", ScriptedReply::json(R"({"state":"200"})"), 1);
    state.clear();
    util().downloadGzipFiles(PXMapModelList{project()->rootFileModel()}, [&](const std::optional<QJsonObject> &, const QString &s) { state = s; });
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }));
    // The body itself says "200", but that does not count when the reply can't be unpacked.
    EXPECT_EQ(state, QStringLiteral("500"));

    service.edition = QJsonObject{{"edition", "1.9"}, {"planName", "p"}, {"force", 1}};
    QStringList edition;
    util().getIsForceID([&](const QString &s, const QString &e, const QString &p, const QString &f) { edition = {s, e, p, f}; });
    ASSERT_TRUE(waitUntil([&] { return !edition.isEmpty(); }));
    // The completion hands over four texts: the number 1 under "force" arrives as "1".
    EXPECT_EQ(edition, (QStringList{"200", "1.9", "p", "1"}));
    EXPECT_EQ(FakeCloudService::bodyOf(service.requestsTo("/edition/getEdition").first()), (QJsonObject{{"platform", "macOS"}}));

    service.supportGroup = QJsonObject{{"qq", "12345"}, {"url", "https://x/qr.png"}};
    QJsonObject info;
    util().getQQCode([&](const QJsonObject &i, const QString &) { info = i; });
    ASSERT_TRUE(waitUntil([&] { return !info.isEmpty(); }));
    EXPECT_EQ(info.value(QStringLiteral("qq")).toString(), QStringLiteral("12345"));
    EXPECT_EQ(service.requestsTo("/custom/getQQGRCode").first().method, "GET");
    // A closed connection: no completion ever.
    service.setFault("/custom/getQQGRCode", ScriptedReply::closeWithoutAnswer());
    bool called = false;
    util().getQQCode([&](const QJsonObject &, const QString &) { called = true; });
    // Waits the full 500 ms, as the condition never holds, so that a completion arriving late
    // would still be seen.
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(called);
}
