// The file side of a project window as a student meets it: a map moved to
// the trash while tabs are open leaves no root of it on the canvas (nothing
// typed there is stored under a map that is gone), a long project name
// leaves the canvas its room, and a rename shows only what it will store
// and is cancelled by Escape.

#include "file_tree_story.h"

#include "common/widgets/SmallViews.h"
#include "projects/PXLabelBar.h"
#include "projects/PXMainControllerEvent.h"

#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>

#include <optional>

class FileSideStory : public FileTreeStory
{
protected:
    static PXLabelBar *tabsOf(PXMainViewController *c) { return qobject_cast<PXLabelBar *>(c->labelBar); }

    // A double click on a map's row: the map gets a tab.
    static bool openInTab(PXMainViewController *c, const PXMapModelPtr &map)
    {
        const int row = rowOf(c, map);
        if (row < 0)
            return false;
        QTest::mouseDClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, rowInWindow(c, row));
        return waitFor([&] { return c->tabBar()->items().contains(map); });
    }

    // Until no load is under way and no edit is about to start.
    static bool canvasAtRest(PXMainViewController *c)
    {
        return waitFor([c] { return !c->mapView()->comingMapModel() && !c->mapView()->editPending(); });
    }

    // Node rows whose map has no row in the file table.
    int orphanNodeRows() const
    {
        return storedCount(QStringLiteral(
            "select count(*) from t1_node where mapIdentifier not in (select identifier from t1_file)"));
    }

    bool mapIsStored(const PXMapModelPtr &map) const
    {
        return map && storedCount(QStringLiteral("select count(*) from t1_file where identifier = ?"),
                                  {map->identifier()}) == 1;
    }

    // What the canvas shows stands for a stored map: no map at all, or a
    // stored map whose node views are all its own.
    ::testing::AssertionResult canvasStandsForAStoredMap(PXMainViewController *c) const
    {
        const PXMapModelPtr shown = c->mapView()->mapModel();
        PXMapNodeView *root = rootOf(c);
        if (!root)
            return ::testing::AssertionSuccess() << "an empty canvas";
        if (!shown)
            return ::testing::AssertionFailure() << "node views without a map";
        if (!mapIsStored(shown))
            return ::testing::AssertionFailure() << "the canvas shows \"" << shown->name().toStdString()
                                                 << "\", which has no row in the file table";
        for (PXMapNodeView *view : nodeViewsBelow(root))
            if (!view->nodeModel || view->nodeModel->mapIdentifier() != shown->identifier())
                return ::testing::AssertionFailure() << "a node view of another map";
        return ::testing::AssertionSuccess();
    }
};

// ---- The open map moved to the trash while a tab is open ----------------------------
//
// The student's steps: a child "keep" under the first map's root, that map
// opened in a tab, a new map from the toolbar, and the new map (open, with
// no tab) moved to the trash. The canvas then shows the tab's map, its row
// and tab selected; what is typed next goes into that map, stays after a
// restart, and no node row is left for a map that is gone.

TEST_F(FileSideStory, TheOpenMapMovedToTheTrashUnderATabLeavesTheTabsMapShown)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr first = c->selectedMapModel();
    ASSERT_NE(childTypedInto(c, rootOf(c), QStringLiteral("keep")), nullptr);
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([c] { return !editedNode(c); }));
    ASSERT_TRUE(openInTab(c, first));
    const PXMapModelPtr fresh = newMapFromToolbar(c);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(c->mapView()->mapModel(), fresh);

    ASSERT_TRUE(trashRow(c, rowOf(c, fresh)));
    ASSERT_TRUE(waitFor([&] { return rowOf(c, fresh) < 0; })) << "the new map left the tree";
    ASSERT_TRUE(waitFor([&] { return c->mapView()->mapModel() == first && rootOf(c); }))
        << "the canvas shows the tab's map";
    ASSERT_TRUE(canvasAtRest(c));
    EXPECT_TRUE(canvasStandsForAStoredMap(c));
    EXPECT_EQ(c->selectedMapModel(), first);
    EXPECT_EQ(treeOf(c)->selectedRow(), rowOf(c, first)) << "the shown map's row is selected";
    EXPECT_EQ(c->tabBar()->selectedIndex(), 0) << "and its tab";

    // What is typed next goes into the shown map.
    ASSERT_NE(childTypedInto(c, rootOf(c), QStringLiteral("ghost")), nullptr);
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([c] { return !editedNode(c); }));
    EXPECT_EQ(orphanNodeRows(), 0);
    EXPECT_TRUE(storedColumn(first->identifier()).contains(QStringLiteral("ghost")));

    const QString firstId = first->identifier();
    PXMainViewController *again = restartToLastProject();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(storedColumn(firstId).contains(QStringLiteral("ghost")));
    EXPECT_TRUE(storedColumn(firstId).contains(QStringLiteral("keep")));
    EXPECT_EQ(orphanNodeRows(), 0);
}

