/*
 * Checks time measurement, the registry of named profilers and the CSV report, using a clock that
 * the tests move by hand. The fixture's tick counter feeds the profilers, so a measurement lasts
 * exactly as many ticks as the test adds between start and stop. A million ticks make one
 * millisecond in the report. The registry is shared by the whole process and is therefore cleared
 * before and after each fixture test.
 */
#include "platform/Folders.h"
#include "support/PXTimeProfiler.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct ProfilerFixture : ::testing::Test
{
    quint64 ticks = 1000;
    void SetUp() override
    {
        // The clock reads this fixture's counter through the captured pointer, so TearDown has to
        // remove it before the fixture is destroyed.
        PXTimeProfiler::setClock([this] { return ticks; });
        PXTimeProfilerManager::sharedPXTimeProfilerManager()->clear();
    }
    void TearDown() override
    {
        PXTimeProfiler::setClock(nullptr);
        PXTimeProfilerManager::sharedPXTimeProfilerManager()->clear();
    }
    // One measurement of `spend` ticks with a label.
    void measure(PXTimeProfiler *p, quint64 spend, const QString &label = {})
    {
        p->start(1);
        ticks += spend;
        // An unlabelled measurement goes through the plain stop(), which the report shows as "-".
        label.isEmpty() ? p->stop() : p->stop(label);
    }
    static QStringList readLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The newline ending the last row makes split() return one extra empty piece, which is
        // dropped so that the size equals the number of rows.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

struct Widget
{
    virtual ~Widget() = default;
};

TEST_F(ProfilerFixture, ReportLineLooksAtMeasurementsTwoToTenOfOneMillisecondOrMore)
{
    PXTimeProfiler profiler(QStringLiteral("load"), 1, 2);
    measure(&profiler, 3500000, QStringLiteral("first"));
    measure(&profiler, 999999, QStringLiteral("short"));
    measure(&profiler, 2000000);
    measure(&profiler, 1000000, QStringLiteral("edge"));
    const QVariantMap line = profiler.dictData();
    EXPECT_EQ(line.value("objName").toString(), QStringLiteral("            load"));
    // The total is 3.5 + 0.999999 + 2 + 1 = 7.499999 ms, shown as 7.
    EXPECT_EQ(line.value("spend").toString(), QStringLiteral("7"));
    EXPECT_EQ(line.value("times").toString(), QStringLiteral("4"));
    // The slow first measurement stays out of the average; all four together would give about
    // 1.87.
    EXPECT_EQ(line.value("avgTime").toString(), QStringLiteral("1.00"));
    // The first measurement does count here, with 3.5 cut to 3. The one of 999999 ticks is
    // missing, while exactly 1000000 is enough. The labels below match these entries one to one.
    EXPECT_EQ(line.value("maxTimes").toString(), QStringLiteral("3;2;1"));
    EXPECT_EQ(line.value("return").toString(), QStringLiteral("first;-;edge"));

    PXTimeProfiler many(QStringLiteral("many"), 1);
    for (int i = 0; i < 12; ++i)
        measure(&many, 2000000);
    // Nine separators mean ten entries, so two of the twelve measurements are left out.
    EXPECT_EQ(many.dictData().value("maxTimes").toString().count(QLatin1Char(';')), 9);
}

TEST_F(ProfilerFixture, RegistryKeysAndTabCount)
{
    PXTimeProfilerManager *manager = PXTimeProfilerManager::sharedPXTimeProfilerManager();
    Widget a, b;
    PXTimeProfiler *first = manager->getProfiler(&a, QStringLiteral("draw"));
    // Another object of the same type with the same name finds the same profiler, and the 3 given
    // here does not change its tab count of 0.
    PXTimeProfiler *again = manager->getProfiler(&b, QStringLiteral("draw"), 3);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->tabCount(), 0);
    EXPECT_TRUE(first->strName().endsWith(QStringLiteral("Widget-draw")));
    EXPECT_EQ(manager->getProfiler(static_cast<Widget *>(nullptr), QStringLiteral("f"))->strName(), QStringLiteral("f"));
    EXPECT_EQ(manager->getProfiler2(&a, "g")->strName(), QStringLiteral("g"));
    EXPECT_EQ(manager->getProfiler3(&a, "h", QStringLiteral("1-2"), 4)->strName(), QStringLiteral("h-1-2"));
    // The object plays no part in this key, so the profiler made one line earlier with 4 tabs
    // comes back.
    EXPECT_EQ(manager->getProfiler3(nullptr, "h", QStringLiteral("1-2"))->tabCount(), 4);
    // Six lookups left four profilers: the shared "draw" one, "f", "g" and "h-1-2".
    EXPECT_EQ(manager->listChild().size(), 4);
}

TEST_F(ProfilerFixture, SaveWritesMatchingFinishedProfilersOnly)
{
    PXTimeProfilerManager *manager = PXTimeProfilerManager::sharedPXTimeProfilerManager();
    PXTimeProfiler *done = manager->getProfiler2(nullptr, "done");
    measure(done, 2000000, QStringLiteral("a,b"));
    PXTimeProfiler *restarted = manager->getProfiler2(nullptr, "restarted");
    measure(restarted, 2000000);
    restarted->start(1); // running again: left out
    PXTimeProfiler *otherModule = manager->getProfiler2(nullptr, "other");
    // Started with 4, so save(1) passes it over although it has finished.
    otherModule->start(4);
    ticks += 5;
    otherModule->stop();

    const QString path = manager->save(1);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(Folders::homeDirectory()));
    EXPECT_TRUE(path.endsWith(QStringLiteral("_profiler_1.csv")));
    const QStringList lines = readLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("objName,spend,times,avgTime,maxTimes,return"));
    // The comma inside the label forces quotes around the field, which keeps the row at six
    // columns.
    EXPECT_EQ(lines[1], QStringLiteral("done,2,1,2.00,2,\"a,b\""));

    // No profiler was started with 0, yet a file with the header row is still written.
    const QStringList empty = readLines(manager->save(0));
    EXPECT_EQ(empty, QStringList{QStringLiteral("objName,spend,times,avgTime,maxTimes,return")});
}

TEST(ProfilerFileName, DatePattern)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(PXTimeProfilerManager::reportFileName(when, 3), QStringLiteral("2024_Mar_05_14_07_09_profiler_3.csv"));
}

} // namespace
