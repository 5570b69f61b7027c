// The cloud side of a project window: the sign-in gate and its pending
// actions, the cloud tab's list request, the panel's reactions and the
// progress sheet of the panel's downloads and deletions.
#include "account_fixture.h"

#include "cloud/ui/PXCloudSyncController.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXRegisterController.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXAlertListView.h"
#include "common/widgets/PXPopover.h"
#include "model/PXMapSqliteModel.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using Loopback::ScriptedReply;

// Drives PXMainCloudActions and a real PXUserInfoView without a main window. SetUp hands the
// actions a CloudWindow whose callbacks only record: window calls go to trace, copies to saved,
// reloads to reloaded, and progress alerts to sheets. List requests are parked in pendingList
// until a test answers them with finishList, so the state while a request is running can be
// checked. A test usually triggers something through actions or the panel's delegate, calls signIn
// or finishList where needed, then compares the records.
class CloudActions : public AccountFixture
{
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        PXUserInfoCloudCache cache;
        cache.cacheSpaceModels = [this] { return projects; };
        cache.requestProjectGzipInfo = [this](std::function<void(const QString &)> done) {
            ++listRequests;
            // The callback is stored and not called, so the panel stays in its waiting state until
            // finishList hands over a state string.
            pendingList = std::move(done);
        };
        PXUserInfoCloudCache::install(cache);

        panel = new PXUserInfoView();
        PXMainCloudActions::CloudWindow w;
        w.selectedRightTab = [this] { return tab; };
        // Showing the cloud tab must also move tab to 3, because loadCloudListData asks
        // selectedRightTab and sends no request when another tab is selected.
        w.showCloudTab = [this] {
            tab = 3;
            ++cloudTabShown;
        };
        w.setPreviewMode = [this](bool on) { trace << QStringLiteral("preview:%1").arg(on); };
        w.clearMap = [this] { trace << QStringLiteral("clear"); };
        // The bool prints as a digit, so "loading:0:x" means the indicator was shown under tag x
        // and "loading:1:x" means it was hidden.
        w.showLoading = [this](bool hide, const QString &tag) { trace << QStringLiteral("loading:%1:%2").arg(hide).arg(tag); };
        w.setTitle = [this](const QString &t) { trace << QStringLiteral("title:") + t; };
        w.loadReadOnly = [this](const PXMapModelPtr &m) { trace << QStringLiteral("load:") + m->identifier(); };
        w.project = [this] { return project; };
        w.reloadProject = [this](const PXWorkSpaceModelPtr &p) { reloaded << p; };
        w.saveIntoProject = [this](const PXMapModelPtr &copy, const PXWorkSpaceModelPtr &) { saved << copy; };
        w.iCloudDownload = [this] { trace << QStringLiteral("icloud"); };
        actions = std::make_unique<PXMainCloudActions>(w, panel);
        // One millisecond keeps the self-closing of finished sheets short; the sheet test waits
        // longer than this before it looks.
        actions->setClosingDelayMs(1);
        // Instead of opening the alert, the presenter keeps it together with its answer callback.
        // sheetDone is overwritten by the next sheet, so it answers the latest one only.
        actions->setSheetPresenter([this](Alert *alert, QWidget *, std::function<void(qint64)> done) {
            sheets << alert;
            sheetDone = std::move(done);
        });
        project = std::make_shared<PXWorkSpaceModel>();
        project->setIdentifier(QStringLiteral("P"));
    }
    void TearDown() override
    {
        // The actions hold the raw panel pointer, so they go first and the panel second. The
        // installed cache holds lambdas that capture this fixture, so it is replaced by an empty
        // one before the fixture is gone.
        actions.reset();
        delete panel;
        PXUserInfoCloudCache::install({});
        user().setFinishAction({});
        AccountFixture::TearDown();
    }
    void finishList(const QString &state)
    {
        // The callback is moved out and the member reset before the call, so a callback that
        // starts another list request can park its own without it being wiped afterwards. With
        // nothing parked the call does nothing.
        auto done = std::move(pendingList);
        pendingList = {};
        if (done)
            done(state);
    }
    void signIn()
    {
        // Reactions to a sign-in happen inside this helper: tests read their counters right after
        // it without running an event loop.
        user().setToken(QStringLiteral("tk"));
        user().configIsOnline(true);
    }

    PXUserInfoView *panel = nullptr;
    std::unique_ptr<PXMainCloudActions> actions;
    QList<std::shared_ptr<PXWorkSpaceModel>> projects;
    std::function<void(const QString &)> pendingList;
    int listRequests = 0;
    qint64 tab = 0;
    int cloudTabShown = 0;
    QStringList trace;
    PXWorkSpaceModelPtr project;
    QList<PXWorkSpaceModelPtr> reloaded;
    QList<PXMapModelPtr> saved;
    // QPointer turns null when an alert is deleted, so a closed sheet does not leave a dangling
    // entry here.
    QList<QPointer<Alert>> sheets;
    std::function<void(qint64)> sheetDone;
};

