// The local trash pane of a project window: its header count, opening and
// collapsing through the header's button, and leaving a trash preview.

#include "window_fixture.h"

#include "model/PXDeleteItemModel.h"
#include "projects/PXMapCreateController.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QLabel>
#include <QPushButton>

// The first opening has no earlier height to use and takes half the split, rounded down: a split
// of 601 gives 300. Later openings reuse the height the pane had when it was collapsed.
TEST_F(WindowTest, TrashPaneOpensToHalfTheSplitThenToItsLastHeight)
{
    open();
    EXPECT_TRUE(controller->wasteBasketLabel->text().contains(QStringLiteral("rgb(102,102,102);\">(0)")));
    EXPECT_TRUE(controller->wasteListHide());
    // Measured before the pane opens, as the base for the expected half.
    const int split = controller->leftSplitView->height();

    QTest::mouseClick(controller->wasteBasketBtn, Qt::LeftButton);
    EXPECT_TRUE(controller->wasteListHide());                 // only when the animation ends
    EXPECT_EQ(controller->wasteBasketBtn->property("imageName").toString(), QString());
    // The pane's state and the button's image change only when the animation ends, so the wait
    // covers its full length plus a margin.
    QTest::qWait(PXMainViewController::kPaneAnimationMs + 150);
    EXPECT_FALSE(controller->wasteListHide());
    EXPECT_EQ(controller->wasteBasketBtn->property("imageName").toString(), QStringLiteral("wasteList_close"));
    EXPECT_EQ(controller->leftSplitHeight(), int(split * 0.5));
    // The stored height is exact, but the splitter may place the widget a pixel or two off, hence
    // the tolerance.
    EXPECT_NEAR(controller->wasteSplitBackView->height(), int(split * 0.5), 2);
    EXPECT_TRUE(controller->mainEvent()->wasteTreeNodes().isEmpty());

    // Resized by hand, collapsed, opened again: the height it had.
    controller->leftSplitView->setSizes({split - 220, 220});
    QApplication::processEvents();
    // Read back from the widget after the events have run, since the splitter may not grant
    // exactly the 220 asked for.
    const int kept = controller->wasteSplitBackView->height();
    QTest::mouseClick(controller->wasteBasketBtn, Qt::LeftButton);
    QTest::qWait(PXMainViewController::kPaneAnimationMs + 150);
    EXPECT_TRUE(controller->wasteListHide());
    EXPECT_EQ(controller->wasteBasketBtn->property("imageName").toString(), QStringLiteral("wasteList_open"));
    // A collapsed pane keeps its header visible, because the header holds the button that opens it
    // again.
    EXPECT_LE(controller->wasteSplitBackView->height(), PXMainViewController::kWasteHeaderHeight + 2);
    QTest::mouseClick(controller->wasteBasketBtn, Qt::LeftButton);
    QTest::qWait(PXMainViewController::kPaneAnimationMs + 150);
    EXPECT_EQ(controller->leftSplitHeight(), kept);
    EXPECT_NEAR(controller->wasteSplitBackView->height(), kept, 2);
}

TEST_F(WindowTest, CollapsingThePaneEndsATrashPreview)
{
    open();
    const PXMapModelPtr selected = controller->selectedMapModel();
    ASSERT_NE(selected, nullptr);
    // A second map goes to the trash and is previewed from the list.
    controller->mainEvent()->fileListView()->setRightSelectedIndex(-1);
    controller->mainEvent()->addNewItemWithName(QStringLiteral("Doomed"), 0, 0, 0);
    QApplication::processEvents();
    const PXMapModelPtr doomed = controller->mainEvent()->maps().last();
    // Deleting the model alone does not complete the setup: the node is taken out of the tree, the
    // first map is selected again and the header count is refreshed, each by its own call.
    ASSERT_TRUE(doomed->deleteModel());
    doomed->node()->removeFromSupnodeWithLabelBar(controller->tabBar());
    controller->initialSelectedWithModel(selected);
    controller->configWasteLabel();
    EXPECT_TRUE(controller->wasteBasketLabel->text().contains(QStringLiteral("(1)")));

    QTest::mouseClick(controller->wasteBasketBtn, Qt::LeftButton);
    // The list fills some time after the click, so the test polls for its single row. Selecting
    // row 0 before that would find nothing to preview.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->mainEvent()->wasteTreeNodes().size() == 1; }, 5000));
    QTest::qWait(PXMainViewController::kPaneAnimationMs + 150);
    // Selecting a trash row is enough to start the preview and put the deleted map on the canvas.
    controller->wasteListView->selectRowIndexes({0}, false);
    EXPECT_TRUE(controller->previewModeOn());
    EXPECT_EQ(canvas->mapModel()->name(), QStringLiteral("Doomed"));

    // The preview ends as soon as the button is clicked, without waiting for the animation, and
    // the canvas returns to the map selected before it.
    QTest::mouseClick(controller->wasteBasketBtn, Qt::LeftButton);
    EXPECT_FALSE(controller->previewModeOn());
    EXPECT_EQ(canvas->mapModel(), selected);
}

TEST_F(WindowTest, ProjectMenusListEveryProjectWhenPressedAndOpenOthersOnly)
{
    open();
    QStringList opened, deleted;
    // The callbacks only note project names, so the menu actions can be triggered without opening
    // or deleting a project.
    controller->openProjectBlock = [&](const PXWorkSpaceModelPtr &p) { opened << p->name(); };
    controller->deleteSpaceBlock = [&](const PXWorkSpaceModelPtr &p) { deleted << p->name(); };
    const PXWorkSpaceModelPtr later = makeProject(QStringLiteral("Chemistry"));   // added after the window
    // The menu is built on each call, which is why it lists a project added after the window
    // opened. The caller owns it and deletes it below.
    QMenu *menu = controller->projectMenu();
    QStringList titles;
    QMenu *laterMenu = nullptr;
    for (QAction *a : menu->actions()) {
        titles << a->text();
        if (a->text() == QStringLiteral("Chemistry"))
            laterMenu = a->menu();
    }
    EXPECT_TRUE(titles.contains(QStringLiteral("Physics")));
    ASSERT_NE(laterMenu, nullptr);
    // The order of the two actions matters to the checks below: index 0 opens the project and
    // index 1 deletes it.
    ASSERT_EQ(laterMenu->actions().size(), 2);

    // This window's project: only the toast.
    QMenu *ownMenu = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Physics"))
            ownMenu = a->menu();
    ASSERT_NE(ownMenu, nullptr);
    // Choosing to open the project that this window already shows must not reach openProjectBlock.
    ownMenu->actions()[0]->trigger();
    EXPECT_TRUE(opened.isEmpty());
    laterMenu->actions()[0]->trigger();
    EXPECT_EQ(opened, QStringList{"Chemistry"});
    laterMenu->actions()[1]->trigger();
    EXPECT_EQ(deleted, QStringList{"Chemistry"});
    delete menu;

    // The map creation window does not have to exist beforehand; this action has to leave it
    // created and visible.
    controller->pickSkinModeAction();
    ASSERT_NE(controller->mapCreateWC(), nullptr);
    EXPECT_TRUE(controller->mapCreateWC()->isVisible());
}
