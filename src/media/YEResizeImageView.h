#pragma once
// The picture view of a node: draws the picture inside a margin and, while
// resizable, a dashed outline with eight round handles that resize it. Its
// frame and drag numbers are y up (YEResizeImageGeometry); this item turns
// them into painting, hover and Qt positions.
//
// The view is meant to sit in an unflipped superview. While it is not
// resizable it leaves presses to the items below it; while it is resizable
// it takes them, so that every release reports the finished size, and
// passes each press, drag and release on to its superview as well (before
// handling a press or drag, after handling a release).
#include "common/widgets/ViewItem.h"
#include "common/widgets/WeakDelegate.h"
#include "media/YEResizeImageGeometry.h"

#include <QColor>
#include <QCursor>
#include <QImage>

class YEResizeImageView;

// The three callbacks are optional: a delegate names those it implements,
// and only those are ever called.
class YEResizeImageViewDelegate {
public:
    enum Callback {
        DidFinishChangeSize = 0x1,
        MouseEntered = 0x2,
        MouseExited = 0x4,
    };
    virtual ~YEResizeImageViewDelegate() = default;
    virtual int implementedCallbacks() const = 0;
    virtual void didFinishChangeSize(QSizeF size) { Q_UNUSED(size) }
    virtual void mouseEntered() {}
    virtual void mouseExited() {}
};

class YEResizeImageView : public ViewItem {
public:
    explicit YEResizeImageView(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~YEResizeImageView() override;

    QImage image() const { return m_image; }
    // Stores the picture, shows the view and redraws it.
    void setImage(const QImage& image);

    YEResizeImageViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(YEResizeImageViewDelegate* delegate) { m_delegate.set(delegate); }

    bool resizable() const { return m_geometry.resizable(); }
    void setResizable(bool resizable);
    bool preserveAspect() const { return m_geometry.preserveAspect(); }
    void setPreserveAspect(bool preserve) { m_geometry.setPreserveAspect(preserve); }
    bool stayInSuperview() const { return m_geometry.stayInSuperview(); }
    void setStayInSuperview(bool stay) { m_geometry.setStayInSuperview(stay); }
    QSizeF minSize() const { return m_geometry.minSize(); }
    // Hides the view until the next setImage, then stores the size.
    void setMinSize(QSizeF size);
    QSizeF imageAspectSize() const { return m_geometry.imageAspectSize(); }
    double imageAspect() const { return m_geometry.imageAspect(); }
    void setAspectSize(QSizeF size) { m_geometry.setAspectSize(size); }
    double rArea() const { return m_geometry.rArea(); }
    void setRArea(double r) { m_geometry.setRArea(r); }
    // Fill behind everything (none by default) and a border drawn inside the
    // bounds over everything (width 0: none).
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; update(); }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; update(); }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color) { m_borderColor = color; update(); }
    QColor colorRArea() const { return m_colorRArea; }
    void setColorRArea(const QColor& color) { m_colorRArea = color; update(); }
    double borderX() const { return m_geometry.borderX(); }
    double borderY() const { return m_geometry.borderY(); }
    bool isResizing() const { return m_geometry.isResizing(); }
    bool resizeOperation() const { return m_geometry.resizeOperation(); }
    bool inTrackingArea() const { return m_inTrackingArea; }
    QPointF lastDragPoint() const { return m_geometry.lastDragPoint(); }
    YEResizeImageGeometry::Handle currentArea() const { return m_geometry.currentArea(); }
    QRectF handleRect(YEResizeImageGeometry::Handle handle) const { return m_geometry.handleRect(handle); }
    const YEResizeImageGeometry& geometry() const { return m_geometry; }

    // Centres the picture size in the frame; owners call it after a new frame.
    void updateBorder();
    void updateTrackingAreas();

    // Qt's cursor shape for a handle (the arrow for none).
    static Qt::CursorShape cursorShape(YEResizeImageGeometry::Cursor cursor);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void frameDidChange(const QRectF& oldFrame) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    QPointF pointInSuperview(QPointF scenePoint) const;
    QPointF pointInView(QPointF scenePoint) const;
    QRectF superviewVisibleRect() const;
    void trackHover(QPointF scenePoint);
    void enterArea(YEResizeImageGeometry::Handle area);
    void exitArea();
    void cursorUpdate(YEResizeImageGeometry::Handle area, QPointF viewPoint);
    void setHandleCursor(YEResizeImageGeometry::Handle area);
    void setArrowCursor();
    bool delegateImplements(YEResizeImageViewDelegate::Callback callback) const;

    YEResizeImageGeometry m_geometry;
    QImage m_image;
    WeakDelegate<YEResizeImageViewDelegate> m_delegate;
    QColor m_colorRArea{135, 206, 250};
    QColor m_backgroundColor{Qt::transparent};
    double m_borderWidth = 0;
    QColor m_borderColor{Qt::black};
    bool m_inTrackingArea = false;
    YEResizeImageGeometry::Handle m_hoverArea = YEResizeImageGeometry::NoHandle;
};
