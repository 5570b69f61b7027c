// Imports on a data folder that takes no more bytes, documents whose map
// has no root, and what killed processes leave beside an export or in the
// data and temporary folders.
//
// A full data folder is a small disk of its own filled to the last byte
// where this machine lets a test mount one, and the file writer's fault
// seam otherwise. A Plexora that still runs is this program again, waiting
// as a child (LeftoverChild below); another program is `sleep`.

#include "e2e_fixture.h"
#include "small_disk.h"

#include "documents/PXWorkSpaceDocument.h"
#include "platform/AtomicWrite.h"

#include <QAction>
#include <QUuid>

#include <cstdio>

namespace disk_leftover_stories {

// An XMind file of one sheet whose root topic has one child.
QString xmindDocument(const QString &folder, const QString &name)
{
    const QByteArray content = R"(<xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0"><sheet><title>S</title>)"
                               R"(<topic><title>Root</title><children><topics type="attached"><topic><title>A</title>)"
                               R"(</topic></topics></children></topic></sheet></xmap-content>)";
    const QString path = QDir(folder).filePath(name + QStringLiteral(".xmind"));
    return writeBytes(path, PXZipArchive::archiveWithEntries({{QStringLiteral("content.xml"), content}})) ? path
                                                                                                            : QString();
}

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted(10000))
        return 0;
    const qint64 pid = process.processId();
    process.waitForFinished(10000);
    return pid;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until killed: a Plexora that still runs.
TEST(LeftoverChild, DISABLED_WaitsUntilKilled)
{
    std::printf("waiting\n");
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}

class DiskLeftoverStory : public AppStory
{
protected:
    void TearDown() override
    {
        setFileWriteFault({});
        for (QProcess *process : {m_plexora.get(), &m_other}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
        AppStory::TearDown();
    }

    QString temp() const { return m_temp.path(); }

    // The texts the dialogs show once one of them names the file, else all
    // they showed until the time was up.
    static QString saidOf(const QString &fileName)
    {
        QString said;
        waitFor([&] {
            said = shownDialogTexts().join(u'\n');
            return said.contains(QStringLiteral("“%1”").arg(fileName));
        });
        return said;
    }

    // Starts a Plexora (this program, waiting) and another program, both
    // running until the story ends: their ids are plexoraPid and otherPid.
    void startRunningProcesses()
    {
        m_other.start(QStringLiteral("sleep"), {QStringLiteral("300")});
        ASSERT_TRUE(m_other.waitForStarted(10000));
        otherPid = m_other.processId();
        m_plexora = startChildStory("PLEXORA_LEFTOVER_HOME", QStringLiteral("LeftoverChild"),
                                    QStringLiteral("WaitsUntilKilled"));
        ASSERT_TRUE(m_plexora && waitForLine(*m_plexora, "waiting"));
        plexoraPid = m_plexora->processId();
    }
    qint64 plexoraPid = 0;
    qint64 otherPid = 0;

    enum class Road { HandOver, ImportCommand };

    // Imports the documents one after the other by the road, on a data
    // folder that takes no more bytes once `fill` ran: each import says the
    // disk of the data folder is full, naming the file and the folder, and
    // stores nothing; nothing of the unpacking is left in the data folder.
    void importsOnAFullDataFolderSayItIsFull(const std::function<void()> &fill)
    {
        QTemporaryDir files;
        const struct
        {
            QString document;
            QString map;
        } documents[] = {
            {writeMapDocument(files.path(), QStringLiteral("Good map")), QStringLiteral("Good map")},
            {xmindDocument(files.path(), QStringLiteral("Good notes")), QStringLiteral("Good notes")},
        };
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        const int mapsBefore = storedCount(QStringLiteral("select count(*) from t1_file"));
        fill();
        QAction *import = c->findChild<QAction *>(QStringLiteral("importFile"));
        ASSERT_NE(import, nullptr);
        for (const Road road : {Road::HandOver, Road::ImportCommand}) {
            for (const auto &row : documents) {
                SCOPED_TRACE(QStringLiteral("%1 by %2")
                                 .arg(row.map, road == Road::HandOver ? QStringLiteral("hand-over")
                                                                      : QStringLiteral("import command"))
                                 .toStdString());
                ASSERT_FALSE(row.document.isEmpty());
                if (road == Road::HandOver) {
                    ASSERT_TRUE(handOverAsLaunch({row.document}));
                } else {
                    ChosenFile chosen(row.document);
                    import->trigger();
                }
                const QString said = saidOf(QFileInfo(row.document).fileName());
                EXPECT_TRUE(said.contains(QStringLiteral("is full"))) << said.toStdString();
                EXPECT_TRUE(said.contains(QStringLiteral("“%1”").arg(QDir::toNativeSeparators(home())))) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("holds no map"))) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("damaged"))) << said.toStdString();
                closeDialogs();
                EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_file")), mapsBefore);
                EXPECT_TRUE(QDir(home() + QStringLiteral("/temp"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                                .isEmpty());
            }
        }
    }

