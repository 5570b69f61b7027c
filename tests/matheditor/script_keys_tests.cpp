// Scripts and the keys around them: Down from a superscript (Up from a
// subscript) leaves the script without handing it to the next typed atom;
// no key road gives a nucleus two scripts of one kind; a suggestion typed
// before a script sign takes that script; the n-th root suggestion starts
// in its degree. Last, every palette structure with the key roads of the
// stories: the text has no double script and reads back as it is written.
#include "EditorHost.h"

#include "math/MTMathListBuilder.h"

#include <gtest/gtest.h>

namespace {

// Keys as one string: letters are typed; "D" Down, "U" Up, "L" Left, "R"
// Right, "B" Backspace, "T" Tab.
void play(EditorHost& host, const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        switch (*k) {
        case 'D': host.key(Qt::Key_Down); break;
        case 'U': host.key(Qt::Key_Up); break;
        case 'L': host.key(Qt::Key_Left); break;
        case 'R': host.key(Qt::Key_Right); break;
        case 'B': host.key(Qt::Key_Backspace); break;
        case 'T': host.key(Qt::Key_Tab); break;
        default: host.type(QString(QLatin1Char(*k)));
        }
    }
}

// A structure as the palette inserts it into an empty formula.
void insertStructure(EditorHost& host, const QString& latex, qint64 movefor = 0)
{
    host.load("");
    host.editor()->insertLatex(latex, movefor, QString());
}

// The matching "{" of the "}" at `close`, -1 when there is none.
qsizetype openingBrace(const QString& t, qsizetype close)
{
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (i > 0 && t.at(i - 1) == u'\\')
            continue;
        if (t.at(i) == u'}')
            ++depth;
        else if (t.at(i) == u'{' && --depth == 0)
            return i;
    }
    return -1;
}

// Whether a script sign follows, spaces aside, a chain of braced scripts
// that holds one of its kind ("x^{a}^{b}", "x^{a}_{i}^{b}").
bool hasDoubleScript(const QString& t)
{
    const auto back = [&t](qsizetype j) {
        while (j >= 0 && t.at(j) == u' ')
            --j;
        return j;
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) != u'^' && t.at(i) != u'_')
            continue;
        QString kinds;
        for (qsizetype j = back(i - 1); j >= 0 && t.at(j) == u'}';) {
            const qsizetype open = openingBrace(t, j);
            const qsizetype sign = open > 0 ? back(open - 1) : -1;
            if (sign < 0 || (t.at(sign) != u'^' && t.at(sign) != u'_'))
                break;
            kinds += t.at(sign);
            j = back(sign - 1);
        }
        if (kinds.contains(t.at(i)))
            return true;
    }
    return false;
}

QString written(const QString& latex)
{
    qint64 location = 0;
    MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location);
    MTMathListBuilder::buildingStringClear();
    return list ? MTMathListBuilder::mathListToString(list) : QStringLiteral("<unreadable>");
}

} // namespace

