// File commands, each checked against what it stores: new maps and folders,
// renames, moving to the local trash, back and forward, tabs, export, share.

#include "projects_fixture.h"

#include "common/PXTrackerSink.h"
#include "documents/PXZipArchive.h"
#include "model/PXDeleteItemModel.h"
#include "platform/UserDefaults.h"

#include <QMenu>
#include <QTemporaryDir>

namespace {

// Lists the direct children in their stored order and does not go down into folders, so a map
// inside a folder is missing from the folder's parent list.
QStringList commandChildNames(const PXMapModelPtr &folder)
{
    QStringList out;
    for (const PXMapModelPtr &m : folder->childFileModels())
        out << m->name();
    return out;
}

} // namespace

class CommandsTest : public ProjectsTest
{
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        // The setting outlives a test, and a map type left in it would decide the layout of the
        // next new map.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("mapTypeLog"));
    }
    // Counts the rows with this name at any depth of the project. The name is placed between
    // single quotes in the condition, so it must not contain one.
    int storedNamed(const QString &name) { return rows(db(), "t1_file", QStringLiteral("name = '%1'").arg(name)); }
};

TEST_F(CommandsTest, NewMapsGetUniqueNamesAndLandByTheTargetRule)
{
    auto folder = record("F", "Folder", 0);
    auto lone = record("L", "Lone", 1);
    auto parentMap = record("P", "With children", 1);
    auto deep = record("D", "New File", 1);          // the name exists deep in the tree
    contain(parentMap, {record("C", "Child", 1)});
    contain(folder, {deep});
    open(savedProject({folder, lone, parentMap, record("Z", "Last", 1)}));

    tree()->setRightSelectedIndex(rowOf("Lone"));
    // Lone has no children, so the new map becomes its next sibling. The name New File is taken
    // inside Folder, and names are unique over the whole tree, so this one gets the number 1.
    event->addNewNormalItem();
    turn();
    EXPECT_EQ(commandChildNames(window.project->rootFileModel()), (QStringList{"Folder", "Lone", "New File 1", "With children", "Last"}));
    EXPECT_EQ(storedNamed("New File 1"), 1);
    EXPECT_EQ(window.canvas->name(), "New File 1");   // selected and opened
    // Editing of the root topic starts a little after the map opens, so the log is read after a
    // pause. The exact list also shows that it starts only once.
    QTest::qWait(350);
    EXPECT_EQ(window.canvasLog, QStringList{"editRoot"});

    tree()->setRightSelectedIndex(rowOf("With children"));
    // A map that already has children takes the new map as its own last child. New File and New
    // File 1 both exist by now, so the number is 2.
    event->addNewNormalItem();
    turn();
    EXPECT_EQ(commandChildNames(parentMap), (QStringList{"Child", "New File 2"}));
    EXPECT_EQ(column(db(), "t1_file", "parentIdentifier", parentMap->childFileModels()[1]->identifier()).toString(), "P");

    // The header menu's new folder: the root folder, at the end.
    tree()->setRightSelectedIndex(-1);
    // The empty name becomes New Group, and with no row right-selected the folder goes to the end
    // of the root. It is stored with type 0, the type the folder records of these tests use.
    event->addNewGroupWithName(QString(), 0);
    turn();
    EXPECT_EQ(commandChildNames(window.project->rootFileModel()).last(), "New Group");
    EXPECT_EQ(rows(db(), "t1_file", "name = 'New Group' and type = 0 and parentIdentifier = 'ROOT-WS'"), 1);
    ASSERT_NE(event->textFieldInRenameView(), nullptr);      // a new folder opens a rename
    EXPECT_EQ(event->renameIndex(), rowOf("New Group"));
}

