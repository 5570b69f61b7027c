#include "app/HandOverServer.h"

#include "platform/UserDefaults.h"

#include <QDataStream>
#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHandOver, "plexora.app.handover", QtWarningMsg)

const QString HandOverServer::kMaxConnectionsKey = QStringLiteral("HandOver/maxConnections");
const QString HandOverServer::kIdleMillisecondsKey = QStringLiteral("HandOver/idleMilliseconds");
const QString HandOverServer::kDeadlineMillisecondsKey = QStringLiteral("HandOver/deadlineMilliseconds");
const QByteArray HandOverServer::kOffer = QByteArrayLiteral("ok\n");
const QByteArray HandOverServer::kRefused = QByteArrayLiteral("no\n");
const QByteArray HandOverServer::kBusy = QByteArrayLiteral("busy\n");
const QByteArray HandOverServer::kTake = QByteArrayLiteral("take\n");

namespace {

quint32 bigEndian32(const QByteArray &bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Where the list ends, found as its bytes arrive (each byte is looked at
// once, however the socket cuts the message): the count, then each path's
// length in bytes and its text. A count or length that could not fit under
// the cap, or a path longer than any the system takes, is wrong at once,
// before its bytes are waited for.
class ListFrame
{
public:
    enum class State { More, Whole, Wrong };

    State scan(const QByteArray &bytes)
    {
        for (;;) {
            if (m_remaining < 0) {
                if (bytes.size() < 4)
                    return State::More;
                const quint32 count = bigEndian32(bytes, 0);
                // Each path takes at least its 4-byte length.
                if (4 + qint64(count) * 4 > HandOverServer::kMaxMessageBytes)
                    return State::Wrong;
                m_remaining = count;
                m_end = 4;
                continue;
            }
            if (m_remaining == 0)
                return State::Whole;
            if (bytes.size() < m_end + 4)
                return State::More;
            const quint32 length = bigEndian32(bytes, m_end);
            // 0xffffffff is a null text; other lengths count UTF-16 bytes.
            // A path takes at least one byte of the system's encoding for
            // each UTF-16 unit, so more units than the system's bytes can
            // never name a file.
            const qint64 body = length == 0xffffffffu ? 0 : qint64(length);
            if ((body & 1) || body / 2 > HandOverServer::kMaxPathBytes ||
                m_end + 4 + body > HandOverServer::kMaxMessageBytes)
                return State::Wrong;
            if (bytes.size() < m_end + 4 + body)
                return State::More;
            m_end += 4 + body;
            --m_remaining;
        }
    }
    // The list's length once it is whole.
    qint64 end() const { return m_end; }

private:
    qint64 m_remaining = -1;
    qint64 m_end = 0;
};

// The descriptors the process has open, -1 when they cannot be counted.
int openDescriptors()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(folder);
    // The folder's own descriptor was counted while it was open.
    return count - 1;
}

} // namespace

// One launch's connection: its bytes until the list is whole, the offer,
// and the confirmation. Ends (and is released) when it is taken, refused,
// dropped by the launch, or idle too long.
class HandOverServer::Connection : public QObject
{
public:
    Connection(HandOverServer *server, QLocalSocket *socket) : QObject(server), m_server(server), m_socket(socket)
    {
        socket->setParent(this);
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->limits().idleMs);
        connect(&m_idle, &QTimer::timeout, this, [this]() {
            end(m_state == State::Offered ? "was dropped: the launch that sent it did not confirm in time"
                                          : "sent nothing for a while and was closed; nothing was taken");
        });
        // However slowly it trickles, the list must be whole by its
        // deadline; what came before it is read first (the event loop may
        // have been busy while the bytes came). The confirmation that
        // follows has the idle time.
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(server->limits().deadlineMs);
        connect(&m_deadline, &QTimer::timeout, this, [this]() {
            read();
            if (m_state == State::Reading)
                end("was not whole by its deadline and was closed; nothing was taken");
        });
        m_deadline.start();
        connect(socket, &QLocalSocket::readyRead, this, [this]() { read(); });
        connect(socket, &QLocalSocket::disconnected, this, [this]() {
            if (m_state == State::Offered)
                end("was dropped: the launch that sent it left before it confirmed (it gave up waiting)");
            else if (m_state == State::Reading)
                end("ended before its list was whole; nothing was taken");
        });
        m_idle.start();
        // Bytes that came with the connection.
        if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, [this]() { read(); });
    }

    qint64 buffered() const { return m_bytes.size(); }

