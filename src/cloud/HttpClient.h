#pragma once
// The HTTP client of the outside services, on QNetworkAccessManager over
// TLS with Qt's default certificate validation (no pinning, no ignored
// errors). Redirects are never followed: a 3xx answer is a failed reply, so
// a body (a password, a token) never goes to an address the caller did not
// name. Reply bodies are read up to a cap. A request carries its headers in the order they go out; a reply
// tells a transport failure (no connection, time-out, cut connection,
// refused address) from an HTTP answer of any status. Completions run on
// the thread that owns the client (the main thread in the application).
// Every address passes isAllowedServiceUrl first.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = QByteArrayLiteral("POST");
    QUrl url;
    HttpHeaderList headers;  // sent with setRawHeader, in this order
    QByteArray body;         // ignored when a multipart form is sent

    // Replaces a header of the same name (any case) where it stands, or
    // appends it.
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(const QByteArray &name);
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

struct HttpReply
{
    enum class Failure {
        None,       // an HTTP answer arrived whole (any status)
        Refused,    // the address broke the service address rule; nothing sent
        Transport,  // no connection, connection cut, TLS failure, ...
        Timeout,    // no data moved for the transfer time-out, or the total time-out passed
        Cancelled,  // cancelled by the caller (completions of cancel() never run)
        Redirected, // a 3xx answer: redirects are never followed (the body is dropped)
        TooLarge,   // the answer's body passed the client's reply cap; cut there
    };
    Failure failure = Failure::None;
    int status = 0;            // HTTP status; 0 without an answer
    QByteArray contentType;    // the whole Content-Type header
    QByteArray mimeType;       // its type without parameters, lower-case
    HttpHeaderList headers;    // the answer's headers
    QByteArray body;
    QString errorText;         // the transport error, for log lines
    // A Transport failure of the secure connection itself (the handshake or
    // the server's certificate was refused): the network was reachable.
    bool tlsFailure = false;

    bool hasHttpAnswer() const { return failure == Failure::None && status > 0; }
    bool isSuccessStatus() const { return hasHttpAnswer() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
};

class HttpClient : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const HttpReply &)>;
    // Bytes of the request body sent so far and in all (total may be 0 or -1
    // while unknown).
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    static constexpr std::chrono::milliseconds kDefaultTransferTimeout{600 * 1000};
    // The longest a request may take in all, however steadily data trickles
    // in: the idle time-out alone never ends a reply that sends a byte now
    // and then. Half an hour moves the largest reply (kMaxReplyBytes) at
    // about 36 kB/s.
    static constexpr std::chrono::milliseconds kDefaultTotalTimeout{30 * 60 * 1000};
    // The largest reply body read. The biggest replies of the services are
    // project downloads and gzip lists: a 10,000-node map is about 5 MB of
    // JSON (up to twice that as the cloud's gzip-as-text), so 64 MB is far
    // above any real reply and still bounds what a broken or hostile server
    // can make the application hold in memory. A longer body is cut here
    // and the request fails.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;

    // The transfer time-out is an idle time-out: the request fails when no
    // data moved for that long.
    explicit HttpClient(std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout,
                        QObject *parent = nullptr);
    ~HttpClient() override;

    qint64 maxReplyBytes() const { return m_maxReplyBytes; }
    // For requests sent from now on.
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }

    std::chrono::milliseconds transferTimeout() const { return m_timeout; }
    // For requests sent from now on.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The total time-out (0: none); for requests sent from now on. A request
    // that passes it fails as a time-out.
    std::chrono::milliseconds totalTimeout() const { return m_totalTimeout; }
    void setTotalTimeout(std::chrono::milliseconds timeout) { m_totalTimeout = timeout; }

    // Sends the request and runs the completion once with the reply (also
    // for a refused address, after the current call returns). Returns an id
    // for cancel().
    quint64 send(const HttpRequest &request, Completion completion, Progress progress = {});
    // Sends a multipart form (the client takes ownership of it). The
    // request's Content-Type header, when set, is the one that goes out.
    quint64 sendMultipart(const HttpRequest &request, QHttpMultiPart *form, Completion completion,
                          Progress progress = {});
    // Aborts a running request; its completion never runs.
    void cancel(quint64 id);
    void cancelAll();
    int runningCount() const { return int(m_running.size()); }

    // For log lines: the URL without user info and query.
    static QString urlForLog(const QUrl &url);

private:
    struct Running;
    quint64 start(const HttpRequest &request, QHttpMultiPart *form, Completion completion,
                  Progress progress);
    void finish(quint64 id);
    static HttpReply replyFrom(QNetworkReply *reply, const Running &running);

    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_totalTimeout = kDefaultTotalTimeout;
    qint64 m_maxReplyBytes = kMaxReplyBytes;
    QNetworkAccessManager *m_manager = nullptr;
    quint64 m_nextId = 1;
    QHash<quint64, std::shared_ptr<Running>> m_running;
};
