// The node's context menu: items, separators, titles, key equivalents and
// initial states; the states at each opening (normal, editing, reduced);
// the submenus; recovering lost children; right presses through the window.

#include "node_fixture.h"

#include "common/widgets/VUAlertPopover.h"
#include "mapview/layout/PXLayoutPass.h"
#include "platform/Bundle.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QAction>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

// Checks the node's context menu as built, as refreshed for each opening and as popped up by a
// real right press. build() loads a small map onto a recording canvas whose delegate logs the
// menu's calls, and has to run first. showView() adds a window for the tests that need alerts or
// mouse input. Item states are brought up to date by configMenuItemState() or by menuForEvent(),
// so tests call one of these after changing a node and before reading its items. TearDown() closes
// alerts that are still open and drops the window before the base fixture is taken down.
class MenuTest : public NodeTest
{
protected:
    // Root, main "a" (with child "leaf"), annotation "note", picture "pic".
    void build()
    {
        auto a = node("a", QStringLiteral("first"), 1);
        auto note = node("note", QStringLiteral("note"), 3);
        auto pic = node("pic", QStringLiteral(""), 4);
        auto leaf = node("leaf", QStringLiteral("leaf"), 2);
        map = storedMap(0, 0, {a, note, pic}, {leaf});
        root = loadViews(map);
        ASSERT_NE(root, nullptr);
        canvas.map = map;
        // Lets the test read what a triggered menu entry reports, through delegate.calls.
        canvas.delegate = &delegate;
        canvas.show(root);
        root->refreshWithLayoutType(0);
        updateLayoutWithOrigin(*root, QPointF(0, 0), false);
    }

    // Call after build(). The view shows the canvas's own scene, so it needs the node views in
    // place; tests that just read menu items do without it.
    void showView()
    {
        graphics = std::make_unique<QGraphicsView>(&canvas.scene);
        graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        graphics->resize(1000, 800);
        graphics->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graphics.get()));
    }

    void TearDown() override
    {
        // A failed check can leave an alert open. Clicking its last button closes it the way a
        // user would, so it does not leak into the next test.
        for (VUAlertPopover *p : VUAlertPopover::liveList())
            if (p->alert() && !p->alert()->buttons().isEmpty())
                p->alert()->buttons().last()->click();
        // The view shows the canvas's scene and must be gone before the base fixture takes its own
        // things down.
        graphics.reset();
        NodeTest::TearDown();
    }

    // "T" for a shown item, "-" for a separator; hidden items are left out.
    static QStringList shape(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            if (a->isSeparator())
                out << QStringLiteral("-");
            else if (a->isVisible())
                out << a->text();
        return out;
    }

    PXMapModelPtr map;
    // Null until build() has loaded the views.
    PXMapNodeView *root = nullptr;
    RecordingCanvas canvas;
    RecordingDelegate delegate;
    // Empty unless showView() ran. Being declared after the canvas, it is also destroyed before
    // it, so the view does not outlive its scene.
    std::unique_ptr<QGraphicsView> graphics;
};

