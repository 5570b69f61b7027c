/*
 * Runs the rule tables in PXAssist::tablesDirectory() through PXAssociateLibrary and
 * PXAssociateTool and checks that they load, are indexed and give the expected suggestions. Two
 * word lists feed the tests: a JSON golden file, which also holds the expected suggestions, and a
 * text file of bench words. With PLEXORA_REGENERATE_GOLDEN set, the golden file is output as well
 * as input: its own texts are run again and the results written back.
 */
#include "AssistFixtures.h"

#include "formulaassist/PXAssistSupport.h"
#include "formulaassist/PXAssociateLibrary.h"
#include "formulaassist/PXAssociateManager.h"
#include "formulaassist/PXAssociateTool.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

const QString kGoldenPath = QStringLiteral(PLEXORA_TEST_DATA_DIR "/suggestions_golden.json");

// Each element pairs the LaTeX with the typed text it replaces, so a change in either shows up in
// a comparison. The handler fills a local list by reference, which relies on the tool calling it
// before the request returns.
QJsonArray suggestionsFor(PXAssociateTool &tool, const QString &text)
{
    QJsonArray out;
    tool.generateAssociateResultWithText(text, [&](const QStringList &list) {
        for (const QString &latex : list)
            out.append(QJsonArray{latex, tool.matchLatexDic().value(latex)});
    });
    return out;
}

// A file that cannot be opened and one that does not parse both give an empty array, so a caller
// has to check for that.
QJsonArray readGolden()
{
    QFile f(kGoldenPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

QStringList benchWords()
{
    QStringList out;
    QFile f(QStringLiteral(FORMULAASSIST_BENCH_WORDS));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The marker is seven characters long with its space: "@worst sinx" becomes "sinx". Lines
        // are not trimmed, because a space decides where the last word starts.
        if (line.startsWith(QLatin1String("@worst ")))
            line = line.mid(7);
        out.append(line);
    }
    return out;
}

} // namespace

TEST(ShippedTables, LoadWithoutSkippedRows)
{
    const QString folder = PXAssist::tablesDirectory();
    PXAssociateLibrary library(folder);
    EXPECT_TRUE(library.loadProblems().isEmpty()) << library.loadProblems().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(library.associationItems().isEmpty());
    EXPECT_FALSE(library.keyWordItems().isEmpty());
    EXPECT_FALSE(library.trigonomentryItems().isEmpty());
    EXPECT_FALSE(library.specialItems().isEmpty());
    EXPECT_EQ(library.specialItems().size(), library.specialItems().keys().size());
    // A special word is resolved in two steps, from the word to a standard name and from that name
    // to a Greek letter. A name absent from the alphabet would break the second step.
    for (const QString &standard : library.specialItems().keys())
        EXPECT_TRUE(library.greekAlphabet().contains(library.specialItems().value(standard))) << standard.toStdString();

    PXAssociateTool tool(folder, nullptr, &library);
    ASSERT_FALSE(tool.latexDic().isEmpty());
    EXPECT_FALSE(tool.moveforDic().isEmpty());
    // Every suffix of a word is tried: one-character keywords would fire on
    // nearly every word.
    for (const PXLatexEntry &e : tool.latexDic()) {
        EXPECT_FALSE(e.keywords.isEmpty()) << e.latex.toStdString();
        for (const QString &k : e.keywords)
            EXPECT_GE(k.size(), 2) << e.latex.toStdString();
    }
}

TEST(ShippedTables, SuffixIndexEqualsAScanOfTheTable)
{
    PXAssociateTool tool(PXAssist::tablesDirectory(), nullptr, nullptr);
    QStringList suffixes;
    for (const PXLatexEntry &e : tool.latexDic())
        suffixes += e.keywords;
    suffixes += QStringList{QStringLiteral("zzz"), QStringLiteral("IN"), QString()};
    for (const QString &suffix : suffixes) {
        // The scan yields ascending indexes, one per entry even if a keyword is repeated in it.
        // List equality therefore also pins the index's order and its case-sensitive matching.
        QList<qsizetype> scanned;
        for (qsizetype i = 0; i < tool.latexDic().size(); ++i) {
            if (tool.latexDic().at(i).keywords.contains(suffix))
                scanned.append(i);
        }
        EXPECT_EQ(tool.keysForKeyword(suffix), scanned) << suffix.toStdString();
    }
}

TEST(ShippedTables, GoldenSuggestions)
{
    PXAssociateTool tool(PXAssist::tablesDirectory(), nullptr, nullptr);
    const QJsonArray golden = readGolden();
    // Without this check a missing or malformed file would let the loop below pass with nothing
    // compared.
    ASSERT_FALSE(golden.isEmpty()) << kGoldenPath.toStdString();

    if (qEnvironmentVariableIsSet("PLEXORA_REGENERATE_GOLDEN")) {
        QJsonArray fresh;
        // New words have to be put into the file by hand first, since regeneration reruns just the
        // texts already listed. Fields other than the two written here are lost.
        for (const auto &entry : golden) {
            const QString text = entry.toObject().value(QStringLiteral("text")).toString();
            fresh.append(QJsonObject{{QStringLiteral("text"), text},
                                     {QStringLiteral("suggestions"), suggestionsFor(tool, text)}});
        }
        QFile f(kGoldenPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(fresh).toJson(QJsonDocument::Indented));
        GTEST_SKIP() << "golden file regenerated; review the diff";
    }

    for (const auto &entry : golden) {
        const QJsonObject o = entry.toObject();
        const QString text = o.value(QStringLiteral("text")).toString();
        EXPECT_EQ(suggestionsFor(tool, text), o.value(QStringLiteral("suggestions")).toArray())
            << text.toStdString() << "\n got: "
            << QJsonDocument(suggestionsFor(tool, text)).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(ShippedTables, NoShortWordReachesTheJoinLimit)
{
    PXAssociateLibrary library(PXAssist::tablesDirectory());
    PXAssociateManager manager(&library);
    PXAssociateTool tool(PXAssist::tablesDirectory(), &manager, &library);
    QStringList words = benchWords();
    for (const auto &entry : readGolden())
        words.append(entry.toObject().value(QStringLiteral("text")).toString());
    ASSERT_GT(words.size(), 50);
    for (const QString &text : words) {
        // Without a space lastIndexOf gives -1, so mid(0) keeps the whole text; for "ab cd" it
        // gives 2 and mid(3) leaves "cd".
        const QString word = text.mid(text.lastIndexOf(QLatin1Char(' ')) + 1);
        if (word.size() > 30)
            continue;
        tool.generateAssociateResultWithText(text, nullptr);
        // The join stops at the limit, so a count equal to it may mean that combinations were cut
        // off; hence strictly less. The counter describes the last run and must be read before the
        // next word.
        EXPECT_LT(manager.lastRunJoinCombinations(), PXAssociateManager::kJoinCombinationLimit) << text.toStdString();
    }
}
