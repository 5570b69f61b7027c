// The project window: loading, observers, binding, keys, mouse, panes,
// canvas callbacks, toolbar, status displays, feedback and the group QR.
#include "window_fixture.h"

#include "app/PXMainViewControllerCloud.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"

#include "common/PXAnalytics.h"
#include "common/grid/DWGridView.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/WidgetResources.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "platform/UndoManager.h"
#include "projects/PXColorPickView.h"
#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXTreeNode.h"

#include <algorithm>
#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

// Keeps event names in order and with repeats, so a test can count how often one was sent as well
// as look for it.
struct WindowEventRecorder : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names << name; }
};

// The owner goes to the node's constructor; the tests pass the canvas and delete no node
// themselves. The frame can be left out where no click has to hit the node.
RecordingNode *node(QObject *owner, int type, const QString &text, QRectF frame = {})
{
    auto *n = new RecordingNode(type, text, owner);
    n->setFrame(frame);
    return n;
}

} // namespace

// ---- loading and observers ----------------------------------------------------

TEST_F(WindowTest, LoadsInOrderAndFirstLaunchHidesTheRightPanel)
{
    // The recorder has to be installed before open(), because the window sends its screen event
    // while it loads.
    auto events = std::make_shared<WindowEventRecorder>();
    PXAnalytics::setCurrent(events);
    open();
    // The whole trace is compared in order, so adding, dropping or moving a load step fails here
    // and this list must change with it.
    EXPECT_EQ(controller->loadTrace,
              (QStringList{"loadView", "mainEvent", "questionListOff", "labelBarBackground", "readRightMenuShowKey",
                           "configNaviToolBar", "configGridView", "configMonitor", "configOutlineView",
                           "configRightListMenu", "configLeftSplitView", "configleftListView", "configLeftGapMenu",
                           "registerObservers", "addFilePanel", "searchFields", "splitView", "delegates",
                           "configToolView", "recordEvent", "rightPanel", "previewOff", "whatsNew",
                           "observeProgress"}));
    EXPECT_TRUE(events->names.contains(QStringLiteral("主界面-界面")));
    EXPECT_EQ(controller->mainEvent()->viewController(), controller);
    EXPECT_FALSE(controller->mainEvent()->isQuestionLableBar());
    EXPECT_FALSE(canvas->questionMap);
    EXPECT_FALSE(controller->showRightMenu());
    EXPECT_FALSE(controller->isRightPaneVisible());
    // Checked apart from the value, since reading a bool alone could not tell a stored false from
    // a key that was never written.
    ASSERT_TRUE(UserDefaults::standard().contains(QStringLiteral("RightMenuShowKey")));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("RightMenuShowKey")));
    EXPECT_TRUE(controller->wasteListHide());
    EXPECT_FALSE(controller->isSearching());
    EXPECT_EQ(controller->leftSplitHeight(), 0);
    EXPECT_TRUE(controller->resetColorBtn->isHidden());
    EXPECT_FALSE(controller->isShowingQuestionList());
    EXPECT_TRUE(controller->latexView->isHidden());
    EXPECT_EQ(controller->screenName(), QStringLiteral("单个项目详情页"));
    // SetUp reports version 1.8.5, so the what's-new window stays closed and its key is not
    // written either.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("version1.7")));
    EXPECT_EQ(controller->versionWC(), nullptr);
    // The recorder was installed through a static setter and would otherwise stay in place for
    // later tests.
    PXAnalytics::setCurrent(nullptr);
}

// The version has to match exactly: 1.7.1 begins with 1.7 and still opens nothing. The window
// opens while the controller is constructed, and the stored key is what stops it from opening a
// second time.
TEST_F(WindowTest, WhatsNewOpensOnlyForVersionOnePointSevenOnce)
{
    struct Case
    {
        const char *version;
        bool opens;
    };
    for (const Case c : {Case{"1.7.1", false}, Case{"1.7", true}}) {
        SCOPED_TRACE(c.version);
        // Removing the key makes each case start as if the window had not been shown before.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("version1.7"));
        PXMainViewController::setShortVersionForTesting(QString::fromLatin1(c.version));
        PXMainViewController first;
        EXPECT_EQ(first.versionWC() != nullptr, c.opens);
        EXPECT_EQ(UserDefaults::standard().contains(QStringLiteral("version1.7")), c.opens);
        if (c.opens) {
            EXPECT_EQ(first.versionWC()->size(), QSize(580, 572));
            first.versionWC()->close();
            // The version is still 1.7, so the key written by the first controller is the one
            // thing that keeps this one from opening the window.
            PXMainViewController second;
            EXPECT_EQ(second.versionWC(), nullptr);
        }
    }
}

TEST_F(WindowTest, EveryObserverActs)
{
    // Notifications are posted by name, the way other parts of the program reach the window, and
    // most effects are checked right after the post. Where a value could be left over from an
    // earlier step, it is cleared or changed by hand first, so that the check can pass only if the
    // handler ran.
    open();
    PXMainControllerEvent *ev = controller->mainEvent();
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    auto post = [&](const QString &name, const QVariant &object = {}) { nc.postNotification(name, object); };

    // A new project may already hold maps, so the checks below count from this number and not from
    // zero.
    const qsizetype maps = ev->maps().size();
    post(QStringLiteral("PXFileNewNotification"));
    EXPECT_EQ(ev->maps().size(), maps + 1);
    post(QStringLiteral("PXMindFileNewNotification"));
    EXPECT_EQ(ev->maps().size(), maps + 2);
    // Looks for a map with layoutType 2 anywhere in the list, so the test does not depend on where
    // new maps are inserted.
    const PXMapModelList all = ev->maps();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const PXMapModelPtr &m) { return m->layoutType() == 2; }));
    post(QStringLiteral("PXGroupNewNotification"));
    EXPECT_TRUE(controller->rootItem()->searchNodeWithName(QStringLiteral("New Group")));

    // Setting the fields on the canvas tells the window nothing. The notification makes it read
    // them again, so each button check tests the handler and not the assignment.
    canvas->undoable = true;
    post(UndoManager::DidOpenUndoGroupNotification);
    EXPECT_TRUE(controller->undoBtn->isEnabled());
    // Both states flip before a single post, which shows that one notification refreshes the undo
    // and the redo button together.
    canvas->undoable = false;
    canvas->redoable = true;
    post(UndoManager::DidCloseUndoGroupNotification);
    EXPECT_FALSE(controller->undoBtn->isEnabled());
    EXPECT_TRUE(controller->redoBtn->isEnabled());
    canvas->redoable = false;
    post(QStringLiteral("UndoManagerChangedNotification"));
    EXPECT_FALSE(controller->redoBtn->isEnabled());

    // Only the list of previous files gets an entry, so the back button turns on while the forward
    // button has nothing to go to and stays off.
    project->fileMG()->setPreviousFiles({ev->maps().first()});
    post(QStringLiteral("FileManagerUpdateNotification"));
    EXPECT_TRUE(controller->previousFileBtn->isEnabled());
    EXPECT_FALSE(controller->nextFileBtn->isEnabled());

    // The right pane opens over time, and the wait lets it finish. The tab is then deselected by
    // hand, so index 0 after the post can only come from the resize handler.
    controller->showRightListView();
    QTest::qWait(450);
    controller->segmentControl->setSelectedIndex(-1);
    post(PXSplitView::kDidResizeSubviewsNotification);
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 0);

    // The notification's object carries the new name, and the handler passes it on to the project.
    post(QStringLiteral("projectNameChangeNotice"), QStringLiteral("Optics"));
    EXPECT_EQ(project->name(), QStringLiteral("Optics"));
    // The rename has already filled this label. Clearing it first proves that the map-loaded
    // notification writes the text again.
    controller->projectNameLabel->clear();
    post(QStringLiteral("mapViewLoadedNotice"));
    EXPECT_EQ(controller->projectNameLabel->text(), QStringLiteral("Optics"));

    // The notification carries no account data; the window asks the services for it, so token and
    // online state must be set before the post.
    services->token = QStringLiteral("t");
    services->online = true;
    post(QStringLiteral("userLogStateChangeNotice"));
    EXPECT_EQ(controller->userInofBtn->property("imageName").toString(), QStringLiteral("user_on_icon"));

    // The fixture's project and this one make two, which is the (2) expected in the label once the
    // refresh is posted.
    makeProject(QStringLiteral("Second"));
    post(QStringLiteral("projectRefreshNotification"));
    EXPECT_TRUE(controller->projectCountLabel->text().contains(QStringLiteral("(2)")));
    controller->wasteBasketLabel->clear();
    post(QStringLiteral("wasteItemRefreshNotice"));
    EXPECT_TRUE(controller->wasteBasketLabel->text().contains(QStringLiteral("(0)")));

    post(QStringLiteral("showLatexView"));
    EXPECT_FALSE(controller->latexView->isHidden());
    post(QStringLiteral("closeLatexView"));
    EXPECT_TRUE(controller->latexView->isHidden());

    // Import notifications name the controller they are meant for in their map. The finish
    // notification needs the same entry plus a result string, where "0" leads to the completed
    // text.
    const QVariantMap addressed{{QStringLiteral("MainViewController"), QVariant::fromValue<QObject *>(controller)}};
    post(QStringLiteral("PXImportStart"), addressed);
    ASSERT_NE(controller->indicatorImport(), nullptr);
    QVariantMap finished = addressed;
    finished.insert(QStringLiteral("PXImportFinish"), QStringLiteral("0"));
    post(QStringLiteral("PXImportFinish"), finished);
    EXPECT_EQ(controller->indicatorImport()->messageText(), QStringLiteral("File import completed"));

    // The loaded map leaves the project: the default map opens again.
    const PXMapModelPtr shown = controller->selectedMapModel();
    ev->setViewController(controller);
    post(QStringLiteral("PXOutLineViewReloadNotification"));
    EXPECT_EQ(controller->selectedMapModel(), shown);

    // Closing the help view removes the blur at once, while the trash hint follows a little later,
    // hence the wait. The hint stays until finishUserGuide() takes it away.
    controller->addHelpVC();
    post(QStringLiteral("disAppearHelpViewNotification"));
    EXPECT_EQ(controller->blurView(), nullptr);
    QTest::qWait(400);
    EXPECT_NE(controller->trashSignPop(), nullptr);
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("1_6_firstEnter")), QStringLiteral("first"));
    controller->finishUserGuide();
    EXPECT_EQ(controller->trashSignPop(), nullptr);

    // The printing observers act in the front window only, and do nothing
    // visible until printing is built; they must not disturb the window.
    for (const char *name : {"printImage", "startPrint", "textPrintEnd"})
        post(QString::fromLatin1(name));
    // Adding or removing an observer changes this count, which points back to the posts above as
    // the place to cover it.
    EXPECT_EQ(PXMainViewController::observedNotifications().size(), 24);
}

