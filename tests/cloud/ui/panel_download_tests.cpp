// The cloud panel's downloads against the fake service and a fresh store:
// where a downloaded map lands, the name-clash answers ("Replace_same" in
// one transaction, "Keep_both" beside the stored map), failures that write
// nothing, the row menu, and the whole-project download with its sheets.
#include "panel_fixture.h"

#include "cloud/ui/PXMainCloudActions.h"
#include "common/widgets/PXSpinner.h"

#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

// Each test starts with the local "s1" in the store and the cloud "s1" listed in the panel. The
// two share f0, f1 and fd, so downloading f1 clashes, while f4 and f6 are new to the store and f5
// exists only there.
class PanelDownload : public PanelData
{
protected:
    void SetUp() override
    {
        PanelData::SetUp();
        // The service must hold its projects before loadCloudList, whose request reads them.
        storeLocalProject();
        serveCloud();
        loadCloudList();
    }

    void download(const QString &id)
    {
        // downloadItemAction takes no identifier: it works on the row that rightClick leaves
        // selected, so the order matters.
        rightClick(id);
        panel->downloadItemAction();
    }

    std::shared_ptr<PXWorkSpaceModel> local(const QString &id)
    {
        // Searches the models the manager holds in memory, not the tables. Callers use the result
        // without a null check, so the project must be stored first.
        for (const auto &p : manager()->spaceModels())
            if (p && p->identifier() == id)
                return p;
        return nullptr;
    }
};

TEST_F(PanelDownload, RowMenuIsTitledForTheRowAndActsOnIt)
{
    ASSERT_EQ(panel->spaceModel->identifier(), QStringLiteral("s1"));
    const int folderRow = rightClick(QStringLiteral("fd"));
    QMenu *menu = panel->outlineViewMenu(folderRow);
    // The folder row and the map row share the menu's layout but differ in the first action:
    // "Expand" for fd, "Open" for f4.
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), L("folder_tree_open", "PXLocalize1_6", "Expand"));
    EXPECT_EQ(menu->actions().at(1)->text(), L("plexora.download from cloud", "PXLocalize1_5", "Download from Cloud"));
    EXPECT_EQ(menu->actions().at(2)->text(), L("common.Delete", "Localize"));
    const int mapRow = rightClick(QStringLiteral("f4"));
    EXPECT_EQ(panel->outlineViewMenu(mapRow)->actions().at(0)->text(), L("Open", "Localize"));
    // Row numbers outside the list, below zero or past the last row, must give no menu.
    EXPECT_EQ(panel->outlineViewMenu(-1), nullptr);
    EXPECT_EQ(panel->outlineViewMenu(99), nullptr);

    // "Open" opens the right-clicked map read-only.
    menu->actions().at(0)->trigger();
    // The trigger went through the menu pointer taken for the folder row, so that menu must still
    // be alive and act on the row right-clicked last, f4.
    ASSERT_TRUE(waitForCall(QStringLiteral("did:f4")));
    EXPECT_EQ(calls.first(), QStringLiteral("will:f4"));
    EXPECT_FALSE(hasFile(QStringLiteral("f4"))); // opening writes nothing
}

TEST_F(PanelDownload, MapWhoseFolderIsStoredLandsInThatFolder)
{
    panel->show();
    download(QStringLiteral("f4"));
    ASSERT_TRUE(waitForCall(QStringLiteral("end:")));
    // A download that succeeds still records a cancel with a null item between begin and open,
    // which the fixture writes as "nil".
    EXPECT_EQ(calls, (QStringList{"begin:f4", "cancel:nil", "open:s1", "end:f4"}));
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(fileColumn("f4", "parentIdentifier"), QStringLiteral("f0"));
    EXPECT_EQ(fileColumn("f4", "workSpaceIdentifier"), QStringLiteral("s1"));
    // The stored order was f1, fd and the cloud's is f1, f4, fd. The new map goes to the end of
    // the stored list instead of taking its cloud position.
    EXPECT_EQ(childIds("f0"), (QStringList{"f1", "fd", "f4"}));
    EXPECT_EQ(nodeIds("f4"), QStringList{"r4"});
    EXPECT_EQ(scalar("select lastOpenFileID as v from t1_workspace where identifier = 's1'").toString(), QStringLiteral("f4"));
    // The cache keeps its own map.
    const PXMapModelPtr cached = cloud.getCloudMap(QStringLiteral("f4"));
    EXPECT_EQ(cached->sourceType(), 1u);
    // The cached map must still hang under the cached f0, so saving may not move the cache's own
    // object into the stored tree.
    EXPECT_EQ(cached->parentFileModel(), cloud.getCloudMap(QStringLiteral("f0")));
    // In memory the stored tree has it too.
    EXPECT_TRUE(local("s1")->rootFileModel()->searchMapModelWithMapIdentifier(QStringLiteral("f4")));

    // A map inside a stored folder lands in that folder.
    calls.clear();
    // The calls are cleared first because the wait below would otherwise be met at once by the
    // "end:f4" of the first download. f6 gets a row only when rightClick opens fd.
    download(QStringLiteral("f6"));
    ASSERT_TRUE(waitForCall(QStringLiteral("end:")));
    EXPECT_EQ(fileColumn("f6", "parentIdentifier"), QStringLiteral("fd"));
    // f5 is known only to the store, so its presence shows that the folder's children are added to
    // and not overwritten by the cloud's list.
    EXPECT_EQ(childIds("fd"), (QStringList{"f5", "f6"}));
}

