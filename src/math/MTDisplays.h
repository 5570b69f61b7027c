/*
 * Declares the tree nodes that a typeset formula is built from. A structure is built around its
 * parts, a position, a range and a source, or most of these, and its gaps, shifts and thicknesses
 * are then filled in through setters before it is measured and drawn. Structures keep their parts
 * as raw pointers and override setPosition, setTextColor, allChildren and getChildrenInRect, so
 * that a call on the structure can also deal with the parts. Glyphs and glyph assemblies are the
 * leaves; they share the down-shift interface, which changes their ascent and descent. The script
 * view stands apart from the tree and holds shared handles instead.
 */
#pragma once
// Structure and glyph displays: fractions, radicals, vector arrows, single
// glyphs, assembled glyphs, large operators with limits, over- and
// underlines, accents, and the script-group view made on demand.
//
// Parts are placed in the same coordinates as their structure (those of the
// enclosing list display), except the radical sign and the accent glyph,
// whose positions are relative to their structure.
#include "math/MTDisplay.h"

class MTFontMathTable;

// A shared_ptr may name an incomplete type, so these declarations are enough for the handle
// aliases to stand ahead of the classes that use them in their signatures.
class MTFractionDisplay;
class MTRadicalDisplay;
class MTVectorDisplay;
class MTGlyphDisplay;
class MTGlyphConstructionDisplay;
class MTLargeOpLimitsDisplay;
class MTLineDisplay;
class MTAccentDisplay;
using MTFractionDisplayPtr = std::shared_ptr<MTFractionDisplay>;
using MTRadicalDisplayPtr = std::shared_ptr<MTRadicalDisplay>;
using MTVectorDisplayPtr = std::shared_ptr<MTVectorDisplay>;
using MTGlyphDisplayPtr = std::shared_ptr<MTGlyphDisplay>;
using MTGlyphConstructionDisplayPtr = std::shared_ptr<MTGlyphConstructionDisplay>;
using MTLargeOpLimitsDisplayPtr = std::shared_ptr<MTLargeOpLimitsDisplay>;
using MTLineDisplayPtr = std::shared_ptr<MTLineDisplay>;
using MTAccentDisplayPtr = std::shared_ptr<MTAccentDisplay>;

// A display that can be drawn below its baseline (glyphs and assemblies).
class MTDownShift {
public:
    // This interface does not derive from MTDisplay, so code that holds an MTDisplay pointer has
    // to reach it with a dynamic_cast. The virtual destructor keeps deletion through the interface
    // well defined.
    virtual ~MTDownShift() = default;
    virtual double shiftDown() const = 0;
    // The value replaces the previous shift and is not added to it: in both implementations here,
    // setting 3 and then 2 leaves a shift of 2.
    virtual void setShiftDown(double shiftDown) = 0;
};

// Overrides all three measures, so ascent, descent and width are answered by this class and not by
// MTDisplay's own versions. Code that changes a part or a shift has to keep these answers in mind.
class MTFractionDisplay : public MTDisplay {
public:
    MTFractionDisplay(MTMathListDisplay* numerator, MTMathListDisplay* denominator, QPointF position, MTRange range,
                      const std::optional<MTSource>& source);
    // Unpacks the handles and delegates to the raw pointer constructor. The members that refer to
    // the parts are raw pointers, so they do not by themselves keep the two lists alive.
    MTFractionDisplay(const MTMathListDisplayPtr& numerator, const MTMathListDisplayPtr& denominator, QPointF position,
                      MTRange range, const std::optional<MTSource>& source)
        : MTFractionDisplay(numerator.get(), denominator.get(), position, range, source)
    {
    }
    QString className() const override { return QStringLiteral("MTFractionDisplay"); }

    double ascent() const override;
    double descent() const override;
    double width() const override;

