#pragma once
// The display tree of a typeset formula: boxes with an ascent, a descent and
// a width, placed at a position (the left end of the baseline, y up), each
// remembering the atoms it shows and the span of LaTeX text it came from.
//
// Ownership: every display of one tree lives in one arena (MTDisplayArena),
// made by the outermost typesetting call. Inside the tree, parents and
// children are plain pointers; every display handed out (MTDisplayPtr) is a
// shared pointer that shares ownership of the whole arena, so a display kept
// by a caller (a caret, a selection) keeps its tree and its ancestors usable,
// and the tree goes away with the last handle.
//
// This header holds the base display, the list display, the table display
// and the text run; the structure and glyph displays are in MTDisplays.h.
#include "math/MTMathAtom.h"
#include "math/MTNodePool.h"
#include "math/MTSource.h"
#include "math/TextLine.h"
#include "platform/Color.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <new>
#include <type_traits>
#include <optional>
#include <vector>

class QPainter;
class MTFont;
class MTDisplay;
class MTMathListDisplay;
class MTMathTableDisplay;
class MTCTLineDisplay;
class MTScriptDisplay;
class MTDisplayArena;

using MTFontPtr = std::shared_ptr<MTFont>;
using MTDisplayPtr = std::shared_ptr<MTDisplay>;
using MTMathListDisplayPtr = std::shared_ptr<MTMathListDisplay>;
using MTMathTableDisplayPtr = std::shared_ptr<MTMathTableDisplay>;
using MTCTLineDisplayPtr = std::shared_ptr<MTCTLineDisplay>;
using MTScriptDisplayPtr = std::shared_ptr<MTScriptDisplay>;
using MTDisplayArenaPtr = std::shared_ptr<MTDisplayArena>;

// What a display is; lets free functions (the formula editor's) tell the
// classes apart without casts.
enum class MTDisplayKind {
    Display,
    MathList,
    Table,
    CTLine,
    Fraction,
    Radical,
    Vector,
    Glyph,
    GlyphConstruction,
    LargeOpLimits,
    Line,
    Accent,
    Script,
};

// Line-position codes of a list display (MTMathListDisplay::type).
enum MTLinePosition : quint32 {
    kMTLinePositionRegular = 0,
    kMTLinePositionSubscript = 1,
    kMTLinePositionSuperscript = 2,
    kMTLinePositionGroup = 3,
    kMTLinePositionInner = 4,
    kMTLinePositionTable = 5,
    kMTLinePositionTableRow = 6,
    kMTLinePositionTableColumn = 7,
};

// Role codes of a display among its siblings (MTDisplay::subIndexType).
enum MTSubIndexType : quint32 {
    kMTSubIndexTypeNone = 0,
    kMTSubIndexTypeLeftscript = 1,
    kMTSubIndexTypeRightscript = 2,
    kMTSubIndexTypeLeftDimiter = 3,
    kMTSubIndexTypeRightDimiter = 4,
};

// "Not found" as an unsigned list position or range location.
constexpr quint64 kMTNotFoundU = quint64(kMTNotFound);

// The rectangle test of the platform: empty rectangles intersect nothing.
bool mtRectIntersects(const QRectF& a, const QRectF& b);

// Owns the displays of one tree, the finalized lists whose atoms its text
// runs share, and the style fonts made while typesetting it. The displays
// are laid out one after another in the arena's blocks and all go with it.
class MTDisplayArena : public std::enable_shared_from_this<MTDisplayArena> {
    struct Key {
        explicit Key() = default;
    };

public:
    static MTDisplayArenaPtr create();
    explicit MTDisplayArena(Key);
    ~MTDisplayArena();
    MTDisplayArena(const MTDisplayArena&) = delete;
    MTDisplayArena& operator=(const MTDisplayArena&) = delete;

