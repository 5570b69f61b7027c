#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <signal.h>
#include <unistd.h>

namespace Processes {

namespace {

// The executable a process runs, as the system links it under /proc; a
// replaced file reads " (deleted)" after its path. Null when it cannot be
// read; `error` then holds why.
QString executableOf(const QString &process, int *error)
{
    char target[PATH_MAX];
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(process));
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n < 0) {
        *error = errno;
        return QString();
    }
    QString path = QFile::decodeName(QByteArray(target, n));
    const QLatin1String deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

// The name the system gives the process (its executable's name, cut to
// fifteen characters); readable for every user's process.
QString nameOf(const QString &process)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(process));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

} // namespace

bool isLivePlexora(qint64 pid)
{
    if (pid <= 0 || pid > qint64(INT_MAX))
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    int ownError = 0;
    static const QString own = executableOf(QStringLiteral("self"), &ownError);
    // Without the process table, every process that runs may be one.
    if (own.isEmpty())
        return true;
    const QString process = QString::number(pid);
    int error = 0;
    const QString executable = executableOf(process, &error);
    if (!executable.isEmpty())
        return executable == own || QFileInfo(executable).fileName() == QFileInfo(own).fileName();
    // Another user's process shows its name only; a process that has ended
    // and waits to be reaped shows no executable at all.
    if (error != EACCES && error != EPERM)
        return false;
    static const QString ownName = nameOf(QStringLiteral("self"));
    return !ownName.isEmpty() && nameOf(process) == ownName;
}

bool holdsFilesBelow(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QString below = root + QLatin1Char('/');
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        // The descriptors of another user's process cannot be listed; such
        // a process cannot use a folder of ours either.
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (target == root || target.startsWith(below))
                return true;
        }
    }
    return false;
}

} // namespace Processes
