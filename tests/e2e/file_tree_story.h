#pragma once

// The project window's file tree as a student uses it: a map's row found
// and clicked, a new map from the toolbar, a map or folder moved to the
// trash through its row's menu.

#include "e2e_fixture.h"

#include "common/widgets/PXPopover.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"


class FileTreeStory : public AppStory
{
protected:
    static PXOutlineView *treeOf(PXMainViewController *c) { return c->mainEvent()->fileListView(); }

    // The file-tree row of a map or folder, -1 when it has none.
    static int rowOf(PXMainViewController *c, const PXMapModelPtr &model)
    {
        return model ? rowOf(c, model->identifier()) : -1;
    }

    // The same by the map's or folder's identifier (which stays across a
    // restart, where its model does not).
    static int rowOf(PXMainViewController *c, const QString &identifier)
    {
        PXOutlineView *tree = treeOf(c);
        for (int row = 0; row < tree->numberOfRows(); ++row)
            if (const std::shared_ptr<PXTreeNode> item = tree->treeNodeAtRow(row);
                item && item->nodeModel() && item->nodeModel()->identifier() == identifier)
                return row;
        return -1;
    }

    // Where a row's centre lies in its window.
    static QPoint rowInWindow(PXMainViewController *c, int row)
    {
        PXOutlineView *tree = treeOf(c);
        return tree->viewport()->mapTo(windowOf(c), tree->visualRect(tree->indexOfRow(row)).center());
    }

    static void clickRow(PXMainViewController *c, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(windowOf(c)->windowHandle(), button, Qt::NoModifier, rowInWindow(c, row));
    }

    // The toolbar's new-map button: the new map opens with its root in
    // edit, which Escape ends. The new map, or null.
    static PXMapModelPtr newMapFromToolbar(PXMainViewController *c)
    {
        const PXMapModelPtr before = c->selectedMapModel();
        clickThroughWindow(c->addFileBtn);
        if (!waitFor([&] { return c->selectedMapModel() && c->selectedMapModel() != before; }))
            return nullptr;
        const PXMapModelPtr map = c->selectedMapModel();
        if (!waitFor([&] { return canvasOf(c)->editNode() && canvasOf(c)->editNode() == rootOf(c); }))
            return nullptr;
        key(c, Qt::Key_Escape);
        return waitFor([&] { return !canvasOf(c)->editNode() && !c->mapView()->editPending(); }) ? map : nullptr;
    }

    // Right-click on the row and the item of that title in its menu; false
    // when the menu has no such item.
    static bool chooseFromRowMenu(PXMainViewController *c, int row, const QString &title)
    {
        clickRow(c, row, Qt::RightButton);
        QAction *item = menuItemTitled(c->rightClickMenu, title);
        if (!item)
            return false;
        item->trigger();
        c->rightClickMenu->hide();
        return true;
    }

    // Delete from the row's menu, OK in the question beside the row: the
    // map or folder goes to the local trash.
    static bool trashRow(PXMainViewController *c, int row)
    {
        if (!chooseFromRowMenu(c, row, localizedText("common.Delete", "Localize")))
            return false;
        QPushButton *ok = nullptr;
        const QString okText = localizedText("DuveVOV", "Localize", "OK");
        const bool asked = waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<PXPopover *>(w); p && p->isVisible())
                    for (QPushButton *b : p->findChildren<QPushButton *>())
                        if (b->text() == okText)
                            ok = b;
            return ok != nullptr;
        });
        if (!asked)
            return false;
        clickThroughWindow(ok);
        return true;
    }
};
