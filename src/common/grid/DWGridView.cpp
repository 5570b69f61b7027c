/*
 * Lays out equally sized item views in a scrolled grid, creating them for the rows around the
 * visible part and pooling those that leave it. A refresh sizes the grid at once and queues a pass
 * that pools, fetches and places items; scrolling runs the same three steps directly. Pointer
 * events become item indexes and change the selection, which is reported by notifications and
 * delegate calls. A view can be held by the visible map, the selection, the marked items and the
 * pool, so it must leave a store before releaseIfUnused() may delete it.
 */
#include "common/grid/DWGridView.h"

#include "common/grid/Logging.h"
#include "common/grid/DWSelectionFrameView.h"
#include "common/widgets/ViewGeometry.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using dwgrid::NSNotFound;

const QString DWGridView::WillHoverItemNotification = QStringLiteral("DWGridViewWillHoverItem");
const QString DWGridView::WillUnhoverItemNotification = QStringLiteral("DWGridViewWillUnhoverItem");
const QString DWGridView::WillSelectItemNotification = QStringLiteral("DWGridViewWillSelectItem");
const QString DWGridView::DidSelectItemNotification = QStringLiteral("DWGridViewDidSelectItem");
const QString DWGridView::WillDeselectItemNotification = QStringLiteral("DWGridViewWillDeselectItem");
const QString DWGridView::DidDeselectItemNotification = QStringLiteral("DWGridViewDidDeselectItem");
const QString DWGridView::WillDeselectAllItemsNotification = QStringLiteral("DWGridViewWillDeselectAllItems");
const QString DWGridView::DidDeselectAllItemsNotification = QStringLiteral("DWGridViewDidDeselectAllItems");
const QString DWGridView::DidClickItemNotification = QStringLiteral("DWGridViewDidClickItem");
const QString DWGridView::DidDoubleClickItemNotification = QStringLiteral("DWGridViewDidDoubleClickItem");
const QString DWGridView::RightMouseButtonClickedOnItemNotification =
    QStringLiteral("DWGridViewRightMouseButtonClickedOnItem");
const QString DWGridView::SelectAllItemsNotification = QStringLiteral("DWGridViewSelectAllItems");
const QString DWGridView::DeSelectAllItemsNotification = QStringLiteral("DWGridViewDeSelectAllItems");
// Keys of the notification payloads: the item index travels as a quint64, the selected items as a
// list of views, and the index set as a DWIndexSet.
const QString DWGridView::ItemIndexKey = QStringLiteral("gridViewItemIndex");
const QString DWGridView::SelectedItemsKey = QStringLiteral("DWGridViewSelectedItems");
const QString DWGridView::ItemsIndexSetKey = QStringLiteral("DWGridViewItemsIndexSetKey");

namespace {
// Shared by all grids of the process. When off, placeItems() sets final frames at once, and
// removed or reloaded views leave without a delay.
bool s_animationsEnabled = true;
// Seconds that released clicks are collected before handleClicks() sorts them into single and
// double clicks; it applies while m_isCanDelay is set.
double s_clickDelay = 0.5;
constexpr double kInitialArrangeSeconds = 0.35;
constexpr double kArrangeSeconds = 0.15;
// Distance from the press point, per axis, at which a pressed pointer starts to drag an item.
constexpr double kDragThreshold = 5.0;
}  // namespace

// ---- data source defaults -------------------------------------------------

qint64 DWGridViewDataSource::gridViewNumberOfItemsInSection(DWGridView*, qint64) { return NSNotFound; }
DWGridViewItemBase* DWGridViewDataSource::gridViewItemAtIndex(DWGridView*, qint64, qint64) { return nullptr; }
qint64 DWGridViewDataSource::numberOfSectionsInGridView(DWGridView*) { return NSNotFound; }
QString DWGridViewDataSource::gridViewTitleForHeaderInSection(DWGridView*, qint64) { return {}; }
QStringList DWGridViewDataSource::sectionIndexTitlesForGridView(DWGridView*) { return {}; }

// ---- construction ---------------------------------------------------------

DWGridView::DWGridView(QWidget* parent) : QWidget(parent)
{
    NSView::setFlipped(this, true);
    m_itemSize = DWGridViewItemBase::defaultItemSize();
    m_backgroundColor = palette().color(QPalette::Button);
    // Holds the frame with its fractions, while the widget's own geometry is whole pixels; frame()
    // reconciles the two.
    m_frame = QRectF(0, 0, width(), height());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A right press is handled in mousePressEvent; the grid's own view menu
    // is never shown and the press must not reach the parent either.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // exec() returns once the menu has closed, so rightMouseDown() goes on after the user's
    // choice. Another presenter can replace it.
    m_menuPresenter = [](QMenu* menu, const QPoint& globalPosition) { menu->exec(globalPosition); };
    // Covers a viewport passed as the constructor's parent; later moves arrive as ParentChange in
    // event().
    attachToScrollArea();
}

DWGridView::~DWGridView()
{
    if (m_arrangeAnimation)
        m_arrangeAnimation->stop();
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    // Views the grid holds outside its own children: pooled ones, and
    // selected or marked ones of an earlier build.
    QSet<DWGridViewItemBase*> held;
    // A set, because one view may be both selected and marked and must not be deleted twice.
    for (const auto& set : std::as_const(m_reuseableItems))
        for (auto* item : set)
            held.insert(item);
    for (const auto& [index, item] : m_selectedItems)
        held.insert(item);
    for (auto* item : std::as_const(m_markedItems))
        held.insert(item);
    m_visibleItems.clear();
    m_selectedItems.clear();
    m_markedItems.clear();
    m_reuseableItems.clear();
    for (auto* item : held) {
        // A view that still has a parent is deleted by that parent; deleting parentless ones here
        // keeps the two paths apart.
        if (item && !item->parentWidget())
            delete item;
    }
}

DWGridView* DWGridView::makeInScrollArea(QWidget* parent, const QString& name)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The grid computes its own height in refreshGridViewAnimated(); a resizable scroll area would
    // overrule it.
    area->setWidgetResizable(false);
    // Hidden scroll bars still keep their values, which clippedRect() reads and whose changes
    // drive the visible items.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new DWGridView;
    grid->setObjectName(name);
    // Reparents the grid into the viewport, which raises ParentChange and so connects it to the
    // area. The area now owns the grid; callers reach it through enclosingScrollView().
    area->setWidget(grid);
    return grid;
}

void DWGridView::setAnimationsEnabled(bool enabled) { s_animationsEnabled = enabled; }
bool DWGridView::animationsEnabled() { return s_animationsEnabled; }
void DWGridView::setClickDelayForTesting(double seconds) { s_clickDelay = seconds; }

QScrollArea* DWGridView::enclosingScrollView() const { return m_scrollArea; }

void DWGridView::attachToScrollArea()
{
    QScrollArea* area = nullptr;
    if (QWidget* clip = parentWidget()) {
        // A scroll area's widget is a child of the viewport, whose parent is the area. The
        // viewport test rejects a grid that sits elsewhere inside a scroll area.
        if (auto* candidate = qobject_cast<QScrollArea*>(clip->parentWidget());
            candidate && candidate->viewport() == clip)
            area = candidate;
    }
    // Returning here for an unchanged area keeps the signals from being connected twice.
    if (area == m_scrollArea)
        return;
    if (m_scrollArea) {
        // Without this, the former area's scroll bars and viewport would go on updating a grid
        // that has moved away.
        m_scrollArea->horizontalScrollBar()->disconnect(this);
        m_scrollArea->verticalScrollBar()->disconnect(this);
        m_scrollArea->viewport()->removeEventFilter(this);
    }
    m_scrollArea = area;
    if (!area)
        return;
    // The scroll area draws its background; every change of the visible part
    // (either scroll value, or the viewport's size) updates the visible items.
    area->setAutoFillBackground(true);
    area->viewport()->setAutoFillBackground(true);
    // Applies a colour that was set while there was no scroll area to paint it.
    setBackgroundColor(m_backgroundColor);
    connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRect(); });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRect(); });
    // A viewport can change size without any scroll value changing, so the signals above do not
    // suffice.
    area->viewport()->installEventFilter(this);
}

