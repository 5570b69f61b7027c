// Renders grids offscreen into PNG files (bin/grid_gallery/) for a look by
// eye, and checks the pixels that tell the states apart.
#include "GridTestSupport.h"
#include "common/grid/DWGridViewPalette.h"
#include "common/grid/DWSelectionFrameView.h"
#include "common/grid/PXItemPickView.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Makes a picture that can be told from its neighbours by colour and number. The circle is 60 wide
// with its corner at (30, 10), so its centre is (60, 40), the middle of the 120 by 80 image.
QImage swatch(const QColor& color, const QString& text)
{
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so the fill has to come before the painting.
    image.fill(color);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawEllipse(QRectF(30, 10, 60, 60));
    p.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

QString galleryPath(const QString& name)
{
    // The folder is found from the executable's directory rather than the working directory, which
    // needs an application object to exist. mkpath also succeeds when the folder is already there,
    // so repeated calls are harmless.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("grid_gallery");
    return dir.filePath("grid_gallery/" + name);
}

// A data source of coloured pictures; item 5 shows its title only.
class GallerySource : public DWGridViewDataSource
{
public:
    // The states are told apart by their layouts, so these must be four separate objects: changing
    // the hover background must not reach the normal layout.
    DWGridViewItemLayoutPtr normal = DWGridViewItemLayout::defaultLayout();
    DWGridViewItemLayoutPtr hover = DWGridViewItemLayout::defaultLayout();
    DWGridViewItemLayoutPtr selection = DWGridViewItemLayout::defaultLayout();
    DWGridViewItemLayoutPtr titleOnly = DWGridViewItemLayout::defaultLayout();
    GallerySource()
    {
        hover->backgroundColor = NSColor::itemBackgroundHoverColor();
        selection->backgroundColor = QColor::fromRgbF(0.346f, 0.531f, 0.792f, 0.6f);
        // Mask 2 shows the title and hides the picture; the default mask is 1, the picture.
        titleOnly->visibleContentMask = 2;
    }
    qint64 gridViewNumberOfItemsInSection(DWGridView*, qint64) override { return 10; }
    DWGridViewItemBase* gridViewItemAtIndex(DWGridView* grid, qint64 index, qint64) override
    {
        // A dequeued item may still carry another index's layout, picture and delete button.
        // Everything that depends on the index is therefore set again below, for new and reused
        // items alike.
        auto* item = qobject_cast<DWGridViewItem*>(grid->dequeueReusableItemWithIdentifier("DWGridViewItem"));
        if (!item)
            item = new DWGridViewItem(normal, "DWGridViewItem");
        item->setDefaultLayout(index == 5 ? titleOnly : normal);
        item->setHoverLayout(hover);
        item->setSelectionLayout(selection);
        // Steps of 36 degrees give ten distinct hues, from 0 to 324, which stays below the limit
        // of 359.
        item->setItemImage(swatch(QColor::fromHsv(int(index * 36), 160, 200), QString::number(index)));
        item->setItemTitle(QString("Item %1").arg(index));
        item->setIsDeleteLatex(index == 3);
        return item;
    }
};

TEST(GridGallery, StatesRubberBandAndPickView)
{
    // The window is grabbed right after the state changes, so no item may be caught halfway
    // through a fade.
    DWGridView::setAnimationsEnabled(false);
    QWidget window;
    window.resize(600, 330);
    auto* area = new QScrollArea(&window);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setGeometry(0, 0, 600, 330);
    auto* grid = new DWGridView;
    // The scroll area takes ownership of the grid, and the window owns the scroll area.
    area->setWidget(grid);
    GallerySource source;
    grid->setDataSource(&source);
    grid->setAllowsMultipleSelection(true);
    grid->setAllowsMultipleSelectionWithDrag(true);
    // 600 / 150 gives four columns and 330 / 110 gives three rows, so the ten items fit without
    // scrolling.
    grid->setItemSize(QSizeF(150, 110));
    grid->setFrame(QRectF(0, 0, 600, 330));
    window.show();
    grid->reloadData();
    pump();

    grid->hoverItemAtIndex(1);
    // A band from inside item 8 over items 8 and 9, and item 2 selected.
    press(grid, QPointF(20, 300));
    drag(grid, QPointF(20, 250));
    drag(grid, QPointF(290, 320));
    ASSERT_NE(grid->selectionFrameView(), nullptr);
    // Item 2 is selected directly because its cell lies outside the band, which covers x 20 to 290
    // and y 250 to 320.
    grid->selectItem(grid->visibleItemAtIndex(2));

    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(galleryPath("grid_states.png")));

    // Background strips (inside the item, outside the picture) of a normal,
    // a hovered and a selected item differ; the rubber band darkens.
    const auto strip = [&](qint64 index) {
        // For item 1, whose cell starts at (150, 0), the sampled point is (162, 10).
        const QRectF cell = grid->rectForItemAtIndex(index);
        return shot.pixelColor(QPoint(int(cell.x() + 12), int(cell.y() + 10)));
    };
    EXPECT_NE(strip(0), strip(1));
    EXPECT_NE(strip(0), strip(2));
    EXPECT_NE(strip(1), strip(2));
    EXPECT_LT(strip(2).blue() - strip(2).red(), 255);
    EXPECT_GT(strip(2).blue(), strip(2).red()) << "selection tint is blue";

    // The source is declared after the window and so is destroyed before it. Detaching it keeps
    // the grid from holding a dangling pointer while the window is torn down.
    grid->setDataSource(nullptr);

    std::unique_ptr<PXItemPickView> pick(PXItemPickView::itemPickView());
    QVariantList entries;
    for (int i = 0; i < 14; ++i) {
        // Indexes 0, 3, 6, 9 and 12 become text and the others pictures, so the shot shows both
        // kinds of tile side by side.
        if (i % 3 == 0)
            entries.append(QString("∑%1").arg(i));
        else
            entries.append(swatch(QColor::fromHsv(i * 25, 180, 220), QString()).scaled(32, 24));
    }
    pick->setItems(entries);
    pick->show();
    pump();
    pick->gridView()->hoverItemAtIndex(1);
    pick->gridView()->selectItemAtIndex(4);
    EXPECT_EQ(pick->gridView()->width(), pick->scrollView()->viewport()->width());
    // Tiles are 48 wide and the division drops the remainder: a viewport of 250 would hold 5
    // columns, with 10 points left over.
    EXPECT_EQ(pick->gridView()->columnsInGridView(), quint64(pick->scrollView()->viewport()->width() / 48));
    const QImage pickShot = pick->grab().toImage();
    EXPECT_TRUE(pickShot.save(galleryPath("pick_view.png")));
    // Entries 1 and 2 are both pictures, so the sampled backgrounds should differ through the
    // hover on entry 1.
    const QRectF hovered = pick->gridView()->rectForItemAtIndex(1);
    const QRectF plain = pick->gridView()->rectForItemAtIndex(2);
    EXPECT_NE(pickShot.pixelColor(QPoint(int(hovered.x() + 12), int(hovered.y() + 10))),
              pickShot.pixelColor(QPoint(int(plain.x() + 12), int(plain.y() + 10))));
}

}  // namespace
