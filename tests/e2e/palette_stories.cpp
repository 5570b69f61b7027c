// The symbol palette while a node is edited, and the points that cross
// from the canvas to the window.

#include "e2e_fixture.h"

#include "common/grid/DWGridView.h"
#include "common/grid/DWGridViewItem.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "formulawidgets/label/PXFormulaRecords.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"

#include <QDir>
#include <QImage>
#include <QPushButton>

namespace {

// A double click on a node as the mouse gives it: two clicks through the
// window, which makes the second press a double click.
void doubleClickThroughWindow(QWidget *viewport, QPoint inViewport)
{
    QWidget *top = viewport->window();
    const QPoint at = viewport->mapTo(top, inViewport);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// The shown tile of a palette grid at an index, once the grid (which
// places its tiles a turn after a reload) shows it.
QWidget *tileOf(DWGridView *grid, qint64 index)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        auto *tile = grid && index >= 0 ? qobject_cast<QWidget *>(grid->visibleItemAtIndex(index)) : nullptr;
        if (tile && tile->isVisible())
            return tile;
        QTest::qWait(10);
    }
    return nullptr;
}

QStringList formulasOf(PXMapNodeView *node)
{
    QStringList latex;
    for (const PXFormulaInfoPtr &info : node->functionLabel()->formulas())
        latex.append(info->formulaEditor() ? info->formulaEditor()->latex() : QString());
    return latex;
}

struct PaletteRow {
    const char *name;
    bool pinned;
};

class PaletteStory : public AppStory, public ::testing::WithParamInterface<PaletteRow>
{
};

} // namespace

