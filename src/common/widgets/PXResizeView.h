#pragma once
// A view whose left and right edges can be dragged to ask for another width.
// It never resizes itself: a drag becomes a requested width handed to the
// owner (PXResizeViewDelegate), which decides the real size. Both edge zones
// are 6 points wide and as high as the view. The view is flipped (y down)
// and draws nothing itself; subclasses draw.
//
// Drag distances are measured in window coordinates from the press point,
// so a zoomed canvas is not corrected for.
#include "common/widgets/ViewItem.h"
#include "common/widgets/WeakDelegate.h"

#include <QPointF>
#include <QSizeF>

#include <memory>

class TrackingArea;
class PXResizeView;

// The owner's side; every call is optional (the defaults do nothing).
class PXResizeViewDelegate {
public:
    virtual ~PXResizeViewDelegate() = default;
    // After every mouse release on the view; `needsDisplay`: the width now
    // differs from the width at the press.
    virtual void didFinishChangeWidthWithDisplayNeeds(bool needsDisplay) { (void)needsDisplay; }
    // For every drag step of a drag that began in an edge zone.
    virtual void adjustWidthWithMaxWidth(double width, bool isRight) { (void)width; (void)isRight; }
    // The pointer is over an edge zone (or a cursor update came during an edge drag).
    virtual void mouseEntered() {}
    // A cursor update found the pointer outside both zones.
    virtual void mouseExited() {}
};

class PXResizeView : public ViewItem {
public:
    explicit PXResizeView(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXResizeView() override;

    static constexpr double kZoneWidth = 6;

    bool resizable() const { return m_resizable; }
    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable);
    PXResizeViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PXResizeViewDelegate* delegate) { m_delegate.set(delegate); }

    bool isResizing() const { return m_isResizing; }
    void setIsResizing(bool v) { m_isResizing = v; }
    bool isActive() const { return m_isActive; }
    void setIsActive(bool v) { m_isActive = v; }
    bool resizeOperation() const { return m_resizeOperation; }
    double originWidth() const { return m_zones ? m_zones->originWidth : 0; }
    QSizeF minSize() const { return m_minSize; }
    QPointF lastDragPoint() const { return m_zones ? m_zones->lastDragPoint : QPointF(); }

    // The edge zones (none while the view is not resizable). They are made
    // when first needed: a read of them, or the pointer over the view.
    TrackingArea* leftArea() const
    {
        const_cast<PXResizeView*>(this)->trackingAreasNeeded();
        return m_zones->left.get();
    }
    TrackingArea* rightArea() const
    {
        const_cast<PXResizeView*>(this)->trackingAreasNeeded();
        return m_zones->right.get();
    }
    TrackingArea* currentArea() const { return m_zones ? m_zones->current.get() : nullptr; }

    // The cursor the view last asked for.
    Qt::CursorShape currentCursor() const { return m_cursor; }

    // Ends a drag: clears the drag state, tells the owner whether the width
    // changed and rebuilds the zones for the new width. Runs on every
    // release, plain clicks too.
    void finishResize();

    bool isFlipped() const override { return true; }
    bool acceptsMouseDown() const override { return true; }
    void updateTrackingAreas() override;
    void trackingAreasNeeded() override;
    void cursorUpdate(const ViewEvent& event) override;
    void mouseDown(const ViewEvent& event) override;
    void mouseDragged(const ViewEvent& event) override;
    void mouseUp(const ViewEvent& event) override;

protected:
    void frameDidChange(const QRectF& oldFrame) override;

private:
    void setCursorShape(Qt::CursorShape shape);

    // The edge zones and the drag state, made when the zones are first
    // needed (most views never meet the pointer); from then on the zones
    // follow the view.
    struct Zones {
        std::shared_ptr<TrackingArea> right;
        std::shared_ptr<TrackingArea> current;   // the zone a drag started in
        std::shared_ptr<TrackingArea> left;
        QPointF lastDragPoint;
        double originWidth = 0;
    };
    std::unique_ptr<Zones> m_zones;
    bool m_resizeOperation = false;
    bool m_resizable = false;
    bool m_isResizing = false;
    bool m_isActive = false;
    WeakDelegate<PXResizeViewDelegate> m_delegate;
    QSizeF m_minSize = QSizeF(40, 40);
    Qt::CursorShape m_cursor = Qt::ArrowCursor;
};
