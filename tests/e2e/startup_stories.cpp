// Starting on what an earlier run left behind: a lock file that names no
// running Plexora, a lock that cannot be taken, a read-only data folder whose
// last work is still in a database's log, a large map whose open was ended by
// a kill; and documents handed over to the running Plexora in numbers.
//
// Some stories need a process that is killed: they run this program again
// as a child that plays one of the DISABLED_ stories below on the parent's
// home folder (PLEXORA_STARTUP_HOME). The lock stories run the built plexora
// itself.

#include "e2e_fixture.h"
#include "launch_terminal.h"

#include "app/SingleInstance.h"
#include "app/StoreSafety.h"
#include "data_folder_checks.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString startupBinary()
{
    return QStringLiteral(PLEXORA_BIN);
}

// Runs one statement on a raw connection; false on failure.
bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Leaves the store as a process killed after its last commit leaves it: the
// node's new text committed to the write-ahead log "user.sqlite-wal" but
// not yet copied into "user.sqlite", and no shared-memory file beside them.
bool commitToLogOnly(const QString &home, const QString &nodeId, const QString &text)
{
    const QString path = QDir(home).filePath(QStringLiteral("user.sqlite"));
    QTemporaryDir side;
    const QString keptFile = QDir(side.path()).filePath(QStringLiteral("user.sqlite"));
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = exec(db, "PRAGMA wal_autocheckpoint=0");
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray id = nodeId.toUtf8();
    ok = ok && sqlite3_prepare_v2(db, "update t1_node set nodeString = ? where identifier = ?", -1, &stmt, nullptr) ==
                   SQLITE_OK;
    ok = ok && sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_bind_text(stmt, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
         sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(db) == 1;
    sqlite3_finalize(stmt);
    // While the connection is open the file holds the state before the
    // commit, the log the commit.
    ok = ok && QFile::copy(path, keptFile) && QFile::copy(path + QStringLiteral("-wal"), keptFile + QStringLiteral("-wal"));
    // Closing copies the log into the file and removes it: the copies made
    // before stand for what the killed process left.
    sqlite3_close(db);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    return ok && QFile::copy(keptFile, path) && QFile::copy(keptFile + QStringLiteral("-wal"), path + QStringLiteral("-wal"));
}

// Answers the modal alerts as they come, noting each one's title and text,
// with the button of the given text (else the first).
struct ModalAnswerer {
    QStringList texts;
    QTimer timer;
    explicit ModalAnswerer(const QString &button)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this, button]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.append(box->text() + QLatin1Char('\n') + box->informativeText());
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button) {
                    b->click();
                    return;
                }
            box->buttons().first()->click();
        });
        timer.start();
    }
};

// The lock file held as a running Plexora holds it, by this process, on
// its own descriptor.
struct HeldLock {
    int fd = -1;
    explicit HeldLock(const QString &path)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~HeldLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool held() const { return fd >= 0; }
};

// A ".plexora" document of one map with a root and one child, written with
// the application's own archive writer.
QString writeSmallDocument(const QString &folder, const QString &name)
{
    const QByteArray json = R"({"identifier":"MAP","type":1,"name":")" + name.toUtf8() +
                            R"(","rootNodeModel":{"identifier":"N0","nodeString":")" + name.toUtf8() +
                            R"(","nodeType":0,"subNodeIdentifiers":["N1"],"subNodeModels":[)"
                            R"({"identifier":"N1","nodeString":"child","nodeType":1}]}})";
    return writeJsonDocument(folder, name, json);
}

} // namespace

class StartupStory : public AppStory
{
protected:
    void TearDown() override
    {
        quit();
        for (const QString &path : std::as_const(m_immutable))
            chattr(QStringLiteral("-i"), path);
        AppStory::TearDown();
    }

    // Makes the file or folder immutable until the story ends; false where
    // chattr is not available.
    bool makeImmutable(const QString &path)
    {
        if (!chattr(QStringLiteral("+i"), path))
            return false;
        m_immutable.append(path);
        return true;
    }

    // This program again, as a child playing one DISABLED_ story on this
    // story's home folder.
    std::unique_ptr<QProcess> startChild(const QString &story)
    {
        return startChildStory("PLEXORA_STARTUP_HOME", QStringLiteral("StartupChild"), story);
    }

    // The built plexora on this story's home folder.
    QProcessEnvironment plexoraEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXORA_HOME"), home());
        return env;
    }

private:
    QStringList m_immutable;
};

