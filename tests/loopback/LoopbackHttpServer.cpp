#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <zlib.h>

namespace Loopback {

namespace {

// HTTP header names ignore case, so "content-length" has to match "Content-Length".
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A status outside the list still gets a complete status line, with "Status" as its phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// The first match wins when a header is repeated. An absent header and an empty value look the
// same here; hasHeader tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

// Names come in order of arrival, spelled as sent, repeats included.
QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers)
        names.append(h.first);
    return names;
}

ScriptedReply ScriptedReply::json(const QByteArray &body, int status)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    return r;
}

ScriptedReply ScriptedReply::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    ScriptedReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

// The client gets no byte while the connection stays open, so a time-out on its side has to end
// the wait.
ScriptedReply ScriptedReply::noAnswer()
{
    ScriptedReply r;
    r.mode = Mode::NoAnswer;
    return r;
}

ScriptedReply ScriptedReply::closeWithoutAnswer()
{
    ScriptedReply r;
    r.mode = Mode::CloseWithoutAnswer;
    return r;
}

// Borrows the fields from closeAfter, closeAfterBytes among them, and changes only what happens
// once those bytes are out.
ScriptedReply ScriptedReply::stallAfter(const QByteArray &body, qint64 bytes, const QByteArray &contentType)
{
    ScriptedReply r = closeAfter(body, bytes, contentType);
    r.mode = Mode::StallAfterBodyBytes;
    return r;
}

// Carries a length instead of a body; writeStream makes the bytes as it sends, so a large size
// needs no matching memory.
ScriptedReply ScriptedReply::stream(qint64 bytes, bool chunked, const QByteArray &contentType)
{
    ScriptedReply r;
    r.mode = Mode::Stream;
    r.streamBytes = bytes;
    r.chunked = chunked;
    r.contentType = contentType;
    return r;
}

ScriptedReply ScriptedReply::trickle(const QByteArray &body, int intervalMs)
{
    ScriptedReply r = json(body);
    r.mode = Mode::Trickle;
    r.trickleIntervalMs = intervalMs;
    return r;
}

// The body reads like a successful answer with the token "redirected", so a client that takes a
// redirect's body for an answer can be told by that token.
ScriptedReply ScriptedReply::redirect(int status, const QByteArray &location)
{
    ScriptedReply r;
    r.status = status;
    r.contentType = QByteArrayLiteral("application/json");
    r.body = QByteArrayLiteral("{\"state\":\"200\",\"token\":\"redirected\"}");
    r.extraHeaders.append({QByteArrayLiteral("Location"), location});
    return r;
}

// The head announces the full length but only a part follows: with a body of 100 bytes and a limit
// of 40, the client is promised 100 and loses the connection after 40.
ScriptedReply ScriptedReply::closeAfter(const QByteArray &body, qint64 bytes, const QByteArray &contentType)
{
    ScriptedReply r;
    r.mode = Mode::CloseAfterBodyBytes;
    r.body = body;
    r.closeAfterBytes = bytes;
    r.contentType = contentType;
    return r;
}

// Parsing state of one socket. A request may arrive over several readyRead signals, so progress is
// kept here between them.
struct LoopbackHttpServer::Connection
{
    // Bytes received but not yet consumed; parseHead and parseBody remove from the front what they
    // have used.
    QByteArray buffer;
    bool headDone = false;
    bool chunked = false;
    qint64 contentLength = 0;
    RecordedRequest current;
    // Set once a reply is chosen or the connection is given up; the socket may still be open, but
    // later input is thrown away.
    bool closed = false;
};

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    for (auto &[socket, connection] : m_connections) {
        // abort emits disconnected, and its handler would erase from the map under this loop and
        // delete the connection a second time. Cutting the signals first prevents both.
        socket->disconnect(this);
        socket->abort();
        delete connection;
    }
    m_connections.clear();
}

bool LoopbackHttpServer::listen()
{
    // Port 0 lets the system choose a free port, so port and url are of use only after this has
    // succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    // The path goes in last, so a "%20" inside it is not taken for a place marker. It follows the
    // port directly and must begin with a slash.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

// A queued reply serves one request, whatever its path, in the order of queueing.
void LoopbackHttpServer::enqueue(const ScriptedReply &reply)
{
    m_queue.push_back(reply);
}

void LoopbackHttpServer::route(const QByteArray &path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void LoopbackHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

// Acts before a reply is chosen, so a cut request takes nothing from the queue and runs no
// handler.
void LoopbackHttpServer::cutRequestBody(const QByteArray &path, qint64 afterBytes, int times)
{
    m_cuts.insert(path, {afterBytes, times});
}

QList<RecordedRequest> LoopbackHttpServer::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests)
        if (r.path == path)
            out.append(r);
    return out;
}

