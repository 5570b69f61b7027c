#include "app/SingleInstance.h"

#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace {

// The lock claimDataFolder took, until listen() keeps it.
std::unique_ptr<QLockFile> &claimedLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// The lock, or null; `cannotLock` when no lock file can be made at all (a
// data folder that cannot be written).
std::unique_ptr<QLockFile> tryLockDataFolder(bool *cannotLock = nullptr)
{
    auto lock = std::make_unique<QLockFile>(SingleInstance::lockPath());
    // Stale only when its process no longer runs, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    // Only a lock held by another process is worth waiting for; any other
    // failure means the lock file cannot be made here (no write permission,
    // an immutable folder, a read-only mount).
    if (cannotLock)
        *cannotLock = lock->error() != QLockFile::LockFailedError;
    return nullptr;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath()
{
    return QDir(Folders::homeDirectory()).filePath(QStringLiteral("plexora.lock"));
}

SingleInstance::Claim SingleInstance::claimDataFolder(const QStringList &paths, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool cannotLock = false;
        if (auto lock = tryLockDataFolder(&cannotLock)) {
            claimedLock() = std::move(lock);
            return Claim::Claimed;
        }
        // The holder runs: it takes the paths once it listens.
        if (handOver(paths, 500))
            return Claim::HandedOver;
        // A folder that takes no lock file (read-only): nothing can be
        // written there, so nothing can be lost by two readers.
        if (cannotLock)
            return Claim::Claimed;
        if (waited.elapsed() > timeoutMs)
            return Claim::Busy;
        QThread::msleep(50);
    }
}

QString SingleInstance::serverName()
{
    const QByteArray home = QDir(Folders::homeDirectory()).canonicalPath().toUtf8();
    const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
    const QByteArray hash = QCryptographicHash::hash(user.toUtf8() + '\0' + home, QCryptographicHash::Sha1).toHex();
    return QStringLiteral("plexora-%1").arg(QString::fromLatin1(hash.left(16)));
}

bool SingleInstance::handOver(const QStringList &paths, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << paths;
    socket.write(payload);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The listener answers once it has the paths.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    if (!m_lock) {
        const QString path = lockPath();
        if (claimedLock() && claimedLock()->fileName() == path)
            m_lock = std::move(claimedLock());
        else {
            bool cannotLock = false;
            m_lock = tryLockDataFolder(&cannotLock);
            if (!m_lock && !cannotLock)
                return false;
        }
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        // A name left by a process that ended without closing it.
        QLocalServer::removeServer(serverName());
        if (!m_server->listen(serverName()))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
                QByteArray data = socket->readAll();
                QDataStream in(&data, QIODevice::ReadOnly);
                QStringList paths;
                in >> paths;
                if (in.status() != QDataStream::Ok)
                    return;
                socket->write("ok");
                socket->flush();
                emit documentsReceived(paths);
            });
        }
    });
    return true;
}