TEST(ScriptKeys, DownAndUpLeaveAScriptWithoutHandingItOver)
{
    struct Case {
        const char* start;   // a structure inserted first, or ""
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        // At the top level: after the script group.
        {"", "(y)^2Dz", "(y)^{2}z"},
        {"", "(y)^2Ds^3", "(y)^{2}s^{3}"},
        {"", "x_1Uz", "x_{1}z"},
        // Both scripts: Down and Up move between them as before.
        {"", "x^2Dz", "x^{2}z"},
        // In a numerator: Down goes on to the denominator.
        {"\\frac{ }{ }", "(x-m)^2Dn-1", "\\frac{(x-m)^{2}}{n-1}"},
        // In a denominator: Up from a subscript goes to the numerator.
        {"\\frac{ }{ }", "aTx_iUb", "\\frac{ab}{x_{i}}"},
        // A superscript inside a superscript: one level per key.
        {"", "x^y^2Dz", "x^{y^{2}z}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditorHost host;
        insertStructure(host, QString::fromLatin1(c.start));
        play(host, c.keys);
        EXPECT_EQ(host.editor()->latex(), QString::fromLatin1(c.expected));
    }
}

TEST(ScriptKeys, NoRoadGivesANucleusTwoScriptsOfOneKind)
{
    struct Case {
        const char* start;
        const char* keys;
        const char* expected;
    };
    const Case cases[] = {
        // A caret between a base and its script: what is typed there is the
        // script's new nucleus, and a script sign typed there starts a script
        // of its own.
        {"(y)^{2}", "LLLs^3", "(y)s^{3}{}^{2}"},
        // After a group's superscript (Right leaves it): "^" again.
        {"", "x^2R^3", "x^{2}{}^{3}"},
        {"", "x_1R^2R_3", "x_{1}^{2}{}_{3}"},
        // Backspace that brings two superscripts together.
        {"x^{a}y^{b}", "LLLB", "x^{a}{}^{b}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditorHost host;
        host.load(QString::fromLatin1(c.start));
        play(host, c.keys);
        const QString latex = host.editor()->latex();
        EXPECT_FALSE(hasDoubleScript(latex)) << latex.toStdString();
        EXPECT_EQ(latex, QString::fromLatin1(c.expected));
    }
}

// Inside a formula, "e^" asks for suggestions of "e" with the caret in the
// new exponent; a suggestion picked for the "e" replaces it and the caret
// stays in the exponent; the exponential suggestion takes the typed "^" as
// its own.
TEST(ScriptKeys, ASuggestionBeforeATypedScriptTakesIt)
{
    for (const char* suggestion : {"e", "e^{\u2B1A}", "\\mathrm{e}"}) {
        SCOPED_TRACE(suggestion);
        EditorHost host;
        host.load("");
        play(host, "e^");
        const PXAssociateTextInfo request = host.editor()->getAssociateText();
        ASSERT_EQ(request.associateText(), QStringLiteral("e"));
        host.editor()->insertLatex(QString::fromUtf8(suggestion), 0, request.associateText());
        play(host, "x");
        EXPECT_EQ(QString(host.editor()->latex()).remove(u' '),
                  QString::fromUtf8(suggestion).remove(QStringLiteral("^{\u2B1A}")) + QStringLiteral("^{x}"));
    }
    // The same with the exponent already filled: the caret goes before it.
    EditorHost host;
    host.load("a+e^{2}");
    play(host, "LL");
    ASSERT_EQ(host.editor()->getAssociateText().associateText(), QStringLiteral("a+e"));
    host.editor()->insertLatex(QStringLiteral("e^{ }"), 0, QStringLiteral("e"));
    play(host, "x");
    EXPECT_EQ(host.editor()->latex(), QStringLiteral("a+e^{x2}"));
}

// The n-th root starts in its degree, whether the suggestion keeps its
// slot marks or the palette hands it with empty slots.
TEST(ScriptKeys, TheNthRootSuggestionStartsInTheDegree)
{
    for (const char* latex : {"\\sqrt[\u2B1A]{\u2B1A}", "\\sqrt[\u2B1A]{ }", "\\sqrt[ ]{ }"}) {
        SCOPED_TRACE(latex);
        EditorHost host;
        host.load("");
        play(host, "nroot");
        host.editor()->insertLatex(QString::fromUtf8(latex), 0, QStringLiteral("nroot"));
        play(host, "3");
        EXPECT_EQ(host.editor()->latex(), QStringLiteral("\\sqrt[3]{}"));
    }
}

// Every structure of the palette, then each key road of the stories from
// its first slot: no double script, and the text reads back as written
// (written once more, the reading gives the same text).
TEST(ScriptKeys, PaletteStructuresWithTheStoryKeysReadBackAsWritten)
{
    const char* const structures[] = {
        "\\frac{ }{ }", "\\sqrt{ }", "{ }^{ }", "{ }_{ }", "\\sqrt[ ]{ }", "{ }_{ }^{ }",
        "\\left( { } \\right)", "\\sum_{ }^{ }{ }", "\\int_{ }^{ }{ }", "\\lim_{ }{ }",
        "\\left[ { } \\right]", "\\left| { } \\right|", "\\overline{ }", "\\underline{ }", "\\vec{ }",
        "\\hat{ }", "e^{ }", "\\begin{pmatrix}{ }&{ }\\\\{ }&{ }\\end{pmatrix}",
        "\\begin{cases}{ }\\\\{ }\\end{cases}", "x^{2}",
    };
    const char* const roads[] = {
        "(y)^2Dz", "(y)^2Ds^3", "(y)^2LLLs^3", "x^2R^3", "x_1R^2R_3", "x_1Uz", "x^2Dz^3", "a^bLLB^c",
        "(x-m)^2Dn-1", "e^x^2", "|v|Rr^2",
    };
    for (const char* structure : structures) {
        for (const char* road : roads) {
            SCOPED_TRACE(std::string(structure) + " then " + road);
            EditorHost host;
            insertStructure(host, QString::fromLatin1(structure));
            play(host, road);
            const QString latex = host.editor()->latex();
            EXPECT_FALSE(hasDoubleScript(latex)) << latex.toStdString();
            const QString once = written(latex);
            EXPECT_FALSE(hasDoubleScript(once)) << once.toStdString();
            EXPECT_EQ(written(once), once) << latex.toStdString();
        }
    }
}
