// The symbol palette: default groups on first start, choosing groups and
// symbols, new groups, renaming, deleting, drops of symbols and groups, and
// the file writes that fail.
#include "formulawidgets/assist/PXAllLatexWindowController.h"
#include "formulawidgets/assist/PXLatexNewView.h"

#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These names are both the titles shown and the keys in the groups file. The tests address groups
// by row in this order, so chooseGroup(2) means the Greek group.
const QString kTemplate = QStringLiteral("Common template");
const QString kSymbol = QStringLiteral("Common symbol");
const QString kGreek = QStringLiteral("Greek alphabet");
const QString kFunction = QStringLiteral("Function");

// Uses the ordered reader because the tests compare the sequence of names in the file; a
// QVariantMap would return them sorted.
QStringList fileGroupNames()
{
    QStringList names;
    for (const auto& [name, value] : PropertyList::readOrderedFile(PXLatexNewView::groupsFilePath()).dict)
        names.append(name);
    return names;
}

// Reads from disk, so a comparison proves that a change was saved and not merely held in memory.
// An unknown name gives an empty list. Sorting of the map does not matter here, since the order
// within one group's list is kept.
QStringList fileGroup(const QString& name)
{
    return PropertyList::readFile(PXLatexNewView::groupsFilePath()).toMap().value(name).toStringList();
}

QStringList storedOrder()
{
    // An absent order and an empty one both come back as an empty list.
    return UserDefaults::standard().arrayForKey(QStringLiteral("fileOrderArr")).isEmpty()
               ? QStringList()
               : UserDefaults::standard().objectForKey(QStringLiteral("fileOrderArr")).toStringList();
}

void writeGroupsFile(const QStringList& names)
{
    // QVariantMap sorts its keys, so the names reach the file alphabetically whatever order the
    // caller gives: {"b", "a"} is written as a, b.
    QVariantMap map;
    for (const QString& n : names)
        map.insert(n, QStringList{"formula_add_icon", "symbol1"});
    // A failed ASSERT leaves this helper only; the calling test records the failure but runs on.
    ASSERT_TRUE(PropertyList::writeFile(PXLatexNewView::groupsFilePath(), map));
}

// Turns the groups file into a folder, so every later write fails.
void breakGroupsFile()
{
    // The file has to go first, because mkpath cannot create a folder where a file of the same
    // name exists.
    QFile::remove(PXLatexNewView::groupsFilePath());
    ASSERT_TRUE(QDir().mkpath(PXLatexNewView::groupsFilePath()));
}

// Runs each test against empty storage. SetUp does not build the palette; the test first writes
// whatever file or order it needs and then calls start(), since the palette reads both when
// constructed. The host widget owns the palette, so the raw pointer dangles after host.reset()
// until the next start().
struct PaletteFixture : ::testing::Test {
    std::unique_ptr<QWidget> host;
    PXLatexNewView* palette = nullptr;

    void SetUp() override
    {
        QDir().mkpath(Folders::documentsDirectory());
        // The path may hold a folder left by breakGroupsFile or an ordinary file. Each of the two
        // calls handles one of these and does nothing for the other.
        QDir(PXLatexNewView::groupsFilePath()).removeRecursively();
        QFile::remove(PXLatexNewView::groupsFilePath());
        UserDefaults::standard().removeObjectForKey(QStringLiteral("fileOrderArr"));
    }
    void TearDown() override
    {
        // Destroying the host also destroys the palette, so no palette is left to use the storage
        // when it is deleted.
        host.reset();
        QDir(PXLatexNewView::groupsFilePath()).removeRecursively();
        QFile::remove(PXLatexNewView::groupsFilePath());
    }
    void start()
    {
        host = std::make_unique<QWidget>();
        host->resize(700, 400);
        palette = new PXLatexNewView(host.get());
        palette->move(20, 200);
        // A child widget counts as visible only when its ancestors are shown. Without this call
        // the tests that expect something hidden would pass for the wrong reason.
        host->show();
    }
    // A window location at height y of the group grid.
    QPointF groupWindowPoint(double y) const
    {
        // The y value is added after mapping because mapTo works on whole points here and would
        // lose fractions. Rows are 25 high, so y = 2 * 25 + 10 = 60 falls inside the third row.
        return QPointF(palette->latexFileGridView()->mapTo(host.get(), QPoint(20, 0))) + QPointF(0, y);
    }
};

