// The canvas menu, undo routing, the event monitor and the clipboard watch.

#include "CanvasFixture.h"

#include "mapview/PXSuggestionPopup.h"

#include "model/PXPasteboard.h"
#include "platform/Bundle.h"
#include "platform/Pasteboard.h"
#include "platform/UndoManager.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTest>

// Sets up a loaded map of five nodes for the menu and input tests: the root, M-1 and M-2, and one
// child under each of those two. SetUp empties the call record last, so a test can compare the
// whole list with what its own steps caused. The helpers turn canvas points into window points and
// send presses through the window rather than to the canvas directly. Where a test needs a certain
// state, such as an edit or a drag, it sets that on the canvas by hand.
class CanvasMenuTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")}, 1);
        canvas->loadDataWithMapModel(map, 1);
        a = viewOf(QStringLiteral("M-1"));
        ops->calls.clear();
    }

    // The window point (y down) of a canvas point.
    QPoint windowPoint(const QPointF &canvasPoint) const
    {
        // Canvas y grows upwards and scene y downwards, so it is turned over within the canvas's
        // height: in a canvas 600 high, canvas y 100 is scene y 500. The view then accounts for
        // scrolling, and the last step moves from the viewport to the window.
        const QPointF scene(canvasPoint.x(), canvas->ViewItem::size().height() - canvasPoint.y());
        const QPoint inViewport = canvas->clipView()->mapFromScene(scene);
        return canvas->clipView()->viewport()->mapTo(window.get(), inViewport);
    }

    void press(const QPoint &point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, modifiers, point);
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, modifiers, point);
    }

    PXMapModelPtr map;
    TestNodeView *a = nullptr;
};

TEST_F(CanvasMenuTest, TheMenuItemsInOrderNeverDisabled)
{
    QStringList titles;
    for (QAction *action : canvas->menu()->actions()) {
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        EXPECT_TRUE(action->isEnabled());
    }
    const auto text = [](const char *key, const char *table, const char *fallback = "") {
        return Bundle::localizedString(QString::fromLatin1(key), QString::fromLatin1(table), QString::fromLatin1(fallback));
    };
    // The expected titles come from the same string tables, so the test does not depend on the
    // language. The separators take up positions 1 and 4, which is why the commands below are
    // found at 0, 2, 3, 5 and 6.
    EXPECT_EQ(titles, (QStringList{text("Select All", "PXLocalize"), "-",
                                   text("Collapse all subnodes", "PXLocalize1_6", "Collapse all the child nodes"),
                                   text("Expand all subnodes", "PXLocalize1_6", "Expand all the child nodes"), "-",
                                   text("Expand/Collapse Right Toolbar", "PXLocalize1_4.string"),
                                   text("recover_lost_node", "PXLocalize1_6", "Recover lost child nodes")}));
    EXPECT_EQ(canvas->menu()->actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));

    // With a node in edit, the command must end the edit before it collapses anything; without one
    // no such call appears in the next list.
    canvas->setEditNode(a);
    canvas->menu()->actions().at(2)->trigger();
    EXPECT_EQ(ops->calls, (QStringList{"endEditing:a", "hideAllChild:Map M"}));
    canvas->setEditNode(nullptr);
    canvas->menu()->actions().at(3)->trigger();
    canvas->menu()->actions().at(6)->trigger();
    EXPECT_EQ(ops->calls.mid(2), (QStringList{"showAllChild:Map M", "findLossNode:Map M"}));
    canvas->menu()->actions().at(5)->trigger();
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("12"));

    canvas->menu()->actions().at(0)->trigger();
    // The root, its two children and one child under each: 1 + 2 + 2.
    EXPECT_EQ(canvas->selectedNodes().size(), 5);
    EXPECT_EQ(canvas->selectedNodes().first(), canvas->node());
}

TEST_F(CanvasMenuTest, UndoGoesToTheLabelWhileANodeIsEdited)
{
    canvas->undoMG()->registerUndo(this, [] {});
    // Closes the group that the registration opened, so the step is complete before the edit
    // begins.
    canvas->undoMG()->endUndoGrouping();
    canvas->setEditNode(a);
    EXPECT_TRUE(canvas->canUndo());
    canvas->undo();
    canvas->redo();
    EXPECT_EQ(ops->calls, (QStringList{"labelUndo:a", "labelRedo:a"}));
    canvas->setEditNode(nullptr);
    QApplication::processEvents();
    // Still true: the undo and redo during the edit went to the label and left the canvas's own
    // step alone.
    EXPECT_TRUE(canvas->canUndo());
    canvas->undo();
    EXPECT_FALSE(canvas->canUndo());
}

