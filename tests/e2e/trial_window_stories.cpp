// What a student trying the application for an hour met in its windows: a
// map renamed in the file list keeps its name, an undo after "Collapse all"
// changes no node out of sight, the hover box follows its node, a finished
// import looks like a success, the window title follows the project's name,
// and the node being edited stays where it was clicked when the palette
// opens.

#include "e2e_fixture.h"

#include "app/AppGeometry.h"
#include "common/widgets/Alert.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/WidgetResources.h"
#include "formulawidgets/assist/PXLatexNewView.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "mapview/PXCoverView.h"
#include "mapview/PXCoverViewParts.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "projects/PXMainControllerEvent.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace {

QString trialText(const char *key, const char *table, const char *fallback = "")
{
    return Bundle::localizedString(QString::fromUtf8(key), QString::fromLatin1(table), QString::fromUtf8(fallback));
}

// The item of a menu with that title (its key-equivalent text aside).
QAction *trialMenuItem(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text().section(QLatin1Char('\t'), 0, 0) == title)
            return a;
    return nullptr;
}

} // namespace

class TrialWindowStory : public AppStory
{
protected:
    static PXOutlineView *treeOf(PXMainViewController *c) { return c->mainEvent()->fileListView(); }

    static QPoint rowPoint(PXOutlineView *tree, int row)
    {
        return tree->visualRect(tree->indexOfRow(row)).center();
    }

    // The name column of a map's row in the file table, read from the
    // database file itself.
    QString storedMapName(const QString &identifier) const
    {
        PXDatabase db(QDir(home()).filePath(QStringLiteral("user.sqlite")));
        if (!db.open())
            return QStringLiteral("<no database>");
        PXResultSetPtr rs =
            db.executeQuery(QStringLiteral("select name from t1_file where identifier = ?"), {identifier});
        return rs && rs->next() ? rs->stringForColumn(QStringLiteral("name")) : QStringLiteral("<no row>");
    }

    // Until the canvas's animations have played.
    static bool settled(PXMainViewController *c) { return animationEnded(c); }

    // Where a node's content lies in its window.
    static QPoint windowPlaceOf(PXMainViewController *c, PXMapNodeView *node)
    {
        return windowPointOf(c, viewportPointOf(c, node));
    }
};

// ---- A map renamed in the file list keeps its name ----------------------------------
//
// Renamed through the file list's menu, the map keeps the new name in the
// list, the tab and the store when its root then gets a new child, and
// after a restart; an edit of the root that changes its text still names
// the map after it.

