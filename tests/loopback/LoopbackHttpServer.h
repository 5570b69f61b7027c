#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the outside services.
// It listens on a port of the system's choice, reads requests with a
// Content-Length or a chunked body, records each one (method, path, raw
// headers in order, body) and answers from a script: status, content type,
// body, delay, no answer at all, a close without answer, or a close part-way
// through the answer body. Everything runs on the thread that owns it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace Loopback {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct RecordedRequest
{
    QByteArray method;
    QByteArray target;  // path and query as sent
    QByteArray path;    // without the query
    HeaderList headers; // raw, in the order received
    QByteArray body;    // de-chunked
    bool complete = true; // false when the connection was cut before the body ended

    QByteArray header(const QByteArray &name) const; // first of that name, any case
    bool hasHeader(const QByteArray &name) const;
    QList<QByteArray> headerNames() const;
};

struct ScriptedReply
{
    enum class Mode {
        Answer,           // send the answer (after delayMs)
        NoAnswer,         // keep the connection open and never answer
        CloseWithoutAnswer,
        CloseAfterBodyBytes, // announce the whole body, send closeAfterBytes of it, close
        StallAfterBodyBytes, // announce the whole body, send closeAfterBytes of it, then nothing more
        Stream,              // a body of streamBytes filler bytes ("x"), written as the client reads it
        Trickle,             // announce the whole body, then send it one byte every trickleIntervalMs
    };
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json");
    QByteArray body;
    HeaderList extraHeaders;
    int delayMs = 0;
    bool chunked = false;
    Mode mode = Mode::Answer;
    qint64 closeAfterBytes = 0;
    qint64 streamBytes = 0; // Stream: the body's length (with chunked: no length announced)
    int trickleIntervalMs = 0;

    static ScriptedReply json(const QByteArray &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static ScriptedReply noAnswer();
    static ScriptedReply closeWithoutAnswer();
    static ScriptedReply closeAfter(const QByteArray &body, qint64 bytes,
                                    const QByteArray &contentType = QByteArrayLiteral("application/json"));
    static ScriptedReply stallAfter(const QByteArray &body, qint64 bytes, const QByteArray &contentType);
    // A long body that is never held whole: written in pieces as the
    // client takes them, so a 200 MB answer costs the test little memory.
    static ScriptedReply stream(qint64 bytes, bool chunked, const QByteArray &contentType = QByteArrayLiteral("application/json"));
    // The body one byte at a time, one every `intervalMs`: data keeps
    // moving, so no idle time-out ever ends it.
    static ScriptedReply trickle(const QByteArray &body, int intervalMs);
    // A redirect to `location` (status 301, 302, 303, 307 or 308).
    static ScriptedReply redirect(int status, const QByteArray &location);
};

class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen(); // 127.0.0.1, port 0
    quint16 port() const;
    QString hostAndPort() const;           // "127.0.0.1:<port>"
    QUrl url(const QString &path = {}) const; // http://127.0.0.1:<port><path>

    // Answers, first match wins: a queued one-shot answer, the handler of
    // the exact path, the fallback handler, else 404.
    void enqueue(const ScriptedReply &reply);
    void route(const QByteArray &path, Handler handler);
    void setFallback(Handler handler);

    // Closes the connection once a request to `path` has sent this many body
    // bytes, before any answer; the request is recorded as incomplete.
    void cutRequestBody(const QByteArray &path, qint64 afterBytes, int times = 1);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }
    int openConnections() const;

    // Spins the event loop until `count` requests were recorded or the time
    // is up.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestRecorded(const Loopback::RecordedRequest &request);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool parseHead(Connection &c);
    bool parseBody(Connection &c);
    bool cutIfDue(QTcpSocket *socket, Connection &c);
    void answer(QTcpSocket *socket, const RecordedRequest &request);
    void write(QTcpSocket *socket, const ScriptedReply &reply);
    void writeStream(QTcpSocket *socket, const ScriptedReply &reply);
    ScriptedReply replyFor(const RecordedRequest &request);

    QTcpServer *m_server = nullptr;
    std::map<QTcpSocket *, Connection *> m_connections;
    std::deque<ScriptedReply> m_queue;
    QHash<QByteArray, Handler> m_routes;
    Handler m_fallback;
    QHash<QByteArray, std::pair<qint64, int>> m_cuts;
    QList<RecordedRequest> m_requests;
};

// Spins the event loop until the predicate holds or the time is up.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

// gzip (RFC 1952) of the bytes, default level.
QByteArray gzip(const QByteArray &data);
// gzip of `count` copies of one byte, made piece by piece: a small stream
// that inflates to a large body, without holding that body.
QByteArray gzipOfRepeated(char byte, qint64 count);
// The cloud service's gzip-as-text body: every byte of the gzip stream
// becomes the character of the same code, sent as UTF-8.
QByteArray gzipAsText(const QByteArray &data);
// Undoes gzipAsText; empty when it is not such a body.
QByteArray inflateGzipText(const QByteArray &body);

struct MultipartPart
{
    HeaderList headers;
    QByteArray name;        // from Content-Disposition
    QByteArray fileName;    // from Content-Disposition, empty without
    QByteArray contentType; // the part's Content-Type, empty without
    QByteArray data;
};
// The boundary of a multipart Content-Type header ("boundary=", quoted or
// not, wherever it stands); empty without.
QByteArray multipartBoundary(const QByteArray &contentType);
// The parts of a multipart body in order; nothing when it does not split.
std::optional<QList<MultipartPart>> splitMultipart(const QByteArray &body, const QByteArray &boundary);

} // namespace Loopback
