/*
 * Checks the tables and builders behind the math atoms: lookups from a name or a character to an
 * atom, the way back from an atom to its name, ready-made templates and tables for environments.
 * Expected values stand in row lists that a loop feeds to the factory, with the row's name or code
 * in the trace. The factory's tables are static and shared by all tests of the process, so the
 * test that adds a symbol has to put them back. The last test compares whole atom trees as dumped
 * text and then reads spacing, alignment and source range from the table itself.
 */
#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"

#include <gtest/gtest.h>

using F = MTMathAtomFactory;
using namespace mathtest;

namespace {

// The length is passed because a single char32_t has no terminator. A code point above U+FFFF
// becomes a surrogate pair, so u(0x1D715) has size 2.
QString u(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

TEST(MathFactory, SymbolTableAndAliases)
{
    // The table sizes here and further down are exact, so adding or removing an entry in the
    // factory means changing the number too.
    EXPECT_EQ(F::supportedLatexSymbols().size(), 264);
    EXPECT_EQ(F::supportedLatexSymbolNames().size(), 264);
    // The thirteen of TeX's vocabulary, and \backslash for the backslash
    // symbol, whose own command "\\" is the row break in a text.
    EXPECT_EQ(F::aliases().size(), 14);

    struct Row {
        const char* name;
        MTMathAtomType type;
        char32_t nucleus;
    };
    // Names with the same nucleus can differ in type: le and leq are Relation, leqslant is
    // Ordinary, all with U+2264. That is why both type and nucleus are compared.
    const Row rows[] = {
        {"le", kMTMathAtomRelation, 0x2264},       {"leq", kMTMathAtomRelation, 0x2264},
        {"leqslant", kMTMathAtomOrdinary, 0x2264}, {"Vert", kMTMathAtomOrdinary, 0x2016},
        {"langle", kMTMathAtomOpen, 0x27E8},       {"rangle", kMTMathAtomClose, 0x27E9},
        {"partial", kMTMathAtomOrdinary, 0x1D715}, {"times", kMTMathAtomBinaryOperator, 0xD7},
        {"square", kMTMathAtomPlaceholder, 0x258B}, {"colon", kMTMathAtomPunctuation, ':'},
        {"iff", kMTMathAtomRelation, 0x27FA},      {"sum", kMTMathAtomLargeOperator, 0x2211},
        {"lbrace", kMTMathAtomOpen, '{'},          {"\\", kMTMathAtomOrdinary, '\\'},
        {"backslash", kMTMathAtomOrdinary, '\\'},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MTMathAtomPtr a = F::atomForLatexSymbolName(QString::fromLatin1(r.name));
        // An ASSERT, because the next lines dereference the pointer; a missing name ends the test
        // here.
        ASSERT_TRUE(a);
        EXPECT_EQ(a->type(), r.type);
        EXPECT_EQ(a->nucleus(), u(r.nucleus));
    }
    // U+1D715 lies outside the BMP and takes two UTF-16 units.
    EXPECT_EQ(F::atomForLatexSymbolName(QStringLiteral("partial"))->nucleus().size(), 2);
    // The nucleus is the printed text with its space, not the command name. The reverse map is
    // keyed by this text.
    EXPECT_EQ(F::atomForLatexSymbolName(QStringLiteral("limsup"))->nucleus(), QStringLiteral("lim sup"));
    // int and lim are both large operators and differ in the limits flag, so the type alone would
    // not tell them apart.
    EXPECT_FALSE(std::dynamic_pointer_cast<MTLargeOperator>(F::atomForLatexSymbolName(QStringLiteral("int")))->limits());
    EXPECT_TRUE(std::dynamic_pointer_cast<MTLargeOperator>(F::atomForLatexSymbolName(QStringLiteral("lim")))->limits());
    EXPECT_EQ(std::dynamic_pointer_cast<MTMathSpace>(F::atomForLatexSymbolName(QStringLiteral("qquad")))->space(), 36.0);
    EXPECT_EQ(std::dynamic_pointer_cast<MTMathStyle>(F::atomForLatexSymbolName(QStringLiteral("scriptstyle")))->style(), 2u);
    EXPECT_FALSE(F::atomForLatexSymbolName(QStringLiteral("foo")));

    // Lookups hand out copies.
    auto a = F::atomForLatexSymbolName(QStringLiteral("alpha"));
    auto b = F::atomForLatexSymbolName(QStringLiteral("alpha"));
    EXPECT_NE(a, b);
    // Changing one copy must not reach the stored atom: the next lookup still gives U+03B1.
    a->setNucleus(QStringLiteral("changed"));
    EXPECT_EQ(F::atomForLatexSymbolName(QStringLiteral("alpha"))->nucleus(), u(0x03B1));

    // Vert as a delimiter gives the boundary directly.
    auto vert = F::boundaryAtomForDelimiterName(QStringLiteral("Vert"));
    EXPECT_EQ(vert->type(), kMTMathAtomBoundary);
    EXPECT_EQ(vert->nucleus(), u(0x2016));
    // As a delimiter "<" gives U+2329, while the symbol langle above gives U+27E8.
    EXPECT_EQ(F::boundaryAtomForDelimiterName(QStringLiteral("<"))->nucleus(), u(0x2329));
    // "." is a known delimiter with an empty nucleus, so it yields an atom; the unknown "x" on the
    // next line yields null.
    EXPECT_EQ(F::boundaryAtomForDelimiterName(QStringLiteral("."))->nucleus(), QString());
    EXPECT_FALSE(F::boundaryAtomForDelimiterName(QStringLiteral("x")));
    EXPECT_EQ(F::delimiters().size(), 32);
    EXPECT_EQ(F::accents().size(), 12);
    // Two fewer than the accent names: widehat shares its value with hat and widetilde with tilde,
    // and the reverse map holds one name per value.
    EXPECT_EQ(F::accentValueToName().size(), 10);
    EXPECT_EQ(F::fontStyles().size(), 17);
}

// Several commands can print the same nucleus, but the way back needs one answer. For U+2016 the
// names "|" and "Vert" compete and the shorter wins; for U+2264 "leq" wins over "leqslant". The
// name "le" also finds U+2264, yet it is not the one returned.
TEST(MathFactory, ReverseMapsKeepTheShortestThenFirstName)
{
    struct Row {
        char32_t nucleus;
        const char* name;
    };
    const Row symbols[] = {
        {0x2264, "leq"},      {0x2265, "geq"},   {0x2205, "emptyset"}, {0x25B3, "triangle"}, {0x2270, "nleq"},
        {0x2271, "ngeq"},     {0x2288, "nsubseteq"}, {0x2289, "nsupseteq"}, {0x258B, "square"}, {0x2016, "|"},
        {'|', "vert"},        {0xD7, "times"},  {':', "colon"},
    };
    for (const Row& r : symbols) {
        SCOPED_TRACE(r.name);
        // The atoms are Ordinary even where the symbol is a Relation or an operator, so the lookup
        // goes by nucleus and not by type.
        EXPECT_EQ(F::latexSymbolNameForAtom(MTMathAtom::atomWithType(kMTMathAtomOrdinary, u(r.nucleus))),
                  std::optional<QString>(QString::fromLatin1(r.name)));
    }
    EXPECT_EQ(F::textToLatexSymbolNames().value(QStringLiteral("lim sup")), QStringLiteral("limsup"));
    // An empty nucleus and a plain letter have no command, which shows as an empty optional rather
    // than an empty string.
    EXPECT_FALSE(F::latexSymbolNameForAtom(MTMathAtom::atomWithType(kMTMathAtomOrdinary, QString())));
    EXPECT_FALSE(F::latexSymbolNameForAtom(MTMathAtom::atomWithType(kMTMathAtomOrdinary, QStringLiteral("x"))));

    EXPECT_EQ(F::accentName(F::accentWithName(QStringLiteral("widehat"))), std::optional<QString>(QStringLiteral("hat")));
    EXPECT_EQ(F::accentName(F::accentWithName(QStringLiteral("widetilde"))), std::optional<QString>(QStringLiteral("tilde")));
    EXPECT_FALSE(F::accentWithName(QStringLiteral("nope")));

    // Pairs of the name given and the name returned. The boundary does not remember how it was
    // asked for, so langle comes back as "<" and Vert as "||". The empty nucleus of "." still has
    // its name.
    const std::pair<const char*, const char*> delims[] = {
        {"langle", "<"}, {"rangle", ">"}, {"vert", "|"},   {"Vert", "||"},
        {"backslash", "\\"}, {"lbrace", "{"}, {"rbrace", "}"}, {".", "."},
    };
    for (const auto& d : delims) {
        SCOPED_TRACE(d.first);
        EXPECT_EQ(F::delimiterNameForBoundaryAtom(F::boundaryAtomForDelimiterName(QString::fromLatin1(d.first))),
                  std::optional<QString>(QString::fromLatin1(d.second)));
    }
    // The atom must be a Boundary. An Ordinary "(" gets no delimiter name, although "(" is a
    // nucleus a Boundary can carry, as the pmatrix row shows.
    EXPECT_FALSE(F::delimiterNameForBoundaryAtom(MTMathAtom::atomWithType(kMTMathAtomOrdinary, QStringLiteral("("))));

    // Style numbers do not lead back to the name they came from: "text" gives 1, and 1 gives
    // "mathrm".
    EXPECT_EQ(F::fontStyleWithName(QStringLiteral("text")), 1);
    EXPECT_EQ(F::fontStyleWithName(QStringLiteral("bm")), 9);
    EXPECT_EQ(F::fontStyleWithName(QStringLiteral("alpha")), kMTNotFound);
    EXPECT_EQ(F::fontNameForStyle(1), QStringLiteral("mathrm"));
    EXPECT_EQ(F::fontNameForStyle(9), QStringLiteral("bm"));
    // A number without a style falls back to mathnormal instead of failing.
    EXPECT_EQ(F::fontNameForStyle(42), QStringLiteral("mathnormal"));
}

TEST(MathFactory, AddedSymbolOverridesTheReverseMap)
{
    auto atom = MTMathAtom::atomWithType(kMTMathAtomRelation, u(0x2264));
    F::addLatexSymbol(QStringLiteral("lesseq"), atom);
    // The last name added wins over the shortest-name rule: "lesseq" replaces "leq". EXPECT does
    // not leave the test, so a failed comparison still reaches the cleanup below.
    EXPECT_EQ(F::latexSymbolNameForAtom(atom), std::optional<QString>(QStringLiteral("lesseq")));
    EXPECT_EQ(F::atomForLatexSymbolName(QStringLiteral("lesseq"))->type(), kMTMathAtomRelation);
    // Restore the shared tables for the other tests of this process.
    F::supportedLatexSymbols().remove(QStringLiteral("lesseq"));
    // Removing "lesseq" from the symbol table does not bring "leq" back into the reverse map, so
    // "leq" is added again. It replaces its own entry, and the count stays 264.
    F::addLatexSymbol(QStringLiteral("leq"), MTMathAtom::atomWithType(kMTMathAtomRelation, u(0x2264)));
    EXPECT_EQ(F::latexSymbolNameForAtom(atom), std::optional<QString>(QStringLiteral("leq")));
    EXPECT_EQ(F::supportedLatexSymbols().size(), 264);
}

TEST(MathFactory, AtomForCharacter)
{
    struct Row {
        char16_t c;
        int type; // 0: no atom
        char32_t nucleus;
    };
    // The character ':' becomes a Relation with U+2236, unlike the command colon, which stays ':'
    // as Punctuation. Control characters, non-ASCII characters and a lone surrogate end up
    // Ordinary with their own code unit.
    const Row rows[] = {
        {' ', 0, 0},   {'&', 0, 0},   {'\\', 0, 0}, {'^', 0, 0},   {'_', 0, 0},   {'{', 0, 0},   {'}', 0, 0},
        {'(', 8, '('}, {'[', 8, '['}, {')', 9, ')'}, {']', 9, ']'}, {'!', 9, '!'}, {'?', 9, '?'}, {',', 13, ','},
        {';', 13, ';'}, {'<', 7, '<'}, {'=', 7, '='}, {'>', 7, '>'}, {':', 7, 0x2236}, {'+', 5, '+'}, {'*', 5, '*'},
        {'-', 5, '-'}, {'.', 2, '.'}, {'0', 2, '0'}, {'9', 2, '9'}, {'A', 3, 'A'}, {'z', 3, 'z'}, {'\'', 1, '\''},
        {'~', 1, '~'}, {'"', 1, '"'}, {'|', 1, '|'}, {0x7F, 1, 0x7F}, {0x09, 1, 0x09}, {0x4E2D, 1, 0x4E2D},
        {0xE9, 1, 0xE9}, {0xD835, 1, 0xD835},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.c));
        MTMathAtomPtr a = F::atomForCharacter(QChar(r.c));
        if (r.type == 0) {
            EXPECT_FALSE(a);
            continue;
        }
        ASSERT_TRUE(a);
        EXPECT_EQ(a->type(), MTMathAtomType(r.type));
        // Values below 0x10000 go into the string as one raw code unit, so the lone surrogate
        // 0xD835 is compared as it stands and not converted as a code point.
        EXPECT_EQ(a->nucleus(), r.nucleus < 0x10000 ? QString(QChar(char16_t(r.nucleus))) : u(r.nucleus));
    }
    // A character outside the BMP gives two Ordinary atoms, one per code unit.
    auto list = F::mathListForCharacters(QStringLiteral("a \U0001D715{"));
    // The text has five code units: a, space, two surrogates and {. The space and { give no atom,
    // which leaves three.
    ASSERT_EQ(list->atoms().size(), 3);
    EXPECT_EQ(list->atoms()[1]->type(), kMTMathAtomOrdinary);
    EXPECT_EQ(list->atoms()[1]->nucleus().size(), 1);
}

