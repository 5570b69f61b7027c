#include "app/SingleInstance.h"

#include "common/PXStringUtil.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "plexora.app.instance", QtWarningMsg)

// The data folder's lock: the file held open with an exclusive advisory
// lock. The system drops the lock with the process, so only the lock
// decides who holds the folder; the file's content (process number, host,
// application) is a note for people, written after the lock is taken.
class SingleInstance::FolderLock
{
public:
    enum class Outcome { Taken, Held, FolderTakesNoFile, CannotTake };

    // The lock, or null with the outcome (and, when it cannot be taken, the
    // reason).
    static std::unique_ptr<FolderLock> take(const QString &path, Outcome *outcome, QString *reason);

    ~FolderLock()
    {
        // Removed while still locked: a launch that opened the file in the
        // meantime finds, once it gets the lock, that the file it locked is
        // no longer the one at the path, and starts again.
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    QString fileName() const { return m_path; }

private:
    FolderLock(int fd, const QString &path) : m_fd(fd), m_path(path) {}

    int m_fd;
    QString m_path;
};

namespace {

// The lock claimDataFolder took, until listen() keeps it.
std::unique_ptr<SingleInstance::FolderLock> &claimedLock()
{
    static std::unique_ptr<SingleInstance::FolderLock> lock;
    return lock;
}

// Whether a new file can be made in the folder (asked of the folder itself:
// the permission bits say nothing to root, while an immutable folder or a
// read-only mount refuse even root).
bool folderTakesFiles(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".lock-probe-%1").arg(QCoreApplication::applicationPid())));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Clears the lock's place of what is not a lock file of ours: a folder (an
// empty one is removed, one holding files is moved aside, never deleted),
// a link or another kind of file. False, with the reason, when it stays.
bool clearLockPlace(const QString &path, QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode)) {
        if (::rmdir(native.constData()) == 0)
            return true;
        const QString aside =
            QStringLiteral("%1.aside-%2").arg(path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
        if (QDir().rename(path, aside)) {
            qCWarning(lcInstance).noquote() << QStringLiteral("A folder stood in place of the lock file %1; moved to %2")
                                                   .arg(path, aside);
            return true;
        }
        *reason = QStringLiteral("a folder stands in its place and cannot be moved aside");
        return false;
    }
    if (::unlink(native.constData()) == 0 || errno == ENOENT)
        return true;
    *reason = errnoText(errno);
    return false;
}

} // namespace

std::unique_ptr<SingleInstance::FolderLock> SingleInstance::FolderLock::take(const QString &path, Outcome *outcome,
                                                                            QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    QString why;
    // A few rounds: each one that fails for a reason it can mend mends it
    // (or finds the file gone with a holder that ended) and tries again.
    for (int round = 0; round < 5; ++round) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            why = errnoText(error);
            if (error == EROFS || (!QFileInfo::exists(path) && !folderTakesFiles(QFileInfo(path).absolutePath()))) {
                *outcome = Outcome::FolderTakesNoFile;
                return nullptr;
            }
            // A folder, a link, or a file this user may not open.
            if (clearLockPlace(path, &why))
                continue;
            if (!folderTakesFiles(QFileInfo(path).absolutePath())) {
                *outcome = Outcome::FolderTakesNoFile;
                return nullptr;
            }
            break;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            if (!clearLockPlace(path, &why))
                break;
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) {
                *outcome = Outcome::Held;
                return nullptr;
            }
            why = errnoText(error);
            break;
        }
        // The file locked must still be the one at the path: a holder that
        // ended in between removed it, and another launch may lock a new one.
        struct stat atPath {};
        if (::stat(native.constData(), &atPath) != 0 || atPath.st_ino != opened.st_ino ||
            atPath.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        if (opened.st_size > 0)
            qCInfo(lcInstance).noquote() << QStringLiteral("The lock file %1 named no running holder; taken over").arg(path);
        const QByteArray note = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                QSysInfo::machineHostName().toUtf8() + '\n' +
                                QCoreApplication::applicationName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, note.constData(), std::size_t(note.size()), 0) != note.size())
            qCWarning(lcInstance).noquote() << QStringLiteral("The lock file %1 is held but its note was not written: %2")
                                                   .arg(path, errnoText(errno));
        *outcome = Outcome::Taken;
        return std::unique_ptr<FolderLock>(new FolderLock(fd, path));
    }
    *outcome = Outcome::CannotTake;
    if (reason)
        *reason = why.isEmpty() ? QStringLiteral("it keeps changing") : why;
    return nullptr;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath()
{
    return QDir(Folders::homeDirectory()).filePath(QStringLiteral("plexora.lock"));
}