// ---- binding ----------------------------------------------------------------------

TEST_F(WindowTest, BindingADeletedLastMapOpensAndRecordsTheDefaultMap)
{
    // The stored ID matches no map of the project, as after the last open map was deleted. Binding
    // then falls back to the default map and writes that map's ID into the project, so the next
    // opening finds a valid one.
    project = makeProject(QStringLiteral("Bio"));
    project->setLastOpenFileID(QStringLiteral("gone"));
    auto canvasOwned = std::make_unique<RecordingMapView>();
    canvas = canvasOwned.get();
    // This controller is never put in a window, so the test also shows that binding needs none.
    PXMainViewController c(std::move(canvasOwned));
    c.setSpaceModel(project);
    ASSERT_NE(c.selectedMapModel(), nullptr);
    EXPECT_EQ(project->lastOpenFileID(), c.selectedMapModel()->identifier());
    // Controller, project and canvas must agree on the map; a fallback that reached only one of
    // them would fail one of these checks.
    EXPECT_EQ(canvas->mapModel(), c.selectedMapModel());
    EXPECT_EQ(c.projectNameLabel->text(), QStringLiteral("Bio"));
    ASSERT_NE(c.rootTreeNode(), nullptr);
    EXPECT_TRUE(services->calls.contains(QStringLiteral("mapViewLoadChange")));
}

TEST_F(WindowTest, EmptyOrForeignRenameChangesNothing)
{
    open(QStringLiteral("Chem"));
    int refreshed = 0;
    // Counts completed renames. It has to be 0 after the rejected posts and exactly 1 at the end,
    // after the single accepted one.
    controller->refreshNameBlock = [&]() { ++refreshed; };
    NotificationCenter &nc = NotificationCenter::defaultCenter();
    nc.postNotification(QStringLiteral("projectNameChangeNotice"), QString());
    // A number could be converted to the text "42", so the unchanged name shows that the handler
    // checks the type of the object and does not just convert it.
    nc.postNotification(QStringLiteral("projectNameChangeNotice"), 42);
    EXPECT_EQ(project->name(), QStringLiteral("Chem"));
    EXPECT_EQ(refreshed, 0);
    // With no window of the test in front, the same notification is ignored. This keeps a rename
    // posted to the whole program from changing a project whose window is in the background.
    WinReg::setOrderForTesting({nullptr});
    nc.postNotification(QStringLiteral("projectNameChangeNotice"), QStringLiteral("Other"));
    EXPECT_EQ(project->name(), QStringLiteral("Chem"));
    WinReg::setOrderForTesting({window->windowHandle()});
    // One accepted rename has to reach the project, its root file entry and the label together,
    // and then run refreshNameBlock once.
    nc.postNotification(QStringLiteral("projectNameChangeNotice"), QStringLiteral("Organic"));
    EXPECT_EQ(project->name(), QStringLiteral("Organic"));
    EXPECT_EQ(project->rootFileModel()->name(), QStringLiteral("Organic"));
    EXPECT_EQ(controller->projectNameLabel->text(), QStringLiteral("Organic"));
    EXPECT_EQ(refreshed, 1);
}

TEST_F(WindowTest, PreviewModeSwapsTheBars)
{
    // The mode goes to the canvas as well as to the bars, so a read-only canvas and the bar
    // announcing it cannot drift apart. The cloudProView follows the preview bar in both
    // directions.
    open();
    controller->setPreviewMode(true);
    EXPECT_TRUE(canvas->previewMode());
    EXPECT_FALSE(controller->previewNaviView->isHidden());
    EXPECT_TRUE(controller->normalNaviView->isHidden());
    EXPECT_FALSE(controller->cloudProView->isHidden());
    controller->setPreviewMode(false);
    EXPECT_TRUE(controller->previewNaviView->isHidden());
    EXPECT_TRUE(controller->cloudProView->isHidden());
}

// ---- keys ---------------------------------------------------------------------------

TEST_F(WindowTest, KeysWithoutEditingFollowTableA)
{
    open();
    // The child needs a parent because Tab adds a sibling: on the child it gives newSubNode:root.
    // The root has no parent, so there the key is taken but no canvas call follows.
    PXMapNode *root = node(canvas, PXMapNode::Root, QStringLiteral("root"));
    PXMapNode *child = node(canvas, PXMapNode::Normal, QStringLiteral("child"));
    child->setSupNode(root);
    struct Row
    {
        // In a row, passes is true when the window leaves the key alone and the probe receives it,
        // and false when the window takes it, even if it then does nothing.
        int key;
        Qt::KeyboardModifiers mods;
        QList<PXMapNode *> selection;
        QStringList calls;  // canvas calls expected (prefix match on order)
        bool passes;
    };
    // Qt reports Shift+Tab as Key_Backtab, hence its own row. Cut is taken even with nothing
    // selected, whereas Tab and the arrows then pass. Arrow directions are 0 left, 1 right, 2 down
    // and 3 up, and the keypad flag does not stop an arrow, though it does make Enter pass.
    const QList<Row> rows{
        {Qt::Key_Tab, Qt::MetaModifier, {child}, {"newSubNode:root"}, false},
        {Qt::Key_Tab, Qt::NoModifier, {child}, {"newSubNode:root"}, false},
        {Qt::Key_Tab, Qt::AltModifier, {child}, {"newSubNode:root"}, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, {child}, {"newSubLabel:child"}, false},
        {Qt::Key_Tab, Qt::ControlModifier, {child}, {}, true},
        {Qt::Key_Tab, Qt::NoModifier, {root}, {}, false},
        {Qt::Key_Tab, Qt::NoModifier, {}, {}, true},
        {Qt::Key_Return, Qt::NoModifier, {child}, {"showTextLabel:child", "newSubNode:child"}, false},
        {Qt::Key_Return, Qt::ShiftModifier, {child}, {}, true},
        {Qt::Key_Enter, Qt::KeypadModifier, {child}, {}, true},
        {Qt::Key_Space, Qt::ShiftModifier, {child}, {}, true},
        {Qt::Key_Escape, Qt::NoModifier, {child}, {}, true},
        {Qt::Key_X, Qt::ControlModifier, {child}, {"cut"}, false},
        {Qt::Key_X, Qt::ControlModifier, {}, {"cut"}, false},
        {Qt::Key_C, Qt::ControlModifier, {child}, {"copyNodes"}, false},
        {Qt::Key_V, Qt::ControlModifier, {child}, {"paste"}, false},
        {Qt::Key_Z, Qt::ControlModifier, {child}, {"undo"}, false},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, {child}, {"redo"}, false},
        {Qt::Key_A, Qt::ControlModifier, {child}, {"selectAllNodes"}, false},
        {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, {child}, {}, true},
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, {child}, {}, true},
        {Qt::Key_Left, Qt::ControlModifier, {child}, {"moveNodeWithDirection:0"}, false},
        {Qt::Key_Right, Qt::NoModifier, {child}, {"moveNodeWithDirection:1"}, false},
        {Qt::Key_Down, Qt::KeypadModifier, {child}, {"moveNodeWithDirection:2"}, false},
        {Qt::Key_Up, Qt::KeypadModifier, {child}, {"moveNodeWithDirection:3"}, false},
        {Qt::Key_Up, Qt::NoModifier, {}, {}, true},
        {Qt::Key_Space, Qt::NoModifier, {child}, {"setSelectedNodes:1", "becomeEditing:child"}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("key %1 mods %2 selected %3")
                         .arg(row.key, 0, 16)
                         .arg(int(row.mods), 0, 16)
                         .arg(row.selection.size())
                         .toStdString());
        // Rows share one canvas, and the Space row starts an edit. Selection, edit state and call
        // log are therefore reset before each key, so the result does not depend on the order of
        // the rows.
        canvas->selection = row.selection;
        canvas->editing = nullptr;
        for (PXMapNode *n : {root, child})
            static_cast<RecordingNode *>(n)->editing = false;
        canvas->calls.clear();
        EXPECT_EQ(key(row.key, row.mods), row.passes);
        QStringList got = canvas->calls;
        // The full list is compared, so a missing, extra or reordered canvas call fails the row.
        EXPECT_EQ(got, row.calls);
    }
}

