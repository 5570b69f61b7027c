// The home window: templates, names of new projects, the grid's clicks,
// the context menu and the import of a document as a new project.

#include "app_fixture.h"

#include "app/PXWindow.h"
#include "common/PXAnalytics.h"
#include "common/grid/DWGridView.h"
#include "common/widgets/Alert.h"
#include "documents/PXWorkSpaceDocument.h"
#include "documents/PXZipArchive.h"
#include "projects/PXHomeViewController.h"
#include "projects/PXMainControllerEvent.h"
#include "store/PXDatabase.h"

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>

namespace {

// SetUp makes this the current analytics. It keeps repeats and their order, so one test can clear
// the list and look at later events alone, and another can count ten equal names.
struct NamedEvents : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names.append(name); }
};

// Keeps the full events (label, value, attributes) as well.
struct FullTracker : TrackerRecorder
{
    // One entry per event, holding category, action, label, value and attributes in that order.
    // The import tests read index 3 as the success value and index 4 as the attribute map.
    QList<QVariantList> full;
    void logEvent(const QString &c, const QString &a, const QString &l, qint64 v, const QVariantMap &attrs) override
    {
        // The base recorder still gets the event, because the tests also read its shorter events
        // list next to this one.
        TrackerRecorder::logEvent(c, a, l, v, attrs);
        full.append({c, a, l, v, attrs});
    }
};

// Opens no windows: records the projects it was asked to open.
class NoWindowDelegate : public AppDelegate
{
public:
    using AppDelegate::AppDelegate;
    QList<PXWorkSpaceModelPtr> opened;
    // The base is not called, so a project is created and stored as usual but no window comes up.
    // The list keeps call order, which makes last() the newest project.
    void openNewWindowWithNodeModel(const PXWorkSpaceModelPtr &project) override { opened.append(project); }
};

struct StoredMap
{
    QString projectName, mapName, rootText;
    // The -1 values survive when no map row is found. For the template index -1 the skin is
    // expected to be -1 too, so there it is layout and line, expected as 0, that reveal a missing
    // row.
    qint64 skin = -1, layout = -1, line = -1;
};

// What the project database holds for a project and its one map.
StoredMap stored(const QString &projectIdentifier)
{
    StoredMap out;
    // The block fills out by reference and out is returned right after it, so this relies on
    // inDatabase running the block before it returns.
    PXSqliteModelManager::shareManager()->queue()->inDatabase([&](PXDatabase *db) {
        PXResultSetPtr p = db->executeQuery(QStringLiteral("select name from t1_workspace where identifier = ?"),
                                            {projectIdentifier});
        if (p && p->next())
            out.projectName = p->stringForColumn(QStringLiteral("name"));
        PXResultSetPtr m = db->executeQuery(
            QStringLiteral("select * from t1_file where workSpaceIdentifier = ? and type = 1"), {projectIdentifier});
        // This return leaves just the block. A project name read above is kept, while the map
        // fields stay at their defaults.
        if (!m || !m->next())
            return;
        out.mapName = m->stringForColumn(QStringLiteral("name"));
        out.skin = m->longLongIntForColumn(QStringLiteral("skinIndex"));
        out.layout = m->longLongIntForColumn(QStringLiteral("layoutType"));
        out.line = m->longLongIntForColumn(QStringLiteral("lineType"));
        // The root text hangs on the map's own identifier, not the project's, so this query has to
        // follow a successful m->next().
        PXResultSetPtr n = db->executeQuery(
            QStringLiteral("select nodeString from t1_node where mapIdentifier = ? and nodeType = 0"),
            {m->stringForColumn(QStringLiteral("identifier"))});
        if (n && n->next())
            out.rootText = n->stringForColumn(QStringLiteral("nodeString"));
    });
    return out;
}

