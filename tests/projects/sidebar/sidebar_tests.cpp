// Sidebar items: making, names, tree rules, search marks, expansion,
// removal with history and tabs, images.

#include "projects/sidebar/PXFileManager.h"
#include "projects/sidebar/PXLabelBarInterface.h"
#include "model/PXMapSqliteModel.h"
#include "projects/sidebar/PXOutlineViewInterface.h"
#include "projects/sidebar/PXTreeNode.h"
#include "model/PXWorkSpaceModel.h"
#include "store_fixture.h"
#include "common/PXSkinManager.h"
#include "platform/Bundle.h"

#include <QSet>

namespace {

// Makes a model in memory and links children and parent both ways. The identifier follows from the
// name, "Sub" giving "ID-Sub", so equal names also mean equal identifiers. Type 0 is a folder, 1 a
// map.
PXMapModelPtr record(const QString &name, quint64 type, const PXMapModelList &children = {})
{
    auto model = PXMapSqliteModel::modelWithIdentifier(QStringLiteral("ID-") + name);
    model->setName(name);
    model->setType(type);
    for (const PXMapModelPtr &child : children)
        child->setParentFileModel(model);
    model->setChildFileModels(children);
    return model;
}

QStringList namesOf(const PXTreeNodeList &items)
{
    QStringList names;
    for (const PXTreeNodePtr &item : items)
        names.append(item->name());
    return names;
}

// Notes each map it is asked to remove in closed, with or without a tab, which is how a test sees
// the order of removal.
class FakeLabelBar : public PXLabelBarInterface
{
public:
    PXMapModelList items() const override { return tabs; }
    void removeItem(const PXMapModelPtr &map) override
    {
        tabs.removeAll(map);
        closed.append(map);
    }
    qint64 selectedIndex() const override { return -1; }
    void selectedItem(const PXMapModelPtr &) override {}
    void addItem(const PXMapModelPtr &map) override { tabs.append(map); }
    void replaceItem(const PXMapModelPtr &, const PXMapModelPtr &) override {}
    void reloadData() override {}
    PXMapModelList tabs;
    PXMapModelList closed;
};

// Logs the calls as text: "+" for expanding an item, "-" for collapsing it, and "--" for
// collapsing it with everything below.
class FakeOutlineView : public PXOutlineViewInterface
{
public:
    void expandItem(PXTreeNode *item) override { log.append("+" + item->name()); }
    void collapseItem(PXTreeNode *item, bool all) override { log.append((all ? "--" : "-") + item->name()); }
    QStringList log;
};

class SidebarTest : public StoreTest
{
protected:
    // root folder "R": folder "F" (maps "Alpha", "Beta"), map "X", map "X 1"
    // (with sub-map "Sub").
    void makeTree()
    {
        // Built from the leaves upwards, because record() takes the finished children.
        alpha = record("Alpha", 1);
        beta = record("Beta", 1);
        folder = record("F", 0, {alpha, beta});
        sub = record("Sub", 1);
        x = record("X", 1);
        x1 = record("X 1", 1, {sub});
        rootFolder = record("R", 0, {folder, x, x1});
        // Makes the items for the whole tree at once; after this each model's node() gives its
        // item.
        top = PXTreeNode::initWithFileModel(rootFolder);
    }

    PXMapModelPtr alpha, beta, folder, sub, x, x1, rootFolder;
    PXTreeNodePtr top;
};

} // namespace

