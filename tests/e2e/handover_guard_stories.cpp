// The hand-over guarded against other users and against senders that are
// no launch of ours: where its socket lives and what happens when that
// place is not the user's own, a listener of another user that a launch
// must not talk to, senders that trickle, that crowd every connection or
// that announce more than a hand-over may hold, and paths no file can have.

#include "e2e_fixture.h"
#include "handover_support.h"

#include "app/HandOverServer.h"
#include "app/SingleInstance.h"
#include "platform/UserDefaults.h"

#include <QScopeGuard>
#include <QScreen>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace handover_support;

namespace handover_guard_stories {

// A program of another user, as far as this machine lets a test be one: a
// process of its own (forked from this one) that listens on the socket's
// path first, with its socket open to everyone, holding the data folder's
// lock when asked (as a running Plexora does). It answers every connection
// "ok" at once and tells, through a pipe, what each connection sent: 'C'
// when one is made, 'D' with a 4-byte length and the bytes for each part it
// reads, 'E' when it ends.
class ForeignListener
{
public:
    ForeignListener(const QByteArray &socketPath, const QByteArray &lockPath = {})
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
        const std::string lock = lockPath.toStdString();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls of the system from here on.
            ::close(pipeFds[0]);
            const int out = pipeFds[1];
            if (!lock.empty()) {
                const int held = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
                if (held < 0 || ::flock(held, LOCK_EX) != 0)
                    ::_exit(1);
            }
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            ::unlink(address.sun_path);
            if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
                ::chmod(address.sun_path, 0777) != 0 || ::listen(listener, 16) != 0)
                ::_exit(1);
            (void)!::write(out, "L", 1);
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection < 0)
                    continue;
                (void)!::write(out, "C", 1);
                (void)!::send(connection, "ok\n", 3, MSG_NOSIGNAL);
                char buffer[4096];
                for (;;) {
                    const ssize_t n = ::read(connection, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    const uint32_t length = uint32_t(n);
                    (void)!::write(out, "D", 1);
                    (void)!::write(out, &length, sizeof length);
                    (void)!::write(out, buffer, size_t(n));
                }
                (void)!::write(out, "E", 1);
                ::close(connection);
            }
        }
        ::close(pipeFds[1]);
        m_pipe = pipeFds[0];
        ::fcntl(m_pipe, F_SETFL, O_NONBLOCK);
        // Its first word, once it listens (it tells nothing when it fails).
        const QDeadlineTimer deadline(10000);
        pollfd said{m_pipe, POLLIN, 0};
        int ready = 0;
        while ((ready = ::poll(&said, 1, int(deadline.remainingTime()))) < 0 && errno == EINTR) {
        }
        m_listening = m_pid > 0 && ready == 1 && seen().startsWith('L');
    }
    ~ForeignListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pipe >= 0)
            ::close(m_pipe);
    }
    ForeignListener(const ForeignListener &) = delete;
    ForeignListener &operator=(const ForeignListener &) = delete;

    bool listening() const { return m_listening; }
    // Everything it told so far.
    QByteArray seen()
    {
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_pipe, buffer, sizeof buffer)) > 0;)
            m_seen.append(buffer, qsizetype(n));
        return m_seen;
    }
    // The bytes of each connection that has ended, in order.
    QList<QByteArray> endedConnections()
    {
        QList<QByteArray> ended;
        const QByteArray told = seen();
        QByteArray current;
        for (qsizetype at = 1; at < told.size();) {
            const char tag = told.at(at++);
            if (tag == 'C') {
                current.clear();
            } else if (tag == 'E') {
                ended.append(current);
            } else if (tag == 'D' && at + qsizetype(sizeof(uint32_t)) <= told.size()) {
                uint32_t length = 0;
                std::memcpy(&length, told.constData() + at, sizeof length);
                at += sizeof length;
                current += told.mid(at, length);
                at += length;
            } else {
                break;
            }
        }
        return ended;
    }

private:
    pid_t m_pid = -1;
    int m_pipe = -1;
    bool m_listening = false;
    QByteArray m_seen;
};

// The mode and owner of a folder, read without following a link.
struct FolderState
{
    bool folder = false;
    uint owner = 0;
    uint mode = 0;
};

