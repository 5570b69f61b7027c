// Cloud sync figures against the fake cloud service on 127.0.0.1, in a
// fresh home: a generated 5,000-node project (20 maps, 200 pictures of
// 1024 x 768) uploaded whole, uploaded again after one node edit, and
// downloaded and saved into another home; then the cloud cache filled from
// a list of 100 projects and 5,000 folders and maps, and one cloud map of
// 5,000 nodes opened from it (both without the transfer).
#include "cloud/PXCloudCacheManager.h"
#include "cloud/PXServiceDownloadData.h"
#include "cloud/PXServiceImage.h"
#include "cloud/PXServiceModels.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXServiceTimeInfoData.h"
#include "cloud/PXUser.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/UserDefaults.h"
#include "store/PXSqliteModelManager.h"

#include "FakeCloudService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>

using namespace Loopback;

namespace {

// Runs its phases in order in one process, each using what the one before left behind. The
// generated project is saved in the first home, uploaded, stamped, edited and uploaded again, then
// fetched into a second home; a second service then fills the cache in a third. Transfers answer
// through callbacks that set captured locals, and waitFor blocks until they are set. The service
// records its requests, so the record is cleared before a measured phase and summed by traffic()
// after it.
constexpr int kMaps = 20;
constexpr int kNodesPerMap = 250;
// Equals what the node loop makes: 250 nodes a map with a picture at each 25th gives 10 a map,
// times 20 maps is 200. Changing one of the three constants without the others changes the printed
// figures.
constexpr int kPictures = 200;

// The variable is set before the shared manager is reset, so a manager set up after the reset
// finds the new path. Callers write the cloud host setting again after a switch.
void useHome(const QString &path)
{
    qputenv("PLEXORA_HOME", path.toUtf8());
    PXSqliteModelManager::resetSharedManagerForTesting();
}

// Counts openings of the files in one folder.
class OpenCounter
{
public:
    explicit OpenCounter(const QString &folder)
    {
        // Non-blocking, so that take() ends when the queue is empty instead of hanging in read().
        // If this fails, m_fd stays negative and take() returns an empty hash.
        m_fd = inotify_init1(IN_NONBLOCK);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // Openings per file name since the last call.
    QHash<QString, int> take()
    {
        QHash<QString, int> out;
        // Aligned for inotify_event because the bytes are read in place through a cast pointer.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // An empty queue makes read() return -1, which ends the loop just as a missing
            // descriptor does. The kernel hands over whole events, so the inner loop never meets a
            // record cut in two.
            const ssize_t n = m_fd >= 0 ? read(m_fd, buffer, sizeof buffer) : -1;
            if (n <= 0)
                break;
            for (char *p = buffer; p < buffer + n;) {
                const auto *e = reinterpret_cast<inotify_event *>(p);
                // An event on the watched folder itself, such as a listing of it, has no name and
                // is left out. Names are padded with null bytes, and fromUtf8 stops at the first
                // one.
                if (e->len)
                    ++out[QString::fromUtf8(e->name)];
                // Records vary in length: e->len is the size of the name with its padding, so the
                // step must include it to land on the next header.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    int m_fd = -1;
};

struct Traffic
{
    qint64 requests = 0;
    // Request bodies alone; headers and replies are not counted.
    qint64 bytes = 0;
};

// Sums whatever the service has recorded since the last clearRequests(), so the caller decides
// which span is measured by when it clears.
Traffic traffic(FakeCloudService &service)
{
    Traffic t;
    for (const RecordedRequest &r : service.server().requests()) {
        ++t.requests;
        t.bytes += r.body.size();
    }
    return t;
}

QImage picture(int seed)
{
    QImage image(1024, 768, QImage::Format_RGB32);
    // A generator of its own with a fixed seed, so a run draws the same pictures as the run before
    // and the JPEG sizes stay comparable.
    QRandomGenerator random(quint32(seed) + 1);
    QPainter p(&image);
    image.fill(QColor::fromHsv(seed * 7 % 360, 120, 230));
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromRgb(random.generate()));
        p.drawEllipse(random.bounded(1024), random.bounded(768), 40 + random.bounded(200), 40 + random.bounded(160));
    }
    return image;
}

// The project: a root folder with 20 maps of 250 nodes, ten wide; every
// 25th node a picture node.
std::shared_ptr<PXWorkSpaceModel> generateProject(PXNodeModelList *allNodes)
{
    auto space = std::make_shared<PXWorkSpaceModel>();
    // The update flag is turned off on each new model before its fields are filled. The models
    // reach the store together, through the one transaction in main.
    space->setShouldUpdateData(false);
    space->setIdentifier(QStringLiteral("BENCH-S"));
    // The qualified names call the base class setters directly, whatever PXWorkSpaceModel itself
    // declares under the same names.
    space->PXSpaceBaseModel::setName(QStringLiteral("Bench project"));
    space->PXSpaceBaseModel::setRootFileIdentifier(QStringLiteral("BENCH-F0"));
    space->setModifyTime(QStringLiteral("2026-01-01 00:00:00.000"));
    auto folder = std::make_shared<PXMapSqliteModel>();
    folder->setShouldUpdateData(false);
    folder->setIdentifier(QStringLiteral("BENCH-F0"));
    folder->setName(QStringLiteral("Folder"));
    folder->setWorkSpaceIdentifier(space->identifier());
    folder->setModifyTime(space->modifyTime());
    PXMapModelList maps;
    QStringList mapIds;
    int pictureIndex = 0;
    for (int m = 0; m < kMaps; ++m) {
        auto map = std::make_shared<PXMapSqliteModel>();
        map->setShouldUpdateData(false);
        map->setIdentifier(QStringLiteral("BENCH-M%1").arg(m));
        map->setName(QStringLiteral("Map %1").arg(m));
        map->setType(1);
        map->setParentIdentifier(folder->identifier());
        map->setWorkSpaceIdentifier(space->identifier());
        map->setModifyTime(space->modifyTime());
        PXNodeModelList nodes;
        for (int i = 0; i < kNodesPerMap; ++i) {
            auto n = std::make_shared<PXNodeSqliteModel>();
            n->setShouldUpdateData(false);
            n->setIdentifier(QStringLiteral("BENCH-N%1-%2").arg(m).arg(i));
            n->setMapIdentifier(map->identifier());
            n->setNodeString(QStringLiteral("node %1 of map %2 with some text").arg(i).arg(m));
            if (i > 0) {
                // Numbers the tree level by level: nodes 1 to 10 go under node 0, 11 to 20 under
                // node 1, and 249 under node 24. The parent's index is below i, so it is already
                // in the list.
                const PXNodeModelPtr parent = nodes.at((i - 1) / 10);
                n->setParentIdentifier(parent->identifier());
                // The parent keeps its children twice, as identifiers and as models, and both
                // lists are read, extended and set back so that they agree. value_or covers a
                // parent that has no list yet.
                QStringList children = parent->subNodeIdentifiers().value_or(QStringList());
                children.append(n->identifier());
                parent->setSubNodeIdentifiers(children);
                PXNodeModelList subs = parent->subNodeModels();
                subs.append(n);
                parent->setSubNodeModels(subs);
            }
            // Picks nodes 24, 49 and so on up to 249, ten in each map.
            if (i % 25 == 24 && pictureIndex < kPictures) {
                const QImage image = picture(pictureIndex++);
                n->setNodeType(4);
                n->setImageSize(QSizeF(1024, 768));
                n->setContentImage(image);
                const QString path = PXNodeBaseModel::imagePathWithIdentifier(n->identifier());
                QDir().mkpath(QFileInfo(path).absolutePath());
                image.save(path, "JPG");
            }
            nodes.append(n);
            // Appended map after map, so node i of map m sits at m * kNodesPerMap + i. The edit in
            // phase 2 finds its node this way.
            allNodes->append(n);
        }
        map->setRootNodeIdentifier(nodes.first()->identifier());
        map->setRootNodeModel(nodes.first());
        maps.append(map);
        mapIds.append(map->identifier());
    }
    folder->setChildsIdentifiers(mapIds);
    folder->setChildFileModels(maps);
    space->setRootFileModel(folder);
    // Called last, when the folder, maps and node trees are all joined to the project.
    space->buildRelationship();
    return space;
}

// Returns false when the time runs out, two minutes by default. The calls in main ignore the
// result, so a timeout shows as an empty state or a failed phase in the printout.
bool waitFor(const std::function<bool()> &done, int ms = 120000)
{
    return waitUntil(done, ms);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QGuiApplication, which picks its platform plugin when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir home, fresh, cacheHome;
    useHome(home.path());

    FakeCloudService service;
    if (!service.start())
        return 1;
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    PXUser::currentUser().setEmail(QStringLiteral("bench@b.cd"));
    PXUser::currentUser().setToken(QStringLiteral("tk"));
    PXUser::currentUser().setIsOnline(true);
    PXServiceImageFile::sharedPXServiceImageFile()->read(QStringLiteral("bench"));
    PXServiceSessionUtil &util = *PXServiceSessionUtil::defaultUtil();

    PXNodeModelList nodes;
    const auto space = generateProject(&nodes);
    PXSqliteModelManager::dataSaveinTransactionChecked([&] {
        space->saveDataToLocal(ST_EDIT);
    });
    // Picture nodes carry their pictures in memory, as nodes read from the
    // store do; the upload sends each picture's file.
    qint64 pictureBytes = 0;
    // Any identifier will do here, because only the folder part of the path is kept.
    const QString imageFolder = QFileInfo(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("x"))).absolutePath();
    for (const QFileInfo &f : QDir(imageFolder).entryInfoList(QDir::Files))
        pictureBytes += f.size();
    std::printf("cloud_bench: %d maps, %lld nodes, %d pictures (%lld bytes of JPEG)\n", kMaps, qint64(nodes.size()),
                kPictures, pictureBytes);

