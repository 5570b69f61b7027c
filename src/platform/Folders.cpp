#include "platform/Folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

namespace {
QString ensured(const QString &path)
{
    QDir().mkpath(path);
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
