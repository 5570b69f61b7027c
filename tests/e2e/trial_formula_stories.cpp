// What a student meets with formulas in node text, each a row played on a
// new project's window: a suggestion with an empty exponent, templates with
// rows, the caret around an inline formula, the minus sign, and the
// suggestion popup's rows and place.

#include "formula_story.h"

#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "math/MTDisplays.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXSuggestionPopup.h"

#include <QDir>
#include <QRegularExpression>

namespace {

class TrialFormulaStories;

struct TrialRow
{
    const char *name;
    void (*play)(TrialFormulaStories &story, PXMainViewController *c);
};

std::ostream &operator<<(std::ostream &out, const TrialRow &row)
{
    return out << row.name;
}

using Cell = std::pair<qint64, qint64>;

class TrialFormulaStories : public FormulaEditStory, public ::testing::WithParamInterface<TrialRow>
{
public:
    // ---- helpers -------------------------------------------------------------

    static PXMatchFormulaView *popupOf(PXMainViewController *c)
    {
        return dynamic_cast<PXMatchFormulaView *>(canvasOf(c)->coverView()->matchView()->view());
    }

    static bool popupShown(PXMainViewController *c) { return canvasOf(c)->coverView()->suggestionViewShown(); }

    static MTDisplay *caretDisplay(const MTEditableMathLabel_Mac *editor)
    {
        return editor && editor->caretInfo() ? editor->caretInfo()->display() : nullptr;
    }

    // The (row, column) of the table cell that holds the editor's caret,
    // (-1, -1) outside a table.
    static Cell caretCell(const MTEditableMathLabel_Mac *editor)
    {
        for (const MTDisplay *d = caretDisplay(editor); d; d = d->parentDisplay()) {
            const MTDisplay *parent = d->parentDisplay();
            if (d->getMathListType() == qint32(kMTLinePositionTableColumn) && parent &&
                parent->getMathListType() == qint32(kMTLinePositionTableRow))
                return {qint64(static_cast<const MTMathListDisplay *>(parent)->index()),
                        qint64(static_cast<const MTMathListDisplay *>(d)->index())};
        }
        return {-1, -1};
    }

    static void screenshot(PXMainViewController *c, const QString &name)
    {
        QTest::qWait(30);
        grabIfAsked(windowOf(c), QStringLiteral("trial_formula_") + name);
    }

    // A click at a scene point of the canvas.
    static void clickScene(PXMainViewController *c, const QPointF &scenePoint)
    {
        clickInWindow(c, canvasOf(c)->clipView()->mapFromScene(scenePoint));
    }

    // An empty formula at the end of the root's text (Ctrl+1 on text the
    // suggestions have nothing for), then the palette's template tile.
    static MTEditableMathLabel_Mac *templateInRoot(PXMainViewController *c, const QString &tile)
    {
        PXMapNodeView *root = rootOf(c);
        if (!edit(c, root))
            return nullptr;
        type(c, QStringLiteral("Note "));
        key(c, Qt::Key_1, Qt::ControlModifier);
        if (!waitFor([c] { return c->latexView->isVisible(); }) ||
            !waitFor([root] { return activeEditor(root) != nullptr; }) || !clickTemplate(c, tile))
            return nullptr;
        if (!waitFor([root] { return activeEditor(root) && activeEditor(root)->latex().contains(QStringLiteral("begin")); }))
            return nullptr;
        return activeEditor(root);
    }

    // ---- rows ------------------------------------------------------------------

