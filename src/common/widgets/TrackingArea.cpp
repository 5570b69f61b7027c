/*
 * Follows the pointer over a scene and tells owner views when it enters, leaves or moves within
 * their areas. Mouse events reach eventFilter, which hands them to pointerMoved; that asks areasAt
 * for the areas under the pointer and compares them with two lists kept from the previous event,
 * one of entered areas and one of cursor areas. The differences decide which owner methods run.
 * Both lists hold weak pointers, so they keep no area alive, while the strong pointers taken for
 * the length of one event do so as owners are called.
 */
#include "common/widgets/TrackingArea.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>

#include <algorithm>

TrackingArea::TrackingArea(const QRectF& rect, unsigned options, ViewItem* owner, QVariantMap userInfo)
    : m_rect(rect), m_options(options), m_owner(owner), m_userInfo(std::move(userInfo))
{
}

QRectF TrackingArea::rect() const
{
    // Read afresh on each call, so a resized owner needs no new area. Once the owner is cleared,
    // the stored rectangle is the answer.
    if (hasOption(InVisibleRect) && m_owner)
        return m_owner->bounds();
    return m_rect;
}

namespace {
const char* const kDispatcherProperty = "plexoraTrackingDispatcher";

// Whether a rectangle holds a point, edges at the low sides included, the
// high sides excluded (a point on the shared edge of two areas is in one).
bool holds(const QRectF& r, QPointF p)
{
    // An area of zero or negative size holds no point. With areas spanning x 0 to 10 and 10 to 20,
    // x = 10 falls in the second.
    return r.width() > 0 && r.height() > 0 && p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top()
           && p.y() < r.bottom();
}

bool contains(const std::vector<std::shared_ptr<TrackingArea>>& list, const TrackingArea* area)
{
    return std::any_of(list.begin(), list.end(), [area](const auto& a) { return a.get() == area; });
}
} // namespace

// The scene is the QObject parent, so the dispatcher is destroyed with it and m_scene needs no
// guard.
TrackingDispatcher::TrackingDispatcher(QGraphicsScene* scene) : QObject(scene), m_scene(scene)
{
    scene->installEventFilter(this);
}

TrackingDispatcher* TrackingDispatcher::forScene(QGraphicsScene* scene)
{
    if (!scene)
        return nullptr;
    // The last scene asked for and its dispatcher: every item joining a
    // scene asks, so a whole tree added at once finds it without a property
    // look-up per item. Both are watched, so a scene or dispatcher that went
    // away is never answered from here, even when a new one takes its address.
    thread_local QPointer<QGraphicsScene> lastScene;
    thread_local QPointer<TrackingDispatcher> lastDispatcher;
    // `scene` is not null here, so a lastScene that was cleared when its scene died cannot match
    // it.
    if (lastDispatcher && lastScene == scene)
        return lastDispatcher;
    auto* d = qvariant_cast<TrackingDispatcher*>(scene->property(kDispatcherProperty));
    if (!d) {
        d = new TrackingDispatcher(scene);
        scene->setProperty(kDispatcherProperty, QVariant::fromValue(d));
    }
    lastScene = scene;
    lastDispatcher = d;
    return d;
}

