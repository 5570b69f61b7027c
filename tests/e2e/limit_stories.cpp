// Limits and long work: what a node may carry in formulas, pastes into a
// formula, large XMind files, exports, the words of failures, and the cloud
// requests' time-outs, login and the data folder's permissions.

#include "e2e_fixture.h"

#include "FakeCloudService.h"
#include "app/PXMainViewControllerCloud.h"
#include "app/SingleInstance.h"
#include "cloud/HttpClient.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/AccountLook.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXSegment.h"
#include "documents/Document.h"
#include "documents/PXZipArchive.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "model/PXContentLimits.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/PXXMindImportTask.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <future>
#include <sys/stat.h>

namespace {

// Counts the turns of the event loop: a timer that is due at every turn
// (one due every 10 ms counted fewer turns than ran on a loaded machine,
// where a turn can take longer than that).
struct LimitTicker
{
    QTimer timer;
    int ticks = 0;
    LimitTicker()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(0);
    }
};

// The texts of the labels of every visible top-level window that is no
// dialog (toasts).
QStringList shownToastTexts()
{
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || qobject_cast<QDialog *>(top))
            continue;
        for (QLabel *label : top->findChildren<QLabel *>())
            texts.append(label->text());
    }
    return texts;
}

// A file zipped from named entries, written with the application's own
// archive writer.
QString zipOf(const QString &folder, const QString &name, const QList<std::pair<QString, QByteArray>> &entries)
{
    const QString staging = folder + QStringLiteral("/src-") + name;
    for (const auto &[entry, bytes] : entries) {
        const QString path = staging + QLatin1Char('/') + entry;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
    }
    const QString document = folder + QLatin1Char('/') + name;
    if (!PXZipArchive::createZipFileAtPath(document, staging))
        return {};
    QDir(staging).removeRecursively();
    return document;
}

// A ".plexora" document of one map whose root node carries `count` formulas
// of `latex`.
QString formulaDocument(const QString &folder, const QString &name, int count, const QString &latex)
{
    QString text;
    QJsonArray formulas;
    for (int i = 0; i < count; ++i) {
        formulas.append(QJsonObject{{QStringLiteral("formulaLatex"), latex},
                                    {QStringLiteral("formulaLocation"), QString::number(text.size())}});
        text += u' ';
    }
    const QJsonObject root{{QStringLiteral("identifier"), QStringLiteral("N0")},
                           {QStringLiteral("nodeType"), 0},
                           {QStringLiteral("nodeString"), text},
                           {QStringLiteral("formulaString"),
                            QString::fromUtf8(QJsonDocument(formulas).toJson(QJsonDocument::Compact))}};
    const QJsonObject map{{QStringLiteral("identifier"), QStringLiteral("MAP")},
                          {QStringLiteral("type"), 1},
                          {QStringLiteral("name"), name},
                          {QStringLiteral("rootNodeModel"), root}};
    return zipOf(folder, name + QStringLiteral(".plexora"),
                 {{QStringLiteral("json"), QJsonDocument(map).toJson(QJsonDocument::Compact)}});
}

// An XMind file of one sheet: the root, `mains` main topics, and the other
// topics of `topics` shared among them.
QString xmindFile(const QString &folder, const QString &name, int topics, int mains)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><xmap-content xmlns="urn:xmind:xmap:xmlns:content:2.0">)"
                     R"(<sheet id="s"><title>Sheet</title><topic id="r"><title>Root</title><children><topics type="attached">)";
    const int below = std::max(0, topics - 1 - mains);
    for (int m = 0; m < mains; ++m) {
        xml += "<topic><title>Main " + QByteArray::number(m) + "</title>";
        const int share = below / mains + (m < below % mains ? 1 : 0);
        if (share > 0) {
            xml += R"(<children><topics type="attached">)";
            for (int i = 0; i < share; ++i)
                xml += "<topic><title>t" + QByteArray::number(i) + "</title></topic>";
            xml += "</topics></children>";
        }
        xml += "</topic>";
    }
    xml += "</topics></children></topic></sheet></xmap-content>";
    return zipOf(folder, name + QStringLiteral(".xmind"), {{QStringLiteral("content.xml"), xml}});
}

// The permission bits of a path (without following a link).
int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void limitClickWidget(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

QAction *importAction(PXMainViewController *c)
{
    return c->findChild<QAction *>(QStringLiteral("importFile"));
}

} // namespace

