#pragma once
// A view as a scene item: its frame is kept in the superview's space, y up
// unless the superview is flipped (then y down, like Qt), unrounded. The
// item's own content is y up unless isFlipped(); painting and Qt's item
// coordinates are always y down from the top left, and every conversion
// between the two happens here. When an item that is not flipped changes
// height, its subviews are placed again so that their frames stay the same.
//
// A top-level item (no superview item) treats the scene as a flipped
// superview.
#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class ViewItem : public QGraphicsItem {
public:
    explicit ViewItem(QGraphicsItem* parent = nullptr);
    ~ViewItem() override;

    // Frame in the superview's space; bounds (0, 0, width, height).
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
    double x() const { return m_frame.x(); }
    double y() const { return m_frame.y(); }
    double width() const { return m_frame.width(); }
    double height() const { return m_frame.height(); }
    QSizeF size() const { return m_frame.size(); }
    void setOrigin(QPointF origin) { setFrame(QRectF(origin, m_frame.size())); }
    void setSize(QSizeF size) { setFrame(QRectF(m_frame.topLeft(), size)); }

    // Whether this item's own content counts y downwards.
    virtual bool isFlipped() const { return false; }

    // The nearest ancestor that is a ViewItem, and the ViewItem children in
    // stacking order.
    ViewItem* superview() const;
    QList<ViewItem*> subviews() const;
    void addSubview(ViewItem* view);
    void removeFromSuperview();

    bool isHidden() const { return !isVisible(); }
    void setHidden(bool hidden) { setVisible(!hidden); }
    double alphaValue() const { return opacity(); }
    void setAlphaValue(double alpha) { setOpacity(alpha); }
    void setNeedsDisplay() { update(); }

    // Points of this item's own space (y up unless flipped) to Qt's item
    // coordinates (y down) and back.
    QPointF pointToQt(QPointF point) const;
    QPointF pointFromQt(QPointF point) const;
    QRectF rectToQt(const QRectF& rect) const;
    QRectF rectFromQt(const QRectF& rect) const;
    // Between two views' own spaces (through the scene); null `view` means
    // scene coordinates.
    QPointF convertPointFromView(QPointF point, const ViewItem* view) const;
    QPointF convertPointToView(QPointF point, const ViewItem* view) const;

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_frame.size()); }

protected:
    // Called after the frame changed (old frame given).
    virtual void frameDidChange(const QRectF& oldFrame);

private:
    void placeInSuperview();
    void placeSubviews();

    QRectF m_frame;
};
