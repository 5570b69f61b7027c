#include "common/widgets/ViewItem.h"

#include "common/widgets/TrackingArea.h"
#include "platform/CachedCast.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// The inner item that holds a view's subviews: no content of its own, at
// the view's lower left corner. It passes the child added and removed calls
// on to its view, which sees its subviews come and go as usual.
class ViewItem::SubviewHolder : public QGraphicsItem {
public:
    enum { Type = UserType + 0x5648 };

    explicit SubviewHolder(ViewItem* view) : QGraphicsItem(view), owner(view)
    {
        setFlag(ItemHasNoContents, true);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    int type() const override { return Type; }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    ViewItem* owner = nullptr;   // cleared when the view goes first

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        if (owner && (change == ItemChildAddedChange || change == ItemChildRemovedChange))
            owner->itemChange(change, value);
        return QGraphicsItem::itemChange(change, value);
    }
};

// A group of held subviews, at the holder's origin (so its members keep
// their places). Its bounds cover its members and it says its children lie
// within its shape: the scene visits its members only where the group is
// in view. It draws nothing and takes no events; a press on it falls
// through to what lies beneath, as before.
//
// Each member's place (its bounds in the group, transform included) is
// noted when it changes, in one array, and the bounds grow to take it in:
// the scene repaints a moved member's old place clipped to its group, so
// that place must stay covered until the whole view repaints (refit()),
// when the bounds shrink to the union of the places.
class ViewItem::SubviewGroup : public QGraphicsItem {
public:
    enum { Type = UserType + 0x5649 };

