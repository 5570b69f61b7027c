/*
 * Keeps a segment of map types and a grid of previews in step: the selected tab picks the images
 * held in m_items, and the grid asks this class for its count and cells from that list. The
 * constructor makes the views and then runs windowDidLoad, which places them, fills the segment,
 * connects the delegates and loads the grid. A tab change comes back through
 * segmentControlDidSelectedSegment, which swaps the images, the caption and the grid's content. A
 * click on a cell leaves through m_selectedBlock.
 */
#include "projects/PXMapCreateController.h"

#include "common/widgets/SmallViews.h"
#include "common/grid/DWGridViewItem.h"
#include "common/widgets/WidgetResources.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace {

constexpr int kTopHeight = 110;
constexpr int kSignHeight = 34;

// Layout and line types of tabs 1 to 3 (tab 0 and others: 0 and 0).
constexpr quint64 kLayoutTypes[] = {0, 2, 1};
// Read with the same index as kLayoutTypes, so both tables need one entry for each of tabs 1 to 3.
constexpr quint64 kLineTypes[] = {1, 0, 0};

struct TabText
{
    const char *key;
    const char *defaultText;
};
// The order is that of the tabs, as configSignLabelTitle uses the tab number as the index. The
// texts are UTF-8, one with a full-width colon, and are read with fromUtf8.
const TabText kTabTexts[] = {
    {"plexora.mind map desc vertical one",
     "Knowledge structure map: to sort out studying notes and build up a knowledge system"},
    {"plexora.mind map desc vertical two", "Organization chart：to describe the organization structure and framework"},
    {"plexora.mind map desc classical", "Classical mind map : for brainstorming and divergent thinking"},
    {"plexora.mind map desc horizontal", "Landscape mind map: to integrate and deduct knowledge"},
};


} // namespace

// The table starts at tab 1, hence the shift: tab 2 reads kLayoutTypes[1] and gives 2, while tab 4
// gives 0 without touching the table.
quint64 PXMapCreateController::layoutTypeForTab(qint64 tab)
{
    return tab >= 1 && tab <= 3 ? kLayoutTypes[tab - 1] : 0;
}

// Tab 1 reads kLineTypes[0] and gives 1; tabs 2 and 3 give 0, the same as the fallback.
quint64 PXMapCreateController::lineTypeForTab(qint64 tab)
{
    return tab >= 1 && tab <= 3 ? kLineTypes[tab - 1] : 0;
}

PXMapCreateController::PXMapCreateController(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PXMapCreateController"));
    setFixedSize(720, 600);
    m_topBackView = new PXGradientView(QColor(212, 210, 212), QColor(234, 232, 234), this);
    m_topBackView->setObjectName(QStringLiteral("topBackView"));
    m_titleLabel = new QLabel(m_topBackView);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // Presses on the label pass through to what lies beneath, so it does not block dragging the
    // window.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_layoutSegment = new PXSegment(m_topBackView);
    m_layoutSegment->setObjectName(QStringLiteral("layoutSegment"));
    m_signLabel = new QLabel(this);
    m_signLabel->setObjectName(QStringLiteral("signLabel"));
    m_signLabel->setAlignment(Qt::AlignCenter);
    m_signLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrollBackView = new QWidget(this);
    m_scrollBackView->setObjectName(QStringLiteral("scrollBackView"));
    m_skinListView = DWGridView::makeInScrollArea(m_scrollBackView, QStringLiteral("skinListView"));
    m_scrollView = m_skinListView->enclosingScrollView();
    // Comes last because it uses all the views made above.
    windowDidLoad();
}

// The child views are destroyed by the QWidget base, after this class's own part has gone.
// Clearing the pointers first keeps them from calling back into it. Either view may already be
// gone, hence the checks.
PXMapCreateController::~PXMapCreateController()
{
    if (m_skinListView) {
        m_skinListView->setDelegate(nullptr);
        m_skinListView->setDataSource(nullptr);
    }
    if (m_layoutSegment)
        m_layoutSegment->setDelegate(nullptr);
}

void PXMapCreateController::windowDidLoad()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(180, 179, 180));
    setPalette(pal);
    setAutoFillBackground(true);

    m_defaultLayout = DWGridViewItemLayout::pictureLayout(false);
    m_hoverLayout = DWGridViewItemLayout::pictureLayout(true);
    // Built like the hover layout, so a selected preview looks like a hovered one.
    m_selectionLayout = DWGridViewItemLayout::pictureLayout(true);
    m_skinListView->setBackgroundColor(QColor(247, 247, 247));

    QPalette back = m_scrollBackView->palette();
    back.setColor(QPalette::Window, QColor(247, 247, 247));
    for (QWidget *w : {m_scrollBackView.data(), m_scrollView->viewport(), static_cast<QWidget *>(m_signLabel.data())}) {
        w->setAutoFillBackground(true);
        w->setPalette(back);
    }

    // The segment builds its tabs across the width it has when it gets its
    // items: the views are placed first.
    layoutViews();
    QVariantList normal, selected;
    for (int i = 1; i <= 4; ++i) {
        normal.append(QVariant::fromValue(PXWidgetResources::imageNamed(QStringLiteral("new_tab%1_default").arg(i))));
        selected.append(QVariant::fromValue(PXWidgetResources::imageNamed(QStringLiteral("new_tab%1_pressed").arg(i))));
    }
    m_layoutSegment->setItems(normal);
    m_layoutSegment->setHighLightItems(selected);
    // The alpha of 0 makes all three colours fully transparent, which leaves the normal and
    // pressed pictures to show the tab's state.
    m_layoutSegment->setTineColor(QColor(67, 153, 250, 0));
    m_layoutSegment->setTitleColor(QColor(68, 72, 75, 0));
    m_layoutSegment->setHighlightTitleColor(QColor(255, 255, 255, 0));
    // Set before the delegate, so this first choice does not come back as a tab change.
    m_layoutSegment->setSelectedIndex(0);
    m_layoutSegment->setDelegate(this);

    m_skinListView->setItemSize(m_itemSize);
    m_skinListView->setDelegate(this);
    m_skinListView->setDataSource(this);
    m_skinListView->setInitialSelected(true);
    // m_items is still empty here and the grid counts 0 cells; the reloadData at the end shows the
    // previews once the list is filled.
    m_skinListView->reloadData();

    configSignLabelTitle();
    m_items = getSkinListItemForIndex(m_layoutSegment->selectedIndex());
    m_titleLabel->setText(
        PXWidgetResources::localizedString(QStringLiteral("BG_common.New Album"), QStringLiteral("PXLocalize1_6"),
                                           QStringLiteral("New")));
    reloadData();
    setWindowTitle(QString());
}

