// The cloud panel's trash against the fake service: moving projects and
// maps to the trash, the trash pane's list, preview, restore and delete for
// good, and the pane's opening and collapsing.
#include "panel_fixture.h"

#include "cloud/ui/PXCloudTrashPane.h"
#include "projects/PXOutlineView.h"

#include <QMenu>
#include <QSplitter>
#include <QToolButton>

class PanelTrash : public PanelData
{
protected:
    void SetUp() override
    {
        PanelData::SetUp();
        serveCloud();
        loadCloudList();
        panel->show();
    }

    PXCloudTrashPane *pane() const { return panel->wasteSplitBackView; }
    PXOutlineView *list() const { return panel->wasteListView; }

    // Moves the project to the trash through the projects menu's "common.Delete".
    void trashProject(const QString &id)
    {
        std::unique_ptr<QMenu> menu(panel->makeProjectsMenu());
        for (QAction *a : menu->actions())
            if (a->text() == "Project " + id || a->text() == "Cloud " + id)
                a->menu()->actions().at(2)->trigger();
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets.first()->messageText(),
                  L("plexora.move to cloud recycle container", "PXLocalize1_6",
                    "Are you sure you want to move it to trash? You can view and recover it from the cloud trash."));
        answerSheet(1000);
    }

    int trashRow(const QString &id)
    {
        for (int r = 0; r < list()->numberOfRows(); ++r) {
            const auto item = pane()->itemAtRow(r);
            const QString itemId = item->spaceModel() ? item->spaceModel()->identifier() : item->nodeModel()->identifier();
            if (itemId == id)
                return r;
        }
        return -1;
    }

    bool waitForTrashRows(int n)
    {
        return Loopback::waitUntil([&] { return int(panel->wasteTreeNodes.size()) == n; });
    }
};

TEST_F(PanelTrash, OpensAtHalfThePanelThenAtTheDraggedHeight)
{
    EXPECT_TRUE(panel->wasteListHide);
    EXPECT_EQ(pane()->arrowImage(), QStringLiteral("wasteList_open"));
    settle();
    EXPECT_EQ(pane()->height(), PXCloudTrashPane::kBarHeight);
    render(panel.get(), QStringLiteral("panel_trash_collapsed"));

    panel->deleteListPopUp();
    settle();
    EXPECT_FALSE(panel->wasteListHide);
    EXPECT_EQ(pane()->arrowImage(), QStringLiteral("wasteList_close"));
    EXPECT_EQ(panel->leftSplitHeight, panel->height() / 2);
    EXPECT_EQ(pane()->height(), panel->height() / 2);
    EXPECT_TRUE(Loopback::waitUntil([&] { return service.requestsTo("/recycle/dataFileRecycleGzipList").size() == 1; }));

    // The user drags the divider, then collapses the pane.
    const QList<int> sizes = panel->splitView->sizes();
    panel->splitView->setSizes({sizes.at(0) + sizes.at(1) - 200, 200});
    settle();
    pane()->headerAction(); // the header bar's action
    settle();
    EXPECT_TRUE(panel->wasteListHide);
    EXPECT_EQ(panel->leftSplitHeight, 200);
    EXPECT_EQ(pane()->height(), PXCloudTrashPane::kBarHeight);
    EXPECT_EQ(pane()->arrowImage(), QStringLiteral("wasteList_open"));
    render(panel.get(), QStringLiteral("panel_trash_collapsed_again"));

    panel->deleteListPopUp();
    settle();
    EXPECT_EQ(pane()->height(), 200);

    // With its animation the pane ends at the same height.
    panel->setAnimationDurationMs(30);
    panel->deleteListPopUp();
    ASSERT_TRUE(Loopback::waitUntil([&] { return panel->wasteListHide; }));
    panel->deleteListPopUp();
    ASSERT_TRUE(Loopback::waitUntil([&] { return !panel->wasteListHide; }));
    settle();
    EXPECT_EQ(pane()->height(), 200);
}

