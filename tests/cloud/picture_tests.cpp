// The node-picture upload queue against the fake service: batches, the
// pending-upload file, failures, cancelling and resuming.
#include "cloud/Gzip_p.h"
#include "cloud/PXServiceImage.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UserDefaults.h"
#include "store_fixture.h"

#include "FakeCloudService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Loopback;

namespace {

// Runs picture uploads over loopback HTTP and compares three views of the outcome: the requests
// the fake service recorded, the queue in memory and the queue file on disk. New uploads go
// through PXServiceImage in run(), which waits for the final state, while resumed ones start from
// the shared PXServiceImageFile and are watched by polling. Memory and disk are checked
// separately, so an update that was never written shows up. The queue object is shared by the
// whole process, so each test depends on the fixture's resets before and after it.
constexpr qint64 MiB = 1024 * 1024;

} // namespace

class PictureQueue : public StoreTest
{
protected:
    // The service has to be running before its address can go into the defaults. The final read
    // gives the queue its data object, which is null after a reset and which several tests use
    // directly.
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(service.start());
        UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
        PXUser::resetForTesting();
        PXUser::currentUser().setEmail(QStringLiteral("me@b.cd"));
        PXServiceImageFile::resetForTesting();
        holder()->read(QStringLiteral("test"));
        PXPendingUploadHolder::setCurrent(holder());
    }
    void TearDown() override
    {
        // The holder is detached before the queue is reset, so nothing can reach the queue through
        // the current holder meanwhile. The store goes last because the base class set it up
        // first.
        PXPendingUploadHolder::setCurrent(nullptr);
        PXServiceImageFile::resetForTesting();
        PXUser::resetForTesting();
        StoreTest::TearDown();
    }

    static PXServiceImageFile *holder() { return PXServiceImageFile::sharedPXServiceImageFile(); }
    // Must equal the email given to the user in SetUp: a resume set off by a new token asks for
    // the queue entry under that email.
    static QString key() { return QStringLiteral("me@b.cd"); }

    // A picture file of the given size for the node, and the node row.
    PXServiceImageRecord picture(const QString &id, qint64 bytes, bool storeNode = true)
    {
        // The file goes to the node's own path because a resumed upload reads it from there,
        // whatever path the queue has stored.
        const QString path = PXNodeBaseModel::imagePathWithIdentifier(id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // One letter repeated, picked by the identifier's hash. The tests compare sizes, not
        // content, so two pictures may share a letter.
        f.write(QByteArray(bytes, char('a' + qHash(id) % 26)));
        if (storeNode) {
            auto node = std::make_shared<PXNodeSqliteModel>();
            node->setShouldUpdateData(false);
            node->setIdentifier(id);
            node->saveToDataBase(db(), ST_EDIT);
        }
        return {id, path};
    }

    // Runs a new run to its end.
    QString run(const QList<PXServiceImageRecord> &records, QList<QStringList> *progress = nullptr)
    {
        // The image and the state are locals that the run relies on, so the wait has to happen in
        // here. An empty state means the run is still going; after 10 seconds the expectation
        // fails and the empty string is returned.
        auto image = std::make_shared<PXServiceImage>(key());
        QString state;
        image->uploadNodeImages(
            records,
            [progress](const PXServiceProgress &, const QList<PXServiceImageRecord> &finished) {
                if (!progress)
                    return;
                // Each report becomes its own list, even an empty one, so a test can count the
                // reports as well as see what had finished.
                QStringList ids;
                for (const auto &r : finished)
                    ids.append(r.identifier);
                progress->append(ids);
            },
            [&state](const QString &s) { state = s; });
        EXPECT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
        return state;
    }

    QStringList pending() const
    {
        // The data is null between a reset and the next read, and the user is null when the key
        // has no entry. Both give an empty list, just like a queue that has been worked off.
        QStringList ids;
        if (holder()->data())
            if (const auto user = holder()->data()->getUser(key()))
                for (const auto &item : user->listImage)
                    ids.append(item.identifier);
        return ids;
    }

    // What the file on disk lists for the key.
    static QStringList pendingOnDisk()
    {
        QStringList ids;
        // Parses the file anew instead of asking the holder, so the result does not depend on what
        // the holder has in memory.
        if (const auto user = PXServiceImageData::read(QStringLiteral("check"))->getUser(key()))
            for (const auto &item : user->listImage)
                ids.append(item.identifier);
        return ids;
    }

    QList<QList<MultipartPart>> batches() const
    {
        // One list of parts per upload request. A body that cannot be split gives an empty list,
        // so a broken request fails the part count instead of vanishing from the result.
        QList<QList<MultipartPart>> out;
        for (const RecordedRequest &r : service.requestsTo("/file/up"))
            out.append(splitMultipart(r.body, multipartBoundary(r.header("Content-Type"))).value_or(QList<MultipartPart>()));
        return out;
    }

    FakeCloudService service;
};

