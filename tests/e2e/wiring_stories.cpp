// The window's services, menus, help and web pages, pictures, photos and
// window geometry, reached as a user reaches them.

#include "e2e_fixture.h"

#include "FakeCloudService.h"
#include "app/AppGeometry.h"
#include "app/PXMainViewControllerCloud.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/PXSegment.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"
#include "support/PXHelpWindowController.h"

#include <algorithm>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTimer>

namespace {

QString text(const char *key, const char *table, const char *fallback = "")
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), QString::fromUtf8(fallback));
}

// The item of a menu with that title (its key-equivalent text aside).
QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == title)
            return a;
    return nullptr;
}

// A protected member made callable: how many slots a signal reaches.
struct SignalPeek : QObject
{
    using QObject::receivers;
};
int receiversOf(const QObject *object, const char *signal)
{
    return (object->*(&SignalPeek::receivers))(signal);
}

} // namespace

class WiringStory : public AppStory
{
protected:
    void SetUp() override
    {
        AppStory::SetUp();
        PXUser::resetForTesting();
    }
    void TearDown() override
    {
        AppStory::TearDown();
        PXUser::resetForTesting();
        PXMainControllerEvent::setFileChooser({});
        PXMainViewController::setPreferredLanguagesForTesting({});
    }

    static PXOutlineView *treeOf(PXMainViewController *c) { return c->mainEvent()->fileListView(); }

    static QPoint rowPoint(PXOutlineView *tree, int row)
    {
        return tree->visualRect(tree->indexOfRow(row)).center();
    }

    // The visible modal dialog's first button that answers Return (an
    // alert sheet), pressed.
    static bool answerSheet(int buttonIndex = 0)
    {
        QDialog *sheet = nullptr;
        if (!waitFor([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && !qobject_cast<PXHelpWindowController *>(d))
                        sheet = d;
                return sheet != nullptr;
            }))
            return false;
        const QList<QPushButton *> buttons = sheet->findChildren<QPushButton *>();
        if (buttonIndex >= buttons.size())
            return false;
        buttons.at(buttonIndex)->click();
        return true;
    }
};

// Signing in through the account button: the cloud tab asks for the
// login, the loopback service answers, and the button shows the signed-in
// state; the panel browses the window's own project.
TEST_F(WiringStory, AccountButtonFollowsTheSignInAndTheCloudTabShowsTheWindowsProject)
{
    Loopback::FakeCloudService service;
    ASSERT_TRUE(service.start());
    service.addAccount(QStringLiteral("ann@example.org"), QStringLiteral("secret-pw1"), QStringLiteral("u1"));
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());

    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->userInofBtn->property("imageName").toString(), QStringLiteral("user_off_icon"));
    // The panel was told the window's project when the project was set.
    PXMainCloudActions *cloud = cloudActionsOf(c);
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->userInfoView()->openID(), c->spaceModel()->identifier());
    // The service holds the cloud copy of this project and another one.
    const QString mine = c->spaceModel()->identifier();
    service.putProject(QJsonObject{{"identifier", mine}, {"name", "Mine in the cloud"}, {"rootFileIdentifier", mine + "-f"}});
    service.putFile(QJsonObject{{"identifier", mine + "-f"}, {"name", "root"}, {"workSpaceIdentifier", mine}, {"type", 0}});
    service.putProject(QJsonObject{{"identifier", "other"}, {"name", "Someone else"}, {"rootFileIdentifier", "other-f"}});
    service.putFile(QJsonObject{{"identifier", "other-f"}, {"name", "root"}, {"workSpaceIdentifier", "other"}, {"type", 0}});

    // The account button opens the cloud tab, which asks for the login.
    QTest::mouseClick(c->userInofBtn, Qt::LeftButton);
    EXPECT_EQ(c->segmentControl->selectedIndex(), 3);
    ASSERT_TRUE(waitFor([&] { return cloud->userLogWC() && cloud->userLogWC()->isVisible(); }));
    PXUserLogController *login = cloud->userLogWC();
    login->emailTextField->setFocus();
    QTest::keyClicks(login->emailTextField, QStringLiteral("ann@example.org"));
    QTest::keyClicks(login->pwdTextField, QStringLiteral("secret-pw1"));
    ASSERT_TRUE(login->doneBtn->isEnabled());
    QTest::mouseClick(login->doneBtn, Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return c->userInofBtn->property("imageName").toString() == QLatin1String("user_on_icon"); }));
    EXPECT_FALSE(PXUser::currentUser().token().isEmpty());
    EXPECT_TRUE(PXUser::currentUser().isOnline());
    // Signed in, the pending action showed the cloud list: the window's own
    // project, not the other one.
    ASSERT_TRUE(waitFor([&] { return cloud->userInfoView()->projectNameLabel->text() == QLatin1String("Mine in the cloud"); }));
}

