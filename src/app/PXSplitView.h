#pragma once

// The split view of the project window's panes: a splitter that posts one
// "NSSplitViewDidResizeSubviewsNotification" (object: the split view) when
// its divider moves and when it is resized, and that asks its delegate
// whether a pane may collapse.

#include <QSplitter>

#include <functional>

class PXSplitView : public QSplitter
{
    Q_OBJECT
public:
    explicit PXSplitView(Qt::Orientation orientation, QWidget *parent = nullptr);

    static const QString kDidResizeSubviewsNotification;

    // Whether a pane may collapse; none collapses without an answer.
    using CanCollapse = std::function<bool(PXSplitView *, QWidget *)>;
    void setCanCollapse(CanCollapse question);
    // Re-applies the collapse answers to every pane.
    void refreshCollapsible();
    // Whether a pane is collapsed (shown with no width).
    bool isSubviewCollapsed(QWidget *pane) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void postResize();
    CanCollapse m_canCollapse;
};
