// The file tree: drag and drop, selection, hanging new models in, sub-map
// events and the default map.

#include "projects_fixture.h"

#include "model/PXNodeViewInterface.h"
#include "platform/NotificationCenter.h"

#include <QMimeData>

namespace {

class FakeNodeView : public PXNodeViewInterface
{
public:
    QRectF frame() const override { return {}; }
    std::shared_ptr<PXNodeSqliteModel> record() const override { return nullptr; }
    void beImagePath(const QString &) override {}
    void setContainedMap(bool contained) override { log << QStringLiteral("contained:%1").arg(contained); }
    QStringList log;
};

QMimeData *dragText(const PXMapModelPtr &model)
{
    auto *data = new QMimeData;
    data->setText(model->workSpaceIdentifier() + QLatin1Char(' ') + model->identifier());
    return data;
}

QStringList childNames(const PXMapModelPtr &folder)
{
    QStringList out;
    for (const PXMapModelPtr &m : folder->childFileModels())
        out << m->name();
    return out;
}

} // namespace

// ---- drag and drop ----------------------------------------------------------------------------

TEST_F(ProjectsTest, DropsOnlyBetweenRowsAndMovingDownCountsTheGap)
{
    auto a = record("A", "A", 1), b = record("B", "B", 1), c = record("C", "C", 1);
    open(savedProject({a, b, c}));
    PXFileTreeModel *model = event->fileTreeModel();
    std::unique_ptr<QMimeData> data(dragText(a));
    const QModelIndex rowB = model->index(1, 0);
    EXPECT_FALSE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, rowB));   // onto a row
    EXPECT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_FALSE(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, rowB));
    EXPECT_EQ(childNames(window.project->rootFileModel()), (QStringList{"A", "B", "C"}));

    int reloads = 0;
    QObject guard;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("PXOutLineViewReloadNotification"), {}, &guard,
                                                    [&reloads](const Notification &) { ++reloads; });
    // The first of three dropped in the gap after the second ends second.
    ASSERT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(childNames(window.project->rootFileModel()), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(reloads, 1);
    event->reloadFileListView();
    EXPECT_EQ(rowNames(), (QStringList{"B", "A", "C"}));
    // Stored: the root folder's ordered child list.
    const QString stored = column(db(), "t1_file", "childsIdentifiers", "ROOT-WS").toString();
    EXPECT_LT(stored.indexOf('B'), stored.indexOf('A'));
    EXPECT_LT(stored.indexOf('A'), stored.indexOf('C'));

    // A dropped text without two parts is refused.
    QMimeData broken;
    broken.setText(QStringLiteral("WS"));
    EXPECT_FALSE(model->dropMimeData(&broken, Qt::MoveAction, 0, 0, {}));
}

TEST_F(ProjectsTest, ASubMapDraggedOutLeavesItsNodeAndTheSignGoes)
{
    auto holder = mapWithNodes("H", "Holder", {"links"});
    auto sub = mapWithNodes("S", "Sub");
    auto folder = record("F", "Folder", 0);
    contain(holder, {sub});
    const PXNodeModelPtr linking = holder->rootNodeModel()->subNodeModels()[0];
    linking->PXNodeBaseModel::setContentMapIdentifiers(QStringList{"S"});
    linking->setContentMapModels({sub});
    sub->setSourceNodeModel(linking);
    FakeNodeView view;
    linking->setNode(&view);
    open(savedProject({holder, folder}));

    std::unique_ptr<QMimeData> data(dragText(sub));
    const QModelIndex folderIndex = event->fileTreeModel()->indexOfTreeNode(folder->node().get());
    ASSERT_TRUE(event->fileTreeModel()->dropMimeData(data.get(), Qt::MoveAction, 0, 0, folderIndex));
    EXPECT_EQ(linking->contentMapIdentifiers().value_or(QStringList()), QStringList());
    EXPECT_EQ(view.log, QStringList{"contained:0"});
    EXPECT_EQ(sub->sourceNodeModel(), nullptr);
    EXPECT_TRUE(window.canvasLog.contains("contentRoot:S-R:0"));
    EXPECT_EQ(childNames(folder), QStringList{"Sub"});
    EXPECT_TRUE(holder->childFileModels().isEmpty());
    EXPECT_EQ(sub->node()->supNode(), folder->node());
    EXPECT_EQ(rows(db(), "t1_file", "identifier = 'S' and parentIdentifier = 'F'"), 1);
    linking->setNode(nullptr);
}

