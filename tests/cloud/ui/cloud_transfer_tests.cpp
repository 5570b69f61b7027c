// The window's uploads and downloads against the fake cloud service and
// the in-memory iCloud record source: choice sheets, progress sheets and
// their texts, what reaches the service and the store, and failures that
// must leave the local rows as they were.
#include "account_fixture.h"
#include "InMemoryCloudRecordSource.h"
#include "data_fixture.h"

#include "cloud/CloudRecordSource.h"
#include "cloud/PXCloudKitManager.h"
#include "cloud/ui/PXCloudSyncController.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "common/widgets/PXSpinner.h"
#include "platform/Bundle.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QPushButton>
#include <QRandomGenerator>
#include <QSaveFile>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Starting stamp of the project, folder and map rows that storedProject writes. It is earlier than
// T1, so a row still holding T0 shows that no upload time was written over it.
const QString T0 = QStringLiteral("2026-01-01 00:00:00.000");
// The upload time the fake service is told to hand out. Finding it in a local row proves that the
// service's answer was written back.
const QString T1 = QStringLiteral("2026-03-01 10:00:00.000");

// Expected texts are looked up in the bundle by key and table instead of being written out, so a
// comparison follows whatever text the bundle gives for that key.
QString L(const QString &key, const QString &table = QStringLiteral("PXLocalize"), const QString &fallback = {})
{
    return Bundle::localizedString(key, table, fallback);
}
QString uploading() { return L(QStringLiteral("uploading..."), QStringLiteral("PXLocalize1_5"), QStringLiteral("uploading...")); }
QString uploaded() { return L(QStringLiteral("Successful upload"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Successful upload")); }
// The text expected when an upload gets no usable answer: state 207 on the upload itself, HTTP
// 500, a connection closed mid-body or a stall.
QString network()
{
    return L(QStringLiteral("plexora.network is disconnected"), QStringLiteral("PXLocalize1_5"),
             QStringLiteral("Internet unavailable, please try again later"));
}
// The text expected for state 205, in the uploads as well as in the download.
QString expired()
{
    return L(QStringLiteral("plexora.login expired"), QStringLiteral("PXLocalize1_5"), QStringLiteral("Login has expired, please log in again!"));
}
QString processing()
{
    return L(QStringLiteral("cloudIsProcessing"), QStringLiteral("PXLocalize1_6"), QStringLiteral("The cloud is processing, please wait."));
}

class RecordingTracker : public PXTrackerSink
{
public:
    // Keeps category and action as one string, "category/action", and drops the remaining
    // arguments. The tests compare against that joined form, in the order the events arrived.
    void logEvent(const QString &category, const QString &action, const QString &, qint64, const QVariantMap &) override
    {
        events.append(category + QLatin1Char('/') + action);
    }
    QStringList events;
};

// An iCloud source whose account status waits until the test answers it.
class HeldAccountSource : public InMemoryCloudRecordSource
{
public:
    // Queues the handler without calling it, so a download stays at its account check until the
    // test calls answer(). This is what lets a test look at the state in between.
    void accountStatus(AccountHandler handler) override
    {
        QMutexLocker lock(&m_held);
        pending.append(std::move(handler));
    }
    void answer(int status)
    {
        // The handlers are moved out under the lock and called after it is released. A handler
        // that asks for the status again can then take the non-recursive mutex, and its new
        // request waits for the next answer() instead of joining this one.
        QList<AccountHandler> handlers;
        {
            QMutexLocker lock(&m_held);
            handlers.swap(pending);
        }
        for (const auto &h : handlers)
            h(status, std::nullopt);
    }
    QList<AccountHandler> pending;

private:
    QMutex m_held;
};

// Builds a record whose identifier is also one of its fields. It is inserted last, so it replaces
// an "identifier" already passed in; fields is a copy, so the caller's hash is untouched.
CloudRecord record(const QString &type, const QString &id, QHash<QString, CloudRecordValue> fields = {})
{
    fields.insert(QStringLiteral("identifier"), id);
    return CloudRecord{type, fields};
}

} // namespace

// Fixture that plays the user. Sheets are not shown but collected: sheets[i] is the alert and
// answers[i] the completion that its button would run, so a test starts an action, inspects the
// sheet at the next index and calls answer(i, code). Sync sheets go to a list of their own and do
// not shift these indexes. Analytics, tracker and iCloud source are replaced by recording or held
// versions for the length of a test.
class CloudTransfers : public CloudData
{
protected:
    void SetUp() override
    {
        CloudData::SetUp();
        analytics = std::make_shared<RecordingAnalytics>();
        PXAnalytics::setCurrent(analytics);
        tracker = std::make_shared<RecordingTracker>();
        PXTrackerSink::setCurrent(tracker);
        source = std::make_shared<HeldAccountSource>();
        CloudRecordSource::setCurrent(source);

        PXMainCloudActions::CloudWindow w;
        w.selectedRightTab = [] { return qint64(0); };
        // Plays the window's refresh: counts the call and reads the projects again. After a
        // download a test can therefore check both that a refresh happened and what
        // manager()->spaceModels() holds as a result.
        w.refreshData = [this] {
            ++refreshes;
            manager()->initData();
        };
        actions = std::make_unique<PXMainCloudActions>(w, nullptr);
        // Both lists grow together here, which keeps one index valid for a sheet and its
        // completion. The completion is only stored; nothing proceeds until the test calls
        // answer().
        actions->setSheetPresenter([this](Alert *alert, QWidget *, std::function<void(qint64)> done) {
            sheets.append(alert);
            answers.append(std::move(done));
        });
        actions->setSyncSheetPresenter([this](PXCloudSyncController *sync, QWidget *) { syncSheets.append(sync); });
    }
    void TearDown() override
    {
        // Goes first, while the sinks and the base fixture it works with are still in place. The
        // window callbacks and presenters it holds capture this fixture.
        actions.reset();
        CloudRecordSource::setCurrent(nullptr);
        PXTrackerSink::setCurrent(nullptr);
        PXAnalytics::setCurrent(nullptr);
        // An upload still waiting for a sign-in could otherwise call into the actions object
        // destroyed above.
        PXUser::currentUser().setFinishAction({});
        // Tests with a stalling service shorten this timeout to 400 ms; the default is put back
        // for whatever uses the client next.
        util().httpClient()->setTransferTimeout(HttpClient::kDefaultTransferTimeout);
        CloudData::TearDown();
    }

    // A stored project: root folder "<id>-f" holding the map "<id>-m", whose
    // root node "<id>-r" has `children` child nodes; the first `pictures`
    // of them carry a picture file of `pictureBytes` bytes.
    std::shared_ptr<PXWorkSpaceModel> storedProject(const QString &id, const QString &name, int children = 2,
                                                    int pictures = 0, qint64 pictureBytes = 0)
    {
        auto space = std::make_shared<PXWorkSpaceModel>();
        space->setShouldUpdateData(false);
        space->setIdentifier(id);
        // The qualified calls run the base class setters directly, bypassing any override in
        // PXWorkSpaceModel, so name and root identifier are set without what the derived class
        // might add.
        space->PXSpaceBaseModel::setName(name);
        space->PXSpaceBaseModel::setRootFileIdentifier(id + QStringLiteral("-f"));
        space->setModifyTime(T0);
        auto folder = std::make_shared<PXMapSqliteModel>();
        auto map = std::make_shared<PXMapSqliteModel>();
        // Folder and map get the same project identifier and the T0 stamp; what sets them apart
        // follows below.
        for (const auto &m : {folder, map}) {
            m->setShouldUpdateData(false);
            m->setWorkSpaceIdentifier(id);
            m->setModifyTime(T0);
        }
        folder->setIdentifier(id + QStringLiteral("-f"));
        folder->setName(QStringLiteral("Folder"));
        folder->setChildsIdentifiers(QStringList{id + QStringLiteral("-m")});
        folder->setChildFileModels({map});
        map->setIdentifier(id + QStringLiteral("-m"));
        map->setName(name + QStringLiteral(" map"));
        map->setType(1);
        map->setParentIdentifier(folder->identifier());
        map->setRootNodeIdentifier(id + QStringLiteral("-r"));
        // The child identifiers are needed before the children exist, because the root node is
        // created with the list. For id "sA" and two children they are "sA-n0" and "sA-n1", and
        // the loop below creates nodes with exactly these names.
        QStringList childIds;
        for (int i = 0; i < children; ++i)
            childIds.append(QStringLiteral("%1-n%2").arg(id).arg(i));
        PXNodeModelPtr root = node(id + QStringLiteral("-r"), map->identifier(), childIds);
        PXNodeModelList all{root};
        PXNodeModelList kids;
        for (int i = 0; i < children; ++i) {
            PXNodeModelPtr n = node(childIds.at(i), map->identifier());
            // Pictures go to the lowest indexes: with 8 children and 7 pictures, n0 to n6 have one
            // and n7 has none. Passing more pictures than children simply gives every child one.
            if (i < pictures) {
                QImage picture(4, 4, QImage::Format_RGB32);
                picture.fill(Qt::blue);
                n->setNodeType(4);
                n->setContentImage(picture);
                const QString path = PXNodeBaseModel::imagePathWithIdentifier(n->identifier());
                QDir().mkpath(QFileInfo(path).absolutePath());
                // The file content is generated noise, not an encoded image; what counts is its
                // size. The generator is seeded with the child's index plus one, so each run
                // writes the same bytes and different pictures get different sequences.
                QByteArray bytes(pictureBytes, Qt::Uninitialized);
                QRandomGenerator gen(quint32(i + 1));
                for (char &c : bytes)
                    c = char(gen.bounded(256));
                // QSaveFile puts the file in place only at commit(), which also reports an earlier
                // write error. That is why the result of write() needs no check of its own.
                QSaveFile f(path);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(bytes);
                EXPECT_TRUE(f.commit());
            }
            kids.append(n);
            all.append(n);
        }
        // Links the models in memory as project, folder, map, root and children. Tests hand this
        // tree to the upload directly, so it has to match the rows saved below.
        root->setSubNodeModels(kids);
        map->setRootNodeModel(root);
        space->setRootFileModel(folder);
        // Saves the models one by one. The store gains one project, two files and children + 1
        // nodes, the extra one being the root: three nodes with the default of two children.
        EXPECT_TRUE(space->saveDataWithDB(db(), ST_EDIT));
        folder->saveToDataBase(db(), ST_EDIT);
        map->saveToDataBase(db(), ST_EDIT);
        for (const auto &n : all)
            n->saveToDataBase(db(), ST_EDIT);
        return space;
    }

    // Every row of the three tables, sorted.
    QStringList snapshot()
    {
        // Turns each row into "table|column=value|..." so that two states of the store can be
        // compared as string lists. A failing comparison then names the row and column that
        // changed.
        QStringList out;
        for (const QString &table : {QStringLiteral("t1_workspace"), QStringLiteral("t1_file"), QStringLiteral("t1_node")}) {
            QStringList columns;
            // The first word of each table info entry is the column name. Reading the columns from
            // the database keeps newly added ones in the comparison without a change here.
            for (const QString &info : tableInfo(db(), table))
                columns.append(info.section(QLatin1Char(' '), 0, 0));
            PXResultSetPtr rs = db()->executeQuery(QStringLiteral("select * from %1").arg(table));
            while (rs && rs->next()) {
                QStringList cells{table};
                for (const QString &column : std::as_const(columns))
                    cells.append(column + QLatin1Char('=') + rs->objectForColumn(column).toString());
                out.append(cells.join(QLatin1Char('|')));
            }
        }
        // Sorted because the select has no order; rewriting the same rows in another order must
        // not count as a change.
        out.sort();
        return out;
    }
    int rowCount(const QString &table) { return count(db(), table); }

    // Null for a missing alert and for one whose accessory view is something else, such as a
    // progress sheet's spinner. It therefore also tells a choice sheet from a progress sheet.
    static PXAlertListView *listOf(Alert *alert) { return alert ? qobject_cast<PXAlertListView *>(alert->accessoryView()) : nullptr; }
    static void tickOnly(PXAlertListView *list, const QList<int> &rows)
    {
        // Clears every row through the select-all box first, then ticks the wanted ones.
        // setChecked() does not emit clicked(), so the list's own handlers are called by hand
        // after each change. Rows are positions in items(): with "B" and "A" listed, {1} ticks
        // "A", and {} leaves nothing ticked.
        list->selectAllBtn()->setChecked(false);
        list->selectAll(list->selectAllBtn());
        for (int r : rows) {
            list->checkBoxForRow(r)->setChecked(true);
            list->checkView(list->checkBoxForRow(r));
        }
    }
    // Runs the stored completion at once, as a click would. 1000 stands for OK and 1001 for Cancel
    // in these tests.
    void answer(int sheet, qint64 code) { answers.at(sheet)(code); }
    // A progress sheet as it looks running or finished.
    static bool running(Alert *a)
    {
        // isHidden() is used because the sheets are not put on screen here. isVisible() would be
        // false for a button in an unshown window whether or not the button itself was hidden.
        return a && qobject_cast<PXSpinner *>(a->accessoryView()) && a->buttons().size() == 1 && a->buttons().first()->isHidden();
    }
    // The end state of a progress sheet: the spinner is gone and the button is back. A plain alert
    // without an accessory view also passes, so callers check the message text as well.
    static bool finished(Alert *a) { return a && !a->accessoryView() && !a->buttons().first()->isHidden(); }
    bool waitFinished(int sheet, int ms = 10000)
    {
        // The index may lie beyond the list when the wait starts; the size is tested first, so a
        // sheet that is yet to be presented is simply waited for. A sheet deleted meanwhile counts
        // as not finished.
        return waitUntil([&] { return sheets.size() > sheet && finished(sheets.at(sheet)); }, ms);
    }

    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingTracker> tracker;
    std::shared_ptr<HeldAccountSource> source;
    std::unique_ptr<PXMainCloudActions> actions;
    // Guarded pointers, so a sheet deleted by the code under test reads as null instead of
    // dangling. running(), finished() and listOf() all accept that.
    QList<QPointer<Alert>> sheets;
    QList<std::function<void(qint64)>> answers;
    QList<QPointer<PXCloudSyncController>> syncSheets;
    int refreshes = 0;
};

// ---- toolbar upload ------------------------------------------------------------------

TEST_F(CloudTransfers, ToolbarUploadListsProjectsInListOrderAndSendsOnlyTheTickedOnes)
{
    auto b = storedProject(QStringLiteral("sB"), QStringLiteral("B"));
    auto a = storedProject(QStringLiteral("sA"), QStringLiteral("A"));
    // B comes before A on purpose: a list sorted by name would show them the other way round and
    // fail the check below.
    manager()->setSpaceModels({b, a});

    // Cancel, and OK with nothing ticked: nothing further, nothing sent.
    actions->iCloudUploadAction();
    ASSERT_EQ(sheets.size(), 1);
    Alert *choice = sheets.at(0);
    EXPECT_EQ(choice->messageText(), L(QStringLiteral("select_to_upload")));
    EXPECT_EQ(choice->informativeText(), L(QStringLiteral("careful_cover")));
    ASSERT_EQ(choice->buttons().size(), 2);
    ASSERT_NE(listOf(choice), nullptr);
    EXPECT_EQ(listOf(choice)->items(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(listOf(choice)->size(), QSize(300, 200));
    answer(0, 1001);
    actions->iCloudUploadAction();
    tickOnly(listOf(sheets.at(1)), {});
    answer(1, 1000);
    // Lets queued work run before checking that nothing happened; without it a sheet or request
    // posted for a later turn would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets.size(), 2);
    EXPECT_TRUE(service.server().requests().isEmpty());

    // OK with "A" ticked: the progress sheet, then the outcome.
    actions->iCloudUploadAction();
    // Row 1 is "A", since the list shows B first.
    tickOnly(listOf(sheets.at(2)), {1});
    answer(2, 1000);
    // Three choice sheets and one progress sheet. The progress sheet is already there when
    // answer() returns, so it can be examined before the event loop moves the upload on.
    ASSERT_EQ(sheets.size(), 4);
    EXPECT_TRUE(running(sheets.at(3)));
    EXPECT_EQ(sheets.at(3)->messageText(), uploading());
    ASSERT_TRUE(waitFinished(3));
    EXPECT_EQ(sheets.at(3)->messageText(), uploaded());
    EXPECT_TRUE(service.projects().contains(QStringLiteral("sA")));
    EXPECT_FALSE(service.projects().contains(QStringLiteral("sB")));
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("上传到云端-成功状态")});
    answer(3, 1000); // closing does nothing further
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets.size(), 4);
}

TEST_F(CloudTransfers, ToolbarUploadFailuresShowTheirTextAndLoseNothing)
{
    auto a = storedProject(QStringLiteral("sA"), QStringLiteral("A"), 3, 1, 64);
    manager()->setSpaceModels({a});
    // Taken before any upload; each failure below must leave the store equal to this, down to
    // single column values.
    const QStringList before = snapshot();
    // Ends the stalling case after 400 ms, far inside the 10 seconds waitFinished() allows by
    // default.
    util().httpClient()->setTransferTimeout(400ms);
    const QByteArray endpoint = "/data/dataSynchronousUpload";
    // Each case pairs a scripted answer with the text the sheet must end on. State 205 asks for a
    // new login; the other four end on the network text.
    const QList<std::tuple<const char *, ScriptedReply, QString>> cases{
        {"205", ScriptedReply::json(R"({"state":"205"})"), expired()},
        {"207", ScriptedReply::json(R"({"state":"207"})"), network()},
        {"500", ScriptedReply::json(R"({"state":"500"})", 500), network()},
        {"closed mid-body", ScriptedReply::closeAfter(R"({"state":"200","token":"tk-1"})", 6), network()},
        {"stall", ScriptedReply::noAnswer(), network()},
    };
    for (const auto &[name, reply, text] : cases) {
        SCOPED_TRACE(name);
        // Every case starts online with the same token, whatever the previous answer did to the
        // account.
        PXUser::currentUser().setIsOnline(true);
        PXUser::currentUser().setToken(QStringLiteral("tk-0"));
        service.setFault(endpoint, reply);
        analytics->events.clear();
        const int first = int(sheets.size());
        actions->iCloudUploadAction();
        // OK is given without touching the boxes, so this relies on the projects being ticked when
        // the list opens. The choice sheet is at first and the progress sheet at first + 1.
        answer(first, 1000);
        ASSERT_TRUE(waitFinished(first + 1));
        EXPECT_EQ(sheets.at(first + 1)->messageText(), text);
        EXPECT_EQ(analytics->events, QStringList{QStringLiteral("上传到云端-失败状态")});
        EXPECT_EQ(snapshot(), before);
        service.clearFaults();
    }
}

TEST_F(CloudTransfers, SignedOutUploadsRunOnceAtTheNextSignIn)
{
    auto a = storedProject(QStringLiteral("sA"), QStringLiteral("A"));
    manager()->setSpaceModels({a});
    // Signed out, the click opens the login window in place of a choice sheet, and the upload is
    // kept for the next sign-in.
    PXUser::currentUser().signOut();
    actions->iCloudUploadAction();
    ASSERT_NE(actions->userLogWC(), nullptr);
    EXPECT_TRUE(actions->userLogWC()->isVisible());
    EXPECT_TRUE(sheets.isEmpty());
    PXUser::currentUser().setToken(QStringLiteral("tk-0"));
    // This call completes the sign-in and runs the waiting action before it returns, which is why
    // the count is checked without a wait. The token is set beforehand so that the action finds a
    // signed-in user.
    PXUser::currentUser().configIsOnline(true);
    EXPECT_EQ(sheets.size(), 1); // the choice, without a further click
    PXUser::currentUser().signOut();
    PXUser::currentUser().setToken(QStringLiteral("tk-0"));
    PXUser::currentUser().configIsOnline(true);
    // Still one sheet after a second sign-in: the waiting upload was used up by the first one.
    EXPECT_EQ(sheets.size(), 1);

    // The file tree's upload clears itself the same way.
    int runs = 0;
    PXUser::currentUser().signOut();
    actions->uploadProject([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    // Signs in and out twice. The callback handed over while signed out must run at the first
    // sign-in and be gone by the second, so runs ends at 1 and not 2.
    for (int i = 0; i < 2; ++i) {
        PXUser::currentUser().setToken(QStringLiteral("tk-0"));
        PXUser::currentUser().configIsOnline(true);
        PXUser::currentUser().signOut();
    }
    EXPECT_EQ(runs, 1);
    actions->userLogWC()->close();
}

// ---- file-tree upload ------------------------------------------------------------------

TEST_F(CloudTransfers, FileTreeUploadSendsChangedMapsWithPictureProgress)
{
    // Seven pictures of 1.1 MiB go up in batches of three.
    auto space = storedProject(QStringLiteral("s1"), QStringLiteral("Project"), 8, 7, 1153434);
    const auto root = PXTreeNode::initWithFileModel(space->rootFileModel());
    // The slot's get and set work on this local by reference, so it names the sheet of the latest
    // upload throughout the test.
    QPointer<Alert> indicator;
    PXMainCloudActions::UploadSheetSlot slot;
    // Becomes the parent of the sheets, as checked below, and is also the context of the signal
    // connection, which ends with it.
    QObject owner;
    slot.owner = &owner;
    slot.get = [&]() -> Alert * { return indicator; };
    slot.set = [&](Alert *a) { indicator = a; };
    QStringList shown;
    // The progress texts replace one another quickly, so they are collected from the signal;
    // polling the sheet's text could miss some.
    QObject::connect(actions.get(), &PXMainCloudActions::uploadImageProgressShown, &owner,
                     [&](const QString &t) { shown.append(t); });
    // Must be set before the upload starts. The map row is stored with T0, so reading T1 from it
    // later proves that the service's time reached the database.
    service.setNextUploadTime(T1);

    actions->uploadFile(root, space, slot);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.at(0), indicator);
    EXPECT_EQ(indicator->parent(), &owner);
    EXPECT_TRUE(running(indicator));
    EXPECT_EQ(indicator->messageText(), uploading());
    // Allows 30 seconds because roughly 7.7 MiB of pictures pass through the fake service.
    ASSERT_TRUE(waitFinished(0, 30000));
    EXPECT_EQ(indicator->messageText(), uploaded());
    const QString images = L(QStringLiteral("uploading image..."), QStringLiteral("PXLocalize1_5"), QStringLiteral("uploading image..."));
    // The count after the first batch: three of seven pictures, with two spaces before the colon.
    // Later counts are not checked, only that the last text shown is the processing one.
    EXPECT_TRUE(shown.contains(images + QStringLiteral("  :3/7"))) << shown.join(QLatin1Char(',')).toStdString();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), processing());
    EXPECT_EQ(service.pictures().size(), 7);
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("上传到云端-成功状态")});
    EXPECT_EQ(scalar(db(), QStringLiteral("select modifyTime as v from t1_file where identifier = 's1-m'")).toString(), T1);

    // Nothing changed since: no map upload, still a success.
    service.server().clearRequests();
    // Remembers the first sheet, because the next upload overwrites indicator through slot.set.
    Alert *previous = indicator;
    actions->uploadFile(root, space, slot);
    EXPECT_NE(indicator, previous); // a new sheet at every start
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(indicator->messageText(), uploaded());
    EXPECT_TRUE(service.requestsTo("/data/fileSynchronousUpload").isEmpty());
}