// An offline user's stored token is cleared by the account button's
// refresh, and the button shows the signed-out state.
TEST_F(WiringStory, AnOfflineUsersTokenIsClearedByTheAccountButton)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXUser::currentUser().setToken(QStringLiteral("stale-token"));
    PXUser::currentUser().setIsOnline(false);
    NotificationCenter::defaultCenter().postNotification(PXUser::kLogStateChangeNotice);
    EXPECT_TRUE(PXUser::currentUser().token().isEmpty());
    EXPECT_EQ(c->userInofBtn->property("imageName").toString(), QStringLiteral("user_off_icon"));
}

// On a Simplified Chinese system the discussion-group title comes from the
// cloud service's group information.
TEST_F(WiringStory, GroupTitleComesFromTheService)
{
    Loopback::FakeCloudService service;
    ASSERT_TRUE(service.start());
    service.supportGroup = QJsonObject{{"qq", "246810"}, {"url", ""}, {"edition", "1"}};
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    PXMainViewController::setPreferredLanguagesForTesting({QStringLiteral("zh-Hans-CN")});
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    PXMainViewController::setPreferredLanguagesForTesting({});
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(waitFor([&] { return c->qqSignBtn->text() == PXMainViewController::qqTitle(QStringLiteral("246810")); }))
        << c->qqSignBtn->text().toStdString();
}

// The help button and the Help menu item open the help window; the menu's
// feedback item opens the feedback page at its own address.
TEST_F(WiringStory, HelpButtonAndHelpMenuOpenTheHelpWindowAndFeedbackOpensItsPage)
{
    UserDefaults::standard().setString(QStringLiteral("Services/feedbackPageUrl"), QStringLiteral("https://example.org/feedback"));
    UserDefaults::standard().setString(QStringLiteral("Services/questionnaireUrl"), QStringLiteral("https://example.org/survey"));
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);

    const std::vector<std::pair<const char *, std::function<void()>>> roads{
        {"help button", [c] { QTest::mouseClick(c->helpBtn, Qt::LeftButton); }},
        {"Help menu", [this] { delegate().item(QStringLiteral("helpItem"))->trigger(); }},
    };
    for (const auto &[name, open] : roads) {
        SCOPED_TRACE(name);
        QString shown;
        // The window runs modally: it is looked at and closed from inside.
        QTimer::singleShot(50, [&shown] {
            if (auto *help = qobject_cast<PXHelpWindowController *>(QApplication::activeModalWidget())) {
                shown = help->isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden");
                help->close();
            }
        });
        open();
        EXPECT_EQ(shown, QStringLiteral("visible"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("HelpMark")));

    openedUrls.clear();
    delegate().item(QStringLiteral("feedbackItem"))->trigger();
    ASSERT_NE(delegate().feedBackWindow(), nullptr);
    EXPECT_TRUE(delegate().feedBackWindow()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !openedUrls.isEmpty(); }));
    EXPECT_EQ(openedUrls.first(), QUrl(QStringLiteral("https://example.org/feedback")));
}

