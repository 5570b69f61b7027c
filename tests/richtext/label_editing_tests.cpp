// Editing the node text label through the scene: keys, deletion, typing
// and undo, graphemes, selection, composition, clipboard, suggestion
// requests and formula insertion.
#include "math/MTMathListBuilder.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "platform/NotificationCenter.h"
#include "model/PXContentLimits.h"
#include "platform/UndoManager.h"

#include "label_fixture.h"
#include "pixel_compare.h"

#include <QApplication>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The pasteboard is reached through a shared instance, so a copy made in one test would still be
// there in the next. Every test below therefore starts with kind 0 and no formula record, and a
// test that wants kind 1 has to set it or copy first.
class LabelEditingTest : public RichTextFixture {
protected:
    void SetUp() override
    {
        RichTextFixture::SetUp();
        // Kind 1 makes a paste take the formula record instead of the plain string, so a leftover
        // value would change what later paste tests insert.
        PXPasteboard::shareBoard()->setPasteboardType(0);
        PXPasteboard::shareBoard()->setFormulaTextInfo(nullptr);
    }
};

// The location is a string holding an index into the label's text. With the text "a b" it names
// index 1, so the space there is the formula's placeholder and counts as one unit in ranges and
// caret positions.
const QString kOneFormula = QStringLiteral(R"([{"formulaLatex":"x","formulaLocation":"1"}])");

TEST_F(LabelEditingTest, ControlKeysBreakLinesAndCommandKeysReachTheFormula)
{
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // The four chords share one expectation: with the caret at the end of "ab" and no formula
    // active, each one adds a break and gives "ab\n".
    const Case cases[] = {
        {"Meta+A", Qt::Key_A, Qt::MetaModifier},
        {"Meta+E", Qt::Key_E, Qt::MetaModifier},
        {"Meta+Return", Qt::Key_Return, Qt::MetaModifier},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each chord keeps the break and the formula added by one case out of the
        // next.
        LabelHost host(QStringLiteral("ab"));
        host.startEditing();
        EXPECT_TRUE(host.key(c.key, c.modifiers));
        EXPECT_EQ(host.label->text(), QStringLiteral("ab\n"));
        // With an active formula the key does nothing to the text.
        host.label->insertLatex(QString(), 0, QString());
        // Part of insertLatex's work runs later from the event loop, so the loop is spun before
        // the formula is examined.
        host.spin();
        // This must hold before going on, because without an active formula the second key press
        // would simply add another break.
        ASSERT_NE(host.label->activeEditor(), nullptr);
        const QString before = host.label->text();
        host.key(c.key, c.modifiers);
        EXPECT_EQ(host.label->text(), before);
    }

    LabelHost host(QStringLiteral("ab"));
    host.startEditing();
    // Pressing the modifier alone must not be taken for a chord, so the text stays "ab".
    host.key(Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_EQ(host.label->text(), QStringLiteral("ab"));
    // The typed "x" is one history step: undo goes from "abx" back to "ab", and redo, the same
    // chord with Shift, brings "abx" back.
    host.type(QStringLiteral("x"));
    host.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    EXPECT_EQ(host.label->text(), QStringLiteral("ab"));
    host.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(), 52);
    EXPECT_EQ(host.label->text(), QStringLiteral("abx"));
    // With a formula active the chord is the formula's: the label's history
    // stays where it is.
    host.label->insertLatex(QString(), 0, QString());
    host.spin();
    host.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    // The text is read after the undo, so comparing it below covers the redo. That the undo left
    // the inserted formula in place is shown by the formula count of 1 at the end.
    const QString withFormula = host.label->text();
    host.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(), 52);
    EXPECT_EQ(host.label->text(), withFormula);
    EXPECT_EQ(host.label->formulas().size(), 1);
}

TEST_F(LabelEditingTest, BackspaceRemovesFormulasAndAlwaysRecordsAStep)
{
    LabelHost host(QStringLiteral("a b"), kOneFormula);
    host.startEditing();
    // Index 2 is just after the placeholder at index 1, so Backspace takes the placeholder and its
    // formula together: "a b" becomes "ab" and the caret falls back to 1.
    host.label->setInsertionIndex(2);
    // The editor pointer is copied before the deletion because the formula list is empty
    // afterwards, and the test still has to see that the editor was detached from its parent item.
    const auto editor = host.label->formulas().first()->formulaEditor();
    host.key(Qt::Key_Backspace);
    EXPECT_EQ(host.label->text(), QStringLiteral("ab"));
    EXPECT_TRUE(host.label->formulas().isEmpty());
    EXPECT_EQ(editor->parentItem(), nullptr);
    EXPECT_EQ(host.label->insertionIndex(), 1);

    LabelHost start(QStringLiteral("ab"));
    start.startEditing();
    start.label->setInsertionIndex(0);
    // Starting to edit and moving the caret record no step, so the step found after the key press
    // can only come from Backspace, even though it had nothing to delete at index 0.
    EXPECT_FALSE(start.label->canUndo());
    start.key(Qt::Key_Backspace);
    EXPECT_EQ(start.label->text(), QStringLiteral("ab"));
    EXPECT_TRUE(start.label->canUndo());

    LabelHost cut(QStringLiteral("abcd"));
    cut.startEditing();
    // The range {1, 2} is a start and a length, so it covers "bc". The caret is put at 3, the end
    // of that range, as it would be after selecting forwards.
    cut.label->setSelectRange({1, 2});
    cut.label->setInsertionIndex(3);
    // The count is taken just before the cut so that exactly one new request can be checked. After
    // "bc" is gone the caret is at 1, and the request carries the text before it, "a".
    const qsizetype requests = cut.owner.requests.size();
    cut.key(Qt::Key_X, Qt::ControlModifier, QString(), 53);
    EXPECT_EQ(cut.label->text(), QStringLiteral("ad"));
    EXPECT_EQ(cut.owner.requests.size(), requests + 1);
    EXPECT_EQ(cut.owner.requests.last().associateText(), QStringLiteral("a"));
}