TEST_F(PaletteFixture, FirstStartWritesTheFourDefaultGroups)
{
    // An order without a groups file is worthless, so the first start must replace it rather than
    // show a group called "stale".
    UserDefaults::standard().setObject(QStringLiteral("fileOrderArr"), QVariantList{"stale"});
    start();
    const QStringList four{kTemplate, kSymbol, kGreek, kFunction};
    EXPECT_EQ(fileGroupNames(), four);
    EXPECT_EQ(palette->fileOrderArr, four);
    EXPECT_EQ(storedOrder(), four);
    // Each group starts with the add tile, then the resource order table.
    const QStringList templates = fileGroup(kTemplate);
    ASSERT_GT(templates.size(), 1);
    EXPECT_EQ(templates.first(), "formula_add_icon");
    EXPECT_EQ(templates[1], "template1");
    EXPECT_EQ(fileGroup(kGreek).first(), "formula_add_icon");
    // The template group is highlighted and shown.
    EXPECT_EQ(palette->latexItems, templates);
    EXPECT_EQ(palette->latexFileName()->text(), kTemplate);
    EXPECT_EQ(palette->selectItemText, kTemplate);
    ASSERT_NE(palette->selectItem(), nullptr);
    EXPECT_EQ(palette->selectItem()->itemTitle(), kTemplate);
    EXPECT_EQ(palette->latexListView()->numberOfItems(), quint64(templates.size()));
}

TEST_F(PaletteFixture, AnExistingFileKeepsItsOrderUntilTheDefaultHoldsOne)
{
    writeGroupsFile({"b", "a"});
    start();
    EXPECT_EQ(palette->fileOrderArr, (QStringList{"a", "b"}));   // the written map's own order
    EXPECT_EQ(storedOrder(), (QStringList{"a", "b"}));
    // Order and file are not reconciled: a name without a group shows nothing.
    UserDefaults::standard().setObject(QStringLiteral("fileOrderArr"), QVariantList{"ghost", "a"});
    // The palette takes up the stored order on construction, so it has to be rebuilt to see the
    // new one.
    host.reset();
    start();
    EXPECT_EQ(palette->fileOrderArr, (QStringList{"ghost", "a"}));
    palette->chooseGroup(0);
    EXPECT_TRUE(palette->latexItems.isEmpty());
}

TEST_F(PaletteFixture, ChoosingGroupsAndSymbols)
{
    start();
    QStringList posted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("latexViewFormula"), QVariant(), &context,
                                                    [&](const Notification& n) { posted.append(n.object.toString()); });
    palette->chooseGroup(2);
    EXPECT_EQ(palette->latexFileName()->text(), kGreek);
    EXPECT_EQ(palette->latexItems, fileGroup(kGreek));

    const qint64 alpha = palette->latexItems.indexOf("greekAlphabet1");
    // The index must be above 0: -1 would mean the symbol is not in the group, and 0 is the add
    // tile.
    ASSERT_GT(alpha, 0);
    palette->gridViewDidClickItemAtIndex(palette->latexListView(), alpha, 0);
    // In edit mode tiles still post, and the add tile still opens the picker.
    palette->editingLatex();
    // The button names the action it offers next, so it reads "Quit" while editing is on and
    // "Edit" once it is off.
    EXPECT_EQ(palette->editorButton()->text(), "Quit");
    palette->gridViewDidClickItemAtIndex(palette->latexListView(), alpha, 0);
    EXPECT_EQ(posted, (QStringList{"\\alpha", "\\alpha"}));
    palette->gridViewDidClickItemAtIndex(palette->latexListView(), 0, 0);
    ASSERT_NE(palette->latexWC(), nullptr);
    EXPECT_TRUE(palette->latexWC()->isVisible());
    // The picker receives the shown group as it stands, including the add tile at its head.
    EXPECT_EQ(palette->latexWC()->addedItems(), palette->latexItems);
    palette->editingLatex();
    EXPECT_EQ(palette->editorButton()->text(), "Edit");
}