// Edit a node, Ctrl+1, click the palette's alpha tile and then its square
// root tile: both land in the formula at the caret and the edit stays
// open; the store holds the formula once the edit ends; the palette closes
// with the edit unless it is pinned.
TEST_P(PaletteStory, SymbolsLandInTheEditedFormula)
{
    const PaletteRow row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    doubleClickThroughWindow(viewportOf(c), viewportPointOf(c, root));
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    // Text that the suggestions have nothing for: Ctrl+1 then inserts an
    // empty formula at the caret and opens the palette.
    type(c, QStringLiteral("Note "));
    ASSERT_FALSE(canvasOf(c)->coverView()->suggestionViewShown());
    key(c, Qt::Key_1, Qt::ControlModifier);
    PXLatexNewView *palette = c->latexPalette;
    ASSERT_TRUE(waitFor([c] { return c->latexView->isVisible(); }));
    ASSERT_TRUE(waitFor([root] { return root->functionLabel()->activeEditor() != nullptr; }));
    QTest::qWait(50);
    grabIfAsked(windowOf(c), QStringLiteral("palette_story_%1_opened").arg(QLatin1String(row.name)));
    if (row.pinned) {
        clickThroughWindow(palette->fixedButton());
        ASSERT_TRUE(palette->isFixed);
    }

    // The Greek group, then its alpha tile.
    const qint64 greek = palette->fileOrderArr.indexOf(QStringLiteral("Greek alphabet"));
    ASSERT_GE(greek, 0);
    QWidget *groupTile = tileOf(palette->latexFileGridView(), greek);
    ASSERT_NE(groupTile, nullptr);
    clickThroughWindow(groupTile);
    ASSERT_TRUE(waitFor([palette] { return palette->latexFileName()->text() == QStringLiteral("Greek alphabet"); }));
    QWidget *alpha = tileOf(palette->latexListView(), palette->latexItems.indexOf(QStringLiteral("greekAlphabet1")));
    ASSERT_NE(alpha, nullptr);
    clickThroughWindow(alpha);
    ASSERT_TRUE(waitFor([root] { return formulasOf(root).join(QString()).contains(QStringLiteral("\\alpha")); }));
    EXPECT_TRUE(root->isEditing());

    // The templates, then the square root tile.
    QWidget *templates = tileOf(palette->latexFileGridView(), 0);
    ASSERT_NE(templates, nullptr);
    clickThroughWindow(templates);
    ASSERT_TRUE(waitFor([palette] { return palette->latexItems.contains(QStringLiteral("template5")); }));
    QWidget *root2 = tileOf(palette->latexListView(), palette->latexItems.indexOf(QStringLiteral("template5")));
    ASSERT_NE(root2, nullptr);
    clickThroughWindow(root2);
    ASSERT_TRUE(waitFor([root] { return formulasOf(root).join(QString()).contains(QStringLiteral("\\sqrt")); }));
    EXPECT_TRUE(root->isEditing());
    EXPECT_TRUE(c->latexView->isVisible());
    // One formula, alpha before the root: each symbol went in at the caret.
    const QStringList formulas = formulasOf(root);
    ASSERT_EQ(formulas.size(), 1);
    EXPECT_LT(formulas.first().indexOf(QStringLiteral("\\alpha")), formulas.first().indexOf(QStringLiteral("\\sqrt")));
    EXPECT_EQ(root->functionLabel()->text().left(4), QStringLiteral("Note"));
    // The keyboard stayed with the edit: a typed digit goes into the
    // formula, not the palette.
    type(c, QStringLiteral("2"));
    EXPECT_TRUE(waitFor([root] { return formulasOf(root).join(QString()).contains(u'2'); }))
        << formulasOf(root).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(root->functionLabel()->text().left(4), QStringLiteral("Note"));
    grabIfAsked(windowOf(c), QStringLiteral("palette_story_%1_editing").arg(QLatin1String(row.name)));

    // A click on the empty canvas ends the edit.
    QWidget *viewport = viewportOf(c);
    clickThroughWindow(viewport, QPoint(12, viewport->height() - 12));
    ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    QTest::qWait(20);
    EXPECT_EQ(c->latexView->isVisible(), row.pinned);
    grabIfAsked(windowOf(c), QStringLiteral("palette_story_%1_ended").arg(QLatin1String(row.name)));

    const QString id = c->selectedMapModel()->identifier();
    const QString stored = storedColumn(id, QStringLiteral("formulaString")).join(QString());
    EXPECT_TRUE(stored.contains(QStringLiteral("\\\\alpha"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\\\\sqrt"))) << stored.toStdString();
    EXPECT_TRUE(storedColumn(id).join(QString()).contains(QStringLiteral("Note")));
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteStory,
                         ::testing::Values(PaletteRow{"unpinned", false}, PaletteRow{"pinned", true}),
                         [](const ::testing::TestParamInfo<PaletteRow> &info) { return std::string(info.param.name); });

// The palette goes with the edit however the formula came and whether or
// not it was left first: a picked suggestion or Ctrl+1's empty formula,
// left with Escape (which leaves the formula but not the edit) or still
// active when the edit ends.
struct ClosingRow {
    const char *name;
    const char *typed;
    bool escape;
};

class PaletteClosingStory : public AppStory, public ::testing::WithParamInterface<ClosingRow>
{
};

TEST_P(PaletteClosingStory, ThePaletteGoesWithTheEdit)
{
    const ClosingRow row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXMapNodeView *root = rootOf(c);
    doubleClickThroughWindow(viewportOf(c), viewportPointOf(c, root));
    ASSERT_TRUE(waitFor([root] { return root->isEditing(); }));
    type(c, QString::fromLatin1(row.typed));
    key(c, Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([root] { return !root->functionLabel()->formulas().isEmpty(); }));
    // Either way the palette is open over the edited node.
    ASSERT_TRUE(waitFor([c] { return c->latexView->isVisible(); }));
    if (row.escape) {
        key(c, Qt::Key_Escape);
        QTest::qWait(20);
    }
    QWidget *viewport = viewportOf(c);
    clickThroughWindow(viewport, QPoint(12, viewport->height() - 12));
    ASSERT_TRUE(waitFor([root] { return !root->isEditing(); }));
    QTest::qWait(20);
    EXPECT_FALSE(c->latexView->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteClosingStory,
                         ::testing::Values(ClosingRow{"suggestion_escape", "sqrt", true},
                                           ClosingRow{"ctrl1_escape", "Note ", true},
                                           ClosingRow{"ctrl1_in_formula", "Note ", false}),
                         [](const ::testing::TestParamInfo<ClosingRow> &info) { return std::string(info.param.name); });
