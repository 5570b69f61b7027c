// Grid items, their layouts, and the item pick view.
#include "GridTestSupport.h"
#include "common/grid/DWGridViewPalette.h"
#include "common/grid/PXItemPickView.h"

#include <gtest/gtest.h>

namespace {

// Gives items a visible parent with a fixed size, so their geometry and visibility can be checked
// without a grid.
struct FlippedHost {
    QWidget host;
    FlippedHost()
    {
        NSView::setFlipped(&host, true);
        host.resize(400, 300);
        host.show();
    }
    // The host takes ownership of the item. Changing a widget's parent hides it, so show must come
    // last, and isVisible is true for children only when their parents are shown.
    DWGridViewItem* add(DWGridViewItem* item, QSizeF size = QSizeF(310, 225))
    {
        item->setParent(&host);
        NSView::setFrame(item, QRectF(QPointF(0, 0), size));
        item->show();
        return item;
    }
};

// Overrides the single delete callback and keeps the items in the order received.
class DeleteRecorder : public DWGridViewItemDelegate
{
public:
    QList<DWGridViewItem*> deleted;
    void deleteDWGridViewItem(DWGridViewItem* item) override { deleted.append(item); }
};

// With a content inset of 3 on each side, 310 by 225 leaves 304 by 219. The background then loses
// 8 on the left and right and 7 at the top and bottom, which gives (11, 10, 288, 205).
TEST(GridItem, PictureModeGeometry)
{
    FlippedHost h;
    auto* item = h.add(new DWGridViewItem(DWGridViewItemLayout::defaultLayout(), "r"));
    EXPECT_EQ(item->reuseIdentifier(), "r");
    EXPECT_TRUE(item->isSkin());
    EXPECT_EQ(item->backgroundRect(), QRectF(11, 10, 288, 205));
    EXPECT_EQ(NSView::frame(item->itemImageView()), QRectF(8, 8, 294, 209));
    EXPECT_EQ(NSView::frame(item->selectedImageView()), QRectF(8, 8, 294, 209));
    EXPECT_EQ(NSView::frame(item->contentLabel()), QRectF(8, 169, 294, 30));
    // The default empty title is a title: the label shows, with no text.
    EXPECT_FALSE(item->itemTitle().isNull());
    EXPECT_TRUE(item->contentLabel()->isVisible());
    EXPECT_TRUE(item->contentLabel()->text().isEmpty());
    // The delete button now sits on the item, above everything, hidden.
    EXPECT_EQ(item->deleteLatexBtn()->parentWidget(), item);
    EXPECT_EQ(item->children().last(), item->deleteLatexBtn());
    // The button's origin is the picture's size less 10: 294 - 10 = 284 and 209 - 10 = 199.
    EXPECT_EQ(NSView::frame(item->deleteLatexBtn()), QRectF(284, 199, 12, 12));
    EXPECT_FALSE(item->deleteLatexBtn()->isVisible());
    item->setIsDeleteLatex(true);
    EXPECT_TRUE(item->deleteLatexBtn()->isVisible());

    // A null title hides the label.
    item->setItemTitle(QString());
    EXPECT_FALSE(item->contentLabel()->isVisible());

    // Fractional cells: the content rectangle is truncated toward zero.
    auto* odd = h.add(new DWGridViewItem(nullptr, "r"), QSizeF(100.9, 80.7));
    // 100.9 - 6 = 94.9 is cut to 94 and 80.7 - 6 = 74.7 to 74 before the margins come off, leaving
    // 78 by 60. The null layout passed here gives the same geometry as the default one.
    EXPECT_EQ(odd->backgroundRect(), QRectF(11, 10, 94 - 16, 74 - 14));
}

TEST(GridItem, SmallPictureAndOtherMasks)
{
    FlippedHost h;
    auto* small = new DWGridViewItem(DWGridViewItemLayout::defaultLayout(), "r");
    // With isSkin off the picture has a fixed frame, so the three cell sizes below must give the
    // same result.
    small->setIsSkin(false);
    for (QSizeF size : {QSizeF(310, 225), QSizeF(60, 40), QSizeF(500, 90)}) {
        h.add(small, size);
        EXPECT_EQ(NSView::frame(small->itemImageView()), QRectF(5, 2.5, 52, 33));
        // Again the picture's size less 10: 52 - 10 = 42 and 33 - 10 = 23.
        EXPECT_EQ(NSView::frame(small->deleteLatexBtn()), QRectF(42, 23, 12, 12))
            << "the picture's origin is not added";
    }

    auto titleLayout = DWGridViewItemLayout::defaultLayout();
    titleLayout->visibleContentMask = 2;
    auto* titled = h.add(new DWGridViewItem(titleLayout, "r"), QSizeF(200, 40));
    titled->setItemTitle("Title");
    EXPECT_EQ(NSView::frame(titled->contentLabel()), QRectF(5, 3, 184, 19));
    EXPECT_TRUE(titled->contentLabel()->isVisible());
    EXPECT_FALSE(titled->itemImageView()->isVisible());

    // Mask 3 (and the higher bits ignored with it) moves no subview.
    auto bothLayout = DWGridViewItemLayout::defaultLayout();
    // 3 | 8 asks for picture and title at once. This matches neither the picture layout nor the
    // title layout, so the frames from construction stay.
    bothLayout->visibleContentMask = 3 | 8;
    auto* both = new DWGridViewItem(bothLayout, "r");
    // Read before the item gets its size, so that a layout run by the resize or by the title would
    // show up as a difference.
    const QRectF before = NSView::frame(both->itemImageView());
    h.add(both);
    both->setItemTitle("x");
    EXPECT_EQ(NSView::frame(both->itemImageView()), before);
    // The picture layout is what moves the button onto the item. As it does not run here, the
    // button stays on the picture view.
    EXPECT_EQ(both->deleteLatexBtn()->parentWidget(), both->itemImageView());
}

TEST(GridItem, DeleteButtonReachesOnlyAnImplementingDelegate)
{
    FlippedHost h;
    auto* item = h.add(new DWGridViewItem(nullptr, "r"));
    // The button is hidden by default, and the mouse click below needs it visible.
    item->setIsDeleteLatex(true);
    DWGridViewItemDelegate silent;  // implements nothing
    item->setDelegate(&silent);
    // The base class supplies a default for the callback, so a delegate that overrides nothing is
    // valid and the click has no effect.
    item->deleteLatexBtn()->click();
    DeleteRecorder recorder;
    item->setDelegate(&recorder);
    QTest::mouseClick(item->deleteLatexBtn(), Qt::LeftButton);
    // One entry only: the click made while the other delegate was set is not delivered later.
    EXPECT_EQ(recorder.deleted, QList<DWGridViewItem*>({item}));
}

// The most recent state change picks the layout, with no fixed rank between hover and selection.
// Hovering a selected item shows the hover layout, and selecting a hovered item shows the
// selection layout.
TEST(GridItem, LayoutFollowsStateChanges)
{
    FlippedHost h;
    auto normal = DWGridViewItemLayout::defaultLayout();
    auto hover = DWGridViewItemLayout::defaultLayout();
    auto selection = DWGridViewItemLayout::defaultLayout();
    auto* item = h.add(new DWGridViewItem(normal, "r"));
    item->setHoverLayout(hover);
    item->setSelectionLayout(selection);
    item->setHoveredImage(QImage(4, 4, QImage::Format_ARGB32));

    item->setSelected(true);
    EXPECT_EQ(item->currentLayout(), selection);
    EXPECT_TRUE(item->selectedImageView()->isVisible());
    item->setHovered(true);
    EXPECT_EQ(item->currentLayout(), hover) << "hovering a selected item";
    EXPECT_TRUE(item->hoveredImageView()->isVisible());
    EXPECT_EQ(NSView::frame(item->hoveredImageView()), NSView::frame(item->itemImageView()));
    item->setHovered(false);
    EXPECT_EQ(item->currentLayout(), selection) << "un-hovering returns to the selection";
    EXPECT_FALSE(item->hoveredImageView()->isVisible());
    // Clears the selection first so that the two states can be entered in the opposite order,
    // hover before selection.
    item->setSelected(false);
    item->setHovered(true);
    item->setSelected(true);
    EXPECT_EQ(item->currentLayout(), selection) << "selecting a hovered item";

    auto replacement = DWGridViewItemLayout::defaultLayout();
    // A new default layout becomes current at once, even though the item is both selected and
    // hovered.
    item->setDefaultLayout(replacement);
    EXPECT_EQ(item->currentLayout(), replacement) << "until the next state change";
    // The item is already selected, yet setting the same value again chooses the layout anew.
    item->setSelected(true);
    EXPECT_EQ(item->currentLayout(), selection);
}

// Reuse resets what belongs to one index: picture, title, index and state. Settings such as
// isSkin, the delete button and the delegate survive, so a data source has to set them on every
// item it hands out.
TEST(GridItem, ReuseClearsContentButKeepsSettings)
{
    FlippedHost h;
    DeleteRecorder recorder;
    auto* item = h.add(new DWGridViewItem(nullptr, "r"));
    item->setItemImage(QImage(8, 8, QImage::Format_ARGB32));
    item->setItemTitle("Skin");
    item->setIsSkin(false);
    item->setLatexIndex(7);
    item->setIsDeleteLatex(true);
    item->setDelegate(&recorder);
    item->setIndex(3);
    item->setSelected(true);
    item->setHovered(true);
    item->prepareForReuse();
    EXPECT_TRUE(item->itemImage().isNull());
    EXPECT_TRUE(item->itemTitle().isEmpty());
    // The title goes back to empty rather than null, because a null title would hide the label of
    // the reused item.
    EXPECT_FALSE(item->itemTitle().isNull());
    EXPECT_EQ(item->index(), NSNotFound);
    EXPECT_FALSE(item->selected());
    EXPECT_FALSE(item->hovered());
    EXPECT_TRUE(item->selectable());
    EXPECT_TRUE(item->isReuseable());
    EXPECT_FALSE(item->isSkin());
    EXPECT_EQ(item->latexIndex(), 7);
    EXPECT_TRUE(item->isDeleteLatex());
    EXPECT_EQ(item->delegate(), &recorder);
}

TEST(GridItem, LayoutDefaults)
{
    const auto layout = DWGridViewItemLayout::defaultLayout();
    EXPECT_EQ(layout->backgroundColor, NSColor::itemBackgroundColor());
    EXPECT_EQ(layout->selectionRingColor, NSColor::itemSelectionRingColor());
    EXPECT_EQ(layout->selectionRingLineWidth, 3.0);
    EXPECT_EQ(layout->contentInset, 3u);
    EXPECT_EQ(layout->itemBorderRadius, 5u);
    EXPECT_EQ(layout->visibleContentMask, 1);
    EXPECT_EQ(layout->itemTitleTextAttributes.font.family(), "Helvetica");
    EXPECT_EQ(layout->itemTitleTextAttributes.shadowOffset, QPointF(0, -1));
    // QColor stores its components as 16-bit integers, so 0.05 comes back slightly changed and
    // needs a tolerance.
    EXPECT_NEAR(NSColor::itemBackgroundColor().alphaF(), 0.05, 1e-4);
    EXPECT_NEAR(NSColor::itemSelectionRingColor().blueF(), 0.792, 1e-4);
}

class PickRecorder : public PXItemPickViewDelegate
{
public:
    QList<qint64> picked;
    void itemPickViewDidSelectedItemAtIndex(PXItemPickView*, qint64 index) override { picked.append(index); }
};

// Even entries are strings and odd ones pictures. The red value of a picture is its index, so a
// tile shows which entry it was filled from; this works for indexes up to 255.
QVariantList mixedEntries(int count)
{
    QVariantList entries;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            entries.append(QString("s%1").arg(i));
        } else {
            QImage image(16, 16, QImage::Format_ARGB32);
            image.fill(QColor(i, 0, 0));
            entries.append(image);
        }
    }
    return entries;
}