// ---- What a node may carry in formulas ---------------------------------------

// A document whose one node carries 5,000 formulas of 3,899 characters (each
// within the formula limit) is refused for the LaTeX a node may carry in
// all, and one carrying more formulas than a node may is refused by that
// limit; nothing of either is stored. A node at both limits imports and shows its
// formulas while the window keeps handling events.
TEST_F(AppStory, ANodeCarryingMoreFormulasThanANodeMayIsRefusedByName)
{
    QTemporaryDir files;
    const QString latex = QStringLiteral("a+b+").repeated(3899 / 4) + QStringLiteral("abc");
    ASSERT_EQ(latex.size(), 3899);
    struct Row
    {
        const char *name;
        int count;
        QString latex;
        PXContentLimits::Limit refusal;
    };
    const Row rows[] = {
        {"Long Formulas", 5000, latex, PXContentLimits::Limit::NodeFormulaLength},
        {"Many Formulas", int(PXContentLimits::kMaxFormulasPerNode) + 1, QStringLiteral("x^{2}"),
         PXContentLimits::Limit::NodeFormulaCount},
    };
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString document = formulaDocument(files.path(), QString::fromLatin1(row.name), row.count, row.latex);
        ASSERT_FALSE(document.isEmpty());
        ChosenFile chosen(document);
        importAction(c)->trigger();
        const QString reason = PXContentLimits::limitMessage(row.refusal);
        // (Reading some 20 MB of formulas takes a while on a loaded machine.)
        ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), reason); }, 60000));
        // One alert says it.
        EXPECT_EQ(shownDialogs().size(), 1);
        EXPECT_EQ(storedCount(QStringLiteral("select count(*) as v from t1_file where name = ?"),
                              {QString::fromLatin1(row.name)}),
                  0);
        closeDialogs();
    }

    // At the limits: imported and shown.
    const int count = int(PXContentLimits::kMaxNodeFormulaLength / 200);
    ASSERT_LE(count, PXContentLimits::kMaxFormulasPerNode);
    const QString fits = QStringLiteral("x^{2}+").repeated(33) + QStringLiteral("yy");
    ASSERT_EQ(fits.size(), 200);
    const QString document = formulaDocument(files.path(), QStringLiteral("At The Limits"), count, fits);
    ChosenFile chosen(document);
    const PXMapModelPtr first = c->selectedMapModel();
    LimitTicker ticker;
    const int before = ticker.ticks;
    importAction(c)->trigger();
    // The imported map is the one the window shows then.
    ASSERT_TRUE(waitFor([&] {
        return c->selectedMapModel() && c->selectedMapModel() != first && rootOf(c) &&
               rootOf(c)->functionLabel()->formulas().size() == count;
    }, 60000));
    EXPECT_GE(ticker.ticks - before, 2) << "no events were handled while the map was imported and opened";
    EXPECT_FALSE(anyTextContains(shownDialogTexts(), PXContentLimits::limitMessage(PXContentLimits::Limit::NodeFormulaCount)));
}

// ---- Pasting into a formula ----------------------------------------------------

// Text pasted into a formula that would make it longer than a formula may
// be is refused at once with the limit's words, the formula unchanged (also
// 200,000 characters and a million braces); a text the formula cannot read
// is refused with the reader's reason, and stays on the clipboard.
TEST_F(AppStory, APasteIntoAFormulaKeepsTheFormulaLimitAndSaysWhyItWasRefused)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    clickNode(c, root);
    ASSERT_TRUE(waitFor([c, root] { return c->mapView()->selectedNodes().contains(root); }));
    // Ctrl+1 inserts a formula into the selected node and edits it.
    key(c, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([root] { return root->isEditing() && root->functionLabel()->activeEditor(); }));
    type(c, QStringLiteral("x"));
    MTEditableMathLabel_Mac *editor = root->functionLabel()->activeEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitFor([editor] { return editor->latex().contains(u'x'); }));
    const QString before = editor->latex();

    const QString limitWords = PXContentLimits::limitMessage(PXContentLimits::Limit::Formula);
    LimitTicker ticker;
    for (const QString &pasted : {QString(PXContentLimits::kMaxFormulaLength, u'y'), QString(200000, u'z'),
                                  QString(500000, u'{') + QString(500000, u'}')}) {
        SCOPED_TRACE(pasted.size());
        ASSERT_TRUE(Pasteboard::general().setString(pasted));
        key(c, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), limitWords); }));
        // Refused at once: the window goes on handling its events.
        const int ticks = ticker.ticks;
        QTest::qWait(60);
        EXPECT_GE(ticker.ticks - ticks, 2);
        EXPECT_EQ(editor->latex(), before);
        closeDialogs();
    }
    // Unreadable: a closing brace without its opening one.
    ASSERT_TRUE(Pasteboard::general().setString(QStringLiteral("a}b")));
    key(c, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), QStringLiteral("not a formula")); }));
    const QStringList texts = shownDialogTexts();
    EXPECT_TRUE(anyTextContains(texts, QStringLiteral("could not be pasted"))) << texts.join(u'|').toStdString();
    // With the reader's own reason on a line of its own.
    EXPECT_TRUE(anyTextContains(texts, QStringLiteral("clipboard.\n"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(editor->latex(), before);
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("a}b"));
    closeDialogs();
    // A readable paste still goes in.
    ASSERT_TRUE(Pasteboard::general().setString(QStringLiteral("+1")));
    key(c, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return editor->latex().contains(QStringLiteral("+1")); }));
    EXPECT_TRUE(shownDialogs().isEmpty());
    Pasteboard::general().setString(QString());
}