private:
    // Set before the story starts, given back once it has ended.
    OwnTemporaryFolder m_temp;
    QProcess m_other;
    std::unique_ptr<QProcess> m_plexora;
};

// ---------------------------------------------------------------------------
// Imports on a full data folder

TEST_F(DiskLeftoverStory, ImportsOnAFullDiskSayTheDiskIsFull)
{
    SmallDisk disk(home(), qint64(32) << 20);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.why());
    importsOnAFullDataFolderSayItIsFull([&disk] { ASSERT_TRUE(disk.fill()); });
    disk.empty();
}

TEST_F(DiskLeftoverStory, ImportsOnADataFolderThatTakesNoBytesSayTheDiskIsFull)
{
    const QString staging = home() + QStringLiteral("/temp/");
    importsOnAFullDataFolderSayItIsFull([staging] {
        setFileWriteFault([staging](const QString &path, FileWriteStep step) {
            return path.startsWith(staging) && step == FileWriteStep::Write ? ENOSPC : 0;
        });
    });
}

// ---------------------------------------------------------------------------
// Documents whose map has no root

// A map without a root node (the document's own map, or a map in its
// folder) would import as a blank map that takes no input: it is refused,
// naming the file, and nothing of it is stored.
TEST_F(DiskLeftoverStory, ADocumentWithAMapWithoutARootIsRefused)
{
    QTemporaryDir files;
    const QByteArray root = R"("rootNodeModel":{"identifier":"N0","nodeString":"root","nodeType":0})";
    const struct
    {
        const char *name;
        QByteArray json;
    } rows[] = {
        {"No root", R"({"identifier":"MAP","type":1,"name":"No root"})"},
        {"Null root", R"({"identifier":"MAP","type":1,"name":"Null root","rootNodeModel":null})"},
        {"Child without root", R"({"identifier":"F","type":0,"name":"Child without root","childFileModels":[)"
                               R"({"identifier":"M1","type":1,"name":"Fine",)" +
                                   root + R"(},{"identifier":"M2","type":1,"name":"Rootless"}]})"},
    };
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    QAction *import = c->findChild<QAction *>(QStringLiteral("importFile"));
    ASSERT_NE(import, nullptr);
    for (const Road road : {Road::HandOver, Road::ImportCommand}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            const QString name = QString::fromUtf8(row.name);
            const QString document = writeJsonDocument(files.path(), name, row.json);
            ASSERT_FALSE(document.isEmpty());
            if (road == Road::HandOver) {
                ASSERT_TRUE(handOverAsLaunch({document}));
            } else {
                ChosenFile chosen(document);
                import->trigger();
            }
            const QString said = saidOf(QFileInfo(document).fileName());
            EXPECT_TRUE(said.contains(QStringLiteral("has no root node"))) << said.toStdString();
            closeDialogs();
            EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_file where name in (?, ?, ?)"),
                                  {name, QStringLiteral("Fine"), QStringLiteral("Rootless")}),
                      0);
            EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_file where type = 1 and "
                                                 "ifnull(rootNodeIdentifier, '') = ''")),
                      0);
        }
    }
}

// ---------------------------------------------------------------------------
// What killed processes leave