    // "Euler: e^", the e^□ suggestion, "itheta": the exponent is the
    // editor's placeholder with the caret in it; what is typed goes into it,
    // and no slot mark is stored.
    static void eulerSuggestion(TrialFormulaStories &s, PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        PXFunctionLabel *label = root->functionLabel();
        ASSERT_TRUE(edit(c, root));
        type(c, QStringLiteral("Euler: e^"));
        ASSERT_TRUE(waitFor([c] { return popupShown(c); }));
        PXMatchFormulaView *popup = popupOf(c);
        qsizetype pick = -1;
        for (qsizetype i = 0; i < popup->matchViewArr().size() && pick < 0; ++i) {
            const QString latex = popup->matchViewArr()[i]->originalLatex();
            if (latex.contains(QChar(0x2B1A)) && QString(latex).remove(QRegularExpression(QStringLiteral("[{} ]"))).startsWith(QStringLiteral("e^")))
                pick = i;
        }
        ASSERT_GE(pick, 0) << popup->latextArr().join(u'|').toStdString();
        screenshot(c, QStringLiteral("euler_popup"));
        PXMatchRowView *row = popup->matchViewArr()[pick];
        QTest::mouseClick(viewportOf(c), Qt::LeftButton, Qt::NoModifier,
                          canvasOf(c)->clipView()->mapFromScene(row->sceneBoundingRect().center()));
        ASSERT_TRUE(waitFor([label] { return label->formulas().size() == 1 && label->activeEditor(); }));
        MTEditableMathLabel_Mac *editor = label->activeEditor();
        ASSERT_TRUE(waitFor([editor] { return editor->latex().contains(u'e'); }));
        EXPECT_FALSE(editor->latex().contains(QChar(0x2B1A))) << editor->latex().toStdString();
        // The caret stands in the exponent's placeholder.
        const MTDisplay *caret = caretDisplay(editor);
        ASSERT_NE(caret, nullptr);
        EXPECT_TRUE(caret->equalAtomType(14));
        ASSERT_NE(caret->parentDisplay(), nullptr);
        EXPECT_EQ(caret->parentDisplay()->getMathListType(), qint32(kMTLinePositionSuperscript));
        screenshot(c, QStringLiteral("euler_taken"));
        type(c, QStringLiteral("itheta"));
        EXPECT_TRUE(waitFor([editor] { return QString(editor->latex()).remove(u' ').contains(QStringLiteral("^{itheta}")); }))
            << editor->latex().toStdString();
        screenshot(c, QStringLiteral("euler_typed"));
        ASSERT_TRUE(endEdit(c, root));
        const QStringList stored = s.storedFormulas(c);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_FALSE(stored.first().contains(QChar(0x2B1A))) << stored.first().toStdString();
        EXPECT_TRUE(QString(stored.first()).remove(u' ').contains(QStringLiteral("^{itheta}"))) << stored.first().toStdString();
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Euler: ")));
    }