// The project header's menu renames the project (header, window title and
// store) and deletes it after its confirmation.
TEST_F(WiringStory, HeaderMenuRenamesAndDeletesTheProject)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const PXWorkSpaceModelPtr project = c->spaceModel();

    QAction *rename = menuItem(c->projectViewMenu, text("gallery.Rename", "Localize"));
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    QLineEdit *field = c->projectNameField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitFor([&] { return field->hasFocus() && !field->isReadOnly(); }));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Calculus"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return windowOf(c)->windowTitle() == QLatin1String("Calculus"); }));
    EXPECT_EQ(project->name(), QStringLiteral("Calculus"));
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        ASSERT_TRUE(db.open());
        PXResultSetPtr rs = db.executeQuery(QStringLiteral("select name from t1_workspace where identifier = ?"),
                                            {project->identifier()});
        ASSERT_TRUE(rs && rs->next());
        EXPECT_EQ(rs->stringForColumn(QStringLiteral("name")), QStringLiteral("Calculus"));
    }

    QAction *del = menuItem(c->projectViewMenu, text("common.Delete", "Localize"));
    ASSERT_NE(del, nullptr);
    del->trigger();
    ASSERT_TRUE(answerSheet(0));
    // The only project is gone: the home window comes back.
    ASSERT_TRUE(waitFor([&] { return PXSqliteModelManager::shareManager()->spaceModels().empty(); }));
    ASSERT_TRUE(waitFor([&] { return delegate().homeWindow() && delegate().homeWindow()->isVisible(); }));
    EXPECT_FALSE(windowOf(c)->isVisible());
}

// "Create a new folder" from the file tree's menu lands under the row that
// was right-clicked, not under the selected row; from the header menu it
// lands at the end of the root folder.
TEST_F(WiringStory, NewFolderFromAContextMenuLandsUnderTheRightClickedRow)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    const QString folderTitle = text("Create a new folder", "PXLocalize");

    // The header menu: a folder at the end of the root folder.
    menuItem(c->projectViewMenu, folderTitle)->trigger();
    ASSERT_TRUE(waitFor([&] { return c->rootTreeNode()->childNodes().size() == 2; }));
    const std::shared_ptr<PXTreeNode> folder = c->rootTreeNode()->childNodes().back();
    EXPECT_EQ(folder->type(), 0u);
    // Its rename opened: leave it as it is.
    if (QLineEdit *f = c->mainEvent()->textFieldInRenameView())
        QTest::keyClick(f, Qt::Key_Return);
    QCoreApplication::processEvents();

    // Select the map (row 0), then right-click the folder's row.
    int folderRow = -1;
    for (int row = 0; row < 8; ++row)
        if (tree->treeNodeAtRow(row) == folder)
            folderRow = row;
    ASSERT_GE(folderRow, 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(tree, 0));
    ASSERT_TRUE(waitFor([&] { return tree->selectedRow() == 0; }));
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(tree, folderRow));
    EXPECT_EQ(tree->selectedRow(), 0) << "a right press does not select";

    menuItem(c->rightClickMenu, folderTitle)->trigger();
    ASSERT_TRUE(waitFor([&] { return folder->childNodes().size() == 1; }));
    EXPECT_EQ(folder->childNodes().front()->type(), 0u);
    EXPECT_EQ(c->rootTreeNode()->childNodes().size(), 2u);
}

// A map exported from the file tree's menu and imported again through the
// header menu: the "File importing ..." sheet turns into its finished state
// with its button, and the tree holds the imported map.
TEST_F(WiringStory, ImportSheetTurnsIntoItsFinishedState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath(QStringLiteral("map.plexora"));
    // The open and save panels answer with the document's path.
    PXMainControllerEvent::setFileChooser(
        [document](QWidget *, bool, const QString &, const QStringList &, std::function<void(const QString &)> answer) {
            answer(document);
        });
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(tree, 0));
    menuItem(c->rightClickMenu, text("iOS_export", "PXLocalize1_2"))->trigger();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(document).size() > 0; }));

    menuItem(c->projectViewMenu, text("Import_File", "PXLocalize1_2"))->trigger();
    ASSERT_TRUE(waitFor([&] { return c->indicatorImport() && c->indicatorImport()->sheet(); }));
    Alert *sheet = c->indicatorImport();
    auto *message = sheet->contentView()->findChild<QLabel *>(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(waitFor([&] {
        return message->text() == text("import_lodd_finish", "PXLocalize1_6", "File import completed");
    })) << message->text().toStdString();
    ASSERT_FALSE(sheet->buttons().isEmpty());
    EXPECT_TRUE(sheet->buttons().first()->isVisibleTo(sheet->contentView()));
    sheet->buttons().first()->click();
    EXPECT_TRUE(waitFor([&] { return c->rootTreeNode()->childNodes().size() == 2; }));
}

