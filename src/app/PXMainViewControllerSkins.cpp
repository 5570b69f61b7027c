// The skins and layouts tab of the right panel: four layout tabs choose
// which skin previews the grid shows; a click on a preview switches the
// canvas to that tab's layout and line type when needed, applies the skin
// and remembers the pick for new maps.
#include "app/PXMainViewController.h"

#include "app/PXMainViewControllerPrivate.h"
#include "common/PXAnalytics.h"
#include "common/PXSkinIndex.h"
#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItem.h"
#include "platform/UserDefaults.h"
#include "projects/sidebar/PXTreeNode.h"
#include "store/PXStoreSupport.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>

using namespace MainWindowUi;

namespace {

// The grids' data source and delegate: forwards to the controller.
class SkinGridBridge : public QObject, public DWGridViewDataSource, public DWGridViewDelegate
{
public:
    // Passing the controller as QObject parent makes it own the bridge, so the bridge is deleted
    // with it and the raw back pointer needs no separate clean-up.
    explicit SkinGridBridge(PXMainViewController *controller) : QObject(controller), m_controller(controller) {}

    qint64 gridViewNumberOfItemsInSection(DWGridView *grid, qint64 section) override
    {
        return m_controller->gridViewNumberOfItemsInSection(grid, section);
    }
    DWGridViewItemBase *gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override
    {
        return m_controller->gridViewItemAtIndex(grid, index, section);
    }
    void gridViewDidClickItemAtIndex(DWGridView *grid, qint64 index, qint64 section) override
    {
        m_controller->gridViewDidClickItemAtIndex(grid, index, section);
    }

    // The skin grid keeps its clip view's width, two previews a row.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The grid is read from the controller on each event rather than stored, and a null grid
        // or a grid without a scroll view just skips the fitting.
        DWGridView *grid = m_controller->skinGridView;
        if (event->type() == QEvent::Resize && grid && grid->enclosingScrollView()
            && watched == grid->enclosingScrollView()->viewport())
            fitSkinGrid(grid);
        // The resize is only observed, not consumed, so the viewport still handles it normally.
        return QObject::eventFilter(watched, event);
    }

    static void fitSkinGrid(DWGridView *grid)
    {
        const QSize clip = grid->enclosingScrollView()->viewport()->size();
        // At a width of 20 the item width below would be 20 * 0.5 - 10 = 0, and negative under
        // that, so such early or collapsed sizes are skipped and the last item size stays.
        if (clip.width() <= 20)
            return;
        const double w = clip.width();
        // A clip 300 wide gives items of 140 by 120: half the width less 10, and 0.8 of the half
        // width.
        grid->setItemSize(QSizeF(w * 0.5 - 10, w * 0.5 * 0.8));
        // The frame is touched only when its rounded width differs from the clip's. Its height
        // never drops below the clip's, and a taller grid keeps its height so that it can still
        // scroll.
        if (qRound(grid->frame().width()) != clip.width())
            grid->setFrame(QRectF(0, 0, w, std::max<double>(grid->frame().height(), clip.height())));
    }

private:
    PXMainViewController *m_controller;
};

// The preview lists of the four layout tabs.
QList<QImage> previewsOfTab(qint64 tab)
{
    // Tab numbers are not layout numbers: tab 2 belongs to layout 2, but tab 3 belongs to layout
    // 1, and tabs 0 and 1 share layout 0 with different line types. An unknown tab gives an empty
    // list.
    PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
    switch (tab) {
    case 0: return assets->vertical1Skins();
    case 1: return assets->vertical2Skins();
    case 2: return assets->mindSkins();
    case 3: return assets->horizentalSkins();
    default: return {};
    }
}

// Lists are told apart by their content.
bool sameList(const QList<QImage> &a, const QList<QImage> &b)
{
    if (a.size() != b.size())
        return false;
    // Equal cache keys mean shared image data and settle a pair cheaply; pixels are compared only
    // when the keys differ. Two empty lists count as the same.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).cacheKey() != b.at(i).cacheKey() && a.at(i) != b.at(i))
            return false;
    return true;
}

} // namespace