TEST_F(PaletteFixture, PickerResultAndDeleteButtonsChangeTheShownGroup)
{
    start();
    palette->chooseGroup(3);
    // Stands in for the picker's answer. The posted list replaces the shown group entirely and
    // keeps its own order, function3 before function1, and is saved at once.
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("addedItems"), QVariant(QStringList{"formula_add_icon", "function3", "function1"}));
    EXPECT_EQ(fileGroup(kFunction), (QStringList{"formula_add_icon", "function3", "function1"}));
    // Deletion goes by the tile's index, not by its identity, so a loose tile that was never in
    // the grid is enough. Index 1 is function3, as 0 is the add tile.
    DWGridViewItem tile;
    tile.setLatexIndex(1);
    palette->deleteDWGridViewItem(&tile);
    EXPECT_EQ(fileGroup(kFunction), (QStringList{"formula_add_icon", "function1"}));
    tile.setLatexIndex(9);   // past the list: nothing is removed
    palette->deleteDWGridViewItem(&tile);
    EXPECT_EQ(fileGroup(kFunction), (QStringList{"formula_add_icon", "function1"}));
}

TEST_F(PaletteFixture, NewGroupsTakeTheFirstFreeNumber)
{
    // Numbers 1 and 3 are taken, so the first new group fills the gap with 2. The next finds 1 to
    // 3 in use and takes 4.
    writeGroupsFile({"Formula list1", "Formula list3"});
    start();
    palette->addLatexFile();
    EXPECT_EQ(palette->fileNum, 2);
    EXPECT_TRUE(fileGroupNames().contains("Formula list2"));
    EXPECT_EQ(fileGroup("Formula list2"), QStringList{"formula_add_icon"});
    // A new group goes to the end of the order even when its number fills a gap, and it becomes
    // the selected one.
    EXPECT_EQ(palette->fileOrderArr.last(), "Formula list2");
    EXPECT_EQ(palette->selectItemText, "Formula list2");
    palette->addLatexFile();
    EXPECT_EQ(palette->fileNum, 4);
    EXPECT_EQ(palette->fileOrderArr.last(), "Formula list4");
}

TEST_F(PaletteFixture, RenameRefusesTakenNamesAndAllowsTheEmptyOne)
{
    start();
    palette->renameIndex = 1;
    // Covers the group's own present name as well as the name of another group. Accepting the
    // latter would merge two groups under one key, so order and file must both stay as they were.
    for (const QString& taken : {kSymbol, kGreek}) {
        SCOPED_TRACE(taken.toStdString());
        palette->latexListItemRename(taken);
        EXPECT_EQ(palette->fileOrderArr[1], kSymbol);
        EXPECT_EQ(fileGroupNames(), (QStringList{kTemplate, kSymbol, kGreek, kFunction}));
    }
    // A successful rename has to reach three places: the order in memory, the key in the file and
    // the stored order. If one lagged behind, the order would name a group that has no entry.
    palette->latexListItemRename("Mine");
    EXPECT_EQ(palette->fileOrderArr[1], "Mine");
    EXPECT_TRUE(fileGroupNames().contains("Mine"));
    EXPECT_FALSE(fileGroupNames().contains(kSymbol));
    EXPECT_EQ(storedOrder()[1], "Mine");
    palette->latexListItemRename("");
    EXPECT_EQ(palette->fileOrderArr[1], "");
    EXPECT_TRUE(fileGroupNames().contains(""));
}