// Children: each plays on the parent's home and tells where it is.
class StartupChild : public StartupStory
{
protected:
    void SetUp() override
    {
        StartupStory::SetUp();
        qputenv("PLEXORA_HOME", qgetenv("PLEXORA_STARTUP_HOME"));
        PXSqliteModelManager::resetSharedManagerForTesting();
    }
    static void say(const char *line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
};

// ---------------------------------------------------------------------------
// A lock file left behind

struct LeftLock {
    const char *name;
    std::function<bool(const QString &path)> make;
};

class LeftLockStory : public StartupStory, public ::testing::WithParamInterface<LeftLock>
{
};

// Whatever an earlier run or a power cut left as the lock file, a start with
// no Plexora running takes it over and shows its window (the built plexora
// says so on its output once its first window shows, and ends with 0).
// What a folder in the lock's place held is kept beside it.
TEST_P(LeftLockStory, IsTakenOverAndTheWindowShows)
{
    const QString lock = SingleInstance::lockPath();
    ASSERT_TRUE(GetParam().make(lock));
    ASSERT_TRUE(QFileInfo::exists(lock));

    QProcess plexora;
    QProcessEnvironment env = plexoraEnvironment();
    env.insert(QStringLiteral("PLEXORA_STARTUP_MARK"), QStringLiteral("1"));
    plexora.setProcessEnvironment(env);
    plexora.start(startupBinary(), {});
    ASSERT_TRUE(plexora.waitForStarted(10000));
    ASSERT_TRUE(plexora.waitForFinished(60000));
    const QByteArray out = plexora.readAllStandardOutput();
    const QByteArray err = plexora.readAllStandardError();
    EXPECT_EQ(plexora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(plexora.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains("mark exposed")) << "no window showed: " << err.toStdString();
    // It gave the lock up when it quit.
    EXPECT_FALSE(QFileInfo::exists(lock));
    if (QString::fromLatin1(GetParam().name) == QLatin1String("a folder with a file in it")) {
        const QStringList aside = QDir(home()).entryList({QStringLiteral("plexora.lock.aside-*")}, QDir::Dirs);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QFileInfo::exists(QDir(home()).filePath(aside.first() + QStringLiteral("/kept.txt"))));
    }
}

namespace {

bool writeLockFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Kinds, LeftLockStory,
    ::testing::Values(
        LeftLock{"an empty file", [](const QString &p) { return writeLockFile(p, QByteArray()); }},
        LeftLock{"garbage", [](const QString &p) { return writeLockFile(p, QByteArray("\x01\xff garbage \x00\x7f", 14)); }},
        LeftLock{"a process that is gone",
                 [](const QString &p) { return writeLockFile(p, "2147483646\nsome-host\nPlexora\n"); }},
        LeftLock{"an empty folder", [](const QString &p) { return QDir().mkdir(p); }},
        LeftLock{"a folder with a file in it",
                 [](const QString &p) {
                     return QDir().mkdir(p) && writeLockFile(p + QStringLiteral("/kept.txt"), "kept");
                 }}),
    [](const ::testing::TestParamInfo<LeftLock> &info) { return std::to_string(info.index); });

// A lock that cannot be taken is said in a window that names the lock file,
// and the start ends with a code that is not 0: the lock held by a Plexora
// that does not answer, and a lock file that can be neither opened nor
// removed.
TEST_F(StartupStory, ALockThatCannotBeTakenIsSaidInAWindow)
{
    const QString lock = SingleInstance::lockPath();
    struct Row {
        const char *name;
        SingleInstance::Claim expected;
    };
    for (const Row &row : {Row{"held, no answer", SingleInstance::Claim::Busy},
                           Row{"immutable lock file", SingleInstance::Claim::CannotLock}}) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<HeldLock> holder;
        if (row.expected == SingleInstance::Claim::Busy) {
            holder = std::make_unique<HeldLock>(lock);
            ASSERT_TRUE(holder->held());
        } else {
            ASSERT_TRUE(writeLockFile(lock, "garbage"));
            if (!makeImmutable(lock))
                GTEST_SKIP() << "chattr +i is not available here; a lock file that cannot be removed is not tested";
        }
        QString reason;
        const SingleInstance::Claim claim = SingleInstance::claimDataFolder({}, 300, &reason);
        ASSERT_EQ(claim, row.expected);
        ModalAnswerer answerer(QStringLiteral("Quit"));
        const int code = refuseStart(claim, reason);
        EXPECT_NE(code, 0);
        ASSERT_EQ(answerer.texts.size(), 1);
        EXPECT_TRUE(answerer.texts.first().startsWith(QStringLiteral("Plexora cannot start")));
        EXPECT_TRUE(answerer.texts.first().contains(QDir::toNativeSeparators(lock)));
    }
}

// ---------------------------------------------------------------------------
// Documents handed over in numbers