// ---- set-up ---------------------------------------------------------------------------

void PXMainViewController::configGridView()
{
    auto *bridge = new SkinGridBridge(this);
    m_gridBridge = bridge;
    skinSelectedImage = PXTreeNodeImageAS::imageNamed(QStringLiteral("skin_preview_selected"));
    layoutSelectedImage = PXTreeNodeImageAS::imageNamed(QStringLiteral("layout_style_selected"));

    // Three looks drawing the image only.
    defaultLayout = DWGridViewItemLayout::pictureLayout(false);
    hoverLayout = DWGridViewItemLayout::pictureLayout(true);
    selectionLayout = DWGridViewItemLayout::pictureLayout(true);

    // Delegate, data source, images and looks must all be in place before the reload, because
    // building an item reads them from the controller.
    layoutListView->setDelegate(bridge);
    layoutListView->setDataSource(bridge);
    layoutListView->setBackgroundColor(Qt::transparent);
    setBackground(layoutScrollView, Qt::transparent);
    layoutListView->setInitialSelected(true);
    layoutListView->reloadData();

    skinGridView->setDelegate(bridge);
    skinGridView->setDataSource(bridge);
    skinGridView->setBackgroundColor(Qt::transparent);
    setBackground(skinListView, grey(247));

    // Two previews a row at the grid's width; the width is known once the
    // panel is laid out, so the size follows the clip view.
    const double w = skinGridView->width();
    // Before layout the width may be 0, which would give -10 by 0; the lower bound of 1 keeps the
    // size positive until the first resize replaces it.
    skinGridView->setItemSize(QSizeF(std::max(1.0, w * 0.5 - 10), std::max(1.0, w * 0.5 * 0.8)));
    // The filter goes on the viewport, not on the scroll area, since eventFilter compares the
    // watched object with the viewport.
    if (QScrollArea *area = skinGridView->enclosingScrollView())
        area->viewport()->installEventFilter(bridge);
    configSkinGridView();
}

// The tab and previews of the canvas's layout, its skin marked.
void PXMainViewController::configSkinGridView()
{
    if (!skinGridView || !layoutSegment)
        return;
    // The list must be refreshed before the reload below, as the item count and images come from
    // it.
    skinListItems = getSkinListItem();
    const int layout = m_mapView->layoutType();
    qint64 tab = 0;
    // This mapping has to agree with getSkinListItem, or the selected tab and the previews shown
    // would belong to different layouts. An unknown layout falls back to tab 0 in both.
    if (layout == 2)
        tab = 2;
    else if (layout == 1)
        tab = 3;
    else if (layout == 0 && m_mapView->lineType() == 1)
        tab = 1;
    layoutSegment->setSelectedIndex(tab);
    const PXMapModelPtr map = m_mapView->mapModel();
    // Without a map, skin number 0 is used. The number is turned into a grid position first, as
    // the two are different numberings.
    skinGridView->setFirstSelectedIndex(getSkinIndex(map ? map->skinIndex() : 0));
    skinGridView->reloadData();
    configSignLabelTitle();
}

qint64 PXMainViewController::getSkinIndex(qint64 skinNumber) const
{
    return PXSkinIndex::gridPositionOfSkinNumber(skinNumber);
}

QList<QImage> PXMainViewController::getSkinListItem() const
{
    switch (m_mapView->layoutType()) {
    case 0: return previewsOfTab(m_mapView->lineType() == 1 ? 1 : 0);
    case 1: return previewsOfTab(3);
    case 2: return previewsOfTab(2);
    default: return previewsOfTab(0);
    }
}

// ---- grids ------------------------------------------------------------------------------

qint64 PXMainViewController::gridViewNumberOfItemsInSection(DWGridView *grid, qint64)
{
    if (grid == skinGridView)
        return skinListItems.size();
    if (grid == layoutListView)
        return layoutListItems.size();
    return 0;
}

