#pragma once
// Builds display trees of the math library's own display classes from a
// compact description, for tests of the editor engine: every text run
// advances exactly 10 pt per UTF-16 unit (ascent 8, descent 2), lists set
// their parts left to right from x = 0, and every span is given by hand over
// one LaTeX text.
#include "math/MTDisplays.h"

#include <QString>

struct AtomDesc {
    QString nucleus;
    qint64 begin;
    qint64 end;
    MTMathAtomType type = kMTMathAtomVariable;
};

class DisplayTreeBuilder {
public:
    explicit DisplayTreeBuilder(const QString& latex);

    const QString& latex() const { return m_latex; }
    std::optional<MTSource> span(qint64 begin, qint64 end) const;

    // A text run of atoms with their spans.
    MTCTLineDisplay* line(const QList<AtomDesc>& atoms);
    // The run of one placeholder atom with an empty span at `at`.
    MTCTLineDisplay* placeholder(qint64 at);
    // A list setting its sub-displays left to right; sub- and superscript
    // lists stand after the base before them (superscript 7 up, subscript
    // 5 down). A span of (-1, -1) means none.
    MTMathListDisplay* list(const QList<MTDisplay*>& subs, qint64 begin, qint64 end,
                            quint32 type = kMTLinePositionRegular);
    // The root list over the whole text.
    MTMathListDisplayPtr root(const QList<MTDisplay*>& subs);
    // Numerator 12 up, denominator 12 down, rule at 4.
    MTFractionDisplay* fraction(MTMathListDisplay* numerator, MTMathListDisplay* denominator, qint64 begin,
                                qint64 end);
    // Sign 10 wide; a degree is set before the sign.
    MTRadicalDisplay* radical(MTMathListDisplay* radicand, MTMathListDisplay* degree, qint64 begin, qint64 end);
    MTVectorDisplay* vector(MTMathListDisplay* radicand, qint64 begin, qint64 end);
    MTGlyphDisplay* glyph(const QString& glyphString, qint64 begin, qint64 end, double width = 10,
                          quint32 subIndexType = kMTSubIndexTypeNone);
    // Limits 4 above and below the operator.
    MTLargeOpLimitsDisplay* largeOp(MTDisplay* nucleus, MTMathListDisplay* upper, MTMathListDisplay* lower,
                                    qint64 begin, qint64 end);
    MTAccentDisplay* accent(MTMathListDisplay* accentee, qint64 begin, qint64 end);
    MTLineDisplay* overline(MTMathListDisplay* inner, qint64 begin, qint64 end);
    // A \left…\right list: delimiter glyphs (spans optional) around the inside.
    MTMathListDisplay* inner(MTGlyphDisplay* left, MTMathListDisplay* inside, MTGlyphDisplay* right, qint64 begin,
                             qint64 end);
    // Rows of cells (each cell a list of the cell's displays with its span):
    // rows and cells are numbered and typed, row spans run over their cells.
    struct Cell {
        QList<MTDisplay*> subs;
        qint64 begin;
        qint64 end;
    };
    MTMathTableDisplay* table(const QList<QList<Cell>>& rows, qint64 begin, qint64 end);
    // Marks a base with its scripts as one script group.
    void scripts(MTDisplay* base, MTMathListDisplay* superscript, MTMathListDisplay* subscript);

private:
    template <class T, class... Args>
    T* make(Args&&... args)
    {
        return m_arena->make<T>(std::forward<Args>(args)...).get();
    }

    QString m_latex;
    MTDisplayArenaPtr m_arena;
    quint64 m_nextGroup = 1;
};