TEST(PickView, ConfigurationAndTiles)
{
    std::unique_ptr<PXItemPickView> view(PXItemPickView::itemPickView());
    view->show();
    // The pick view serves its inner grid as both data source and delegate, so the two must not be
    // replaced from outside.
    EXPECT_EQ(view->gridView()->dataSource(), view.get());
    EXPECT_EQ(view->gridView()->delegate(), view.get());
    EXPECT_EQ(view->hoverLayout()->backgroundColor, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.42f));
    EXPECT_EQ(view->selectionLayout()->backgroundColor, QColor::fromRgbF(0.542f, 0.699f, 0.807f, 0.42f));
    EXPECT_NE(view->defaultLayout(), view->hoverLayout());

    // An empty list is valid: no tiles are created, but the tile size is already configured.
    view->setItems({});
    pump();
    EXPECT_EQ(view->gridView()->numberOfVisibleItems(), 0u);
    EXPECT_EQ(view->gridView()->itemSize(), QSizeF(48, 48));
    EXPECT_EQ(view->cornerRadius(), 5.0);

    view->setItems(mixedEntries(60));
    pump();
    auto* tile0 = qobject_cast<DWGridViewItem*>(view->gridView()->visibleItemAtIndex(0));
    auto* tile1 = qobject_cast<DWGridViewItem*>(view->gridView()->visibleItemAtIndex(1));
    ASSERT_TRUE(tile0 && tile1);
    EXPECT_EQ(tile0->itemTitle(), "s0");
    EXPECT_TRUE(tile0->itemImage().isNull());
    EXPECT_TRUE(tile1->itemTitle().isEmpty());
    EXPECT_FALSE(tile1->itemImage().isNull());
    EXPECT_EQ(tile1->hoverLayout(), view->hoverLayout());
    EXPECT_EQ(tile1->selectionLayout(), view->selectionLayout());

    // Tiles scrolled out come back for other entries with only those
    // entries' content.
    view->scrollView()->verticalScrollBar()->setValue(48 * 6);
    const DWGridRange range = view->gridView()->visibleItemRange();
    ASSERT_GT(range.location, 0);
    int reused = 0;
    for (qint64 i = range.location; i < range.location + range.length; ++i) {
        auto* tile = qobject_cast<DWGridViewItem*>(view->gridView()->visibleItemAtIndex(i));
        ASSERT_NE(tile, nullptr);
        // Compares addresses to find the first two tiles again. Without at least one of them, the
        // content checks would be run on new tiles and say nothing about reuse.
        if (tile == tile0 || tile == tile1)
            ++reused;
        if (i % 2 == 0) {
            EXPECT_EQ(tile->itemTitle(), QString("s%1").arg(i));
            // A picture left over from an odd entry would show up here, and a left-over title in
            // the other branch.
            EXPECT_TRUE(tile->itemImage().isNull()) << i;
        } else {
            EXPECT_TRUE(tile->itemTitle().isEmpty()) << i;
            EXPECT_EQ(tile->itemImage().pixelColor(0, 0), QColor(int(i), 0, 0));
        }
    }
    EXPECT_GT(reused, 0);
}