// ---- Other roads to a map that leaves the canvas ---------------------------------------
//
// Each road ends with the canvas on a stored map (the tab's first, else the
// project's first map) or on no map at all; keys typed then store nothing
// under a map that is gone.

namespace {

struct LeavingRoad
{
    const char *name;
    // Plays the road from a new project whose first map is given; gives
    // the map the canvas is then to show (null for none), or nothing when
    // the road could not be played.
    std::function<std::optional<PXMapModelPtr>(PXMainViewController *, const PXMapModelPtr &first)> play;
};

} // namespace

class FileSideRoadStory : public FileSideStory
{
protected:
    // A new folder after the selected row, its rename left as it opened
    // (Return keeps the name), and a new map inside it, open on the canvas.
    static PXMapModelPtr mapInNewFolder(PXMainViewController *c, PXMapModelPtr *folder)
    {
        clickThroughWindow(c->addGroupBtn);
        if (!waitFor([c] { return c->mainEvent()->textFieldInRenameView() != nullptr; }))
            return nullptr;
        QTest::keyClick(c->mainEvent()->textFieldInRenameView(), Qt::Key_Return);
        if (!waitFor([c] { return c->mainEvent()->textFieldInRenameView() == nullptr; }))
            return nullptr;
        const std::shared_ptr<PXTreeNode> item = treeOf(c)->treeNodeAtRow(treeOf(c)->selectedRow());
        if (!item || item->type() != PXTreeNode::Folder)
            return nullptr;
        *folder = item->nodeModel();
        const PXMapModelPtr map = newMapFromToolbar(c);
        return map && map->parentFileModel() == *folder ? map : nullptr;
    }

    // The close button of a map's tab, shown by the pointer over the tab.
    static bool closeTab(PXMainViewController *c, const PXMapModelPtr &map)
    {
        PXLabelBar *bar = tabsOf(c);
        const qsizetype i = bar->items().indexOf(map);
        if (i < 0)
            return false;
        PXLabelBarCell *cell = bar->labelCells().at(i);
        // The tabs slide into their places first.
        if (!waitFor([cell] { return cell->width() > 100; }))
            return false;
        QTest::mouseMove(windowOf(c)->windowHandle(), bar->mapTo(windowOf(c), QPoint(bar->width() - 2, 2)));
        QTest::mouseMove(windowOf(c)->windowHandle(), cell->mapTo(windowOf(c), cell->rect().center()));
        if (!waitFor([cell] { return cell->cancelBtn()->isVisible(); }))
            return false;
        clickThroughWindow(cell->cancelBtn());
        return waitFor([&] { return !c->tabBar()->items().contains(map); });
    }
};

