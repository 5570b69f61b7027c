#pragma once

// One running Plexora per user and home folder. The first process takes an
// exclusive lock file in the data folder and listens on a local socket; a
// later launch finds the folder locked and hands its document paths over
// that socket and exits. Two launches at the same moment cannot both run:
// the one that did not get the lock waits for the other to listen. The
// lock of a process that was killed is taken over.

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);

    // The socket name for this user and home folder.
    static QString serverName();
    // True when another instance took the paths (this one should exit).
    static bool handOver(const QStringList &paths, int timeoutMs = 1000);

    // The lock file in the data folder.
    static QString lockPath();
    enum class Claim { Claimed, HandedOver, Busy };
    // Takes the data folder's lock for this process (Claimed), or hands the
    // paths to the instance that holds it (HandedOver). Busy: the holder
    // did not listen within the time.
    static Claim claimDataFolder(const QStringList &paths, int timeoutMs = 10000);

    // Starts listening, holding the data folder's lock (taking it when this
    // process does not hold it yet); false when the lock or the name cannot
    // be taken.
    bool listen();
    ~SingleInstance() override;

signals:
    void documentsReceived(const QStringList &paths);

private:
    QLocalServer *m_server = nullptr;
    std::unique_ptr<QLockFile> m_lock;
};
