// Data safety: damaged and unwritable stores, failed writes, the open edit
// written as it goes, one instance per data folder.
//
// Some stories need a process that is killed: they run this program again
// as a child that plays one of the DISABLED_ stories below on the parent's
// home folder (PLEXORA_SAFETY_HOME), and kill it where the story says.
// The launch pairs run the built plexora itself.

#include "e2e_fixture.h"

#include "app/SingleInstance.h"
#include "app/StoreSafety.h"
#include "documents/PXZipArchive.h"
#include "documents/PXZipPath.h"
#include "platform/UserDefaults.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXStoreSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QStyleHints>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>

namespace {

QByteArray digestOfFiles(const QString &folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly)) {
            hash.addData(name.toUtf8());
            hash.addData(f.readAll());
        }
    }
    return hash.result().toHex();
}

bool chattr(const QString &flag, const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {flag, path});
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A store file with some rows in it, checkpointed into the file itself.
QByteArray soundStoreBytes(const QString &home)
{
    PXSqliteModelManager::resetSharedManagerForTesting();
    PXSqliteModelManager *m = PXSqliteModelManager::shareManager();
    for (int i = 0; i < 300; ++i)
        m->db()->executeUpdate(QStringLiteral("insert into t1_node (identifier, nodeString) values (?, ?)"),
                               {QStringLiteral("N%1").arg(i), QString(100, QLatin1Char('n'))});
    PXSqliteModelManager::resetSharedManagerForTesting();
    QFile f(QDir(home).filePath(QStringLiteral("user.sqlite")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the modal alerts of the start as they come, noting each one's
// text and whether the damaged file was untouched while it showed.
struct AlertAnswerer {
    QStringList texts;
    QStringList buttons;
    bool fileUntouched = true;
    QString button;
    QString watchedFile;
    QByteArray watchedBytes;
    QTimer timer;

    AlertAnswerer(const QString &answer, const QString &file, const QByteArray &bytes)
        : button(answer), watchedFile(file), watchedBytes(bytes)
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.append(box->text() + QLatin1Char('\n') + box->informativeText());
            for (QAbstractButton *b : box->buttons())
                buttons.append(b->text());
            QFile f(watchedFile);
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != watchedBytes)
                fileUntouched = false;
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

QString plexoraBinary()
{
    return QStringLiteral(PLEXORA_BIN);
}

} // namespace

class SafetyStory : public AppStory
{
protected:
    // Every node identifier of a map as the file holds it.
    int storedNodeCount(const QString &mapId) const { return int(storedColumn(mapId, QStringLiteral("identifier")).size()); }

    // This program again, as a child playing one DISABLED_ story on this
    // story's home folder; started, with its output read line by line.
    std::unique_ptr<QProcess> startChild(const QString &story)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXORA_SAFETY_HOME"), home());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=SafetyChild.DISABLED_%1").arg(story)});
        return child->waitForStarted(10000) ? std::move(child) : nullptr;
    }

    // Waits for a line of the child's output.
    static bool waitForLine(QProcess &child, const QByteArray &line, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QByteArray seen;
        while (!deadline.hasExpired()) {
            seen += child.readAllStandardOutput();
            if (seen.contains(line + '\n'))
                return true;
            if (child.state() == QProcess::NotRunning)
                return false;
            child.waitForReadyRead(100);
        }
        return false;
    }

    static void kill(QProcess &child, int signal)
    {
        ::kill(pid_t(child.processId()), signal);
        child.waitForFinished(20000);
    }

    // Starts again on the same home, as after a restart.
    bool restart()
    {
        run.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
        PXSqliteModelManager::resetSharedManagerForTesting();
        return start();
    }

    // Two clicks on a node, as a user's double click reaches it.
    static void clickTwice(PXMainViewController *c, PXMapNodeView *node)
    {
        clickNode(c, node);
        clickNode(c, node);
    }

    // Ends the edit as a user does: a click on the empty canvas.
    static void clickEmptyCanvas(PXMainViewController *c)
    {
        // Apart from the clicks before, so that it is a click of its own.
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        // Through the window, where the canvas watches for clicks outside
        // the edited node.
        QWidget *viewport = viewportOf(c);
        PXWindow *window = windowOf(c);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          viewport->mapTo(window, QPoint(12, viewport->height() - 12)));
    }

    PXMainViewController *firstProjectWindow()
    {
        const auto &opened = delegate().openedSpaceModels();
        return opened.empty() ? nullptr : controllerOf(opened.front());
    }
};

