#include "mapview/node/ImageDownloader.h"

#include "mapview/node/Logging.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

ImageDownloader::ImageDownloader(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

ImageDownloader::~ImageDownloader() = default;

ImageDownloader *ImageDownloader::sharedDownloader()
{
    static ImageDownloader *shared = new ImageDownloader(QCoreApplication::instance());
    return shared;
}

void ImageDownloader::downloadImageWithURL(const QUrl &url, unsigned options, Completion completed)
{
    if (!url.isValid()) {
        qCWarning(lcNode) << "no picture address to download";
        QMetaObject::invokeMethod(this, [completed, url] { if (completed) completed(QImage(), url); },
                                  Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setPriority((options & HighPriority) ? QNetworkRequest::HighPriority
                        : (options & LowPriority) ? QNetworkRequest::LowPriority
                                                  : QNetworkRequest::NormalPriority);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    ++m_pending;
    connect(reply, &QNetworkReply::finished, this, [this, reply, completed, url] {
        --m_pending;
        QImage image;
        if (reply->error() == QNetworkReply::NoError)
            image.loadFromData(reply->readAll());
        else
            qCInfo(lcNode) << "picture download failed:" << reply->errorString();
        reply->deleteLater();
        if (completed)
            completed(image, url);
    });
}