FolderState folderState(const QString &path)
{
    struct stat st {};
    FolderState state;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        state.folder = S_ISDIR(st.st_mode);
        state.owner = st.st_uid;
        state.mode = st.st_mode & 07777;
    }
    return state;
}

QString dialogText(const QDialog *dialog)
{
    return labelTextsOf(dialog).join(QLatin1Char('\n'));
}

// The shown dialog whose labels hold every one of the texts, or null.
QDialog *dialogSaying(const QStringList &parts)
{
    for (QDialog *dialog : shownDialogs()) {
        const QString said = dialogText(dialog);
        if (std::all_of(parts.begin(), parts.end(), [&](const QString &part) { return said.contains(part); }))
            return dialog;
    }
    return nullptr;
}

// Whether the dialog, frame and all, lies on its screen's free area.
bool onItsScreen(const QDialog *dialog)
{
    const QScreen *screen = dialog->screen();
    return screen && screen->availableGeometry().contains(dialog->frameGeometry());
}

} // namespace handover_guard_stories

using namespace handover_guard_stories;

class HandOverGuardStory : public AppStory
{
protected:
    void SetUp() override
    {
        AppStory::SetUp();
        ASSERT_TRUE(m_temp.isValid());
    }
    void TearDown() override
    {
        for (const QString &key :
             {HandOverServer::kMaxConnectionsKey, HandOverServer::kIdleMillisecondsKey,
              HandOverServer::kDeadlineMillisecondsKey})
            UserDefaults::standard().removeObjectForKey(key);
        UserDefaults::standard().synchronize();
        SingleInstance::setExpectedPeerUid(std::nullopt);
        closeDialogs();
        AppStory::TearDown();
    }

    // A temporary folder of this story's own (the stories that spoil the
    // hand-over's folder do it here, never in the machine's).
    QString temp() const { return m_temp.path(); }

    QTemporaryDir m_temp;
};

// Where the socket lives: in the runtime folder when it is the user's own
// and closed to others, else in a folder "plexora-<uid>" of the user's own,
// closed to others, in the temporary folder; never in a folder others may
// enter. The instance listens there and takes a launch's document.
TEST_F(HandOverGuardStory, TheSocketLivesInAFolderOnlyTheUserCanEnter)
{
    const QString runtime = QDir(temp()).filePath(QStringLiteral("runtime"));
    const QString shared = QDir(temp()).filePath(QStringLiteral("shared"));
    const QString tmp = QDir(temp()).filePath(QStringLiteral("tmp"));
    for (const QString &folder : {runtime, shared, tmp})
        ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    const QString own = QDir(tmp).filePath(QStringLiteral("plexora-%1").arg(::geteuid()));
    const struct {
        const char *name;
        QByteArray runtime;
        QString expectedFolder;
    } rows[] = {
        {"a private runtime folder", QFile::encodeName(runtime), runtime},
        {"no runtime folder", QByteArray(), own},
        {"a runtime folder others may enter", QFile::encodeName(shared), own},
    };
    QTemporaryDir files;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(tmp));
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", row.runtime);
        const QString name = SingleInstance::serverName();
        EXPECT_EQ(QFileInfo(name).absolutePath().toStdString(), row.expectedFolder.toStdString());
        const FolderState state = folderState(QFileInfo(name).absolutePath());
        EXPECT_TRUE(state.folder);
        EXPECT_EQ(state.owner, ::geteuid());
        EXPECT_EQ(state.mode & 077, 0u) << std::oct << state.mode;

        ASSERT_TRUE(start());
        ASSERT_NE(run->instance->server(), nullptr);
        EXPECT_EQ(run->instance->server()->fullServerName().toStdString(), name.toStdString());
        const QString document = writeMapDocument(files.path(), QString::fromLatin1(row.name));
        EXPECT_TRUE(handOverAsLaunch({document}));
        EXPECT_TRUE(waitFor([&] {
            return storedCount(QStringLiteral("select count(*) from t1_file where type = 1 and name = ?"),
                               {QString::fromLatin1(row.name)}) == 1;
        }));
        quit();
    }
}

