// The strip of tabs above the canvas in a shown project window: a map
// double-clicked in the file tree shows its tab there. The window is grabbed
// to tab-strip.png in the test's working folder for a look.

#include "window_fixture.h"

#include "projects/PXLabelBar.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QLabel>

class TabStripTest : public WindowTest
{
protected:
    // A window for a new project on the application's own canvas.
    void openOnRealCanvas()
    {
        project = makeProject(QStringLiteral("Physics"));
        (void)showInWindow(new PXMainViewController());
    }
};

TEST_F(TabStripTest, ADoubleClickedMapShowsItsTabAboveTheCanvas)
{
    openOnRealCanvas();
    QTest::qWait(200);
    auto *bar = qobject_cast<PXLabelBar *>(controller->labelBar);
    ASSERT_NE(bar, nullptr);
    // A second map, not the one the window opened with.
    controller->mainEvent()->fileListView()->setRightSelectedIndex(-1);
    controller->mainEvent()->addNewItemWithName(QStringLiteral("Second"), 0, 0, 0);
    QTest::qWait(100);
    PXOutlineView *tree = controller->mainEvent()->fileListView();
    tree->selectRowIndexes({0}, false);
    QTest::qWait(100);
    int row = -1;
    for (int r = 0; r < tree->numberOfRows() && row < 0; ++r)
        if (tree->treeNodeAtRow(r) && tree->treeNodeAtRow(r)->name() == QStringLiteral("Second"))
            row = r;
    ASSERT_GE(row, 0);
    ASSERT_NE(tree->selectedRow(), row);
    const QString name = tree->treeNodeAtRow(row)->name();

    // Through the window, as a user double-clicks.
    const QPoint at = tree->viewport()->mapTo(window, tree->textFieldRectOfRow(row).center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(400);   // the tab's slide-in and the map's load

    ASSERT_EQ(bar->items().size(), 1);
    PXLabelBarCell *tab = bar->labelCells().value(0);
    ASSERT_NE(tab, nullptr);
    const QImage shot = window->grab().toImage();
    shot.save(QStringLiteral("tab-strip.png"));

    // The tab is on screen in the strip: visible, the strip's height, the
    // slot's width, titled with the map, in the selected colour.
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->geometry(), QRect(0, 0, 201, bar->height()));
    EXPECT_GT(bar->height(), 0);
    EXPECT_EQ(tab->titleLabel()->text(), name);
    const QPoint inside = bar->mapTo(window, QPoint(180, bar->height() / 2));
    const qreal dpr = shot.devicePixelRatio();
    EXPECT_EQ(QColor(shot.pixel(int(inside.x() * dpr), int(inside.y() * dpr))), PXLabelBarCell::backgroundColor(true));
}
