#include "common/widgets/ViewItem.h"

ViewItem::ViewItem(QGraphicsItem* parent) : QGraphicsItem(parent) {}

ViewItem::~ViewItem() = default;

void ViewItem::setFrame(const QRectF& frame)
{
    if (frame == m_frame)
        return;
    const QRectF old = m_frame;
    if (old.size() != frame.size())
        prepareGeometryChange();
    m_frame = frame;
    placeInSuperview();
    if (old.height() != frame.height() && !isFlipped())
        placeSubviews();
    frameDidChange(old);
}

void ViewItem::frameDidChange(const QRectF&) {}

ViewItem* ViewItem::superview() const
{
    return dynamic_cast<ViewItem*>(parentItem());
}

QList<ViewItem*> ViewItem::subviews() const
{
    QList<ViewItem*> views;
    for (QGraphicsItem* child : childItems()) {
        if (auto* view = dynamic_cast<ViewItem*>(child))
            views.append(view);
    }
    return views;
}

void ViewItem::addSubview(ViewItem* view)
{
    if (!view)
        return;
    view->setParentItem(this);
    view->placeInSuperview();
}

void ViewItem::removeFromSuperview()
{
    setParentItem(nullptr);
    placeInSuperview();
}

void ViewItem::placeInSuperview()
{
    const ViewItem* super = superview();
    if (!super || super->isFlipped()) {
        setPos(m_frame.topLeft());
        return;
    }
    setPos(m_frame.x(), super->height() - m_frame.y() - m_frame.height());
}

void ViewItem::placeSubviews()
{
    for (ViewItem* view : subviews())
        view->placeInSuperview();
}

QPointF ViewItem::pointToQt(QPointF point) const
{
    return isFlipped() ? point : QPointF(point.x(), height() - point.y());
}

QPointF ViewItem::pointFromQt(QPointF point) const
{
    return pointToQt(point); // the flip is its own inverse
}

QRectF ViewItem::rectToQt(const QRectF& rect) const
{
    if (isFlipped())
        return rect;
    return QRectF(rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF ViewItem::rectFromQt(const QRectF& rect) const
{
    return rectToQt(rect);
}

QPointF ViewItem::convertPointFromView(QPointF point, const ViewItem* view) const
{
    const QPointF scenePoint = view ? view->mapToScene(view->pointToQt(point)) : point;
    return pointFromQt(mapFromScene(scenePoint));
}

QPointF ViewItem::convertPointToView(QPointF point, const ViewItem* view) const
{
    const QPointF scenePoint = mapToScene(pointToQt(point));
    return view ? view->pointFromQt(view->mapFromScene(scenePoint)) : scenePoint;
}
