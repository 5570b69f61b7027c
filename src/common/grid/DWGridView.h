#pragma once
// A scrollable grid of item views in one section. It is the content widget
// of a QScrollArea: the scroll area's viewport is the clip view and the
// scroll bar values are the clip view's bounds origin. The grid counts y
// downwards, like its items and its selection frame.
//
// It asks its data source for the number of items and for the view of each
// item, keeps views only for the items on screen (plus one row), recycles the
// others through a pool keyed by reuse identifier, keeps a selection, and
// reports hover, selection, clicks, context menus and drags to its delegate
// and, for most events, as notifications named after the grid class with the
// grid as object.
#include "common/grid/DWGridViewItemBase.h"
#include "common/grid/GridSupport.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include <QMenu>
class QScrollArea;
class QParallelAnimationGroup;
class DWGridView;
class DWSelectionFrameView;

// A location and a length of item indexes.
struct DWGridRange {
    qint64 location = 0;
    qint64 length = 0;
    friend bool operator==(const DWGridRange&, const DWGridRange&) = default;
};

// Supplies the items. The grid always asks for section 0.
class DWGridViewDataSource
{
public:
    virtual ~DWGridViewDataSource() = default;
    // Required. Not implemented: "no item" (NSNotFound).
    virtual qint64 gridViewNumberOfItemsInSection(DWGridView* grid, qint64 section);
    // Required; normally taken from dequeueReusableItemWithIdentifier or newly
    // made; the grid takes ownership. Not implemented: no item.
    virtual DWGridViewItemBase* gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64 section);
    virtual qint64 numberOfSectionsInGridView(DWGridView* grid);
    virtual QString gridViewTitleForHeaderInSection(DWGridView* grid, qint64 section);
    virtual QStringList sectionIndexTitlesForGridView(DWGridView* grid);
};

// Told of what happens in the grid; every call is optional and comes after
// the notification of the same event, if any. The section is always 0.
class DWGridViewDelegate
{
public:
    virtual ~DWGridViewDelegate() = default;
    virtual void gridViewWillHoverItemAtIndex(DWGridView*, qint64 /*index*/, qint64 /*section*/) {}
    virtual void gridViewWillUnhoverItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewWillSelectItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewDidSelectItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewWillDeselectItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewDidDeselectItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewWillDeselectAllItems(DWGridView*, const QList<DWGridViewItemBase*>& /*selected*/) {}
    virtual void gridViewDidDeselectAllItems(DWGridView*) {}
    virtual void gridViewDidClickItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewDidDoubleClickItemAtIndex(DWGridView*, qint64, qint64) {}
    virtual void gridViewDidActivateContextMenuWithIndexes(DWGridView*, const DWIndexSet&, qint64) {}
    // Points are in window coordinates (the top-level widget's, y down).
    virtual void gridViewDragItemWithIndex(DWGridView*, qint64 /*start*/, qint64 /*end*/, QPointF /*endPoint*/) {}
    virtual void gridViewGetLocationOfWindow(DWGridView*, QPointF /*location*/, DWGridViewItemBase* /*item*/) {}
    virtual void gridViewGetSelectItem(DWGridView*, DWGridViewItemBase* /*item*/) {}
};

class DWGridView : public QWidget
{
    Q_OBJECT
public:
    explicit DWGridView(QWidget* parent = nullptr);
    ~DWGridView() override;

    // A new grid named `name` as the content of a new scroll area in
    // `parent`, for a panel of items as wide as the area: the area has no
    // frame and no scrollers (a vertical scroller would narrow the clip view
    // and could take a column away; the grid still scrolls with the wheel)
    // and leaves the grid's size to the grid. The area is the grid's
    // enclosingScrollView().
    static DWGridView* makeInScrollArea(QWidget* parent, const QString& name);

