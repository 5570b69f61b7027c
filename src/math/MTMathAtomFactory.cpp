/*
 * Turns names and characters into atoms and atoms back into names. Static tables map symbol,
 * accent, delimiter and font names to values, and reverse tables derived from them answer the
 * opposite question. Symbol lookups resolve an alias first, then copy a prototype atom, so callers
 * can change what they get. The symbol table and its reverse are built on first use and can be
 * extended at run time, which must go through addLatexSymbol() to keep the two in step. The rest
 * builds composite nodes: placeholders, fractions and tables for a named environment.
 */
#include "math/MTMathAtomFactory.h"

#include <array>

#include "math/MTMathList.h"

namespace {

// Takes a full code point, so one above 0xFFFF becomes two QChars: 0x1D6A4, used for "imath",
// gives the pair D835 DEA4. Do not assume that a nucleus has length 1.
QString ch(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// The reverse-map tie-break: the shorter name wins; at equal length the one
// that sorts first by character codes.
bool preferName(const QString& candidate, const QString& kept)
{
    // For 0x2264 the names "leq" (3 characters) and "leqslant" (8) compete, and "leq" wins.
    // Distinct names never tie, so the outcome does not depend on the order in which a QHash is
    // walked, which is unspecified.
    if (candidate.size() != kept.size())
        return candidate.size() < kept.size();
    return QString::compare(candidate, kept, Qt::CaseSensitive) < 0;
}

// Keeps one name per value. Calling it for each entry in any order leaves the preferred name in
// the map.
void keepName(QHash<QString, QString>& map, const QString& value, const QString& name)
{
    auto it = map.find(value);
    if (it == map.end())
        map.insert(value, name);
    else if (preferName(name, it.value()))
        it.value() = name;
}

// Builds the prototype for each symbol name, without the leading backslash. The entries are real
// nodes of their own class, so "sum" is an MTLargeOperator and "quad" an MTMathSpace.
// QHash::insert replaces an existing key, so a name listed twice would keep the later entry.
QHash<QString, MTMathAtomPtr> buildSymbols()
{
    QHash<QString, MTMathAtomPtr> t;
    auto add = [&t](MTMathAtomType type, const QString& name, const QString& nucleus) {
        t.insert(name, MTMathAtom::atomWithType(type, nucleus));
    };
    auto addList = [&add](MTMathAtomType type, std::initializer_list<std::pair<const char*, char32_t>> entries) {
        for (const auto& e : entries)
            add(type, QString::fromLatin1(e.first), ch(e.second));
    };

    // This entry has the placeholder type, not the ordinary one, so code that looks for empty
    // slots by type finds it as well.
    t.insert(QStringLiteral("square"), MTMathAtomFactory::placeholder());

    addList(kMTMathAtomVariable,
            {{"alpha", 0x03B1}, {"beta", 0x03B2}, {"gamma", 0x03B3}, {"delta", 0x03B4}, {"varepsilon", 0x03B5},
             {"zeta", 0x03B6}, {"eta", 0x03B7}, {"theta", 0x03B8}, {"iota", 0x03B9}, {"kappa", 0x03BA},
             {"lambda", 0x03BB}, {"mu", 0x03BC}, {"nu", 0x03BD}, {"xi", 0x03BE}, {"omicron", 0x03BF},
             {"pi", 0x03C0}, {"rho", 0x03C1}, {"varsigma", 0x03C2}, {"sigma", 0x03C3}, {"tau", 0x03C4},
             {"upsilon", 0x03C5}, {"varphi", 0x03C6}, {"chi", 0x03C7}, {"psi", 0x03C8}, {"omega", 0x03C9},
             {"vartheta", 0x03D1}, {"phi", 0x03D5}, {"varpi", 0x03D6}, {"varkappa", 0x03F0}, {"varrho", 0x03F1},
             {"epsilon", 0x03F5}, {"Gamma", 0x0393}, {"Delta", 0x0394}, {"Theta", 0x0398}, {"Lambda", 0x039B},
             {"Xi", 0x039E}, {"Pi", 0x03A0}, {"Sigma", 0x03A3}, {"Upsilon", 0x03A5}, {"Phi", 0x03A6},
             {"Psi", 0x03A8}, {"Omega", 0x03A9}});

    addList(kMTMathAtomOpen, {{"lceil", 0x2308}, {"lfloor", 0x230A}, {"langle", 0x27E8}, {"lgroup", 0x27EE}});
    addList(kMTMathAtomClose, {{"rceil", 0x2309}, {"rfloor", 0x230B}, {"rangle", 0x27E9}, {"rgroup", 0x27EF}});

    addList(kMTMathAtomRelation,
            {{"leftarrow", 0x2190}, {"uparrow", 0x2191}, {"rightarrow", 0x2192}, {"downarrow", 0x2193},
             {"leftrightarrow", 0x2194}, {"updownarrow", 0x2195}, {"nwarrow", 0x2196}, {"nearrow", 0x2197},
             {"searrow", 0x2198}, {"swarrow", 0x2199}, {"mapsto", 0x21A6}, {"Leftarrow", 0x21D0},
             {"Uparrow", 0x21D1}, {"Rightarrow", 0x21D2}, {"Downarrow", 0x21D3}, {"Leftrightarrow", 0x21D4},
             {"Updownarrow", 0x21D5}, {"longleftarrow", 0x27F5}, {"longrightarrow", 0x27F6},
             {"longleftrightarrow", 0x27F7}, {"Longleftarrow", 0x27F8}, {"Longrightarrow", 0x27F9},
             {"Longleftrightarrow", 0x27FA}, {"leq", 0x2264}, {"geq", 0x2265}, {"neq", 0x2260}, {"in", 0x2208},
             {"notin", 0x2209}, {"ni", 0x220B}, {"propto", 0x221D}, {"mid", 0x2223}, {"parallel", 0x2225},
             {"sim", 0x223C}, {"simeq", 0x2243}, {"cong", 0x2245}, {"approx", 0x2248}, {"asymp", 0x224D},
             {"doteq", 0x2250}, {"equiv", 0x2261}, {"gg", 0x226B}, {"ll", 0x226A}, {"prec", 0x227A},
             {"succ", 0x227B}, {"subset", 0x2282}, {"supset", 0x2283}, {"subseteq", 0x2286}, {"supseteq", 0x2287},
             {"sqsubset", 0x228F}, {"sqsupset", 0x2290}, {"sqsubseteq", 0x2291}, {"sqsupseteq", 0x2292},
             {"models", 0x22A7}, {"perp", 0x27C2}});

    // Made by the same functions that callers use directly, so the symbol and a direct call to
    // times() or divide() agree in type and nucleus.
    t.insert(QStringLiteral("times"), MTMathAtomFactory::times());
    t.insert(QStringLiteral("div"), MTMathAtomFactory::divide());
    addList(kMTMathAtomBinaryOperator,
            {{"pm", 0x00B1}, {"dagger", 0x2020}, {"ddagger", 0x2021}, {"mp", 0x2213}, {"setminus", 0x2216},
             {"ast", 0x2217}, {"circ", 0x2218}, {"bullet", 0x2219}, {"wedge", 0x2227}, {"vee", 0x2228},
             {"cap", 0x2229}, {"cup", 0x222A}, {"wr", 0x2240}, {"uplus", 0x228E}, {"sqcap", 0x2293},
             {"sqcup", 0x2294}, {"oplus", 0x2295}, {"ominus", 0x2296}, {"otimes", 0x2297}, {"oslash", 0x2298},
             {"odot", 0x2299}, {"star", 0x22C6}, {"cdot", 0x22C5}, {"amalg", 0x2A3F}});

    // The name serves as both key and nucleus here, with the limits flag off; the next group
    // differs only in having it on.
    for (const char* name : {"log", "lg", "ln", "sin", "sinh", "cos", "cosh", "tan", "tanh", "cot", "coth", "sec",
                             "sech", "csc", "arg", "ker", "dim", "hom", "exp", "deg", "arcsin", "arccos", "arctan",
                             "arccot", "arcsec", "arccsc", "arcsinh", "arccosh", "arctanh", "arccoth", "arcsech"})
        t.insert(QString::fromLatin1(name), MTMathAtomFactory::operatorWithName(QString::fromLatin1(name), false));
    for (const char* name : {"lim", "max", "min", "sup", "inf", "det", "Pr", "gcd"})
        t.insert(QString::fromLatin1(name), MTMathAtomFactory::operatorWithName(QString::fromLatin1(name), true));
    // Key and nucleus differ: the name has no space while the shown text does. The reverse map
    // therefore leads from "lim sup" back to "limsup".
    t.insert(QStringLiteral("limsup"), MTMathAtomFactory::operatorWithName(QStringLiteral("lim sup"), true));
    t.insert(QStringLiteral("liminf"), MTMathAtomFactory::operatorWithName(QStringLiteral("lim inf"), true));
    for (const auto& e : std::initializer_list<std::pair<const char*, char32_t>>{
             {"prod", 0x220F}, {"coprod", 0x2210}, {"sum", 0x2211}, {"bigwedge", 0x22C0}, {"bigvee", 0x22C1},
             {"bigcap", 0x22C2}, {"bigcup", 0x22C3}, {"bigodot", 0x2A00}, {"bigoplus", 0x2A01},
             {"bigotimes", 0x2A02}, {"biguplus", 0x2A04}, {"bigsqcup", 0x2A06}})
        t.insert(QString::fromLatin1(e.first), MTMathAtomFactory::operatorWithName(ch(e.second), true));
    // The integral signs stay out of the group above because their limits flag is off.
    t.insert(QStringLiteral("int"), MTMathAtomFactory::operatorWithName(ch(0x222B), false));
    t.insert(QStringLiteral("oint"), MTMathAtomFactory::operatorWithName(ch(0x222E), false));

    // Braces typed as plain characters are refused by atomForCharacter(), so brace atoms come from
    // these entries, reached by "{" or through the alias "lbrace".
    add(kMTMathAtomOpen, QStringLiteral("{"), QStringLiteral("{"));
    add(kMTMathAtomClose, QStringLiteral("}"), QStringLiteral("}"));
    for (const char* c : {"$", "&", "#", "%", "_", " ", "\\"})
        add(kMTMathAtomOrdinary, QString::fromLatin1(c), QString::fromLatin1(c));

    // Not the same as a typed colon: atomForCharacter() turns ':' into a relation with nucleus
    // 0x2236, while this name gives punctuation with a plain ":".
    add(kMTMathAtomPunctuation, QStringLiteral("colon"), QStringLiteral(":"));
    add(kMTMathAtomPunctuation, QStringLiteral("cdotp"), ch(0x00B7));

    // The name "|" means the double bar 0x2016 here and "vert" the single one. In delimiters() the
    // name "|" is the single bar and "||" the double one, so the two tables cannot stand in for
    // each other.
    addList(kMTMathAtomOrdinary,
            {{"degree", 0x00B0}, {"neg", 0x00AC}, {"angstrom", 0x00C5}, {"|", 0x2016}, {"vert", '|'},
             {"ldots", 0x2026}, {"prime", 0x2032}, {"hbar", 0x210F}, {"Im", 0x2111}, {"ell", 0x2113},
             {"wp", 0x2118}, {"Re", 0x211C}, {"mho", 0x2127}, {"aleph", 0x2135}, {"forall", 0x2200},
             {"exists", 0x2203}, {"emptyset", 0x2205}, {"nabla", 0x2207}, {"infty", 0x221E}, {"angle", 0x2220},
             {"top", 0x22A4}, {"bot", 0x22A5}, {"vdots", 0x22EE}, {"cdots", 0x22EF}, {"ddots", 0x22F1},
             {"triangle", 0x25B3}, {"imath", 0x1D6A4}, {"jmath", 0x1D6A5}, {"partial", 0x1D715}});

    // Spaces and styles have an empty nucleus, which keeps them out of the reverse map; they
    // cannot be found by latexSymbolNameForAtom().
    for (const auto& e : std::initializer_list<std::pair<const char*, double>>{
             {",", 3}, {">", 4}, {";", 5}, {"!", -3}, {"quad", 18}, {"qquad", 36}})
        t.insert(QString::fromLatin1(e.first), MTMathSpace::initWithSpace(e.second));
    for (const auto& e : std::initializer_list<std::pair<const char*, quint32>>{
             {"displaystyle", 0}, {"textstyle", 1}, {"scriptstyle", 2}, {"scriptscriptstyle", 3}})
        t.insert(QString::fromLatin1(e.first), MTMathStyle::initWithStyle(e.second));

    // Several entries reuse a code from above, or from each other. "nsubseteq" and "notsubseteq"
    // both carry 0x2288, and the reverse map keeps the shorter "nsubseteq". The type belongs to
    // the name, not the code: "leqslant" is ordinary while "leq" is a relation.
    addList(kMTMathAtomOrdinary,
            {{"because", 0x2235}, {"therefore", 0x2234}, {"ngtr", 0x226F}, {"nless", 0x226E}, {"nleq", 0x2270},
             {"ngeq", 0x2271}, {"notsubseteq", 0x2288}, {"nsubseteq", 0x2288}, {"notsupseteq", 0x2289},
             {"nsupseteq", 0x2289}, {"doteqdot", 0x2251}, {"nexists", 0x2204}, {"notequiv", 0x2262},
             {"leqslant", 0x2264}, {"geqslant", 0x2265}, {"notni", 0x220C}, {"varnothing", 0x2205},
             {"leftrightarrows", 0x21C4}, {"subseteqq", 0x2AC5}, {"supseteqq", 0x2AC6}, {"nleqslant", 0x2270},
             {"leftrightharpoons", 0x21CB}, {"bigtriangleup", 0x25B3}, {"parallelogram", 0x25B1},
             {"ngeqslant", 0x2271}, {"supsetneqq", 0x2ACC}, {"supsetneq", 0x228B}, {"subsetneqq", 0x2ACB},
             {"subsetneq", 0x228A}});
    return t;
}

// Both stay null until the accessors below first run, then point at tables that live as function
// statics. Go through the accessors unless one has already been called.
QHash<QString, MTMathAtomPtr>* g_symbols = nullptr;
QHash<QString, QString>* g_reverseSymbols = nullptr;

// Inverts a table in which several names may share a value. For the accents, "hat" and "widehat"
// both hold 0x0302 and the result maps it to "hat".
QHash<QString, QString> reverseOf(const QHash<QString, QString>& table)
{
    QHash<QString, QString> r;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        keepName(r, it.value(), it.key());
    return r;
}

} // namespace

// Returns the live table by reference, so an insert is seen by every later lookup. The pointers in
// it are the prototypes themselves: changing an atom reached this way changes all later copies. An
// insert made here directly does not reach a reverse map that is already built.
QHash<QString, MTMathAtomPtr>& MTMathAtomFactory::supportedLatexSymbols()
{
    if (!g_symbols) {
        // Has to be in force before the statics below are initialized, since buildSymbols()
        // creates nodes that are kept for the rest of the program.
        const MTNodePool::Outside permanent;
        static const QHash<QString, MTMathAtomPtr> prototypes = buildSymbols();
        // A second hash, so inserting or replacing a name leaves the original set of entries
        // unchanged. The atoms are still shared, because only the pointers are copied.
        static QHash<QString, MTMathAtomPtr> mutableTable = prototypes;
        g_symbols = &mutableTable;
    }
    return *g_symbols;
}

QStringList MTMathAtomFactory::supportedLatexSymbolNames()
{
    // The order is that of the hash and thus unspecified. Aliases such as "le" or "to" are not
    // listed, since they live in their own table.
    return supportedLatexSymbols().keys();
}

// Maps an alternative spelling to a key of the symbol table. It is followed for one step only, so
// a target must be a real symbol name and not another alias.
const QHash<QString, QString>& MTMathAtomFactory::aliases()
{
    static const QHash<QString, QString> t{
        {QStringLiteral("lnot"), QStringLiteral("neg")},
        {QStringLiteral("land"), QStringLiteral("wedge")},
        {QStringLiteral("lor"), QStringLiteral("vee")},
        {QStringLiteral("ne"), QStringLiteral("neq")},
        {QStringLiteral("le"), QStringLiteral("leq")},
        {QStringLiteral("ge"), QStringLiteral("geq")},
        {QStringLiteral("lbrace"), QStringLiteral("{")},
        {QStringLiteral("rbrace"), QStringLiteral("}")},
        {QStringLiteral("Vert"), QStringLiteral("|")},
        {QStringLiteral("gets"), QStringLiteral("leftarrow")},
        {QStringLiteral("to"), QStringLiteral("rightarrow")},
        {QStringLiteral("iff"), QStringLiteral("Longleftrightarrow")},
        {QStringLiteral("AA"), QStringLiteral("angstrom")},
        // The backslash as a symbol: "\\" in a text is a row break, so a
        // typed backslash is written with this name.
        {QStringLiteral("backslash"), QStringLiteral("\\")},
    };
    return t;
}

// Maps a nucleus to the preferred name, built once by walking the symbol table. Entries added
// later are put in by addLatexSymbol(), not by a rebuild.
const QHash<QString, QString>& MTMathAtomFactory::textToLatexSymbolNames()
{
    if (!g_reverseSymbols) {
        static QHash<QString, QString> r;
        const auto& symbols = supportedLatexSymbols();
        for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
            // The atom is used without a null test, so the map must be built before a null entry
            // can get into the symbol table. addLatexSymbol() sees to that by its order of calls.
            if (!it.value()->nucleus().isEmpty())
                keepName(r, it.value()->nucleus(), it.key());
        }
        g_reverseSymbols = &r;
    }
    return *g_reverseSymbols;
}

