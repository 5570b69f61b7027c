#pragma once

// Raw connections to the hand-over's socket, as a program that is no launch
// of ours makes them: what it writes, what it is answered, and whether the
// instance closed it.

#include <QByteArray>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace handover_support {

// A raw connection to the socket at `path`, not blocking; -1 when none
// could be made (EAGAIN: the listener's queue is full for now).
inline int connectRaw(const QByteArray &path, int *error)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end closed the connection (after what it said, if it
// said anything), looked at without waiting. What it said is added to
// `said` when given.
inline bool closedByPeer(int fd, QByteArray *said = nullptr)
{
    char buffer[64];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
        if (said)
            said->append(buffer, qsizetype(n));
    }
}

// What a writer to the socket saw: the instance's answer, and whether it
// closed the connection.
struct Written
{
    QByteArray answer;
    bool closed = false;
    // The bytes the instance took before it answered or closed.
    qint64 sent = 0;
};

// Writes the bytes to the socket (as much as it takes), then reads until the
// instance closes the connection or the time is up.
inline Written writeRaw(const QByteArray &path, const QByteArray &bytes, int timeoutMs)
{
    Written seen;
    int error = 0;
    const int fd = connectRaw(path, &error);
    if (fd < 0)
        return seen;
    QDeadlineTimer deadline(timeoutMs);
    while (seen.sent < bytes.size() && !deadline.hasExpired()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + seen.sent, size_t(bytes.size() - seen.sent), MSG_NOSIGNAL);
        if (n > 0) {
            seen.sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            break; // closed by the instance
        pollfd out{fd, POLLOUT | POLLIN, 0};
        ::poll(&out, 1, 50);
        if (out.revents & (POLLIN | POLLHUP | POLLERR))
            break;
    }
    char buffer[256];
    while (!deadline.hasExpired()) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            seen.closed = true;
            break;
        }
        seen.answer.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return seen;
}

// A list of paths as a launch sends it.
inline QByteArray listOf(const QStringList &paths)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << paths;
    return bytes;
}

// A big-endian 32-bit number, as the list's counts and lengths are written.
inline QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    for (const int shift : {24, 16, 8, 0})
        bytes += char((value >> shift) & 0xff);
    return bytes;
}

} // namespace handover_support
