// Key window, screen reports of the base controller and alerts as sheets.
#include "common/PXTrackerSink.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXBaseViewController.h"
#include "common/widgets/PXKeyWindow.h"
#include "platform/WinReg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Keeps the reported names in order and with repeats, so that a test can tell two reports of one
// screen from a single one.
struct ScreenRecorder : PXTrackerSink {
    QStringList screens;
    void trackScreenWithName(const QString& name) override { screens.append(name); }
};
}  // namespace

// Another window is made active first, so that the key window has to take activation over from it
// instead of getting it as the only window there.
TEST(PXKeyWindow, BecomesTheKeyWindowOnceShown) {
    WinReg::install();
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    PXKeyWindow key;
    key.resize(120, 40);
    EXPECT_TRUE(key.canBecomeKeyWindow());
    EXPECT_TRUE(key.windowFlags().testFlag(Qt::FramelessWindowHint));
    key.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&key));
    EXPECT_EQ(QApplication::activeWindow(), &key);
    // Compared only after the show, since a widget has no window handle until its native window
    // exists.
    EXPECT_EQ(WinReg::keyWindow(), key.windowHandle());
    EXPECT_EQ(WinReg::frontWindow(), key.windowHandle());
}

TEST(PXBaseViewController, ReportsItsScreenNameOnEveryShow) {
    auto recorder = std::make_shared<ScreenRecorder>();
    PXTrackerSink::setCurrent(recorder);
    PXBaseViewController unnamed;
    unnamed.show();
    // A controller without a screen name reports nothing when shown.
    EXPECT_TRUE(recorder->screens.isEmpty());
    PXBaseViewController named;
    named.setScreenName(QStringLiteral("首页"));
    named.show();
    named.hide();
    named.show();
    // Two shows give two entries, and the hide between them adds none.
    EXPECT_EQ(recorder->screens, (QStringList{QStringLiteral("首页"), QStringLiteral("首页")}));
    // Takes the recorder out again, so that controllers shown by later tests don't report to it.
    PXTrackerSink::setCurrent(nullptr);
}

TEST(AlertSheet, AnswersWithTheButtonPositionAndIsModalToItsWindow) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    for (int pressed = 0; pressed < 3; ++pressed) {
        Alert alert;
        alert.setMessageText(QStringLiteral("Sure?"));
        alert.addButtonWithTitle(QStringLiteral("One"));
        alert.addButtonWithTitle(QStringLiteral("Two"));
        alert.addButtonWithTitle(QStringLiteral("Three"));
        QList<qint64> answers;
        // Returns while the sheet is still open; the answer comes through the handler during the
        // click below.
        alert.beginSheetModalForWindow(&window, [&](qint64 r) { answers.append(r); });
        QDialog* sheet = alert.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->parentWidget(), &window);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        alert.buttons()[pressed]->click();
        // Answers count from 1000 by the order of adding: the third button, position 2, gives
        // 1002. Comparing the whole list also shows that the handler ran just once.
        EXPECT_EQ(answers, QList<qint64>{1000 + pressed});
        EXPECT_EQ(alert.sheet(), nullptr);
        // The alert can be shown again.
        alert.beginSheetModalForWindow(&window, [&](qint64 r) { answers.append(r); });
        // Escape answers like the last button.
        QTest::keyClick(alert.sheet(), Qt::Key_Escape);
        // In the first two rounds the list ended in 1000 or 1001 before this, so there 1002 can
        // only come from Escape.
        EXPECT_EQ(answers.last(), 1002);
    }
}
