// Window order by activation, key window and main window.
#include "platform/WinReg.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// requestActivate() only asks the window system, so this waits for the window to become active. It
// returns false on a timeout, which callers must assert before they rely on the order.
bool activate(QWindow &w)
{
    w.requestActivate();
    return QTest::qWaitForWindowActive(&w);
}
} // namespace

TEST(WinReg, OrderFollowsActivationAndMainIsTheFrontDocumentWindow)
{
    WinReg::install();
    QWindow a, b, tool;
    for (QWindow *w : {&a, &b, &tool}) {
        w->resize(100, 100);
        w->show();
    }
    WinReg::setDocumentWindow(&a, true);
    WinReg::setDocumentWindow(&b, true);
    ASSERT_TRUE(activate(a));
    ASSERT_TRUE(activate(b));
    ASSERT_TRUE(activate(tool));
    QList<QWindow *> order = WinReg::orderedWindows();
    // Other windows of the process may be listed too, so only the first three are compared.
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.mid(0, 3), (QList<QWindow *>{&tool, &b, &a}));
    EXPECT_EQ(WinReg::keyWindow(), &tool);
    // The tool window is in front but unmarked, so the next marked window, b, is main.
    EXPECT_EQ(WinReg::mainWindow(), &b);

    ASSERT_TRUE(activate(a));
    EXPECT_EQ(WinReg::frontWindow(), &a);
    EXPECT_EQ(WinReg::mainWindow(), &a);

    // Hidden windows leave the order; unmarked windows are never main.
    a.hide();
    EXPECT_FALSE(WinReg::orderedWindows().contains(&a));
    EXPECT_EQ(WinReg::mainWindow(), &b);
    WinReg::setDocumentWindow(&b, false);
    EXPECT_EQ(WinReg::mainWindow(), nullptr);
}

TEST(WinReg, TestsCanSetTheOrderAndTheKeyWindow)
{
    QWindow a, b;
    WinReg::setDocumentWindow(&b, true);
    // Neither window is shown; the order set here alone decides that a is front and key.
    WinReg::setOrderForTesting({&a, &b});
    EXPECT_EQ(WinReg::frontWindow(), &a);
    EXPECT_EQ(WinReg::keyWindow(), &a);
    EXPECT_EQ(WinReg::mainWindow(), &b);
    WinReg::setKeyWindowForTesting(&b);
    EXPECT_EQ(WinReg::keyWindow(), &b);
    // The order holds addresses of local windows, so it is emptied before they go.
    WinReg::setOrderForTesting({});
    WinReg::setKeyWindowForTesting(nullptr);
    EXPECT_FALSE(WinReg::orderedWindows().contains(&a));
}
