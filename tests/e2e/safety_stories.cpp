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
#include "mapview/PXCoverView.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXStoreSupport.h"
#include "data_folder_checks.h"
#include "xmind_testdata.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>

namespace {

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
    // story's home folder.
    std::unique_ptr<QProcess> startChild(const QString &story)
    {
        return startChildStory("PLEXORA_SAFETY_HOME", QStringLiteral("SafetyChild"), story);
    }

    static bool waitForLine(QProcess &child, const QByteArray &line, int timeoutMs = 30000)
    {
        return AppStory::waitForLine(child, line, timeoutMs);
    }

    static void kill(QProcess &child, int signal)
    {
        ::kill(pid_t(child.processId()), signal);
        child.waitForFinished(20000);
    }

    // Two clicks on a node, as a user's double click reaches it.
    static void clickTwice(PXMainViewController *c, PXMapNodeView *node)
    {
        doubleClickNode(c, node);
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

    // With writes failing: a new node's kept write is said and its alert
    // closed, then a node holding `text` is added; its write waits in the
    // queue.
    void keepAWriteThenAdd(PXMainViewController *c, PXMapNodeView *root, const QString &text)
    {
        clickNode(c, root);
        key(c, Qt::Key_Return);
        ASSERT_TRUE(waitFor([root] { return root->subNodes.size() == 1; }));
        key(c, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return run->safety->shownAlert() != nullptr; }));
        run->safety->shownAlert()->close();
        QApplication::setActiveWindow(windowOf(c));
        ASSERT_TRUE(QTest::qWaitForWindowActive(windowOf(c)));
        ASSERT_NE(addChild(c, root, text), nullptr);
        ASSERT_GT(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);
    }

    // The text typed into the root of `c` in place, the edit ended by a
    // click on the empty canvas.
    void typeIntoRootAndEnd(PXMainViewController *c, const QString &text)
    {
        PXMapNodeView *root = rootOf(c);
        clickTwice(c, root);
        ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
        type(c, text);
        clickEmptyCanvas(c);
        ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    }

    // A new child of the node with the text typed into it, its edit ended
    // by a click on the empty canvas.
    static PXMapNodeView *addChild(PXMainViewController *c, PXMapNodeView *parent, const QString &text)
    {
        PXMapNodeView *child = childTypedInto(c, parent, text);
        if (!child)
            return nullptr;
        clickEmptyCanvas(c);
        PXMapView *canvas = canvasOf(c);
        return waitFor([canvas] { return canvas->editNode() == nullptr; }) ? child : nullptr;
    }

    // Ends the run and makes the home folder immutable (chattr +i); false
    // where chattr is not available. The folder is made writable again when
    // the story ends.
    bool makeHomeReadOnly()
    {
        quit();
        if (!chattr(QStringLiteral("+i"), home()))
            return false;
        m_immutableHome = home();
        return true;
    }

    void TearDown() override
    {
        SafetyStory::closeAll(run);
        if (!m_immutableHome.isEmpty())
            chattr(QStringLiteral("-i"), m_immutableHome);
        AppStory::TearDown();
    }

    static void closeAll(std::unique_ptr<AppRun> &r)
    {
        r.reset();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::processEvents();
    }

    // The read-only message, on screen now.
    bool readOnlyMessageShown() const
    {
        QMessageBox *shown = run && run->safety ? run->safety->shownAlert() : nullptr;
        return shown && shown->isVisible() && shown->text() == QLatin1String("Changes cannot be saved");
    }

    bool closeReadOnlyMessage(PXMainViewController *c)
    {
        if (QMessageBox *shown = run->safety->shownAlert())
            shown->close();
        QCoreApplication::processEvents();
        if (!c)
            return true;
        QApplication::setActiveWindow(windowOf(c));
        return QTest::qWaitForWindowActive(windowOf(c));
    }

private:
    QString m_immutableHome;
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
    ASSERT_NO_FATAL_FAILURE(typeIntoRootAndEnd(c, QStringLiteral("Fresh start")));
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
        ASSERT_NO_FATAL_FAILURE(typeIntoRootAndEnd(c, QStringLiteral("Stored before")));
    }
    quit();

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