// ---- Large XMind files ------------------------------------------------------------

// An XMind file of 30,000 topics is imported from the sidebar while the
// window keeps handling events, with a progress box and a Cancel button; the
// map holds every topic. Imports cancelled from the box (its button, Escape,
// its close button) store nothing; a file over a limit is refused with that
// limit's words.
TEST_F(AppStory, ALargeXMindFileImportsWithProgressAndCanBeCancelled)
{
    constexpr int kTopics = 30000;
    QTemporaryDir files;
    const QString file = xmindFile(files.path(), QStringLiteral("Big Course"), kTopics, 30);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);

    LimitTicker ticker;
    {
        ChosenFile chosen(file);
        const int before = ticker.ticks;
        importAction(c)->trigger();
        bool sawProgress = false;
        ASSERT_TRUE(waitFor([&] {
            if (windowOf(c)->findChild<QPushButton *>(QStringLiteral("importCancel")))
                sawProgress = true;
            return storedCount(QStringLiteral("select count(*) as v from t1_file where name = ?"),
                               {QStringLiteral("Big Course")}) == 1 &&
                   !windowOf(c)->findChild<QPushButton *>(QStringLiteral("importCancel"));
        }, 120000));
        EXPECT_TRUE(sawProgress);
        EXPECT_GE(ticker.ticks - before, 2) << "no events were handled while the file was imported";
    }
    EXPECT_EQ(storedCount(QStringLiteral("select count(*) as v from t1_node where mapIdentifier = "
                                         "(select identifier from t1_file where name = ?)"),
                          {QStringLiteral("Big Course")}),
              kTopics);
    EXPECT_TRUE(shownDialogs().isEmpty());

    // Again, cancelled from its box: by its Cancel button, by Escape (to the
    // window that has the keyboard) and by the box's close button. The
    // import ends at once and stores nothing.
    const QString second = xmindFile(files.path(), QStringLiteral("Cancelled Course"), kTopics, 30);
    ChosenFile chosen(second);
    const std::pair<const char *, std::function<void(QDialog *)>> cancels[] = {
        {"Cancel button",
         [](QDialog *box) {
             QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("importCancel")), Qt::LeftButton);
         }},
        {"Escape", [](QDialog *) { QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape); }},
        // As the window manager asks when its close button is clicked.
        {"close button", [](QDialog *box) { box->windowHandle()->close(); }},
    };
    for (const auto &[how, cancel] : cancels) {
        SCOPED_TRACE(how);
        importAction(c)->trigger();
        QDialog *box = nullptr;
        ASSERT_TRUE(waitFor([&] {
            box = windowOf(c)->findChild<QDialog *>(QStringLiteral("xmindImportProgress"));
            return box && box->isVisible() && QGuiApplication::focusWindow() == box->windowHandle();
        }));
        cancel(box);
        // Ended, not only out of sight: a running import would store its map.
        ASSERT_TRUE(waitFor([&] {
            const auto *task = c->mainEvent()->findChild<PXXMindImportTask *>();
            return !windowOf(c)->findChild<QPushButton *>(QStringLiteral("importCancel")) && (!task || !task->running());
        }));
        EXPECT_EQ(storedCount(QStringLiteral("select count(*) as v from t1_file where name = ?"),
                              {QStringLiteral("Cancelled Course")}),
                  0);
        EXPECT_TRUE(QDir(home() + QStringLiteral("/temp")).isEmpty());
    }

    // A file whose topics nest deeper than a map may is refused with the
    // limit's own words.
    QByteArray deep = R"(<?xml version="1.0" encoding="UTF-8"?><xmap-content><sheet><title>S</title>)";
    for (int level = 0; level <= PXContentLimits::kMaxNodeDepth; ++level)
        deep += "<topic><title>level</title><children><topics type=\"attached\">";
    for (int level = 0; level <= PXContentLimits::kMaxNodeDepth; ++level)
        deep += "</topics></children></topic>";
    deep += "</sheet></xmap-content>";
    ChosenFile tooDeep(zipOf(files.path(), QStringLiteral("Too Deep.xmind"), {{QStringLiteral("content.xml"), deep}}));
    importAction(c)->trigger();
    const QString reason = PXContentLimits::limitMessage(PXContentLimits::Limit::NodeDepth);
    ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), reason); }));
    EXPECT_EQ(storedCount(QStringLiteral("select count(*) as v from t1_file where name = ?"),
                          {QStringLiteral("Too Deep")}),
              0);
    closeDialogs();
}