TEST_F(TrialWindowStory, MapRenamedInTheFileListKeepsItsNameWhenItsRootGetsAChild)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    const std::shared_ptr<PXTreeNode> mapItem = tree->treeNodeAtRow(0);
    ASSERT_TRUE(mapItem && mapItem->type() == PXTreeNode::Map);
    const PXMapModelPtr map = mapItem->nodeModel();
    ASSERT_EQ(c->mapView()->mapModel(), map);
    // The root's text first names the map (the project takes it too).
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    type(c, QStringLiteral("Calculus"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return map->name() == QLatin1String("Calculus"); }));

    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(tree, 0));
    QAction *rename = trialMenuItem(c->rightClickMenu, trialText("gallery.Rename", "Localize"));
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    ASSERT_TRUE(waitFor([&] { return c->mainEvent()->textFieldInRenameView() != nullptr; }));
    QLineEdit *field = c->mainEvent()->textFieldInRenameView();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Calculus backup"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return map->name() == QLatin1String("Calculus backup"); }));
    EXPECT_EQ(storedMapName(map->identifier()), QStringLiteral("Calculus backup"));

    // On the canvas, its root gets a child, and a second one with Tab.
    ASSERT_EQ(c->mapView()->mapModel(), map);
    clickNode(c, rootOf(c));
    PXMapNodeView *limits = addChild(c, QStringLiteral("limits"));
    ASSERT_NE(limits, nullptr);
    ASSERT_NE(addChild(c, QStringLiteral("series"), Qt::Key_Tab), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(map->name(), QStringLiteral("Calculus backup"));
    EXPECT_EQ(mapItem->name(), QStringLiteral("Calculus backup")) << "the file list";
    EXPECT_EQ(storedMapName(map->identifier()), QStringLiteral("Calculus backup")) << "the store";
    EXPECT_EQ(tree->model()->data(tree->indexOfRow(0)).toString(), QStringLiteral("Calculus backup"));

    // An edit of the root that leaves its text as it was keeps the name too.
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == rootOf(c); }));
    key(c, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    EXPECT_EQ(storedMapName(map->identifier()), QStringLiteral("Calculus backup"));

    // After a restart the list shows the name the store holds.
    const QString id = map->identifier();
    PXMainViewController *again = restartToLastProject();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mapView()->mapModel()->name(), QStringLiteral("Calculus backup"));
    EXPECT_EQ(treeOf(again)->treeNodeAtRow(0)->name(), QStringLiteral("Calculus backup"));

    // A root edit that changes the text names the map after it again.
    clickNode(again, rootOf(again));
    key(again, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(again) != nullptr; }));
    type(again, QStringLiteral("Integrals"));
    key(again, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return again->mapView()->mapModel()->name() == QLatin1String("Integrals"); }));
    EXPECT_EQ(storedMapName(id), QStringLiteral("Integrals"));
    EXPECT_EQ(treeOf(again)->treeNodeAtRow(0)->name(), QStringLiteral("Integrals"));
}

// ---- Undo after "Collapse all the child nodes" ----------------------------------------
//
// Collapsing registers no undo step of its own, so Ctrl+Z right after it
// undoes the edit before: that edit's node, kept out of sight by the
// collapse, is shown again (its ancestors open) as its text goes back.

// Delete on a map of the file list asks beside the map's row, not at the
// other end of the list: the question's popover stands right of the row and
// level with it, and its Cancel keeps the map.
TEST_F(TrialWindowStory, TheQuestionOfAFileListRowStandsBesideTheRow)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    const std::shared_ptr<PXTreeNode> mapItem = tree->treeNodeAtRow(0);
    ASSERT_TRUE(mapItem && mapItem->type() == PXTreeNode::Map);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(tree, 0));
    QAction *remove = trialMenuItem(c->rightClickMenu, trialText("common.Delete", "Localize"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    c->rightClickMenu->hide();
    PXPopover *question = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PXPopover *>(w); p && p->isVisible())
                question = p;
        return question != nullptr;
    }));
    const QRect row = tree->visualRect(tree->indexOfRow(0));
    const QRect rowOnScreen(tree->viewport()->mapToGlobal(row.topLeft()), row.size());
    const QRect shown = question->geometry();
    EXPECT_GE(shown.left(), rowOnScreen.right() - 1) << "right of the row";
    EXPECT_LE(shown.top(), rowOnScreen.center().y()) << "level with the row";
    EXPECT_GE(shown.bottom(), rowOnScreen.center().y()) << "level with the row";

    QPushButton *cancel = nullptr;
    for (QPushButton *b : question->findChildren<QPushButton *>())
        if (b->text() == trialText("Cancel", "Localize", "Cancel"))
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !question || !question->isVisible(); }));
    EXPECT_EQ(tree->treeNodeAtRow(0), mapItem);
}

// The file search's text emptied by the window (a new map ends the search)
// takes the field's clear button with it, as emptying it by hand does.
TEST_F(TrialWindowStory, AFileSearchEndedByANewMapHidesItsClearButton)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    QLineEdit *field = c->fileSearchField;
    QWidget *clear = nullptr;
    for (QAction *action : field->findChildren<QAction *>())
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction"))
            for (QObject *o : action->associatedObjects())
                if (auto *w = qobject_cast<QWidget *>(o); w && w != field)
                    clear = w;
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Cen"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return clear->isVisible(); })) << "the clear button shows with text";

    delegate().item(QStringLiteral("addFileItem"))->trigger();
    ASSERT_TRUE(waitFor([&] { return field->text().isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return !clear->isVisible(); })) << "the clear button of an empty field";
}

