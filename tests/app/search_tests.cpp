// The search tab and the file search on a fixture project: the node search
// lists matching nodes by map, a selected result opens or selects on the
// canvas; the file search filters the tree on Return and ends when its
// field empties; Return in the rename field commits the rename.
#include "window_fixture.h"

#include "common/PXAnalytics.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSearchResult.h"
#include "projects/PXFileTreeModel.h"
#include "projects/PXOutlineView.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>

namespace {

struct SearchEvents : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names << name; }
};

class SearchTest : public WindowTest
{
protected:
    void TearDown() override
    {
        PXAnalytics::setCurrent(nullptr);
        WindowTest::TearDown();
    }

    static PXNodeModelPtr addNode(const PXNodeModelPtr &parent, const QString &text)
    {
        PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        n->setNodeString(text);
        n->setMapIdentifier(parent->mapIdentifier());
        n->setMapModel(parent->mapModel());
        parent->addSubNodeModel(n);
        return n;
    }

    static PXMapModelPtr addMap(const PXWorkSpaceModelPtr &project, const PXMapModelPtr &parent, const QString &name,
                                int type)
    {
        PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        map->setType(type);
        map->setName(name);
        map->setWorkSpaceIdentifier(project->identifier());
        map->setWorkSpaceModel(project);
        map->setParentIdentifier(parent->identifier());
        map->setParentFileModel(parent);
        if (type != 0)
            map->initialDataWithSkinIndex(0, 0, 0);
        parent->setChildFileModels(parent->childFileModels() + PXMapModelList{map});
        parent->setChildsIdentifiers(parent->childsIdentifiers().value_or(QStringList{}) + QStringList{map->identifier()});
        return map;
    }

    // Physics (map): Central Topic > Kinetic energy, Potential ENERGY >
    // energy well, a formula node; Mechanics (folder) > Waves (map):
    // Wave energy; Optics (map) without matches.
    void openFixture()
    {
        project = makeProject(QStringLiteral("Physics"));
        const PXMapModelPtr root = project->rootFileModel();
        physics = root->childFileModels().first();
        physics->setName(QStringLiteral("Physics"));
        const PXNodeModelPtr top = physics->rootNodeModel();
        kinetic = addNode(top, QStringLiteral("Kinetic energy"));
        const PXNodeModelPtr potential = addNode(top, QStringLiteral("Potential ENERGY"));
        well = addNode(potential, QStringLiteral("energy well"));
        PXNodeModelPtr formula = addNode(top, QStringLiteral("Mass \uFFFC"));
        formula->setFormulaString(QStringLiteral("[\"E=mc^2\"]"));
        const PXMapModelPtr mechanics = addMap(project, root, QStringLiteral("Mechanics"), 0);
        waves = addMap(project, mechanics, QStringLiteral("Waves"), 1);
        waveEnergy = addNode(waves->rootNodeModel(), QStringLiteral("Wave energy"));
        addMap(project, root, QStringLiteral("Optics"), 1);

        auto owned = std::make_unique<RecordingMapView>();
        canvas = owned.get();
        ASSERT_TRUE(showInWindow(new PXMainViewController(std::move(owned))));
        controller->segmentControlDidSelectedSegment(controller->segmentControl, 2);
        canvas->calls.clear();
    }

    PXFileTreeModel *results() const { return controller->mainEvent()->searchResultModel(); }
    PXFileTreeModel *files() const { return controller->mainEvent()->fileTreeModel(); }

    // Result rows: "Map: node, node".
    QStringList resultRows() const
    {
        QStringList out;
        for (int r = 0; r < results()->rowCount(); ++r) {
            const QModelIndex top = results()->index(r, 0);
            QStringList nodes;
            for (int c = 0; c < results()->rowCount(top); ++c)
                nodes << results()->index(c, 0, top).data().toString();
            out << top.data().toString() + QStringLiteral(": ") + nodes.join(QStringLiteral(", "));
        }
        return out;
    }