// For "to", the alias gives "rightarrow" and the result is a new relation atom with nucleus
// 0x2192. An unknown name falls through the alias step unchanged and ends as null. Since aliases
// are consulted first, a symbol registered under an alias name is not reached from here.
MTMathAtomPtr MTMathAtomFactory::atomForLatexSymbolName(const QString& name)
{
    const QString resolved = aliases().value(name, name);
    const auto& symbols = supportedLatexSymbols();
    auto it = symbols.constFind(resolved);
    if (it == symbols.cend() || !it.value())
        return nullptr;
    // A copy, because the caller will attach scripts or change styles, and doing that to the
    // prototype would leak into every later use of the symbol. copy() is virtual, so an operator
    // stays an operator.
    return it.value()->copy();
}

// Looks at the nucleus alone and ignores the type and the scripts. An atom with nucleus 0x2192
// gives "rightarrow", while a plain letter such as "x" is in no entry and gives nullopt.
std::optional<QString> MTMathAtomFactory::latexSymbolNameForAtom(const MTMathAtomPtr& atom)
{
    if (!atom || atom->nucleus().isEmpty())
        return std::nullopt;
    const auto& r = textToLatexSymbolNames();
    auto it = r.constFind(atom->nucleus());
    if (it == r.cend())
        return std::nullopt;
    return it.value();
}