TEST_F(CloudActions, CloudTabSignedOutOpensLoginAndLoadsAfterEverySignIn)
{
    actions->showCloudListView();
    EXPECT_EQ(cloudTabShown, 1);
    ASSERT_NE(actions->userLogWC(), nullptr);
    EXPECT_TRUE(actions->userLogWC()->isVisible());
    EXPECT_EQ(actions->userLogWC()->size(), QSize(380, 420));
    EXPECT_EQ(listRequests, 0);

    signIn(); // the pending action shows and loads the tab without a click
    EXPECT_EQ(cloudTabShown, 2);
    EXPECT_EQ(listRequests, 1);
    // The request is still parked at this point, so the update button stays disabled until
    // finishList delivers the state.
    EXPECT_FALSE(panel->btnUpdateNow->isEnabled());
    finishList(QStringLiteral("200"));
    EXPECT_TRUE(panel->btnUpdateNow->isEnabled());
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty); // no cloud project

    user().signOut();
    // The pending action of the cloud tab survives its first run. The count goes from 1 for the
    // signed-out call to 2 for the first sign-in and 3 for this one, with one list request per
    // sign-in.
    signIn(); // it does not clear itself
    EXPECT_EQ(cloudTabShown, 3);
    EXPECT_EQ(listRequests, 2);
    actions->userLogWC()->close();
}

TEST_F(CloudActions, ToolbarStylePendingActionRunsOnceFileTreeStyleKeepsRunning)
{
    int toolbar = 0;
    // The last argument decides how long the second function stays registered: with true it is
    // dropped after one run, so two sign-ins leave toolbar at 1; with false, as below, it runs
    // again at the next sign-in.
    actions->signInGate([] {}, [&] { ++toolbar; }, false, true);
    signIn();
    user().signOut();
    signIn();
    EXPECT_EQ(toolbar, 1);

    int kept = 0;
    // The gate runs its first function at once for a signed-in user, so the user must be signed
    // out before the second function can become pending.
    user().signOut();
    actions->signInGate([] {}, [&] { ++kept; }, false, false);
    signIn();
    user().signOut();
    signIn();
    EXPECT_EQ(kept, 2);

    int now = 0;
    actions->signInGate([&] { ++now; }, [] {}, false, true); // signed in: at once
    EXPECT_EQ(now, 1);
    actions->userLogWC()->close();
}

TEST_F(CloudActions, NotConfiguredGateShowsTheToastInsteadOfTheLoginWindow)
{
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QString());
    actions->showCloudListView();
    // The login window is not even created, and comparing the whole toast list also proves that
    // the message appears exactly once.
    EXPECT_EQ(actions->userLogWC(), nullptr);
    EXPECT_EQ(errorToasts, QStringList{PXServiceSessionUtil::notConfiguredText()});
}

