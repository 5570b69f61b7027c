/*
 * Starts real shell children through PXAdbAsyncTask::launchPath and checks which of its callbacks
 * fire, in what order and with what text. Delivery::run logs each callback as a short word and
 * keeps the pieces of text, waiting until the exit callback has come; the tests then compare the
 * log and the joined pieces. Bad paths are tried without a Delivery, since there the call must
 * throw and call nothing back.
 */
#include "media/PXAdbAsyncTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run delivered, in order.
struct Delivery {
    QStringList events;  // "launch", "out", "err", "exit"
    QStringList output;
    QStringList errors;
    int exits = 0;

    // The word "sh" after the script becomes $0, so the extra arguments begin at $1 and "$@" holds
    // them alone. The callbacks capture this, so the Delivery must outlive the child.
    void run(const QString& script, const QVariantList& extra = {}, const QString& folder = QString())
    {
        QVariantList arguments{QStringLiteral("-c"), script, QStringLiteral("sh")};
        arguments += extra;
        PXAdbAsyncTask::launchPath(
            QStringLiteral("/bin/sh"), folder, arguments,
            [this](const QString& t) {
                events << QStringLiteral("out");
                output << t;
            },
            [this](const QString& t) {
                events << QStringLiteral("err");
                errors << t;
            },
            [this] { events << QStringLiteral("launch"); },
            [this] {
                events << QStringLiteral("exit");
                ++exits;
            });
        // The macro processes events while it polls, so callbacks that arrive through the event
        // loop can run.
        QTRY_VERIFY_WITH_TIMEOUT(exits > 0, 20000);
        // Nothing comes after the exit.
        QTest::qWait(50);
    }
};

} // namespace

TEST(AdbAsyncTask, NoExecutableRaisesAndStartsNothing)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bool called = false;
    // One path is missing, one is a file created without execute permission and one is a folder;
    // each must raise the same error.
    for (const QString& path : {QStringLiteral("/nonexistent/adb"), plain, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            PXAdbAsyncTask::launchPath(path, QString(), {}, [&](const QString&) { called = true; },
                                       [&](const QString&) { called = true; }, [&] { called = true; },
                                       [&] { called = true; });
            ADD_FAILURE() << "no error";
        } catch (const PXAdbAsyncTaskError& error) {
            EXPECT_EQ(error.name(), QStringLiteral("ASYNCTASK_INVALID_EXECUTABLE"));
            EXPECT_EQ(error.reason(), QStringLiteral("There is no executable at the path set."));
        }
    }
    // An unwanted callback could still come late, so events run while called is in scope.
    QTest::qWait(50);
    EXPECT_FALSE(called);
    EXPECT_EQ(PXAdbAsyncTask::standardizedPath(QStringLiteral("/usr/./bin/../bin/sh")), QStringLiteral("/usr/bin/sh"));
    EXPECT_EQ(PXAdbAsyncTask::standardizedPath(QStringLiteral("~/x")), QDir::homePath() + QStringLiteral("/x"));
}

TEST(AdbAsyncTask, SilentChildExitsOnceWithoutLaunch)
{
    Delivery d;
    // The exit callback takes no argument, so status 3 is reported like any other end.
    d.run(QStringLiteral("exit 3"));
    EXPECT_EQ(d.events, QStringList{QStringLiteral("exit")});
}

TEST(AdbAsyncTask, OutputArrivesInPiecesAfterOneLaunch)
{
    // With pieces of at most 4096 bytes, 10,000 bytes need at least three: 4096, 4096 and 1808.
    const struct {
        const char* name;
        int bytes;
    } cases[] = {{"10,000 bytes", 10000}, {"100 KB and exit at once", 100 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Delivery d;
        d.run(QStringLiteral("head -c %1 /dev/zero | tr '\\0' a").arg(c.bytes));
        ASSERT_GE(d.events.size(), 3);
        EXPECT_EQ(d.events.first(), QStringLiteral("launch"));
        EXPECT_EQ(d.events.count(QStringLiteral("launch")), 1);
        EXPECT_EQ(d.events.last(), QStringLiteral("exit"));
        EXPECT_EQ(d.exits, 1);
        for (const QString& piece : d.output)
            EXPECT_LE(piece.toUtf8().size(), 4096);
        EXPECT_EQ(d.output.join(QString()), QString(c.bytes, QLatin1Char('a')));
    }
}

TEST(AdbAsyncTask, ACharacterSplitBetweenPiecesArrivesWhole)
{
    Delivery d;
    // 4095 bytes, then a three-byte character across the 4096 boundary.
    d.run(QStringLiteral("head -c 4095 /dev/zero | tr '\\0' a; printf '\\344\\270\\255end'"));
    // The octal escapes are the bytes E4 B8 AD. The first 4096 bytes end with E4, so decoding each
    // piece by itself would give replacement characters.
    const QString all = d.output.join(QString());
    EXPECT_EQ(all, QString(4095, QLatin1Char('a')) + QStringLiteral("中end"));
    EXPECT_FALSE(all.contains(QChar(QChar::ReplacementCharacter)));
}

TEST(AdbAsyncTask, ErrorOutputOnlyNeverLaunches)
{
    Delivery d;
    d.run(QStringLiteral("echo broken >&2"));
    EXPECT_EQ(d.errors.join(QString()), QStringLiteral("broken\n"));
    EXPECT_EQ(d.events.count(QStringLiteral("launch")), 0);
    EXPECT_EQ(d.events.last(), QStringLiteral("exit"));
}

TEST(AdbAsyncTask, ArgumentsAndWorkingFolder)
{
    Delivery d;
    d.run(QStringLiteral("for a in \"$@\"; do printf '[%s]' \"$a\"; done"),
          {QStringLiteral("-s"), QStringLiteral("SERIAL 1"), QStringLiteral("shell"), QStringLiteral("ls"), 42});
    // The brackets show that "SERIAL 1" stays one argument and that the number 42 is passed as
    // text.
    EXPECT_EQ(d.output.join(QString()), QStringLiteral("[-s][SERIAL 1][shell][ls][42]"));

    Delivery here;
    here.run(QStringLiteral("pwd"));
    // An empty folder leaves the child in the current folder of this process.
    EXPECT_EQ(here.output.join(QString()).trimmed(), QDir::currentPath());

    QTemporaryDir dir;
    Delivery there;
    there.run(QStringLiteral("pwd"), {}, dir.path());
    // Both sides are made canonical because the temporary path may contain symbolic links.
    EXPECT_EQ(QDir(there.output.join(QString()).trimmed()).canonicalPath(), QDir(dir.path()).canonicalPath());
}