    double numeratorUp() const { return m_numeratorUp; }
    void setNumeratorUp(double v);
    double denominatorDown() const { return m_denominatorDown; }
    void setDenominatorDown(double v);
    double linePosition() const { return m_linePosition; }
    // Stores the value and nothing else: neither list is moved when the line's place or its
    // thickness changes.
    void setLinePosition(double v) { m_linePosition = v; }
    double lineThickness() const { return m_lineThickness; }
    void setLineThickness(double v) { m_lineThickness = v; }
    // The parts can be asked for in two forms. This one gives a shared handle that the caller may
    // keep; numeratorDisplay() and denominatorDisplay() give the bare pointer, which is good only
    // while the part lives.
    MTMathListDisplayPtr numerator() const;
    MTMathListDisplayPtr denominator() const;
    MTMathListDisplay* numeratorDisplay() const { return m_numerator; }
    MTMathListDisplay* denominatorDisplay() const { return m_denominator; }
    QRectF getLineFrame() const;

    // The two lists hold positions in the enclosing list's coordinates, not offsets from the
    // fraction, so a move has to reach them too. If the fraction goes from x = 20 to x = 30, both
    // lists must also go 10 to the right, or they would stay behind the line.
    void setPosition(QPointF position) override;
    void setTextColor(const OptionalColor& color) override;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    QList<MTDisplay*> allChildren() const override;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    void logData(const QString& prefix, int level) const override;
    void dumpMTSource(const QString& prefix) const override;

private:
    void updateNumeratorPosition();
    void updateDenominatorPosition();

    double m_numeratorUp = 0;
    double m_denominatorDown = 0;
    double m_linePosition = 0;
    double m_lineThickness = 0;
    MTMathListDisplay* m_numerator = nullptr;
    MTMathListDisplay* m_denominator = nullptr;
};

// Shared body of the radical and the vector arrow.
class MTRadicalBaseDisplay : public MTDisplay {
public:
    MTMathListDisplayPtr radicand() const;
    MTMathListDisplayPtr degree() const;
    MTMathListDisplay* radicandDisplay() const { return m_radicand; }
    // Null as long as no degree has been attached, since the constructor takes none and the member
    // starts as nullptr.
    MTMathListDisplay* degreeDisplay() const { return m_degree; }
    // The sign (none for the vector arrow, which the typesetter makes without).
    MTDisplay* radicalGlyphDisplay() const { return m_radicalGlyph; }
    quint64 extLength() const { return m_extLength; }
    double topKern() const { return m_topKern; }
    void setTopKern(double v) { m_topKern = v; }
    double lineThickness() const { return m_lineThickness; }
    void setLineThickness(double v) { m_lineThickness = v; }
    // Room made left of the sign for the degree (for tests and the editor).
    double radicalShiftValue() const { return m_radicalShift; }

    // Attaches the degree; `fontMetrics` is the style font's math table.
    void setDegree(MTMathListDisplay* degree, const MTFontMathTable* fontMetrics);
    // An empty handle reaches the pointer overload as nullptr. The work is left to that overload,
    // so a change made there serves both.
    void setDegree(const MTMathListDisplayPtr& degree, const MTFontMathTable* fontMetrics)
    {
        setDegree(degree.get(), fontMetrics);
    }
    // The same with the three values given directly.
    void setDegree(MTMathListDisplay* degree, double kernBefore, double kernAfter, double raisePercent);

    // The radicand stands in the enclosing list's coordinates and has to follow a move. The sign's
    // position is relative to this structure, so it stays right as it is; moving it as well would
    // count the shift twice.
    void setPosition(QPointF position) override;
    void setTextColor(const OptionalColor& color) override;
    QList<MTDisplay*> allChildren() const override;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;

protected:
    // Protected, so only the derived classes can create one, and each passes its own kind. The
    // class does not override draw() either: the derived classes do that, with drawParts() as the
    // portion they can share.
    MTRadicalBaseDisplay(MTDisplayKind kind, MTMathListDisplay* radicand, MTDisplay* glyph, QPointF position,
                         MTRange range, const std::optional<MTSource>& source);
    void updateRadicandPosition();
    double signWidth() const;
    void drawParts(QPainter& painter, const QString& strLevel) const;

    MTMathListDisplay* m_radicand = nullptr;
    MTMathListDisplay* m_degree = nullptr;
    // Null for a structure without a sign, so it has to be checked before it is used.
    MTDisplay* m_radicalGlyph = nullptr;
    // Also enters into where the vector arrow is drawn, so a change in how it is computed moves
    // arrows as well as radicals.
    double m_radicalShift = 0;
    // Can be read through extLength() but has no setter, unlike the kern and the thickness below.
    quint64 m_extLength = 2;
    double m_topKern = 0;
    double m_lineThickness = 0;
};