    // Notification names and user-info keys.
    static const QString WillHoverItemNotification;        // "DWGridViewWillHoverItem"
    static const QString WillUnhoverItemNotification;      // "DWGridViewWillUnhoverItem"
    static const QString WillSelectItemNotification;       // "DWGridViewWillSelectItem"
    static const QString DidSelectItemNotification;        // "DWGridViewDidSelectItem"
    static const QString WillDeselectItemNotification;     // "DWGridViewWillDeselectItem"
    static const QString DidDeselectItemNotification;      // "DWGridViewDidDeselectItem"
    static const QString WillDeselectAllItemsNotification; // "DWGridViewWillDeselectAllItems"
    static const QString DidDeselectAllItemsNotification;  // "DWGridViewDidDeselectAllItems"
    static const QString DidClickItemNotification;         // "DWGridViewDidClickItem"
    static const QString DidDoubleClickItemNotification;   // "DWGridViewDidDoubleClickItem"
    static const QString RightMouseButtonClickedOnItemNotification;  // "DWGridViewRightMouseButtonClickedOnItem"
    static const QString SelectAllItemsNotification;       // "DWGridViewSelectAllItems"
    static const QString DeSelectAllItemsNotification;     // "DWGridViewDeSelectAllItems"
    static const QString ItemIndexKey;                     // "gridViewItemIndex" (quint64)
    static const QString SelectedItemsKey;                 // "DWGridViewSelectedItems"
    static const QString ItemsIndexSetKey;                 // "DWGridViewItemsIndexSetKey"

