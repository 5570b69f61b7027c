#include "mapview/node/PXEditStartKeyQueue.h"

#include "mapview/node/PXMapNodeView.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

PXEditStartKeyQueue::PXEditStartKeyQueue(std::function<QWidget *()> typingView, std::function<bool()> mapComing,
                                         QObject *parent)
    : QObject(parent), m_typingView(std::move(typingView)), m_mapComing(std::move(mapComing))
{
}

PXEditStartKeyQueue::~PXEditStartKeyQueue() = default;

PXMapNodeView *PXEditStartKeyQueue::waitingNode() const
{
    return m_waiting && m_node && m_node->waitsForEdit() ? m_node.data() : nullptr;
}

bool PXEditStartKeyQueue::waitsFor(const PXMapNodeView *node) const
{
    return node && m_node.data() == node;
}

quint64 PXEditStartKeyQueue::holdForComingEdit()
{
    if (!m_coming) {
        letWaitingNodeTakeItsKeys(nullptr);
        settle();
        m_node = nullptr;
        m_waiting = true;
        m_coming = true;
    }
    return ++m_comingHold;
}

void PXEditStartKeyQueue::giveUpComingEdit(quint64 hold)
{
    if (!m_coming || hold != m_comingHold)
        return;
    release();
    replay();
}

void PXEditStartKeyQueue::editStartPending(PXMapNodeView *node)
{
    if (!node)
        return;
    // The node a hold waited for: the keys kept so far are its own.
    if (m_coming) {
        m_coming = false;
        m_node = node;
        m_waiting = true;
        return;
    }
    letWaitingNodeTakeItsKeys(node);
    settle();
    m_node = node;
    m_waiting = true;
}

// A node made, or held for, while another still waits: the keys typed so
// far were meant for the other one, which takes them and ends its edit.
void PXEditStartKeyQueue::letWaitingNodeTakeItsKeys(const PXMapNodeView *next)
{
    if (!m_waiting || !m_node || m_node == next)
        return;
    QPointer<PXMapNodeView> other = m_node;
    other->commitPendingEdit();
    if (other && waitsFor(other))
        release();
}

bool PXEditStartKeyQueue::offer(const QKeyEvent &event)
{
    // A key sent again (and whatever its handling sends on) is handled now.
    if (m_inFlight)
        return false;
    settle();
    if (!m_waiting && !mapComing()) {
        // Keys still kept (none should be) keep their place before this one.
        replay();
        if (!m_waiting && !mapComing())
            return false;
    }
    m_keys.push_back(std::unique_ptr<QKeyEvent>(event.clone()));
    // A node that waits only for its time need not: the student typed on.
    if (PXMapNodeView *node = waitingNode())
        node->keysWaitForEdit();
    return true;
}

void PXEditStartKeyQueue::editStarted(PXMapNodeView *node)
{
    if (!waitsFor(node))
        return;
    release();
    if (!m_keys.empty() && node->isEditing())
        if (QWidget *view = m_typingView ? m_typingView() : nullptr; view && view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    replay();
}

void PXEditStartKeyQueue::editStartCancelled(PXMapNodeView *node)
{
    if (!waitsFor(node))
        return;
    release();
    replay();
}

void PXEditStartKeyQueue::startPendingEditNow()
{
    if (m_inFlight)
        return;
    settle();
    if (PXMapNodeView *node = waitingNode())
        node->startPendingEdit();
}

void PXEditStartKeyQueue::settle()
{
    if (m_waiting && !m_coming && !waitingNode()) {
        release();
        replay();
    }
}

void PXEditStartKeyQueue::mapSettled()
{
    settle();
    if (!m_waiting)
        replay();
}

void PXEditStartKeyQueue::release()
{
    m_waiting = false;
    m_coming = false;
    m_node = nullptr;
}

void PXEditStartKeyQueue::replay()
{
    if (m_replaying)
        return;
    m_replaying = true;
    while (!m_keys.empty() && !m_waiting && !mapComing()) {
        std::unique_ptr<QKeyEvent> key = std::move(m_keys.front());
        m_keys.pop_front();
        QWidget *view = m_typingView ? m_typingView() : nullptr;
        QWidget *top = view ? view->window() : nullptr;
        QWindow *window = top ? top->windowHandle() : nullptr;
        if (!window)
            continue;   // the canvas has left its window: no one takes keys
        // Each kept key was an event of its own: what it changes is an
        // undo step of its own, as when typed into an open editor.
        UndoManager::closeEventGroups();
        m_inFlight = key.get();
        QCoreApplication::sendEvent(window, key.get());
        m_inFlight = nullptr;
    }
    m_replaying = false;
}