// Adds its own drawing, its log output and the shared handle of the sign; placing, colouring and
// listing the parts come from the base class.
class MTRadicalDisplay : public MTRadicalBaseDisplay {
public:
    MTRadicalDisplay(MTMathListDisplay* radicand, MTDisplay* glyph, QPointF position, MTRange range,
                     const std::optional<MTSource>& source);
    // The sign is taken as a plain MTDisplay, so either a single glyph or an assembled one can
    // serve. Code that needs the down shift must find out whether the object has that interface.
    MTRadicalDisplay(const MTMathListDisplayPtr& radicand, const MTDisplayPtr& glyph, QPointF position, MTRange range,
                     const std::optional<MTSource>& source)
        : MTRadicalDisplay(radicand.get(), glyph.get(), position, range, source)
    {
    }
    QString className() const override { return QStringLiteral("MTRadicalDisplay"); }
    MTDisplayPtr radicalGlyph() const;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    void logData(const QString& prefix, int level) const override;
};

// Reuses the radical's body for the list under the arrow, and gives the arrow as two point lists
// instead of a sign glyph. It has no log output of its own, so logData() is the inherited one.
class MTVectorDisplay : public MTRadicalBaseDisplay {
public:
    MTVectorDisplay(MTMathListDisplay* radicand, MTDisplay* glyph, QPointF position, MTRange range,
                    const std::optional<MTSource>& source);
    MTVectorDisplay(const MTMathListDisplayPtr& radicand, const MTDisplayPtr& glyph, QPointF position, MTRange range,
                    const std::optional<MTSource>& source)
        : MTVectorDisplay(radicand.get(), glyph.get(), position, range, source)
    {
    }
    QString className() const override { return QStringLiteral("MTVectorDisplay"); }
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    // The shaft and arrowhead points, in the coordinates the arrow is drawn
    // in (translated by the position plus the radical shift, 3 higher).
    QList<QPointF> shaftPoints() const;
    QList<QPointF> arrowheadPoints() const;
};

class MTGlyphDisplay : public MTDisplay, public MTDownShift {
public:
    MTGlyphDisplay(quint16 glyph, MTRange range, const MTFontPtr& font, const std::optional<MTSource>& source,
                   const QString& glyphString);
    QString className() const override { return QStringLiteral("MTGlyphDisplay"); }

    // The shift is applied on each read and the stored measures stay unshifted. With a stored
    // ascent of 10, a descent of 2 and a shift of 3, this gives 7 and descent() gives 5: the total
    // height stays 12. Writing shifted values into m_ascent or m_descent would apply the shift
    // twice.
    double ascent() const override { return m_ascent - m_shiftDown; }
    double descent() const override { return m_descent + m_shiftDown; }
    const MTFontPtr& font() const { return m_font; }
    quint16 glyph() const { return m_glyph; }
    // Returns a reference into this display, valid only while the display lives; getGlyphString()
    // returns a string by value.
    const QString& glpyhString() const { return m_glyphString; }
    QString getGlyphString() const;
    double shiftDown() const override { return m_shiftDown; }
    // Only stores the shift. Ascent and descent follow at the next read, but a structure that has
    // already copied them is not told, so the shift has to be set before the glyph is measured.
    void setShiftDown(double v) override { m_shiftDown = v; }
    double delta() const { return m_delta; }
    // Kept for whoever asks; ascent() and descent() take no account of it.
    void setDelta(double v) { m_delta = v; }

    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    void logData(const QString& prefix, int level) const override;

private:
    MTFontPtr m_font;
    quint16 m_glyph = 0;
    QString m_glyphString;
    double m_shiftDown = 0;
    double m_delta = 0;
};

class MTGlyphConstructionDisplay : public MTDisplay, public MTDownShift {
public:
    // Glyphs and offsets are parallel lists, with offset i belonging to glyph i, so they must be
    // equally long. Unlike the single glyph's constructor, this one takes no range.
    MTGlyphConstructionDisplay(const QList<quint16>& glyphs, const QList<double>& offsets, const MTFontPtr& font,
                               const std::optional<MTSource>& source);
    QString className() const override { return QStringLiteral("MTGlyphConstructionDisplay"); }