TEST_F(LabelEditingTest, TypingMakesOneStepPerCharacter)
{
    LabelHost host(QStringLiteral("hello"));
    host.startEditing();
    host.label->selectAll();
    // Typing over a selection removes the old text and inserts the new letter as a single step, so
    // one undo brings back all of "hello" rather than an empty label.
    host.type(QStringLiteral("w"));
    EXPECT_EQ(host.label->text(), QStringLiteral("w"));
    host.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    EXPECT_EQ(host.label->text(), QStringLiteral("hello"));

    LabelHost empty;
    empty.startEditing();
    empty.type(QStringLiteral("abc"));
    EXPECT_EQ(empty.label->text(), QStringLiteral("abc"));
    for (int i = 0; i < 3; ++i)
        empty.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    EXPECT_EQ(empty.label->text(), QString());
    // Three undos use up the history completely, which shows that three letters made three steps
    // and that starting to edit added none.
    EXPECT_FALSE(empty.label->canUndo());
    for (int i = 0; i < 3; ++i)
        empty.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(), 52);
    EXPECT_EQ(empty.label->text(), QStringLiteral("abc"));
}

TEST_F(LabelEditingTest, CaretStepsOverComposedCharacters)
{
    // Both sequences take two UTF-16 units but are one character to the user: the emoji is a
    // surrogate pair, and the other is an "e" followed by a combining accent.
    const QString sequences[] = {QStringLiteral("\U0001F600"), QStringLiteral("e\u0301")};
    for (const QString& sequence : sequences) {
        LabelHost host(QStringLiteral("a") + sequence + QStringLiteral("b"));
        host.startEditing();
        host.label->setInsertionIndex(1);
        // From index 1 the caret must jump to 3, over both units. Stopping at 2 would leave it
        // inside the character, and the next insertion would split it.
        host.key(Qt::Key_Right);
        EXPECT_EQ(host.label->insertionIndex(), 3);
        host.key(Qt::Key_Left);
        EXPECT_EQ(host.label->insertionIndex(), 1);
        host.label->setInsertionIndex(3);
        // Backspace follows the same rule and removes both units at once. Removing one would leave
        // half a surrogate pair, or an "e" without its accent.
        host.key(Qt::Key_Backspace);
        EXPECT_EQ(host.label->text(), QStringLiteral("ab"));
        EXPECT_EQ(host.label->insertionIndex(), 1);
    }
}

