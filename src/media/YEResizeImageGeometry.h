#pragma once
// The resizable picture view's geometry and drag logic, free of widgets.
//
// All numbers are the view's own: the frame lies in the superview's space
// with y growing upwards, handle rectangles and hit points lie in the view's
// bounds (y up as well). The picture rectangle is the frame inset by the two
// borders. The view item feeds it pointer positions and reads back the frame.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

class YEResizeImageGeometry {
public:
    // Handles in the order their areas are installed; a press takes the last
    // area in this order that holds the point.
    enum Handle {
        NoHandle = -1,
        LeftTop = 0,
        RightTop,
        BottomLeft,
        BottomRight,
        LeftMiddle,
        RightMiddle,
        TopMiddle,
        BottomMiddle,
    };
    static constexpr int HandleCount = 8;

    enum class Cursor { Arrow, NorthWestSouthEast, NorthEastSouthWest, LeftRight, UpDown };

    struct Area {
        Handle handle = NoHandle;
        QRectF rect;
    };

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }

    bool resizable() const { return m_resizable; }
    // Stores the flag, recomputes the borders and rebuilds the areas.
    void setResizable(bool resizable);
    bool preserveAspect() const { return m_preserveAspect; }
    void setPreserveAspect(bool preserve) { m_preserveAspect = preserve; }
    bool stayInSuperview() const { return m_stayInSuperview; }
    void setStayInSuperview(bool stay) { m_stayInSuperview = stay; }
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(QSizeF size) { m_minSize = size; }
    QSizeF imageAspectSize() const { return m_imageAspectSize; }
    double imageAspect() const { return m_imageAspect; }
    void setAspectSize(QSizeF size);
    double borderX() const { return m_borderX; }
    double borderY() const { return m_borderY; }
    double rArea() const { return m_rArea; }
    void setRArea(double r) { m_rArea = r; }

    bool isResizing() const { return m_isResizing; }
    bool resizeOperation() const { return m_resizeOperation; }
    Handle currentArea() const { return m_currentArea; }
    QPointF lastDragPoint() const { return m_lastDragPoint; }

    // Centres imageAspectSize in the frame: each border is half the spare room.
    void updateBorder();
    // The picture rectangle in the view's bounds.
    QRectF pictureRect() const;
    // Recomputes the eight handle rectangles from the frame and borders.
    void updateRec();
    QRectF handleRect(Handle handle) const { return m_rects[std::size_t(handle)]; }
    // Rebuilds the installed areas from freshly computed rectangles; does
    // nothing while a resize operation is under way.
    void updateTrackingAreas();
    const QList<Area>& trackingAreas() const { return m_areas; }
    // The last installed area holding the point (view coordinates).
    Handle areaAt(QPointF viewPoint) const;

    static Cursor cursorFor(Handle handle);
    static bool isCorner(Handle handle) { return handle >= LeftTop && handle <= BottomRight; }

    // A press at the point given in superview and view coordinates.
    void mouseDown(QPointF superPoint, QPointF viewPoint);
    // A drag to the point in superview coordinates; `visibleRect` is the
    // superview's visible rectangle (zero without a superview). Returns
    // whether the frame was recomputed.
    bool mouseDragged(QPointF superPoint, const QRectF& visibleRect);
    // A release: clears the operation, rebuilds the areas and, while
    // resizable, stores and returns the finished picture size.
    std::optional<QSizeF> mouseUp();

    // Whether the point lies in the rectangle, right and top edges excluded.
    static bool pointInRect(QPointF point, const QRectF& rect);

private:
    QRectF m_frame;
    bool m_resizable = false;
    bool m_preserveAspect = true;
    bool m_stayInSuperview = true;
    QSizeF m_minSize{70, 70};
    QSizeF m_imageAspectSize{0, 0};
    double m_imageAspect = 1.0;
    double m_borderX = 22;
    double m_borderY = 22;
    double m_rArea = 20;
    bool m_isResizing = false;
    bool m_resizeOperation = false;
    QPointF m_lastDragPoint;
    Handle m_currentArea = NoHandle;
    std::array<QRectF, HandleCount> m_rects{};
    QList<Area> m_areas;
};
