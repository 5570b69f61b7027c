#pragma once
// The shared application log. The general entry points (info, error, warn,
// debug, exception) accept their text and write nothing; web-error entries
// are appended as lines "[time]-[type]-[text]" to webViewError.logText in
// the user's Documents folder.
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <exception>

class PXLogTextModel
{
public:
    static PXLogTextModel *sharedLogTextModel();

    // Type of the latest entry: "info", "error", "warn", "debug",
    // "sendError" or "richLog" (empty before the first entry).
    QString logType() const;
    void setLogType(const QString &type);

    void logInfoText(const QString &text);
    void logErrorText(const QString &text);
    void logWarnText(const QString &text);
    void logDebugText(const QString &text);
    void logText(const QString &text);
    void logTextAsyn(const QString &text);
    void logNSException(const std::exception &exception);
    void logNSException(const QString &name, const QString &reason, const QStringList &callStack = {});

    void logWebInfoOfError(const QString &text);
    void logWebInfoOfRichLog(const QString &text);
    // Appends one entry with the current logType.
    void logWebText(const QString &text);

    // The current time as "yyyy-MM-dd HH:mm:ss" in the zone Asia/Shanghai.
    static QString getNowTimeTimestamp();
    // The web-error file: "<Documents>/webViewError.logText".
    static QString webErrorFilePath();

    // Reserved; never set or read.
    QString filePath;
    QFile *fileHandle = nullptr;

private:
    PXLogTextModel() = default;
    void appendWebEntry(const QString &type, const QString &text);

    mutable QMutex m_typeMutex;
    QMutex m_fileMutex;
    QString m_logType;
};