TEST_F(PanelTrash, MovesRestoresAndDeletesForGood)
{
    // A project through the projects menu; its list is reloaded.
    trashProject(QStringLiteral("s9"));
    ASSERT_TRUE(waitForCall(QStringLiteral("edel:")));
    EXPECT_EQ(calls, (QStringList{"bdel:s9:0", "reload:projectDeleteAction", "edel:s9:0"}));
    ASSERT_TRUE(waitForTrashRows(1));

    // A map through the tree's row menu and its alert at the row.
    calls.clear();
    const int row = rightClick(QStringLiteral("f4"));
    panel->outlineViewMenu(row)->actions().at(2)->trigger();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alertViews.first(), panel->fileListView->viewport());
    answerAlert(1000);
    ASSERT_TRUE(waitForCall(QStringLiteral("edel:")));
    EXPECT_EQ(calls, (QStringList{"bdel:f4:0", "reload:deleteItemAction", "edel:f4:0"}));
    ASSERT_TRUE(waitForTrashRows(2));
    EXPECT_EQ(service.trash().size(), 2);

    // The list: the project row with its maps directly beneath; only
    // top-level rows restore and have the menu.
    panel->deleteListPopUp();
    settle();
    ASSERT_TRUE(waitForTrashRows(2));
    const int projectRow = trashRow(QStringLiteral("s9"));
    ASSERT_GE(projectRow, 0);
    list()->expand(list()->indexOfRow(projectRow));
    const int mapRow = trashRow(QStringLiteral("g1"));
    ASSERT_EQ(mapRow, projectRow + 1);
    EXPECT_TRUE(list()->cellAtRow(projectRow)->menuEnable());
    EXPECT_FALSE(list()->cellAtRow(projectRow)->funcBtn()->isHidden());
    EXPECT_FALSE(list()->cellAtRow(mapRow)->menuEnable());
    EXPECT_TRUE(list()->cellAtRow(mapRow)->funcBtn()->isHidden());
    render(panel.get(), QStringLiteral("panel_trash_open"));

    // A trashed map previews read-only.
    calls.clear();
    list()->selectRowIndexes({mapRow}, false);
    EXPECT_EQ(list()->rightSelectedIndex(), mapRow);
    ASSERT_TRUE(waitForCall(QStringLiteral("rdid:")));
    EXPECT_EQ(calls, (QStringList{"rwill:g1", "rdid:g1"}));

    // Delete for good: the trash list reloads, the project list does not.
    calls.clear();
    list()->setRightSelectedIndex(trashRow(QStringLiteral("f4")));
    list()->viewMenu()->actions().at(0)->trigger();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->messageText(), L("KW_SureDelete", "PXLocalize"));
    EXPECT_EQ(alerts.first()->informativeText(), L("DeleteNote", "PXLocalize"));
    EXPECT_EQ(alertViews.first(), list()->viewport());
    answerAlert(1000);
    ASSERT_TRUE(waitForCall(QStringLiteral("edel:")));
    EXPECT_EQ(calls, (QStringList{"bdel:f4:1", "edel:f4:1"}));
    ASSERT_TRUE(waitForTrashRows(1));

    // Restoring the project makes it the browsed one after the reload.
    calls.clear();
    list()->cellAtRow(trashRow(QStringLiteral("s9")))->funcBtn()->click();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->messageText(),
              L("plexora.confirm to restore this file", "PXLocalize1_6", "Are you sure you want to restore this file?"));
    answerAlert(1000);
    ASSERT_TRUE(waitForCall(QStringLiteral("reload:")));
    EXPECT_EQ(calls, QStringList{"reload:restoreWasteItem"});
    EXPECT_EQ(panel->openID(), QStringLiteral("s9"));
    ASSERT_TRUE(waitForTrashRows(0));
    EXPECT_TRUE(service.projects().contains(QStringLiteral("s9")));
    EXPECT_TRUE(errorToasts.isEmpty());
}

TEST_F(PanelTrash, FailuresReportTheStateOrNothing)
{
    // Moving the browsed project through the header's menu, refused.
    service.setAnswer("/recycle/dataRecycle", QJsonObject{{"state", "205"}}, 1);
    ASSERT_NE(panel->projectViewMenu(), nullptr);
    panel->projectViewMenu()->actions().at(0)->trigger();
    answerSheet(1000);
    ASSERT_TRUE(waitForCall(QStringLiteral("fdel:")));
    EXPECT_EQ(calls, (QStringList{"bdel:s1:0", "fdel:s1:205:0"}));
    EXPECT_TRUE(service.trash().isEmpty());
    // Cancel sends nothing.
    calls.clear();
    user().configIsOnline(true);
    panel->projectViewMenu()->actions().at(0)->trigger();
    answerSheet(1001);
    EXPECT_TRUE(calls.isEmpty());

    // A failed restore changes nothing and shows nothing.
    trashProject(QStringLiteral("s9"));
    ASSERT_TRUE(waitForCall(QStringLiteral("edel:s9")));
    ASSERT_TRUE(waitForTrashRows(1));
    calls.clear();
    service.setAnswer("/recycle/restoreDataRecycle", QJsonObject{{"state", "500"}}, 1);
    panel->deleteListPopUp(); // open: its rows are shown
    ASSERT_TRUE(Loopback::waitUntil([&] { return service.requestsTo("/recycle/dataFileRecycleGzipList").size() == 2; }));
    ASSERT_TRUE(waitForTrashRows(1));
    settle();
    panel->restoreWasteItem(panel->wasteTreeNodes.first());
    answerAlert(1000);
    ASSERT_TRUE(Loopback::waitUntil([&] { return service.requestsTo("/recycle/restoreDataRecycle").size() == 1; }));
    Loopback::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(panel->openID(), QStringLiteral("s1"));
    EXPECT_TRUE(errorToasts.isEmpty());

    // A failed delete for good reports its state.
    service.setAnswer("/recycle/deleteRecycle", QJsonObject{{"state", "207"}}, 1);
    list()->setRightSelectedIndex(0);
    panel->wasteDeleteAction();
    answerAlert(1000);
    ASSERT_TRUE(waitForCall(QStringLiteral("fdel:")));
    EXPECT_EQ(calls, (QStringList{"bdel:s9:1", "fdel:s9:207:1"}));

    // A failed trash list empties the list without a message.
    service.setFault("/recycle/dataFileRecycleGzipList", ScriptedReply::text("oops", "text/html", 500), 1);
    panel->loadWasteData();
    ASSERT_TRUE(waitForTrashRows(0));
    EXPECT_EQ(list()->numberOfRows(), 0);
    EXPECT_TRUE(errorToasts.isEmpty());
}
