// A node's text on its way to the store and keys on their way to a map: a
// steady typist's text reaches the store while the typing goes on; keys
// typed while a map opens act on that map once it shows, never on the map
// that left the canvas; a double click on a node taller than the view starts
// its edit where the pointer is, the view staying still.

#include "file_tree_story.h"

#include "mapview/nodebase/PXMapNode.h"
#include "platform/NotificationCenter.h"
#include "projects/PXMainControllerEvent.h"

#include <optional>

class NodeWriteStory : public FileTreeStory
{
protected:
    // One column of one node's row, read from the database file itself;
    // null when there is no such row.
    QString storedNodeColumn(const QString &nodeId, const QString &column = QStringLiteral("nodeString")) const
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        if (!db.open())
            return QStringLiteral("<no database>");
        PXResultSetPtr rs =
            db.executeQuery(QStringLiteral("select %1 from t1_node where identifier = ?").arg(column), {nodeId});
        return rs && rs->next() ? rs->stringForColumn(column) : QString();
    }

    // The stored nodes of a map with that text.
    int storedNodesWithText(const QString &mapId, const QString &text) const
    {
        return storedCount(QStringLiteral("select count(*) from t1_node where mapIdentifier = ? and nodeString = ?"),
                           {mapId, text});
    }
};

// ---- A steady typist's text is stored while the typing goes on ------------------------
//
// Keys come one after the other with no pause, far closer together than
// the half second the store waits: the store shows the text typed so far
// while the editor is still open and the keys still come, and again a
// longer part of it as they go on. A process killed at any moment of such
// typing then keeps all but its last half second.

TEST_F(NodeWriteStory, TextTypedWithoutAPauseIsStoredWhileTheTypingGoesOn)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    PXMapNodeView *node = editedNode(c);
    const QString nodeId = node->nodeModel->identifier();

    const QString words = QStringLiteral("plain words typed on without a pause ");
    QString typed;
    // Keys until the store shows a part of the text, then until it shows a
    // longer one: a generous bound on keys, never a time.
    QString stored;
    const auto typeUntilStored = [&](qsizetype longerThan) {
        for (int k = 0; k < 2000; ++k) {
            const QChar ch = words.at(typed.size() % words.size());
            type(c, QString(ch));
            typed.append(ch);
            if (k % 4 != 0)
                continue;
            stored = storedNodeColumn(nodeId);
            if (stored.size() > longerThan)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(typeUntilStored(0)) << "nothing stored after " << typed.size() << " keys";
    EXPECT_EQ(editedNode(c), node) << "the editor is still open";
    EXPECT_TRUE(typed.startsWith(stored)) << stored.toStdString();
    EXPECT_EQ(storedNodeColumn(nodeId, QStringLiteral("formulaString")), QStringLiteral("[]"));
    const qsizetype first = stored.size();
    ASSERT_TRUE(typeUntilStored(first)) << "nothing more stored after " << typed.size() << " keys";
    EXPECT_TRUE(typed.startsWith(stored)) << stored.toStdString();

    // The end of the edit stores all of it.
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    EXPECT_EQ(node->functionLabel()->text(), typed);
    EXPECT_EQ(storedNodeColumn(nodeId), typed);
}

// ---- Keys typed while a map opens act on it once it shows ------------------------------
//
// A click on a map's row, then at once Return, "zzz", Escape: whether the
// keys come with the click (before the load's deferred half), while the map
// opens in slices all at once (as X hands over keys typed fast), or one at
// a time as the slices run, they wait for the map and make the child of its
// root; the map shown before, which left the canvas with the click, gets
// nothing. The window shows what is stored.

TEST_F(NodeWriteStory, KeysTypedWhileAMapOpensActOnThatMapOnceItShows)
{
    struct Row
    {
        const char *name;
        bool waitForTheOpen;
        bool atOnce;
    };
    const Row rows[] = {
        {"keys at once with the click", false, true},
        {"keys at once while the map opens in slices", true, true},
        {"keys one at a time while the map opens in slices", true, false},
    };
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const QString first = c->mapView()->mapModel()->identifier();
    // Deep maps open in slices; each opens for the first time in its row.
    QStringList deep;
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const PXMapModelPtr map = newMapFromToolbar(c);
        ASSERT_NE(map, nullptr);
        growMap(map, int(PXMapView::kSliceDepth), 1);
        ASSERT_TRUE(PXMapView::opensInSlices(*map->rootNodeModel()));
        deep.append(map->identifier());
    }
    ASSERT_GE(rowOf(c, first), 0);
    clickRow(c, rowOf(c, first));
    ASSERT_TRUE(waitFor([&] { return c->mapView()->mapModel() && c->mapView()->mapModel()->identifier() == first; }));
    ASSERT_TRUE(waitForMap(c));
    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->mapView()->mapModel()->identifier(), first);
    PXMapView *canvas = canvasOf(c);

    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row &row = rows[r];
        SCOPED_TRACE(row.name);
        const QString shownBefore = c->mapView()->mapModel()->identifier();
        const int zzzBefore = storedNodesWithText(shownBefore, QStringLiteral("zzz"));
        const QString mapId = deep[qsizetype(r)];
        ASSERT_GE(rowOf(c, mapId), 0);
        clickRow(c, rowOf(c, mapId));
        if (row.waitForTheOpen) {
            ASSERT_TRUE(waitFor([&] { return canvas->opening(); })) << "the map did not open in slices";
        }
        if (row.atOnce) {
            typeAtOnce(c, QStringLiteral("\rzzz\x1b"));
        } else {
            key(c, Qt::Key_Return);
            type(c, QStringLiteral("zzz"));
            key(c, Qt::Key_Escape);
        }
        // The map shows, the keys have acted and the edit they made ended.
        ASSERT_TRUE(waitFor([&] {
            return !canvas->comingMapModel() && !canvas->opening() && canvas->mapModel() && canvas->mapModel()->identifier() == mapId &&
                   rootOf(c) && rootOf(c)->subNodes.size() == 2 && !editedNode(c) &&
                   canvas->editStartKeys()->keptKeys() == 0 && storedNodesWithText(mapId, QStringLiteral("zzz")) == 1;
        }, 60000)) << "children of the shown root: " << (rootOf(c) ? rootOf(c)->subNodes.size() : -1);
        auto *made = dynamic_cast<PXMapNodeView *>(rootOf(c)->subNodes.last());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->functionLabel()->text(), QStringLiteral("zzz"));
        EXPECT_EQ(storedNodeColumn(made->nodeModel->identifier(), QStringLiteral("parentIdentifier")),
                  rootOf(c)->nodeModel->identifier());
        EXPECT_EQ(storedNodesWithText(shownBefore, QStringLiteral("zzz")), zzzBefore) << "the map shown before";
        // Nothing of the keys stands on the canvas but the new node.
        int shownZzz = 0;
        for (PXMapNodeView *view : nodeViewsBelow(rootOf(c)))
            shownZzz += view->functionLabel() && view->functionLabel()->text() == QLatin1String("zzz");
        EXPECT_EQ(shownZzz, 1);
    }
    EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_node where nodeString = 'zzz'")),
              int(std::size(rows)));
}

