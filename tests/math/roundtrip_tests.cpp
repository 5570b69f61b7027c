// The LaTeX the writer makes of a parsed formula reads back to the same
// formula: writing is a fixed point (write(parse(write(parse(f)))) equals
// write(parse(f))) and the text read again typesets like the first reading,
// over the project's formula corpora and a seeded generator.
#include "MathTestSupport.h"

#include "math/MTFontManager.h"
#include "math/MTTypesetter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <random>

using namespace mathtest;

namespace {

// The list must come from a successful parse: roundTrip checks ok() before each call, and the loop
// at the end of the named-forms test feeds in text that is known to parse.
QString written(const MTMathListPtr& list)
{
    return MTMathListBuilder::mathListToString(list);
}

// Kind and geometry of every display of the tree; children in a fixed order
// (the order of scripts in the text does not change where they are set).
QString geometry(const MTDisplay* d)
{
    // Numbers are rounded to two decimals, so tiny floating-point differences between two layouts
    // mostly vanish. The kind is part of the string, so two displays of equal size but different
    // kind still compare as different.
    QString out = QStringLiteral("%1[%2,%3 %4/%5/%6]")
                      .arg(int(d->kind()))
                      .arg(d->position().x(), 0, 'f', 2)
                      .arg(d->position().y(), 0, 'f', 2)
                      .arg(d->width(), 0, 'f', 2)
                      .arg(d->ascent(), 0, 'f', 2)
                      .arg(d->descent(), 0, 'f', 2);
    QStringList children;
    for (const MTDisplay* child : d->allChildren())
        children << geometry(child);
    // A child's string already holds its whole subtree, so sorting at each level makes the result
    // independent of list order throughout the tree. Positions are part of the strings, so two
    // children that swap places on the page still change the result.
    children.sort();
    return out + QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString typesetGeometry(const MTMathListPtr& list)
{
    const MTMathListDisplayPtr root =
        MTTypesetter::createLineForMathList(list, MTFontManager::fontManager()->defaultFont(), 0);
    // A null display gives an empty string, so two lists that both yield no display compare as
    // equal.
    return root ? geometry(root.get()) : QString();
}

// When parsed is false the three strings are empty and say nothing. The problem field holds just
// the first check that failed, because roundTrip returns at that point.
struct RoundTrip {
    bool parsed = false;
    QString first;   // write(parse(f))
    QString second;  // write(parse(first))
    QString problem; // empty when the text is a fixed point and typesets alike
};

// Checks run from cheap and strict to costly: the written text parses, writing it again gives the
// same text, reading it again gives the same list, and the layout matches that of the input. A
// later check relies on the earlier ones having passed.
RoundTrip roundTrip(const QString& latex)
{
    RoundTrip r;
    const ParseResult p1 = parseClean(latex);
    // Input the parser rejects is no failure here; callers count such formulas and set their own
    // limit. Written text that does not parse is a problem, since the writer produced it.
    if (!p1.ok())
        return r;
    r.parsed = true;
    r.first = written(p1.list);
    const ParseResult p2 = parseClean(r.first);
    if (!p2.ok()) {
        r.problem = QStringLiteral("written text does not parse: ") + p2.error.message;
        return r;
    }
    r.second = written(p2.list);
    if (r.second != r.first) {
        r.problem = QStringLiteral("written again differs: ") + r.second;
        return r;
    }
    // At this point second equals first, so p2 and p3 come from identical text. The comparison
    // shows that reading the same text twice gives the same list.
    const ParseResult p3 = parseClean(r.second);
    if (!p3.ok() || dumpList(p3.list, false) != dumpList(p2.list, false)) {
        r.problem = QStringLiteral("read again differs");
        return r;
    }
    // The input is compared by layout and not by list dump, because the writer may choose another
    // spelling: a pmatrix comes back as a matrix between \left( and \right), which has to look the
    // same. The message must keep starting with "typesets", since two tests look for that prefix
    // to excuse the slanted relations.
    if (typesetGeometry(p2.list) != typesetGeometry(p1.list))
        r.problem = QStringLiteral("typesets differently from the formula first read");
    return r;
}

// Formulas whose written form typesets differently from the text first read,
// by the writer's documented form: slanted relations are written as the
// relations.
bool respelledByTheWriter(const QString& latex)
{
    // After C++ unescaping the pattern matches one backslash and the name, anywhere in the
    // formula. One slanted relation therefore excuses the layout of the whole formula, though not
    // the checks on its text.
    static const QRegularExpression respelled(QStringLiteral("\\\\(leqslant|geqslant)"));
    return respelled.match(latex).hasMatch();
}

QStringList linesOf(const QString& path)
{
    QStringList out;
    QFile file(path);
    // A file that cannot be opened gives an empty list and no error here; the corpus test notices
    // through its minimum size.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // A '#' marks a comment only in the first column. Lines are kept untrimmed, so leading
        // spaces reach the parser.
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
            out << line;
    }
    return out;
}

// The string literals the editor tests build their formulas from.
QStringList editorTestFormulas(const QString& path)
{
    QStringList out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    const QString text = QString::fromUtf8(file.readAll());
    // Matches a literal that directly follows an opening brace, so other QStringLiteral uses in
    // that source are passed over. The inner group takes a backslash together with the character
    // after it, so an escaped quote does not end the capture.
    static const QRegularExpression literal(QStringLiteral("\\{QStringLiteral\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
    for (auto it = literal.globalMatch(text); it.hasNext();) {
        QString s = it.next().captured(1);
        // The file is read as source text, where \frac is spelled with two backslashes; this turns
        // each pair into one. Other escapes stay as they are spelled in the source.
        s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        out << s;
    }
    return out;
}

// The LaTeX of every suggestion of the suggestion golden file.
QStringList suggestionFormulas(const QString& path)
{
    QStringList out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Qt's JSON accessors give empty values for a missing key or a wrong type, so malformed data
    // adds no formulas instead of failing here. The first element of a suggestion's array is the
    // LaTeX.
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).array();
    for (const auto& c : cases)
        for (const auto& pair : c.toObject().value(QStringLiteral("suggestions")).toArray())
            out << pair.toArray().at(0).toString();
    return out;
}

// Formulas made from a small grammar of the commands the parser knows.
class FormulaGenerator {
public:
    // One seed gives one sequence of formulas for a given build. The standard fixes the output of
    // mt19937 but not that of uniform_int_distribution, nor the order in which the operands of +
    // are evaluated, so another toolchain may generate other formulas.
    explicit FormulaGenerator(quint32 seed) : m_rng(seed) {}

    QString next() { return list(0); }

private:
    // Both bounds are inclusive, so the result lies in 0..n-1 and n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // The array size is deduced, so a table can grow without a count to update. Repeating an entry
    // raises its odds, as the two empty strings in the limits table do.
    template <size_t N>
    QString from(const char* const (&items)[N])
    {
        return QString::fromUtf8(items[pick(int(N))]);
    }

    QString list(int depth)
    {
        QString s;
        // The count is drawn once, before the loop: one to four items at the top, one or two when
        // nested. A list is therefore never empty.
        for (int n = 1 + pick(depth == 0 ? 4 : 2); n > 0; --n)
            s += item(depth);
        return s;
    }

    // Raising the depth here is what steers nested lists towards the short choice of items in
    // item().
    QString group(int depth) { return QLatin1Char('{') + list(depth + 1) + QLatin1Char('}'); }

    QString argument(int depth)
    {
        switch (pick(4)) {
        // One argument in four is a bare atom. The space in front keeps a letter from joining the
        // command before it: "\frac" followed by "x" would read as another command.
        case 0: return QLatin1Char(' ') + simple();
        default: return group(depth);
        }
    }

    QString simple()
    {
        // Commands spelled with letters carry a trailing space so that a following letter does not
        // extend their name. Brackets and bars are drawn singly, so they can turn up without a
        // partner.
        static const char* const atoms[] = {"x", "y", "n", "R", "2", "0", "+", "-", "=", "<", ",", "(", ")",
                                            "[", "]", "|", "'", "!", "\\alpha ", "\\pi ", "\\infty ", "\\cdot ",
                                            "\\le ", "\\ge ", "\\to ", "\\{", "\\}", "\\pm ", "\\times ", "\\neq ",
                                            "\\partial ", "\\nabla ", "\\in ", "\\cdots ", "\\prime ", "\\mid ",
                                            "\\leqslant ", "\\colon ", ":", ";", "*", "/", "\\|", "\\langle "};
        return from(atoms);
    }

    QString scripts(int depth)
    {
        QString s;
        // Three draws in six give no script. With both scripts the subscript comes first, while
        // the writer puts the superscript first, so this case also exercises the reordering.
        switch (pick(6)) {
        case 0: s += QLatin1Char('^') + argument(depth); break;
        case 1: s += QLatin1Char('_') + argument(depth); break;
        case 2: s += QLatin1Char('_') + argument(depth) + QLatin1Char('^') + argument(depth); break;
        default: break;
        }
        return s;
    }

    QString item(int depth)
    {
        // From depth 2 on just the atom cases remain, but their scripts can still open groups. The
        // recursion dies out by its odds: a nested list has 1.5 items on average, 2/3 of them call
        // scripts(), which yields 4/6 arguments, 3/4 of them groups, so one list leads to 0.5
        // further lists.
        const bool deep = depth >= 2;
        switch (pick(deep ? 3 : 20)) {
        case 0:
        case 1: return simple() + scripts(depth);
        case 2: return simple();
        case 3: return QStringLiteral("\\frac") + argument(depth) + argument(depth) + scripts(depth);
        case 4:
            return QStringLiteral("\\sqrt") + (pick(3) == 0 ? QLatin1Char('[') + list(depth + 1) + QLatin1Char(']') : QString())
                   + argument(depth);
        case 5: {
            static const char* const left[] = {"(", "[", "\\{", "|", "\\|", ".", "\\langle ", "\\lfloor "};
            static const char* const right[] = {")", "]", "\\}", "|", "\\|", ".", "\\rangle ", "\\rfloor "};
            // The two delimiters are drawn independently, so pairs such as \left( with
            // \right\rfloor occur, as does the invisible "." on either side.
            return QStringLiteral("\\left") + from(left) + list(depth + 1) + QStringLiteral("\\right") + from(right)
                   + scripts(depth);
        }
        case 6: {
            static const char* const fonts[] = {"\\mathbb", "\\mathbf", "\\mathrm", "\\mathcal", "\\mathit",
                                                "\\text", "\\mathsf", "\\mathfrak", "\\bf", "\\rm"};
            return from(fonts) + (pick(2) ? group(depth) : QStringLiteral(" ") + simple()) + scripts(depth);
        }
        case 7: {
            static const char* const accents[] = {"\\hat", "\\vec", "\\bar", "\\tilde", "\\dot", "\\widehat"};
            return from(accents) + argument(depth) + scripts(depth);
        }
        case 8: {
            static const char* const lines[] = {"\\overline", "\\underline", "\\overrightarrow"};
            return from(lines) + argument(depth) + scripts(depth);
        }
        case 9: {
            static const char* const ops[] = {"\\sum", "\\int", "\\prod", "\\lim", "\\oint", "\\max", "\\sin", "\\log"};
            static const char* const limits[] = {"", "", "\\limits", "\\nolimits"};
            // The space ends the operator's or limits command's name. The last subscript is drawn
            // apart from scripts(), so an operator may get two, as in "_{a}_{b}"; if the parser
            // rejects such a formula, the test skips it.
            return from(ops) + from(limits) + QLatin1Char(' ') + scripts(depth) + (pick(2) ? QStringLiteral("_") + argument(depth) : QString());
        }
        case 10: {
            static const char* const envs[] = {"matrix", "pmatrix", "bmatrix", "vmatrix", "cases", "aligned"};
            const QString env = from(envs);
            const bool two = env == QLatin1String("aligned");
            QString s = QStringLiteral("\\begin{") + env + QLatin1Char('}');
            const int rows = 1 + pick(3);
            for (int r = 0; r < rows; ++r) {
                if (r > 0)
                    s += QStringLiteral("\\\\");
                // The number of cells is drawn again for each row, so rows of one table may differ
                // in length, except in aligned, where a row has two.
                const int columns = two ? 2 : 1 + pick(3);
                for (int c = 0; c < columns; ++c) {
                    if (c > 0)
                        s += QLatin1Char('&');
                    s += list(depth + 1);
                }
            }
            return s + QStringLiteral("\\end{") + env + QLatin1Char('}') + scripts(depth);
        }
        case 11: {
            static const char* const infix[] = {"\\over", "\\atop", "\\choose", "\\brack", "\\brace"};
            // The braces confine the infix command to its own two lists; without them it would
            // split the whole enclosing list.
            return QLatin1Char('{') + list(depth + 1) + QLatin1Char(' ') + from(infix) + QLatin1Char(' ')
                   + list(depth + 1) + QLatin1Char('}');
        }
        case 12: return QStringLiteral("\\binom") + argument(depth) + argument(depth);
        case 13: {
            static const char* const styles[] = {"\\displaystyle ", "\\textstyle ", "\\scriptstyle ", "\\,", "\\;",
                                                 "\\quad ", "\\!", "\\ ", "\\>", "\\qquad "};
            // Spaces and style switches get no scripts, since they are not something a script
            // attaches to.
            return from(styles);
        }
        case 14: return group(depth) + scripts(depth);
        case 15: return QStringLiteral("{}") + scripts(depth);
        default: return simple() + scripts(depth);
        }
    }

    std::mt19937 m_rng;
};

} // namespace

// The two forms that drifted on every save: a cases environment gained
// another brace, thin space and text style, and the script of a font-styled
// atom moved into its font group and then took the font.
TEST(MathRoundTrip, NamedFormsAreFixedPoints)
{
    struct Row {
        const char* name;
        const char* latex;
        const char* written;
    };
    // The expected texts are exact, spaces included. In the first row \ge comes back as \geq with
    // a space after it, and the row break gains a space, while the spaces around & are gone.
    const Row rows[] = {
        {"cases", "f(x)=\\begin{cases}x & x\\ge 0\\\\-x & x<0\\end{cases}",
         "f(x)=\\begin{cases}x&x\\geq 0\\\\ -x&x<0\\end{cases}"},
        {"font group before the scripts", "\\mathbb{R}^n", "\\mathbb{R}^{n}"},
        {"font group with both scripts", "\\mathbf{x}_i^2+\\mathbf{y}", "\\mathbf{x}^{2}_{i}+\\mathbf{y}"},
        {"script inside a font group", "\\mathbf{x^2}", "\\mathbf{x}^{\\mathbf{2}}"},
        {"cases with a script and a font", "\\mathbf{\\begin{cases}a\\end{cases}}^2",
         "\\mathbf{\\begin{cases}a\\end{cases}}^{2}"},
        {"a style the user put first in a matrix cell", "\\begin{matrix}\\displaystyle a&\\textstyle b\\end{matrix}",
         "\\begin{matrix}\\displaystyle a&\\textstyle b\\end{matrix}"},
        {"matrix in parentheses (the written form of the environment)", "\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}",
         "\\left( \\begin{matrix}a&b\\\\ c&d\\end{matrix}\\right) "},
        {"cases already wrapped by an earlier writer", "\\left\\{ \\, \\begin{cases}\\textstyle a\\end{cases}\\right. ",
         "\\left\\{ \\, \\begin{cases}\\textstyle a\\end{cases}\\right. "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const RoundTrip r = roundTrip(QString::fromUtf8(row.latex));
        ASSERT_TRUE(r.parsed);
        EXPECT_EQ(r.first, QString::fromUtf8(row.written));
        EXPECT_TRUE(r.problem.isEmpty()) << r.problem;
    }
    // Reading and writing again and again no longer grows the text.
    QString text = QStringLiteral("\\begin{cases}x&x\\ge 0\\\\-x&x<0\\end{cases}+\\mathbb{R}^n");
    text = written(parseClean(text).list);
    // The reference is taken after one writing, because that first pass may change the spelling,
    // such as ^n to ^{n}. Only later passes have to leave the text alone.
    const QString once = text;
    for (int i = 0; i < 5; ++i)
        text = written(parseClean(text).list);
    EXPECT_EQ(text, once);
}

TEST(MathRoundTrip, EveryCorpusFormulaIsAFixedPoint)
{
    struct Corpus {
        const char* name;
        QStringList formulas;
    };
    const QString root = QStringLiteral(PLEXORA_SOURCE_DIR);
    const Corpus corpora[] = {
        {"student formulas", linesOf(root + QStringLiteral("/tests/math/data/student_formulas.txt"))},
        {"typeset bench", linesOf(root + QStringLiteral("/bench/typeset_bench/data/formulas.txt"))
                              + linesOf(root + QStringLiteral("/bench/typeset_bench/data/smoke.txt"))},
        {"editor test formulas", editorTestFormulas(root + QStringLiteral("/tests/matheditor/Formulas.cpp"))},
        {"suggestions", suggestionFormulas(root + QStringLiteral("/tests/formulaassist/data/suggestions_golden.json"))},
    };
    for (const Corpus& corpus : corpora) {
        SCOPED_TRACE(corpus.name);
        // Guards against passing on nothing: the loaders return an empty list when a file has
        // moved or its format no longer matches.
        EXPECT_GT(corpus.formulas.size(), 5);
        int parsed = 0;
        for (const QString& latex : corpus.formulas) {
            const RoundTrip r = roundTrip(latex);
            if (!r.parsed)
                continue;
            ++parsed;
            // Just the layout mismatch is excused for slanted relations. If their text stops being
            // a fixed point, that is still reported.
            if (!r.problem.isEmpty() && !(r.problem.startsWith(QStringLiteral("typesets")) && respelledByTheWriter(latex)))
                ADD_FAILURE() << latex << " -> " << r.first << ": " << r.problem;
        }
        // With integer division, 11 formulas need at least 6 that parse. Without this limit a
        // parser that rejects nearly everything would leave little to check and still pass.
        EXPECT_GT(parsed, corpus.formulas.size() / 2);
    }
}

TEST(MathRoundTrip, GeneratedFormulasAreFixedPoints)
{
    FormulaGenerator gen(20261214);
    int parsed = 0;
    int failures = 0;
    const int runs = 400;
    // Stopping after 20 failures keeps the output readable when one fault affects many formulas.
    for (int i = 0; i < runs && failures < 20; ++i) {
        const QString latex = gen.next();
        const RoundTrip r = roundTrip(latex);
        if (!r.parsed)
            continue;
        ++parsed;
        if (!r.problem.isEmpty() && !(r.problem.startsWith(QStringLiteral("typesets")) && respelledByTheWriter(latex))) {
            ++failures;
            ADD_FAILURE() << latex << " -> " << r.first << ": " << r.problem;
        }
    }
    // For 400 runs at least 301 formulas must parse. After an early stop this check may report as
    // well, merely because fewer formulas were tried.
    EXPECT_GT(parsed, runs * 3 / 4);
}