TEST_F(WindowTest, EditingTakesOnlyTheFormulaKeys)
{
    // While a node's text is being edited, most keys belong to the text. The window takes Ctrl
    // with a digit for formulas, plain Tab and plain Escape, and lets the others in the table
    // through to the probe.
    open();
    PXMapNode *parent = node(canvas, PXMapNode::Root, QStringLiteral("p"));
    PXMapNode *n = node(canvas, PXMapNode::Normal, QStringLiteral("n"));
    n->setSupNode(parent);
    canvas->selection = {n};
    canvas->editing = n;
    struct Row
    {
        int key;
        Qt::KeyboardModifiers mods;
        // Whether the list of formula suggestions is visible; it decides what Ctrl with a digit
        // does.
        bool popup;
        QStringList calls;
        bool passes;
    };
    // With suggestions visible, Ctrl+1 asks for formula 18 and Ctrl+5 for 23, not 22, so the
    // number cannot be worked out by adding the digit to a base. Ctrl+6 passes even then. Without
    // suggestions Ctrl+1 inserts an empty formula, and Ctrl+2 passes.
    const QList<Row> rows{
        {Qt::Key_1, Qt::ControlModifier, true, {"selectFormula:18"}, false},
        {Qt::Key_5, Qt::ControlModifier, true, {"selectFormula:23"}, false},
        // Taken, so that it inserts one formula.
        {Qt::Key_1, Qt::ControlModifier, false, {"insertEmptyLatex", "showLatexView"}, false},
        {Qt::Key_2, Qt::ControlModifier, false, {}, true},
        {Qt::Key_6, Qt::ControlModifier, true, {}, true},
        {Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, true, {}, true},
        {Qt::Key_Left, Qt::NoModifier, true, {}, true},
        // Tab in the text ends the edit and adds a sibling.
        {Qt::Key_Tab, Qt::NoModifier, false, {"endEditing:n", "newSubNode:p"}, false},
        // Escape hides the suggestions and ends the edit, as without them.
        {Qt::Key_Escape, Qt::NoModifier, true, {"hideMatchView", "endEditing:n"}, false},
        {Qt::Key_Escape, Qt::NoModifier, false, {"endEditing:n"}, false},
        {Qt::Key_Escape, Qt::ShiftModifier, true, {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("key %1 popup %2").arg(row.key, 0, 16).arg(row.popup).toStdString());
        canvas->matchVisible = row.popup;
        // The Tab and Escape rows end the edit, so the canvas's edited node and the node's own
        // flag are both set again for the next row.
        canvas->editing = n;
        static_cast<RecordingNode *>(n)->editing = true;
        canvas->selection = {n};
        canvas->calls.clear();
        EXPECT_EQ(key(row.key, row.mods), row.passes);
        EXPECT_EQ(canvas->calls, row.calls);
    }
}

TEST_F(WindowTest, MultiSelectFollowsCommandAloneAndOtherWindowsAreLeftAlone)
{
    open();
    PXMainControllerEvent *ev = controller->mainEvent();
    QWindow *w = window->windowHandle();
    // Sends a single press or release with chosen modifiers and returns the state right after it.
    // A full key click would hide the moments in between, which are what this test is about.
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, key, mods);
        QCoreApplication::sendEvent(w, &e);
        return ev->isMultiSelectedState();
    };
    // Ctrl alone turns the state on, and a second modifier turns it off. Releasing Shift or Alt
    // while Ctrl is still held turns it on again, so the state follows the modifiers that remain
    // and not just the key in the event. Releasing Ctrl ends it.
    EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier));
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier));
    EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier));
    EXPECT_FALSE(send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier));
    // Ctrl+X after the modifier dance still cuts.
    canvas->calls.clear();
    EXPECT_FALSE(key(Qt::Key_X, Qt::ControlModifier));
    EXPECT_EQ(canvas->calls, QStringList{"cut"});

    // Another window's keys never reach this window's commands.
    QWidget other;
    other.show();
    (void)QTest::qWaitForWindowExposed(&other);
    // A selected node gives a stray Ctrl+X something to act on, so an empty call log afterwards
    // means that the key really did not arrive here.
    canvas->selection = {node(canvas, PXMapNode::Normal, QStringLiteral("n"))};
    canvas->calls.clear();
    QTest::keyClick(other.windowHandle(), Qt::Key_X, Qt::ControlModifier);
    // Only the press is sent: with Ctrl still down, this window would show the multi-select state
    // if it listened to keys of other windows.
    QTest::keyPress(other.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(canvas->calls.isEmpty());
    EXPECT_FALSE(ev->isMultiSelectedState());
}

TEST_F(WindowTest, TextFocusAndOwnPopoversLeaveKeysAlone)
{
    // The key handlers return true to leave a key alone and false when they have acted on it, so
    // the expected value flips once the focus leaves the text field.
    open();
    PXMapNode *n = node(canvas, PXMapNode::Normal, QStringLiteral("n"));
    n->setSupNode(node(canvas, PXMapNode::Root, QStringLiteral("r")));
    canvas->selection = {n};
    // With the focus in a text field, Tab, Ctrl+A and Ctrl+X have to edit that text and must not
    // touch the selected node.
    controller->fileSearchField->setFocus();
    EXPECT_TRUE(controller->shouldIngoreEvent());
    EXPECT_TRUE(controller->keyInputNewNode());
    EXPECT_TRUE(controller->keyInputSelectAll());
    EXPECT_TRUE(controller->KeyInputMoveNode());
    probe->setFocus();
    EXPECT_FALSE(controller->shouldIngoreEvent());
    // A visible popover of this window blocks the commands much as text focus does, although the
    // focus itself is back on the probe.
    auto *pop = new PXPopover(controller);
    pop->setContentView(new QLabel(QStringLiteral("tip")));
    pop->showRelativeToRect(QRectF(0, 0, 10, 10), controller, PXPopover::Edge::MinY);
    EXPECT_TRUE(controller->shouldIngoreEvent());
    // Select-all skips the popover test.
    canvas->calls.clear();
    EXPECT_FALSE(controller->keyInputSelectAll());
    // Despite its name, this handler runs the cut command, as the call log below shows, and like
    // select-all it still works while the popover is open.
    EXPECT_FALSE(controller->KeyInputMoveNode());
    EXPECT_EQ(canvas->calls, (QStringList{"selectAllNodes", "cut"}));
    // Closed and deleted here, while the controller that is its parent still exists.
    pop->close();
    delete pop;
}

// ---- mouse ----------------------------------------------------------------------------

