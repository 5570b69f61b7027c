// The node formula editor: keys, mouse selection and its drawing, undo,
// clipboard and input-method composition, through a host item.
#include "EditorHost.h"

#include "matheditor/MTDisplayCaret.h"
#include "platform/Pasteboard.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {
using A = QInputMethodEvent::Attribute;

void macCaretAt(EditorHost& host, qint64 offset)
{
    // Commits the current text as it stands with an empty range at the offset; the reports of that
    // commit are dropped from the log.
    host.editor()->loadCaretInfoByCaretSource(MTSource(host.editor()->latex(), MTRange(quint64(offset), 0)));
    host.log().clear();
}

qint64 macCaretOffset(const EditorHost& host)
{
    return host.editor()->caretInfo() ? host.editor()->caretInfo()->getLocation() : -1;
}

QImage render(EditorHost& host)
{
    // One pixel stands for one scene unit: source and target rectangles are the same, so the tests
    // can use scene coordinates as pixel positions.
    QImage image(host.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    host.scene().render(&painter, QRectF(QPointF(0, 0), host.size()), QRectF(QPointF(0, 0), host.size()));
    // The host's caret, where the editor reported it.
    if (host.editor()->isEditing()) {
        // The reported caret is in the editor's coordinates and has to be mapped before it is
        // painted over the finished scene.
        const QRectF caret = host.editor()->mapRectToScene(host.m_caretRect);
        painter.fillRect(caret, Qt::black);
    }
    // The painter has to let go of the image before the image is returned.
    painter.end();
    return image;
}

// The frame of the first display of the tree for which `pick` holds, in the
// formula view's coordinates.
QRectF frameOf(const MTDisplay* display, const std::function<bool(const MTDisplay*)>& pick)
{
    // A null rectangle means "not found". The search goes depth first, a display before its
    // children, so the outermost match on the first matching branch wins. A match whose own frame
    // is null counts as no match for its parent, which goes on to the next child.
    if (!display)
        return QRectF();
    if (pick(display))
        return display->displayFrame();
    for (const MTDisplayPtr& child : display->getAllChild()) {
        const QRectF r = frameOf(child.get(), pick);
        if (!r.isNull())
            return r;
    }
    return QRectF();
}
} // namespace

TEST(NodeFormulaEditor, CommandKeys)
{
    EditorHost host;
    host.load("x");
    host.type("y");
    // Lets the deferred work of the typing turn run, so that there is a finished undo step for the
    // keys below.
    spinLoop();
    ASSERT_EQ(host.editor()->latex(), "xy");

    // Control with Alt, and Meta alone, are not the undo command. An undo step is waiting, so a
    // wrong match would show at once as "x".
    host.key(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, "z");
    EXPECT_EQ(host.editor()->latex(), "xy");
    host.key(Qt::Key_Z, Qt::MetaModifier, "z");
    EXPECT_EQ(host.editor()->latex(), "xy");

    // Caps Lock on: the text is "Z", the key still Z.
    host.key(Qt::Key_Z, Qt::ControlModifier, "Z");
    EXPECT_EQ(host.editor()->latex(), "x");
    host.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "Z");
    EXPECT_EQ(host.editor()->latex(), "xy");
    // A Cyrillic layout: the physical Z key undoes.
    host.key(0x042F, Qt::ControlModifier, QStringLiteral("я"), 52);
    EXPECT_EQ(host.editor()->latex(), "x");

    host.log().clear();
    // Escape ends editing and reports nothing else, hence the comparison with the whole log.
    host.key(Qt::Key_Escape);
    EXPECT_EQ(host.log(), QStringList{"didEndEditing"});
}