// Children: each plays on the parent's home and tells where it is.
class SafetyChild : public SafetyStory
{
protected:
    void SetUp() override
    {
        SafetyStory::SetUp();
        qputenv("PLEXORA_HOME", qgetenv("PLEXORA_SAFETY_HOME"));
        PXSqliteModelManager::resetSharedManagerForTesting();
    }
    static void say(const char *line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
};

// ---------------------------------------------------------------------------
// A damaged store at start

struct DamagedCase {
    const char *name;
    std::function<QByteArray(const QByteArray &whole)> content;
};

class DamagedStoreStory : public SafetyStory, public ::testing::WithParamInterface<DamagedCase>
{
};

// The alert names the file and leaves it as it is; Quit ends the start with
// nothing made; Start a New Database moves the file aside (its bytes kept)
// and the user's new project is stored in the new database.
TEST_P(DamagedStoreStory, IsSaidAndKeptAndANewStoreCanBeStarted)
{
    const QString path = QDir(home()).filePath(QStringLiteral("user.sqlite"));
    const QByteArray whole = soundStoreBytes(home());
    ASSERT_GT(whole.size(), 8192);
    const QByteArray damaged = GetParam().content(whole);
    QFile::remove(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }

    {
        AlertAnswerer quit(QStringLiteral("Quit"), path, damaged);
        run = startApplication({});
        ASSERT_TRUE(run->quitAtStart);
        ASSERT_EQ(quit.texts.size(), 1);
        EXPECT_TRUE(quit.texts[0].contains(QStringLiteral("“user.sqlite” cannot be read"))) << quit.texts[0].toStdString();
        EXPECT_TRUE(quit.texts[0].contains(path));
        EXPECT_TRUE(quit.fileUntouched);
        run.reset();
    }
    QFile same(path);
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    EXPECT_EQ(same.readAll(), damaged);
    same.close();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    AlertAnswerer fresh(QStringLiteral("Start a New Database"), path, damaged);
    ASSERT_TRUE(start());
    fresh.timer.stop();
    EXPECT_EQ(fresh.texts.size(), 1);
    EXPECT_TRUE(fresh.fileUntouched);
    const QStringList aside = QDir(home()).entryList({QStringLiteral("user.sqlite_*.damaged")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(home()).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);

    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    clickTwice(c, root);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    type(c, QStringLiteral("Fresh start"));
    clickEmptyCanvas(c);
    ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    EXPECT_TRUE(storedColumn(c->selectedMapModel()->identifier()).contains(QStringLiteral("Fresh start")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStoreStory,
    ::testing::Values(DamagedCase{"Garbage", [](const QByteArray &w) { return QByteArray(w.size(), '\x5a'); }},
                      DamagedCase{"HalfTruncated", [](const QByteArray &w) { return w.left(w.size() / 2); }},
                      DamagedCase{"HeaderOnly", [](const QByteArray &w) { return w.left(100); }},
                      DamagedCase{"ZeroBytes", [](const QByteArray &) { return QByteArray(); }}),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A data folder that cannot be written

// Root writes through permission bits, so the folder is made immutable
// (chattr +i): no file can be made in it, not even SQLite's shared-memory
// file, and the store is opened read-only (as an immutable file).
TEST_F(SafetyStory, AReadOnlyDataFolderShowsTheProjectsAndRefusesEdits)
{
    QString mapId;
    {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        mapId = c->selectedMapModel()->identifier();
        PXMapNodeView *root = rootOf(c);
        clickTwice(c, root);
        ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
        type(c, QStringLiteral("Stored before"));
        clickEmptyCanvas(c);
        ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    }
    run.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::processEvents();
    PXSqliteModelManager::resetSharedManagerForTesting();

    if (!chattr(QStringLiteral("+i"), home()))
        GTEST_SKIP() << "chattr +i is not available here; the read-only data folder is not tested";
    struct Unlock {
        QString path;
        ~Unlock() { chattr(QStringLiteral("-i"), path); }
    } unlock{home()};
    const QByteArray before = digestOfFiles(home());

    ASSERT_TRUE(start());
    ASSERT_TRUE(run->safety->isReadOnly());
    // One message, over the project window that shows the stored project.
    ASSERT_TRUE(waitFor([this] { return run->safety->shownAlert() != nullptr; }));
    EXPECT_EQ(run->safety->shownAlert()->text(), QStringLiteral("Changes cannot be saved"));
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    PXMapNodeView *root = rootOf(c);
    EXPECT_EQ(root->text, QStringLiteral("Stored before"));
    run->safety->shownAlert()->close();
    QApplication::setActiveWindow(windowOf(c));
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowOf(c)));

    // Adding a child, a sibling, typing, a double click: nothing changes.
    clickNode(c, root);
    key(c, Qt::Key_Return);
    key(c, Qt::Key_Tab);
    key(c, Qt::Key_Space);
    type(c, QStringLiteral("x"));
    doubleClickNode(c, root);
    clickTwice(c, root);
    QTest::qWait(300);
    EXPECT_FALSE(root->isEditing());
    EXPECT_TRUE(root->subNodes.isEmpty());
    EXPECT_EQ(root->text, QStringLiteral("Stored before"));
    run.reset();
    PXSqliteModelManager::resetSharedManagerForTesting();
    EXPECT_EQ(digestOfFiles(home()), before);
    // Read as the store itself reads the folder.
    PXDatabase stored(QDir(home()).filePath(QStringLiteral("user.sqlite")));
    stored.setReadOnly(true);
    ASSERT_TRUE(stored.open());
    PXResultSetPtr rs = stored.executeQuery(QStringLiteral("select nodeString from t1_node where mapIdentifier = ?"), {mapId});
    QStringList texts;
    while (rs && rs->next())
        texts << rs->stringForColumn(QStringLiteral("nodeString"));
    EXPECT_EQ(texts, QStringList{QStringLiteral("Stored before")});
}

// ---------------------------------------------------------------------------
// A disk that fills while the user adds nodes

// The full disk is made by the store's write-failure hook, which fails every
// statement of the project database with SQLITE_FULL as SQLite would.
TEST_F(SafetyStory, AFullDiskIsSaidOnceAndTheNodesAreWrittenWhenThereIsSpace)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    const int storedBefore = storedNodeCount(mapId);
    PXMapNodeView *root = rootOf(c);

    bool full = true;
    PXDatabase::setWriteFailureHook([&full](const QString &path, const QString &sql) {
        if (!full || !path.endsWith(QLatin1String("user.sqlite")) || sql.startsWith(QLatin1String("ROLLBACK")))
            return SQLITE_OK;
        return SQLITE_FULL;
    });
    struct Unhook {
        ~Unhook() { PXDatabase::setWriteFailureHook({}); }
    } unhook;
    QList<QPointer<QMessageBox>> alerts;
    QStringList alertTexts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (QMessageBox *shown = run->safety->shownAlert(); shown && !alerts.contains(shown)) {
            alerts.append(shown);
            alertTexts.append(shown->text());
            // For a look at it: PLEXORA_SCREENSHOT_DIR names where.
            if (const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR"); !dir.isEmpty() && shown->isVisible())
                shown->grab().save(QDir(dir).filePath(QStringLiteral("disk-full-alert.png")));
        }
    });
    watch.start(10);

    // Twenty children of the root, the alert closed whenever it shows.
    for (int attempt = 0; attempt < 60 && root->subNodes.size() < 20; ++attempt) {
        QTest::qWait(30);
        if (QMessageBox *shown = run->safety->shownAlert())
            shown->close();
        QApplication::setActiveWindow(windowOf(c));
        if (canvasOf(c)->editNode())
            clickEmptyCanvas(c);
        clickNode(c, root);
        const qsizetype before = root->subNodes.size();
        key(c, Qt::Key_Return);
        waitFor([root, before] { return root->subNodes.size() > before; }, 1000);
        QTest::qWait(450);
    }
    ASSERT_EQ(root->subNodes.size(), 20);
    ASSERT_EQ(alertTexts, QStringList{QStringLiteral("The disk is full")});
    EXPECT_TRUE(windowOf(c)->isWindowModified());
    if (const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR"); !dir.isEmpty())
        windowOf(c)->grab().save(QDir(dir).filePath(QStringLiteral("disk-full-window.png")));
    EXPECT_EQ(storedNodeCount(mapId), storedBefore);
    EXPECT_GT(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);

    // Space is freed: the timer writes them, the mark goes.
    full = false;
    ASSERT_TRUE(waitFor([] { return PXSqliteModelManager::shareManager()->pendingWriteCount() == 0; }, 8000));
    ASSERT_TRUE(waitFor([c] { return !windowOf(c)->isWindowModified(); }));
    EXPECT_EQ(storedNodeCount(mapId), storedBefore + 20);
    watch.stop();

    ASSERT_TRUE(restart());
    PXMainViewController *again = firstProjectWindow();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitForMap(again));
    EXPECT_EQ(rootOf(again)->subNodes.size(), 20);
}

// Quit while writes are kept: the application says how many changes could
// not be saved and offers to export the map; Cancel stays.
TEST_F(SafetyStory, QuittingWithUnsavedEditsSaysSoAndOffersAnExport)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    PXDatabase::setWriteFailureHook([](const QString &path, const QString &sql) {
        return path.endsWith(QLatin1String("user.sqlite")) && !sql.startsWith(QLatin1String("ROLLBACK")) ? SQLITE_FULL
                                                                                                         : SQLITE_OK;
    });
    struct Unhook {
        ~Unhook() { PXDatabase::setWriteFailureHook({}); }
    } unhook;
    clickNode(c, root);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([root] { return root->subNodes.size() == 1; }));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return run->safety->shownAlert() != nullptr; }));
    run->safety->shownAlert()->close();
    ASSERT_GT(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);

    AlertAnswerer stay(QStringLiteral("Cancel"), QString(), QByteArray());
    QAction *quit = delegate().item(QStringLiteral("quitItem"));
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    stay.timer.stop();
    ASSERT_EQ(stay.texts.size(), 1);
    EXPECT_TRUE(stay.texts[0].contains(QStringLiteral("changes could not be saved"))) << stay.texts[0].toStdString();
    EXPECT_TRUE(stay.buttons.contains(QStringLiteral("Export Map…")));
    // Still running, the edits still kept.
    EXPECT_TRUE(windowOf(c)->isVisible());
    EXPECT_GT(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);
}

