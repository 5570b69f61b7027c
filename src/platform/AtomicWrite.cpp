/*
 * Writes whole files so that a failure at a checked step is reported as an errno plus a readable
 * message. The open, write, sync and close steps live in small helpers that hand back a
 * StepFailure; writeAll and CheckedFileWriter drive them for whole and piecewise content. An
 * atomic write fills a temporary file through writeAll and only then lets replaceFile rename it
 * over the target. The checked steps consult one process-wide fault function first, which lets a
 * test fail them without a real disk error.
 */
#include "platform/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The function-local static is shared by every write in the process; an empty function means that
// no step is made to fail.
FileWriteFault &faultSeam()
{
    static FileWriteFault fault;
    return fault;
}

int faultOf(const QString &path, FileWriteStep step)
{
    const FileWriteFault &fault = faultSeam();
    return fault ? fault(path, step) : 0;
}

// Always returns false, so a caller can report and return in one statement. With ENOSPC the text
// reads like "Cannot write /d/a.txt: No space left on device".
bool failWith(QString *error, int code, const QString &what, const QString &path)
{
    if (error)
        *error = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// The path a write lands on: a link is written through, as editors do.
QString resolved(const QString &path)
{
    // A link whose target is missing still counts as a link, so the write makes the target and
    // leaves the link in place.
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : path;
}

// A step of a write that failed: its errno and what it was.
struct StepFailure
{
    int code = 0;
    QString what;
};

// Writes every byte to an open descriptor, checking each write.
bool writeBytes(int fd, const QString &path, const char *data, qsizetype size, StepFailure *failure)
{
    qsizetype done = 0;
    while (done < size) {
        if (const int code = faultOf(path, FileWriteStep::Write)) {
            *failure = {code, QStringLiteral("Cannot write")};
            return false;
        }
        // A write may take fewer bytes than asked. With 10 bytes and a first write of 4, the next
        // pass offers the 6 bytes from data + 4.
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        // A signal interrupted the call before anything was written, so the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes taken sets no errno and would repeat forever, so it is reported as a full
        // disk.
        if (n <= 0) {
            *failure = {n < 0 ? errno : ENOSPC, QStringLiteral("Cannot write")};
            return false;
        }
        done += n;
    }
    return true;
}

// Syncs (unless told not to) and closes an open descriptor, checking each
// step and that the file holds `size` bytes. The descriptor is closed in
// every case.
bool syncAndClose(int fd, const QString &path, qint64 size, StepFailure *failure, bool sync = true)
{
    // The code arrives by value, so errno is read before close can change it.
    auto fail = [&](int code, const QString &what) {
        ::close(fd);
        *failure = {code, what};
        return false;
    };
    // A disk that took the bytes into memory may refuse them here.
    if (sync) {
        if (const int code = faultOf(path, FileWriteStep::Sync))
            return fail(code, QStringLiteral("Cannot sync"));
        if (::fsync(fd) != 0)
            return fail(errno, QStringLiteral("Cannot sync"));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(errno, QStringLiteral("Cannot check"));
    // The descriptor was opened on an empty file, so the size on disk must equal the count of
    // bytes handed over.
    if (info.st_size != size)
        return fail(EIO, QStringLiteral("Short file"));
    if (const int code = faultOf(path, FileWriteStep::Close))
        return fail(code, QStringLiteral("Cannot close"));
    // The fail helper is not used here because it would close the descriptor a second time, and
    // that number may already belong to another file.
    if (::close(fd) != 0) {
        *failure = {errno, QStringLiteral("Cannot close")};
        return false;
    }
    return true;
}

// Writes, syncs and closes an open descriptor, checking each step and the
// size the file ends with. The descriptor is closed in every case.
bool writeAll(int fd, const QString &path, const QByteArray &bytes, QString *error)
{
    StepFailure failure;
    if (!writeBytes(fd, path, bytes.constData(), bytes.size(), &failure)) {
        ::close(fd);
        return failWith(error, failure.code, failure.what, path);
    }
    if (!syncAndClose(fd, path, bytes.size(), &failure))
        return failWith(error, failure.code, failure.what, path);
    return true;
}

// Opens a file to be written whole: made when missing, emptied when not.
int openForWriting(const QString &path, StepFailure *failure)
{
    if (const int code = faultOf(path, FileWriteStep::Create)) {
        *failure = {code, QStringLiteral("Cannot create")};
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        *failure = {errno, QStringLiteral("Cannot create")};
    return fd;
}

void syncFolderOf(const QString &path)
{
    // The absolute path gives a bare file name a folder too.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Not every file system syncs a folder; the rename itself is done.
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void setFileWriteFault(FileWriteFault fault)
{
    faultSeam() = std::move(fault);
}

bool writeFileChecked(const QString &path, const QByteArray &bytes, QString *error)
{
    if (path.isEmpty())
        return failWith(error, ENOENT, QStringLiteral("Cannot write"), QStringLiteral("(no file path)"));
    StepFailure failure;
    const int fd = openForWriting(path, &failure);
    if (fd < 0)
        return failWith(error, failure.code, failure.what, path);
    return writeAll(fd, path, bytes, error);
}

CheckedFileWriter::CheckedFileWriter(const QString &path, Sync sync) : m_path(path), m_sync(sync)
{
    // With no descriptor, m_fd stays -1 and later calls to write and finish return false without
    // touching the stored error, so the first failure remains the one reported.
    if (path.isEmpty()) {
        fail(ENOENT, QStringLiteral("Cannot write"));
        return;
    }
    StepFailure failure;
    m_fd = openForWriting(path, &failure);
    if (m_fd < 0)
        fail(failure.code, failure.what);
}

CheckedFileWriter::~CheckedFileWriter()
{
    // Reached with an open descriptor only when finish was not called; the file is then closed
    // without a sync or size check and stays on disk as it is.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CheckedFileWriter::fail(int code, const QString &what)
{
    m_errorCode = code;
    failWith(&m_error, code, what, m_path.isEmpty() ? QStringLiteral("(no file path)") : m_path);
    return false;
}

bool CheckedFileWriter::write(const char *data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    StepFailure failure;
    if (!writeBytes(m_fd, m_path, data, size, &failure)) {
        ::close(m_fd);
        // Marks the descriptor as gone, so that neither finish nor the destructor closes it again.
        m_fd = -1;
        return fail(failure.code, failure.what);
    }
    // Counts only pieces written in full; finish compares this sum with the size of the file.
    m_written += size;
    return true;
}

bool CheckedFileWriter::finish()
{
    if (m_fd < 0)
        return false;
    // syncAndClose closes the descriptor whatever happens, so the member is cleared first. A
    // second finish therefore returns false.
    const int fd = m_fd;
    m_fd = -1;
    StepFailure failure;
    if (!syncAndClose(fd, m_path, m_written, &failure, m_sync == Sync::ToDisk))
        return fail(failure.code, failure.what);
    return true;
}

bool createEmptyFile(const QString &path, unsigned mode, QString *error)
{
    if (const int code = faultOf(path, FileWriteStep::Create))
        return failWith(error, code, QStringLiteral("Cannot create"), path);
    // O_EXCL makes the call fail when the name exists. With a umask of 022, a mode of 0666 comes
    // out of open as 0644, which the fchmod below sets back to 0666.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return failWith(error, errno, QStringLiteral("Cannot create"), path);
    // The umask narrowed the mode given to open.
    if (::fchmod(fd, mode_t(mode)) != 0) {
        // Kept now because close and unlink may overwrite errno.
        const int code = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        return failWith(error, code, QStringLiteral("Cannot set the mode of"), path);
    }
    ::close(fd);
    return true;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    if (const int code = faultOf(to, FileWriteStep::Rename))
        return failWith(error, code, QStringLiteral("Cannot replace"), to);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return failWith(error, errno, QStringLiteral("Cannot replace"), to);
    // The result of the folder sync is not reported: by now the new file is already in place.
    syncFolderOf(to);
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    if (path.isEmpty())
        return failWith(error, ENOENT, QStringLiteral("Cannot write"), QStringLiteral("(no file path)"));
    const QString target = resolved(path);
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    struct stat old {};
    // Read before the temporary file is made, since its mode is copied from the old file.
    const bool exists = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    if (const int code = faultOf(target, FileWriteStep::Create))
        return failWith(error, code, QStringLiteral("Cannot create"), target);
    // A fresh hidden name beside the target; O_EXCL refuses a name taken.
    QString temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Being in the target's own folder keeps the rename within one directory. For /d/a.txt and
        // the random number 35 the name is /d/.a.txt.z.
        temp = QStringLiteral("%1/.%2.%3").arg(folder, info.fileName(),
                                             QString::number(QRandomGenerator::global()->generate(), 36));
        fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try, up to 16 in all; other errors would come
        // back for each name.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failWith(error, errno, QStringLiteral("Cannot create"), target);
    const QByteArray nativeTemp = QFile::encodeName(temp);
    // The mask keeps the permission bits and drops the file type. It is applied before the rename,
    // so the target never appears with the wrong mode.
    if (exists && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    // The rename runs only after writeAll has succeeded. When either fails, the temporary file is
    // removed and the target still holds its old content.
    if (!writeAll(fd, temp, bytes, error) || !replaceFile(temp, target, error)) {
        ::unlink(nativeTemp.constData());
        return false;
    }
    return true;
}
