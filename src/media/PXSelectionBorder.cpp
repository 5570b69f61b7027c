/*
 * Draws a selection rectangle with eight handles and lets the mouse move or resize it. A press in
 * selectAndTrackMouseWithEvent decides between moving and resizing, drags and the release go
 * through trackPoint, and the result is kept in m_selectedRect, from which drawing and hit tests
 * both work. The host view supplies the limits and is told when to redraw. Calls must come in the
 * order press, drags, release, since m_lastPoint and m_heldHandle carry over from one to the next.
 */
#include "media/PXSelectionBorder.h"
#include "media/Logging.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHandleSide = 10;

// The mouse-in-rectangle test of an unflipped view: the left and upper
// edges count as inside, the right and lower edges do not.
bool mouseInRect(QPointF p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() > r.top() && p.y() <= r.bottom();
}

// Unlike mouseInRect, this includes the low y edge and leaves out the high one: a square from 0 to
// 10 is hit at 0 but not at 10.
bool pointInRect(QPointF p, const QRectF& r)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QRectF handleSquare(QPointF point)
{
    return QRectF(point.x() - kHandleSide / 2, point.y() - kHandleSide / 2, kHandleSide, kHandleSide);
}

// Swaps a handle with its partner in the other column; 2 and 7 lie in the middle and stay. The row
// never changes, which resizeByMovingHandle relies on.
int mirroredLeftRight(int handle)
{
    switch (handle) {
    case 1: return 3;
    case 3: return 1;
    case 4: return 5;
    case 5: return 4;
    case 6: return 8;
    case 8: return 6;
    default: return handle;
    }
}

int mirroredTopBottom(int handle)
{
    switch (handle) {
    case 1: return 6;
    case 6: return 1;
    case 2: return 7;
    case 7: return 2;
    case 3: return 8;
    case 8: return 3;
    default: return handle;
    }
}

} // namespace

PXSelectionBorder::PXSelectionBorder(QObject* parent) : QObject(parent)
{
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    m_borderColor = highlight;
    m_fillColor = highlight;
    m_fillColor.setAlphaF(0.3f);
}

void PXSelectionBorder::setIsLockingAspectRatio(bool locking)
{
    m_isLockingAspectRatio = locking;
    if (locking) {
        // The height is kept and the width follows: at a ratio of 4 to 3, a height of 90 gives a
        // width of 120. The ratio's height must not be zero.
        const double k = m_aspectRatio.width() / m_aspectRatio.height();
        m_selectedRect.setWidth(k * m_selectedRect.height());
    }
    emit isLockingAspectRatioChanged(locking);
}

void PXSelectionBorder::setColors(const QColor& color)
{
    m_borderColor = color;
    m_fillColor = color;
    m_fillColor.setAlphaF(0.3f);
}

void PXSelectionBorder::drawContentInView(QPainter& painter, const PXSelectionHost& view) const
{
    painter.save();
    QPen outline(m_borderColor, m_borderWidth);
    outline.setCapStyle(Qt::FlatCap);
    outline.setJoinStyle(Qt::MiterJoin);
    if (m_dashStyle == 1 || m_dashStyle == 2) {
        const QList<qreal> lengths = m_dashStyle == 1 ? QList<qreal>{5, 5} : QList<qreal>{8, 3, 8, 3};
        // Qt counts dashes in pen widths.
        QList<qreal> pattern;
        // A 5 long dash with a 2 wide border becomes 2.5. The lower bound avoids dividing by a
        // zero width.
        for (qreal l : lengths)
            pattern << l / std::max(m_borderWidth, 1e-6);
        outline.setDashPattern(pattern);
        outline.setDashOffset(0);
    }
    if (m_drawingFill && !m_selectedRect.isEmpty()) {
        // With the odd-even rule the area covered by both rectangles stays clear, so the tint
        // falls on the surroundings and not on the selection.
        QPainterPath dim;
        dim.setFillRule(Qt::OddEvenFill);
        dim.addRect(view.selectionViewBounds().adjusted(1, 1, -1, -1));
        dim.addRect(m_selectedRect);
        painter.fillPath(dim, m_fillColor);
        // A one-point frame just inside the selection's edge.
        QPainterPath frame;
        frame.setFillRule(Qt::OddEvenFill);
        frame.addRect(m_selectedRect);
        frame.addRect(m_selectedRect.adjusted(1, 1, -1, -1));
        painter.fillPath(frame, m_fillColor);
    }
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_selectedRect);
    painter.restore();
    // Drawn last so that the handles cover the outline.
    if (m_drawingHandles)
        drawHandlesInView(painter, view);
}