// ---------------------------------------------------------------------------
// The log of a killed process

TEST_F(SafetyChild, DISABLED_AddsNodesAndWaits)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    for (int i = 0; i < 5; ++i) {
        clickNode(c, root);
        key(c, Qt::Key_Return);
        waitFor([root, i] { return root->subNodes.size() == i + 1; }, 10000);
        // The new node's edit starts a moment later; a click on the empty
        // canvas ends it.
        waitFor([c] { return c->mapView()->editNode() != nullptr; }, 10000);
        clickEmptyCanvas(c);
        waitFor([c] { return c->mapView()->editNode() == nullptr; }, 10000);
    }
    // Said once every edit is committed (read from the file itself).
    const QString mapId = c->selectedMapModel()->identifier();
    const bool committed =
        root->subNodes.size() == 5 && waitFor([&] { return storedColumn(mapId).size() == 6; }, 10000);
    say(committed ? "added" : "incomplete");
    QTest::qWait(60000);
}

// A process killed after its edits leaves its commits in the log; the next
// start reads the store as sound, says nothing and shows every edit.
TEST_F(SafetyStory, TheLogOfAKilledProcessIsReplayedWithEveryCommittedEdit)
{
    std::unique_ptr<QProcess> child = startChild(QStringLiteral("AddsNodesAndWaits"));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitForLine(*child, "added", 60000));
    kill(*child, SIGKILL);
    ASSERT_TRUE(QFile::exists(QDir(home()).filePath(QStringLiteral("user.sqlite-wal"))));

    AlertAnswerer none(QStringLiteral("Quit"), QString(), QByteArray());
    ASSERT_TRUE(start());
    EXPECT_TRUE(none.texts.isEmpty());
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    EXPECT_EQ(rootOf(c)->subNodes.size(), 5);
}

