#pragma once
// Points and rectangles that know which way their y axis points.
//
// The canvas, its overlay and every view item count y upwards from the
// bottom edge; windows and widgets count y downwards from the top edge, as
// Qt does. A point that crosses from one to the other (canvas -> window,
// overlay -> canvas, palette -> label, popup -> canvas) travels as one of
// these types, so that the seam's one conversion cannot be left out or made
// twice: neither type converts to the other, nor from a bare QPointF,
// without saying so.
//
//   YUpPoint   - y counted upwards (a canvas point, an overlay point);
//   YDownPoint - y counted downwards (a window location, a widget point).
//
// flipped() is the one way from one to the other; it needs the height of
// the space both count in.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

enum class YAxis { Up, Down };

template <YAxis Axis>
class AxisPoint {
public:
    constexpr AxisPoint() = default;
    constexpr explicit AxisPoint(double x, double y) : m_x(x), m_y(y) {}
    constexpr explicit AxisPoint(const QPointF& p) : m_x(p.x()), m_y(p.y()) {}

    constexpr double x() const { return m_x; }
    constexpr double y() const { return m_y; }
    // The numbers as they stand, for code that already knows the direction.
    constexpr QPointF point() const { return QPointF(m_x, m_y); }
    constexpr AxisPoint translated(double dx, double dy) const { return AxisPoint(m_x + dx, m_y + dy); }

    friend constexpr bool operator==(const AxisPoint& a, const AxisPoint& b) { return a.m_x == b.m_x && a.m_y == b.m_y; }

private:
    double m_x = 0;
    double m_y = 0;
};

using YUpPoint = AxisPoint<YAxis::Up>;
using YDownPoint = AxisPoint<YAxis::Down>;

// A rectangle whose origin is its corner of least y in its axis: the lower
// left for YUpRect, the upper left for YDownRect.
template <YAxis Axis>
class AxisRect {
public:
    constexpr AxisRect() = default;
    constexpr explicit AxisRect(AxisPoint<Axis> origin, QSizeF size) : m_rect(origin.point(), size) {}
    constexpr explicit AxisRect(const QRectF& r) : m_rect(r) {}

    constexpr AxisPoint<Axis> origin() const { return AxisPoint<Axis>(m_rect.topLeft()); }
    constexpr QSizeF size() const { return m_rect.size(); }
    constexpr QRectF rect() const { return m_rect; }
    bool contains(AxisPoint<Axis> p) const { return m_rect.contains(p.point()); }

    friend constexpr bool operator==(const AxisRect& a, const AxisRect& b) { return a.m_rect == b.m_rect; }

private:
    QRectF m_rect;
};

using YUpRect = AxisRect<YAxis::Up>;
using YDownRect = AxisRect<YAxis::Down>;

// The same place counted from the other edge of a space `height` high.
constexpr YDownPoint flipped(YUpPoint p, double height)
{
    return YDownPoint(p.x(), height - p.y());
}

constexpr YUpPoint flipped(YDownPoint p, double height)
{
    return YUpPoint(p.x(), height - p.y());
}

inline YDownRect flipped(const YUpRect& r, double height)
{
    const QRectF q = r.rect();
    return YDownRect(YDownPoint(q.x(), height - q.y() - q.height()), q.size());
}

inline YUpRect flipped(const YDownRect& r, double height)
{
    const QRectF q = r.rect();
    return YUpRect(YUpPoint(q.x(), height - q.y() - q.height()), q.size());
}