// Adds or replaces a symbol in both directions. The atom is stored as passed, not copied, so the
// caller should not change it afterwards.
void MTMathAtomFactory::addLatexSymbol(const QString& name, const MTMathAtomPtr& atom)
{
    // The order matters twice. A later build would run keepName() over the new entry and could
    // drop its name for a shorter one, and it would dereference a null atom if one had been added.
    textToLatexSymbolNames(); // build the reverse map first
    supportedLatexSymbols().insert(name, atom);
    // Overwrites the old name without the tie-break, so an added name wins even if it is longer.
    // The global is used because the accessor returns a const reference; the call above ensures it
    // is not null.
    if (atom && !atom->nucleus().isEmpty())
        g_reverseSymbols->insert(atom->nucleus(), name);
}

// The values are combining characters. The wide forms share their value with the narrow ones, so
// the width is not recoverable from the atom: "widetilde" is reported back as "tilde".
const QHash<QString, QString>& MTMathAtomFactory::accents()
{
    static const QHash<QString, QString> t{
        {QStringLiteral("grave"), ch(0x0300)}, {QStringLiteral("acute"), ch(0x0301)},
        {QStringLiteral("hat"), ch(0x0302)},   {QStringLiteral("tilde"), ch(0x0303)},
        {QStringLiteral("bar"), ch(0x0304)},   {QStringLiteral("breve"), ch(0x0306)},
        {QStringLiteral("dot"), ch(0x0307)},   {QStringLiteral("ddot"), ch(0x0308)},
        {QStringLiteral("check"), ch(0x030C)}, {QStringLiteral("vec"), ch(0x20D7)},
        {QStringLiteral("widehat"), ch(0x0302)}, {QStringLiteral("widetilde"), ch(0x0303)},
    };
    return t;
}