// Home and End go to the caret's line edges (End before the line's break),
// leave a select-all, and with Shift extend the selection.
TEST_F(LabelEditingTest, HomeAndEndGoToTheCaretsLineEdges)
{
    struct Case {
        const char* name;
        qint64 caret;
        int key;
        qint64 expected;
    };
    // In "ab\ncd" the break is at index 2, the second line starts at 3 and the text ends at 5.
    // Index 2 is thus the last place on the first line, and End must not go to 3, which already
    // belongs to the next line.
    const Case cases[] = {
        {"End on the first line stops before its break", 1, Qt::Key_End, 2},
        {"Home on the first line", 2, Qt::Key_Home, 0},
        {"Home on the last line", 5, Qt::Key_Home, 3},
        {"End at the text end stays", 5, Qt::Key_End, 5},
        {"Home right after the break", 3, Qt::Key_Home, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelHost host(QStringLiteral("ab\ncd"));
        host.startEditing();
        host.label->setInsertionIndex(c.caret);
        host.key(c.key);
        EXPECT_EQ(host.label->insertionIndex(), c.expected);
        EXPECT_EQ(host.label->selectRange().length, 0u);
    }

    LabelHost host(QStringLiteral("mid"));
    host.startEditing();
    host.label->selectAll();
    // The typed "2" is the real check here: if the select-all were still in force, it would
    // replace "mid" instead of following it.
    host.key(Qt::Key_End);
    host.type(QStringLiteral("2"));
    EXPECT_EQ(host.label->text(), QStringLiteral("mid2"));
    host.label->selectAll();
    host.key(Qt::Key_Home);
    host.type(QStringLiteral("x"));
    EXPECT_EQ(host.label->text(), QStringLiteral("xmid2"));
    // After "x" is typed the caret is at 1, and that becomes the fixed end of the selection. The
    // text "xmid2" ends at 5, so the length is 5 - 1 = 4.
    host.key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(host.label->selectRange().location, 1u);
    EXPECT_EQ(host.label->selectRange().length, 4u);
}

TEST_F(LabelEditingTest, KeyboardAndMouseSelection)
{
    LabelHost host(QStringLiteral("abcdef"));
    host.startEditing();
    host.label->setInsertionIndex(2);
    // The selection starts at 2 and stays fixed there while the caret moves: two steps right give
    // {2, 2} with the caret at 4, and one step left pulls the caret to 3 and shrinks the range to
    // {2, 1}.
    host.key(Qt::Key_Right, Qt::ShiftModifier);
    host.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(host.label->selectRange(), (PXTextRange{2, 2}));
    EXPECT_EQ(host.label->insertionIndex(), 4);
    host.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(host.label->selectRange(), (PXTextRange{2, 1}));
    ASSERT_FALSE(host.owner.selections.isEmpty());
    // The owner gets the selection as a list of rectangles, and one selected letter on a single
    // line needs just one.
    EXPECT_EQ(host.owner.selections.last().size(), 1);
    // A plain move starts from the caret and clears the selection.
    const int clearings = host.owner.clearings;
    // The caret is at 3, so a plain Right ends at 4. Merely collapsing the selection to its right
    // end would leave it at 3.
    host.key(Qt::Key_Right);
    EXPECT_EQ(host.label->insertionIndex(), 4);
    EXPECT_EQ(host.label->selectRange().length, 0u);
    EXPECT_GT(host.owner.clearings, clearings);

    // Drags: 4 pt selects nothing, 6 pt selects from the click.
    const RTLine& line = host.label->currentCTFrame()->lines().first();
    PXCTLineInfo info = host.label->getLineInfoWithLineArray(host.label->currentCTFrame()->lines(),
                                                             host.label->currentCTFrame()->lineOrigins(), 0);
    // The line's point is made relative to the label's width first, because the rectangle computed
    // from it next is used to place the mouse events.
    info.point = host.label->GetLinePosWithRelativePos(info.point, host.label->getTotalWidth(line), 0);
    const QRectF R = host.label->calculateLineRectForLineInfo(info);
    // The line rectangle has y growing upwards from the bottom, while mouse positions have y
    // growing downwards, so the line's middle is subtracted from the label's height.
    const double middle = host.label->height() - (R.y() + R.height() / 2);
    // One point past the edge before the second letter keeps the click clearly nearest to index 1
    // and clear of rounding at the edge itself.
    const QPointF start(R.x() + line.offsetForStringIndex(1) + 1, middle);
    host.mouse(QEvent::GraphicsSceneMousePress, start);
    EXPECT_EQ(host.label->insertionIndex(), 1);
    host.mouse(QEvent::GraphicsSceneMouseMove, start + QPointF(4, 0));
    EXPECT_EQ(host.label->selectRange().length, 0u);
    const QPointF end(R.x() + line.offsetForStringIndex(4) + 1, middle);
    // The press fixed one end at 1 and this move reaches index 4, so the range is {1, 3} with the
    // caret at the moving end.
    host.mouse(QEvent::GraphicsSceneMouseMove, end);
    EXPECT_EQ(host.label->selectRange(), (PXTextRange{1, 3}));
    EXPECT_EQ(host.label->insertionIndex(), 4);
    host.mouse(QEvent::GraphicsSceneMouseRelease, end);

    // A click right of a line that ends with a break stays before it.
    LabelHost lines(QStringLiteral("ab\ncd"));
    lines.startEditing();
    // The label is drawn before its frame is read, so the line positions used below belong to the
    // current text.
    lines.label->drawRect();
    const RTFrame& frame = *lines.label->currentCTFrame();
    PXCTLineInfo first = lines.label->getLineInfoWithLineArray(frame.lines(), frame.lineOrigins(), 0);
    first.point = lines.label->GetLinePosWithRelativePos(first.point, lines.label->getTotalWidth(frame.lines()[0]), 0);
    const QRectF R0 = lines.label->calculateLineRectForLineInfo(first);
    // The click lands 8 points past the end of the first line. The caret must be at 2, before the
    // break, since 3 would show it at the start of "cd".
    lines.mouse(QEvent::GraphicsSceneMousePress, QPointF(R0.right() + 8, lines.label->height() - (R0.y() + R0.height() / 2)));
    EXPECT_EQ(lines.label->insertionIndex(), 2);
}

TEST_F(LabelEditingTest, CompositionIsShownAtTheCaretAndCommitted)
{
    LabelHost host(QStringLiteral("abcd"));
    host.startEditing();
    host.label->setSelectRange({1, 2});
    host.label->setInsertionIndex(3);
    const qsizetype requests = host.owner.requests.size();
    // The composition takes the place of the selected "bc" but is kept apart from the committed
    // text: text() gives "ad", while the displayed string is "anid" with the marked range {1, 2}
    // covering "ni".
    host.inputMethod(QStringLiteral("ni"));
    EXPECT_EQ(host.label->text(), QStringLiteral("ad"));
    ASSERT_TRUE(host.label->markedTextInfo().has_value());
    EXPECT_EQ(host.label->richText()->attributedString().string(), QStringLiteral("anid"));
    EXPECT_EQ(host.label->markedRange(), (PXTextRange{1, 2}));
    EXPECT_EQ(host.label->selectedRange(), (PXTextRange{1, 2}));
    // Unfinished composed text must not ask for suggestions, so the request count stays the same
    // until the commit.
    EXPECT_EQ(host.owner.requests.size(), requests);
    // The commit replaces the two composed letters with one character of a single unit, so the
    // caret ends at 2 and the request carries "a你".
    host.inputMethod(QString(), QStringLiteral("你"));
    EXPECT_EQ(host.label->text(), QStringLiteral("a你d"));
    EXPECT_FALSE(host.label->markedTextInfo().has_value());
    EXPECT_EQ(host.label->insertionIndex(), 2);
    EXPECT_EQ(host.owner.requests.last().associateText(), QStringLiteral("a你"));

    // An empty composition update ends the composition and redraws.
    host.inputMethod(QStringLiteral("x"));
    ASSERT_TRUE(host.label->markedTextInfo().has_value());
    // The composed "x" was not part of the committed text, so ending the composition this way
    // drops it and the displayed string goes back to "a你d".
    host.label->setMarkedText(RTAttributedString(), {0, 0});
    EXPECT_FALSE(host.label->markedTextInfo().has_value());
    EXPECT_EQ(host.label->richText()->attributedString().string(), QStringLiteral("a你d"));
}

// The input method asks the label where the composed text is; inside an
// active formula the label forwards the question to the formula's editor,
// whose composition lies inside the editor's frame, moved 20 points down.
TEST_F(LabelEditingTest, CandidateWindowFollowsTheCompositionInAFormula)
{
    LabelHost host(QStringLiteral("ab "), QStringLiteral(R"([{"formulaLatex":"x+y","formulaLocation":"2"}])"));
    host.startEditing();
    MTEditableMathLabel_Mac* editor = host.label->formulas().first()->formulaEditor().get();
    // A formula has to be accepted through the label first, because this call makes the editor the
    // label's active one; input method events and queries then go to it.
    ASSERT_TRUE(host.label->shouldBeginEditing(editor));
    editor->startEditing(true);
    host.spin();
    const QRectF caret = host.label->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_EQ(caret, host.label->caret()->frame()) << "no composition: the caret the label shows";

    host.inputMethod(QStringLiteral("ni"));
    ASSERT_TRUE(editor->markedText().has_value());
    const QRectF composed = host.label->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // The editor's bounds are mapped into the label's coordinates, the ones the query answers in,
    // so that the two rectangles can be compared.
    const QRectF inEditor = host.label->mapRectFromItem(editor, editor->boundingRect());
    EXPECT_GT(composed.width(), 0);
    EXPECT_GE(composed.left(), inEditor.left());
    EXPECT_LE(composed.right(), inEditor.right() + 1);
    // Below the formula's top by the 20 points, not above the label.
    EXPECT_GT(composed.top(), inEditor.top() + 20 - 1);
    EXPECT_LT(composed.top(), inEditor.bottom() + 20);
}

TEST_F(LabelEditingTest, CopyAndPasteCarryFormulasThroughTheRecord)
{
    LabelHost source(QStringLiteral("a b"), kOneFormula);
    source.startEditing();
    int clipboardPosts = 0;
    QObject receiver;
    // The callback refers to a local counter, so the observer has to be removed before the test
    // ends; the receiver object is the handle used for that.
    NotificationCenter::defaultCenter().addObserver(PXFunctionLabel::kClipboardTextChangeNotification, QVariant(),
                                                    &receiver, [&](const Notification&) {
                                                        ++clipboardPosts;
                                                        // Posted before the kind is set.
                                                        EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 0u);
                                                    });
    // Three units cover "a", the placeholder and "b". The plain string gets the placeholder as a
    // space, and the formula itself travels in the record as "x" at index 1.
    source.label->setSelectRange({0, 3});
    source.key(Qt::Key_C, Qt::ControlModifier, QString(), 54);
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("a b"));
    ASSERT_NE(PXPasteboard::shareBoard()->formulaTextInfo(), nullptr);
    EXPECT_EQ(PXPasteboard::shareBoard()->formulaTextInfo()->formulas(),
              (QList<PXFormulaData>{PXFormulaData(QStringLiteral("x"), 1)}));
    EXPECT_EQ(clipboardPosts, 1);
    EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 1u);
    NotificationCenter::defaultCenter().removeObserver(&receiver);

    LabelHost target(QStringLiteral("xyz"));
    target.startEditing();
    target.label->setInsertionIndex(2);
    // The record's text goes in at 2, between "xy" and "z". The formula's location moves by the
    // same amount, 1 + 2 = 3, and the caret ends after the three pasted units, at 5.
    target.key(Qt::Key_V, Qt::ControlModifier, QString(), 55);
    EXPECT_EQ(target.label->text(), QStringLiteral("xya bz"));
    ASSERT_EQ(target.label->formulas().size(), 1);
    EXPECT_EQ(target.label->getFormulaDatas().first(), PXFormulaData(QStringLiteral("x"), 3));
    EXPECT_EQ(target.label->insertionIndex(), 5);

    // Kind 1 keeps pasting the record although other text is on the
    // pasteboard, until the window's activation resets it.
    Pasteboard::general().setString(QStringLiteral("plain"));
    // The second paste goes in at the caret, 5, and gives "xya b" + "a b" + "z". The caret is then
    // at 8, which is where "plain" appears once the kind is back to 0.
    target.key(Qt::Key_V, Qt::ControlModifier, QString(), 55);
    EXPECT_EQ(target.label->text(), QStringLiteral("xya ba bz"));
    target.activateWindow();
    EXPECT_EQ(PXPasteboard::shareBoard()->pasteboardType(), 0u);
    target.key(Qt::Key_V, Qt::ControlModifier, QString(), 55);
    EXPECT_EQ(target.label->text(), QStringLiteral("xya ba bplainz"));

    // What the input method reads.
    EXPECT_EQ(target.label->inputMethodQuery(Qt::ImEnabled).toBool(), true);
    EXPECT_EQ(target.label->inputMethodQuery(Qt::ImSurroundingText).toString(), target.label->text());
    EXPECT_EQ(target.label->inputMethodQuery(Qt::ImCursorPosition).toLongLong(), target.label->insertionIndex());
    EXPECT_GT(target.label->inputMethodQuery(Qt::ImCursorRectangle).toRectF().height(), 0);

    LabelHost all(QStringLiteral("abc"));
    all.startEditing();
    all.key(Qt::Key_A, Qt::ControlModifier, QString(), 38);
    // Select-all gives a length of 4 for three letters, one past the end of the text. Code that
    // uses this range must limit it to the text, as the copy below does when it yields just "abc".
    EXPECT_EQ(all.label->selectRange(), (PXTextRange{0, 4}));
    EXPECT_EQ(all.label->insertionIndex(), 3);
    all.key(Qt::Key_C, Qt::ControlModifier, QString(), 54);
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("abc"));
}