bool DWGridView::event(QEvent* event)
{
    // The new parent is already in place when this event arrives, so the lookup sees the current
    // hierarchy.
    if (event->type() == QEvent::ParentChange)
        attachToScrollArea();
    return QWidget::event(event);
}

bool DWGridView::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scrollArea && watched == m_scrollArea->viewport() && event->type() == QEvent::Resize)
        updateVisibleRect();
    return QWidget::eventFilter(watched, event);
}

// ---- properties -----------------------------------------------------------

void DWGridView::setItemSize(const QSizeF& size)
{
    if (size == m_itemSize)
        return;
    m_itemSize = size;
    // Runs as an initial arrangement, since a new size may change the columns and so the cell of
    // nearly any item.
    refreshGridViewAnimated(true, true);
}

void DWGridView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    // Without a scroll area the colour is just stored; attachToScrollArea() applies it later.
    if (m_scrollArea) {
        QPalette pal = m_scrollArea->palette();
        pal.setColor(QPalette::Window, color);
        m_scrollArea->setPalette(pal);
        QPalette vp = m_scrollArea->viewport()->palette();
        vp.setColor(QPalette::Window, color);
        m_scrollArea->viewport()->setPalette(vp);
    }
}

void DWGridView::setScrollElasticity(bool elastic)
{
    // Scroll areas here have no elastic overscroll; the setting is kept for
    // owners.
    m_scrollElasticity = elastic;
}

void DWGridView::setAllowsMultipleSelection(bool allows)
{
    m_allowsMultipleSelection = allows;
    if (!allows && !m_selectedItems.empty()) {
        // Goes out while the items are still in the store. No per-item notification or delegate
        // call follows on this path.
        dwgrid::postNotification(DeSelectAllItemsNotification, this);
        // The store is emptied before the release, because releaseIfUnused() keeps any view it
        // still finds there. The clear() makes the moved-from map certainly empty.
        auto old = std::move(m_selectedItems);
        m_selectedItems.clear();
        for (const auto& [index, item] : old)
            releaseIfUnused(item);
    }
}

void DWGridView::setInitialSelected(bool initialSelected)
{
    m_initialSelected = initialSelected;
    // Makes item 0 the anchor for the next click without selecting it or sending any notice.
    if (initialSelected && m_lastSelectedIndex == NSNotFound)
        m_lastSelectedIndex = 0;
}

// ---- frame ----------------------------------------------------------------

QRectF DWGridView::frame() const
{
    QRectF f = m_frame;
    // The stored frame counts as long as it rounds to the widget's size. If something else resized
    // the widget, the real size wins.
    if (NSView::roundedRect(f).size() != size())
        f.setSize(size());
    // Inside a scroll area pos() is the negative scroll offset, so the origin is reported as 0,0
    // instead.
    f.moveTopLeft(m_scrollArea ? QPointF(0, 0) : QPointF(pos()));
    return f;
}

void DWGridView::setFrame(const QRectF& rect)
{
    // Must be read before m_frame is overwritten, as frame() is built from it. Just a change of
    // width animates, since the width decides the columns.
    const bool widthChanged = rect.width() != frame().width();
    m_frame = rect;
    // Inside a scroll area the position belongs to the area's scrolling and is left alone.
    if (!m_scrollArea)
        move(NSView::roundedRect(rect).topLeft());
    resize(NSView::roundedRect(rect).size());
    refreshGridViewAnimated(widthChanged, true);
}

void DWGridView::setFrameSizeDirect(const QSizeF& size)
{
    // Resizes without a refresh. refreshGridViewAnimated() calls this, so going through setFrame()
    // would start another refresh each time.
    m_frame.setSize(size);
    resize(NSView::roundedRect(QRectF(m_frame.topLeft(), size)).size());
}

QRectF DWGridView::clippedRect() const
{
    // With an empty rectangle the grid works as one column with no visible rows, so
    // visibleItemRange() covers at most one item.
    if (!m_scrollArea)
        return QRectF();
    const QWidget* clip = m_scrollArea->viewport();
    // The visible part in grid coordinates: the scroll values give its origin, the viewport its
    // size.
    return QRectF(m_scrollArea->horizontalScrollBar()->value(), m_scrollArea->verticalScrollBar()->value(),
                  clip->width(), clip->height());
}

// ---- geometry -------------------------------------------------------------

quint64 DWGridView::columnsInGridView() const
{
    const float clipWidth = float(clippedRect().width());
    // Partly fitting columns do not count: a width of 500 with items 120 wide gives 4.17 and so 4
    // columns.
    const float quotient = float(double(clipWidth) / m_itemSize.width());
    const double columns = std::floor(double(quotient));
    // At least one column, even in a narrow or missing viewport, because the index arithmetic
    // divides by this number.
    return columns < 1.0 ? 1 : quint64(columns);
}

quint64 DWGridView::allOverRowsInGridView() const
{
    const float items = float(m_numberOfItems);
    const float columns = float(columnsInGridView());
    // A last row that is partly filled counts as a whole one: 10 items in 4 columns give 2.5 and
    // so 3 rows. No items give 0.
    return quint64(std::ceil(items / columns));
}

quint64 DWGridView::visibleRowsInGridView() const
{
    const float clipHeight = float(clippedRect().height());
    const float quotient = float(double(clipHeight) / m_itemSize.height());
    // Rounded up so that a partly shown row counts: a height of 250 with items 100 high gives 3.
    const double rows = std::ceil(double(quotient));
    return rows < 0 ? 0 : quint64(rows);
}

double DWGridView::computeContentInset() const
{
    if (!m_useCenterAlignment)
        return 0.0;
    // Half the width left beside the columns: 500 - 4 * 120 = 20 gives an inset of 10. The same
    // value is used above the first row.
    const double spare = clippedRect().width() - m_itemSize.width() * double(columnsInGridView());
    return double(std::floor(float(spare * 0.5)));
}

QRectF DWGridView::rectForItemAtIndex(qint64 index) const
{
    const qint64 columns = qint64(columnsInGridView());
    // Items fill rows from left to right. With 4 columns, items of 120 by 100 and an inset of 10,
    // index 6 is column 2, row 1 and starts at (250, 110).
    const qint64 column = index % columns;
    const qint64 row = index / columns;
    return QRectF(m_itemSize.width() * double(column) + m_contentInset,
                  m_itemSize.height() * double(row) + m_contentInset, m_itemSize.width(), m_itemSize.height());
}

// Presses, drags and clicks are kept in window coordinates and mapped back when used, so the
// scroll position of that later moment applies.
QPointF DWGridView::toWindow(QPointF gridPoint) const { return mapTo(window(), gridPoint); }
QPointF DWGridView::fromWindow(QPointF windowPoint) const { return mapFrom(window(), windowPoint); }

