/*
 * Declares the node types of a formula tree. A plain atom holds a type code, a nucleus string,
 * optional scripts, a font style and a source range; subclasses add nested lists, such as the two
 * halves of a fraction, and those lists hold further atoms. Nodes are handed around as shared
 * pointers and filled in through setters after construction. Work on a whole tree goes through
 * virtual functions for copying, finalizing, text and dumps, so a new subclass with fields of its
 * own has to override the ones that touch them.
 */
#pragma once

#include "math/MTMathTypes.h"
#include "math/MTNodePool.h"
#include "math/MTSource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

using MTMathAtomType = quint64;

// The codes up to 18 lie below kMTMathAtomBoundary and the rest do not, which is the line
// scriptsAllowed() draws. A new type that may carry scripts therefore needs a code below 101, and
// one that may not needs 101 or more. The enum is unnamed with a 64-bit base, so its values
// convert to MTMathAtomType without a cast.
enum : MTMathAtomType {
    kMTMathAtomOrdinary = 1,
    kMTMathAtomNumber = 2,
    kMTMathAtomVariable = 3,
    kMTMathAtomLargeOperator = 4,
    kMTMathAtomBinaryOperator = 5,
    kMTMathAtomUnaryOperator = 6,
    kMTMathAtomRelation = 7,
    kMTMathAtomOpen = 8,
    kMTMathAtomClose = 9,
    kMTMathAtomFraction = 10,
    kMTMathAtomRadical = 11,
    kMTMathAtomVector = 12,
    kMTMathAtomPunctuation = 13,
    kMTMathAtomPlaceholder = 14,
    kMTMathAtomInner = 15,
    kMTMathAtomUnderline = 16,
    kMTMathAtomOverline = 17,
    kMTMathAtomAccent = 18,
    kMTMathAtomBoundary = 101,
    kMTMathAtomSpace = 201,
    kMTMathAtomStyle = 202,
    kMTMathAtomColor = 203,
    kMTMathAtomTable = 1001,
};

// The span type of a math list.
constexpr qint32 kMTMathListSourceType = -1;

// Nucleus of a placeholder atom.
inline QString mtPlaceholderNucleus() { return QString(QChar(0x258B)); }

// Display name of an atom type ("MathList" for -1, "Ordinary" for unknown codes).
QString mathAtomTypeName(qint64 type);

// One element of a formula. Atoms are shared through MTMathAtomPtr; copies are deep.
class MTMathAtom {
public:
    // The designated constructor: type and a copy of the value as nucleus.
    MTMathAtom(MTMathAtomType type, const QString& value);
    // Virtual because subclass nodes are held and released through pointers to this base.
    virtual ~MTMathAtom();
    // A plain C++ copy through a base reference would slice off the subclass fields, so duplicates
    // are made with the virtual copy() instead.
    MTMathAtom(const MTMathAtom&) = delete;
    MTMathAtom& operator=(const MTMathAtom&) = delete;

    // The constructor without arguments is refused ("InvalidMethod").
    [[noreturn]] static void init();
    // Static, so there is no virtual dispatch: subclasses declare a function of the same name with
    // a narrower return type, and that one hides this when the call names the subclass.
    static MTMathAtomPtr initWithType(MTMathAtomType type, const QString& value);
    static MTMathAtomPtr atomWithType(MTMathAtomType type, const QString& value);
    static QString mathAtomTypeName(qint64 type) { return ::mathAtomTypeName(type); }

    const QList<MTMathAtomPtr>& fusedAtoms() const { return m_fusedAtoms; }
    MTMathAtomType type() const { return m_type; }
    // Changes the code alone. The C++ class of the node stays as built, so className() and copy()
    // still follow the class while scriptsAllowed() follows the new code.
    void setType(MTMathAtomType type) { m_type = type; }
    const QString& nucleus() const { return m_nucleus; }
    void setNucleus(const QString& nucleus) { m_nucleus = nucleus; }
    const MTMathListPtr& superScript() const { return m_superScript; }
    void setSuperScript(const MTMathListPtr& list);
    const MTMathListPtr& subScript() const { return m_subScript; }
    void setSubScript(const MTMathListPtr& list);
    quint64 fontStyle() const { return m_fontStyle; }
    void setFontStyle(quint64 style) { m_fontStyle = style; }
    // Hands out the stored range itself, so a caller can set its location and end in place, as the
    // table factory does.
    MTSource& source() { return m_source; }
    const MTSource& source() const { return m_source; }
    MTRange indexRange() const { return m_indexRange; }
    void setIndexRange(MTRange range) { m_indexRange = range; }

    // Compares codes instead of listing types: an accent (18) passes, while a boundary (101), a
    // color (203) and a table (1001) do not.
    bool scriptsAllowed() const { return m_type < kMTMathAtomBoundary; }
    // Atoms are never fused: always refuses.
    bool fuse(const MTMathAtomPtr&) { return false; }