    SubviewGroup(QGraphicsItem* holder, ViewItem* view) : QGraphicsItem(holder), owner(view)
    {
        setFlag(ItemContainsChildrenInShape, true);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    ~SubviewGroup() override
    {
        for (ViewItem* member : m_members)
            member->m_groupSlot = -1;
    }

    int type() const override { return Type; }
    QRectF boundingRect() const override
    {
        if (m_refit) {
            QRectF bounds;
            for (const QRectF& place : m_places)
                bounds = bounds.isNull() ? place : bounds.united(place);
            m_bounds = bounds;
            m_refit = false;
        }
        return m_bounds;
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    // The member's place is noted again (after a move, a resize or a new
    // transform).
    void place(ViewItem* member)
    {
        if (!holds(member))
            return;
        const QRectF place = placeOf(*member);
        m_places[size_t(member->m_groupSlot)] = place;
        m_bounds = m_bounds.isNull() ? place : m_bounds.united(place);
    }
    void refit() { m_refit = true; }
    int members() const { return int(m_members.size()); }
    // A member goes: the last member takes its slot. A member being
    // destroyed leaves from its own destructor (Qt's removal call comes
    // when it is no longer a view).
    void leave(ViewItem* member)
    {
        if (!holds(member))
            return;
        const int slot = member->m_groupSlot;
        m_members[size_t(slot)] = m_members.back();
        m_places[size_t(slot)] = m_places.back();
        m_members[size_t(slot)]->m_groupSlot = slot;
        m_members.pop_back();
        m_places.pop_back();
        member->m_groupSlot = -1;
    }

    ViewItem* owner = nullptr;   // cleared when the view goes first

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        if (change == ItemChildAddedChange || change == ItemChildRemovedChange) {
            if (auto* member = cachedDynamicCast<ViewItem>(value.value<QGraphicsItem*>())) {
                if (change == ItemChildAddedChange)
                    join(member);
                else
                    leave(member);
            }
            if (owner)
                owner->itemChange(change, value);
        }
        return QGraphicsItem::itemChange(change, value);
    }

private:
    bool holds(const ViewItem* member) const
    {
        const int slot = member->m_groupSlot;
        return slot >= 0 && size_t(slot) < m_members.size() && m_members[size_t(slot)] == member;
    }

    // The member's bounds in the group with a point of room on each side,
    // for the rounding of the members' scene transforms against the group's.
    static QRectF placeOf(const ViewItem& member)
    {
        const QRectF bounds = member.boundingRect();
        const QTransform t = member.transform();
        QRectF place;
        if (t.type() <= QTransform::TxTranslate && member.rotation() == 0 && member.scale() == 1)
            place = bounds.translated(member.pos() + QPointF(t.dx(), t.dy()));
        else
            place = member.mapRectToParent(bounds);
        return place.adjusted(-1, -1, 1, 1);
    }

    void join(ViewItem* member)
    {
        member->m_groupSlot = int(m_members.size());
        m_members.push_back(member);
        m_places.push_back(QRectF());
        place(member);
    }

    std::vector<ViewItem*> m_members;
    std::vector<QRectF> m_places;
    mutable QRectF m_bounds;
    mutable bool m_refit = false;
};

ViewItem::SubviewGroup* ViewItem::groupOf(const QGraphicsItem* item)
{
    QGraphicsItem* parent = item->parentItem();
    return parent && parent->type() == SubviewGroup::Type ? static_cast<SubviewGroup*>(parent) : nullptr;
}

ViewItem::ViewItem(QGraphicsItem* parent) : QGraphicsItem(parent) {}

ViewItem::~ViewItem()
{
    if (SubviewGroup* group = groupOf(this))
        group->leave(this);
    if (m_holder) {
        m_holder->owner = nullptr;
        for (QGraphicsItem* child : m_holder->childItems())
            if (child->type() == SubviewGroup::Type)
                static_cast<SubviewGroup*>(child)->owner = nullptr;
    }
    TrackingDispatcher* dispatcher = scene() ? TrackingDispatcher::forScene(scene()) : nullptr;
    for (const auto& area : m_trackingAreas) {
        if (dispatcher)
            dispatcher->forget(area.get());
        area->m_owner = nullptr;
    }
}

void ViewItem::setFrame(const QRectF& frame)
{
    if (frame == m_frame)
        return;
    const QRectF old = m_frame;
    if (old.size() != frame.size())
        prepareGeometryChange();
    m_frame = frame;
    placeInSuperview();
    if (SubviewGroup* group = groupOf(this))
        group->place(this);
    if (old.height() != frame.height() && !isFlipped())
        placeSubviews();
    frameDidChange(old);
}

void ViewItem::frameDidChange(const QRectF&) {}

void ViewItem::subviewWillMove(ViewItem*) {}

ViewItem* ViewItem::superview() const
{
    QGraphicsItem* parent = parentItem();
    if (parent && parent->type() == SubviewGroup::Type)
        parent = parent->parentItem();
    if (parent && parent->type() == SubviewHolder::Type)
        parent = parent->parentItem();
    return cachedDynamicCast<ViewItem>(parent);
}

QList<ViewItem*> ViewItem::subviews() const
{
    QList<ViewItem*> views;
    for (QGraphicsItem* child : childItems()) {
        if (child == m_holder) {
            for (QGraphicsItem* held : child->childItems()) {
                if (held->type() == SubviewGroup::Type) {
                    for (QGraphicsItem* member : held->childItems())
                        if (auto* view = cachedDynamicCast<ViewItem>(member))
                            views.append(view);
                } else if (auto* view = cachedDynamicCast<ViewItem>(held)) {
                    views.append(view);
                }
            }
        } else if (auto* view = cachedDynamicCast<ViewItem>(child)) {
            views.append(view);
        }
    }
    return views;
}

void ViewItem::addSubview(ViewItem* view)
{
    if (!view || view == this)
        return;
    // Qt cannot re-parent an item straight into another scene: take it out
    // of its old one first.
    if (view->scene() && view->scene() != scene())
        view->removeFromSuperview();
    view->setParentItem(holderFor(view));
    view->placeInSuperview();
    if (SubviewGroup* group = groupOf(view))
        group->place(view);
}

QGraphicsItem* ViewItem::holderFor(const ViewItem* view)
{
    if (!m_holder)
        return this;
    if (!m_groupSize || !groupsSubview(view))
        return m_holder;
    // A subview already held here stays where it is.
    if (holds(view->parentItem()))
        return view->parentItem();
    if (const ViewItem* neighbour = subviewGroupNeighbour(view))
        if (SubviewGroup* group = groupOf(neighbour); group && group->parentItem() == m_holder
                                                      && group->members() < m_groupSize)
            return group;
    if (!m_fillGroup || m_fillGroup->members() >= m_groupSize)
        m_fillGroup = new SubviewGroup(m_holder, this);
    return m_fillGroup;
}

bool ViewItem::holds(const QGraphicsItem* item) const
{
    return item && m_holder && (item == m_holder || (item->parentItem() == m_holder && item->type() == SubviewGroup::Type));
}

void ViewItem::holdSubviewsInGroups(int size)
{
    holdSubviewsAtBottomLeft();
    if (m_groupSize || size <= 0)
        return;
    m_groupSize = size;
    for (ViewItem* view : subviews())
        if (view->parentItem() == m_holder && groupsSubview(view))
            view->setParentItem(holderFor(view));
}

bool ViewItem::groupsSubview(const ViewItem*) const
{
    return true;
}

const ViewItem* ViewItem::subviewGroupNeighbour(const ViewItem*) const
{
    return nullptr;
}

void ViewItem::subviewTransformChanged(ViewItem* subview)
{
    if (SubviewGroup* group = subview ? groupOf(subview) : nullptr)
        group->place(subview);
}

void ViewItem::refitSubviewGroups()
{
    if (!m_holder || !m_groupSize)
        return;
    for (QGraphicsItem* child : m_holder->childItems())
        if (child->type() == SubviewGroup::Type)
            static_cast<SubviewGroup*>(child)->refit();
}

void ViewItem::holdSubviewsAtBottomLeft()
{
    if (m_holder)
        return;
    const QList<ViewItem*> views = subviews();
    m_holder = new SubviewHolder(this);
    placeHolder();
    for (ViewItem* view : views) {
        view->setParentItem(m_holder);
        view->placeInSuperview();
    }
}

void ViewItem::placeHolder()
{
    m_holder->setPos(0, isFlipped() ? 0 : m_frame.height());
}

void ViewItem::removeFromSuperview()
{
    setParentItem(nullptr);
    if (QGraphicsScene* s = scene())
        s->removeItem(this);
    placeInSuperview();
}

bool ViewItem::isDescendantOf(const ViewItem* view) const
{
    for (const QGraphicsItem* item = this; item; item = item->parentItem())
        if (item == view)
            return true;
    return false;
}

void ViewItem::setBackgroundColor(const std::optional<QColor>& color)
{
    m_layer.backgroundColor = color;
    update();
}

void ViewItem::placeInSuperview()
{
    const ViewItem* super = superview();
    if (!super || super->isFlipped()) {
        setPos(m_frame.topLeft());
        return;
    }
    // Held at the superview's lower left corner, or placed from its top.
    const double top = super->holds(parentItem()) ? 0 : super->height();
    const QPointF place(m_frame.x(), top - m_frame.y() - m_frame.height());
    if (place == pos())
        return;
    const_cast<ViewItem*>(super)->subviewWillMove(this);
    setPos(place);
}

void ViewItem::placeSubviews()
{
    if (!m_holder) {
        // Every child item that is a view (subviews() without the list).
        for (QGraphicsItem* child : childItems())
            if (auto* view = cachedDynamicCast<ViewItem>(child))
                view->placeInSuperview();
        return;
    }
    // The held subviews move with their holder.
    placeHolder();
    for (QGraphicsItem* child : childItems())
        if (child != m_holder)
            if (auto* view = cachedDynamicCast<ViewItem>(child))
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

QRectF ViewItem::convertRectFromView(const QRectF& rect, const ViewItem* view) const
{
    const QPointF a = convertPointFromView(rect.topLeft(), view);
    const QPointF b = convertPointFromView(rect.bottomRight(), view);
    return QRectF(a, b).normalized();
}

QRectF ViewItem::convertRectToView(const QRectF& rect, const ViewItem* view) const
{
    const QPointF a = convertPointToView(rect.topLeft(), view);
    const QPointF b = convertPointToView(rect.bottomRight(), view);
    return QRectF(a, b).normalized();
}

QPointF ViewItem::convertEventLocation(const ViewEvent& event) const
{
    return pointFromQt(mapFromScene(event.scenePos));
}

void ViewItem::addTrackingArea(const std::shared_ptr<TrackingArea>& area)
{
    if (!area)
        return;
    area->m_owner = this;
    m_trackingAreas.push_back(area);
    // Scenes track the pointer on their views only while some item takes
    // hover events; the calls themselves come from the dispatcher.
    if (!acceptHoverEvents())
        setAcceptHoverEvents(true);
    if (scene())
        TrackingDispatcher::forScene(scene());
}

QVariant ViewItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A scene with tracking areas on it gets its dispatcher, and so does a
    // scene with views that make their areas when the pointer comes.
    if (change == ItemSceneHasChanged && scene() && (!m_trackingAreas.empty() || acceptHoverEvents()))
        TrackingDispatcher::forScene(scene());
    return QGraphicsItem::itemChange(change, value);
}

void ViewItem::removeTrackingArea(const TrackingArea* area)
{
    auto it = std::find_if(m_trackingAreas.begin(), m_trackingAreas.end(),
                           [area](const auto& a) { return a.get() == area; });
    if (it == m_trackingAreas.end())
        return;
    if (scene())
        TrackingDispatcher::forScene(scene())->forget(area);
    (*it)->m_owner = nullptr;
    m_trackingAreas.erase(it);
}

void ViewItem::mouseDown(const ViewEvent& event)
{
    if (ViewItem* next = superview())
        next->mouseDown(event);
}

void ViewItem::mouseDragged(const ViewEvent& event)
{
    if (ViewItem* next = superview())
        next->mouseDragged(event);
}

void ViewItem::mouseUp(const ViewEvent& event)
{
    if (ViewItem* next = superview())
        next->mouseUp(event);
}

void ViewItem::rightMouseDown(const ViewEvent& event)
{
    if (ViewItem* next = superview())
        next->rightMouseDown(event);
}

void ViewItem::mouseEntered(const ViewEvent&) {}
void ViewItem::mouseExited(const ViewEvent&) {}
void ViewItem::mouseMoved(const ViewEvent&) {}
void ViewItem::cursorUpdate(const ViewEvent&) {}

ViewEvent ViewItem::viewEventFor(const QGraphicsSceneMouseEvent* event, ViewEvent::Type type)
{
    ViewEvent e;
    e.type = type;
    e.scenePos = event->scenePos();
    e.button = event->button();
    e.buttons = event->buttons();
    e.modifiers = event->modifiers();
    if (QWidget* widget = event->widget()) {
        QWidget* top = widget->window();
        e.locationInWindow = YDownPoint(widget->mapTo(top, widget->mapFromGlobal(event->screenPos())));
        e.window = top->windowHandle();
    }
    return e;
}

void ViewItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!acceptsMouseDown()) {
        event->ignore();
        return;
    }
    event->accept();
    ViewEvent e = viewEventFor(event, ViewEvent::MouseDown);
    if (event->button() == Qt::RightButton)
        rightMouseDown(e);
    else
        mouseDown(e);
}

void ViewItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(viewEventFor(event, ViewEvent::MouseDragged));
}

void ViewItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp(viewEventFor(event, ViewEvent::MouseUp));
}

void ViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF r = boundingRect();
    // The layer fills and borders the bounds from inside: a view of no
    // width or height shows none of it (a border inset into nothing would
    // turn inside out and draw a dot around the view's origin).
    if (!r.isEmpty() && (m_layer.backgroundColor || (m_layer.borderColor && m_layer.borderWidth > 0))) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double inset = m_layer.borderWidth / 2;
        path.addRoundedRect(r.adjusted(inset, inset, -inset, -inset), m_layer.cornerRadius, m_layer.cornerRadius);
        if (m_layer.backgroundColor)
            painter->fillPath(path, *m_layer.backgroundColor);
        if (m_layer.borderColor && m_layer.borderWidth > 0) {
            painter->setPen(QPen(*m_layer.borderColor, m_layer.borderWidth));
            painter->drawPath(path);
        }
        painter->restore();
    }
    painter->save();
    if (!isFlipped()) {
        painter->translate(0, r.height());
        painter->scale(1, -1);
    }
    drawRect(*painter);
    painter->restore();
}

void ViewItem::drawRect(QPainter&) {}
