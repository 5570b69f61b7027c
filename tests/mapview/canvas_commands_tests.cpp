// Selection, undo grouping and the clipboard commands of the canvas.

#include "CanvasFixture.h"

#include "common/widgets/Alert.h"
#include "model/PXPasteboard.h"
#include "platform/Bundle.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Titles come back in the alert's own button order, so one comparison covers wording and position.
// Position matters because the tests click by index: 0 deletes and 1 cancels.
QStringList buttonTitles(Alert *alert)
{
    QStringList titles;
    for (QPushButton *b : alert->buttons())
        titles.append(b->text());
    return titles;
}

// The cast gives null when the alert has no accessory view or it is not a check box, so a caller
// must be sure of the box before using the result.
QCheckBox *suppressionBox(Alert *alert)
{
    return qobject_cast<QCheckBox *>(alert->accessoryView());
}

} // namespace

// Each test starts on a freshly loaded map and reads the outcome from the delegate's calls, the
// calls noted by ops, the stored values and the alert last shown. A removal is only noted by ops,
// so a node stays usable after its delete and one test can delete the same node twice.
class CanvasCommandsTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        // Must come first: the lines below use the canvas, delegate and ops of the base fixture.
        CanvasTest::SetUp();
        // The defaults are shared by the whole process. A test that left this key true would let
        // the next one delete without being asked.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("IgnoreNodeDeleteMessage"));
        // Three main nodes with two children each: "a" gets the id M-1 and its first child M-1.1.
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
        canvas->loadDataWithMapModel(map, 1);
        root = canvas->node();
        a = viewOf(QStringLiteral("M-1"));
        b = viewOf(QStringLiteral("M-2"));
        aa = viewOf(QStringLiteral("M-1.1"));
        // The load has already selected the root and told the delegate, so the records are emptied
        // last and a test sees only its own calls.
        delegate.calls.clear();
        ops->calls.clear();
    }

    // Expected wording is looked up in the string tables at run time, so the checks hold in
    // whatever language the tests run.
    QString localized(const char *key, const char *table) const
    {
        return Bundle::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
    }

    PXMapModelPtr map;
    // These pointers are looked up again for each test and never deleted here.
    PXMapNode *root = nullptr;
    TestNodeView *a = nullptr;
    TestNodeView *b = nullptr;
    TestNodeView *aa = nullptr;
};

TEST_F(CanvasCommandsTest, SelectionTellsTheDelegateOnlyOnChange)
{
    // The load selected the root; the same selection again says nothing.
    canvas->setSelectedNodes({root});
    EXPECT_TRUE(delegate.calls.isEmpty());

    canvas->setSelectedNodes({a, b});
    // An entry ends with the texts of the new selection, in selection order. An emptied selection
    // is reported too, with nothing after the colon.
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("1:a,b")});
    EXPECT_EQ(ops->selected, (QList<PXMapNode *>{a, b}));

    canvas->setSelectedNodes({});
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("1:"));
    EXPECT_TRUE(ops->selected.isEmpty());
    delegate.calls.clear();
    canvas->setSelectedNodes({});
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(CanvasCommandsTest, OneSelectedNodeOutsideTheVisibleAreaIsRevealed)
{
    // Grow the canvas so that it scrolls, and look at its far corner.
    canvas->setNewSize(QSizeF(3000, 3000));
    canvas->clipView()->scrollToPoint(QPointF(2000, 2000));
    const QRectF before = canvas->visibleRect();
    // Guards the test: if the node were already in view, the checks below would pass without any
    // scrolling.
    ASSERT_FALSE(before.contains(a->newRect()));

    // With two nodes selected the view must not move at all, hence the exact comparison.
    canvas->setSelectedNodes({a, b});
    EXPECT_EQ(canvas->visibleRect(), before);

    canvas->setSelectedNodes({a});
    const QRectF after = canvas->visibleRect();
    // The node must come into view with a margin of 30 on each side: one 40 wide and 20 high needs
    // an area of 100 by 80.
    const QRectF wanted = a->newRect().adjusted(-30, -30, 30, 30);
    // The visible area is widened by 1 because scroll bars hold whole numbers and may stop a
    // fraction short.
    EXPECT_TRUE(after.adjusted(-1, -1, 1, 1).contains(wanted)) << after.x() << "," << after.y() << " " << after.width() << "x" << after.height() << " wanted " << wanted.x() << "," << wanted.y() << " " << wanted.width() << "x" << wanted.height();
}