// The folder in the temporary folder is not the user's own (open to
// others, a link in its place, or, where this test may hand it to another
// user, someone else's): the instance does not listen there; it says so
// once, in a window and in the log, and runs on. A launch then finds the
// data folder in use and no Plexora of its user to reach: it sends
// nothing and says the documents were not opened.
TEST_F(HandOverGuardStory, AFolderThatIsNotTheUsersOwnIsRefusedAndSaidSo)
{
    ScopedEnvironment xdg("XDG_RUNTIME_DIR", QByteArray());
    struct Row {
        const char *name;
        std::function<bool(const QString &)> spoil; // the folder "plexora-<uid>"
        const char *said;
    };
    const std::vector<Row> rows{
        {"open to others",
         [](const QString &folder) {
             return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
         },
         "other users may enter it"},
        {"a link to a folder",
         [this](const QString &folder) {
             const QString target = QDir(temp()).filePath(QStringLiteral("elsewhere"));
             return QDir().mkpath(target) && ::chmod(QFile::encodeName(target).constData(), 0700) == 0 &&
                    QFile::link(target, folder);
         },
         "it is not a folder"},
        {"another user's",
         [](const QString &folder) {
             return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         },
         "belongs to another user"},
    };
    QTemporaryDir files;
    const QString document = writeMapDocument(files.path(), QStringLiteral("Never sent"));
    int row = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString tmp = QDir(temp()).filePath(QStringLiteral("tmp%1").arg(row++));
        ASSERT_TRUE(QDir().mkpath(tmp));
        ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(tmp));
        const QString folder = QDir(tmp).filePath(QStringLiteral("plexora-%1").arg(::geteuid()));
        if (!r.spoil(folder)) {
            // Only the system's administrator may give a folder away.
            EXPECT_NE(::geteuid(), 0u);
            continue;
        }
        QStringList logged;
        static QStringList *s_logged = nullptr;
        s_logged = &logged;
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
                if (s_logged)
                    s_logged->append(text);
            });
        const bool started = start();
        qInstallMessageHandler(before);
        s_logged = nullptr;
        ASSERT_TRUE(started);
        QDialog *said = nullptr;
        ASSERT_TRUE(waitFor([&] {
            said = dialogSaying({QStringLiteral("cannot reach Plexora"), QString::fromLatin1(r.said)});
            return said != nullptr;
        })) << shownDialogTexts().join(QLatin1Char('\n')).toStdString();
        deliverQueuedEvents();
        EXPECT_EQ(shownDialogs().size(), 1) << shownDialogTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [](const QString &line) { return line.contains(QStringLiteral("cannot receive")); }),
                  1)
            << logged.join(QLatin1Char('\n')).toStdString();

        // A launch: the data folder is held, and nothing of its user listens.
        QString reason;
        EXPECT_EQ(SingleInstance::claimDataFolder({document}, 3000, &reason), SingleInstance::Claim::NoOwnInstance);
        EXPECT_TRUE(reason.contains(QString::fromLatin1(r.said))) << reason.toStdString();
        EXPECT_EQ(SingleInstance::refusalTitle(SingleInstance::Claim::NoOwnInstance),
                  QStringLiteral("The documents were not opened"));
        EXPECT_TRUE(SingleInstance::refusalText(SingleInstance::Claim::NoOwnInstance, reason, {document})
                        .contains(QStringLiteral("“Never sent.plexora”")));
        closeDialogs();
        quit();
        QFile::remove(folder);
        ::rmdir(QFile::encodeName(folder).constData());
    }
}