qint64 DWGridView::indexForItemAtLocation(QPointF windowPoint) const
{
    const QPointF p = fromWindow(windowPoint);
    const double columns = double(columnsInGridView());
    // The right edge must be refused here: with 4 columns, a point in a fifth one would compute as
    // the first item of the next row.
    if (p.x() < m_contentInset || p.x() >= m_contentInset + columns * m_itemSize.width() || p.y() < m_contentInset)
        return NSNotFound;
    const qint64 column = qint64(std::floor((p.x() - m_contentInset) / m_itemSize.width()));
    const qint64 row = qint64(std::floor((p.y() - m_contentInset) / m_itemSize.height()));
    const qint64 index = column + row * qint64(columnsInGridView());
    // Catches the empty cells after the last item: with 10 items in 4 columns, column 3 of row 2
    // gives 11, which is no item.
    if (index < 0 || quint64(index) >= m_numberOfItems)
        return NSNotFound;
    return index;
}

DWGridRange DWGridView::visibleItemRange() const
{
    const QRectF clip = clippedRect();
    const qint64 columns = qint64(columnsInGridView());
    const qint64 count = qint64(m_numberOfItems);
    qint64 location = 0;
    if (clip.y() > m_itemSize.height()) {
        // Starts at the row cut by the top edge. With items 100 high, 4 columns and an offset of
        // 250, rowsAbove is 3 and location 12 - 4 = 8. At exactly 200 it is 4, one row earlier.
        const float rowsAbove = std::ceil(float(clip.y()) / float(m_itemSize.height()));
        location = qint64(float(columns) * rowsAbove - float(columns));
    }
    // One row more than fits, because a scrolled view can show parts of two rows at its edges.
    qint64 length = std::min<qint64>(count, columns * qint64(visibleRowsInGridView() + 1));
    // Cuts the range at the last item. If the count has shrunk below location, the length becomes
    // 0 and not negative.
    if (location + length > count)
        length = std::max<qint64>(0, count - location);
    return {location, length};
}

// ---- data -----------------------------------------------------------------

qint64 DWGridView::numberOfItemsInSection(qint64 section)
{
    if (!m_dataSource)
        return NSNotFound;
    return m_dataSource->gridViewNumberOfItemsInSection(this, section);
}

DWGridViewItemBase* DWGridView::itemAtIndex(qint64 index, qint64 section)
{
    if (!m_dataSource)
        return nullptr;
    return m_dataSource->gridViewItemAtIndex(this, index, section);
}

qint64 DWGridView::numberOfSectionsInGridView()
{
    return m_dataSource ? m_dataSource->numberOfSectionsInGridView(this) : NSNotFound;
}

QString DWGridView::titleForHeaderInSection(qint64 section)
{
    return m_dataSource ? m_dataSource->gridViewTitleForHeaderInSection(this, section) : QString();
}

QStringList DWGridView::sectionIndexTitlesForGridView()
{
    return m_dataSource ? m_dataSource->sectionIndexTitlesForGridView(this) : QStringList();
}

void DWGridView::reloadDataAnimated(bool animated)
{
    const qint64 count = numberOfItemsInSection(0);
    // A data source that gives no count has no items.
    m_numberOfItems = (count == NSNotFound || count < 0) ? 0 : quint64(count);
    // The stores are moved out first, so that releaseIfUnused() finds these views just through the
    // selection or the marked items, which keep theirs across a reload.
    auto visible = std::move(m_visibleItems);
    m_visibleItems.clear();
    auto pool = std::move(m_reuseableItems);
    m_reuseableItems.clear();
    // Views must lose their parent before the release below, which spares children of the grid.
    for (const auto& [index, item] : visible)
        removeFromHierarchy(item);
    for (const auto& [index, item] : visible)
        releaseIfUnused(item);
    // Pooled views go too, so dequeueing finds nothing until views are pooled again.
    for (const auto& set : std::as_const(pool))
        for (auto* item : set)
            releaseIfUnused(item);
    refreshGridViewAnimated(animated, true);
}

DWGridViewItemBase* DWGridView::dequeueReusableItemWithIdentifier(const QString& identifier)
{
    // Gives null when nothing with this identifier is pooled; the data source then has to create a
    // view.
    auto it = m_reuseableItems.find(identifier);
    if (it == m_reuseableItems.end() || it->isEmpty())
        return nullptr;
    DWGridViewItemBase* item = *it->begin();
    // The view leaves the pool here and is in no store until updateVisibleItems() takes it from
    // the data source.
    it->erase(it->begin());
    // Clears the previous cell's data, so that it cannot show up in the new one.
    item->setRepresentedObject(QVariant());
    return item;
}

void DWGridView::refreshGridViewAnimated(bool animated, bool initialCall)
{
    // Read by the queued pass, not by this call: when several refreshes are requested in a row,
    // the last value applies to the first pass that runs.
    m_isInitialCall = initialCall;
    // With 10 items in 4 columns, a height of 100 and an inset of 10 this is 20 + 300 = 320.
    const double needed = 2.0 * m_contentInset + m_itemSize.height() * double(allOverRowsInGridView());
    const QRectF current = frame();
    // A difference of up to one pixel is put down to rounding and causes no resize.
    if (std::abs(needed - current.height()) > 1.0) {
        const double scrollHeight = m_scrollArea ? double(m_scrollArea->height()) : 0.0;
        // Never shorter than the scroll area, so the space below a few items still belongs to the
        // grid and a click there clears the selection.
        setFrameSizeDirect(QSizeF(current.width(), std::max(needed, scrollHeight)));
    }
    m_contentInset = computeContentInset();
    // Queued, so the work runs after the caller has finished and several changes can settle first.
    // With the grid as context, the call is dropped if the grid is destroyed before.
    QMetaObject::invokeMethod(
        this,
        [this, animated] {
            // Computed again, since the viewport may have changed size while the call was waiting.
            m_contentInset = computeContentInset();
            // The order matters: views are pooled first so that the data source can dequeue them
            // in the next step, and placed once all are there.
            updateReuseableItems();
            updateVisibleItems();
            arrangeGridViewItemsAnimated(animated);
        },
        Qt::QueuedConnection);
}

void DWGridView::updateReuseableItems()
{
    // While anything is selected no view is pooled, as a selected view could otherwise be handed
    // out for another index. Views scrolled away then stay in the visible map.
    if (!m_selectedItems.empty())
        return;
    const DWGridRange range = visibleItemRange();
    for (auto it = m_visibleItems.begin(); it != m_visibleItems.end();) {
        DWGridViewItemBase* item = it->second;
        const qint64 index = it->first;
        // The range is half open: location 8 and length 16 cover indexes 8 to 23.
        const bool inRange = index >= range.location && index < range.location + range.length;
        if (!inRange && item->isReuseable()) {
            // Erased before pooling, so that one view is never both visible and free for reuse.
            // erase() returns the next entry, which keeps the loop valid.
            it = m_visibleItems.erase(it);
            removeFromHierarchy(item);
            item->prepareForReuse();
            m_reuseableItems[item->reuseIdentifier()].insert(item);
        } else {
            ++it;
        }
    }
}

