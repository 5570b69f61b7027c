// What keeps a path from being read as a document before any byte of it is.

#include "documents/Document.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Tests run from reaching the path, through the file's type, to permission and size, and the first
// that fails gives the answer. Nothing is opened, which matters for a pipe: opening one for
// reading can block until a writer appears. The answer holds only for the moment of the call.
QString Document::whyNotReadable(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("No file was named.");
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows links, so a link to a readable document passes like the document itself.
    if (::stat(native.constData(), &st) != 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link {};
        switch (error) {
        case ENOENT:
            // ENOENT is also what a dangling link gives; lstat succeeds on the link itself and so
            // tells the two apart.
            if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
                return QStringLiteral("It is a link to a file that does not exist.");
            return QStringLiteral("The file does not exist: it may have been moved, renamed or deleted.");
        case ELOOP:
            return QStringLiteral("It is a link that leads round in a loop and reaches no file.");
        case ENOTDIR:
            return QStringLiteral("The file does not exist: a part of its path is not a folder.");
        case EACCES:
            return QStringLiteral("It cannot be reached: a folder on its way may not be opened.");
        default:
            return QStringLiteral("It cannot be reached: %1.").arg(QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("It is a folder, not a document.");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("It is a pipe (FIFO), not a document file.");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("It is a socket, not a document file.");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("It is a device, not a document file.");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("It is not a regular file.");
    if (::access(native.constData(), R_OK) != 0)
        return QStringLiteral("It cannot be read: you have no permission to read it.");
    // Tested last, since a size of zero means an empty document only for a regular file.
    if (st.st_size == 0)
        return QStringLiteral("The file is empty.");
    return QString();
}
