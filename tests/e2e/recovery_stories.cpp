// What an ended or killed run leaves is found by the next start: recovery
// documents written while the data folder was full (they go to the
// temporary folder, readable by the user alone), recovery documents a kill
// left half moved into place, and the private copies a read-only start made
// of the store. An export from a full data folder writes the whole map.
//
// A full data folder is a small disk of its own filled to the last byte
// where this machine lets a test mount one, and the file writer's fault
// seam otherwise. Stories that end a process run this program again as a
// child (DataLossChild, or RecoveryChild below).

#include "e2e_fixture.h"
#include "small_disk.h"

#include "app/StoreSafety.h"
#include "documents/PXWorkSpaceDocument.h"
#include "platform/AtomicWrite.h"
#include "platform/UserDefaults.h"

#include <csignal>
#include <sys/stat.h>

namespace {

QStringList recoveryDocumentsIn(const QString &folder, QDir::Filters hidden = {})
{
    return QDir(folder).entryList({QStringLiteral("*Recovered - *")}, QDir::Files | hidden, QDir::Name);
}

// The permission bits of a file.
unsigned recoveryModeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

} // namespace

class RecoveryStory : public AppStory
{
protected:
    void TearDown() override
    {
        setFileWriteFault({});
        PXDatabase::setWriteFailureHook({});
        qunsetenv("PLEXORA_DATALOSS_FILES");
        AppStory::TearDown();
    }

    QString temp() const { return m_temp.path(); }

    // A child that keeps a typed node's writes (its store refuses them, as
    // a full disk does) and waits; `files` is what its file writes meet
    // from then on (see DataLossChild).
    std::unique_ptr<QProcess> childKeepingAWrite(const QString &files)
    {
        qputenv("PLEXORA_DATALOSS_FILES", files.toUtf8());
        std::unique_ptr<QProcess> child =
            startChildStory("PLEXORA_DATALOSS_HOME", QStringLiteral("DataLossChild"), QStringLiteral("KeepsAWriteAndWaits"));
        qunsetenv("PLEXORA_DATALOSS_FILES");
        return child && waitForLine(*child, "kept") ? std::move(child) : nullptr;
    }

    // SIGTERM while the data folder takes no file: the kept work is in one
    // recovery document in the temporary folder, whole and readable by the
    // user alone. Its path, empty when it is not so.
    QString endedOnAFullDataFolder(const std::function<void()> &fill, const QString &files)
    {
        std::unique_ptr<QProcess> child = childKeepingAWrite(files);
        if (!child) {
            ADD_FAILURE() << "the child kept no write";
            return {};
        }
        fill();
        ::kill(pid_t(child->processId()), SIGTERM);
        EXPECT_TRUE(child->waitForFinished(30000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);

        EXPECT_TRUE(recoveryDocumentsIn(home(), QDir::Hidden).isEmpty())
            << recoveryDocumentsIn(home(), QDir::Hidden).join(QStringLiteral(", ")).toStdString();
        const QStringList written = recoveryDocumentsIn(temp(), QDir::Hidden);
        if (written.size() != 1) {
            ADD_FAILURE() << "written: " << written.join(QStringLiteral(", ")).toStdString();
            return {};
        }
        const QString document = QDir(temp()).filePath(written.first());
        EXPECT_TRUE(documentJsonOf(document).contains("Kept when ended"));
        EXPECT_EQ(recoveryModeOf(document), 0600u);
        return document;
    }

    // The next start names the document, once.
    void nextStartNames(const QString &document)
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([this] { return !shownAlertText().isEmpty(); }));
        EXPECT_TRUE(shownAlertText().contains(QDir::toNativeSeparators(document))) << shownAlertText().toStdString();
        run->safety->shownAlert()->close();
        quit();
        ASSERT_TRUE(start());
        QTest::qWait(300);
        EXPECT_TRUE(shownAlertText().isEmpty()) << shownAlertText().toStdString();
        quit();
    }

    // The map of a new project, with a typed child, exported from a data
    // folder that takes no file once `fill` ran: the document holds it all.
    void exportedFromAFullDataFolder(const std::function<void()> &fill)
    {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        clickNode(c, rootOf(c));
        ASSERT_NE(addChild(c, QStringLiteral("Exported from a full disk")), nullptr);
        fill();
        QTemporaryDir out;
        const QString document = QDir(out.path()).filePath(QStringLiteral("map.plexora"));
        ASSERT_TRUE(exportMapTo(c, document));
        EXPECT_TRUE(documentJsonOf(document).contains("Exported from a full disk"));
    }

