/*
 * Tests PXAssociateTool as its callers use it: a text goes in, and a list of LaTeX suggestions
 * comes back through a handler. For the word after the last space, the tool first looks up
 * suffixes in its "latex.plist" table, then adds what the manager builds, without duplicates.
 * matchLatexDic() records which typed text each suggestion replaces. The Service fixture writes
 * the tables to a temporary directory and owns the library, manager and tool, so a test can
 * replace each of them.
 */
#include "AssistFixtures.h"

#include "formulaassist/PXAssociateManager.h"
#include "formulaassist/PXAssociateTool.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// A service over its own "latex.plist" and fixture rule tables.
struct Service {
    // Members are destroyed in reverse order, and the order here matters: the tool holds plain
    // pointers to the manager and the library, and the manager one to the library. Whatever is
    // pointed to must be declared first.
    QTemporaryDir dir;
    std::unique_ptr<PXAssociateLibrary> library = fixtures::specialWordTables();
    std::unique_ptr<PXAssociateManager> manager;
    std::unique_ptr<PXAssociateTool> tool;

    // The files are written before the tool is created over the directory, so the tables are there
    // when it loads them.
    explicit Service(const QByteArray &latexTable, const QByteArray &moveTable = "<dict/>")
    {
        fixtures::writeFile(dir.path(), QStringLiteral("latex.plist"), latexTable);
        fixtures::writeFile(dir.path(), QStringLiteral("moveforList.plist"), moveTable);
        manager = std::make_unique<PXAssociateManager>(library.get());
        tool = std::make_unique<PXAssociateTool>(dir.path(), manager.get(), library.get());
    }

    // The list stays empty when the handler is not called, which looks the same as an empty
    // answer. The counter tells the two apart; it adds up over requests, so a test resets it
    // itself.
    QStringList ask(const QString &text, int *calls = nullptr)
    {
        QStringList out;
        tool->generateAssociateResultWithText(text, [&](const QStringList &list) {
            out = list;
            if (calls)
                ++*calls;
        });
        return out;
    }
};

} // namespace

TEST(SuggestionService, SuffixHitsComeFirstLongestFirst)
{
    // The table lists the shortest keyword first, so the expected order has to come from the
    // suffix length: "sin", "in", "n". The manager's own "{sin}" follows the table hits.
    Service s(R"(<dict>
        <key>A</key><array><string>n</string></array>
        <key>B</key><array><string>in</string></array>
        <key>SIN</key><array><string>sin</string><integer>3</integer></array>
        <key>CD</key><array><string>cd</string></array>
        <key>AB</key><array><string>ab</string></array>
      </dict>)");
    EXPECT_EQ(s.ask(QStringLiteral("sin")), (QStringList{"SIN", "B", "A", "{sin}"}));
    EXPECT_EQ(s.tool->matchLatexDic().value(QStringLiteral("SIN")), QStringLiteral("sin"));
    EXPECT_EQ(s.tool->matchLatexDic().value(QStringLiteral("{sin}")), QStringLiteral("sin"));

    // Only the word after the last space; a trailing space leaves no word.
    const QStringList cd = s.ask(QStringLiteral("ab cd"));
    // Only the first suggestion is pinned, as the manager may add readings of "cd" after it.
    EXPECT_EQ(cd.first(), QStringLiteral("CD"));
    EXPECT_FALSE(cd.contains(QStringLiteral("AB")));
    EXPECT_EQ(s.ask(QStringLiteral("ab ")), QStringList{});

    // The replaced text is the suffix, not the whole word; matching is exact.
    EXPECT_TRUE(s.ask(QStringLiteral("xsin")).contains(QStringLiteral("SIN")));
    EXPECT_EQ(s.tool->matchLatexDic().value(QStringLiteral("SIN")), QStringLiteral("sin"));
    EXPECT_FALSE(s.ask(QStringLiteral("Sin")).contains(QStringLiteral("SIN")));
}

TEST(SuggestionService, DuplicatesKeepTheSuffixHitsPlace)
{
    Service s(R"(<dict>
        <key>X1</key><array><string>x</string></array>
        <key>{sin}x</key><array><string>nx</string></array>
        <key>X2</key><array><string>x</string></array>
      </dict>)");
    // Keys hit by one suffix: the later key first.
    EXPECT_EQ(s.ask(QStringLiteral("sinx")), (QStringList{"{sin}x", "X2", "X1"}));
    // The manager also builds "{sin}x" for the whole word, but the suffix hit came first and keeps
    // both its place and its replaced text "nx".
    EXPECT_EQ(s.tool->matchLatexDic().value(QStringLiteral("{sin}x")), QStringLiteral("nx"));
    EXPECT_EQ(s.tool->matchLatexDic().size(), 3);
}