TEST_F(WindowTest, LeftClicksTidyTheSelection)
{
    open();
    QWidget *cv = canvas->widget();
    // A frame at y = h - 60 with height 40 covers h - 60 to h - 20 counted from the bottom, which
    // is 20 to 60 counted from the top. A click at (50, 40) therefore hits a, whose x runs from 10
    // to 110, while (200, 200) hits neither node.
    const int h = cv->height();
    // Canvas frames are y-up.
    PXMapNode *a = node(canvas, PXMapNode::Normal, QStringLiteral("a"), QRectF(10, h - 60, 100, 40));
    PXMapNode *b = node(canvas, PXMapNode::Normal, QStringLiteral("b"), QRectF(300, h - 60, 100, 40));
    canvas->selection = {a, b};
    click(cv, QPoint(50, 40));  // inside a
    // Clicking one of several selected nodes reduces the selection to that node.
    EXPECT_EQ(canvas->selection, QList<PXMapNode *>{a});
    canvas->selection = {a, b};
    click(cv, QPoint(200, 200));  // empty canvas
    EXPECT_TRUE(canvas->selection.isEmpty());
    canvas->selection = {a, b};
    // This area covers x from 500 to 580 and the same height as the nodes, so the click at (520,
    // 40) falls inside. The two nodes stay selected, and the canvas is told to select them again.
    canvas->creatTextRect = QRectF(500, h - 60, 80, 40);
    canvas->calls.clear();
    click(cv, QPoint(520, 40));
    EXPECT_EQ(canvas->selection, (QList<PXMapNode *>{a, b}));
    EXPECT_EQ(canvas->calls, QStringList{"setSelectedNodes:2"});
    // Command-click selection leaves the selection to the canvas.
    canvas->multiSelected = true;
    click(cv, QPoint(200, 200));
    EXPECT_EQ(canvas->selection.size(), 2);
    canvas->multiSelected = false;

    // The node-search field of the visible search tab clears the selection;
    // elsewhere in the right panel nothing changes.
    controller->segmentControlDidSelectedSegment(controller->segmentControl, 2);
    // Segment 2 is the search tab. Its field has to be visible before it can be clicked, so the
    // wait lets the pane finish opening.
    QTest::qWait(400);
    ASSERT_TRUE(controller->textSearchField->isVisible());
    // The result list lies in the same panel as the search field. Clicking it first shows that it
    // is the field that clears the selection and not the panel as a whole.
    click(controller->searchResultListView, QPoint(5, 5));
    EXPECT_EQ(canvas->selection.size(), 2);
    click(controller->textSearchField, QPoint(5, 5));
    EXPECT_TRUE(canvas->selection.isEmpty());
    // The search fields give up the focus on a click elsewhere.
    controller->textSearchField->setFocus();
    // The click lands on the canvas, outside the field, and has to take the focus away so that
    // later keys reach the canvas commands again.
    click(cv, QPoint(200, 200));
    EXPECT_FALSE(controller->textSearchField->hasFocus());
}

TEST_F(WindowTest, ClickOutsideAnOpenRenameCommitsIt)
{
    open();
    PXMainControllerEvent *ev = controller->mainEvent();
    // rename() works on the row marked by a right click, so that row must be set first.
    ev->fileListView()->setRightSelectedIndex(0);
    ev->rename();
    QLineEdit *field = ev->textFieldInRenameView();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Renamed by click"));
    // A click inside the field only places the cursor, and the rename must stay open.
    click(field, QPoint(5, 5));
    EXPECT_TRUE(ev->onEdting());
    // A click elsewhere ends the rename and keeps the typed text. The field is gone afterwards, so
    // the test asks the controller for it again and does not use the earlier pointer.
    click(canvas->widget(), QPoint(100, 100));
    EXPECT_FALSE(ev->onEdting());
    EXPECT_EQ(ev->textFieldInRenameView(), nullptr);
    EXPECT_EQ(ev->maps().first()->name(), QStringLiteral("Renamed by click"));
}

// ---- panes ---------------------------------------------------------------------------------

TEST_F(WindowTest, PanesShowHideAndRemember)
{
    open();
    PXSplitView *split = controller->splitView;
    // The right pane starts hidden, so hiding it again must change neither the sizes nor the
    // stored setting.
    const QList<int> hidden = split->sizes();
    controller->hideRightListView();
    EXPECT_EQ(split->sizes(), hidden);
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("RightMenuShowKey")));

    controller->showRightListView();
    QTest::qWait(450);
    EXPECT_TRUE(controller->isRightPaneVisible());
    // The sizes are ordered left pane, middle, right pane, so index 2 is the right pane and index
    // 0 the left one.
    EXPECT_EQ(split->sizes().at(2), PXMainViewController::kRightPaneWidth);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("RightMenuShowKey")));
    const QList<int> shown = split->sizes();
    // Showing a pane that is already visible must not start another resize; the short wait gives a
    // wrongly started one time to show up in the sizes.
    controller->showRightListView();
    QTest::qWait(50);
    EXPECT_EQ(split->sizes(), shown);

    // Hiding takes effect at once and can be checked directly, while showing needs the wait for
    // the pane to reach its full width.
    controller->hideLeftListView();
    EXPECT_FALSE(controller->isLeftPaneVisible());
    controller->showleftListView();
    QTest::qWait(450);
    EXPECT_TRUE(controller->isLeftPaneVisible());
    EXPECT_EQ(split->sizes().at(0), PXMainViewController::kLeftPaneWidth);

    // Only the main split view's right panel may collapse.
    EXPECT_TRUE(controller->splitViewCanCollapseSubview(split, controller->resultListBackView));
    // The question depends on both arguments: the left list may not collapse in the main split
    // view, nor may a pane of the inner left one.
    EXPECT_FALSE(controller->splitViewCanCollapseSubview(split, controller->leftListView));
    EXPECT_FALSE(controller->splitViewCanCollapseSubview(controller->leftSplitView, controller->fileSplitBackView));
    // The flags of the split view itself have to agree with the answers given above, as they
    // decide what dragging a divider can do.
    EXPECT_TRUE(split->isCollapsible(2));
    EXPECT_FALSE(split->isCollapsible(0));

    // Collapsing the right panel by its divider deselects the tabs.
    split->setSizes({shown.at(0), shown.at(1) + shown.at(2), 0});
    // The sizes set above give the right pane's width to the middle one and keep the total, which
    // is what a drag to the edge leaves behind. The handler is then called directly, and index -1
    // means that no tab is selected.
    controller->splitViewDidResizeSubViews();
    EXPECT_EQ(controller->segmentControl->selectedIndex(), -1);
    EXPECT_FALSE(controller->rightMenuHideBtn->property("rightMenuShown").toBool());
}

TEST_F(WindowTest, PaneButtonsToggleAndPickTheTab)
{
    open();
    // One action serves both directions and decides by the current state of the pane, so the calls
    // in this test depend on their order.
    controller->hideRightMenuAction();  // closed -> shown on the format tab
    QTest::qWait(450);
    EXPECT_TRUE(controller->isRightPaneVisible());
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 0);
    controller->hideRightMenuAction();  // open -> hidden, no tab
    EXPECT_FALSE(controller->isRightPaneVisible());
    EXPECT_EQ(controller->segmentControl->selectedIndex(), -1);
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("项目详情页/点击了展开右侧工具栏按钮")));
    // Closing the pane cleared the tab, so opening it again has to pick tab 0 anew.
    controller->hideRightMenuAction();
    QTest::qWait(450);
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 0);

    // Tools and search both hidden: the cloud tab and its list.
    controller->hideRightMenuAction();
    // The pane was closed just before, so the next call opens it. With the tool and search views
    // hidden it cannot start on the format tab and goes to tab 3, the cloud login.
    controller->rightToolBackView->hide();
    controller->searchBackView->hide();
    controller->hideRightMenuAction();
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 3);
    EXPECT_EQ(cloudActionsOf(controller)->userInfoView()->face(), PXUserInfoView::Face::Empty); // the list was asked for

    // The left button toggles in the same way: hidden at once, back in place after the wait.
    controller->hideLeftMeunAction();
    EXPECT_FALSE(controller->isLeftPaneVisible());
    controller->hideLeftMeunAction();
    QTest::qWait(450);
    EXPECT_TRUE(controller->isLeftPaneVisible());
}

TEST_F(WindowTest, AResizeInAnotherWindowRefreshesThisWindowsTabs)
{
    open();
    controller->showRightListView();
    QTest::qWait(450);
    // Deselected by hand, so that index 0 at the end can only come from a refresh caused by the
    // other split view.
    controller->segmentControl->setSelectedIndex(-1);
    PXSplitView elsewhere(Qt::Horizontal);
    elsewhere.resize(300, 200);
    // Showing this split view lays it out and sends the resize notification. The window acts on it
    // although the sender is not its own splitter, which is harmless because the handler works
    // from the window's own state.
    elsewhere.show();
    QTest::qWait(20);
    EXPECT_EQ(controller->segmentControl->selectedIndex(), 0);
}

// ---- canvas callbacks ----------------------------------------------------------------------