// ---------------------------------------------------------------------------
// The open edit

TEST_F(SafetyChild, DISABLED_TypesIntoTheEditorAndWaits)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    clickTwice(c, root);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    type(c, QStringLiteral("Typed then killed"));
    say("typed");
    // Runs as the application does until it is told to quit.
    const int code = QCoreApplication::exec();
    std::fflush(stdout);
    std::_Exit(code);
}

// Killed 2 s after the last keystroke, the editor still open: the text is in
// the store. SIGTERM right after typing: the edit ends, is stored, and the
// application quits with 0.
TEST_F(SafetyStory, TheOpenEditIsInTheStoreAfterAKillOrATerm)
{
    struct Case {
        const char *name;
        int signal;
        int afterMs;
    };
    for (const Case &c : {Case{"SIGKILL", SIGKILL, 2000}, Case{"SIGTERM", SIGTERM, 50}, Case{"SIGINT", SIGINT, 50}}) {
        SCOPED_TRACE(c.name);
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        std::unique_ptr<QProcess> child = startChild(QStringLiteral("TypesIntoTheEditorAndWaits"));
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(waitForLine(*child, "typed"));
        QTest::qWait(c.afterMs);
        kill(*child, c.signal);
        if (c.signal == SIGKILL) {
            EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child->exitCode(), 0);
        }
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        ASSERT_TRUE(db.open());
        PXResultSetPtr rs = db.executeQuery(QStringLiteral("select count(*) as n from t1_node where nodeString = ?"),
                                            {QStringLiteral("Typed then killed")});
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->intForColumn(QStringLiteral("n")), 1);
    }
}