TEST_F(ProjectsTest, AMapOfAnotherWindowMovesWithItsChildMaps)
{
    auto mine = record("M", "Mine", 1);
    open(savedProject({mine}));
    auto child = record("OC", "Other child", 1, "WS2");
    auto other = record("O", "Other", 1, "WS2");
    contain(other, {child});
    auto otherProject = savedProject({other}, "WS2");
    std::vector<PXWorkSpaceModelPtr> list = PXSqliteModelManager::shareManager()->spaceModels();
    list.push_back(otherProject);
    PXSqliteModelManager::shareManager()->setSpaceModels(list);
    auto otherRoot = PXTreeNode::initWithFileModel(otherProject->rootFileModel());

    std::unique_ptr<QMimeData> data(dragText(other));
    ASSERT_TRUE(event->fileTreeModel()->dropMimeData(data.get(), Qt::MoveAction, 1, 0, {}));
    EXPECT_EQ(childNames(window.project->rootFileModel()), (QStringList{"Mine", "Other"}));
    EXPECT_TRUE(otherProject->rootFileModel()->childFileModels().isEmpty());
    EXPECT_TRUE(otherRoot->childNodes().isEmpty());
    EXPECT_EQ(column(db(), "t1_file", "workSpaceIdentifier", "O").toString(), "WS");
    EXPECT_EQ(column(db(), "t1_file", "workSpaceIdentifier", "OC").toString(), "WS");
    EXPECT_EQ(other->node()->supNode(), window.root);
}