TEST_F(WindowTest, SelectionLoadsTheFormatTab)
{
    open();
    // Border and background are the same for all nodes built here, so family, size, text colour
    // and alignment are the values a test can make differ.
    auto fmt = [](const char *family, double size, QColor text, int align) {
        PXNodeFormat f;
        f.familyName = QString::fromLatin1(family);
        f.fontName = f.familyName + QStringLiteral("-Regular");
        f.pointSize = size;
        f.textColor = text;
        f.borderColor = Qt::blue;
        f.backgroundColor = Qt::yellow;
        f.alignment = align;
        return f;
    };
    // Calls the selection callback directly with fresh nodes. The canvas's own selection is not
    // involved, so the test covers just how formats are merged into the controls.
    auto select = [&](QList<PXNodeFormat> formats) {
        QList<PXMapNode *> nodes;
        for (const PXNodeFormat &f : formats) {
            auto *n = node(canvas, PXMapNode::Normal, QStringLiteral("n"));
            n->format = f;
            nodes << n;
        }
        controller->mapViewDidChangeSelectedNodes(nodes);
    };
    // With no node selected there is nothing to format, so the node controls are off, while the
    // colour of the map itself can still be changed.
    controller->mapViewDidChangeSelectedNodes({});
    EXPECT_FALSE(controller->fontSizeBtn->isEnabled());
    EXPECT_TRUE(controller->mapColorPicker->isEnabled());

    // The first and last nodes agree and only the middle one differs, so comparing the ends would
    // miss it. Mixed families give a title of one space for both font and style. The size is
    // shared and shown, and alignment code 3 selects segment 1.
    select({fmt("Arial", 12, Qt::red, 3), fmt("Times", 12, Qt::red, 3), fmt("Arial", 12, Qt::red, 3)});
    EXPECT_TRUE(controller->fontSizeBtn->isEnabled());
    EXPECT_FALSE(controller->globalFontName->isEnabled());
    EXPECT_EQ(controller->fontNamePopBtn->title(), QStringLiteral(" "));
    EXPECT_EQ(controller->fontTypePopBtn->title(), QStringLiteral(" "));
    EXPECT_EQ(controller->fontSizeBtn->title(), QStringLiteral("12"));
    EXPECT_EQ(controller->fontSize(), 12);
    EXPECT_EQ(controller->textColorPick->currentColor(), QColor(Qt::red));
    EXPECT_EQ(controller->alignmentSegmentControl->selectedIndex(), 1);

    // Size 50 lies beyond the popup's range, which ends at 48, so the earlier 12 stays. The
    // differing text colours show as white, and the shared background stays yellow. The shared
    // family fills both font titles again.
    select({fmt("Arial", 50, Qt::red, 0), fmt("Arial", 50, Qt::green, 0)});
    EXPECT_EQ(controller->fontSizeBtn->title(), QStringLiteral("12"));
    EXPECT_EQ(controller->fontSize(), 12);
    EXPECT_EQ(controller->textColorPick->currentColor(), QColor(Qt::white));
    EXPECT_EQ(controller->backgroundColorPick->currentColor(), QColor(Qt::yellow));
    EXPECT_EQ(controller->alignmentSegmentControl->selectedIndex(), 1);  // code 0 keeps it
    EXPECT_EQ(controller->fontNamePopBtn->title(), QStringLiteral("Arial"));
    EXPECT_EQ(controller->fontTypePopBtn->title(), QStringLiteral("Regular"));
    EXPECT_EQ(controller->fontFamily(), QStringLiteral("Arial"));

    // Two sizes within the range that differ leave the size title empty, unlike the size out of
    // range above. Two different alignments deselect the segments.
    select({fmt("Arial", 12, Qt::red, 1), fmt("Arial", 14, Qt::red, 2)});
    EXPECT_EQ(controller->fontSizeBtn->title(), QString());
    EXPECT_EQ(controller->alignmentSegmentControl->selectedIndex(), -1);
}

TEST_F(WindowTest, ScaleNamesAndQuestionsOfTheCanvas)
{
    open();
    struct Scale
    {
        double scale;
        bool zoomIn, zoomOut;
    };
    // Starts both buttons from a known state, so that the first row has something to turn off.
    controller->zoomInBtn->setEnabled(true);
    controller->zoomOutBtn->setEnabled(true);
    // The rows run in this order on the same buttons, so a row starts from what the previous one
    // left. Scale 1.0 turns zoom-in off, at 0.099 both are off, and 0.5 turns both on.
    for (const Scale s : {Scale{1.0, false, true}, Scale{0.099, false, false}, Scale{0.5, true, true}}) {
        controller->mapViewDidChangeScale(s.scale);
        EXPECT_EQ(controller->zoomInBtn->isEnabled(), s.zoomIn) << s.scale;
        EXPECT_EQ(controller->zoomOutBtn->isEnabled(), s.zoomOut) << s.scale;
    }
    // The last row left both buttons enabled, which is needed here because click() does nothing on
    // a disabled button.
    canvas->calls.clear();
    controller->zoomInBtn->click();
    controller->zoomOutBtn->click();
    EXPECT_EQ(canvas->calls, (QStringList{"zoomIn", "zoomOut"}));

    struct Name
    {
        QString text;
        int type;
        QString saved;
    };
    // A name of 16 characters is kept whole, while 17 are cut to 15, so the length that triggers
    // the cut and the length that is kept differ. An empty text gives the same placeholder for
    // both node types.
    const QString u17 = QStringLiteral("abcdefghijklmnopq");
    const QString u16 = u17.left(16);
    // Fourteen letters, then a character stored as two units, then three letters make 19 units.
    // Cutting at 15 would split the pair and leave half a character, so the name stops at 14.
    const QString surrogateCut = QStringLiteral("abcdefghijklmn") + QString::fromUcs4(U"\U0001D400") + QStringLiteral("xyz");
    for (const Name &n : {Name{u17, 2, u17.left(15)}, Name{u16, 2, u16}, Name{QString(), 4, QStringLiteral("未命名")},
                          Name{QString(), 2, QStringLiteral("未命名")}, Name{surrogateCut, 2, surrogateCut.left(14)}})
        EXPECT_EQ(PXMainViewController::pictureSaveName(n.text, n.type), n.saved) << n.text.toStdString();

    // A map name: empty changes nothing.
    const PXMapModelPtr map = canvas->mapModel();
    ASSERT_NE(map, nullptr);
    // The canvas map gets a tree item by hand, because a name change reported by the canvas is
    // expected to show up in the item of its map.
    const auto item = PXTreeNode::initWithFileModel(map);
    map->setNode(item);
    controller->mapViewDidChangeName(QString());
    EXPECT_EQ(item->name(), map->name());
    controller->mapViewDidChangeName(QStringLiteral("Renamed"));
    EXPECT_EQ(item->name(), QStringLiteral("Renamed"));

    // The palette question.
    EXPECT_FALSE(controller->mapViewDidFormulaKeyboardClickedByPoint(YDownPoint(10, 10)));
    // The same question was answered false while the palette was hidden. Now the point is taken 5
    // pixels inside the visible palette and converted to window coordinates, and the answer has to
    // be true.
    controller->showLatexView();
    QTest::qWait(20);
    const QPoint inPalette = controller->latexView->mapTo(window, QPoint(5, 5));
    EXPECT_TRUE(controller->mapViewDidFormulaKeyboardClickedByPoint(YDownPoint(QPointF(inPalette))));
    // This flag makes the close request leave the palette open; clearing it lets the same request
    // close it.
    controller->latexViewIsFixed = true;
    controller->endEnditOrCloseLatexView();
    EXPECT_TRUE(controller->latexView->isVisible());
    controller->latexViewIsFixed = false;
    controller->endEnditOrCloseLatexView();
    EXPECT_FALSE(controller->latexView->isVisible());
    // The palette's own pin keeps it open as well.
    controller->showLatexView();
    ASSERT_TRUE(controller->latexPalette);
    EXPECT_TRUE(controller->latexPalette->isVisible());
    // The button is a toggle: the first click pins the palette, and the second one releases it so
    // that the request can close it again.
    controller->latexPalette->fixedButton()->click();
    controller->endEnditOrCloseLatexView();
    EXPECT_TRUE(controller->latexView->isVisible());
    controller->latexPalette->fixedButton()->click();
    controller->endEnditOrCloseLatexView();
    EXPECT_FALSE(controller->latexView->isVisible());

    // Undo state and the layout grid follow the canvas.
    canvas->undoable = true;
    // The callback takes no arguments, so undo state and layout must be set on the canvas before
    // it is called.
    canvas->layout = 2;
    controller->mapViewDidChangeUndoManager();
    EXPECT_TRUE(controller->undoBtn->isEnabled());
    EXPECT_TRUE(controller->layoutListView->selectedIndexes().empty());  // its list is never filled

    // Map events go to the file-command controller.
    controller->mapViewDidCreateMapModel(map);
    EXPECT_EQ(map->node()->supNode(), nullptr);       // the canvas map's item was never in the tree
    controller->mapViewDeleteMapModel(map);
    EXPECT_FALSE(controller->mainEvent()->maps().contains(map));
}

