/*
 * Exercises the analytics debug window that the ShowDebugMenu default turns on. The fixture tests
 * write the default first and then call load(), because the choice made for a run does not follow
 * later changes. With it on, hits go from the dictionary builders into the controller's list,
 * which the window shows. The last test stands apart and covers the code timing window and its
 * counter.
 */
#include "platform/UserDefaults.h"
#include "support/HBGADictionaryBuilder.h"
#include "support/PXAnalyticsDebugWindowController.h"
#include "support/PXTimeProfiler.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct DebugWindowFixture : ::testing::Test
{
    void TearDown() override
    {
        // The on/off choice outlives a test; without this reset the next test would inherit it,
        // whatever it writes to the default.
        PXAnalyticsDebugWindowController::resetForTesting();
        UserDefaults::standard().removeObjectForKey(QStringLiteral("ShowDebugMenu"));
    }
};

TEST_F(DebugWindowFixture, OffMeansNoControllerAndNothingShown)
{
    UserDefaults::standard().setBool(QStringLiteral("ShowDebugMenu"), false);
    PXAnalyticsDebugWindowController::load();
    EXPECT_EQ(PXAnalyticsDebugWindowController::sharedController(), nullptr);
    // Has to be harmless with no controller: the loop below fails if this call leaves a window
    // named AnalyticsWindow behind.
    PXAnalyticsDebugWindowController::showWindow(nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("AnalyticsWindow"));
    // The decision holds for the run.
    UserDefaults::standard().setBool(QStringLiteral("ShowDebugMenu"), true);
    EXPECT_EQ(PXAnalyticsDebugWindowController::sharedController(), nullptr);
}

TEST_F(DebugWindowFixture, OnListsHitsNewestFirst)
{
    UserDefaults::standard().setBool(QStringLiteral("ShowDebugMenu"), true);
    PXAnalyticsDebugWindowController::load();
    PXAnalyticsDebugWindowController *controller = PXAnalyticsDebugWindowController::sharedController();
    ASSERT_NE(controller, nullptr);
    // The returned builders are dropped: creating a hit is enough to get it listed, without
    // build() or a client.
    HBGADictionaryBuilder::createEventWithCategory(QStringLiteral("首页"), QStringLiteral("first"), std::nullopt,
                                                   std::nullopt);
    HBGADictionaryBuilder::createScreenView(QStringLiteral("单个项目详情页"));
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->eventsArray().size(), 2);
    // The screen view was created second, so it sits at index 0 and the event has moved to index
    // 1.
    EXPECT_EQ(controller->eventsArray()[0].value(QStringLiteral("t")).toString(), QStringLiteral("appview"));
    EXPECT_EQ(controller->eventsArray()[1].value(QStringLiteral("ea")).toString(), QStringLiteral("first"));

    PXAnalyticsDebugWindowController::showWindow(nullptr);
    QWidget *window = controller->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), QStringLiteral("AnalyticsWindow"));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const QImage image = window->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const QByteArray out = qgetenv("PLEXORA_PNG_DIR"); !out.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("analytics_debug_window.png")));
}

TEST(CodeRunTimeWindow, EmptyListAndNoOpCounter)
{
    PXCodeRunTimeDebugWindow window;
    EXPECT_EQ(window.eventsArrayController()->rowCount(), 0);
    // A full begin, break, end round leaves the count at 0 and the counter not started.
    PXCodeRunTimeCount *counter = PXCodeRunTimeCount::shareInstance();
    counter->beginDataCount();
    counter->breakPoint();
    counter->endCount();
    EXPECT_EQ(counter->countNum, 0);
    EXPECT_FALSE(counter->started);
}

} // namespace
