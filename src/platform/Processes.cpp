#include "platform/Processes.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <signal.h>

namespace Processes {

bool runs(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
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
