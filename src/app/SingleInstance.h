#pragma once

// One running Plexora per user and home folder. The first process takes the
// data folder's lock file (an exclusive lock the system holds for the
// process, dropped whenever the process ends, however it ends) and listens
// on a local socket; a later launch finds the lock held, hands its document
// paths over that socket and exits. Two launches at the same moment cannot
// both run: the one that did not get the lock waits for the other to listen.
//
// What the lock file holds says nothing of whether it is taken: an empty
// file (what a power cut can leave), garbage, a folder in its place or the
// number of a process long gone are all taken over.
//
// The hand-over is one message of any length, read whole however the socket
// cuts it; the running instance offers to take it once it has every path,
// and takes it only when the launch confirms (HandOverServer): a launch
// that said the documents were not opened never has them opened behind it.
//
// The socket lives in a folder only this user can enter: the runtime folder
// (XDG_RUNTIME_DIR) when it is the user's own and closed to others, else a
// folder "plexora-<uid>" of the user's own in the temporary folder, made
// closed to others and refused when another user owns it or it is open to
// them. A launch sends its paths only to a listener that runs as its own
// user (the peer's credentials, read from the connection).

#include "app/HandOverServer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>


class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);

    // The socket's full path for this user and home folder, in the user's
    // own folder (made when missing); empty, with `reason` set, when no
    // such folder can be had.
    static QString serverName(QString *reason = nullptr);
    // The folder the socket lives in; empty, with `reason`, when it is
    // refused.
    static QString socketFolder(QString *reason = nullptr);
    // The user a listener must run as for a launch to send it anything:
    // this process's own (the effective user), unless set. Tests set another
    // to see a listener of someone else refused.
    static void setExpectedPeerUid(std::optional<uint> uid);
    // True when the running instance took every path. `reason`, when
    // given, receives why it did not.
    static bool handOver(const QStringList &paths, int timeoutMs = 1000, QString *reason = nullptr);
    // How long a launch waits for the running instance to take its
    // documents: 10 s, lowered (never raised) by the user default
    // "HandOver/answerMilliseconds".
    static int handOverTimeoutMs();
    static const QString kAnswerMillisecondsKey;

    // The lock file in the data folder.
    static QString lockPath();
    enum class Claim {
        Claimed,    // this process holds the data folder (or the folder takes no file at all)
        HandedOver, // the running instance took the paths
        Busy,       // the lock is held, but its holder did not listen within the time
        NotTaken,   // the running instance got the paths but did not take them
        CannotLock, // the lock file can neither be taken nor replaced
        NoOwnInstance, // the lock is held, but what answers is not this user's (or the socket's folder is refused)
    };
    // Takes the data folder's lock for this process (Claimed), or hands the
    // paths to the instance that holds it (HandedOver). `reason`, when
    // given, receives what went wrong for the other outcomes.
    static Claim claimDataFolder(const QStringList &paths, int timeoutMs = 10000, QString *reason = nullptr);
    // What a start that did not claim the data folder tells the user: a
    // title and a text naming the lock file, or the documents that were not
    // opened.
    static QString refusalTitle(Claim claim);
    static QString refusalText(Claim claim, const QString &reason, const QStringList &documents = {});
    // The documents' file names, the first few of them, one a line.
    static QString documentNames(const QStringList &documents);


    // Starts listening, holding the data folder's lock (taking it when this
    // process does not hold it yet); false, with `reason`, when the lock or
    // the name cannot be taken.
    bool listen(QString *reason = nullptr);
    ~SingleInstance() override;

    class FolderLock;

    // The listener, once listening.
    HandOverServer *server() const { return m_server; }

signals:
    void documentsReceived(const QStringList &paths);

private:
    HandOverServer *m_server = nullptr;
    std::unique_ptr<FolderLock> m_lock;
};