TEST_F(CloudTransfers, FileTreeUploadFailuresShowTheirTextAndLoseNothing)
{
    auto space = storedProject(QStringLiteral("s1"), QStringLiteral("Project"), 3, 1, 64);
    const auto root = PXTreeNode::initWithFileModel(space->rootFileModel());
    QPointer<Alert> indicator;
    PXMainCloudActions::UploadSheetSlot slot;
    slot.get = [&]() -> Alert * { return indicator; };
    slot.set = [&](Alert *a) { indicator = a; };
    // The store must equal this after every case, including those where the picture may already
    // have been sent before the maps failed.
    const QStringList before = snapshot();
    util().httpClient()->setTransferTimeout(400ms);

    // Packs a scripted answer as gzipped text, the form used below for the time query's 205 and
    // 207 states. The HTTP 500 and stall cases use plain replies.
    auto gzip = [](const char *json) {
        return ScriptedReply::text(gzipAsText(QByteArray(json)), "text/html");
    };
    struct Case
    {
        const char *name;
        QByteArray endpoint;
        ScriptedReply reply;
        QString text;
        QStringList events;
    };
    const QStringList failed{QStringLiteral("上传到云端-失败状态")};
    // The failures fall into two stages. When the time query fails, no map has been sent and no
    // analytics event is expected; when the map upload fails, the failure event is. State 207 also
    // differs by stage: here the time query shows the bare text "error", while the toolbar upload
    // shows the network text.
    const QList<Case> cases{
        {"time query 207", "/data/dataInfoGzipList", gzip(R"({"state":"207"})"), QStringLiteral("error"), {}},
        {"time query 205", "/data/dataInfoGzipList", gzip(R"({"state":"205"})"), expired(), {}},
        {"time query 500", "/data/dataInfoGzipList", ScriptedReply::json(R"({"state":"500"})", 500), network(), {}},
        {"time query stall", "/data/dataInfoGzipList", ScriptedReply::noAnswer(), network(), {}},
        {"maps 500", "/data/fileSynchronousUpload", ScriptedReply::json(R"({"state":"500"})", 500), network(), failed},
        {"maps closed mid-body", "/data/fileSynchronousUpload", ScriptedReply::closeAfter(R"({"state":"200","uploadTime":"x"})", 8),
         network(), failed},
        {"maps stall", "/data/fileSynchronousUpload", ScriptedReply::noAnswer(), network(), failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PXUser::currentUser().setIsOnline(true);
        PXUser::currentUser().setToken(QStringLiteral("tk-0"));
        service.setFault(c.endpoint, c.reply);
        analytics->events.clear();
        // There is no choice sheet on this path, so the next sheet presented is the progress sheet
        // itself.
        const int at = int(sheets.size());
        actions->uploadFile(root, space, slot);
        ASSERT_TRUE(waitFinished(at));
        EXPECT_EQ(indicator->messageText(), c.text);
        EXPECT_EQ(analytics->events, c.events);
        EXPECT_EQ(snapshot(), before);
        // The model in memory must keep its time as well as the row. If a failed upload stamped
        // it, the map could pass for already sent at the next attempt.
        EXPECT_EQ(space->rootFileModel()->modifyTime(), T0);
        service.clearFaults();
    }

    // A target without a project: the load-failed alert, no request.
    service.server().clearRequests();
    // A map that was given no project identifier. A valid project is still passed alongside it, so
    // it is the target's own missing project that leads to the alert.
    auto loose = std::make_shared<PXMapSqliteModel>();
    loose->setShouldUpdateData(false);
    const int at = int(sheets.size());
    actions->uploadFile(PXTreeNode::initWithFileModel(loose), space, slot);
    // Exactly one sheet is presented, and it is the alert. The progress sheet is created and
    // stored in the slot but not shown, hence the two checks on indicator at the end.
    ASSERT_EQ(sheets.size(), at + 1);
    Alert *alert = sheets.at(at);
    EXPECT_EQ(alert->messageText(), L(QStringLiteral("family.album.load data failed"), QStringLiteral("Localize")));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), L(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    EXPECT_EQ(alert->alertStyle(), Alert::Style::Informational);
    EXPECT_NE(indicator, nullptr); // the new sheet is stored all the same
    EXPECT_NE(alert, indicator.data());
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.server().requests().isEmpty());
}