    // Makes a display in the arena and hands out its first handle.
    template <class T, class... Args>
    std::shared_ptr<T> make(Args&&... args)
    {
        return std::shared_ptr<T>(shared_from_this(), create<T>(std::forward<Args>(args)...));
    }
    // Makes a display in the arena, for the tree being built: no handle (a
    // handle shares the arena, which takes a count of its users).
    template <class T, class... Args>
    T* create(Args&&... args)
    {
        static_assert(std::is_base_of_v<MTDisplay, T>);
        static_assert(alignof(T) <= MTBlockChain::kAlign);
        // Room for the pointer first, so that a full list cannot fail once
        // the display is made.
        if (m_displays.size() == m_displays.capacity())
            m_displays.reserve(2 * m_displays.capacity() + 1);
        T* raw = new (m_memory.allocate(sizeof(T))) T(std::forward<Args>(args)...);
        adopt(raw);
        return raw;
    }
    // A handle of a display of this arena (null for null).
    template <class T>
    std::shared_ptr<T> handle(T* display)
    {
        return display ? std::shared_ptr<T>(shared_from_this(), display) : std::shared_ptr<T>();
    }

    void keepList(const MTMathListPtr& list) { m_lists.append(list); }
    const QList<MTMathListPtr>& keptLists() const { return m_lists; }
    // `base` at `size` points with its font scale times size ÷ base size,
    // made once per tree and size.
    MTFontPtr styleFont(const MTFontPtr& base, double size);
    size_t displayCount() const { return m_displays.size(); }

private:
    void adopt(MTDisplay* display);

    struct StyleFont {
        MTFontPtr base;
        double size = 0;
        MTFontPtr font;
    };
    MTBlockChain m_memory;
    std::vector<MTDisplay*> m_displays;
    QList<MTMathListPtr> m_lists;
    std::vector<StyleFont> m_styleFonts;
};

class MTDisplay {
public:
    MTDisplay();
    virtual ~MTDisplay();
    MTDisplay(const MTDisplay&) = delete;
    MTDisplay& operator=(const MTDisplay&) = delete;

    MTDisplayKind kind() const { return m_kind; }
    bool isListDisplay() const { return m_kind == MTDisplayKind::MathList || m_kind == MTDisplayKind::Table; }
    virtual QString className() const { return QStringLiteral("MTDisplay"); }

    // A shared handle of this display (shares the tree's ownership).
    virtual MTDisplayPtr handle() const;
    MTDisplayArena* arena() const { return m_arena; }

    // Fields.
    virtual double ascent() const { return m_ascent; }
    void setAscent(double v) { m_ascent = v; }
    virtual double descent() const { return m_descent; }
    void setDescent(double v) { m_descent = v; }
    virtual double width() const { return m_width; }
    void setWidth(double v) { m_width = v; }
    MTRange range() const { return m_range; }
    void setRange(MTRange r) { m_range = r; }
    bool hasScript() const { return m_hasScript; }
    void setHasScript(bool v) { m_hasScript = v; }
    QPointF position() const { return m_position; }
    // Stores (ceil(float(x)), ceil(float(y))); structures re-place their parts.
    virtual void setPosition(QPointF position);
    // The point setPosition stores for `position`.
    static QPointF placedPosition(QPointF position);
    const OptionalColor& textColor() const { return m_textColor; }
    virtual void setTextColor(const OptionalColor& color);
    const OptionalColor& localTextColor() const { return m_localTextColor; }
    void setLocalTextColor(const OptionalColor& color) { m_localTextColor = color; }
    MTRange selectRange() const { return m_selectRange; }
    void setSelectRange(MTRange r) { m_selectRange = r; }
    bool isPositionInParent() const { return m_isPositionInParent; }
    void setIsPositionInParent(bool v) { m_isPositionInParent = v; }
    bool bHolderSelected() const { return m_bHolderSelected; }
    void setBHolderSelected(bool v) { m_bHolderSelected = v; }
    quint32 subIndexType() const { return m_subIndexType; }
    void setSubIndexType(quint32 v) { m_subIndexType = v; }
    double fontScale() const { return m_fontScale; }
    void setFontScale(double v) { m_fontScale = v; }
    bool logDebug() const { return m_logDebug; }
    void setLogDebug(bool v) { m_logDebug = v; }
    const QString& strLevelSep() const { return m_strLevelSep; }
    void setStrLevelSep(const QString& s) { m_strLevelSep = s; }
    const std::optional<MTSource>& source() const { return m_source; }
    void setSource(const std::optional<MTSource>& s) { m_source = s; }
    MTDisplayPtr parent() const;
    MTDisplay* parentDisplay() const { return m_parent; }
    void setParent(MTDisplay* parent) { m_parent = parent; }
    bool logSource() const { return m_logSource; }
    void setLogSource(bool v) { m_logSource = v; }
    quint64 displayType() const { return m_displayType; }
    void setDisplayType(quint64 v) { m_displayType = v; }
    quint64 groupID() const { return m_groupID; }
    void setGroupID(quint64 v) { m_groupID = v; }