TEST_F(FileSideRoadStory, EveryRoadThatTakesTheOpenMapAwayLeavesAStoredMapOrNone)
{
    const std::vector<LeavingRoad> roads = {
        {"a folder holding the open map goes to the trash while a tab is open",
         [](PXMainViewController *c, const PXMapModelPtr &first) -> std::optional<PXMapModelPtr> {
             if (!openInTab(c, first))
                 return std::nullopt;
             PXMapModelPtr folder;
             if (!mapInNewFolder(c, &folder) || !trashRow(c, rowOf(c, folder)))
                 return std::nullopt;
             return first;
         }},
        {"the open map goes to the trash from under its own tab, beside another tab",
         [](PXMainViewController *c, const PXMapModelPtr &first) -> std::optional<PXMapModelPtr> {
             const PXMapModelPtr second = openInTab(c, first) ? newMapFromToolbar(c) : nullptr;
             if (!second || !openInTab(c, second) || !trashRow(c, rowOf(c, second)))
                 return std::nullopt;
             return first;
         }},
        {"the map of a tab goes to the trash while another map is open",
         [](PXMainViewController *c, const PXMapModelPtr &first) -> std::optional<PXMapModelPtr> {
             const PXMapModelPtr second = openInTab(c, first) ? newMapFromToolbar(c) : nullptr;
             if (!second || !trashRow(c, rowOf(c, first)))
                 return std::nullopt;
             return second;
         }},
        {"the open map, the project's only one, goes to the trash",
         [](PXMainViewController *c, const PXMapModelPtr &first) -> std::optional<PXMapModelPtr> {
             if (!trashRow(c, rowOf(c, first)))
                 return std::nullopt;
             return PXMapModelPtr();
         }},
        {"the open map's tab is closed beside another tab",
         [](PXMainViewController *c, const PXMapModelPtr &first) -> std::optional<PXMapModelPtr> {
             const PXMapModelPtr second = openInTab(c, first) ? newMapFromToolbar(c) : nullptr;
             if (!second || !openInTab(c, second) || !closeTab(c, second))
                 return std::nullopt;
             return first;
         }},
        {"Delete pressed in the file tree",
         [](PXMainViewController *c, const PXMapModelPtr &first) -> std::optional<PXMapModelPtr> {
             clickRow(c, rowOf(c, first));
             key(c, Qt::Key_Delete);
             closeDialogs();
             return first;
         }},
    };
    const auto play = [this](const LeavingRoad &road) {
        PXMainViewController *c = startInNewProject();
        ASSERT_NE(c, nullptr);
        const PXMapModelPtr first = c->selectedMapModel();
        const std::optional<PXMapModelPtr> played = road.play(c, first);
        ASSERT_TRUE(played.has_value()) << "the road could not be played";
        const PXMapModelPtr expected = *played;
        if (expected)
            ASSERT_TRUE(waitFor([&] { return c->mapView()->mapModel() == expected && rootOf(c); }))
                << "the canvas shows " << (c->mapView()->mapModel() ? c->mapView()->mapModel()->name().toStdString()
                                                                   : std::string("nothing"));
        else
            ASSERT_TRUE(waitFor([&] { return rowOf(c, first) < 0; }));
        ASSERT_TRUE(canvasAtRest(c));
        EXPECT_TRUE(canvasStandsForAStoredMap(c));
        const int rowsBefore = storedCount(QStringLiteral("select count(*) from t1_node"));
        if (expected) {
            EXPECT_EQ(c->selectedMapModel(), expected);
            ASSERT_NE(childTypedInto(c, rootOf(c), QStringLiteral("after")), nullptr);
            key(c, Qt::Key_Escape);
            ASSERT_TRUE(waitFor([c] { return !editedNode(c); }));
            EXPECT_TRUE(storedColumn(expected->identifier()).contains(QStringLiteral("after")));
        } else {
            // An empty canvas takes no keys and no clicks.
            EXPECT_EQ(rootOf(c), nullptr);
            EXPECT_EQ(c->mapView()->mapModel(), nullptr);
            clickEmptyCanvas(c);
            key(c, Qt::Key_Return);
            type(c, QStringLiteral("ghost"));
            key(c, Qt::Key_Space);
            key(c, Qt::Key_Tab);
            key(c, Qt::Key_V, Qt::ControlModifier);
            key(c, Qt::Key_Z, Qt::ControlModifier);
            deliverQueuedEvents();
            EXPECT_EQ(rootOf(c), nullptr);
            EXPECT_EQ(editedNode(c), nullptr);
            EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_node")), rowsBefore);
        }
        EXPECT_EQ(orphanNodeRows(), 0);
    };
    for (const LeavingRoad &road : roads) {
        SCOPED_TRACE(road.name);
        play(road);
        quit();
        SetUp();
    }
}

// ---- A long project name ------------------------------------------------------------------
//
// A new project takes its name from the root's first text. A root of 240
// characters names it so; the left pane keeps its width range (it does not
// grow with the name), the canvas keeps its room, and the name shows
// elided.