TEST_F(CommandsTest, ToolbarCreatesUseRowZeroAndTheLastPickedMapType)
{
    auto folder = record("F", "First folder", 0);
    open(savedProject({folder, record("M", "Map", 1)}));
    tree()->clearSelection();
    // Nothing is selected, so row 0 is the target. That row is a folder, and the map therefore
    // goes inside it rather than after it.
    event->createNewFile();
    turn();
    EXPECT_EQ(commandChildNames(folder), QStringList{"New File"});

    event->addNewItemWithName("Picked", 2, 3, 1);             // the new-map window
    turn();
    // The three numbers are stored in the order they were passed. The next plain new map takes the
    // first of them, so its layout type is 2, in the model as well as in the database.
    EXPECT_EQ(UserDefaults::standard().arrayForKey("mapTypeLog"), (QVariantList{2, 3, 1}));
    tree()->setRightSelectedIndex(-1);
    event->addNewMap();
    turn();
    const PXMapModelPtr made = window.project->rootFileModel()->childFileModels().last();
    EXPECT_EQ(made->name(), "New File 1");
    EXPECT_EQ(made->layoutType(), 2u);
    EXPECT_EQ(column(db(), "t1_file", "layoutType", made->identifier()).toInt(), 2);
}

TEST_F(CommandsTest, RenamesStoreNonEmptyTextsAndTheProjectNameFollowsTheRootFolder)
{
    auto map = record("M", "Before", 1);
    open(savedProject({map}));
    // The map needs a tab here, so that the rename has something to refresh in the tab bar.
    window.bar.tabs = {map};
    click(0);
    // The first click selects the row and the second, on a selected row, asks for a rename. Both
    // waits outlast the double-click interval: the first keeps the clicks from merging into a
    // double click, which would open a tab, and the second gives the rename field time to appear.
    // With an interval of 400 ms each wait is 460 ms.
    QTest::qWait(QApplication::doubleClickInterval() + 60);
    click(0);                                                // on the selected row's text
    QTest::qWait(QApplication::doubleClickInterval() + 60);
    QLineEdit *field = event->textFieldInRenameView();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(event->onEdting());
    field->setText("After");
    // Return commits the text to the database and the map's root node, reloads the tab bar, and
    // then clears the field and sets the index back to -1.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(column(db(), "t1_file", "name", "M").toString(), "After");
    EXPECT_EQ(map->node()->name(), "After");
    EXPECT_EQ(window.bar.log.last(), "reload");
    EXPECT_EQ(event->textFieldInRenameView(), nullptr);
    EXPECT_EQ(event->renameIndex(), -1);

    tree()->setRightSelectedIndex(0);
    event->rename();
    // An empty text closes the rename without being stored, so the earlier name stays.
    event->textFieldInRenameView()->setText(QString());
    QTest::keyClick(event->textFieldInRenameView(), Qt::Key_Return);
    EXPECT_EQ(column(db(), "t1_file", "name", "M").toString(), "After");

    event->rename(true);                                      // the header menu's Rename
    // This rename uses the window's own name field instead of creating one in the tree.
    EXPECT_EQ(event->textFieldInRenameView(), window.nameField);
    window.nameField->setText("Renamed project");
    QTest::keyClick(window.nameField, Qt::Key_Return);
    // The project name is kept twice, in the workspace row and in the row of its root folder, and
    // one rename must change both.
    EXPECT_EQ(column(db(), "t1_workspace", "name", "WS").toString(), "Renamed project");
    EXPECT_EQ(column(db(), "t1_file", "name", "ROOT-WS").toString(), "Renamed project");
    EXPECT_EQ(window.canvasLog.last(), "projectRenamed:Renamed project");
    EXPECT_TRUE(window.nameField->isReadOnly());

    // An aborted rename stores nothing.
    tree()->setRightSelectedIndex(0);
    event->rename();
    event->textFieldInRenameView()->setText("Lost");
    // Reloading the list while a field is open discards its text instead of committing it.
    event->reloadFileListView();
    EXPECT_EQ(column(db(), "t1_file", "name", "M").toString(), "After");
}

