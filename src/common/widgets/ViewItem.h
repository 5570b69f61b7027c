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
//
// Mouse events reach a view as ViewEvents: a press on a view makes it the
// receiver of the drags and the release that follow; its default handlers
// pass each event on to the superview (the next responder). Tracking areas
// (TrackingArea.h) give entered, exited, moved and cursor-update calls.
#include "platform/AxisPoint.h"

#include <QColor>
#include <QEvent>
#include <QGraphicsItem>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class QGraphicsSceneMouseEvent;
class QPainter;
class QWindow;
class TrackingArea;

// One mouse event as a view sees it.
struct ViewEvent {
    enum Type { MouseDown, MouseDragged, MouseUp, MouseEntered, MouseExited, MouseMoved, CursorUpdate };
    Type type = MouseMoved;
    YDownPoint locationInWindow;   // y down from the window's top left, as the window sees it (zoom included)
    QPointF scenePos;           // in the scene
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    int clickCount = 1;
    QWindow* window = nullptr;
    TrackingArea* trackingArea = nullptr;   // for tracking calls
};

// The backing layer's look: painted behind the view's own drawing.
struct ViewLayer {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
    double borderWidth = 0;
    double cornerRadius = 0;
};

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
    // Takes the view out of its superview (and off the scene); the caller
    // owns it afterwards.
    void removeFromSuperview();
    // Whether `view` is this item or lies below it.
    bool isDescendantOf(const ViewItem* view) const;
    // Keeps the subviews under one inner item at this view's lower left
    // corner (its top left when flipped), so that a change of height moves
    // that item alone instead of placing every subview again: for a view
    // with many subviews. Frames, scene places, superview() and subviews()
    // stay as they are; the subviews' Qt parent item is the inner item.
    void holdSubviewsAtBottomLeft();
    // Holds the subviews as holdSubviewsAtBottomLeft() does, in groups of
    // about `size` under the inner item (their Qt parent items), for a view
    // with thousands of subviews of which few are in view at once: each
    // group's bounds cover its members, so the scene passes over a group
    // out of view, members and all, when it paints or looks for items at a
    // point. Frames, scene places, superview() and subviews() stay as they
    // are; only stacking between members of different groups follows the
    // groups' order.
    void holdSubviewsInGroups(int size);

    // The view's own hidden flag (an ancestor's does not count).
    bool isHidden() const { return !isVisibleTo(parentItem()); }
    void setHidden(bool hidden) { setVisible(!hidden); }
    // Hidden itself or below a hidden ancestor.
    bool isHiddenOrHasHiddenAncestor() const { return !isVisible(); }
    double alphaValue() const { return opacity(); }
    void setAlphaValue(double alpha) { setOpacity(alpha); }
    void setNeedsDisplay() { update(); }

    ViewLayer& layer() { return m_layer; }
    const ViewLayer& layer() const { return m_layer; }
    void setBackgroundColor(const std::optional<QColor>& color);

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
    QRectF convertRectFromView(const QRectF& rect, const ViewItem* view) const;
    QRectF convertRectToView(const QRectF& rect, const ViewItem* view) const;
    // A window location of an event into this view's own space.
    QPointF convertEventLocation(const ViewEvent& event) const;

    // ---- tracking areas ----------------------------------------------------
    // The view's areas in the order added; the view owns them. A view that
    // makes its areas on first need makes them before answering.
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const
    {
        const_cast<ViewItem*>(this)->trackingAreasNeeded();
        return m_trackingAreas;
    }
    void addTrackingArea(const std::shared_ptr<TrackingArea>& area);
    void removeTrackingArea(const TrackingArea* area);
    // Rebuilds the view's areas for its current geometry; the default keeps them.
    virtual void updateTrackingAreas() {}
    // Called before the view's areas are read, by the dispatcher too when
    // the pointer comes over the view. Views of which thousands exist and
    // few ever meet the pointer make their areas here, the first time,
    // instead of at every change of their frame; such a view takes hover
    // events from the start (setAcceptHoverEvents), so that its scene
    // follows the pointer before it has areas. The default does nothing.
    virtual void trackingAreasNeeded() {}

    // ---- events (defaults pass the event on to the superview) -------------
    virtual void mouseDown(const ViewEvent& event);
    virtual void mouseDragged(const ViewEvent& event);
    virtual void mouseUp(const ViewEvent& event);
    virtual void rightMouseDown(const ViewEvent& event);
    // Tracking calls; the defaults do nothing.
    virtual void mouseEntered(const ViewEvent& event);
    virtual void mouseExited(const ViewEvent& event);
    virtual void mouseMoved(const ViewEvent& event);
    virtual void cursorUpdate(const ViewEvent& event);
    // Whether a press on the view is taken by it; views that do not take
    // presses (the default) let them fall through to what lies beneath.
    virtual bool acceptsMouseDown() const { return false; }

    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_frame.size()); }
    // Paints the layer, then drawRect() in the view's own space.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The event for a scene mouse event (window location from the widget's window).
    static ViewEvent viewEventFor(const QGraphicsSceneMouseEvent* event, ViewEvent::Type type);

protected:
    // Called after the frame changed (old frame given).
    virtual void frameDidChange(const QRectF& oldFrame);
    // Called on a view before one of its subviews moves to another place in
    // it; the default does nothing.
    virtual void subviewWillMove(ViewItem* subview);
    // Grouped subviews: whether a subview joins a group (the default: every
    // one), and a held subview whose group it joins while that has room
    // (the default: none, so it joins the group filled last).
    virtual bool groupsSubview(const ViewItem* view) const;
    virtual const ViewItem* subviewGroupNeighbour(const ViewItem* view) const;
    // Between repaints of the whole view a group's bounds only grow, so the
    // place a member left is still inside them when the scene repaints it.
    // With a repaint of the whole view they fit their members again.
    void refitSubviewGroups();
    // A grouped subview's item transform changed (frames are followed).
    void subviewTransformChanged(ViewItem* subview);
    // Own drawing; the painter counts y as this view does (up unless
    // flipped). Text drawn into an unflipped view must flip its runs back.
    virtual void drawRect(QPainter& painter);

    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    class SubviewHolder;
    class SubviewGroup;
    static SubviewGroup* groupOf(const QGraphicsItem* item);
    QGraphicsItem* holderFor(const ViewItem* view);
    bool holds(const QGraphicsItem* item) const;
    void placeInSuperview();
    void placeSubviews();
    void placeHolder();

    QRectF m_frame;
    SubviewHolder* m_holder = nullptr;
    SubviewGroup* m_fillGroup = nullptr;   // the group new subviews join
    int m_groupSize = 0;                   // 0: subviews are not grouped
    int m_groupSlot = -1;                  // this view's place in its group's lists
    ViewLayer m_layer;
    std::vector<std::shared_ptr<TrackingArea>> m_trackingAreas;
};
