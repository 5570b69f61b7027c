// The skins and layouts tab on a recording canvas: the tab and previews
// follow the canvas's layout, a preview switches the layout only when its
// tab differs, the pick is remembered as a stored skin number, tab
// switches leave the map alone, and every window follows any load.
#include "window_fixture.h"

#include "common/PXAnalytics.h"
#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItem.h"
#include "platform/NotificationCenter.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QLabel>

namespace {

// Keeps the names of reported events in order, so a test can compare the whole list at once.
struct SkinEvents : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names << name; }
};

// Gives each tab and position its own colour, so comparing images or lists also proves which tab
// and position they came from. Position 2 of tab 4, for example, is filled with (160, 20, 200).
QList<QImage> previews(int tab, int count)
{
    QList<QImage> list;
    for (int i = 0; i < count; ++i) {
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(QColor(tab * 40, i * 10, 200));
        list << img;
    }
    return list;
}

// The preview lists live in one shared asset object that outlasts a single test, so the fixture
// swaps in its own lists and puts the old ones back afterwards.
class SkinsTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
        // This must run before the setters below, which overwrite the lists. TearDown restores by
        // position, so the order here (vertical1, vertical2, mind, horizental) has to match it.
        saved = {assets->vertical1Skins(), assets->vertical2Skins(), assets->mindSkins(), assets->horizentalSkins()};
        assets->setVertical1Skins(previews(1, 20));
        assets->setVertical2Skins(previews(2, 20));
        assets->setMindSkins(previews(3, 20));
        assets->setHorizentalSkins(previews(4, 3));  // missing images: a shorter list
    }
    void TearDown() override
    {
        PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
        assets->setVertical1Skins(saved.at(0));
        assets->setVertical2Skins(saved.at(1));
        assets->setMindSkins(saved.at(2));
        assets->setHorizentalSkins(saved.at(3));
        WindowTest::TearDown();
    }

    // The canvas shows a map of this layout, line and stored skin.
    void showMap(int layout, int line, qint64 skin)
    {
        // The recording canvas is changed directly and notifies nobody, so mapModelChanged has to
        // be called for the controller to read the new values. The logs are cleared last, which
        // leaves only the calls made after the map is shown.
        canvas->layout = layout;
        canvas->line = line;
        canvas->mapModel()->setSkinIndex(skin);
        controller->mapModelChanged();
        canvas->calls.clear();
        tracker->events.clear();
    }

    // A click on a layout tab.
    void pickTab(qint64 tab)
    {
        // The segment moves first, then the controller's handler is called directly, so the
        // handler runs with the segment already on the new tab.
        controller->layoutSegment->setSelectedIndex(tab);
        controller->segmentControlDidSelectedSegment(controller->layoutSegment, tab);
    }

    // The pick is stored as three numbers: the layout, the stored skin number and the line type.
    QVariantList mapTypeLog() const { return UserDefaults::standard().arrayForKey(QStringLiteral("mapTypeLog")); }

    // Whether the grid would mark the item at a position.
    bool marked(qint64 index)
    {
        // Asks the controller for a fresh item each time, so the answer reflects its current
        // state. The caller owns the returned item, and a null one counts as not marked.
        std::unique_ptr<DWGridViewItemBase> item(
            controller->gridViewItemAtIndex(controller->skinGridView, index, 0));
        return item && item->selected();
    }

    QList<QList<QImage>> saved;
};

} // namespace