TEST_F(PaletteFixture, FailedRenameAndDeleteLeaveEverythingAsItWas)
{
    start();
    // A copy, not a reference, so it still shows the old groups if the palette alters its own.
    const PXLatexNewView::Groups before = palette->latexDic();
    breakGroupsFile();
    palette->renameIndex = 1;
    // The write fails here, and the rename must then leave no trace in memory, or the palette
    // would show a name that is gone after the next start. The deletion below follows the same
    // rule.
    palette->latexListItemRename("Mine");
    EXPECT_EQ(palette->latexDic(), before);
    EXPECT_EQ(palette->fileOrderArr[1], kSymbol);

    palette->selectIndex = 2;
    palette->deleteClassification();
    EXPECT_EQ(palette->latexDic(), before);
    EXPECT_EQ(palette->fileOrderArr.size(), 4);
}

TEST_F(PaletteFixture, FailedNewGroupOpensNoNameEditor)
{
    start();
    // The second group is chosen so that a stray change of selection would be noticed: the check
    // for the old name fails if the palette jumps to the first group or to a new one.
    palette->chooseGroup(1);
    breakGroupsFile();
    palette->addLatexFile();
    EXPECT_EQ(palette->fileOrderArr.size(), 4);
    EXPECT_FALSE(palette->isDoAddBtn);
    EXPECT_EQ(palette->selectItemText, kSymbol);
    EXPECT_FALSE(palette->selectTextField()->isVisible());
}

TEST_F(PaletteFixture, DeletingTheShownGroupShowsTheFirstGroup)
{
    start();
    // The deleted group is also the one on show, so its tiles cannot stay. The palette must fall
    // back to row 0, the template group.
    palette->chooseGroup(2);
    palette->selectIndex = 2;
    palette->deleteClassification();
    EXPECT_EQ(palette->fileOrderArr, (QStringList{kTemplate, kSymbol, kFunction}));
    EXPECT_FALSE(fileGroupNames().contains(kGreek));
    EXPECT_EQ(palette->latexItems, fileGroup(kTemplate));
    // An index of -1 means that no row is selected, and the call must leave the three remaining
    // groups alone.
    palette->selectIndex = -1;
    palette->deleteClassification();
    EXPECT_EQ(palette->fileOrderArr.size(), 3);
}

TEST_F(PaletteFixture, SymbolDrops)
{
    start();
    palette->chooseGroup(1);
    const QStringList symbols = palette->latexItems;
    const qint64 k = symbols.indexOf("symbol3");
    ASSERT_GT(k, 0);
    DWGridView* grid = palette->latexListView();
    // Onto the Greek group (third row): appended once.
    palette->gridViewDragItemWithIndex(grid, k, 0, groupWindowPoint(2 * 25 + 10));
    EXPECT_EQ(fileGroup(kGreek).last(), "symbol3");
    const int greekSize = int(fileGroup(kGreek).size());
    palette->gridViewDragItemWithIndex(grid, k, 0, groupWindowPoint(2 * 25 + 10));
    EXPECT_EQ(fileGroup(kGreek).size(), greekSize);
    // The add tile, an index past the list and a drop outside the group grid do nothing.
    const QStringList fnBefore = fileGroup(kFunction);
    // Height 3 * 25 + 10 = 85 lies in the fourth row, the function group. The target is valid for
    // this call and the next, so it is the dragged index that must stop them.
    palette->gridViewDragItemWithIndex(grid, 0, 0, groupWindowPoint(3 * 25 + 10));
    palette->gridViewDragItemWithIndex(grid, symbols.size(), 0, groupWindowPoint(3 * 25 + 10));
    palette->gridViewDragItemWithIndex(grid, k, 0, QPointF(grid->mapTo(host.get(), QPoint(30, 10))));
    EXPECT_EQ(fileGroup(kFunction), fnBefore);
    // Dropping copies a symbol: the source group still holds symbol3 in its old place after it was
    // added to the Greek group.
    EXPECT_EQ(fileGroup(kSymbol), symbols);   // no reordering
    EXPECT_EQ(palette->latexItems, symbols);
}