TEST_F(LabelEditingTest, UndoActsInTheActiveFormulaAndRestoresFormulaLatex)
{
    LabelHost host(QStringLiteral("a b"), kOneFormula);
    host.startEditing();
    int posted = 0;
    QObject receiver;
    NotificationCenter::defaultCenter().addObserver(PXFunctionLabel::kUndoManagerChangedNotification, QVariant(),
                                                    &receiver, [&](const Notification&) { ++posted; });
    host.type(QStringLiteral("c"));
    // The formula's LaTeX changes, then a label step is undone.
    host.label->formulas().first()->formulaEditor()->setMathList(
        MTMathListBuilder::buildFromString(QStringLiteral("y+z"), *std::make_unique<qint64>(0).get()), true);
    EXPECT_EQ(host.label->getFormulaDatas().first().latex(), QStringLiteral("y+z"));
    posted = 0;
    host.label->undo();
    // The notification is queued rather than sent inside undo(), so the counter is still 0 here
    // and reaches 1 only when the event loop has run.
    EXPECT_EQ(posted, 0);
    host.spin();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(host.label->text(), QStringLiteral("a b"));
    EXPECT_EQ(host.label->getFormulaDatas().first().latex(), QStringLiteral("x"));
    NotificationCenter::defaultCenter().removeObserver(&receiver);

    // While a formula is active, undo is the formula's.
    MTEditableMathLabel_Mac* editor = host.label->formulas().first()->formulaEditor().get();
    EXPECT_TRUE(host.label->shouldBeginEditing(editor));
    EXPECT_EQ(host.label->activeEditor(), editor);
    EXPECT_EQ(host.label->canUndo(), editor->canUndo());
    // The label's own history still has the undone "c" to redo, yet canRedo() must answer for the
    // active editor. The redo below therefore leaves the text at "a b".
    EXPECT_TRUE(host.label->undoMG()->canRedo());
    EXPECT_EQ(host.label->canRedo(), editor->canRedo());
    const QString text = host.label->text();
    host.label->redo();
    EXPECT_EQ(host.label->text(), text);
}

