/*
 * Puts a live grid into a shown window, feeds it numbered items, and lets a test drive it with
 * mouse events and read back what happened. GridHarness connects the parts: the data source
 * answers the grid, while the delegate and the notification observers append to one log, marked D:
 * and N:, so their relative order can be checked. The observers are attached after the first
 * reload, so they miss what it posts. The mouse helpers take grid coordinates and send their event
 * directly, so the grid has handled it when they return.
 */
#pragma once
// Fixtures shared by the grid tests: a data source of plain items, a
// delegate and a notification observer writing into one event log, and a
// grid inside a scroll area inside a shown window.
#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItem.h"
#include "common/widgets/ViewGeometry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <memory>

using dwgrid::NSNotFound;

// Several rounds, because handling one event can post others that a single pass may leave waiting.
inline void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

struct EventLog {
    QStringList entries;
    void add(const QString& entry) { entries.append(entry); }
    // Entries whose text starts with the prefix.
    QStringList filtered(const QString& prefix) const
    {
        // Matches keep their order, so filtered("D:") gives the delegate calls alone in the
        // sequence in which they came.
        QStringList out;
        for (const auto& e : entries)
            if (e.startsWith(prefix))
                out.append(e);
        return out;
    }
    void clear() { entries.clear(); }
};

class FakeDataSource : public DWGridViewDataSource
{
public:
    qint64 count = 0;
    // When false, the count comes from the base class, as for a data source that does not override
    // the method.
    bool implementsCount = true;
    // Each request is noted in order, repeats included; nothing here clears the list.
    QList<qint64> asked;
    // Counts new items only, so asked.size() minus created is the number of reused ones: 15
    // requests with 12 created means 3 were reused.
    int created = 0;
    qint64 gridViewNumberOfItemsInSection(DWGridView* grid, qint64 section) override
    {
        if (!implementsCount)
            return DWGridViewDataSource::gridViewNumberOfItemsInSection(grid, section);
        return count;
    }
    DWGridViewItemBase* gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64) override
    {
        asked.append(index);
        // The cast also gives null when there is nothing to reuse, and then a new item is made.
        auto* item = qobject_cast<DWGridViewItem*>(grid->dequeueReusableItemWithIdentifier("DWGridViewItem"));
        if (!item) {
            item = new DWGridViewItem(DWGridViewItemLayout::defaultLayout(), "DWGridViewItem");
            ++created;
        }
        // Set on new and reused items alike; otherwise a reused item would still show its former
        // index.
        item->setItemTitle(QString::number(index));
        return item;
    }
};

class RecordingDelegate : public DWGridViewDelegate
{
public:
    // The log is only borrowed and has to outlive the delegate.
    explicit RecordingDelegate(EventLog* log) : m_log(log) {}
    // Drag steps and the end of a drag both write here, so it holds whichever came last.
    QPointF lastPoint;
    DWGridViewItemBase* lastItem = nullptr;
    DWIndexSet lastIndexes;
    // Both stay -1 until a drag has ended.
    qint64 dragStart = -1, dragEnd = -1;
    qint64 section = 0;

    void gridViewWillHoverItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("willHover", i, s); }
    void gridViewWillUnhoverItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("willUnhover", i, s); }
    void gridViewWillSelectItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("willSelect", i, s); }
    void gridViewDidSelectItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("didSelect", i, s); }
    void gridViewWillDeselectItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("willDeselect", i, s); }
    void gridViewDidDeselectItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("didDeselect", i, s); }
    void gridViewWillDeselectAllItems(DWGridView*, const QList<DWGridViewItemBase*>& items) override
    {
        m_log->add(QString("D:willDeselectAll %1").arg(items.size()));
    }
    void gridViewDidDeselectAllItems(DWGridView*) override { m_log->add("D:didDeselectAll"); }
    void gridViewDidClickItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("click", i, s); }
    void gridViewDidDoubleClickItemAtIndex(DWGridView*, qint64 i, qint64 s) override { rec("doubleClick", i, s); }
    void gridViewDidActivateContextMenuWithIndexes(DWGridView*, const DWIndexSet& set, qint64) override
    {
        // The log entry carries no indexes, so a test reads them from here.
        lastIndexes = set;
        m_log->add("D:contextMenu");
    }
    void gridViewDragItemWithIndex(DWGridView*, qint64 start, qint64 end, QPointF p) override
    {
        dragStart = start;
        dragEnd = end;
        lastPoint = p;
        m_log->add("D:dragEnd");
    }
    void gridViewGetLocationOfWindow(DWGridView*, QPointF p, DWGridViewItemBase* item) override
    {
        lastPoint = p;
        lastItem = item;
        m_log->add("D:dragStep");
    }
    void gridViewGetSelectItem(DWGridView*, DWGridViewItemBase* item) override
    {
        lastItem = item;
        m_log->add("D:getSelectItem");
    }

private:
    void rec(const char* what, qint64 index, qint64 s)
    {
        // The section is kept apart from the text: a click on index 5 in section 0 logs "D:click
        // 5" and sets section to 0.
        section = s;
        m_log->add(QString("D:%1 %2").arg(what).arg(index));
    }
    EventLog* m_log;
};