TEST_F(CommandsTest, TrashMovesTheItemTakenWhenAskedAndOpensTheDefaultMap)
{
    auto a = record("A", "A", 1), b = record("B", "B", 1);
    open(savedProject({a, b}));
    // B is opened first, so that trashing it leaves the canvas in need of another map.
    event->initialSelectedWithModel(b);
    window.bar.tabs = {b};
    // With 0 the alert stays unanswered and its callback waits in pendingAnswer, which lets the
    // test change the tree between question and answer.
    answerAlerts(0);
    tree()->setRightSelectedIndex(rowOf("B"));
    event->deleteMap();
    ASSERT_TRUE(pendingAnswer);
    EXPECT_TRUE(alertTexts.first().startsWith("Are you sure you want to move it to trash?"));
    // The tree reloads and another row is right-clicked meanwhile.
    event->reloadFileListView();
    tree()->setRightSelectedIndex(rowOf("A"));
    // 1000 confirms. The item was fixed when the question was asked, so B goes although A is now
    // the right-selected row.
    pendingAnswer(1000);
    EXPECT_EQ(commandChildNames(window.project->rootFileModel()), QStringList{"A"});
    EXPECT_EQ(rows(db(), "t1_file", "identifier = 'B'"), 0);
    // The move spans two databases: the row leaves the project's and one appears in the trash's.
    EXPECT_EQ(rows(deleteDB(), "t1_file", "name = 'B'"), 1);
    EXPECT_EQ(PXDeleteItemModel::loadDeleteItems().size(), 1);
    EXPECT_TRUE(window.bar.tabs.isEmpty());
    EXPECT_EQ(window.canvas, a);                              // the default map opens

    // Cleared so that the next answer can only belong to the second question.
    pendingAnswer = nullptr;
    tree()->setRightSelectedIndex(rowOf("A"));
    event->deleteMap();
    pendingAnswer(1001);                                      // Cancel
    EXPECT_EQ(commandChildNames(window.project->rootFileModel()), QStringList{"A"});
}

TEST_F(CommandsTest, ARecyclingFailureKeepsTheItemAndItsTab)
{
    auto a = record("A", "A", 1);
    open(savedProject({a, record("B", "B", 1)}));
    window.bar.tabs = {a};
    // The trigger makes each insert into the trash's file table fail, so the move breaks after it
    // was confirmed. The project must then keep its row, or the item would be in neither database.
    ASSERT_TRUE(deleteDB()->executeUpdate(
        QStringLiteral("CREATE TRIGGER full BEFORE INSERT ON t1_file BEGIN SELECT RAISE(ABORT, 'full'); END")));
    answerAlerts(1000);
    tree()->setRightSelectedIndex(0);
    event->deleteMap();
    EXPECT_EQ(commandChildNames(window.project->rootFileModel()), (QStringList{"A", "B"}));
    EXPECT_EQ(rowNames(), (QStringList{"A", "B"}));
    EXPECT_EQ(window.bar.tabs, PXMapModelList{a});
    EXPECT_EQ(rows(db(), "t1_file", "identifier = 'A'"), 1);
    // Closes any dialog still showing after the failure, so that it does not stay open into later
    // tests.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->reject();
}

TEST_F(CommandsTest, BackDropsEntriesThatLeftTheTreeAndForwardMirrorsIt)
{
    auto a = record("A", "A", 1), b = record("B", "B", 1), c = record("C", "C", 1);
    open(savedProject({a, b, c}));
    auto history = window.project->fileMG();
    // The last entry is the most recent one, so Back tries B before A.
    history->setPreviousFiles({a, b});
    history->setCurrentFile(c);
    answerAlerts(1000);
    tree()->setRightSelectedIndex(rowOf("B"));
    event->deleteMap();
    history->setPreviousFiles({a, b});                        // B kept in the list on purpose
    // Forgets the loads caused by the delete, so that the next check sees only what previousFile()
    // does.
    window.loads.clear();
    // B is no longer in the tree: this step drops it from the list and opens nothing. It takes a
    // second step to reach A.
    event->previousFile();
    EXPECT_TRUE(window.loads.isEmpty());
    EXPECT_EQ(history->previousFiles(), PXMapModelList{a});
    event->previousFile();
    EXPECT_EQ(window.canvas, a);
    EXPECT_EQ(history->currentFile(), a);
    // Going back moves the map that was open, C, to the later files. Going forward reverses this
    // and puts A back among the previous ones.
    EXPECT_EQ(history->laterFiles(), PXMapModelList{c});
    event->nextFile();
    EXPECT_EQ(window.canvas, c);
    EXPECT_EQ(history->previousFiles(), PXMapModelList{a});
}