// A listener that runs as another user (the test makes the launch expect
// another user than the one it runs as, so that its own listener reads as
// someone else's) holds the data folder and answers on the socket: the
// launch sends it nothing, not even the number of documents, and says in a
// window, started from a terminal or not, that the documents were not
// opened. The same listener, read as the launch's own user, is handed the
// list: the check of the peer is what stops it.
TEST_F(HandOverGuardStory, ALaunchSendsNothingToAListenerOfAnotherUser)
{
    QTemporaryDir files;
    const QString document = writeMapDocument(files.path(), QStringLiteral("Private notes"));
    ForeignListener other(QFile::encodeName(SingleInstance::serverName()), QFile::encodeName(SingleInstance::lockPath()));
    ASSERT_TRUE(other.listening());

    SingleInstance::setExpectedPeerUid(::geteuid() + 1);
    QString reason;
    EXPECT_EQ(SingleInstance::claimDataFolder({document}, 3000, &reason), SingleInstance::Claim::NoOwnInstance);
    EXPECT_TRUE(reason.contains(QStringLiteral("runs as another user"))) << reason.toStdString();
    ASSERT_TRUE(waitFor([&] { return other.endedConnections().size() == 1; }));
    EXPECT_TRUE(other.endedConnections().first().isEmpty()) << other.seen().toStdString();
    QString handReason;
    EXPECT_FALSE(SingleInstance::handOver({document}, 2000, &handReason));
    ASSERT_TRUE(waitFor([&] { return other.endedConnections().size() == 2; }));
    EXPECT_TRUE(other.endedConnections().last().isEmpty()) << other.seen().toStdString();

    // Said in a window, from a terminal too.
    const QStringList shown = answeredMessageBoxes(
        [&] { EXPECT_EQ(refuseStart(SingleInstance::Claim::NoOwnInstance, reason, {document}, true), 2); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The documents were not opened")));
    EXPECT_TRUE(shown.first().contains(QStringLiteral("“Private notes.plexora”")));
    EXPECT_TRUE(shown.first().contains(QStringLiteral("another user")));

    SingleInstance::setExpectedPeerUid(std::nullopt);
    EXPECT_EQ(SingleInstance::claimDataFolder({document}, 3000), SingleInstance::Claim::HandedOver);
    ASSERT_TRUE(waitFor([&] { return other.endedConnections().size() == 3; }));
    EXPECT_TRUE(other.endedConnections().last().contains(listOf({document})));
}

// Senders that trickle a byte at a time, never idle long enough to be
// closed for it, hold every connection the instance takes (the limit set
// lower here): each is closed once its list is not whole by the deadline,
// and a launch waiting its turn is then taken.
TEST_F(HandOverGuardStory, SendersThatTrickleAreClosedAtTheDeadlineAndALaunchIsTaken)
{
    constexpr int kSlots = 3;
    UserDefaults::standard().setInteger(HandOverServer::kMaxConnectionsKey, kSlots);
    UserDefaults::standard().setInteger(HandOverServer::kDeadlineMillisecondsKey, 1500);
    QTemporaryDir files;
    const QString document = writeMapDocument(files.path(), QStringLiteral("After the trickle"));
    ASSERT_TRUE(start());
    ASSERT_NE(newProjectFromHome(), nullptr);
    QSignalSpy received(run->instance.get(), &SingleInstance::documentsReceived);
    const QByteArray path = QFile::encodeName(run->instance->server()->fullServerName());

    // Each announces one path of 200 bytes and sends them a byte every
    // tenth of a second: 20 s to be whole, never 5 s idle.
    std::atomic<int> closedEarly{0};
    // Joined however the story ends: a failed assertion below must not
    // leave a thread that can still be joined (which ends the program).
    std::vector<std::jthread> senders;
    for (int i = 0; i < kSlots; ++i)
        senders.emplace_back([&] {
            int error = 0;
            const int fd = connectRaw(path, &error);
            if (fd < 0)
                return;
            const QByteArray header = bigEndian(1) + bigEndian(200);
            ::send(fd, header.constData(), size_t(header.size()), MSG_NOSIGNAL);
            for (int sent = 0; sent < 199; ++sent) {
                if (closedByPeer(fd)) {
                    ++closedEarly;
                    break;
                }
                ::send(fd, "a", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
        });
    ASSERT_TRUE(waitFor([&] { return run->instance->server()->heldConnections() == kSlots; }));
    EXPECT_TRUE(handOverAsLaunch({document}));
    EXPECT_TRUE(waitFor([&] { return closedEarly == kSlots; }));
    for (std::jthread &sender : senders)
        sender.join();
    EXPECT_EQ(closedEarly, kSlots);
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.first().first().toStringList(), QStringList{document});
}

// The connections past the limit are told "busy" and closed while the
// process has descriptors to spare: the 33rd of the default, and the 4th
// when the setting lowers the limit to 3. Those held are kept.
TEST_F(HandOverGuardStory, TheConnectionPastTheLimitIsToldBusyWhileDescriptorsAreToSpare)
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4096) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ASSERT_GE(files.rlim_cur, rlim_t(4096));
    const struct {
        const char *name;
        int setting;
        int limit;
    } rows[] = {{"the default limit", 0, 32}, {"lowered to 3", 3, 3}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setting > 0)
            UserDefaults::standard().setInteger(HandOverServer::kMaxConnectionsKey, row.setting);
        ASSERT_TRUE(start());
        const QByteArray path = QFile::encodeName(run->instance->server()->fullServerName());
        std::vector<int> held;
        // Closed also when an assertion ends the story early.
        const auto closeHeld = qScopeGuard([&held] {
            for (int fd : held)
                ::close(fd);
        });
        for (int i = 0; i < row.limit; ++i) {
            int error = 0;
            const int fd = connectRaw(path, &error);
            ASSERT_GE(fd, 0) << std::strerror(error);
            held.push_back(fd);
        }
        ASSERT_TRUE(waitFor([&] { return run->instance->server()->heldConnections() == row.limit; }));
        // Far from the reserve of descriptors.
        const qint64 open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
        EXPECT_GT(qint64(files.rlim_cur) - open, std::max<qint64>(64, qint64(files.rlim_cur) / 8) + 100);

        int error = 0;
        const int past = connectRaw(path, &error);
        ASSERT_GE(past, 0) << std::strerror(error);
        QByteArray said;
        EXPECT_TRUE(waitFor([&] { return closedByPeer(past, &said); }));
        EXPECT_EQ(said, HandOverServer::kBusy);
        ::close(past);
        deliverQueuedEvents();
        EXPECT_EQ(run->instance->server()->heldConnections(), row.limit);
        EXPECT_FALSE(std::any_of(held.begin(), held.end(), [](int fd) { return closedByPeer(fd); }));
        for (int fd : held)
            ::close(fd);
        held.clear();
        quit();
        UserDefaults::standard().removeObjectForKey(HandOverServer::kMaxConnectionsKey);
    }
}

