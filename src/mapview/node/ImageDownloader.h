#pragma once
// Fetches pictures by URL for the node views: one shared network manager,
// a priority per request, and a completion on the main thread with the
// decoded image (a null image when the fetch or the decoding failed).
// File URLs are read the same way, which tests use.
#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

class ImageDownloader : public QObject
{
    Q_OBJECT
public:
    // Option flags of a download.
    enum Option : unsigned { LowPriority = 1, HighPriority = 128 };

    explicit ImageDownloader(QObject *parent = nullptr);
    ~ImageDownloader() override;

    static ImageDownloader *sharedDownloader();

    using Completion = std::function<void(const QImage &image, const QUrl &url)>;
    // Starts a download; the completion runs once, on the main thread.
    void downloadImageWithURL(const QUrl &url, unsigned options, Completion completed);
    // Downloads still running.
    int pendingCount() const { return m_pending; }

private:
    QNetworkAccessManager *m_manager;
    int m_pending = 0;
};
