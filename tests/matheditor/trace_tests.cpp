// The operation trace: off it does nothing; on, it keeps the most recent
// rows and rewrites its CSV file with each one.
#include "matheditor/PXFunctionOpHistory.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// An empty list comes back both for an empty file and for one that cannot be opened, so a missing
// trace shows up in the callers' size checks.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A closing newline leaves an empty last piece after the split; dropping it makes the count
    // equal the lines written.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

TEST(PXFunctionOpHistory, SwitchedOffAtCreationAndDoesNothing)
{
    PXFunctionOpHistory trace;
    EXPECT_FALSE(trace.bEnable());
    EXPECT_TRUE(trace.pathName().isEmpty());
    EXPECT_EQ(trace.maxHistory(), 40);
    EXPECT_FALSE(PXFunctionOpHistory::sharedPXFunctionOpHistory().bEnable());

    QTemporaryDir dir;
    // The path is set while the trace is off, so only the switch can account for the missing file.
    trace.setPathName(dir.filePath("off.csv"));
    QObject object;
    trace.addHistory(&object, "insertText", 1, 0, 0, "a", "b");
    EXPECT_TRUE(trace.listData().isEmpty());
    EXPECT_FALSE(QFile::exists(trace.pathName()));
    EXPECT_FALSE(trace.writeToFile());

    int opened = 0;
    trace.setFolderOpener([&](const QString&) { ++opened; });
    trace.openHistory();
    EXPECT_EQ(opened, 0);
    trace.setBEnable(true);
    trace.openHistory();
    EXPECT_EQ(opened, 1);
}

TEST(PXFunctionOpHistory, KeepsThirtyNineMostRecentRowsUnderTheHeader)
{
    QTemporaryDir dir;
    PXFunctionOpHistory trace;
    trace.setBEnable(true);
    trace.setPathName(dir.filePath("trace.csv"));
    QObject object;
    // Of op0 to op44 the first six fall out: 39 rows stay, op6 to op44. With the header that makes
    // the 40 lines maxHistory() allows.
    for (int i = 0; i < 45; ++i)
        trace.addHistory(&object, QStringLiteral("op%1").arg(i), 1, quint64(i), 0, "old", "temp");
    ASSERT_EQ(trace.listData().size(), 39);
    const QStringList lines = fileLines(trace.pathName());
    // This has to stop the test on a short file, since lines[39] is read below.
    ASSERT_EQ(lines.size(), 40);
    EXPECT_EQ(lines[0], "dateTime,mainID,subID,type,range,oldData,tempData,newData");
    EXPECT_TRUE(lines[1].contains(",op6,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[39].contains(",op44,")) << lines[39].toStdString();
    // "HH:mm:ss:SSS", the milliseconds after a colon.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d,").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    const QString id = PXFunctionOpHistory::objectID(&object);
    EXPECT_TRUE(QRegularExpression("^QObject\\(0x[0-9a-f]{1,8}\\)$").match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(lines[1].contains("," + id + ","));
}

TEST(PXFunctionOpHistory, RowFields)
{
    QTemporaryDir dir;
    PXFunctionOpHistory trace;
    trace.setBEnable(true);
    trace.setPathName(dir.filePath("rows.csv"));
    // A null object is accepted and leaves mainID empty.
    trace.addHistory(nullptr, "selectAll", 8, 3, 0, "a,\"b\"", QString());
    const PXFunctionOpHistory::Row& row = trace.listData().last();
    EXPECT_EQ(row.value("mainID"), "");
    EXPECT_EQ(row.value("subID"), "selectAll");
    EXPECT_EQ(row.value("type"), "8");
    EXPECT_EQ(row.value("range"), "[3,0]");
    EXPECT_EQ(row.value("tempData"), "");
    EXPECT_EQ(row.value("newData"), "");
    const QStringList lines = fileLines(trace.pathName());
    ASSERT_EQ(lines.size(), 2);
    // Fields holding a comma or a quote are wrapped in quotes, with inner quotes doubled: a,"b" is
    // written as "a,""b""". The range is wrapped for its comma. The two leading commas enclose the
    // empty mainID.
    EXPECT_TRUE(lines[1].endsWith(",,selectAll,8,\"[3,0]\",\"a,\"\"b\"\"\",,")) << lines[1].toStdString();
}

TEST(PXFunctionOpHistory, DefaultFileNameInTheHomeFolder)
{
    const QString path = PXFunctionOpHistory::defaultPathName();
    // Four digits, a part without underscores, then four two-digit groups make up the name.
    EXPECT_TRUE(QRegularExpression("/\\d{4}_[^_/]+_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.csv$").match(path).hasMatch())
        << path.toStdString();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("PLEXORA_HOME"))) << path.toStdString();
}