// button is the one that caused the event, buttons the ones still held after it. A left press
// therefore passes LeftButton twice, and its release passes LeftButton and NoButton. sendEvent
// delivers at once, so the grid's handler has run when this returns.
void sendMouse(DWGridView *grid, QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The same point is given in the grid's, the window's and the screen's coordinates, as a real
    // mouse event would carry it.
    QMouseEvent event(type, p, grid->mapTo(grid->window(), p), grid->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(grid, &event);
}

// Sends a press and a release at the item's centre and does not wait. Two calls in a row make a
// double click: no MouseButtonDblClick is sent, so the grid has to tell it from the timing of
// plain presses and releases.
void clickItem(DWGridView *grid, qint64 index)
{
    const QPointF p = grid->rectForItemAtIndex(index).center();
    sendMouse(grid, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(grid, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

constexpr double kClickDelay = 0.03;
void waitPastDelay()
{
    // 0.03 s gives 30 ms, plus 40 ms of margin, so 70 ms in all. qWait keeps the event loop
    // running, which lets the grid's pending click fire meanwhile.
    QTest::qWait(int(kClickDelay * 1000) + 40);
}

} // namespace

// Adds event recorders, a short click delay and a scripted file panel to the application fixture.
// The delay, the animation switch, the chooser and the analytics are set through static calls and
// outlive a test, so TearDown has to put them back.
class HomeTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        full = std::make_shared<FullTracker>();
        PXTrackerSink::setCurrent(full);
        events = std::make_shared<NamedEvents>();
        PXAnalytics::setCurrent(events);
        DWGridView::setClickDelayForTesting(kClickDelay);
        DWGridView::setAnimationsEnabled(false);
        // The localized default name. The tests expect it as project name, map name and root node
        // text alike, so they hold in whatever language the table yields.
        base = PXStore::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize"));
    }
    void TearDown() override
    {
        // A dialog left open by a failed test would otherwise still be found by the next test that
        // searches the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
        // The chooser set by answerPanel captures this fixture, so it must be gone before the
        // fixture is destroyed.
        PXMainControllerEvent::setFileChooser(nullptr);
        DWGridView::setClickDelayForTesting(0.5);
        DWGridView::setAnimationsEnabled(true);
        PXAnalytics::setCurrent(nullptr);
        AppTest::TearDown();
    }

    // Launches on the empty home: the home window shows.
    PXHomeViewController *launchHome()
    {
        // The delegate has to exist before launch() can run on it. A missing home is reported here
        // and returned as null, so callers check the pointer before they go on.
        makeDelegate();
        EXPECT_TRUE(launch());
        PXHomeViewController *home = delegate->homeVC();
        EXPECT_NE(home, nullptr);
        if (home)
            (void)QTest::qWaitForWindowExposed(home->window());
        return home;
    }

    // The open panel answers with the path and counts its showings.
    void answerPanel(const QString &path)
    {
        // The answer is given inside the call, with no dialog and no waiting. An empty path plays
        // the part of Cancel. The captured this is what makes the reset in TearDown necessary.
        PXMainControllerEvent::setFileChooser([this, path](QWidget *, bool save, const QString &, const QStringList &filters,
                                                           std::function<void(const QString &)> answer) {
            ++panels;
            EXPECT_FALSE(save);
            EXPECT_TRUE(filters.join(' ').contains(QStringLiteral("*.plexora")));
            answer(path);
        });
    }

    // A ".plexora" document of a map "Lecture" at the path.
    QString plexoraAt(const QString &path)
    {
        // The document is made from a real project, since that supplies a complete map with its
        // nodes. Making it touches the list of projects, so a test that needs entries there must
        // set them after this call.
        const PXWorkSpaceModelPtr source = makeProject(QStringLiteral("Source"));
        PXMapModelPtr map = source->rootFileModel()->childFileModels().first();
        map->setShouldUpdateData(false);
        map->setName(QStringLiteral("Lecture"));
        PXWorkSpaceDocument document;
        document.setDisplayName(QStringLiteral("Lecture"));
        document.setMapModel(map);
        // The folders on the path, such as docs or x.xmind, do not exist yet, and the file cannot
        // be written without them.
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(document.writeSafelyToURL(path, QStringLiteral("plexora")));
        // The source project is not part of the list the import changes.
        PXSqliteModelManager::shareManager()->setSpaceModels({});
        return path;
    }

    std::shared_ptr<FullTracker> full;
    std::shared_ptr<NamedEvents> events;
    QString base;
    int panels = 0;
};

TEST_F(HomeTest, TemplatesGiveSkinLayoutAndLineAndAreStoredOnCreation)
{
    NoWindowDelegate appDelegate;
    const struct
    {
        qint64 index, skin, layout, line;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 1}, {3, 3, 0, 1}, {4, 4, 2, 0},
                 {5, 5, 2, 0}, {6, 6, 1, 2}, {7, 7, 1, 2}, {8, 8, 0, 0}, {-1, -1, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        appDelegate.createNewProjectWithIndex(c.index);
        ASSERT_FALSE(appDelegate.opened.isEmpty());
        const PXWorkSpaceModelPtr project = appDelegate.opened.last();
        EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().front(), project) << "listed first";
        // The values are read back from the database rather than from the model, so a template
        // applied in memory but not saved would fail here.
        const StoredMap row = stored(project->identifier());
        EXPECT_EQ(row.skin, c.skin);
        EXPECT_EQ(row.layout, c.layout);
        EXPECT_EQ(row.line, c.line);
        EXPECT_EQ(row.mapName, base);
        EXPECT_EQ(row.rootText, base);
    }
    // Ten rows above, ten events: the index -1 is counted like the others.
    EXPECT_EQ(events->names.count(QStringLiteral("创建一个新项目-按钮")), 10);
}

