// Keys in a formula as a student types them in a node: Down out of an
// exponent, a suggestion picked with Ctrl+1 inside a formula, Right out of a
// structure that ends a denominator, Shift+Tab in a matrix, the n-th root's
// degree, Ctrl+End and Ctrl+Home after Space selected the text, and a letter
// typed just before an inline formula. Each checks the formula the store
// holds.

#include "formula_story.h"

#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"
#include "math/MTDisplays.h"

class FormulaKeyStory : public FormulaEditStory
{
protected:
    PXMainViewController *open() { return startInNewProject(); }

    // An empty formula at the end of the root's text: Ctrl+1 on text the
    // suggestions have nothing for; the palette opens beside it.
    static MTEditableMathLabel_Mac *emptyFormulaInRoot(PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        if (!edit(c, root))
            return nullptr;
        key(c, Qt::Key_End);
        type(c, QStringLiteral(" Note "));
        key(c, Qt::Key_1, Qt::ControlModifier);
        if (!waitFor([root] { return activeEditor(root) != nullptr; }))
            return nullptr;
        return activeEditor(root);
    }

    // An empty formula at the end of the root's text, the palette's
    // template `name` clicked into it: the formula's editor once its LaTeX
    // holds `marker`.
    static MTEditableMathLabel_Mac *templateEditor(PXMainViewController *c, const QString &name, const QString &marker)
    {
        if (!emptyFormulaInRoot(c) || !clickTemplate(c, name))
            return nullptr;
        MTEditableMathLabel_Mac *editor = activeEditor(rootOf(c));
        return editor && waitFor([editor, &marker] { return editor->latex().contains(marker); }) ? editor : nullptr;
    }

    // Ctrl+<n> on the first suggestion row (1 to 5) whose LaTeX, without
    // spaces, begins with `prefix`; false when the popup has none.
    static bool pickSuggestion(PXMainViewController *c, const QString &prefix)
    {
        PXMapView *canvas = canvasOf(c);
        if (!waitFor([canvas] { return canvas->coverView()->suggestionViewShown(); }))
            return false;
        auto *popup = dynamic_cast<PXMatchFormulaView *>(canvas->coverView()->matchView()->view());
        if (!popup)
            return false;
        lastRows = popup->latextArr().join(u'|');
        for (qsizetype i = 0; i < popup->matchViewArr().size() && i < 5; ++i) {
            if (QString(popup->matchViewArr()[i]->originalLatex()).remove(u' ').startsWith(prefix)) {
                key(c, Qt::Key(Qt::Key_1 + int(i)), Qt::ControlModifier);
                return true;
            }
        }
        return false;
    }

    // The rows of the popup the last pick looked at, for a failure's message.
    static inline QString lastRows;

    // The stored formulas of the map's node row `row`, spaces removed.
    QStringList storedFormulas(PXMainViewController *c, int row = 0) const
    {
        return FormulaEditStory::storedFormulas(c, row).replaceInStrings(QStringLiteral(" "), QString());
    }

    // The root's text and formulas set in the store, read by a new start.
    PXMainViewController *rootWithFormulas(PXMainViewController *c, const QString &text, const QString &formulas)
    {
        const PXNodeModelPtr model = rootOf(c)->nodeModel;
        model->setShouldUpdateData(true);
        model->setNodeString(text);
        model->setFormulaString(formulas);
        c = restartToLastProject();
        if (!c)
            return nullptr;
        PXFunctionLabel *label = rootOf(c)->functionLabel();
        return waitFor([label] { return !label->drawPassPending(); }) ? c : nullptr;
    }
};

// The fraction tile, "(x-m)^2", Down, "n-1": Down from the exponent in the
// numerator goes on to the denominator; the square stays on the bracket.
TEST_F(FormulaKeyStory, DownFromAnExponentInANumeratorGoesToTheDenominator)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    MTEditableMathLabel_Mac *editor = templateEditor(c, QStringLiteral("template1"), QStringLiteral("frac"));
    ASSERT_NE(editor, nullptr);
    type(c, QStringLiteral("(x-m)^2"));
    key(c, Qt::Key_Down);
    type(c, QStringLiteral("n-1"));
    EXPECT_EQ(QString(editor->latex()).remove(u' '), QStringLiteral("\\frac{(x-m)^{2}}{n-1}"));
    ASSERT_TRUE(endEdit(c, rootOf(c)));
    EXPECT_EQ(storedFormulas(c), QStringList{QStringLiteral("\\frac{(x-m)^{2}}{n-1}")});
}

