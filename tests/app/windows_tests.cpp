// Project windows: making, placing, re-using; submenus; deletion; window
// rules.
#include "app_fixture.h"

#include "app/AppGeometry.h"
#include "app/AppMain.h"
#include "common/widgets/PXAlertListView.h"
#include "model/PXImportProbe.h"
#include "app/PXMainViewController.h"
#include "projects/PXHomeViewController.h"
#include "projects/PXMainControllerEvent.h"
#include "common/widgets/Alert.h"
#include "platform/NotificationCenter.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {
// Clicks the alert button at the given index: in the deletion tests 0 confirms and 1 cancels. A
// failed ASSERT returns from this helper only, so the calling test goes on and fails at its own
// later checks.
void answer(Alert *alert, int button)
{
    ASSERT_NE(alert, nullptr);
    ASSERT_GT(alert->buttons().size(), button);
    alert->buttons()[button]->click();
}
} // namespace

TEST(AppGeometryTest, SizeTextRoundTripsAndRejectsOtherForms)
{
    // Whole numbers are written without a decimal part, while a fraction such as 1280.5 is kept.
    EXPECT_EQ(AppGeometry::stringFromSize(QSizeF(720, 600)), QStringLiteral("{720, 600}"));
    EXPECT_EQ(AppGeometry::stringFromSize(QSizeF(1280.5, 800)), QStringLiteral("{1280.5, 800}"));
    EXPECT_EQ(AppGeometry::sizeFromString(QStringLiteral("{1280, 800}")), QSizeF(1280, 800));
    // Spaces inside the braces and a missing space after the comma are both accepted, so reading
    // is looser than writing.
    EXPECT_EQ(AppGeometry::sizeFromString(QStringLiteral("{ 300.5,312 }")), QSizeF(300.5, 312));
    // Text in another form gives no value at all rather than a zero size, so callers can tell a
    // missing size from a stored one.
    EXPECT_FALSE(AppGeometry::sizeFromString(QStringLiteral("1280x800")).has_value());
    EXPECT_FALSE(AppGeometry::sizeFromString(QString()).has_value());
    // y-up: a frame 20 higher sits 20 pixels nearer the top.
    const QSizeF screen(1440, 900);
    // The new y is the screen height less the frame's upper edge: 900 - (0 + 100) = 800, and for
    // the raised frame 900 - (20 + 100) = 780.
    EXPECT_EQ(AppGeometry::toQtTopLeft(QRectF(0, 0, 100, 100), screen), QPointF(0, 800));
    EXPECT_EQ(AppGeometry::toQtTopLeft(QRectF(0, 20, 100, 100), screen), QPointF(0, 780));
}

TEST_F(AppTest, FirstProjectWindowWithoutStoredSizeFillsTheScreenCentred)
{
    const PXWorkSpaceModelPtr p = makeProject(QStringLiteral("Physics"));
    makeDelegate(QSizeF(1440, 900));
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(p);
    PXWindow *w = windowOf(p);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(1440, 900));
    // A window as large as the screen may be nudged by the window frame.
    const QPointF origin = w->frame(QSizeF(1440, 900)).topLeft();
    EXPECT_LE(std::abs(origin.x()), 2);
    EXPECT_LE(std::abs(origin.y()), 2);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Physics"));
    EXPECT_EQ(w->minimumSize(), QSize(600, 312));
    auto *controller = qobject_cast<PXMainViewController *>(w->contentViewController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->spaceModel(), p);
    ASSERT_NE(controller->selectedMapModel(), nullptr);
    EXPECT_EQ(delegate->openedSpaceModels(), std::vector<PXWorkSpaceModelPtr>{p});
}