// Stacks header, caption and grid from the top. At 720 x 600 the segment starts at (720 - 480) / 2
// = 120, and the grid at 110 + 34 = 144 with 456 left for it. The height is held at 0 or more for
// a smaller window.
void PXMapCreateController::layoutViews()
{
    const int w = width();
    m_topBackView->setGeometry(0, 0, w, kTopHeight);
    m_titleLabel->setGeometry(0, 8, w, 24);
    m_layoutSegment->setGeometry((w - 480) / 2, 40, 480, 62);
    m_signLabel->setGeometry(0, kTopHeight, w, kSignHeight);
    const int top = kTopHeight + kSignHeight;
    m_scrollBackView->setGeometry(0, top, w, std::max(0, height() - top));
    m_scrollView->setGeometry(0, 0, w, std::max(0, height() - top));
    // The grid's frame is set again just when the width has changed; otherwise its present height
    // stands.
    if (qRound(m_skinListView->frame().width()) != w)
        m_skinListView->setFrame(QRectF(0, 0, w, m_scrollView->height()));
}

void PXMapCreateController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The constructor fixes the size before it makes the views, so an event that comes without a
    // grid is passed over.
    if (m_skinListView)
        layoutViews();
}

void PXMapCreateController::setItemSize(const QSizeF &size)
{
    m_itemSize = size;
    if (m_skinListView) {
        m_skinListView->setItemSize(size);
        m_skinListView->reloadData();
    }
}

QList<QImage> PXMapCreateController::getSkinListItemForIndex(qint64 tab)
{
    PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
    switch (tab) {
    case 1:
        return assets->vertical2Modes();
    case 2:
        return assets->mindModes();
    case 3:
        return assets->horizentalModes();
    default:
        return assets->vertical1Modes();
    }
}

void PXMapCreateController::configSignLabelTitle()
{
    const qint64 tab = m_layoutSegment->selectedIndex();
    // With no valid tab the caption keeps its last text, and kTabTexts is not read out of range.
    if (tab < 0 || tab > 3)
        return;
    m_signLabel->setText(PXWidgetResources::localizedString(QString::fromUtf8(kTabTexts[tab].key),
                                                            QStringLiteral("PXLocalize1_6"),
                                                            QString::fromUtf8(kTabTexts[tab].defaultText)));
}

void PXMapCreateController::reloadData()
{
    m_skinListView->reloadData();
}

void PXMapCreateController::segmentControlDidSelectedSegment(PXSegment *control, qint64)
{
    if (control != m_layoutSegment)
        return;
    // The tab is read from the control and not from the argument. Choosing the tab already shown
    // gives an equal list, and the grid keeps its cells.
    const QList<QImage> list = getSkinListItemForIndex(m_layoutSegment->selectedIndex());
    if (list == m_items)
        return;
    m_items = list;
    configSignLabelTitle();
    reloadData();
}

qint64 PXMapCreateController::gridViewNumberOfItemsInSection(DWGridView *grid, qint64)
{
    return grid == m_skinListView ? m_items.size() : 0;
}

DWGridViewItemBase *PXMapCreateController::gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64)
{
    // Checks the index against the present list, which may have become shorter with a change of
    // tab.
    if (grid != m_skinListView || index < 0 || index >= m_items.size())
        return nullptr;
    const QString identifier = QStringLiteral("modeReuseIdentifier");
    auto *item = qobject_cast<DWGridViewItem *>(grid->dequeueReusableItemWithIdentifier(identifier));
    if (!item)
        item = new DWGridViewItem(m_defaultLayout, identifier);
    // A reused cell still carries the picture of its earlier index, so everything shown is set
    // again for new and reused cells alike.
    item->setHoverLayout(m_hoverLayout);
    item->setSelectionLayout(m_selectionLayout);
    item->setItemImage(m_items[index]);
    return item;
}

void PXMapCreateController::gridViewDidClickItemAtIndex(DWGridView *grid, qint64 index, qint64)
{
    if (grid != m_skinListView || !m_selectedBlock)
        return;
    m_selectedBlock(m_layoutSegment->selectedIndex(), index);
}

// The window moves by its background.
void PXMapCreateController::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // The distance from the window's corner to the pointer. A press at (500, 300) on a window
        // at (400, 250) gives (100, 50); a move to (520, 310) then puts the window at (420, 260).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PXMapCreateController::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    // Releases are not handled here: the drag ends with the first move that comes without the left
    // button.
    m_dragging = false;
    QWidget::mouseMoveEvent(event);
}
