// The cloud tab of a real project window behind the sign-in gate.
#include "window_fixture.h"

#include "app/PXMainViewControllerCloud.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "common/widgets/WidgetResources.h"
#include "model/PXMapSqliteModel.h"
#include "platform/UserDefaults.h"
#include "projects/PXOutlineView.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

// Starts each test with a cloud host configured and no user signed in, so cloud commands meet the
// gate first.
class CloudWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The gate sends nothing: a host only makes the cloud count as set up.
        UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QStringLiteral("127.0.0.1:9"));
        // The stored user is removed before the reset, so a user set up afterwards cannot find an
        // earlier test's sign-in.
        UserDefaults::standard().removeObjectForKey(PXUser::kUserDefaultsKey);
        PXUser::resetForTesting();
    }
    void TearDown() override
    {
        // Dropped before the base class tears down, so no finish action set during the test stays
        // behind on the user.
        PXUser::currentUser().setFinishAction({});
        PXUser::resetForTesting();
        UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
        WindowTest::TearDown();
    }
};

// `lists` counts list requests and shows when the gate lets the tab through: 0 while signed out, 1
// after the first sign-in, 2 after the second.
TEST_F(CloudWindowTest, CloudTabSignedOutOpensLoginAndShowsTheTabAfterEachSignIn)
{
    open();
    int lists = 0;
    PXUserInfoCloudCache cache;
    // Answers within the call itself, so the counts can be checked straight after each sign-in
    // without waiting. The reply "500" leaves the view on its Empty face.
    cache.requestProjectGzipInfo = [&](std::function<void(const QString &)> done) {
        ++lists;
        done(QStringLiteral("500"));
    };
    PXUserInfoCloudCache::install(cache);

    // Calls the window's handler directly with the cloud tab's index, 3. Signed out, this opens
    // the login and requests no list.
    controller->segmentControlDidSelectedSegment(controller->segmentControl, 3);
    PXMainCloudActions *actions = cloudActionsOf(controller);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(cloudActionsOf(controller), actions); // one per window
    ASSERT_NE(actions->userLogWC(), nullptr);
    EXPECT_TRUE(actions->userLogWC()->isVisible());
    EXPECT_EQ(lists, 0);

    // Another tab, then sign in: the cloud tab comes back and loads.
    controller->segmentControlDidSelectedSegment(controller->segmentControl, 0);
    // The token is in place before the online state changes, so whatever reacts to the sign-in
    // already finds it.
    PXUser::currentUser().setToken(QStringLiteral("tk"));
    PXUser::currentUser().configIsOnline(true);
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 3);
    EXPECT_FALSE(controller->userInfoView->isHidden());
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(actions->userInfoView()->face(), PXUserInfoView::Face::Empty);

    // The tab reloads on every sign-in checked here, unlike the toolbar commands of the next test,
    // which run once per click.
    PXUser::currentUser().signOut();
    PXUser::currentUser().setToken(QStringLiteral("tk2"));
    PXUser::currentUser().configIsOnline(true);
    EXPECT_EQ(lists, 2);
    actions->userLogWC()->close();
    // The installed stub refers to the local `lists`, so it must be replaced before this function
    // returns.
    PXUserInfoCloudCache::install({});
}