namespace {

// The user a listener must run as, when not this process's own.
std::optional<uint> g_expectedPeerUid;

// Why the folder at `path` is not one only this user can enter; empty when
// it is (a real folder, never a link, owned by this user, closed to others).
QString notPrivate(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errnoText(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("it belongs to another user, uid %1").arg(st.st_uid);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("other users may enter it, its mode being %1")
            .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
    return QString();
}

// Whether the connected listener runs as the user this launch expects; when
// not, `reason` says who it is.
bool peerIsOwnUser(QLocalSocket &socket, QString *reason)
{
    const uid_t expected = g_expectedPeerUid ? uid_t(*g_expectedPeerUid) : ::geteuid();
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        *reason = QStringLiteral("who answers on %1 cannot be told (%2)")
                      .arg(QDir::toNativeSeparators(socket.fullServerName()), errnoText(errno));
        return false;
    }
    if (peer.uid == expected)
        return true;
    *reason = QStringLiteral("the program that answers on %1 runs as another user, uid %2, process %3")
                  .arg(QDir::toNativeSeparators(socket.fullServerName()))
                  .arg(peer.uid)
                  .arg(peer.pid);
    return false;
}

enum class HandOverResult { NotListening, Taken, NotTaken, Busy, NotOwnUser };

// The running instance's one-line answer, or what stood in its place.
QByteArray readAnswer(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < 16) {
        if (socket.bytesAvailable() == 0 &&
            (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))))
            break;
        answer += socket.read(1);
    }
    return answer;
}

QString secondsText(int ms)
{
    return QString::number(double(ms) / 1000.0, 'g', 3);
}

// One hand-over: connects, sends the whole message, waits for the offer and
// confirms it. The connection gets `connectMs`, the rest `answerMs`.
HandOverResult handOverOnce(const QStringList &paths, int connectMs, int answerMs, QString *reason = nullptr)
{
    auto say = [reason](const QString &why, HandOverResult result) {
        if (reason)
            *reason = why;
        return result;
    };
    auto notTaken = [&say](const QString &why) { return say(why, HandOverResult::NotTaken); };
    // A path no file can have is refused here, before anything is sent.
    for (const QString &path : paths)
        if (!HandOverServer::pathFits(path))
            return notTaken(QStringLiteral("the path of %1 is longer than the system allows, %2 bytes at the most")
                                .arg(SingleInstance::documentNames({path}))
                                .arg(HandOverServer::kMaxPathBytes));
    QString why;
    const QString name = SingleInstance::serverName(&why);
    if (name.isEmpty())
        return say(why, HandOverResult::NotOwnUser);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(connectMs))
        return HandOverResult::NotListening;
    // Nothing, not even the number of documents, goes to another user.
    if (!peerIsOwnUser(socket, &why)) {
        socket.abort();
        return say(why, HandOverResult::NotOwnUser);
    }
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << paths;
    }
    if (payload.size() > HandOverServer::kMaxMessageBytes)
        return notTaken(QStringLiteral("the list of documents is too long"));
    const QDeadlineTimer deadline(answerMs);
    const QString noAnswer = QStringLiteral("it did not answer within %1 seconds").arg(secondsText(answerMs));
    socket.write(payload);
    // Written in parts as the socket takes them.
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            // Closed before it had the whole list (a listener that is full
            // says "busy" and closes at once): nothing of it can be taken,
            // so it is sent again.
            if (socket.state() != QLocalSocket::ConnectedState)
                return HandOverResult::Busy;
            return notTaken(noAnswer);
        }
    }
    const QByteArray answer = readAnswer(socket, deadline);
    if (answer == HandOverServer::kBusy)
        return HandOverResult::Busy;
    if (answer == HandOverServer::kRefused)
        return notTaken(QStringLiteral("it refused the list of documents"));
    if (answer.isEmpty() && socket.state() != QLocalSocket::ConnectedState)
        return notTaken(QStringLiteral("it closed the connection without an answer"));
    if (answer != HandOverServer::kOffer)
        return notTaken(noAnswer);
    // Only the confirmation makes the documents its own: written whole, they
    // are taken; a launch that gave up before never sends it.
    socket.write(HandOverServer::kTake);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(1000))
            return notTaken(QStringLiteral("it ended before the documents could be given to it"));
    }
    socket.disconnectFromServer();
    return HandOverResult::Taken;
}

