/*
 * Turns a folder into a map of file names to bytes and back; subfolders and symbolic links are
 * left out on reading.
 */
#include "documents/compat/PXDocumentPackage.h"
#include "platform/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool PXDocumentPackage::writeToPath(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return false;
    if (!QDir().mkpath(path))
        return false;
    // Files go out in name order and the first failure ends the loop, so those already written
    // stay. Files in the folder that have no entry are not touched.
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (!writeFileAtomically(path + QLatin1Char('/') + it.key(), it.value()))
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
