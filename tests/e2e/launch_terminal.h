#pragma once

// A pseudo-terminal given to a launched plexora as its stderr, as when it is
// started from a shell: a launch that can tell its user on a terminal does
// so there, and shows no window for it.

#include <QByteArray>
#include <QProcess>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

struct LaunchTerminal
{
    int master = -1;
    int slave = -1;
    QByteArray seen;

    LaunchTerminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~LaunchTerminal()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    LaunchTerminal(const LaunchTerminal &) = delete;
    LaunchTerminal &operator=(const LaunchTerminal &) = delete;

    bool ok() const { return slave >= 0; }
    // The process's stderr becomes this terminal (set before it starts).
    void attach(QProcess &process) const
    {
        const int fd = slave;
        process.setChildProcessModifier([fd]() { ::dup2(fd, STDERR_FILENO); });
    }
    // Everything said on it so far.
    QByteArray read()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, qsizetype(n));
        return seen;
    }
};