    // Every subclass here returns its own literal, so a node seen through a base pointer can be
    // told apart even if its type code was changed.
    virtual QString className() const { return QStringLiteral("MTMathAtom"); }
    // Fractions, radicals, vectors, inner lists and colors override this; the other subclasses,
    // tables and accents among them, use this base version.
    virtual QString stringValue() const;
    QString description() const;

    // A deep copy of the same class.
    virtual MTMathAtomPtr copy() const;
    // A copy whose nested lists are finalized.
    MTMathAtomPtr finalized() const;

    // Debug dumps: the lines are returned and also written to the trace log.
    QStringList dumpData(const QString& prefix) const;
    // The two dump functions that return a list are not virtual. Subclasses take part by
    // overriding the append versions below, which add their lines to a list owned by the caller,
    // so nested nodes can write into the same one in order.
    QStringList dumpMTSource(const QString& prefix, int nLevel) const;
    virtual void appendDumpData(const QString& prefix, QStringList& out) const;
    virtual void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const;

protected:
    // The base fields are private, so a copy() override cannot assign them itself and needs this
    // helper to fill the base part of the new node. A field added to the base has to be carried
    // over here too, or copies lose it.
    void copyBaseTo(MTMathAtom& target) const;
    // Hook for nodes that own nested lists. MTLargeOperator, MTMathSpace and MTMathStyle add no
    // list of their own and inherit the base version; a subclass that gains a list needs an
    // override, or that list stays out of finalizing.
    virtual void finalizeParts();
    QString scriptsString() const;
    void appendOwnSourceLine(const QString& prefix, int nLevel, QStringList& out) const;

private:
    QList<MTMathAtomPtr> m_fusedAtoms;
    MTMathAtomType m_type;
    QString m_nucleus;
    // Both scripts stay null until set, so test them before use.
    MTMathListPtr m_superScript;
    MTMathListPtr m_subScript;
    // Zero is the number that the factory's font table gives to "mathnormal".
    quint64 m_fontStyle = 0;
    MTSource m_source;
    MTRange m_indexRange;
};

// A numerator over a denominator, each a nested list that is null until set. The delimiters are
// optional strings, so a delimiter that was not given (nullopt) stays distinct from an empty one.
// The rule flag has no setter and is fixed at construction.
class MTFraction : public MTMathAtom {
public:
    explicit MTFraction(bool hasRule = true);
    static std::shared_ptr<MTFraction> initWithRule(bool hasRule) { return MTNodePool::make<MTFraction>(hasRule); }
    static std::shared_ptr<MTFraction> initWithType(MTMathAtomType type, const QString& value);

    bool hasRule() const { return m_hasRule; }
    const MTMathListPtr& numerator() const { return m_numerator; }
    // Stores the pointer without copying the list, so later edits through the caller's pointer
    // show up in the fraction. Pass a copy to keep them apart. The inline list setters of the
    // other classes behave the same way.
    void setNumerator(const MTMathListPtr& l) { m_numerator = l; }
    const MTMathListPtr& denominator() const { return m_denominator; }
    void setDenominator(const MTMathListPtr& l) { m_denominator = l; }
    const std::optional<QString>& leftDelimiter() const { return m_leftDelimiter; }
    void setLeftDelimiter(const std::optional<QString>& d) { m_leftDelimiter = d; }
    const std::optional<QString>& rightDelimiter() const { return m_rightDelimiter; }
    void setRightDelimiter(const std::optional<QString>& d) { m_rightDelimiter = d; }

    QString className() const override { return QStringLiteral("MTFraction"); }
    QString stringValue() const override;
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    bool m_hasRule;
    MTMathListPtr m_numerator;
    MTMathListPtr m_denominator;
    std::optional<QString> m_leftDelimiter;
    std::optional<QString> m_rightDelimiter;
};

// The degree is optional: the factory's square root placeholder leaves it null, while its general
// radical fills it. Code that walks a radical has to test the degree first.
class MTRadical : public MTMathAtom {
public:
    MTRadical() : MTMathAtom(kMTMathAtomRadical, QString()) {}
    static std::shared_ptr<MTRadical> initWithType(MTMathAtomType type, const QString& value);

    const MTMathListPtr& radicand() const { return m_radicand; }
    void setRadicand(const MTMathListPtr& l) { m_radicand = l; }
    const MTMathListPtr& degree() const { return m_degree; }
    void setDegree(const MTMathListPtr& l) { m_degree = l; }

    QString className() const override { return QStringLiteral("MTRadical"); }
    QString stringValue() const override;
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    MTMathListPtr m_radicand;
    MTMathListPtr m_degree;
};