TEST_F(LabelEditingTest, RequestsCarryTheLastThirtyUnitsBeforeTheCaret)
{
    LabelHost host(QStringLiteral(" "), QStringLiteral(R"([{"formulaLatex":"x","formulaLocation":"0"}])"));
    host.startEditing();
    host.type(QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmn"));
    ASSERT_FALSE(host.owner.requests.isEmpty());
    // Forty letters were typed, the alphabet and then "a" to "n". The last thirty are "k" to "z",
    // 16 letters, and "a" to "n", 14, so the first ten letters and the formula are left out.
    EXPECT_EQ(host.owner.requests.last().associateText(), QStringLiteral("klmnopqrstuvwxyzabcdefghijklmn"));
    EXPECT_TRUE(host.owner.requests.last().replaceLatex().isEmpty());

    LabelHost formula(QStringLiteral("a b"), kOneFormula);
    formula.startEditing();
    formula.type(QStringLiteral("c"));
    // The label's text is "a bc" with a space as placeholder, but the request sends U+FFFC there,
    // which lets the receiver tell a formula from an ordinary space.
    EXPECT_EQ(formula.owner.requests.last().associateText(), QStringLiteral("a\uFFFCbc"));

    // Nothing after a caret move, an undo, a redo or a record paste.
    const qsizetype count = formula.owner.requests.size();
    formula.key(Qt::Key_Left);
    formula.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    formula.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, QString(), 52);
    auto record = std::make_shared<PXFormulaTextInfo>();
    record->setText(QStringLiteral("q"));
    PXPasteboard::shareBoard()->addFormulaText(record);
    PXPasteboard::shareBoard()->setPasteboardType(1);
    formula.key(Qt::Key_V, Qt::ControlModifier, QString(), 55);
    // Finding "q" proves that the paste took place, so the unchanged request count below is not
    // just the result of a key that did nothing.
    EXPECT_TRUE(formula.label->text().contains(u'q'));
    EXPECT_EQ(formula.owner.requests.size(), count);
}

