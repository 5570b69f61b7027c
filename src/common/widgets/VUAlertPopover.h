#pragma once
// Shows a prepared alert inside a transient popover hanging from a view, and
// reports the pressed button (1000 + its position) to a completion callback
// before the popover closes.
//
// Every object shown is kept in a live list until its popover closes; then it
// is freed (deleteLater). An object whose view is not visible is never shown
// and is freed at once.

#include "common/widgets/Alert.h"
#include "common/widgets/PXPopover.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;

class VUAlertPopover : public QObject {
    Q_OBJECT
public:
    using Completion = Alert::Completion;

    // Takes ownership of the alert.
    static void showWithAlert(Alert* alert, QWidget* view, Completion completionBlock);
    static void showWithAlert(Alert* alert, Completion completionBlock, const QRectF& relativeToRect,
                              QWidget* view, PXPopover::Edge preferredEdge);

    VUAlertPopover(Alert* alert, Completion completionBlock);
    ~VUAlertPopover() override;

    void showRelativeToRect(const QRectF& rect, QWidget* view, PXPopover::Edge edge);
    void dismissAlert(QAbstractButton* button);

    Alert* alert() const { return m_alert; }
    PXPopover* popover() const { return m_popover; }
    bool shouldReleaseItself() const { return m_shouldReleaseItself; }
    void setShouldReleaseItself(bool v) { m_shouldReleaseItself = v; }

    // The objects whose popovers are up, in the order they were shown.
    static QList<VUAlertPopover*> liveList();

private:
    void leaveLiveList();

    QPointer<Alert> m_alert;
    Completion m_completion;
    QPointer<PXPopover> m_popover;
    bool m_shouldReleaseItself = false;
    bool m_left = false;
};
