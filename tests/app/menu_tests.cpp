// The application menu: titles, broadcasts, the suggestion switch, the
// questionnaire window, log export, local data; the stand-in project
// window's new map.
#include "app_fixture.h"

#include "app/AppMain.h"

#include "app/PXMainViewController.h"
#include "projects/PXHomeViewController.h"
#include "projects/PXMainControllerEvent.h"
#include "common/PXAnalytics.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

namespace {
// Checks the application menu through its delegate: titles from the string tables, commands sent
// out as notifications, the suggestion switch kept in UserDefaults, and the windows, files and
// folders that commands open. Most tests create the delegate, trigger an item found by its field
// name, and then read a notification counter, the tracker or the list of opened addresses. Screen
// size and save panel are replaced by functions, so no real dialog is needed. The preferred
// language and the current analytics object are process-wide, so tests that change them reset them
// at the end.
struct EventRecorder : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names.append(name); }
};

QStringList tableKeys(const QString &language, const QString &table)
{
    // Builds a path of the form en.lproj/PXLocalize.strings below the resources directory. A file
    // that cannot be opened gives an empty list, so each of its keys is then reported as lacking.
    QFile f(QDir(Bundle::resourcesDirectory()).filePath(language + QStringLiteral(".lproj/") + table + QStringLiteral(".strings")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QHash<QString, QString> entries;
    Bundle::parseStringsFile(QString::fromUtf8(f.readAll()), entries);
    return entries.keys();
}
} // namespace

TEST_F(AppTest, EveryMenuTitleKeyHasEnglishAndChineseText)
{
    // The table is read without a delegate. Each title is looked up in both languages, and the
    // message names the language, table and key that failed.
    for (const AppDelegate::TitleEntry &e : AppDelegate::titleTable()) {
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
            EXPECT_TRUE(tableKeys(lang, QString::fromLatin1(e.table)).contains(QString::fromUtf8(e.key)))
                << lang.toStdString() << " " << e.table << " lacks " << e.key;
        }
    }
}

TEST(MenuTitles, MissingKeysShowTheDefaultElseTheKey)
{
    // A key absent from its table gives the caller's default, as in the first case. The last case
    // passes no default yet gets Zoom In, so that text must come from the table.
    const struct
    {
        const char *key;
        const char *table;
        const char *defaultValue;
        const char *expected;
    } cases[] = {
        {"no.such.key", "PXLocalize1_6", "Formula Match", "Formula Match"},
        {"no.such.key", "PXMenuLocalize", "", "no.such.key"},
        {"formulaAssociate", "PXLocalize1_6", "Formula Match", "Formula Match"},
        {"zoom_in", "PXLocalize", "", "Zoom In"},
    };
    // The expected texts are English, so the language is fixed before the lookups and reset below
    // for the tests that follow.
    Bundle::setPreferredLanguage(QStringLiteral("en"));
    for (const auto &c : cases)
        EXPECT_EQ(Bundle::localizedString(QString::fromUtf8(c.key), QString::fromLatin1(c.table),
                                          QString::fromUtf8(c.defaultValue)),
                  QString::fromUtf8(c.expected))
            << c.key;
    Bundle::setPreferredLanguage(QString());
}

