#include "AssistFixtures.h"

#include "formulaassist/PXNormalProcess.h"

#include <gtest/gtest.h>

namespace {

struct Found {
    QString latex;
    quint64 location;
    quint64 length;
    bool operator==(const Found &) const = default;
};

void PrintTo(const Found &f, std::ostream *os)
{
    *os << "{" << f.latex.toStdString() << " (" << f.location << "," << f.length << ")}";
}

std::vector<Found> found(const PXMatchItemList &items)
{
    std::vector<Found> out;
    for (const auto &i : items)
        out.push_back({i->latex(), i->range().location, i->range().length});
    return out;
}

const fixtures::Rule kFraction{"[0-9]+/[0-9]+", {"\\frac{ }{ }"}, {0, 1}};
const fixtures::Rule kOpenFraction{"[0-9]+/[0-9]*", {"\\frac{ }{ }"}, {0, 1}};
const fixtures::Rule kRoot{"\u221Aa+", {"\\sqrt{ }"}, {0}};

std::vector<Found> associate(std::initializer_list<fixtures::Rule> rules, const QString &word)
{
    PXAssociateLibrary lib;
    lib.setAssociationItems(fixtures::rules(rules));
    PXNormalProcess process(&lib);
    return found(process.getmatchedItemFromText(nullptr, word));
}

} // namespace

TEST(AssociationRules, ExampleRules)
{
    using V = std::vector<Found>;
    EXPECT_EQ(associate({kFraction}, QStringLiteral("3/4")), (V{{"\\frac{3}{4}", 0, 3}}));
    EXPECT_EQ(associate({kOpenFraction}, QStringLiteral("3/")), (V{{"\\frac{3}{\u2B1A}", 0, 2}}));
    EXPECT_EQ(associate({kFraction, kRoot}, QStringLiteral("\u221A3/4")), (V{{"\\sqrt{\\frac{3}{4}}", 0, 4}}));
    // Locations 0, 0, 1 emit the filled template twice: two items.
    EXPECT_EQ(associate({{"[0-9]+\\+[0-9]+\\+[0-9]+", {"{ }+{ }+{ }"}, {0, 0, 1}}}, QStringLiteral("1+2+3")),
              (V{{"{1}+{1}+{2}", 0, 5}, {"{1}+{1}+{2}", 0, 5}}));
    // Chinese numerals: a lone one becomes a digit, a longer number stays.
    EXPECT_EQ(associate({{"[^/]+/[^/]+", {"\\frac{ }{ }"}, {0, 1}}}, QStringLiteral("\u4E8C/\u4E8C\u4E09")),
              (V{{"\\frac{2}{\u4E8C\u4E09}", 0, 4}}));
    // Two templates with locations 0, 1: only the first is filled.
    EXPECT_EQ(associate({{"[0-9]+/[0-9]+", {"\\frac{ }{ }", "{ }/{ }"}, {0, 1}}}, QStringLiteral("3/4")),
              (V{{"\\frac{3}{4}", 0, 3}}));
    // No rule matches: nothing.
    EXPECT_TRUE(associate({kFraction}, QStringLiteral("x+y")).empty());
    EXPECT_TRUE(associate({kFraction}, QString()).empty());
}

TEST(AssociationRules, TemplateFilling)
{
    const QString p = QStringLiteral("\u2B1A");
    const struct {
        QStringList templates;
        QStringList replacements;
        QList<qint64> locations;
        std::optional<QStringList> out;
    } cases[] = {
        {{"\\frac{ }{ }"}, {"3", "4"}, {0, 1}, QStringList{"\\frac{3}{4}"}},
        {{"\\frac{ }{ }"}, {"3"}, {0, 1}, QStringList{"\\frac{3}{" + p + "}"}},
        {{"\\frac{ }{ }"}, {"1", "2", "3"}, {0, 1}, QStringList{}},             // more tokens than slots
        {{"\\sqrt{ }"}, {"x"}, {0}, QStringList{"\\sqrt{x}"}},                  // a lone 0 emits at once
        {{"{ }^{ }"}, {"a", "b"}, {1, 0}, QStringList{}},                       // a 1 before any 0 emits nothing
        {{"{ }+{ }+{ }"}, {"a", "b", "c"}, {0, 0, 1}, QStringList{"{a}+{a}+{b}", "{a}+{a}+{b}"}},
        {{"\\frac{ }{ }", "{ }"}, {"1", "2"}, {0, 1}, QStringList{"\\frac{1}{2}"}}, // k runs over templates
        {{"\\frac{ }{ }"}, {"1", "2"}, {0, 2}, std::nullopt},                   // location outside the list
    };
    for (const auto &c : cases)
        EXPECT_EQ(PXASMatchItem::parseLatexWithoutVector(c.templates, c.replacements, c.locations), c.out)
            << c.templates.join(QLatin1Char('|')).toStdString();

    const std::pair<const char *, const char *> numerals[] = {
        {"\u96F6", "0"}, {"\u4E00", "1"}, {"\u4E94", "5"}, {"\u4E5D", "9"}, {"\u4E8C\u5341", "\u4E8C\u5341"}, {"x", "x"}};
    for (const auto &[in, out] : numerals)
        EXPECT_EQ(PXASMatchItem::translateChineseNum2ArabNum(QString::fromUtf8(in)), QString::fromUtf8(out));
}

