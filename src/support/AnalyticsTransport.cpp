#include "support/AnalyticsTransport.h"

#include "cloud/HttpClient.h"

#include <QMutex>

#include <map>

namespace {

// Requests through the cloud layer's HttpClient, one client per time-out
// (its time-out is the client's), made on first use in the thread that
// uses them. A refused address sends nothing and counts as a transport
// failure, so what was to be sent stays queued.
class HttpClientTransport final : public AnalyticsTransport
{
public:
    void post(const QUrl &url, const TransportHeaders &headers, const QByteArray &body,
              std::chrono::milliseconds timeout, std::function<void(const TransportReply &)> done) override
    {
        std::unique_ptr<HttpClient> &client = m_clients[timeout.count()];
        if (!client)
            client = std::make_unique<HttpClient>(timeout);
        HttpRequest request;
        request.url = url;
        for (const auto &header : headers)
            request.setHeader(header.first, header.second);
        request.body = body;
        client->send(request, [done = std::move(done)](const HttpReply &reply) {
            TransportReply result;
            if (reply.hasHttpAnswer()) {
                result.status = reply.status;
                result.body = reply.body;
            } else {
                result.transportError = true;
            }
            if (done)
                done(result);
        });
    }

private:
    std::map<qint64, std::unique_ptr<HttpClient>> m_clients;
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
        installed() = std::make_shared<HttpClientTransport>();
    return installed();
}

void AnalyticsTransport::setShared(std::shared_ptr<AnalyticsTransport> transport)
{
    QMutexLocker lock(&sharedMutex());
    installed() = std::move(transport);
}