    // (1) The whole project.
    OpenCounter opens(imageFolder);
    // Cleared after the project is built and saved, and just before the clock starts, so that
    // setup adds nothing to the upload's figures.
    service.server().clearRequests();
    QElapsedTimer clock;
    clock.start();
    QString state;
    util.uploadProjectsWithSpaceModels(QList<std::shared_ptr<PXSpaceBaseModel>>{space}, [&](const QString &s) { state = s; });
    // The callback may run later from the event loop. A non-empty state text is what marks the
    // upload as finished, whether it went well or not.
    waitFor([&] { return !state.isEmpty(); });
    // Read before the requests are summed and the openings collected, which keeps that work out of
    // the time.
    const qint64 wholeMs = clock.elapsed();
    Traffic t = traffic(service);
    const auto opened = opens.take();
    int maxOpens = 0, totalOpens = 0;
    // The two numbers are read together: 200 files with 400 openings and at most 2 per file would
    // mean that each file was opened exactly twice.
    for (int n : opened) {
        maxOpens = std::max(maxOpens, n);
        totalOpens += n;
    }
    std::printf("(1) whole-project upload: %lld ms, state %s, %lld requests (%lld data, %lld picture), %lld bytes sent\n",
                wholeMs, qPrintable(state), t.requests, qint64(service.requestsTo("/data/dataSynchronousUpload").size()),
                qint64(service.requestsTo("/file/up").size()), t.bytes);
    std::printf("    picture file openings (reads and decodes): %d for %lld files, at most %d per file\n", totalOpens,
                qint64(opened.size()), maxOpens);