TEST_F(AppTest, SecondWindowCascadesOnlyFromAWindowAtTheCentredPlace)
{
    // The size must be in the defaults before the first window opens, because that window takes
    // its size from there instead of filling the screen.
    UserDefaults::standard().setString(AppDelegate::kLastWindowSize, QStringLiteral("{800, 500}"));
    const PXWorkSpaceModelPtr a = makeProject(QStringLiteral("A"));
    const PXWorkSpaceModelPtr b = makeProject(QStringLiteral("B"));
    const PXWorkSpaceModelPtr c = makeProject(QStringLiteral("C"));
    const QSizeF screen(1440, 900);
    makeDelegate(screen);
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(a);
    PXWindow *wa = windowOf(a);
    // Centring 800 x 500 on 1440 x 900 gives (1440 - 800) / 2 = 320 and (900 - 500) / 2 = 200.
    const QPointF centred(320, 200);
    EXPECT_EQ(wa->frame(screen).topLeft(), centred);
    // The front-to-back window order is set by hand, so placement does not depend on what the
    // window system reports. Here it makes A the main window, which the next window is placed
    // against.
    WinReg::setOrderForTesting({wa->windowHandle()});
    delegate->openNewWindowWithNodeModel(b);
    // A stands exactly at the centred place, so B is moved by 20 in both coordinates, to (340,
    // 220).
    EXPECT_EQ(windowOf(b)->frame(screen).topLeft(), centred + QPointF(20, 20));

    // The main window moved 3 points away: the next window goes to the centre.
    wa->setFrame(QRectF(centred + QPointF(3, 0), wa->size()), screen);
    WinReg::setOrderForTesting({wa->windowHandle()});
    delegate->openNewWindowWithNodeModel(c);
    EXPECT_EQ(windowOf(c)->frame(screen).topLeft(), centred);
}

TEST_F(AppTest, ReopeningAClosedWindowKeepsItsSizeAndFirstProjectStaysUnsaved)
{
    // New projects join the end of the list, so A starts first and B second. The refresh counts
    // below rest on this order.
    const PXWorkSpaceModelPtr a = makeProject(QStringLiteral("A"));
    const PXWorkSpaceModelPtr b = makeProject(QStringLiteral("B"));
    makeDelegate();
    delegate->loadStartUpObjects();
    int refreshes = 0;
    // The observer's lambda holds refreshes by reference, so it must not run once that variable is
    // gone. As ctx is declared after refreshes, it is destroyed before it.
    QObject ctx;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("projectRefreshNotification"), QVariant(), &ctx,
                                                    [&](const Notification &) { ++refreshes; });
    // A is first already: no store of the list, no rebuilt submenus.
    delegate->openNewWindowWithNodeModel(a);
    EXPECT_EQ(refreshes, 0);
    // B moves to the front.
    delegate->openNewWindowWithNodeModel(b);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().front(), b);
    EXPECT_EQ(delegate->openMenu()->actions().first()->text(), QStringLiteral("B"));

    PXWindow *wb = windowOf(b);
    wb->resize(900, 600);
    // Closing hides the window but does not destroy it, which is why wb can still be used below
    // and why opening B again must give back the same object at 900 x 600.
    wb->close();
    EXPECT_FALSE(wb->isVisible());
    delegate->openNewWindowWithNodeModel(b);
    EXPECT_EQ(windowOf(b), wb);
    EXPECT_TRUE(wb->isVisible());
    EXPECT_EQ(wb->size(), QSize(900, 600));
}

