#pragma once

// A small file system of its own (tmpfs) mounted on a folder, which a test
// can fill to the last byte: a disk that is really full, where writes fail
// as the system fails them (at the write, or only at the sync). Mounting
// needs the right to mount (root in a container may lack it): where it is
// missing, `mounted()` is false and `why()` says so, for the test's skip.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            == 0) {
            m_mounted = true;
        } else {
            m_why = QStringLiteral("a small disk cannot be mounted here (%1); the full disk is not tested on a "
                                   "real file system")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }

    // Fills what is left with one file, to the last byte the disk takes.
    bool fill()
    {
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (qsizetype size = block.size(); size > 0;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(size));
            if (n >= 0)
                continue;
            if (errno != ENOSPC)
                break;
            // The last blocks one byte at a time would be slow: halve.
            size /= 2;
            full = size == 0;
        }
        ::close(fd);
        return full;
    }
    // Gives the space back.
    void empty() { QFile::remove(m_folder + QStringLiteral("/filler")); }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_why;
};