TEST(SuggestionService, EmptyAbsentAndDisabledRequests)
{
    Service s(R"(<dict><key>A</key><array><string>a</string></array></dict>)",
              R"(<dict><key>\sqrt[ ]{ }</key><integer>2</integer><key>\frac{ }{ }</key><string>1</string></dict>)");
    int calls = 0;
    EXPECT_EQ(s.ask(QStringLiteral(""), &calls), QStringList{});
    EXPECT_EQ(s.ask(QString(), &calls), QStringList{});
    // Empty and null texts still call the handler, once each, with an empty list.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(s.tool->matchLatexDic().isEmpty());
    s.tool->generateAssociateResultWithText(QStringLiteral("a"), nullptr); // an absent handler is fine
    EXPECT_EQ(s.tool->matchLatexDic().value(QStringLiteral("A")), QStringLiteral("a"));

    QStringList log;
    PXAssist::setLogSink([&log](const QString &line) { log.append(line); });
    s.ask(QStringLiteral("x a"));
    PXAssist::setLogSink({});
    EXPECT_EQ(log.first(), QStringLiteral("generateAssociateResultWithText:x a"));

    s.tool->setEnable(false);
    calls = 0;
    s.ask(QStringLiteral("a"), &calls);
    // A disabled tool does not call the handler at all, so a caller cannot wait for an answer.
    EXPECT_EQ(calls, 0);

    // The move table may hold its numbers as integers or as strings, and LaTeX without an entry
    // moves by 0.
    EXPECT_EQ(s.tool->moveforOf(QStringLiteral("\\sqrt[ ]{ }")), 2);
    EXPECT_EQ(s.tool->moveforOf(QStringLiteral("\\frac{ }{ }")), 1);
    EXPECT_EQ(s.tool->moveforOf(QStringLiteral("\\int")), 0);

    // Missing tables: no suffix hits, no moves.
    PXAssociateTool bare(QStringLiteral("/nonexistent"), s.manager.get(), s.library.get());
    EXPECT_TRUE(bare.latexDic().isEmpty());
    EXPECT_TRUE(bare.moveforDic().isEmpty());
}

TEST(SuggestionService, VectorContext)
{
    Service s("<dict/>");
    s.library->setAssociationItems(fixtures::rules({{"[a-z]+>", {"\\overrightarrow{ }"}, {0}}}));
    // Assigning a new manager frees the one the current tool was given, so the tool has to be
    // replaced as well before the next request.
    s.manager = std::make_unique<PXAssociateManager>(s.library.get());
    s.tool = std::make_unique<PXAssociateTool>(s.dir.path(), s.manager.get(), s.library.get());
    s.tool->setInVectorContext(true);
    // The vector item nested in the rule's arrow is dropped.
    EXPECT_EQ(s.ask(QStringLiteral("x>")), QStringList{"\\overrightarrow{x}"});

    // With no result at all, the trailing letters become a vector.
    s.library->setAssociationItems(fixtures::rules({{"[a-z]+", {"{ }"}, {3}}}));
    // Location 3 in the new rule matches no token, so the run fails and gives no result, which is
    // what brings in the vector fallback.
    s.manager = std::make_unique<PXAssociateManager>(s.library.get());
    s.tool = std::make_unique<PXAssociateTool>(s.dir.path(), s.manager.get(), s.library.get());
    // The vector switch belongs to the tool, so a new tool has to be switched on again.
    s.tool->setInVectorContext(true);
    // The trailing letters of "2+ab" start after the plus sign, and just these two are replaced.
    EXPECT_EQ(s.ask(QStringLiteral("2+ab")), QStringList{"\\overrightarrow{ab}"});
    EXPECT_EQ(s.tool->replaceVectorText(), QStringLiteral("ab"));
    EXPECT_EQ(s.tool->matchLatexDic().value(QStringLiteral("\\overrightarrow{ab}")), QStringLiteral("ab"));
    // The text ends in a digit, so there are no trailing letters to turn into a vector.
    EXPECT_FALSE(s.tool->shouldReplaceVector(QStringLiteral("ab2")));
}