    // A negative shift raises the assembly: with a stored ascent of 10, a descent of 4 and a shift
    // of -2, the results are 12 and 2.
    double ascent() const override { return m_ascent - m_shiftDown; }
    double descent() const override { return m_descent + m_shiftDown; }
    // Signed on purpose of use in arithmetic: for an empty assembly numGlyphs() - 1 is -1, where
    // the vector's unsigned size would wrap to a huge number.
    qint64 numGlyphs() const { return qint64(m_glyphs.size()); }
    const std::vector<quint16>& glyphs() const { return m_glyphs; }
    const std::vector<QPointF>& positions() const { return m_positions; }
    const MTFontPtr& font() const { return m_font; }
    double shiftDown() const override { return m_shiftDown; }
    void setShiftDown(double v) override { m_shiftDown = v; }

    void draw(QPainter& painter, const QString& strLevel = QString()) const override;

private:
    std::vector<quint16> m_glyphs;
    std::vector<QPointF> m_positions;
    MTFontPtr m_font;
    double m_shiftDown = 0;
};

// Overrides ascent and descent but not width, so the width is whatever MTDisplay holds for it and
// must be set by the code that builds the display.
class MTLargeOpLimitsDisplay : public MTDisplay {
public:
    MTLargeOpLimitsDisplay(MTDisplay* nucleus, MTMathListDisplay* upperLimit, MTMathListDisplay* lowerLimit,
                           double limitShift, double extraPadding, const std::optional<MTSource>& source);
    // An empty limit handle turns into a null pointer here, which is how an operator with only one
    // limit can be passed on.
    MTLargeOpLimitsDisplay(const MTDisplayPtr& nucleus, const MTMathListDisplayPtr& upperLimit,
                           const MTMathListDisplayPtr& lowerLimit, double limitShift, double extraPadding,
                           const std::optional<MTSource>& source)
        : MTLargeOpLimitsDisplay(nucleus.get(), upperLimit.get(), lowerLimit.get(), limitShift, extraPadding, source)
    {
    }
    QString className() const override { return QStringLiteral("MTLargeOpLimitsDisplay"); }

    double ascent() const override;
    double descent() const override;
    double limitShift() const { return m_limitShift; }
    double upperLimitGap() const { return m_upperLimitGap; }
    void setUpperLimitGap(double v);
    double lowerLimitGap() const { return m_lowerLimitGap; }
    void setLowerLimitGap(double v);
    double extraPadding() const { return m_extraPadding; }
    MTMathListDisplayPtr upperLimit() const;
    MTMathListDisplayPtr lowerLimit() const;
    MTDisplayPtr nucleus() const;
    MTMathListDisplay* upperLimitDisplay() const { return m_upperLimit; }
    MTMathListDisplay* lowerLimitDisplay() const { return m_lowerLimit; }
    MTDisplay* nucleusDisplay() const { return m_nucleus; }

    void setPosition(QPointF position) override;
    void setTextColor(const OptionalColor& color) override;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    QList<MTDisplay*> allChildren() const override;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    // Returns a list, so the selection can be made of several rectangles instead of one box around
    // the operator and its limits.
    QList<QRectF> getSelectRect() const override;
    void logData(const QString& prefix, int level) const override;

private:
    void updateUpperLimitPosition();
    void updateLowerLimitPosition();
    void updateNucleusPosition();

    double m_limitShift = 0;
    double m_upperLimitGap = 0;
    double m_lowerLimitGap = 0;
    double m_extraPadding = 0;
    MTMathListDisplay* m_upperLimit = nullptr;
    MTMathListDisplay* m_lowerLimit = nullptr;
    MTDisplay* m_nucleus = nullptr;
};

// No flag tells an overline from an underline; the place of the line rests on the line shift. The
// measures are not overridden, so room for the line must be included in the values set on this
// display.
class MTLineDisplay : public MTDisplay {
public:
    MTLineDisplay(MTMathListDisplay* inner, QPointF position, MTRange range, const std::optional<MTSource>& source);
    MTLineDisplay(const MTMathListDisplayPtr& inner, QPointF position, MTRange range,
                  const std::optional<MTSource>& source)
        : MTLineDisplay(inner.get(), position, range, source)
    {
    }
    QString className() const override { return QStringLiteral("MTLineDisplay"); }