// A command given while signed out waits for one sign-in, runs then and is not repeated by a later
// one. The number of sheets tracks this: 1 after the upload, 2 after the file tree's command, 3
// after the download.
TEST_F(CloudWindowTest, ToolbarAndFileTreeCloudCommandsRunBehindTheGateOnce)
{
    open();
    PXMainCloudActions *actions = cloudActionsOf(controller);
    QList<QPointer<Alert>> sheets;
    // Keeps the alert and ignores the completion callback, so no sheet blocks the test or gets an
    // answer. The QPointers turn null if an alert is deleted.
    actions->setSheetPresenter([&](Alert *a, QWidget *, std::function<void(qint64)>) { sheets << a; });
    const auto signIn = [] {
        PXUser::currentUser().setToken(QStringLiteral("tk"));
        PXUser::currentUser().configIsOnline(true);
    };

    // The toolbar's upload: login first; one sign-in shows the choice once.
    controller->iCloudUploadBtn->click();
    ASSERT_NE(actions->userLogWC(), nullptr);
    EXPECT_TRUE(actions->userLogWC()->isVisible());
    EXPECT_TRUE(sheets.isEmpty());
    signIn();
    ASSERT_EQ(sheets.size(), 1);
    auto *list = qobject_cast<PXAlertListView *>(sheets.at(0)->accessoryView());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->items().contains(QStringLiteral("Physics")));
    // Signs in a second time with no new click. Had the upload stayed pending, a second sheet
    // would appear here.
    PXUser::currentUser().signOut();
    signIn();
    EXPECT_EQ(sheets.size(), 1);

    // The file tree's upload after a right-click on empty space: the
    // window's project through the root item, its sheet in the file
    // commands; the cloud client's progress shows on it.
    QAction *menuItem = nullptr;
    // If several actions carry this name, the last one found is used.
    for (QAction *a : controller->findChildren<QAction *>(QStringLiteral("uploadProject")))
        menuItem = a;
    ASSERT_NE(menuItem, nullptr);
    controller->mainEvent()->fileListView()->setRightSelectedIndex(-1);
    menuItem->trigger();
    ASSERT_EQ(sheets.size(), 2);
    Alert *progress = sheets.at(1);
    EXPECT_EQ(controller->mainEvent()->indicatorAlert(), progress);
    const QString uploading = PXWidgetResources::localizedString("uploading...", "PXLocalize1_5");
    EXPECT_EQ(progress->messageText(), uploading);
    // Half way adds "  (50.0%)" to the text; the full 1.0 switches to the processing text instead
    // of showing 100%.
    PXServiceSessionUtil::defaultUtil()->setProgressValue(0.5);
    EXPECT_EQ(progress->messageText(), uploading + QStringLiteral("  (50.0%)"));
    PXServiceSessionUtil::defaultUtil()->setProgressValue(1.0);
    EXPECT_EQ(progress->messageText(), PXWidgetResources::localizedString("cloudIsProcessing", "PXLocalize1_6"));
    // Nothing answers on the discard port: the network text.
    const QString network = PXWidgetResources::localizedString("plexora.network is disconnected", "PXLocalize1_5");
    // The failure arrives through the event loop, so the text is polled for up to ten seconds and
    // the wait ends as soon as it matches. The first button is then visible.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->messageText() == network; }, 10000));
    EXPECT_FALSE(progress->buttons().first()->isHidden());

    // The toolbar's download signed out: login; one sign-in asks for the
    // list once (nothing answers: the no-data alert).
    PXUser::currentUser().signOut();
    controller->iCloudDownloadBtn->click();
    // Still 2: while signed out, the download opens the login and presents no sheet.
    EXPECT_EQ(sheets.size(), 2);
    signIn();
    const QString noData = PXWidgetResources::localizedString("no_data", "PXLocalize");
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheets.size() == 3; }, 10000));
    EXPECT_EQ(sheets.at(2)->messageText(), noData);
    PXUser::currentUser().signOut();
    signIn();
    // A repeated request would answer later, not within signIn(), so the event loop gets 50 ms
    // before the count is checked to be still 3.
    QTest::qWait(50);
    EXPECT_EQ(sheets.size(), 3);
    actions->userLogWC()->close();
}

// Invokes the view's delegate callbacks directly, so the window's reaction is checked without any
// cloud list or download.
TEST_F(CloudWindowTest, ACloudMapAboutToShowClearsTheCanvasUnderTheOverlayAndAFailureOnlyHidesIt)
{
    open();
    controller->segmentControlDidSelectedSegment(controller->segmentControl, 3);
    PXMainCloudActions *actions = cloudActionsOf(controller);
    ASSERT_NE(actions, nullptr);
    const PXUserInfoViewDelegate &d = actions->userInfoView()->delegate();
    // Both callbacks must be set before they are called below; the assertion stops the test here
    // if the window left one empty.
    ASSERT_TRUE(d.willChangeSelectedFile && d.failChangeSelectedFile);

    auto map = std::make_shared<PXMapSqliteModel>();
    map->setShouldUpdateData(false);
    map->setName(QStringLiteral("Optics"));
    // Empties the log of whatever opening the window and switching tabs recorded, since the
    // comparison below is against the whole list.
    canvas->calls.clear();
    d.willChangeSelectedFile(actions->userInfoView(), map);
    // The order counts: the old map is cleared before the overlay goes up.
    EXPECT_EQ(canvas->calls, (QStringList{QStringLiteral("clearMap"), QStringLiteral("showLoading")}));
    // Checked through the getter because the recording canvas logs nothing when the preview mode
    // changes.
    EXPECT_TRUE(canvas->previewMode());
    EXPECT_TRUE(controller->titleLabel->text().endsWith(QStringLiteral("-Optics")));

    canvas->calls.clear();
    d.failChangeSelectedFile(actions->userInfoView(), map);
    // A list with this single entry also shows that a failure neither clears the canvas again nor
    // loads a map.
    EXPECT_EQ(canvas->calls, QStringList{QStringLiteral("hideLoading")});
    if (actions->userLogWC())
        actions->userLogWC()->close();
}
