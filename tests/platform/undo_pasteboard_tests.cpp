/*
 * Exercises the undo manager and the pasteboard inside a running Qt application. The undo tests
 * register closures that write an old value back, let processEvents() end the automatic group,
 * then call undo() and redo() and compare values, stack state and notifications. The pasteboard
 * tests write through the wrapper, or straight to the Qt clipboard, and read back both content and
 * change count. The group runner and the clipboard are shared by the whole process, so the runner
 * is taken out again after use and counts are measured from a start value.
 */
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/UndoGroupRunner.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// A toy record whose setter registers its own inverse, as the models do.
struct Counter
{
    // Not owned. It stays the first member because the tests build a record as Counter c{&um}.
    UndoManager *um;
    int value = 0;
    void set(int v)
    {
        const int old = value;
        // Undo calls set(old), which comes through here again and so supplies the redo action:
        // going back from 2 to 1 registers a set(2). The closure keeps this record's address, so
        // the record must stay in place while the manager can still run it.
        um->registerUndo(this, [this, old] { set(old); }, "Set");
        value = v;
    }
};

} // namespace

TEST(UndoManager, UndoAndRedoAlternate)
{
    UndoManager um;
    Counter c{&um};
    c.set(1);
    // Ends the turn, so set(1) and set(2) land in separate groups. In one group, a single undo
    // would go from 2 straight to 0.
    QCoreApplication::processEvents();
    c.set(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(um.canUndo());
    EXPECT_FALSE(um.canRedo());
    EXPECT_EQ(um.undoActionName(), "Set");

    um.undo();
    EXPECT_EQ(c.value, 1);
    EXPECT_TRUE(um.canRedo());
    um.redo();
    EXPECT_EQ(c.value, 2);
    um.undo();
    EXPECT_EQ(c.value, 1);
    um.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(um.canUndo());
    um.redo();
    um.redo();
    EXPECT_EQ(c.value, 2);
    EXPECT_FALSE(um.canRedo());

    // A fresh change drops the redo stack.
    um.undo();
    // The undo just before leaves a group to redo; without it the next check would hold even if
    // set() dropped nothing.
    c.set(5);
    EXPECT_FALSE(um.canRedo());
}

TEST(UndoManager, AnInstalledRunnerWrapsEachUndoneOrRedoneGroupOnce)
{
    std::vector<QString> log;
    setUndoGroupRunner([&](const std::function<void()> &actions) {
        log.push_back("begin");
        actions();
        log.push_back("end");
    });
    UndoManager um;
    um.setGroupsByEvent(false);
    um.beginUndoGrouping();
    // The log's address serves as the target here; the closures do the writing.
    um.registerUndo(&log, [&] { log.push_back("first"); });
    um.registerUndo(&log, [&] {
        log.push_back("second");
        // Registered while undoing: goes to the redo stack.
        um.registerUndo(&log, [&] { log.push_back("redo"); });
    });
    um.endUndoGrouping();
    um.undo();
    um.redo();
    // The runner writes to the local log, so it must be gone before the log is.
    setUndoGroupRunner({});
    // A group is undone last action first, hence second before first. One begin and end pair
    // surrounds the whole group, not each action.
    EXPECT_EQ(log, (std::vector<QString>{"begin", "second", "first", "end", "begin", "redo", "end"}));
    EXPECT_FALSE(um.canRedo());
}

TEST(UndoManager, GroupsByTurnAndExplicitly)
{
    UndoManager um;
    Counter a{&um}, b{&um};
    // Both changes share one automatic group, so a single undo resets both records.
    a.set(1);
    b.set(1);
    // Still the same event-loop turn: undo closes the open group first.
    EXPECT_EQ(um.groupingLevel(), 1);
    um.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    um.redo();
    EXPECT_EQ(a.value + b.value, 2);

    um.beginUndoGrouping();
    a.set(7);
    QCoreApplication::processEvents(); // explicit groups outlive the turn
    b.set(7);
    um.endUndoGrouping();
    um.undo();
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 1);
}

