/*
 * Generates random LaTeX from grouped tokens and checks that the writer's output is stable. The
 * generator's constructor fills the groups, and next picks a group before a token within it, so a
 * group's size does not change how often it is drawn. checkRoundTrip parses a text and hands a
 * successful result to checkWritten, which writes, parses and writes again, then compares the
 * formulas. The first failure is described in problem.
 */
#include "LatexRoundTrip.h"

#include "MathTestSupport.h"

#include "math/MTMathAtomFactory.h"

#include <algorithm>

namespace mathtest {

namespace {

// Sorting fixes which token a random index selects, so a seed keeps its texts whatever order the
// tables list their names in. The argument is a copy, so the caller's list stays as it was.
QStringList sortedCommands(QStringList names)
{
    std::sort(names.begin(), names.end());
    for (QString& n : names)
        n.prepend(QLatin1Char('\\'));
    return names;
}

// Splits by UTF-16 unit, so a character outside the basic plane would come out as two halves.
QStringList characters(const QString& chars)
{
    QStringList out;
    for (QChar c : chars)
        out << QString(c);
    return out;
}

} // namespace

CommandFuzzGenerator::CommandFuzzGenerator(quint32 seed, int maxTokens) : m_rng(seed), m_maxTokens(maxTokens)
{
    // Plain characters of every kind the factory tells apart.
    m_groups << (characters(QStringLiteral("xyAb019+-*=<>:()[],;.!?'|/\"#$%@`~")) << QStringLiteral("\u4E2D")
                                                                               << QStringLiteral(" "));
    // Structure characters and row breaks.
    const QStringList structure{QStringLiteral("{"), QStringLiteral("}"), QStringLiteral("^"), QStringLiteral("_"),
                                QStringLiteral("&"), QStringLiteral("\\\\"), QStringLiteral("\\cr"), QStringLiteral("{}")};
    // Added twice, which doubles the chance of drawing a structure token compared with a group
    // added once.
    m_groups << structure << structure;
    m_groups << sortedCommands(MTMathAtomFactory::supportedLatexSymbolNames());
    m_groups << sortedCommands(MTMathAtomFactory::aliases().keys());
    m_groups << sortedCommands(MTMathAtomFactory::accents().keys());
    m_groups << sortedCommands(MTMathAtomFactory::fontStyles().keys());
    // Commands the parser handles itself.
    const QStringList own{QStringLiteral("\\frac"),     QStringLiteral("\\binom"),     QStringLiteral("\\sqrt"),
                          QStringLiteral("\\sqrt["),    QStringLiteral("]"),           QStringLiteral("\\overrightarrow"),
                          QStringLiteral("\\overrightarrow["), QStringLiteral("\\overline"), QStringLiteral("\\underline"),
                          QStringLiteral("\\over"),     QStringLiteral("\\atop"),      QStringLiteral("\\choose"),
                          QStringLiteral("\\brack"),    QStringLiteral("\\brace"),     QStringLiteral("\\limits"),
                          QStringLiteral("\\nolimits")};
    m_groups << own << own;
    // Delimiters after \left and \right, by their names and escaped forms.
    QStringList delims;
    for (const QString& name : sortedCommands(MTMathAtomFactory::delimiters().keys())) {
        const QString bare = name.mid(1);
        // A single non-letter is written bare, so a key ( gives \left(, while a longer name such
        // as langle keeps its backslash and gives \left\langle.
        const QString written = bare.size() == 1 && !bare.at(0).isLetter() ? bare : name;
        delims << QStringLiteral("\\left") + written << QStringLiteral("\\right") + written;
    }
    // The loop strips the backslash from one-character keys that are not letters, so these escaped
    // forms have to be listed by hand.
    delims << QStringLiteral("\\left\\|") << QStringLiteral("\\right\\|") << QStringLiteral("\\left\\{")
           << QStringLiteral("\\right\\}") << QStringLiteral("\\left\\\\") << QStringLiteral("\\right\\\\");
    m_groups << delims;
    // Environments, known and unknown.
    QStringList envs;
    for (const char* env : {"matrix", "pmatrix", "bmatrix", "Bmatrix", "vmatrix", "Vmatrix", "cases", "aligned",
                            "eqalign", "split", "displaylines", "gather", "eqnarray", "array"}) {
        // Begin and end are separate tokens, so unmatched and wrongly nested environments turn up
        // as well.
        envs << QStringLiteral("\\begin{%1}").arg(QLatin1String(env)) << QStringLiteral("\\end{%1}").arg(QLatin1String(env));
    }
    m_groups << envs;
    // Escaped single characters.
    m_groups << sortedCommands(characters(QStringLiteral("{}$#%_| ,>;!")));
}

QString CommandFuzzGenerator::next()
{
    // Both bounds are inclusive, so an empty text is possible, and maxTokens must not be negative.
    std::uniform_int_distribution<int> count(0, m_maxTokens);
    std::uniform_int_distribution<qsizetype> group(0, m_groups.size() - 1);
    QString s;
    for (int n = count(m_rng); n > 0; --n) {
        const QStringList& g = m_groups.at(group(m_rng));
        // No group may be empty, since the upper bound would then be -1.
        s += g.at(std::uniform_int_distribution<qsizetype>(0, g.size() - 1)(m_rng));
    }
    return s;
}

RoundTripResult checkRoundTrip(const QString& latex)
{
    const ParseResult p1 = parseClean(latex);
    // A text that does not parse is no problem: parsed stays false and problem stays empty, so a
    // caller must look at both.
    return p1.ok() ? checkWritten(p1.list) : RoundTripResult();
}

RoundTripResult checkWritten(const MTMathListPtr& list)
{
    RoundTripResult r;
    r.parsed = true;
    r.first = MTMathListBuilder::mathListToString(list);
    const ParseResult p2 = parseClean(r.first);
    if (!p2.ok()) {
        r.problem = QStringLiteral("written text does not parse (") + p2.error.message + QLatin1Char(')');
        return r;
    }
    r.second = MTMathListBuilder::mathListToString(p2.list);
    if (r.second != r.first) {
        r.problem = QStringLiteral("written again differs: ") + r.second;
        return r;
    }
    // The writer's one documented respelling that changes an atom: leqslant
    // and geqslant (ordinary symbols) are written as leq and geq (relations).
    QString before = dumpList(list, false);
    before.replace(QStringLiteral("Ord:\u2264"), QStringLiteral("Rel:\u2264"));
    before.replace(QStringLiteral("Ord:\u2265"), QStringLiteral("Rel:\u2265"));
    // Only the expected side was respelled, so an ordinary ≤ in the list read back still counts as
    // a difference. Spans are left out because respelling shifts source positions without changing
    // the formula.
    if (dumpList(p2.list, false) != before)
        r.problem = QStringLiteral("reads back to another formula: ") + dumpList(p2.list, false) + QStringLiteral(" vs ")
                    + before;
    return r;
}

} // namespace mathtest
