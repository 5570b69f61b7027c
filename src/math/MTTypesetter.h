#pragma once
// The typesetter: turns a finalized math list into a display tree, following
// the TeX rules for math layout on the OpenType MATH data of the font, and
// carrying every atom's index range and LaTeX span to the displays made from
// it. Empty slots get a visible placeholder so that a caret can go there.
//
// One typesetter object lays out one list; every nested list (numerator,
// script, radicand, cell ...) gets a fresh typesetter through the class-level
// entry points, sharing the arena of the outermost call.
#include "math/MTDisplay.h"
#include "math/MTDisplays.h"
#include "math/MTFont.h"
#include "math/MTFontMathTable.h"
#include "math/MTMathList.h"

#include <QList>
#include <QPointF>
#include <QVarLengthArray>

#include <array>

class MTTypesetter {
public:
    // Entry points. Without an arena a new one is made (the outermost call);
    // nested lists pass the arena of the tree being built.

    // Typesets a finalized copy of the list; the caller's list is never
    // changed. Null for a null list.
    static MTMathListDisplayPtr createLineForMathList(const MTMathListPtr& list, const MTFontPtr& font, quint32 style,
                                                      const MTDisplayArenaPtr& arena = nullptr);
    // An empty list gets a placeholder one character into its span.
    static MTMathListDisplayPtr createLineForMathList(const MTMathListPtr& list, const MTFontPtr& font, quint32 style,
                                                      bool cramped, const MTDisplayArenaPtr& arena = nullptr);
    // Scripts: the placeholder two characters in (after "^{" or "_{").
    static MTMathListDisplayPtr createScriptForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                        quint32 style, bool cramped,
                                                        const MTDisplayArenaPtr& arena = nullptr);
    // Table cells: the placeholder at the cell span's own start.
    static MTMathListDisplayPtr createColumnForMathList(const MTMathListPtr& list, const MTFontPtr& font,
                                                        quint32 style, bool cramped,
                                                        const MTDisplayArenaPtr& arena = nullptr);
    // Preprocesses, lays out and wraps the list as it is.
    static MTMathListDisplayPtr createLineForMathList(const MTMathListPtr& list, const MTFontPtr& font, quint32 style,
                                                      bool cramped, bool spaced,
                                                      const MTDisplayArenaPtr& arena = nullptr);

    static Color placeholderColor();
    static QList<MTMathAtomPtr> preprocessMathList(const MTMathListPtr& list);
    static double getStyleSize(quint32 style, const MTFontPtr& font);
    // Appends a placeholder to an empty list (or one holding only a style
    // change), its span empty and `offset` into the list's span.
    static void placeholderIntoEmptyList(const MTMathListPtr& list, quint64 offset);

    // Spacing codes by left row (9) and right column (8).
    using SpaceTable = std::array<std::array<qint32, 8>, 9>;
    static const SpaceTable& interElementSpaceTable();
    // Row or column of an atom type; -1 when the type has none.
    static qint32 interElementSpaceIndexForType(MTMathAtomType type, bool row);

    // The number of the last script group made in this process.
    static quint64 lastScriptGroupID();

    MTTypesetter(const MTFontPtr& font, quint32 style, bool cramped, bool spaced,
                 const MTDisplayArenaPtr& arena = nullptr);

    const MTFontPtr& font() const { return m_font; }
    const MTFontPtr& styleFont() const { return m_styleFont; }
    const MTFontMathTable* styleTable() const { return m_styleFont->mathTable(); }
    quint32 style() const { return m_style; }
    bool cramped() const { return m_cramped; }
    bool spaced() const { return m_spaced; }
    QPointF currentPosition() const { return m_currentPosition; }
    const QList<MTDisplay*>& displayAtoms() const { return m_displayAtoms; }
    const MTDisplayArenaPtr& arena() const { return m_arena; }

    void setStyle(quint32 style);
    void createDisplayAtoms(const QList<MTMathAtomPtr>& preprocessed);
    MTCTLineDisplay* addDisplayLine();
    // Advances by the space between the previous atom (null for none) and the current type.
    void addInterElementSpace(const MTMathAtom* previous, MTMathAtomType currentType);
    double getInterElementSpace(MTMathAtomType left, MTMathAtomType right) const;
    double getSpacingInMu(qint32 code) const;

    // Scripts, fractions, radicals, vectors.
    void makeScripts(const MTMathAtomPtr& atom, MTDisplay* display, quint64 index, double delta);
    quint32 scriptStyle() const;
    bool subscriptCramped() const { return true; }
    bool superScriptCramped() const { return m_cramped; }
    double superScriptShiftUp() const;
    MTDisplay* makeFraction(const std::shared_ptr<MTFraction>& fraction);
    MTMathListDisplay* addDelimitersToFractionDisplay(MTFractionDisplay* display,
                                                      const std::shared_ptr<MTFraction>& fraction);
    double numeratorShiftUp(bool hasRule) const;
    double denominatorShiftDown(bool hasRule) const;
    double numeratorGapMin() const;
    double denominatorGapMin() const;
    double stackGapMin() const;
    double fractionDelimiterHeight() const;
    quint32 fractionStyle() const;
    double radicalVerticalGap() const;
    MTRadicalDisplay* makeRadical(const MTMathListPtr& radicand, MTRange range, const MTMathAtomPtr& atom);
    MTVectorDisplay* makeVector(const std::shared_ptr<MTVector>& vector, MTRange range);

    // Glyphs of a given height.
    MTDisplay* getRadicalGlyphWithHeight(double height);
    quint16 findGlyphForCharacterAtIndex(qsizetype index, const QString& string) const;
    quint16 findGlyph(quint16 glyph, double height, double* glyphAscent, double* glyphDescent,
                      double* glyphWidth) const;
    MTGlyphConstructionDisplay* constructGlyph(quint16 glyph, double height);
    // The assembly for `height`: glyphs lowest first and their offsets.
    // When the parts cannot reach the height (no extender, or extenders that
    // add nothing) the tallest assembly they make, fully stretched.
    void constructGlyphWithParts(const QList<MTGlyphPart>& parts, double height, QList<quint16>* glyphs,
                                 QList<double>* offsets, double* reachedHeight) const;
    MTDisplay* findGlyphForBoundary(const QString& delimiter, double height, const std::optional<MTSource>& source);

    // Large operators, \left...\right, over- and underlines, accents and
    // tables (MTTypesetterMakers.cpp).
    MTDisplay* makeLargeOp(const std::shared_ptr<MTLargeOperator>& op);
    quint16 displayOperatorGlyph(quint16 glyph) const;
    MTMathListDisplay* makeLeftRight(const std::shared_ptr<MTInner>& inner);
    MTDisplay* makeUnderline(const std::shared_ptr<MTUnderLine>& under);
    MTDisplay* makeOverline(const std::shared_ptr<MTOverLine>& over);
    MTDisplay* makeAccent(const std::shared_ptr<MTAccent>& accent);
    MTDisplay* makeTable(const std::shared_ptr<MTMathTable>& table);
    // Parts of the layouts above, defined with them.
    MTDisplay* addLimitsToDisplay(MTDisplay* display, const std::shared_ptr<MTLargeOperator>& op, double delta);
    bool isSingleCharAccentee(const std::shared_ptr<MTAccent>& accent) const;
    double getSkew(const std::shared_ptr<MTAccent>& accent, double accenteeWidth, quint16 accentGlyph) const;
    quint16 findVariantGlyph(quint16 glyph, double maxWidth, double* glyphAscent, double* glyphDescent,
                             double* glyphWidth) const;
    QList<QList<MTDisplay*>> typesetCells(const std::shared_ptr<MTMathTable>& table, QList<double>& columnWidths);
    MTMathListDisplay* makeRowWithColumns(const QList<MTDisplay*>& cells, const std::shared_ptr<MTMathTable>& table,
                                          const QList<double>& columnWidths);
    void positionRows(const QList<MTDisplay*>& rows, const std::shared_ptr<MTMathTable>& table);

    // The most extender repetitions an assembly search tries.
    static constexpr int kMaxAssemblyRepetitions = 1000;

