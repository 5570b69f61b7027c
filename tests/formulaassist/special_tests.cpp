/*
 * Checks how PXSpecialProcess turns keywords, letters and digits of one word into LaTeX items. The
 * run() helper finds keywords in the typed word, passes them on together with that word, and
 * copies out the items, the working text and the records of Greek replacements. The working text
 * can be shorter than the typed word, because a name such as "alpha" becomes a single letter, and
 * item ranges index into it. Vector items, masking and the number check are tested directly at the
 * end.
 */
#include "AssistFixtures.h"

#include "formulaassist/PXSpecialProcess.h"
#include "formulaassist/PXkeyWordProcess.h"

#include <gtest/gtest.h>

namespace {

struct Built {
    QString latex;
    quint64 location;
    quint64 length;
    qint64 type;
    bool operator==(const Built &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Built.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Built &b, std::ostream *os)
{
    *os << "{" << b.latex.toStdString() << " (" << b.location << "," << b.length << ") type " << b.type << "}";
}

struct SpecialRun {
    std::vector<Built> items;
    QString working;
    PXStandardItemList standard;
    PXBackupItemList backup;
    std::vector<bool> vectorFlags;
};

// New process objects are made for each word, so nothing carries over between calls except the
// library passed in. The results are copied because both processes end with this function.
SpecialRun run(PXAssociateLibrary &lib, const QString &word)
{
    PXkeyWordProcess keywords(&lib);
    PXSpecialProcess special(&lib);
    special.processSpecialWord(keywords.processKeyWord(word), word);
    SpecialRun r;
    for (const auto &i : special.specialMatchItems()) {
        r.items.push_back({i->latex(), i->range().location, i->range().length, i->specialTypeNum()});
        r.vectorFlags.push_back(i->contextEnable());
        // Ranges are positions in the item's source text, so each item must carry the working text
        // and not the typed word.
        EXPECT_EQ(i->sourceText(), special.temSrcText()) << word.toStdString();
    }
    r.working = special.temSrcText();
    r.standard = special.standardItems();
    r.backup = special.greekBackupWord();
    return r;
}

const QString P = QStringLiteral("\u2B1A");

} // namespace

TEST(SpecialWords, BuildersByKeywordKindAndLetterRuns)
{
    auto lib = fixtures::specialWordTables();
    // Items are compared in the order they are built. Types add up when readings combine: in
    // "sina2" the Greek letter counts 32, a power 8, an index 16 and a power on the function 64,
    // which gives 32 + 8 = 40, 32 + 16 = 48 and 32 + 64 = 96 for the last three items.
    const struct {
        const char *word;
        std::vector<Built> items;
    } cases[] = {
        {"sin", {{"{sin}", 0, 3, 0}}},
        {"sin30", {{"{sin}{30}^o", 0, 5, 128}, {"{sin}{30}", 0, 5, 0}}},
        {"sinx", {{"{sin}x", 0, 4, 0}}},
        {"sina", {{"{sin}a", 0, 4, 0}, {"{sin}{\\alpha}", 0, 4, 32}}},
        {"sinx2", {{"{sin}x^{2}", 0, 5, 8}, {"{sin}x_{2}", 0, 5, 16}, {"{sin}^{2}x", 0, 5, 64}}},
        {"sina2",
         {{"{sin}a^{2}", 0, 5, 8},
          {"{sin}a_{2}", 0, 5, 16},
          {"{sin}^{2}a", 0, 5, 64},
          {"{sin}{\\alpha}^{2}", 0, 5, 40},
          {"{sin}{\\alpha}_{2}", 0, 5, 48},
          {"{sin}^{2}{\\alpha}", 0, 5, 96}}},
        {"sinxy", {{"{sin}x_y", 0, 5, 16}}},
        {"sin2x", {{"{sin}2x", 0, 5, 0}}},
        {"sinxyz", {{"{sin}xyz", 0, 6, 0}}},
        {"sin^", {{"{sin}^\u2B1A", 0, 4, 0}}},
        {"log2x", {{"{log}_{2x}", 0, 5, 0}}},
        {"lgx", {{"{lgx}", 0, 3, 0}}},
        {"log", {{"log", 0, 3, 0}, {"l_{og}", 0, 3, 4}, {"l_{og}^{\u2B1A}", 0, 3, 1}}},
        {"lim", {{"\\lim_{ }", 0, 3, 0}}},
        {"x2", {{"x2", 0, 2, 0}, {"x_{2}", 0, 2, 4}, {"x_{2}^{\u2B1A}", 0, 2, 1}}},
        {"x1y2", {{"x_{1}", 0, 2, 4}, {"y_{2}", 2, 2, 4}}},
        {"x^2", {{"{x}^2", 0, 3, 0}}},
        {"ab^", {{"{ab}^\u2B1A", 0, 3, 0}}},
        {"\u0394x1",
         {{"\u0394x_{1}", 0, 3, 4}, {"\u0394x1", 0, 3, 0}, {"\u0394_{x1}", 0, 3, 4}, {"\u0394_{x1}^{\u2B1A}", 0, 3, 1}}},
        {"sinxsiny", {{"{sin}x", 0, 4, 0}, {"{sin}y", 4, 4, 0}}},
        {"SINx", {{"{sin}x", 0, 4, 0}}},
    };
    for (const auto &c : cases) {
        const SpecialRun r = run(*lib, QString::fromUtf8(c.word));
        EXPECT_EQ(r.items, c.items) << c.word;
    }
    // The keyword is written back in its table case, so later steps see "sin" whatever was typed.
    EXPECT_EQ(run(*lib, QStringLiteral("SINx")).working, QStringLiteral("sinx"));

    // Vector flags: letter runs and indices carry it, the empty power slot
    // does not.
    EXPECT_EQ(run(*lib, QStringLiteral("x2")).vectorFlags, (std::vector<bool>{true, true, false}));
    // An item built from a trigonometric keyword does not carry the flag, even though it contains
    // a letter.
    EXPECT_EQ(run(*lib, QStringLiteral("sinx")).vectorFlags, (std::vector<bool>{false}));

    const SpecialRun empty = run(*lib, QString());
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.working.isEmpty());
}