TEST_F(LabelEditingTest, ChosenSuggestionsReplaceTheTypedWords)
{
    LabelHost plain(QStringLiteral("x "));
    plain.startEditing();
    plain.type(QStringLiteral("ab"));
    // The last argument is the typed text to replace. "ab" before the caret goes away and "c"
    // comes in as ordinary text, without a formula.
    plain.label->insertLatex(QStringLiteral("c"), 0, QStringLiteral("ab"));
    EXPECT_EQ(plain.label->text(), QStringLiteral("x c"));
    EXPECT_TRUE(plain.label->formulas().isEmpty());

    LabelHost latex(QStringLiteral("x "));
    latex.startEditing();
    latex.type(QStringLiteral("ab"));
    latex.label->insertLatex(QStringLiteral("\\alpha"), 0, QStringLiteral("ab"));
    // "ab" is removed and a placeholder space is put in its place, so the text is "x" and two
    // spaces: the one at index 1 was there before, and the formula sits at 2.
    EXPECT_EQ(latex.label->text(), QStringLiteral("x  "));
    ASSERT_EQ(latex.label->formulas().size(), 1);
    EXPECT_EQ(latex.label->formulas().first()->indexOfString(), 2);
    EXPECT_EQ(latex.label->activeEditor(), latex.label->formulas().first()->formulaEditor().get());
    // The formula is created and activated at once, but its LaTeX and the palette arrive on a
    // later turn of the event loop. Code that reads the formula straight after insertLatex sees it
    // empty.
    EXPECT_EQ(latex.label->getFormulaDatas().first().latex(), QString());
    EXPECT_EQ(latex.owner.shownPalettes, 0);
    LabelHost::spin(1);
    EXPECT_TRUE(latex.label->getFormulaDatas().first().latex().startsWith(QStringLiteral("\\alpha")));
    EXPECT_EQ(latex.owner.shownPalettes, 1);

    // Return in the active formula ends it, the caret after its placeholder.
    latex.key(Qt::Key_Return);
    EXPECT_EQ(latex.label->activeEditor(), nullptr);
    EXPECT_EQ(latex.label->insertionIndex(), 3);

    LabelHost palette(QStringLiteral("ab"));
    palette.startEditing();
    // With no formula active and no text to replace given, the call has nothing to act on and
    // leaves the label unchanged.
    palette.label->insertLatex(QStringLiteral("\\beta"), 0);
    EXPECT_EQ(palette.label->text(), QStringLiteral("ab"));
    EXPECT_TRUE(palette.label->formulas().isEmpty());

    LabelHost empty(QStringLiteral("ab"));
    empty.startEditing();
    empty.label->insertLatex(QString(), 0, QString());
    empty.spin();
    ASSERT_EQ(empty.label->formulas().size(), 1);
    EXPECT_EQ(empty.label->text(), QStringLiteral("ab "));
    EXPECT_EQ(empty.label->activeEditor(), empty.label->formulas().first()->formulaEditor().get());
    EXPECT_TRUE(empty.label->getFormulaDatas().first().latex().isEmpty());
}

