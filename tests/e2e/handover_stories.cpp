// The hand-over between a later launch and the running Plexora, as a
// hostile or unlucky user meets it: thousands of idle connections against a
// process short of descriptors, a running Plexora stopped while a launch
// waits for it, documents handed over while the damaged-store question is
// open, a launch without a terminal, and messages past the cap or never
// whole.
//
// The launches and, where one is stopped or starved, the running Plexora
// are the built plexora itself; a launch's stderr is a pseudo-terminal, as
// when it is started from a shell.

#include "e2e_fixture.h"
#include "handover_support.h"
#include "launch_terminal.h"

#include "app/HandOverServer.h"
#include "app/SingleInstance.h"
#include "app/StoreSafety.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace handover_stories {

// A ".plexora" document of one map, named as the map.
QString writeDocument(const QString &folder, const QString &name)
{
    return writeJsonDocument(folder, name,
                             R"({"identifier":"MAP","type":1,"name":")" + name.toUtf8() +
                                 R"(","rootNodeModel":{"identifier":"N0","nodeString":")" + name.toUtf8() +
                                 R"(","nodeType":0}})");
}

// How many maps of the name the store holds, read beside the process that
// writes it.
int mapsNamed(const QString &home, const QString &name)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(QDir(home).filePath(QStringLiteral("user.sqlite")));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 2000);
    int count = -1;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = name.toUtf8();
    if (sqlite3_prepare_v2(db, "select count(*) from t1_file where type = 1 and name = ?", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        count = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

// A launch of the built plexora with documents, its stderr a terminal.
struct Launch
{
    bool finished = false;
    int exitCode = -1;
    QByteArray said;
};

Launch launchWithDocuments(const QString &home, const QStringList &documents, int timeoutMs = 30000)
{
    LaunchTerminal terminal;
    Launch launch;
    if (!terminal.ok())
        return launch;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLEXORA_HOME"), home);
    process.setProcessEnvironment(env);
    terminal.attach(process);
    process.start(QStringLiteral(PLEXORA_BIN), documents);
    launch.finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    if (!launch.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    launch.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    launch.said = terminal.read() + process.readAllStandardError();
    return launch;
}

// The running Plexora as its own process (on the story's home folder), with
// at most `descriptors` open files when that is given.
struct Instance
{
    QProcess process;
    QByteArray said;

    Instance(const QString &home, int descriptors = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXORA_HOME"), home);
        process.setProcessEnvironment(env);
        if (descriptors > 0)
            process.setChildProcessModifier([descriptors]() {
                const rlimit limit{rlim_t(descriptors), rlim_t(descriptors)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        process.start(QStringLiteral(PLEXORA_BIN), {});
        process.waitForStarted(10000);
    }
    ~Instance()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(5000);
        }
    }
    pid_t pid() const { return pid_t(process.processId()); }
    bool running() const { return process.state() == QProcess::Running; }
    QByteArray stderrText()
    {
        said += process.readAllStandardError();
        return said;
    }
    // Hands the document over from this process until the instance takes
    // it (it listens a moment after it starts).
    bool takes(const QString &document, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && running()) {
            if (SingleInstance::handOver({document}, 5000))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Ends it as the desktop does at log-out; true when it ended normally.
    bool terminate()
    {
        ::kill(pid(), SIGTERM);
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
};

} // namespace handover_stories

using namespace handover_stories;
using namespace handover_support;

class HandOverStory : public AppStory
{
protected:
    void TearDown() override
    {
        UserDefaults::standard().removeObjectForKey(HandOverServer::kIdleMillisecondsKey);
        UserDefaults::standard().removeObjectForKey(SingleInstance::kAnswerMillisecondsKey);
        UserDefaults::standard().synchronize();
        AppStory::TearDown();
    }

    // Settings the started processes read from the home folder.
    static void setForProcesses(const QString &key, qint64 value)
    {
        UserDefaults::standard().setInteger(key, value);
        UserDefaults::standard().synchronize();
    }
};

// A thousand idle connections to the hand-over of a Plexora that may open
// only 96 files (it needs a few dozen itself): it holds a few, leaving a
// reserve of descriptors to the rest of the process, tells the others at
// once to try again, and closes the held ones once they have sent nothing
// for a while. It runs on whole: its socket stays, a later launch's
// document is taken and imported, and it ends normally.
TEST_F(HandOverStory, IdleConnectionsPastTheDescriptorLimitLeaveTheInstanceWhole)
{
    setForProcesses(HandOverServer::kIdleMillisecondsKey, 1500);
    QTemporaryDir files;
    const QString before = writeDocument(files.path(), QStringLiteral("Before the flood"));
    const QString after = writeDocument(files.path(), QStringLiteral("After the flood"));
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    // The test's own connections must not run out first.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < 1400) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
    ASSERT_GE(own.rlim_cur, rlim_t(1400));

    Instance instance(home(), 96);
    ASSERT_TRUE(instance.takes(before)) << instance.stderrText().toStdString();
    ASSERT_TRUE(waitFor([&] { return mapsNamed(home(), QStringLiteral("Before the flood")) == 1; }, 20000));

    constexpr int kConnections = 1000;
    const QByteArray path = QFile::encodeName(SingleInstance::serverName());
    std::vector<int> idle;
    QDeadlineTimer flood(20000);
    int error = 0;
    while (int(idle.size()) < kConnections && !flood.hasExpired()) {
        const int fd = connectRaw(path, &error);
        if (fd >= 0)
            idle.push_back(fd);
        else if (error == EAGAIN)
            QThread::usleep(500);
        else
            break;
    }
    struct CloseAll {
        std::vector<int> &fds;
        ~CloseAll()
        {
            for (int fd : fds)
                ::close(fd);
        }
    } closeAll{idle};
    EXPECT_EQ(int(idle.size()), kConnections) << "the socket stopped taking connections: " << std::strerror(error);
    EXPECT_TRUE(instance.running());
    EXPECT_TRUE(QFileInfo::exists(SingleInstance::serverName()));

    // A launch meanwhile waits its turn and is taken.
    const Launch launch = launchWithDocuments(home(), {after});
    ASSERT_TRUE(launch.finished);
    EXPECT_EQ(launch.exitCode, 0) << launch.said.toStdString();
    EXPECT_TRUE(waitFor([&] { return mapsNamed(home(), QStringLiteral("After the flood")) == 1; }, 20000))
        << instance.stderrText().toStdString();
    // Every idle connection was closed by the instance.
    EXPECT_TRUE(waitFor(
        [&] {
            return std::all_of(idle.begin(), idle.end(), [](int fd) { return closedByPeer(fd); });
        },
        20000));
    EXPECT_TRUE(instance.running());
    EXPECT_TRUE(instance.terminate()) << instance.stderrText().toStdString();
    EXPECT_FALSE(instance.stderrText().contains("Too many open files")) << instance.stderrText().toStdString();
}

// A running Plexora stopped (SIGSTOP) while a launch waits: the launch gives
// up, says that none of its documents was opened, and ends with 2. Once the
// running Plexora goes on, it drops that hand-over instead of importing it,
// so that the launch's word holds, and trying again as advised imports the
// document once.
TEST_F(HandOverStory, AStoppedInstanceTakesNothingTheLaunchGaveUpOn)
{
    setForProcesses(SingleInstance::kAnswerMillisecondsKey, 1500);
    QTemporaryDir files;
    const QString first = writeDocument(files.path(), QStringLiteral("Taken at once"));
    const QString stopped = writeDocument(files.path(), QStringLiteral("Handed to a stopped Plexora"));
    Instance instance(home());
    ASSERT_TRUE(instance.takes(first)) << instance.stderrText().toStdString();
    ASSERT_TRUE(waitFor([&] { return mapsNamed(home(), QStringLiteral("Taken at once")) == 1; }, 20000));

    ASSERT_EQ(::kill(instance.pid(), SIGSTOP), 0);
    const Launch gaveUp = launchWithDocuments(home(), {stopped});
    ::kill(instance.pid(), SIGCONT);
    ASSERT_TRUE(gaveUp.finished);
    EXPECT_EQ(gaveUp.exitCode, 2) << gaveUp.said.toStdString();
    EXPECT_TRUE(gaveUp.said.contains("did not take the documents")) << gaveUp.said.toStdString();
    EXPECT_TRUE(gaveUp.said.contains("none of them was opened")) << gaveUp.said.toStdString();

    // Going on, it reads what the launch left and drops it.
    ASSERT_TRUE(waitFor([&] { return instance.stderrText().contains("was dropped"); }, 20000))
        << instance.stderrText().toStdString();
    EXPECT_EQ(mapsNamed(home(), QStringLiteral("Handed to a stopped Plexora")), 0);

    const Launch again = launchWithDocuments(home(), {stopped});
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(again.exitCode, 0) << again.said.toStdString();
    ASSERT_TRUE(waitFor([&] { return mapsNamed(home(), QStringLiteral("Handed to a stopped Plexora")) >= 1; },
                        20000));
    // Once: nothing comes later.
    EXPECT_TRUE(instance.takes(first));
    ASSERT_TRUE(waitFor([&] { return mapsNamed(home(), QStringLiteral("Taken at once")) == 2; }, 20000));
    EXPECT_EQ(mapsNamed(home(), QStringLiteral("Handed to a stopped Plexora")), 1);
    EXPECT_TRUE(instance.terminate());
}

// A document handed over while the damaged-store question is open is taken
// (the launch ends with success); the question then names it, since Quit
// there drops it.
TEST_F(HandOverStory, ADocumentTakenWhileTheDamagedStoreIsAskedAboutIsNamedByTheQuestion)
{
    {
        QFile damaged(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(16384, 'x'));
    }
    QTemporaryDir files;
    const QString document = writeDocument(files.path(), QStringLiteral("Waiting for the store"));
    std::future<bool> handed;
    QString said;
    QTimer answerer;
    answerer.setInterval(20);
    QDeadlineTimer patience(20000);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The question shows: the running Plexora listens; a launch hands
        // its document over.
        if (!handed.valid())
            handed = std::async(std::launch::async, [document] { return SingleInstance::handOver({document}, 10000); });
        said = box->text() + QLatin1Char('\n') + box->informativeText();
        if (!said.contains(QStringLiteral("Waiting for the store.plexora")) && !patience.hasExpired())
            return;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Quit"))
                button->click();
    });
    answerer.start();
    run = startApplication({});
    answerer.stop();
    ASSERT_TRUE(run->quitAtStart);
    ASSERT_TRUE(handed.valid());
    EXPECT_TRUE(handed.get());
    EXPECT_TRUE(said.contains(QStringLiteral("“Waiting for the store.plexora”"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("not opened if Plexora quits"))) << said.toStdString();
}

// A launch whose documents the running Plexora did not take says so on its
// terminal; without one (a file manager started it) it says so in a window.
// Either way the documents are named and it ends with 2.
TEST_F(HandOverStory, ALaunchWithoutATerminalSaysInAWindowThatItsDocumentsWereNotOpened)
{
    const QStringList documents{QStringLiteral("/home/student/Lecture 3.plexora")};
    const QString reason = QStringLiteral("it did not answer within 10 seconds");
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "from a terminal" : "from a file manager");
        const QStringList shown = answeredMessageBoxes(
            [&] { EXPECT_EQ(refuseStart(SingleInstance::Claim::NotTaken, reason, documents, terminal), 2); });
        if (terminal) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The documents were not opened")));
        EXPECT_TRUE(shown.first().contains(QStringLiteral("“Lecture 3.plexora”")));
        EXPECT_TRUE(shown.first().contains(reason));
    }
}

// Messages no launch of ours sends, written to the running Plexora's
// socket: a list past the 64 MiB cap (a path that long, or paths that
// together pass it) and a list that never becomes whole. Each is refused
// (the connection closed) and nothing of it is imported, although its first
// path is a document that would import.
TEST_F(HandOverStory, AMessagePastTheCapOrNeverWholeIsRefusedAndNothingImported)
{
    UserDefaults::standard().setInteger(HandOverServer::kIdleMillisecondsKey, 1000);
    QTemporaryDir files;
    const QString document = writeDocument(files.path(), QStringLiteral("Never taken"));
    ASSERT_TRUE(start());
    ASSERT_NE(newProjectFromHome(), nullptr);
    QSignalSpy received(run->instance.get(), &SingleInstance::documentsReceived);
    const QByteArray path = QFile::encodeName(run->instance->server()->fullServerName());
    constexpr qint64 kCap = HandOverServer::kMaxMessageBytes;

    // One path longer than the cap, whole.
    QByteArray tooLongPath = listOf({document});
    tooLongPath[3] = 2; // two paths
    const quint32 bytes = quint32(kCap);
    tooLongPath += bigEndian(bytes);
    tooLongPath += QByteArray(qsizetype(bytes), 'a');
    // Paths a file may have each, past the cap together.
    QStringList many{document};
    const QString longest(HandOverServer::kMaxPathBytes, u'b');
    while (qint64(many.size()) * (4 + 2 * longest.size()) <= kCap)
        many.append(longest);
    QByteArray tooLongList = listOf(many);
    // The first path whole, the second never.
    QByteArray neverWhole = listOf({document, QStringLiteral("second.plexora")});
    neverWhole.chop(6);
    const struct {
        const char *name;
        QByteArray bytes;
    } rows[] = {{"one path past the cap", tooLongPath},
                {"paths past the cap together", tooLongList},
                {"never whole", neverWhole}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytesToWrite = row.bytes;
        std::future<Written> writer =
            std::async(std::launch::async, [path, bytesToWrite] { return writeRaw(path, bytesToWrite, 20000); });
        ASSERT_TRUE(waitFor([&] { return writer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                            30000));
        const Written seen = writer.get();
        EXPECT_TRUE(seen.closed);
        EXPECT_FALSE(seen.answer.startsWith(HandOverServer::kOffer)) << seen.answer.toStdString();
    }
    EXPECT_TRUE(waitFor([this] { return run->instance->server()->heldConnections() == 0; }));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(mapsNamed(home(), QStringLiteral("Never taken")), 0);
    // The ordinary hand-over of one document still works.
    std::future<bool> handed =
        std::async(std::launch::async, [document] { return SingleInstance::handOver({document}, 5000); });
    ASSERT_TRUE(waitFor([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(handed.get());
    EXPECT_TRUE(waitFor([&] { return mapsNamed(home(), QStringLiteral("Never taken")) == 1; }));
}
