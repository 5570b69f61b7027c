/*
 * Holds a formula, or one part of a structure, as an ordered list of shared atom pointers, and
 * edits, copies and prints it. Atoms added one at a time pass a check that throws for a null or
 * boundary atom, while the bulk ways in skip that check. finalized() builds a second list in which
 * unset index ranges are filled in and binary operators lacking an operand on one side become
 * unary. The string and dump methods walk the list and let its atoms add their own text; the
 * public dumps also send their lines to the trace log.
 */
#include "math/MTMathList.h"

#include "math/MTMathAtom.h"
#include "math/MTNodePool.h"
#include "math/MathException.h"

namespace {

const QString kMathListIndent = QStringLiteral("  ");

void writeMathListLines(const QStringList& lines)
{
    for (const QString& line : lines)
        qCDebug(lcMathTrace).noquote() << line;
}

// Pads to at least two digits so that dump lines stay aligned: 7 gives "07", while 123 keeps its
// three digits.
QString twoDigits(qsizetype n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

MTMathList::MTMathList() : m_source(std::nullopt, kMTMathListSourceType, this) {}

MTMathListPtr MTMathList::mathListWithAtoms(std::initializer_list<MTMathAtomPtr> atoms)
{
    auto list = MTNodePool::make<MTMathList>();
    for (const auto& atom : atoms) {
        if (!atom)
            break;
        list->addAtom(atom);
    }
    return list;
}

// The array must hold no null atoms: the methods that walk the list call through the pointers
// without testing them.
MTMathListPtr MTMathList::mathListWithAtomsArray(const QList<MTMathAtomPtr>& atoms)
{
    auto list = MTNodePool::make<MTMathList>();
    list->m_atoms = atoms;
    return list;
}

bool MTMathList::isAtomAllowed(const MTMathAtomPtr& atom)
{
    return atom && atom->type() != kMTMathAtomBoundary;
}

void MTMathList::refuse(const MTMathAtomPtr& atom) const
{
    // A null atom has no type to read, so it is reported under type number 0.
    throw MathException(QStringLiteral("Error"), QStringLiteral("Cannot add atom of type %1 in a mathlist")
                                                     .arg(mathAtomTypeName(atom ? qint64(atom->type()) : 0)));
}

void MTMathList::addAtom(const MTMathAtomPtr& atom)
{
    checkAdded(atom);
    m_atoms.append(atom);
}

void MTMathList::addAtom(MTMathAtomPtr&& atom)
{
    // The check has to come before the move, which empties the caller's pointer. When the check
    // throws, the caller still owns the atom.
    checkAdded(atom);
    m_atoms.append(std::move(atom));
}

// Throws before anything is stored, so a refused atom leaves the list as it was, and the trace
// line below can use the atom without a null test.
void MTMathList::checkAdded(const MTMathAtomPtr& atom) const
{
    if (!isAtomAllowed(atom))
        refuse(atom);
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTMathList(0x%1).addAtom(%2(0x%3,type:%4/%5,value:\"%6\"))")
                .arg(mtAddress(this), atom->className(), mtAddress(atom.get()))
                .arg(atom->type())
                .arg(mathAtomTypeName(qint64(atom->type())), atom->stringValue());
}

void MTMathList::insertAtom(const MTMathAtomPtr& atom, qsizetype index)
{
    if (!isAtomAllowed(atom))
        refuse(atom);
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTMathList(0x%1).insertAtom(%2(0x%3,type:%4,value:\"%5\"),%6)")
                .arg(mtAddress(this), atom->className(), mtAddress(atom.get()))
                .arg(atom->type())
                .arg(atom->stringValue())
                .arg(index);
    Q_ASSERT(index >= 0 && index <= m_atoms.size());
    // An index equal to the size appends. Where asserts are compiled out, an index out of range is
    // clamped: 9 in a list of three atoms inserts at 3.
    m_atoms.insert(qBound<qsizetype>(0, index, m_atoms.size()), atom);
}

void MTMathList::append(const MTMathListPtr& list)
{
    if (!list)
        return;
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTMathList(0x%1).append(%2)").arg(mtAddress(this), list->stringValue());
    const QList<MTMathAtomPtr> other = list->m_atoms; // safe when appending a list to itself
    // Goes straight to m_atoms, so these atoms are neither type-checked nor traced one by one as
    // in addAtom.
    m_atoms.append(other);
}

void MTMathList::removeLastAtom()
{
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTMathList(0x%1).removeLastAtom()").arg(mtAddress(this));
    if (!m_atoms.isEmpty())
        m_atoms.removeLast();
}

void MTMathList::removeAtomAtIndex(qsizetype index)
{
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTMathList(0x%1).removeAtomAtIndex(%2)").arg(mtAddress(this)).arg(index);
    Q_ASSERT(index >= 0 && index < m_atoms.size());
    if (index >= 0 && index < m_atoms.size())
        m_atoms.removeAt(index);
}

void MTMathList::removeAtomsInRange(MTRange range)
{
    if (m_logDebug)
        qCDebug(lcMathTrace).noquote() << QStringLiteral("MTMathList(0x%1).removeAtomsInRange(NSRange[location:%2,length:%3])")
                .arg(mtAddress(this)).arg(range.location).arg(range.length);
    Q_ASSERT(range.end() <= quint64(m_atoms.size()));
    const quint64 n = quint64(m_atoms.size());
    // Both ends are clamped to the size, so a range that runs past the end removes only what
    // exists: location 2, length 5 in a list of four atoms removes the last two. A range that
    // starts past the end removes nothing.
    const quint64 b = qMin(range.location, n);
    const quint64 e = qMin(range.end(), n);
    m_atoms.remove(qsizetype(b), qsizetype(e - b));
}

// Copies the atoms too, where append() shares them. The debug flag is not carried over, so the
// copy starts with tracing off.
MTMathListPtr MTMathList::copy() const
{
    auto c = MTNodePool::make<MTMathList>();
    c->m_source.copyFrom(m_source);
    c->m_atoms.reserve(m_atoms.size());
    for (const auto& atom : m_atoms)
        c->m_atoms.append(atom->copy());
    return c;
}

// Works in one pass with one atom of look-back. An operator is judged on its left side when it is
// reached, and on its right side when the next atom, or the end of the list, shows that no operand
// follows.
MTMathListPtr MTMathList::finalized() const
{
    // The copy, its atoms and their lists share one pool of memory.
    const MTNodePool::Scope pool;
    auto result = MTNodePool::make<MTMathList>();
    result->m_source.copyFrom(m_source);
    result->m_atoms.reserve(m_atoms.size());
    const MTMathAtom* prev = nullptr;
    // The atom a binary operator is judged against: the previous atom other
    // than a style change, so that a minus after the text-style atom that
    // starts a cases cell is unary as at the start of any list.
    MTMathAtom* prevMath = nullptr;
    for (const auto& atom : m_atoms) {
        MTMathAtomPtr c = atom->finalized();
        // A range of (0, 0) counts as unset. The atom then takes one position right after the
        // previous result atom, so three unset atoms get locations 0, 1 and 2. Ranges already set
        // are kept.
        if (atom->indexRange() == MTRange(0, 0)) {
            const quint64 location = prev ? prev->indexRange().location + prev->indexRange().length : 0;
            c->setIndexRange(MTRange(location, 1));
        }
        switch (c->type()) {
        // Digits are never fused: a number stays one atom per digit.
        case kMTMathAtomBinaryOperator:
            if (!prevMath)
                c->setType(kMTMathAtomUnaryOperator);
            else {
                // The type tested is the one already settled in this pass. In a, =, -, -, b the
                // first minus follows a relation and turns unary; the second follows a unary
                // operator, which is not listed here, and stays binary.
                switch (prevMath->type()) {
                case kMTMathAtomLargeOperator:
                case kMTMathAtomBinaryOperator:
                case kMTMathAtomRelation:
                case kMTMathAtomOpen:
                case kMTMathAtomPunctuation:
                    c->setType(kMTMathAtomUnaryOperator);
                    break;
                default:
                    break;
                }
            }
            break;
        case kMTMathAtomRelation:
        case kMTMathAtomClose:
        case kMTMathAtomPunctuation:
            // The operator before this atom has no right operand, as the plus in "(a+)", so it is
            // changed after the fact through the pointer kept to it.
            if (prevMath && prevMath->type() == kMTMathAtomBinaryOperator)
                prevMath->setType(kMTMathAtomUnaryOperator);
            break;
        default:
            break;
        }
        // The raw pointer is taken before the move leaves c empty; the list then keeps the atom
        // alive. addAtom also applies the type check here, which copy() does not.
        MTMathAtom* added = c.get();
        result->addAtom(std::move(c));
        prev = added;
        if (added->type() != kMTMathAtomStyle)
            prevMath = added;
    }
    // An operator at the very end has no following atom to trigger the change above.
    if (prevMath && prevMath->type() == kMTMathAtomBinaryOperator)
        prevMath->setType(kMTMathAtomUnaryOperator);
    return result;
}

QString MTMathList::stringValue() const
{
    QString s;
    for (const auto& atom : m_atoms)
        s += atom->stringValue();
    return s;
}

QString MTMathList::description() const
{
    QStringList parts;
    for (const auto& atom : m_atoms)
        parts << atom->description();
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

void MTMathList::appendDumpData(const QString& prefix, QStringList& out) const
{
    const QString p = prefix + kMathListIndent;
    for (qsizetype i = 0; i < m_atoms.size(); ++i)
        m_atoms[i]->appendDumpData(p + QStringLiteral("-MTMathList(0x%1).%2-").arg(mtAddress(this)).arg(i), out);
}

void MTMathList::appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const
{
    const QString p = prefix + kMathListIndent;
    // The list's own span is written only at level 0; at other levels just the atoms' lines
    // appear.
    if (nLevel == 0)
        out << p + QStringLiteral("MTMathList([%1,%2],\"").arg(m_source.range().location).arg(m_source.range().length)
                        + m_source.rangeString() + QStringLiteral("\")");
    for (qsizetype i = 0; i < m_atoms.size(); ++i)
        m_atoms[i]->appendDumpMTSource(p + QLatin1Char('-') + twoDigits(i) + QLatin1Char('-'), nLevel, out);
}

QStringList MTMathList::dumpData(const QString& prefix) const
{
    QStringList out;
    appendDumpData(prefix, out);
    writeMathListLines(out);
    return out;
}

QStringList MTMathList::dumpDataLevel0(const QString& prefix) const
{
    QStringList out;
    const QString p = prefix + kMathListIndent;
    for (qsizetype i = 0; i < m_atoms.size(); ++i)
        out << p + QLatin1Char('-') + twoDigits(i) + QStringLiteral("-:") + m_atoms[i]->description();
    writeMathListLines(out);
    return out;
}

QStringList MTMathList::dumpMTSource(const QString& prefix, int nLevel) const
{
    QStringList out;
    appendDumpMTSource(prefix, nLevel, out);
    writeMathListLines(out);
    return out;
}

QStringList MTMathList::dumpMTSourceLevel0(const QString& prefix) const
{
    QStringList out;
    const QString p = prefix + kMathListIndent;
    for (qsizetype i = 0; i < m_atoms.size(); ++i)
        out << p + QLatin1Char('-') + twoDigits(i) + QStringLiteral("-:") + m_atoms[i]->source().description();
    writeMathListLines(out);
    return out;
}