TEST_F(SkinsTest, APreviewOfAnotherTabSwitchesTheLayoutAndRecordsTheStoredSkinNumber)
{
    open();
    ASSERT_NE(canvas->mapModel(), nullptr);
    auto events = std::make_shared<SkinEvents>();
    PXAnalytics::setCurrent(events);
    // With this offset position 5 is stored as 105, so the log check below can tell a stored
    // number from a grid position.
    canvas->storedSkinOffset = 100;  // a table that does not map positions to themselves
    showMap(2, 0, 0);
    EXPECT_EQ(controller->layoutSegment->selectedIndex(), 2);

    // The canvas is on tab 2, so browsing to tab 1 swaps the preview list without any canvas call.
    // Only the click on a preview applies the layout.
    pickTab(1);
    EXPECT_TRUE(canvas->calls.isEmpty());
    EXPECT_EQ(controller->skinListItems, PXTreeNodeImageAS::shareAsset()->vertical2Skins());
    controller->gridViewDidClickItemAtIndex(controller->skinGridView, 5, 0);
    // The layout switch comes before the skin, and its argument is the tab number. The skin call
    // receives the grid position 5, while the log receives 105.
    EXPECT_EQ(canvas->calls, (QStringList{"setFormatIndex:1", "setAppearanceWithSkinIndex:5:1"}));
    EXPECT_EQ(mapTypeLog(), (QVariantList{0, 105, 1}));
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/切换皮肤")});
    EXPECT_EQ(events->names, QStringList{QStringLiteral("点击皮肤选择模板-按钮")});
    // The current analytics object is global and this fixture's TearDown does not reset it, so the
    // test detaches its own recorder.
    PXAnalytics::setCurrent(nullptr);
}

TEST_F(SkinsTest, APreviewOfTheCanvasTabKeepsTheLayout)
{
    open();
    struct Case
    {
        int layout, line;
        qint64 tab;
        QStringList canvasChange;
        QVariantList log;
    };
    const QList<Case> cases{
        {0, 0, 0, {"setLineType:0"}, {0, 3, 0}},
        {0, 1, 1, {"setLineType:1"}, {0, 3, 1}},
        {0, 2, 0, {"setLineType:0"}, {0, 3, 0}},
        {2, 0, 2, {}, {2, 3, 0}},
        {1, 2, 3, {}, {1, 3, 0}},
        {1, 2, 0, {"setFormatIndex:0"}, {0, 3, 0}},
        {0, 0, 2, {"setFormatIndex:2"}, {2, 3, 0}},
        {2, 0, 3, {"setFormatIndex:3"}, {1, 3, 0}},
    };
    for (const Case &c : cases) {
        // Resets the canvas and its call log for each case, so no case sees the layout or the
        // calls of the one before.
        showMap(c.layout, c.line, 0);
        pickTab(c.tab);
        controller->gridViewDidClickItemAtIndex(controller->skinGridView, 3, 0);
        EXPECT_EQ(canvas->calls, c.canvasChange + QStringList{QStringLiteral("setAppearanceWithSkinIndex:3:1")})
            << c.layout << "/" << c.line << " tab " << c.tab;
        EXPECT_EQ(mapTypeLog(), c.log) << c.layout << "/" << c.line << " tab " << c.tab;
    }

    // A click on the layout grid or elsewhere changes nothing.
    canvas->calls.clear();
    // The click handler acts only for the skin grid, and the layout grid reports no items.
    controller->gridViewDidClickItemAtIndex(controller->layoutListView, 0, 0);
    EXPECT_TRUE(canvas->calls.isEmpty());
    EXPECT_EQ(controller->gridViewNumberOfItemsInSection(controller->layoutListView, 0), 0);
}

TEST_F(SkinsTest, TheCanvasSkinIsMarkedOnlyOnItsOwnTabAndUnlistedNumbersMarkTheFirst)
{
    open();
    // Each layout shows its tab, list and description.
    struct Case
    {
        int layout, line;
        qint64 tab;
    };
    // The line matters only within layout 0, where 1 means tab 1 and the others tab 0. Layout 2
    // gives tab 2, layout 1 gives tab 3, and the unknown layout 7 falls back to tab 0.
    for (const Case &c : QList<Case>{{0, 0, 0}, {0, 1, 1}, {0, 2, 0}, {2, 1, 2}, {1, 2, 3}, {7, 0, 0}}) {
        showMap(c.layout, c.line, 0);
        EXPECT_EQ(controller->layoutSegment->selectedIndex(), c.tab) << c.layout << "/" << c.line;
    }
    showMap(0, 0, 0);
    EXPECT_EQ(controller->layoutSignLabel->text(),
              QStringLiteral("Knowledge structure map: to sort out studying notes and build up a knowledge system"));

    showMap(0, 1, 7);
    EXPECT_EQ(controller->skinListItems, PXTreeNodeImageAS::shareAsset()->vertical2Skins());
    EXPECT_TRUE(marked(7));
    EXPECT_FALSE(marked(0));
    // Tab 2 also has a preview at position 7, but the canvas's skin belongs to tab 1, so the mark
    // must not carry over. It returns when tab 1 is picked again.
    pickTab(2);
    EXPECT_FALSE(marked(7));
    EXPECT_EQ(controller->layoutSignLabel->text(), QStringLiteral("Classical mind map : for brainstorming and divergent thinking"));
    pickTab(1);
    EXPECT_TRUE(marked(7));

    // A stored number that the table does not list resolves to position 0, so the first preview is
    // marked.
    showMap(0, 1, 9999);
    EXPECT_EQ(controller->getSkinIndex(9999), 0);
    EXPECT_TRUE(marked(0));
    EXPECT_FALSE(marked(7));
}