TEST(NodeFormulaEditor, TabMovesBoxToBoxThenEnds)
{
    EditorHost host;
    // Numerator, denominator, after the fraction, then out.
    host.load("\\frac{a}{}");
    macCaretAt(host, host.editor()->latex().indexOf('a') + 1);
    host.key(Qt::Key_Tab);
    EXPECT_FALSE(host.log().contains("didEndEditing"));
    ASSERT_TRUE(host.editor()->caretInfo()->display());
    // Atom type 14 is the placeholder of an empty box, here the denominator's, so the first Tab
    // went from box to box.
    EXPECT_TRUE(host.editor()->caretInfo()->display()->equalAtomType(14));
    int tabs = 0;
    // Two more tabs are expected: one to the stop after the fraction, one that ends editing. The
    // limit of 10 stops the loop if the end is never reported.
    while (!host.log().contains("didEndEditing") && tabs < 10) {
        host.key(Qt::Key_Tab);
        ++tabs;
    }
    EXPECT_TRUE(host.log().contains("didEndEditing"));
    EXPECT_EQ(tabs, 2);
    EXPECT_EQ(macCaretOffset(host), host.editor()->latex().size());
}

TEST(NodeFormulaEditor, DragSelection)
{
    EditorHost host;
    host.load("\\frac{}{b}a^{bc}");
    MTEditableMathLabel_Mac* editor = host.editor();
    const MTDisplay* root = editor->label()->displayList().get();

    // Only the empty numerator's placeholder: nothing is selected.
    const QRectF holder = frameOf(root, [](const MTDisplay* d) { return d->equalAtomType(14); });
    ASSERT_FALSE(holder.isNull());
    // Display frames are in the formula view's coordinates, while the host's mouse events take the
    // editor's, so each frame is converted before use.
    const QRectF holderInEditor = editor->labelRectToEditor(holder);
    host.press(QPointF(holderInEditor.left() + 1, holderInEditor.center().y()));
    ASSERT_TRUE(editor->isEditing());
    // The drag spans nearly the whole placeholder, yet there is no text under it to select; source
    // and rectangles must both stay empty.
    host.drag(QPointF(holderInEditor.right() - 1, holderInEditor.center().y() + 1));
    EXPECT_FALSE(editor->selectSource().has_value());
    EXPECT_TRUE(editor->selectRects().isEmpty());

    // From "a" into the superscript: the span is widened to whole braces.
    const QRectF a = frameOf(root, [](const MTDisplay* d) {
        return d->kind() == MTDisplayKind::CTLine &&
               static_cast<const MTCTLineDisplay*>(d)->atomString(MTRange(0, 100)) == "a";
    });
    // The denominator starts with "b" as well. The smaller font scale singles out the run in the
    // superscript.
    const QRectF b = frameOf(root, [](const MTDisplay* d) {
        return d->kind() == MTDisplayKind::CTLine &&
               static_cast<const MTCTLineDisplay*>(d)->atomString(MTRange(0, 1)) == "b" &&
               d->fontScale() < 1.0;
    });
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    const QRectF aE = editor->labelRectToEditor(a);
    const QRectF bE = editor->labelRectToEditor(b);
    host.press(QPointF(aE.left() + 0.5, aE.center().y()));
    // Halfway across "bc" the drag ends inside the braces. Taken literally the span would be cut
    // off after "b", with an opening brace and no closing one; widened, it takes in all of "{bc}".
    host.drag(QPointF(bE.left() + bE.width() * 0.5, bE.center().y()));
    ASSERT_TRUE(editor->selectSource().has_value());
    const QString selected = editor->selectSource()->rangeString();
    // Equal brace counts are what allows the selected text to be cut or replaced without breaking
    // the formula.
    EXPECT_EQ(selected.count('{'), selected.count('}')) << selected.toStdString();
    EXPECT_TRUE(selected.startsWith('a')) << selected.toStdString();
    EXPECT_TRUE(selected.contains("{bc}")) << selected.toStdString();
    EXPECT_FALSE(editor->selectRects().isEmpty());

    // The rectangles are filled (x, y - 0.5, w, h + 1.5) in the highlight.
    const QImage image = render(host);
    if (qEnvironmentVariableIsSet("PLEXORA_EDITOR_PNG"))
        image.save(qEnvironmentVariable("PLEXORA_EDITOR_PNG") + "/editor_selection.png");
    const QColor highlight(180, 216, 253);
    const QRectF first = editor->mapRectToScene(editor->selectRects().first());
    int highlighted = 0;
    // Walks along the top row of the fill, which starts half a unit above the rectangle. With top
    // at 12 that is 11.5, so row 11. One pixel in the exact colour is enough, as ink may cover
    // others.
    for (int x = int(first.left()) + 1; x < int(first.right()); ++x)
        if (image.pixelColor(x, int(std::floor(first.top() - 0.5))) == highlight)
            ++highlighted;
    EXPECT_GT(highlighted, 0);
    // Two rows further up the highlight must be gone, so a fill that reaches too high fails.
    EXPECT_NE(image.pixelColor(int(first.left()) + 1, int(std::floor(first.top() - 0.5)) - 2), highlight);
}

