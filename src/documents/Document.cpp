/*
 * Saves a document through a staging file beside the target, explains failed saves in words, and
 * derives names from paths. A safe write first clears partial files of ended processes, then lets
 * the subclass's writeToURL fill the staging file, and replaces the target last. The process id in
 * the staging name links these steps: it keeps two processes saving the same path apart, and later
 * tells whether a leftover still has a live writer.
 */
#include "documents/Document.h"

#include "documents/Logging.h"
#include "platform/AtomicWrite.h"
#include "platform/Processes.h"
#include "store/PXStoreSupport.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Free space under which a failed write is put down to a full disk.
constexpr qint64 kLowSpaceBytes = qint64(4) << 20;

Document::RevealHandler &revealHandler()
{
    static Document::RevealHandler handler;
    return handler;
}

// A regular file of this user: a shared folder holds other users' files
// too, and links are not followed.
bool isOwnRegularFile(const QString &path)
{
    // lstat looks at the link itself, so a symbolic link fails the regular-file test whatever it
    // points to.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

// The files a safe write of `path` by a process that is gone left beside
// it, removed: they stay partial for good otherwise.
void removePartialsOfEndedWrites(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = QLatin1Char('.') + info.fileName() + Document::stagingMark();
    // Staging names begin with a dot, so the listing would leave them out without QDir::Hidden.
    QDirIterator it(info.absolutePath(), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString partial = it.next();
        // The prefix alone is not enough: for target "a", the file ".a.saving-x.saving-12" has the
        // prefix but belongs to "a.saving-x", which the second test finds.
        if (!it.fileName().startsWith(prefix) || Document::targetOfEndedWrite(partial) != info.fileName())
            continue;
        if (QFile::remove(partial))
            PXStore::logInfo(lcDocuments(), QStringLiteral("Removed %1, left by a write that ended unfinished").arg(partial));
    }
}
} // namespace

QString Document::targetOfEndedWrite(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The last mark counts, since the target's own name may contain one. In ".a.saving-12" it is
    // at 2, leaving "a" as the target; at 1 or below no name would stand before it.
    const qsizetype mark = name.lastIndexOf(stagingMark());
    if (mark <= 1 || !name.startsWith(QLatin1Char('.')))
        return QString();
    bool isPid = false;
    const qint64 pid = name.mid(mark + stagingMark().size()).toLongLong(&isPid);
    if (!isPid || Processes::isLivePlexora(pid) || !isOwnRegularFile(path))
        return QString();
    return name.mid(1, mark - 1);
}

bool Document::writeSafelyToURL(const QString &path, const QString &typeName)
{
    m_writeFailureReason.clear();
    if (path.isEmpty())
        return false;
    removePartialsOfEndedWrites(path);
    const QString staging = stagingPathFor(path);
    // The cleanup above spares files whose process is live, so an earlier leftover under this
    // process's own id is removed here.
    QFile::remove(staging);
    auto failed = [&]() {
        // The reason is worked out before the partial file is removed, because removing it frees
        // space and could hide a full disk.
        m_writeFailureReason = whyNotWritten(path);
        QFile::remove(staging);
        return false;
    };
    // Created with its narrow mode before any content is written, so the document's text does not
    // wait for a later change of permissions.
    if (m_ownerOnly && !createEmptyFile(staging, 0600))
        return failed();
    if (!writeToURL(staging, typeName))
        return failed();
    // Replaced in one step: the old file stays until the new one is whole.
    if (!replaceFile(staging, path))
        return failed();
    // Set only after the replacement, so a failed save leaves the document attached to its former
    // file.
    m_fileURL = path;
    return true;
}

QString Document::stagingPathFor(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + stagingMark() +
           QString::number(qint64(QCoreApplication::applicationPid()));
}

QString Document::whyNotWritten(const QString &path)
{
    // Judged from the state of the folder and disk after the failure, not from an error code. The
    // order matters: a read-only disk can also make the folder test as unwritable, so the disk is
    // asked first to give the more exact reason.
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!folder.isDir())
        return QStringLiteral("The folder “%1” does not exist. Choose another folder.").arg(folderName);
    const QStorageInfo disk(folder.absoluteFilePath());
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("The disk of “%1” is read-only. Choose another disk.").arg(folderName);
    // What is left too small to hold a document: the write ran out of room.
    if (disk.isValid() && disk.bytesAvailable() < kLowSpaceBytes)
        return QStringLiteral("The disk of “%1” is full. Free some space or choose another disk.").arg(folderName);
    if (!folder.isWritable())
        return QStringLiteral("The folder “%1” cannot be written to. Choose another folder.").arg(folderName);
    return QStringLiteral("The file “%1” could not be written. Choose another place and try again.")
        .arg(info.fileName());
}

QString Document::displayName() const
{
    if (!m_displayName.isEmpty())
        return m_displayName;
    return m_fileURL.isEmpty() ? QString() : stringByDeletingPathExtension(QFileInfo(m_fileURL).fileName());
}

void Document::setRevealHandler(RevealHandler handler)
{
    revealHandler() = std::move(handler);
}

void Document::reveal(const QString &path)
{
    if (revealHandler()) {
        revealHandler()(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QString Document::stringByDeletingPathExtension(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the last component is no extension: ".profile" stays whole, "plan.v2.txt"
    // becomes "plan.v2", and in "a.b/c" the dot lies before the slash and is ignored.
    if (dot > slash + 1)
        return name.left(dot);
    return name;
}