// Many documents opened at once (as a file manager opens a selection)
// start a second plexora, whose hand-over is one message far longer than one
// read of the socket: here 250 documents deep in long folder names, some
// 400 kB of paths (as 2,000 documents in shorter folders). The running
// Plexora reads it whole and imports every document, and the second process
// ends with 0 only then.
TEST_F(StartupStory, ManyDocumentsHandedOverAtOnceAreAllImported)
{
    constexpr int kDocuments = 250;
    QTemporaryDir files;
    // Long folder names, as a student's folders give them.
    QString folder = files.path();
    for (int level = 0; level < 4; ++level)
        folder += QStringLiteral("/Semester %1 - Linear Algebra, Analysis and Probability - lecture notes, exercise "
                                 "sheets and summaries exported from the study group of the mathematics department "
                                 "for the exam in the summer term")
                      .arg(level + 1);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = writeSmallDocument(folder, QStringLiteral("Handed over"));
    ASSERT_FALSE(first.isEmpty());
    QStringList documents;
    qint64 bytes = 0;
    for (int i = 0; i < kDocuments; ++i) {
        const QString path = QStringLiteral("%1/Handed over %2.plexora").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(first, path));
        documents.append(path);
        bytes += 4 + 2 * path.size();
    }
    ASSERT_GT(bytes, 384 * 1024);

    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    QSignalSpy received(run->instance.get(), &SingleInstance::documentsReceived);

    QProcess second;
    second.setProcessEnvironment(plexoraEnvironment());
    second.start(startupBinary(), documents);
    ASSERT_TRUE(second.waitForStarted(10000));
    // The running Plexora takes the whole list at once.
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 120000));
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }, 60000));
    // Read one a turn, while the window answers.
    ASSERT_TRUE(waitFor([&] { return !delegate().documentImports()->running(); }, 120000));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toStringList(), documents);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // Every document became a map of the store.
    EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_file where type = 1 and name = ?"),
                          {QStringLiteral("Handed over")}),
              kDocuments);
}

// A running Plexora that reads the hand-over but does not take it (it ends
// the connection without its answer): the second plexora says so and ends
// with a code that is not 0, so that whatever launched it knows.
TEST_F(StartupStory, AHandOverThatIsNotTakenEndsTheSecondStartWithAFailure)
{
    QTemporaryDir files;
    const QString document = writeSmallDocument(files.path(), QStringLiteral("Not taken"));
    ASSERT_FALSE(document.isEmpty());
    // The running one: holds the lock, listens, reads and hangs up.
    HeldLock holder(SingleInstance::lockPath());
    ASSERT_TRUE(holder.held());
    QLocalServer server;
    QLocalServer::removeServer(SingleInstance::serverName());
    ASSERT_TRUE(server.listen(SingleInstance::serverName()));
    int connections = 0;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->abort();
                socket->deleteLater();
            });
        }
    });

    // Started from a shell: it says so on its terminal.
    LaunchTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    QProcess second;
    second.setProcessEnvironment(plexoraEnvironment());
    terminal.attach(second);
    second.start(startupBinary(), {document});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(terminal.read().contains("did not take the documents")) << terminal.read().toStdString();
    // Handed over once, not again and again.
    EXPECT_EQ(connections, 1);
}

// ---------------------------------------------------------------------------
// A read-only data folder whose last work is in a database's log

struct LogRow {
    const char *name;
    // Whether a private temporary folder can be made for a copy.
    bool privateFolder;
};

class ReadOnlyLogStory : public StartupStory, public ::testing::WithParamInterface<LogRow>
{
};