private:
    enum class State { Reading, Offered, Ended };

    void read()
    {
        if (m_state == State::Ended)
            return;
        m_idle.start();
        // Never more than the list and its confirmation may take.
        const qint64 room = kMaxMessageBytes + kTake.size() + 1 - m_bytes.size();
        const qint64 spare = m_server->limits().bufferedBytes - m_server->bufferedBytes();
        const qint64 wanted = std::min(m_socket->bytesAvailable(), room);
        if (wanted > spare) {
            refuse("was refused: the hand-overs under way hold too much already");
            return;
        }
        m_bytes += m_socket->read(wanted);
        if (m_state == State::Reading)
            readList();
        if (m_state == State::Offered)
            readConfirmation();
    }

    void readList()
    {
        switch (m_frame.scan(m_bytes)) {
        case ListFrame::State::More:
            if (m_bytes.size() > kMaxMessageBytes)
                refuse("was refused: it is longer than a hand-over may be");
            return;
        case ListFrame::State::Wrong:
            refuse("was refused: it is not a list of documents, or it is longer than a hand-over may be");
            return;
        case ListFrame::State::Whole:
            break;
        }
        QDataStream in(m_bytes.left(m_frame.end()));
        in.setVersion(QDataStream::Qt_6_0);
        in >> m_paths;
        if (in.status() != QDataStream::Ok) {
            refuse("was refused: it is not a list of documents");
            return;
        }
        if (!std::all_of(m_paths.cbegin(), m_paths.cend(), &HandOverServer::pathFits)) {
            refuse("was refused: it names a path longer than the system allows");
            return;
        }
        m_bytes.remove(0, m_frame.end());
        m_state = State::Offered;
        m_deadline.stop();
        m_socket->write(kOffer);
        m_socket->flush();
    }

    void readConfirmation()
    {
        if (m_bytes.size() < kTake.size())
            return;
        if (!m_bytes.startsWith(kTake)) {
            refuse("was refused: its confirmation is not one");
            return;
        }
        m_state = State::Ended;
        m_idle.stop();
        m_deadline.stop();
        const QStringList paths = m_paths;
        m_socket->disconnectFromServer();
        HandOverServer *server = m_server;
        server->release(this);
        emit server->documentsReceived(paths);
    }

    void refuse(const char *what)
    {
        if (m_state == State::Ended)
            return;
        m_socket->write(kRefused);
        m_socket->flush();
        end(what);
    }

    void end(const char *what)
    {
        if (m_state == State::Ended)
            return;
        const bool offered = m_state == State::Offered;
        m_state = State::Ended;
        m_idle.stop();
        m_deadline.stop();
        if (offered)
            qCWarning(lcHandOver).noquote() << QStringLiteral("A hand-over of %1 document(s) %2")
                                                    .arg(m_paths.size())
                                                    .arg(QLatin1String(what));
        else
            qCInfo(lcHandOver).noquote() << QStringLiteral("A hand-over %1").arg(QLatin1String(what));
        m_socket->abort();
        m_server->release(this);
    }

    HandOverServer *m_server;
    QLocalSocket *m_socket;
    QTimer m_idle;
    QTimer m_deadline;
    QByteArray m_bytes;
    ListFrame m_frame;
    QStringList m_paths;
    State m_state = State::Reading;
};

bool HandOverServer::pathFits(const QString &path)
{
    // Counted in UTF-16 first: a text of more units has more bytes.
    return path.size() <= kMaxPathBytes && QFile::encodeName(path).size() <= kMaxPathBytes;
}

int HandOverServer::loweredSetting(const QString &key, int fallback)
{
    const qint64 set = UserDefaults::standard().integerForKey(key);
    return set > 0 ? int(std::min<qint64>(set, fallback)) : fallback;
}

HandOverServer::Limits HandOverServer::configuredLimits()
{
    Limits limits;
    limits.maxConnections = loweredSetting(kMaxConnectionsKey, limits.maxConnections);
    limits.idleMs = loweredSetting(kIdleMillisecondsKey, limits.idleMs);
    limits.deadlineMs = loweredSetting(kDeadlineMillisecondsKey, limits.deadlineMs);
    return limits;
}

HandOverServer::HandOverServer(const Limits &limits, QObject *parent) : QLocalServer(parent), m_limits(limits)
{
    connect(this, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket *socket = nextPendingConnection())
            take(socket);
    });
}

HandOverServer::~HandOverServer() = default;

void HandOverServer::incomingConnection(quintptr socketDescriptor)
{
    const int fd = int(socketDescriptor);
    if (int(m_connections.size()) < m_limits.maxConnections && descriptorsToSpare(fd)) {
        QLocalServer::incomingConnection(socketDescriptor);
        return;
    }
    // Closed at once, without ever becoming a socket object: the launch
    // that made it tries again.
    ::send(fd, kBusy.constData(), std::size_t(kBusy.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
    if (!m_saidFull) {
        m_saidFull = true;
        qCWarning(lcHandOver).noquote()
            << QStringLiteral("The hand-over holds all the connections it may (%1) or the process is short of "
                              "descriptors: later launches are told to try again")
                   .arg(m_connections.size());
    }
}

void HandOverServer::take(QLocalSocket *socket)
{
    auto *connection = new Connection(this, socket);
    m_connections.insert(connection);
}

void HandOverServer::release(Connection *connection)
{
    if (!m_connections.remove(connection))
        return;
    if (int(m_connections.size()) < m_limits.maxConnections)
        m_saidFull = false;
    connection->deleteLater();
}

qint64 HandOverServer::bufferedBytes() const
{
    qint64 total = 0;
    for (const Connection *connection : m_connections)
        total += connection->buffered();
    return total;
}

bool HandOverServer::descriptorsToSpare(int acceptedDescriptor) const
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const qint64 most = qint64(limit.rlim_cur);
    const qint64 reserve = std::max<qint64>(m_limits.reservedDescriptors, most / 8);
    // Descriptors are given lowest first: every one below the accepted one
    // is open, whatever the count says.
    const qint64 open = std::max<qint64>(openDescriptors(), qint64(acceptedDescriptor) + 1);
    return most - open >= reserve;
}