    // The cases template: the caret starts in the first row; Down and Up
    // move between the rows; Backspace at the start of the second row
    // deletes nothing of the first.
    static void casesRows(TrialFormulaStories &s, PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        MTEditableMathLabel_Mac *editor = templateInRoot(c, QStringLiteral("template35"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(caretCell(editor), Cell(0, 0)) << editor->latex().toStdString();
        screenshot(c, QStringLiteral("cases_inserted"));
        type(c, QStringLiteral("x"));
        key(c, Qt::Key_Down);
        EXPECT_EQ(caretCell(editor), Cell(1, 0));
        type(c, QStringLiteral("y"));
        key(c, Qt::Key_Up);
        EXPECT_EQ(caretCell(editor), Cell(0, 0));
        key(c, Qt::Key_Down);
        EXPECT_EQ(caretCell(editor), Cell(1, 0));
        // Before y: the start of the second row.
        key(c, Qt::Key_Left);
        ASSERT_EQ(caretCell(editor), Cell(1, 0));
        const QString before = editor->latex();
        key(c, Qt::Key_Backspace);
        EXPECT_EQ(editor->latex(), before) << "Backspace deleted across the rows";
        screenshot(c, QStringLiteral("cases_filled"));
        ASSERT_TRUE(endEdit(c, root));
        const QStringList stored = s.storedFormulas(c);
        ASSERT_EQ(stored.size(), 1);
        const QString latex = QString(stored.first()).remove(u' ');
        EXPECT_TRUE(latex.contains(QRegularExpression(QStringLiteral("x.*\\\\\\\\.*y")))) << latex.toStdString();
    }

    // A 2x2 matrix: Tab goes to the end of the row (its last cell), then to
    // the next row's first cell, then its end, then after the matrix.
    static void matrixTab(TrialFormulaStories &s, PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        MTEditableMathLabel_Mac *editor = templateInRoot(c, QStringLiteral("template32"));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(caretCell(editor), Cell(0, 0));
        type(c, QStringLiteral("a"));
        key(c, Qt::Key_Tab);
        EXPECT_EQ(caretCell(editor), Cell(0, 1));
        type(c, QStringLiteral("b"));
        key(c, Qt::Key_Tab);
        EXPECT_EQ(caretCell(editor), Cell(1, 0));
        type(c, QStringLiteral("c"));
        key(c, Qt::Key_Tab);
        EXPECT_EQ(caretCell(editor), Cell(1, 1));
        type(c, QStringLiteral("d"));
        key(c, Qt::Key_Tab);
        EXPECT_EQ(caretCell(editor), Cell(-1, -1));
        EXPECT_TRUE(root->isEditing());
        screenshot(c, QStringLiteral("matrix_filled"));
        ASSERT_TRUE(endEdit(c, root));
        const QStringList stored = s.storedFormulas(c);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_TRUE(QString(stored.first()).remove(u' ').remove(QStringLiteral("{}")).contains(QStringLiteral("a&b\\\\c&d")))
            << stored.first().toStdString();
    }

    // The caret and an inline formula, both ways: Left and Right in the
    // text pass the formula as one character; a click just right of it
    // puts the caret in the text after it; a click on it goes into it, End
    // there moves nothing, and Escape leaves it with the caret just after
    // its placeholder.
    static void caretAroundFormula(TrialFormulaStories &s, PXMainViewController *c)
    {
        const PXNodeModelPtr model = rootOf(c)->nodeModel;
        model->setShouldUpdateData(true);
        model->setNodeString(QStringLiteral("ab cd"));
        model->setFormulaString(QStringLiteral(R"([{"formulaLatex":"x_{1}+y","formulaLocation":"2"}])"));
        c = s.restartToLastProject();
        ASSERT_NE(c, nullptr);
        PXMapNodeView *root = rootOf(c);
        PXFunctionLabel *label = root->functionLabel();
        ASSERT_TRUE(waitFor([label] { return !label->drawPassPending(); }));
        ASSERT_EQ(label->formulas().size(), 1);
        MTEditableMathLabel_Mac *formula = label->formulas().first()->formulaEditor().get();

        ASSERT_TRUE(edit(c, root));
        key(c, Qt::Key_Home);
        key(c, Qt::Key_Right);
        key(c, Qt::Key_Right);
        EXPECT_EQ(label->insertionIndex(), 2);
        key(c, Qt::Key_Right);
        EXPECT_EQ(label->insertionIndex(), 3) << "Right passes the formula at once";
        EXPECT_EQ(label->activeEditor(), nullptr);
        key(c, Qt::Key_Left);
        EXPECT_EQ(label->insertionIndex(), 2) << "Left passes the formula at once";
        EXPECT_EQ(label->activeEditor(), nullptr);

        // Just right of the formula's view: the text after it.
        const QRectF view = formula->sceneBoundingRect();
        clickScene(c, QPointF(view.right() + 2, view.center().y()));
        EXPECT_TRUE(waitFor([label] { return label->insertionIndex() == 3; })) << label->insertionIndex();
        EXPECT_EQ(label->activeEditor(), nullptr);
        type(c, QStringLiteral("z"));
        EXPECT_EQ(label->text(), QStringLiteral("ab zcd"));

        // On the formula: its editor takes the caret where the click was.
        clickScene(c, view.center());
        ASSERT_TRUE(waitFor([label, formula] { return label->activeEditor() == formula; }));
        const qint64 clicked = formula->caretInfo()->getLocation();
        screenshot(c, QStringLiteral("caret_in_formula"));
        key(c, Qt::Key_End);
        EXPECT_EQ(formula->caretInfo()->getLocation(), clicked) << "End moves nothing in a formula";
        EXPECT_EQ(label->activeEditor(), formula);
        // Out again: Escape leaves the formula, the caret just after it.
        key(c, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([label] { return label->activeEditor() == nullptr; }));
        EXPECT_TRUE(root->isEditing());
        EXPECT_EQ(label->insertionIndex(), 3);
        type(c, QStringLiteral("w"));
        EXPECT_EQ(label->text().mid(2, 3), QStringLiteral(" wz"));
        ASSERT_TRUE(endEdit(c, root));
        EXPECT_EQ(QString(s.storedFormulas(c).value(0)).remove(u' '), QStringLiteral("x_{1}+y"));
    }

    // A minus is drawn with the font's minus sign; the formula keeps the
    // hyphen-minus and is stored as typed.
    static void minusSign(TrialFormulaStories &s, PXMainViewController *c)
    {
        PXMapNodeView *root = rootOf(c);
        ASSERT_TRUE(edit(c, root));
        type(c, QStringLiteral("Note "));
        key(c, Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([root] { return activeEditor(root) != nullptr; }));
        MTEditableMathLabel_Mac *editor = activeEditor(root);
        type(c, QStringLiteral("-b-4ac"));
        ASSERT_TRUE(waitFor([editor] { return editor->latex().contains(QStringLiteral("4ac")); }));
        // What the line displays draw.
        QString drawn;
        std::function<void(const MTDisplay *)> walk = [&](const MTDisplay *d) {
            if (d->kind() == MTDisplayKind::CTLine)
                drawn += static_cast<const MTCTLineDisplay *>(d)->attributedString().string();
            for (const MTDisplay *child : d->allChildren())
                walk(child);
        };
        walk(editor->label()->displayList().get());
        EXPECT_EQ(drawn.count(QChar(0x2212)), 2) << drawn.toStdString();
        EXPECT_FALSE(drawn.contains(u'-')) << drawn.toStdString();
        screenshot(c, QStringLiteral("minus"));
        ASSERT_TRUE(endEdit(c, root));
        const QStringList stored = s.storedFormulas(c);
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(QString(stored.first()).remove(u' '), QStringLiteral("-b-4ac"));
    }

    // The popup lists each suggestion once ("alpha": one α; "sin": one
    // sin), sits on the edited node's upper edge and never over the node.
    static void popupRowsAndPlace(TrialFormulaStories &, PXMainViewController *c)
    {
        PXMapNodeView *child = addChild(c, QStringLiteral("first"));
        ASSERT_NE(child, nullptr);
        for (const char *word : {"alpha", "sin"}) {
            SCOPED_TRACE(word);
            ASSERT_TRUE(edit(c, child));
            type(c, QString::fromLatin1(word));
            ASSERT_TRUE(waitFor([c] { return popupShown(c); }));
            PXMatchFormulaView *popup = popupOf(c);
            QStringList looks;
            for (const QString &latex : popup->latextArr())
                looks.append(PXMatchFormulaView::lookKey(latex));
            EXPECT_EQ(looks.size(), QSet<QString>(looks.begin(), looks.end()).size()) << popup->latextArr().join(u'|').toStdString();
            const QString once = QString::fromLatin1(word) == QStringLiteral("alpha") ? QStringLiteral("\\alpha")
                                                                                     : QStringLiteral("sin");
            EXPECT_EQ(looks.count(once), 1) << looks.join(u'|').toStdString();
            // On the node's upper edge (y up), not over the node.
            const QRectF popupFrame = canvasOf(c)->coverView()->suggestionViewFrameInCanvas().rect();
            const QRectF node = child->frame();
            EXPECT_FALSE(popupFrame.intersects(node)) << "popup over the edited node";
            EXPECT_NEAR(popupFrame.y(), node.y() + node.height(), 1);
            EXPECT_NEAR(popupFrame.x(), node.x(), 1);
            screenshot(c, QStringLiteral("popup_%1").arg(QLatin1String(word)));
            key(c, Qt::Key_Escape);
            ASSERT_TRUE(waitFor([c] { return !popupShown(c); }));
            ASSERT_TRUE(endEdit(c, child));
        }
    }
};

TEST_P(TrialFormulaStories, Plays)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    GetParam().play(*this, c);
}

INSTANTIATE_TEST_SUITE_P(
    TrialFormula, TrialFormulaStories,
    ::testing::Values(TrialRow{"EulerSuggestionPutsTheCaretInTheExponent", &TrialFormulaStories::eulerSuggestion},
                      TrialRow{"CasesTemplateRows", &TrialFormulaStories::casesRows},
                      TrialRow{"MatrixTabFromSlotToSlot", &TrialFormulaStories::matrixTab},
                      TrialRow{"CaretIntoAndOutOfAnInlineFormula", &TrialFormulaStories::caretAroundFormula},
                      TrialRow{"MinusDrawnWithTheMinusSign", &TrialFormulaStories::minusSign},
                      TrialRow{"PopupListsEachOnceBesideTheNode", &TrialFormulaStories::popupRowsAndPlace}),
    [](const ::testing::TestParamInfo<TrialRow> &info) { return std::string(info.param.name); });

} // namespace