// Lists that announce more than a hand-over may hold, or a path no file can
// have (the 16,777,216 characters a hostile sender wrote, 4,096 bytes or
// more): refused ("no") as soon as the count or the length comes, while the
// sender still holds the connection and has sent nothing more.
TEST_F(HandOverGuardStory, ListsThatAnnounceTooMuchAreRefusedBeforeTheirBytesCome)
{
    ASSERT_TRUE(start());
    QSignalSpy received(run->instance.get(), &SingleInstance::documentsReceived);
    const QByteArray path = QFile::encodeName(run->instance->server()->fullServerName());
    constexpr quint32 kCap = quint32(HandOverServer::kMaxMessageBytes);
    const struct {
        const char *name;
        QByteArray header;
    } rows[] = {
        {"more paths than the cap holds", bigEndian(kCap / 4)},
        {"one path longer than the cap", bigEndian(1) + bigEndian(kCap + 2)},
        {"one path of 16,777,216 characters", bigEndian(1) + bigEndian(2 * 16777216u)},
        {"one path of 4,096 characters", bigEndian(1) + bigEndian(2 * 4096u)},
        {"a good path, then one too long", listOf({QStringLiteral("/tmp/a.plexora")}).replace(0, 4, bigEndian(2)) +
                                               bigEndian(2 * 5000u)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::future<Written> writer = std::async(std::launch::async, [path, header = row.header] {
            return writeRaw(path, header, 20000);
        });
        ASSERT_TRUE(waitFor([&] { return writer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            30000));
        const Written seen = writer.get();
        EXPECT_EQ(seen.sent, row.header.size());
        EXPECT_EQ(seen.answer, HandOverServer::kRefused);
        EXPECT_TRUE(seen.closed);
    }
    EXPECT_TRUE(received.isEmpty());
}

// A path longer than the system takes is refused at once on either side: a
// launch does not send it and says why, naming the document by the start
// and the end of its name; a Plexora started with one says it in a box
// that fits on the screen, the name shortened in its middle. A name the
// system takes but no file has is said in such a box too.
TEST_F(HandOverGuardStory, APathNoFileCanHaveIsRefusedAtOnceAndSaidInABoxThatFitsTheScreen)
{
    const QString head = QStringLiteral("Lecture-notes-");
    const QString tail = QStringLiteral("-final.plexora");
    const QString tooLong = QDir(temp()).filePath(head + QString(100000, u'x') + tail);

    QString reason;
    EXPECT_FALSE(SingleInstance::handOver({tooLong}, 2000, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("longer than the system allows"))) << reason.left(300).toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("“Lecture-notes-"))) << reason.left(300).toStdString();
    EXPECT_LT(reason.size(), 400);

    ASSERT_TRUE(start({tooLong}));
    QDialog *box = nullptr;
    ASSERT_TRUE(waitFor([&] {
        box = dialogSaying({QStringLiteral("longer than the system allows")});
        return box != nullptr;
    })) << shownDialogTexts().join(QLatin1Char('\n')).left(500).toStdString();
    ASSERT_TRUE(waitFor([&] { return onItsScreen(box); })) << box->frameGeometry().width();
    const QString said = dialogText(box);
    EXPECT_TRUE(said.contains(QStringLiteral("“Lecture-notes-"))) << said.left(500).toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("…"))) << said.left(500).toStdString();
    EXPECT_TRUE(said.contains(tail + QStringLiteral("”"))) << said.left(500).toStdString();
    closeDialogs();

    // Within the system's limit, but no such file.
    ASSERT_NE(newProjectFromHome(), nullptr);
    const QString nameless = QDir(temp()).filePath(head + QString(3000, u'y') + tail);
    ASSERT_TRUE(HandOverServer::pathFits(nameless));
    ASSERT_TRUE(handOverAsLaunch({nameless}));
    ASSERT_TRUE(waitFor([&] {
        box = dialogSaying({QStringLiteral("File import failed"), tail + QStringLiteral("”")});
        return box != nullptr && onItsScreen(box);
    })) << shownDialogTexts().join(QLatin1Char('\n')).left(500).toStdString();
    EXPECT_TRUE(dialogText(box).contains(QStringLiteral("…")));
}