TEST_F(AppTest, OpeningAProjectFromHomeClosesItAndTheNextWindowKeepsTheProjectSize)
{
    makeDelegate(QSizeF(1440, 900));
    ASSERT_TRUE(launch());
    ASSERT_NE(delegate->homeWindow(), nullptr);
    // One click makes a project, opens its window and closes the home window, so the checks below
    // need no further step.
    delegate->homeVC()->projectNewBtn()->click();
    EXPECT_FALSE(delegate->homeWindow()->isVisible());
    // The home window's fixed size is its own: nothing is stored for it.
    EXPECT_FALSE(UserDefaults::standard().contains(AppDelegate::kLastWindowSize));
    ASSERT_EQ(delegate->openedSpaceModels().size(), 1u);
    const PXWorkSpaceModelPtr created = delegate->openedSpaceModels().front();
    // With no stored size, the first project window fills the screen given to the delegate.
    EXPECT_EQ(windowOf(created)->size(), QSize(1440, 900));
    // A closed project window's size is what the next one made takes.
    windowOf(created)->resize(1000, 700);
    windowOf(created)->close();
    EXPECT_EQ(UserDefaults::standard().stringForKey(AppDelegate::kLastWindowSize), QStringLiteral("{1000, 700}"));
    delegate->item(QStringLiteral("addProjectItem"))->trigger();
    ASSERT_EQ(delegate->openedSpaceModels().size(), 2u);
    EXPECT_EQ(windowOf(delegate->openedSpaceModels().back())->size(), QSize(1000, 700));
    // Each new project is listed first and stored (save type 7 wrote its rows).
    const PXWorkSpaceModelPtr second = delegate->openedSpaceModels().back();
    EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().front(), second);
    QCoreApplication::processEvents(); // the order is stored after the current work
    // This reads the projects again from the store. It has to come after the pending events have
    // run, or the old order would be read. The projects are then compared by identifier, not by
    // pointer.
    PXSqliteModelManager::shareManager()->initData();
    const auto &reread = PXSqliteModelManager::shareManager()->spaceModels();
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread[0]->identifier(), second->identifier());
    EXPECT_EQ(reread[1]->identifier(), created->identifier());
}

TEST_F(AppTest, SubmenusListEveryProjectAndItemsReachTheDelegate)
{
    const PXWorkSpaceModelPtr a = makeProject(QStringLiteral("A"));
    const PXWorkSpaceModelPtr unnamed = makeProject(QLatin1String(""));
    makeDelegate();
    delegate->loadStartUpObjects();
    ASSERT_EQ(delegate->openMenu()->actions().size(), 2);
    ASSERT_EQ(delegate->deleteMenu()->actions().size(), 2);
    EXPECT_EQ(delegate->openMenu()->actions()[1]->text(), QString());
    // Both parent items are enabled while there is a project to list; the test that deletes the
    // only project checks the opposite state.
    EXPECT_TRUE(delegate->item(QStringLiteral("openProjectItem"))->isEnabled());
    EXPECT_TRUE(delegate->item(QStringLiteral("deleteProjectItem"))->isEnabled());

    // Menu items stand in project order, so index 1 is the second project made.
    delegate->openMenu()->actions()[1]->trigger();
    EXPECT_NE(windowOf(unnamed), nullptr);
    EXPECT_EQ(tracker->events.last(), QStringLiteral("顶部菜单栏或使用快捷键/打开已有项目"));

    // A delete item whose object is not a project still reports.
    QAction stray;
    delegate->deleteMenuAction(&stray);
    EXPECT_EQ(tracker->events.last(), QStringLiteral("顶部菜单栏或使用快捷键/删除项目"));
    EXPECT_EQ(delegate->deleteAlert(), nullptr);
}

