#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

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

} // namespace Folders