// ---- cloud download ----------------------------------------------------------------------

class CloudDownloads : public CloudTransfers
{
protected:
    // A cloud project "c<n>" with one map of `nodes` nodes.
    void putCloudProject(const QString &id, const QString &name, int nodes = 3)
    {
        // Uses the same "-f" and "-m" suffixes as storedProject, so a cloud project with a local
        // project's id lands on the same project, folder and map rows.
        service.putProject(QJsonObject{{"identifier", id}, {"name", name}, {"rootFileIdentifier", id + "-f"}});
        service.putFile(QJsonObject{{"identifier", id + "-f"}, {"name", "Folder"}, {"workSpaceIdentifier", id}, {"type", 0},
                                    {"childsIdentifiers", QJsonArray{id + "-m"}}});
        service.putFile(QJsonObject{{"identifier", id + "-m"}, {"name", name + " map"}, {"workSpaceIdentifier", id},
                                    {"type", 1}, {"parentIdentifier", id + "-f"}, {"rootNodeIdentifier", id + "-n0"}});
        // Nodes run from "-n0", which doubles as the map's root, whereas a local project has a
        // separate "-r" root. With id "s1" and three nodes, n0 and n1 meet local children and n2
        // is new to the store.
        for (int i = 0; i < nodes; ++i)
            service.putNode(QJsonObject{{"identifier", QStringLiteral("%1-n%2").arg(id).arg(i)}, {"mapIdentifier", id + "-m"},
                                        {"nodeString", "cloud text"}});
    }
    // The sync sheet of the toolbar's download, or none when an alert came instead.
    PXCloudSyncController *openSyncSheet()
    {
        // Both counts are taken before the click so that older sheets are not mistaken for the new
        // one. Null is returned for an alert and for a timeout alike; a test that expects an alert
        // must check sheets too.
        const qsizetype syncs = syncSheets.size(), alerts = sheets.size();
        actions->iCloudDownloadAction();
        if (!waitUntil([&] { return syncSheets.size() > syncs || sheets.size() > alerts; }))
            return nullptr;
        return syncSheets.size() > syncs ? syncSheets.last().data() : nullptr;
    }
    using CloudTransfers::listOf;
    // The sync sheet is searched for its list, as it is not an accessory view there. Declaring
    // this overload would hide the inherited one for alerts, which the using declaration brings
    // back. The pointer must not be null.
    static PXAlertListView *listOf(PXCloudSyncController *sync) { return sync->findChild<PXAlertListView *>(); }
};