TEST_F(TrialWindowStory, UndoAfterCollapseAllShowsTheNodeItChanges)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    PXMapNodeView *derivatives = addChild(c, QStringLiteral("derivatives"));
    ASSERT_NE(derivatives, nullptr);
    ASSERT_TRUE(settled(c));
    clickNode(c, derivatives);
    PXMapNodeView *chain = addChild(c, QStringLiteral("chain rule"));
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(settled(c));
    // The edit that the undo takes back.
    clickNode(c, chain);
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == chain; }));
    type(c, QStringLiteral("product rule"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    ASSERT_EQ(chain->text, QStringLiteral("product rule"));
    ASSERT_TRUE(settled(c));

    QAction *collapse = trialMenuItem(canvasOf(c)->menu(), trialText("Collapse all subnodes", "PXLocalize1_6", "Collapse all the child nodes"));
    ASSERT_NE(collapse, nullptr);
    collapse->trigger();
    ASSERT_TRUE(settled(c));
    ASSERT_FALSE(chain->isVisible());
    ASSERT_TRUE(derivatives->nodeModel->hideSubNode());

    key(c, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(chain->text, QStringLiteral("chain rule")) << "the edit before the collapse is undone";
    EXPECT_TRUE(chain->isVisible()) << "the node it changes is shown";
    EXPECT_FALSE(derivatives->nodeModel->hideSubNode()) << "its parent is open again, in the store too";
}

// ---- A finished import looks like a success ---------------------------------------------

TEST_F(TrialWindowStory, FinishedImportShowsTheSuccessIcon)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath(QStringLiteral("map.plexora"));
    PXMainControllerEvent::setFileChooser(
        [document](QWidget *, bool, const QString &, const QStringList &, std::function<void(const QString &)> answer) {
            answer(document);
        });
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    PXOutlineView *tree = treeOf(c);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, rowPoint(tree, 0));
    trialMenuItem(c->rightClickMenu, trialText("iOS_export", "PXLocalize1_2"))->trigger();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(document).size() > 0; }));

    trialMenuItem(c->projectViewMenu, trialText("Import_File", "PXLocalize1_2"))->trigger();
    ASSERT_TRUE(waitFor([&] { return c->indicatorImport() && c->indicatorImport()->sheet(); }));
    Alert *sheet = c->indicatorImport();
    auto *message = sheet->contentView()->findChild<QLabel *>(QStringLiteral("alertMessage"));
    auto *icon = sheet->contentView()->findChild<QLabel *>(QStringLiteral("alertIcon"));
    ASSERT_TRUE(message && icon);
    ASSERT_TRUE(waitFor([&] {
        return message->text() == trialText("import_lodd_finish", "PXLocalize1_6", "File import completed");
    }));
    const QImage success = PXWidgetResources::imageNamed(QStringLiteral("notice_right_icon")).pixmap(48, 48).toImage();
    ASSERT_FALSE(success.isNull());
    EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              success.convertToFormat(QImage::Format_ARGB32));
    sheet->buttons().first()->click();
    PXMainControllerEvent::setFileChooser({});
}

// ---- The window title follows the project's name ----------------------------------------
//
// A project still named by default takes its root's first text as its
// name: the window's title follows, as it does for a rename in the list.

TEST_F(TrialWindowStory, WindowTitleFollowsAProjectRenamedByItsRoot)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) != nullptr; }));
    type(c, QStringLiteral("Optics"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return c->spaceModel()->name() == QLatin1String("Optics"); }));
    EXPECT_EQ(windowOf(c)->windowTitle(), QStringLiteral("Optics"));
}

