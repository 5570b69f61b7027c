/*
 * Works out the folder paths, creates the folders that are missing and narrows permissions under
 * the root. The other directories are built on homeDirectory(), so asking for one creates the root
 * first. ensured() sets permissions only on a folder it has just made; restrictHomeToOwner() walks
 * the tree for the rest.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <sys/stat.h>

namespace {
// A folder of ours made when missing, readable by its owner alone: it holds
// the user's maps and account.
QString ensured(const QString &path)
{
    if (!QFileInfo::exists(path) && QDir().mkpath(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}
} // namespace

namespace Folders {

QString homeDirectory()
{
    QString root = qEnvironmentVariable("PLEXORA_HOME");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/Plexora");
    return ensured(QDir::cleanPath(root));
}

QString documentsDirectory()
{
    return ensured(homeDirectory() + QStringLiteral("/Documents"));
}

QString applicationSupportDirectory()
{
    return ensured(homeDirectory() + QStringLiteral("/Library/Application Support"));
}

QString preferencesDirectory()
{
    return ensured(homeDirectory() + QStringLiteral("/Library/Preferences"));
}

int restrictHomeToOwner()
{
    const QString root = homeDirectory();
    int failed = 0;
    // lstat and chmod by path: a link is seen as a link and skipped.
    auto restrict = [&failed](const QString &path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
            return;
        mode_t wanted = 0;
        if (S_ISDIR(info.st_mode))
            wanted = S_IRWXU;
        else if (S_ISREG(info.st_mode))
            wanted = S_IRUSR | S_IWUSR;
        else
            return;
        // The mask takes in the set-id and sticky bits, so a file at 0644 goes to 0600 and a
        // folder at 01700 to 0700. An entry already right is not touched, and only a failed chmod
        // is counted.
        if ((info.st_mode & 07777) != wanted && ::chmod(native.constData(), wanted) != 0)
            ++failed;
    };
    // The iterator yields what lies inside the root, so the root needs a call of its own.
    restrict(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        restrict(it.next());
    return failed;
}

} // namespace Folders
