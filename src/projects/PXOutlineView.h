#pragma once

// The lists of a project window and of the cloud panel.
//
// PXOutlineView (a QTreeView) remembers the row of the latest right-click
// (`rightSelectedIndex`, -1 over empty space) so context-menu commands know
// their target, lets its delegate give each row a menu, and tells a single
// click on the text of the already selected row apart from a double click
// by waiting the double-click interval. PXTableView is the same for a flat
// list. PXTableRowView paints the selection of a row; PXTableCellView is the
// row cell with an action button, and PXButtonRowView paints rows with such a
// button without a widget per row (the trash list).
//
// Rows are the visible rows from the top (as the user sees them), not the
// model's rows within a parent.

#include "projects/sidebar/PXOutlineViewInterface.h"

#include <QList>
#include <QIcon>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>

class PXOutlineView;
class PXTableView;
class PXTreeNode;
class QLabel;
class QTimer;
class QToolButton;

class PXOutlineViewDelegate
{
public:
    virtual ~PXOutlineViewDelegate() = default;
    // A single click on the text of the row that was already selected.
    virtual void outlineViewSingleClickAtTextFeildInCell(PXOutlineView *, int /*row*/) {}
    // A press ended with the same row selected as before it.
    virtual void outlineViewDidSelectedSameRow(PXOutlineView *, int /*row*/) {}
    // The context menu of a row; none gives the view's own menu.
    virtual QMenu *outlineViewMenu(PXOutlineView *, int /*row*/) { return nullptr; }
};

class PXTableViewDelegate
{
public:
    virtual ~PXTableViewDelegate() = default;
    virtual void tableViewDidClickedRow(PXTableView *, int /*row*/) {}
    virtual void tableViewSingleClickAtTextFeildInCell(PXTableView *, int /*row*/) {}
};

// The row cell of the trash and cloud lists: icon, text, action button.
class PXTableCellView : public QWidget
{
    Q_OBJECT
public:
    explicit PXTableCellView(QWidget *parent = nullptr);

    std::shared_ptr<PXTreeNode> item() const { return m_item.lock(); }
    void setItem(const std::shared_ptr<PXTreeNode> &item) { m_item = item; }
    QToolButton *funcBtn() const { return m_funcBtn; }
    QLabel *textField() const { return m_textField; }
    QLabel *imageView() const { return m_imageView; }
    bool menuEnable() const { return m_menuEnable; }
    void setMenuEnable(bool on) { m_menuEnable = on; }
    std::function<void(const std::shared_ptr<PXTreeNode> &)> funcBlock() const { return m_funcBlock; }
    void setFuncBlock(std::function<void(const std::shared_ptr<PXTreeNode> &)> block) { m_funcBlock = std::move(block); }
    // Runs the button's callback with the item.
    void funcBtnAction();

private:
    std::weak_ptr<PXTreeNode> m_item;
    QToolButton *m_funcBtn = nullptr;
    QLabel *m_textField = nullptr;
    QLabel *m_imageView = nullptr;
    bool m_menuEnable = true;
    std::function<void(const std::shared_ptr<PXTreeNode> &)> m_funcBlock;
};

// Paints rows: the selection in blue when the list has focus in the active
// window, else in grey; the item's icon and its name, cut in the middle.
class PXTableRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QColor selectionColor(bool focusedInActiveWindow);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Whether the row offers its context menu.
    virtual bool rowHasMenu(const QModelIndex &) const { return true; }
    // Where the row's name is drawn within its item rectangle.
    virtual QRect textRect(const QRect &itemRect, const QModelIndex &index) const;
};

// Paints the rows of a list whose top-level rows carry an action button
// (the trash list): icon, name and, on a top-level row, the button at the
// right end, laid out as PXTableCellView lays out its children. A press and
// release of the left button on the button runs the button block with the
// row's item, without selecting the row; hovering the button raises it and
// shows its tool tip. Rows below the top level have no button and no menu.
// Nothing is built per row, so a list of a thousand rows loads at once.
class PXButtonRowView : public PXTableRowView
{
    Q_OBJECT
public:
    // Installs itself as the view's item delegate and watches its viewport.
    explicit PXButtonRowView(QAbstractItemView *view);