// Checks the link between item and model from both sides, then the difference between items made
// from a model and items made from a name.
TEST_F(SidebarTest, ItemsMirrorTheFolderTree)
{
    makeTree();
    EXPECT_EQ(namesOf(top->childNodes()), (QStringList{"F", "X", "X 1"}));
    const PXTreeNodePtr f = top->childNodes()[0];
    EXPECT_EQ(namesOf(f->childNodes()), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(f->supNode(), top);
    EXPECT_EQ(f->type(), 0u);
    EXPECT_EQ(f->nodeModel(), folder);
    EXPECT_EQ(folder->node(), f);
    EXPECT_EQ(alpha->node()->supNode(), f);
    EXPECT_EQ(f->childNodes()[1]->getRootNode(), top);
    EXPECT_TRUE(f->childNodes()[0]->hasChildList());   // made from a model: an empty list

    const PXTreeNodePtr folderItem = PXTreeNode::initWithName("n", 0);
    const PXTreeNodePtr mapItem = PXTreeNode::initWithName("m", 1);
    EXPECT_TRUE(folderItem->hasChildList());
    // A map item made from a name starts without a child list, so the addSubNode() call below has
    // to create one.
    EXPECT_FALSE(mapItem->hasChildList());
    EXPECT_EQ(folderItem->nodeIcon(), PXTreeNodeImageAS::shareAsset()->groupImage());
    EXPECT_EQ(mapItem->nodeIcon(), PXTreeNodeImageAS::shareAsset()->itemImage());
    mapItem->addSubNode(folderItem);
    EXPECT_EQ(mapItem->childNodes().size(), 1);
    EXPECT_EQ(folderItem->supNode(), mapItem);
}

TEST_F(SidebarTest, SearchByNameFindsTheFirstInDepthFirstOrder)
{
    makeTree();
    // "Beta" twice: inside F and as a later top child.
    auto laterBeta = record("Beta", 1);
    // The second "Beta" lies one level higher than the one in "F". A search level by level would
    // meet it first; going depth first finds the one in "F".
    top->addSubNode(PXTreeNode::initWithFileModel(laterBeta));
    EXPECT_EQ(top->searchNodeWithName("Beta")->nodeModel(), beta);
    // The item the search starts from counts as well.
    EXPECT_EQ(top->searchNodeWithName("R"), top);
    // This search compares case, unlike the key text search of the sidebar further down.
    EXPECT_EQ(top->searchNodeWithName("beta"), nullptr);
    EXPECT_EQ(top->childNodes()[1]->searchNodeWithName("Beta"), nullptr);   // only its own subtree
}

// The cases share one tree and build on each other, so their order matters. After the first two
// the children are F, X 1 1, X, X 1, X 2, which is why "x" lands at 5 and "Sub 1" at 6.
TEST_F(SidebarTest, NewChildGetsAUniqueNameAndThePlaceOfTheIndexRule)
{
    makeTree();
    struct Case
    {
        QString requested;
        qint64 index;
        QString name;
        qsizetype position;
    };
    // Children of R before: F, X, X 1 (then the new ones).
    const Case cases[] = {
        {"X", 0, "X 2", 3},        // X and X 1 exist; appended for index 0
        {"X 1", 1, "X 1 1", 1},    // not "X 2": numbers go on the requested name
        {"x", 9, "x", 5},          // exact, case-sensitive; index past the end appends
        {"Sub", -1, "Sub 1", 6},   // names anywhere in the tree count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested.toStdString());
        // The arguments 2 and 3 come back below as the layout type and the skin index of the new
        // model.
        const PXTreeNodePtr item = top->createNewChildNodeWithType(1, c.requested, 2, 3, 1, c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name(), c.name);
        EXPECT_EQ(top->childNodes().indexOf(item), c.position);
        EXPECT_EQ(item->supNode(), top);
        // Item list and model list must agree on the place, or the sidebar would show another
        // order than the folder holds.
        EXPECT_EQ(rootFolder->childFileModels().indexOf(item->nodeModel()), c.position);
        EXPECT_TRUE(item->nodeModel()->shouldUpdateData());
        EXPECT_EQ(item->nodeModel()->layoutType(), 2u);
        EXPECT_EQ(item->nodeModel()->node(), item);
        EXPECT_EQ(item->nodeModel()->type(), 1u);
        EXPECT_EQ(item->nodeModel()->skinIndex(), 3);
        EXPECT_EQ(item->nodeModel()->parentFileModel(), rootFolder);
    }
}

// Covers which items may be dropped where, and which item takes a new child when a given row is
// the current one.
TEST_F(SidebarTest, DropAndNewChildRules)
{
    makeTree();
    const PXTreeNodePtr f = folder->node();
    const PXTreeNodePtr a = alpha->node();
    const PXTreeNodePtr xItem = x->node();
    const PXTreeNodePtr x1Item = x1->node();
    const PXTreeNodePtr subFolder = PXTreeNode::initWithFileModel(record("Inner", 0));
    f->addSubNode(subFolder);

    // Allowing this would make a loop, with "F" below its own descendant and cut off from the
    // tree.
    EXPECT_FALSE(subFolder->canAddChild(f));   // into its own sub-folder
    EXPECT_FALSE(f->canAddChild(f));           // onto itself
    EXPECT_FALSE(xItem->canAddChild(a));       // a map without sub-maps
    EXPECT_TRUE(x1Item->canAddChild(a));       // a map with sub-maps
    EXPECT_FALSE(f->canAddChild(top));         // the topmost item has no parent
    EXPECT_FALSE(f->canAddChild(nullptr));
    EXPECT_TRUE(top->canAddChild(a));

    EXPECT_FALSE(a->canNewChild());
    EXPECT_TRUE(x1Item->canNewChild());
    // The value -7 is a marker that shows whether newChild() writes to the index at all.
    qint64 index = -7;
    // "Alpha" has no sub-maps and takes no child itself, so its folder does. The index 1 is the
    // place right after "Alpha", which is at 0.
    EXPECT_EQ(a->newChild(1, &index), f);
    EXPECT_EQ(index, 1);
    index = -7;
    EXPECT_EQ(f->newChild(1, &index), f);
    // A folder takes the child itself and leaves the index untouched, so the caller's value stays
    // in force.
    EXPECT_EQ(index, -7);
    const PXTreeNodePtr lone = PXTreeNode::initWithName("lone", 1);
    // A map without sub-maps and without a parent has no place to offer.
    EXPECT_EQ(lone->newChild(1, &index), nullptr);
}

// Follows the marks through several searches on one tree, since some of them are kept from one
// search to the next.
TEST_F(SidebarTest, SearchMarksMatchesAndCountsShownChildren)
{
    makeTree();
    const PXTreeNodePtr f = folder->node();
    // The search ignores case, so "aLp" finds "Alpha".
    top->searchFileForKeyText("aLp");
    const PXTreeNodePtr a = alpha->node();
    EXPECT_TRUE(a->isMatched());
    EXPECT_TRUE(a->shouldShow());
    EXPECT_FALSE(beta->node()->shouldShow());
    EXPECT_TRUE(f->shouldShow());
    EXPECT_TRUE(f->subMatched());
    EXPECT_FALSE(f->isMatched());
    // Counts the children that are shown: "Alpha" is, "Beta" is not. For the topmost item the one
    // shown child is "F".
    EXPECT_EQ(f->subCount(), 1);
    EXPECT_TRUE(top->shouldShow());
    EXPECT_TRUE(top->subMatched());
    EXPECT_EQ(top->subCount(), 1);
    EXPECT_FALSE(x->node()->shouldShow());

    // A folder match: everything below matched and shown.
    top->searchFileForKeyText("f");
    EXPECT_TRUE(f->isMatched());
    // Neither "Alpha" nor "Beta" contains an "f"; they count because their folder matched.
    EXPECT_EQ(f->subCount(), 2);
    for (const PXTreeNodePtr &child : f->childNodes()) {
        EXPECT_TRUE(child->isMatched());
        EXPECT_TRUE(child->shouldShow());
    }
    // The topmost item never matches by its own name.
    top->searchFileForKeyText("R");
    // No other name in the tree contains an "r", so the topmost item's count drops to 0 while its
    // subMatched mark is left from the searches before.
    EXPECT_FALSE(top->isMatched());
    EXPECT_TRUE(top->subMatched());   // never cleared
    EXPECT_EQ(top->subCount(), 0);

    // An empty text clears only the item it is applied to.
    top->searchFileForKeyText("Sub");
    // Makes sure the mark is set first, otherwise the checks after the empty search would say
    // nothing about what was kept.
    ASSERT_TRUE(sub->node()->isMatched());
    x1->node()->searchFileForKeyText(QString());
    EXPECT_FALSE(x1->node()->shouldShow());
    EXPECT_FALSE(x1->node()->isMatched());
    EXPECT_EQ(x1->node()->subCount(), 0);
    EXPECT_TRUE(sub->node()->isMatched());
    EXPECT_TRUE(sub->node()->shouldShow());
}

// With true the outline follows the search marks, with false the expanded flags of the models. In
// both logs the items without children, such as "X", do not appear.
TEST_F(SidebarTest, OutlineViewFollowsMatchesOrExpandedFlags)
{
    makeTree();
    folder->setExpanded(true);
    rootFolder->setExpanded(true);
    top->searchFileForKeyText("Alpha");
    FakeOutlineView searched;
    top->outlineView(&searched, true);
    // "X 1" has nothing matching below it and is closed together with its contents, hence the
    // double sign.
    EXPECT_EQ(searched.log, (QStringList{"+R", "+F", "--X 1"}));

    FakeOutlineView restored;
    top->outlineView(&restored, false);
    // "X 1" has no expanded flag set, so it is collapsed, but this time by itself.
    EXPECT_EQ(restored.log, (QStringList{"+R", "+F", "-X 1"}));
}

// A project item wraps the root folder's item as its one child. Without a root folder it still has
// a child list, an empty one.
TEST_F(SidebarTest, ProjectItemHoldsTheRootFolderItem)
{
    makeTree();
    auto project = PXWorkSpaceModel::modelWithIdentifier("P");
    project->setName("Project");
    const PXTreeNodePtr bare = PXTreeNode::initWithSpaceModel(project);
    EXPECT_EQ(bare->type(), 2u);
    EXPECT_EQ(bare->name(), "Project");
    EXPECT_EQ(bare->spaceModel(), project);
    EXPECT_EQ(bare->nodeModel(), nullptr);
    EXPECT_EQ(bare->nodeIcon(), PXTreeNodeImageAS::shareAsset()->spaceIcon());
    EXPECT_TRUE(bare->hasChildList());
    EXPECT_TRUE(bare->childNodes().isEmpty());

    project->setRootFileModel(rootFolder);
    const PXTreeNodePtr item = PXTreeNode::initWithSpaceModel(project);
    ASSERT_EQ(item->childNodes().size(), 1);
    EXPECT_EQ(item->childNodes()[0]->nodeModel(), rootFolder);
    EXPECT_EQ(item->childNodes()[0]->supNode(), item);
    // Making the project item also made a new item for the root folder, and the model now points
    // to that one and not to the item from makeTree().
    EXPECT_EQ(rootFolder->node(), item->childNodes()[0]);

    // Collapsed when restoring: a project item has no expanded flag.
    rootFolder->setExpanded(true);
    FakeOutlineView restored;
    item->outlineView(&restored, false);
    // Collapsing the project does not stop the walk: the root folder below it is still visited and
    // expanded by its own flag. The later entries are cut off here.
    EXPECT_EQ(restored.log.mid(0, 2), (QStringList{"-Project", "+R"}));
}

// The lookup picks the project first and then searches it, and it does not go on to another
// project with the same identifier.
TEST_F(SidebarTest, MapItemIsFoundOnlyInTheFirstProjectWithTheIdentifier)
{
    makeTree();
    ASSERT_NE(sub->node(), nullptr);
    auto first = PXWorkSpaceModel::modelWithIdentifier("P");
    first->setRootFileModel(record("Empty", 0));
    auto second = PXWorkSpaceModel::modelWithIdentifier("P");
    second->setRootFileModel(rootFolder);
    auto other = PXWorkSpaceModel::modelWithIdentifier("Q");
    other->setRootFileModel(rootFolder);
    manager()->setSpaceModels({first, second, other});

    // The first "P" holds an empty folder. "Sub" is in the second "P", which is not reached.
    EXPECT_EQ(PXTreeNode::searchNodeWithFileModelIdentifier("ID-Sub", "P"), nullptr);
    // "Q" shares the root folder with the second "P", which shows that the map can be found once
    // its project is picked.
    EXPECT_EQ(PXTreeNode::searchNodeWithFileModelIdentifier("ID-Sub", "Q"), sub->node());
    EXPECT_EQ(PXTreeNode::searchNodeWithFileModelIdentifier("ID-none", "Q"), nullptr);
    EXPECT_EQ(PXTreeNode::searchNodeWithFileModelIdentifier("ID-Sub", "none"), nullptr);
}

// Removing an item must also clear away each trace of the maps below it, in the history as well as
// in the tabs; otherwise both would still offer maps that are gone.
TEST_F(SidebarTest, RemovalClearsHistoryAndTabsAndKeepsTheRootFolderItem)
{
    makeTree();
    auto project = PXWorkSpaceModel::modelWithIdentifier("P");
    project->setName("Project");
    project->setRootFileModel(rootFolder);
    auto history = std::make_shared<PXFileManager>();
    project->setFileMG(history);
    // This makes new items for the whole tree, so node() has to be read after it. An item taken
    // from makeTree() would not hang under this project.
    const PXTreeNodePtr projectItem = PXTreeNode::initWithSpaceModel(project);
    const PXTreeNodePtr rootItem = projectItem->childNodes()[0];
    const PXTreeNodePtr f = folder->node();

    // "Alpha" and "Beta" are spread over both history lists, the current file and the tabs, next
    // to "X" and "X 1", which must survive the removal of "F".
    history->setPreviousFiles({x, alpha, beta});
    history->setLaterFiles({beta, x1});
    history->setCurrentFile(alpha);
    FakeLabelBar bar;
    bar.tabs = {x, beta, alpha};
    f->removeFromSupnodeWithLabelBar(&bar);
    EXPECT_EQ(namesOf(rootItem->childNodes()), (QStringList{"X", "X 1"}));
    EXPECT_TRUE(f->childNodes().isEmpty());
    EXPECT_EQ(history->previousFiles(), PXMapModelList{x});
    EXPECT_EQ(history->laterFiles(), PXMapModelList{x1});
    EXPECT_EQ(history->currentFile(), nullptr);
    EXPECT_EQ(bar.tabs, PXMapModelList{x});
    // "F" itself is not reported to the bar, just the two maps inside it.
    EXPECT_EQ(bar.closed, (PXMapModelList{alpha, beta}));   // children first, in order

    // The root folder's item stays; everything below it goes.
    history->setCurrentFile(sub);
    rootItem->removeFromSupnodeWithLabelBar(&bar);
    // A project needs its root folder, so the item stays in place and loses its children instead.
    EXPECT_EQ(projectItem->childNodes(), PXTreeNodeList{rootItem});
    EXPECT_TRUE(rootItem->childNodes().isEmpty());
    EXPECT_EQ(history->currentFile(), nullptr);
    EXPECT_TRUE(history->previousFiles().isEmpty());
    EXPECT_TRUE(bar.tabs.isEmpty());
}

// The list asks for 4 default pictures and 16 numbered ones, 20 in all. One of them is missing,
// which leaves 19.
TEST(SidebarImages, PreviewListSkipsMissingNamesAndKeepsOrder)
{
    QStringList asked;
    const auto loader = [&asked](const QString &name) {
        asked.append(name);
        if (name == "skin_tab2_preview_7")
            return QImage();
        // Each picture carries its name as text, so that the order in the list can be read back.
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setText("name", name);
        return image;
    };
    const QList<QImage> list =
        PXTreeNodeImageAS::imageList("skin_tab2_preview_default_%zd", "skin_tab2_preview_%zd", loader);
    ASSERT_EQ(list.size(), 19);
    EXPECT_EQ(asked.size(), 20);
    EXPECT_EQ(list[0].text("name"), "skin_tab2_preview_default_1");
    EXPECT_EQ(list[3].text("name"), "skin_tab2_preview_default_4");
    EXPECT_EQ(list[4].text("name"), "skin_tab2_preview_1");
    EXPECT_EQ(list[9].text("name"), "skin_tab2_preview_6");
    // The gap closes up: number 6 is at index 9 and number 8 follows at 10, so later pictures sit
    // one place lower than their number would give in a full list.
    EXPECT_EQ(list[10].text("name"), "skin_tab2_preview_8");
    EXPECT_EQ(list[18].text("name"), "skin_tab2_preview_16");
}

TEST(SidebarImages, SidebarAndPanelImagesComeFromTheResources)
{
    PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
    EXPECT_EQ(assets, PXTreeNodeImageAS::shareAsset());
    for (const QImage &image : {assets->groupImage(), assets->itemImage(), assets->spaceIcon(), assets->nodeIcon(),
                                assets->signContentMapIcon(), assets->hideRightMenuImage(),
                                assets->hideLeftMenuImage(), assets->showRightMenuImage(),
                                assets->showLeftMenuImage()})
        EXPECT_FALSE(image.isNull());
    // Folders and maps have to look different in the sidebar.
    EXPECT_NE(assets->groupImage(), assets->itemImage());
}

namespace {

// Allows a difference of 3 in each colour channel, so 250 and 253 are near and 250 and 254 are
// not. Transparency is not compared.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
           && std::abs(a.blue() - b.blue()) <= 3;
}

// Whether a pixel of the colour lies on the segment from (x0, y0) to
// (x1, y1), given as fractions of the picture.
bool colourOnSegment(const QImage &image, QColor color, double x0, double y0, double x1, double y1)
{
    // Takes 201 samples, both ends included. For a segment over 0.4 of a picture 400 pixels high
    // that is 160 pixels, so no pixel in between is missed.
    for (int i = 0; i <= 200; ++i) {
        const double t = i / 200.0;
        // Scaling by the width less 1 keeps the fraction 1.0 on the last pixel and not beside the
        // picture.
        const int x = int((x0 + (x1 - x0) * t) * (image.width() - 1));
        const int y = int((y0 + (y1 - y0) * t) * (image.height() - 1));
        if (near(image.pixelColor(x, y), color))
            return true;
    }
    return false;
}

// Tells expectMapInSkin() where to look for the root node.
enum class Shape { Vertical, Classical, Horizontal };

// A picture is a map in the skin's colours: the canvas colour near the top
// edge, and the root node where the layout puts it (top centre, centre, or
// the left of the middle).
void expectMapInSkin(const QString &what, const QImage &image, const PXSkinModel &skin, Shape shape)
{
    // Puts the picture's name into each failure message, as the callers run through long lists.
    SCOPED_TRACE(what.toStdString());
    ASSERT_FALSE(image.isNull());
    // Both colours are optional and are read right after this. A failed assertion ends this helper
    // alone; the caller's loop goes on with the next picture.
    ASSERT_TRUE(skin.backColor && skin.rootNodeBackColor);
    EXPECT_TRUE(near(image.pixelColor(image.width() / 2, int(image.height() * 0.05)), skin.backColor->toQColor()));
    const QColor root = skin.rootNodeBackColor->toQColor();
    // Each shape is checked twice: the root colour must be found in its own place and must be
    // absent from a place where another layout would put it.
    switch (shape) {
    case Shape::Vertical:
        EXPECT_TRUE(colourOnSegment(image, root, 0.44, 0.05, 0.44, 0.45));
        // The lower half has to be free of the root colour, which a map with its root in the
        // middle or at the top could not both satisfy.
        EXPECT_FALSE(colourOnSegment(image, root, 0.44, 0.55, 0.44, 0.95));
        break;
    case Shape::Classical:
        EXPECT_TRUE(colourOnSegment(image, root, 0.44, 0.40, 0.44, 0.60));
        // The upper part must be free, which tells this layout from the vertical one.
        EXPECT_FALSE(colourOnSegment(image, root, 0.44, 0.05, 0.44, 0.30));
        break;
    case Shape::Horizontal:
        EXPECT_TRUE(colourOnSegment(image, root, 0.05, 0.48, 0.35, 0.48));
        // No root colour in the column near the middle, from top to bottom, so the root really
        // lies to the left.
        EXPECT_FALSE(colourOnSegment(image, root, 0.44, 0.05, 0.44, 0.95));
        break;
    }
}

}  // namespace

