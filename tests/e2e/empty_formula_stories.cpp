// A formula left empty when its edit ends leaves the node's text with its
// placeholder: it is not stored, it does not make the node taller, and its
// edit and its leaving are one undo step (undo brings back what the edit
// found, never an empty formula).

#include "e2e_fixture.h"

#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/PXClipView.h"

class EmptyFormulaStory : public AppStory
{
protected:
    PXMainViewController *open()
    {
        PXMainViewController *c = startInNewProject();
        if (!c)
            return nullptr;
        delegate().item(QStringLiteral("closeMatchItem"))->trigger();
        return c;
    }

    // Escape until the active formula is left (the first may only close
    // what is shown over it); the edit stays open.
    static bool leaveFormula(PXMainViewController *c, PXFunctionLabel *label)
    {
        for (int i = 0; i < 2 && label->activeEditor(); ++i) {
            key(c, Qt::Key_Escape);
            waitFor([label] { return !label->activeEditor(); }, 1000);
        }
        return !label->activeEditor();
    }

    static bool formulaActive(PXFunctionLabel *label) { return label->activeEditor() != nullptr; }

    // A new child of the root, its text typed and a formula made after it
    // with Ctrl+1: the child, its formula active, or null.
    static PXMapNodeView *textThenFormula(PXMainViewController *c, const QString &text)
    {
        key(c, Qt::Key_Return);
        if (!waitFor([c] { return editedNode(c) != nullptr; }))
            return nullptr;
        PXMapNodeView *node = editedNode(c);
        type(c, text);
        key(c, Qt::Key_1, Qt::ControlModifier);
        PXFunctionLabel *label = node->functionLabel();
        return waitFor([label] { return formulaActive(label); }) ? node : nullptr;
    }

    // The node's row: its text and formula list, from the database file.
    QStringList storedRow(PXMainViewController *c, qsizetype row) const
    {
        const QString map = c->selectedMapModel()->identifier();
        return {storedColumn(map).value(row), storedColumn(map, QStringLiteral("formulaString")).value(row)};
    }
};

// Ctrl+1 on a selected node, then Escape three times with nothing typed:
// the node is as it was, in the window and in the store, and the next undo
// takes back the edit before (the node's word), not an empty formula.
TEST_F(EmptyFormulaStory, CtrlOneThenEscapeLeavesTheNodeAsItWas)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *node = addChild(c, QStringLiteral("alpha"));
    ASSERT_NE(node, nullptr);
    const double height = node->frame().height();
    PXFunctionLabel *label = node->functionLabel();
    key(c, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([label] { return formulaActive(label); }));
    for (int i = 0; i < 3; ++i)
        key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([node] { return !node->isEditing(); }));
    EXPECT_TRUE(label->formulas().isEmpty());
    EXPECT_EQ(node->text, QStringLiteral("alpha"));
    EXPECT_EQ(storedRow(c, 1), (QStringList{QStringLiteral("alpha"), QStringLiteral("[]")}));
    ASSERT_TRUE(waitFor([c] { return !canvasOf(c)->animationRunning(); }));
    EXPECT_EQ(node->frame().height(), height);

    delegate().item(QStringLiteral("undoItem"))->trigger();
    EXPECT_EQ(node->text, QString()) << "the undo took back the word typed before";
    EXPECT_EQ(storedRow(c, 1), (QStringList{QString(), QStringLiteral("[]")}));
}

// Inside an edit: a formula made with Ctrl+1 and left empty goes at once,
// the caret where it stood; the edit's undo steps are those of the letters
// (the formula's making leaves no step that does nothing).
TEST_F(EmptyFormulaStory, AFormulaMadeAndLeftEmptyLeavesNoUndoStep)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *node = textThenFormula(c, QStringLiteral("ab"));
    ASSERT_NE(node, nullptr);
    PXFunctionLabel *label = node->functionLabel();
    ASSERT_TRUE(leaveFormula(c, label));
    ASSERT_TRUE(node->isEditing());
    EXPECT_TRUE(label->formulas().isEmpty());
    EXPECT_EQ(label->text(), QStringLiteral("ab"));
    type(c, QStringLiteral("c"));
    EXPECT_EQ(label->text(), QStringLiteral("abc"));
    key(c, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(label->text(), QStringLiteral("ab"));
    key(c, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(label->text(), QStringLiteral("a"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([node] { return !node->isEditing(); }));
    EXPECT_EQ(storedRow(c, 1), (QStringList{QStringLiteral("a"), QStringLiteral("[]")}));
}

// A formula that had LaTeX, emptied and left, goes too; one undo brings it
// back as its edit found it.
TEST_F(EmptyFormulaStory, AFormulaEmptiedAndLeftComesBackWithOneUndo)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *node = textThenFormula(c, QStringLiteral("ab"));
    ASSERT_NE(node, nullptr);
    PXFunctionLabel *label = node->functionLabel();
    type(c, QStringLiteral("x"));
    ASSERT_TRUE(leaveFormula(c, label));
    ASSERT_EQ(label->formulas().size(), 1);
    ASSERT_EQ(label->text(), QStringLiteral("ab "));

    // Into the formula with the mouse; all of it selected and deleted.
    MTEditableMathLabel_Mac *editor = label->formulas().first()->formulaEditor().get();
    clickInWindow(c, canvasOf(c)->clipView()->mapFromScene(editor->sceneBoundingRect().center()));
    ASSERT_TRUE(waitFor([label] { return formulaActive(label); }));
    key(c, Qt::Key_A, Qt::ControlModifier);
    key(c, Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([editor] { return editor->latex().trimmed().isEmpty(); }));
    ASSERT_TRUE(leaveFormula(c, label));
    EXPECT_TRUE(label->formulas().isEmpty());
    EXPECT_EQ(label->text(), QStringLiteral("ab"));

    key(c, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(label->formulas().size(), 1);
    EXPECT_EQ(label->formulas().first()->formulaEditor()->latex().remove(u' '), QStringLiteral("x"));
    EXPECT_EQ(label->text(), QStringLiteral("ab "));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([node] { return !node->isEditing(); }));
    const QStringList row = storedRow(c, 1);
    EXPECT_EQ(row.value(0), QStringLiteral("ab "));
    EXPECT_TRUE(row.value(1).contains(QStringLiteral("\"formulaLatex\":\"x\""))) << row.value(1).toStdString();
}