    void setButtonIcon(const QIcon &icon)
    {
        m_icon = icon;
        m_iconPixmap = QPixmap();
    }
    // Shown instead of the icon when the icon is null.
    void setButtonText(const QString &text) { m_text = text; }
    void setButtonToolTip(const QString &text) { m_toolTip = text; }
    QString buttonToolTip() const { return m_toolTip; }
    void setButtonBlock(std::function<void(const std::shared_ptr<PXTreeNode> &)> block) { m_block = std::move(block); }
    static bool rowHasButton(const QModelIndex &index) { return index.isValid() && !index.parent().isValid(); }
    // The button of the row's item rectangle (its visual rect), or an empty
    // rectangle for a row without one.
    QRect buttonRect(const QModelIndex &index) const;
    bool rowHasMenu(const QModelIndex &index) const override { return rowHasButton(index); }
    QRect textRect(const QRect &itemRect, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QModelIndex buttonIndexAt(const QPoint &viewportPoint) const;
    void setHovered(const QModelIndex &index);

    QPointer<QAbstractItemView> m_view;
    QIcon m_icon;
    mutable QPixmap m_iconPixmap;
    QString m_text;
    QString m_toolTip;
    std::function<void(const std::shared_ptr<PXTreeNode> &)> m_block;
    QPersistentModelIndex m_hovered;
    QPersistentModelIndex m_pressed;
};

// Press collection shared by both lists: every press (a double click's
// second press too) starts a one-shot timer of the double-click interval;
// when a timer fires with exactly one press collected, the release ended on
// the pressed row and that row was selected before and after the press, the
// press is a single click on the row.
class PXClickCollector
{
public:
    QList<QPoint> clickEvents;
    bool mouseUp = false;
    int lastSelectedRow = -1;
    int pressedRow = -1;
    QPointer<QTimer> clickTimer;

    // Collects one press: its point, and a one-shot timer of the
    // double-click interval, owned by `owner`, that calls `fire`.
    void collect(QObject *owner, const QPoint &point, std::function<void()> fire);
};

class PXOutlineView : public QTreeView, public PXOutlineViewInterface
{
    Q_OBJECT
public:
    explicit PXOutlineView(QWidget *parent = nullptr);

    PXOutlineViewDelegate *outlineDelegate() const { return m_delegate; }
    void setOutlineDelegate(PXOutlineViewDelegate *delegate) { m_delegate = delegate; }
    int rightSelectedIndex() const { return m_rightSelectedIndex; }
    void setRightSelectedIndex(int row) { m_rightSelectedIndex = row; }
    bool isSearching() const { return m_isSearching; }
    void setIsSearching(bool on) { m_isSearching = on; }
    QString keyText() const { return m_keyText; }
    void setKeyText(const QString &text) { m_keyText = text; }
    bool mouseUp() const { return m_clicks.mouseUp; }
    // The view's own menu, shown when the delegate gives none.
    QMenu *viewMenu() const { return m_menu; }
    void setViewMenu(QMenu *menu) { m_menu = menu; }

    // ---- rows -----------------------------------------------------------------
    int numberOfRows() const;
    QModelIndex indexOfRow(int row) const;
    int rowOfIndex(const QModelIndex &index) const;
    int rowAtPoint(const QPoint &viewportPoint) const;
    // The selected row (the current one when selected, else the first
    // selected), -1 when none.
    int selectedRow() const;
    QList<int> selectedRows() const;
    void selectRowIndexes(const QList<int> &rows, bool extend);
    // Shows the rows selected without telling the selection's listeners
    // (the list's owner runs no selection handling for them).
    void showRowsSelected(const QList<int> &rows);
    // The row's rectangle in the viewport, and that of its text.
    QRect rectOfRow(int row) const;
    QRect textFieldRectOfRow(int row) const;
    // The row's cell widget, when the list uses cell widgets.
    PXTableCellView *cellAtRow(int row) const;
    // The tree item or model object the row shows.
    void *itemAtRow(int row) const;
    std::shared_ptr<PXTreeNode> treeNodeAtRow(int row) const;
    int rowForTreeNode(const PXTreeNode *item) const;

    // ---- PXOutlineViewInterface -----------------------------------------------
    void expandItem(PXTreeNode *item) override;
    void collapseItem(PXTreeNode *item, bool collapseChildren) override;
    bool isItemExpanded(const PXTreeNode *item) const;

    // Whether the view is in a window that is active and has the focus in it.
    bool drawsFocusedSelection() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void collectPress(const QPoint &point);
    void handleClicks();

    PXOutlineViewDelegate *m_delegate = nullptr;
    int m_rightSelectedIndex = -1;
    bool m_isSearching = false;
    QString m_keyText;
    PXClickCollector m_clicks;
    QPointer<QMenu> m_menu;
};

class PXTableView : public QTableView
{
    Q_OBJECT
public:
    explicit PXTableView(QWidget *parent = nullptr);

    PXTableViewDelegate *tableDelegate() const { return m_delegate; }
    void setTableDelegate(PXTableViewDelegate *delegate) { m_delegate = delegate; }
    int rightSelectedIndex() const { return m_rightSelectedIndex; }
    void setRightSelectedIndex(int row) { m_rightSelectedIndex = row; }
    bool mouseUp() const { return m_clicks.mouseUp; }
    QMenu *viewMenu() const { return m_menu; }
    void setViewMenu(QMenu *menu) { m_menu = menu; }
    int selectedRow() const;
    QRect textFieldRectOfRow(int row) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void collectPress(const QPoint &point);
    void handleClicks();

    PXTableViewDelegate *m_delegate = nullptr;
    int m_rightSelectedIndex = -1;
    PXClickCollector m_clicks;
    QPointer<QMenu> m_menu;
};