    // Geometry.
    QRectF displayBounds() const;
    QRectF displayFrame() const;
    QPointF convertPoint(QPointF point) const;

    // Tree queries.
    MTDisplayPtr getRoot() const;
    MTDisplay* rootDisplay() const;
    // Children in the order of their LaTeX text.
    QList<MTDisplayPtr> getAllChild() const;
    virtual QList<MTDisplay*> allChildren() const { return {}; }
    bool isChildForDisplay(const MTDisplay* display) const;
    bool containChild(const MTDisplay* display) const;
    qint32 indexInParent() const;
    QList<MTDisplayPtr> getGroupChild(const MTDisplay* display) const;
    MTScriptDisplayPtr getScriptDisplay() const;
    MTMathTableDisplayPtr getTableDisplay() const;
    virtual qint32 getMathListType() const { return -1; }
    virtual bool equalAtomType(qint32 type) const;
    virtual qint64 rangeBegin() const;
    virtual qint64 rangeEnd() const;
    virtual bool checkSource() const;

    // Rectangle selection, in formula-view coordinates.
    virtual QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect);
    static bool needSelected(const QRectF& frame, const QRectF& rect);
    bool isRectOutterHorizontalBorder(const QRectF& rect) const;
    bool isRectOutterVerticalBorder(const QRectF& rect) const;
    static void addDisplayList(const QList<MTDisplayPtr>& list, QList<MTDisplayPtr>& parentList);
    virtual QList<QRectF> getSelectRect() const;
    void clearSelectRange();

    // Placeholder boxes, walked in LaTeX order.
    QList<MTDisplay*> getAllChildOrderInLatex() const;
    void getPlaceholder(QList<MTDisplay*>& found) const;
    void showPlaceholder();
    void hidePlaceholder();

    // Draws into a painter whose y-up coordinates have the origin of the
    // coordinates `position` is given in.
    virtual void draw(QPainter& painter, const QString& strLevel = QString()) const;

    // Diagnostics.
    virtual QString description() const;
    QString pt2S() const { return pt2S(m_position); }
    static QString pt2S(QPointF point);
    QString rg2S() const;
    static QString dis2S(const MTDisplay* display);
    QString subIndexTypeString() const;
    virtual void dumpMTSource(const QString& prefix) const;
    virtual void dumpMTSourceShort(const QString& prefix) const;
    virtual void logData(const QString& prefix, int level) const;

protected:
    explicit MTDisplay(MTDisplayKind kind);
    // Writes "%@ source(%@) error" when checkSource fails.
    void logSourceError() const;
    QString sourceDescription(bool shortForm) const;

    double m_ascent = 0;
    double m_descent = 0;
    double m_width = 0;
    MTRange m_range;
    bool m_hasScript = false;
    QPointF m_position;
    OptionalColor m_textColor;
    OptionalColor m_localTextColor;
    MTRange m_selectRange;
    bool m_isPositionInParent = false;
    bool m_bHolderSelected = false;
    quint32 m_subIndexType = 0;
    double m_fontScale = 1.0;
    bool m_logDebug = false;
    QString m_strLevelSep;
    std::optional<MTSource> m_source;
    MTDisplay* m_parent = nullptr;
    bool m_logSource = false;
    quint64 m_displayType = 0;
    quint64 m_groupID = 0;

private:
    friend class MTDisplayArena;
    MTDisplayKind m_kind = MTDisplayKind::Display;
    MTDisplayArena* m_arena = nullptr;
};

// The display of one math list: a row of sub-displays.
class MTMathListDisplay : public MTDisplay {
public:
    MTMathListDisplay(const QList<MTDisplay*>& displays, MTRange range, const std::optional<MTSource>& source);
    MTMathListDisplay(const QList<MTDisplayPtr>& displays, MTRange range, const std::optional<MTSource>& source);
    QString className() const override { return QStringLiteral("MTMathListDisplay"); }