// The last edit of a process that was killed is committed in the log
// "user.sqlite-wal" beside the file, with no shared-memory file; the data
// folder is then read-only. The start shows that edit (read from a private
// copy of the file with its log); where no copy can be made, the read-only
// message says plainly that the latest work is not shown. Nothing in the
// data folder is written, and the copy is gone once the application quits.
TEST_P(ReadOnlyLogStory, ShowsTheLoggedWorkOrSaysItIsNotShown)
{
    const LogRow row = GetParam();
    QString rootId;
    {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        rootId = c->selectedMapModel()->rootNodeModel()->identifier();
    }
    quit();
    const QString latest = QStringLiteral("Written just before the kill");
    ASSERT_TRUE(commitToLogOnly(home(), rootId, latest));
    const QString file = QDir(home()).filePath(QStringLiteral("user.sqlite"));
    ASSERT_GT(QFileInfo(file + QStringLiteral("-wal")).size(), 0);
    ASSERT_FALSE(QFileInfo::exists(file + QStringLiteral("-shm")));
    if (!makeImmutable(home()))
        GTEST_SKIP() << "chattr +i is not available here; the read-only data folder is not tested";
    const QByteArray digest = digestOfFiles(home());

    // The temporary folder: writable, or one that takes no file (as a full
    // or read-only one).
    QTemporaryDir temp;
    const QString tempFolder = row.privateFolder ? temp.path() : temp.path() + QStringLiteral("/locked");
    struct Unlock {
        QString path;
        ~Unlock()
        {
            if (!path.isEmpty())
                chattr(QStringLiteral("-i"), path);
        }
    } unlockTemp;
    if (!row.privateFolder) {
        ASSERT_TRUE(QDir().mkdir(tempFolder));
        ASSERT_TRUE(chattr(QStringLiteral("+i"), tempFolder));
        unlockTemp.path = tempFolder;
    }
    const ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(tempFolder));

    ASSERT_TRUE(start());
    ASSERT_TRUE(run->safety->isReadOnly());
    ASSERT_TRUE(waitFor([this] { return run->safety->shownAlert() && run->safety->shownAlert()->isVisible(); }));
    const QString said = run->safety->shownAlert()->text() + QLatin1Char('\n') +
                         run->safety->shownAlert()->informativeText();
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    const QString shown = rootOf(c)->text;
    if (row.privateFolder) {
        EXPECT_EQ(shown, latest);
        EXPECT_FALSE(said.contains(QStringLiteral("latest work"))) << said.toStdString();
    } else {
        EXPECT_NE(shown, latest);
        EXPECT_TRUE(said.contains(QStringLiteral("Your latest work could not be read and is not shown")))
            << said.toStdString();
    }
    quit();
    EXPECT_EQ(digestOfFiles(home()), digest);
    if (row.privateFolder) {
        // The hand-over's folder of the user stays; nothing else does.
        QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(QStringLiteral("plexora-%1").arg(::geteuid()));
        EXPECT_TRUE(left.isEmpty()) << "the private copy was left behind: " << left.join(u' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyLogStory,
                         ::testing::Values(LogRow{"a private copy can be made", true},
                                           LogRow{"no private folder", false}),
                         [](const ::testing::TestParamInfo<LogRow> &info) { return std::to_string(info.index); });

// ---------------------------------------------------------------------------
// An open in slices ended by a kill

TEST_F(StartupChild, DISABLED_StartsOpeningALargeMapAndHangs)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    if (!waitFor([&] { return canvas->opening() && canvas->openSlices() >= 1; }, 60000)) {
        say("not opening");
        return;
    }
    say("opening");
    // The process stops here, in the middle of the open, until it is killed.
    std::this_thread::sleep_for(std::chrono::seconds(120));
}

// A large map opens in slices at a start; the process is killed in the
// middle of the open. The next start shows the project without opening that
// map by itself (a map whose open never ended is not tried again
// unasked), and the map opens when the user picks it.
TEST_F(StartupStory, AnOpenEndedByAKillIsNotRepeatedAtTheNextStart)
{
    QString mapId;
    {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        mapId = c->selectedMapModel()->identifier();
        growMap(c->selectedMapModel(), int(PXMapView::kSliceNodes) * 2, 4);
    }
    quit();
    UserDefaults::standard().synchronize();

    std::unique_ptr<QProcess> child = startChild(QStringLiteral("StartsOpeningALargeMapAndHangs"));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitForLine(*child, "opening"));
    ::kill(pid_t(child->processId()), SIGKILL);
    ASSERT_TRUE(child->waitForFinished(20000));

    ASSERT_TRUE(start());
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    QTest::qWait(300);
    EXPECT_FALSE(canvas->opening());
    EXPECT_EQ(canvas->mapModel(), nullptr);
    EXPECT_TRUE(PXMapView::unfinishedOpen().isEmpty());
    // The map is still in the project, and opens when the user picks it.
    PXOutlineView *tree = c->mainEvent()->fileListView();
    int mapRow = -1;
    for (int row = 0; row < 4; ++row)
        if (const std::shared_ptr<PXTreeNode> item = tree->treeNodeAtRow(row);
            item && item->nodeModel() && item->nodeModel()->identifier() == mapId)
            mapRow = row;
    ASSERT_GE(mapRow, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(tree->indexOfRow(mapRow)).center());
    ASSERT_TRUE(waitFor([&] { return canvas->opening() || canvas->mapModel(); }));
    ASSERT_TRUE(waitFor([&] { return !canvas->opening(); }, 600000));
    ASSERT_TRUE(waitForMap(c));
    EXPECT_EQ(canvas->mapModel()->identifier(), mapId);
}