// ---- toolbar ---------------------------------------------------------------------------------

TEST_F(WindowTest, FreshInstallMarksAndEnglishHidesTheGroup)
{
    // The marks on feedback and help belong to a fresh install and go away once the user opens
    // either. SetUp chose English, for which the group button stays hidden.
    open();
    EXPECT_TRUE(controller->feedbackBtn->marked());
    EXPECT_TRUE(controller->helpBtn->marked());
    EXPECT_TRUE(controller->qqSignBtn->isHidden());
    EXPECT_TRUE(controller->redDot->isHidden());
    // Hiding the button is not enough: for this language the service must not be asked for the
    // code at all.
    EXPECT_FALSE(services->calls.contains(QStringLiteral("getQQCode")));
    EXPECT_FALSE(controller->zoomInBtn->isEnabled());
    EXPECT_EQ(controller->subTitleLabel->text(), QStringLiteral("Preview mode: read-only, not editable"));
    EXPECT_TRUE(controller->noResultLabel->isHidden());
    EXPECT_EQ(controller->noResultLabel->text(), QStringLiteral("No Result"));
}

TEST_F(WindowTest, TipAndLayoutTexts)
{
    open();
    using L = PXMainViewController;
    // Texts read through localizedString are compared with the string table, the others word for
    // word, so changing one of the literal texts in the table fails here.
    const QList<std::pair<PXAutoPopBtn *, QString>> tips{
        {controller->addFileBtn, PXWidgetResources::localizedString("Create vertical map", "PXLocalize1_2")},
        {controller->addGroupBtn, PXWidgetResources::localizedString("Create a new folder", "PXLocalize")},
        {controller->iCloudDownloadBtn, QStringLiteral("Download from Cloud")},
        {controller->iCloudUploadBtn, QStringLiteral("Upload to Cloud")},
        {controller->helpBtn, QStringLiteral("Help")},
        {controller->rateUsBtn, QStringLiteral("Rate Us")},
        {controller->shareBtn, PXWidgetResources::localizedString("PXshare", "Localize")},
        {controller->undoBtn, PXWidgetResources::localizedString("undo_", "PXLocalize")},
    };
    for (const auto &[button, text] : tips) {
        EXPECT_EQ(button->signText(), text) << button->objectName().toStdString();
        // Two empty strings would pass the comparison above, so a text missing on both sides is
        // caught separately.
        EXPECT_FALSE(text.isEmpty());
        // The cast selects the delegate part of the controller, whose address can differ from that
        // of the controller object.
        EXPECT_EQ(button->delegate(), static_cast<PXAutoPopDelegate *>(controller));
    }
    EXPECT_EQ(controller->segmentControl->itemTestArr(),
              (QStringList{"Node settings", "Skin selection", "Global search", "Cloud login"}));

    // Listed in the order of the segments and compared character for character, including the wide
    // colon in the second text and the space before the colon in the third.
    const QStringList layouts{
        QStringLiteral("Knowledge structure map: to sort out studying notes and build up a knowledge system"),
        QStringLiteral("Organization chart：to describe the organization structure and framework"),
        QStringLiteral("Classical mind map : for brainstorming and divergent thinking"),
        QStringLiteral("Landscape mind map: to integrate and deduct knowledge")};
    for (int i = 0; i < 4; ++i) {
        controller->layoutSegment->setSelectedIndex(i);
        controller->configSignLabelTitle();
        EXPECT_EQ(controller->layoutSignLabel->text(), layouts[i]);
    }
    // With no segment selected the label shows the same text as for index 3.
    controller->layoutSegment->setSelectedIndex(-1);
    controller->configSignLabelTitle();
    EXPECT_EQ(controller->layoutSignLabel->text(), layouts[3]);
    (void)sizeof(L);
}

TEST_F(WindowTest, HoverTipSitsBelowTheButton)
{
    open();
    // A fixed 7 pixels per character and a height of 15 make the expected sizes independent of the
    // fonts installed on the machine.
    PXWidgetResources::setTextMeasurer([](const QString &text, const QFont &, QSizeF, Qt::Alignment) {
        return QSizeF(text.size() * 7.0, 15);
    });
    controller->configSignLabelWithText(QStringLiteral("A"));
    // One character measures 7 pixels, so the width of 50 is the lower limit and not the measured
    // text.
    EXPECT_EQ(controller->signLabel->size(), QSize(50, 25));
    controller->buttonMouseDidEnteredWithEvent(controller->shareBtn, nullptr);
    // The tip is placed in the controller's coordinates, so the button's corner is converted to
    // them first. The tip's left edge is then at the middle of the button, and its top 5 pixels
    // below the button.
    const QPoint b = controller->shareBtn->mapTo(controller, QPoint(0, 0));
    EXPECT_EQ(controller->signLabel->pos(),
              QPoint(b.x() + controller->shareBtn->width() / 2, b.y() + controller->shareBtn->height() + 5));
    // The width is the larger of the text and 50: seven characters measure 49 and get 50, eight
    // measure 56 and get 56.
    EXPECT_EQ(controller->signLabel->width(), 7 * controller->shareBtn->signText().size() > 50
                                                  ? 7 * controller->shareBtn->signText().size()
                                                  : 50);
    EXPECT_TRUE(controller->signLabel->isVisible());
    controller->buttonMouseDidExitedWithEvent(controller->shareBtn, nullptr);
    EXPECT_FALSE(controller->signLabel->isVisible());
    // The measurer is set through a static function, so it is put back for the tests that follow.
    PXWidgetResources::setTextMeasurer({});
}