void PXSelectionBorder::drawHandlesInView(QPainter& painter, const PXSelectionHost& view) const
{
    for (int handle = 1; handle <= 8; ++handle) {
        const bool corner = handle == 1 || handle == 3 || handle == 6 || handle == 8;
        // With a locked ratio only the corners are drawn.
        if (m_isLockingAspectRatio && !corner)
            continue;
        drawHandleInView(painter, view, locationOfHandle(handle, m_selectedRect));
    }
}

void PXSelectionBorder::drawHandleInView(QPainter& painter, const PXSelectionHost&, QPointF point) const
{
    const QRectF square = handleSquare(point);
    // Whole pixels, so the squares stay crisp.
    const QRectF aligned(std::round(square.x()), std::round(square.y()), square.width(), square.height());
    const QPalette palette = QGuiApplication::palette();
    painter.fillRect(aligned.translated(1, 1), palette.color(QPalette::Shadow));
    painter.fillRect(aligned, palette.color(QPalette::Button));
}

// The two results are independent, because handle squares reach 5 past the selection. For a
// selection starting at (100, 100), the point (97, 97) gives handle 1 and still returns false, so
// callers must check both. A null handle pointer skips the handle search.
bool PXSelectionBorder::mouse(QPointF point, const PXSelectionHost&, int* handle) const
{
    if (handle)
        *handle = handleAtPoint(point, m_selectedRect);
    return mouseInRect(point, m_selectedRect);
}

// Returns the lowest numbered handle whose square holds the point, or 0 for none. On a tiny
// selection the squares overlap, and handle 1 wins over the others.
int PXSelectionBorder::handleAtPoint(QPointF point, const QRectF& rect)
{
    for (int handle = 1; handle <= 8; ++handle) {
        if (pointInRect(point, handleSquare(locationOfHandle(handle, rect))))
            return handle;
    }
    return 0;
}

// Handles 1 to 3 run along the low y edge, 4 and 5 sit at the middle of the sides, and 6 to 8 run
// along the high y edge.
QPointF PXSelectionBorder::locationOfHandle(int handle, const QRectF& r)
{
    const double x = r.x();
    const double y = r.y();
    const double w = r.width();
    const double h = r.height();
    switch (handle) {
    case 1: return {x, y};
    case 2: return {x + w / 2, y};
    case 3: return {x + w, y};
    case 4: return {x, y + h / 2};
    case 5: return {x + w, y + h / 2};
    case 6: return {x, y + h};
    case 7: return {x + w / 2, y + h};
    case 8: return {x + w, y + h};
    default: break;
    }
    qCWarning(lcMedia) << "Unknown handle";
    return {};
}

void PXSelectionBorder::selectAndTrackMouseWithEvent(QPointF point, PXSelectionHost& view)
{
    int handle = 0;
    const bool inside = mouse(point, view, &handle);
    m_lastPoint = point;
    if (inside && handle == 0) {
        m_tracking = Tracking::Moving;
        m_drawingHandles = false;
        view.selectionNeedsDisplay();
    } else {
        // A press away from both selection and handles also lands here with handle 0, which
        // resizeByMovingHandle turns away, so dragging then changes nothing.
        m_tracking = Tracking::Resizing;
        m_heldHandle = handle;
    }
}

void PXSelectionBorder::mouseDraggedWithEvent(QPointF point, PXSelectionHost& view)
{
    trackPoint(point, view);
}

void PXSelectionBorder::mouseUpWithEvent(QPointF point, PXSelectionHost& view)
{
    // The release point is applied before the state is cleared, so the last stretch of the drag
    // counts.
    trackPoint(point, view);
    if (m_tracking == Tracking::Moving) {
        m_drawingHandles = true;
        view.selectionNeedsDisplay();
    }
    m_tracking = Tracking::None;
    m_heldHandle = 0;
}

void PXSelectionBorder::trackPoint(QPointF point, PXSelectionHost& view)
{
    if (m_tracking == Tracking::Moving) {
        if (point != m_lastPoint) {
            translateByX(point.x() - m_lastPoint.x(), point.y() - m_lastPoint.y(), view);
            view.selectionNeedsDisplay();
            // Follows the pointer even when the move was stopped at an edge. After pulling 30 past
            // the left edge, going back 10 moves the selection to x 10 at once.
            m_lastPoint = point;
        }
    } else if (m_tracking == Tracking::Resizing) {
        // The handle can change during the drag, so the returned one is held for the next point.
        m_heldHandle = resizeByMovingHandle(m_heldHandle, point, view);
    }
}