// A group the order names but the file lacks becomes a group with the add
// tile at its head: the dropped symbol is its first symbol and still posts
// its LaTeX, while tile 0 still opens the picker.
TEST_F(PaletteFixture, ASymbolDroppedOnAGroupMissingFromTheFile)
{
    writeGroupsFile({"a"});
    UserDefaults::standard().setObject(QStringLiteral("fileOrderArr"), QVariantList{"a", "lost"});
    start();
    palette->chooseGroup(0);
    ASSERT_EQ(palette->latexItems, (QStringList{"formula_add_icon", "symbol1"}));
    // Height 25 + 10 = 35 lies in the second row, which is "lost". The drop must create that group
    // in the file with the add tile first; otherwise symbol1 would sit at index 0 and a click on
    // it would open the picker.
    palette->gridViewDragItemWithIndex(palette->latexListView(), 1, 0, groupWindowPoint(25 + 10));
    EXPECT_EQ(fileGroup("lost"), (QStringList{"formula_add_icon", "symbol1"}));
    EXPECT_EQ(fileGroup("a"), (QStringList{"formula_add_icon", "symbol1"}));

    QStringList posted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("latexViewFormula"), QVariant(), &context,
                                                    [&](const Notification& n) { posted.append(n.object.toString()); });
    palette->chooseGroup(1);
    ASSERT_EQ(palette->latexItems, fileGroup("lost"));
    palette->gridViewDidClickItemAtIndex(palette->latexListView(), 1, 0);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.first().isEmpty());
    palette->gridViewDidClickItemAtIndex(palette->latexListView(), 0, 0);
    ASSERT_NE(palette->latexWC(), nullptr);
    EXPECT_TRUE(palette->latexWC()->isVisible());
    // Still one post: the click on tile 0 opened the picker without sending a formula.
    EXPECT_EQ(posted.size(), 1);
}

TEST_F(PaletteFixture, GroupDrops)
{
    struct LineCase {
        double y;
        double line;
    };
    // Drop lines lie at multiples of 25, and the switch to the next line comes at 13 within a row.
    // So 12.9 gives 0 and 13 gives 25, while 37.4 still gives 25 and 38 gives 50.
    for (const LineCase& c : {LineCase{0, 0}, LineCase{12.9, 0}, LineCase{13, 25}, LineCase{37.4, 25},
                              LineCase{38, 50}, LineCase{63, 75}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(PXLatexNewView::groupDropLineY(c.y), c.line);
    }
    start();
    DWGridView* grid = palette->latexFileGridView();
    // The third group dropped with the line above the first row goes to the top.
    palette->gridViewDragItemWithIndex(grid, 2, 0, groupWindowPoint(5));
    EXPECT_EQ(palette->fileOrderArr, (QStringList{kGreek, kTemplate, kSymbol, kFunction}));
    EXPECT_EQ(storedOrder(), palette->fileOrderArr);
    // Just below itself: nothing changes.
    palette->gridViewDragItemWithIndex(grid, 1, 0, groupWindowPoint(50 + 5));
    EXPECT_EQ(palette->fileOrderArr, (QStringList{kGreek, kTemplate, kSymbol, kFunction}));
    // The first group dropped below the last one.
    palette->gridViewDragItemWithIndex(grid, 0, 0, groupWindowPoint(100 + 5));
    EXPECT_EQ(palette->fileOrderArr, (QStringList{kTemplate, kSymbol, kFunction, kGreek}));
}

TEST_F(PaletteFixture, PinAndClickWatch)
{
    start();
    palette->viewFixed();
    EXPECT_TRUE(palette->isFixed);
    EXPECT_EQ(palette->pinImageName(), "formula_keypad_fixed_cancel_icon");
    // Unpinning also hides the palette, and the pin image returns to the one that offers pinning.
    palette->cancleFixed();
    EXPECT_FALSE(palette->isFixed);
    EXPECT_FALSE(palette->isVisible());
    EXPECT_EQ(palette->pinImageName(), "formula_fixed_icon");
    EXPECT_EQ(palette->getScienceLatexItem().size(), 85);
    EXPECT_EQ(palette->getScienceLatexItem().first(), "part_2_1");
}

}  // namespace