TEST_F(MenuTest, ItemsSeparatorsTitlesAndKeysOfANewMenu)
{
    build();
    PXMapNodeView *a = child(root, 0);
    QMenu *menu = a->menu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction *> actions = menu->actions();
    // 22 items and 8 separators. Items added to the menu change this number, the expected list and
    // the separator positions below.
    ASSERT_EQ(actions.size(), 30);
    int separators = 0;
    QList<QAction *> items;
    for (QAction *action : actions) {
        if (action->isSeparator())
            ++separators;
        else
            items << action;
    }
    EXPECT_EQ(separators, 8);
    const QList<QAction *> expected{
        a->createSubnodeItem(), a->createSubmarkItem(), a->imageItem(), a->phonePhotoItem(), a->cameraPhotoItem(),
        a->clockRotateImageItem(),
        a->anticlockRotateImageItem(), a->createSubmapItem(), a->makeItem(), a->addItem(), a->openItem(),
        a->hideAllChildItem(), a->showAllChildItem(), a->formulaItem(), a->shotItem(), a->imageCopyItem(),
        a->cutItem(), a->copyItem(), a->pasteItem(), a->deleteItem(), a->propertyItem(), a->findLossItem()};
    EXPECT_EQ(items, expected);
    // Separators follow items 7, 11, 13, 14, 15, 16, 19 and 20.
    QList<int> after;
    // Counts the items passed so far, and each separator records that number: the first 7 means it
    // follows the anticlockwise rotation item. Two separators in a row would show as the same
    // number twice.
    int count = 0;
    for (QAction *action : actions) {
        if (action->isSeparator())
            after << count;
        else
            ++count;
    }
    EXPECT_EQ(after, (QList<int>{7, 11, 13, 14, 15, 16, 19, 20}));

    // Titles: the table's text, else the default, else the key.
    EXPECT_EQ(a->cutItem()->text(), Bundle::localizedString("Cut_PS", "PXLocalize"));
    EXPECT_EQ(a->hideAllChildItem()->text(), Bundle::localizedString("Collapse all subnodes", "PXLocalize1_6"));
    EXPECT_EQ(a->imageCopyItem()->text(),
              Bundle::localizedString("Copy Screenshot to clipboard", "PXLocalize1_4.string"));
    // The third argument is the text to use when the table has no entry for the key.
    EXPECT_EQ(a->findLossItem()->text(),
              Bundle::localizedString("recover_lost_node", "PXLocalize1_6", "Recover lost child nodes"));

    struct Key { QAction *item; QKeySequence keys; };
    // In Qt, CTRL stands for the Command key on macOS, so these sequences cover both platforms.
    for (const Key &k : {Key{a->createSubnodeItem(), QKeySequence(Qt::Key_Return)},
                         Key{a->createSubmarkItem(), QKeySequence(Qt::SHIFT | Qt::Key_Tab)},
                         Key{a->formulaItem(), QKeySequence(Qt::CTRL | Qt::Key_1)},
                         Key{a->cutItem(), QKeySequence(Qt::CTRL | Qt::Key_X)},
                         Key{a->copyItem(), QKeySequence(Qt::CTRL | Qt::Key_C)},
                         Key{a->pasteItem(), QKeySequence(Qt::CTRL | Qt::Key_V)},
                         Key{a->deleteItem(), QKeySequence(Qt::Key_Backspace)}}) {
        SCOPED_TRACE(k.item->text().toStdString());
        EXPECT_EQ(k.item->shortcut(), k.keys);
        EXPECT_EQ(k.item->shortcutContext(), Qt::WidgetShortcut) << "keys act through the window's routing";
        EXPECT_TRUE(k.item->isShortcutVisibleInContextMenu());
    }
    EXPECT_TRUE(a->imageItem()->shortcut().isEmpty());
}

TEST_F(MenuTest, InitialStatesByNodeType)
{
    build();
    // One row per kind of node, read from a new menu with no refresh before. The root can be
    // neither cut nor deleted, annotations and pictures take no submap and no paste, and the
    // picture alone has no insert function.
    struct Row { PXMapNodeView *node; bool cut, del, submap, paste, formula; };
    for (const Row &r : {Row{root, false, false, true, true, true},
                         Row{child(root, 0), true, true, true, true, true},
                         Row{child(root, 1), true, true, false, false, true},
                         Row{child(root, 2), true, true, false, false, false}}) {
        SCOPED_TRACE(r.node->type);
        EXPECT_EQ(r.node->cutItem()->isEnabled(), r.cut);
        EXPECT_EQ(r.node->deleteItem()->isEnabled(), r.del);
        EXPECT_EQ(r.node->createSubmapItem()->isEnabled(), r.submap);
        EXPECT_EQ(r.node->pasteItem()->isEnabled(), r.paste);
        EXPECT_EQ(r.node->formulaItem()->isEnabled(), r.formula);
        EXPECT_FALSE(r.node->openItem()->isEnabled()) << "no linked maps";
    }
}