// The cases fit one rule: a batch closes with the picture that takes its total above 3 MiB. With
// 2, 2 and 2 MiB the second picture makes 4, so the third travels alone. With 1, 5 and 1 MiB the
// second makes 6, so the large picture shares a request with the one before it. With 3 MiB and 1
// byte the first only reaches the limit, so both go together.
TEST_F(PictureQueue, BatchesOfAboutThreeMebibytes)
{
    struct Case
    {
        const char *name;
        QList<qint64> sizes;
        QList<int> partsPerBatch; // pictures per request
    };
    const Case cases[] = {
        {"three of 2 MiB", {2 * MiB, 2 * MiB, 2 * MiB}, {2, 1}},
        {"one of 5 MiB alone", {1 * MiB, 5 * MiB, 1 * MiB}, {2, 1}},
        {"exactly the limit does not cross it", {3 * MiB, 1}, {2}},
    };
    int run_ = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // batches() reads every recorded upload, so those of the previous case must go first.
        service.server().clearRequests();
        QList<PXServiceImageRecord> records;
        // The case number is part of the identifier, which keeps pictures of different cases apart
        // for the final count.
        for (qsizetype i = 0; i < c.sizes.size(); ++i)
            records.append(picture(QStringLiteral("p%1x%2").arg(run_).arg(i), c.sizes[i]));
        ++run_;
        QList<QStringList> progress;
        EXPECT_EQ(run(records, &progress), QStringLiteral("200"));
        const auto sent = batches();
        ASSERT_EQ(sent.size(), c.partsPerBatch.size());
        // Runs on across the batches, so the checks also prove that pictures are sent in the order
        // they were given.
        qsizetype next = 0;
        for (qsizetype b = 0; b < sent.size(); ++b) {
            const QList<MultipartPart> &parts = sent[b];
            // The extra part is the JSON body that closes each request.
            ASSERT_EQ(parts.size(), c.partsPerBatch[b] + 1);
            QJsonArray ids;
            for (int p = 0; p < c.partsPerBatch[b]; ++p, ++next) {
                EXPECT_EQ(parts[p].name, "nodeImage");
                EXPECT_EQ(parts[p].fileName, records[next].identifier.toUtf8() + ".png");
                // The part is named .png but typed image/jpeg, and both are pinned here.
                EXPECT_EQ(parts[p].contentType, "image/jpeg");
                EXPECT_EQ(parts[p].data.size(), c.sizes[next]);
                ids.append(records[next].identifier);
            }
            EXPECT_EQ(parts.last().name, "body");
            // The user has no token in this test, so the body carries the placeholder token. The
            // identifiers must stand in the same order as the picture parts.
            EXPECT_EQ(QJsonDocument::fromJson(parts.last().data).object(),
                      (QJsonObject{{"token", "908547"}, {"identifiers", ids}}));
        }
        EXPECT_EQ(progress.first(), QStringList()); // the first report comes before any batch
        EXPECT_EQ(progress.size(), sent.size() + 1);
        EXPECT_TRUE(pending().isEmpty());
        EXPECT_TRUE(pendingOnDisk().isEmpty());
    }
    // 3 + 3 + 2 pictures over the three cases, all with different identifiers.
    EXPECT_EQ(service.pictures().size(), 8);
}

TEST_F(PictureQueue, MissingFilesSendNothingStayPendingAndTheNextResumeDropsThem)
{
    const QList<PXServiceImageRecord> records{{QStringLiteral("gone1"), QStringLiteral("/nowhere/gone1.jpg")},
                                              {QStringLiteral("gone2"), QStringLiteral("/nowhere/gone2.jpg")}};
    // No request is sent, so this "200" comes from the client itself and does not mean that
    // anything was uploaded.
    EXPECT_EQ(run(records), QStringLiteral("200"));
    EXPECT_TRUE(service.server().requests().isEmpty());
    EXPECT_EQ(pending(), (QStringList{"gone1", "gone2"}));
    EXPECT_EQ(pendingOnDisk(), (QStringList{"gone1", "gone2"}));
    // False because neither node has a picture to send, and the same call clears both entries from
    // memory and disk.
    EXPECT_FALSE(holder()->startUploadFor(key(), QStringLiteral("test")));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(pendingOnDisk().isEmpty());
}

