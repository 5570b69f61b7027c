#pragma once
// The formula editor's caret: a display of the typeset tree with a side (and
// an atom index for a text run), plus a zero-length span at the caret's
// offset in the formula's LaTeX text.
#include "math/MTDisplay.h"
#include "math/MTSource.h"

#include <QLoggingCategory>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcMathEditor)

class MTDisplayInfo;
class MTCaretInfo;
using MTDisplayInfoPtr = std::shared_ptr<MTDisplayInfo>;
using MTCaretInfoPtr = std::shared_ptr<MTCaretInfo>;

class MTDisplayInfo {
public:
    MTDisplayInfo() = default;
    MTDisplayInfo(MTDisplayPtr display, bool caretAtLeft, qint64 indexAtAtoms = -1)
        : display(std::move(display)), caretAtLeft(caretAtLeft), indexAtAtoms(indexAtAtoms)
    {
    }
    static MTDisplayInfoPtr initWithDisplay(const MTDisplayPtr& display, bool caretAtLeft)
    {
        return std::make_shared<MTDisplayInfo>(display, caretAtLeft, -1);
    }

    MTDisplayPtr display;
    bool caretAtLeft = false;
    qint64 indexAtAtoms = -1;

    QString description() const;
};

class MTCaretInfo {
public:
    MTCaretInfo() = default;

    const MTDisplayInfoPtr& displayInfo() const { return m_displayInfo; }
    void setDisplayInfo(const MTDisplayInfoPtr& info) { m_displayInfo = info; }
    const MTSource& caretSource() const { return m_caretSource; }
    MTSource& caretSource() { return m_caretSource; }
    void setCaretSource(const MTSource& source) { m_caretSource = source; }
    bool atSourceLeft() const { return m_atSourceLeft; }
    void setAtSourceLeft(bool v) { m_atSourceLeft = v; }

    qint64 getLocation() const { return qint64(m_caretSource.range().location); }
    QString description() const;

    // Shorthands for the display info's fields (null-safe).
    MTDisplay* display() const { return m_displayInfo ? m_displayInfo->display.get() : nullptr; }
    bool caretAtLeft() const { return m_displayInfo && m_displayInfo->caretAtLeft; }
    qint64 indexAtAtoms() const { return m_displayInfo ? m_displayInfo->indexAtAtoms : -1; }

private:
    MTDisplayInfoPtr m_displayInfo;
    MTSource m_caretSource;
    bool m_atSourceLeft = false;
};

// L1 distance from a point to a rectangle (0 inside or on the edge).
double distanceFromPointToRect(QPointF point, const QRectF& rect);
// Both coordinates within 0.01 of each other.
bool pointsNearlyEqual(QPointF a, QPointF b);

// The whole LaTeX text a display's span is taken over (its own span's text,
// a text run's first atom's, or the nearest ancestor's).
std::optional<QString> displayLatexText(const MTDisplay* display);
// A new caret on `display` at `offset` over the display's LaTeX text.
MTCaretInfoPtr makeCaret(const MTDisplay* display, bool caretAtLeft, qint64 offset, qint64 indexAtAtoms = -1);
// The programming error of a display kind no rule handles.
[[noreturn]] void unhandledDisplayKind();
