#pragma once

// Seeded random LaTeX over the commands of the parser's tables, and the
// round-trip check of the writer: what parses is written to text that reads
// back and is written again to the same text. Shared by the fuzz test and the
// long run in bench/math.

#include "math/MTMathList.h"

#include <QString>
#include <QStringList>

#include <random>

namespace mathtest {

// Token strings drawn from groups (plain characters, structure characters,
// symbols, aliases, accents, font commands, fractions, radicals, lines,
// delimiters, environments, modifiers, escaped characters) so that the
// 264 symbols do not crowd out the rest. The same seed gives the same texts.
class CommandFuzzGenerator {
public:
    CommandFuzzGenerator(quint32 seed, int maxTokens);
    QString next();

private:
    std::mt19937 m_rng;
    int m_maxTokens;
    QList<QStringList> m_groups;
};

struct RoundTripResult {
    bool parsed = false; // the text parsed at all
    QString first;       // write(parse(text))
    QString second;      // write(parse(first))
    QString problem;     // empty when the written text reads back to itself
};

// Parses through the editor entry point, writes, reads the written text back
// and writes it again. A problem is a written text that does not parse, one
// that is written differently the second time, or one that reads back to a
// different formula.
RoundTripResult checkRoundTrip(const QString& latex);
// The same for a list already parsed (through the editor entry point).
RoundTripResult checkWritten(const MTMathListPtr& list);

} // namespace mathtest
