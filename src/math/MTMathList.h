#pragma once

#include "math/MTMathTypes.h"
#include "math/MTNodePool.h"
#include "math/MTSource.h"

#include <QList>
#include <QStringList>

#include <initializer_list>

// An ordered list of atoms: a whole formula or one part of a structure.
class MTMathList {
public:
    MTMathList();
    MTMathList(const MTMathList&) = delete;
    MTMathList& operator=(const MTMathList&) = delete;

    static MTMathListPtr init() { return MTNodePool::make<MTMathList>(); }
    // Each atom is added with addAtom (the sequence ends at the first null atom).
    static MTMathListPtr mathListWithAtoms(std::initializer_list<MTMathAtomPtr> atoms);
    // All atoms, shared with the caller, without the type check.
    static MTMathListPtr mathListWithAtomsArray(const QList<MTMathAtomPtr>& atoms);

    const QList<MTMathAtomPtr>& atoms() const { return m_atoms; }
    MTSource& source() { return m_source; }
    const MTSource& source() const { return m_source; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool on) { m_logDebug = on; }

    static bool isAtomAllowed(const MTMathAtomPtr& atom);

    void addAtom(const MTMathAtomPtr& atom);
    void addAtom(MTMathAtomPtr&& atom);
    void insertAtom(const MTMathAtomPtr& atom, qsizetype index);
    // Appends the other list's atoms (shared, not copied).
    void append(const MTMathListPtr& list);
    void removeLastAtom();
    void removeAtomAtIndex(qsizetype index);
    void removeAtomsInRange(MTRange range);

    MTMathListPtr copy() const;
    MTMathListPtr finalized() const;

    QString stringValue() const;
    QString description() const;

    // Debug dumps: the lines are returned and also written to the trace log.
    QStringList dumpData(const QString& prefix) const;
    QStringList dumpDataLevel0(const QString& prefix) const;
    QStringList dumpMTSource(const QString& prefix, int nLevel) const;
    QStringList dumpMTSourceLevel0(const QString& prefix) const;
    void appendDumpData(const QString& prefix, QStringList& out) const;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const;

private:
    void refuse(const MTMathAtomPtr& atom) const;
    // Refuses a boundary (and none) and writes the trace line of an added atom.
    void checkAdded(const MTMathAtomPtr& atom) const;

    QList<MTMathAtomPtr> m_atoms;
    bool m_logDebug = false;
    MTSource m_source;
};
