#pragma once

// What the stories that edit formulas in node text share: the edit of a
// node started and ended as a student does, the node's active formula
// editor, a template of the symbol palette clicked into it, and the stored
// formulas read back from the database file.

#include "e2e_fixture.h"

#include "common/grid/DWGridView.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "formulawidgets/editor/MTEditableMathLabel_Mac.h"
#include "formulawidgets/label/PXFunctionLabel.h"

class FormulaEditStory : public AppStory
{
protected:
    // Two quick clicks on the node start its edit; its text is selected.
    static bool edit(PXMainViewController *c, PXMapNodeView *node)
    {
        doubleClickNode(c, node);
        return waitFor([node] { return node->isEditing(); });
    }

    static MTEditableMathLabel_Mac *activeEditor(PXMapNodeView *node) { return node->functionLabel()->activeEditor(); }

    // Escape leaves an active formula (a first one may only hide the
    // popup; Return in a table would add a row), then Return ends the edit.
    static bool endEdit(PXMainViewController *c, PXMapNodeView *node)
    {
        for (int i = 0; i < 3 && activeEditor(node); ++i) {
            key(c, Qt::Key_Escape);
            waitFor([node] { return !activeEditor(node); }, 500);
        }
        if (node->isEditing())
            key(c, Qt::Key_Return);
        return waitFor([node] { return !node->isEditing(); });
    }

    // The shown tile of a palette grid at an index, once the grid shows it.
    static QWidget *tileOf(DWGridView *grid, qint64 index)
    {
        QWidget *tile = nullptr;
        waitFor([&] {
            tile = grid && index >= 0 ? qobject_cast<QWidget *>(grid->visibleItemAtIndex(index)) : nullptr;
            return tile && tile->isVisible();
        });
        return tile;
    }

    // A click on a template tile of the palette (its templates group), once
    // the palette shows. The templates group shows first; a click on the
    // group already shown would rename it.
    static bool clickTemplate(PXMainViewController *c, const QString &name)
    {
        if (!waitFor([c] { return c->latexView->isVisible(); }))
            return false;
        PXLatexNewView *palette = c->latexPalette;
        if (!palette->latexItems.contains(name)) {
            QWidget *templates = tileOf(palette->latexFileGridView(), 0);
            if (!templates)
                return false;
            clickThroughWindow(templates);
        }
        if (!waitFor([palette, &name] { return palette->latexItems.contains(name); }))
            return false;
        QWidget *tile = tileOf(palette->latexListView(), palette->latexItems.indexOf(name));
        if (!tile)
            return false;
        clickThroughWindow(tile);
        return true;
    }

    // The stored formulas of the map's node row `row`, as LaTeX.
    QStringList storedFormulas(PXMainViewController *c, int row = 0) const
    {
        return storedLatexOf(
            storedColumn(c->selectedMapModel()->identifier(), QStringLiteral("formulaString")).value(row));
    }
};