TEST(NodeFormulaEditor, PressWhileNotEditingAsksTheHost)
{
    EditorHost host;
    host.load("ab", false);
    host.m_allowBegin = false;
    host.press(QPointF(8, 10));
    EXPECT_FALSE(host.editor()->isEditing());
    // When the host refuses, the log ends with the question: suggestions are hidden first, then
    // the host is asked, and no edit cycle follows.
    EXPECT_EQ(host.log(), (QStringList{"hideAssociateInfo", "shouldBeginEditing"}));
    host.m_allowBegin = true;
    host.log().clear();
    // The same press at the same point now starts editing, so the host's answer alone made the
    // difference.
    host.press(QPointF(8, 10));
    EXPECT_TRUE(host.editor()->isEditing());
    EXPECT_TRUE(host.log().contains("editLabel"));
}

TEST(NodeFormulaEditor, UndoRestoresTextCaretAndSelection)
{
    EditorHost host;
    host.load("");
    host.type("a");
    // Ends the turn after each letter, so that undo below takes back "b" alone and not both
    // letters.
    spinLoop();
    host.type("b");
    spinLoop();
    ASSERT_EQ(host.editor()->latex(), "ab");
    host.log().clear();
    host.editor()->undo();
    EXPECT_EQ(host.editor()->latex(), "a");
    EXPECT_EQ(macCaretOffset(host), 1);
    // The undo state is announced after the turn.
    EXPECT_FALSE(host.log().contains("UndoManagerChangedNotification"));
    // Until the event loop runs the notification is still pending, though text and caret are
    // already restored.
    spinLoop();
    EXPECT_TRUE(host.log().contains("UndoManagerChangedNotification"));
    host.editor()->redo();
    EXPECT_EQ(host.editor()->latex(), "ab");
    EXPECT_EQ(macCaretOffset(host), 2);
    spinLoop();

    // Typing over a selection undoes in one step, selection included.
    host.editor()->selectAll();
    // The selected "ab" is replaced as a whole and the selection goes with it.
    host.type("x");
    spinLoop();
    EXPECT_EQ(host.editor()->latex(), "x");
    EXPECT_FALSE(host.editor()->selectSource().has_value());
    // A single undo has to bring back text and selection together. The rectangles are checked as
    // well, since a restored source without them would not be visible.
    host.editor()->undo();
    EXPECT_EQ(host.editor()->latex(), "ab");
    ASSERT_TRUE(host.editor()->selectSource().has_value());
    EXPECT_EQ(host.editor()->selectSource()->rangeString(), "ab");
    EXPECT_FALSE(host.editor()->selectRects().isEmpty());
}