    // The file tree's rows, children indented by "-".
    QStringList fileRows(const QModelIndex &parent = {}, const QString &indent = {}) const
    {
        QStringList out;
        for (int r = 0; r < files()->rowCount(parent); ++r) {
            const QModelIndex i = files()->index(r, 0, parent);
            out << indent + i.data().toString();
            out += fileRows(i, indent + QLatin1Char('-'));
        }
        return out;
    }

    void searchNodes(const QString &text)
    {
        controller->textSearchField->setText(text);
        EXPECT_TRUE(controller->control(controller->textSearchField, PXMainViewController::insertNewlineCommand()));
    }

    void selectRow(const QModelIndex &index)
    {
        controller->searchResultListView->selectionModel()->clearSelection();
        controller->searchResultListView->selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    PXMapModelPtr physics, waves;
    PXNodeModelPtr kinetic, well, waveEnergy;
};

} // namespace

TEST_F(SearchTest, NodeSearchListsMatchesByMapIgnoringCaseButNotInsideFormulas)
{
    openFixture();
    auto events = std::make_shared<SearchEvents>();
    PXAnalytics::setCurrent(events);
    tracker->events.clear();

    // Return typed in the field.
    controller->textSearchField->setText(QStringLiteral("ENERGY"));
    controller->textSearchField->setFocus();
    QTest::keyClick(controller->textSearchField, Qt::Key_Return);
    EXPECT_EQ(resultRows(), (QStringList{QStringLiteral("Physics: Kinetic energy, Potential ENERGY, energy well"),
                                        QStringLiteral("Waves: Wave energy")}));
    EXPECT_TRUE(controller->isSearching());
    EXPECT_TRUE(controller->noResultLabel->isHidden());
    EXPECT_EQ(events->names, QStringList{QStringLiteral("点击搜索-成功状态")});
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/搜索含关键字的节点")});
    EXPECT_TRUE(controller->searchResultListView->isExpanded(results()->index(1, 0)));
    EXPECT_EQ(results()->index(0, 0, results()->index(0, 0)).data(PXFileTreeModel::KeyTextRole).toString(),
              QStringLiteral("ENERGY"));

    // Only inside a formula, and an empty text: the "no result" label.
    for (const QString &text : {QStringLiteral("mc^2"), QString()}) {
        searchNodes(text);
        EXPECT_TRUE(resultRows().isEmpty()) << text.toStdString();
        EXPECT_FALSE(controller->noResultLabel->isHidden()) << text.toStdString();
        EXPECT_TRUE(controller->isSearching());
    }
    EXPECT_FALSE(controller->hasResults());

    // Clearing the field ends the node search.
    searchNodes(QStringLiteral("wave"));
    EXPECT_EQ(resultRows(), QStringList{QStringLiteral("Waves: Wave energy")});
    controller->clearSearchField(controller->textSearchField);
    EXPECT_TRUE(resultRows().isEmpty());
    EXPECT_FALSE(controller->isSearching());
    EXPECT_TRUE(controller->textSearchField->text().isEmpty());

    // Other commands are not handled; other fields take Return silently.
    EXPECT_FALSE(controller->control(controller->textSearchField, QStringLiteral("insertTab:")));
    QLineEdit other;
    EXPECT_TRUE(controller->control(&other, PXMainViewController::insertNewlineCommand()));
}

