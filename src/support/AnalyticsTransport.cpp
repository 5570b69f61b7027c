#include "support/AnalyticsTransport.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Requests through one QNetworkAccessManager, made on first use in the thread
// that uses it. A reply carrying an HTTP status counts as a reply whatever
// the status (Qt reports 4xx and 5xx as errors too); everything else is a
// transport failure.
class NetworkTransport final : public AnalyticsTransport
{
public:
    void post(const QUrl &url, const TransportHeaders &headers, const QByteArray &body,
              std::chrono::milliseconds timeout, std::function<void(const TransportReply &)> done) override
    {
        if (!m_manager)
            m_manager = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(url);
        for (const auto &header : headers)
            request.setRawHeader(header.first, header.second);
        request.setTransferTimeout(int(timeout.count()));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply *reply = m_manager->post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
            TransportReply result;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                result.status = status.toInt();
                result.body = reply->readAll();
            } else {
                result.transportError = true;
            }
            reply->deleteLater();
            if (done)
                done(result);
        });
    }

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

QMutex &sharedMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<AnalyticsTransport> &installed()
{
    static std::shared_ptr<AnalyticsTransport> transport;
    return transport;
}

} // namespace

std::shared_ptr<AnalyticsTransport> AnalyticsTransport::shared()
{
    QMutexLocker lock(&sharedMutex());
    if (!installed())
        installed() = std::make_shared<NetworkTransport>();
    return installed();
}

void AnalyticsTransport::setShared(std::shared_ptr<AnalyticsTransport> transport)
{
    QMutexLocker lock(&sharedMutex());
    installed() = std::move(transport);
}