// Leftovers named after a process that now is another program (a reused
// id) are a dead Plexora's: the next start finishes the recovery document
// and names it, and removes the staging folder and the copy of a read-only
// store. Those of a Plexora that still runs stay.
TEST_F(DiskLeftoverStory, LeftoversOfAProcessIdAnotherProgramNowHasAreTakenUp)
{
    ASSERT_NO_FATAL_FAILURE(startRunningProcesses());
    QTemporaryDir files;
    const QByteArray whole = bytesOf(writeMapDocument(files.path(), QStringLiteral("Left")));
    ASSERT_FALSE(whole.isEmpty());
    const auto writing = [this](const QString &map, qint64 pid) {
        return QDir(home()).filePath(
            QStringLiteral(".Recovered - %1 - 2024-01-01 10-00-00.plexora.saving-%2").arg(map).arg(pid));
    };
    const auto staging = [this](qint64 pid) {
        return QStringLiteral("%1/temp/%2-%3").arg(home()).arg(pid).arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    };
    const auto readCopy = [this](qint64 pid) { return QStringLiteral("%1/plexora-read-%2-Ab12Cd").arg(temp()).arg(pid); };
    for (const qint64 pid : {otherPid, plexoraPid}) {
        ASSERT_TRUE(writeBytes(writing(pid == otherPid ? QStringLiteral("Other") : QStringLiteral("Live"), pid), whole));
        ASSERT_TRUE(writeBytes(staging(pid) + QStringLiteral("/json"), whole));
        ASSERT_TRUE(writeBytes(readCopy(pid) + QStringLiteral("/user.sqlite"), "copy"));
    }
    const auto stagingOf = [this](qint64 pid) {
        return QDir(home() + QStringLiteral("/temp")).entryList({QStringLiteral("%1-*").arg(pid)}, QDir::Dirs);
    };

    ASSERT_TRUE(start());
    const QString finished = QDir(home()).filePath(QStringLiteral("Recovered - Other - 2024-01-01 10-00-00.plexora"));
    ASSERT_TRUE(waitFor([this] { return !shownAlertText().isEmpty(); })) << "no document was named";
    const QString said = shownAlertText();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(finished))) << said.toStdString();
    EXPECT_EQ(bytesOf(finished), whole);
    EXPECT_FALSE(QFile::exists(writing(QStringLiteral("Other"), otherPid)));
    EXPECT_TRUE(stagingOf(otherPid).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(readCopy(otherPid)));

    EXPECT_FALSE(said.contains(QStringLiteral("Live"))) << said.toStdString();
    EXPECT_EQ(bytesOf(writing(QStringLiteral("Live"), plexoraPid)), whole);
    EXPECT_EQ(stagingOf(plexoraPid).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(readCopy(plexoraPid)));
    run->safety->shownAlert()->close();
}

// An export killed while it wrote leaves a partial document under a hidden
// name beside the target. The next export to the same name removes the
// partials of processes that are gone (or are now another program), and
// leaves those of a Plexora that still writes and those of other names.
TEST_F(DiskLeftoverStory, AnExportRemovesThePartialsADeadExportOfTheSameNameLeft)
{
    ASSERT_NO_FATAL_FAILURE(startRunningProcesses());
    const qint64 deadPid = endedPid();
    ASSERT_GT(deadPid, 0);

    QTemporaryDir out;
    const QString document = QDir(out.path()).filePath(QStringLiteral("map.plexora"));
    const auto partial = [&out](const QString &name, qint64 pid) {
        return QDir(out.path()).filePath(QStringLiteral(".%1.saving-%2").arg(name).arg(pid));
    };
    const QByteArray cut(256 * 1024, 'p');
    const QStringList removed = {partial(QStringLiteral("map.plexora"), deadPid),
                                 partial(QStringLiteral("map.plexora"), otherPid)};
    const QStringList kept = {partial(QStringLiteral("map.plexora"), plexoraPid),
                              partial(QStringLiteral("other.plexora"), deadPid)};
    for (const QString &path : removed + kept)
        ASSERT_TRUE(writeBytes(path, cut));

    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    ASSERT_NE(addChild(c, QStringLiteral("Exported again")), nullptr);
    ASSERT_TRUE(exportMapTo(c, document));
    ASSERT_TRUE(waitFor([&] { return documentJsonOf(document).contains("Exported again"); }));
    for (const QString &path : removed)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_EQ(bytesOf(path), cut) << path.toStdString();
}

} // namespace disk_leftover_stories
