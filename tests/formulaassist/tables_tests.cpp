/*
 * Checks how formula rule tables are read from property lists: which rows survive, in what order,
 * and which ones are reported. The loading tests write small plist files into a temporary folder,
 * build a library over that folder and compare its tables with the text just written. Dropped rows
 * appear in a list of problems, while a file that is absent just leaves its table empty. The first
 * test needs no disk and covers a single keyword row, and the last one feeds XML straight to the
 * ordered plist reader.
 */
#include "AssistFixtures.h"

#include "formulaassist/PXAssociateLibrary.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(RuleTables, KeywordTypeNamesAreExact)
{
    // Matching is case-sensitive: "Lnarithm" gives 2 but "lnarithm" gives 0. Zero is shared by
    // "None", the empty string and unknown names, so a caller cannot tell a misspelt type from a
    // deliberate "None".
    const std::pair<const char *, quint64> cases[] = {
        {"None", 0},        {"Logarithm", 1}, {"Lnarithm", 2}, {"lnarithm", 0}, {"Trigonometry", 3},
        {"Limitation", 4},  {"BoxType", 5},   {"boxtype", 0},  {"", 0},         {"Whatever", 0},
    };
    for (const auto &[name, code] : cases)
        EXPECT_EQ(PXKeyWordItem::checkKeyWordType(QString::fromUtf8(name)), code) << name;

    // A row needs at least two strings, pattern and type name; a third is ignored. The one-string
    // row must leave the item untouched, so it still reads "ln" after being handed "log".
    PXKeyWordItem item;
    item.keyWordItem({QStringLiteral("ln"), QStringLiteral("Lnarithm"), QStringLiteral("ignored")});
    EXPECT_EQ(item.keyWordString(), QStringLiteral("ln"));
    EXPECT_EQ(item.type(), 2u);
    item.keyWordItem({QStringLiteral("log")}); // too short: unchanged
    EXPECT_EQ(item.keyWordString(), QStringLiteral("ln"));
}