TEST_F(CanvasCommandsTest, NestedGroupsMakeOneUndoStep)
{
    canvas->undoGroupWithBlock([&] {
        // The flag goes on before the text changes. The checks below read the stored value, not
        // the model in memory.
        a->nodeModel->setShouldUpdateData(true);
        a->nodeModel->setNodeString(QStringLiteral("A1"));
        // The handler reaches the node through the fixture, so it has to run while the fixture
        // lives; undo() below runs it.
        canvas->undoMG()->registerUndo(this, [&] { a->nodeModel->setNodeString(QStringLiteral("a")); });
        canvas->undoGroupWithBlock([&] {
            b->nodeModel->setShouldUpdateData(true);
            b->nodeModel->setNodeString(QStringLiteral("B1"));
            canvas->undoMG()->registerUndo(this, [&] { b->nodeModel->setNodeString(QStringLiteral("b")); });
        });
    });
    EXPECT_EQ(stored(QStringLiteral("M-1"), QStringLiteral("nodeString")), QStringLiteral("A1"));
    // One call has to run both handlers, the outer group's and the nested one's. If the inner
    // group had closed a step of its own, one text would stay changed and canUndo() would still be
    // true.
    canvas->undo();
    EXPECT_EQ(stored(QStringLiteral("M-1"), QStringLiteral("nodeString")), QStringLiteral("a"));
    EXPECT_EQ(stored(QStringLiteral("M-2"), QStringLiteral("nodeString")), QStringLiteral("b"));
    EXPECT_FALSE(canvas->canUndo());
}

TEST_F(CanvasCommandsTest, DeletingOneNodeAsksInAPopoverAndStoresTheBoxOnTheNextTurn)
{
    canvas->setSelectedNodes({a});
    canvas->deleteNodes();
    Alert *alert = canvas->shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), localized("KW_SureDelete", "PXLocalize"));
    EXPECT_EQ(buttonTitles(alert), (QStringList{localized("DuveVOV", "Localize"), localized("Cancel", "Localize")}));
    EXPECT_EQ(alert->alertStyle(), Alert::Style::Critical);
    // A null sheet tells the popover from the sheet that a delete of several nodes gets.
    EXPECT_EQ(alert->sheet(), nullptr);
    ASSERT_NE(suppressionBox(alert), nullptr);

    suppressionBox(alert)->setChecked(true);
    // The node goes within the click, while the check box is written to the defaults only later,
    // which is why the key still reads false below.
    alert->buttons().at(0)->click();
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("removeFromSuperNode:a")));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("IgnoreNodeDeleteMessage")));
    // Runs the event loop so that the postponed write gets its turn; without the wait the next
    // check would read the old value.
    QTest::qWait(20);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("IgnoreNodeDeleteMessage")));
    EXPECT_TRUE(canvas->selectedNodes().isEmpty());

    // From now on a delete runs without asking.
    canvas->setSelectedNodes({b});
    ops->calls.clear();
    canvas->deleteNodes();
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("removeFromSuperNode:b")));
}

TEST_F(CanvasCommandsTest, DeletingSeveralAsksInASheetAndCancelStillStoresTheBox)
{
    canvas->setSelectedNodes({a, b});
    canvas->deleteNodes();
    Alert *alert = canvas->shownAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_NE(alert->sheet(), nullptr);
    EXPECT_EQ(alert->sheet()->windowModality(), Qt::WindowModal);
    suppressionBox(alert)->setChecked(true);
    alert->buttons().at(1)->click();
    // Written at once, and nothing deleted.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("IgnoreNodeDeleteMessage")));
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("removeFromSuperNode")).isEmpty());
    // A cancel keeps the selection and its order, whereas a delete that goes through clears it.
    EXPECT_EQ(canvas->selectedNodes(), (QList<PXMapNode *>{a, b}));
}

