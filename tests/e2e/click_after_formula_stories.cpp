// A click on another node while a node is edited: the edit ends, the
// clicked node is selected, and the keys after it go to the clicked node,
// also when the edit took a formula from the suggestion popup.

#include "e2e_fixture.h"


#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/PXCoverView.h"
#include "mapview/nodebase/PXMapNode.h"

namespace {

struct ClickRow
{
    const char *name;
    // Typed into the first node's edit (its text selected).
    const char *typed;
    // Ctrl+1 takes the popup's first suggestion for the typed letters.
    bool takeFormula;
    // Return leaves the formula before the click.
    bool returnAfterFormula;
};

std::ostream &operator<<(std::ostream &out, const ClickRow &row)
{
    return out << row.name;
}

class ClickAfterFormula : public AppStory, public ::testing::WithParamInterface<ClickRow>
{
protected:


    // The stored formulas of the row whose text is `text`, as LaTeX without
    // spaces.
    QStringList storedFormulasOf(PXMainViewController *c, const QString &text) const
    {
        const QString map = c->selectedMapModel()->identifier();
        const QStringList texts = storedColumn(map);
        const QStringList formulas = storedColumn(map, QStringLiteral("formulaString"));
        const qsizetype row = texts.indexOf(text);
        if (row < 0 || row >= formulas.size())
            return {QStringLiteral("<no row>")};
        return storedLatexOf(formulas[row]).replaceInStrings(QStringLiteral(" "), QString());
    }
};

TEST_P(ClickAfterFormula, ClickSelectsTheOtherNode)
{
    const ClickRow &row = GetParam();
    ASSERT_TRUE(start());
    // The horizontal template: children to the right of the root.
    PXMainViewController *c = newProjectFromTemplate(6);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->mapView()->layoutType(), 1);
    PXMapNodeView *root = rootOf(c);
    PXMapNodeView *first = addChild(c, QStringLiteral("first"));
    ASSERT_NE(first, nullptr);
    // Tab on the new child adds its sibling.
    key(c, Qt::Key_Tab);
    type(c, QStringLiteral("second"));
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    PXMapNodeView *second = editedNode(c);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    ASSERT_EQ(root->subNodes.size(), 2);

    // Select the first node and edit it with Space: its text is selected,
    // the letters replace it.
    clickNode(c, first);
    ASSERT_TRUE(waitFor([&] { return c->mapView()->selectedNodes() == QList<PXMapNode *>{first}; }));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == first; }));
    type(c, QString::fromLatin1(row.typed));
    PXFunctionLabel *label = first->functionLabel();
    if (row.takeFormula) {
        ASSERT_TRUE(waitFor([c] { return canvasOf(c)->coverView()->suggestionViewShown(); }));
        key(c, Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([label] { return label->formulas().size() == 1 && label->activeEditor(); }));
        if (row.returnAfterFormula) {
            key(c, Qt::Key_Return);
            ASSERT_TRUE(waitFor([label] { return !label->activeEditor(); }));
            ASSERT_EQ(editedNode(c), first) << "Return leaves the formula, not the edit";
        }
    }

    // The click on the other node ends the edit and selects that node.
    clickNode(c, second);
    EXPECT_TRUE(waitFor([&] { return editedNode(c) == nullptr; })) << "the first node is still edited";
    EXPECT_FALSE(first->isEditing());
    EXPECT_EQ(c->mapView()->selectedNodes(), QList<PXMapNode *>{second});
    const QString firstText = first->text;
    const int formulaCount = row.takeFormula ? 1 : 0;
    EXPECT_EQ(label->formulas().size(), formulaCount);
    if (!row.takeFormula) {
        EXPECT_EQ(firstText, QString::fromLatin1(row.typed));
    }

    // Return adds a child to the clicked node; its letters land in it.
    key(c, Qt::Key_Return);
    type(c, QStringLiteral("child"));
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    EXPECT_EQ(editedNode(c)->supNode(), second);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    ASSERT_EQ(second->subNodes.size(), 1);
    EXPECT_EQ(second->subNodes.first()->text, QStringLiteral("child"));
    EXPECT_TRUE(first->subNodes.isEmpty());

    // The first node keeps what its edit made, on screen and in the store.
    EXPECT_EQ(first->text, firstText);
    EXPECT_EQ(label->formulas().size(), formulaCount);
    const QStringList stored = storedFormulasOf(c, firstText);
    EXPECT_EQ(stored.size(), formulaCount) << stored.join(u'|').toStdString();
    if (row.takeFormula && !stored.isEmpty()) {
        EXPECT_TRUE(stored.first().startsWith(QStringLiteral("c"))) << stored.first().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Road, ClickAfterFormula,
                         ::testing::Values(ClickRow{"PlainText", "plain", false, false},
                                           ClickRow{"FormulaThenReturn", "cd", true, true},
                                           ClickRow{"FormulaStillActive", "cd", true, false}),
                         [](const ::testing::TestParamInfo<ClickRow> &info) { return std::string(info.param.name); });

} // namespace