// The vector arrow over a radicand (\overrightarrow), read like a radical.
class MTVector : public MTMathAtom {
public:
    MTVector() : MTMathAtom(kMTMathAtomVector, QString()) {}
    static std::shared_ptr<MTVector> initWithType(MTMathAtomType type, const QString& value);

    const MTMathListPtr& radicand() const { return m_radicand; }
    void setRadicand(const MTMathListPtr& l) { m_radicand = l; }
    const MTMathListPtr& degree() const { return m_degree; }
    void setDegree(const MTMathListPtr& l) { m_degree = l; }

    QString className() const override { return QStringLiteral("MTVector"); }
    QString stringValue() const override;
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    MTMathListPtr m_radicand;
    MTMathListPtr m_degree;
};

// Serves named functions and big signs alike. The nucleus is a word such as "sin" or a sign such
// as the summation sign, and the limits flag is kept beside it. The factory sets the flag for
// "lim" and the summation sign and clears it for "sin" and the integral sign.
class MTLargeOperator : public MTMathAtom {
public:
    MTLargeOperator(const QString& value, bool limits);
    static std::shared_ptr<MTLargeOperator> initWithValue(const QString& value, bool limits)
    {
        return MTNodePool::make<MTLargeOperator>(value, limits);
    }
    static std::shared_ptr<MTLargeOperator> initWithType(MTMathAtomType type, const QString& value);

    bool limits() const { return m_limits; }
    void setLimits(bool limits) { m_limits = limits; }

    QString className() const override { return QStringLiteral("MTLargeOperator"); }
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;

private:
    bool m_limits;
};

// A list between two boundary atoms. The boundaries are nodes, not strings; the factory makes them
// with type kMTMathAtomBoundary. A bracketed matrix is such a node, with a table as the only atom
// in its list.
class MTInner : public MTMathAtom {
public:
    MTInner() : MTMathAtom(kMTMathAtomInner, QString()) {}
    const MTMathListPtr& innerList() const { return m_innerList; }
    void setInnerList(const MTMathListPtr& l) { m_innerList = l; }
    static std::shared_ptr<MTInner> initWithType(MTMathAtomType type, const QString& value);

    const MTMathAtomPtr& leftBoundary() const { return m_leftBoundary; }
    void setLeftBoundary(const MTMathAtomPtr& atom);
    const MTMathAtomPtr& rightBoundary() const { return m_rightBoundary; }
    void setRightBoundary(const MTMathAtomPtr& atom);

    QString className() const override { return QStringLiteral("MTInner"); }
    QString stringValue() const override;
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    MTMathAtomPtr m_leftBoundary;
    MTMathAtomPtr m_rightBoundary;
    MTMathListPtr m_innerList;
};

// Declares the same members as MTUnderLine, but the two classes share no code beyond MTMathAtom,
// so a field added to one has to be added to the other by hand.
class MTOverLine : public MTMathAtom {
public:
    MTOverLine() : MTMathAtom(kMTMathAtomOverline, QString()) {}
    const MTMathListPtr& innerList() const { return m_innerList; }
    void setInnerList(const MTMathListPtr& l) { m_innerList = l; }
    static std::shared_ptr<MTOverLine> initWithType(MTMathAtomType type, const QString& value);
    QString className() const override { return QStringLiteral("MTOverLine"); }
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    MTMathListPtr m_innerList;
};

class MTUnderLine : public MTMathAtom {
public:
    MTUnderLine() : MTMathAtom(kMTMathAtomUnderline, QString()) {}
    const MTMathListPtr& innerList() const { return m_innerList; }
    void setInnerList(const MTMathListPtr& l) { m_innerList = l; }
    static std::shared_ptr<MTUnderLine> initWithType(MTMathAtomType type, const QString& value);
    QString className() const override { return QStringLiteral("MTUnderLine"); }
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    MTMathListPtr m_innerList;
};

// The nucleus holds the combining accent character and the inner list holds what it sits on. The
// factory creates the accent with the nucleus alone, so the list is null until the caller sets it.
class MTAccent : public MTMathAtom {
public:
    explicit MTAccent(const QString& value) : MTMathAtom(kMTMathAtomAccent, value) {}
    const MTMathListPtr& innerList() const { return m_innerList; }
    void setInnerList(const MTMathListPtr& l) { m_innerList = l; }
    static std::shared_ptr<MTAccent> initWithValue(const QString& value) { return MTNodePool::make<MTAccent>(value); }
    static std::shared_ptr<MTAccent> initWithType(MTMathAtomType type, const QString& value);
    QString className() const override { return QStringLiteral("MTAccent"); }
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    MTMathListPtr m_innerList;
};