// The read-only message stands over the project window it speaks for (a
// dialog of that window, kept above it), so Return on the root leaves it
// in sight; once it is closed, the first refused edit says why again over
// the window, and the edits refused after that only beep.
TEST_F(SafetyStory, AReadOnlyDataFolderSaysSoOverTheWindowAndOnceMoreWhenAnEditIsRefused)
{
    ASSERT_TRUE(start());
    {
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        ASSERT_NO_FATAL_FAILURE(typeIntoRootAndEnd(c, QStringLiteral("Stored before")));
    }
    if (!makeHomeReadOnly())
        GTEST_SKIP() << "chattr +i is not available here; the read-only data folder is not tested";

    // A window manager gives a new window the focus a moment after it
    // shows; until then another window has it (the splash, another
    // program's): a window of the story's own stands for it.
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    bool loaded = false;
    run = startApplication({}, [](const QUrl &) { return true; }, [&](AppDelegate &d) {
        QObject::connect(&d, &AppDelegate::mainWindowLoaded, &d, [&] {
            loaded = true;
            elsewhere.show();
            QApplication::setActiveWindow(&elsewhere);
        });
    });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_TRUE(waitFor([this] { return readOnlyMessageShown(); }));
    elsewhere.close();
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    const auto overTheWindow = [this, c] {
        QMessageBox *shown = run->safety->shownAlert();
        return shown && shown->windowHandle() && shown->windowHandle()->transientParent() == windowOf(c)->windowHandle();
    };
    EXPECT_TRUE(overTheWindow()) << "the message of the start";
    PXMapNodeView *root = rootOf(c);
    clickNode(c, root);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return run->safety->refusedEditCount() == 1; }));
    EXPECT_TRUE(readOnlyMessageShown());
    EXPECT_TRUE(overTheWindow());

    ASSERT_TRUE(closeReadOnlyMessage(c));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([this] { return readOnlyMessageShown(); }));
    EXPECT_TRUE(overTheWindow()) << "the message of the refused edit";

    ASSERT_TRUE(closeReadOnlyMessage(c));
    key(c, Qt::Key_Return);
    type(c, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([this] { return run->safety->refusedEditCount() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(readOnlyMessageShown()) << "said once per start";
    EXPECT_TRUE(root->subNodes.isEmpty());
    EXPECT_FALSE(root->isEditing());
    EXPECT_EQ(root->text, QStringLiteral("Stored before"));
}

namespace {

QString localized(const char *key, const char *table, const char *fallback = "")
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), QString::fromUtf8(fallback));
}

QAction *safetyMenuItem(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == title)
            return a;
    return nullptr;
}

// What one road does in a read-only data folder's project window.
struct ReadOnlyScene {
    AppDelegate *app;
    PXMainViewController *c;
    PXMapNodeView *root;
    PXMapNodeView *child;
    PXOutlineView *tree;
    int mapRow;
    int folderRow;
    QString document; // an importable file
};

struct ReadOnlyRoad {
    const char *name;
    std::function<void(ReadOnlyScene &)> drive;
};

// Right-clicks a row of the file tree (the row its menu acts on) and
// triggers an item of the menu that opens.
void fileMenuItem(ReadOnlyScene &s, int row, const QString &title)
{
    const QPoint at = s.tree->visualRect(s.tree->indexOfRow(row)).center();
    QTest::mouseClick(s.tree->viewport(), Qt::RightButton, Qt::NoModifier, at);
    s.tree->setRightSelectedIndex(row);
    QAction *item = safetyMenuItem(s.c->rightClickMenu, title);
    ASSERT_NE(item, nullptr) << title.toStdString();
    item->trigger();
    s.c->rightClickMenu->hide();
}

} // namespace