TEST_F(ProjectsTest, FilteredTreesRefuseDropsAndStoreNoExpansion)
{
    auto folder = record("F", "Folder", 0);
    contain(folder, {record("A", "apple", 1)});
    open(savedProject({folder, record("B", "banana", 1)}));
    tree()->setIsSearching(true);
    event->fileTreeModel()->setFiltered(true, "a");
    window.root->searchFileForKeyText("a");
    event->fileTreeModel()->setFiltered(true, "a");
    std::unique_ptr<QMimeData> data(dragText(folder));
    EXPECT_FALSE(event->fileTreeModel()->canDropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(event->fileTreeModel()->mimeData({event->fileTreeModel()->index(0, 0)}), nullptr);
    tree()->expandAll();
    EXPECT_FALSE(folder->expanded());
    EXPECT_EQ(column(db(), "t1_file", "expanded", "F").toInt(), 0);

    tree()->setIsSearching(false);
    event->fileTreeModel()->setFiltered(false);
    tree()->expandItem(folder->node().get());
    EXPECT_TRUE(folder->expanded());
    EXPECT_EQ(column(db(), "t1_file", "expanded", "F").toInt(), 1);
}

// ---- selection ----------------------------------------------------------------------------------

TEST_F(ProjectsTest, ClicksLoadMapsOnceRecordFoldersAndCommandClicksBuildASet)
{
    auto folder = record("F", "Folder", 0);
    open(savedProject({record("A", "A", 1), folder, record("B", "B", 1), record("C", "C", 1)}));
    click(rowOf("A"));
    EXPECT_EQ(window.loads, QStringList{"A@0"});
    EXPECT_EQ(window.selected->name(), "A");
    EXPECT_EQ(column(db(), "t1_workspace", "lastOpenFileID", "WS").toString(), "A");
    EXPECT_EQ(tree()->rightSelectedIndex(), 0);
    event->fileListSelectedChange();                         // the same map again
    EXPECT_EQ(window.loads, QStringList{"A@0"});

    click(rowOf("Folder"));
    EXPECT_EQ(event->selectTreeNode()->name(), "Folder");
    EXPECT_EQ(window.loads, QStringList{"A@0"});
    EXPECT_EQ(window.selected->name(), "A");

    click(rowOf("A"));
    event->setIsMultiSelectedState(true);
    click(rowOf("B"), Qt::ControlModifier);
    click(rowOf("C"), Qt::ControlModifier);
    EXPECT_EQ(tree()->selectedRows(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(*event->multiSelectedIndexSet(), (QList<int>{0, 2, 3}));
    EXPECT_EQ(window.canvas->name(), "A");

    // Without a set yet, a Command-click opens the clicked map and starts one.
    event->setMultiSelectedIndexSet(std::nullopt);
    click(rowOf("C"), Qt::ControlModifier);
    EXPECT_EQ(window.canvas->name(), "C");
    EXPECT_EQ(event->multiSelectedIndexSet()->size(), 1);
}

TEST_F(ProjectsTest, TrashMapsOpenReadOnlyWithTheTrashTitleAndFoldersOpenNothing)
{
    open(savedProject({record("A", "A", 1)}));
    auto gone = record("G", "Gone map", 1);
    auto goneFolder = PXTreeNode::initWithName("Gone folder", 0);
    event->wasteTreeModel()->setTreeNodes({goneFolder, PXTreeNode::initWithFileModel(gone)});
    PXOutlineView *trash = event->wasteListView();
    QApplication::processEvents();
    QTest::mouseClick(trash->viewport(), Qt::LeftButton, Qt::NoModifier, trash->rectOfRow(0).center());
    EXPECT_TRUE(window.preview);
    EXPECT_TRUE(window.loads.isEmpty());
    QTest::mouseClick(trash->viewport(), Qt::LeftButton, Qt::NoModifier, trash->rectOfRow(1).center());
    EXPECT_EQ(window.loads, QStringList{"Gone map@0 ro"});
    EXPECT_EQ(window.title, "Local trash-Gone map");
    EXPECT_EQ(trash->rightSelectedIndex(), 1);
    // Back in the file tree the preview ends.
    click(0);
    EXPECT_FALSE(window.preview);
}

TEST_F(ProjectsTest, TreeSelectionPicksTheMapsTabAndNeverAddsOne)
{
    auto a = record("A", "A", 1), b = record("B", "B", 1);
    open(savedProject({a, b}));
    window.bar.tabs = {a};
    click(1);
    EXPECT_EQ(window.bar.log, QStringList{"select:none"});
    click(0);
    EXPECT_EQ(window.bar.log.last(), "select:A");
    EXPECT_EQ(window.bar.tabs.size(), 1);
}

TEST_F(ProjectsTest, ImportedModelsHangUnderFoldersOrTheRootAndGetSelected)
{
    auto folder = record("F", "Folder", 0);
    auto holder = record("H", "Holder", 1);
    open(savedProject({folder, holder}));
    auto fresh = record("N", "New", 1, QString());
    event->loadTreeNodeFromModel(fresh, holder->node(), true);   // under a map: to the root folder
    turn();
    EXPECT_EQ(childNames(window.project->rootFileModel()), (QStringList{"Folder", "Holder", "New"}));
    EXPECT_EQ(window.canvas->name(), "New");
    EXPECT_EQ(window.searchEnds, 1);

    auto second = record("N2", "Second", 1, QString());
    PXSqliteModelManager::dataSaveinTransaction([&] { second->saveDataToLocal(2); });   // stored by the import
    event->loadTreeNodeFromModel(second, folder->node(), true);
    turn();
    EXPECT_EQ(childNames(folder), QStringList{"Second"});
    EXPECT_TRUE(tree()->isItemExpanded(folder->node().get()));
    EXPECT_EQ(tree()->selectedRow(), rowOf("Second"));
    EXPECT_EQ(column(db(), "t1_file", "parentIdentifier", "N2").toString(), "F");
}

// ---- sub-maps and the default map ------------------------------------------------------------------

class SubMapTest : public ProjectsTest
{
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        parentMap = mapWithNodes("P", "Parent", {"node"});
        subMap = mapWithNodes("S", "Sub");
        contain(parentMap, {subMap});
        open(savedProject({parentMap, record("O", "Other", 1)}));
        event->initialSelectedWithModel(parentMap);
    }
    PXMapModelPtr parentMap, subMap;
};

TEST_F(SubMapTest, OpeningASubMapFromTheSelectedTabTurnsThatTabAndBack)
{
    window.bar.tabs = {parentMap};
    window.bar.selected = 0;
    event->mapViewDidSelectedMapModel(subMap, nullptr);
    EXPECT_EQ(window.bar.tabs, PXMapModelList{subMap});
    EXPECT_EQ(window.canvas, subMap);
    EXPECT_TRUE(tree()->isItemExpanded(parentMap->node().get()));
    EXPECT_EQ(tree()->selectedRow(), rowOf("Sub"));
    // The root's "more" button: back to the parent with the linking node.
    const PXNodeModelPtr linking = parentMap->rootNodeModel()->subNodeModels()[0];
    FakeNodeView view;
    linking->setNode(&view);
    event->mapViewDidSelectedMapModel(parentMap, linking);
    EXPECT_EQ(window.bar.tabs, PXMapModelList{parentMap});
    EXPECT_EQ(window.canvasLog.last(), "selectNode:P-1");
    linking->setNode(nullptr);

    // Parent's tab not selected: tabs stay, the sub-map loads.
    auto other = window.project->rootFileModel()->childFileModels()[1];
    window.bar.tabs = {other, parentMap};
    window.bar.selected = 0;
    event->mapViewDidSelectedMapModel(subMap, nullptr);
    EXPECT_EQ(window.bar.tabs, (PXMapModelList{other, parentMap}));
    EXPECT_EQ(window.canvas, subMap);
}

TEST_F(SubMapTest, DeletingTheLastTabsSubMapOpensTheDefaultMap)
{
    event->mapViewDidSelectedMapModel(subMap, nullptr);
    window.bar.tabs = {subMap};
    window.bar.selected = 0;
    event->mapViewDeleteMapModel(subMap);
    EXPECT_TRUE(window.bar.tabs.isEmpty());
    EXPECT_TRUE(parentMap->childFileModels().isEmpty());
    EXPECT_EQ(rows(db(), "t1_file", "identifier = 'S'"), 0);
    EXPECT_EQ(rows(deleteDB(), "t1_file", "1"), 0);        // no recycle copy
    EXPECT_EQ(window.canvas, parentMap);
    EXPECT_EQ(rowNames(), (QStringList{"Parent", "Other"}));
}

TEST_F(SubMapTest, ANewSubMapHangsUnderTheShownMapOpensAndStartsRenaming)
{
    auto created = mapWithNodes("NS", "Fresh sub");
    contain(parentMap, {created});
    event->mapViewDidCreateMapModel(created);
    turn();
    EXPECT_EQ(created->node()->supNode(), parentMap->node());
    EXPECT_EQ(window.canvas, created);
    ASSERT_NE(event->textFieldInRenameView(), nullptr);
    EXPECT_EQ(event->textFieldInRenameView()->text(), "Fresh sub");
    EXPECT_EQ(event->renameIndex(), rowOf("Fresh sub"));
}

TEST_F(SubMapTest, NodesMovedIntoANewSubMapTakeTheirSubMapsAlong)
{
    // "node" links S; the new map N takes that node, so S moves under N.
    const PXNodeModelPtr linking = parentMap->rootNodeModel()->subNodeModels()[0];
    linking->PXNodeBaseModel::setContentMapIdentifiers(QStringList{"S"});
    linking->setContentMapModels({subMap});
    subMap->setSourceNodeModel(linking);
    auto made = mapWithNodes("N", "Made");
    made->rootNodeModel()->setSubNodeModels({linking});
    contain(parentMap, {made});
    made->setShouldUpdateData(true);
    event->mapViewDidAddMapModel(made);
    EXPECT_EQ(made->node()->supNode(), parentMap->node());
    EXPECT_EQ(subMap->parentFileModel(), made);
    EXPECT_EQ(subMap->node()->supNode(), made->node());
    EXPECT_EQ(childNames(parentMap), QStringList{"Made"});
}

TEST_F(ProjectsTest, TheDefaultMapIsTheFirstInTreeOrderOrNone)
{
    auto empty = record("E", "Empty", 0);
    auto holding = record("F", "Holding", 0);
    auto inner = record("M", "Inner map", 1);
    contain(holding, {inner});
    open(savedProject({empty, holding}));
    EXPECT_EQ(event->findDefaultMapWithModel(window.project->rootFileModel()), inner);
    EXPECT_EQ(event->findDefaultMapWithModel(empty), inner);     // continues after an empty folder

    window.selected = inner;
    window.canvas = inner;
    auto folders = record("G", "Only folder", 0);
    EXPECT_EQ(event->findDefaultMapWithModel(folders), nullptr);
    EXPECT_EQ(window.selected, nullptr);
    EXPECT_EQ(window.canvas, inner);
}
