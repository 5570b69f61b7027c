/*
 * Runs an alert inside a popover and manages its own lifetime. The static calls create an object
 * that owns the alert, and showRelativeToRect wires the buttons, lists the object and opens the
 * popover. A button press goes through dismissAlert, any other closing through didClose, and both
 * end in leaveLiveList, which schedules deletion once.
 */
#include "common/widgets/VUAlertPopover.h"

#include <QPushButton>

namespace {
QList<VUAlertPopover*>& live() {
    static QList<VUAlertPopover*> list;
    return list;
}
}  // namespace

// A copy, so a caller can walk it while objects leave the live list.
QList<VUAlertPopover*> VUAlertPopover::liveList() { return live(); }

VUAlertPopover::VUAlertPopover(Alert* alert, Completion completionBlock)
    : m_alert(alert), m_completion(std::move(completionBlock)) {
    if (alert) alert->setParent(this);
}

VUAlertPopover::~VUAlertPopover() {
    live().removeAll(this);
    // The popover is created without a parent, so it must be deleted here.
    delete m_popover;
}

void VUAlertPopover::showWithAlert(Alert* alert, QWidget* view, Completion completionBlock) {
    auto* p = new VUAlertPopover(alert, std::move(completionBlock));
    if (!p->m_alert) {
        delete p;
        return;
    }
    p->showRelativeToRect(view ? QRectF(QPointF(0, 0), QSizeF(view->size())) : QRectF(), view,
                          PXPopover::Edge::MaxY);
}

void VUAlertPopover::showWithAlert(Alert* alert, Completion completionBlock, const QRectF& rect,
                                   QWidget* view, PXPopover::Edge edge) {
    auto* p = new VUAlertPopover(alert, std::move(completionBlock));
    if (!p->m_alert) {
        delete p;
        return;
    }
    p->showRelativeToRect(rect, view, edge);
}

void VUAlertPopover::showRelativeToRect(const QRectF& rect, QWidget* view, PXPopover::Edge edge) {
    if (!m_alert) return;
    live().append(this);
    for (QPushButton* b : m_alert->buttons())
        connect(b, &QAbstractButton::clicked, this, [this, b] { dismissAlert(b); });
    m_alert->layout();
    m_popover = new PXPopover();
    m_popover->setBehavior(PXPopover::Behavior::Transient);
    m_popover->setContentView(m_alert->contentView(), false);
    // However the popover closes, the object leaves the list.
    connect(m_popover, &PXPopover::didClose, this, &VUAlertPopover::leaveLiveList);
    if (view && view->isVisible()) {
        m_popover->showRelativeToRect(rect, view, edge);
        // The alert takes the keyboard: Return answers its first button.
        if (!m_alert->buttons().isEmpty())
            m_alert->buttons().first()->setFocus(Qt::PopupFocusReason);
    } else {
        // With no visible view the object is released and the completion is never called.
        leaveLiveList();
    }
}

void VUAlertPopover::dismissAlert(QAbstractButton* button) {
    if (m_left || !m_alert) return;
    const qsizetype i = m_alert->indexOfButton(button);
    // The second button, at index 1, reports 1001. Closing without a button press reports nothing.
    if (m_completion) m_completion(Alert::kFirstButtonReturn + i);
    if (m_popover) {
        m_popover->close();
        // Does nothing if close() already led here through didClose, because m_left is then set.
        leaveLiveList();
    }
}

void VUAlertPopover::leaveLiveList() {
    if (m_left) return;
    m_left = true;
    live().removeAll(this);
    // Deletion waits for the event loop, since this can run inside a signal of the popover or a
    // button that the destructor would destroy.
    deleteLater();
}