TEST_F(SkinsTest, TabSwitchesNeverChangeTheMapAndShortListsShowWhatExists)
{
    open();
    showMap(0, 0, 4);
    // The values 5 and -1 lie outside the four tabs and must be harmless too. The map keeps skin 4
    // throughout.
    for (qint64 tab : {3, 1, 2, 0, 5, -1}) {
        pickTab(tab);
        EXPECT_TRUE(canvas->calls.isEmpty()) << tab;
        EXPECT_EQ(canvas->mapModel()->skinIndex(), 4);
    }
    // The fixture gave this tab three images where the others have 20, so the item count has to
    // follow the list's real length.
    pickTab(3);
    EXPECT_EQ(controller->gridViewNumberOfItemsInSection(controller->skinGridView, 0), 3);
    std::unique_ptr<DWGridViewItemBase> item(controller->gridViewItemAtIndex(controller->skinGridView, 2, 0));
    auto *skinItem = qobject_cast<DWGridViewItem *>(item.get());
    ASSERT_NE(skinItem, nullptr);
    EXPECT_EQ(skinItem->itemImage(), PXTreeNodeImageAS::shareAsset()->horizentalSkins().at(2));
    EXPECT_EQ(skinItem->reuseIdentifier(), QStringLiteral("skinReuseIdentifier"));
    // Another grid has no items.
    DWGridView stray;
    EXPECT_EQ(controller->gridViewNumberOfItemsInSection(&stray, 0), 0);
    EXPECT_EQ(controller->gridViewItemAtIndex(&stray, 0, 0), nullptr);
}

TEST_F(SkinsTest, AnyCanvasLoadRefreshesEveryWindowsSkinPanelAndProjectLabel)
{
    open(QStringLiteral("First"));
    // Keeps the fixture's window under its own name, because the second one is built by hand
    // below.
    PXMainViewController *first = controller;
    RecordingMapView *firstCanvas = canvas;

    // A second window, not in front.
    const PXWorkSpaceModelPtr other = makeProject(QStringLiteral("Second"));
    auto owned = std::make_unique<RecordingMapView>();
    // The controller takes ownership of the canvas, so the raw pointer is taken before the move
    // and is valid only while the second window lives.
    RecordingMapView *secondCanvas = owned.get();
    auto *second = new PXMainViewController(std::move(owned));
    auto *secondWindow = new PXWindow(second);
    other->setWindow(secondWindow);
    second->setSpaceModel(other);
    secondWindow->show();

    // The labels are blanked and the layouts changed without telling either controller, so the
    // values checked below can only come from the notification.
    first->projectNameLabel->setText(QString());
    second->projectNameLabel->setText(QString());
    firstCanvas->layout = 1;
    secondCanvas->layout = 2;
    // Posted by some canvas, with any object.
    QObject sender;
    // The sender is a plain QObject unrelated to both canvases, which shows that the handlers do
    // not filter by sender. The checks follow without running the event loop, so the refresh has
    // to happen during the post.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("mapViewLoadedNotice"),
                                                         QVariant::fromValue(&sender));
    EXPECT_EQ(first->layoutSegment->selectedIndex(), 3);
    EXPECT_EQ(second->layoutSegment->selectedIndex(), 2);
    EXPECT_EQ(first->projectNameLabel->text(), QStringLiteral("First"));
    EXPECT_EQ(second->projectNameLabel->text(), QStringLiteral("Second"));
    EXPECT_EQ(second->skinListItems, PXTreeNodeImageAS::shareAsset()->mindSkins());
    // This window was created by the test rather than by open(), so the test deletes it.
    delete secondWindow;
}
