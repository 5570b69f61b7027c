#pragma once
// The one request the analytics senders need: a POST with headers and a
// body, ending either in a transport failure (no connection, time-out) or in
// an HTTP reply of any status. Completions run on the thread that owns the
// transport (the main thread in the application).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

struct TransportReply
{
    bool transportError = false; // no HTTP reply arrived
    int status = 0;              // the HTTP status when one arrived
    QByteArray body;
};

using TransportHeaders = QList<QPair<QByteArray, QByteArray>>;

class AnalyticsTransport
{
public:
    virtual ~AnalyticsTransport() = default;
    virtual void post(const QUrl &url, const TransportHeaders &headers, const QByteArray &body,
                      std::chrono::milliseconds timeout, std::function<void(const TransportReply &)> done) = 0;

    // The application's transport; replaceable (tests).
    static std::shared_ptr<AnalyticsTransport> shared();
    static void setShared(std::shared_ptr<AnalyticsTransport> transport);
};