// A horizontal gap with no setter, so a different width needs a new node. The width may be
// negative: the symbol named "!" uses -3.
class MTMathSpace : public MTMathAtom {
public:
    explicit MTMathSpace(double space) : MTMathAtom(kMTMathAtomSpace, QString()), m_space(space) {}
    static std::shared_ptr<MTMathSpace> initWithSpace(double space) { return MTNodePool::make<MTMathSpace>(space); }
    static std::shared_ptr<MTMathSpace> initWithType(MTMathAtomType type, const QString& value);
    double space() const { return m_space; }
    QString className() const override { return QStringLiteral("MTMathSpace"); }
    MTMathAtomPtr copy() const override;

private:
    double m_space;
};

// Marks a change of style in a list. The factory numbers them 0 to 3, from "displaystyle" to
// "scriptscriptstyle", and the value is fixed at construction.
class MTMathStyle : public MTMathAtom {
public:
    explicit MTMathStyle(quint32 style) : MTMathAtom(kMTMathAtomStyle, QString()), m_style(style) {}
    static std::shared_ptr<MTMathStyle> initWithStyle(quint32 style) { return MTNodePool::make<MTMathStyle>(style); }
    static std::shared_ptr<MTMathStyle> initWithType(MTMathAtomType type, const QString& value);
    quint32 style() const { return m_style; }
    QString className() const override { return QStringLiteral("MTMathStyle"); }
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;

private:
    quint32 m_style;
};

// The color is kept as the text that was given and nullopt means none was set; the setter does no
// parsing or checking.
class MTMathColor : public MTMathAtom {
public:
    MTMathColor() : MTMathAtom(kMTMathAtomColor, QString()) {}
    const MTMathListPtr& innerList() const { return m_innerList; }
    void setInnerList(const MTMathListPtr& l) { m_innerList = l; }
    static std::shared_ptr<MTMathColor> initWithType(MTMathAtomType type, const QString& value);
    const std::optional<QString>& colorString() const { return m_colorString; }
    void setColorString(const std::optional<QString>& s) { m_colorString = s; }
    QString className() const override { return QStringLiteral("MTMathColor"); }
    QString stringValue() const override;
    MTMathAtomPtr copy() const override;

protected:
    void finalizeParts() override;

private:
    std::optional<QString> m_colorString;
    MTMathListPtr m_innerList;
};

// A grid of lists stored row by row, with one alignment number per column and two spacing values
// for the whole table. The grid carries no delimiters: a bracketed matrix is this node placed
// inside an MTInner.
class MTMathTable : public MTMathAtom {
public:
    explicit MTMathTable(const std::optional<QString>& environment = std::nullopt);
    static std::shared_ptr<MTMathTable> initWithEnvironment(const std::optional<QString>& environment)
    {
        return MTNodePool::make<MTMathTable>(environment);
    }
    static std::shared_ptr<MTMathTable> initWithType(MTMathAtomType type, const QString& value);

    const QList<qint64>& alignments() const { return m_alignments; }
    QList<qint64>& alignments() { return m_alignments; }
    const QList<QList<MTMathListPtr>>& cells() const { return m_cells; }
    // Gives write access to the rows, which the factory uses to insert atoms at the front of
    // cells. Rows may differ in length and a cell may be null, so check both before indexing.
    QList<QList<MTMathListPtr>>& cells() { return m_cells; }
    const std::optional<QString>& environment() const { return m_environment; }
    void setEnvironment(const std::optional<QString>& env) { m_environment = env; }
    double interColumnSpacing() const { return m_interColumnSpacing; }
    void setInterColumnSpacing(double v) { m_interColumnSpacing = v; }
    double interRowAdditionalSpacing() const { return m_interRowAdditionalSpacing; }
    void setInterRowAdditionalSpacing(double v) { m_interRowAdditionalSpacing = v; }

    // The row comes before the column, as in the storage: setCell(list, 1, 2) addresses the third
    // cell of the second row. setAlignment() below takes the value first and the column second.
    void setCell(const MTMathListPtr& list, qsizetype row, qsizetype column);
    void setAlignment(qint64 alignment, qsizetype column);
    qint64 getAlignmentForColumn(qsizetype column) const;
    qsizetype numRows() const { return m_cells.size(); }
    qsizetype numColumns() const;

    QString className() const override { return QStringLiteral("MTMathTable"); }
    MTMathAtomPtr copy() const override;
    void appendDumpData(const QString& prefix, QStringList& out) const override;
    void appendDumpMTSource(const QString& prefix, int nLevel, QStringList& out) const override;

protected:
    void finalizeParts() override;

private:
    QList<qint64> m_alignments;
    QList<QList<MTMathListPtr>> m_cells;
    // Not always the name the table was created with: the factory resets it to "matrix" for all
    // the matrix variants.
    std::optional<QString> m_environment;
    double m_interColumnSpacing = 0;
    double m_interRowAdditionalSpacing = 0;
};