TEST_F(PictureQueue, FailedBatchStaysPendingWithTheRest)
{
    int calls = 0;
    service.server().route("/OssService/file/up", [&](const RecordedRequest &r) {
        // Only the second request fails; the others get the fake service's normal answer. At 4 MiB
        // each picture fills a batch of its own, so the failing request is the one for "b".
        return ++calls == 2 ? ScriptedReply::json(R"({"state":"500"})", 500) : service.answer(r);
    });
    const QList<PXServiceImageRecord> records{picture(QStringLiteral("a"), 4 * MiB), picture(QStringLiteral("b"), 4 * MiB),
                                              picture(QStringLiteral("c"), 4 * MiB)};
    EXPECT_EQ(run(records), QStringLiteral("500"));
    // "c" is never tried, because the run ends at the first batch that fails.
    EXPECT_EQ(service.server().requests().size(), 2);
    EXPECT_EQ(service.pictures().keys(), QStringList{"a"});
    EXPECT_EQ(pending(), (QStringList{"b", "c"}));
    EXPECT_EQ(pendingOnDisk(), (QStringList{"b", "c"}));

    // The next resume to a healthy service sends exactly what was missing.
    service.server().route("/OssService/file/up", {});
    // Without this the count below would include the two requests of the failed run.
    service.server().clearRequests();
    ASSERT_TRUE(holder()->startUploadFor(key(), QStringLiteral("test")));
    // A resume is given no completion callback here, so its end is seen by the queue running
    // empty.
    ASSERT_TRUE(waitUntil([&] { return pending().isEmpty(); }, 10000));
    EXPECT_EQ(service.server().requests().size(), 2);
    QStringList got = service.pictures().keys();
    got.sort();
    EXPECT_EQ(got, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(pendingOnDisk().isEmpty());
}

TEST_F(PictureQueue, CancellingAResumedRunMidBatch)
{
    const QList<PXServiceImageRecord> records{picture(QStringLiteral("a"), 4 * MiB), picture(QStringLiteral("b"), 4 * MiB)};
    const auto user = PXServiceImageUser::newUser(key());
    holder()->data()->addUser(user);
    user->addItems(records);
    ScriptedReply slow = ScriptedReply::json(R"({"state":"200"})");
    // The late reply keeps the first batch in flight long enough for the second start and the
    // cancel to fall within it.
    slow.delayMs = 300;
    service.setFault("/file/up", slow, 1);
    ASSERT_TRUE(holder()->startUploadFor(key(), QStringLiteral("test")));
    EXPECT_FALSE(holder()->startUploadFor(key(), QStringLiteral("again"))); // busy
    // Cancelling before the request has arrived would test a run that had sent nothing yet.
    ASSERT_TRUE(service.server().waitForRequests(1));
    EXPECT_TRUE(holder()->cancelUploadFor(key(), QStringLiteral("signOut")));
    // The condition is never true, so this just keeps events running for 600 ms, twice the reply's
    // delay. The held reply can arrive, and a wrongly started second batch would show.
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(service.server().requests().size(), 1); // nothing after the cancel
    EXPECT_FALSE(user->isUploading(QString()));
    EXPECT_EQ(pending(), QStringList{"b"}); // the taken batch finished, the rest pending
    EXPECT_EQ(pendingOnDisk(), QStringList{"b"});
}

TEST_F(PictureQueue, AtMostFiveResumesPerProcess)
{
    picture(QStringLiteral("a"), 1000);
    const auto user = PXServiceImageUser::newUser(key());
    holder()->data()->addUser(user);
    user->addItems({{QStringLiteral("a"), QStringLiteral("/elsewhere/a.jpg")}});
    // The service never answers "200", so the picture stays pending and each resume has something
    // to send.
    service.setFault("/file/up", ScriptedReply::json(R"({"state":"201"})"));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(holder()->startUploadFor(key(), QStringLiteral("test")));
        // A start is refused while a run is going, so each run must end before the next one
        // begins.
        ASSERT_TRUE(waitUntil([&] { return !user->isUploading(QString()); }));
    }
    EXPECT_FALSE(holder()->startUploadFor(key(), QStringLiteral("test")));
    EXPECT_EQ(service.server().requests().size(), 5);
    // The picture is still waiting, so the sixth start was refused for the number of resumes and
    // not for an empty queue.
    EXPECT_EQ(pending(), QStringList{"a"});
    // The stored path is not trusted: the picture went from the node's own path.
    const auto sent = batches();
    ASSERT_FALSE(sent.isEmpty());
    ASSERT_EQ(sent.first().size(), 2);
    EXPECT_EQ(sent.first().first().data.size(), 1000);
}