TEST_F(LabelEditingTest, AStaleRequestCaretNeverRemovesOtherText)
{
    LabelHost host(QStringLiteral("keep"));
    host.startEditing();
    host.type(QStringLiteral("si"));
    // The saved caret is where the last request was made: four letters of "keep" and two typed
    // ones give 6.
    EXPECT_EQ(host.label->caretIndexBeforeAssociate(), 6);
    // Undo restores text before the saved caret that no longer reads "si".
    host.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    host.key(Qt::Key_Z, Qt::ControlModifier, QString(), 52);
    host.label->setInsertionIndex(0);
    host.type(QStringLiteral("XY"));
    host.key(Qt::Key_Left);
    EXPECT_EQ(host.label->text(), QStringLiteral("XYkeep"));
    // Index 6 is now the end of "XYkeep", and the two units before it read "ep", not "si".
    // Removing them without comparing would leave "XYke".
    host.label->setCaretIndexBeforeAssociate(6);
    host.label->insertLatex(QStringLiteral("\\sin"), 0, QStringLiteral("si"));
    host.spin();
    EXPECT_TRUE(host.label->text().startsWith(QStringLiteral("X")));
    EXPECT_TRUE(host.label->text().contains(QStringLiteral("keep")));
    // Six letters plus one placeholder make 7, so nothing was removed. The checks above allow the
    // formula to be at the caret, after "X", or at the end.
    EXPECT_EQ(host.label->text().size(), 7);
}

} // namespace

