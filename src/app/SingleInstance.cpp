#include "app/SingleInstance.h"

#include "platform/Folders.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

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
