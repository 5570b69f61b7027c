#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <limits>
#include <memory>

class MTMathAtom;
class MTMathList;
using MTMathAtomPtr = std::shared_ptr<MTMathAtom>;
using MTMathListPtr = std::shared_ptr<MTMathList>;

// "Not found" for lookups that return a number: the largest signed 64-bit value.
constexpr qint64 kMTNotFound = std::numeric_limits<qint64>::max();

// A (location, length) pair in UTF-16 code units or list positions.
struct MTRange {
    quint64 location = 0;
    quint64 length = 0;

    constexpr MTRange() = default;
    constexpr MTRange(quint64 loc, quint64 len) : location(loc), length(len) {}
    // location + length, saturating instead of wrapping.
    quint64 end() const
    {
        return length > std::numeric_limits<quint64>::max() - location ? std::numeric_limits<quint64>::max()
                                                                      : location + length;
    }
    friend bool operator==(const MTRange& a, const MTRange& b) { return a.location == b.location && a.length == b.length; }
    friend bool operator!=(const MTRange& a, const MTRange& b) { return !(a == b); }
};

// Trace lines and dumps of atoms, lists and spans (off unless enabled through
// QT_LOGGING_RULES="plexora.math.trace.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcMathTrace)
// Other diagnostics of the math model (on for warnings).
Q_DECLARE_LOGGING_CATEGORY(lcMath)

// Hexadecimal address text used by the trace lines.
QString mtAddress(const void* p);