TEST_F(AppTest, DeletingTheOnlyProjectOpensHomeThenClosesItsWindow)
{
    const PXWorkSpaceModelPtr p = makeProject(QStringLiteral("Only"));
    makeDelegate();
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(p);
    PXWindow *w = windowOf(p);
    WinReg::setOrderForTesting({w->windowHandle()});
    delegate->deleteModel(p);
    EXPECT_EQ(tracker->events.last(), QStringLiteral("首页/鼠标右键删除项目"));
    // Cancel changes nothing.
    answer(delegate->deleteAlert(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(PXSqliteModelManager::shareManager()->spaceModels().size(), 1u);

    // The first alert has been answered, so the deletion is asked for again and deleteAlert() is
    // read afresh rather than kept from before.
    delegate->deleteModel(p);
    answer(delegate->deleteAlert(), 0);
    EXPECT_FALSE(w->isVisible());
    ASSERT_NE(delegate->homeWindow(), nullptr);
    EXPECT_TRUE(delegate->homeWindow()->isVisible());
    EXPECT_TRUE(PXSqliteModelManager::shareManager()->spaceModels().empty());
    EXPECT_TRUE(delegate->openMenu()->actions().isEmpty());
    EXPECT_FALSE(delegate->item(QStringLiteral("openProjectItem"))->isEnabled());
    EXPECT_FALSE(delegate->item(QStringLiteral("deleteProjectItem"))->isEnabled());
}

TEST_F(AppTest, DeletingFromTheSubmenuClosesOnlyThatProjectsWindow)
{
    const PXWorkSpaceModelPtr a = makeProject(QStringLiteral("A"));
    const PXWorkSpaceModelPtr b = makeProject(QStringLiteral("B"));
    makeDelegate();
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(a);
    delegate->openNewWindowWithNodeModel(b);
    // B is put in front, so the deletion has to find A's window through the project and not simply
    // take the front-most one.
    WinReg::setOrderForTesting({windowOf(b)->windowHandle(), windowOf(a)->windowHandle()});
    // The item is found by its text, since opening B moved it to the front of the list and so
    // changed the menu order.
    QAction *deleteA = nullptr;
    for (QAction *act : delegate->deleteMenu()->actions())
        if (act->text() == QStringLiteral("A"))
            deleteA = act;
    ASSERT_NE(deleteA, nullptr);
    deleteA->trigger();
    answer(delegate->deleteAlert(), 0);
    EXPECT_FALSE(windowOf(a)->isVisible());
    EXPECT_TRUE(windowOf(b)->isVisible());
    // One project is left, so the home window is not opened, unlike when the last project goes.
    EXPECT_EQ(delegate->homeWindow(), nullptr);
    ASSERT_EQ(delegate->deleteMenu()->actions().size(), 1);
    EXPECT_EQ(delegate->deleteMenu()->actions()[0]->text(), QStringLiteral("B"));
}

TEST_F(AppTest, ClosingWindowsStoresSizesAndForgetsTheSkinIndex)
{
    const PXWorkSpaceModelPtr p = makeProject(QStringLiteral("P"));
    makeDelegate();
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(p);
    // The key is set after the window has opened, so that closing it is what has to remove the
    // key.
    UserDefaults::standard().setInteger(QStringLiteral("skinIndex"), 3);
    windowOf(p)->resize(1000, 700);
    windowOf(p)->close();
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("skinIndex")));
    EXPECT_EQ(UserDefaults::standard().stringForKey(AppDelegate::kLastWindowSize), QStringLiteral("{1000, 700}"));

    // The help window (not a PXWindow) ends its modal loop on closing and
    // leaves the stored size alone.
    UserDefaults::standard().setInteger(QStringLiteral("skinIndex"), 3);
    // helpItemAction() blocks in a modal loop until the help window closes, so the close must be
    // scheduled before the call; the timer then fires inside that loop. The window is looked up
    // when the lambda runs, not when it is scheduled. With delegate as context, the timer does
    // nothing once the delegate is destroyed.
    QTimer::singleShot(50, delegate.get(), [this]() { delegate->helpWindow()->close(); });
    delegate->helpItemAction();
    EXPECT_FALSE(delegate->helpWindow()->isVisible());
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("skinIndex")));
    EXPECT_EQ(UserDefaults::standard().stringForKey(AppDelegate::kLastWindowSize), QStringLiteral("{1000, 700}"));
}

TEST_F(AppTest, NonProjectKeyWindowDisablesTheCreateItems)
{
    makeDelegate();
    QWidget other;
    // The key-window handlers are called directly, so no window has to be shown or given real
    // focus.
    delegate->windowDidBecomeKey(&other);
    for (const char *f : {"addFileItem", "addMindFileItem", "addGroupItem"})
        EXPECT_FALSE(delegate->item(QString::fromLatin1(f))->isEnabled()) << f;
    // Losing key status enables the items again, so the plain window's effect does not outlast its
    // time in front.
    delegate->windowDidResignKey(&other);
    for (const char *f : {"addFileItem", "addMindFileItem", "addGroupItem"})
        EXPECT_TRUE(delegate->item(QString::fromLatin1(f))->isEnabled()) << f;
    // A PXWindow becoming key leaves the create items enabled; they are disabled only for the
    // other kind of window.
    PXWindow px;
    delegate->windowDidBecomeKey(&px);
    EXPECT_TRUE(delegate->item(QStringLiteral("addFileItem"))->isEnabled());
}