// Every road that edits is refused before anything shows: the node's menu,
// the quick-add button, a node dragged onto another, a double click into a
// node's text, the file tree's menu and a drop on it, the main menu, the
// format tab. What the window shows and the files stay as they were.
TEST_F(SafetyStory, AReadOnlyDataFolderRefusesEveryRoadThatEdits)
{
    ASSERT_TRUE(start());
    {
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        ASSERT_NO_FATAL_FAILURE(typeIntoRootAndEnd(c, QStringLiteral("Stored before")));
        PXMapNodeView *root = rootOf(c);
        ASSERT_NE(addChild(c, root, QStringLiteral("Child")), nullptr);
        // A folder beside the map, its name left as offered.
        QAction *folder = safetyMenuItem(c->projectViewMenu, localized("Create a new folder", "PXLocalize"));
        ASSERT_NE(folder, nullptr);
        folder->trigger();
        ASSERT_TRUE(waitFor([c] { return c->rootTreeNode()->childNodes().size() == 2; }));
        if (QLineEdit *f = c->mainEvent()->textFieldInRenameView())
            QTest::keyClick(f, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    if (!makeHomeReadOnly())
        GTEST_SKIP() << "chattr +i is not available here; the read-only data folder is not tested";
    const QByteArray before = digestOfFiles(home());

    ASSERT_TRUE(start());
    ASSERT_TRUE(run->safety->isReadOnly());
    ASSERT_TRUE(waitFor([this] { return readOnlyMessageShown(); }));
    PXMainViewController *c = firstProjectWindow();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    ASSERT_TRUE(closeReadOnlyMessage(c));
    ReadOnlyScene scene{&delegate(), c, rootOf(c), nullptr, c->mainEvent()->fileListView(), -1, -1,
                        QStringLiteral(PLEXORA_XMIND_TESTDATA_DIR "/legacy-xml.xmind")};
    ASSERT_EQ(scene.root->subNodes.size(), 1);
    scene.child = dynamic_cast<PXMapNodeView *>(scene.root->subNodes.first());
    ASSERT_NE(scene.child, nullptr);
    for (int row = 0; row < 2; ++row) {
        const std::shared_ptr<PXTreeNode> item = scene.tree->treeNodeAtRow(row);
        ASSERT_NE(item, nullptr);
        (item->type() == 0 ? scene.folderRow : scene.mapRow) = row;
    }
    ASSERT_GE(scene.mapRow, 0);
    ASSERT_GE(scene.folderRow, 0);
    const double fontSize = c->mapView()->formatOfNode(scene.child).pointSize;

    const std::vector<ReadOnlyRoad> roads = {
        {"node menu: new child", [](ReadOnlyScene &s) { s.root->createSubnodeItem()->trigger(); }},
        {"node menu: new annotation", [](ReadOnlyScene &s) { s.root->createSubmarkItem()->trigger(); }},
        {"node menu: insert formula", [](ReadOnlyScene &s) { s.root->formulaItem()->trigger(); }},
        {"node menu: cut", [](ReadOnlyScene &s) { s.child->cutItem()->trigger(); }},
        {"node menu: paste after copy",
         [](ReadOnlyScene &s) {
             s.child->copyItem()->trigger();
             s.root->pasteItem()->trigger();
         }},
        {"node menu: delete", [](ReadOnlyScene &s) { s.child->deleteItem()->trigger(); }},
        {"node menu: collapse all", [](ReadOnlyScene &s) { s.root->hideAllChildItem()->trigger(); }},
        {"node menu: new sub-map", [](ReadOnlyScene &s) { s.root->createSubmapItem()->trigger(); }},
        {"double click into the text", [](ReadOnlyScene &s) { doubleClickNode(s.c, s.root); }},
        {"quick-add button",
         [](ReadOnlyScene &s) {
             PXMapView *canvas = canvasOf(s.c);
             QTest::mouseMove(windowOf(s.c)->windowHandle(), windowPointOf(s.c, viewportPointOf(s.c, s.root)));
             ASSERT_TRUE(waitFor([canvas] { return canvas->coverView()->shareAddBtnShown(); }));
             const QPointF button = canvas
                                        ->windowLocationForCanvasPoint(canvas->convertFromCoverViewToMapPoint(
                                            YUpPoint(canvas->coverView()->shareAddBtnFrame().center())))
                                        .point();
             QTest::mouseClick(windowOf(s.c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, button.toPoint());
         }},
        {"node dragged onto another",
         [](ReadOnlyScene &s) {
             QWindow *window = windowOf(s.c)->windowHandle();
             const QPoint from = windowPointOf(s.c, viewportPointOf(s.c, s.child));
             const QPoint to = windowPointOf(s.c, viewportPointOf(s.c, s.root));
             QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
             for (int step = 1; step <= 5; ++step)
                 QTest::mouseMove(window, from + (to - from) * step / 5, 10);
             QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
         }},
        {"file menu: new map",
         [](ReadOnlyScene &s) { fileMenuItem(s, s.mapRow, localized("Create map", "PXLocalize1_2")); }},
        {"file menu: new folder",
         [](ReadOnlyScene &s) { fileMenuItem(s, s.mapRow, localized("Create a new folder", "PXLocalize")); }},
        {"file menu: paste after copy",
         [](ReadOnlyScene &s) {
             fileMenuItem(s, s.mapRow, localized("Copy", "PXLocalize"));
             fileMenuItem(s, s.folderRow, localized("Paste", "PXLocalize"));
         }},
        {"file menu: import",
         [](ReadOnlyScene &s) {
             ChosenFile chosen(s.document);
             fileMenuItem(s, s.mapRow, localized("Import_File", "PXLocalize1_2"));
         }},
        {"file menu: rename",
         [](ReadOnlyScene &s) { fileMenuItem(s, s.mapRow, localized("gallery.Rename", "Localize")); }},
        {"file menu: delete",
         [](ReadOnlyScene &s) { fileMenuItem(s, s.mapRow, localized("common.Delete", "Localize")); }},
        {"file tree: map dropped into the folder",
         [](ReadOnlyScene &s) {
             QAbstractItemModel *model = s.tree->model();
             std::unique_ptr<QMimeData> dragged(model->mimeData({s.tree->indexOfRow(s.mapRow)}));
             ASSERT_NE(dragged, nullptr);
             // At the top of the folder's children, as the view drops
             // between rows.
             model->dropMimeData(dragged.get(), Qt::MoveAction, 0, 0, s.tree->indexOfRow(s.folderRow));
         }},
        {"main menu: new project", [](ReadOnlyScene &s) { s.app->item(QStringLiteral("addProjectItem"))->trigger(); }},
        {"main menu: new map", [](ReadOnlyScene &s) { s.app->item(QStringLiteral("addFileItem"))->trigger(); }},
        {"main menu: new folder", [](ReadOnlyScene &s) { s.app->item(QStringLiteral("addGroupItem"))->trigger(); }},
        {"main menu: delete",
         [](ReadOnlyScene &s) {
             clickNode(s.c, s.child);
             s.app->item(QStringLiteral("deleteItem"))->trigger();
         }},
        {"main menu: paste",
         [](ReadOnlyScene &s) {
             clickNode(s.c, s.root);
             s.app->item(QStringLiteral("pasteItem"))->trigger();
         }},
        {"main menu: undo", [](ReadOnlyScene &s) { s.app->item(QStringLiteral("undoItem"))->trigger(); }},
        {"main menu: delete project",
         [](ReadOnlyScene &s) {
             QMenu *projects = s.app->item(QStringLiteral("deleteProjectItem"))->menu();
             ASSERT_TRUE(projects && !projects->actions().isEmpty());
             projects->actions().first()->trigger();
         }},
        {"format tab: font size",
         [](ReadOnlyScene &s) {
             clickNode(s.c, s.child);
             QTest::keyClick(s.c->fontSizeBtn, Qt::Key_Down);
         }},
    };
    for (const ReadOnlyRoad &road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(closeReadOnlyMessage(c));
        const int refused = run->safety->refusedEditCount();
        road.drive(scene);
        EXPECT_TRUE(waitFor([&] { return run->safety->refusedEditCount() > refused; }));
        QCoreApplication::processEvents();
        // For a look at it: PLEXORA_SCREENSHOT_DIR names where.
        if (const QString dir = qEnvironmentVariable("PLEXORA_SCREENSHOT_DIR"); !dir.isEmpty() && readOnlyMessageShown()) {
            const QString name = QString::fromUtf8(road.name).replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
            windowOf(c)->grab().save(QDir(dir).filePath(QStringLiteral("read-only-%1-window.png").arg(name)));
            run->safety->shownAlert()->grab().save(QDir(dir).filePath(QStringLiteral("read-only-%1-message.png").arg(name)));
        }
        // Nothing changed on screen.
        EXPECT_EQ(canvasOf(c)->editNode(), nullptr);
        ASSERT_EQ(scene.root->subNodes.size(), 1);
        EXPECT_EQ(scene.root->subNodes.first(), scene.child);
        EXPECT_TRUE(scene.child->isVisible());
        EXPECT_EQ(scene.root->text, QStringLiteral("Stored before"));
        EXPECT_EQ(scene.child->text, QStringLiteral("Child"));
        EXPECT_EQ(c->mapView()->formatOfNode(scene.child).pointSize, fontSize);
        EXPECT_EQ(c->rootTreeNode()->childNodes().size(), 2u);
        EXPECT_TRUE(scene.tree->treeNodeAtRow(scene.folderRow)->childNodes().empty());
        EXPECT_EQ(c->mainEvent()->textFieldInRenameView(), nullptr);
        EXPECT_EQ(delegate().openedSpaceModels().size(), 1u);
        EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().size(), 1u);
    }
    closeReadOnlyMessage(c);
    run.reset();
    PXSqliteModelManager::resetSharedManagerForTesting();
    EXPECT_EQ(digestOfFiles(home()), before);
}

// A read-only data folder without a project opens the home window: its
// New Project button, a template and its Import item are refused.
TEST_F(SafetyStory, AReadOnlyDataFolderRefusesTheHomeWindowsButtons)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate().homeWindow()));
    if (!makeHomeReadOnly())
        GTEST_SKIP() << "chattr +i is not available here; the read-only data folder is not tested";
    const QByteArray before = digestOfFiles(home());
    ASSERT_TRUE(start());
    ASSERT_TRUE(run->safety->isReadOnly());
    PXWindow *homeWindow = delegate().homeWindow();
    ASSERT_NE(homeWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(homeWindow));
    ASSERT_TRUE(waitFor([this] { return readOnlyMessageShown(); }));
    const QString document = QStringLiteral(PLEXORA_XMIND_TESTDATA_DIR "/legacy-xml.xmind");

    const std::vector<std::pair<const char *, std::function<void()>>> roads = {
        {"New Project button",
         [this, homeWindow] {
             QPushButton *button = delegate().homeVC()->projectNewBtn();
             QTest::mouseClick(homeWindow->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               button->mapTo(homeWindow, button->rect().center()));
         }},
        {"template menu: new project",
         [this] {
             QAction *create = delegate().homeVC()->itemMenu()->findChild<QAction *>(QStringLiteral("new_project"));
             ASSERT_NE(create, nullptr);
             create->trigger();
         }},
        {"template menu: import",
         [this, document] {
             ChosenFile chosen(document);
             QAction *import = delegate().homeVC()->itemMenu()->findChild<QAction *>(QStringLiteral("Import_File"));
             ASSERT_NE(import, nullptr);
             import->trigger();
         }},
    };
    for (const auto &[name, drive] : roads) {
        SCOPED_TRACE(name);
        closeReadOnlyMessage(nullptr);
        QApplication::setActiveWindow(homeWindow);
        const int refused = run->safety->refusedEditCount();
        drive();
        EXPECT_TRUE(waitFor([&] { return run->safety->refusedEditCount() > refused; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(delegate().openedSpaceModels().empty());
        EXPECT_TRUE(PXSqliteModelManager::shareManager()->spaceModels().empty());
    }
    closeReadOnlyMessage(nullptr);
    run.reset();
    PXSqliteModelManager::resetSharedManagerForTesting();
    EXPECT_EQ(digestOfFiles(home()), before);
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
    ASSERT_TRUE(waitFor([] { return PXSqliteModelManager::shareManager()->pendingWriteCount() == 0; }));
    ASSERT_TRUE(waitFor([c] { return !windowOf(c)->isWindowModified(); }));
    EXPECT_EQ(storedNodeCount(mapId), storedBefore + 20);
    watch.stop();

    ASSERT_TRUE(restart());
    PXMainViewController *again = firstProjectWindow();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitForMap(again));
    EXPECT_EQ(rootOf(again)->subNodes.size(), 20);
}

namespace {

// Fails every statement of the project database as a full disk does.
void fillTheDisk()
{
    PXDatabase::setWriteFailureHook([](const QString &path, const QString &sql) {
        return path.endsWith(QLatin1String("user.sqlite")) && !sql.startsWith(QLatin1String("ROLLBACK")) ? SQLITE_FULL
                                                                                                         : SQLITE_OK;
    });
}

int storedCountOf(const QString &home, const QString &text)
{
    PXDatabase db(QDir(home).filePath(QStringLiteral("user.sqlite")));
    if (!db.open())
        return -1;
    PXResultSetPtr rs =
        db.executeQuery(QStringLiteral("select count(*) as n from t1_node where nodeString = ?"), {text});
    return rs && rs->next() ? rs->intForColumn(QStringLiteral("n")) : -1;
}

} // namespace

// While the disk is full and writes are kept, what the application reads
// from the store is what the user sees: the search finds the kept text, the
// map opened again shows it, and the exported document holds it; the file
// itself gets it only once there is space.
TEST_F(SafetyStory, ReadsWhileWritesAreKeptSeeTheKeptEdits)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr first = c->selectedMapModel();
    PXMapNodeView *root = rootOf(c);
    fillTheDisk();
    struct Unhook {
        ~Unhook() { PXDatabase::setWriteFailureHook({}); }
    } unhook;
    // The first kept write is said; the alert is closed.
    const QString kept = QStringLiteral("Kept while full");
    ASSERT_NO_FATAL_FAILURE(keepAWriteThenAdd(c, root, kept));
    ASSERT_EQ(storedCountOf(home(), kept), 0);

    // The search of the right panel.
    QTest::keyClicks(c->textSearchField, QStringLiteral("kept while"));
    QTest::keyClick(c->textSearchField, Qt::Key_Return);
    EXPECT_TRUE(waitFor([c] { return c->mainEvent()->searchResultModel()->rowCount() > 0; }));

    // Another map, then the first one again.
    QAction *newMap = safetyMenuItem(c->projectViewMenu, localized("Create map", "PXLocalize1_2"));
    ASSERT_NE(newMap, nullptr);
    newMap->trigger();
    ASSERT_TRUE(waitFor([c, first] { return c->selectedMapModel() && c->selectedMapModel() != first; }));
    if (QLineEdit *f = c->mainEvent()->textFieldInRenameView())
        QTest::keyClick(f, Qt::Key_Return);
    PXOutlineView *tree = c->mainEvent()->fileListView();
    int firstRow = -1;
    for (int row = 0; row < 4; ++row)
        if (const std::shared_ptr<PXTreeNode> item = tree->treeNodeAtRow(row); item && item->nodeModel() == first)
            firstRow = row;
    ASSERT_GE(firstRow, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualRect(tree->indexOfRow(firstRow)).center());
    ASSERT_TRUE(waitFor([c, first] { return c->selectedMapModel() == first && rootOf(c); }));
    ASSERT_TRUE(waitForMap(c));
    QStringList texts;
    for (PXMapNode *n : rootOf(c)->subNodes)
        if (auto *view = dynamic_cast<PXMapNodeView *>(n))
            texts << view->text;
    EXPECT_TRUE(texts.contains(kept)) << texts.join(QStringLiteral(", ")).toStdString();

    // The map exported from the file tree.
    QTemporaryDir out;
    const QString document = QDir(out.path()).filePath(QStringLiteral("full.plexora"));
    {
        ChosenFile chosen(document);
        QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier,
                          tree->visualRect(tree->indexOfRow(firstRow)).center());
        tree->setRightSelectedIndex(firstRow);
        QAction *exportItem = safetyMenuItem(c->rightClickMenu, localized("iOS_export", "PXLocalize1_2"));
        ASSERT_NE(exportItem, nullptr);
        exportItem->trigger();
        c->rightClickMenu->hide();
    }
    ASSERT_TRUE(waitFor([&] { return QFileInfo(document).size() > 0; }));
    EXPECT_TRUE(documentJsonOf(document).contains(kept.toUtf8()));

    // Still only in memory; written once there is space.
    EXPECT_EQ(storedCountOf(home(), kept), 0);
    PXDatabase::setWriteFailureHook({});
    ASSERT_TRUE(waitFor([] { return PXSqliteModelManager::shareManager()->pendingWriteCount() == 0; }));
    EXPECT_EQ(storedCountOf(home(), kept), 1);
}