// ---- Export -------------------------------------------------------------------------

// An export to a place that cannot take the file says it failed and why; an
// export that worked says so.
TEST_F(AppStory, AnExportSaysWhetherItWorked)
{
    QTemporaryDir files;
    // A folder gone (a disk taken out) since it was chosen.
    const QString gone = files.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    QAction *exportItem = c->findChild<QAction *>(QStringLiteral("exportFile"));
    ASSERT_NE(exportItem, nullptr);
    {
        ChosenFile chosen(gone + QStringLiteral("/map.plexora"));
        exportItem->trigger();
        ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), QStringLiteral("could not be exported")); }));
        EXPECT_TRUE(anyTextContains(shownDialogTexts(), QStringLiteral("does not exist")))
            << shownDialogTexts().join(u'|').toStdString();
        EXPECT_FALSE(anyTextContains(shownToastTexts(), QStringLiteral("Exported to")));
        closeDialogs();
    }
    const QString open = files.filePath(QStringLiteral("map.plexora"));
    ChosenFile chosen(open);
    // The written file is shown in the file viewer: recorded here.
    QStringList revealed;
    Document::setRevealHandler([&revealed](const QString &path) { revealed.append(path); });
    exportItem->trigger();
    const bool said = waitFor([&] { return anyTextContains(shownToastTexts(), QStringLiteral("Exported to")); });
    Document::setRevealHandler(nullptr);
    ASSERT_TRUE(said);
    EXPECT_TRUE(QFileInfo(open).size() > 0);
    EXPECT_EQ(revealed, QStringList{open});
    EXPECT_TRUE(shownDialogs().isEmpty());
}

// ---- The words of failures -------------------------------------------------------------

