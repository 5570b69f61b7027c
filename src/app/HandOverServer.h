#pragma once

// The listening side of the hand-over between launches. A later launch
// connects, sends its document paths (one QDataStream list) and waits. Once
// the list is whole the instance offers to take it ("ok"), and takes it only
// when the launch confirms ("take"): a launch that gave up waiting in the
// meantime never confirms, so what it told its user (the documents were not
// opened) stays true, and trying again opens them once.
//
// The listener guards the process it runs in: it holds a few connections at
// once (one beyond them is told "busy" and closed at once, and the launch
// tries again), closes a connection that sends nothing for a few seconds
// and one that has not ended within its deadline however it trickles,
// refuses at once a list whose announced lengths pass its cap or name a
// path longer than any the system takes, and leaves a reserve of
// descriptors to the windows: a connection that would eat into it is closed
// at once.

#include <QByteArray>
#include <QLocalServer>
#include <QSet>
#include <QStringList>

class QLocalSocket;

class HandOverServer : public QLocalServer
{
    Q_OBJECT
public:
    struct Limits
    {
        // Connections held at once.
        int maxConnections = 32;
        // A connection that sends nothing for this long is closed.
        int idleMs = 5000;
        // A connection whose list is not whole this long after it was made
        // is closed, however it trickles.
        int deadlineMs = 10000;
        // Descriptors always left to the rest of the process (at least;
        // an eighth of the process's limit when that is more).
        int reservedDescriptors = 64;
        // The bytes every held connection may hold together.
        qint64 bufferedBytes = qint64(128) << 20;
    };
    // The defaults, lowered (never raised) by the user defaults
    // "HandOver/maxConnections", "HandOver/idleMilliseconds" and
    // "HandOver/deadlineMilliseconds".
    static Limits configuredLimits();
    static const QString kMaxConnectionsKey;
    static const QString kIdleMillisecondsKey;
    static const QString kDeadlineMillisecondsKey;
    // The user default `key` where it lowers `fallback`, else `fallback`:
    // a setting may make the hand-over stricter, never looser.
    static int loweredSetting(const QString &key, int fallback);

    // The most one list may take.
    static constexpr qint64 kMaxMessageBytes = 64 * 1024 * 1024;
    // The most bytes a path may have: the system's limit on a path, its
    // terminating zero included (PATH_MAX), leaves one less.
    static constexpr int kMaxPathBytes = 4095;
    // Whether the path is one the system could open at all (not longer
    // than kMaxPathBytes in the file system's encoding).
    static bool pathFits(const QString &path);

    // The words of the exchange, each ended by a line feed.
    static const QByteArray kOffer;   // the list is whole: "ok"
    static const QByteArray kRefused; // the list is wrong or too long: "no"
    static const QByteArray kBusy;    // no room now, try again: "busy"
    static const QByteArray kTake;    // the launch's confirmation: "take"

    explicit HandOverServer(const Limits &limits, QObject *parent = nullptr);
    ~HandOverServer() override;

    const Limits &limits() const { return m_limits; }
    int heldConnections() const { return int(m_connections.size()); }

signals:
    void documentsReceived(const QStringList &paths);

protected:
    void incomingConnection(quintptr socketDescriptor) override;

private:
    class Connection;
    void take(QLocalSocket *socket);
    void release(Connection *connection);
    // Whether the process has descriptors to spare beyond the reserve, with
    // the one just accepted counted.
    bool descriptorsToSpare(int acceptedDescriptor) const;
    qint64 bufferedBytes() const;

    Limits m_limits;
    QSet<Connection *> m_connections;
    bool m_saidFull = false;
};