QString busyReason()
{
    return QStringLiteral("it was busy with other launches until the time was up");
}

} // namespace

SingleInstance::Claim SingleInstance::claimDataFolder(const QStringList &paths, int timeoutMs, QString *reason)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        FolderLock::Outcome outcome = FolderLock::Outcome::CannotTake;
        QString why;
        if (auto lock = FolderLock::take(lockPath(), &outcome, &why)) {
            claimedLock() = std::move(lock);
            return Claim::Claimed;
        }
        switch (outcome) {
        case FolderLock::Outcome::FolderTakesNoFile:
            // A folder that takes no file (read-only): nothing can be
            // written there, so nothing can be lost by two readers.
            return Claim::Claimed;
        case FolderLock::Outcome::CannotTake:
            if (reason)
                *reason = why;
            return Claim::CannotLock;
        case FolderLock::Outcome::Taken:
        case FolderLock::Outcome::Held:
            break;
        }
        // The holder runs: it takes the paths once it listens. The answer
        // may take as long as the rest of the time; a hand-over it answered
        // and that was not confirmed is never taken, so trying again later
        // cannot open the documents twice.
        const int answerMs = int(std::max<qint64>(deadline.remainingTime(), 2000));
        bool busy = false;
        switch (handOverOnce(paths, 500, answerMs, reason)) {
        case HandOverResult::Taken:
            return Claim::HandedOver;
        case HandOverResult::NotTaken:
            return Claim::NotTaken;
        case HandOverResult::NotOwnUser:
            return Claim::NoOwnInstance;
        case HandOverResult::Busy:
            busy = true;
            break;
        case HandOverResult::NotListening:
            break;
        }
        if (deadline.hasExpired()) {
            if (!busy)
                return Claim::Busy;
            if (reason)
                *reason = busyReason();
            return Claim::NotTaken;
        }
        QThread::msleep(50);
    }
}

QString SingleInstance::refusalTitle(Claim claim)
{
    return claim == Claim::NotTaken || claim == Claim::NoOwnInstance ? QStringLiteral("The documents were not opened")
                                                                     : QStringLiteral("Plexora cannot start");
}

QString SingleInstance::documentNames(const QStringList &documents)
{
    constexpr int kNamed = 5;
    // A name longer than a line keeps its start and its end.
    constexpr int kLongestName = 80;
    QStringList lines;
    for (const QString &path : documents.mid(0, kNamed))
        lines.append(QStringLiteral("“%1”").arg(PXStringUtil::keepingEnds(QFileInfo(path).fileName(), kLongestName)));
    if (documents.size() > kNamed)
        lines.append(QStringLiteral("and %1 more").arg(documents.size() - kNamed));
    return lines.join(QLatin1Char('\n'));
}

QString SingleInstance::refusalText(Claim claim, const QString &reason, const QStringList &documents)
{
    const QString lock = QDir::toNativeSeparators(lockPath());
    auto withDocuments = [&documents](QString text) {
        if (!documents.isEmpty())
            text += QStringLiteral("\n\n") + documentNames(documents);
        return text;
    };
    switch (claim) {
    case Claim::Busy:
        if (!documents.isEmpty())
            return withDocuments(QStringLiteral("Another Plexora holds the data folder's lock file %1 but does not "
                                                "answer, and none of the documents was opened. Quit that Plexora, "
                                                "or wait until it answers, and open them again.")
                                     .arg(lock));
        return QStringLiteral("Another Plexora holds the data folder's lock file %1 but does not answer. "
                              "Quit that Plexora, or wait until it answers, and start again.")
            .arg(lock);
    case Claim::NoOwnInstance:
        return withDocuments(QStringLiteral("The data folder is in use, but no Plexora of yours could be reached "
                                            "(%1). Nothing was sent, and none of the documents was opened. Open "
                                            "them from the running Plexora's window.")
                                 .arg(reason));
    case Claim::NotTaken:
    {
        return withDocuments(QStringLiteral("The running Plexora did not take the documents (%1), and none of "
                                            "them was opened. Open them from its window, or try again once it "
                                            "answers.")
                                 .arg(reason));
    }
    case Claim::CannotLock:
        return QStringLiteral("The data folder's lock file %1 cannot be taken (%2). Remove it, or make it "
                              "writable, and start again.")
            .arg(lock, reason);
    case Claim::Claimed:
    case Claim::HandedOver:
        break;
    }
    return QString();
}