TEST_F(WindowTest, ScreenshotSavesPngOrJpegAndCancelWritesNothing)
{
    auto events = std::make_shared<WindowEventRecorder>();
    PXAnalytics::setCurrent(events);
    open();
    QImage shot(40, 30, QImage::Format_ARGB32);
    shot.fill(Qt::red);
    canvas->shot = shot;
    QTemporaryDir dir;
    QString revealed;
    // Takes the place of showing the saved file on the desktop and keeps the path, so the test can
    // check that the file just written is the one revealed.
    controller->setRevealer([&](const QString &p) { revealed = p; });
    struct Case
    {
        QString type;
        QString file;
        // The bytes the file must begin with. They show that the picture was really encoded in the
        // chosen format, which the file name alone would not.
        QByteArray magic;
    };
    for (const Case &c : {Case{"PNG", "map", QByteArray("\x89PNG")}, Case{"JPEG", "map2", QByteArray("\xFF\xD8")}}) {
        QString suggested;
        // Stands in for the user in the save panel. It reads the suggested name, then answers with
        // a path that has no suffix and with the chosen type, so the suffix in the path checked
        // below must be added by the window.
        controller->setSavePanelRunner([&](QFileDialog *panel, std::function<void(const QString &, const QString &)> done) {
            suggested = panel->selectedFiles().value(0);
            EXPECT_EQ(panel->nameFilters().size(), 2);
            done(dir.filePath(c.file), c.type);
            panel->close();
        });
        controller->viewShot();
        EXPECT_TRUE(suggested.endsWith(controller->selectedMapModel()->name()));
        const QString path = dir.filePath(c.file + (c.type == QLatin1String("PNG") ? ".png" : ".jpeg"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_TRUE(f.read(4).startsWith(c.magic));
        EXPECT_EQ(revealed, path);
    }
    EXPECT_EQ(events->names.count(QStringLiteral("节点导出成图片-成功状态")), 2);
    EXPECT_EQ(events->names.count(QStringLiteral("截图导出-按钮")), 2);
    // An empty path is how the panel reports a cancel. The success count and the number of files
    // must both stay at 2.
    controller->setSavePanelRunner([&](QFileDialog *panel, std::function<void(const QString &, const QString &)> done) {
        done(QString(), QStringLiteral("PNG"));
        panel->close();
    });
    controller->viewShot();
    EXPECT_EQ(events->names.count(QStringLiteral("节点导出成图片-成功状态")), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    PXAnalytics::setCurrent(nullptr);
}

TEST_F(WindowTest, DeleteOpensOneUndoGroupAndFrontOnlyCommands)
{
    open();
    // Nothing is selected, yet the group is still opened and closed and the selection is set to
    // empty. Loading has already logged other calls, so only the last three are compared.
    controller->deleteAction();
    EXPECT_EQ(canvas->calls.mid(canvas->calls.size() - 3),
              (QStringList{"beginUndoGroup", "setSelectedNodes:0", "endUndoGroup"}));
    PXMapNode *a = node(canvas, PXMapNode::Normal, QStringLiteral("a"));
    PXMapNode *b = node(canvas, PXMapNode::Normal, QStringLiteral("b"));
    canvas->selection = {a, b};
    canvas->calls.clear();
    controller->deleteAction();
    // Both removals and the clearing of the selection lie between begin and end, so a single undo
    // step covers the whole deletion.
    EXPECT_EQ(canvas->calls,
              (QStringList{"beginUndoGroup", "removeFromSuperNode:a", "removeFromSuperNode:b", "setSelectedNodes:0",
                           "endUndoGroup"}));
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("顶部菜单栏或使用快捷键/删除节点")));

    // With no window of the test in front, the create commands must leave both the maps and the
    // groups unchanged.
    WinReg::setOrderForTesting({nullptr});
    const qsizetype maps = controller->mainEvent()->maps().size();
    controller->createNewFile();
    controller->createNewGroup();
    EXPECT_EQ(controller->mainEvent()->maps().size(), maps);
    EXPECT_FALSE(controller->rootItem()->searchNodeWithName(QStringLiteral("New Group")));

    // Import and export from the project-header menu target the project root.
    QStringList panels;
    // Replaces the file dialogs: it notes whether a file is to be opened or saved, with the
    // suggested name, and answers with an empty path, so nothing is read or written.
    PXMainControllerEvent::setFileChooser([&panels](QWidget *, bool save, const QString &name, const QStringList &,
                                                    std::function<void(const QString &)> answer) {
        panels << (save ? QStringLiteral("save:") + name : QStringLiteral("open"));
        answer(QString());
    });
    // Row 0 is marked first so that the import has something to reset. Index -1 afterwards means
    // that the import goes to the project root and not to the row last clicked.
    controller->mainEvent()->fileListView()->setRightSelectedIndex(0);
    // The import entry is found by its place in the menu, so inserting an entry before it changes
    // what this triggers.
    QAction *import = controller->projectViewMenu->actions().at(3);
    import->trigger();
    EXPECT_EQ(controller->mainEvent()->fileListView()->rightSelectedIndex(), -1);
    controller->exportFile(nullptr);
    EXPECT_EQ(panels, (QStringList{"open", "save:" + controller->rootItem()->name() + ".plexora"}));
    PXMainControllerEvent::setFileChooser(nullptr);

    // The new-file panel, in the front window.
    WinReg::setOrderForTesting({window->windowHandle()});
    controller->fileNameField->setText(QStringLiteral("Notes"));
    // The two entries of the popup are used in turn with the same name. The number of maps grows
    // by just one over both, so entry 1 makes something other than a map, and entry 0 makes the
    // map.
    controller->fileTypePopBtn->setCurrentIndex(1);
    controller->createBtnAction();
    EXPECT_TRUE(controller->rootItem()->searchNodeWithName(QStringLiteral("Notes")));
    controller->fileTypePopBtn->setCurrentIndex(0);
    controller->createBtnAction();
    EXPECT_EQ(controller->mainEvent()->maps().size(), maps + 1);
    // The name was already taken by the item created before, so the new map gets a number added.
    EXPECT_TRUE(controller->rootItem()->searchNodeWithName(QStringLiteral("Notes 1")));
}

// ---- status -------------------------------------------------------------------------------------

TEST_F(WindowTest, FontSizesFollowTheRootNode)
{
    struct Case
    {
        double size;
        int index;
    };
    // The popup lists whole sizes from 8 to 48, 41 entries, so the index is the size minus 8: 48
    // gives 40, and 12.7 is cut to 12 and gives 4. Sizes 7 and 49 lie just outside and select
    // nothing.
    for (const Case c : {Case{7, -1}, Case{49, -1}, Case{8, 0}, Case{48, 40}, Case{12.7, 4}}) {
        auto canvasOwned = std::make_unique<RecordingMapView>();
        // The root must be on the canvas before the controller is built, because the popups are
        // set during construction.
        auto *root = new RecordingNode(PXMapNode::Root, QStringLiteral("r"), canvasOwned.get());
        root->format.pointSize = c.size;
        canvasOwned->root = root;
        PXMainViewController w(std::move(canvasOwned));
        EXPECT_EQ(w.fontSizeBtn->count(), 41);
        EXPECT_EQ(w.fontSizeBtn->itemText(40), QStringLiteral("48"));
        EXPECT_EQ(w.fontSizeBtn->currentIndex(), c.index) << c.size;
        EXPECT_EQ(w.globalFontSize->currentIndex(), c.index) << c.size;
    }
}

TEST_F(WindowTest, FontPopupsListFamiliesOnceAndStayEmptyWithoutFonts)
{
    // The source repeats Arial, which must appear once in the popup. Its second style row has a
    // single entry and therefore no style name, so it is skipped and one style remains.
    PXMainViewController::setFontSource(
        []() { return QStringList{QStringLiteral("Arial"), QStringLiteral("Times"), QStringLiteral("Arial")}; },
        [](const QString &family) {
            return QList<QVariantList>{{family + QStringLiteral("-Regular"), QStringLiteral("Regular")}, {QStringLiteral("x")}};
        });
    {
        PXMainViewController w;
        EXPECT_EQ(w.fontNames(), (QStringList{"Arial", "Times"}));
        EXPECT_EQ(w.globalFontNames(), (QStringList{"Arial", "Times"}));
        EXPECT_EQ(w.fontNamePopBtn->title(), QStringLiteral("Arial"));
        EXPECT_EQ(w.fontTypePopBtn->count(), 1);
        EXPECT_EQ(w.fontTypePopBtn->itemText(0), QStringLiteral("Regular"));
        EXPECT_TRUE(w.fontNamePopBtn->isEnabled());
    }
    // No families at all, and no source for styles. The popups have to stay empty and disabled,
    // which also means that the missing style source is not needed.
    PXMainViewController::setFontSource([]() { return QStringList(); }, {});
    PXMainViewController w;
    EXPECT_EQ(w.fontNamePopBtn->count(), 0);
    EXPECT_EQ(w.fontTypePopBtn->count(), 0);
    EXPECT_FALSE(w.fontNamePopBtn->isEnabled());
    EXPECT_FALSE(w.globalFontType->isEnabled());
}

TEST_F(WindowTest, TransferProgressTextsAndImportSheet)
{
    open();
    auto *alert = new Alert(controller);
    services->setProgressValue(0.5);  // no progress alert: nothing
    // From here on the upload progress has a place to go; the value sent before must have been
    // ignored without harm.
    controller->mainEvent()->setIndicatorAlert(alert);
    const QString uploading = PXWidgetResources::localizedString("uploading...", "PXLocalize1_5");
    // The share is shown as a percentage with one decimal, so 0.456 becomes 45.6%, set off by two
    // spaces. At 1.0 the percentage gives way to the text about the cloud still working.
    services->setProgressValue(0.456);
    EXPECT_EQ(alert->messageText(), uploading + QStringLiteral("  (45.6%)"));
    services->setProgressValue(1.0);
    EXPECT_EQ(alert->messageText(), QStringLiteral("The cloud is processing, please wait."));

    NotificationCenter &nc = NotificationCenter::defaultCenter();
    QObject other;
    // Both maps are well formed and differ only in the controller they name, so the test can tell
    // whether a window ignores an import that belongs to another one.
    const QVariantMap mine{{QStringLiteral("MainViewController"), QVariant::fromValue<QObject *>(controller)}};
    const QVariantMap theirs{{QStringLiteral("MainViewController"), QVariant::fromValue<QObject *>(&other)}};
    QVariantMap finish = mine;
    // "-2" is one of the failure results; compare "0", which leads to the completed text.
    finish.insert(QStringLiteral("PXImportFinish"), QStringLiteral("-2"));
    // A finish with no start before it must not create a sheet, or a result would appear for an
    // import the user never saw begin.
    nc.postNotification(QStringLiteral("PXImportFinish"), finish);  // without a start
    EXPECT_EQ(controller->indicatorImport(), nullptr);
    nc.postNotification(QStringLiteral("PXImportStart"), theirs);
    EXPECT_EQ(controller->indicatorImport(), nullptr);
    nc.postNotification(QStringLiteral("PXImportStart"), mine);
    Alert *sheet = controller->indicatorImport();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->messageText(), QStringLiteral("File importing ..."));
    // The sheet's one button is hidden while the import runs, so the sheet cannot be dismissed
    // early, and it appears with the result, good or bad.
    ASSERT_EQ(sheet->buttons().size(), 1);
    EXPECT_TRUE(sheet->buttons().first()->isHidden());
    nc.postNotification(QStringLiteral("PXImportFinish"), finish);
    EXPECT_EQ(sheet->messageText(), QStringLiteral("File import failed"));
    EXPECT_FALSE(sheet->buttons().first()->isHidden());
}