void DWGridView::updateVisibleItems()
{
    const DWGridRange range = visibleItemRange();
    for (qint64 index = range.location; index < range.location + range.length; ++index) {
        // An index that has a view keeps it; the data source is asked just for the gaps.
        if (m_visibleItems.count(index))
            continue;
        DWGridViewItemBase* item = itemAtIndex(index, 0);
        // Without a view the cell stays empty, and the data source is asked again on the next
        // pass.
        if (!item)
            continue;
        item->setIndex(index);
        // setParent() hides a widget, hence the check here and the show() below.
        if (item->parentWidget() != this)
            item->setParent(this);
        if (m_isInitialCall) {
            // Starts transparent in its own cell. placeItems() brings the alpha back to 1,
            // animated or not, so an arrangement has to follow this step.
            item->setAlphaValue(0.0);
            NSView::setFrame(item, NSView::integralRect(rectForItemAtIndex(index)));
        }
        m_visibleItems[index] = item;
        // After a refresh that is not initial, or while scrolling, the view gets its frame from
        // the arrangement that comes next.
        item->show();
    }
}

void DWGridView::finishFadesOutside(const QList<DWGridViewItemBase*>& items)
{
    if (!m_fadeAnimation)
        return;
    // Views of the stopped fade that the new arrangement does not fade (gone
    // to the pool, say) get their end value, or a later reuse would show
    // them half transparent.
    for (int i = 0; i < m_fadeAnimation->animationCount(); ++i) {
        auto* fade = qobject_cast<QPropertyAnimation*>(m_fadeAnimation->animationAt(i));
        auto* item = fade ? qobject_cast<DWGridViewItemBase*>(fade->targetObject()) : nullptr;
        // Items that are arranged again keep their present alpha, from which placeItems() takes
        // them to 1.
        if (item && !items.contains(item))
            item->setAlphaValue(1.0);
    }
    m_fadeAnimation->stop();
}

void DWGridView::dropMovesOf(const QList<DWGridViewItemBase*>& items)
{
    // Moves of an older arrangement still under way would take these items
    // back to their old cells, while they run and once more when they end.
    QParallelAnimationGroup* group = m_arrangeAnimation;
    if (!group)
        return;
    for (DWGridViewItemBase* item : items) {
        // Removes the handler that would set the old target frame when the group finishes. It was
        // connected with the item as receiver, so it can be removed for this item alone.
        disconnect(group, &QAbstractAnimation::finished, item, nullptr);
        // Runs backwards because taking an animation out shifts the ones behind it.
        for (int i = group->animationCount() - 1; i >= 0; --i) {
            auto* move = qobject_cast<QPropertyAnimation*>(group->animationAt(i));
            // takeAnimation() hands over ownership, so the move has to be deleted here. Moves of
            // other items run on.
            if (move && move->targetObject() == item)
                delete group->takeAnimation(i);
        }
    }
}

void DWGridView::placeItems(const QList<DWGridViewItemBase*>& items, bool animated, double seconds, bool fadeIn,
                            bool rounded)
{
    // Both the caller's wish and the process-wide switch are needed. Items must already carry
    // their new index, since the target cells are computed from it.
    if (animated && s_animationsEnabled) {
        // A new arrangement takes over the moves of the last one. Fades run
        // in their own group, which only a later fade replaces: stopping a
        // fade half-way would leave its items transparent for good.
        if (m_arrangeAnimation)
            m_arrangeAnimation->stop();
        // A group stopped before its end does not emit finished(), so the old target frames are
        // not applied after the new moves begin.
        auto* group = new QParallelAnimationGroup(this);
        QParallelAnimationGroup* fades = nullptr;
        if (fadeIn) {
            finishFadesOutside(items);
            fades = new QParallelAnimationGroup(this);
        }
        for (DWGridViewItemBase* item : items) {
            const QRectF rect = rectForItemAtIndex(item->index());
            const QRectF target = rounded ? NSView::integralRect(rect) : rect;
            // No start value is set, so the move begins wherever the item is now, even in the
            // middle of an earlier one.
            auto* move = new QPropertyAnimation(item, "geometry", group);
            move->setDuration(int(seconds * 1000));
            // The animated geometry holds whole pixels; a target with fractions is restored by the
            // handler below.
            move->setEndValue(NSView::frameToQt(target, height(), true));
            group->addAnimation(move);
            if (fades) {
                auto* fade = new QPropertyAnimation(item, "alphaValue", fades);
                fade->setDuration(int(seconds * 1000));
                // Starts at the present alpha too: 0 for new views, while views already opaque
                // stay so.
                fade->setEndValue(1.0);
                fades->addAnimation(fade);
            }
            // The exact frame is kept once the move has ended.
            QPointer<DWGridViewItemBase> guard(item);
            // With the item as context the connection ends with the item, and dropMovesOf() can
            // cut it.
            connect(group, &QAbstractAnimation::finished, item, [guard, target] {
                if (guard)
                    NSView::setFrame(guard, target);
            });
        }
        m_arrangeAnimation = group;
        // The group deletes itself when it ends or is stopped.
        group->start(QAbstractAnimation::DeleteWhenStopped);
        if (fades) {
            m_fadeAnimation = fades;
            fades->start(QAbstractAnimation::DeleteWhenStopped);
        }
        return;
    }
    // Without this, a move still running would pull the items away from the frames set below.
    dropMovesOf(items);
    if (fadeIn)
        finishFadesOutside(items);
    for (DWGridViewItemBase* item : items) {
        const QRectF rect = rectForItemAtIndex(item->index());
        if (fadeIn)
            item->setAlphaValue(1.0);
        NSView::setFrame(item, rounded ? NSView::integralRect(rect) : rect);
    }
}

void DWGridView::arrangeGridViewItemsAnimated(bool animated)
{
    // With nothing to place, m_isInitialCall stays set, so the first items that appear later still
    // get the initial placement.
    if (m_visibleItems.empty())
        return;
    QList<DWGridViewItemBase*> items;
    for (const auto& [index, item] : m_visibleItems)
        items.append(item);
    if (m_isInitialCall) {
        // Cleared before placing, so that scrolling and later passes use the plain arrangement in
        // the last branch.
        m_isInitialCall = false;
        // Animated, items fade in and move to their exact cells; otherwise
        // they appear at once in the rounded cells.
        if (animated)
            placeItems(items, true, kInitialArrangeSeconds, true, false);
        else
            placeItems(items, false, 0, true, true);
    } else {
        // Later arrangements do not fade: views just move to their rounded cells in the shorter
        // time, or jump there.
        placeItems(items, animated, kArrangeSeconds, false, true);
    }
}

void DWGridView::updateVisibleRect()
{
    // The same steps as in a queued refresh. Placing without animation also ends moves of these
    // items that are still running.
    updateReuseableItems();
    updateVisibleItems();
    arrangeGridViewItemsAnimated(false);
}

void DWGridView::removeFromHierarchy(DWGridViewItemBase* item)
{
    // A view that has been given another parent is left alone.
    if (!item || item->parentWidget() != this)
        return;
    item->hide();
    // From here no parent deletes the view. It has to go into a store or through
    // releaseIfUnused(), or it would leak.
    item->setParent(nullptr);
}

void DWGridView::releaseIfUnused(DWGridViewItemBase* item)
{
    if (!item)
        return;
    // Callers take the view out of the store they are clearing before they call; a view found in
    // any of the four stores lives on.
    for (const auto& [index, held] : m_visibleItems)
        if (held == item)
            return;
    for (const auto& [index, held] : m_selectedItems)
        if (held == item)
            return;
    for (auto* held : std::as_const(m_markedItems))
        if (held == item)
            return;
    for (const auto& set : std::as_const(m_reuseableItems))
        if (set.contains(item))
            return;
    // A child of the grid is still in use or will be deleted along with it.
    if (item->parentWidget() == this)
        return;
    item->hide();
    // Deferred, because this can run inside an event or callback that still uses the view.
    item->deleteLater();
}

// ---- selection store ------------------------------------------------------