bool TrackingDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scene) {
        switch (event->type()) {
        // Presses and releases count as moves too: a change of buttons changes which areas take
        // part, even when the pointer stays where it is.
        case QEvent::GraphicsSceneMouseMove:
        case QEvent::GraphicsSceneMousePress:
        case QEvent::GraphicsSceneMouseRelease:
            pointerMoved(ViewItem::viewEventFor(static_cast<QGraphicsSceneMouseEvent*>(event), ViewEvent::MouseMoved));
            break;
        case QEvent::Leave:
            pointerLeft();
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the scene still handles the event after the owners were
    // called.
    return QObject::eventFilter(watched, event);
}

std::vector<std::shared_ptr<TrackingArea>> TrackingDispatcher::areasAt(const ViewEvent& event, bool dragging) const
{
    std::vector<std::shared_ptr<TrackingArea>> found;
    // Ascending order puts the topmost item last, so of several cursor areas newly entered at one
    // point, the topmost owner is called last.
    const QList<QGraphicsItem*> items = m_scene->items(event.scenePos, Qt::IntersectsItemBoundingRect,
                                                        Qt::AscendingOrder);
    for (QGraphicsItem* item : items) {
        auto* view = dynamic_cast<ViewItem*>(item);
        if (!view || !view->isVisible() || view->trackingAreas().empty())
            continue;
        const QPointF local = view->pointFromQt(view->mapFromScene(event.scenePos));
        for (const auto& area : view->trackingAreas()) {
            // Cursor areas stay in the result during a drag even without the drag option. Callers
            // must therefore test that option again before sending other calls.
            if (dragging && !area->hasOption(TrackingArea::EnabledDuringMouseDrag)
                && !area->hasOption(TrackingArea::CursorUpdate))
                continue;
            if (holds(area->rect(), local))
                found.push_back(area);
        }
    }
    return found;
}

void TrackingDispatcher::pointerMoved(const ViewEvent& base)
{
    const bool dragging = base.buttons != Qt::NoButton;
    const std::vector<std::shared_ptr<TrackingArea>> now = areasAt(base, dragging);

    auto send = [&base](TrackingArea* area, ViewEvent::Type type) {
        // Looked up for each call, since an earlier call in the same event may have made the view
        // let go of this area.
        ViewItem* owner = area->owner();
        if (!owner)
            return;
        ViewEvent e = base;
        e.type = type;
        e.trackingArea = area;
        switch (type) {
        case ViewEvent::MouseEntered: owner->mouseEntered(e); break;
        case ViewEvent::MouseExited: owner->mouseExited(e); break;
        case ViewEvent::MouseMoved: owner->mouseMoved(e); break;
        case ViewEvent::CursorUpdate: owner->cursorUpdate(e); break;
        default: break;
        }
    };

    // Exits first, in the order the areas were entered.
    std::vector<std::shared_ptr<TrackingArea>> before;
    for (const auto& weak : m_inside)
        if (auto a = weak.lock())
            before.push_back(a);
    std::vector<std::weak_ptr<TrackingArea>> stillInside;
    for (const auto& a : before) {
        if (contains(now, a.get())) {
            stillInside.push_back(a);
            continue;
        }
        // During a drag, areas that do not work then keep their state.
        if (dragging && !a->hasOption(TrackingArea::EnabledDuringMouseDrag)) {
            // Take an area without the drag option, pressed inside and dragged out of: it stays
            // listed through the drag, and the first event outside with no button held sends its
            // exit.
            stillInside.push_back(a);
            continue;
        }
        if (a->hasOption(TrackingArea::MouseEnteredAndExited))
            send(a.get(), ViewEvent::MouseExited);
    }
    std::vector<std::shared_ptr<TrackingArea>> entered;
    // Areas are recorded as entered whether or not they want the call; the option is checked only
    // when sending. New ones go after those kept, which gives areasInside its order.
    for (const auto& a : now) {
        if (!contains(before, a.get())
            && (!dragging || a->hasOption(TrackingArea::EnabledDuringMouseDrag))) {
            entered.push_back(a);
            stillInside.push_back(a);
        }
    }
    // Stored before the entered calls, so an owner that asks areasInside from mouseEntered already
    // finds its area there.
    m_inside = stillInside;
    for (const auto& a : entered)
        if (a->hasOption(TrackingArea::MouseEnteredAndExited))
            send(a.get(), ViewEvent::MouseEntered);

    // Cursor updates: on entering a cursor area, on leaving one, and on every
    // move inside one while a button is held (the cursor is re-asserted then).
    std::vector<std::shared_ptr<TrackingArea>> cursorBefore;
    for (const auto& weak : m_cursorInside)
        if (auto a = weak.lock())
            cursorBefore.push_back(a);
    std::vector<std::weak_ptr<TrackingArea>> cursorNow;
    // The owner being left gets this call with the pointer outside its area, so cursorUpdate
    // cannot assume the pointer is inside.
    for (const auto& a : cursorBefore)
        if (!contains(now, a.get()))
            send(a.get(), ViewEvent::CursorUpdate);
    for (const auto& a : now) {
        if (!a->hasOption(TrackingArea::CursorUpdate))
            continue;
        cursorNow.push_back(a);
        if (!contains(cursorBefore, a.get()) || dragging)
            send(a.get(), ViewEvent::CursorUpdate);
    }
    // No area is held over here as in m_inside, because areasAt reports cursor areas during drags
    // as well.
    m_cursorInside = cursorNow;

    // Areas entered by this same event are included, so one move can bring an owner entered,
    // cursor update and moved, in that order.
    for (const auto& a : now)
        if (a->hasOption(TrackingArea::MouseMoved) && (!dragging || a->hasOption(TrackingArea::EnabledDuringMouseDrag)))
            send(a.get(), ViewEvent::MouseMoved);
}

void TrackingDispatcher::pointerLeft()
{
    // Only the type and the area are filled in; position, buttons and modifiers keep their
    // defaults and say nothing about the pointer.
    ViewEvent e;
    std::vector<std::shared_ptr<TrackingArea>> before;
    for (const auto& weak : m_inside)
        if (auto a = weak.lock())
            before.push_back(a);
    // Emptied before the owners are called, so from mouseExited areasInside is already empty.
    // Leaving sends no cursor updates, and it exits areas without the drag option even in
    // mid-drag.
    m_inside.clear();
    m_cursorInside.clear();
    for (const auto& a : before) {
        if (a->hasOption(TrackingArea::MouseEnteredAndExited) && a->owner()) {
            e.type = ViewEvent::MouseExited;
            e.trackingArea = a.get();
            a->owner()->mouseExited(e);
        }
    }
}

void TrackingDispatcher::forget(const TrackingArea* area)
{
    auto drop = [area](std::vector<std::weak_ptr<TrackingArea>>& list) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [area](const auto& w) {
                                      auto a = w.lock();
                                      // An expired entry can no longer be compared with `area`, so
                                      // it is dropped as well.
                                      return !a || a.get() == area;
                                  }),
                   list.end());
    };
    drop(m_inside);
    drop(m_cursorInside);
}

// The pointers carry no ownership: they hold only as long as the owner views keep these areas.
std::vector<TrackingArea*> TrackingDispatcher::areasInside() const
{
    std::vector<TrackingArea*> out;
    for (const auto& weak : m_inside)
        if (auto a = weak.lock())
            out.push_back(a.get());
    return out;
}
