/*
 * Fetches one picture per call and hands the decoded image, or a null one, to the completion. Each
 * accepted request shares a small body record among its handlers: those for headers, data and the
 * idle clock collect bytes or note why they cut the fetch. Aborting leads to the finished handler,
 * which reads those notes, decodes what arrived, lowers the pending count and runs the completion.
 * Refused addresses reach the same completion through a queued call.
 */
#include "mapview/node/ImageDownloader.h"

#include "mapview/node/Logging.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

std::atomic<bool> loopbackHttpAllowed{false};

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The clock of one fetch that runs while no data moves.
const QString kIdleClockName = QStringLiteral("pictureIdleClock");

} // namespace

ImageDownloader::ImageDownloader(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ImageDownloader::~ImageDownloader() = default;

ImageDownloader *ImageDownloader::sharedDownloader()
{
    static ImageDownloader *shared = new ImageDownloader(QCoreApplication::instance());
    return shared;
}

bool ImageDownloader::isAllowedPictureUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && loopbackHttpAllowed.load() && isLoopback(url.host());
}

void ImageDownloader::setLoopbackHttpAllowedForTests(bool allowed)
{
    loopbackHttpAllowed.store(allowed);
}

void ImageDownloader::setTimeout(std::chrono::milliseconds timeout)
{
    m_timeout = timeout;
    // The clocks are children of the replies, which are children of the manager, so the recursive
    // search reaches every running fetch. Stopped clocks belong to finished fetches and must stay
    // stopped.
    for (QTimer *clock : m_manager->findChildren<QTimer *>(kIdleClockName))
        if (clock->isActive())
            clock->start(int(m_timeout.count()));
}

void ImageDownloader::downloadImageWithURL(const QUrl &url, unsigned options, Completion completed)
{
    ++m_pending;
    if (!isAllowedPictureUrl(url)) {
        qCWarning(lcNode).noquote() << "picture address refused (https only):"
                                    << url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString();
        // Queued, so the completion does not run inside the caller's own call; the download counts
        // as pending until then.
        QMetaObject::invokeMethod(
            this,
            [this, completed, url] {
                --m_pending;
                if (completed)
                    completed(QImage(), url);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // HighPriority wins when both flags are set, so 129 is sent as high; 0 is sent as normal.
    request.setPriority((options & HighPriority) ? QNetworkRequest::HighPriority
                        : (options & LowPriority) ? QNetworkRequest::LowPriority
                                                  : QNetworkRequest::NormalPriority);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    struct Body
    {
        QByteArray bytes;
        bool tooLarge = false;
        bool timedOut = false;
    };
    auto body = std::make_shared<Body>();

    // The fetch ends when no data moved for the time-out: the clock starts
    // with the request and again whenever data comes.
    auto *idle = new QTimer(reply);
    idle->setObjectName(kIdleClockName);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, reply, [reply, body] {
        // Set before abort(), which emits finished: that handler needs the flag to tell a time-out
        // from other errors.
        body->timedOut = true;
        reply->abort();
    });
    const auto dataMoved = [this, idle] { idle->start(int(m_timeout.count())); };
    connect(reply, &QNetworkReply::metaDataChanged, idle, dataMoved);
    connect(reply, &QNetworkReply::downloadProgress, idle, dataMoved);
    dataMoved();

    // The picture is taken as it arrives and the fetch cut when it passes
    // the cap, announced or not.
    const qint64 cap = m_maxBytes;
    // The cap was copied when the fetch began, so a later setMaxBytes applies to later fetches
    // only, whereas the time-out is read anew at each restart of the clock.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, body, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            body->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, cap] {
        if (body->tooLarge)
            return;
        // Counts what is held plus what waits, since a length may not be announced. With a cap of
        // 100, 90 held and 20 waiting is cut; exactly 100 passes.
        if (body->bytes.size() + reply->bytesAvailable() > cap) {
            body->tooLarge = true;
            body->bytes.clear();
            reply->abort();
            return;
        }
        body->bytes += reply->readAll();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, completed, url, cap, idle] {
        --m_pending;
        idle->stop();
        QImage image;
        if (body->tooLarge) {
            qCInfo(lcNode) << "picture download cut: more than" << cap << "bytes";
        } else if (body->timedOut) {
            qCInfo(lcNode) << "picture download ended: no data for" << m_timeout.count() << "ms";
        } else if (reply->error() == QNetworkReply::NoError) {
            // Takes what is left after the last readyRead. Data that does not decode leaves the
            // image null.
            body->bytes += reply->readAll();
            image.loadFromData(body->bytes);
        } else {
            qCInfo(lcNode) << "picture download failed:" << reply->errorString();
        }
        // Freed before the completion runs, because the handlers keep the record alive until the
        // reply is deleted. The reply is still emitting its signal, hence deleteLater.
        body->bytes.clear();
        reply->deleteLater();
        if (completed)
            completed(image, url);
    });
}