    // ---- properties ----
    DWGridViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DWGridViewDelegate* delegate) { m_delegate = delegate; }
    DWGridViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(DWGridViewDataSource* dataSource) { m_dataSource = dataSource; }

    QSizeF itemSize() const { return m_itemSize; }
    // Refreshes (animated, as an initial call) only when the size changes.
    void setItemSize(const QSizeF& size);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    bool scrollElasticity() const { return m_scrollElasticity; }
    void setScrollElasticity(bool elastic);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows);
    bool allowsMultipleSelectionWithDrag() const { return m_allowsMultipleSelectionWithDrag; }
    void setAllowsMultipleSelectionWithDrag(bool allows) { m_allowsMultipleSelectionWithDrag = allows; }
    bool useHover() const { return m_useHover; }
    void setUseHover(bool use) { m_useHover = use; }
    bool useCenterAlignment() const { return m_useCenterAlignment; }
    void setUseCenterAlignment(bool use) { m_useCenterAlignment = use; }
    bool isCanDelay() const { return m_isCanDelay; }
    void setIsCanDelay(bool delay) { m_isCanDelay = delay; }
    bool isDraging() const { return m_isDraging; }
    void setIsDraging(bool dragging) { m_isDraging = dragging; }
    bool isGetSelectItem() const { return m_isGetSelectItem; }
    void setIsGetSelectItem(bool report) { m_isGetSelectItem = report; }
    bool initialSelected() const { return m_initialSelected; }
    void setInitialSelected(bool initialSelected);
    void setFirstSelectedIndex(qint64 index) { m_lastSelectedIndex = index; }

    QMenu* itemContextMenu() const { return m_itemContextMenu; }
    void setItemContextMenu(QMenu* menu) { m_itemContextMenu = menu; }
    QMenu* rightClickMenu() const { return m_rightClickMenu; }
    qint64 selectIndex() const { return m_selectIndex; }
    void setSelectIndex(qint64 index) { m_selectIndex = index; }
    DWGridViewItemBase* moveItem() const { return m_moveItem; }
    void setMoveItem(DWGridViewItemBase* item) { m_moveItem = item; }

    bool useSelectionRing() const { return m_useSelectionRing; }
    void setUseSelectionRing(bool use) { m_useSelectionRing = use; }
    QString gridViewTitle() const { return m_gridViewTitle; }
    void setGridViewTitle(const QString& title) { m_gridViewTitle = title; }
    QWidget* headerView() const { return m_headerView; }
    void setHeaderView(QWidget* view) { m_headerView = view; }

    // ---- frame ----
    // The grid's frame in its clip view (double precision).
    QRectF frame() const;
    // Sets the frame, then refreshes as an initial call, animated only when
    // the width changed.
    void setFrame(const QRectF& frame);
    QScrollArea* enclosingScrollView() const;

    // ---- data ----
    void reloadData() { reloadDataAnimated(false); }
    void reloadDataAnimated(bool animated);
    DWGridViewItemBase* dequeueReusableItemWithIdentifier(const QString& identifier);

    // Forwarding of the optional data-source calls (the grid itself always
    // works with one section and never asks them).
    qint64 numberOfSectionsInGridView();
    QString titleForHeaderInSection(qint64 section);
    QStringList sectionIndexTitlesForGridView();

    // ---- geometry ----
    QRectF rectForItemAtIndex(qint64 index) const;
    // Hit test of a point in window coordinates.
    qint64 indexForItemAtLocation(QPointF windowPoint) const;
    quint64 columnsInGridView() const;
    quint64 allOverRowsInGridView() const;
    quint64 visibleRowsInGridView() const;
    DWGridRange visibleItemRange() const;
    // Bounds of the clip view; all zero outside a scroll area.
    QRectF clippedRect() const;
    double contentInset() const { return m_contentInset; }
    quint64 numberOfItems() const { return m_numberOfItems; }

    // ---- selection ----
    QList<DWGridViewItemBase*> selectedItems() const;
    DWIndexSet selectedIndexes() const;
    void selectItem(DWGridViewItemBase* item);
    void deSelectItem(DWGridViewItemBase* item);
    void deselectAllItems();
    void selectAllItems();
    DWIndexSet visibleIndexes() const;
    quint64 numberOfVisibleItems() const { return quint64(m_visibleItems.size()); }
    // The view now placed at an index, if any.
    DWGridViewItemBase* visibleItemAtIndex(qint64 index) const;

    // ---- incremental updates ----
    void insertItemAtIndex(qint64 index, bool animated);
    void insertItemsAtIndexes(const DWIndexSet& indexes, bool animated);
    void reloadItemsAtIndexes(const DWIndexSet& indexes, bool animated);
    void removeItemsAtIndexes(const DWIndexSet& indexes, bool animated);
    void beginUpdates() {}
    void endUpdates() {}

    // ---- interaction ----
    void selectItemAtIndex(qint64 index) { selectItemAtIndex(index, Qt::NoModifier); }
    // Shift and Control (the Command key) count; other modifiers are ignored.
    void selectItemAtIndex(qint64 index, Qt::KeyboardModifiers modifiers);
    void hoverItemAtIndex(qint64 index);
    void unHoverItemAtIndex(qint64 index);
    // Forgets the last hovered index without un-hovering its item.
    void mouseExited();
    void handleClicks();
    void handleSingleClickForItemAtIndex(qint64 index);
    void handleDoubleClickForItemAtIndex(qint64 index);
    void drawSelectionFrameForMousePointerAtLocation(QPointF gridPoint);
    void selectItemsCoveredBySelectionFrame(const QRectF& frame, Qt::KeyboardModifiers modifiers);
    qint64 boundIndexForItemAtLocation(QPointF windowPoint) const;
    // 1-based (column, row) of an index.
    QPair<qint64, qint64> locationForItemAtIndex(qint64 index) const;
    void drageItemWithLocation(QPointF point);
    // Builds the group menu ("新建分组", "删除分组", "重命名") as the grid's own
    // view menu; its actions are named addNewFile, deleteFile and renameItem.
    void congigFileListView();

    qint64 lastHoveredIndex() const { return m_lastHoveredIndex; }
    qint64 lastSelectedIndex() const { return m_lastSelectedIndex; }
    DWSelectionFrameView* selectionFrameView() const { return m_selectionFrameView; }
    QList<qint64> markedIndexes() const { return m_markedItems.keys(); }
    bool abortSelection() const { return m_abortSelection; }
    qsizetype pendingClickCount() const { return m_clickEvents.size(); }

    // Shows the item context menu and returns when it has closed. The default
    // runs QMenu::exec at the global position.
    using MenuPresenter = std::function<void(QMenu* menu, const QPoint& globalPosition)>;
    void setContextMenuPresenter(MenuPresenter presenter) { m_menuPresenter = std::move(presenter); }

    // Process-wide switch: when off, arranging sets end values at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();
    // Delay used to gather clicks while isCanDelay is on (0.5 s).
    static void setClickDelayForTesting(double seconds);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // forwarding to the data source
    qint64 numberOfItemsInSection(qint64 section);
    DWGridViewItemBase* itemAtIndex(qint64 index, qint64 section);

    void refreshGridViewAnimated(bool animated, bool initialCall);
    double computeContentInset() const;
    void updateReuseableItems();
    void updateVisibleItems();
    void arrangeGridViewItemsAnimated(bool animated);
    void updateVisibleRect();
    void setFrameSizeDirect(const QSizeF& size);
    void attachToScrollArea();
    // Stops the running fade; its views outside `items` end fully opaque.
    void finishFadesOutside(const QList<DWGridViewItemBase*>& items);
    void dropMovesOf(const QList<DWGridViewItemBase*>& items);
    void placeItems(const QList<DWGridViewItemBase*>& items, bool animated, double seconds,
                    bool fadeIn, bool rounded);

    void rightMouseDown(QMouseEvent* event);
    void mouseDragged(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    QPointF toWindow(QPointF gridPoint) const;
    QPointF fromWindow(QPointF windowPoint) const;

    void postItemEvent(const QString& name, qint64 index);
    // Deletes a view nothing holds any more.
    void releaseIfUnused(DWGridViewItemBase* item);
    void removeFromHierarchy(DWGridViewItemBase* item);

    DWGridViewDelegate* m_delegate = nullptr;
    DWGridViewDataSource* m_dataSource = nullptr;
    QSizeF m_itemSize;
    QColor m_backgroundColor;
    bool m_scrollElasticity = true;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsMultipleSelectionWithDrag = false;
    bool m_useHover = true;
    bool m_useCenterAlignment = false;
    bool m_isCanDelay = true;
    bool m_isDraging = false;
    bool m_isGetSelectItem = false;
    bool m_initialSelected = false;
    QPointer<QMenu> m_itemContextMenu;
    QMenu* m_rightClickMenu = nullptr;
    qint64 m_selectIndex = 0;
    QPointer<DWGridViewItemBase> m_moveItem;
    bool m_useSelectionRing = true;
    QString m_gridViewTitle;
    QPointer<QWidget> m_headerView;

    QRectF m_frame;
    std::map<qint64, DWGridViewItemBase*> m_visibleItems;
    QMap<QString, QSet<DWGridViewItemBase*>> m_reuseableItems;
    std::map<qint64, DWGridViewItemBase*> m_selectedItems;
    QMap<qint64, DWGridViewItemBase*> m_markedItems;
    quint64 m_numberOfItems = 0;
    double m_contentInset = 0;
    bool m_isInitialCall = true;
    qint64 m_lastHoveredIndex = dwgrid::NSNotFound;
    qint64 m_lastSelectedIndex = dwgrid::NSNotFound;

    QList<QPointF> m_clickEvents;  // release locations in window coordinates
    DWSelectionFrameView* m_selectionFrameView = nullptr;
    QPointF m_selectionFrameStart;
    bool m_mouseHasDragged = false;
    bool m_abortSelection = false;
    bool m_dragInProgress = false;
    QPointF m_dragStartPoint;
    qint64 m_dragStartIndex = dwgrid::NSNotFound;
    qint64 m_dragEndIndex = dwgrid::NSNotFound;
    QPointer<DWGridViewItemBase> m_dragItem;

    QPointer<QScrollArea> m_scrollArea;
    QPointer<QParallelAnimationGroup> m_arrangeAnimation;
    QPointer<QParallelAnimationGroup> m_fadeAnimation;
    MenuPresenter m_menuPresenter;
};

namespace NSView {
// True when `view` is one of `receiver`'s direct child widgets.
bool containsSubView(const QWidget* receiver, const QWidget* view);
// True when `receiver` is one of `view`'s direct child widgets.
bool isSubviewOfView(const QWidget* receiver, const QWidget* view);
}  // namespace NSView
