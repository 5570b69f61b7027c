#pragma once
// The cloud trash pane at the bottom of the cloud panel: a header bar with
// the title and the arrow (the pane's open/collapse switch), and below it
// the list of trashed projects and maps. A trashed project's row shows the
// contents of its root folder directly beneath it; only top-level rows get
// the restore button and the list's context menu. The panel
// (PXUserInfoView) drives the pane: what is listed, what a click does.
#include "projects/PXOutlineView.h"

#include <QWidget>

#include <functional>
#include <memory>

class PXFileTreeModel;
class PXTreeNode;
class QLabel;
class QToolButton;

class PXCloudTrashPane : public QWidget, public PXOutlineViewDelegate
{
    Q_OBJECT
public:
    // The collapsed pane is the header bar alone.
    static constexpr int kBarHeight = 30;

    explicit PXCloudTrashPane(QWidget *parent = nullptr);
    ~PXCloudTrashPane() override;

    QWidget *headerBar() const { return m_headerBar; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *arrow() const { return m_arrow; }
    PXOutlineView *listView() const { return m_listView; }
    PXFileTreeModel *listModel() const { return m_model; }

    // "wasteList_open" (collapsed) or "wasteList_close" (open).
    void setArrowImage(const QString &name);
    QString arrowImage() const { return m_arrowImage; }

    // Shows the items as the top-level rows, with a cell per row.
    void reload(const QList<std::shared_ptr<PXTreeNode>> &items);
    std::shared_ptr<PXTreeNode> itemAtRow(int row) const;
    int rowOfItem(const std::shared_ptr<PXTreeNode> &item) const;
    // The list's height: the pane's height less the header bar's (none
    // while the pane is collapsed to its bar).
    void fitListHeight();

    // What the panel does: the header's action, a top-level row's restore
    // button, and a selection (a change, or a click on the selected row).
    std::function<void()> headerAction;
    std::function<void(const std::shared_ptr<PXTreeNode> &)> restoreBlock;
    std::function<void()> selectionBlock;

    // ---- PXOutlineViewDelegate ----
    void outlineViewDidSelectedSameRow(PXOutlineView *, int row) override;
    // No menu of the pane's own: the list falls back to its menu.
    QMenu *outlineViewMenu(PXOutlineView *, int) override { return nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_headerBar = nullptr;
    QWidget *m_line = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_arrow = nullptr;
    PXOutlineView *m_listView = nullptr;
    PXFileTreeModel *m_model = nullptr;
    QString m_arrowImage;
};