TEST_F(HomeTest, NewProjectNamesCountUpWhileTheMapKeepsTheBaseName)
{
    NoWindowDelegate appDelegate;
    for (int i = 0; i < 3; ++i)
        appDelegate.createNewProjectWithIndex(0);
    ASSERT_EQ(appDelegate.opened.size(), 3);
    // The first project takes the bare name and the later ones count from 1. The project and its
    // root file carry the number, while the map inside keeps the bare name.
    const QStringList expected{base, base + QStringLiteral("(1)"), base + QStringLiteral("(2)")};
    for (int i = 0; i < 3; ++i) {
        const StoredMap row = stored(appDelegate.opened[i]->identifier());
        EXPECT_EQ(row.projectName, expected[i]);
        EXPECT_EQ(appDelegate.opened[i]->rootFileModel()->name(), expected[i]);
        EXPECT_EQ(row.mapName, base);
    }
    // The menu command: template values 0, 0, 0 and its own event.
    appDelegate.item(QStringLiteral("addProjectItem"))->trigger();
    ASSERT_EQ(appDelegate.opened.size(), 4);
    EXPECT_EQ(stored(appDelegate.opened.last()->identifier()).projectName, base + QStringLiteral("(3)"));
    EXPECT_TRUE(full->events.contains(QStringLiteral("顶部菜单栏或使用快捷键/新建项目")));
}

TEST_F(HomeTest, GridClicksButtonAndTheImportItem)
{
    PXHomeViewController *home = launchHome();
    ASSERT_NE(home, nullptr);
    // Eight templates at 0 to 7 and the Import item at index 8.
    EXPECT_EQ(home->items().size(), 9);
    EXPECT_EQ(home->screenName(), QStringLiteral("首页"));
    EXPECT_TRUE(events->names.contains(QStringLiteral("模板视图选择-界面")));
    const QSizeF cell = home->gridView()->itemSize();
    EXPECT_EQ(cell, PXHomeViewController::itemSizeForWidth(home->gridView()->width()));
    // Two fixed widths pin the rounding to whole numbers: 20 less in width takes 7 off the cell's
    // width and 5 off its height.
    EXPECT_EQ(PXHomeViewController::itemSizeForWidth(720), QSizeF(238, 156));
    EXPECT_EQ(PXHomeViewController::itemSizeForWidth(700), QSizeF(231, 151));

    QStringList picked;
    // With this block set, a pick lands in the list and no project window replaces the home, so
    // the clicks below can go on.
    home->setItemSelectedBlock([&](qint64 i) { picked << QString::number(i); });
    answerPanel(QString()); // Cancel

    // Template 0 shows as selected from the start.
    DWGridView *grid = home->gridView();
    // visibleItemAtIndex gives null until a cell is laid out. Waiting for the last one, 8, comes
    // first because the checks below use the returned pointers directly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->visibleItemAtIndex(8) != nullptr; }, 1000));
    EXPECT_TRUE(grid->visibleItemAtIndex(0)->selected());
    EXPECT_FALSE(grid->visibleItemAtIndex(5)->selected());
    // One click on template 5 selects it, after the grid's wait; the mark
    // moves with it.
    clickItem(home->gridView(), 5);
    // Straight after the click the old selection still holds, since the grid waits to see whether
    // a second click follows.
    EXPECT_EQ(home->selectedIndex(), 0);
    waitPastDelay();
    EXPECT_EQ(home->selectedIndex(), 5);
    EXPECT_TRUE(grid->visibleItemAtIndex(5)->selected());
    EXPECT_FALSE(grid->visibleItemAtIndex(0)->selected());
    // A click on Import resets to 0 and opens the panel.
    clickItem(home->gridView(), 8);
    waitPastDelay();
    EXPECT_EQ(home->selectedIndex(), 0);
    EXPECT_EQ(panels, 1);
    // A double click on Import opens the panel without the template events.
    events->names.clear();
    full->events.clear();
    clickItem(home->gridView(), 8);
    clickItem(home->gridView(), 8);
    waitPastDelay();
    // One showing came from the single click before, so the double click adds exactly one and not
    // one per click.
    EXPECT_EQ(panels, 2);
    EXPECT_TRUE(picked.isEmpty());
    EXPECT_FALSE(events->names.contains(QStringLiteral("选择模板-按钮")));
    EXPECT_EQ(full->events, QStringList{QStringLiteral("首页/双击列表创建项目")});
    // A double click on a template picks it without changing the selection.
    clickItem(home->gridView(), 3);
    clickItem(home->gridView(), 3);
    waitPastDelay();
    EXPECT_EQ(picked, QStringList{"3"});
    // Still the 0 that the click on Import left behind, although item 3 was picked.
    EXPECT_EQ(home->selectedIndex(), 0);
    EXPECT_TRUE(events->names.contains(QStringLiteral("选择模板-按钮")));
    // The button uses the selection.
    clickItem(home->gridView(), 6);
    waitPastDelay();
    home->projectNewBtn()->click();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(picked, (QStringList{"3", "6"}));
    EXPECT_TRUE(full->events.contains(QStringLiteral("首页/点击了新建项目按钮")));
}