// Undo chosen from the Edit menu with the mouse acts as its key does: the
// last map edit (a new child node) is undone.
TEST_F(WiringStory, EditMenuUndoUndoesTheLastMapEditAsItsKeyDoes)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString map = c->selectedMapModel()->identifier();
    const struct
    {
        const char *road;
        std::function<void()> undo;
    } rows[] = {
        {"Edit menu", [this] { delegate().item(QStringLiteral("undoItem"))->trigger(); }},
        {"key", [c] { key(c, Qt::Key_Z, Qt::ControlModifier); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.road);
        ASSERT_EQ(storedColumn(map).size(), 1);
        clickNode(c, rootOf(c));
        key(c, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return storedColumn(map).size() == 2; }));
        // The new node's edit starts (a key before then would wait for it
        // and act in the editor); Escape ends it.
        ASSERT_TRUE(waitFor([&] { return c->mapView()->editNode() != nullptr; }));
        key(c, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !c->mapView()->editNode(); }));
        row.undo();
        EXPECT_TRUE(waitFor([&] { return storedColumn(map).size() == 1; })) << storedColumn(map).join(',').toStdString();
    }
}

// Backspace on a selected node that is not being edited is the node menu's
// Delete: its confirmation takes the keyboard, and Return answers it.
TEST_F(WiringStory, BackspaceDeletesASelectedNodeAfterConfirmation)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const QString map = c->selectedMapModel()->identifier();
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return storedColumn(map).size() == 2; }));
    // The new node's edit starts a moment later (keys typed before then are
    // its text); Escape ends it.
    ASSERT_TRUE(waitFor([&] { return c->mapView()->editNode() != nullptr; }));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !c->mapView()->editNode(); }));
    ASSERT_EQ(c->mapView()->selectedNodes().size(), 1);
    PXMapNode *child = c->mapView()->selectedNodes().first();
    ASSERT_NE(child, c->mapView()->rootNode());

    key(c, Qt::Key_Backspace);
    QWidget *popup = nullptr;
    ASSERT_TRUE(waitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
    // The alert's first button has the focus, so Return answers it.
    ASSERT_NE(popup->focusWidget(), nullptr);
    EXPECT_TRUE(qobject_cast<QPushButton *>(popup->focusWidget()));
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return storedColumn(map).size() == 1; }));

    // The root is not deleted: Backspace passes on.
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Backspace);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(storedColumn(map).size(), 1);

    // Command+1, the menu's Insert function, on the selected root: its
    // editing starts with an empty formula.
    key(c, Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return c->mapView()->editNode() == c->mapView()->rootNode(); }));
}

// Every visible button of the top bar does something when pressed; the
// colour buttons open the format tab and the account button the cloud tab.
TEST_F(WiringStory, EveryVisibleTopBarButtonActs)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    for (QAbstractButton *b : c->topNaviView->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(c))
            continue;
        const int wired = receiversOf(b, SIGNAL(clicked(bool))) + receiversOf(b, SIGNAL(clicked())) +
                          receiversOf(b, SIGNAL(pressed())) + receiversOf(b, SIGNAL(released()));
        EXPECT_GT(wired, 0) << b->objectName().toStdString() << " does nothing";
    }

    const struct
    {
        QAbstractButton *button;
        qint64 tab;
    } rows[] = {{c->textColorPickBtn, 0}, {c->backColorPickBtn, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.button->objectName().toStdString());
        c->selectRightTab(2);
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(c->segmentControl->selectedIndex(), row.tab);
        EXPECT_TRUE(c->rightMenuBackview->isVisibleTo(c));
    }
}

// The format tab shows the font the selected node is drawn in, face
// included, and the map's controls the map's own font (its root's), not
// the first font the system lists.
TEST_F(WiringStory, FormatTabShowsTheFontsInUse)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    if (c->mapView()->editNode())
        key(c, Qt::Key_Escape);
    clickNode(c, rootOf(c));
    ASSERT_TRUE(waitFor([&] { return c->mapView()->selectedNodes().size() == 1; }));
    const QString family = c->fontNamePopBtn->title();
    EXPECT_FALSE(family.trimmed().isEmpty());
    EXPECT_FALSE(c->fontTypePopBtn->title().trimmed().isEmpty());
    EXPECT_EQ(c->globalFontName->title(), family);
    EXPECT_EQ(c->globalFontType->title(), c->fontTypePopBtn->title());
    EXPECT_EQ(c->globalFontSize->currentText(), c->fontSizeBtn->currentText());
}