QString SingleInstance::socketFolder(QString *reason)
{
    // The runtime folder, where the session keeps it private.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString why = notPrivate(runtime);
        if (why.isEmpty())
            return runtime;
        qCInfo(lcInstance).noquote() << QStringLiteral("The runtime folder %1 is not used for the hand-over: %2")
                                            .arg(runtime, why);
    }
    // Else a folder of the user's own in the temporary folder, which
    // others may share: made closed to them, and never used when someone
    // else made it or opened it.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("plexora-%1").arg(::geteuid()));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        if (reason)
            *reason = QStringLiteral("the folder %1 cannot be made: %2")
                          .arg(QDir::toNativeSeparators(folder), errnoText(errno));
        return QString();
    }
    if (const QString why = notPrivate(folder); !why.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the folder %1 is refused: %2").arg(QDir::toNativeSeparators(folder), why);
        return QString();
    }
    return folder;
}

QString SingleInstance::serverName(QString *reason)
{
    const QString folder = socketFolder(reason);
    if (folder.isEmpty())
        return QString();
    const QByteArray home = QDir(Folders::homeDirectory()).canonicalPath().toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::number(::geteuid()) + '\0' + home, QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QStringLiteral("plexora-%1").arg(QString::fromLatin1(hash.left(16))));
}

void SingleInstance::setExpectedPeerUid(std::optional<uint> uid)
{
    g_expectedPeerUid = uid;
}

bool SingleInstance::handOver(const QStringList &paths, int timeoutMs, QString *reason)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const HandOverResult result =
            handOverOnce(paths, timeoutMs, int(std::max<qint64>(deadline.remainingTime(), 1)), reason);
        if (result != HandOverResult::Busy)
            return result == HandOverResult::Taken;
        if (deadline.hasExpired()) {
            if (reason)
                *reason = busyReason();
            return false;
        }
        QThread::msleep(50);
    }
}

const QString SingleInstance::kAnswerMillisecondsKey = QStringLiteral("HandOver/answerMilliseconds");

int SingleInstance::handOverTimeoutMs()
{
    return HandOverServer::loweredSetting(kAnswerMillisecondsKey, 10000);
}

bool SingleInstance::listen(QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!m_lock) {
        const QString path = lockPath();
        if (claimedLock() && claimedLock()->fileName() == path) {
            m_lock = std::move(claimedLock());
        } else {
            FolderLock::Outcome outcome = FolderLock::Outcome::CannotTake;
            QString why;
            m_lock = FolderLock::take(path, &outcome, &why);
            if (!m_lock && outcome != FolderLock::Outcome::FolderTakesNoFile)
                return fail(outcome == FolderLock::Outcome::Held
                                ? QStringLiteral("another Plexora holds the data folder's lock file %1").arg(path)
                                : QStringLiteral("the data folder's lock file %1 cannot be taken (%2)").arg(path, why));
        }
    }
    QString why;
    const QString name = serverName(&why);
    if (name.isEmpty())
        return fail(why);
    m_server = new HandOverServer(HandOverServer::configuredLimits(), this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // A name left by a process that ended without closing it (this
        // process holds the data folder, so no Plexora of its home uses it).
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return fail(QStringLiteral("its socket %1 cannot be made: %2")
                            .arg(QDir::toNativeSeparators(name), m_server->errorString()));
    }
    connect(m_server, &HandOverServer::documentsReceived, this, &SingleInstance::documentsReceived);
    return true;
}