TEST_F(CanvasCommandsTest, TheRootRefusesToGo)
{
    // With the question switched off, the alert found below can only be the refusal.
    UserDefaults::standard().setBool(QStringLiteral("IgnoreNodeDeleteMessage"), true);
    canvas->setSelectedNodes({root});
    canvas->deleteNodes();
    ASSERT_NE(canvas->shownAlert(), nullptr);
    EXPECT_EQ(canvas->shownAlert()->informativeText(), localized("cant_deleted.", "PXLocalize"));
    EXPECT_EQ(canvas->shownAlert()->messageText(),
              Bundle::localizedString(QStringLiteral("message_title_error"), QStringLiteral("PXLocalize1_6"),
                                      QStringLiteral("Error")));
    EXPECT_EQ(canvas->selectedNodes(), QList<PXMapNode *>{root});
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("removeFromSuperNode")).isEmpty());

    // With others the others go, the root stays, the selection is cleared.
    canvas->setSelectedNodes({root, a, b});
    canvas->deleteNodes();
    // The list has not been cleared since the set-up, so this also shows that the root never got a
    // removal call and that a went before b.
    EXPECT_EQ(ops->calls.filter(QStringLiteral("removeFromSuperNode")),
              (QStringList{"removeFromSuperNode:a", "removeFromSuperNode:b"}));
    EXPECT_TRUE(canvas->selectedNodes().isEmpty());

    // A hidden label: nothing happens and the selection stays.
    ops->hiddenLabels = {a};
    canvas->setSelectedNodes({a});
    ops->calls.clear();
    canvas->deleteSelectNodes();
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("removeFromSuperNode")).isEmpty());
    EXPECT_EQ(canvas->selectedNodes(), QList<PXMapNode *>{a});
    // Cut removes it even so.
    canvas->cut();
    // The calls were cleared before the refused delete, so the single entry comes from the cut.
    EXPECT_EQ(ops->calls.filter(QStringLiteral("removeFromSuperNode")), QStringList{"removeFromSuperNode:a"});
}

TEST_F(CanvasCommandsTest, CopyKeepsTheTopmostSelectedNodesAndAlwaysClearsThePasteboard)
{
    // A string from elsewhere shows whether a copy with nothing selected still empties the
    // pasteboard.
    Pasteboard::general().setString(QStringLiteral("outside"));
    canvas->setSelectedNodes({});
    canvas->copyNodes();
    EXPECT_FALSE(Pasteboard::general().hasString());

    // The child is listed before its parent, so the result cannot depend on the ancestor being met
    // first.
    canvas->setSelectedNodes({aa, a, b});
    canvas->copyNodes();
    const PXNodeModelList copied = PXPasteboard::shareBoard()->pasteNodeModels();
    QStringList texts;
    for (const PXNodeModelPtr &m : copied)
        texts.append(m->nodeString());
    // The grandchild travels with its selected ancestor; vertical maps order by x.
    EXPECT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("a")) && texts.contains(QStringLiteral("b")));
    // Both a and b have two children, so this holds whichever of them comes first.
    EXPECT_EQ(copied.first()->subNodeModels().size(), 2);
}

