/*
 * Checks where the store's log functions send a line: to the console under a logging category, and
 * to the shared PXLogTextModel, whose type follows the latest entry. Each test holds a
 * ConsoleCapture, which installs capture() as Qt's message handler, so lines of the two watched
 * categories land in g_lines and are read back through lines(). The handler and g_lines belong to
 * the whole process, so captures must not overlap.
 */
#include "common/PXLogTextModel.h"
#include "store/Logging.h"
#include "store/PXStoreSupport.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

namespace {

// A category of another library, as the model or the documents pass theirs.
Q_LOGGING_CATEGORY(lcOther, "plexora.othertest", QtInfoMsg)

struct Line
{
    QString category;
    QtMsgType type;
    QString text;
};

// Qt calls the message handler on whichever thread logs, so appending to g_lines and copying it
// out both happen under this lock.
QMutex g_linesMutex;
QList<Line> g_lines;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString name = QString::fromLatin1(context.category ? context.category : "");
    if (name != QLatin1String("plexora.store") && name != QLatin1String("plexora.othertest"))
        return; // lines of Qt or of other threads' work
    QMutexLocker lock(&g_linesMutex);
    g_lines.append({name, type, text});
}

// Collects what reaches the console while alive; filter rules are reset at
// the end so that other tests see the defaults.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        // Lines of an earlier capture are dropped before the handler goes in, so the line counts
        // of a test start at zero.
        g_lines.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    ~ConsoleCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QList<Line> lines() const
    {
        QMutexLocker lock(&g_linesMutex);
        return g_lines;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST(StoreLogging, LinesGoToTheCallersCategoryAndTheApplicationLog)
{
    ConsoleCapture console;
    PXStore::console(QStringLiteral("copyDBFile(a),backup exists; not copied again."));
    PXStore::logInfo(lcOther(), QStringLiteral("start unzip"));
    PXStore::logError(lcOther(), QStringLiteral("unzip fail"));

    const QList<Line> lines = console.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].category, QStringLiteral("plexora.store"));
    EXPECT_EQ(lines[0].type, QtInfoMsg);
    EXPECT_EQ(lines[0].text, QStringLiteral("copyDBFile(a),backup exists; not copied again."));
    EXPECT_EQ(lines[1].category, QStringLiteral("plexora.othertest"));
    EXPECT_EQ(lines[1].type, QtInfoMsg);
    EXPECT_EQ(lines[1].text, QStringLiteral("start unzip"));
    EXPECT_EQ(lines[2].type, QtWarningMsg);
    EXPECT_EQ(lines[2].text, QStringLiteral("unzip fail"));
    // The error was the last of the three calls, so its type is the one the shared model reports.
    EXPECT_EQ(PXLogTextModel::sharedLogTextModel()->logType(), QStringLiteral("error"));
}

TEST(StoreLogging, ACategorySwitchedOffByRulesStaysSilent)
{
    ConsoleCapture console;
    // The same rules QT_LOGGING_RULES carries.
    QLoggingCategory::setFilterRules(QStringLiteral("plexora.store.info=false\nplexora.store.warning=false"));
    // Stops the test if the rules did not take hold: with the category still on, the checks below
    // would say nothing about silence.
    ASSERT_FALSE(lcStore().isInfoEnabled());

    PXStore::console(QStringLiteral("silent console line"));
    PXStore::logInfo(QStringLiteral("silent info line"));
    // The application log still gets the entry.
    EXPECT_EQ(PXLogTextModel::sharedLogTextModel()->logType(), QStringLiteral("info"));
    PXStore::logError(QStringLiteral("silent error line"));
    EXPECT_EQ(PXLogTextModel::sharedLogTextModel()->logType(), QStringLiteral("error"));
    // Other libraries' categories are untouched.
    PXStore::logInfo(lcOther(), QStringLiteral("still heard"));

    const QList<Line> lines = console.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].category, QStringLiteral("plexora.othertest"));
    EXPECT_EQ(lines[0].text, QStringLiteral("still heard"));
}