TEST_F(CommandsTest, BackReportsItsStepOnlyWithAHistoryForwardAlways)
{
    // Keeps only the action text of each event, in the order reported.
    struct Recorder : PXTrackerSink
    {
        QStringList actions;
        void logEvent(const QString &, const QString &action, const QString &, qint64, const QVariantMap &) override
        {
            actions << action;
        }
    };
    const auto recorder = std::make_shared<Recorder>();
    PXTrackerSink::setCurrent(recorder);
    const QString back = QStringLiteral("打开上一个文件"), forward = QStringLiteral("打开下一个文件");

    PXMainControllerEvent alone;   // no project window, so no history
    alone.previousFile();
    alone.nextFile();
    EXPECT_EQ(recorder->actions, QStringList{forward});

    // The first half left a forward entry, which would spoil the exact list expected below.
    recorder->actions.clear();
    auto a = record("A", "A", 1);
    open(savedProject({a}));
    event->previousFile();   // empty lists: reported all the same
    event->nextFile();
    // The sink is shared by the whole process, so it is removed before the test ends.
    PXTrackerSink::setCurrent(nullptr);
    EXPECT_EQ(recorder->actions, (QStringList{back, forward}));
}

TEST_F(CommandsTest, DoubleClicksOpenMapsInTabsExportWritesADocumentShareOffersThePicture)
{
    auto a = record("A", "A", 1);
    open(savedProject({a, record("F", "Folder", 0)}));
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(0));
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(1));   // a folder
    // Two rows were double-clicked but only the map got a tab; the folder adds none.
    EXPECT_EQ(window.bar.log.filter("add:"), QStringList{"add:A"});
    QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, textPoint(0));
    // Double-clicking a map that already has a tab does not add another.
    EXPECT_EQ(window.bar.tabs.size(), 1);

    QTemporaryDir out;
    QString proposed;
    // Takes the place of the file dialog and answers at once with a path in the temporary folder,
    // so the export runs through without a user.
    PXMainControllerEvent::setFileChooser([&](QWidget *, bool save, const QString &name, const QStringList &,
                                              std::function<void(const QString &)> answer) {
        EXPECT_TRUE(save);
        proposed = name;
        answer(out.filePath(name));
    });
    tree()->setRightSelectedIndex(0);
    event->exportFile();
    EXPECT_EQ(proposed, "A.plexora");
    // The exported document is a zip archive, and an entry named json must be among its contents.
    EXPECT_TRUE(PXZipArchive::entryNames(out.filePath("A.plexora")).contains("json"));

    // Share: nothing without a picture, else a menu with the picture items.
    auto *button = new QWidget(host);
    button->setGeometry(10, 10, 40, 20);
    event->share(button);
    EXPECT_EQ(host->findChild<QMenu *>("shareMenu"), nullptr);
    window.picture = QImage(10, 10, QImage::Format_ARGB32);
    event->share(button);
    auto *menu = host->findChild<QMenu *>("shareMenu");
    ASSERT_NE(menu, nullptr);
    // The two picture items are present in either case; a third appears only when there is a store
    // link.
    EXPECT_EQ(menu->actions().size(), PXMainControllerEvent::storeLink().isEmpty() ? 2 : 3);
    // The menu opens 14 pixels under the button's lower edge. The button starts at 10 and is 20
    // high, so that is 44 below the top of its host, compared here in screen coordinates.
    EXPECT_EQ(menu->pos().y(), button->mapToGlobal(QPoint(0, button->height())).y() + 14);
    menu->actions()[1]->trigger();
    EXPECT_EQ(window.canvasLog.last(), "savePicture");
    menu->close();
}
