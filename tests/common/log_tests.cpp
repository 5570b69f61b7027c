/*
 * Calls the text log and then reads the web error file back as raw bytes to see what was written.
 * Web entries are appended to that file with a time, a type and the text, while general entries
 * only change the remembered type. The fixture deletes the file before each test, but the log
 * model is a shared one, so its type carries over from test to test. The last test writes from
 * several threads at once.
 */
#include "common/PXLogTextModel.h"

#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QByteArray readWebLog()
{
    // A missing file gives the same empty array as an empty one.
    QFile f(PXLogTextModel::webErrorFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(PXLogTextModel::webErrorFilePath()); }
    PXLogTextModel *log = PXLogTextModel::sharedLogTextModel();
};

const QString kTime = "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}";

} // namespace

TEST_F(LogTest, WebErrorEntriesAppendLines)
{
    EXPECT_EQ(PXLogTextModel::webErrorFilePath(), Folders::documentsDirectory() + "/webViewError.logText");
    log->logWebInfoOfError("abc");
    EXPECT_EQ(log->logType(), "sendError");
    const QByteArray first = readWebLog();
    ASSERT_TRUE(QRegularExpression("^\\n\\[" + kTime + "\\]-\\[sendError\\]-\\[abc\\]$")
                    .match(QString::fromUtf8(first)).hasMatch()) << first.toStdString();

    log->logWebInfoOfRichLog(QString::fromUtf8("two\nlines 中"));
    EXPECT_EQ(log->logType(), "richLog");
    const QString all = QString::fromUtf8(readWebLog());
    EXPECT_TRUE(all.startsWith(QString::fromUtf8(first) + "\n"));
    ASSERT_TRUE(QRegularExpression("\\n\\[" + kTime + "\\]-\\[richLog\\]-\\[two\\nlines 中\\]$")
                    .match(all).hasMatch()) << all.toStdString();
    // One line feed leads each of the two entries and one sits inside the text "two\nlines", which
    // is written unchanged.
    EXPECT_EQ(all.count('\n'), 3);
    EXPECT_FALSE(all.contains('\r'));

    // Without a text the third bracket is empty.
    log->logWebInfoOfError(QString());
    EXPECT_TRUE(QString::fromUtf8(readWebLog()).endsWith("]-[sendError]-[]"));
}

TEST_F(LogTest, TimestampIsShanghaiTime)
{
    const QString stamp = PXLogTextModel::getNowTimeTimestamp();
    ASSERT_TRUE(QRegularExpression("^" + kTime + "$").match(stamp).hasMatch());
    const QDateTime parsed = QDateTime::fromString(stamp, "yyyy-MM-dd HH:mm:ss");
    const QDateTime utcNow = QDateTime::currentDateTimeUtc();
    // The stamp is read as if it were UTC, so Shanghai's clock seems 8 hours ahead and secsTo
    // gives about -28800. The 5 seconds cover the time between the two clock reads.
    const qint64 diff = QDateTime(parsed.date(), parsed.time(), QTimeZone::utc()).secsTo(utcNow);
    EXPECT_NEAR(double(diff), -8 * 3600.0, 5.0);
}

TEST_F(LogTest, GeneralEntriesWriteNothing)
{
    log->logErrorText("e");
    EXPECT_EQ(log->logType(), "error");
    log->logInfoText("i");
    EXPECT_EQ(log->logType(), "info");
    log->logWarnText(QString());
    EXPECT_EQ(log->logType(), "warn");
    log->logDebugText("d");
    EXPECT_EQ(log->logType(), "debug");
    log->logText("t");
    log->logTextAsyn("t");
    log->logNSException(std::runtime_error("boom"));
    EXPECT_EQ(log->logType(), "error");
    EXPECT_TRUE(QDir(Folders::documentsDirectory()).entryList(QDir::Files).isEmpty());
}

TEST_F(LogTest, KeepsBytesThatAreNotUtf8)
{
    // The length 13 takes in the literal's closing zero byte after its 12 other bytes, so a NUL
    // has to survive as well.
    const QByteArray invalid("old \xff\xfe bytes", 13);
    {
        // The inner block closes the file, which flushes the bytes before the log appends to it.
        QFile f(PXLogTextModel::webErrorFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(invalid);
    }
    log->logWebInfoOfError("x");
    const QByteArray after = readWebLog();
    EXPECT_TRUE(after.startsWith(invalid + "\n["));
    EXPECT_TRUE(after.endsWith("]-[sendError]-[x]"));
}

TEST_F(LogTest, ConcurrentEntriesAreAllKeptWithTheirOwnType)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                if (t % 2)
                    log->logWebInfoOfError(QString("e%1-%2").arg(t).arg(i));
                else
                    log->logWebInfoOfRichLog(QString("r%1-%2").arg(t).arg(i));
            }
        });
    }
    for (auto &th : threads)
        th.join();
    const QStringList lines = QString::fromUtf8(readWebLog()).split('\n');
    // 4 threads write 10 entries each, and an entry starts with its line feed, so splitting 40
    // entries gives 41 parts with an empty first one.
    ASSERT_EQ(lines.size(), 41);
    EXPECT_TRUE(lines[0].isEmpty());
    for (int i = 1; i < lines.size(); ++i) {
        const QString &l = lines[i];
        // The first letter of the text tells which call wrote it, so an entry that got the other
        // call's type matches neither check.
        const bool error = l.contains("]-[sendError]-[e");
        const bool rich = l.contains("]-[richLog]-[r");
        EXPECT_TRUE(error || rich) << l.toStdString();
    }
}