// ---- The hover box follows its node or goes ------------------------------------------------
//
// The pointer rests on a node; then keys (no move of the mouse) make a
// layout move the node or hide it. The hover box and its two buttons are
// then at the node, or gone: never where the node was.

struct HoverRow
{
    const char *name;
    // What moves or hides the hovered node, with no move of the mouse.
    enum { UndoOfTheSiblingsEdit, CollapseAll } keys;
    bool nodeStaysShown;
};

class HoverFollowsStory : public TrialWindowStory, public ::testing::WithParamInterface<HoverRow>
{
};

TEST_P(HoverFollowsStory, HoverBoxIsAtTheNodeOrGone)
{
    const HoverRow &row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    PXMapNodeView *limits = addChild(c, QStringLiteral("limits"));
    ASSERT_NE(limits, nullptr);
    PXMapNodeView *series = addChild(c, QStringLiteral("series"), Qt::Key_Tab);
    ASSERT_NE(series, nullptr);
    ASSERT_TRUE(settled(c));
    clickNode(c, limits);
    PXMapNodeView *epsilon = addChild(c, QStringLiteral("epsilon"));
    ASSERT_NE(epsilon, nullptr);
    ASSERT_TRUE(settled(c));
    // The sibling's text grows, and that edit is the last undo step.
    clickNode(c, series);
    key(c, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == series; }));
    type(c, QStringLiteral("geometric and power series"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    ASSERT_TRUE(settled(c));

    // The pointer comes to rest on the sibling's neighbour, or on the node
    // below it that the collapse hides.
    PXMapNodeView *hovered = row.nodeStaysShown ? limits : epsilon;
    PXCoverView *cover = canvasOf(c)->coverView();
    QWindow *window = windowOf(c)->windowHandle();
    QTest::mouseMove(window, windowPointOf(c, QPoint(4, 4)));
    QTest::mouseMove(window, windowPlaceOf(c, hovered));
    ASSERT_TRUE(waitFor([&] { return cover->shareAddBtnShown(); }));
    const QRectF before = hovered->frame();
    ASSERT_TRUE(hovered->frame().adjusted(-12, -12, 12, 12).contains(cover->hoverContentRect()));

    if (row.keys == HoverRow::UndoOfTheSiblingsEdit)
        key(c, Qt::Key_Z, Qt::ControlModifier);
    else
        trialMenuItem(canvasOf(c)->menu(), trialText("Collapse all subnodes", "PXLocalize1_6", "Collapse all the child nodes"))
            ->trigger();
    ASSERT_TRUE(settled(c));
    QCoreApplication::processEvents();
    if (row.nodeStaysShown) {
        ASSERT_NE(hovered->frame(), before) << "the keys move the node";
    } else {
        ASSERT_FALSE(hovered->isVisible()) << "the collapse hides the node";
    }
    const bool gone = !cover->shareAddBtnShown()
                      && (!cover->hoverView() || cover->hoverView()->isHidden() || cover->hoverContentRect().isEmpty());
    const bool atTheNode = hovered->isVisible() && cover->shareAddBtnShown()
                           && hovered->frame().adjusted(-12, -12, 12, 12).contains(cover->hoverContentRect());
    EXPECT_TRUE(gone || atTheNode) << "hover box " << cover->hoverContentRect().x() << ","
                                   << cover->hoverContentRect().y() << " node " << hovered->frame().x() << ","
                                   << hovered->frame().y();
}

INSTANTIATE_TEST_SUITE_P(Trial, HoverFollowsStory,
                         ::testing::Values(HoverRow{"UndoShrinksTheSibling", HoverRow::UndoOfTheSiblingsEdit, true},
                                           HoverRow{"CollapseAllHidesIt", HoverRow::CollapseAll, false}),
                         [](const ::testing::TestParamInfo<HoverRow> &info) { return std::string(info.param.name); });

// ---- After a delete or a drag, the hover box is at its node or gone ----------------------
//
// A delete of selected nodes (confirmed with Return, the pointer resting on
// another node) or a node dropped onto another moves the layout; the hover
// box and its buttons are then around the node they belong to, or gone:
// never where a node stood before the move, over the text of another.

struct LayoutMoveRow
{
    const char *name;
    enum { DeleteOneSelected, DeleteTwoSelected, DropOntoSibling, FastDropOntoSibling } how;
};

class HoverAfterLayoutMoveStory : public TrialWindowStory, public ::testing::WithParamInterface<LayoutMoveRow>
{
protected:
    // The hover box shown, and around the node it belongs to; or not shown.
    static ::testing::AssertionResult boxAtItsNodeOrGone(PXMainViewController *c)
    {
        PXCoverView *cover = canvasOf(c)->coverView();
        const QRectF box = cover->hoverContentRect();
        const bool boxShown = cover->hoverView() && !cover->hoverView()->isHidden() && !box.isEmpty();
        if (!boxShown && !cover->shareAddBtnShown())
            return ::testing::AssertionSuccess();
        auto *node = dynamic_cast<PXMapNodeView *>(canvasOf(c)->hoverNode());
        if (!node || !node->isVisible() || !node->scene())
            return ::testing::AssertionFailure() << "a hover box without a shown node";
        if (!node->frame().adjusted(-12, -12, 12, 12).contains(box))
            return ::testing::AssertionFailure() << "hover box at " << box.x() << "," << box.y() << " "
                                                 << box.width() << "x" << box.height() << "; its node "
                                                 << node->text.toStdString() << " at " << node->frame().x() << ","
                                                 << node->frame().y();
        return ::testing::AssertionSuccess();
    }

    // The pointer comes onto a node and drags it onto another at once, the
    // window taking no turn in between: the events of a fast hand (or of
    // xdotool) that reach it together.
    static void fastDrag(PXMainViewController *c, PXMapNodeView *from, PXMapNodeView *onto)
    {
        QWindow *window = windowOf(c)->windowHandle();
        const QPoint start = windowPlaceOf(c, from);
        const QPoint end = windowPlaceOf(c, onto);
        static int timestamp = 1 << 24;
        const auto send = [&](const QPoint &at, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type) {
            timestamp += 16;
            qt_handleMouseEvent(window, at, window->mapToGlobal(at), held, button, type, Qt::NoModifier, timestamp);
        };
        send(start, Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
        send(start, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
        for (int step = 1; step <= 8; ++step)
            send(start + (end - start) * step / 8, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
        send(end, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
    }

    static void drag(PXMainViewController *c, PXMapNodeView *from, PXMapNodeView *onto)
    {
        QWindow *window = windowOf(c)->windowHandle();
        const QPoint start = windowPlaceOf(c, from);
        const QPoint end = windowPlaceOf(c, onto);
        QTest::mouseMove(window, start);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, start + (end - start) * step / 8);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    }
};

TEST_P(HoverAfterLayoutMoveStory, HoverBoxIsAtItsNodeOrGone)
{
    const LayoutMoveRow &row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    QList<PXMapNodeView *> topics;
    for (const char *text : {"events", "Bayes", "variance", "normal"}) {
        topics.append(addChild(c, QString::fromLatin1(text), topics.isEmpty() ? Qt::Key_Return : Qt::Key_Tab));
        ASSERT_NE(topics.last(), nullptr);
    }
    ASSERT_TRUE(settled(c));
    PXCoverView *cover = canvasOf(c)->coverView();
    QWindow *window = windowOf(c)->windowHandle();

    if (row.how == LayoutMoveRow::DeleteOneSelected || row.how == LayoutMoveRow::DeleteTwoSelected) {
        clickNode(c, topics[0]);
        if (row.how == LayoutMoveRow::DeleteTwoSelected) {
            // A click apart from the first, as a student's second click is.
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
            // Ctrl held down first, as the keyboard sends it.
            QTest::keyPress(window, Qt::Key_Control);
            clickNode(c, topics[1], Qt::ControlModifier);
            QTest::keyRelease(window, Qt::Key_Control);
        }
        const qsizetype selected = row.how == LayoutMoveRow::DeleteTwoSelected ? 2 : 1;
        ASSERT_TRUE(waitFor([&] { return c->mapView()->selectedNodes().size() == selected; }));
        // The pointer rests on the last topic, which the delete moves.
        PXMapNodeView *hovered = topics[3];
        QTest::mouseMove(window, windowPointOf(c, QPoint(4, 4)));
        QTest::mouseMove(window, windowPlaceOf(c, hovered));
        ASSERT_TRUE(waitFor([&] { return cover->shareAddBtnShown() && canvasOf(c)->hoverNode() == hovered; }));
        const QRectF before = hovered->frame();
        key(c, Qt::Key_Delete);
        // The question (a popover at one node, a sheet for several): Return
        // answers with its first button, which deletes.
        QWidget *question = nullptr;
        ASSERT_TRUE(waitFor([&] {
            question = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                         : QApplication::activeModalWidget();
            return question && question->isVisible();
        }));
        QTest::keyClick(question->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return rootOf(c)->subNodes.size() == topics.size() - selected; }));
        ASSERT_TRUE(settled(c));
        QCoreApplication::processEvents();
        ASSERT_NE(hovered->frame(), before) << "the delete moves the hovered node";
    } else {
        QTest::mouseMove(window, windowPointOf(c, QPoint(4, 4)));
        if (row.how == LayoutMoveRow::FastDropOntoSibling)
            fastDrag(c, topics[0], topics[2]);
        else
            drag(c, topics[0], topics[2]);
        ASSERT_TRUE(waitFor([&] { return topics[0]->supNode() == topics[2]; }));
        ASSERT_TRUE(settled(c));
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(boxAtItsNodeOrGone(c));
    grabIfAsked(windowOf(c), QStringLiteral("hover-after-%1").arg(QString::fromLatin1(row.name)));
}

INSTANTIATE_TEST_SUITE_P(Trial, HoverAfterLayoutMoveStory,
                         ::testing::Values(LayoutMoveRow{"DeleteOneSelected", LayoutMoveRow::DeleteOneSelected},
                                           LayoutMoveRow{"DeleteTwoSelected", LayoutMoveRow::DeleteTwoSelected},
                                           LayoutMoveRow{"DropOntoSibling", LayoutMoveRow::DropOntoSibling},
                                           LayoutMoveRow{"FastDropOntoSibling", LayoutMoveRow::FastDropOntoSibling}),
                         [](const ::testing::TestParamInfo<LayoutMoveRow> &info) {
                             return std::string(info.param.name);
                         });

// ---- The palette opens below the map: the edited node stays put --------------------------
//
// Each way of opening the palette (Ctrl+1 with nothing to suggest, a
// suggestion picked with Ctrl+1, the formula button above the node) leaves
// the node being edited where the student clicked it: its top edge is at
// the same place in the window, so a second click lands where it was aimed.
// Ending the edit closes the palette and the node still stays.

struct PaletteOpenRow
{
    const char *name;
    const char *typed;
    bool formulaButton;
};

class PaletteKeepsTheNodeStory : public TrialWindowStory, public ::testing::WithParamInterface<PaletteOpenRow>
{
protected:
    static int topInWindow(PXMainViewController *c, PXMapNodeView *node)
    {
        PXClipView *view = canvasOf(c)->clipView();
        const QPoint inView = view->mapFromScene(node->mapToScene(node->boundingRect().topLeft()));
        return viewportOf(c)->mapTo(windowOf(c), inView).y();
    }
};

TEST_P(PaletteKeepsTheNodeStory, EditedNodeStaysWhereItWasClicked)
{
    const PaletteOpenRow &row = GetParam();
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    clickNode(c, rootOf(c));
    PXMapNodeView *series = addChild(c, QStringLiteral("series"));
    ASSERT_NE(series, nullptr);
    ASSERT_TRUE(settled(c));
    ASSERT_FALSE(c->latexView->isVisible());

    doubleClickNode(c, series);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == series; }));
    key(c, Qt::Key_End);
    const int top = topInWindow(c, series);
    type(c, QString::fromLatin1(row.typed));
    if (row.formulaButton) {
        PXMapView *canvas = canvasOf(c);
        ASSERT_TRUE(waitFor([canvas] { return canvas->coverView()->formulaBtnShown(); }));
        const QPointF button =
            canvas
                ->windowLocationForCanvasPoint(
                    canvas->convertFromCoverViewToMapPoint(YUpPoint(canvas->coverView()->formulaBtnFrame().center())))
                .point();
        QTest::mouseClick(windowOf(c)->windowHandle(), Qt::LeftButton, Qt::NoModifier, button.toPoint());
    } else {
        key(c, Qt::Key_1, Qt::ControlModifier);
    }
    ASSERT_TRUE(waitFor([&] { return !series->functionLabel()->formulas().isEmpty(); }));
    ASSERT_TRUE(waitFor([c] { return c->latexView->isVisible(); }));
    ASSERT_TRUE(settled(c));
    QCoreApplication::processEvents();
    EXPECT_NEAR(topInWindow(c, series), top, 2) << "the palette opened";
    EXPECT_EQ(editedNode(c), series);

    clickEmptyCanvas(c);
    ASSERT_TRUE(waitFor([&] { return editedNode(c) == nullptr; }));
    ASSERT_TRUE(waitFor([c] { return !c->latexView->isVisible(); }));
    ASSERT_TRUE(settled(c));
    QCoreApplication::processEvents();
    EXPECT_NEAR(topInWindow(c, series), top, 2) << "the palette closed";
}