TEST_F(MenuTest, StatesInNormalEditingAndReducedMode)
{
    build();
    PXMapNodeView *a = child(root, 0);
    // Besides returning the menu, this refreshes the item states and attaches the submenus that
    // the next checks read.
    ASSERT_NE(a->menuForEvent(ViewEvent()), nullptr);
    EXPECT_TRUE(a->makeItem()->isEnabled()) << "a main node with a child";
    EXPECT_TRUE(a->shotItem()->isEnabled());
    ASSERT_NE(a->shotItem()->menu(), nullptr);
    EXPECT_EQ(a->shotItem()->menu()->actions().size(), 2);
    ASSERT_NE(a->propertyItem()->menu(), nullptr);
    EXPECT_EQ(a->propertyItem()->menu()->actions().first()->text(),
              Bundle::localizedString("Expand/Collapse Right Toolbar", "PXLocalize1_4.string"));
    // Rotation is for pictures, and this is a main node; the picture further down has it enabled.
    EXPECT_FALSE(a->clockRotateImageItem()->isEnabled());
    // Kept as the reference for the reopening below. As shape() leaves hidden items out, a size of
    // 30 means that each item is visible.
    const QStringList normal = shape(a->menu());
    EXPECT_EQ(normal.count(QStringLiteral("-")), 8);
    EXPECT_EQ(normal.size(), 30) << "everything shows";

    // Reduced set of the more-features button, then a plain opening again.
    a->setMoreBtnClicked(true);
    // The flag serves a single refresh, which the setter runs at once. Were it kept, later plain
    // openings would show the reduced set too.
    EXPECT_FALSE(a->moreBtnClicked) << "cleared by the refresh";
    for (QAction *hidden : {a->createSubnodeItem(), a->deleteItem(), a->clockRotateImageItem(),
                            a->anticlockRotateImageItem(), a->cutItem(), a->copyItem(), a->pasteItem(),
                            a->shotItem(), a->imageCopyItem(), a->formulaItem(), a->propertyItem()})
        EXPECT_FALSE(hidden->isVisible()) << hidden->text().toStdString();
    for (QAction *shown : {a->createSubmarkItem(), a->imageItem(), a->phonePhotoItem(), a->cameraPhotoItem(),
                           a->createSubmapItem(), a->makeItem(),
                           a->addItem(), a->openItem(), a->hideAllChildItem(), a->showAllChildItem(),
                           a->findLossItem()})
        EXPECT_TRUE(shown->isVisible()) << shown->text().toStdString();
    a->menuForEvent(ViewEvent());
    EXPECT_EQ(shape(a->menu()), normal) << "the next opening shows them again";

    // Editing: only cut, copy, paste, insert function, attributes and recovery stay.
    a->becomeEditing();
    ASSERT_TRUE(a->isEditing());
    // Editing state is picked up on the next opening, so the menu is asked for again before its
    // items are read.
    a->menuForEvent(ViewEvent());
    QStringList visible;
    // Separators are skipped, so this compares the items alone; they come in menu order, with
    // insert function before cut.
    for (QAction *item : a->menu()->actions())
        if (!item->isSeparator() && item->isVisible())
            visible << item->text();
    EXPECT_EQ(visible, (QStringList{a->formulaItem()->text(), a->cutItem()->text(), a->copyItem()->text(),
                                    a->pasteItem()->text(), a->propertyItem()->text(), a->findLossItem()->text()}));
    EXPECT_TRUE(a->cutItem()->isEnabled());
    // Root: cut works on the edited text.
    root->becomeEditing();
    // The root's cut item is off in a new menu, since the node itself cannot be cut. While
    // editing, it acts on the text and turns on; delete stays off.
    root->configMenuItemState();
    EXPECT_TRUE(root->cutItem()->isEnabled());
    EXPECT_FALSE(root->deleteItem()->isEnabled());
    root->endEditing();

    // Picture node: rotation yes, insert function no.
    PXMapNodeView *pic = child(root, 2);
    // Refreshes the states directly, without going through an opening.
    pic->configMenuItemState();
    EXPECT_TRUE(pic->clockRotateImageItem()->isEnabled());
    EXPECT_FALSE(pic->formulaItem()->isEnabled());
    EXPECT_FALSE(pic->makeItem()->isEnabled());
    EXPECT_TRUE(pic->phonePhotoItem()->isEnabled());

    // Photos go into picture children: not under annotations.
    PXMapNodeView *note = child(root, 1);
    note->configMenuItemState();
    EXPECT_FALSE(note->phonePhotoItem()->isEnabled());
    EXPECT_FALSE(note->cameraPhotoItem()->isEnabled());
}