TEST_F(WindowTest, CountsAccountAndMenus)
{
    // No project is made or bound, so this shows what the counts, the account button and the menus
    // look like when the controller has nothing to work on.
    PXMainViewController w;
    const QString text = w.projectCountLabel->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Local projects ")));
    // The label holds rich text, so the expected part includes the end of the style in front of
    // the count.
    EXPECT_TRUE(text.contains(QStringLiteral("rgb(102,102,102);\">(0)")));
    EXPECT_TRUE(w.wasteBasketLabel->text().startsWith(QStringLiteral("Local trash ")));
    // The fake reports no token and not online, so the button shows the signed-off picture and the
    // stored login is cleared.
    EXPECT_EQ(w.userInofBtn->property("imageName").toString(), QStringLiteral("user_off_icon"));
    EXPECT_TRUE(services->calls.contains(QStringLiteral("clearUserLogin")));

    // The empty-area menu keeps Copy, Export, Rename and Delete disabled.
    QStringList disabled;
    for (QAction *a : w.leftGapMenu->actions())
        if (!a->isSeparator() && !a->isEnabled())
            disabled << a->text();
    // Separators are left out above, so the four are real entries.
    EXPECT_EQ(disabled.size(), 4);
    for (QAction *a : w.rightClickMenu->actions())
        EXPECT_TRUE(a->isEnabled());
    // Both menus have the same number of entries; the difference lies in what is enabled. The
    // counts here and below include separators.
    EXPECT_EQ(w.rightClickMenu->actions().size(), w.leftGapMenu->actions().size());
    EXPECT_EQ(w.projectViewMenu->actions().size(), 9);
    EXPECT_EQ(w.wasteMenu->actions().size(), 2);
}

// ---- feedback and the group QR -----------------------------------------------------------------

TEST_F(WindowTest, FeedbackClearsItsMarkAndHelpRunsTheCallback)
{
    open();
    controller->feedBackAction();
    EXPECT_FALSE(controller->feedbackBtn->marked());
    // The mark's state is stored as well, so it does not come back the next time a window opens.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("questionnaireMark")));
    ASSERT_NE(controller->feedbackPopover(), nullptr);
    EXPECT_TRUE(controller->feedbackPopover()->isVisible());
    EXPECT_TRUE(tracker->events.contains(QStringLiteral("项目详情页/点击了问题反馈按钮")));
    controller->feedbackPopover()->close();

    int helped = 0;
    // Help has no window of its own here: the controller runs the callback set by its owner, once
    // per call, and clears its own mark.
    controller->helpBlock = [&]() { ++helped; };
    controller->help();
    EXPECT_EQ(helped, 1);
    EXPECT_FALSE(controller->helpBtn->marked());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("HelpMark")));

    controller->question();
    ASSERT_NE(controller->questionWindow(), nullptr);
    PXWindow *q = controller->questionWindow();
    // A second request must reuse the open window and not put another one on top of it.
    controller->question();
    EXPECT_EQ(controller->questionWindow(), q);
    q->close();

    controller->mailToUs();
    ASSERT_FALSE(services->urls.isEmpty());
    // The address goes through the services, so the fake records it and no mail program starts.
    // The query is decoded before the search because spaces in it are escaped, and the version is
    // the one set in SetUp.
    EXPECT_EQ(services->urls.last().scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(services->urls.last().query(QUrl::FullyDecoded).contains(QStringLiteral("Plexora 1.8.5 feedback")));
    controller->rateUsAction();
    EXPECT_TRUE(services->calls.contains(QStringLiteral("openHistory")));
}

TEST_F(WindowTest, GroupQRCodeFromTheServiceOrTheStore)
{
    PXMainViewController::setPreferredLanguagesForTesting({QStringLiteral("zh-Hans-CN")});
    // Language and reply must be in place before open(), because the number is requested while the
    // window loads and goes straight into the button's title.
    services->reply = PXWindowServices::Reply{QStringLiteral("200"), {{QStringLiteral("qq"), QStringLiteral("123")}}};
    open();
    EXPECT_FALSE(controller->qqSignBtn->isHidden());
    EXPECT_EQ(controller->qqSignBtn->text(), QStringLiteral("QQ交流群:123"));

    // A small but real PNG is built in memory, since the image shown later has to be decoded from
    // these bytes.
    QImage qr(18, 24, QImage::Format_RGB32);
    qr.fill(Qt::black);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    qr.save(&buf, "PNG");
    const QString qqInfo = QStringLiteral("qqInfo");

    // No reply: no popover.
    services->reply.reset();
    // The service still calls back, but with an empty optional, and nothing has been stored yet
    // that could be shown instead.
    controller->popQRCode();
    EXPECT_EQ(controller->qqPopover(), nullptr);

    // A new number: the image is loaded, stored with all three entries.
    services->reply = PXWindowServices::Reply{
        QStringLiteral("200"),
        {{QStringLiteral("qq"), QStringLiteral("555")}, {QStringLiteral("url"), QStringLiteral("https://example.invalid/qr.png")},
         {QStringLiteral("edition"), QStringLiteral("7")}}};
    // The fake hands these bytes over whatever address is asked for, so nothing is fetched from
    // the network.
    services->imageData = png;
    controller->popQRCode();
    ASSERT_NE(controller->qqPopover(), nullptr);
    EXPECT_TRUE(controller->qqPopover()->isVisible());
    // The number and the image bytes are stored together, and the later steps rely on this record.
    const QVariantMap stored = UserDefaults::standard().dictionaryForKey(qqInfo);
    EXPECT_EQ(stored.value(QStringLiteral("qqString")).toString(), QStringLiteral("555"));
    EXPECT_EQ(stored.value(QStringLiteral("qqImage")).toByteArray(), png);
    EXPECT_EQ(controller->qqSignBtn->text(), QStringLiteral("QQ交流群:123"));  // first store keeps the title
    controller->qqPopover()->close();
    // Lets the closing finish in the event loop before the next popover is requested.
    QTest::qWait(10);

    // A failed load of another number keeps the stored record and image.
    services->reply->info.insert(QStringLiteral("qq"), QStringLiteral("777"));
    // Empty data means that the load failed. The number 777 must then not replace 555, since the
    // stored number would no longer belong to the stored image.
    services->imageData.clear();
    services->calls.clear();
    controller->popQRCode();
    EXPECT_EQ(UserDefaults::standard().dictionaryForKey(qqInfo).value(QStringLiteral("qqString")).toString(),
              QStringLiteral("555"));
    ASSERT_NE(controller->qqPopover(), nullptr);
    auto *view = controller->qqPopover()->findChild<QLabel *>(QStringLiteral("qqImageView"));
    ASSERT_NE(view, nullptr);
    // The popover still opens and shows the earlier image, so a failed load does not leave the
    // user with an empty view.
    EXPECT_FALSE(view->pixmap().isNull());
    controller->qqPopover()->close();
    QTest::qWait(10);

    // Another state: the stored image, nothing loaded.
    services->reply = PXWindowServices::Reply{QStringLiteral("500"), {}};
    services->calls.clear();
    // The state is not "200", so the reply's content is not used and the stored record alone fills
    // the popover.
    controller->popQRCode();
    ASSERT_NE(controller->qqPopover(), nullptr);
    // Log entries of loads carry the address behind a colon, so the joined text is searched for
    // the name alone.
    EXPECT_FALSE(services->calls.join(',').contains(QStringLiteral("loadImageData")));
    EXPECT_EQ(controller->qqPopover()->contentView()->size(), QSize(180, 248));
    controller->qqPopover()->close();
}

TEST_F(WindowTest, ImageLoadsOnlyOverHttps)
{
    // The real service is used here and not the fake, because the check on the address is part of
    // its own loadImageData.
    PXWindowServices real;
    for (const char *address : {"file:///etc/passwd", "ftp://example.invalid/x.png", "not a url",
                                "http://127.0.0.1:9/x.png", "qrc:/images/x.png"}) {
        bool called = false;
        // Starts with content, so an empty result can only come from the handler and not from a
        // variable that nobody touched.
        QByteArray got("x");
        real.loadImageData(QUrl(QString::fromLatin1(address)), [&](const QByteArray &d) {
            called = true;
            got = d;
        });
        // A refused address must still be answered, or the caller would wait for ever. The wait
        // also keeps the two variables that the handler refers to alive until it has run.
        EXPECT_TRUE(QTest::qWaitFor([&]() { return called; }, 2000));
        EXPECT_TRUE(got.isEmpty()) << address;
    }
}