TEST_F(CloudActions, ListLoadsOnlyOnTheCloudTabAndFailuresShowTheEmptyFace)
{
    signIn();
    tab = 1;
    actions->loadCloudListData();
    // No gate was passed before this sign-in, so nothing is pending and the count stays at 0 until
    // a load is asked for on tab 3.
    EXPECT_EQ(listRequests, 0);
    tab = 3;
    panel->selectedMapModel = std::make_shared<PXMapSqliteModel>();
    actions->loadCloudListData(QStringLiteral("ignored"));
    // Checked before finishList: the old selection is dropped when the load starts, not when the
    // reply arrives.
    EXPECT_EQ(panel->selectedMapModel, nullptr);
    finishList(QStringLiteral("500"));
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
    EXPECT_TRUE(panel->btnShowProject->isEnabled());
}

TEST_F(CloudActions, PanelSignInButtonsOpenTheirWindowsAndSelectTheTab)
{
    panel->signInBtn->click();
    ASSERT_NE(actions->registerWC(), nullptr);
    EXPECT_TRUE(actions->registerWC()->isVisible());
    PXRegisterController *first = actions->registerWC();
    actions->showRegWC();
    EXPECT_NE(actions->registerWC(), first); // a new one at every opening
    signIn();
    // The tab started at 0, so the value 3 shows that opening the register window also left a
    // pending action that selects and loads the cloud tab.
    EXPECT_EQ(tab, 3);
    EXPECT_EQ(listRequests, 1);
    // Signed in, the buttons still open their windows.
    panel->loginBtn->click();
    EXPECT_TRUE(actions->userLogWC()->isVisible());
    actions->userLogWC()->close();
    actions->registerWC()->closeAction();
}

TEST_F(CloudActions, PreviewReactionsAndCopiesIntoTheProject)
{
    auto map = std::make_shared<PXMapSqliteModel>();
    map->setShouldUpdateData(false);
    map->setIdentifier(QStringLiteral("cm"));
    map->setName(QStringLiteral("Cloud map"));
    // The test plays the panel's part by calling the delegate functions that the actions have set
    // on it, so no file has to be selected or downloaded.
    const PXUserInfoViewDelegate &d = panel->delegate();
    d.willChangeSelectedFile(panel, map);
    d.didChangeSelectedFile(panel, map);
    d.failChangeRecycleSelectedFile(panel, map);
    // The full list is compared, so order and absence count too: the map is cleared before the new
    // one is loaded, and the only entry that hides the indicator comes from the failure callback.
    EXPECT_EQ(trace, (QStringList{QStringLiteral("preview:1"), QStringLiteral("clear"),
                                  QStringLiteral("loading:0:willChangeSelectedFile"), QStringLiteral("title:Cloud-Cloud map"),
                                  QStringLiteral("load:cm"), QStringLiteral("loading:1:failChangeRecycleSelectedFile")}));
    d.currentProjectSaveNode(panel, map);
    d.currentProjectSaveNode(panel, map);
    ASSERT_EQ(saved.size(), 2);
    // Saving the same node twice must give two separate maps. Each copy gets an identifier of its
    // own, different from the other and from the source's "cm", so they cannot collide inside the
    // project.
    EXPECT_NE(saved.at(0)->identifier(), saved.at(1)->identifier());
    EXPECT_NE(saved.at(0)->identifier(), QStringLiteral("cm"));
    EXPECT_EQ(reloaded, (QList<PXWorkSpaceModelPtr>{project, project}));
    panel->iCloudBtn->click();
    EXPECT_EQ(trace.last(), QStringLiteral("icloud"));
}