// A damaged document imported from the sidebar, or handed over by a second
// start, ends in one alert that says what happened in words, not the
// import's internal texts.
TEST_F(AppStory, AFailedImportSaysWhatHappenedInOneAlert)
{
    QTemporaryDir files;
    const QString garbage = files.filePath(QStringLiteral("damaged.plexora"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a document");
    }
    const QString noMap = zipOf(files.path(), QStringLiteral("nomap.plexora"), {{QStringLiteral("json"), "[1, 2]"}});
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QStringList internals{QStringLiteral("unzip fail"), QStringLiteral("model is null"),
                                QStringLiteral("save fail"), QStringLiteral("json is empty")};
    for (const QString &document : {garbage, noMap}) {
        SCOPED_TRACE(document.toStdString());
        {
            ChosenFile chosen(document);
            importAction(c)->trigger();
        }
        ASSERT_TRUE(waitFor([&] { return anyTextContains(shownDialogTexts(), QStringLiteral("File import failed")); }));
        QTest::qWait(100); // an alert queued after the sheet would show by now
        EXPECT_EQ(shownDialogs().size(), 1) << shownDialogTexts().join(u'|').toStdString();
        for (const QString &internal : internals)
            EXPECT_FALSE(anyTextContains(shownDialogTexts(), internal)) << internal.toStdString();
        EXPECT_TRUE(anyTextContains(shownDialogTexts(), QStringLiteral("Nothing was imported")) ||
                    anyTextContains(shownDialogTexts(), QStringLiteral("could not be opened")));
        closeDialogs();

        std::future<bool> handed =
            std::async(std::launch::async, [document] { return SingleInstance::handOver({document}, 5000); });
        ASSERT_TRUE(waitFor([&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        handed.get();
        ASSERT_TRUE(waitFor([&] { return !shownDialogs().isEmpty(); }));
        QTest::qWait(100);
        EXPECT_EQ(shownDialogs().size(), 1) << shownDialogTexts().join(u'|').toStdString();
        for (const QString &internal : internals)
            EXPECT_FALSE(anyTextContains(shownDialogTexts(), internal)) << internal.toStdString();
        closeDialogs();
    }
}

// A map that cannot be moved to the trash (the disk of the recycle bin is
// full) says why and what to do, and stays where it was.
TEST_F(AppStory, AMapThatCannotBeTrashedSaysWhy)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMainControllerEvent *event = c->mainEvent();
    ASSERT_NE(event, nullptr);
    PXOutlineView *tree = event->fileListView();
    int row = -1;
    for (int r = 0; r < tree->numberOfRows() && row < 0; ++r)
        if (tree->treeNodeAtRow(r) && tree->treeNodeAtRow(r)->type() == PXTreeNode::Map)
            row = r;
    ASSERT_GE(row, 0);
    const QString name = tree->treeNodeAtRow(row)->name();
    // The user confirms the question; the recycle bin's disk is full.
    PXMainControllerEvent::setAlertPresenter(
        [](Alert *alert, QWidget *, const QRect &, std::function<void(qint64)> answer) {
            alert->deleteLater();
            answer(Alert::kFirstButtonReturn);
        });
    PXDatabase::setWriteFailureHook([](const QString &path, const QString &) {
        return path.endsWith(QLatin1String("delete.sqlite")) ? 13 /* SQLITE_FULL */ : 0;
    });
    // A write to the recycle bin already waits for room, as after an
    // earlier change on the full disk.
    PXSqliteModelManager::shareManager()->deleteDB()->executeUpdate(
        QStringLiteral("DELETE FROM t1_node WHERE identifier = 'none'"));
    tree->setRightSelectedIndex(row);
    event->deleteMap();
    QStringList failure;
    const bool said = waitFor([&] {
        for (const QDialog *dialog : shownDialogs())
            if (anyTextContains(labelTextsOf(dialog), QStringLiteral("could not be moved")))
                failure = labelTextsOf(dialog);
        return !failure.isEmpty();
    });
    PXDatabase::setWriteFailureHook(nullptr);
    PXMainControllerEvent::setAlertPresenter(nullptr);
    ASSERT_TRUE(said);
    EXPECT_TRUE(anyTextContains(failure, QStringLiteral("The disk is full"))) << failure.join(u'|').toStdString();
    bool still = false;
    for (int r = 0; r < tree->numberOfRows(); ++r)
        still = still || (tree->treeNodeAtRow(r) && tree->treeNodeAtRow(r)->name() == name);
    EXPECT_TRUE(still);
    closeDialogs();
}

// ---- Cloud requests -------------------------------------------------------------------------

class CloudRequestStory : public AppStory
{
protected:
    void TearDown() override
    {
        UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
        AppStory::TearDown();
    }

    // The login window of the window's cloud tab, shown.
    PXUserLogController *openLogin(PXMainViewController *c)
    {
        QList<PXAutoPopBtn *> segments = c->segmentControl->findChildren<PXAutoPopBtn *>();
        std::sort(segments.begin(), segments.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        if (segments.size() < 4)
            return nullptr;
        limitClickWidget(segments[3]);
        PXMainCloudActions *actions = cloudActionsOf(c);
        PXUserLogController *login = actions ? actions->userLogWC() : nullptr;
        if (!login || !QTest::qWaitForWindowExposed(login))
            return nullptr;
        return login;
    }

    static void fillIn(PXUserLogController *login)
    {
        limitClickWidget(login->emailTextField);
        QTest::keyClicks(login->emailTextField, QStringLiteral("student@example.org"));
        limitClickWidget(login->pwdTextField);
        QTest::keyClicks(login->pwdTextField, QStringLiteral("pw-story"));
    }
};

// One click on Login sends one login request, also when the failure's
// message takes the activation from the login window afterwards.
TEST_F(CloudRequestStory, OneLoginClickSendsOneRequest)
{
    Loopback::FakeCloudService service;
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    service.setFault("/user/login", Loopback::ScriptedReply::text("down", "text/plain", 503));
    PXUserLogController *login = openLogin(c);
    ASSERT_NE(login, nullptr);
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    fillIn(login);
    limitClickWidget(login->doneBtn);
    ASSERT_TRUE(waitFor([&] { return login->loginErrorLabel->isVisible(); }));
    // Another window takes the activation (the failure's toast does).
    windowOf(c)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowOf(c)));
    QTest::qWait(200);
    EXPECT_EQ(service.requestsTo("/user/login").size(), 1);
}

// A reply that trickles one byte every few hundred milliseconds keeps the
// idle time-out from ever ending it; the total time-out does, and the login
// says the service did not answer in time.
TEST_F(CloudRequestStory, ATricklingReplyEndsAtTheTotalTimeout)
{
    Loopback::FakeCloudService service;
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    HttpClient *http = PXServiceSessionUtil::defaultUtil()->httpClient();
    const auto idle = http->transferTimeout();
    const auto total = http->totalTimeout();
    http->setTransferTimeout(std::chrono::milliseconds(1000));
    http->setTotalTimeout(std::chrono::milliseconds(2500));
    // 200 bytes, one every 250 ms: 50 s in all, never idle for a second.
    service.setFault("/user/login", Loopback::ScriptedReply::trickle(QByteArray(200, ' '), 250));
    PXUserLogController *login = openLogin(c);
    ASSERT_NE(login, nullptr);
    fillIn(login);
    limitClickWidget(login->doneBtn);
    const bool ended = waitFor([&] { return login->loginErrorLabel->isVisible(); }, 15000);
    http->setTransferTimeout(idle);
    http->setTotalTimeout(total);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(login->loginErrorLabel->text().contains(QStringLiteral("did not answer in time")))
        << login->loginErrorLabel->text().toStdString();
    EXPECT_TRUE(login->doneBtn->isEnabled());
}

// A service whose secure connection fails (it does not speak TLS) is not
// called a lost Internet connection.
TEST_F(CloudRequestStory, AFailedSecureConnectionIsNotCalledALostConnection)
{
    // A server on another loopback address, reached over https, that
    // answers the handshake with plain text.
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS in this Qt";
    QTcpServer plain;
    if (!plain.listen(QHostAddress(QStringLiteral("127.0.0.2"))))
        GTEST_SKIP() << "no second loopback address";
    QObject::connect(&plain, &QTcpServer::newConnection, [&plain] {
        while (QTcpSocket *socket = plain.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey,
                                       QStringLiteral("127.0.0.2:%1").arg(plain.serverPort()));
    PXUserLogController *login = openLogin(c);
    ASSERT_NE(login, nullptr);
    fillIn(login);
    limitClickWidget(login->doneBtn);
    ASSERT_TRUE(waitFor([&] { return login->loginErrorLabel->isVisible(); }, 15000));
    EXPECT_EQ(login->loginErrorLabel->text().toStdString(), AccountLook::tlsFailureText().toStdString());
    EXPECT_FALSE(login->loginErrorLabel->text().contains(QStringLiteral("Internet")));
}

// ---- The data folder ------------------------------------------------------------------------------

// Files in the data folder are the owner's alone after a start, and its
// folders too, also those an earlier version or a copy left open to others.
TEST_F(AppStory, TheDataFolderIsTheOwnersAloneAfterAStart)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString root = home();
    const QString database = root + QStringLiteral("/user.sqlite");
    const QString pictures = root + QStringLiteral("/image");
    QDir().mkpath(pictures);
    QFile picture(pictures + QStringLiteral("/left-open"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("x");
    picture.close();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(pictures).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(picture.fileName()).constData(), 0644), 0);

    ASSERT_TRUE(restart());
    EXPECT_EQ(modeOf(root), 0700);
    EXPECT_EQ(modeOf(pictures), 0700);
    EXPECT_EQ(modeOf(database), 0600);
    EXPECT_EQ(modeOf(picture.fileName()), 0600);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink())
            continue;
        EXPECT_EQ(modeOf(path), info.isDir() ? 0700 : 0600) << path.toStdString();
    }
}