    quint32 type() const { return m_type; }
    void setType(quint32 type);
    quint64 index() const { return m_index; }
    void setIndex(quint64 index);
    QList<MTDisplayPtr> subDisplays() const;
    const QList<MTDisplay*>& subDisplayList() const { return m_subDisplays; }
    bool caretBeginAndEnd() const { return m_caretBeginAndEnd; }
    void setCaretBeginAndEnd(bool v) { m_caretBeginAndEnd = v; }

    void setSubDisplayParent(MTDisplay* display);
    void recomputeDimensions();
    qint32 getMathListType() const override { return qint32(m_type); }
    bool equalAtomType(qint32 type) const override;
    QList<MTDisplay*> allChildren() const override;
    MTMathListDisplayPtr getSubOrSupDisplay(const MTDisplay* display) const;
    bool checkSource() const override;
    QString typeString() const;
    QString description() const override;
    QString strDisplays() const;

    void setTextColor(const OptionalColor& color) override;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    void logData(const QString& prefix, int level) const override;
    void dumpMTSource(const QString& prefix) const override;
    void dumpMTSourceShort(const QString& prefix) const override;

protected:
    MTMathListDisplay(MTDisplayKind kind, const QList<MTDisplay*>& displays, MTRange range,
                      const std::optional<MTSource>& source);

private:
    void construct(const QList<MTDisplay*>& displays, MTRange range, const std::optional<MTSource>& source);

    quint32 m_type = kMTLinePositionRegular;
    quint64 m_index = kMTNotFoundU;
    QList<MTDisplay*> m_subDisplays;
    bool m_caretBeginAndEnd = true;
};

// A table: rows of cells, each a list display.
class MTMathTableDisplay : public MTMathListDisplay {
public:
    MTMathTableDisplay(const QList<MTDisplay*>& rowDisplays, MTRange range, const std::optional<MTSource>& source);
    MTMathTableDisplay(const QList<MTDisplayPtr>& rowDisplays, MTRange range, const std::optional<MTSource>& source);
    QString className() const override { return QStringLiteral("MTMathTableDisplay"); }

    quint64 rows() const { return m_rows; }
    quint64 columns() const { return m_columns; }
    MTMathListDisplayPtr getRow(quint64 row) const;
    MTMathListDisplayPtr getRow(quint64 row, quint64 column) const;
    MTMathListDisplayPtr getRowChildColum(quint64 row, const MTDisplay* child) const;
    static MTMathListDisplayPtr childColum(const MTDisplay* display);
    static MTMathListDisplayPtr childRow(const MTDisplay* display);
    static bool canRomveColum(const MTDisplay* cell);
    static bool canRomveRow(const MTDisplay* row);
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    QString description() const override;

private:
    void countRowsAndColumns();
    quint64 m_rows = 0;
    quint64 m_columns = 0;
};

// A run of plain symbols set as one text line.
class MTCTLineDisplay : public MTDisplay {
public:
    MTCTLineDisplay(AttributedString attributedString, QPointF position, MTRange range, const MTFontPtr& font,
                    QList<MTMathAtomPtr> atoms, const std::optional<MTSource>& source);
    QString className() const override { return QStringLiteral("MTCTLineDisplay"); }

    const TextLine& line() const { return m_line; }
    const AttributedString& attributedString() const { return m_attributedString; }
    // Keeps a copy and lays it out again; does not measure again.
    void setAttributedString(const AttributedString& string);
    const QList<MTMathAtomPtr>& atoms() const { return m_atoms; }
    bool isPlaceholderRun() const;

    void setTextColor(const OptionalColor& color) override;
    void draw(QPainter& painter, const QString& strLevel = QString()) const override;
    bool equalAtomType(qint32 type) const override;
    bool checkSource() const override;
    qint64 rangeBegin() const override;
    qint64 rangeEnd() const override;
    QString atomString(MTRange range) const;
    qint64 mathListIndexToStringIndex(qint64 count) const;
    qint64 convertToMathListIndex(qint64 stringIndex) const;
    MTDisplayPtr getContentParent() const;
    QList<MTDisplayPtr> getChildrenInRect(const QRectF& rect) override;
    QList<QRectF> getSelectRect() const override;

    void logData(const QString& prefix, int level) const override;
    void dumpMTSource(const QString& prefix) const override;
    void dumpMTSourceShort(const QString& prefix) const override;
    QStringList stringCTLine() const;

private:
    QString headLine() const;

    TextLine m_line;
    AttributedString m_attributedString;
    QList<MTMathAtomPtr> m_atoms;
};
