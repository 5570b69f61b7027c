/*
 * Shows a list of strings and images as a scrolling grid of 48x48 cells and reports a clicked
 * index to the delegate. itemPickView() connects the panel to the grid as delegate and data source
 * and prepares the layouts, which the constructor alone does not do. setItems() stores the list
 * and reloads the grid, and the data source methods answer from that list. The grid's width
 * follows the scroll area's viewport.
 */
#include "common/grid/PXItemPickView.h"

#include "common/grid/DWGridViewItem.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// The panel's size as laid out for the project window.
constexpr int kPanelWidth = 240;
constexpr int kPanelHeight = 160;
}  // namespace

PXItemPickView::PXItemPickView(QWidget* parent) : QWidget(parent)
{
    resize(kPanelWidth, kPanelHeight);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The scroll area must not size the grid, since fitGridToScrollView() does.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setGeometry(rect());
    m_gridView = new DWGridView();
    // The scroll area takes ownership of the grid here.
    m_scrollView->setWidget(m_gridView);
    // The grid keeps the clip view's width.
    m_scrollView->viewport()->installEventFilter(this);
    fitGridToScrollView();
}

bool PXItemPickView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        fitGridToScrollView();
    return QWidget::eventFilter(watched, event);
}

PXItemPickView::~PXItemPickView()
{
    // The grid is a descendant widget and is destroyed only after this body, so it is detached
    // first and cannot call back into a half-destroyed panel.
    if (m_gridView) {
        m_gridView->setDelegate(nullptr);
        m_gridView->setDataSource(nullptr);
    }
}

PXItemPickView* PXItemPickView::itemPickView(QWidget* parent)
{
    auto* view = new PXItemPickView(parent);
    view->m_gridView->setDelegate(view);
    view->m_gridView->setDataSource(view);
    // Three separate objects, so that tinting the hover and selection looks leaves the normal one
    // alone.
    view->m_defaultLayout = DWGridViewItemLayout::defaultLayout();
    view->m_hoverLayout = DWGridViewItemLayout::defaultLayout();
    view->m_selectionLayout = DWGridViewItemLayout::defaultLayout();
    view->m_hoverLayout->backgroundColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.42f);
    view->m_selectionLayout->backgroundColor = QColor::fromRgbF(0.542f, 0.699f, 0.807f, 0.42f);
    return view;
}

void PXItemPickView::setItems(const QVariantList& items)
{
    // Must be stored before reloadData(), because the data source methods read m_items.
    m_items = items;
    m_gridView->setItemSize(QSizeF(48, 48));
    m_cornerRadius = 5.0;
    applyCornerRadius();
    m_gridView->reloadData();
}

qint64 PXItemPickView::gridViewNumberOfItemsInSection(DWGridView*, qint64)
{
    return m_items.size();
}

DWGridViewItemBase* PXItemPickView::gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64)
{
    const QString identifier = QStringLiteral("DWGridViewItem");
    auto* item = qobject_cast<DWGridViewItem*>(grid->dequeueReusableItemWithIdentifier(identifier));
    // The cast gives null both when no item comes back and when it is of another type; either way
    // a new one is made.
    if (!item)
        item = new DWGridViewItem(m_defaultLayout, identifier);
    // The constructor gave a new item the default layout for all states, so the other two are set
    // here.
    item->setHoverLayout(m_hoverLayout);
    item->setSelectionLayout(m_selectionLayout);
    // An index outside the list, or an entry of another type, leaves the item's title and picture
    // untouched.
    if (index >= 0 && index < m_items.size()) {
        const QVariant& entry = m_items.at(index);
        switch (entry.typeId()) {
        case QMetaType::QString:
            item->setItemTitle(entry.toString());
            break;
        case QMetaType::QImage:
            item->setItemImage(entry.value<QImage>());
            break;
        case QMetaType::QPixmap:
            item->setItemImage(entry.value<QPixmap>().toImage());
            break;
        default:
            break;
        }
    }
    return item;
}

void PXItemPickView::gridViewDidClickItemAtIndex(DWGridView*, qint64 index, qint64)
{
    // Stored first, so the selected index is already current while the delegate runs.
    m_selectedIndex = index;
    if (m_delegate)
        m_delegate->itemPickViewDidSelectedItemAtIndex(this, index);
}

void PXItemPickView::fitGridToScrollView()
{
    if (!m_gridView)
        return;
    const QSize clip = m_scrollView->viewport()->size();
    const QRectF f = m_gridView->frame();
    // Acts only on a change of width, so setting the frame does not start another round. In a
    // 240x160 viewport a grid 100 high becomes 160 high, and one 600 high keeps its height.
    if (qRound(f.width()) != clip.width())
        m_gridView->setFrame(QRectF(0, 0, clip.width(), std::max<double>(f.height(), clip.height())));
}

void PXItemPickView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollView->setGeometry(rect());
    fitGridToScrollView();
    // The mask is cut for one size, so it has to be rebuilt after each resize.
    applyCornerRadius();
}

void PXItemPickView::applyCornerRadius()
{
    // A top-level panel gets its rounded corners from its window frame.
    if (m_cornerRadius <= 0 || isWindow())
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