void DWGridView::postItemEvent(const QString& name, qint64 index)
{
    // Receivers must read the index as a quint64, the type it is wrapped in here.
    dwgrid::postNotification(name, this, {{ItemIndexKey, QVariant::fromValue(quint64(index))}});
}

QList<DWGridViewItemBase*> DWGridView::selectedItems() const
{
    QList<DWGridViewItemBase*> items;
    for (const auto& [index, item] : m_selectedItems)
        items.append(item);
    return items;
}

DWIndexSet DWGridView::selectedIndexes() const
{
    DWIndexSet set;
    // Uses the view's present index and not the key: the two differ once an insertion has shifted
    // a selected view.
    for (const auto& [index, item] : m_selectedItems)
        set.insert(item->index());
    return set;
}

DWGridViewItemBase* DWGridView::visibleItemAtIndex(qint64 index) const
{
    auto it = m_visibleItems.find(index);
    // Null for an index that is scrolled away, out of range, or left without a view by the data
    // source.
    return it == m_visibleItems.end() ? nullptr : it->second;
}

DWIndexSet DWGridView::visibleIndexes() const
{
    DWIndexSet set;
    // Taken from the geometry and not from the map, so it can contain indexes that have no view
    // yet.
    const DWGridRange range = visibleItemRange();
    for (qint64 i = range.location; i < range.location + range.length; ++i)
        set.insert(i);
    return set;
}