namespace {

// The selection as the node view draws it: behind the text, in the
// selection colour, from the rectangles the label sends (text space).
QImage renderWithSelection(LabelHost& host)
{
    PXFunctionLabel& label = *host.label;
    label.drawRect();
    // Sizes are rounded up so that a fractional last row or column is not cut off.
    QImage image(int(std::ceil(label.width())), int(std::ceil(label.height())), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The owner's list keeps what was sent earlier, so the length check prevents old rectangles
    // from being painted after the selection has been cleared.
    if (!host.owner.selections.isEmpty() && label.selectRange().length > 0) {
        // Text space has y growing upwards and the image has it growing downwards. In a label 100
        // high, a rectangle at y 60 with height 20 is painted from 100 - 60 - 20 = 20.
        for (const QRectF& r : host.owner.selections.last())
            painter.fillRect(QRectF(r.x(), label.height() - r.y() - r.height(), r.width(), r.height()),
                             QColor(180, 216, 253));
    }
    label.renderInto(painter);
    painter.end();
    return image;
}

TEST_F(LabelEditingTest, RendersSelectionAndCaret)
{
    LabelHost host(QStringLiteral("The area  of a circle\nwith radius r"),
                   QStringLiteral(R"([{"formulaLatex":"\\pi r^{2}","formulaLocation":"9"}])"));
    host.startEditing();
    host.label->setInsertionIndex(4);
    // The formula at index 9 counts as one step, so eight presses from 4 reach 12 and select
    // "area", the space, the formula and "of".
    for (int i = 0; i < 8; ++i)
        host.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(host.label->selectRange(), (PXTextRange{4, 8}));
    const QImage selected = renderWithSelection(host);
    EXPECT_TRUE(selected.save(labelPngPath(QStringLiteral("edit_selection"))));
    // The selection's colour is painted, the caret is on the label.
    bool tinted = false;
    for (int y = 0; y < selected.height() && !tinted; ++y)
        for (int x = 0; x < selected.width() && !tinted; ++x)
            tinted = selected.pixel(x, y) == QColor(180, 216, 253).rgb();
    EXPECT_TRUE(tinted);

    // A plain move clears the selection first, so the second image shows the caret without any
    // tint.
    host.key(Qt::Key_Right);
    const double firstLineY = host.label->caret()->frame().y();
    host.key(Qt::Key_Down);
    EXPECT_GT(host.label->caret()->frame().y(), firstLineY + 10);
    const QImage caret = renderWithSelection(host);
    EXPECT_TRUE(caret.save(labelPngPath(QStringLiteral("edit_caret"))));
    EXPECT_FALSE(host.label->caret()->isHidden());
    EXPECT_GE(host.label->insertionIndex(), 15);
}

// A key handled between two frames queues the label's layout pass; a frame
// painted before that pass's turn runs it in the paint, and the pass moves
// the caret. The view then shows what a paint of the whole view shows: no
// caret is left after the earlier letter.
TEST_F(LabelEditingTest, ACaretMovedWhileTheLabelPaintsLeavesNoCaretBehind)
{
    LabelHost host;
    QGraphicsView view(&host.scene);
    view.resize(320, 140);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    host.startEditing();
    host.type(QStringLiteral("a"));
    view.viewport()->repaint();
    // The caret's place after "a" is kept in scene coordinates, because the label may change its
    // size when "b" arrives.
    const QRectF first = host.label->caret()->sceneBoundingRect();
    ASSERT_FALSE(host.label->caret()->isHidden());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    // The event is sent straight to the scene and handled at once without running the event loop,
    // so the layout pass it queues is still waiting when the repaint below starts.
    QCoreApplication::sendEvent(&host.scene, &press);
    // Before the pass's turn, a frame paints part of the label, not where
    // the caret was.
    const QRect label = view.mapFromScene(host.label->sceneBoundingRect()).boundingRect();
    const QRect caretThen = view.mapFromScene(first).boundingRect().adjusted(-3, -3, 3, 3);
    // Leaving the old caret's area, with 3 pixels around it, out of this repaint means the paint
    // itself cannot wipe the old caret. It disappears only if moving the caret also asks for its
    // old place to be redrawn.
    view.viewport()->repaint(QRegion(label) - QRegion(caretThen));
    host.spin();
    QApplication::processEvents();
    ASSERT_EQ(host.label->text(), QStringLiteral("ab"));
    const QRectF now = host.label->caret()->sceneBoundingRect();
    // The new caret must lie to the right of the old one, otherwise the area ignored in the
    // comparison could cover the very spot being tested.
    ASSERT_GT(now.left(), first.right());

    const QImage shown = backingStorePixels(&view);
    const QImage fresh = freshPaintPixels(&view);
    // The caret where it is now may be shown or blinked off.
    const QPoint offset = view.viewport()->mapTo(&view, QPoint(0, 0));
    const QRect caretNow = view.mapFromScene(now).boundingRect().translated(offset).adjusted(-2, -2, 2, 2);
    EXPECT_EQ(differingPixels(shown, fresh, {}, caretNow), 0);
}

} // namespace

// A formula the parser refuses, or one longer than a formula may be, keeps
// its LaTeX (and is stored with it) and shows why in red, whether it was
// pasted from a formula copy or loaded from the stored form.
TEST_F(LabelEditingTest, RefusedFormulasKeepTheirTextAndShowTheirError)
{
    QString deep;
    // Each round opens one more fraction inside the last denominator, and 1000 closing braces
    // follow the "x". The braces balance, so it is the depth and not a missing brace that gets the
    // formula refused.
    for (int i = 0; i < 1000; ++i)
        deep += QStringLiteral("\\frac{1}{");
    deep += QStringLiteral("x") + QString(1000, u'}');
    const QString unknown = QStringLiteral("\\nosuchcommand{x}+1");
    // One unit over the limit is the shortest formula that has to be refused for its length.
    const QString tooLong = QString(PXContentLimits::kMaxFormulaLength + 1, u'x');
    for (const QString& latex : {unknown, deep, tooLong}) {
        SCOPED_TRACE(latex.left(40).toStdString());
        for (const bool pasted : {true, false}) {
            SCOPED_TRACE(pasted ? "pasted" : "loaded");
            std::unique_ptr<LabelHost> host;
            if (pasted) {
                host = std::make_unique<LabelHost>(QStringLiteral("a"));
                host->startEditing();
                auto record = std::make_shared<PXFormulaTextInfo>();
                record->setText(QStringLiteral(" "));
                // The record is a single placeholder with its formula at 0. Pasted after "a" it
                // lands at index 1, the same place as in the loaded case.
                record->setFormulas({PXFormulaData(latex, 0)});
                PXPasteboard::shareBoard()->addFormulaText(record);
                PXPasteboard::shareBoard()->setPasteboardType(1);
                host->key(Qt::Key_V, Qt::ControlModifier, QString(), 55);
            } else {
                // The list is built as JSON objects rather than as a plain string so that the
                // backslashes in the LaTeX are escaped properly.
                const QString list = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{
                    {QStringLiteral("formulaLatex"), latex}, {QStringLiteral("formulaLocation"), QStringLiteral("1")}}})
                                                           .toJson(QJsonDocument::Compact));
                host = std::make_unique<LabelHost>(QStringLiteral("a "), list);
            }
            ASSERT_EQ(host->label->getFormulaDatas().size(), 1);
            // The stored LaTeX must equal the input exactly, although the parser produced no
            // formula from it; otherwise saving the label would lose what the user wrote.
            EXPECT_EQ(host->label->getFormulaDatas().first().latex(), latex);
            const MTMathUILabel* shown = host->label->formulas().first()->formulaEditor()->label();
            ASSERT_TRUE(shown->error().has_value());
            EXPECT_FALSE(shown->errorLabel().text().isEmpty());
            EXPECT_FALSE(shown->errorLabel().isHidden());
            // The wording is compared for the length limit alone; for the two parser errors it is
            // enough that some visible text is shown.
            if (latex == tooLong) {
                EXPECT_EQ(shown->errorLabel().text(), PXContentLimits::limitMessage(PXContentLimits::Limit::Formula));
            }
            // The reason has room in the node.
            EXPECT_GT(host->label->formulas().first()->formulaEditor()->frame().width(), 20);
        }
    }
}
