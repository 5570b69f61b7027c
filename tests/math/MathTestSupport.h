#pragma once

// Helpers shared by the math model tests: a compact text form of a parsed tree
// (types, nuclei, font styles, limits, spans and nested lists) and parse helpers.

#include "math/MTMathAtom.h"
#include "math/MTMathList.h"
#include "math/MTMathListBuilder.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <random>

inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const MTRange& r, std::ostream* os)
{
    *os << "(" << r.location << "," << r.length << ")";
}

namespace mathtest {

QString shortTypeName(quint64 type);
// With spans: "(loc,len)" after every atom and before every list.
QString dumpList(const MTMathListPtr& list, bool withSpans = true);
QString dumpAtom(const MTMathAtomPtr& atom, bool withSpans = true);

struct ParseResult {
    MTMathListPtr list;
    MTParseError error;
    QString cleaned;
    bool ok() const { return list != nullptr; }
};

// Through the editor entry point (clean-up passes first), location 0.
ParseResult parseClean(const QString& latex);
// Straight into a builder; the building string is set to the text first.
ParseResult parseRaw(const QString& latex);

// Random LaTeX for the fuzz tests: each text is 0..maxTokens tokens drawn
// from the given tokens and every command of the symbol table, the same
// sequence for the same seed.
class LatexGenerator {
public:
    LatexGenerator(quint32 seed, const QStringList& tokens, int maxTokens);
    QString next();

private:
    std::mt19937 m_rng;
    QStringList m_tokens;
    int m_maxTokens;
};

} // namespace mathtest