void DWGridView::selectItem(DWGridViewItemBase* item)
{
    if (!item)
        return;
    const qint64 index = item->index();
    // An index already in the store sends no second round of notices, so callers may pass selected
    // items freely.
    if (m_selectedItems.count(index))
        return;
    // Notification first, then delegate, both before and after the change. When the second pair
    // runs, the item is already part of selectedItems().
    postItemEvent(WillSelectItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewWillSelectItemAtIndex(this, index, 0);
    item->setSelected(true);
    m_selectedItems[index] = item;
    postItemEvent(DidSelectItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewDidSelectItemAtIndex(this, index, 0);
}

void DWGridView::deSelectItem(DWGridViewItemBase* item)
{
    if (!item)
        return;
    const qint64 index = item->index();
    // A drag selection sets the flag without touching the store; such an item is just switched
    // off, without notices.
    if (!m_selectedItems.count(index)) {
        item->setSelected(false);
        return;
    }
    postItemEvent(WillDeselectItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewWillDeselectItemAtIndex(this, index, 0);
    item->setSelected(false);
    // Remembered before the erase, since the stored view need not be the one passed in: after a
    // reload, an index can have a new view.
    DWGridViewItemBase* held = m_selectedItems[index];
    m_selectedItems.erase(index);
    postItemEvent(DidDeselectItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewDidDeselectItemAtIndex(this, index, 0);
    // Comes last, so the view outlives the notices. It goes away if it was kept just for being
    // selected.
    releaseIfUnused(held);
}

void DWGridView::deselectAllItems()
{
    if (m_selectedItems.empty())
        return;
    // A copy, as the receivers and the release below need the list after the store has been
    // emptied.
    const QList<DWGridViewItemBase*> items = selectedItems();
    dwgrid::postNotification(WillDeselectAllItemsNotification, this,
                             {{SelectedItemsKey, QVariant::fromValue(items)}});
    if (m_delegate)
        m_delegate->gridViewWillDeselectAllItems(this, items);
    // Sent while the store is still filled. There is no notice per item here, so listeners must
    // handle this one as well as the single ones.
    dwgrid::postNotification(DeSelectAllItemsNotification, this);
    // Must precede the release, which would otherwise find every item still selected.
    m_selectedItems.clear();
    for (auto* item : items)
        releaseIfUnused(item);
    dwgrid::postNotification(DidDeselectAllItemsNotification, this);
    if (m_delegate)
        m_delegate->gridViewDidDeselectAllItems(this);
}

void DWGridView::selectAllItems()
{
    // Asks the data source anew and not m_numberOfItems, so it follows the data even before a
    // reload.
    const qint64 count = numberOfItemsInSection(0);
    if (count == NSNotFound || count <= 0)
        return;
    for (qint64 index = 0; index < count; ++index) {
        // Fetches a view for the whole section, also for rows out of sight, so the cost grows with
        // the item count. No select notices are sent.
        DWGridViewItemBase* item = itemAtIndex(index, 0);
        if (!item)
            continue;
        item->setSelected(true);
        item->setIndex(index);
        auto old = m_selectedItems.find(index);
        DWGridViewItemBase* replaced = old == m_selectedItems.end() ? nullptr : old->second;
        m_selectedItems[index] = item;
        // The former view is released after the new one has taken its place in the store; a data
        // source that returns the same view again keeps it.
        if (replaced && replaced != item)
            releaseIfUnused(replaced);
    }
}

// ---- incremental updates --------------------------------------------------

void DWGridView::insertItemAtIndex(qint64 index, bool animated)
{
    if (!m_visibleItems.empty()) {
        QList<DWGridViewItemBase*> shifted;
        std::vector<qint64> keys;
        for (const auto& [key, item] : m_visibleItems)
            if (key >= index)
                keys.push_back(key);
        // Highest first, so the target key is free: with 3, 4 and 5 visible, 5 goes to 6, then 4
        // to 5. Upwards, 3 would overwrite 4.
        std::sort(keys.rbegin(), keys.rend());
        for (qint64 key : keys) {
            DWGridViewItemBase* item = m_visibleItems[key];
            m_visibleItems.erase(key);
            item->setIndex(key + 1);
            m_visibleItems[key + 1] = item;
            shifted.append(item);
        }
        // The views slide to their new cells now, while the gap they leave is filled by the queued
        // pass below.
        placeItems(shifted, animated, kArrangeSeconds, false, true);
    }
    m_numberOfItems += 1;
    // That pass asks the data source for the view at index, so the data must contain the new item
    // by then. As an initial arrangement it lets the new view fade in.
    refreshGridViewAnimated(animated, true);
}

void DWGridView::insertItemsAtIndexes(const DWIndexSet& indexes, bool animated)
{
    if (indexes.empty())
        return;
    // Contiguous runs of the set: (start, length).
    std::vector<std::pair<qint64, qint64>> runs;
    for (qint64 i : indexes) {
        // Extends the last run while the indexes follow each other: {2, 3, 6} becomes (2, 2) and
        // (6, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == i)
            ++runs.back().second;
        else
            runs.push_back({i, 1});
    }
    const qint64 first = *indexes.begin();
    std::vector<qint64> keys;
    for (const auto& [key, item] : m_visibleItems)
        if (key >= first)
            keys.push_back(key);
    // Highest first here too. The shift never shrinks as keys grow, so a moved view cannot land on
    // one still waiting.
    std::sort(keys.rbegin(), keys.rend());
    QList<DWGridViewItemBase*> shifted;
    for (qint64 key : keys) {
        qint64 shift = 0;
        for (const auto& [start, length] : runs)
            if (start <= key)
                shift += length;
        DWGridViewItemBase* item = m_visibleItems[key];
        m_visibleItems.erase(key);
        item->setIndex(key + shift);
        m_visibleItems[key + shift] = item;
        shifted.append(item);
    }
    placeItems(shifted, animated, kArrangeSeconds, false, true);
    m_numberOfItems += quint64(indexes.size());
    // Not an initial arrangement, so new views come in without a fade.
    refreshGridViewAnimated(animated, false);
}

void DWGridView::reloadItemsAtIndexes(const DWIndexSet& indexes, bool animated)
{
    if (indexes.empty())
        return;
    QList<QPointer<DWGridViewItemBase>> leaving;
    for (auto it = m_visibleItems.begin(); it != m_visibleItems.end();) {
        // Out of the map at once, so that the queued pass sees a gap and asks the data source
        // again.
        if (indexes.count(it->first)) {
            leaving.append(it->second);
            it = m_visibleItems.erase(it);
        } else {
            ++it;
        }
    }
    auto drop = [this, leaving] {
        for (const auto& item : leaving) {
            // Guarded pointers show views deleted in the meantime. A view that the data source has
            // returned for its index again is in use and stays.
            if (!item || (m_visibleItems.count(item->index()) && m_visibleItems[item->index()] == item))
                continue;
            removeFromHierarchy(item);
            releaseIfUnused(item);
        }
    };
    // The old views remain on screen for the length of the arrangement. With the grid as context,
    // the timer does nothing once the grid is gone.
    if (animated && s_animationsEnabled)
        QTimer::singleShot(int(kArrangeSeconds * 1000), this, drop);
    else
        drop();
    refreshGridViewAnimated(animated, false);
}

void DWGridView::removeItemsAtIndexes(const DWIndexSet& indexes, bool animated)
{
    if (indexes.empty())
        return;
    const qint64 first = *indexes.begin();
    QList<QPointer<DWGridViewItemBase>> leaving;
    for (auto it = m_visibleItems.begin(); it != m_visibleItems.end();) {
        // Everything from the first removed index on goes, since the items behind it change index:
        // removing {3} from 0 to 9 keeps the views 0 to 2 and fetches the rest again.
        if (it->first >= first) {
            leaving.append(it->second);
            it = m_visibleItems.erase(it);
        } else {
            ++it;
        }
    }
    if (animated && s_animationsEnabled) {
        // Until then the leaving views stay children of the grid but are in no visible entry, so
        // the queued pass can already put new ones in their cells.
        QTimer::singleShot(int(kArrangeSeconds * 1000), this, [this, leaving] {
            for (const auto& item : leaving) {
                if (!item || (m_visibleItems.count(item->index()) && m_visibleItems[item->index()] == item))
                    continue;
                removeFromHierarchy(item);
                releaseIfUnused(item);
            }
        });
    } else {
        for (const auto& item : leaving) {
            removeFromHierarchy(item);
            // Pooled at once, before the queued pass runs, so that the data source can dequeue
            // these views for the shifted items.
            item->prepareForReuse();
            m_reuseableItems[item->reuseIdentifier()].insert(item);
        }
    }
    const quint64 removed = quint64(indexes.size());
    // The count is unsigned: removing 5 of 3 items has to give 0 and not wrap round.
    m_numberOfItems = m_numberOfItems > removed ? m_numberOfItems - removed : 0;
    refreshGridViewAnimated(animated, false);
}

// ---- interaction ----------------------------------------------------------

void DWGridView::selectItemAtIndex(qint64 index, Qt::KeyboardModifiers modifiers)
{
    if (index == NSNotFound)
        return;
    // In single selection this is what clears the previous item before the new one is selected.
    // Clicking the same index again keeps it.
    if (m_lastSelectedIndex != NSNotFound && m_lastSelectedIndex != index) {
        if (DWGridViewItemBase* anchor = visibleItemAtIndex(m_lastSelectedIndex))
            deSelectItem(anchor);
    }
    DWGridViewItemBase* item = visibleItemAtIndex(index);
    if (!item)
        return;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    if (m_allowsMultipleSelection) {
        if (!shift && !command) {
            // A plain click replaces the whole selection.
            deselectAllItems();
            selectItem(item);
        } else if (command) {
            // Ctrl toggles the one item and leaves the others as they are.
            if (item->selected())
                deSelectItem(item);
            else
                selectItem(item);
        } else if (m_selectedItems.empty()) {
            selectItem(item);
        } else {
            // Shift extends from the highest selected index. With 2 and 5 selected, a click on 8
            // adds 6 to 8, and a click on 3 adds 3 and 4. Indexes without a view are passed over.
            const qint64 last = m_selectedItems.rbegin()->first;
            const qint64 low = std::min(last, index);
            const qint64 high = std::max(last, index);
            for (qint64 i = low; i <= high; ++i) {
                DWGridViewItemBase* view = visibleItemAtIndex(i);
                if (view && !view->selected())
                    selectItem(view);
            }
        }
        // Drops the anchor, or the check at the top would deselect an item of a multiple selection
        // on the next click.
        m_lastSelectedIndex = NSNotFound;
    } else {
        if (command && item->selected())
            deSelectItem(item);
        else
            selectItem(item);
        // The anchor for the next click, which deselects this item if it goes elsewhere.
        m_lastSelectedIndex = index;
    }
}

void DWGridView::hoverItemAtIndex(qint64 index)
{
    // Notices go out before the state changes, and also when the index has no view.
    postItemEvent(WillHoverItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewWillHoverItemAtIndex(this, index, 0);
    m_lastHoveredIndex = index;
    if (DWGridViewItemBase* item = visibleItemAtIndex(index))
        item->setHovered(true);
}

void DWGridView::unHoverItemAtIndex(qint64 index)
{
    postItemEvent(WillUnhoverItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewWillUnhoverItemAtIndex(this, index, 0);
    // Leaves m_lastHoveredIndex as it is; the callers set it to the next item or to NSNotFound.
    if (DWGridViewItemBase* item = visibleItemAtIndex(index))
        item->setHovered(false);
}

void DWGridView::mouseExited() { m_lastHoveredIndex = NSNotFound; }

void DWGridView::mouseMoved(QMouseEvent* event)
{
    // No hover while another window is active, even though mouse tracking keeps delivering moves.
    if (!m_useHover || !window()->isActiveWindow())
        return;
    const qint64 index = indexForItemAtLocation(toWindow(event->position()));
    const qint64 last = m_lastHoveredIndex;
    if (index == NSNotFound && last == NSNotFound)
        return;
    // The old item ends its hover before the new one starts: from 3 to 4, first 3 leaves, then 4
    // enters. Moves within one item do nothing.
    if (last != NSNotFound && last != index)
        unHoverItemAtIndex(last);
    if (index != last) {
        if (index != NSNotFound)
            hoverItemAtIndex(index);
        else
            m_lastHoveredIndex = NSNotFound;
    }
}

void DWGridView::leaveEvent(QEvent* event)
{
    // Leaving the grid ends the hover.
    if (m_lastHoveredIndex != NSNotFound) {
        unHoverItemAtIndex(m_lastHoveredIndex);
        m_lastHoveredIndex = NSNotFound;
    }
    QWidget::leaveEvent(event);
}

void DWGridView::mousePressEvent(QMouseEvent* event)
{
    // Accepted for all buttons, so that a press does not travel on to the parent.
    event->accept();
    // Comes before the m_allowsSelection check, so a right click works even where selecting is
    // switched off.
    if (event->button() == Qt::RightButton) {
        rightMouseDown(event);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_allowsSelection)
        return;
    const QPointF location = toWindow(event->position());
    const qint64 index = indexForItemAtLocation(location);
    // Kept for a later drag: the point for the threshold, the index and view for the delegate.
    m_dragStartPoint = location;
    m_dragStartIndex = index;
    m_moveItem = index == NSNotFound ? nullptr : visibleItemAtIndex(index);
    if (index == NSNotFound)
        deselectAllItems();
    else
        selectItemAtIndex(index, event->modifiers());
    // Called after the selection has changed; the view is null for a press on empty space.
    if (m_isGetSelectItem && m_delegate)
        m_delegate->gridViewGetSelectItem(this, m_moveItem);
}

void DWGridView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Mouse tracking delivers moves without a button too, and those feed the hover.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else if (event->buttons() == Qt::NoButton)
        mouseMoved(event);
}

void DWGridView::mouseDragged(QMouseEvent* event)
{
    // Two kinds of drag exclude each other: moving the pressed item when m_isDraging is set,
    // otherwise drawing a selection frame.
    if (m_isDraging) {
        const QPointF p = toWindow(event->position());
        // Both axes must stay below the threshold to be ignored: 4 across and 4 down is no drag, 5
        // across alone is.
        if (std::abs(p.x() - m_dragStartPoint.x()) < kDragThreshold &&
            std::abs(p.y() - m_dragStartPoint.y()) < kDragThreshold)
            return;
        m_dragInProgress = true;
        if (m_delegate)
            m_delegate->gridViewGetLocationOfWindow(this, p, m_moveItem);
        return;
    }
    if (m_allowsMultipleSelection && m_allowsMultipleSelectionWithDrag) {
        m_mouseHasDragged = true;
        // After Escape the frame stops following the pointer until the release, which still ends
        // the drag as usual.
        if (!m_abortSelection) {
            drawSelectionFrameForMousePointerAtLocation(event->position());
            selectItemsCoveredBySelectionFrame(NSView::frame(m_selectionFrameView), event->modifiers());
        }
    }
}

void DWGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF location = toWindow(event->position());
    // A finished item drag returns early, so it counts neither as a click nor as a selection.
    if (m_dragInProgress) {
        if (m_dragItem) {
            m_dragItem->hide();
            m_dragItem->setParent(nullptr);
        }
        m_dragEndIndex = indexForItemAtLocation(location);
        // Start and end index can be NSNotFound when the press or the release was not on an item.
        if (m_delegate)
            m_delegate->gridViewDragItemWithIndex(this, m_dragStartIndex, m_dragEndIndex, location);
        m_dragInProgress = false;
        return;
    }
    // An Escape applies to one drag; the next starts afresh.
    m_abortSelection = false;
    if (m_allowsMultipleSelectionWithDrag && m_mouseHasDragged) {
        m_mouseHasDragged = false;
        if (m_selectionFrameView) {
            // The frame fades out and leaves at once.
            m_selectionFrameView->hide();
            m_selectionFrameView->deleteLater();
            m_selectionFrameView = nullptr;
        }
        // A copy, because the calls below run notices and the store must be empty before the views
        // are released.
        const auto marked = m_markedItems;
        for (auto* item : marked) {
            // The drag changed just the flags. Here they are carried into the store, with notices
            // for items whose membership really changes.
            if (item->selected())
                selectItem(item);
            else
                deSelectItem(item);
        }
        m_markedItems.clear();
        for (auto* item : marked)
            releaseIfUnused(item);
        return;
    }
    m_clickEvents.append(location);
    // The system's double-click interval is logged but does not set the delay below.
    qCInfo(lcGrid, "timer = %f", QApplication::doubleClickInterval() / 1000.0);
    const int delay = m_isCanDelay ? int(std::lround(s_clickDelay * 1000)) : 0;
    // Each release starts its own timer, and the first to fire takes all clicks so far. With 0.5
    // s, clicks at 0 and 0.2 s are handled together at 0.5 s, and the second timer finds an empty
    // list.
    QTimer::singleShot(delay, this, &DWGridView::handleClicks);
}

void DWGridView::handleClicks()
{
    QList<qint64> indexes;
    // Clicks are mapped to items now, so after scrolling during the delay the item under the point
    // at this moment counts.
    for (const QPointF& location : std::as_const(m_clickEvents))
        indexes.append(indexForItemAtLocation(location));
    // Emptied before the handlers run, so clicks arriving while they work start a new list.
    m_clickEvents.clear();
    switch (indexes.size()) {
    case 1:
        qCInfo(lcGrid, "DWGridView.handleSingleClickForItemAtIndex(%lu),切换皮肤.", (unsigned long)indexes[0]);
        handleSingleClickForItemAtIndex(indexes[0]);
        break;
    case 2:
        // Two clicks on one item form a double click; on different items they are two single
        // clicks in order.
        if (indexes[0] == indexes[1]) {
            handleDoubleClickForItemAtIndex(indexes[0]);
        } else {
            handleSingleClickForItemAtIndex(indexes[0]);
            handleSingleClickForItemAtIndex(indexes[1]);
        }
        break;
    case 3: {
        const qint64 a = indexes[0], b = indexes[1], c = indexes[2];
        // Three clicks on one item give one double click. Otherwise a neighbouring equal pair is
        // the double click, and the remaining one a single click.
        if (a == b && b == c) {
            handleDoubleClickForItemAtIndex(a);
        } else if (a == b) {
            handleDoubleClickForItemAtIndex(a);
            handleSingleClickForItemAtIndex(c);
        } else if (b == c) {
            handleSingleClickForItemAtIndex(a);
            handleDoubleClickForItemAtIndex(b);
        } else {
            handleSingleClickForItemAtIndex(a);
            handleSingleClickForItemAtIndex(b);
            handleSingleClickForItemAtIndex(c);
        }
        break;
    }
    // An empty list left by an earlier timer ends here, and so do four or more clicks.
    default:
        break;
    }
}

void DWGridView::handleSingleClickForItemAtIndex(qint64 index)
{
    // Clicks on empty space come through as NSNotFound and are not reported.
    if (index == NSNotFound)
        return;
    postItemEvent(DidClickItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewDidClickItemAtIndex(this, index, 0);
}

void DWGridView::handleDoubleClickForItemAtIndex(qint64 index)
{
    if (index == NSNotFound)
        return;
    postItemEvent(DidDoubleClickItemNotification, index);
    if (m_delegate)
        m_delegate->gridViewDidDoubleClickItemAtIndex(this, index, 0);
}

void DWGridView::rightMouseDown(QMouseEvent* event)
{
    const QPointF location = toWindow(event->position());
    const qint64 index = indexForItemAtLocation(location);
    if (index == NSNotFound) {
        deselectAllItems();
        return;
    }
    DWIndexSet indexes = selectedIndexes();
    m_selectIndex = index;
    // A click inside the selection keeps it whole, one outside replaces it. With 2 and 3 selected,
    // a click on 3 opens the menu for both, a click on 7 for 7 alone.
    if (!indexes.count(index)) {
        indexes = {index};
        deselectAllItems();
        if (DWGridViewItemBase* item = visibleItemAtIndex(index))
            selectItem(item);
    }
    if (!m_itemContextMenu)
        return;
    const QVariant represented = QVariant::fromValue(indexes);
    // Action handlers can read the affected indexes from the action's data; it has to be set
    // before the menu opens.
    for (QAction* action : m_itemContextMenu->actions())
        action->setData(represented);
    // The presenter can run an event loop, and a chosen action may delete the grid. The guard is
    // checked before any member is used again.
    QPointer<DWGridView> self(this);
    m_menuPresenter(m_itemContextMenu, event->globalPosition().toPoint());
    if (!self)
        return;
    // Sent after the presenter returns, whether or not an action was chosen, and not at all
    // without a context menu.
    dwgrid::postNotification(RightMouseButtonClickedOnItemNotification, this,
                             {{ItemsIndexSetKey, represented}});
    if (m_delegate)
        m_delegate->gridViewDidActivateContextMenuWithIndexes(this, indexes, 0);
}

void DWGridView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        m_abortSelection = true;
    // Ignored for all keys, Escape included, so the parent can handle them as well.
    event->ignore();
}

// ---- rubber band ----------------------------------------------------------

void DWGridView::drawSelectionFrameForMousePointerAtLocation(QPointF q)
{
    if (!m_selectionFrameView) {
        // The first call fixes the corner where the drag starts, in grid coordinates, and shows an
        // empty frame; later calls resize it.
        m_selectionFrameStart = q;
        m_selectionFrameView = new DWSelectionFrameView();
        if (!NSView::containsSubView(this, m_selectionFrameView))
            m_selectionFrameView->setParent(this);
        NSView::setFrame(m_selectionFrameView, QRectF(q, QSizeF(0, 0)));
        m_selectionFrameView->show();
        // Above the items, which would otherwise cover it.
        m_selectionFrameView->raise();
        return;
    }
    const QRectF c = clippedRect();
    const QPointF s = m_selectionFrameStart;
    const double fullWidth = double(columnsInGridView()) * m_itemSize.width();
    // The smaller coordinate is the left edge, whichever way the drag goes, held inside the
    // visible part.
    const double originX = std::max(c.x(), std::ceil(std::min(s.x(), q.x())));
    const double originY = std::max(c.y(), std::ceil(std::min(s.y(), q.y())));
    // Dragging left measures from the start back to the limited origin: from 200 to 50.4 the
    // origin is 51 and the width 149.
    double width = s.x() < q.x() ? q.x() - s.x() : s.x() - originX;
    // Ends one pixel before the columns do: with 480 in all and an origin of 400, the width is at
    // most 79. The corner at 479 is then still in the last column.
    if (originX + width >= fullWidth)
        width = fullWidth - originX - 1;
    double height = s.y() < q.y() ? q.y() - s.y() : s.y() - originY;
    // The frame also stops at the lower edge of the visible part.
    if (originY + height > c.y() + c.height())
        height = c.y() + c.height() - originY;
    NSView::setFrame(m_selectionFrameView, NSView::integralRect(QRectF(originX, originY, width, height)));
}

qint64 DWGridView::boundIndexForItemAtLocation(QPointF windowPoint) const
{
    const QPointF p = fromWindow(windowPoint);
    const qint64 columns = qint64(columnsInGridView());
    const double fullWidth = double(columns) * m_itemSize.width();
    // Unlike indexForItemAtLocation() this never gives NSNotFound and ignores the inset. The
    // result may lie beyond the last item, so callers have to limit it.
    const qint64 column = qint64(std::floor(std::min(fullWidth, p.x()) / m_itemSize.width()));
    const qint64 row = qint64(std::floor(p.y() / m_itemSize.height()));
    return column + row * columns;
}

QPair<qint64, qint64> DWGridView::locationForItemAtIndex(qint64 index) const
{
    const qint64 columns = qint64(columnsInGridView());
    // Both numbers count from 1: with 4 columns, index 6 gives row 2 and column 3.
    const qint64 row = index / columns + 1;
    const qint64 column = index - (row - 1) * columns + 1;
    return {column, row};
}

void DWGridView::selectItemsCoveredBySelectionFrame(const QRectF& frame, Qt::KeyboardModifiers modifiers)
{
    // Two opposite corners are enough: their cells span the block of columns and rows that the
    // frame covers.
    const qint64 topLeft = boundIndexForItemAtLocation(toWindow(frame.topLeft()));
    const qint64 bottomRight = boundIndexForItemAtLocation(toWindow(frame.topLeft() + QPointF(frame.width(), frame.height())));
    auto [c1, r1] = locationForItemAtIndex(topLeft);
    auto [c2, r2] = locationForItemAtIndex(bottomRight);

    for (const auto& [index, view] : m_visibleItems) {
        auto marked = m_markedItems.find(index);
        if (marked == m_markedItems.end())
            continue;
        const auto [column, row] = locationForItemAtIndex(index);
        // Marked items still under the frame are dealt with in the loop at the end.
        if (column >= c1 && column <= c2 && row >= r1 && row <= r2)
            continue;
        DWGridViewItemBase* markedView = marked.value();
        auto held = m_selectedItems.find(index);
        // An item the frame has left returns to its state before the drag: selected if the store
        // holds it, for instance after Ctrl had switched it off, otherwise unselected and no
        // longer marked.
        if (held != m_selectedItems.end() && held->second == markedView) {
            markedView->setSelected(true);
        } else {
            markedView->setSelected(false);
            m_markedItems.erase(marked);
        }
    }

    const qint64 rows = qint64(allOverRowsInGridView());
    const qint64 columns = qint64(columnsInGridView());
    // The frame can reach below the last row or past the last column, so the block is cut to the
    // grid.
    r1 = std::min(r1, rows);
    r2 = std::min(r2, rows);
    c1 = std::min(c1, columns);
    c2 = std::min(c2, columns);
    if (r1 > r2)
        return;
    // A frame just created is empty and must not mark the item under its corner.
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    for (qint64 row = r1; row <= r2; ++row) {
        for (qint64 column = c1; column <= c2; ++column) {
            // Back from counting at 1 to an index: row 2, column 3 with 4 columns gives 4 + 3 - 1
            // = 6.
            const qint64 index = (row - 1) * columns + column - 1;
            DWGridViewItemBase* view = visibleItemAtIndex(index);
            if (!view)
                continue;
            m_markedItems[view->index()] = view;
            auto held = m_selectedItems.find(index);
            const bool heldBySelection = held != m_selectedItems.end() && held->second == view;
            // With Ctrl, items already in the store are switched off and others on; without it
            // everything covered is on. The store itself changes on release.
            view->setSelected(!(command && heldBySelection));
        }
    }
}

void DWGridView::drageItemWithLocation(QPointF point)
{
    // Takes the item of the last press, which is null when that was on empty space.
    m_dragItem = m_moveItem;
    if (!m_dragItem)
        return;
    if (m_dragItem->parentWidget() != this)
        m_dragItem->setParent(this);
    // Needed after setParent(), which hides the view; raising it keeps it above the other items
    // while it is dragged.
    m_dragItem->show();
    m_dragItem->raise();
    NSView::setOrigin(m_dragItem, point);
}

void DWGridView::congigFileListView()
{
    // Repeated calls replace the menu, and its actions go with it.
    delete m_rightClickMenu;
    m_rightClickMenu = new QMenu(this);
    const std::pair<QString, const char*> entries[] = {
        {QStringLiteral("新建分组"), "addNewFile"},
        {QStringLiteral("删除分组"), "deleteFile"},
        {QStringLiteral("重命名"), "renameItem"},
    };
    for (const auto& [title, action] : entries) {
        QAction* item = m_rightClickMenu->addAction(title);
        item->setShortcut(QKeySequence());
        // No handler is connected here. The object name tells the actions apart, so an owner can
        // look one up and connect it.
        item->setObjectName(QLatin1String(action));
    }
}

namespace NSView {

bool containsSubView(const QWidget* receiver, const QWidget* view)
{
    // True for direct children alone, not for deeper ones. A child that is a window of its own
    // does not count, and null on either side gives false.
    return receiver && view && view->parentWidget() == receiver && !view->isWindow();
}

bool isSubviewOfView(const QWidget* receiver, const QWidget* view)
{
    // The same test with the roles exchanged: here the receiver is the child.
    return receiver && view && receiver->parentWidget() == view && !receiver->isWindow();
}

}  // namespace NSView
