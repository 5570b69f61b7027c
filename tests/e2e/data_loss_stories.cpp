// Data that must not be lost: a document handed over while the user decides
// about a damaged store, writes kept in memory when the process is told to
// end, keys typed while an alert nobody asked for opens, and the end of an
// edit holding a formula.
//
// Stories that end a process run this program again as a child that plays
// one of the DISABLED_ stories below on the parent's home folder
// (PLEXORA_DATALOSS_HOME); hand-overs run the built plexora itself.

#include "e2e_fixture.h"

#include "app/StoreSafety.h"
#include "common/widgets/Alert.h"
#include "documents/PXWorkSpaceDocument.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/AtomicWrite.h"
#include "mapview/PXCoverView.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStyleHints>
#include <QTimer>

#include <sqlite3.h>

#include <csignal>

namespace {

QString dataLossBinary()
{
    return QStringLiteral(PLEXORA_BIN);
}

// Fails every statement of the project database as a full disk does.
void fillTheDiskForDataLoss()
{
    PXDatabase::setWriteFailureHook([](const QString &path, const QString &sql) {
        return path.endsWith(QLatin1String("user.sqlite")) && !sql.startsWith(QLatin1String("ROLLBACK")) ? SQLITE_FULL
                                                                                                         : SQLITE_OK;
    });
}

struct Unhook {
    ~Unhook() { PXDatabase::setWriteFailureHook({}); }
};

// Keys as the keyboard sends them: to the window that has the keyboard now,
// at a typist's pace (windows that open meanwhile may take it).
void typeAtKeyboard(const QString &text)
{
    for (const QChar ch : text) {
        QTest::qWait(30);
        QWindow *focus = QGuiApplication::focusWindow();
        if (!focus)
            continue;
        QTest::keyClick(focus, ch.toLatin1());
    }
    QTest::qWait(30);
}

} // namespace

class DataLossStory : public AppStory
{
protected:
    void TearDown() override
    {
        PXDatabase::setWriteFailureHook({});
        AppStory::TearDown();
    }

    // This program again, as a child playing one DISABLED_ story on this
    // story's home folder.
    std::unique_ptr<QProcess> startChild(const QString &story)
    {
        return startChildStory("PLEXORA_DATALOSS_HOME", QStringLiteral("DataLossChild"), story);
    }

    // A second launch of plexora on this home with the documents, as a file
    // manager starts it; returns once it started.
    std::unique_ptr<QProcess> launchWith(const QStringList &documents)
    {
        auto second = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXORA_HOME"), home());
        second->setProcessEnvironment(env);
        second->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second->setStandardOutputFile(QProcess::nullDevice());
        second->start(dataLossBinary(), documents);
        return second->waitForStarted(10000) ? std::move(second) : nullptr;
    }

    static void clickTwice(PXMainViewController *c, PXMapNodeView *node)
    {
        doubleClickNode(c, node);
    }

    // Ends the edit as a user does: a click of its own on the empty canvas,
    // through the window.
    static void clickEmptyCanvasApart(PXMainViewController *c)
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        clickEmptyCanvas(c);
    }

    // A new child of the node with the text typed into it, its edit ended
    // by a click on the empty canvas.
    static PXMapNodeView *addTypedChild(PXMainViewController *c, PXMapNodeView *parent, const QString &text)
    {
        PXMapNodeView *child = childTypedInto(c, parent, text);
        if (!child)
            return nullptr;
        clickEmptyCanvasApart(c);
        PXMapView *canvas = canvasOf(c);
        return waitFor([canvas] { return canvas->editNode() == nullptr; }) ? child : nullptr;
    }

    // The root of a new project's map in its text edit.
    PXMainViewController *editRootOfNewProject()
    {
        if (!start())
            return nullptr;
        PXMainViewController *c = newProjectFromHome();
        if (!c)
            return nullptr;
        PXMapNodeView *root = rootOf(c);
        clickTwice(c, root);
        return waitFor([root] { return root->isEditing(); }) ? c : nullptr;
    }
};