TEST_F(AppTest, LocalizeSetsTitlesWithColonsAndEditKeysAsText)
{
    // Has to be set before localize, which fetches the titles in the language current at that
    // moment.
    Bundle::setPreferredLanguage(QStringLiteral("zh-Hans"));
    makeDelegate();
    delegate->localize();
    EXPECT_EQ(delegate->item(QStringLiteral("fileItem"))->text(), QStringLiteral("项目"));
    // Qt shows the text after a tab in the menu's shortcut column without binding the key.
    EXPECT_EQ(delegate->item(QStringLiteral("cutItem"))->text(), QStringLiteral("剪切\tCtrl+X"));
    // No live shortcut: the key is only displayed, so the menu does not take Ctrl+X from a focused
    // text field.
    EXPECT_TRUE(delegate->item(QStringLiteral("cutItem"))->shortcut().isEmpty());
    // value(0) gives null when the panel has no label, so the assertion below reports it instead
    // of an index running out of range.
    auto *label = delegate->addFilePanel()->findChildren<QLabel *>().value(0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("项目名称:"));
    EXPECT_EQ(delegate->addFilePanel()->windowTitle(), QStringLiteral("新建项目"));
    Bundle::setPreferredLanguage(QString());
    // Unlike the edit commands, these items carry real key sequences.
    EXPECT_EQ(delegate->item(QStringLiteral("addFileItem"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(delegate->item(QStringLiteral("deleteItem"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    EXPECT_EQ(delegate->item(QStringLiteral("quitItem"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (const char *f : {"preferenceItem", "serviceItem", "hideOtherItem"})
        EXPECT_FALSE(delegate->item(QString::fromLatin1(f))->isEnabled()) << f;
}

TEST_F(AppTest, SuggestionSwitchMovesTheMarkAndPostsOnlyOnClose)
{
    makeDelegate();
    int closeInfo = 0;
    QObject ctx;
    // The counter is captured by reference and runs through the whole test, so the later expected
    // values are totals.
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("formulaMatchCloseInfo"), QVariant(), &ctx,
                                                    [&](const Notification &) { ++closeInfo; });
    delegate->configFormulaMatchItemState();
    QAction *open = delegate->item(QStringLiteral("openMatchItem"));
    QAction *close = delegate->item(QStringLiteral("closeMatchItem"));
    EXPECT_TRUE(open->isChecked());
    EXPECT_FALSE(close->isChecked());
    close->trigger();
    EXPECT_FALSE(open->isChecked());
    EXPECT_TRUE(close->isChecked());
    EXPECT_EQ(closeInfo, 1);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(AppDelegate::kCloseRazeri));
    // Choosing the checked item again keeps it checked (items toggle themselves).
    close->trigger();
    // Triggering a checkable action flips its mark first, so the handler has to set the mark again
    // or the item would end up unchecked.
    EXPECT_TRUE(close->isChecked());
    open->trigger();
    EXPECT_TRUE(open->isChecked());
    EXPECT_FALSE(close->isChecked());
    // Two close triggers make two posts; the open trigger in between the checks adds none.
    EXPECT_EQ(closeInfo, 2);
    EXPECT_FALSE(UserDefaults::standard().boolForKey(AppDelegate::kCloseRazeri));
    // Another subsystem changing the default announces it.
    UserDefaults::standard().setBool(AppDelegate::kCloseRazeri, true);
    delegate->applicationDidFinishLaunching();
    // The post carries only its name, so the new state has to come from the stored default.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("formulaMatchOpenStateChanged"));
    EXPECT_TRUE(close->isChecked());
}

TEST_F(AppTest, MenuCommandsAreBroadcastWithTheirEvents)
{
    makeDelegate();
    // A null event means that the command must leave the tracker empty, as the two zoom commands
    // do. The event texts are not ASCII and are therefore read as UTF-8.
    const struct
    {
        const char *field;
        const char *notification;
        const char *event;
    } cases[] = {
        {"zoomInItem", "PXZoomInNotification", nullptr},
        {"zoomOutItem", "PXZoomOutNotification", nullptr},
        {"deleteItem", "PXDeleteNodeNotification", "顶部菜单栏或使用快捷键/删除节点"},
        {"addFileItem", "PXFileNewNotification", "顶部菜单栏或使用快捷键/新建岚格图(纵向)"},
        {"addMindFileItem", "PXMindFileNewNotification", "顶部菜单栏或使用快捷键/新建岚格图(横向)"},
        {"addGroupItem", "PXGroupNewNotification", "顶部菜单栏或使用快捷键/新建文件夹"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // Counter and observer context are new in each pass, so one command's posts cannot be
        // counted for another.
        int posted = 0;
        QObject ctx;
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(c.notification), QVariant(), &ctx,
                                                        [&](const Notification &) { ++posted; });
        // The whole list is compared below, so events from earlier passes must be gone.
        tracker->events.clear();
        delegate->item(QString::fromLatin1(c.field))->trigger();
        EXPECT_EQ(posted, 1);
        if (c.event) {
            EXPECT_EQ(tracker->events, QStringList{QString::fromUtf8(c.event)});
        } else {
            EXPECT_TRUE(tracker->events.isEmpty());
        }
    }
}

TEST_F(AppTest, NewMapGoesOnlyToTheFrontProjectWindow)
{
    installApplicationInterfaces();
    const PXWorkSpaceModelPtr a = makeProject(QStringLiteral("A"));
    const PXWorkSpaceModelPtr b = makeProject(QStringLiteral("B"));
    makeDelegate();
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(a);
    delegate->openNewWindowWithNodeModel(b);
    // Puts B in front of A, although both windows are open and both controllers could receive the
    // broadcast.
    WinReg::setOrderForTesting({windowOf(b)->windowHandle(), windowOf(a)->windowHandle()});
    auto *ca = qobject_cast<PXMainViewController *>(windowOf(a)->contentViewController());
    auto *cb = qobject_cast<PXMainViewController *>(windowOf(b)->contentViewController());
    const qsizetype before = ca->mainEvent()->maps().size();
    delegate->item(QStringLiteral("addFileItem"))->trigger();
    // A few turns of the event loop let queued work run, so that a map wrongly added to A would
    // have time to appear.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(ca->mainEvent()->maps().size(), before);
    // The new map beside the one the project already held.
    ASSERT_EQ(cb->mainEvent()->maps().size(), 2);
    EXPECT_EQ(cb->selectedMapModel()->name(), QStringLiteral("New File"));
    // The canvas shows a map once its load has run on the main queue.
    for (int i = 0; i < 100 && !(cb->mapView()->mapModel() && cb->mapView()->mapModel()->name() == QStringLiteral("New File")); ++i)
        QTest::qWait(20);
    // The loop above waits at most 100 times 20 ms, about two seconds, and leaves early once the
    // new map is shown. The null check must come before the name is read.
    ASSERT_TRUE(cb->mapView()->mapModel());
    EXPECT_EQ(cb->mapView()->mapModel()->name(), QStringLiteral("New File"));
    EXPECT_EQ(b->lastOpenFileID(), cb->selectedMapModel()->identifier());
    // Selecting another map in the tree loads it.
    cb->mainEvent()->fileListView()->selectRowIndexes({0}, false);
    EXPECT_NE(cb->selectedMapModel()->name(), QStringLiteral("New File"));
}

TEST_F(AppTest, QuestionnaireWindowIsReusedAndSizedToTheScreen)
{
    // Each side is the smaller of the screen's and the limit 1024 by 720: a 1280 by 800 screen
    // gives 1024 by 720, while 900 by 600 fits and is used whole.
    const struct
    {
        QSizeF screen;
        QSize expected;
    } cases[] = {{QSizeF(1280, 800), QSize(1024, 720)}, {QSizeF(900, 600), QSize(900, 600)}};
    makeDelegate();
    PXWindow *first = nullptr;
    for (const auto &c : cases) {
        // The case is captured by value, because the delegate keeps the function beyond this pass
        // of the loop.
        delegate->setScreenSizeProvider([c]() { return c.screen; });
        // On the first pass there is no window yet, so the old content is null and any new content
        // differs from it.
        QWidget *before = delegate->feedBackWindow() ? delegate->feedBackWindow()->contentViewController() : nullptr;
        delegate->contactUs();
        ASSERT_NE(delegate->feedBackWindow(), nullptr);
        if (!first)
            first = delegate->feedBackWindow();
        // The window stays the same object while its content is replaced by each call.
        EXPECT_EQ(delegate->feedBackWindow(), first);
        EXPECT_NE(delegate->feedBackWindow()->contentViewController(), before);
        EXPECT_EQ(delegate->feedBackWindow()->size(), c.expected);
    }
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("questionnaireMark")));
    EXPECT_EQ(tracker->events.last(), QStringLiteral("一般事件/问卷反馈"));
    EXPECT_EQ(tracker->screens.last(), QStringLiteral("意见反馈"));
}

TEST_F(AppTest, LogExportCopiesTheErrorLogAndRecordsTheEvent)
{
    auto events = std::make_shared<EventRecorder>();
    PXAnalytics::setCurrent(events);
    makeDelegate();
    const QString target = QDir(home()).filePath(QStringLiteral("exported.txt"));
    // Answers at once with the chosen path, so the export has finished when exportLog returns and
    // can be checked directly.
    delegate->setSavePanelRunner([target](QWidget *, std::function<void(const QString &)> done) { done(target); });
    // No log: the event is recorded, nothing is written.
    delegate->exportLog();
    EXPECT_EQ(events->names, QStringList{QStringLiteral("节点导出成图片-成功状态")});
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(openedUrls.isEmpty());

    QFile log(QDir(Folders::documentsDirectory()).filePath(QStringLiteral("error.logText")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("[2026]-[error]-[x]\n");
    // Closing flushes the text to disk before the export copies the file.
    log.close();
    delegate->exportLog();
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("[2026]-[error]-[x]\n"));
    ASSERT_EQ(openedUrls.size(), 1);
    // The folder that holds the exported file is opened, not the file itself.
    EXPECT_EQ(openedUrls[0], QUrl::fromLocalFile(home()));

    // Cancel writes and records nothing.
    events->names.clear();
    // The panel reports a cancel by passing on a string without a path.
    delegate->setSavePanelRunner([](QWidget *, std::function<void(const QString &)> done) { done(QString()); });
    delegate->exportLog();
    EXPECT_TRUE(events->names.isEmpty());
    PXAnalytics::setCurrent(nullptr);
}

TEST_F(AppTest, OpenLocalDataShowsTheFolderOfTheProjectDatabase)
{
    makeDelegate();
    delegate->openLocalData();
    ASSERT_EQ(openedUrls.size(), 1);
    // Canonical paths resolve symbolic links, so a temporary home reached through a link still
    // compares equal.
    EXPECT_EQ(QDir(openedUrls[0].toLocalFile()).canonicalPath(), QDir(home()).canonicalPath());
}

TEST_F(AppTest, EveryWindowGetsAMenuBarWithTheSharedMenus)
{
    const PXWorkSpaceModelPtr p = makeProject(QStringLiteral("P"));
    makeDelegate();
    ASSERT_TRUE(launch());
    PXWindow *w = windowOf(p);
    ASSERT_NE(w, nullptr);
    const QList<QAction *> bar = w->menuBar()->actions();
    // Equal sizes are asserted first because the loop indexes both lists together.
    ASSERT_EQ(bar.size(), delegate->topMenus().size());
    // The actions are compared by address: the windows show the delegate's own menus, not copies.
    for (int i = 0; i < bar.size(); ++i)
        EXPECT_EQ(bar[i], delegate->topMenus()[i]->menuAction());
}