private:
    // Set before the story starts, given back once it has ended.
    OwnTemporaryFolder m_temp;
};

// ---------------------------------------------------------------------------
// A full data folder

TEST_F(RecoveryStory, WritesKeptWhenEndedOnAFullDiskGoToTheTemporaryFolder)
{
    SmallDisk disk(home(), qint64(32) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.why());
    const QString document = endedOnAFullDataFolder([&disk] { EXPECT_TRUE(disk.fill()); }, QString());
    ASSERT_FALSE(document.isEmpty());
    // The full disk took no note of it; the next start finds it all the same
    // (with room again, so that the start itself can write).
    EXPECT_TRUE(UserDefaults::standard().objectForKey(QStringLiteral("recoveredDocuments")).toStringList().isEmpty());
    disk.empty();
    nextStartNames(document);
}

TEST_F(RecoveryStory, WritesKeptWhenEndedOnADataFolderThatTakesNoFileGoToTheTemporaryFolder)
{
    const QString document = endedOnAFullDataFolder([] {}, QStringLiteral("refused-in-home"));
    ASSERT_FALSE(document.isEmpty());
    nextStartNames(document);
}

TEST_F(RecoveryStory, AnExportFromAFullDiskWritesTheWholeMap)
{
    SmallDisk disk(home(), qint64(32) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.why());
    exportedFromAFullDataFolder([&disk] { ASSERT_TRUE(disk.fill()); });
    quit();
}

TEST_F(RecoveryStory, AnExportFromADataFolderThatTakesNoFileWritesTheWholeMap)
{
    const QString folder = home() + QLatin1Char('/');
    exportedFromAFullDataFolder([folder] {
        setFileWriteFault([folder](const QString &path, FileWriteStep) { return path.startsWith(folder) ? ENOSPC : 0; });
    });
}

// ---------------------------------------------------------------------------
// A recovery document left half moved into place

// Killed after a recovery document was written and before it took its name:
// the next start gives it its name and names it. A document left so that
// does not read whole is moved aside and said; one of a process that still
// runs is another start's work and is left alone. Each is said once.
TEST_F(RecoveryStory, ARecoveryDocumentLeftUnrenamedByAKillIsFinishedAndNamed)
{
    std::unique_ptr<QProcess> child = childKeepingAWrite(QStringLiteral("killed-at-rename"));
    ASSERT_NE(child, nullptr);
    const qint64 dead = child->processId();
    ::kill(pid_t(dead), SIGTERM);
    ASSERT_TRUE(child->waitForFinished(30000));
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit);
    const QStringList left = recoveryDocumentsIn(home(), QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(left.first().startsWith(QLatin1Char('.')) && left.first().endsWith(QStringLiteral(".saving-%1").arg(dead)))
        << left.first().toStdString();

    // Cut short, in the temporary folder; and another start's, still running.
    const QString cut = QDir(temp()).filePath(QStringLiteral(".Recovered - Cut - 2024-01-01 10-00-00.plexora.saving-%1").arg(dead));
    const QString running = QDir(home()).filePath(
        QStringLiteral(".Recovered - Running - 2024-01-01 10-00-00.plexora.saving-%1").arg(QCoreApplication::applicationPid()));
    {
        QFile whole(QDir(home()).filePath(left.first()));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        for (const auto &[path, content] : {std::pair{cut, bytes.left(bytes.size() / 2)}, std::pair{running, bytes}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }

    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([this] { return !shownAlertText().isEmpty(); }));
    const QString said = shownAlertText();
    const QStringList finished = recoveryDocumentsIn(home());
    ASSERT_EQ(finished.size(), 1) << finished.join(QStringLiteral(", ")).toStdString();
    const QString document = QDir(home()).filePath(finished.first());
    EXPECT_TRUE(finished.first().startsWith(QStringLiteral("Recovered - ")) && finished.first().endsWith(QStringLiteral(".plexora")));
    EXPECT_TRUE(documentJsonOf(document).contains("Kept when ended"));
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(document))) << said.toStdString();
    const QString aside = QDir(temp()).filePath(QStringLiteral("Recovered - Cut - 2024-01-01 10-00-00.plexora.unreadable"));
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_FALSE(QFile::exists(cut));
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(aside))) << said.toStdString();
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_FALSE(said.contains(QStringLiteral("Running"))) << said.toStdString();
    run->safety->shownAlert()->close();

    quit();
    ASSERT_TRUE(start());
    QTest::qWait(300);
    EXPECT_TRUE(shownAlertText().isEmpty()) << shownAlertText().toStdString();
}