TEST_F(FileSideStory, ALongProjectNameLeavesTheCanvasItsRoom)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const int paneBefore = c->leftListView->width();
    const int canvasBefore = viewportOf(c)->width();
    QString name;
    while (name.size() < 240)
        name += QStringLiteral("integration by parts ");
    name.truncate(240);
    name = name.trimmed();
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([c] { return editedNode(c) == rootOf(c); }));
    QTest::keyClick(windowOf(c)->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    typeAtOnce(c, name);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return c->spaceModel()->name() == name; })) << "the project takes the root's text";
    deliverQueuedEvents();
    ASSERT_TRUE(waitFor([&] { return c->leftListView->width() == paneBefore; }))
        << "the left pane grew to " << c->leftListView->width();
    EXPECT_LE(c->leftListView->width(), c->leftListView->maximumWidth());
    EXPECT_LE(c->leftListView->maximumWidth(), PXMainViewController::kLeftPaneMaxWidth);
    EXPECT_GE(viewportOf(c)->width(), canvasBefore - 2) << "the canvas kept its room";
    // The label keeps the whole name; what it draws is the name cut to its width.
    EXPECT_EQ(c->projectNameLabel->text(), name);
    auto *label = qobject_cast<PXElidedLabel *>(c->projectNameLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->elidedText().endsWith(QChar(0x2026))) << label->elidedText().toStdString();
    EXPECT_TRUE(name.startsWith(label->elidedText().chopped(1)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->elidedText()), label->contentsRect().width());
    EXPECT_LE(label->geometry().right(), c->leftListView->width());
    grabIfAsked(windowOf(c), QStringLiteral("long-project-name"));

    // The divider dragged far to the right stops at the pane's widest.
    auto *split = qobject_cast<QSplitter *>(c->leftListView->parentWidget());
    ASSERT_NE(split, nullptr);
    QWidget *handle = split->handle(1);
    const QPoint from = handle->mapTo(windowOf(c), handle->rect().center());
    QTest::mousePress(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(windowOf(c)->windowHandle(), from + QPoint(300, 0));
    QTest::mouseMove(windowOf(c)->windowHandle(), from + QPoint(600, 0));
    QTest::mouseRelease(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, from + QPoint(600, 0));
    deliverQueuedEvents();
    EXPECT_EQ(c->leftListView->width(), c->leftListView->maximumWidth());
}

// ---- Renames show what they will store; Escape cancels them -------------------------------
//
// A letter typed over a map's selected name shows that letter alone (the
// old name is not drawn under it) and is what Return stores; Escape in a
// map's, a folder's or the project's rename field keeps the old name and
// stores nothing.

class FileSideRenameStory : public FileSideStory
{
protected:
    // One column of a row, read from the database file itself.
    QString storedName(const QString &table, const QString &identifier) const
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        if (!db.open())
            return QStringLiteral("<no database>");
        PXResultSetPtr rs =
            db.executeQuery(QStringLiteral("select name from %1 where identifier = ?").arg(table), {identifier});
        return rs && rs->next() ? rs->stringForColumn(QStringLiteral("name")) : QStringLiteral("<no row>");
    }

    // The rename of a row opened from its context menu; its field, or null.
    static QLineEdit *renameRow(PXMainViewController *c, int row)
    {
        if (!chooseFromRowMenu(c, row, localizedText("gallery.Rename", "Localize")))
            return nullptr;
        QLineEdit *field = nullptr;
        waitFor([&] {
            field = c->mainEvent()->textFieldInRenameView();
            return field && field->hasFocus();
        });
        return field;
    }

    // How far right of the field's left edge something dark is drawn in
    // the field's place, as the window shows it (the field and what lies
    // under it).
    static int inkReach(QWidget *viewport, QLineEdit *field)
    {
        const QRect place = field->geometry();
        const QImage shot = viewport->grab(place).toImage();
        int reach = 0;
        for (int x = 0; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (qGray(shot.pixel(x, y)) < 96)
                    reach = std::max(reach, int(x / shot.devicePixelRatio()) + 1);
        return reach;
    }
};

