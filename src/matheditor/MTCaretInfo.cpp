/*
 * Builds and prints the caret objects of the formula editor and holds small geometry and text
 * helpers. makeCaret pairs a display with a zero-length span whose text comes from
 * displayLatexText, which climbs the display tree until a display or an atom supplies a text. The
 * point helpers work on bare coordinates and need no display.
 */
#include "matheditor/MTCaretInfo.h"

#include "math/MTDisplays.h"

#include <cmath>

Q_LOGGING_CATEGORY(lcMathEditor, "plexora.matheditor", QtMsgType::QtCriticalMsg)

QString MTDisplayInfo::description() const
{
    const QString name = display ? display->className() : QStringLiteral("nil");
    const QString side = caretAtLeft ? QStringLiteral("true") : QStringLiteral("false");
    if (indexAtAtoms >= 0)
        return QStringLiteral("%1(0x%2,%3,atom:%4)").arg(name, mtAddress(display.get()), side).arg(indexAtAtoms);
    return QStringLiteral("%1(0x%2,%3)").arg(name, mtAddress(display.get()), side);
}

QString MTCaretInfo::description() const
{
    const QString info = m_displayInfo ? m_displayInfo->description() : QStringLiteral("(null)");
    return QStringLiteral("%1,MTSource([%2,%3])")
        .arg(info)
        .arg(quint64(m_caretSource.range().location))
        .arg(quint64(m_caretSource.range().length));
}

// Sums the gaps on the two axes: for the rectangle from (0,0) to (10,10), the point (13,-4) gives
// 3 + 4 = 7.
double distanceFromPointToRect(QPointF p, const QRectF& r)
{
    // With a negative width or height left would lie beyond right, and the comparisons below would
    // measure from the wrong edge.
    const QRectF n = r.normalized();
    double dx = 0, dy = 0;
    if (p.x() < n.left())
        dx = n.left() - p.x();
    else if (p.x() > n.right())
        dx = p.x() - n.right();
    if (p.y() < n.top())
        dy = n.top() - p.y();
    else if (p.y() > n.bottom())
        dy = p.y() - n.bottom();
    return dx + dy;
}

bool pointsNearlyEqual(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) <= 0.01 && std::abs(a.y() - b.y()) <= 0.01;
}

std::optional<QString> displayLatexText(const MTDisplay* display)
{
    for (const MTDisplay* d = display; d; d = d->parentDisplay()) {
        if (d->source() && d->source()->source())
            return d->source()->source();
        if (d->kind() == MTDisplayKind::CTLine) {
            const auto* line = static_cast<const MTCTLineDisplay*>(d);
            if (!line->atoms().isEmpty() && line->atoms().first()->source().source())
                return line->atoms().first()->source().source();
        }
        if (d->kind() == MTDisplayKind::Script) {
            const auto* group = static_cast<const MTScriptDisplay*>(d);
            for (MTDisplay* member : group->allChildren())
                if (auto text = displayLatexText(member))
                    return text;
        }
    }
    return std::nullopt;
}

MTCaretInfoPtr makeCaret(const MTDisplay* display, bool caretAtLeft, qint64 offset, qint64 indexAtAtoms)
{
    auto caret = std::make_shared<MTCaretInfo>();
    caret->setDisplayInfo(std::make_shared<MTDisplayInfo>(display ? display->handle() : MTDisplayPtr(), caretAtLeft,
                                                          indexAtAtoms));
    // The range location is unsigned, so a negative offset must become 0 before the cast or it
    // would wrap to a huge value.
    caret->setCaretSource(MTSource(displayLatexText(display), MTRange(quint64(std::max<qint64>(offset, 0)), 0)));
    return caret;
}

void unhandledDisplayKind()
{
    // The assertion acts in debug builds only; qFatal also ends release builds, which [[noreturn]]
    // relies on.
    Q_ASSERT_X(false, "matheditor", "这里有误，未能明确元素的类型");
    qFatal("这里有误，未能明确元素的类型");
}