// While the user types, the text reaches the store within a second, in the
// form the end of the edit stores, and without touching the node's model.
TEST_F(SafetyStory, TypedTextIsStoredWhileTheEditorIsOpen)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    PXMapNodeView *root = rootOf(c);
    clickTwice(c, root);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    const QString before = root->nodeModel->nodeString();
    type(c, QStringLiteral("While typing"));
    ASSERT_TRUE(waitFor([&] { return storedColumn(mapId).contains(QStringLiteral("While typing")); }, 1000));
    EXPECT_TRUE(root->isEditing());
    // The model keeps the text the edit began with: its end still makes
    // the edit's one undo step from there.
    EXPECT_EQ(root->nodeModel->nodeString(), before);
    const QStringList whileEditing = storedColumn(mapId, QStringLiteral("formulaString"));
    clickEmptyCanvas(c);
    ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    EXPECT_EQ(storedColumn(mapId, QStringLiteral("formulaString")), whileEditing);
    EXPECT_TRUE(storedColumn(mapId).contains(QStringLiteral("While typing")));
}

// ---------------------------------------------------------------------------
// One instance per data folder

// Ten times two launches at the same moment on one data folder, the second
// with a document: one runs, the other hands the document over and exits 0;
// the running one imports it and quits with 0 on SIGTERM. The project list
// then holds every imported project and every map is in its parent's list.
TEST_F(SafetyStory, LaunchesTogetherHandOverAndLoseNoChildListEntry)
{
    const QString document = QStringLiteral(PLEXORA_XMIND_TESTDATA_DIR "/legacy-xml.xmind");
    ASSERT_TRUE(QFile::exists(document));
    ASSERT_TRUE(QFile::exists(plexoraBinary()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLEXORA_HOME"), home());
    const QString projectsSql = QStringLiteral("select count(*) as n from t1_workspace");
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE(pair);
        QProcess first;
        QProcess second;
        for (QProcess *p : {&first, &second}) {
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->setStandardOutputFile(QProcess::nullDevice());
        }
        first.start(plexoraBinary(), {});
        second.start(plexoraBinary(), {document});
        ASSERT_TRUE(first.waitForStarted(5000) && second.waitForStarted(5000));
        // One of them ends at once, having handed over.
        QProcess *handedOver = nullptr;
        QDeadlineTimer deadline(20000);
        while (!handedOver && !deadline.hasExpired()) {
            for (QProcess *p : {&first, &second})
                if (!handedOver && p->state() == QProcess::NotRunning)
                    handedOver = p;
            QTest::qWait(20);
        }
        ASSERT_NE(handedOver, nullptr);
        EXPECT_EQ(handedOver->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handedOver->exitCode(), 0);
        QProcess *running = handedOver == &first ? &second : &first;
        EXPECT_EQ(running->state(), QProcess::Running);
        // The running one imports the document: one more project.
        const bool imported = waitFor(
            [&] {
                PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
                if (!db.open())
                    return false;
                PXResultSetPtr rs = db.executeQuery(projectsSql);
                return rs && rs->next() && rs->intForColumn(QStringLiteral("n")) == pair + 1;
            },
            20000);
        EXPECT_TRUE(imported);
        QTest::qWait(200);
        ::kill(pid_t(running->processId()), SIGTERM);
        ASSERT_TRUE(running->waitForFinished(20000));
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running->exitCode(), 0);
    }

    PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
    ASSERT_TRUE(db.open());
    QStringList projects;
    {
        PXResultSetPtr rs = db.executeQuery(QStringLiteral("select identifier from t1_workspace"));
        while (rs && rs->next())
            projects << rs->stringForColumn(QStringLiteral("identifier"));
    }
    EXPECT_EQ(projects.size(), 10);
    QString order;
    {
        PXResultSetPtr rs = db.executeQuery(QStringLiteral("select spaceModels from t_order where name = 'spaceOrderName'"));
        if (rs && rs->next())
            order = rs->stringForColumn(QStringLiteral("spaceModels"));
    }
    for (const QString &p : projects)
        EXPECT_TRUE(order.contains(p)) << "the project list lost " << p.toStdString();
    int lost = 0;
    int children = 0;
    {
        PXResultSetPtr rs = db.executeQuery(QStringLiteral(
            "select c.identifier as child, p.childsIdentifiers as list from t1_file c join t1_file p "
            "on c.parentIdentifier = p.identifier"));
        while (rs && rs->next()) {
            ++children;
            if (!rs->stringForColumn(QStringLiteral("list")).contains(rs->stringForColumn(QStringLiteral("child"))))
                ++lost;
        }
    }
    EXPECT_GT(children, 0);
    EXPECT_EQ(lost, 0);
}