const QHash<QString, QString>& MTMathAtomFactory::accentValueToName()
{
    static const QHash<QString, QString> r = reverseOf(accents());
    return r;
}

// Returns a new accent with no inner list, or null for an unknown name. The caller supplies the
// list.
std::shared_ptr<MTAccent> MTMathAtomFactory::accentWithName(const QString& name)
{
    auto it = accents().constFind(name);
    if (it == accents().cend())
        return nullptr;
    return MTAccent::initWithValue(it.value());
}

// Matches by nucleus and does not check that the atom is an accent.
std::optional<QString> MTMathAtomFactory::accentName(const MTMathAtomPtr& accent)
{
    if (!accent)
        return std::nullopt;
    auto it = accentValueToName().constFind(accent->nucleus());
    if (it == accentValueToName().cend())
        return std::nullopt;
    return it.value();
}

// Names that may follow a left or right delimiter command. Values can differ from those of the
// symbol table: "langle" is 0x2329 here and 0x27E8 there. The name "." stands for a side without a
// visible delimiter and has an empty value.
const QHash<QString, QString>& MTMathAtomFactory::delimiters()
{
    static const QHash<QString, QString> t{
        {QStringLiteral("."), QString()},
        {QStringLiteral("("), QStringLiteral("(")},
        {QStringLiteral(")"), QStringLiteral(")")},
        {QStringLiteral("["), QStringLiteral("[")},
        {QStringLiteral("]"), QStringLiteral("]")},
        {QStringLiteral("<"), ch(0x2329)},
        {QStringLiteral(">"), ch(0x232A)},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("\\"), QStringLiteral("\\")},
        {QStringLiteral("|"), QStringLiteral("|")},
        {QStringLiteral("lgroup"), ch(0x27EE)},
        {QStringLiteral("rgroup"), ch(0x27EF)},
        {QStringLiteral("||"), ch(0x2016)},
        {QStringLiteral("Vert"), ch(0x2016)},
        {QStringLiteral("vert"), QStringLiteral("|")},
        {QStringLiteral("uparrow"), ch(0x2191)},
        {QStringLiteral("downarrow"), ch(0x2193)},
        {QStringLiteral("updownarrow"), ch(0x2195)},
        {QStringLiteral("Uparrow"), ch(0x21D1)},
        {QStringLiteral("Downarrow"), ch(0x21D3)},
        {QStringLiteral("Updownarrow"), ch(0x21D5)},
        {QStringLiteral("backslash"), QStringLiteral("\\")},
        {QStringLiteral("rangle"), ch(0x232A)},
        {QStringLiteral("langle"), ch(0x2329)},
        {QStringLiteral("rbrace"), QStringLiteral("}")},
        {QStringLiteral("}"), QStringLiteral("}")},
        {QStringLiteral("{"), QStringLiteral("{")},
        {QStringLiteral("lbrace"), QStringLiteral("{")},
        {QStringLiteral("lceil"), ch(0x2308)},
        {QStringLiteral("rceil"), ch(0x2309)},
        {QStringLiteral("lfloor"), ch(0x230A)},
        {QStringLiteral("rfloor"), ch(0x230B)},
    };
    return t;
}

