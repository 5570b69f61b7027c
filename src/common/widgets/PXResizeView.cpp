/*
 * Turns drags that begin in a strip along the left or right edge into width requests for the
 * delegate. mouseDown records the press point, the width and the zone hit, mouseDragged measures
 * against those values, and finishResize ends the drag and rebuilds the zones. While
 * m_resizeOperation is set the zones stay frozen. They live in a struct made on first need, so
 * trackingAreasNeeded has to run before they are read.
 */
#include "common/widgets/PXResizeView.h"

#include "common/widgets/TrackingArea.h"

#include <QCursor>

namespace {
constexpr unsigned kZoneOptions = TrackingArea::MouseEnteredAndExited | TrackingArea::CursorUpdate
                                  | TrackingArea::ActiveAlways | TrackingArea::AssumeInside;

bool zoneHolds(const TrackingArea* area, QPointF p)
{
    if (!area)
        return false;
    return area->rect().contains(p);
}
} // namespace

PXResizeView::PXResizeView(const QRectF& frame, QGraphicsItem* parent) : ViewItem(parent)
{
    setFrame(frame);
    m_resizeOperation = false;
    m_resizable = false;
    m_minSize = QSizeF(40, 40);
    updateTrackingAreas();
}

PXResizeView::~PXResizeView() = default;

void PXResizeView::setResizable(bool resizable)
{
    // Set before updateTrackingAreas, which reads it: with false the old zones are removed and
    // none are made.
    m_resizable = resizable;
    // The pointer is followed over a resizable view before its zones are made.
    if (resizable && !acceptHoverEvents()) {
        setAcceptHoverEvents(true);
        if (scene())
            TrackingDispatcher::forScene(scene());
    }
    setNeedsDisplay();
    updateTrackingAreas();
}

void PXResizeView::trackingAreasNeeded()
{
    if (m_zones)
        return;
    m_zones = std::make_unique<Zones>();
    updateTrackingAreas();
}

void PXResizeView::frameDidChange(const QRectF& oldFrame)
{
    ViewItem::frameDidChange(oldFrame);
    // The zones are in the view's own coordinates, so a plain move leaves them valid.
    if (oldFrame.size() != frame().size())
        updateTrackingAreas();
}

void PXResizeView::updateTrackingAreas()
{
    // The zones never move while a drag runs; until they are first needed
    // there are none to move.
    if (m_resizeOperation || !m_zones)
        return;
    const double w = width();
    const double h = height();
    const QRectF leftRect(0, 0, kZoneWidth, h);
    const QRectF rightRect(w - kZoneWidth, 0, kZoneWidth, h);
    Zones &z = *m_zones;
    // removeTrackingArea takes a raw pointer, so the areas are taken off the view before the
    // pointers that hold them are reset.
    if (z.right)
        removeTrackingArea(z.right.get());
    if (z.left)
        removeTrackingArea(z.left.get());
    z.right.reset();
    z.left.reset();
    if (!m_resizable)
        return;
    z.right = std::make_shared<TrackingArea>(rightRect, kZoneOptions, this);
    z.left = std::make_shared<TrackingArea>(leftRect, kZoneOptions, this);
    addTrackingArea(z.right);
    addTrackingArea(z.left);
}

void PXResizeView::setCursorShape(Qt::CursorShape shape)
{
    m_cursor = shape;
    setCursor(QCursor(shape));
}

void PXResizeView::cursorUpdate(const ViewEvent& event)
{
    if (!m_resizable)
        return;
    trackingAreasNeeded();
    PXResizeViewDelegate* d = delegate();
    // During a drag the pointer may leave the 6-point strip, so the resize cursor is kept without
    // testing the position.
    if (m_resizeOperation && m_zones->right) {
        setCursorShape(Qt::SizeHorCursor);
        if (d)
            d->mouseEntered();
        return;
    }
    const QPointF p = convertEventLocation(event);
    if (zoneHolds(m_zones->right.get(), p) || zoneHolds(m_zones->left.get(), p)) {
        setCursorShape(Qt::SizeHorCursor);
        if (d)
            d->mouseEntered();
    } else {
        setCursorShape(Qt::ArrowCursor);
        if (d)
            d->mouseExited();
    }
}

void PXResizeView::mouseDown(const ViewEvent& event)
{
    ViewItem::mouseDown(event);
    if (!m_resizable)
        return;
    m_isActive = true;
    trackingAreasNeeded();
    m_zones->lastDragPoint = event.locationInWindow.point();
    m_zones->originWidth = width();
    const QPointF p = convertEventLocation(event);
    // The loop runs to the end, so the last matching area wins; in a view less than 12 wide the
    // two zones overlap.
    for (const auto& area : trackingAreas()) {
        if (area->rect().contains(p)) {
            m_zones->current = area;
            m_resizeOperation = true;
        }
    }
}

void PXResizeView::mouseDragged(const ViewEvent& event)
{
    ViewItem::mouseDragged(event);
    if (!(m_resizable && m_isActive && m_resizeOperation))
        return;
    if (!m_isResizing)
        m_isResizing = true;
    const Zones &z = *m_zones;   // made by the press
    const bool isRight = z.current && z.current == z.right;
    // The distance is the whole way from the press, not from the last step, so width changes made
    // by the delegate during the drag do not add up. Pressed at x 300 with width 200, a pointer at
    // 330 asks for 230 on the right edge and 170 on the left.
    const double distance = isRight ? event.locationInWindow.x() - z.lastDragPoint.x()
                                    : z.lastDragPoint.x() - event.locationInWindow.x();
    double requested = z.originWidth + distance;
    if (m_minSize.width() > requested)
        requested = m_minSize.width();
    if (PXResizeViewDelegate* d = delegate())
        d->adjustWidthWithMaxWidth(requested, isRight);
}

void PXResizeView::mouseUp(const ViewEvent& event)
{
    finishResize();
    ViewItem::mouseUp(event);
}

void PXResizeView::finishResize()
{
    m_isResizing = false;
    m_isActive = false;
    // Must be cleared before updateTrackingAreas below, which returns early while a drag runs.
    m_resizeOperation = false;
    if (m_zones)
        m_zones->current.reset();
    if (PXResizeViewDelegate* d = delegate())
        d->didFinishChangeWidthWithDisplayNeeds(width() != originWidth());
    updateTrackingAreas();
}