TEST_F(CloudDownloads, SyncSheetDownloadsTheTickedProjectsAndOkReReadsTheList)
{
    putCloudProject(QStringLiteral("c1"), QStringLiteral("Cloud one"));
    putCloudProject(QStringLiteral("c2"), QStringLiteral("Cloud two"));
    PXCloudSyncController *sync = openSyncSheet();
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->downloadMode());
    PXAlertListView *list = listOf(sync);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), QSize(300, 200));
    QStringList names = list->items();
    // The row is looked up by name and the names are sorted before comparing, so the test does not
    // depend on the order in which the service lists its projects.
    const int one = int(names.indexOf(QStringLiteral("Cloud one")));
    ASSERT_GE(one, 0);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Cloud one"), QStringLiteral("Cloud two")}));

    tickOnly(list, {one});
    sync->doneAction();
    // Index 0, because the sync sheet is kept in syncSheets and does not count here.
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(running(sheets.at(0)));
    EXPECT_EQ(sheets.at(0)->messageText(), L(QStringLiteral("Downloading_data")));
    ASSERT_TRUE(waitFinished(0));
    EXPECT_EQ(sheets.at(0)->messageText(), L(QStringLiteral("Download Completed")));
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("从云端下载-成功状态")});
    const auto downloads = service.requestsTo("/data/dataSynchronousDownload");
    ASSERT_EQ(downloads.size(), 1);
    // Three nodes are those of c1 alone; had c2 been downloaded too there would be six.
    EXPECT_EQ(rowCount(QStringLiteral("t1_node")), 3);
    EXPECT_EQ(scalar(db(), QStringLiteral("select name as v from t1_workspace where identifier = 'c1'")).toString(), QStringLiteral("Cloud one"));
    EXPECT_FALSE(scalar(db(), QStringLiteral("select name as v from t1_workspace where identifier = 'c2'")).isValid());
    // A finished download does not refresh by itself. The window re-reads its projects when the
    // user confirms the sheet, which the two counts around answer() pin down.
    EXPECT_EQ(refreshes, 0);
    answer(0, 1000);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("iCloud传输操作/iCloud下载数据成功")});
    ASSERT_FALSE(manager()->spaceModels().empty());
    EXPECT_EQ(manager()->spaceModels().back()->identifier(), QStringLiteral("c1"));

    // Cancel does nothing; nothing ticked does nothing.
    sync = openSyncSheet();
    ASSERT_NE(sync, nullptr);
    sync->cancelBtn();
    sync = openSyncSheet();
    ASSERT_NE(sync, nullptr);
    tickOnly(listOf(sync), {});
    sync->doneAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets.size(), 1);
    // Still the single request from the first download; neither the cancelled sheet nor the one
    // with nothing ticked added another.
    EXPECT_EQ(service.requestsTo("/data/dataSynchronousDownload").size(), 1);
}