TEST_F(MenuTest, ReadOnlyMapsHaveNoMenu)
{
    build();
    // Set on the root, yet it takes effect for its child as well: preview mode reaches the whole
    // tree.
    root->setPreviewMode(true);
    EXPECT_EQ(child(root, 0)->menuForEvent(ViewEvent()), nullptr);
}

TEST_F(MenuTest, ExportOpenAndLinkSubmenus)
{
    build();
    PXMapNodeView *a = child(root, 0);
    PXMapNodeView *leaf = child(a, 0);
    EXPECT_EQ(leaf->exportMenu(), nullptr) << "a leaf exports nothing";
    // The caller owns the returned menu, hence the unique_ptr here and for the open and link menus
    // below.
    std::unique_ptr<QMenu> exports(a->exportMenu());
    ASSERT_NE(exports, nullptr);
    ASSERT_EQ(exports->actions().size(), 2);
    EXPECT_EQ(exports->actions()[0]->text(), Bundle::localizedString("Export_As_File", "PXLocalize1_2"));
    EXPECT_EQ(exports->actions()[1]->text(), Bundle::localizedString("Export_As_Image", "PXLocalize1_2"));
    EXPECT_TRUE(exports->actions()[0]->shortcut().isEmpty());

    // Two more maps in the project: "Other" at the top, "Sub" linked below the map.
    auto other = mapWithNodes(QStringLiteral("O"), QStringLiteral("Other"));
    auto sub = mapWithNodes(QStringLiteral("S"), QStringLiteral("Sub"));
    // Puts "Other" at the top level of the project and "Sub" below the test's map, so that maps
    // from both places are offered.
    contain(m_project->rootFileModel(), {other});
    contain(map, {sub});
    for (const PXMapModelPtr &m : {other, sub})
        m->setWorkSpaceModel(m_project);
    map->setWorkSpaceModel(m_project);

    EXPECT_EQ(a->openSubMenu(), nullptr) << "no linked maps";
    // The submenu follows this list: one entry per linked map, in the same order, with the map
    // itself in the entry's data.
    a->nodeModel->setContentMapModels({other, sub});
    std::unique_ptr<QMenu> open(a->openSubMenu());
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->actions().size(), 2);
    EXPECT_EQ(open->actions()[0]->text(), QStringLiteral("Other"));
    EXPECT_EQ(open->actions()[1]->text(), QStringLiteral("Sub"));
    EXPECT_EQ(open->actions()[1]->data().value<PXMapModelPtr>(), sub);
    // Triggering the entry runs its action without showing the menu. The exact list below also
    // proves that nothing was reported to the delegate before.
    open->actions()[1]->trigger();
    EXPECT_EQ(delegate.calls, QStringList{"didSelectedMapModel:Sub:-"});

    // Linkable: the maps of the project but the node's own.
    std::unique_ptr<QMenu> add(a->addSubMenu());
    ASSERT_NE(add, nullptr);
    QStringList names;
    for (QAction *item : add->actions())
        names << item->text();
    // "Map" is the map the node itself lives in, which cannot be linked to its own node.
    EXPECT_FALSE(names.contains(QStringLiteral("Map")));
    EXPECT_TRUE(names.contains(QStringLiteral("Other")));
    // Each entry carries its map as data, so the action does not have to find it again by name,
    // which need not be unique.
    EXPECT_EQ(add->actions().first()->data().value<PXMapModelPtr>()->name(), names.first());
    EXPECT_EQ(child(root, 1)->addSubMenu(), nullptr) << "annotations never link";
    EXPECT_EQ(child(root, 2)->addSubMenu(), nullptr);

    // The states follow the submenus.
    a->configMenuItemState();
    // Both items depend on what their submenus hold: open turns on now that maps are linked, and
    // link because the project has other maps to offer.
    EXPECT_TRUE(a->openItem()->isEnabled());
    EXPECT_TRUE(a->addItem()->isEnabled());
    // The attached link submenu gets its entries when it opens.
    QMenu *linked = a->addItem()->menu();
    ASSERT_NE(linked, nullptr);
    // Emitting the signal by hand fills the menu as a real opening would, without popping it up.
    emit linked->aboutToShow();
    ASSERT_EQ(linked->actions().size(), add->actions().size());
    EXPECT_EQ(linked->actions().first()->text(), names.first());
    // Taken before the trigger, so that the check can ask the map itself who links to it once the
    // action has run.
    const PXMapModelPtr first = linked->actions().first()->data().value<PXMapModelPtr>();
    linked->actions().first()->trigger();
    EXPECT_EQ(first->sourceNodeModel(), a->nodeModel) << "linked through the entry";
    child(root, 1)->configMenuItemState();
    EXPECT_FALSE(child(root, 1)->addItem()->isEnabled());
    // A disabled item has no submenu attached, so there is nothing left to open by hovering over
    // it. The leaf's export item below follows the same rule.
    EXPECT_EQ(child(root, 1)->addItem()->menu(), nullptr);
    leaf->configMenuItemState();
    EXPECT_FALSE(leaf->shotItem()->isEnabled());
    EXPECT_EQ(leaf->shotItem()->menu(), nullptr);
}