TEST_F(PanelDownload, MapOfAProjectNotStoredGoesToTheOwner)
{
    loadCloudList(QStringLiteral("s9"));
    // A fatal assertion inside loadCloudList leaves only that helper, so the test checks for
    // itself that the project has changed.
    ASSERT_EQ(panel->spaceModel->identifier(), QStringLiteral("s9"));
    download(QStringLiteral("g1"));
    ASSERT_TRUE(waitForCall(QStringLiteral("end:")));
    // With no stored folder to receive it, the map is handed over through currentProjectSaveNode:
    // "current:g1" stands where "open:" would be, and no row is written.
    EXPECT_EQ(calls, (QStringList{"begin:g1", "cancel:nil", "current:g1", "end:g1"}));
    EXPECT_FALSE(hasFile(QStringLiteral("g1")));
}

TEST_F(PanelDownload, ReplaceSameSwapsTheStoredMapForTheCloudOne)
{
    // The clash alert needs a visible row; with a hidden panel no alert would come and the wait
    // below would time out.
    panel->show();
    download(QStringLiteral("f1"));
    ASSERT_TRUE(Loopback::waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(calls, (QStringList{"begin:f1", "cancel:nil"}));
    Alert *alert = alerts.first();
    EXPECT_EQ(alert->messageText(), L("same_name", "PXLocalize"));
    // The answers are 1000 plus the button's index: 1000 cancels, 1001 is "Replace_same" at index
    // 1 and 1002 is "Keep_both" at index 2.
    ASSERT_EQ(alert->buttons().size(), 3);
    EXPECT_EQ(alert->buttons().at(1)->text(), L("Replace_same", "PXLocalize"));
    EXPECT_EQ(alert->buttons().at(2)->text(), L("Keep_both", "PXLocalize"));
    EXPECT_EQ(alertViews.first(), panel->fileListView->viewport());
    answerAlert(1001);
    // mid(2) skips the begin and cancel entries checked above. No wait is needed, as the
    // replacement is complete when answerAlert returns.
    EXPECT_EQ(calls.mid(2), (QStringList{"open:s1", "end:f1"}));
    EXPECT_EQ(fileColumn("f1", "name"), QStringLiteral("Map"));
    EXPECT_EQ(nodeIds("f1"), (QStringList{"b", "r1"})); // the local node "a" is gone
    EXPECT_EQ(scalar("select nodeString as v from t1_node where identifier = 'r1'").toString(), QStringLiteral("cloud r1"));
    // f1 was first and is now last: the replaced map is taken out of the folder's list and added
    // again at the end.
    EXPECT_EQ(childIds("f0"), (QStringList{"fd", "f1"}));
    EXPECT_EQ(fileColumn("f1", "parentIdentifier"), QStringLiteral("f0"));
    // The picture of the node the cloud map brings back stays; the other goes.
    EXPECT_TRUE(QFileInfo::exists(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("r1"))));
    // The store had pictures for both a and r1. Only r1 is also a node of the cloud map, so only
    // the picture of a loses its node.
    EXPECT_FALSE(QFileInfo::exists(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("a"))));
    EXPECT_TRUE(errorToasts.isEmpty());
}