TEST_F(AppTest, RefreshDataMovesWindowsToFreshlyReadProjects)
{
    const PXWorkSpaceModelPtr p = makeProject(QStringLiteral("P"));
    makeDelegate();
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(p);
    PXWindow *w = windowOf(p);
    delegate->refreshData();
    // The fresh projects may arrive after refreshData() returns, so this keeps running events
    // until the opened project is a different object.
    QTRY_VERIFY(delegate->openedSpaceModels().front() != p);
    const PXWorkSpaceModelPtr fresh = delegate->openedSpaceModels().front();
    // The project is the same by identifier but a new object. The window is handed over rather
    // than made again, and the old object, kept alive here by p, no longer points to it.
    EXPECT_EQ(fresh->identifier(), p->identifier());
    EXPECT_EQ(windowOf(fresh), w);
    EXPECT_EQ(p->window(), nullptr);
}

TEST_F(AppTest, OpenMapModelNoticeShowsTheProjectAndIgnoresOtherObjects)
{
    makeDelegate();
    ASSERT_TRUE(launch());
    const PXWorkSpaceModelPtr p = makeProject(QStringLiteral("P"));
    // The payload that is not a project goes first, so the second notice also shows that the
    // observer still works after ignoring one.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("openMapModelNotice"), QVariant(42));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("openMapModelNotice"),
                                                         PXDocumentWorkSpaceProjects::wrap(p));
    // The window may open only after the notice has returned, so events are run until it is there.
    QTRY_VERIFY(windowOf(p) != nullptr);
    EXPECT_TRUE(windowOf(p)->isVisible());
}

TEST_F(AppTest, DocumentReadersSeeTheMainWindowsProjectAndItsController)
{
    installApplicationInterfaces();
    const PXWorkSpaceModelPtr a = makeProject(QStringLiteral("A"));
    const PXWorkSpaceModelPtr b = makeProject(QStringLiteral("B"));
    makeDelegate();
    delegate->loadStartUpObjects();
    delegate->openNewWindowWithNodeModel(a);
    delegate->openNewWindowWithNodeModel(b);
    // The import and document side passes projects around as QVariant; wrap() and unwrap() convert
    // to and from the model pointer.
    const QVariantList projects{PXDocumentWorkSpaceProjects::wrap(a), PXDocumentWorkSpaceProjects::wrap(b)};
    QWidget plain;
    // The widget must be shown first, because windowHandle() is null until a native window exists.
    plain.show();
    // A window that is not a document window in front: the main window is
    // still the front-most project window.
    WinReg::setOrderForTesting({plain.windowHandle(), windowOf(a)->windowHandle(), windowOf(b)->windowHandle()});
    // B was opened last, yet A is expected: the answer follows the window order, in which A is the
    // first project window once the plain one is passed over.
    EXPECT_EQ(PXDocumentWorkSpaceProjects::unwrap(PXImportProbe::current().projectOfMainWindow(projects)), a);
    WinReg::setOrderForTesting({windowOf(b)->windowHandle()});
    EXPECT_EQ(PXDocumentWorkSpaceProjects::unwrap(PXImportProbe::current().projectOfMainWindow(projects)), b);
    EXPECT_EQ(PXImportProbe::current().controllerOfProject(PXDocumentWorkSpaceProjects::wrap(a)).value<QObject *>(),
              windowOf(a)->contentViewController());
    const PXWorkSpaceModelPtr windowless = makeProject(QStringLiteral("C"));
    // A project without a window gives an invalid QVariant, not one holding a null pointer.
    EXPECT_FALSE(PXImportProbe::current().controllerOfProject(PXDocumentWorkSpaceProjects::wrap(windowless)).isValid());
    // The alert lists show the sidebar's project icon.
    EXPECT_FALSE(PXAlertListView::spaceIcon().isNull());
    // The probe and the icon provider are shared by the whole process, so both are reset here;
    // otherwise later tests would still reach what this one installed.
    PXImportProbe::setCurrent(nullptr);
    PXAlertListView::setSpaceIconProvider({});
    EXPECT_TRUE(PXAlertListView::spaceIcon().isNull());
}
