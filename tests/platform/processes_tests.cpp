// Which process ids belong to a Plexora that still runs: leftovers named
// after a process are taken up once it is gone, or once its id belongs to
// another program.
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

// Waits until killed: a Plexora (this very program) that still runs.
TEST(ProcessesChild, DISABLED_WaitsUntilKilled)
{
    std::printf("waiting\n");
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}

TEST(Processes, OnlyAPlexoraThatRunsIsLive)
{
    EXPECT_TRUE(Processes::isLivePlexora(QCoreApplication::applicationPid()));

    QProcess plexora;
    plexora.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=ProcessesChild.DISABLED_WaitsUntilKilled")});
    ASSERT_TRUE(plexora.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("waiting\n") && plexora.waitForReadyRead(10000))
        said += plexora.readAllStandardOutput();
    ASSERT_TRUE(said.contains("waiting\n"));
    EXPECT_TRUE(Processes::isLivePlexora(plexora.processId()));

    // Another program under an id a Plexora may have had.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(other.waitForStarted(10000));
    EXPECT_FALSE(Processes::isLivePlexora(other.processId()));

    const qint64 ended = plexora.processId();
    plexora.kill();
    ASSERT_TRUE(plexora.waitForFinished(10000));
    EXPECT_FALSE(Processes::isLivePlexora(ended));
    other.kill();
    other.waitForFinished(10000);

    for (const qint64 none : {qint64(0), qint64(-1)})
        EXPECT_FALSE(Processes::isLivePlexora(none));
}