    // Stamp the server's time as an incremental upload would have, so the
    // next one compares equal except for the edited map.
    {
        std::optional<QJsonObject> reply;
        bool answered = false;
        util.requestProjectGzipInfo({space->identifier()}, [&](const QString &, const std::optional<QJsonObject> &r) {
            reply = r;
            answered = true;
        });
        waitFor([&] { return answered; });
        auto summary = PXServiceTimeInfoData::fromJson(reply.value_or(QJsonObject()));
        std::optional<bool> ok;
        // The summary is held until the wait below ends, since the upload it starts answers later.
        // None of this is timed; the clock restarts before phase 2.
        summary->uploadDifferentFileInLocalSpace(space, {}, [&](bool r) { ok = r; });
        waitFor([&] { return ok.has_value(); });
    }

    // (2) One node edited, then the incremental upload.
    const PXNodeModelPtr edited = nodes.at(3 * kNodesPerMap + 17);
    // The flag is on for this one setter and off again right after, unlike in generateProject,
    // where the fields are set with it off.
    edited->setShouldUpdateData(true);
    edited->setNodeString(QStringLiteral("edited for the bench"));
    edited->setShouldUpdateData(false);
    service.server().clearRequests();
    clock.restart();
    {
        std::optional<QJsonObject> reply;
        bool answered = false;
        util.requestProjectGzipInfo({space->identifier()}, [&](const QString &, const std::optional<QJsonObject> &r) {
            reply = r;
            answered = true;
        });
        waitFor([&] { return answered; });
        auto summary = PXServiceTimeInfoData::fromJson(reply.value_or(QJsonObject()));
        std::optional<bool> ok;
        summary->uploadDifferentFileInLocalSpace(space, {}, [&](bool r) { ok = r; });
        waitFor([&] { return ok.has_value(); });
        // The time covers both round trips: asking for the server's times and uploading what
        // differs.
        const qint64 ms = clock.elapsed();
        t = traffic(service);
        const auto uploads = service.requestsTo("/data/fileSynchronousUpload");
        // The maps travel as a JSON array written as text in the field "tfiles", so that text is
        // parsed a second time to count them. Without an upload request the count is 0.
        const int mapsSent = uploads.isEmpty() ? 0
            : int(QJsonDocument::fromJson(FakeCloudService::bodyOf(uploads.first()).value("tfiles").toString().toUtf8()).array().size());
        std::printf("(2) incremental upload after one node edit: %lld ms, %s, %d map(s) sent, %lld requests, %lld bytes sent\n",
                    ms, ok.value_or(false) ? "ok" : "failed", mapsSent, t.requests, t.bytes);
    }