TEST(AssociationRules, PassesEndWhenTheWordIsUsedUpOrNothingNewIsMasked)
{
    using V = std::vector<Found>;
    // The first match leaves "aaa aaa": used up, so the second rule never runs.
    EXPECT_EQ(associate({{"[0-9]/[0-9]", {"\\frac{ }{ }"}, {0, 1}}, {"a+ a+", {"X"}, {0}}},
                        QStringLiteral("1/2 3/4")),
              (V{{"\\frac{1}{2}", 0, 3}, {"\\frac{3}{4}", 4, 3}}));
    // "aaa+1" is not used up: a second pass runs and nests the fraction.
    EXPECT_EQ(associate({kFraction, {"a+\\+[0-9]", {"{ }+{ }"}, {0, 1}}}, QStringLiteral("1/2+1")),
              (V{{"{\\frac{1}{2}}+{1}", 0, 5}}));
    // Only the ends are trimmed: "a a a" is not used up, so another pass runs.
    QStringList log;
    PXAssist::setLogSink([&log](const QString &line) { log.append(line); });
    associate({{"[0-9]", {"{ }"}, {0}}}, QStringLiteral("1 2 3"));
    const qsizetype spacedPasses = log.count(QStringLiteral("getmatchedItemFromText--Not---Finish:1 2 3"));
    associate({{"[0-9]/[0-9]", {"\\frac{ }{ }"}, {0, 1}}}, QStringLiteral("1/2 3/4"));
    PXAssist::setLogSink({});
    EXPECT_EQ(spacedPasses, 1);
    EXPECT_FALSE(log.contains(QStringLiteral("getmatchedItemFromText--Not---Finish:1/2 3/4")));
    // A rule that matches only masked text would repeat itself for ever; a
    // zero-length match is ignored.
    EXPECT_EQ(associate({{"a", {"{ }"}, {0}}}, QStringLiteral("a+b")), (V{{"{a}", 0, 1}}));
    EXPECT_TRUE(associate({{"x*", {"{ }"}, {0}}}, QStringLiteral("yy")).empty());
    // A rule without LaTeX results adds nothing but still masks.
    EXPECT_TRUE(associate({{"[0-9]/[0-9]", {}, {0, 1}}}, QStringLiteral("1/2")).empty());
}

TEST(AssociationRules, GivenItemsAreMaskedAndNested)
{
    PXAssociateLibrary lib;
    lib.setAssociationItems(fixtures::rules({{"a+/a+", {"\\frac{ }{ }"}, {0, 1}}}));
    PXNormalProcess process(&lib);
    const QString word = QStringLiteral("x2/y");
    auto x = PXSpecialmatchItem::specialMatchItem(QStringLiteral("x_{2}"), PXRange(0, 2), word);
    auto y = PXSpecialmatchItem::specialMatchItem(QStringLiteral("y"), PXRange(3, 1), word);
    PXMatchItemList items{x, y};
    const PXMatchItemList out = process.getmatchedItemFromText(&items, word);
    EXPECT_EQ(found(out), (std::vector<Found>{{"\\frac{x_{2}}{y}", 0, 4}}));
    EXPECT_EQ(found(items), found(out));
    ASSERT_EQ(out.first()->subMatchItems().size(), 2);
    EXPECT_EQ(x->parentMatchItem(), out.first());
}