// A lock left by a killed instance is taken over.
TEST_F(SafetyStory, TheLockOfAKilledInstanceIsTakenOver)
{
    std::unique_ptr<QProcess> child = startChild(QStringLiteral("AddsNodesAndWaits"));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitForLine(*child, "added", 60000));
    kill(*child, SIGKILL);
    ASSERT_TRUE(QFile::exists(SingleInstance::lockPath()));
    EXPECT_EQ(SingleInstance::claimDataFolder({}, 3000), SingleInstance::Claim::Claimed);
    ASSERT_TRUE(start());
    EXPECT_TRUE(run->instance != nullptr);
}

// ---------------------------------------------------------------------------
// Staging folders of killed operations

TEST_F(SafetyChild, DISABLED_UnpacksAndWaits)
{
    // A document of a few files, unpacked into a staging folder of its own.
    QTemporaryDir source;
    QDir(source.path()).mkpath(QStringLiteral("image"));
    for (const char *name : {"json", "image/a.jpg", "image/b.jpg"}) {
        QFile f(QDir(source.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'd'));
    }
    QTemporaryDir out;
    const QString zip = QDir(out.path()).filePath(QStringLiteral("doc.plexora"));
    ASSERT_TRUE(PXZipArchive::createZipFileAtPath(zip, source.path()));
    PXZipPath staging;
    const QString folder = staging.createTempPath();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(PXZipArchive::unzipFileAtPath(zip, folder));
    say("unpacked");
    QTest::qWait(60000);
}

TEST_F(SafetyStory, AStartAfterAKilledUnpackLeavesNoStagingFolder)
{
    std::unique_ptr<QProcess> child = startChild(QStringLiteral("UnpacksAndWaits"));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitForLine(*child, "unpacked"));
    kill(*child, SIGKILL);
    const QDir temp(QDir(home()).filePath(QStringLiteral("temp")));
    ASSERT_EQ(temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // A staging folder of this running process stays.
    PXZipPath mine;
    const QString own = mine.createTempPath();
    ASSERT_TRUE(start());
    EXPECT_EQ(temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QFileInfo(own).fileName()});
}

// ---------------------------------------------------------------------------
// Prompts nobody asked for

// At the eleventh launch the rate prompt waits while the user works on the
// map; once it shows, Return typed for the map does not answer it.
TEST_F(SafetyStory, TheRatePromptWaitsForAnIdleWindowAndIgnoresReturn)
{
    UserDefaults::standard().setInteger(QStringLiteral("launchCountKey"), 10);
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    // The user keeps working: no prompt.
    clickNode(c, root);
    for (int i = 0; i < 6; ++i) {
        key(c, Qt::Key_Left);
        QTest::qWait(250);
    }
    EXPECT_EQ(delegate().rateAlert(), nullptr);
    clickNode(c, root);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root->subNodes.size() == 1; }));
    key(c, Qt::Key_Escape);
    EXPECT_EQ(delegate().rateAlert(), nullptr);
    ASSERT_TRUE(waitFor([this] { return delegate().rateAlert() && delegate().rateAlert()->sheet(); }, 8000));
    QDialog *sheet = delegate().rateAlert()->sheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::keyClick(sheet, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("isRatedKey")));
    delegate().rateAlert()->buttons()[2]->click();
}