TEST_F(CloudDownloads, ListWithoutNamesOrWithoutAListShowsAnAlertInsteadOfTheSheet)
{
    // One entry is complete and the other has an empty name. A single such entry is enough to
    // refuse the whole list.
    service.setAnswer("/data/dataSynchronousList",
                      QJsonObject{{"state", "200"}, {"tworkspaces", QJsonArray{QJsonObject{{"name", "fine"}, {"identifier", "x"}},
                                                                            QJsonObject{{"name", ""}, {"identifier", "y"}}}}},
                      1);
    EXPECT_EQ(openSyncSheet(), nullptr);
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.at(0)->messageText(), L(QStringLiteral("abnormal_data")));
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("iCloud传输操作/iCloud下载数据失败")});

    // An answer without any project list leads to the "no_data" text, as opposed to
    // "abnormal_data" for a list with an unusable entry.
    service.setAnswer("/data/dataSynchronousList", QJsonObject{{"state", "500"}}, 1);
    EXPECT_EQ(openSyncSheet(), nullptr);
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets.at(1)->messageText(), L(QStringLiteral("no_data")));
}

TEST_F(CloudDownloads, FailedDownloadsAndSavesShowTheirTextKeepEveryRowAndRefreshNothing)
{
    // The cloud project shares its id with the local one, so a download that saved even part of
    // its data would overwrite local rows and show up in the snapshot.
    putCloudProject(QStringLiteral("s1"), QStringLiteral("Cloud copy"));
    storedProject(QStringLiteral("s1"), QStringLiteral("Local"), 2);
    const QStringList before = snapshot();
    util().httpClient()->setTransferTimeout(400ms);
    const QByteArray endpoint = "/data/dataSynchronousDownload";
    const QString failed = L(QStringLiteral("Download Failed"));
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString text;
    };
    // The first four cases fail at the service, the last in the database. The trigger of the last
    // one is not dropped by clearFaults(), so that case has to stay at the end of the list.
    const QList<Case> cases{
        {"205", [&] { service.setFault(endpoint, ScriptedReply::json(R"({"state":"205"})")); }, expired()},
        {"500", [&] { service.setFault(endpoint, ScriptedReply::json(R"({"state":"500"})", 500)); }, failed},
        {"closed mid-body", [&] { service.setFault(endpoint, ScriptedReply::closeAfter(R"({"state":"200","tworkspaces":[]})", 9)); }, failed},
        {"stall", [&] { service.setFault(endpoint, ScriptedReply::noAnswer()); }, failed},
        // The save itself fails: its transaction keeps nothing.
        {"save fails",
         [&] {
             // Refuses node s1-n2, the one cloud node that the local project lacks. Rows written
             // earlier in the same save must be rolled back for the snapshot to match.
             ASSERT_TRUE(db()->executeUpdate(QStringLiteral(
                 "create trigger refuse before insert on t1_node when new.identifier = 's1-n2' begin select raise(abort, 'refused'); end")));
         },
         failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PXUser::currentUser().setIsOnline(true);
        PXUser::currentUser().setToken(QStringLiteral("tk-0"));
        // The faults concern the download request only, so the project list still loads and the
        // sync sheet opens as usual.
        c.arrange();
        PXCloudSyncController *sync = openSyncSheet();
        ASSERT_NE(sync, nullptr);
        sync->doneAction();
        // doneAction() has presented the progress sheet by the time it returns, so it is the last
        // in the list. The rows were ticked when the sheet opened.
        const int at = int(sheets.size()) - 1;
        ASSERT_TRUE(waitFinished(at));
        EXPECT_EQ(sheets.at(at)->messageText(), c.text);
        EXPECT_EQ(snapshot(), before);
        answer(at, 1000);
        // Confirming a failed download closes the sheet without the refresh that follows a
        // successful one.
        EXPECT_EQ(refreshes, 0);
        service.clearFaults();
    }
    // Unlike the uploads, a failed download reports nothing to analytics, and none of these cases
    // reaches the tracker.
    EXPECT_TRUE(analytics->events.isEmpty());
    EXPECT_TRUE(tracker->events.isEmpty());
}