TEST_F(CloudActions, ProgressSheetOfDownloadsAndDeletions)
{
    struct Case
    {
        const char *name;
        std::function<void(const PXUserInfoViewDelegate &, PXUserInfoView *)> begin;
        std::function<void(const PXUserInfoViewDelegate &, PXUserInfoView *)> end;
        QString message;
        QString informative;
        // True when the sheet goes away by itself after the closing delay, false when it stays
        // until the user answers it.
        bool closes;
    };
    auto item = PXTreeNode::initWithName(QStringLiteral("x"), 1);
    const PXUserInfoViewDelegate::DeleteTarget target = item;
    // The flag of the deletion callbacks selects the success text: true gives "Successfully
    // deleted", false gives "Success". On failure the state string selects the detail: 205 reports
    // the expired login, 207 gives only "error" and 500 blames the connection.
    const Case cases[] = {
        {"download done", [&](auto &d, auto *p) { d.beginDownloadFile(p, item); }, [&](auto &d, auto *p) { d.endDownliadFile(p, item); },
         QStringLiteral("Download Completed"), QString(), true},
        {"download failed", [&](auto &d, auto *p) { d.beginDownloadFile(p, item); }, [&](auto &d, auto *p) { d.failDownliadFile(p, item); },
         QStringLiteral("Download Failed"), QString(), true},
        {"deleted for good", [&](auto &d, auto *p) { d.beginDeleteFile(p, target, true); },
         [&](auto &d, auto *p) { d.endDeleteFile(p, target, true); }, QStringLiteral("Successfully deleted"), QString(), true},
        {"moved to the trash", [&](auto &d, auto *p) { d.beginDeleteFile(p, target, false); },
         [&](auto &d, auto *p) { d.endDeleteFile(p, target, false); }, QStringLiteral("Success"), QString(), true},
        {"205", [&](auto &d, auto *p) { d.beginDeleteFile(p, target, false); },
         [&](auto &d, auto *p) { d.failDeleteFile(p, target, QStringLiteral("205"), false); }, QStringLiteral("Failed to delete"),
         QStringLiteral("Login has expired, please log in again!"), false},
        {"207", [&](auto &d, auto *p) { d.beginDeleteFile(p, target, true); },
         [&](auto &d, auto *p) { d.failDeleteFile(p, target, QStringLiteral("207"), true); }, QStringLiteral("Failed to delete"),
         QStringLiteral("error"), false},
        {"500", [&](auto &d, auto *p) { d.beginDeleteFile(p, target, true); },
         [&](auto &d, auto *p) { d.failDeleteFile(p, target, QStringLiteral("500"), true); }, QStringLiteral("Failed to delete"),
         QStringLiteral("Internet unavailable, please try again later"), false},
    };
    const PXUserInfoViewDelegate &d = panel->delegate();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty list makes the size check below prove that this case opened
        // exactly one sheet, and makes first() the alert of this case.
        sheets.clear();
        c.begin(d, panel);
        ASSERT_EQ(sheets.size(), 1);
        Alert *alert = sheets.first();
        EXPECT_EQ(actions->indicatorAlert(), alert);
        // The recording presenter never shows the alert, so isVisible() would be false either way.
        // isVisibleTo() tells whether the button would appear together with its content view.
        // While work is running the button is hidden and the accessory view is there; the end call
        // swaps the two.
        EXPECT_FALSE(alert->buttons().first()->isVisibleTo(alert->contentView()));
        EXPECT_NE(alert->accessoryView(), nullptr);
        c.end(d, panel);
        EXPECT_EQ(alert->messageText(), c.message);
        EXPECT_EQ(alert->informativeText(), c.informative);
        EXPECT_TRUE(alert->buttons().first()->isVisibleTo(alert->contentView()));
        EXPECT_EQ(alert->accessoryView(), nullptr);
        settle();
        // The condition never holds, so the wait uses its whole limit of 20 against a closing
        // delay of 1 ms. Afterwards only indicatorAlert() is read and alert is not dereferenced,
        // since a closed sheet may be gone.
        Loopback::waitUntil([] { return false; }, 20);
        EXPECT_EQ(actions->indicatorAlert() == nullptr, c.closes);
        if (!c.closes) {
            // Failure sheets have to be answered here, which also leaves no sheet open for the
            // next case.
            sheetDone(1000); // OK
            EXPECT_EQ(actions->indicatorAlert(), nullptr);
        }
    }
    // A cancelled name-clash answer closes the sheet at once.
    d.beginDownloadFile(panel, item);
    // There is no wait before the check: unlike a finished download, a cancelled one skips the
    // closing delay.
    d.cancelDownliadFile(panel, nullptr);
    EXPECT_EQ(actions->indicatorAlert(), nullptr);
    // Ending without a sheet does nothing.
    d.endDownliadFile(panel, item);
}