// Where names share a value the shortest is kept: 0x2016 gives "||" rather than "Vert", and 0x2329
// gives "<" rather than "langle".
const QHash<QString, QString>& MTMathAtomFactory::delimValueToName()
{
    static const QHash<QString, QString> r = reverseOf(delimiters());
    return r;
}

// Null means that the name is unknown. The name "." is known, so it yields a real boundary atom
// with an empty nucleus; test the pointer, not the nucleus.
MTMathAtomPtr MTMathAtomFactory::boundaryAtomForDelimiterName(const QString& name)
{
    auto it = delimiters().constFind(name);
    if (it == delimiters().cend())
        return nullptr;
    return MTMathAtom::atomWithType(kMTMathAtomBoundary, it.value());
}

std::optional<QString> MTMathAtomFactory::delimiterNameForBoundaryAtom(const MTMathAtomPtr& boundary)
{
    // The type is checked because an ordinary opening bracket can have the same nucleus as a
    // boundary.
    if (!boundary || boundary->type() != kMTMathAtomBoundary)
        return std::nullopt;
    auto it = delimValueToName().constFind(boundary->nucleus());
    if (it == delimValueToName().cend())
        return std::nullopt;
    return it.value();
}

// Several names share a number, such as "mathrm", "rm" and "text" for 1. The way back is written
// out in fontNameForStyle(), so a new style has to be added in both places.
const QHash<QString, qint64>& MTMathAtomFactory::fontStyles()
{
    static const QHash<QString, qint64> t{
        {QStringLiteral("mathnormal"), 0}, {QStringLiteral("mathrm"), 1}, {QStringLiteral("rm"), 1},
        {QStringLiteral("mathbf"), 2},     {QStringLiteral("bf"), 2},     {QStringLiteral("mathcal"), 3},
        {QStringLiteral("cal"), 3},        {QStringLiteral("mathtt"), 4}, {QStringLiteral("mathit"), 5},
        {QStringLiteral("mit"), 5},        {QStringLiteral("mathsf"), 6}, {QStringLiteral("mathfrak"), 7},
        {QStringLiteral("frak"), 7},       {QStringLiteral("mathbb"), 8}, {QStringLiteral("mathbfit"), 9},
        {QStringLiteral("bm"), 9},         {QStringLiteral("text"), 1},
    };
    return t;
}

