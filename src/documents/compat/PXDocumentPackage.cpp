#include "documents/compat/PXDocumentPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool PXDocumentPackage::writeToPath(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return false;
    if (!QDir().mkpath(path))
        return false;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        QSaveFile out(path + QLatin1Char('/') + it.key());
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value()) != it.value().size() || !out.commit())
            return false;
    }
    return true;
}

std::optional<PXDocumentPackage> PXDocumentPackage::readFromPath(const QString &path)
{
    const QDir dir(path);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    PXDocumentPackage package;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            package.entries.insert(entry.fileName(), file.readAll());
    }
    return package;
}
