// The all-symbols picker: sections and tiles in place, marks from the
// group's list, toggling order, OK posting "addedItems", closing without OK.
#include "formulawidgets/assist/PXAllLatexWindowController.h"

#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Delivers a press alone, with no release, at (5, 5) in the widget's own coordinates. sendEvent
// runs the handler before it returns, so callers can check the result on the next line. The widget
// must not be null, because mapToGlobal is called on it.
void press(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, local, w->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Linear search by image name within one section; a name that has no tile there gives null.
PXLatexItem* tile(PXLatexCellView* section, const QString& name)
{
    for (PXLatexItem* item : section->items())
        if (item->imageName() == name)
            return item;
    return nullptr;
}

// Collects the names in section order and then tile order, whatever order they were clicked or
// loaded in. Use addedItems() to check click order.
QStringList marked(PXAllLatexWindowController& picker)
{
    QStringList names;
    for (PXLatexCellView* s : {picker.templateView(), picker.symbolViewView(), picker.greekAlphabenView(),
                               picker.functionView()})
        for (PXLatexItem* item : s->items())
            if (item->isSelect()) {
                // isVisibleTo asks whether the mark would show if its tile did, so this also holds
                // in tests that don't show the picker window.
                EXPECT_TRUE(item->selectImageView()->isVisibleTo(item));
                names.append(item->imageName());
            }
    return names;
}

TEST(Picker, SectionsAndTilesTakeTheirPlaces)
{
    PXAllLatexWindowController picker;
    EXPECT_EQ(picker.size(), QSize(490, 550));
    EXPECT_EQ(picker.latexScrollView()->widget()->size(), QSize(488, 1200));
    struct Case {
        PXLatexCellView* view;
        QRect geometry;
        int tiles;
    };
    // Sections stack without gaps: each top is the sum of the heights above it (0, 290, 700, 990),
    // and 990 + 210 gives the document height of 1200.
    const Case cases[] = {
        {picker.templateView(), QRect(0, 0, 488, 290), 41},
        {picker.symbolViewView(), QRect(0, 290, 488, 410), 72},
        {picker.greekAlphabenView(), QRect(0, 700, 488, 290), 48},
        {picker.functionView(), QRect(0, 990, 488, 210), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view->labelText.toStdString());
        EXPECT_EQ(c.view->geometry(), c.geometry);
        ASSERT_EQ(c.view->items().size(), c.tiles);
        EXPECT_EQ(c.view->label()->geometry(), QRect(8, 10, 200, 25));
        EXPECT_EQ(c.view->items()[0]->geometry(), QRect(8, 43, 52, 32));
        // Tile 9 sits one column and one row on from tile 0: 8 + 60 and 43 + 40. That makes eight
        // tiles to a row.
        EXPECT_EQ(c.view->items()[9]->geometry(), QRect(68, 83, 52, 32));
        // Every tile lies inside its section.
        EXPECT_TRUE(c.view->rect().contains(c.view->items().last()->geometry()));
    }
    EXPECT_EQ(picker.templateView()->items()[0]->imageName(), "template1");
    EXPECT_EQ(picker.functionView()->items().last()->imageName(), "function30");
    EXPECT_EQ(picker.templateView()->items()[0]->selectImageView()->geometry(), QRect(40, 20, 12, 12));
}

TEST(Picker, ChoosingThreeSymbolsAndOkGivesTheGroupInClickOrder)
{
    PXAllLatexWindowController picker;
    QStringList posted;
    int posts = 0;
    // Declared after the two variables that the callback captures by reference, so it is destroyed
    // before them.
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("addedItems"), QVariant(), &context,
                                                    [&](const Notification& n) {
                                                        ++posts;
                                                        posted = n.object.toStringList();
                                                    });
    picker.show();
    // This entry has no tile in the picker, so nothing is marked, yet it must stay first in the
    // posted list.
    picker.getFileLatexItems({QStringLiteral("formula_add_icon")});
    EXPECT_TRUE(marked(picker).isEmpty());

    // The clicks go symbol, template, function, which differs from the section order, so a list
    // rebuilt from the tiles would fail the check below.
    press(tile(picker.symbolViewView(), "symbol3"));
    press(tile(picker.templateView(), "template7"));
    press(tile(picker.functionView(), "function2"));
    // A right press toggles nothing.
    press(tile(picker.functionView(), "function5"), Qt::RightButton);
    picker.doneChooseLatex();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(posted, (QStringList{"formula_add_icon", "symbol3", "template7", "function2"}));
}

TEST(Picker, ClearingAndSettingAgainMovesTheSymbolToTheEnd)
{
    PXAllLatexWindowController picker;
    picker.getFileLatexItems({"formula_add_icon", "greekAlphabet1", "greekAlphabet2", "greekAlphabet3"});
    EXPECT_EQ(marked(picker), (QStringList{"greekAlphabet1", "greekAlphabet2", "greekAlphabet3"}));
    PXLatexItem* alpha = tile(picker.greekAlphabenView(), "greekAlphabet1");
    // The first press takes the name out of the list and the second appends it, so greekAlphabet1
    // ends up behind greekAlphabet3.
    press(alpha);
    EXPECT_FALSE(alpha->isSelect());
    press(alpha);
    EXPECT_EQ(picker.addedItems(),
              (QStringList{"formula_add_icon", "greekAlphabet2", "greekAlphabet3", "greekAlphabet1"}));
}

TEST(Picker, ClosingWithoutOkKeepsTheGroupAndForeignNamesStay)
{
    PXAllLatexWindowController picker;
    int posts = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("addedItems"), QVariant(), &context,
                                                    [&](const Notification&) { ++posts; });
    // symbol99 is beyond the 72 symbol tiles: it can't be marked, but it must survive in the list.
    const QStringList group{"formula_add_icon", "symbol1", "symbol99", "template2"};
    picker.show();
    picker.getFileLatexItems(group);
    press(tile(picker.symbolViewView(), "symbol5"));
    press(tile(picker.templateView(), "template2"));
    picker.close();
    EXPECT_EQ(posts, 0);

    // The palette hands the unchanged group over again.
    picker.show();
    // Loading replaces the abandoned edits: symbol5 loses its mark and template2 gets its mark
    // back.
    picker.getFileLatexItems(group);
    EXPECT_EQ(marked(picker), (QStringList{"template2", "symbol1"}));
    press(tile(picker.symbolViewView(), "symbol1"));
    EXPECT_EQ(picker.addedItems(), (QStringList{"formula_add_icon", "symbol99", "template2"}));
}

}  // namespace