// A second document refused while the box of the first still shows (the
// window's import sheet of a ".plexora", the load-failed alert of an XMind
// file): one box, over the main window, names both with their reasons;
// none is left blank or in a corner of the screen.
TEST_F(HandOverGuardStory, ADocumentRefusedWhileTheBoxOfAnotherShowsJoinsThatBox)
{
    QTemporaryDir files;
    QByteArray noise(3000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) % 251);
    const QDir folder(files.path());
    const QString plexoraOne = folder.filePath(QStringLiteral("Broken one.plexora"));
    const QString plexoraTwo = folder.filePath(QStringLiteral("Broken two.plexora"));
    const QString xmindOne = folder.filePath(QStringLiteral("Broken one.xmind"));
    const QString xmindTwo = folder.filePath(QStringLiteral("Broken two.xmind"));
    ASSERT_TRUE(writeBytes(plexoraOne, noise));
    ASSERT_TRUE(writeBytes(plexoraTwo, noise));
    ASSERT_TRUE(writeBytes(xmindOne, "PK\3\4not a map"));
    ASSERT_TRUE(writeBytes(xmindTwo, "PK\3\4not a map either"));
    const struct {
        const char *name;
        QString first;
        QString second;
    } rows[] = {
        {"two .plexora", plexoraOne, plexoraTwo},
        {"an XMind file, then a .plexora", xmindOne, plexoraTwo},
        {"a .plexora, then an XMind file", plexoraOne, xmindTwo},
        {"two XMind files", xmindOne, xmindTwo},
    };
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    QWidget *window = windowOf(c);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString first = QStringLiteral("“%1”").arg(QFileInfo(row.first).fileName());
        const QString second = QStringLiteral("“%1”").arg(QFileInfo(row.second).fileName());
        ASSERT_TRUE(handOverAsLaunch({row.first}));
        ASSERT_TRUE(waitFor([&] { return dialogSaying({first}) != nullptr; }));
        ASSERT_TRUE(handOverAsLaunch({row.second}));
        QDialog *box = nullptr;
        ASSERT_TRUE(waitFor([&] {
            box = dialogSaying({first, second, QStringLiteral("None of the 2 documents was imported.")});
            return box != nullptr;
        })) << shownDialogTexts().join(QLatin1Char('\n')).toStdString();
        deliverQueuedEvents();
        EXPECT_EQ(shownDialogs().size(), 1) << shownDialogTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(window->frameGeometry().contains(box->frameGeometry().center()))
            << box->frameGeometry().x() << "," << box->frameGeometry().y();
        closeDialogs();
        ASSERT_TRUE(waitFor([] { return shownDialogs().isEmpty(); }));
    }
}