// At the smallest width the window allows, no button of the top bar
// overlaps another or is cut off by the window's edge.
TEST_F(WiringStory, TopBarFitsTheSmallestWindow)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXWindow *w = windowOf(c);
    w->resize(w->minimumSize().width(), 500);
    ASSERT_TRUE(waitFor([&] { return w->width() == w->minimumSize().width(); }));
    QCoreApplication::processEvents();
    QList<QWidget *> shown;
    for (QWidget *b : c->normalNaviView->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->isVisibleTo(c) && (qobject_cast<QAbstractButton *>(b) || qobject_cast<PXSegment *>(b)))
            shown << b;
    ASSERT_GT(shown.size(), 5);
    const QRect bar = c->normalNaviView->rect();
    for (int i = 0; i < shown.size(); ++i) {
        const QRect r = shown[i]->geometry();
        EXPECT_TRUE(bar.contains(r)) << shown[i]->objectName().toStdString() << " is cut off";
        EXPECT_GE(r.width(), shown[i]->minimumSizeHint().boundedTo(shown[i]->maximumSize()).width())
            << shown[i]->objectName().toStdString() << " is squeezed";
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(r.intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " overlaps " << shown[j]->objectName().toStdString();
    }
}

// A maximised project window opens maximised at the next start.
TEST_F(WiringStory, ASecondStartRestoresTheMaximisedWindow)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    // The window starts smaller than the screen, so maximising grows it.
    windowOf(c)->resize(700, 500);
    ASSERT_TRUE(waitFor([&] { return windowOf(c)->width() == 700; }));
    QCoreApplication::processEvents();
    auto offsetFromCentre = [c] {
        return viewportPointOf(c, rootOf(c)) - viewportOf(c)->rect().center();
    };
    const QPoint before = offsetFromCentre();
    windowOf(c)->showMaximized();
    ASSERT_TRUE(waitFor([&] { return windowOf(c)->isMaximized(); }));
    QTest::qWait(50);
    // The map stays centred where it was.
    const QPoint after = offsetFromCentre();
    EXPECT_LE((after - before).manhattanLength(), 4) << before.x() << "," << before.y() << " -> " << after.x() << ","
                                                    << after.y();
    // Quitting closes the windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    run.reset();
    PXSqliteModelManager::resetSharedManagerForTesting();

    ASSERT_TRUE(start());
    ASSERT_FALSE(delegate().openedSpaceModels().empty());
    PXMainViewController *again = controllerOf(delegate().openedSpaceModels().front());
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowOf(again)));
    EXPECT_TRUE(windowOf(again)->isMaximized());
    // The home window's fixed size is not the project window's.
    const std::optional<QSizeF> stored =
        AppGeometry::sizeFromString(UserDefaults::standard().stringForKey(AppDelegate::kLastWindowSize));
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(*stored, QSizeF(720, 600));
}