TEST_F(CanvasMenuTest, CommandAloneAllowsAddingToTheSelection)
{
    // Modifier key events as the platform delivers them: the flags before
    // the change (the event reports the flags after it).
    const auto flags = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        // The monitor has to work out the flags after the change by itself. Shift pressed with
        // Control given means both are down, so adding is off; Shift released with both given
        // leaves Control alone, so it is on again.
        QKeyEvent event(type, key, modifiers);
        canvas->monitorEvent(&event);
        return canvas->canMultiSelected();
    };
    EXPECT_TRUE(flags(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier));
    EXPECT_FALSE(flags(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier));
    EXPECT_TRUE(flags(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(flags(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier));
    EXPECT_TRUE(flags(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_FALSE(flags(QEvent::KeyPress, Qt::Key_Meta, Qt::ControlModifier));
    // Letting go of Meta leaves Control and the keypad flag, and that is not Control alone.
    EXPECT_FALSE(flags(QEvent::KeyRelease, Qt::Key_Meta, Qt::ControlModifier | Qt::MetaModifier | Qt::KeypadModifier));
    EXPECT_FALSE(flags(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
    // A press through the window carries its modifiers too.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::ControlModifier, QPoint(3, 3));
    EXPECT_TRUE(canvas->canMultiSelected());
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(canvas->canMultiSelected());
}

TEST_F(CanvasMenuTest, PressesOutsideTheEditedNodeEndTheEdit)
{
    canvas->setEditNode(a);
    const QRectF f = a->frame();
    // Inside the edited node: editing goes on.
    press(windowPoint(f.center()));
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("endEditing")).isEmpty());

    // On the suggestion view and on the insert-formula button.
    const QPointF far(f.right() + 100, f.center().y());
    PXSuggestionPopup *popup = canvas->coverView()->matchView();
    popup->addLatexArr({QStringLiteral("x^2")});
    popup->view()->setFrame(QRectF(far - QPointF(20, 20), QSizeF(40, 40)));
    popup->view()->setHidden(false);
    press(windowPoint(far));
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("endEditing")).isEmpty());
    // Hidden before the next steps, because the same point is used again and must no longer fall
    // on this view.
    popup->view()->setHidden(true);
    canvas->coverView()->showFormulaBtnAboveNode(a);
    press(windowPoint(canvas->coverView()->formulaBtnFrame().center()));
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("endEditing")).isEmpty());
    canvas->coverView()->setShareFormulaBtnHidden(true);

    // On the symbol palette: the window is asked with the press's window
    // location, y down, as the window's own widgets count.
    const QPoint onPalette = windowPoint(far);
    delegate.paletteRect = QRectF(onPalette.x() - 5, onPalette.y() - 5, 10, 10);
    press(onPalette);
    EXPECT_TRUE(ops->calls.filter(QStringLiteral("endEditing")).isEmpty());
    // One question in all: the presses on the node, the suggestion view and the formula button
    // were settled without asking the delegate.
    EXPECT_EQ(delegate.calls.filter(QStringLiteral("14")).size(), 1);

    // Anywhere else: the edit ends.
    delegate.paletteRect = QRectF();
    // The same point as before with the palette gone, so the delegate's answer is the single thing
    // that changed.
    press(onPalette);
    EXPECT_EQ(ops->calls.filter(QStringLiteral("endEditing")), QStringList{QStringLiteral("endEditing:a")});

    // Without the delegate answering, the palette test says no.
    delegate.ignored.insert(PXMapViewDelegate::DidFormulaKeyboardClicked);
    EXPECT_FALSE(canvas->isPointInFormulaKeyboard(YDownPoint(0, 0)));
}

TEST_F(CanvasMenuTest, AReleaseEndsADragUnderWay)
{
    // The drag state is set by hand, so the test needs no real mouse movement; the click that
    // follows has to clear it and restore the label.
    canvas->setInDragging(true);
    canvas->setDragNode(a);
    press(QPoint(5, 5));
    EXPECT_FALSE(canvas->inDragging());
    EXPECT_TRUE(ops->calls.contains(QStringLiteral("restoreLabelOpacity:a")));
    EXPECT_FALSE(canvas->coverView()->mirrorShown());
}

TEST_F(CanvasMenuTest, AForeignPasteboardChangeResetsTheClipboardKindOnce)
{
    PXPasteboard::shareBoard()->setPasteboardType(1);
    QWidget other;
    other.show();
    // Puts the canvas's window behind another, where a foreign change must be left alone for now.
    WinReg::setOrderForTesting({other.windowHandle(), window->windowHandle()});
    // Raises the pasteboard's change count above the one the canvas remembers; that difference is
    // what marks the content as foreign.
    Pasteboard::general().setString(QStringLiteral("from elsewhere"));
    // In the background nothing happens.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("NSWindowDidBecomeKeyNotification"));
    EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 1u);

    WinReg::setOrderForTesting({window->windowHandle()});
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("NSWindowDidBecomeKeyNotification"));
    EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 0u);
    EXPECT_EQ(canvas->pasteboardChangeCount(), Pasteboard::general().changeCount());

    // Set again without touching the system pasteboard. The remembered count matches now, so the
    // kind stays at 1.
    PXPasteboard::shareBoard()->setPasteboardType(1);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("NSWindowDidBecomeKeyNotification"));
    EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 1u);

    // A label's own copy is remembered, so it does not count as foreign.
    Pasteboard::general().setString(QStringLiteral("ours"));
    // Makes the canvas take over the new change count, so the next activation finds no difference.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("ClipboardTextChangeNotification"));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("NSWindowDidBecomeKeyNotification"));
    EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 1u);
}