// ---- iCloud download -----------------------------------------------------------------

TEST_F(CloudDownloads, ICloudStatusGuardsOnlyUntilItArrives)
{
    actions->iCloudDownload();
    // inSync() holds from the click until the account status arrives. A second click in that time
    // adds neither a sheet nor a tracker event, as the two checks below show.
    EXPECT_TRUE(actions->inSync());
    actions->iCloudDownload(); // pending: nothing
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/点击iCloud同步按钮")});
    source->answer(3);
    // Cleared as soon as the status is answered, before the sheet has been waited for. From here
    // on a new download may start.
    EXPECT_FALSE(actions->inSync());
    ASSERT_TRUE(waitFinished(0));
    EXPECT_EQ(sheets.at(0)->messageText(), L(QStringLiteral("icloud_open")));

    actions->iCloudDownload(); // after the status: a new download
    ASSERT_EQ(sheets.size(), 2);
    source->answer(2);
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(sheets.at(1)->messageText(), L(QStringLiteral("unknown_error")));

    // Status 1 with no project records; then a failing query.
    actions->iCloudDownload();
    source->answer(1);
    ASSERT_TRUE(waitFinished(2));
    EXPECT_EQ(sheets.at(2)->messageText(), L(QStringLiteral("no_data")));
    // Makes the first page of the project query fail. The error's message is appended to the
    // general text after a colon, giving a text that ends in ":lost".
    source->failOnPage(PXCloudKitManager::kProjectType, 0, CloudError{QStringLiteral("net"), 4, QStringLiteral("lost")});
    actions->iCloudDownload();
    source->answer(1);
    ASSERT_TRUE(waitFinished(3));
    EXPECT_EQ(sheets.at(3)->messageText(), L(QStringLiteral("unknown_error")) + QStringLiteral(":lost"));

    // The sync sheet's iCloud button starts it too.
    putCloudProject(QStringLiteral("c1"), QStringLiteral("Cloud one"));
    PXCloudSyncController *sync = openSyncSheet();
    ASSERT_NE(sync, nullptr);
    sync->downloadFromiCloud();
    // Waited for, since the button's download need not have started when the call returns. The
    // four earlier runs left one sheet each, so this one is the fifth.
    ASSERT_TRUE(waitUntil([&] { return actions->inSync(); }));
    EXPECT_EQ(sheets.size(), 5);
    // Answers the held status so that no request is left waiting when the fixture is torn down.
    source->answer(3);
}

