#pragma once

// Helpers shared by the math model tests: a compact text form of a parsed tree
// (types, nuclei, font styles, limits, spans and nested lists) and parse helpers.

#include "math/MTMathAtom.h"
#include "math/MTMathList.h"
#include "math/MTMathListBuilder.h"

#include <QString>

#include <ostream>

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

} // namespace mathtest