TEST_F(PanelDownload, ReplaceSameThatCannotWriteKeepsTheStoredMap)
{
    panel->show();
    // The snapshot covers table rows only, so the trigger added next does not disturb the
    // comparison.
    const QStringList before = storeRows();
    // The store refuses the cloud map's row.
    ASSERT_TRUE(db()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON t1_file WHEN NEW.identifier = 'f1' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The stored tree is loaded, as an open window would have it.
    const auto s1 = local("s1");
    // Loading the tree gives the failure something in memory to damage, which the last four checks
    // look for.
    s1->setRootFileModel(s1->loadFileModelFromDB(db()));
    download(QStringLiteral("f1"));
    ASSERT_TRUE(Loopback::waitUntil([&] { return !alerts.isEmpty(); }));
    // The pointer is kept so that the checks below can ask for the same object back, not just for
    // one with the same identifier.
    const PXMapModelPtr storedCopy = s1->rootFileModel()->searchMapModelWithMapIdentifier(QStringLiteral("f1"));
    ASSERT_TRUE(storedCopy && storedCopy->rootNodeModel());
    answerAlert(1001);

    // RAISE(ABORT) undoes just the refused insert. Rows deleted earlier in the transaction come
    // back only through a rollback, so equal rows show that the whole replacement was undone.
    EXPECT_EQ(storeRows(), before);
    // The failure reaches the user as a toast; failDownliadFile is not called, or "faildl:f1"
    // would be among the calls.
    EXPECT_EQ(errorToasts, QStringList{L("Download Failed", "PXLocalize")});
    EXPECT_EQ(calls, (QStringList{"begin:f1", "cancel:nil"})); // no "Download Completed"
    // Both pictures must survive because the stored nodes that use them do.
    EXPECT_TRUE(QFileInfo::exists(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("a"))));
    EXPECT_TRUE(QFileInfo::exists(PXNodeBaseModel::imagePathWithIdentifier(QStringLiteral("r1"))));
    // The stored tree in memory is as it was.
    EXPECT_EQ(s1->rootFileModel()->childFileModels().first(), storedCopy);
    // A replacement that went through would leave fd, f1, so the old order shows that the stored
    // map never lost its place.
    EXPECT_EQ(s1->rootFileModel()->childsIdentifiers(), (QStringList{"f1", "fd"}));
    // The links upward are checked as well, since a map taken out and put back could keep its
    // place in the list but lose its parent or project.
    EXPECT_EQ(storedCopy->parentFileModel(), s1->rootFileModel());
    EXPECT_EQ(storedCopy->workSpaceModel(), s1);
}

TEST_F(PanelDownload, KeepBothAddsANamedCopyBesideTheStoredMap)
{
    panel->show();
    // "Keep_both", and any answer that is neither Cancel nor Replace.
    for (const qint64 answer : {qint64(1002), qint64(1007)}) {
        SCOPED_TRACE(answer);
        calls.clear();
        // Read again in each round, because the second starts with the copy made by the first: two
        // children before the first answer, three before the second.
        const QStringList before = childIds("f0");
        download(QStringLiteral("f1"));
        ASSERT_TRUE(Loopback::waitUntil([&] { return !alerts.isEmpty(); }));
        answerAlert(answer);
        // The end call carries the cloud item's identifier, f1, and not that of the new copy.
        EXPECT_EQ(calls.mid(2), (QStringList{"open:s1", "end:f1"}));
        const QStringList after = childIds("f0");
        ASSERT_EQ(after.size(), before.size() + 1);
        // A copy gets a fresh identifier, so the test finds it by its place at the end of the
        // folder.
        const QString copy = after.last();
        EXPECT_NE(copy, QStringLiteral("f1"));
        // Both rounds expect "Map(1)", the second with a copy of that name already in the folder.
        EXPECT_EQ(fileColumn(copy, "name"), QStringLiteral("Map(1)"));
        // The cloud map brings two nodes, r1 and b. Only their number is checked here, while the
        // stored f1 must keep exactly its own a and r1.
        EXPECT_EQ(nodeIds(copy).size(), 2);
        EXPECT_EQ(fileColumn("f1", "name"), QStringLiteral("Map")); // the stored map stays
        EXPECT_EQ(nodeIds("f1"), (QStringList{"a", "r1"}));
        EXPECT_EQ(scalar("select lastOpenFileID as v from t1_workspace where identifier = 's1'").toString(), copy);
    }
}