// Children: each plays on the parent's home and tells where it is.
class DataLossChild : public DataLossStory
{
protected:
    void SetUp() override
    {
        DataLossStory::SetUp();
        qputenv("PLEXORA_HOME", qgetenv("PLEXORA_DATALOSS_HOME"));
        PXSqliteModelManager::resetSharedManagerForTesting();
    }
    static void say(const char *line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }
    // What the parent asks of this child's file writes from now on
    // (PLEXORA_DATALOSS_FILES): "refused-in-home", the data folder takes no
    // file, as a full disk; "killed-at-rename", the process is killed as a
    // recovery document is moved into place.
    void takeFileFaultsOfParent()
    {
        const QString asked = qEnvironmentVariable("PLEXORA_DATALOSS_FILES");
        const QString folder = home() + QLatin1Char('/');
        if (asked == QLatin1String("refused-in-home"))
            setFileWriteFault([folder](const QString &path, FileWriteStep) { return path.startsWith(folder) ? ENOSPC : 0; });
        else if (asked == QLatin1String("killed-at-rename"))
            setFileWriteFault([](const QString &path, FileWriteStep step) {
                if (step == FileWriteStep::Rename && path.contains(QLatin1String("Recovered - ")))
                    ::raise(SIGKILL);
                return 0;
            });
    }
};

// ---------------------------------------------------------------------------
// A document handed over while the store is damaged

// While the "cannot be read" alert waits for the user, a second launch hands
// a document over (as a file manager does). Nothing is imported against the
// damaged store; after Start a New Database the new store is made and
// works, the document is imported into it, and what the user adds next is
// stored.
TEST_F(DataLossStory, ADocumentHandedOverWhileTheStoreIsDamagedWaitsForTheNewStore)
{
    ASSERT_TRUE(QFile::exists(dataLossBinary()));
    // A document of a map, written by the application itself.
    QTemporaryDir out;
    const QString document = QDir(out.path()).filePath(QStringLiteral("handed.plexora"));
    {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        clickNode(c, rootOf(c));
        ASSERT_NE(addChild(c, QStringLiteral("Handed over node")), nullptr);
        PXWorkSpaceDocument written;
        written.setDisplayName(QStringLiteral("handed"));
        written.setMapModel(c->selectedMapModel());
        ASSERT_TRUE(written.Document::writeSafelyToURL(document, QStringLiteral("plexora")));
    }
    quit();

    // The store damaged.
    const QString path = QDir(home()).filePath(QStringLiteral("user.sqlite"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    const QByteArray damaged(64 * 1024, '\x5a');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }

    // The alert: the second launch hands the document over while it shows;
    // once that launch has ended, the user starts a new database.
    std::unique_ptr<QProcess> second;
    QStringList otherAlerts;
    bool fileUntouched = true;
    int secondExit = -1;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        QMessageBox *box = nullptr;
        for (QWidget *w : shownDialogs())
            if (auto *shown = qobject_cast<QMessageBox *>(w); shown && shown->text().contains(QStringLiteral("cannot be read")))
                box = shown;
        if (!box)
            return;
        // Any other window over it is noted and closed.
        for (QWidget *w : shownDialogs()) {
            if (w == box)
                continue;
            auto *other = qobject_cast<QMessageBox *>(w);
            otherAlerts.append(other ? other->text() + QLatin1Char(' ') + other->informativeText() : w->objectName());
            w->close();
        }
        if (!second) {
            second = launchWith({document});
            return;
        }
        if (second->state() != QProcess::NotRunning)
            return;
        secondExit = second->exitCode();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != damaged)
            fileUntouched = false;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QLatin1String("Start a New Database"))
                b->click();
    });
    answer.start();
    run = startApplication({}, [](const QUrl &) { return true; });
    answer.stop();
    ASSERT_FALSE(run->quitAtStart);
    EXPECT_EQ(secondExit, 0);
    EXPECT_TRUE(fileUntouched);
    EXPECT_TRUE(otherAlerts.isEmpty()) << otherAlerts.join(QStringLiteral(" | ")).toStdString();

    // The document opens in the new store, in a window of its own project.
    ASSERT_TRUE(waitFor([this] { return !delegate().openedSpaceModels().empty(); }, 15000));
    PXMainViewController *c = controllerOf(delegate().openedSpaceModels().back());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowOf(c)));
    ASSERT_TRUE(waitForMap(c));
    EXPECT_TRUE(shownDialogs().isEmpty());
    QString sound;
    EXPECT_TRUE(PXDatabase::isSoundDatabaseFile(path, &sound)) << sound.toStdString();
    const QString mapId = c->selectedMapModel()->identifier();
    EXPECT_TRUE(storedColumn(mapId).contains(QStringLiteral("Handed over node")))
        << storedColumn(mapId).join(QStringLiteral(", ")).toStdString();

    // What the user adds now is stored.
    QApplication::setActiveWindow(windowOf(c));
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowOf(c)));
    clickNode(c, rootOf(c));
    ASSERT_NE(addChild(c, QStringLiteral("Added in the new store")), nullptr);
    EXPECT_TRUE(waitFor([&] { return storedColumn(mapId).contains(QStringLiteral("Added in the new store")); }));
    EXPECT_EQ(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);
}