TEST(SidebarImages, EachPreviewListHoldsTwentyMapsOfItsLayoutInTheSkinsOfItsPositions)
{
    PXTreeNodeImageAS *assets = PXTreeNodeImageAS::shareAsset();
    const QList<PXSkinModel> skins = PXSkinManager::loadSkinList(QStringLiteral("1_4_New_VerticalSkin"));
    const QList<PXSkinModel> classical = PXSkinManager::loadSkinList(QStringLiteral("1_4_New_ClassicalSkin"));
    // The loop reads the skins by index up to 19, so shorter lists must stop the test here.
    ASSERT_GE(skins.size(), 20);
    ASSERT_GE(classical.size(), 20);
    using Getter = const QList<QImage> &(PXTreeNodeImageAS::*)();
    // Holds the getters as member pointers, so that one loop can check all eight lists against the
    // skin list and the shape that belong to them.
    const struct {
        const char *name;
        Getter list;
        Shape shape;
    } lists[] = {
        {"vertical1Skins", &PXTreeNodeImageAS::vertical1Skins, Shape::Vertical},
        {"vertical2Skins", &PXTreeNodeImageAS::vertical2Skins, Shape::Vertical},
        {"mindSkins", &PXTreeNodeImageAS::mindSkins, Shape::Classical},
        {"horizentalSkins", &PXTreeNodeImageAS::horizentalSkins, Shape::Horizontal},
        {"vertical1Modes", &PXTreeNodeImageAS::vertical1Modes, Shape::Vertical},
        {"vertical2Modes", &PXTreeNodeImageAS::vertical2Modes, Shape::Vertical},
        {"mindModes", &PXTreeNodeImageAS::mindModes, Shape::Classical},
        {"horizentalModes", &PXTreeNodeImageAS::horizentalModes, Shape::Horizontal},
    };
    for (const auto &entry : lists) {
        const QList<QImage> &images = (assets->*entry.list)();
        // Stops at a list of the wrong length, because the loop below reads 20 pictures from it.
        ASSERT_EQ(images.size(), 20) << entry.name;
        // The classical layout has its own skin list; vertical and horizontal maps share the other
        // one.
        const QList<PXSkinModel> &list = entry.shape == Shape::Classical ? classical : skins;
        // Position and skin go together: picture 5 has to show skin 5, as a user who picks a
        // preview expects to get that skin.
        for (int i = 0; i < 20; ++i)
            expectMapInSkin(QStringLiteral("%1[%2]").arg(QLatin1String(entry.name)).arg(i), images[i], list[i],
                            entry.shape);
    }
}