TEST(PickView, ClickReachesDelegateAfterTheDelay)
{
    // The delay is shared by all grids in the process; the last line of the test sets it back to
    // 0.5.
    DWGridView::setClickDelayForTesting(0.05);
    std::unique_ptr<PXItemPickView> view(PXItemPickView::itemPickView());
    view->show();
    view->setItems(mixedEntries(10));
    pump();
    PickRecorder recorder;
    view->setDelegate(&recorder);
    DWGridView* grid = view->gridView();
    click(grid, grid->rectForItemAtIndex(3).center());
    EXPECT_TRUE(recorder.picked.isEmpty()) << "decided only after the click delay";
    // Waits for the callback itself instead of a fixed time, so it returns early and tolerates a
    // slow machine for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.picked.isEmpty(); }, 2000));
    EXPECT_EQ(recorder.picked, QList<qint64>({3}));
    EXPECT_EQ(view->selectedIndex(), 3);

    // A delegate without the callback receives nothing; the index still
    // changes.
    PXItemPickViewDelegate silent;
    view->setDelegate(&silent);
    click(grid, grid->rectForItemAtIndex(6).center());
    // No callback will come from this delegate, so the wait watches the selected index instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->selectedIndex() == 6; }, 2000));
    EXPECT_EQ(recorder.picked.size(), 1);
    DWGridView::setClickDelayForTesting(0.5);
}

}  // namespace