TEST_F(SearchTest, SelectingAResultOpensItsMapOrSelectsTheNodeOnTheShownMap)
{
    openFixture();
    canvas->loadMapModel(physics, 0);
    searchNodes(QStringLiteral("energy"));
    const QModelIndex physicsRow = results()->index(0, 0);
    const QModelIndex wavesRow = results()->index(1, 0);
    canvas->calls.clear();

    // A node of another map: its map loads with the node to select.
    selectRow(results()->index(0, 0, wavesRow));
    EXPECT_EQ(canvas->calls, QStringList{QStringLiteral("loadMapModelSelectingNode:Waves:Wave energy")});

    // A result row of the shown map: nothing; of another: a plain load.
    canvas->calls.clear();
    selectRow(wavesRow);
    EXPECT_TRUE(canvas->calls.isEmpty());
    canvas->loadMapModel(physics, 0);
    canvas->calls.clear();
    selectRow(wavesRow);
    EXPECT_EQ(canvas->calls, QStringList{QStringLiteral("loadMapModel:Waves")});

    // A node of the shown map: selected and revealed, unless it already is
    // the only selection.
    canvas->loadMapModel(physics, 0);
    auto *wellView = new RecordingNode(PXMapNode::Normal, QStringLiteral("energy well"), canvas);
    well->setNode(wellView);
    canvas->calls.clear();
    selectRow(results()->index(2, 0, physicsRow));
    EXPECT_EQ(canvas->calls, (QStringList{QStringLiteral("setSelectedNodes:1"), QStringLiteral("showSelectedNode:energy well")}));
    EXPECT_EQ(canvas->selection, QList<PXMapNode *>{wellView});
    canvas->calls.clear();
    selectRow(physicsRow);
    selectRow(results()->index(2, 0, physicsRow));
    EXPECT_TRUE(canvas->calls.isEmpty());
    // A node without a view on the shown map: nothing.
    selectRow(results()->index(0, 0, physicsRow));
    EXPECT_TRUE(canvas->calls.isEmpty());
    well->setNode(nullptr);

    // The file tree is not changed.
    EXPECT_FALSE(files()->isFiltered());
}

TEST_F(SearchTest, FileSearchFiltersOnReturnAndEndsWhenTheFieldEmpties)
{
    openFixture();
    const QStringList all = fileRows();
    ASSERT_EQ(all, (QStringList{QStringLiteral("Physics"), QStringLiteral("Mechanics"), QStringLiteral("-Waves"),
                                QStringLiteral("Optics")}));
    PXOutlineView *list = controller->mainEvent()->fileListView();

    // A map's name: its folder path shows.
    controller->fileSearchField->setText(QStringLiteral("WAV"));
    EXPECT_EQ(fileRows(), all);  // typing does not filter
    EXPECT_TRUE(controller->control(controller->fileSearchField, PXMainViewController::insertNewlineCommand()));
    EXPECT_TRUE(list->isSearching());
    EXPECT_EQ(list->keyText(), QStringLiteral("WAV"));
    EXPECT_EQ(fileRows(), (QStringList{QStringLiteral("Mechanics"), QStringLiteral("-Waves")}));
    QTest::qWait(1);
    EXPECT_TRUE(list->isExpanded(files()->index(0, 0)));

    // A folder's name: all of its contents.
    controller->fileSearchField->setText(QStringLiteral("mech"));
    controller->control(controller->fileSearchField, PXMainViewController::insertNewlineCommand());
    EXPECT_EQ(fileRows(), (QStringList{QStringLiteral("Mechanics"), QStringLiteral("-Waves")}));

    // Deleting the last character ends the filter without Return.
    controller->fileSearchField->setText(QStringLiteral("m"));
    EXPECT_TRUE(list->isSearching());
    controller->fileSearchField->setText(QString());
    EXPECT_FALSE(list->isSearching());
    EXPECT_EQ(fileRows(), all);

    // Return with an empty text ends it too; endSearchingFile empties the field.
    controller->fileSearchField->setText(QStringLiteral("optics"));
    controller->control(controller->fileSearchField, PXMainViewController::insertNewlineCommand());
    EXPECT_EQ(fileRows(), QStringList{QStringLiteral("Optics")});
    controller->endSearchingFile();
    EXPECT_FALSE(list->isSearching());
    EXPECT_TRUE(controller->fileSearchField->text().isEmpty());
    EXPECT_EQ(fileRows(), all);
}

TEST_F(SearchTest, ReturnInTheRenameFieldCommitsTheRename)
{
    openFixture();
    PXMainControllerEvent *event = controller->mainEvent();
    event->fileListView()->setRightSelectedIndex(0);
    event->rename();
    QLineEdit *field = event->textFieldInRenameView();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Thermo"));
    EXPECT_TRUE(controller->control(field, PXMainViewController::insertNewlineCommand()));
    EXPECT_EQ(physics->name(), QStringLiteral("Thermo"));
    EXPECT_EQ(event->textFieldInRenameView(), nullptr);
}