struct QuitChoice {
    const char *name;
    const char *button;
    bool quits;
    bool exports;
};

class QuitStory : public SafetyStory, public ::testing::WithParamInterface<QuitChoice>
{
};

// Quit from the menu while writes are kept: the application says how many
// changes could not be saved and offers to export the map. Cancel stays
// with the edits still kept; Quit Without Saving quits; Export Map… writes
// the map as a document, which imports back with the kept edits, and quits.
TEST_P(QuitStory, SaysSoAndDoesWhatTheChosenButtonSays)
{
    const QuitChoice choice = GetParam();
    QTemporaryDir out;
    const QString document = QDir(out.path()).filePath(QStringLiteral("kept.plexora"));
    ChosenFile chosen(document);
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    fillTheDisk();
    struct Unhook {
        ~Unhook() { PXDatabase::setWriteFailureHook({}); }
    } unhook;
    const QString kept = QStringLiteral("Kept until quit");
    ASSERT_NO_FATAL_FAILURE(keepAWriteThenAdd(c, root, kept));

    // The menu item, chosen while the application runs its event loop: a
    // quit ends that loop with 0; staying leaves it running.
    AlertAnswerer answer(QString::fromUtf8(choice.button), QString(), QByteArray());
    QAction *quitItem = delegate().item(QStringLiteral("quitItem"));
    ASSERT_NE(quitItem, nullptr);
    auto looping = std::make_shared<bool>(true);
    QTimer::singleShot(0, quitItem, [quitItem, looping] {
        quitItem->trigger();
        QTimer::singleShot(0, [looping] {
            if (*looping)
                QCoreApplication::exit(99);
        });
    });
    const int code = QCoreApplication::exec();
    *looping = false;
    answer.timer.stop();
    ASSERT_EQ(answer.texts.size(), 1);
    EXPECT_TRUE(answer.texts[0].contains(QStringLiteral("changes could not be saved"))) << answer.texts[0].toStdString();
    EXPECT_TRUE(answer.buttons.contains(QStringLiteral("Export Map…")));
    EXPECT_TRUE(answer.buttons.contains(QStringLiteral("Quit Without Saving")));
    EXPECT_TRUE(answer.buttons.contains(QStringLiteral("Cancel")));
    EXPECT_EQ(code, choice.quits ? 0 : 99);
    EXPECT_EQ(QFileInfo::exists(document), choice.exports);
    if (!choice.quits) {
        EXPECT_TRUE(windowOf(c)->isVisible());
        EXPECT_GT(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);
    }
    if (!choice.exports)
        return;
    EXPECT_TRUE(documentJsonOf(document).contains(kept.toUtf8()));

    // The kept writes end with the run, as the question said; the document
    // imports back into the next run with them.
    quit();
    PXDatabase::setWriteFailureHook({});
    const int storedBefore = storedCountOf(home(), kept);
    ASSERT_TRUE(start());
    PXMainViewController *again = firstProjectWindow();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(waitForMap(again));
    QAction *import = again->findChild<QAction *>(QStringLiteral("importFile"));
    ASSERT_NE(import, nullptr);
    import->trigger();
    EXPECT_TRUE(waitFor([&] { return storedCountOf(home(), kept) == storedBefore + 1; }));
}