int LoopbackHttpServer::openConnections() const
{
    return int(m_connections.size());
}

// The count is the total in m_requests, cut requests included, and not the number of new ones
// since the call.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    return waitUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections[socket] = new Connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto it = m_connections.find(socket);
            if (it != m_connections.end()) {
                delete it->second;
                m_connections.erase(it);
            }
            // The socket is still emitting its own signal here, so it is deleted later and not at
            // once.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    if (c.closed) {
        socket->readAll();
        return;
    }
    c.buffer += socket->readAll();
    while (!c.closed) {
        if (!c.headDone && !parseHead(c))
            return;
        if (cutIfDue(socket, c))
            return;
        if (!parseBody(c))
            return;
        RecordedRequest request = c.current;
        c.current = RecordedRequest{};
        c.headDone = false;
        // Recorded before it is answered, so a handler already finds the request in the server's
        // list.
        m_requests.append(request);
        emit requestRecorded(request);
        answer(socket, request);
    }
}

bool LoopbackHttpServer::cutIfDue(QTcpSocket *socket, Connection &c)
{
    const auto cut = m_cuts.find(c.current.path);
    if (cut == m_cuts.end())
        return false;
    // parseBody may have moved earlier bytes into current.body, so both parts count. With a cut
    // after 10 bytes, reads of 6 and 8 give 6, which waits, then 14, of which 10 are recorded. A
    // body that ends below the limit is not cut.
    const QByteArray received = c.current.body + c.buffer;
    if (received.size() < cut->first)
        return false;
    RecordedRequest partial = c.current;
    partial.body = received.left(cut->first);
    partial.complete = false;
    // A count of 2 becomes 1 and keeps the cut for another request; a count of 1 becomes 0 and
    // removes it.
    if (--cut->second <= 0)
        m_cuts.erase(cut);
    c.closed = true;
    m_requests.append(partial);
    emit requestRecorded(partial);
    // Has to come last: the disconnected handler deletes c, so the caller returns at once when
    // this gives true.
    socket->abort();
    return true;
}

bool LoopbackHttpServer::parseHead(Connection &c)
{
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    // Nothing is consumed until the blank line has come, so the call can be repeated with more
    // data.
    if (end < 0)
        return false;
    const QList<QByteArray> lines = c.buffer.left(end).split('\n');
    c.buffer.remove(0, end + 4);
    // "POST /a?x=1 HTTP/1.1" gives method "POST", target "/a?x=1" and path "/a". value() turns a
    // missing piece into empty text.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    c.current.method = requestLine.value(0);
    c.current.target = requestLine.value(1);
    const qsizetype q = c.current.target.indexOf('?');
    c.current.path = q < 0 ? c.current.target : c.current.target.left(q);
    // Staying at 0 makes a request without Content-Length, such as a plain GET, complete with an
    // empty body.
    c.contentLength = 0;
    c.chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        c.current.headers.append({name, value});
        if (sameName(name, "Content-Length"))
            c.contentLength = value.toLongLong();
        if (sameName(name, "Transfer-Encoding") && value.toLower().contains("chunked"))
            c.chunked = true;
    }
    c.headDone = true;
    return true;
}

bool LoopbackHttpServer::parseBody(Connection &c)
{
    if (!c.chunked) {
        const qint64 missing = c.contentLength - c.current.body.size();
        // Takes no more than the body still lacks; anything beyond it stays in the buffer.
        const qint64 take = std::min<qint64>(missing, c.buffer.size());
        c.current.body += c.buffer.left(take);
        c.buffer.remove(0, take);
        return c.current.body.size() >= c.contentLength;
    }
    // Chunked: consume whole chunks only.
    for (;;) {
        const qsizetype lineEnd = c.buffer.indexOf("\r\n");
        if (lineEnd < 0)
            return false;
        bool ok = false;
        // The size is hexadecimal and an extension may follow it: "1a;x=y" means 26 bytes.
        const qint64 size = c.buffer.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok) {
            // Without a readable size the next chunk can't be found, so the connection is given up
            // and no request is recorded.
            c.closed = true;
            return false;
        }
        if (size == 0) {
            // The last chunk, then trailers (none expected) and an empty line.
            const qsizetype end = c.buffer.indexOf("\r\n\r\n", lineEnd);
            // The search starts at lineEnd because without trailers the match is there: in
            // "0\r\n\r\n" both are 1, and 1 + 4 = 5 bytes are removed.
            if (end < 0)
                return false;
            c.buffer.remove(0, end + 4);
            return true;
        }
        // Waits for the size line, the data and both line ends: "5\r\nhello\r\n" needs 1 + 2 + 5 +
        // 2 = 10 bytes.
        if (c.buffer.size() < lineEnd + 2 + size + 2)
            return false;
        c.current.body += c.buffer.mid(lineEnd + 2, size);
        c.buffer.remove(0, lineEnd + 2 + size + 2);
    }
}