TEST(RuleTables, LoadsEveryTableInFileOrderAndSkipsMalformedRows)
{
    QTemporaryDir dir;
    const QString f = dir.path();
    // Three of the five rows survive. "only-one" has no type, and "bad(" has an unclosed group, so
    // it does not compile as a regular expression; both must be reported.
    fixtures::writeFile(f, QStringLiteral("KeyWord.plist"), R"(<dict><key>KeyWordList</key><array>
        <array><string>sin</string><string>Trigonometry</string></array>
        <array><string>only-one</string></array>
        <array><string>ln</string><string>Lnarithm</string><string>extra</string></array>
        <array><string>bad(</string><string>None</string></array>
        <array><string>$$StructBox$$</string><string>BoxType</string></array>
      </array></dict>)");
    // The keys stand as w, a on purpose: a reader that went through a sorted map would return a
    // first and fail the order checks.
    fixtures::writeFile(f, QStringLiteral("TrigonWord.plist"), R"(<dict><key>TrigonWordList</key><dict>
        <key>w</key><string>\omega</string><key>a</key><string>\alpha</string></dict></dict>)");
    // Here the key is the result and the array holds the spellings that lead to it, so the table
    // is inverted on loading: "thita" maps to "theta".
    fixtures::writeFile(f, QStringLiteral("SpecialWord.plist"), R"(<dict><key>SpecialWordDictionary</key><dict>
        <key>theta</key><array><string>theta</string><string>thita</string><string>sita</string></array>
        <key>alpha</key><array><string>alpha</string><string>sita</string></array>
      </dict></dict>)");
    fixtures::writeFile(f, QStringLiteral("LatexToUTF.plist"), R"(<dict><key>GreekDictionary</key><dict>
        <key>theta</key><string>θ</string><key>alpha</key><string>α</string></dict></dict>)");
    // Three parallel arrays are joined by index: pattern 0 belongs to latex 0 and location 0. Row
    // 0 mixes an integer with the string "1" to show that both are read as numbers, and row 1 has
    // a pattern that does not compile.
    fixtures::writeFile(f, QStringLiteral("AssociationInfo.plist"), R"(<dict>
        <key>regularExpression</key><array><string>[0-9]+/[0-9]+</string><string>x(</string></array>
        <key>latex</key><array><array><string>\frac{ }{ }</string></array><array><string>{ }</string></array></array>
        <key>location</key><array><array><integer>0</integer><string>1</string></array><array><integer>0</integer></array></array>
      </dict>)");

    PXAssociateLibrary lib(f);
    ASSERT_EQ(lib.keyWordItems().size(), 3);
    EXPECT_EQ(lib.keyWordItems().at(0)->keyWordString(), QStringLiteral("sin"));
    EXPECT_EQ(lib.keyWordItems().at(1)->type(), 2u);
    EXPECT_EQ(lib.keyWordItems().at(2)->type(), 5u);

    ASSERT_EQ(lib.trigonomentryItems().size(), 2);
    EXPECT_EQ(lib.trigonomentryItems().at(0)->key(), QStringLiteral("w"));
    EXPECT_EQ(lib.trigonomentryItems().at(1)->specialExpression(), QStringLiteral("\\alpha"));

    // One key with three words gives three entries; "sita" is listed last
    // under "alpha", which wins.
    EXPECT_EQ(lib.specialItems().size(), 4);
    EXPECT_EQ(lib.specialItems().value(QStringLiteral("thita")), QStringLiteral("theta"));
    EXPECT_EQ(lib.specialItems().value(QStringLiteral("sita")), QStringLiteral("alpha"));
    // Overwriting "sita" changes its value but not its place: it keeps the third position it got
    // under "theta", ahead of "alpha".
    EXPECT_EQ(lib.specialItems().keys(),
              (QStringList{QStringLiteral("theta"), QStringLiteral("thita"), QStringLiteral("sita"),
                           QStringLiteral("alpha")}));
    EXPECT_EQ(lib.greekAlphabet().value(QStringLiteral("theta")), QStringLiteral("θ"));

    ASSERT_EQ(lib.associationItems().size(), 1);
    EXPECT_EQ(lib.associationItems().at(0)->assocLatexs(), QStringList{QStringLiteral("\\frac{ }{ }")});
    EXPECT_EQ(lib.associationItems().at(0)->location(), (QList<qint64>{0, 1}));

    // The short keyword entry, the bad keyword pattern and the bad rule.
    EXPECT_EQ(lib.loadProblems().size(), 3) << lib.loadProblems().join(QLatin1Char('\n')).toStdString();
}

TEST(RuleTables, MissingFilesGiveEmptyTablesAndUnequalRowsAreSkipped)
{
    QTemporaryDir dir;
    fixtures::writeFile(dir.path(), QStringLiteral("KeyWord.plist"),
                        R"(<dict><key>KeyWordList</key><array><array><string>lim</string><string>Limitation</string></array></array></dict>)");
    // Only the keyword file exists at this point. The other tables come out empty and no problem
    // is recorded, so an absent file counts as normal rather than as an error.
    PXAssociateLibrary lib(dir.path());
    EXPECT_TRUE(lib.associationItems().isEmpty());
    EXPECT_TRUE(lib.specialItems().isEmpty());
    EXPECT_TRUE(lib.greekAlphabet().isEmpty());
    EXPECT_EQ(lib.keyWordItems().size(), 1);
    EXPECT_TRUE(lib.loadProblems().isEmpty());

    // Written after the library was built, so the static loader is called below to read the folder
    // afresh. There are two patterns but one latex row and one location row, which leaves index 1
    // incomplete: "a/b" is kept, "c/d" is dropped and reported.
    fixtures::writeFile(dir.path(), QStringLiteral("AssociationInfo.plist"), R"(<dict>
        <key>regularExpression</key><array><string>a/b</string><string>c/d</string></array>
        <key>latex</key><array><array><string>\frac{ }{ }</string></array></array>
        <key>location</key><array><array><integer>0</integer><integer>1</integer></array></array>
      </dict>)");
    QStringList problems;
    const auto rows = PXAssociateLibrary::getAssociationItems(dir.path(), &problems);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0)->regularExpression(), QStringLiteral("a/b"));
    EXPECT_FALSE(problems.isEmpty());
}

TEST(RuleTables, OrderedPlistReaderKeepsKeyOrderAndKinds)
{
    // The keys run z, a, m, which is neither ascending nor descending, so no sorting could produce
    // the expected order by chance.
    const PropertyListValue v = PropertyList::orderedFromByteArray(R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>z</key><integer>-3</integer><key>a</key><array><string>x</string><true/><real>1.5</real></array>
        <key>m</key><string> 42abc</string></dict></plist>)");
    ASSERT_TRUE(v.isDict());
    ASSERT_EQ(v.dict.size(), 3u);
    EXPECT_EQ(v.dict[0].first, QStringLiteral("z"));
    EXPECT_EQ(v.dict[0].second.toInteger(), -3);
    EXPECT_EQ(v.dict[1].first, QStringLiteral("a"));
    EXPECT_EQ(v.dict[1].second.array.size(), 3u);
    // Booleans convert to integers, so true reads as 1.
    EXPECT_EQ(v.dict[1].second.array[1].toInteger(), 1);
    // Text converts by its leading number: the space before 42 is skipped and reading stops at the
    // first letter, so " 42abc" gives 42.
    EXPECT_EQ(v.value(QStringLiteral("m"))->toInteger(), 42);

    QString error;
    // The input ends inside an open dictionary. The result must be invalid as a whole, not a
    // partly filled dictionary, and the error text must be set.
    EXPECT_FALSE(PropertyList::orderedFromByteArray("<plist><dict><key>a</key>", &error).isValid());
    EXPECT_FALSE(error.isEmpty());
}