TEST(MathFactory, Templates)
{
    EXPECT_EQ(F::divide()->nucleus(), u(0xF7));
    EXPECT_EQ(F::placeholder()->type(), kMTMathAtomPlaceholder);
    auto frac = F::placeholderFraction();
    EXPECT_TRUE(frac->hasRule());
    EXPECT_EQ(frac->numerator()->atoms()[0]->type(), kMTMathAtomPlaceholder);
    EXPECT_EQ(frac->denominator()->atoms()[0]->type(), kMTMathAtomPlaceholder);
    // The two radicals differ in the degree: a list in one, null in the other.
    EXPECT_TRUE(F::placeholderRadical()->degree());
    EXPECT_FALSE(F::placeholderSquareRoot()->degree());
    EXPECT_EQ(F::placeholderSquareRoot()->radicand()->atoms().size(), 1);
    // The name need not be a known symbol; it becomes the nucleus as given.
    auto op = F::operatorWithName(QStringLiteral("foo"), true);
    EXPECT_EQ(op->nucleus(), QStringLiteral("foo"));
    EXPECT_TRUE(op->limits());
    // The space in "1 2" gives no atom, so the numerator reads 12.
    EXPECT_EQ(F::fractionWithNumeratorStr(QStringLiteral("1 2"), QStringLiteral("x"))->stringValue(), QStringLiteral("\\frac{12}{x}"));
}

