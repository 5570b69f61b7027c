/*
 * Reports each divider move and each resize through one notification, and keeps the panes'
 * collapsible flags in step with a stored question. The flags are worked out when the question is
 * set and again after a child is added; if the answers change otherwise, refreshCollapsible has to
 * be called.
 */
#include "app/PXSplitView.h"

#include "platform/NotificationCenter.h"

#include <QChildEvent>
#include <QTimer>

const QString PXSplitView::kDidResizeSubviewsNotification = QStringLiteral("NSSplitViewDidResizeSubviewsNotification");

PXSplitView::PXSplitView(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent)
{
    setHandleWidth(1);
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this](int, int) { postResize(); });
}

void PXSplitView::setCanCollapse(CanCollapse question)
{
    m_canCollapse = std::move(question);
    refreshCollapsible();
}

void PXSplitView::refreshCollapsible()
{
    // Without a stored question the condition is false, so no pane may collapse.
    for (int i = 0; i < count(); ++i)
        setCollapsible(i, m_canCollapse && m_canCollapse(this, widget(i)));
}

bool PXSplitView::isSubviewCollapsed(QWidget *pane) const
{
    const int i = indexOf(pane);
    // A hidden pane also has size 0 in sizes(), so it is ruled out first.
    if (i < 0 || pane->isHidden())
        return false;
    return sizes().value(i) == 0;
}

void PXSplitView::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    postResize();
}

void PXSplitView::childEvent(QChildEvent *event)
{
    QSplitter::childEvent(event);
    // ChildAdded can arrive while the child is still being constructed, so the question waits for
    // the event loop.
    if (event->type() == QEvent::ChildAdded && m_canCollapse)
        QTimer::singleShot(0, this, [this]() { refreshCollapsible(); });
}

void PXSplitView::postResize()
{
    NotificationCenter::defaultCenter().postNotification(kDidResizeSubviewsNotification,
                                                         QVariant::fromValue(static_cast<QObject *>(this)));
}