TEST(NodeFormulaEditor, Clipboard)
{
    EditorHost host;
    host.load("ab");
    host.editor()->copyText(); // no selection: nothing
    // "keep" is a marker: if copying without a selection wrote an empty string, the marker would
    // be lost.
    Pasteboard::general().setString("keep");
    host.editor()->copyText();
    EXPECT_EQ(Pasteboard::general().string(), "keep");
    host.editor()->selectAll();
    host.key(Qt::Key_C, Qt::ControlModifier, "c");
    EXPECT_EQ(Pasteboard::general().string(), "ab");
    // Cutting relies on the selection still being there after the copy.
    host.key(Qt::Key_X, Qt::ControlModifier, "x");
    EXPECT_EQ(host.editor()->latex(), "");
    spinLoop();
    host.key(Qt::Key_V, Qt::ControlModifier, "v");
    // The second paste adds to the first and does not replace it, which gives "abab".
    host.key(Qt::Key_V, Qt::ControlModifier, "v");
    EXPECT_EQ(host.editor()->latex(), "abab");
}

// A caret move by key drops a select-all: Backspace then deletes at the
// caret, typing inserts there.
TEST(NodeFormulaEditor, CaretMovesByKeyDropTheSelection)
{
    // Each key gets a fresh host, so no caret or selection carries over from the key before.
    for (int move : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab}) {
        SCOPED_TRACE(move);
        EditorHost host;
        host.load("x+\\frac{a}{b}");
        host.key(Qt::Key_A, Qt::ControlModifier, "a");
        ASSERT_TRUE(host.editor()->selectSource().has_value());
        host.key(move);
        EXPECT_FALSE(host.editor()->selectSource().has_value());
        // If the selection still stood, the letter would replace the whole formula and the
        // fraction would be gone. Where the letter lands depends on the key, so the test asks just
        // that it is there.
        host.type("y");
        EXPECT_TRUE(host.editor()->latex().contains(QStringLiteral("\\frac"))) << host.editor()->latex().toStdString();
        EXPECT_TRUE(host.editor()->latex().contains(u'y'));
    }
}

TEST(NodeFormulaEditor, Composition)
{
    EditorHost host;
    host.load("y");
    host.log().clear();
    host.inputMethod(QInputMethodEvent("ab", {A(QInputMethodEvent::Cursor, 2, 1)}));
    const QString shown = host.editor()->latex();
    EXPECT_EQ(shown, "y\\underline{ab}");
    EXPECT_EQ(macCaretOffset(host), shown.indexOf('}')) << shown.toStdString();
    // Unfinished input must not ask the host for suggestions.
    EXPECT_FALSE(host.log().contains("sendAssociateInfo"));
    EXPECT_EQ(host.editor()->markedSelectRange(), MTRange(2, 2));
    if (qEnvironmentVariableIsSet("PLEXORA_EDITOR_PNG"))
        render(host).save(qEnvironmentVariable("PLEXORA_EDITOR_PNG") + "/editor_composition.png");

    // An empty update restores the text of before.
    host.inputMethod(QInputMethodEvent(QString(), {}));
    EXPECT_EQ(host.editor()->latex(), "y");
    EXPECT_FALSE(host.editor()->markedText().has_value());
    spinLoop();

    host.inputMethod(QInputMethodEvent("a", {}));
    // Each update replaces the one before: the result holds "ab", not "aab".
    host.inputMethod(QInputMethodEvent("ab", {}));
    EXPECT_EQ(host.editor()->latex(), "y\\underline{ab}");
    // The commit takes the underline away and leaves plain text, with the caret after "yab".
    QInputMethodEvent commit;
    commit.setCommitString("ab");
    host.inputMethod(commit);
    EXPECT_EQ(host.editor()->latex(), "yab");
    EXPECT_EQ(macCaretOffset(host), 3);
    spinLoop();
    // The two updates and the commit count as one undo step, so undo goes straight back to "y" and
    // never stops at an underlined state.
    host.editor()->undo();
    EXPECT_EQ(host.editor()->latex(), "y");
}