qint64 MTMathAtomFactory::fontStyleWithName(const QString& name)
{
    // Compare the result with kMTNotFound and not with 0, because 0 is the valid style
    // "mathnormal".
    return fontStyles().value(name, kMTNotFound);
}

// Picks one name per style, so a round trip can change the spelling: "text" has style 1 and comes
// back as "mathrm", and "mathbfit" comes back as "bm". Numbers outside 1 to 9 give "mathnormal".
QString MTMathAtomFactory::fontNameForStyle(qint64 style)
{
    switch (style) {
    case 1: return QStringLiteral("mathrm");
    case 2: return QStringLiteral("mathbf");
    case 3: return QStringLiteral("mathcal");
    case 4: return QStringLiteral("mathtt");
    case 5: return QStringLiteral("mathit");
    case 6: return QStringLiteral("mathsf");
    case 7: return QStringLiteral("mathfrak");
    case 8: return QStringLiteral("mathbb");
    case 9: return QStringLiteral("bm");
    default: return QStringLiteral("mathnormal");
    }
}

// Classifies a single typed character by its UTF-16 unit, or returns null for one that cannot
// stand alone as an atom. No symbol table is consulted, so a typed Greek alpha becomes ordinary,
// while the name "alpha" gives a variable.
MTMathAtomPtr MTMathAtomFactory::atomForCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // The nuclei of ASCII characters are made once and shared.
    static const std::array<QString, 128> ascii = [] {
        std::array<QString, 128> strings;
        for (char16_t i = 0; i < 128; ++i)
            strings[i] = QString(QChar(i));
        return strings;
    }();
    // The shared nucleus itself, not a copy of it, for ASCII characters.
    const QString other = u < 128 ? QString() : QString(c);
    // A reference, so picking the ASCII entry makes no new string. The local string above exists
    // to keep the non-ASCII case alive until the function returns.
    const QString& s = u < 128 ? ascii[u] : other;
    switch (u) {
    // The space and the characters with a meaning in the LaTeX syntax produce no atom. Others of
    // that kind, such as '$' and '%', are not caught here and end up as ordinary atoms.
    case u' ':
    case u'&':
    case u'\\':
    case u'^':
    case u'_':
    case u'{':
    case u'}':
        return nullptr;
    case u'(':
    case u'[':
        return MTMathAtom::atomWithType(kMTMathAtomOpen, s);
    case u')':
    case u']':
    // Grouped with the closing brackets, so "n!" gives a variable followed by a close atom.
    case u'!':
    case u'?':
        return MTMathAtom::atomWithType(kMTMathAtomClose, s);
    case u',':
    case u';':
        return MTMathAtom::atomWithType(kMTMathAtomPunctuation, s);
    case u'<':
    case u'=':
    case u'>':
        return MTMathAtom::atomWithType(kMTMathAtomRelation, s);
    // The one case where the nucleus is not the typed character: ':' is replaced by the ratio
    // sign.
    case u':':
        return MTMathAtom::atomWithType(kMTMathAtomRelation, ch(0x2236));
    case u'+':
    case u'*':
    case u'-':
        return MTMathAtom::atomWithType(kMTMathAtomBinaryOperator, s);
    default:
        break;
    }
    // The point counts as part of a number, and each character is its own atom: "3.5" becomes
    // three number atoms.
    if (u == u'.' || (u >= u'0' && u <= u'9'))
        return MTMathAtom::atomWithType(kMTMathAtomNumber, s);
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
        return MTMathAtom::atomWithType(kMTMathAtomVariable, s);
    return MTMathAtom::atomWithType(kMTMathAtomOrdinary, s);
}