private:
    // The body of the last entry point: lays out the list as it is into
    // `tree`, which must be given.
    static MTMathListDisplay* layOutList(const MTMathListPtr& list, const MTFontPtr& font, quint32 style,
                                         bool cramped, bool spaced, const MTDisplayArenaPtr& tree);
    // A nested list of the tree being built, as the entry points for a line
    // (placeholder offset 1), a script (2) and a table cell (0) make it.
    MTMathListDisplay* nestedList(const MTMathListPtr& list, quint32 style, bool cramped,
                                  quint64 placeholderOffset) const;
    void appendDisplay(MTDisplay* display) { m_displayAtoms.append(display); }
    void makeScriptsIfAny(const MTMathAtomPtr& atom, MTDisplay* display, quint64 index, double delta);
    void setDownShift(MTDisplay* display, double shiftDown);

    MTFontPtr m_font;
    QList<MTDisplay*> m_displayAtoms;
    QPointF m_currentPosition;
    // The run being gathered: its text, and for each UTF-16 unit the kern
    // after it and whether it belongs to a placeholder.
    QString m_currentLine;
    QVarLengthArray<double, 32> m_currentKerns;
    QVarLengthArray<bool, 32> m_currentPlaceholders;
    // Where the last character of the run began when last asked: a
    // character boundary the next question need not read back past.
    qsizetype m_currentLineLastStart = 0;
    QList<MTMathAtomPtr> m_currentAtoms;
    MTRange m_currentLineIndexRange;
    quint32 m_style = 0;
    MTFontPtr m_styleFont;
    bool m_cramped = false;
    bool m_spaced = false;
    MTDisplayArenaPtr m_arena;
};

// Number of Unicode code points of the string (a character outside the Basic
// Multilingual Plane counts once).
qsizetype unicodeLength(const QString& string);

// "#" and six hexadecimal digits -> opaque sRGB colour; none for text that
// does not start with "#" (and for none). Digits are read like a hexadecimal
// scanner: up to the first character that is not one; bits above 23 are
// ignored.
OptionalColor colorFromHexString(const std::optional<QString>& string);