TEST_F(CloudActions, SheetsRender)
{
    const PXUserInfoViewDelegate &d = panel->delegate();
    auto item = PXTreeNode::initWithName(QStringLiteral("x"), 1);
    d.beginDownloadFile(panel, item);
    render(sheets.last()->contentView(), QStringLiteral("sheet_downloading"));
    d.endDownliadFile(panel, item);
    // The end call changes the running sheet in place, so last() is still the alert rendered
    // above, now with its final text.
    render(sheets.last()->contentView(), QStringLiteral("sheet_download_done"));
    d.beginDeleteFile(panel, PXUserInfoViewDelegate::DeleteTarget(item), false);
    d.failDeleteFile(panel, PXUserInfoViewDelegate::DeleteTarget(item), QStringLiteral("205"), false);
    render(sheets.last()->contentView(), QStringLiteral("sheet_delete_failed"));
    sheetDone(1000);
}

// ------------------------------------------------------------ sync sheet

TEST_F(AccountFixture, SyncSheetModesButtonsAndHelp)
{
    PXCloudSyncController sheet;
    EXPECT_TRUE(sheet.downloadMode());
    // The texts are remembered rather than spelled out: the title has to differ between the modes
    // while the message has to stay the same.
    const QString downloadTitle = sheet.titleLabel->text();
    const QString message = sheet.messageLabel->text();
    EXPECT_FALSE(sheet.iCloudDownloadBtn->isHidden());
    EXPECT_FALSE(sheet.helpBtn->isHidden());
    sheet.setDownloadMode(false);
    EXPECT_TRUE(sheet.iCloudDownloadBtn->isHidden());
    EXPECT_TRUE(sheet.helpBtn->isHidden());
    EXPECT_NE(sheet.titleLabel->text(), downloadTitle);
    EXPECT_EQ(sheet.messageLabel->text(), message);
    // Back to download mode, the one that offers the iCloud button, before that button is clicked
    // below.
    sheet.setDownloadMode(true);

    struct Case
    {
        QPushButton *button;
        int code;
    };
    for (const Case &c : {Case{sheet.doneBtn, 1}, Case{sheet.cancelBtnView, 0}, Case{sheet.iCloudDownloadBtn, 3}}) {
        QList<int> codes;
        // Setting a completion also makes the ended sheet answer again, which lets one sheet serve
        // all three buttons. It captures the codes of this round by reference and is replaced at
        // the start of the next.
        sheet.setCompletion([&](int code) { codes << code; });
        c.button->click();
        c.button->click(); // the sheet has ended: no second answer
        EXPECT_EQ(codes, QList<int>{c.code});
    }

    // A long help text wraps at 230 and the popover grows in height.
    QLabel field;
    QFont font = field.font();
    font.setPointSize(12);
    const QSize small = PXCloudSyncController::getSizeForTextField(&field, QStringLiteral("Short"), font);
    // Forty blanks, each replaced by "word ", give 200 characters in 40 words: too long for one
    // line of 230, so the text has to wrap and end up more than twice as high as "Short".
    const QSize big = PXCloudSyncController::getSizeForTextField(&field, QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word ")), font);
    EXPECT_LE(big.width(), 230);
    EXPECT_GT(big.height(), small.height() * 2);
    sheet.helpAction();
    ASSERT_NE(sheet.helpPopover(), nullptr);
    QWidget *root = sheet.helpPopover()->contentView();
    ASSERT_NE(root, nullptr);
    // The popover may be 20 wider than the text limit of 230, which leaves room for margins.
    EXPECT_LE(root->width(), 250);
    EXPECT_GT(root->height(), 60);
    render(root, QStringLiteral("sync_help"));

    PXAlertListView *list = PXAlertListView::alertListView();
    list->setItems({QStringLiteral("Algebra"), QStringLiteral("Geometry"), QStringLiteral("Calculus")});
    sheet.setListView(list);
    sheet.resize(420, 380);
    render(&sheet, QStringLiteral("sync_sheet_download"));
    sheet.setDownloadMode(false);
    render(&sheet, QStringLiteral("sync_sheet_upload"));
}

// A list request that fails says what failed in the panel (not the empty
// cloud), and one that stalls can be cancelled from the panel at once.
TEST_F(CloudActions, ListFailuresSayWhatFailedAndAStalledListCanBeCancelled)
{
    PXCloudCacheManager cache;
    // List requests now go through a real PXCloudCacheManager to the scripted service, so this
    // test waits for replies with waitUntil where the others call finishList.
    PXUserInfoCloudCache::installOver(&cache);
    signIn();
    tab = 3;
    struct Row {
        const char *name;
        ScriptedReply reply;
        // A fragment the panel's error must contain. Null marks the row whose reply is well formed
        // but carries a state, where "state 205" is expected instead.
        const char *says;
    };
    const Row rows[] = {
        {"bad JSON", ScriptedReply::text(Loopback::gzipAsText("{not json"), "application/json"), "bad JSON"},
        {"bad gzip", ScriptedReply::text("plain text, not gzip", "application/json"), "not valid compressed data"},
        {"server error", ScriptedReply::text("oops", "text/plain", 500), "HTTP 500"},
        {"expired login", ScriptedReply::json(R"({"state":"205"})"), nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedReply reply = row.reply;
        if (!row.says) // a state: the gzip list answers gzip-as-text
            reply = ScriptedReply::text(Loopback::gzipAsText(row.reply.body), "application/json");
        service.setFault("/data/dataInfoGzipList", reply, 1);
        actions->loadCloudListData();
        // The button is disabled as soon as the load starts, so seeing it enabled means this
        // request has ended and not that the wait looked too early.
        ASSERT_TRUE(Loopback::waitUntil([&] { return panel->btnUpdateNow->isEnabled(); }));
        EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
        const QString expected = row.says ? QString::fromUtf8(row.says) : QStringLiteral("state 205");
        EXPECT_TRUE(panel->listError().contains(expected)) << panel->listError().toStdString();
        EXPECT_EQ(panel->noDataLabel->text(), panel->listError());
        EXPECT_FALSE(panel->listCancelButton()->isVisibleTo(panel));
        signIn(); // the expired login signed the user out
    }

    // A stalled reply: Cancel ends the wait at once; nothing comes later.
    service.setFault("/data/dataInfoGzipList", ScriptedReply::noAnswer(), 1);
    panel->resize(300, 500);
    // The rows above have already used this path, so the wait below looks for growth over this
    // count to be sure that the stalled request itself has reached the service.
    const qsizetype before = service.requestsTo("/data/dataInfoGzipList").size();
    actions->loadCloudListData();
    ASSERT_TRUE(Loopback::waitUntil([&] { return service.requestsTo("/data/dataInfoGzipList").size() > before; }));
    EXPECT_FALSE(panel->btnUpdateNow->isEnabled());
    ASSERT_TRUE(panel->listCancelButton()->isVisibleTo(panel));
    EXPECT_TRUE(cache.isListRequestRunning());
    QTest::mouseClick(panel->listCancelButton(), Qt::LeftButton);
    // Checked straight after the click without waiting: cancelling has to free the button and end
    // the request in the cache within the click itself.
    EXPECT_TRUE(panel->btnUpdateNow->isEnabled());
    EXPECT_FALSE(cache.isListRequestRunning());
    EXPECT_EQ(panel->listError(), PXUserInfoView::listCancelledText());
    EXPECT_FALSE(panel->listCancelButton()->isVisibleTo(panel));

    // A good list afterwards: the empty cloud, without an error.
    service.clearFaults();
    actions->loadCloudListData();
    // A cancelled request must not block the next one, and a good reply has to remove the cancel
    // text that listError() still held.
    ASSERT_TRUE(Loopback::waitUntil([&] { return panel->btnUpdateNow->isEnabled(); }));
    EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
    EXPECT_TRUE(panel->listError().isEmpty());
}