TEST_F(HomeTest, NewProjectRightAfterStartUsesTemplateZero)
{
    PXHomeViewController *home = launchHome();
    ASSERT_NE(home, nullptr);
    // Nothing was clicked in the grid before, so the button has to fall back on the initial
    // selection, 0. No block is set here either, so a real project is created and opened.
    home->projectNewBtn()->click();
    ASSERT_EQ(delegate->openedSpaceModels().size(), 1u);
    const StoredMap row = stored(delegate->openedSpaceModels().front()->identifier());
    EXPECT_EQ(row.skin, 0);
    EXPECT_EQ(row.layout, 0);
    EXPECT_EQ(row.line, 0);
    EXPECT_FALSE(delegate->homeWindow()->isVisible());
}

TEST_F(HomeTest, ContextMenuEnablingFollowsTheFirstClickedItem)
{
    PXHomeViewController *home = launchHome();
    ASSERT_NE(home, nullptr);
    QList<QList<bool>> shown;
    // The presenter stands in for popping the menu up. A menu that is not shown does not emit
    // aboutToShow, so the signal is sent by hand before the states of the actions are read.
    home->gridView()->setContextMenuPresenter([&](QMenu *menu, const QPoint &) {
        emit menu->aboutToShow();
        QList<bool> enabled;
        for (QAction *a : menu->actions())
            enabled << a->isEnabled();
        shown << enabled;
    });
    // Going back to 0 after 4 shows that the second action is disabled again and does not keep its
    // last state. The selection is checked without a wait: a right press selects at once, unlike a
    // left click.
    for (qint64 index : {0, 4, 0}) {
        const QPointF p = home->gridView()->rectForItemAtIndex(index).center();
        sendMouse(home->gridView(), QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
        sendMouse(home->gridView(), QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(home->selectedIndex(), index);
    }
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], (QList<bool>{true, false}));
    EXPECT_EQ(shown[1], (QList<bool>{true, true}));
    EXPECT_EQ(shown[2], (QList<bool>{true, false}));
    // "new_project" creates from the item the menu was opened on.
    QStringList picked;
    home->setItemSelectedBlock([&](qint64 i) { picked << QString::number(i); });
    const QPointF p = home->gridView()->rectForItemAtIndex(7).center();
    // A press with no release is enough to set the item that the action then works on.
    sendMouse(home->gridView(), QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    home->itemMenu()->actions().first()->trigger();
    EXPECT_EQ(picked, QStringList{"7"});
}

TEST_F(HomeTest, AnImportedDocumentBecomesTheFirstProjectAndOpens)
{
    PXHomeViewController *home = launchHome();
    ASSERT_NE(home, nullptr);
    const PXWorkSpaceModelPtr earlier = makeProject(QStringLiteral("Earlier"));
    const QString path = plexoraAt(QDir(AppTest::home()).filePath(QStringLiteral("docs/Lecture.PLEXORA")));
    // plexoraAt has just emptied the list, so the earlier project is put back now. It serves to
    // show that the import goes in front of it.
    PXSqliteModelManager::shareManager()->setSpaceModels({earlier});
    answerPanel(path);
    home->importFile();
    // Polls for up to 50 times 10 ms, half a second, and stops as soon as a project is open. A
    // timeout shows up in the size check below.
    for (int i = 0; i < 50 && delegate->openedSpaceModels().empty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(delegate->openedSpaceModels().size(), 1u);
    const PXWorkSpaceModelPtr imported = delegate->openedSpaceModels().front();
    EXPECT_EQ(imported->name(), QStringLiteral("Lecture"));
    const auto &list = PXSqliteModelManager::shareManager()->spaceModels();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], imported);
    EXPECT_EQ(list[1], earlier);
    EXPECT_EQ(stored(imported->identifier()).mapName, QStringLiteral("Lecture"));
    ASSERT_FALSE(full->full.isEmpty());
    const QVariantList last = full->full.last();
    // The first four fields are category, action, label and value, where 1 means success. The
    // attributes are checked apart.
    EXPECT_EQ(last.mid(0, 4), (QVariantList{"项目操作", "导入项目", "成功与否", qint64(1)}));
    // The file ends in .PLEXORA, yet the kind is reported in lower case.
    EXPECT_EQ(last[4].toMap().value(QStringLiteral("导入格式")), QStringLiteral(".plexora"));
    EXPECT_FALSE(delegate->homeWindow()->isVisible());
}