TEST_F(PanelDownload, CancelledOrHomelessClashWritesNothing)
{
    panel->show();
    const QStringList before = storeRows();
    download(QStringLiteral("f1"));
    ASSERT_TRUE(Loopback::waitUntil([&] { return !alerts.isEmpty(); }));
    answerAlert(1000);
    // The closing cancel names the item, unlike the "cancel:nil" that comes with every download
    // shown here.
    EXPECT_EQ(calls, (QStringList{"begin:f1", "cancel:nil", "cancel:f1"}));
    EXPECT_EQ(storeRows(), before);

    // The row has left the window when the clash is due: no alert, nothing more.
    calls.clear();
    panel->hide();
    download(QStringLiteral("f1"));
    ASSERT_TRUE(waitForCall(QStringLiteral("cancel:nil")));
    // The condition is never true, so this waits the full 50 ms to give a late alert the chance to
    // turn up.
    Loopback::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(calls, (QStringList{"begin:f1", "cancel:nil"}));
    EXPECT_EQ(storeRows(), before);
}

// A data request the server breaks ends the owner's sheet with "Download
// Failed" and writes nothing.
TEST_F(PanelDownload, BrokenDataRequestsEndTheSheetAndWriteNothing)
{
    QList<Alert *> ownerSheets;
    PXMainCloudActions::CloudWindow w;
    PXMainCloudActions owner(w, panel.get());
    // A delay of 100 s far outlasts the test, so the sheet stays for the checks until
    // closeIndicatorAlert is called.
    owner.setClosingDelayMs(100000);
    // The answer callback is dropped because no button of these sheets is pressed.
    owner.setSheetPresenter([&](Alert *alert, QWidget *, std::function<void(qint64)>) { ownerSheets << alert; });
    const QStringList before = storeRows();
    const QByteArray endpoint("/data/fileGzipSynchronousDownload");
    struct Case
    {
        const char *name;
        ScriptedReply reply;
    };
    const QList<Case> cases{{"closed mid-body", ScriptedReply::closeAfter(QByteArray(400, 'x'), 100, "text/html")},
                            {"500", ScriptedReply::text("oops", "text/html", 500)},
                            {"stall", ScriptedReply::noAnswer()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.setFault(endpoint, c.reply, 1);
        const qsizetype sheetsBefore = ownerSheets.size();
        download(QStringLiteral("f4"));
        // No wait here: the sheet must be up by the time the download action returns.
        ASSERT_EQ(ownerSheets.size(), sheetsBefore + 1);
        Alert *sheet = ownerSheets.last();
        EXPECT_EQ(sheet->messageText(), L("Downloading_data", "PXLocalize"));
        // The stalled case ends only when the fixture's 3 s transfer time-out runs out, so the
        // wait has to be clearly longer than that.
        ASSERT_TRUE(Loopback::waitUntil([&] { return sheet->messageText() == L("Download Failed", "PXLocalize"); }, 8000));
        EXPECT_FALSE(sheet->buttons().first()->isHidden());
        EXPECT_EQ(storeRows(), before);
        owner.closeIndicatorAlert();
    }
    // Three cases and three requests: a broken reply is not asked for again.
    EXPECT_EQ(service.requestsTo(endpoint).size(), 3);
}

TEST_F(PanelDownload, ProjectDownloadWritesTheWholeProjectAndReopensIt)
{
    // Confirmation first; Cancel does nothing.
    panel->projectDownloadAction();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->messageText(),
              L("plexora.friendly remind for saving to local", "PXLocalize1_6",
                "Attention! If the same project existes in local, the local projet will be replaced. Please download with caution!"));
    EXPECT_EQ(sheets.first()->buttons().at(0)->text(), L("plexora.continue to download", "PXLocalize1_6", "Continue downloading"));
    // The button order differs from the clash alert: here 1000 continues and 1001 cancels.
    answerSheet(1001);
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_TRUE(calls.isEmpty());

    panel->projectDownloadAction();
    answerSheet(1000);
    // answerSheet removes the confirmation before running its callback, and the callback presents
    // the progress sheet at once, so first() is now the progress sheet.
    ASSERT_EQ(sheets.size(), 1);
    Alert *progress = sheets.first();
    EXPECT_EQ(progress->messageText(), L("Downloading_data", "PXLocalize"));
    EXPECT_TRUE(progress->buttons().first()->isHidden());
    EXPECT_TRUE(qobject_cast<PXSpinner *>(progress->accessoryView()));
    // The button is off while the download runs and must come back on both success and failure.
    EXPECT_FALSE(panel->btnDownloadProject->isEnabled());
    ASSERT_TRUE(Loopback::waitUntil([&] { return progress->messageText() == L("Download Completed", "PXLocalize"); }));
    EXPECT_FALSE(progress->buttons().first()->isHidden());
    EXPECT_EQ(progress->accessoryView(), nullptr);
    EXPECT_TRUE(panel->btnDownloadProject->isEnabled());
    EXPECT_EQ(calls, QStringList{"open:s1"});
    // The stored rows of the same identifiers are replaced by the cloud's;
    // rows of other identifiers stay.
    EXPECT_EQ(scalar("select name as v from t1_workspace where identifier = 's1'").toString(), QStringLiteral("Cloud s1"));
    // Unlike "Replace_same", this only overwrites rows: r1 takes the cloud text and b is added,
    // but the local node a stays.
    EXPECT_EQ(nodeIds("f1"), (QStringList{"a", "b", "r1"}));
    EXPECT_EQ(scalar("select nodeString as v from t1_node where identifier = 'r1'").toString(), QStringLiteral("cloud r1"));
    EXPECT_EQ(nodeIds("f6"), QStringList{"r6"});
    // f0's own row is overwritten too, so the children stand in the cloud's order, f1, f4, fd.
    EXPECT_EQ(childIds("f0"), (QStringList{"f1", "f4", "fd"}));
    // Takes the finished sheet out of the list; otherwise the next answer would go to it instead
    // of the new confirmation.
    answerSheet(1000);

    // Every map cached now: the next download asks the service nothing.
    const qsizetype requests = service.requestsTo("/data/fileGzipSynchronousDownload").size();
    calls.clear();
    panel->projectDownloadAction();
    answerSheet(1000);
    ASSERT_TRUE(Loopback::waitUntil([&] { return sheets.first()->messageText() == L("Download Completed", "PXLocalize"); }));
    // An unchanged count shows that the maps came from the cache, yet the project is still written
    // and opened again.
    EXPECT_EQ(service.requestsTo("/data/fileGzipSynchronousDownload").size(), requests);
    EXPECT_EQ(calls, QStringList{"open:s1"});
}