// A queued reply comes before a route, a route before the fallback, and a plain 404 is last. An
// empty handler counts as no route.
ScriptedReply LoopbackHttpServer::replyFor(const RecordedRequest &request)
{
    if (!m_queue.empty()) {
        ScriptedReply r = m_queue.front();
        m_queue.pop_front();
        return r;
    }
    const auto route = m_routes.constFind(request.path);
    if (route != m_routes.constEnd() && *route)
        return (*route)(request);
    if (m_fallback)
        return m_fallback(request);
    return ScriptedReply::text("not found", "text/plain", 404);
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    const ScriptedReply reply = replyFor(request);
    Connection &c = *m_connections[socket];
    switch (reply.mode) {
    case ScriptedReply::Mode::NoAnswer:
        // Marks the connection as dealt with and leaves the socket alone, so the client keeps
        // waiting.
        c.closed = true;
        return;
    case ScriptedReply::Mode::CloseWithoutAnswer:
        c.closed = true;
        socket->abort();
        return;
    default:
        break;
    }
    c.closed = true; // one request per connection: every answer closes it
    if (reply.delayMs <= 0) {
        write(socket, reply);
        return;
    }
    // The client may leave during the delay and the socket be deleted; the guard then reads null
    // and nothing is written.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
        if (guard)
            write(guard, reply);
    });
}

void LoopbackHttpServer::write(QTcpSocket *socket, const ScriptedReply &reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &h : reply.extraHeaders)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n";
    // A streamed reply has no body to measure, so its length comes from streamBytes.
    const qint64 length = reply.mode == ScriptedReply::Mode::Stream ? reply.streamBytes : reply.body.size();
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    socket->write(head);
    if (reply.mode == ScriptedReply::Mode::Stream) {
        writeStream(socket, reply);
        return;
    }
    if (reply.mode == ScriptedReply::Mode::Trickle) {
        // A child of the socket, so it goes when the socket does.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = reply.body;
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body] {
            // The tick after the last byte closes the connection: a body of 3 bytes goes out on
            // ticks 1 to 3 and tick 4 disconnects.
            if (socket->state() != QAbstractSocket::ConnectedState || *sent >= body.size()) {
                timer->stop();
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(*sent, 1));
            // Pushes each byte out now instead of letting several collect in the socket's buffer.
            socket->flush();
            ++*sent;
        });
        timer->start(reply.trickleIntervalMs);
        return;
    }
    if (reply.mode == ScriptedReply::Mode::StallAfterBodyBytes) {
        socket->write(reply.body.left(reply.closeAfterBytes));
        socket->flush();
        return; // the connection stays open; the client's time-out ends it
    }
    if (reply.mode == ScriptedReply::Mode::CloseAfterBodyBytes) {
        socket->write(reply.body.left(reply.closeAfterBytes));
        socket->flush();
        // abort throws away unsent data, so the part that was promised gets up to a second to
        // leave first.
        socket->waitForBytesWritten(1000);
        socket->abort();
        return;
    }
    if (reply.chunked) {
        // Two chunks, so readers see a body that arrives in parts.
        const qsizetype half = reply.body.size() / 2;
        for (const QByteArray &part : {reply.body.left(half), reply.body.mid(half)}) {
            // A chunk of size 0 would end the body early. A body of one byte has an empty first
            // half.
            if (part.isEmpty())
                continue;
            socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
        }
        socket->write("0\r\n\r\n");
    } else {
        socket->write(reply.body);
    }
    // Unlike abort, this lets pending data go out before the connection closes.
    socket->disconnectFromHost();
}