TEST_F(CloudDownloads, ICloudProjectOfTwoMapsOf150NodesWritesEveryRowAndComesAfterTheOrderedProjects)
{
    auto local = storedProject(QStringLiteral("s1"), QStringLiteral("Local"), 2);
    manager()->setSpaceModels({local});
    QCoreApplication::processEvents(); // the order is stored on a later turn
    const QString P = PXCloudKitManager::kProjectType, F = PXCloudKitManager::kFileType, N = PXCloudKitManager::kNodeType;
    source->addRecord(record(P, QStringLiteral("i1"), {{QStringLiteral("name"), QStringLiteral("From iCloud")}}));
    // Two maps of 150 nodes each: with the project record that makes 1 + 2 + 300 = 303 rows, the
    // number expected at the end.
    for (const QString &map : {QStringLiteral("im1"), QStringLiteral("im2")}) {
        source->addRecord(record(F, map, {{QStringLiteral("name"), map}, {QStringLiteral("workSpaceIdentifier"), QStringLiteral("i1")}}));
        for (int i = 0; i < 150; ++i)
            source->addRecord(record(N, QStringLiteral("%1-n%2").arg(map).arg(i), {{QStringLiteral("mapIdentifier"), map}}));
    }
    const int rowsBefore = rowCount(QStringLiteral("t1_workspace")) + rowCount(QStringLiteral("t1_file")) + rowCount(QStringLiteral("t1_node"));

    // Cancel in the choice writes nothing.
    actions->iCloudDownload();
    source->answer(1);
    // The first sheet covers the account check and the query, the second is the choice. A run
    // therefore uses two indexes before the user decides, and a third for the progress of the
    // actual download.
    ASSERT_TRUE(waitUntil([&] { return sheets.size() == 2; }));
    EXPECT_TRUE(sheets.at(0)->property("pxDismissing").toBool()); // sheet 1 ended at once
    Alert *choice = sheets.at(1);
    EXPECT_EQ(choice->messageText(), L(QStringLiteral("select_to_download")));
    EXPECT_EQ(listOf(choice)->items(), QStringList{QStringLiteral("From iCloud")});
    answer(1, 1001);
    EXPECT_EQ(tracker->events.last(), QStringLiteral("iCloud传输操作/取消操作"));
    EXPECT_EQ(rowCount(QStringLiteral("t1_workspace")) + rowCount(QStringLiteral("t1_file")) + rowCount(QStringLiteral("t1_node")), rowsBefore);

    actions->iCloudDownload();
    source->answer(1);
    // The second run adds sheets 2 and 3, so the choice is answered at 3 and the progress sheet
    // appears at 4.
    ASSERT_TRUE(waitUntil([&] { return sheets.size() == 4; }));
    answer(3, 1000);
    ASSERT_EQ(sheets.size(), 5);
    ASSERT_TRUE(waitFinished(4));
    EXPECT_EQ(sheets.at(4)->messageText(), L(QStringLiteral("Download Completed")));
    EXPECT_EQ(rowCount(QStringLiteral("t1_workspace")) + rowCount(QStringLiteral("t1_file")) + rowCount(QStringLiteral("t1_node")),
              rowsBefore + 303);
    EXPECT_EQ(refreshes, 0);
    // As with the service's download, the refresh waits for the confirmation of the finished
    // sheet.
    answer(4, 1000);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(tracker->events.last(), QStringLiteral("iCloud传输操作/iCloud下载数据成功"));
    // The local project has a stored place and the new one has none, so i1 is listed after s1.
    ASSERT_EQ(manager()->spaceModels().size(), 2u);
    EXPECT_EQ(manager()->spaceModels().at(0)->identifier(), QStringLiteral("s1"));
    EXPECT_EQ(manager()->spaceModels().at(1)->identifier(), QStringLiteral("i1"));
}

TEST_F(CloudDownloads, ICloudDownloadOverALocalProjectKeepsItsTimeAndPlaceAndUnnamedRows)
{
    auto other = storedProject(QStringLiteral("s0"), QStringLiteral("Other"), 1);
    auto local = storedProject(QStringLiteral("s1"), QStringLiteral("Local"), 2);
    // s1 is put before s0, against both identifier order and the order of saving. If the download
    // lost the stored order, the last two checks would notice.
    manager()->setSpaceModels({local, other});
    QCoreApplication::processEvents();
    const QString P = PXCloudKitManager::kProjectType, F = PXCloudKitManager::kFileType, N = PXCloudKitManager::kNodeType;
    // The records name the project, its map and one node. The folder, the root and the second
    // child are left out, and those rows must survive unchanged.
    source->addRecord(record(P, QStringLiteral("s1"), {{QStringLiteral("name"), QStringLiteral("Renamed")},
                                                       {QStringLiteral("rootFileIdentifier"), QStringLiteral("s1-f")}}));
    source->addRecord(record(F, QStringLiteral("s1-m"), {{QStringLiteral("name"), QStringLiteral("iCloud map")},
                                                         {QStringLiteral("workSpaceIdentifier"), QStringLiteral("s1")}}));
    source->addRecord(record(N, QStringLiteral("s1-n0"), {{QStringLiteral("mapIdentifier"), QStringLiteral("s1-m")},
                                                          {QStringLiteral("PXNodeStringKey"), QStringLiteral("from iCloud")}}));
    actions->iCloudDownload();
    source->answer(1);
    ASSERT_TRUE(waitUntil([&] { return sheets.size() == 2; }));
    answer(1, 1000);
    ASSERT_TRUE(waitFinished(2));
    EXPECT_EQ(sheets.at(2)->messageText(), L(QStringLiteral("Download Completed")));
    // Reads one column of one row as text. Column and table names cannot be bound as SQL
    // parameters, so they are placed in the statement, while the identifier is bound.
    const auto col = [&](const char *column, const char *table, const char *id) {
        return scalar(db(), QStringLiteral("select %1 as v from %2 where identifier = ?").arg(QLatin1String(column), QLatin1String(table)),
                      {QString::fromLatin1(id)})
            .toString();
    };
    EXPECT_EQ(col("name", "t1_workspace", "s1"), QStringLiteral("Renamed"));
    // The record carries no modification time, so the local one stays although the name was
    // replaced.
    EXPECT_EQ(col("modifyTime", "t1_workspace", "s1"), T0);
    EXPECT_EQ(col("name", "t1_file", "s1-m"), QStringLiteral("iCloud map"));
    EXPECT_EQ(col("nodeString", "t1_node", "s1-n0"), QStringLiteral("from iCloud"));
    EXPECT_EQ(col("nodeString", "t1_node", "s1-n1"), QStringLiteral("text of s1-n1")); // not named: stays
    EXPECT_EQ(col("name", "t1_file", "s1-f"), QStringLiteral("Folder"));
    answer(2, 1000);
    // Still two projects: the download updated s1 in place instead of adding a second entry.
    ASSERT_EQ(manager()->spaceModels().size(), 2u);
    EXPECT_EQ(manager()->spaceModels().at(0)->identifier(), QStringLiteral("s1"));
    EXPECT_EQ(manager()->spaceModels().at(1)->identifier(), QStringLiteral("s0"));
}

