/*
 * Remembers the type of the latest log entry and appends web entries to one text file. The general
 * calls store their type and end in logText, which drops the text. The web calls go through
 * appendWebEntry, which stamps a line and rewrites the file with it. The type and the file have
 * separate mutexes, so reading the type does not wait for a file write.
 */
#include "common/PXLogTextModel.h"

#include "platform/Folders.h"
#include "platform/AtomicWrite.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMutexLocker>
#include <QTimeZone>

#include <typeinfo>

PXLogTextModel *PXLogTextModel::sharedLogTextModel()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // object is never deleted, so it stays usable while other statics are destroyed at exit.
    static PXLogTextModel *log = new PXLogTextModel;
    return log;
}

QString PXLogTextModel::logType() const
{
    QMutexLocker lock(&m_typeMutex);
    return m_logType;
}

void PXLogTextModel::setLogType(const QString &type)
{
    QMutexLocker lock(&m_typeMutex);
    m_logType = type;
}

void PXLogTextModel::logInfoText(const QString &text)
{
    setLogType(QStringLiteral("info"));
    logText(text);
}

void PXLogTextModel::logErrorText(const QString &text)
{
    setLogType(QStringLiteral("error"));
    logText(text);
}

void PXLogTextModel::logWarnText(const QString &text)
{
    setLogType(QStringLiteral("warn"));
    logText(text);
}

void PXLogTextModel::logDebugText(const QString &text)
{
    setLogType(QStringLiteral("debug"));
    logText(text);
}

void PXLogTextModel::logText(const QString &)
{
    // General entries are accepted and discarded.
}

void PXLogTextModel::logTextAsyn(const QString &)
{
}

void PXLogTextModel::logNSException(const std::exception &exception)
{
    // For a polymorphic class typeid looks at the object itself, so this names the thrown class
    // and not std::exception. The spelling depends on the compiler and may be mangled.
    logNSException(QString::fromLatin1(typeid(exception).name()), QString::fromUtf8(exception.what()));
}

void PXLogTextModel::logNSException(const QString &name, const QString &reason, const QStringList &callStack)
{
    // One arg() call with three texts substitutes in a single pass, so a "%2" inside the reason
    // stays as it is.
    logErrorText(QStringLiteral("reason: %1\nname: %2\ncall stack:\n%3")
                     .arg(reason, name, callStack.join(u'\n')));
}

void PXLogTextModel::logWebInfoOfError(const QString &text)
{
    setLogType(QStringLiteral("sendError"));
    appendWebEntry(QStringLiteral("sendError"), text);
}

void PXLogTextModel::logWebInfoOfRichLog(const QString &text)
{
    setLogType(QStringLiteral("richLog"));
    appendWebEntry(QStringLiteral("richLog"), text);
}

void PXLogTextModel::logWebText(const QString &text)
{
    // logType() releases the type mutex before appendWebEntry takes the file mutex. The two are
    // never held together, so they cannot deadlock.
    appendWebEntry(logType(), text);
}

QString PXLogTextModel::getNowTimeTimestamp()
{
    QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    // A system without this zone's data gets a fixed offset of 8 * 3600 = 28800 seconds east of
    // UTC.
    if (!zone.isValid())
        zone = QTimeZone(8 * 3600);
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(zone);
    return QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PXLogTextModel::webErrorFilePath()
{
    return QStringLiteral("%1/webViewError.logText").arg(Folders::documentsDirectory());
}

void PXLogTextModel::appendWebEntry(const QString &type, const QString &text)
{
    const QString line = QStringLiteral("[%1]-[%2]-[%3]").arg(getNowTimeTimestamp(), type, text);
    // One writer at a time: each entry reads and rewrites the whole file.
    QMutexLocker lock(&m_fileMutex);
    const QString path = webErrorFilePath();
    QByteArray content;
    {
        QFile old(path);
        if (old.exists()) {
            if (!old.open(QIODevice::ReadOnly))
                return; // never replace a file we could not read
            content = old.readAll();
        }
    }
    // The old bytes are kept as they are, even when they are not UTF-8.
    content += '\n';
    // The newline goes before the entry, so a new file begins with an empty line and the file does
    // not end in a newline of its own.
    content += line.toUtf8();
    writeFileAtomically(path, content);
}
