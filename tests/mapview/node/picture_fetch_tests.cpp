// Picture addresses come from cloud replies: only https is fetched (plain
// http to the loopback server while the test allows it), with a byte cap and
// a time-out; every refused or cut fetch leaves the node as it was.
#include "node_fixture.h"

#include "LoopbackHttpServer.h"
#include "mapview/node/ImageDownloader.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <functional>

namespace {

struct LoopbackPictures
{
    LoopbackPictures() { ImageDownloader::setLoopbackHttpAllowedForTests(true); }
    ~LoopbackPictures()
    {
        ImageDownloader::setLoopbackHttpAllowedForTests(false);
        ImageDownloader::sharedDownloader()->setTimeout(ImageDownloader::kPictureTimeout);
    }
};

} // namespace

TEST(PictureAddress, OnlyHttpsIsFetched)
{
    struct Row {
        const char *url;
        bool allowed;
    };
    const Row rows[] = {
        {"https://pictures.example/p.jpg", true},
        {"file:///etc/passwd", false},
        {"qrc:/images/logo.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"ftp://pictures.example/p.jpg", false},
        {"http://pictures.example/p.jpg", false},
        {"http://127.0.0.1:9/p.jpg", false}, // loopback http only while a test allows it
        {"https:///p.jpg", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(ImageDownloader::isAllowedPictureUrl(QUrl(QString::fromUtf8(row.url))), row.allowed);
    }
    LoopbackPictures allow;
    EXPECT_TRUE(ImageDownloader::isAllowedPictureUrl(QUrl(QStringLiteral("http://127.0.0.1:9/p.jpg"))));
    EXPECT_FALSE(ImageDownloader::isAllowedPictureUrl(QUrl(QStringLiteral("http://pictures.example/p.jpg"))));
}

TEST_F(NodeTest, RefusedOrCutPictureFetchesLeaveTheNodeUnchanged)
{
    LoopbackPictures allow;
    Loopback::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    constexpr qint64 k50MB = 50 * 1024 * 1024;
    server.route("/big.png", [](const Loopback::RecordedRequest &) {
        return Loopback::ScriptedReply::stream(k50MB, false, "image/png");
    });
    server.route("/big-chunked.png", [](const Loopback::RecordedRequest &) {
        return Loopback::ScriptedReply::stream(k50MB, true, "image/png");
    });
    server.route("/stalled.png", [](const Loopback::RecordedRequest &) {
        return Loopback::ScriptedReply::stallAfter(QByteArray(4096, 'x'), 100, "image/png");
    });
    ImageDownloader *downloader = ImageDownloader::sharedDownloader();
    // A fetch that reaches the server is cut by the short time-out only
    // once the server has its request: on a loaded machine the server may
    // take longer than that to read it, and the row would test nothing.
    const auto fetchUntilEnded = [&](const std::function<void()> &fetch, bool reachesServer) {
        const qsizetype seen = server.requests().size();
        downloader->setTimeout(ImageDownloader::kPictureTimeout);
        fetch();
        if (reachesServer && !server.waitForRequests(int(seen) + 1, 60000))
            return false;
        downloader->setTimeout(std::chrono::milliseconds(1000));
        return Loopback::waitUntil([downloader] { return downloader->pendingCount() == 0; }, 60000);
    };

    QImage existing(8, 8, QImage::Format_RGB32);
    existing.fill(Qt::red);
    const QString localPicture = home() + QStringLiteral("/local.png");
    ASSERT_TRUE(existing.save(localPicture));

    struct Row {
        const char *name;
        QString url;
        bool reachesServer;
    };
    const Row rows[] = {
        {"file: address", QUrl::fromLocalFile(localPicture).toString(), false},
        {"qrc: address", QStringLiteral("qrc:/images/logo.png"), false},
        {"plain http to another host", QStringLiteral("http://pictures.example/p.png"), false},
        {"50 MB body with its length", server.url(QStringLiteral("/big.png")).toString(), true},
        {"50 MB body in chunks", server.url(QStringLiteral("/big-chunked.png")).toString(), true},
        {"stalled body", server.url(QStringLiteral("/stalled.png")).toString(), true},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.clearRequests();
        auto pic = node(QStringLiteral("pic%1").arg(++n), QString(), 4);
        pic->setContentImageURL(row.url);
        auto map = storedMap(0, 0, {pic});
        PXMapNodeView *v = child(loadViews(map), 0);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(fetchUntilEnded([v] { v->loadImageURL(ImageDownloader::HighPriority); }, row.reachesServer));
        EXPECT_TRUE(v->contentImage().isNull());
        EXPECT_TRUE(v->nodeModel->contentImage().isNull());
        EXPECT_EQ(v->nodeModel->contentImageURL(), row.url);
        EXPECT_EQ(server.requests().isEmpty(), !row.reachesServer);

        // Fetching again over a picture file the node has on disk keeps it.
        const QString path = v->nodeModel->imagePath();
        ASSERT_FALSE(path.isEmpty());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(localPicture, path));
        ASSERT_TRUE(fetchUntilEnded([v] { v->downLoadContentImage(); }, false));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(v->nodeModel->contentImageURL(), row.url);
    }
}