TEST_F(CloudDownloads, ICloudRowsThatCannotBeWrittenEndTheRunWithoutARefresh)
{
    const QString P = PXCloudKitManager::kProjectType, F = PXCloudKitManager::kFileType, N = PXCloudKitManager::kNodeType;
    source->addRecord(record(P, QStringLiteral("i1"), {{QStringLiteral("name"), QStringLiteral("One")}}));
    for (const QString &map : {QStringLiteral("good"), QStringLiteral("bad")})
        source->addRecord(record(F, map, {{QStringLiteral("name"), map}, {QStringLiteral("workSpaceIdentifier"), QStringLiteral("i1")}}));
    for (int i = 0; i < 3; ++i)
        source->addRecord(record(N, QStringLiteral("good-n%1").arg(i), {{QStringLiteral("mapIdentifier"), QStringLiteral("good")}}));
    // Refuses the file row of one map while the other map and its three nodes can be written. The
    // run therefore meets a failure and a success side by side.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral(
        "create trigger refuse before insert on t1_file when new.identifier = 'bad' begin select raise(abort, 'refused'); end")));

    actions->iCloudDownload();
    source->answer(1);
    ASSERT_TRUE(waitUntil([&] { return sheets.size() == 2; }));
    answer(1, 1000);
    ASSERT_TRUE(waitFinished(2));
    // Whatever the other map's fetch does, the run never completes.
    waitUntil([] { return false; }, 200);
    // Checked after another 200 ms of event processing, so a late completion from the other map
    // would have had time to replace this text.
    EXPECT_EQ(sheets.at(2)->messageText(), L(QStringLiteral("abnormal_data")));
    // Searches the whole list, since the place of the failure event among the others is not what
    // matters here.
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("iCloud传输操作/iCloud下载数据失败")));
    answer(2, 1000);
    EXPECT_EQ(refreshes, 0);

    // A project record without a name: the alert, nothing written.
    source->addRecord(record(P, QStringLiteral("i2")));
    tracker->events.clear();
    actions->iCloudDownload();
    source->answer(1);
    // The first run left three sheets. This one adds its progress sheet at 3 and the alert at 4,
    // which comes in place of a choice: the nameless i2 stops the run even though i1 has a name.
    ASSERT_TRUE(waitUntil([&] { return sheets.size() == 5; }));
    EXPECT_EQ(sheets.at(4)->messageText(), L(QStringLiteral("abnormal_data")));
    EXPECT_EQ(tracker->events.last(), QStringLiteral("iCloud传输操作/iCloud下载数据失败"));
}

// ---- how the sheets look ------------------------------------------------------------------

namespace {

// Renders a widget offscreen to <build>/gallery/cloud_ui/<name>.png and
// checks that it is written and not one flat colour.
void render(QWidget *widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery/cloud_ui");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // A failing ASSERT returns from this function only; the calling test is marked as failed but
    // goes on to render the remaining sheets.
    ASSERT_TRUE(widget->grab().toImage().save(path)) << path.toStdString();
    // The image is read back from disk, so the checks below apply to the written file and not to
    // the picture in memory.
    const QImage back(path);
    ASSERT_FALSE(back.isNull());
    bool varied = false;
    // Compares every second pixel of every second row with the top left one and stops at the first
    // difference. A single differing sample is enough to pass.
    for (int y = 0; y < back.height() && !varied; y += 2)
        for (int x = 0; x < back.width() && !varied; x += 2)
            varied = back.pixel(x, y) != back.pixel(0, 0);
    EXPECT_TRUE(varied) << "flat image " << path.toStdString();
}

} // namespace

TEST_F(CloudDownloads, TransferSheetsRender)
{
    auto a = storedProject(QStringLiteral("sA"), QStringLiteral("Algebra"));
    auto b = storedProject(QStringLiteral("sB"), QStringLiteral("Biology"));
    manager()->setSpaceModels({a, b});
    actions->iCloudUploadAction();
    ASSERT_EQ(sheets.size(), 1);
    render(sheets.at(0)->contentView(), QStringLiteral("upload_choice"));
    answer(0, 1000);
    ASSERT_EQ(sheets.size(), 2);
    // Grabbed right after the answer, before the event loop runs again, so the picture shows the
    // spinner and not the outcome.
    render(sheets.at(1)->contentView(), QStringLiteral("upload_progress"));
    ASSERT_TRUE(waitFinished(1));
    render(sheets.at(1)->contentView(), QStringLiteral("upload_done"));

    putCloudProject(QStringLiteral("c1"), QStringLiteral("Geometry"));
    putCloudProject(QStringLiteral("c2"), QStringLiteral("History"));
    PXCloudSyncController *sync = openSyncSheet();
    ASSERT_NE(sync, nullptr);
    render(sync, QStringLiteral("download_sync_sheet"));
    // Closes the sync sheet without a download, so the iCloud sheet that follows gets index 2.
    sync->cancelBtn();

    actions->iCloudDownload();
    // Status 3 ends the download without a choice, so the progress sheet itself shows the message
    // that is rendered.
    source->answer(3);
    ASSERT_TRUE(waitFinished(2));
    render(sheets.at(2)->contentView(), QStringLiteral("icloud_no_account"));
}
