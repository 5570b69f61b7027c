#include "documents/Document.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <QCoreApplication>

namespace {
Document::RevealHandler &revealHandler()
{
    static Document::RevealHandler handler;
    return handler;
}
} // namespace

bool Document::writeSafelyToURL(const QString &path, const QString &typeName)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString staging = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                            QStringLiteral(".saving-") + QString::number(qint64(QCoreApplication::applicationPid()));
    QFile::remove(staging);
    if (!writeToURL(staging, typeName)) {
        QFile::remove(staging);
        return false;
    }
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        QFile::remove(staging);
        return false;
    }
    if (!QFile::rename(staging, path)) {
        QFile::remove(staging);
        return false;
    }
    m_fileURL = path;
    return true;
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
    if (dot > slash + 1)
        return name.left(dot);
    return name;
}