DWGridViewItemBase *PXMainViewController::gridViewItemAtIndex(DWGridView *grid, qint64 index, qint64)
{
    const bool skins = grid == skinGridView;
    if (!skins && grid != layoutListView)
        return nullptr;
    const QString identifier = skins ? QStringLiteral("skinReuseIdentifier") : QStringLiteral("layoutReuseIdentifier");
    // The cast gives null both when nothing can be reused and when the item has another type;
    // either way a new one is built. Looks and images are set on reused items too.
    auto *item = qobject_cast<DWGridViewItem *>(grid->dequeueReusableItemWithIdentifier(identifier));
    if (!item)
        item = new DWGridViewItem(defaultLayout, identifier);
    item->setHoverLayout(hoverLayout);
    item->setSelectionLayout(selectionLayout);
    item->setSelectedImage(skins ? skinSelectedImage : layoutSelectedImage);
    const QList<QImage> &list = skins ? skinListItems : layoutListItems;
    if (index >= 0 && index < list.size())
        item->setItemImage(list.at(index));
    if (skins) {
        // Marked only while the grid shows the canvas's own list.
        const PXMapModelPtr map = m_mapView->mapModel();
        // With the canvas on layout 0 and line type 0, browsing tab 3 makes this false, so no
        // preview there is marked even if its position matches the current skin.
        const bool own = sameList(skinListItems, getSkinListItem());
        item->setSelected(own && index == getSkinIndex(map ? map->skinIndex() : 0));
    }
    return item;
}

void PXMainViewController::gridViewDidClickItemAtIndex(DWGridView *grid, qint64 index, qint64)
{
    if (grid == skinGridView)
        changeAppearenceWithIndex(index);
}

// ---- applying a skin ------------------------------------------------------------------------

void PXMainViewController::changeAppearenceWithIndex(qint64 index)
{
    if (PXStore::refuseEdit()) {
        // The grid marks the map's own skin again.
        skinGridView->reloadData();
        return;
    }
    PXAnalytics::RecordEvent(QStringLiteral("点击皮肤选择模板-按钮"));
    report(QStringLiteral("项目详情页"), QStringLiteral("切换皮肤"));
    // Read once before any switch, so the branches below compare against the layout the canvas had
    // when the click came.
    const int layout = m_mapView->layoutType();
    qint64 recordedLayout = 0;
    qint64 recordedLine = 0;
    // The tab is found from the list on show, not from the segment's index. The first match wins,
    // so the order of these tests matters if two lists are ever equal.
    if (sameList(skinListItems, previewsOfTab(0))) {
        // A format index equals the tab number. Within layout 0 only the line type needs setting,
        // so the format is left alone.
        if (layout != 0)
            m_mapView->setFormatIndex(0);
        else
            m_mapView->setLineType(0);
    } else if (sameList(skinListItems, previewsOfTab(1))) {
        if (layout != 0)
            m_mapView->setFormatIndex(1);
        else
            m_mapView->setLineType(1);
        recordedLine = 1;
    } else if (sameList(skinListItems, previewsOfTab(2))) {
        if (layout != 2)
            m_mapView->setFormatIndex(2);
        recordedLayout = 2;
    } else if (sameList(skinListItems, previewsOfTab(3))) {
        // Tab 3 is format 3 but layout 1, hence the differing numbers here; the recorded line type
        // stays 0.
        if (layout != 1)
            m_mapView->setFormatIndex(3);
        recordedLayout = 1;
    }
    // The stored skin number of the position, as a new map stores it.
    regMapPickWithLayoutType(recordedLayout, m_mapView->getOldSkinIndex(index), recordedLine);
    // Applied last, once the canvas has the layout and line type of the clicked list. It takes the
    // grid position, not the stored number recorded above.
    m_mapView->setAppearanceWithSkinIndex(index, true);
}

// ---- layout tabs ----------------------------------------------------------------------------

void PXMainViewController::layoutSegmentDidSelectedSegment(qint64 index)
{
    if (index >= 0 && index <= 3) {
        const QList<QImage> list = previewsOfTab(index);
        // Choosing a tab only swaps the previews; the canvas keeps its layout until a preview is
        // clicked. The same list again causes no reload.
        if (!sameList(skinListItems, list)) {
            skinListItems = list;
            skinGridView->reloadData();
        }
    }
    configSignLabelTitle();
}