INSTANTIATE_TEST_SUITE_P(Trial, PaletteKeepsTheNodeStory,
                         ::testing::Values(PaletteOpenRow{"CtrlOne", " note ", false},
                                           PaletteOpenRow{"PickedSuggestion", " sqrt", false},
                                           PaletteOpenRow{"FormulaButton", " note ", true}),
                         [](const ::testing::TestParamInfo<PaletteOpenRow> &info) { return std::string(info.param.name); });

// ---- A maximised window quit with Ctrl+Q opens maximised ------------------------------------
//
// Quitting closes no window, so the window's state is kept as the quit
// runs: the next start opens the project window maximised again.

TEST_F(TrialWindowStory, QuittingAMaximisedWindowOpensItMaximisedNextTime)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    UserDefaults::standard().setBool(AppDelegate::kLastWindowMaximized, false);
    windowOf(c)->resize(700, 500);
    windowOf(c)->showMaximized();
    ASSERT_TRUE(waitFor([&] { return windowOf(c)->isMaximized(); }));

    QAction *quit = delegate().item(QStringLiteral("quitItem"));
    ASSERT_NE(quit, nullptr);
    auto looping = std::make_shared<bool>(true);
    QTimer::singleShot(0, quit, [quit, looping] {
        quit->trigger();
        QTimer::singleShot(0, [looping] {
            if (*looping)
                QCoreApplication::exit(99);
        });
    });
    ASSERT_EQ(QCoreApplication::exec(), 0);
    *looping = false;
    EXPECT_TRUE(UserDefaults::standard().boolForKey(AppDelegate::kLastWindowMaximized)) << "kept as the quit ran";
    const std::optional<QSizeF> stored =
        AppGeometry::sizeFromString(UserDefaults::standard().stringForKey(AppDelegate::kLastWindowSize));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toSize(), QSize(700, 500)) << "the size it has when not maximised";

    PXMainViewController *again = restartToLastProject();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(windowOf(again)->isMaximized());
}