// Does no parsing, and refused characters are skipped silently: "x^2" gives the two atoms x and 2
// with no superscript. Empty input gives an empty list, not null.
MTMathListPtr MTMathAtomFactory::mathListForCharacters(const QString& chars)
{
    auto list = MTNodePool::make<MTMathList>();
    for (QChar c : chars) {
        if (MTMathAtomPtr atom = atomForCharacter(c))
            list->addAtom(atom);
    }
    return list;
}

MTMathAtomPtr MTMathAtomFactory::times()
{
    return MTMathAtom::atomWithType(kMTMathAtomBinaryOperator, ch(0x00D7));
}

MTMathAtomPtr MTMathAtomFactory::divide()
{
    return MTMathAtom::atomWithType(kMTMathAtomBinaryOperator, ch(0x00F7));
}

// Makes a new atom on each call, so a placeholder can be edited or replaced without touching
// another.
MTMathAtomPtr MTMathAtomFactory::placeholder()
{
    return MTMathAtom::atomWithType(kMTMathAtomPlaceholder, mtPlaceholderNucleus());
}

std::shared_ptr<MTFraction> MTMathAtomFactory::placeholderFraction()
{
    auto f = MTFraction::initWithRule(true);
    // Each half gets its own placeholder. Sharing one atom would make an edit in the numerator
    // appear in the denominator too.
    f->setNumerator(MTMathList::mathListWithAtoms({placeholder()}));
    f->setDenominator(MTMathList::mathListWithAtoms({placeholder()}));
    return f;
}

std::shared_ptr<MTRadical> MTMathAtomFactory::placeholderRadical()
{
    auto r = MTNodePool::make<MTRadical>();
    r->setDegree(MTMathList::mathListWithAtoms({placeholder()}));
    r->setRadicand(MTMathList::mathListWithAtoms({placeholder()}));
    return r;
}

// Leaves the degree null, unlike placeholderRadical(), whose degree is a slot to be filled in.
std::shared_ptr<MTRadical> MTMathAtomFactory::placeholderSquareRoot()
{
    auto r = MTNodePool::make<MTRadical>();
    r->setRadicand(MTMathList::mathListWithAtoms({placeholder()}));
    return r;
}

// The name becomes the nucleus as it stands, with no lookup: pass the sign itself for a sum, not
// the word "sum".
std::shared_ptr<MTLargeOperator> MTMathAtomFactory::operatorWithName(const QString& name, bool limits)
{
    return MTLargeOperator::initWithValue(name, limits);
}

// Takes over the given lists without copying them, so do not pass the same list for both halves if
// they are to be edited separately.
std::shared_ptr<MTFraction> MTMathAtomFactory::fractionWithNumerator(const MTMathListPtr& numerator,
                                                                      const MTMathListPtr& denominator)
{
    auto f = MTFraction::initWithRule(true);
    f->setNumerator(numerator);
    f->setDenominator(denominator);
    return f;
}

// Each string is split into characters, so ("1", "2x") gives one atom above the rule and two
// below.
std::shared_ptr<MTFraction> MTMathAtomFactory::fractionWithNumeratorStr(const QString& numerator, const QString& denominator)
{
    return fractionWithNumerator(mathListForCharacters(numerator), mathListForCharacters(denominator));
}