// The kind of a document comes from its suffix, not from a folder name on
// its path.
TEST_F(HomeTest, ImportKindIsTheSuffixWhateverTheFoldersAreCalled)
{
    PXHomeViewController *home = launchHome();
    ASSERT_NE(home, nullptr);
    // Looking for ".xmind" anywhere in the path would find the folder and choose the wrong reader.
    const QString path = plexoraAt(QDir(AppTest::home()).filePath(QStringLiteral("x.xmind/Lecture.plexora")));
    home->importFileAtPath(path);
    for (int i = 0; i < 50 && delegate->openedSpaceModels().empty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(delegate->openedSpaceModels().size(), 1u);
    EXPECT_EQ(delegate->openedSpaceModels().front()->name(), QStringLiteral("Lecture"));
}

TEST_F(HomeTest, AFailedImportAlertsAndChangesNoList)
{
    PXHomeViewController *home = launchHome();
    ASSERT_NE(home, nullptr);
    const QString dir = AppTest::home();
    QFile garbage(QDir(dir).filePath(QStringLiteral("broken.plexora")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a zip");
    garbage.close();
    QFile text(QDir(dir).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    const struct
    {
        // Three ways to fail: a known suffix with unreadable content, an unknown suffix, and a
        // file that does not exist. The last still reports .xmind, so the kind is taken from the
        // name and needs no file.
        QString path, kind;
    } cases[] = {{garbage.fileName(), ".plexora"},
                 {text.fileName(), "unknowFileType"},
                 {QDir(dir).filePath(QStringLiteral("missing.XMIND")), ".xmind"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        full->full.clear();
        home->importFileAtPath(c.path);
        QTest::qWait(30);
        EXPECT_TRUE(PXSqliteModelManager::shareManager()->spaceModels().empty());
        EXPECT_TRUE(delegate->openedSpaceModels().empty());
        // Exactly one event per failed import, with the value 0 where a success has 1.
        ASSERT_EQ(full->full.size(), 1);
        EXPECT_EQ(full->full[0][3], qint64(0));
        EXPECT_EQ(full->full[0][4].toMap().value(QStringLiteral("导入格式")), c.kind);
        QDialog *sheet = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                sheet = d;
        ASSERT_NE(sheet, nullptr) << "the load-failed alert shows";
        // The alert is closed before the next case, or the search above could find this one
        // instead of the new one.
        sheet->reject();
        QCoreApplication::processEvents();
    }
}