// ---- A new node at the right edge comes into view -------------------------------------------
//
// With the right panel open, siblings added with Tab spread the root's
// row past the edge of the visible map: each new node, its text typed,
// is in view beside the panel, not drawn under it.

TEST_F(TrialWindowStory, NewNodeAtTheRightEdgeIsNotLeftUnderTheRightPanel)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    if (!c->rightMenuHideBtn->property("rightMenuShown").toBool())
        QTest::mouseClick(c->rightMenuHideBtn, Qt::LeftButton);
    ASSERT_TRUE(waitFor([c] { return c->resultListBackView->isVisible(); }));
    QCoreApplication::processEvents();
    PXClipView *view = canvasOf(c)->clipView();
    const auto inView = [&](PXMapNodeView *node) {
        const QRectF shown = view->mapToScene(view->viewport()->rect()).boundingRect();
        return shown.contains(node->sceneBoundingRect());
    };
    clickNode(c, rootOf(c));
    PXMapNodeView *last = addChild(c, QStringLiteral("first topic"));
    ASSERT_NE(last, nullptr);
    for (int i = 2; i <= 9; ++i) {
        SCOPED_TRACE(i);
        last = addChild(c, QStringLiteral("topic number %1").arg(i), Qt::Key_Tab);
        ASSERT_NE(last, nullptr);
        ASSERT_TRUE(settled(c));
        QCoreApplication::processEvents();
        EXPECT_TRUE(inView(last)) << "node " << last->sceneBoundingRect().right() << " view right "
                                  << view->mapToScene(view->viewport()->rect()).boundingRect().right();
    }
}