// Inside a formula "e^" offers suggestions for the "e" typed before the
// exponent; Ctrl+1 on the first ("e") keeps the caret in the exponent:
// "x" goes there.
TEST_F(FormulaKeyStory, EulerSuggestionInsideAFormulaKeepsTheCaretInTheExponent)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    MTEditableMathLabel_Mac *editor = emptyFormulaInRoot(c);
    ASSERT_NE(editor, nullptr);
    type(c, QStringLiteral("e^"));
    ASSERT_TRUE(pickSuggestion(c, QStringLiteral("e"))) << lastRows.toStdString();
    type(c, QStringLiteral("x"));
    ASSERT_TRUE(waitFor([editor] { return editor->latex().contains(u'x'); }));
    EXPECT_EQ(QString(editor->latex()).remove(u' '), QStringLiteral("e^{x}"));
    ASSERT_TRUE(endEdit(c, rootOf(c)));
    EXPECT_EQ(storedFormulas(c), QStringList{QStringLiteral("e^{x}")});
}

// In a denominator: "|vec", Ctrl+1, "v", Right, "|": Right leaves the
// vector but not the fraction, and the bar closes in the denominator.
TEST_F(FormulaKeyStory, RightAfterAVectorInADenominatorStaysInIt)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    MTEditableMathLabel_Mac *editor = templateEditor(c, QStringLiteral("template1"), QStringLiteral("frac"));
    ASSERT_NE(editor, nullptr);
    type(c, QStringLiteral("1"));
    key(c, Qt::Key_Down);
    type(c, QStringLiteral("|vec"));
    ASSERT_TRUE(pickSuggestion(c, QStringLiteral("\\overrightarrow"))) << lastRows.toStdString();
    type(c, QStringLiteral("v"));
    key(c, Qt::Key_Right);
    type(c, QStringLiteral("|"));
    EXPECT_EQ(QString(editor->latex()).remove(u' '), QStringLiteral("\\frac{1}{|\\overrightarrow{v}|}"));
    ASSERT_TRUE(endEdit(c, rootOf(c)));
    EXPECT_EQ(storedFormulas(c), QStringList{QStringLiteral("\\frac{1}{|\\overrightarrow{v}|}")});
}

// A matrix filled with Tab; Shift+Tab, as the X keyboard sends it
// (Backtab), goes back one cell at a time, to the end of each.
TEST_F(FormulaKeyStory, ShiftTabInAMatrixGoesBackOneCell)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    MTEditableMathLabel_Mac *editor = templateEditor(c, QStringLiteral("template32"), QStringLiteral("pmatrix"));
    ASSERT_NE(editor, nullptr);
    for (const char *cell : {"a", "b", "c"}) {
        type(c, QString::fromLatin1(cell));
        key(c, Qt::Key_Tab);
    }
    type(c, QStringLiteral("d"));
    for (const char *added : {"3", "2", "1"}) {
        key(c, Qt::Key_Backtab, Qt::ShiftModifier);
        type(c, QString::fromLatin1(added));
    }
    ASSERT_EQ(activeEditor(rootOf(c)), editor);
    EXPECT_EQ(QString(editor->latex()).remove(u' ').remove(QStringLiteral("{}")),
              QStringLiteral("\\begin{pmatrix}a1&b2\\\\c3&d\\end{pmatrix}"));
    ASSERT_TRUE(endEdit(c, rootOf(c)));
}

// "nroot" in the text, Ctrl+1: the caret stands in the root's degree.
TEST_F(FormulaKeyStory, NthRootSuggestionPutsTheCaretInTheDegree)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    ASSERT_TRUE(edit(c, root));
    type(c, QStringLiteral("Root: nroot"));
    ASSERT_TRUE(pickSuggestion(c, QStringLiteral("\\sqrt["))) << lastRows.toStdString();
    ASSERT_TRUE(waitFor([root] { return activeEditor(root) && activeEditor(root)->latex().contains(QStringLiteral("sqrt")); }));
    type(c, QStringLiteral("3"));
    MTEditableMathLabel_Mac *editor = activeEditor(root);
    ASSERT_TRUE(waitFor([editor] { return editor->latex().contains(u'3'); }));
    EXPECT_EQ(QString(editor->latex()).remove(u' '), QStringLiteral("\\sqrt[3]{}"));
    ASSERT_TRUE(endEdit(c, root));
    EXPECT_EQ(storedFormulas(c), QStringList{QStringLiteral("\\sqrt[3]{}")});
}