TEST_F(PanelDownload, ProjectDownloadThatFailsWritesNothing)
{
    const QStringList before = storeRows();
    service.setFault("/data/fileGzipSynchronousDownload", ScriptedReply::text("oops", "text/html", 500));
    // The caller owns the menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(panel->makeProjectsMenu());
    QMenu *sub = menu->actions().at(0)->menu();
    ASSERT_NE(sub, nullptr);
    sub->actions().at(1)->trigger(); // "plexora.download from cloud"
    // The menu path asks the same confirmation as the button, so 1000 continues here as well.
    answerSheet(1000);
    Alert *progress = sheets.first();
    ASSERT_TRUE(Loopback::waitUntil([&] { return progress->messageText() == L("Download Failed", "PXLocalize"); }));
    EXPECT_TRUE(panel->btnDownloadProject->isEnabled());
    // After a failure the project is not opened, so the owner hears nothing through the delegate.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(storeRows(), before);
}

TEST_F(PanelDownload, RendersTheProjectDownloadSheets)
{
    panel->projectDownloadAction();
    Alert *ask = sheets.first();
    // The presenter only records the alert and never shows it, so the layout is done by hand
    // before the picture is taken.
    ask->layout();
    render(ask->contentView(), QStringLiteral("panel_project_download_ask"));
    answerSheet(1000);
    Alert *progress = sheets.first();
    // Taken before the wait below, while the sheet still shows its progress state.
    render(progress->contentView(), QStringLiteral("panel_project_download_progress"));
    ASSERT_TRUE(Loopback::waitUntil([&] { return progress->messageText() == L("Download Completed", "PXLocalize"); }));
    render(progress->contentView(), QStringLiteral("panel_project_download_done"));
    answerSheet(1000);

    panel->show();
    // f1 is in the store after the project download, so fetching it again raises the clash alert.
    download(QStringLiteral("f1"));
    ASSERT_TRUE(Loopback::waitUntil([&] { return !alerts.isEmpty(); }));
    alerts.first()->layout();
    render(alerts.first()->contentView(), QStringLiteral("panel_name_clash"));
    answerAlert(1000);
}