void LoopbackHttpServer::writeStream(QTcpSocket *socket, const ScriptedReply &reply)
{
    // Pieces of 256 kB, a new one whenever less than one is waiting in the
    // socket, until the body is out or the client has gone.
    static constexpr qint64 kPiece = 256 * 1024;
    struct State
    {
        qint64 left = 0;
        bool chunked = false;
    };
    // Shared, because connect keeps its own copy of pump and both copies must count down the same
    // remainder.
    auto state = std::make_shared<State>(State{reply.streamBytes, reply.chunked});
    const QByteArray filler(kPiece, 'x');
    QPointer<QTcpSocket> guard(socket);
    auto pump = [guard, state, filler] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        // Stops while a full piece is waiting, which keeps memory small; bytesWritten calls pump
        // again when the client has read on. A body of 600 kB goes out as 256, 256 and 88 kB.
        while (state->left > 0 && guard->bytesToWrite() < kPiece) {
            const qint64 n = std::min(state->left, kPiece);
            const QByteArray piece = filler.left(n);
            guard->write(state->chunked ? QByteArray::number(n, 16) + "\r\n" + piece + "\r\n" : piece);
            state->left -= n;
        }
        if (state->left == 0) {
            // Moves past 0 so that later bytesWritten signals do not send the end a second time.
            state->left = -1;
            if (state->chunked)
                guard->write("0\r\n\r\n");
            guard->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // Starts the stream; from here on the signal keeps it going.
    pump();
}

// The condition is tested before the clock, so one that already holds succeeds even with a
// time-out of 0.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents may leave deleteLater requests pending, so they are carried out here and
        // closed sockets are freed during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

// Feeds one block of 1 MB again and again, so the unpacked size never has to fit in memory: 2.5 MB
// takes three rounds, the last with half a block. Any failure gives an empty array.
QByteArray gzipOfRepeated(char byte, qint64 count)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray piece(1024 * 1024, byte);
    QByteArray out;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 left = count;
    int rc = Z_OK;
    do {
        const qint64 n = std::min<qint64>(left, piece.size());
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        zs.avail_in = uInt(n);
        left -= n;
        // Z_FINISH goes with the last block only, as it closes the stream. A count of 0 gets there
        // in the first round and gives a valid gzip of nothing.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            rc = deflate(&zs, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
    } while (left > 0);
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray gzip(const QByteArray &data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Sized by deflateBound so that a single deflate call can finish the stream; the surplus is
    // cut off afterwards.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// Treats each gzip byte as a Latin-1 character and writes it as UTF-8, so bytes from 0x80 up
// become two: the leading 1f 8b turns into 1f c2 8b.
QByteArray gzipAsText(const QByteArray &data)
{
    return QString::fromLatin1(gzip(data)).toUtf8();
}

// Undoes gzipAsText: UTF-8 back to single bytes, then inflate. Damaged or truncated data gives an
// empty array, not the part that could be read.
QByteArray inflateGzipText(const QByteArray &body)
{
    const QByteArray stream = QString::fromUtf8(body).toLatin1();
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return {};
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    // Runs until the stream ends or fails; input that stops early leaves inflate without progress,
    // which is an error code and ends the loop too.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray multipartBoundary(const QByteArray &contentType)
{
    const qsizetype at = contentType.toLower().indexOf("boundary=");
    if (at < 0)
        return {};
    // Cut from the original text, since the boundary is case-sensitive and only the search was in
    // lower case. The 9 is the length of "boundary=".
    QByteArray value = contentType.mid(at + 9);
    const qsizetype semicolon = value.indexOf(';');
    if (semicolon >= 0)
        value.truncate(semicolon);
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

namespace {

// Reads a quoted value: for name, 'filename="a.png"; name="file"' first matches inside "filename",
// moves on and returns "file". A missing parameter or closing quote gives an empty array.
QByteArray dispositionParameter(const QByteArray &disposition, const QByteArray &name)
{
    const QByteArray key = name + "=\"";
    qsizetype at = 0;
    for (;;) {
        at = disposition.indexOf(key, at);
        if (at < 0)
            return {};
        // "name=" must not be the tail of "filename=".
        if (at == 0 || disposition[at - 1] == ' ' || disposition[at - 1] == ';')
            break;
        at += key.size();
    }
    const qsizetype start = at + key.size();
    const qsizetype end = disposition.indexOf('"', start);
    return end < 0 ? QByteArray() : disposition.mid(start, end - start);
}

} // namespace

// Gives the parts in order, or nullopt when the body breaks the format anywhere before its closing
// delimiter. Text ahead of the first delimiter is skipped.
std::optional<QList<MultipartPart>> splitMultipart(const QByteArray &body, const QByteArray &boundary)
{
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    if (at < 0)
        return std::nullopt;
    QList<MultipartPart> parts;
    for (;;) {
        // Each round starts with at on a delimiter; what follows it decides between the end of the
        // message and another part.
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return parts;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return std::nullopt;
        MultipartPart part;
        for (const QByteArray &line : body.mid(at, headEnd - at).split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = l.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = l.left(colon).trimmed();
            const QByteArray value = l.mid(colon + 1).trimmed();
            part.headers.append({name, value});
            if (sameName(name, "Content-Disposition")) {
                part.name = dispositionParameter(value, "name");
                part.fileName = dispositionParameter(value, "filename");
            } else if (sameName(name, "Content-Type")) {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the data. Line breaks within a picture are kept.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Skips that line break, which puts at on the delimiter for the next round.
        at = next + 2;
    }
}

} // namespace Loopback