// ---- Keys typed for a map that goes to the trash before it shows -----------------------
//
// A click on a deep map's row, then at once Return, "zzz", Escape while the
// map opens in slices, and the map moved to the trash before it shows: the
// keys were meant for that map and leave with it. The map the window shows
// next gets none of them, and no "zzz" is stored anywhere.

TEST_F(NodeWriteStory, KeysTypedForAMapThatGoesToTheTrashBeforeItShowsActOnNoOtherMap)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    const QString first = c->mapView()->mapModel()->identifier();
    const PXMapModelPtr made = newMapFromToolbar(c);
    ASSERT_NE(made, nullptr);
    const QString deep = made->identifier();
    growMap(made, int(PXMapView::kSliceDepth), 1);
    ASSERT_TRUE(PXMapView::opensInSlices(*made->rootNodeModel()));
    ASSERT_GE(rowOf(c, first), 0);
    clickRow(c, rowOf(c, first));
    ASSERT_TRUE(waitFor([&] { return c->mapView()->mapModel() && c->mapView()->mapModel()->identifier() == first; }));
    ASSERT_TRUE(waitForMap(c));

    // Whether the map was still on its way to the canvas when it left the
    // store (this observer comes before the window's, made at the restart).
    PXMapView *canvas = nullptr;
    std::optional<bool> comingWhenItLeft;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(PXMapBaseModel::kWillLeaveStoreNotice, QVariant(), &observer,
                                                    [&](const Notification &) {
                                                        const PXMapModelPtr coming =
                                                            canvas ? canvas->comingMapModel() : nullptr;
                                                        if (!comingWhenItLeft)
                                                            comingWhenItLeft = coming && coming->identifier() == deep;
                                                    });
    // Views made for the new map before it grew would be reused: a start
    // afresh opens it in slices.
    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    canvas = canvasOf(c);

    ASSERT_GE(rowOf(c, deep), 0);
    clickRow(c, rowOf(c, deep));
    ASSERT_TRUE(waitFor([&] { return canvas->opening(); })) << "the map did not open in slices";
    typeAtOnce(c, QStringLiteral("\rzzz\x1b"));
    ASSERT_GT(canvas->editStartKeys()->keptKeys(), 0) << "the keys did not wait for the map";
    ASSERT_TRUE(trashRow(c, rowOf(c, deep)));
    ASSERT_TRUE(comingWhenItLeft.has_value()) << "the map did not leave the store";
    ASSERT_TRUE(*comingWhenItLeft) << "the map showed before it left the store";

    // Another map shows, and the keys wait for nothing.
    ASSERT_TRUE(waitFor([&] {
        return canvas->mapModel() && !canvas->comingMapModel() && rootOf(c) && !editedNode(c) &&
               !c->mapView()->editPending() && canvas->editStartKeys()->keptKeys() == 0;
    }, 60000));
    deliverQueuedEvents();
    EXPECT_EQ(canvas->mapModel()->identifier(), first);
    EXPECT_TRUE(rootOf(c)->subNodes.isEmpty()) << "the keys made a node on the map shown next";
    EXPECT_FALSE(editedNode(c));
    EXPECT_EQ(storedCount(QStringLiteral("select count(*) from t1_node where nodeString = 'zzz'")), 0);
}