// On a 1280 x 800 screen (the offscreen platform's, in a process of its
// own) the first project window's frame lies inside the screen.
TEST_F(WiringStory, FirstProjectWindowFitsA1280By800Screen)
{
    if (qEnvironmentVariableIsSet("WIRING_SCREEN_CHILD")) {
        ASSERT_TRUE(start());
        PXMainViewController *c = newProjectFromHome();
        ASSERT_NE(c, nullptr);
        // A second start opens the project's window first.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        run.reset();
        PXSqliteModelManager::resetSharedManagerForTesting();
        ASSERT_TRUE(start());
        PXMainViewController *first = controllerOf(delegate().openedSpaceModels().front());
        ASSERT_NE(first, nullptr);
        PXWindow *w = windowOf(first);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(300);
        const QRect screen = w->screen()->availableGeometry();
        ASSERT_EQ(w->screen()->geometry().size(), QSize(1280, 800));
        EXPECT_TRUE(screen.contains(w->frameGeometry()))
            << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
            << w->frameGeometry().width() << "x" << w->frameGeometry().height();
        EXPECT_GE(w->frameGeometry().top(), screen.top());
        return;
    }
    // The child: this story alone, on a screen of that size with window
    // frames, in its own home folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"windowFrameMargins": true, "screens": [{"name": "s", "x": 0, "y": 0, "width": 1280, "height": 800,
               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WIRING_SCREEN_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WiringStory.FirstProjectWindowFitsA1280By800Screen")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// The map's row stays selected when the root's new text renames the map and
// the file tree reloads: the first time with the project (it still had the
// default name), then the map alone.
TEST_F(WiringStory, RenamingTheMapByItsRootKeepsItsRowSelected)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(waitForMap(c));
    PXOutlineView *tree = treeOf(c);
    ASSERT_TRUE(waitFor([&] { return tree->selectedRow() == 0; })) << "a new project's map row is selected";
    const std::shared_ptr<PXTreeNode> mapItem = tree->treeNodeAtRow(0);
    ASSERT_TRUE(mapItem && mapItem->type() == PXTreeNode::Map);

    for (const QString &name : {QStringLiteral("Orbits"), QStringLiteral("Orbits 2")}) {
        clickNode(c, rootOf(c));
        key(c, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
        type(c, name);
        key(c, Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
        ASSERT_TRUE(waitFor([&] { return mapItem->name() == name; })) << name.toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(tree->treeNodeAtRow(tree->selectedRow()), mapItem) << name.toStdString();
        EXPECT_EQ(c->mapView()->mapModel(), mapItem->nodeModel()) << "the map stays on the canvas";
    }
    EXPECT_EQ(c->spaceModel()->name(), QStringLiteral("Orbits"));
}

// Nodes copied and pasted with Ctrl+C and Ctrl+V: the paste reloads the file
// tree while Ctrl is held, and the open map's row stays selected, so the
// tree still shows which map is open.
TEST_F(WiringStory, NodesPastedWithCtrlVKeepTheMapsRowSelected)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    ASSERT_TRUE(waitFor([&] { return tree->selectedRow() == 0; })) << "a new project's map row is selected";
    const std::shared_ptr<PXTreeNode> mapItem = tree->treeNodeAtRow(0);

    clickNode(c, rootOf(c));
    PXMapNodeView *child = addChild(c, QStringLiteral("Forces"));
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(c->mapView()->selectedNodes(), QList<PXMapNode *>{child});
    key(c, Qt::Key_C, Qt::ControlModifier);
    key(c, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return child->subNodes.size() == 1; })) << "the copy is pasted under the node";
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->selectedRows(), QList<int>{0});
    EXPECT_TRUE(tree->treeNodeAtRow(tree->selectedRow()) == mapItem) << "the open map's row";
}

// A second click on the open map's row, left alone, opens its name for a
// rename once the click's time is up.
TEST_F(WiringStory, ASecondClickOnTheOpenMapsRowStartsARename)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    ASSERT_TRUE(waitFor([&] { return tree->selectedRow() == 0; }));
    const QString name = tree->treeNodeAtRow(0)->name();

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(tree, 0));
    ASSERT_TRUE(waitFor([&] { return c->mainEvent()->textFieldInRenameView() != nullptr; }));
    QLineEdit *field = c->mainEvent()->textFieldInRenameView();
    EXPECT_EQ(field->text(), name);
    EXPECT_TRUE(field->hasFocus());
}

// The same click followed at once by a click on a node and the keys of a new
// child: when the click's time runs out the student is typing into the node,
// so no rename opens; the keys stay in the node and the map keeps its name.
TEST_F(WiringStory, KeysTypedIntoANodeRightAfterAClickOnTheMapsRowStayInTheNode)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    ASSERT_TRUE(waitFor([&] { return tree->selectedRow() == 0; }));
    const std::shared_ptr<PXTreeNode> mapItem = tree->treeNodeAtRow(0);
    const QString name = mapItem->name();

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(tree, 0));
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    PXMapNodeView *child = editedNode(c);
    // Until the row's click has had its time.
    ASSERT_TRUE(waitFor([&] {
        const QList<QTimer *> timers = tree->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
        return std::none_of(timers.begin(), timers.end(), [](const QTimer *t) { return t->isActive(); });
    }));
    type(c, QStringLiteral("Forces"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; })) << "the Return ends the node's edit";

    EXPECT_EQ(c->mainEvent()->textFieldInRenameView(), nullptr);
    EXPECT_EQ(mapItem->name(), name);
    EXPECT_EQ(child->text, QStringLiteral("Forces"));
    EXPECT_EQ(child->functionLabel()->text(), QStringLiteral("Forces"));
}