TEST(UndoManager, LevelsAndTargetRemoval)
{
    UndoManager um;
    // Three groups are made but two are kept: undo goes 3, 2, 1, and the step back to 0 is lost.
    um.setLevelsOfUndo(2);
    Counter a{&um};
    for (int v = 1; v <= 3; ++v) {
        a.set(v);
        QCoreApplication::processEvents();
    }
    um.undo();
    um.undo();
    EXPECT_EQ(a.value, 1);
    EXPECT_FALSE(um.canUndo()); // the oldest group was dropped

    UndoManager um2;
    Counter x{&um2}, y{&um2};
    x.set(1);
    y.set(1);
    QCoreApplication::processEvents();
    y.set(2);
    QCoreApplication::processEvents();
    // This empties the second group and leaves only x's action in the first. The emptied group
    // must not count as a step, since one undo has to reach x.
    um2.removeAllActionsWithTarget(&y);
    EXPECT_TRUE(um2.canUndo());
    um2.undo();
    EXPECT_EQ(x.value, 0);
    EXPECT_EQ(y.value, 2);
    EXPECT_FALSE(um2.canUndo());
}

TEST(UndoManager, ReportsStateAndNotifies)
{
    UndoManager um;
    QObject ctx;
    QStringList seen;
    auto &nc = NotificationCenter::defaultCenter();
    for (const QString &n : {UndoManager::DidOpenUndoGroupNotification, UndoManager::DidCloseUndoGroupNotification,
                             UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification})
        nc.addObserver(n, QVariant::fromValue(&um), &ctx, [&seen](const Notification &note) { seen << note.name; });
    bool undoingInside = false;
    um.registerUndo(&um, [&] {
        undoingInside = um.isUndoing();
        EXPECT_FALSE(um.isRedoing());
    });
    QCoreApplication::processEvents();
    um.undo();
    EXPECT_TRUE(undoingInside);
    EXPECT_FALSE(um.isUndoing());
    // The first open and close come from the registration and the end of the turn. The second pair
    // comes from undo(), which opens a group even though the action registers nothing.
    EXPECT_EQ(seen, (QStringList{"NSUndoManagerDidOpenUndoGroupNotification",
                                 "NSUndoManagerDidCloseUndoGroupNotification",
                                 "NSUndoManagerDidOpenUndoGroupNotification",
                                 "NSUndoManagerDidCloseUndoGroupNotification",
                                 "NSUndoManagerDidUndoChangeNotification"}));
}

TEST(Pasteboard, TextAndChangeCount)
{
    auto &pb = Pasteboard::general();
    const qint64 start = pb.changeCount();
    ASSERT_TRUE(pb.setString(QString::fromUtf8("x² 中")));
    EXPECT_EQ(pb.string(), QString::fromUtf8("x² 中"));
    EXPECT_EQ(pb.changeCount(), start + 1);
    pb.clearContents();
    EXPECT_EQ(pb.changeCount(), start + 2);
    EXPECT_TRUE(pb.string().isEmpty());
    // Another program's change counts too.
    QGuiApplication::clipboard()->setText("from elsewhere");
    // This write bypassed the wrapper, so the count cannot rest on the wrapper's own calls alone.
    EXPECT_EQ(pb.changeCount(), start + 3);
    EXPECT_EQ(pb.string(), "from elsewhere");
}

TEST(Pasteboard, AddressesAndImages)
{
    auto &pb = Pasteboard::general();
    const qint64 start = pb.changeCount();
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")), QUrl(QStringLiteral("https://x.org/i.png"))};
    ASSERT_TRUE(pb.setUrls(urls));
    EXPECT_EQ(pb.urls(), urls);
    // Both addresses name picture files, yet addresses alone do not make an image.
    EXPECT_TRUE(pb.image().isNull());
    EXPECT_EQ(pb.changeCount(), start + 1);

    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(pb.setImage(image));
    EXPECT_TRUE(pb.urls().isEmpty()) << "an image replaces the addresses";
    const QImage back = pb.image();
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(7, 5));
    EXPECT_EQ(back.pixelColor(3, 2), QColor(Qt::red));
    pb.clearContents();
    EXPECT_TRUE(pb.image().isNull());
    EXPECT_TRUE(pb.urls().isEmpty());
}