// ---------------------------------------------------------------------------
// Ended while writes are kept

TEST_F(DataLossChild, DISABLED_KeepsAWriteAndWaits)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    fillTheDiskForDataLoss();
    // The first failed write is said; the alert is closed.
    clickNode(c, root);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([root] { return root->subNodes.size() == 1; }));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return run->safety->shownAlert() != nullptr; }));
    run->safety->shownAlert()->close();
    QApplication::setActiveWindow(windowOf(c));
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowOf(c)));
    ASSERT_NE(addTypedChild(c, root, QStringLiteral("Kept when ended")), nullptr);
    ASSERT_GT(PXSqliteModelManager::shareManager()->pendingWriteCount(), 0);
    takeFileFaultsOfParent();
    say("kept");
    const int code = QCoreApplication::exec();
    std::fflush(stdout);
    std::_Exit(code);
}

// SIGTERM and SIGINT (a logout, a shutdown) while the disk is full and a
// node's writes are kept: the application quits normally, and the kept work
// is in a recovery document in the data folder, which the next start names.
TEST_F(DataLossStory, WritesKeptWhenTheProcessIsEndedGoToARecoveryDocument)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        quit();
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        std::unique_ptr<QProcess> child = startChild(QStringLiteral("KeepsAWriteAndWaits"));
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(waitForLine(*child, "kept"));
        ::kill(pid_t(child->processId()), signal);
        ASSERT_TRUE(child->waitForFinished(30000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);

        const QStringList recovered =
            QDir(home()).entryList({QStringLiteral("Recovered - *.plexora")}, QDir::Files);
        ASSERT_EQ(recovered.size(), 1) << QDir(home()).entryList().join(QStringLiteral(", ")).toStdString();
        const QString document = QDir(home()).filePath(recovered.first());
        EXPECT_TRUE(documentJsonOf(document).contains("Kept when ended"));

        // The next start names it.
        ASSERT_TRUE(start());
        ASSERT_TRUE(waitFor([this] {
            QMessageBox *shown = run->safety->shownAlert();
            return shown && shown->isVisible();
        }));
        const QString said = run->safety->shownAlert()->text() + QLatin1Char('\n')
            + run->safety->shownAlert()->informativeText();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(document))) << said.toStdString();
        run->safety->shownAlert()->close();
        // Named once.
        ASSERT_TRUE(restart());
        QTest::qWait(200);
        EXPECT_EQ(run->safety->shownAlert(), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Alerts nobody asked for

// The disk fills while the user types into a node: the alert that says so
// opens, and the keys typed after it still go into the node; Space does not
// answer the alert, which stays until the user closes it.
TEST_F(DataLossStory, TheWriteFailureAlertTakesNoTypedKeys)
{
    PXMainViewController *c = editRootOfNewProject();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    fillTheDiskForDataLoss();
    Unhook unhook;
    typeAtKeyboard(QStringLiteral("Topic"));
    // The typed text is written as it goes: that write fails and is said.
    ASSERT_TRUE(waitFor([this] {
        QMessageBox *shown = run->safety->shownAlert();
        return shown && shown->isVisible();
    }));
    QPointer<QMessageBox> alert = run->safety->shownAlert();
    QTest::qWait(50);
    typeAtKeyboard(QStringLiteral(" ABC DEF"));
    EXPECT_TRUE(root->isEditing());
    EXPECT_TRUE(root->functionLabel()->text().contains(QStringLiteral("Topic ABC DEF")))
        << root->functionLabel()->text().toStdString();
    ASSERT_NE(alert, nullptr) << "the alert was answered";
    EXPECT_EQ(run->safety->shownAlert(), alert);
    EXPECT_TRUE(alert->isVisible());
    grabIfAsked(alert, QStringLiteral("unrequested-write-failure"));
    // Once the user turns to it, it answers as any alert does.
    if (alert) {
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([this] { return run->safety->shownAlert() == nullptr; }));
    }
}