// Builds the node for an environment from its parsed rows. The result is the table itself, or an
// MTInner around it for bracketed matrices and "cases", so callers must not assume an MTMathTable.
// On a wrong column count or an unknown name it returns null and fills the error if one was
// passed. The last two arguments are the source positions where the environment starts and ends.
MTMathAtomPtr MTMathAtomFactory::tableWithEnvironment(const std::optional<QString>& environment,
                                                      const QList<QList<MTMathListPtr>>& rows, MTParseError* error,
                                                      qint64 lastCurrentChar, qint64 nowCurrentChar)
{
    // Clamped before the conversion, because a negative position would otherwise wrap to a huge
    // unsigned number: -1 would become 18446744073709551615 instead of 0.
    const quint64 start = quint64(qMax<qint64>(0, lastCurrentChar));
    const quint64 end = quint64(qMax<qint64>(0, nowCurrentChar));
    auto table = MTMathTable::initWithEnvironment(environment);
    table->source().setLocation(start);
    table->source().setEnd(end);
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype j = 0; j < rows[i].size(); ++j)
            table->setCell(rows[i][j], i, j);

    // Puts the atoms between two delimiters, given by name. The new list receives the same source
    // range as the table, so both lead back to the same piece of text.
    auto wrapInner = [&](const QString& left, const QString& right, std::initializer_list<MTMathAtomPtr> atoms) {
        auto inner = MTNodePool::make<MTInner>();
        inner->setLeftBoundary(boundaryAtomForDelimiterName(left));
        inner->setRightBoundary(boundaryAtomForDelimiterName(right));
        MTMathListPtr innerList = MTMathList::mathListWithAtoms(atoms);
        innerList->source().setLocation(start);
        innerList->source().setEnd(end);
        inner->setInnerList(innerList);
        return inner;
    };
    // The explicit return type lets a branch write "return fail(...)", since a bare nullptr would
    // not convert by itself from the deduced type.
    auto fail = [&](qint64 code, const QString& message) -> MTMathAtomPtr {
        if (error)
            *error = MTParseError(code, message);
        return nullptr;
    };

    // Rows without a named environment. This must come before the names are compared, as the
    // optional is dereferenced below.
    if (!environment) {
        table->setInterRowAdditionalSpacing(1);
        table->setInterColumnSpacing(0);
        for (qsizetype j = 0; j < table->numColumns(); ++j)
            table->setAlignment(0, j);
        return table;
    }

    // These are names for delimiters(), not characters: "vert" leads to "|" and "Vert" to 0x2016.
    // An empty pair means that the table is returned without a wrapper.
    static const QHash<QString, std::pair<QString, QString>> matrixDelims{
        {QStringLiteral("matrix"), {}},
        {QStringLiteral("pmatrix"), {QStringLiteral("("), QStringLiteral(")")}},
        {QStringLiteral("bmatrix"), {QStringLiteral("["), QStringLiteral("]")}},
        {QStringLiteral("Bmatrix"), {QStringLiteral("{"), QStringLiteral("}")}},
        {QStringLiteral("vmatrix"), {QStringLiteral("vert"), QStringLiteral("vert")}},
        {QStringLiteral("Vmatrix"), {QStringLiteral("Vert"), QStringLiteral("Vert")}},
    };
    const QString env = *environment;
    auto m = matrixDelims.constFind(env);
    if (m != matrixDelims.cend()) {
        table->setInterRowAdditionalSpacing(0);
        table->setInterColumnSpacing(18);
        // All variants are stored as "matrix", since the brackets now belong to the MTInner. For
        // "pmatrix" the result is an inner node with "(" and ")" around a "matrix" table.
        table->setEnvironment(QStringLiteral("matrix"));
        if (m.value().first.isEmpty())
            return table;
        return wrapInner(m.value().first, m.value().second, {table});
    }
    if (env == QLatin1String("eqalign") || env == QLatin1String("split") || env == QLatin1String("aligned")) {
        // Checked before the cells are changed and the two alignments are set, both of which rely
        // on this layout.
        if (table->numColumns() != 2)
            return fail(MTParseErrorInvalidNumColumns, QStringLiteral("%1 environment can only have 2 columns").arg(env));
        // Puts an empty ordinary atom in front of the second column, so that a cell "=b" has an
        // atom to the left of its relation. Short rows and null cells are skipped.
        for (auto& row : table->cells()) {
            if (row.size() > 1 && row[1])
                row[1]->insertAtom(MTMathAtom::atomWithType(kMTMathAtomOrdinary, QString()), 0);
        }
        table->setInterRowAdditionalSpacing(1);
        table->setInterColumnSpacing(0);
        table->setAlignment(2, 0);
        table->setAlignment(0, 1);
        return table;
    }
    // One column with alignment 1, where the two-column layouts above use 2 and 0.
    if (env == QLatin1String("displaylines") || env == QLatin1String("gather")) {
        if (table->numColumns() != 1)
            return fail(MTParseErrorInvalidNumColumns, QStringLiteral("%1 environment can only have 1 column").arg(env));
        table->setInterRowAdditionalSpacing(1);
        table->setInterColumnSpacing(0);
        table->setAlignment(1, 0);
        return table;
    }
    // Three columns with alignments 2, 1 and 0, meant for left side, relation and right side. The
    // relation has a column of its own, so no empty atom is inserted here.
    if (env == QLatin1String("eqnarray")) {
        if (table->numColumns() != 3)
            return fail(MTParseErrorInvalidNumColumns, QStringLiteral("eqnarray environment can only have 3 columns"));
        table->setInterRowAdditionalSpacing(1);
        table->setInterColumnSpacing(18);
        table->setAlignment(2, 0);
        table->setAlignment(1, 1);
        table->setAlignment(0, 2);
        return table;
    }
    if (env == QLatin1String("cases")) {
        table->setInterRowAdditionalSpacing(0);
        table->setInterColumnSpacing(18);
        table->setAlignment(0, 0);
        table->setAlignment(0, 1);
        // Each cell starts with style 1, the "textstyle" number from the symbol table. It goes in
        // at index 0 so that it precedes everything else in the cell.
        for (auto& row : table->cells())
            for (auto& cell : row)
                if (cell)
                    cell->insertAtom(MTMathStyle::initWithStyle(1), 0);
        // The list holds a space of 3, fetched as the symbol ",", and then the table, which sets
        // the rows off from the brace. The right side uses the "." delimiter and so has an empty
        // nucleus.
        return wrapInner(QStringLiteral("{"), QStringLiteral("."), {atomForLatexSymbolName(QStringLiteral(",")), table});
    }
    // Reached when no branch matched. The comparisons are case-sensitive and exact, so "Cases" or
    // "matrix*" also end here.
    return fail(MTParseErrorInvalidEnv, QStringLiteral("Unknown environment: %1").arg(env));
}
