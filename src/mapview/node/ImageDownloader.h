#pragma once
// Fetches pictures by URL for the node views: one shared network manager,
// a priority per request, and a completion on the main thread with the
// decoded image (a null image when the fetch was refused, failed, or the
// decoding failed).
//
// Picture addresses come from cloud replies, so they are outside input:
// only https is fetched (plain http to this computer only when a test
// allows it), never file:, qrc: or any other scheme; a picture is read up
// to a byte cap and the fetch ends when no data moved for a time-out.
// Redirects are followed on the same origin only.
#include <QImage>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

class ImageDownloader : public QObject
{
    Q_OBJECT
public:
    // Option flags of a download.
    enum Option : unsigned { LowPriority = 1, HighPriority = 128 };

    // A node picture is a photo or a pasted image, stored as JPEG: a 12
    // megapixel phone photo is 3 to 8 MB. 32 MB is well above that and
    // bounds the memory one address can take (the decoded image is larger
    // still).
    static constexpr qint64 kMaxPictureBytes = 32 * 1024 * 1024;
    // No data for 30 s ends the fetch: a stalled server must not hold a
    // connection (and the picture's placeholder) for the 600 s of the
    // cloud's requests.
    static constexpr std::chrono::milliseconds kPictureTimeout{30 * 1000};

    explicit ImageDownloader(QObject *parent = nullptr);
    ~ImageDownloader() override;

    static ImageDownloader *sharedDownloader();

    // Whether an address may be fetched at all: https with a host; http to
    // a loopback host only while allowed for tests.
    static bool isAllowedPictureUrl(const QUrl &url);
    // Tests serve pictures from a loopback server without TLS.
    static void setLoopbackHttpAllowedForTests(bool allowed);

    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    // The time without data that ends a fetch. Fetches already running
    // count the new time-out from now on.
    void setTimeout(std::chrono::milliseconds timeout);

    using Completion = std::function<void(const QImage &image, const QUrl &url)>;
    // Starts a download; the completion runs once, on the main thread.
    void downloadImageWithURL(const QUrl &url, unsigned options, Completion completed);
    // Downloads whose completion has not run yet (refused ones included).
    int pendingCount() const { return m_pending; }

private:
    QNetworkAccessManager *m_manager;
    int m_pending = 0;
    qint64 m_maxBytes = kMaxPictureBytes;
    std::chrono::milliseconds m_timeout = kPictureTimeout;
};