// Records every grid notification posted with `grid` as object.
inline void observeGridNotifications(QObject* context, DWGridView* grid, EventLog* log)
{
    const QStringList names = {
        "DWGridViewWillHoverItem",     "DWGridViewWillUnhoverItem",      "DWGridViewWillSelectItem",
        "DWGridViewDidSelectItem",     "DWGridViewWillDeselectItem",     "DWGridViewDidDeselectItem",
        "DWGridViewWillDeselectAllItems", "DWGridViewDidDeselectAllItems", "DWGridViewDidClickItem",
        "DWGridViewDidDoubleClickItem", "DWGridViewRightMouseButtonClickedOnItem", "DWGridViewDeSelectAllItems"};
    for (const QString& name : names) {
        // The grid and log pointers are copied into the callback, so both have to stay valid as
        // long as it can be called.
        dwgrid::observeNotification(name, context, [=](const QVariant& object, const QVariantMap& info) {
            // The names are the same for every grid, so a notification from another one is told
            // apart by its sender.
            if (object != dwgrid::senderObject(grid))
                return;
            // The common prefix "DWGridView" has ten characters, so "DWGridViewDidClickItem" is
            // logged as "N:DidClickItem".
            QString entry = "N:" + name.mid(10);
            if (info.contains("gridViewItemIndex")) {
                const QVariant v = info.value("gridViewItemIndex");
                entry += QString(" %1").arg(v.value<quint64>());
                // Reading the value converts it, which would hide a signed index. The mark makes
                // it visible: index 3 stored as signed gives "N:DidClickItem 3 (not unsigned)".
                if (v.typeId() != QMetaType::ULongLong)
                    entry += " (not unsigned)";
            }
            log->add(entry);
        });
    }
}

// The order of the members matters: the log comes before the delegate that takes its address, and
// the window comes first so that it is destroyed last.
struct GridHarness {
    QWidget window;
    QScrollArea* area = nullptr;
    DWGridView* grid = nullptr;
    EventLog log;
    FakeDataSource source;
    RecordingDelegate delegate{&log};
    QObject observerContext;

    // A grid of `count` items of 100 x 80 in a 400 x 240 clip: 4 columns,
    // 3 visible rows.
    explicit GridHarness(qint64 count, QSizeF itemSize = QSizeF(100, 80), QSize clip = QSize(400, 240))
    {
        window.resize(clip);
        // The window owns the scroll area, and setWidget() below hands the grid to the area, so
        // neither is deleted by hand.
        area = new QScrollArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        // Hidden scroll bars take no room, so the whole clip is left for cells: 400 / 100 gives 4
        // columns and 240 / 80 gives 3 rows.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setGeometry(0, 0, clip.width(), clip.height());
        grid = new DWGridView;
        area->setWidget(grid);
        grid->setDataSource(&source);
        grid->setDelegate(&delegate);
        grid->setItemSize(itemSize);
        grid->setFrame(QRectF(0, 0, clip.width(), clip.height()));
        window.show();
        // Until this point the source reports no items, so the grid is filled by the reload below
        // at its final size.
        source.count = count;
        grid->reloadData();
        pump();
        observeGridNotifications(&observerContext, grid, &log);
    }
    ~GridHarness()
    {
        // The delegate and the source are destroyed before the window, which takes the grid with
        // it, so the grid must let go of both here. A test that deletes the grid itself has to set
        // this pointer to null.
        if (grid) {
            grid->setDelegate(nullptr);
            grid->setDataSource(nullptr);
        }
    }

    // The scroll bar limits the value to its range, so a y beyond the end stops at the bottom.
    void scrollTo(int y) { area->verticalScrollBar()->setValue(y); }
    DWGridViewItem* item(qint64 index) const { return qobject_cast<DWGridViewItem*>(grid->visibleItemAtIndex(index)); }
    // Centre of the cell of an index, in grid coordinates.
    QPointF cellCentre(qint64 index) const { return grid->rectForItemAtIndex(index).center(); }
    // A grid point in window coordinates.
    QPointF toWindow(QPointF gridPoint) const { return grid->mapTo(&window, gridPoint); }
    // Counts direct children whether visible or not, so an item kept for reuse counts while it is
    // still a child of the grid.
    int childItemCount() const
    {
        int n = 0;
        for (QObject* child : grid->children())
            if (qobject_cast<DWGridViewItemBase*>(child))
                ++n;
        return n;
    }
};

// Delivers a mouse event to the deepest widget under a grid point, the way a
// user's pointer does: unhandled events travel up to the grid. Travelling up
// rounds the position to whole points, so a fractional point goes to the
// grid itself.
inline void sendMouse(DWGridView* grid, QEvent::Type type, QPointF gridPoint, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // For example, (50, 40) goes to the child found there, while (50.5, 40) goes to the grid.
    const bool whole = gridPoint == QPointF(gridPoint.toPoint());
    QWidget* target = whole ? grid->childAt(gridPoint.toPoint()) : nullptr;
    if (!target)
        target = grid;
    // The three positions describe the same point relative to the target, the window and the
    // screen, so they agree whichever widget receives the event.
    const QPointF local = target->mapFrom(grid, gridPoint);
    const QPointF scene = grid->mapTo(grid->window(), gridPoint);
    const QPointF global = grid->mapToGlobal(gridPoint);
    QMouseEvent event(type, local, scene, global, button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

inline void press(DWGridView* grid, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
    // The pressed button is given twice, as the cause of the event and as part of the buttons now
    // held.
    sendMouse(grid, QEvent::MouseButtonPress, p, button, button, mods);
}
inline void release(DWGridView* grid, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Qt reports the buttons still held after the event, so a release of the only button passes
    // none.
    sendMouse(grid, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
}
inline void drag(DWGridView* grid, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A move has no button of its own; the held left button is what tells a drag from a hover.
    sendMouse(grid, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
}
inline void hoverMove(DWGridView* grid, QPointF p)
{
    sendMouse(grid, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
// Events sent this way are not merged into double clicks, so a test that needs one sends that
// event type through sendMouse().
inline void click(DWGridView* grid, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    press(grid, p, mods);
    release(grid, p, mods);
}
