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
    if (m_zonesMade)
        return;
    m_zonesMade = true;
    updateTrackingAreas();
}

void PXResizeView::frameDidChange(const QRectF& oldFrame)
{
    ViewItem::frameDidChange(oldFrame);
    if (oldFrame.size() != frame().size())
        updateTrackingAreas();
}

void PXResizeView::updateTrackingAreas()
{
    // The zones never move while a drag runs; until they are first needed
    // there are none to move.
    if (m_resizeOperation || !m_zonesMade)
        return;
    const double w = width();
    const double h = height();
    const QRectF leftRect(0, 0, kZoneWidth, h);
    const QRectF rightRect(w - kZoneWidth, 0, kZoneWidth, h);
    if (m_rightArea)
        removeTrackingArea(m_rightArea.get());
    if (m_leftArea)
        removeTrackingArea(m_leftArea.get());
    m_rightArea.reset();
    m_leftArea.reset();
    if (!m_resizable)
        return;
    m_rightArea = std::make_shared<TrackingArea>(rightRect, kZoneOptions, this);
    m_leftArea = std::make_shared<TrackingArea>(leftRect, kZoneOptions, this);
    addTrackingArea(m_rightArea);
    addTrackingArea(m_leftArea);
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
    if (m_resizeOperation && m_rightArea) {
        setCursorShape(Qt::SizeHorCursor);
        if (d)
            d->mouseEntered();
        return;
    }
    const QPointF p = convertEventLocation(event);
    if (zoneHolds(m_rightArea.get(), p) || zoneHolds(m_leftArea.get(), p)) {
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
    m_lastDragPoint = event.locationInWindow.point();
    m_originWidth = width();
    const QPointF p = convertEventLocation(event);
    for (const auto& area : trackingAreas()) {
        if (area->rect().contains(p)) {
            m_currentArea = area;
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
    const bool isRight = m_currentArea && m_currentArea == m_rightArea;
    const double distance = isRight ? event.locationInWindow.x() - m_lastDragPoint.x()
                                    : m_lastDragPoint.x() - event.locationInWindow.x();
    double requested = m_originWidth + distance;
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
    m_resizeOperation = false;
    m_currentArea.reset();
    if (PXResizeViewDelegate* d = delegate())
        d->didFinishChangeWidthWithDisplayNeeds(width() != m_originWidth);
    updateTrackingAreas();
}