// ---------------------------------------------------------------------------
// Private copies of a read-only store

// Opens the store of the folder PLEXORA_RECOVERY_STORE names read-only, as
// a start on a folder it may not write does, and waits to be killed.
TEST(RecoveryChild, DISABLED_ReadsAStoreReadOnlyAndWaits)
{
    PXDatabase db(qEnvironmentVariable("PLEXORA_RECOVERY_STORE"));
    db.setReadOnly(true);
    ASSERT_TRUE(db.open());
    std::printf("open\n");
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}

// A read-only store whose log cannot be read in place is read from a private
// copy in the temporary folder. A start killed meanwhile leaves its copy;
// the next start removes it, and the copy of a start that still runs stays.
TEST_F(RecoveryStory, CopiesOfAReadOnlyStoreLeftByAKillAreRemovedAtTheNextStart)
{
    // A store with committed work in its log, whose shared-memory file
    // cannot be opened: the log is read from a copy.
    QTemporaryDir folder;
    const QString store = folder.filePath(QStringLiteral("user.sqlite"));
    {
        QTemporaryDir writer;
        const QString source = writer.filePath(QStringLiteral("user.sqlite"));
        PXDatabase db(source);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("create table t (a text)")));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("insert into t values ('logged')")));
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            ASSERT_TRUE(QFile::copy(source + suffix, store + suffix));
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/shm"), store + QStringLiteral("-shm")));
    const auto copies = [this] {
        return QDir(temp()).entryList({QStringLiteral("plexora-read-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };

    qputenv("PLEXORA_RECOVERY_STORE", store.toUtf8());
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=RecoveryChild.DISABLED_ReadsAStoreReadOnlyAndWaits")});
    qunsetenv("PLEXORA_RECOVERY_STORE");
    ASSERT_TRUE(waitForLine(*child, "open"));
    ASSERT_EQ(copies().size(), 1);
    const QString killed = copies().first();
    child->kill();
    ASSERT_TRUE(child->waitForFinished(10000));

    // This process reads the store too, and goes on reading it.
    PXDatabase reader(store);
    reader.setReadOnly(true);
    ASSERT_TRUE(reader.open());
    ASSERT_EQ(copies().size(), 2);

    ASSERT_TRUE(start());
    const QStringList left = copies();
    ASSERT_EQ(left.size(), 1) << left.join(QStringLiteral(", ")).toStdString();
    EXPECT_NE(left.first(), killed);
    PXResultSetPtr rs = reader.executeQuery(QStringLiteral("select a from t"));
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumn(QStringLiteral("a")), QStringLiteral("logged"));
}