INSTANTIATE_TEST_SUITE_P(Choices, QuitStory,
                         ::testing::Values(QuitChoice{"Cancel", "Cancel", false, false},
                                           QuitChoice{"QuitWithoutSaving", "Quit Without Saving", true, false},
                                           QuitChoice{"ExportMap", "Export Map…", true, true}),
                         [](const ::testing::TestParamInfo<QuitChoice> &info) { return std::string(info.param.name); });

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
    ASSERT_TRUE(waitFor([&] { return storedColumn(mapId).contains(QStringLiteral("While typing")); }));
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
    const QString document = xmindTestFile("legacy-xml.xmind");
    PLEXORA_SKIP_WITHOUT_XMIND(document);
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

// A data folder that takes no lock file at all (immutable, or on a
// read-only mount) is claimed at once, not taken for a busy one: nothing can
// be written there, so two readers lose nothing.
TEST_F(SafetyStory, AFolderThatTakesNoLockFileIsClaimed)
{
    if (!makeHomeReadOnly())
        GTEST_SKIP() << "chattr +i is not available here; the read-only data folder is not tested";
    ASSERT_FALSE(QFile::exists(SingleInstance::lockPath()));
    EXPECT_EQ(SingleInstance::claimDataFolder({}, 3000), SingleInstance::Claim::Claimed);
    EXPECT_FALSE(QFile::exists(SingleInstance::lockPath()));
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
    ASSERT_TRUE(waitFor([this] { return delegate().rateAlert() && delegate().rateAlert()->sheet(); }));
    QDialog *sheet = delegate().rateAlert()->sheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::keyClick(sheet, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("isRatedKey")));
    delegate().rateAlert()->buttons()[2]->click();
}