TEST(NodeFormulaEditor, PaletteWrapsTheSelectionASuggestionDropsIt)
{
    EditorHost host;
    host.load("x");
    host.editor()->selectAll();
    // The selected "x" fills the first empty box of the template and the second stays empty, so
    // nothing of the selection is lost.
    host.editor()->insertLatex("\\frac{ }{ }", 2, "");
    EXPECT_EQ(host.editor()->latex(), "\\frac{x}{}");
    EXPECT_FALSE(host.editor()->selectSource().has_value());

    host.load("x");
    host.editor()->selectAll();
    // A suggestion neither wraps nor replaces the selection: "x" stays, the command goes in after
    // it with a trailing space, and the selection is dropped.
    host.editor()->insertLatex("\\alpha", 0, "q");
    EXPECT_EQ(host.editor()->latex(), "x\\alpha ");
    EXPECT_FALSE(host.editor()->selectSource().has_value());
}

TEST(NodeFormulaEditor, RendersFormulaCaretAndBorder)
{
    EditorHost host;
    host.load("x=\\frac{-b\\pm\\sqrt{b^{2}-4ac}}{2a}");
    // Puts the caret after "4ac", deep inside root and numerator, so that its rectangle is tested
    // in a nested place.
    macCaretAt(host, host.editor()->latex().indexOf("4ac") + 3);
    const QImage image = render(host);
    if (qEnvironmentVariableIsSet("PLEXORA_EDITOR_PNG"))
        image.save(qEnvironmentVariable("PLEXORA_EDITOR_PNG") + "/editor_caret.png");
    const QRectF frame = host.editor()->mapRectToScene(host.editor()->boundingRect());
    // The editing border on the frame's top edge.
    EXPECT_EQ(image.pixelColor(int(frame.center().x()), int(frame.top())), QColor(53, 155, 183));
    // The caret lies inside the editor.
    const QRectF caret = host.editor()->mapRectToScene(host.m_caretRect);
    EXPECT_TRUE(frame.contains(caret.center()));
    // A rectangle without height could still have its centre inside the frame, so the height is
    // checked separately.
    EXPECT_GT(caret.height(), 0);
}

TEST(NodeFormulaEditor, CompositionGeometryForTheInputMethod)
{
    EditorHost host;
    host.load("y");
    MTEditableMathLabel_Mac* editor = host.editor();
    MTRange actual;
    // With no composition under way the answers are fixed: this rectangle and an empty range at 0.
    EXPECT_EQ(editor->firstRectForCharacterRangeEvent(MTRange(0, 0), &actual), QRectF(20, 20, 20, 20));
    EXPECT_EQ(editor->selectedRangeEvent(), MTRange(0, 0));
    host.inputMethod(QInputMethodEvent("ab", {A(QInputMethodEvent::Cursor, 1, 1)}));
    EXPECT_EQ(editor->markedRangeEvent(), MTRange(1, 2));
    // The candidate window goes by the underlined formula, 20 above it.
    const QRectF rect = editor->firstRectForCharacterRangeEvent(MTRange(0, 0), &actual);
    EXPECT_NE(rect, QRectF(20, 20, 20, 20));
    const QRectF frame = editor->mapRectToScene(editor->boundingRect());
    // Both sides are in scene coordinates. Just the horizontal place is checked, because the
    // rectangle is shifted vertically.
    EXPECT_GT(rect.center().x(), frame.left());
    EXPECT_LT(rect.center().x(), frame.right());
    // A point left of everything is not in the composition.
    EXPECT_EQ(editor->characterIndexForPointEvent(editor->mapToScene(QPointF(1, 1))), 0);
    // The editor's own text-input client is inert.
    EXPECT_FALSE(editor->hasMarkedText());
    EXPECT_EQ(editor->attributedSubstringForProposedRange(MTRange(0, 5)), "a");
    EXPECT_EQ(editor->firstRectForCharacterRange(MTRange(0, 1)), QRectF(20, 20, 20, 20));
    EXPECT_EQ(editor->characterIndexForPoint(QPointF(30, 30)), 0);
    editor->clientInsertText("zz", MTRange(0, 0));
    EXPECT_EQ(editor->latex(), "y\\underline{ab}");
}