    MTMathListDisplayPtr inner() const;
    MTMathListDisplay* innerDisplay() const { return m_inner; }
    quint64 extLength() const { return m_extLength; }
    double lineShiftUp() const { return m_lineShiftUp; }
    // Stores the value without moving the inner list or changing the measures, so those have to be
    // set to match.
    void setLineShiftUp(double v) { m_lineShiftUp = v; }
    double lineThickness() const { return m_lineThickness; }
    void setLineThickness(double v) { m_lineThickness = v; }

    void setPosition(QPointF position) override;
    void setTextColor(const OptionalColor& color) override;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    QList<MTDisplay*> allChildren() const override;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    void logData(const QString& prefix, int level) const override;

private:
    MTMathListDisplay* m_inner = nullptr;
    quint64 m_extLength = 2;
    double m_lineShiftUp = 0;
    double m_lineThickness = 0;
};

class MTAccentDisplay : public MTDisplay {
public:
    // The accent must be a single glyph display; an assembled glyph is a different type and cannot
    // be passed.
    MTAccentDisplay(MTGlyphDisplay* accent, MTMathListDisplay* accentee, MTRange range,
                    const std::optional<MTSource>& source);
    MTAccentDisplay(const MTGlyphDisplayPtr& accent, const MTMathListDisplayPtr& accentee, MTRange range,
                    const std::optional<MTSource>& source)
        : MTAccentDisplay(accent.get(), accentee.get(), range, source)
    {
    }
    QString className() const override { return QStringLiteral("MTAccentDisplay"); }

    MTGlyphDisplayPtr accent() const;
    MTMathListDisplayPtr accentee() const;
    MTGlyphDisplay* accentDisplay() const { return m_accent; }
    MTMathListDisplay* accenteeDisplay() const { return m_accentee; }

    // The two parts differ here: the accentee stands in the enclosing list's coordinates and must
    // follow a move, while the accent glyph's position is relative to this display and already
    // moves with it.
    void setPosition(QPointF position) override;
    void setTextColor(const OptionalColor& color) override;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    QList<MTDisplay*> allChildren() const override;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    void logData(const QString& prefix, int level) const override;

private:
    MTGlyphDisplay* m_accent = nullptr;
    MTMathListDisplay* m_accentee = nullptr;
};

// A base display with its superscript and subscript lists seen as one unit.
// Not part of the tree: it holds handles of the three and does not become
// their parent; its own parent is the base's parent.
class MTScriptDisplay : public MTDisplay, public std::enable_shared_from_this<MTScriptDisplay> {
public:
    // Leaves all handles empty, and there are no setters, so a filled view comes from initParent()
    // or initScript(). The object has to be owned by a shared_ptr before shared_from_this() is
    // called on it; otherwise that call throws std::bad_weak_ptr.
    MTScriptDisplay() : MTDisplay(MTDisplayKind::Script) {}
    static MTScriptDisplayPtr initParent(const MTDisplay* parent, quint64 groupID);
    static MTScriptDisplayPtr initScript(const MTDisplayPtr& base, const MTMathListDisplayPtr& superScript,
                                         const MTMathListDisplayPtr& subScript);
    QString className() const override { return QStringLiteral("MTScriptDisplay"); }
    MTDisplayPtr handle() const override;

    const MTDisplayPtr& baseDisplay() const { return m_base; }
    const MTMathListDisplayPtr& superScript() const { return m_superScript; }
    const MTMathListDisplayPtr& subScript() const { return m_subScript; }
    using MTDisplay::indexInParent;
    // Declaring this overload alone would hide the inherited ones of the same name; the using
    // declaration above keeps them callable on a script view.
    qint32 indexInParent(const MTDisplay* display) const;
    QPointF getRightPoint() const;
    QList<MTDisplay*> allChildren() const override;

private:
    // These handles keep the base and the scripts alive for as long as the view exists, even if
    // the tree lets go of them.
    MTDisplayPtr m_base;
    MTMathListDisplayPtr m_superScript;
    MTMathListDisplayPtr m_subScript;
    MTDisplayPtr m_parentHandle;
};
