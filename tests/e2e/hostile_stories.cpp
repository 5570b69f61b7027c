// Hostile and huge input: documents, pastes and imports that must neither
// hang the window nor lose a word about what happened.

#include "e2e_fixture.h"

// ---- Network forms (cloud panel and login) --------------------------------
// The cloud tab against the loopback fake cloud service: the user signs in
// through the login window with the keyboard and one click, and a cloud
// list that fails says so in the panel instead of showing an empty cloud.

#include "FakeCloudService.h"
#include "app/PXMainViewControllerCloud.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXSegment.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Clicks a widget at its centre.
void clickWidget(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

} // namespace

class CloudListStory : public AppStory
{
};

TEST_F(CloudListStory, AFailedCloudListSaysWhatFailedInThePanel)
{
    struct Row {
        const char *name;
        Loopback::ScriptedReply reply;
        const char *says;
    };
    const Row rows[] = {
        {"server error", Loopback::ScriptedReply::text("oops", "text/plain", 500), "HTTP 500"},
        {"bad gzip", Loopback::ScriptedReply::text("not gzip", "application/json"), "compressed data"},
    };
    Loopback::FakeCloudService service;
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, service.hostAndPort());
    const QString email = QStringLiteral("student@example.org");
    const QString password = QStringLiteral("pw-story");
    service.addAccount(email, password, QStringLiteral("u7"));
    service.setFault("/data/dataInfoGzipList", rows[0].reply);

    // The cloud tab: its segment button in the right panel.
    QList<PXAutoPopBtn *> segments = c->segmentControl->findChildren<PXAutoPopBtn *>();
    std::sort(segments.begin(), segments.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    ASSERT_GE(segments.size(), 4);
    clickWidget(segments[3]);
    EXPECT_EQ(c->segmentControl->selectedIndex(), 3);
    PXMainCloudActions *actions = cloudActionsOf(c);
    ASSERT_NE(actions, nullptr);
    PXUserLogController *login = actions->userLogWC();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login));

    // Sign in: type into both fields, then one click on Login.
    clickWidget(login->emailTextField);
    QTest::keyClicks(login->emailTextField, email);
    clickWidget(login->pwdTextField);
    QTest::keyClicks(login->pwdTextField, password);
    clickWidget(login->doneBtn);
    ASSERT_TRUE(waitFor([] { return PXUser::currentUser().isOnline(); }));
    EXPECT_EQ(service.requestsTo("/user/login").size(), 1);

    PXUserInfoView *panel = actions->userInfoView();
    ASSERT_TRUE(waitFor([&] { return !panel->listError().isEmpty(); }));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        service.setFault("/data/dataInfoGzipList", row.reply);
        if (row.reply.status != rows[0].reply.status || row.reply.body != rows[0].reply.body) {
            clickWidget(panel->btnUpdateNow); // refresh the list
            ASSERT_TRUE(waitFor([&] { return panel->btnUpdateNow->isEnabled() && panel->listError().contains(QLatin1String(row.says)); }));
        }
        EXPECT_EQ(panel->face(), PXUserInfoView::Face::Empty);
        EXPECT_TRUE(panel->noDataLabel->isVisible());
        EXPECT_TRUE(panel->noDataLabel->text().contains(QLatin1String(row.says))) << panel->noDataLabel->text().toStdString();
    }
    service.clearFaults();
    UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
}
