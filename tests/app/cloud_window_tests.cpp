// The cloud tab of a real project window behind the sign-in gate.
#include "window_fixture.h"

#include "app/PXMainViewControllerCloud.h"
#include "cloud/PXServiceSessionUtil.h"
#include "cloud/PXUser.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "platform/UserDefaults.h"

class CloudWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The gate sends nothing: a host only makes the cloud count as set up.
        UserDefaults::standard().setString(PXServiceSessionUtil::kCloudHostKey, QStringLiteral("127.0.0.1:9"));
        UserDefaults::standard().removeObjectForKey(PXUser::kUserDefaultsKey);
        PXUser::resetForTesting();
    }
    void TearDown() override
    {
        PXUser::currentUser().setFinishAction({});
        PXUser::resetForTesting();
        UserDefaults::standard().removeObjectForKey(PXServiceSessionUtil::kCloudHostKey);
        WindowTest::TearDown();
    }
};

TEST_F(CloudWindowTest, CloudTabSignedOutOpensLoginAndShowsTheTabAfterEachSignIn)
{
    open();
    int lists = 0;
    PXUserInfoCloudCache cache;
    cache.requestProjectGzipInfo = [&](std::function<void(const QString &)> done) {
        ++lists;
        done(QStringLiteral("500"));
    };
    PXUserInfoCloudCache::install(cache);

    controller->segmentControlDidSelectedSegment(controller->segmentControl, 3);
    PXMainCloudActions *actions = cloudActionsOf(controller);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(cloudActionsOf(controller), actions); // one per window
    ASSERT_NE(actions->userLogWC(), nullptr);
    EXPECT_TRUE(actions->userLogWC()->isVisible());
    EXPECT_EQ(lists, 0);

    // Another tab, then sign in: the cloud tab comes back and loads.
    controller->segmentControlDidSelectedSegment(controller->segmentControl, 0);
    PXUser::currentUser().setToken(QStringLiteral("tk"));
    PXUser::currentUser().configIsOnline(true);
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 3);
    EXPECT_FALSE(controller->userInfoView->isHidden());
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(actions->userInfoView()->face(), PXUserInfoView::Face::Empty);

    PXUser::currentUser().signOut();
    PXUser::currentUser().setToken(QStringLiteral("tk2"));
    PXUser::currentUser().configIsOnline(true);
    EXPECT_EQ(lists, 2);
    actions->userLogWC()->close();
    PXUserInfoCloudCache::install({});
}
