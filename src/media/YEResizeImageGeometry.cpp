/*
 * Works out a picture's frame while one of its eight handles is dragged. The borders come from the
 * frame and the aspect size, and the handle squares from the frame and borders, so they must be
 * refreshed in that order. mouseDown picks the handle, mouseDragged moves the frame by the
 * distance since the previous event, and mouseUp ends the operation and makes the final picture
 * size the new aspect size.
 */
#include "media/YEResizeImageGeometry.h"

void YEResizeImageGeometry::setResizable(bool resizable)
{
    m_resizable = resizable;
    updateBorder();
    updateTrackingAreas();
}

// Both sides should be positive, since mouseDragged divides by the ratio stored here.
void YEResizeImageGeometry::setAspectSize(QSizeF size)
{
    m_imageAspectSize = size;
    m_imageAspect = size.width() / size.height();
}

void YEResizeImageGeometry::updateBorder()
{
    // A frame 244 wide around a picture 200 wide gets a horizontal border of 22.
    m_borderX = (m_frame.width() - m_imageAspectSize.width()) / 2;
    m_borderY = (m_frame.height() - m_imageAspectSize.height()) / 2;
}

QRectF YEResizeImageGeometry::pictureRect() const
{
    return QRectF(m_borderX, m_borderY, m_frame.width() - 2 * m_borderX,
                  m_frame.height() - 2 * m_borderY);
}

void YEResizeImageGeometry::updateRec()
{
    const double w = m_frame.width();
    const double h = m_frame.height();
    const double bx = m_borderX;
    const double by = m_borderY;
    const double r = m_rArea;
    const auto square = [r](double x, double y) { return QRectF(x, y, r, r); };
    // Corner squares are centred on the picture's corners: with a border of 22 and a side of 20,
    // the left ones span x from 12 to 32. As y grows upwards, the top edge is at h - by.
    m_rects[LeftTop] = square(bx - r / 2, h - by - r / 2);
    m_rects[RightTop] = square(w - bx - r / 2, h - by - r / 2);
    m_rects[BottomLeft] = square(bx - r / 2, by - r / 2);
    m_rects[BottomRight] = square(w - bx - r / 2, by - r / 2);
    // The side squares sit with their lower-left corner on the middle of the side.
    m_rects[LeftMiddle] = square(bx - r / 2, h / 2);
    m_rects[RightMiddle] = square(w - bx - r / 2, h / 2);
    m_rects[TopMiddle] = square(w / 2, h - by - r / 2);
    m_rects[BottomMiddle] = square(w / 2, by - r / 2);
}

void YEResizeImageGeometry::updateTrackingAreas()
{
    // During a drag the areas stay as they were at the press, while mouseDragged keeps m_rects
    // current through updateRec.
    if (m_resizeOperation)
        return;
    updateRec();
    m_areas.clear();
    if (!m_resizable)
        return;
    for (int i = 0; i < HandleCount; ++i)
        m_areas.append(Area{Handle(i), m_rects[std::size_t(i)]});
}

YEResizeImageGeometry::Handle YEResizeImageGeometry::areaAt(QPointF viewPoint) const
{
    Handle found = NoHandle;
    for (const Area& area : m_areas) {
        if (pointInRect(viewPoint, area.rect))
            found = area.handle;
    }
    return found;
}

YEResizeImageGeometry::Cursor YEResizeImageGeometry::cursorFor(Handle handle)
{
    switch (handle) {
    case LeftTop:
    case BottomRight:
        return Cursor::NorthWestSouthEast;
    case RightTop:
    case BottomLeft:
        return Cursor::NorthEastSouthWest;
    case LeftMiddle:
    case RightMiddle:
        return Cursor::LeftRight;
    case TopMiddle:
    case BottomMiddle:
        return Cursor::UpDown;
    case NoHandle:
        break;
    }
    return Cursor::Arrow;
}