TEST_F(FileSideRenameStory, ALetterTypedOverAMapsNameShowsAloneAndEscapeKeepsTheName)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr map = c->selectedMapModel();
    const QString name = QStringLiteral("Calculus II and statistics");
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([c] { return editedNode(c) == rootOf(c); }));
    QTest::keyClick(windowOf(c)->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    type(c, name);
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return map->name() == name; }));
    PXOutlineView *tree = treeOf(c);

    // A letter over the selected name: the field shows it alone.
    QLineEdit *field = renameRow(c, rowOf(c, map));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->selectedText(), name);
    type(c, QStringLiteral("Q"));
    ASSERT_EQ(field->text(), QStringLiteral("Q"));
    deliverQueuedEvents();
    grabIfAsked(windowOf(c), QStringLiteral("rename-typed-over"));
    const int letter = field->fontMetrics().horizontalAdvance(QStringLiteral("Q"));
    EXPECT_LE(inkReach(tree->viewport(), field), letter + 12) << "something beyond the typed letter is drawn";

    // Escape: the rename ends, the name stays and nothing is stored.
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([c] { return !c->mainEvent()->textFieldInRenameView(); }));
    deliverQueuedEvents();
    EXPECT_EQ(map->name(), name);
    EXPECT_EQ(storedName(QStringLiteral("t1_file"), map->identifier()), name);
    EXPECT_EQ(tree->model()->data(tree->indexOfRow(rowOf(c, map))).toString(), name);

    // Return stores what the field showed.
    field = renameRow(c, rowOf(c, map));
    ASSERT_NE(field, nullptr);
    type(c, QStringLiteral("Q"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return map->name() == QLatin1String("Q"); }));
    EXPECT_EQ(storedName(QStringLiteral("t1_file"), map->identifier()), QStringLiteral("Q"));

    // A new folder's rename, cancelled: it keeps the name it was made with.
    clickThroughWindow(c->addGroupBtn);
    ASSERT_TRUE(waitFor([c] {
        QLineEdit *f = c->mainEvent()->textFieldInRenameView();
        return f && f->hasFocus();
    }));
    const std::shared_ptr<PXTreeNode> folder = tree->treeNodeAtRow(tree->selectedRow());
    ASSERT_TRUE(folder && folder->type() == PXTreeNode::Folder);
    const QString folderName = folder->name();
    type(c, QStringLiteral("zz"));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([c] { return !c->mainEvent()->textFieldInRenameView(); }));
    EXPECT_EQ(folder->nodeModel()->name(), folderName);
    EXPECT_EQ(storedName(QStringLiteral("t1_file"), folder->nodeModel()->identifier()), folderName);
}

TEST_F(FileSideRenameStory, EscapeInTheProjectNameKeepsTheName)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const PXWorkSpaceModelPtr project = c->spaceModel();
    const QString name = project->name();
    QAction *rename = menuItemTitled(c->projectViewMenu, localizedText("gallery.Rename", "Localize"));
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    QLineEdit *field = nullptr;
    ASSERT_TRUE(waitFor([&] {
        field = c->mainEvent()->textFieldInRenameView();
        return field && field->hasFocus() && !field->isReadOnly();
    }));
    type(c, QStringLiteral("other"));
    ASSERT_EQ(field->text(), QStringLiteral("other"));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !c->mainEvent()->textFieldInRenameView(); })) << "Escape ends the rename";
    deliverQueuedEvents();
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_FALSE(field->isVisible() && field->text() != name) << "the field shows the old name or nothing";
    EXPECT_EQ(project->name(), name);
    EXPECT_EQ(c->projectNameLabel->text(), name);
    EXPECT_EQ(windowOf(c)->windowTitle(), name);
    EXPECT_EQ(storedName(QStringLiteral("t1_workspace"), project->identifier()), name);
    EXPECT_EQ(storedName(QStringLiteral("t1_file"), project->rootFileModel()->identifier()), name);
}

// A map that cannot be moved to the trash (the recycle bin's disk is full)
// stays, and the canvas shows it again with its nodes.
TEST_F(FileSideStory, AnOpenMapThatCannotBeTrashedIsShownAgain)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr map = c->selectedMapModel();
    ASSERT_NE(childTypedInto(c, rootOf(c), QStringLiteral("stays")), nullptr);
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([c] { return !editedNode(c); }));
    PXDatabase::setWriteFailureHook([](const QString &path, const QString &) {
        return path.endsWith(QLatin1String("delete.sqlite")) ? 13 /* SQLITE_FULL */ : 0;
    });
    // A write to the recycle bin already waits for room, as after an
    // earlier change on the full disk.
    PXSqliteModelManager::shareManager()->deleteDB()->executeUpdate(
        QStringLiteral("DELETE FROM t1_node WHERE identifier = 'none'"));
    const bool asked = trashRow(c, rowOf(c, map));
    const bool said = waitFor([] { return anyTextContains(shownDialogTexts(), QStringLiteral("could not be moved")); });
    PXDatabase::setWriteFailureHook(nullptr);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(said);
    closeDialogs();
    ASSERT_TRUE(waitFor([&] { return c->mapView()->mapModel() == map && rootOf(c); }));
    ASSERT_TRUE(canvasAtRest(c));
    EXPECT_GE(rowOf(c, map), 0);
    EXPECT_TRUE(canvasStandsForAStoredMap(c));
    EXPECT_EQ(rootOf(c)->subNodes.size(), 1);
    EXPECT_TRUE(storedColumn(map->identifier()).contains(QStringLiteral("stays")));
}