void PXSelectionBorder::translateByX(double dx, double dy, PXSelectionHost& view)
{
    QRectF r = m_selectedRect.translated(dx, dy);
    if (!m_drawingOffView) {
        const QRectF bounds = view.selectionViewBounds();
        // Moves without resizing. The far edges are checked last and win when the selection is
        // larger than the view: 120 wide in 100 ends at x -20.
        if (r.x() < 0)
            r.moveLeft(0);
        if (r.y() < 0)
            r.moveTop(0);
        if (r.x() + r.width() > bounds.width())
            r.moveLeft(bounds.width() - r.width());
        if (r.y() + r.height() > bounds.height())
            r.moveTop(bounds.height() - r.height());
    }
    m_selectedRect = r;
}

// Moves the edges that belong to the handle to the point and returns the handle now held. Crossing
// the opposite edge makes a size negative; it is then turned positive and the handle mirrored.
// With x 100 and width 50, handle 5 dragged to 80 gives width -20, which becomes x 80, width 20
// and handle 4.
int PXSelectionBorder::resizeByMovingHandle(int handle, QPointF p, PXSelectionHost& view)
{
    if (handle == 0)
        return 0;
    double x = m_selectedRect.x();
    double y = m_selectedRect.y();
    double w = m_selectedRect.width();
    double h = m_selectedRect.height();
    if (!m_drawingOffView) {
        const QRectF frame = view.selectionViewFrame();
        // std::clamp needs a lower limit no greater than the upper one, which the inner max
        // guarantees.
        p.setX(std::clamp(p.x(), 0.0, std::max(0.0, frame.x() + frame.width())));
        p.setY(std::clamp(p.y(), 0.0, std::max(0.0, frame.y() + frame.height())));
    }
    if (handle == 1 || handle == 4 || handle == 6) {
        w = x + w - p.x();
        x = p.x();
    } else if (handle == 3 || handle == 5 || handle == 8) {
        w = p.x() - x;
    }
    if (w < 0) {
        w = -w;
        x -= w;
        handle = mirroredLeftRight(handle);
    }
    if (handle == 1 || handle == 2 || handle == 3) {
        h = y + h - p.y();
        y = p.y();
    } else if (handle == 6 || handle == 7 || handle == 8) {
        h = p.y() - y;
    }
    if (h < 0) {
        h = -h;
        y -= h;
        handle = mirroredTopBottom(handle);
    }
    QRectF r(x, y, w, h);
    // Must run before m_selectedRect is replaced, because handle 1 takes its fixed edge from the
    // old rectangle.
    if (m_isLockingAspectRatio)
        r = frameRectForGraphicBounds(r, handle, view);
    m_selectedRect = r;
    view.selectionNeedsDisplay();
    return handle;
}

// Fits a resized rectangle to the ratio. For handles 1 and 6 the width leads, for the others the
// height. Handle 1 also shifts y to keep the opposite edge in place: with k = 2, an old edge at 90
// and a new width of 60, h is 30 and y is 60.
QRectF PXSelectionBorder::frameRectForGraphicBounds(QRectF rect, int handle, const PXSelectionHost& view) const
{
    if (!m_isLockingAspectRatio)
        return rect;
    const double k = m_aspectRatio.width() / m_aspectRatio.height();
    double x = rect.x();
    double y = rect.y();
    double w = rect.width();
    double h = rect.height();
    if (handle == 6) {
        h = w / k;
    } else if (handle == 1) {
        h = w / k;
        y = m_selectedRect.y() + m_selectedRect.height() - h;
    } else {
        w = k * h;
    }
    if (!m_drawingOffView) {
        const QRectF bounds = view.selectionViewBounds();
        // Cutting one side rescales the other to keep the ratio: with k = 2, y 80 and h 30 in a
        // view 100 high, h becomes 20 and w 40.
        if (y + h > bounds.height()) {
            h = bounds.height() - y;
            w = k * h;
        }
        if (y < 0)
            y = 0;
        if (x + w > bounds.width()) {
            w = bounds.width() - x;
            h = w / k;
        }
    }
    return QRectF(x, y, w, h);
}
