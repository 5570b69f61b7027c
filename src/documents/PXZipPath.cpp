/*
 * Gives each export or import a place of its own to stage files, either a uniquely named folder
 * under "temp" or a list of entries in memory. A staging owns at most one folder at a time: making
 * a new one removes the last, and the destructor removes what is left. Code deeper in an operation
 * reaches the staging through a pointer kept per thread, which a Scope sets and restores.
 */
#include "documents/PXZipPath.h"

#include "documents/PXZipArchive.h"
#include "model/PXNodeBaseModel.h"
#include "platform/Processes.h"
#include "store/PXStoreSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>


namespace {

// Not owned, so a staging must outlive the Scope that made it current.
thread_local PXZipPath *t_current = nullptr;

// Records saved by an import find the unpacked pictures of the staging
// current on the saving thread.
void registerLocator()
{
    // The initialiser of a function-local static runs once in the process, even when several
    // threads call. The locator asks sharePath() at each lookup, so it does not matter which
    // thread registered it.
    static const bool registered = []() {
        PXNodeBaseModel::setStagedPictureLocator(
            [](const QString &identifier) { return PXZipPath::sharePath()->getImagePath(identifier); });
        return true;
    }();
    (void)registered;
}

} // namespace

PXZipPath::~PXZipPath()
{
    cleanTempPath();
}

PXZipPath *PXZipPath::sharePath()
{
    if (t_current)
        return t_current;
    // Made on a thread's first call without a Scope; its destructor removes its folder when the
    // thread ends.
    thread_local PXZipPath own;
    return &own;
}

QString PXZipPath::createTempPath()
{
    registerLocator();
    cleanTempPath();
    m_createError = 0;
    const QString parent = PXStore::homeDirectory() + QStringLiteral("/temp");
    if (!QDir().mkpath(parent)) {
        // EIO stands in when errno is 0, so a failure is not reported as no error.
        m_createError = errno ? errno : EIO;
        return QString();
    }
    // A fresh name per operation; mkdir fails on a name already taken.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = parent + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid())
            + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0) {
            m_tempFilePath = path;
            return path;
        }
        m_createError = errno;
        // Only a name already taken is worth another try; a full disk or a missing permission
        // would fail again.
        if (m_createError != EEXIST)
            break;
    }
    return QString();
}

bool PXZipPath::unpack(const QString &zipPath, PXContentLimits::Limit *refusal, int *writeError)
{
    *refusal = PXContentLimits::Limit::None;
    *writeError = 0;
    const QString folder = createTempPath();
    if (folder.isEmpty()) {
        *writeError = m_createError ? m_createError : EIO;
        return false;
    }
    return PXZipArchive::unzipFileAtPath(zipPath, folder, refusal, writeError);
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

int PXZipPath::removeStaleStaging()
{
    QDir temp(PXStore::homeDirectory() + QStringLiteral("/temp"));
    if (!temp.exists())
        return 0;
    int removed = 0;
    const QStringList names = temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : names) {
        bool isPid = false;
        // The part before the first "-" is the pid: "1234-ab" gives 1234, while "old-ab" gives no
        // number and is removed without asking about a process.
        const qint64 pid = name.section(QLatin1Char('-'), 0, 0).toLongLong(&isPid);
        if (isPid && Processes::isLivePlexora(pid))
            continue;
        QDir folder(temp.filePath(name));
        if (folder.removeRecursively()) {
            ++removed;
            PXStore::logInfo(QStringLiteral("Removed the staging folder %1 of a process that no longer runs")
                                 .arg(folder.path()));
        }
    }
    return removed;
}

void PXZipPath::addStagedFile(const QString &relativePath, const QByteArray &bytes)
{
    if (m_stagedNames.contains(relativePath))
        return;
    m_stagedNames.insert(relativePath);
    m_staged.append({relativePath, bytes});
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

PXZipPath::Scope::Scope(PXZipPath *staging) : m_previous(t_current)
{
    registerLocator();
    t_current = staging;
}

PXZipPath::Scope::~Scope()
{
    // Scopes on a thread must end in the reverse order of their making, or the staging of an ended
    // one becomes current again.
    t_current = m_previous;
}
