#pragma once

// One running Plexora per user and home folder. The first process listens
// on a local socket; a later launch hands its document paths over that
// socket and exits.

#include <QObject>
#include <QStringList>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);

    // The socket name for this user and home folder.
    static QString serverName();
    // True when another instance took the paths (this one should exit).
    static bool handOver(const QStringList &paths, int timeoutMs = 1000);
    // Starts listening; false when the name cannot be taken.
    bool listen();

signals:
    void documentsReceived(const QStringList &paths);

private:
    QLocalServer *m_server = nullptr;
};