// A second launch hands over a document that cannot be read while the user
// types into a node: the import's sheet opens and says the failure, and the
// keys typed after it still go into the node.
TEST_F(DataLossStory, TheAlertsOfAHandedOverDocumentTakeNoTypedKeys)
{
    ASSERT_TRUE(QFile::exists(dataLossBinary()));
    QTemporaryDir out;
    const QString document = QDir(out.path()).filePath(QStringLiteral("broken.plexora"));
    {
        QFile f(document);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    PXMainViewController *c = editRootOfNewProject();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    typeAtKeyboard(QStringLiteral("Topic"));
    std::unique_ptr<QProcess> second = launchWith({document});
    ASSERT_NE(second, nullptr);
    // The import's sheet says the failure itself: it is the one alert.
    auto failedSheet = []() -> QDialog * {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            QList<QDialog *> dialogs = top->findChildren<QDialog *>();
            if (auto *own = qobject_cast<QDialog *>(top))
                dialogs.append(own);
            for (QDialog *dialog : dialogs) {
                if (!dialog->isVisible())
                    continue;
                for (QLabel *label : dialog->findChildren<QLabel *>())
                    if (label->text().contains(QStringLiteral("File import failed")))
                        return dialog;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return failedSheet() != nullptr; }, 15000));
    QPointer<QDialog> failure = failedSheet();
    QTest::qWait(50);
    typeAtKeyboard(QStringLiteral(" ABC DEF"));
    EXPECT_TRUE(root->isEditing());
    EXPECT_TRUE(root->functionLabel()->text().contains(QStringLiteral("Topic ABC DEF")))
        << root->functionLabel()->text().toStdString();
    EXPECT_TRUE(failure && failure->isVisible());
    if (failure)
        grabIfAsked(failure, QStringLiteral("unrequested-import-failure"));
    second->waitForFinished(5000);
}

// The rate prompt opens after a pause while a node is selected: Space then
// starts the node's edit and the letters go into it; nothing of the prompt
// is answered.
TEST_F(DataLossStory, TheRatePromptTakesNoTypedKeys)
{
    UserDefaults::standard().setInteger(QStringLiteral("launchCountKey"), 10);
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    clickNode(c, root);
    ASSERT_TRUE(waitFor([this] { return delegate().rateAlert() && delegate().rateAlert()->sheet(); }));
    QPointer<QDialog> sheet = delegate().rateAlert()->sheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::qWait(50);
    typeAtKeyboard(QStringLiteral(" ABC"));
    EXPECT_TRUE(sheet && sheet->isVisible());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("isRatedKey")));
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_TRUE(root->isEditing());
    EXPECT_TRUE(root->functionLabel()->text().contains(QStringLiteral("ABC")))
        << root->functionLabel()->text().toStdString();
    if (sheet && delegate().rateAlert()) {
        grabIfAsked(sheet, QStringLiteral("unrequested-rate-prompt"));
        delegate().rateAlert()->buttons()[2]->click();
    }
}

// ---------------------------------------------------------------------------
// The end of an edit holding a formula

// A formula taken from the suggestions, the edit ended by a click on the
// empty canvas at once: by the time the label tells the windows that its
// edit ended (the first thing its end does after the click), the file
// already holds the node's text with the formula. Nothing of the edit waits
// behind the work that follows the click.
TEST_F(DataLossStory, TheEndOfAnEditHoldingAFormulaIsWrittenAtOnce)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString mapId = c->selectedMapModel()->identifier();
    PXMapNodeView *root = rootOf(c);
    clickNode(c, root);
    ASSERT_TRUE(waitFor([&] { return c->mapView()->selectedNodes() == QList<PXMapNode *>{root}; }));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    type(c, QStringLiteral("cd"));
    ASSERT_TRUE(waitFor([c] { return canvasOf(c)->coverView()->suggestionViewShown(); }));
    key(c, Qt::Key_1, Qt::ControlModifier);
    PXFunctionLabel *label = root->functionLabel();
    ASSERT_TRUE(waitFor([label] { return label->formulas().size() == 1; }));
    const QString formulas = PXMapNodeView::formulaStringForLabel(*label);

    // What the file holds when the label's end is first heard of.
    QStringList storedWhenEnded;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        PXFunctionLabel::kUndoManagerChangedNotification, QVariant(), &context, [&](const Notification &) {
            if (storedWhenEnded.isEmpty() && !label->isEditing())
                storedWhenEnded = storedColumn(mapId, QStringLiteral("formulaString"));
        });
    const bool editingAtClick = label->isEditing();
    clickEmptyCanvas(c);
    ASSERT_TRUE(editingAtClick);
    ASSERT_FALSE(root->isEditing());
    ASSERT_FALSE(storedWhenEnded.isEmpty()) << "the label's end was not heard of";
    EXPECT_TRUE(storedWhenEnded.contains(formulas))
        << formulas.toStdString() << " not in " << storedWhenEnded.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(storedColumn(mapId, QStringLiteral("formulaString")).contains(formulas));
}