TEST(SpecialWords, MissingTrigonometryEntryWritesConsoleLine)
{
    auto lib = fixtures::specialWordTables();
    QStringList console;
    // The sink refers to a local list and is reset before the checks, so it cannot outlive the
    // list.
    PXAssist::setConsoleSink([&console](const QString &line) { console.append(line); });
    const SpecialRun r = run(*lib, QStringLiteral("sinb"));
    PXAssist::setConsoleSink({});
    // A missing entry costs just the second reading, the one "sina" has with its Greek letter. The
    // plain item is still built.
    EXPECT_EQ(r.items, (std::vector<Built>{{"{sin}b", 0, 4, 0}}));
    EXPECT_EQ(console, QStringList{QStringLiteral("SpecialWord plist match failed,please check the plist!")});
}

TEST(SpecialWords, StandardisationOfGreekNames)
{
    auto lib = fixtures::specialWordTables();
    PXOrderedStringMap special;
    special.insert(QStringLiteral("alpha"), QStringLiteral("alpha"));
    special.insert(QStringLiteral("phi"), QStringLiteral("phi"));
    // Here the word and its standard name differ, so a result of "ξ" proves that the lookup goes
    // through the name and not through the typed word.
    special.insert(QStringLiteral("sinx"), QStringLiteral("xi"));
    special.insert(QStringLiteral("mu"), QStringLiteral("mu"));
    lib->setSpecialItems(special);
    lib->setGreekAlphabet({{QStringLiteral("alpha"), QStringLiteral("α")},
                           {QStringLiteral("phi"), QStringLiteral("φ")},
                           {QStringLiteral("xi"), QStringLiteral("ξ")},
                           {QStringLiteral("mu"), QStringLiteral("μ")}});

    SpecialRun r = run(*lib, QStringLiteral("sinalpha"));
    EXPECT_EQ(r.working, QStringLiteral("sinα"));
    EXPECT_EQ(r.items, (std::vector<Built>{{"{sin}α", 0, 4, 0}}));
    ASSERT_EQ(r.standard.size(), 1);
    EXPECT_EQ(r.standard.at(0)->standardWord(), QStringLiteral("α"));
    EXPECT_EQ(r.standard.at(0)->srcWord(), QStringLiteral("alpha"));
    // rangeNew is the place in the working text and range the place in the typed word. Both start
    // at 3, but five typed letters have become one. The pair is what allows a range in the working
    // text to be related to the typed word.
    EXPECT_EQ(r.standard.at(0)->rangeNew(), PXRange(3, 1));
    EXPECT_EQ(r.standard.at(0)->range(), PXRange(3, 5));

    // Three letters: replaced only right after a keyword; elsewhere a backup.
    EXPECT_EQ(run(*lib, QStringLiteral("cosphi")).working, QStringLiteral("cosφ"));
    r = run(*lib, QStringLiteral("phix"));
    EXPECT_EQ(r.working, QStringLiteral("phix"));
    // A name that is not replaced is kept with its typed range, so the Greek reading is not lost.
    ASSERT_EQ(r.backup.size(), 1);
    EXPECT_EQ(r.backup.at(0)->backUpWord(), QStringLiteral("phi"));
    EXPECT_EQ(r.backup.at(0)->range(), PXRange(0, 3));
    // Two letters are never replaced.
    r = run(*lib, QStringLiteral("mux"));
    EXPECT_EQ(r.working, QStringLiteral("mux"));
    EXPECT_EQ(r.backup.size(), 1);

    // A special word inside a keyword match stays; without the keyword it is
    // replaced.
    EXPECT_EQ(run(*lib, QStringLiteral("sinx")).working, QStringLiteral("sinx"));
    // The library is shared by the whole test, so the keywords are cleared last, after the checks
    // that depend on them.
    lib->setKeyWordItems({});
    EXPECT_EQ(run(*lib, QStringLiteral("sinx")).working, QStringLiteral("ξ"));
}