TEST_F(MenuTest, RecoveringLostChildren)
{
    build();
    showView();
    PXMapNodeView *a = child(root, 0);
    // A known history is put in place so that the two outcomes can be told apart: same pointer
    // kept, or null.
    auto undo = std::make_shared<UndoManager>();
    map->setUndoManager(undo);

    // First round, with nothing lost: a notice with a single button, and neither the map nor its
    // history is touched.
    a->findLossNode();
    ASSERT_EQ(VUAlertPopover::liveList().size(), 1);
    Alert *alert = VUAlertPopover::liveList().first()->alert();
    EXPECT_EQ(alert->informativeText(),
              Bundle::localizedString("recover_lost_node_no", "PXLocalize1_6", "No missing child node"));
    EXPECT_EQ(alert->buttons().size(), 1);
    // Closes the notice. The second round expects an empty list of alerts, so this one must not
    // linger.
    alert->buttons().first()->click();
    EXPECT_EQ(map->undoManager(), undo) << "the history stays";
    EXPECT_FALSE(canvas.calls.contains(QStringLiteral("loadData:0")));

    // A stored child of "a" that "a" does not list.
    auto lost = node("lost", QStringLiteral("lost"), 2);
    // The new row names "a" as its parent while the child list of "a" does not know it. This
    // mismatch is what makes a node lost.
    lost->PXNodeBaseModel::setParentIdentifier(QStringLiteral("a"));
    lost->PXNodeBaseModel::setMapIdentifier(map->identifier());
    // The row has to be in the store before the search, which compares stored children with the
    // list the node holds.
    lost->saveDataToLocal(7);
    a->findLossNode();
    EXPECT_TRUE(VUAlertPopover::liveList().isEmpty());
    // Finding a lost child reloads the canvas without asking. The history goes with it, since its
    // steps belong to the tree as it was before the reload.
    EXPECT_TRUE(canvas.calls.contains(QStringLiteral("loadData:0")));
    EXPECT_EQ(map->undoManager(), nullptr) << "the history is dropped";
}

TEST_F(MenuTest, ARightPressPopsTheMenuUpUnlessReadOnly)
{
    build();
    showView();
    PXMapNodeView *a = child(root, 0);
    QWindow *window = graphics->windowHandle();
    const QRectF label = a->functionLabel()->sceneBoundingRect();
    graphics->centerOn(label.center());
    // Stays valid for the second press too, as the view is not scrolled again in between.
    const QPoint p = graphics->mapFromScene(label.center());
    QTest::mousePress(window, Qt::RightButton, {}, p);
    QTest::mouseRelease(window, Qt::RightButton, {}, p);
    // The check runs while the menu is up, so the opening must not block; a menu run in its own
    // loop would hold the test here.
    ASSERT_TRUE(a->menu()->isVisible());
    EXPECT_TRUE(a->shotItem()->isEnabled()) << "states refreshed for the opening";
    // Hidden first, so that a visible menu at the end could stem only from the second press.
    a->menu()->hide();

    // From here the same press at the same point must leave the menu closed; the read-only state
    // is the sole difference.
    root->setPreviewMode(true);
    QTest::mousePress(window, Qt::RightButton, {}, p);
    QTest::mouseRelease(window, Qt::RightButton, {}, p);
    EXPECT_FALSE(a->menu()->isVisible());
}
