#include "documents/PXZipPath.h"

#include "model/PXNodeBaseModel.h"
#include "store/PXStoreSupport.h"

#include <QDir>
#include <QFileInfo>

PXZipPath *PXZipPath::sharePath()
{
    static PXZipPath instance;
    return &instance;
}

QString PXZipPath::createTempPath()
{
    const QString path = PXStore::homeDirectory() + QStringLiteral("/temp");
    QDir dir(path);
    if (dir.exists())
        dir.removeRecursively();
    QDir().mkpath(path);
    m_tempFilePath = path;
    // Records saved by an import find their unpacked pictures here.
    PXNodeBaseModel::setStagedPictureLocator(
        [](const QString &identifier) { return PXZipPath::sharePath()->getImagePath(identifier); });
    return path;
}

void PXZipPath::cleanTempPath()
{
    if (!m_tempFilePath.isEmpty()) {
        QDir dir(m_tempFilePath);
        if (dir.exists())
            dir.removeRecursively();
    }
    m_tempFilePath.clear();
}

QString PXZipPath::getImagePath(const QString &identifier) const
{
    if (identifier.isEmpty() || m_tempFilePath.isEmpty() || !PXStore::isSafeFileComponent(identifier))
        return QString();
    const QString bare = m_tempFilePath + QStringLiteral("/image/") + identifier;
    if (QFileInfo::exists(bare))
        return bare;
    return bare + QStringLiteral(".jpg");
}