bool YEResizeImageGeometry::pointInRect(QPointF p, const QRectF& r)
{
    // The rectangle is half open, so touching squares do not both claim their common edge, and an
    // empty rectangle holds no point.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

void YEResizeImageGeometry::mouseDown(QPointF superPoint, QPointF viewPoint)
{
    if (!m_resizable)
        return;
    m_lastDragPoint = superPoint;
    // Every area is tried: where they overlap the last one wins.
    for (const Area& area : m_areas) {
        if (!pointInRect(viewPoint, area.rect))
            continue;
        m_currentArea = area.handle;
        m_resizeOperation = true;
        // Corner handles keep the picture's ratio, while side handles change one dimension freely.
        m_preserveAspect = isCorner(area.handle);
    }
}

bool YEResizeImageGeometry::mouseDragged(QPointF superPoint, const QRectF& visibleRect)
{
    if (!m_resizable || !m_resizeOperation)
        return false;
    const QPointF p = superPoint;
    const QPointF l = m_lastDragPoint;
    const QRectF f = m_frame;
    const double bx = m_borderX;
    const double by = m_borderY;
    m_isResizing = true;

    // Positive when the pointer moves left. Dragging a left handle 10 to the left lowers x by 10
    // and widens the picture by 10, which keeps the right edge still.
    const double dx = l.x() - p.x();
    double x = f.x() - bx;
    double y = f.y() - by;
    double w = f.width() - 2 * bx;
    const double h = f.height() - 2 * by;
    const Handle area = m_currentArea;

    if (area == LeftTop || area == LeftMiddle || area == BottomLeft) {
        x -= dx;
        w += dx;
    } else if (area == RightTop || area == RightMiddle || area == BottomRight) {
        w -= dx;
    }
    // At the minimum width the left edge goes back to where this event found it.
    if (w < m_minSize.width()) {
        w = m_minSize.width();
        x = f.x() - bx;
    }
    const QRectF v = visibleRect;
    if (m_stayInSuperview) {
        // Overhang is cut from the width: a picture at x = -5, 100 wide, in a visible area
        // starting at 0 becomes 95 wide at 0.
        if (v.x() > x) {
            w -= v.x() - x;
            x = v.x();
        } else if (x + w > v.x() + v.width()) {
            w = v.x() + v.width() - x;
        }
    }

    double hNew = h;
    if (m_preserveAspect) {
        // With ratio 2, widening from 200 to 220 raises the height from 100 to 110. For the bottom
        // corners y drops by those 10, so the top edge holds.
        hNew = w / m_imageAspect;
        if (area == BottomLeft || area == BottomRight)
            y -= hNew - h;
    } else {
        const double dy = l.y() - p.y();
        if (area == TopMiddle) {
            hNew = h - dy;
        } else if (area == BottomMiddle) {
            y -= dy;
            hNew = h + dy;
        }
        if (hNew < m_minSize.height()) {
            hNew = m_minSize.height();
            y = f.y() - by;
        }
    }
    if (m_stayInSuperview) {
        if (v.y() > y) {
            hNew -= v.y() - y;
            y = v.y();
        } else if (y + hNew > v.y() + v.height()) {
            // Restores the height this event started with.
            hNew = h;
        }
        if (m_preserveAspect) {
            // The height may have been limited just above, so the width is derived from it again:
            // at ratio 2, a height cut from 110 to 100 brings the width from 220 to 200.
            const double wNew = hNew * m_imageAspect;
            if (f.x() != x)
                x += w - wNew;
            w = wNew;
        }
    }

    // The steps above work on the picture rectangle, so the borders are added back to get the
    // frame.
    m_frame = QRectF(x + bx, y + by, w + 2 * bx, hNew + 2 * by);
    m_lastDragPoint = p;
    updateRec();
    return true;
}

std::optional<QSizeF> YEResizeImageGeometry::mouseUp()
{
    // The operation flag must be cleared before updateTrackingAreas, which does nothing while a
    // resize is under way.
    m_isResizing = false;
    m_resizeOperation = false;
    m_currentArea = NoHandle;
    updateTrackingAreas();
    if (!m_resizable)
        return std::nullopt;
    const QSizeF size(m_frame.width() - 2 * m_borderX, m_frame.height() - 2 * m_borderY);
    setAspectSize(size);
    return size;
}
