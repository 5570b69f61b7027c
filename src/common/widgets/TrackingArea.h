#pragma once
// Tracking areas of views on a scene, and the dispatcher that turns pointer
// moves into entered, exited, moved and cursor-update calls.
//
// An area is a rectangle in its owner view's own space (y up unless the
// view is flipped) with options saying which calls it wants. Scenes send no
// hover events while a button is held, yet some areas must work during
// drags; so the calls do not come from Qt's hover machinery: one dispatcher
// per scene watches the scene's mouse events (moves with or without a
// button), hit-tests the areas under the pointer and calls their owners.
// The canvas may also feed it a position itself (after a scroll, say).
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "common/widgets/ViewItem.h"

class QGraphicsScene;

class TrackingArea {
public:
    enum Option : unsigned {
        MouseEnteredAndExited = 0x01,
        MouseMoved = 0x02,
        CursorUpdate = 0x04,
        ActiveWhenFirstResponder = 0x10,
        ActiveInKeyWindow = 0x20,
        ActiveInActiveApp = 0x40,
        ActiveAlways = 0x80,
        AssumeInside = 0x100,
        InVisibleRect = 0x200,
        EnabledDuringMouseDrag = 0x400,
    };

    TrackingArea(const QRectF& rect, unsigned options, ViewItem* owner, QVariantMap userInfo = {});

    // With InVisibleRect the area follows the owner's bounds.
    QRectF rect() const;
    unsigned options() const { return m_options; }
    bool hasOption(Option option) const { return (m_options & option) != 0; }
    ViewItem* owner() const { return m_owner; }
    const QVariantMap& userInfo() const { return m_userInfo; }

private:
    friend class ViewItem;
    QRectF m_rect;
    unsigned m_options;
    ViewItem* m_owner;       // the view holding the area; cleared when it lets go
    QVariantMap m_userInfo;
};

class TrackingDispatcher : public QObject {
    Q_OBJECT
public:
    // The scene's dispatcher, made and attached on first use.
    static TrackingDispatcher* forScene(QGraphicsScene* scene);

    // Sends the calls for the pointer at the scene position; `event` gives
    // window location, buttons and modifiers.
    void pointerMoved(const ViewEvent& event);
    // The pointer left the scene: every area it was in is exited.
    void pointerLeft();
    // Forgets an area that goes away (sends nothing).
    void forget(const TrackingArea* area);

    // Areas the pointer is in, in the order they were entered.
    std::vector<TrackingArea*> areasInside() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TrackingDispatcher(QGraphicsScene* scene);
    std::vector<std::shared_ptr<TrackingArea>> areasAt(const ViewEvent& event, bool dragging) const;

    QGraphicsScene* m_scene;
    std::vector<std::weak_ptr<TrackingArea>> m_inside;
    std::vector<std::weak_ptr<TrackingArea>> m_cursorInside;
};
