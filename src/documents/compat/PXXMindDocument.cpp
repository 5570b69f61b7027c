/*
 * Opens an XMind file by unpacking it into a staging folder, reading its content into a dictionary
 * and having that converted and saved as a project. Each stage that fails leaves a failure reason
 * and returns false before the project list or any listener is touched. On success the project
 * goes first into the list, and then the open-map notification is posted on the main thread.
 */
#include "documents/compat/PXXMindDocument.h"

#include "model/PXDocumentProjects.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/compat/PXXMindImport.h"
#include "documents/PXZipPath.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>

bool PXXMindDocument::readFromURL(const QString &path, const QString &)
{
    setFileURL(path);
    setFailureReason(QString());
    if (const QString unreadable = whyNotReadable(path); !unreadable.isEmpty()) {
        setFailureReason(unreadable);
        return false;
    }
    QVariant project;
    PXContentLimits::Limit refusal = PXContentLimits::Limit::None;
    QString noContent;
    {
        // A staging folder of this import's own, removed when it ends.
        PXZipPath zipPath;
        PXZipPath::Scope scope(&zipPath);
        int notWritten = 0;
        if (!zipPath.unpack(path, &refusal, &notWritten)) {
            setFailureReason(PXWorkSpaceDocument::unpackReason(refusal, notWritten));
            return false;
        }
        const QString staging = zipPath.getTempPath();
        if (const std::optional<QVariantMap> dictionary =
                PXXMindImport::contentDictionaryOfFolder(staging, &refusal, &noContent)) {
            project = PXXMindImport::getSpaceModelFromXMindDic(*dictionary,
                                                              PXXMindImport::nameFromDisplayName(displayName()));
            // The limit is kept per thread, so it is read here, before another conversion on this
            // thread resets it.
            refusal = PXXMindImport::lastRefusal();
        }
        zipPath.cleanTempPath();
    }
    if (!project.isValid()) {
        // noContent is filled only when the folder held neither content file; otherwise the
        // general text is passed on.
        setFailureReason(PXWorkSpaceDocument::reasonFor(refusal, noContent.isEmpty() ? QStringLiteral("model is null") : noContent));
        return false;
    }
    m_space = project;
    if (PXDocumentProjects *projects = PXDocumentProjects::current())
        projects->putFirst(project);
    runOnMainSync([&]() {
        NotificationCenter::defaultCenter().postNotification(PXWorkSpaceDocument::kOpenMapModel, project);
    });
    return true;
}