// Space starts the edit with the whole text selected; Ctrl+End (Ctrl+Home)
// moves the caret to the text's end (start) and drops the selection, so
// Backspace (Delete) takes one character, not the text and its formulas.
TEST_F(FormulaKeyStory, CtrlEndAndCtrlHomeDropASelectAll)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    const QString formulas =
        QStringLiteral(R"([{"formulaLatex":"x^{2}","formulaLocation":"3"},{"formulaLatex":"y","formulaLocation":"7"}])");
    c = rootWithFormulas(c, QStringLiteral("ab   cd  ef"), formulas);
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    PXFunctionLabel *label = root->functionLabel();
    clickNode(c, root);
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    ASSERT_GT(label->selectRange().length, 0u) << "Space selects the whole text";
    key(c, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(label->selectRange().length, 0u);
    EXPECT_EQ(label->insertionIndex(), label->text().size());
    key(c, Qt::Key_Backspace);
    EXPECT_EQ(label->text(), QStringLiteral("ab   cd  e"));
    EXPECT_EQ(label->formulas().size(), 2);
    // Again from the start.
    ASSERT_TRUE(endEdit(c, root));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    ASSERT_GT(label->selectRange().length, 0u);
    key(c, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(label->selectRange().length, 0u);
    EXPECT_EQ(label->insertionIndex(), 0);
    key(c, Qt::Key_Delete);
    EXPECT_EQ(label->text(), QStringLiteral("b   cd  e"));
    ASSERT_TRUE(endEdit(c, root));
    EXPECT_EQ(storedColumn(c->selectedMapModel()->identifier()).value(0), QStringLiteral("b   cd  e"));
    EXPECT_EQ(storedFormulas(c).size(), 2);
}

// A letter typed with the caret just before an inline formula: the
// formula stays after the letter, the text around it as it was; a formula
// at the text's start included.
TEST_F(FormulaKeyStory, ALetterTypedJustBeforeAFormulaLeavesItAfterTheLetter)
{
    PXMainViewController *c = open();
    ASSERT_NE(c, nullptr);
    struct Case {
        const char *text;
        const char *location;
        int rights;   // from Home, to just before the formula
        const char *expected;
        int expectedLocation;
    };
    const Case cases[] = {{"ab cd", "2", 2, "abz cd", 3}, {" cd", "0", 0, "z cd", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        c = rootWithFormulas(c, QString::fromLatin1(k.text),
                             QStringLiteral(R"([{"formulaLatex":"x_{1}+y","formulaLocation":"%1"}])")
                                 .arg(QString::fromLatin1(k.location)));
        ASSERT_NE(c, nullptr);
        PXMapNodeView *root = rootOf(c);
        PXFunctionLabel *label = root->functionLabel();
        ASSERT_TRUE(edit(c, root));
        key(c, Qt::Key_Home);
        for (int i = 0; i < k.rights; ++i)
            key(c, Qt::Key_Right);
        type(c, QStringLiteral("z"));
        EXPECT_EQ(label->text(), QString::fromLatin1(k.expected));
        ASSERT_EQ(label->formulas().size(), 1);
        EXPECT_EQ(label->formulas().first()->indexOfString(), k.expectedLocation);
        // Drawn after the letter: the formula's view right of the caret.
        EXPECT_GE(label->formulas().first()->formulaEditor()->sceneBoundingRect().left() + 1,
                  label->caret()->sceneBoundingRect().left());
        ASSERT_TRUE(endEdit(c, root));
        EXPECT_EQ(storedColumn(c->selectedMapModel()->identifier()).value(0), QString::fromLatin1(k.expected));
        EXPECT_EQ(storedFormulas(c), QStringList{QStringLiteral("x_{1}+y")});
        const QString stored = storedColumn(c->selectedMapModel()->identifier(), QStringLiteral("formulaString")).value(0);
        EXPECT_TRUE(stored.contains(QStringLiteral("\"formulaLocation\":\"%1\"").arg(k.expectedLocation)))
            << stored.toStdString();
    }
}
