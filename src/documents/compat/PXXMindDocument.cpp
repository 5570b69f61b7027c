#include "documents/compat/PXXMindDocument.h"

#include "model/PXDocumentProjects.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindImport.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>

bool PXXMindDocument::readFromURL(const QString &path, const QString &)
{
    setFileURL(path);
    QVariant project;
    {
        // A staging folder of this import's own, removed when it ends.
        PXZipPath zipPath;
        PXZipPath::Scope scope(&zipPath);
        const QString staging = zipPath.createTempPath();
        if (staging.isEmpty() || !PXZipArchive::unzipFileAtPath(path, staging))
            return false;
        if (const std::optional<QVariantMap> dictionary = PXXMindImport::contentDictionaryOfFolder(staging))
            project = PXXMindImport::getSpaceModelFromXMindDic(*dictionary,
                                                              PXXMindImport::nameFromDisplayName(displayName()));
        zipPath.cleanTempPath();
    }
    if (!project.isValid())
        return false;
    m_space = project;
    if (PXDocumentProjects *projects = PXDocumentProjects::current())
        projects->putFirst(project);
    runOnMainSync([&]() {
        NotificationCenter::defaultCenter().postNotification(PXWorkSpaceDocument::kOpenMapModel, project);
    });
    return true;
}