TEST(SidebarImages, HomeTemplatesShowTheirSkinAndLayoutAndTheImportItemExists)
{
    const QList<PXSkinModel> skins = PXSkinManager::loadSkinList(QStringLiteral("1_4_New_VerticalSkin"));
    const QList<PXSkinModel> classical = PXSkinManager::loadSkinList(QStringLiteral("1_4_New_ClassicalSkin"));
    ASSERT_GE(skins.size(), 8);
    ASSERT_GE(classical.size(), 8);
    // Templates 1-4 vertical, 5-6 classical, 7-8 horizontal; template t has
    // skin t - 1 ("SkinIndex.plist" maps our positions to themselves).
    const Shape shapes[] = {Shape::Vertical,  Shape::Vertical,  Shape::Vertical,   Shape::Vertical,
                            Shape::Classical, Shape::Classical, Shape::Horizontal, Shape::Horizontal};
    // Templates count from 1 and both arrays from 0. Template 6 is classical and shows skin 5 of
    // the classical list; template 7 is horizontal and shows skin 6 of the vertical list.
    for (int t = 1; t <= 8; ++t) {
        const Shape shape = shapes[t - 1];
        expectMapInSkin(QStringLiteral("layout_style_%1").arg(t), Bundle::image(QStringLiteral("layout_style_%1").arg(t)),
                        (shape == Shape::Classical ? classical : skins)[t - 1], shape);
    }
    // These pictures just have to load; a null image means that the resource is missing under that
    // name.
    for (const char *name : {"window_style_9", "home_selected", "home_hovered", "skin_preview_selected",
                             "layout_style_selected", "color", "list_restore_icon", "tag_close"})
        EXPECT_FALSE(Bundle::image(QLatin1String(name)).isNull()) << name;
    // Four tabs with two states in two sets make 16 pictures, each looked up by a name put
    // together here.
    for (int tab = 1; tab <= 4; ++tab)
        for (const char *state : {"default", "pressed"}) {
            EXPECT_FALSE(Bundle::image(QStringLiteral("skin_tab%1_%2").arg(tab).arg(QLatin1String(state))).isNull());
            EXPECT_FALSE(Bundle::image(QStringLiteral("new_tab%1_%2").arg(tab).arg(QLatin1String(state))).isNull());
        }
}