TEST(SpecialWords, VectorContextOnlyWhenSwitchedOn)
{
    auto lib = fixtures::specialWordTables();
    PXSpecialProcess special(lib.get());
    PXkeyWordProcess process(lib.get());
    special.processSpecialWord(process.processKeyWord(QStringLiteral("sinxy2")), QStringLiteral("sinxy2"));

    PXContextProcess context;
    // Switched off, the call gives an absent result, not an empty list, and stores no items.
    EXPECT_FALSE(context.processContext(special.specialMatchItems(), special.temSrcText(), false));
    EXPECT_TRUE(context.contextItems().isEmpty());

    PXSpecialItemList items{PXSpecialmatchItem::specialMatchItem(QStringLiteral("x_{1}"), PXRange(0, 2),
                                                                 QStringLiteral("x1+b"))};
    // The item is made by hand, so the flag that letter runs and indices normally carry has to be
    // set here.
    items.first()->setContextEnable(true);
    const auto made = context.processContext(items, QStringLiteral("x1+b"), true);
    ASSERT_TRUE(made);
    // One arrow comes from the flagged item at (0,2). The other comes from "b" at index 3, which
    // no item covers and which is picked up from the text itself.
    ASSERT_EQ(made->size(), 2);
    EXPECT_EQ(made->at(0)->latex(), QStringLiteral("\\overrightarrow{x_{1}}"));
    EXPECT_EQ(made->at(1)->latex(), QStringLiteral("\\overrightarrow{b}"));
    EXPECT_EQ(made->at(1)->range(), PXRange(3, 1));
    EXPECT_EQ(context.contextItems().size(), 2);
}

TEST(SpecialWords, MaskingAndNumbers)
{
    auto keyword = std::make_shared<PXKeyWordItem>();
    keyword->keyWordItem({QStringLiteral("sin"), QStringLiteral("Trigonometry")});
    auto k = PXKeyWordMatchItems::keyWordmatchItem(keyword, PXRange(2, 3), QStringLiteral("xxsinyy"));
    // The mask is repeated for each character of the match, here three times. The text keeps its
    // length, so positions after the keyword stay valid.
    EXPECT_EQ(PXSpecialProcess::stringReplace(QStringLiteral("xxsinyy"), *k, QStringLiteral("#")),
              QStringLiteral("xx###yy"));
    // A segment without the keyword's table text is left as it is.
    EXPECT_EQ(PXSpecialProcess::stringReplace(QStringLiteral("xxSINyy"), *k, QStringLiteral("#")),
              QStringLiteral("xxSINyy"));
    // A null text comes back null, which differs from an empty string under isNull().
    EXPECT_TRUE(PXSpecialProcess::stringReplace(QString(), *k, QStringLiteral("#")).isNull());

    EXPECT_TRUE(PXSpecialProcess::isNum(QStringLiteral("2024")));
    // No character fails the digit test in an empty text, so it counts as a number. Callers that
    // need at least one digit have to check for emptiness themselves.
    EXPECT_TRUE(PXSpecialProcess::isNum(QString()));
    EXPECT_FALSE(PXSpecialProcess::isNum(QStringLiteral("12a3")));
}