    // (3) Download and save into a fresh home.
    useHome(fresh.path());
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    service.server().clearRequests();
    clock.restart();
    {
        std::optional<QJsonObject> data;
        QString s;
        util.downloadProjectWithIdentifiers({space->identifier()}, [&](const std::optional<QJsonObject> &d, const QString &st) {
            data = d;
            s = st;
        });
        waitFor([&] { return !s.isEmpty(); });
        // Taken before the reply is turned into models, so the total minus this is the cost of
        // parsing and saving.
        const qint64 transferMs = clock.elapsed();
        const auto download = PXServiceDownloadData::fromJson(data.value_or(QJsonObject()));
        const bool saved = download->saveDataToLocal();
        const qint64 ms = clock.elapsed();
        // The size of the decoded reply written again as compact JSON, worked out after the clock
        // was read. It is not the number of bytes that crossed the connection.
        const qint64 replyBytes = data ? QJsonDocument(*data).toJson(QJsonDocument::Compact).size() : 0;
        std::printf("(3) project download and save: %lld ms (%lld ms of it the request), %s, %lld nodes, 1 request, %lld bytes of lists received\n",
                    ms, transferMs, saved ? "saved" : "NOT saved", qint64(download->tnodes.size()), replyBytes);
    }

    // Cloud cache: 100 projects, 5,000 folders and maps.
    useHome(cacheHome.path());
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    // A service of its own, so the list holds the 100 projects made below and not the one uploaded
    // earlier.
    FakeCloudService many;
    many.start();
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, many.hostAndPort());
    for (int p = 0; p < 100; ++p) {
        const QString pid = QStringLiteral("CP%1").arg(p);
        QJsonArray children;
        // Number 0 is the root folder, so a project has 1 folder and 49 maps, and 100 projects
        // make 5,000 files.
        for (int f = 1; f < 50; ++f)
            children.append(QStringLiteral("CF%1-%2").arg(p).arg(f));
        many.putProject(QJsonObject{{"identifier", pid}, {"name", pid}, {"rootFileIdentifier", QStringLiteral("CF%1-0").arg(p)}});
        many.putFile(QJsonObject{{"identifier", QStringLiteral("CF%1-0").arg(p)}, {"name", "root"}, {"workSpaceIdentifier", pid},
                                 {"childsIdentifiers", children}});
        for (int f = 1; f < 50; ++f)
            many.putFile(QJsonObject{{"identifier", QStringLiteral("CF%1-%2").arg(p).arg(f)}, {"name", "map"}, {"type", 1},
                                     {"workSpaceIdentifier", pid}, {"parentIdentifier", QStringLiteral("CF%1-0").arg(p)},
                                     {"rootNodeIdentifier", QStringLiteral("CN%1-%2-0").arg(p).arg(f)}});
    }
    // Nodes are stored for map CF0-1 alone. Node 0 has the identifier that map names as its root,
    // CN0-1-0.
    for (int i = 0; i < 5000; ++i) {
        QJsonObject n{{"identifier", QStringLiteral("CN0-1-%1").arg(i)}, {"mapIdentifier", "CF0-1"},
                      {"nodeString", QStringLiteral("cloud node %1").arg(i)}};
        if (i > 0)
            n.insert("parentIdentifier", QStringLiteral("CN0-1-%1").arg((i - 1) / 10));
        QJsonArray children;
        // The inverse of the (i - 1) / 10 used for the parent. Node 499 gets 4991 to 4999, nine
        // children instead of ten, and from node 500 on there are none.
        for (int c = i * 10 + 1; c <= i * 10 + 10 && c < 5000; ++c)
            children.append(QStringLiteral("CN0-1-%1").arg(c));
        if (!children.isEmpty())
            n.insert("subNodeIdentifiers", children);
        many.putNode(n);
    }
    PXCloudCacheManager &cache = *PXCloudCacheManager::shared();
    std::optional<QJsonObject> list;
    bool answered = false;
    util.requestProjectGzipInfo({}, [&](const QString &, const std::optional<QJsonObject> &r) {
        list = r;
        answered = true;
    });
    waitFor([&] { return answered; });
    clock.restart();
    // Clearing the cache is inside the measured time.
    cache.clearAllCloudMap();
    cache.loadCloudData(list.value_or(QJsonObject()));
    const qint64 fillMs = clock.elapsed();
    std::printf("cache fill from the list (no transfer): %lld ms, %lld projects, %lld folders and maps\n", fillMs,
                qint64(cache.cacheSpaceModels().size()), qint64(cache.cloudFiles().size()));

    std::optional<QJsonObject> mapData;
    QString s;
    // Needs the fill above, because the map is looked up in the cache by its identifier.
    util.downloadGzipFiles(PXMapModelList{cache.getCloudMap(QStringLiteral("CF0-1"))},
                           [&](const std::optional<QJsonObject> &d, const QString &st) {
                               mapData = d;
                               s = st;
                           });
    waitFor([&] { return !s.isEmpty(); });
    // Restarted once the download has arrived, so the figure holds the local work alone.
    clock.restart();
    cache.loadCloudNodeData(mapData.value_or(QJsonObject()));
    const PXMapModelPtr opened5000 = cache.getCloudMap(QStringLiteral("CF0-1"));
    const qint64 nodeCount = cache.getCacheNodeByMap(opened5000).size();
    const qint64 openMs = clock.elapsed();
    std::printf("cache open of one cloud map (decode, forms, link, nodes by map; no transfer): %lld ms, %lld nodes, root %s\n",
                openMs, nodeCount, opened5000 && opened5000->rootNodeModel() ? "linked" : "missing");
    return 0;
}
