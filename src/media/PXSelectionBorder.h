#pragma once
// A rectangular selection drawn over a view: a dashed outline, the outside
// dimmed, eight square handles. It is not a view itself: the view it is
// drawn in forwards presses, drags and releases to it and calls it to draw.
// All numbers are that view's own, y up.
//
// Handles are numbered 1 to 8 (0 is none): 1 2 3 along the side at y,
// 4 and 5 at mid-height, 6 7 8 along the side at y + height.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// What the border needs of the view it is drawn in.
class PXSelectionHost {
public:
    virtual ~PXSelectionHost() = default;
    virtual QRectF selectionViewBounds() const = 0;
    // The view's frame in its superview (the handle clamp reads its x, y).
    virtual QRectF selectionViewFrame() const = 0;
    virtual void selectionNeedsDisplay() = 0;
};

class PXSelectionBorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLockingAspectRatio READ isLockingAspectRatio WRITE setIsLockingAspectRatio NOTIFY
                   isLockingAspectRatioChanged)
public:
    explicit PXSelectionBorder(QObject* parent = nullptr);

    int dashStyle() const { return m_dashStyle; }
    void setDashStyle(int style) { m_dashStyle = style; }
    bool drawingFill() const { return m_drawingFill; }
    void setDrawingFill(bool fill) { m_drawingFill = fill; }
    bool isLockingAspectRatio() const { return m_isLockingAspectRatio; }
    // Announces the change; switching the lock on makes the width follow the
    // aspect ratio from the height, origin and height kept.
    void setIsLockingAspectRatio(bool locking);
    bool canDrawOffView() const { return m_drawingOffView; }
    void setDrawingOffView(bool off) { m_drawingOffView = off; }
    bool drawingHandles() const { return m_drawingHandles; }
    void setDrawingHandles(bool handles) { m_drawingHandles = handles; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color) { m_fillColor = color; }
    QSizeF aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(QSizeF ratio) { m_aspectRatio = ratio; }
    QRectF selectedRect() const { return m_selectedRect; }
    void setSelectedRect(const QRectF& rect) { m_selectedRect = rect; }

    // Border colour = the colour; fill = the same at alpha 0.3.
    void setColors(const QColor& color);

    // Drawing through a painter already set up in the view's y-up space.
    void drawContentInView(QPainter& painter, const PXSelectionHost& view) const;
    void drawHandlesInView(QPainter& painter, const PXSelectionHost& view) const;
    void drawHandleInView(QPainter& painter, const PXSelectionHost& view, QPointF point) const;

    // Whether the point is inside the selection; `handle` gets the handle at it.
    bool mouse(QPointF point, const PXSelectionHost& view, int* handle) const;
    static int handleAtPoint(QPointF point, const QRectF& rect);
    static QPointF locationOfHandle(int handle, const QRectF& rect);

    // A press starts a move (inside, on no handle) or a resize with the
    // handle hit (0 included); drags and the release continue it.
    void selectAndTrackMouseWithEvent(QPointF point, PXSelectionHost& view);
    void mouseDraggedWithEvent(QPointF point, PXSelectionHost& view);
    void mouseUpWithEvent(QPointF point, PXSelectionHost& view);
    bool isMoving() const { return m_tracking == Tracking::Moving; }
    bool isResizing() const { return m_tracking == Tracking::Resizing; }
    int heldHandle() const { return m_heldHandle; }

    void translateByX(double dx, double dy, PXSelectionHost& view);
    // Moves the handle to the point and returns the handle now held.
    int resizeByMovingHandle(int handle, QPointF point, PXSelectionHost& view);
    QRectF frameRectForGraphicBounds(QRectF rect, int handle, const PXSelectionHost& view) const;

signals:
    void isLockingAspectRatioChanged(bool locking);

private:
    enum class Tracking { None, Moving, Resizing };
    void trackPoint(QPointF point, PXSelectionHost& view);

    int m_dashStyle = 1;
    bool m_drawingFill = true;
    bool m_isLockingAspectRatio = false;
    bool m_drawingOffView = false;
    bool m_drawingHandles = true;
    QColor m_borderColor;
    double m_borderWidth = 1;
    QColor m_fillColor;
    QSizeF m_aspectRatio{1, 1};
    QRectF m_selectedRect;

    Tracking m_tracking = Tracking::None;
    QPointF m_lastPoint;
    int m_heldHandle = 0;
};