// The toolbar's new-map button: the new map opens on the canvas with its
// root's text in edit, so the letters typed next name the map.
TEST_F(TrialWindowStory, ANewMapFromTheToolbarTakesTheTypedName)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr first = c->selectedMapModel();
    QTest::mouseClick(c->addFileBtn, Qt::LeftButton, Qt::NoModifier, c->addFileBtn->rect().center());
    ASSERT_TRUE(waitFor([c, first] { return c->selectedMapModel() && c->selectedMapModel() != first; }));
    const PXMapModelPtr map = c->selectedMapModel();
    ASSERT_TRUE(waitFor([c] { return canvasOf(c)->editNode() == rootOf(c); })) << "the root's edit did not start";
    type(c, QStringLiteral("Quadratics"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([c] { return !canvasOf(c)->editNode(); }));
    EXPECT_EQ(rootOf(c)->text, QStringLiteral("Quadratics"));
    EXPECT_EQ(storedMapName(map->identifier()), QStringLiteral("Quadratics"));
}

// Two new maps made in a row before the first shows: only the second's
// root starts its edit, and the name typed then goes to it alone.
TEST_F(TrialWindowStory, TwoNewMapsInARowNameOnlyTheSecond)
{
    ASSERT_TRUE(start());
    PXMainViewController *c = newProjectFromHome();
    ASSERT_NE(c, nullptr);
    const PXMapModelPtr first = c->selectedMapModel();
    QTest::mouseClick(c->addFileBtn, Qt::LeftButton, Qt::NoModifier, c->addFileBtn->rect().center());
    QTest::mouseClick(c->addFileBtn, Qt::LeftButton, Qt::NoModifier, c->addFileBtn->rect().center());
    type(c, QStringLiteral("Second"));
    key(c, Qt::Key_Return);
    ASSERT_TRUE(waitFor([c] { return rootOf(c) && rootOf(c)->text == QLatin1String("Second"); }));
    ASSERT_TRUE(waitFor([c] { return !canvasOf(c)->editNode() && !c->mapView()->editPending(); }));
    const PXMapModelPtr second = c->selectedMapModel();
    QStringList names;
    for (const PXMapModelPtr &map : c->spaceModel()->rootFileModel()->getAllSubModel())
        if (map && map != first && map->type() == 1)
            names.append(storedMapName(map->identifier()));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("New File"), QStringLiteral("Second")}));
    EXPECT_EQ(storedMapName(second->identifier()), QStringLiteral("Second"));
}