TEST(MathFactory, EnvironmentTables)
{
    auto cell = [](const char* s) { return F::mathListForCharacters(QString::fromLatin1(s)); };
    using Rows = QList<QList<MTMathListPtr>>;
    struct Row {
        std::optional<QString> env;
        Rows rows;
        QString expected; // dump without spans, or "error <code> <message>"
        double rowSpacing;
        double columnSpacing;
        QList<qint64> alignments;
    };
    // The widest row sets the column count: aligned accepts a second row with one cell, but not a
    // table with one column. Aligned also puts an empty Ord before the second column. Matrices
    // with delimiters and cases arrive as an Inner around the table, where "Bd" without a colon is
    // a boundary with an empty nucleus.
    const QList<Row> rows = {
        {QStringLiteral("matrix"), {{cell("a"), cell("b"), cell("c")}}, "[Table{matrix:[Var:a]&[Var:b]&[Var:c]}]", 0, 18, {}},
        {QStringLiteral("pmatrix"), {{cell("a")}}, "[Inner{Bd:( [Table{matrix:[Var:a]}] Bd:)}]", 0, 18, {}},
        {QStringLiteral("Vmatrix"), {{cell("a")}}, "[Inner{Bd:\u2016 [Table{matrix:[Var:a]}] Bd:\u2016}]", 0, 18, {}},
        {std::nullopt, {{cell("a"), cell("b")}}, "[Table{[Var:a]&[Var:b]}]", 1, 0, {0, 0}},
        {QStringLiteral("aligned"), {{cell("a"), cell("b")}, {cell("c")}}, "[Table{aligned:[Var:a]&[Ord Var:b];[Var:c]}]", 1, 0, {2, 0}},
        {QStringLiteral("aligned"), {{cell("a")}}, "error 12 aligned environment can only have 2 columns", 0, 0, {}},
        {QStringLiteral("split"), {{cell("a"), cell("b"), cell("c")}}, "error 12 split environment can only have 2 columns", 0, 0, {}},
        {QStringLiteral("gather"), {{cell("a")}, {cell("b")}}, "[Table{gather:[Var:a];[Var:b]}]", 1, 0, {1}},
        {QStringLiteral("displaylines"), {{cell("a"), cell("b")}}, "error 12 displaylines environment can only have 1 column", 0, 0, {}},
        {QStringLiteral("eqnarray"), {{cell("a"), cell("="), cell("b")}}, "[Table{eqnarray:[Var:a]&[Rel:=]&[Var:b]}]", 1, 18, {2, 1, 0}},
        {QStringLiteral("eqnarray"), {{cell("a")}}, "error 12 eqnarray environment can only have 3 columns", 0, 0, {}},
        {QStringLiteral("cases"), {{cell("a")}}, "[Inner{Bd:{ [Space=3 Table{cases:[Style=1 Var:a]}] Bd}]", 0, 18, {0, 0}},
        {QStringLiteral("array"), {{cell("a")}}, "error 8 Unknown environment: array", 0, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.env.value_or(QStringLiteral("(none)")));
        MTParseError error;
        // The last two arguments are start and end in the source. They come back as MTRange(2, 7),
        // a start and a length, 9 - 2 = 7.
        MTMathAtomPtr atom = F::tableWithEnvironment(r.env, r.rows, &error, 2, 9);
        if (r.expected.startsWith(QLatin1String("error"))) {
            EXPECT_FALSE(atom);
            EXPECT_EQ(QStringLiteral("error %1 %2").arg(error.code).arg(error.message), r.expected);
            EXPECT_EQ(error.domain, QStringLiteral("ParseError"));
            continue;
        }
        ASSERT_TRUE(atom);
        EXPECT_EQ(dumpList(MTMathList::mathListWithAtomsArray({atom}), false), r.expected);
        std::shared_ptr<MTMathTable> table = std::dynamic_pointer_cast<MTMathTable>(atom);
        if (auto inner = std::dynamic_pointer_cast<MTInner>(atom)) {
            // The table is the last atom of the inner list, since cases puts a space before it.
            // For a bare table this cast fails and the first one stands.
            table = std::dynamic_pointer_cast<MTMathTable>(inner->innerList()->atoms().last());
            EXPECT_EQ(inner->innerList()->source().range(), MTRange(2, 7));
        }
        ASSERT_TRUE(table);
        EXPECT_EQ(table->source().range(), MTRange(2, 7));
        EXPECT_EQ(table->interRowAdditionalSpacing(), r.rowSpacing);
        EXPECT_EQ(table->interColumnSpacing(), r.columnSpacing);
        EXPECT_EQ(table->alignments(), r.alignments);
    }
}