TEST_F(PictureQueue, PendingFileForm)
{
    // Plain JSON is not the file's form.
    QFile plain(PXServiceImageFile::serviceName());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The content has the right shape and lacks only the compression. Reading it gives an empty
    // list, not a null object.
    plain.write(R"({"listUser":[{"userName":"me@b.cd","listImage":[{"identifier":"a","localPath":"/x"}]}]})");
    plain.close();
    EXPECT_TRUE(PXServiceImageData::read(QStringLiteral("t"))->listUser.isEmpty());

    holder()->read(QStringLiteral("t"));
    const auto user = PXServiceImageUser::newUser(key());
    holder()->data()->addUser(user);
    // The user joins the queue before its items are added, and the file is then read with no
    // explicit write in between. Of the three items the second "a" is refused on adding, while
    // "../evil" is stored and only dropped on reading: two entries in the file, one when read
    // back.
    user->addItems({{QStringLiteral("a"), QStringLiteral("/p/a.jpg")}, {QStringLiteral("../evil"), QStringLiteral("/p/e.jpg")},
                    {QStringLiteral("a"), QStringLiteral("/p/dup.jpg")}});
    QFile file(PXServiceImageFile::serviceName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto inflated = CloudGzip::inflate(file.readAll());
    ASSERT_TRUE(inflated.has_value());
    const QJsonObject top = QJsonDocument::fromJson(*inflated).object();
    EXPECT_EQ(top.keys(), QStringList{"listUser"});
    const QJsonObject stored = top.value(QStringLiteral("listUser")).toArray().first().toObject();
    EXPECT_EQ(stored.keys(), (QStringList{"listImage", "logDebug", "userName"}));
    EXPECT_EQ(stored.value(QStringLiteral("listImage")).toArray().size(), 2); // no duplicate identifier
    EXPECT_EQ(stored.value(QStringLiteral("listImage")).toArray().first().toObject().keys(),
              (QStringList{"identifier", "localPath"}));
    // Read back, an identifier that is not a plain file name is dropped.
    EXPECT_EQ(pendingOnDisk(), QStringList{"a"});
}

TEST_F(PictureQueue, StartUpReadResumesWhatAnEarlierProcessLeft)
{
    // An earlier process left "a" pending.
    picture(QStringLiteral("a"), 1000);
    {
        PXServiceImageData earlier;
        const auto user = PXServiceImageUser::newUser(key());
        user->listImage.append(PXServiceImageItem::newItem(QStringLiteral("a"), QStringLiteral("/elsewhere/a.jpg")));
        earlier.addUser(user);
        // Written through a separate data object, so the shared queue knows nothing of "a" until
        // it reads the file.
        ASSERT_TRUE(earlier.write(QStringLiteral("earlier")));
    }
    // A run that starts before the start-up read keeps what is pending.
    PXServiceImageFile::resetForTesting();
    ASSERT_EQ(holder()->data(), nullptr);
    // The queue has no data yet, so writing "c" without first taking in the file would lose "a".
    EXPECT_EQ(run({picture(QStringLiteral("c"), 1000)}), QStringLiteral("200"));
    EXPECT_EQ(pendingOnDisk(), QStringList{"a"});

    // Start-up: the file is read, and the user's first "200" reply resumes it.
    PXServiceImageFile::resetForTesting();
    EXPECT_TRUE(holder()->read(QStringLiteral("loadLaunchView")));
    EXPECT_EQ(pending(), QStringList{"a"});
    // The reset keeps the object that SetUp installed, so the token set next reaches this same
    // queue.
    ASSERT_EQ(PXPendingUploadHolder::current(), holder());
    PXServiceSessionUtil::defaultUtil()->setUserTokenFrom(QStringLiteral("tk-1"), QStringLiteral("test"));
    // The service stores the picture before the client has handled the reply, so the queue file
    // needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return service.pictures().contains(QStringLiteral("a")); }));
    ASSERT_TRUE(waitUntil([&] { return pendingOnDisk().isEmpty(); }));

    // Without a file the read gives an empty queue.
    QFile::remove(PXServiceImageFile::serviceName());
    PXServiceImageFile::resetForTesting();
    EXPECT_TRUE(holder()->read(QStringLiteral("loadLaunchView")));
    // Tells a read that found no file from no read at all, which would leave the data null.
    ASSERT_NE(holder()->data(), nullptr);
    EXPECT_TRUE(holder()->data()->listUser.isEmpty());
}