TEST_F(CanvasCommandsTest, PasteRefusals)
{
    canvas->setSelectedNodes({a, b});
    canvas->paste();
    ASSERT_NE(canvas->shownAlert(), nullptr);
    EXPECT_EQ(canvas->shownAlert()->informativeText(), localized("select_one", "PXLocalize"));
    EXPECT_NE(canvas->shownAlert()->sheet(), nullptr);

    // Changing the type in place is enough for the refusal; the map is not loaded again.
    a->type = PXMapNode::Annotation;
    canvas->setSelectedNodes({a});
    canvas->paste();
    EXPECT_EQ(canvas->shownAlert()->informativeText(), localized("cant_pasted.", "PXLocalize"));
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("paste")).isEmpty());

    canvas->setSelectedNodes({b});
    canvas->paste();
    // Nothing was cleared in between, so exactly one entry also proves that the two refused pastes
    // never reached ops.
    EXPECT_EQ(ops->calls.filter(QStringLiteral("paste:")), QStringList{"paste:b"});
}

TEST_F(CanvasCommandsTest, NothingActsOutsideTheFrontWindowOrInPreview)
{
    // Without the question, a delete that got through would show at once in the calls instead of
    // waiting behind an alert.
    UserDefaults::standard().setBool(QStringLiteral("IgnoreNodeDeleteMessage"), true);
    QWidget other;
    // The widget must be shown to get a native window; before that windowHandle() is null.
    other.show();
    canvas->setSelectedNodes({b});
    Pasteboard::general().setString(QStringLiteral("kept"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "another window in front" : "preview mode");
        if (round == 0) {
            // The first entry is the front window, so here the canvas lies in the one behind.
            WinReg::setOrderForTesting({other.windowHandle(), window->windowHandle()});
        } else {
            // The canvas's own window is in front again, so that only preview mode can hold the
            // commands back.
            WinReg::setOrderForTesting({window->windowHandle()});
            canvas->setPreviewMode(true);
        }
        ops->calls.clear();
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXDeleteNodeNotification"));
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXCopyNodeNotification"));
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXCutNodeNotification"));
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("PXPasteNodeNotification"));
        EXPECT_TRUE(ops->calls.filter(QStringLiteral("removeFromSuperNode")).isEmpty());
        EXPECT_TRUE(ops->calls.filter(QStringLiteral("paste")).isEmpty());
        EXPECT_TRUE(Pasteboard::general().hasString());
        EXPECT_EQ(canvas->selectedNodes(), QList<PXMapNode *>{b});
    }
}

TEST_F(CanvasCommandsTest, ScrollToNewRectMovesByTheOffsetWithinTheCanvas)
{
    canvas->setNewSize(QSizeF(3000, 2000));
    const QSizeF view = canvas->getContentSize();
    struct Case
    {
        const char *name;
        QPointF start;
        QPointF offset;
    } cases[] = {
        {"inside", {100, 100}, {50, -40}},
        {"past the right and top", {2900, 1900}, {500, 500}},
        {"below zero", {10, 10}, {-50, -50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        canvas->clipView()->scrollToPoint(c.start);
        // The start may itself be cut short: in a view 400 wide, 2900 ends up at 2600. The
        // expected place is therefore counted from the origin read back, not from the case.
        const QPointF origin = canvas->visibleRect().topLeft();
        // New rectangle first, old one second: the view moves by the difference of their origins,
        // 50 right and 40 down in the first case.
        canvas->scrollToNewRect(QRectF(QPointF(300, 300) + c.offset, QSizeF(10, 10)), QRectF(300, 300, 10, 10));
        // The lower limit is 0 and the upper one the canvas size less the view: an origin of 10
        // moved by -50 gives -40 and ends at 0.
        const QPointF expected(std::clamp(origin.x() + c.offset.x(), 0.0, 3000 - view.width()),
                               std::clamp(origin.y() + c.offset.y(), 0.0, 2000 - view.height()));
        EXPECT_NEAR(canvas->visibleRect().x(), expected.x(), 1.0);
        EXPECT_NEAR(canvas->visibleRect().y(), expected.y(), 1.0);
    }
    // Equal rectangles: nothing moves.
    const QRectF before = canvas->visibleRect();
    canvas->scrollToNewRect(QRectF(1, 1, 5, 5), QRectF(1, 1, 5, 5));
    EXPECT_EQ(canvas->visibleRect(), before);
}