// ---- A double click on a tall node edits it where the pointer is ------------------------
//
// A node of 50 formulas reaches past the bottom of the view. A double click
// on one of its formulas in view starts the node's edit, and the view does
// not move: the formula aimed at stays under the pointer. Backspace then
// acts in the editor (the whole text is selected as an edit starts) and asks
// nothing; the end of the edit stores what the node shows.

TEST_F(NodeWriteStory, ADoubleClickOnATallNodeStartsItsEditWithTheViewStill)
{
    PXMainViewController *c = startInNewProject();
    ASSERT_NE(c, nullptr);
    ASSERT_NO_FATAL_FAILURE(addFormulaNodes(c->mapView()->mapModel(), 1, 50, QStringLiteral("x^{2}+\\frac{a}{b}")));
    c = restartToLastProject();
    ASSERT_NE(c, nullptr);
    PXMapView *canvas = canvasOf(c);
    ASSERT_TRUE(waitFor([&] { return canvas->labelsLater() == 0; }));
    ASSERT_TRUE(animationEnded(c));
    ASSERT_EQ(rootOf(c)->subNodes.size(), 1);
    auto *tall = dynamic_cast<PXMapNodeView *>(rootOf(c)->subNodes.first());
    ASSERT_NE(tall, nullptr);
    ASSERT_EQ(tall->functionLabel()->formulas().size(), 50);
    const QString nodeId = tall->nodeModel->identifier();

    // A point of the label in view, a little above the view's bottom edge,
    // which the node reaches past.
    PXClipView *view = canvas->clipView();
    const QRect label = view->mapFromScene(tall->functionLabel()->mapToScene(tall->functionLabel()->boundingRect()))
                            .boundingRect();
    const int viewHeight = view->viewport()->height();
    ASSERT_GT(label.bottom(), viewHeight) << "the node must reach past the view's bottom edge";
    const QPoint aimed(label.center().x(), viewHeight - 40);
    ASSERT_TRUE(label.contains(aimed));
    const QPointF aimedInScene = view->mapToScene(aimed);

    QTest::mouseDClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, windowPointOf(c, aimed));
    ASSERT_TRUE(waitFor([&] { return tall->isEditing(); })) << "no edit started";
    EXPECT_EQ(editedNode(c), tall);
    const QPointF nowInScene = view->mapToScene(aimed);
    EXPECT_NEAR(nowInScene.x(), aimedInScene.x(), 0.5) << "the view moved under the pointer";
    EXPECT_NEAR(nowInScene.y(), aimedInScene.y(), 0.5) << "the view moved under the pointer";

    key(c, Qt::Key_Backspace);
    EXPECT_TRUE(shownDialogs().isEmpty()) << "Backspace asked: " << shownDialogTexts().join(u' ').toStdString();
    closeDialogs();
    EXPECT_TRUE(rootOf(c)->subNodes.contains(tall));
    EXPECT_TRUE(tall->isEditing());
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    EXPECT_EQ(storedNodeColumn(nodeId), tall->functionLabel()->text());
    EXPECT_EQ(storedLatexOf(storedNodeColumn(nodeId, QStringLiteral("formulaString"))).size(),
              tall->functionLabel()->formulas().size());
}
