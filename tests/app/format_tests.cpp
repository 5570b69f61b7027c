// The format tab on a recording canvas: font size, family, face and
// alignment of the selected nodes, the colour wells and their panel, the
// plain wells, undo and redo, and the right panel's tabs.
#include "window_fixture.h"

#include "app/PXMainViewControllerCloud.h"
#include "cloud/ui/PXMainCloudActions.h"
#include "cloud/ui/PXUserInfoView.h"
#include "cloud/ui/PXUserLogController.h"
#include "common/PXAnalytics.h"
#include "common/widgets/PXBaseButton.h"
#include "projects/PXColorPickView.h"

#include <QColorDialog>
#include <QPushButton>

namespace {

// Keeps every recorded name in call order, so a test can compare the whole list and notice an
// extra event as well as a missing one.
struct FormatEvents : PXAnalytics
{
    QStringList names;
    void recordEvent(const QString &name) override { names << name; }
};

// Font name and family always agree here ("Arial" gives "Arial-Regular"), so a changed name in a
// recorded setFont call comes from the action under test. Alignment 3 is the code the panel shows
// as segment 1.
PXNodeFormat formatOf(const QString &family, double size)
{
    PXNodeFormat f;
    f.familyName = family;
    f.fontName = family + QStringLiteral("-Regular");
    f.pointSize = size;
    f.alignment = 3;
    return f;
}

// Adds an analytics recorder to the window fixture and turns a list of formats into a selection. A
// test calls open() first, because select() needs the controller, then runs an action and compares
// the exact calls the canvas recorded.
class FormatTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        events = std::make_shared<FormatEvents>();
        PXAnalytics::setCurrent(events);
    }
    void TearDown() override
    {
        // The current analytics object is shared by the whole process, so it is reset before the
        // window goes down; otherwise the next test would inherit this recorder.
        PXAnalytics::setCurrent(nullptr);
        WindowTest::TearDown();
    }

    // Selects nodes "a", "b", ... with these formats; the calls so far are
    // forgotten.
    QList<RecordingNode *> select(const QList<PXNodeFormat> &formats)
    {
        // Two lists hold the same nodes: the typed one lets tests reach format and editing, the
        // plain one has the type the canvas and the controller take.
        QList<RecordingNode *> nodes;
        QList<PXMapNode *> plain;
        for (qsizetype i = 0; i < formats.size(); ++i) {
            // Names follow the position, so the third format becomes node "c" and can be told
            // apart in strings such as "setFont:c:...".
            auto *n = new RecordingNode(PXMapNode::Normal, QString(QChar(u'a' + int(i))), canvas);
            n->format = formats.at(i);
            nodes << n;
            plain << n;
        }
        // The canvas gets the selection before the controller is told, so both agree whichever one
        // an action consults.
        canvas->selection = plain;
        controller->mapViewDidChangeSelectedNodes(plain);
        // Cleared only after the notification, so whatever it makes the controller do does not
        // show up in the calls of the action that follows.
        canvas->calls.clear();
        tracker->events.clear();
        events->names.clear();
        return nodes;
    }

    // Picks the item of a pop-up by title (adding it when missing).
    void pick(PXPopUpButton *pop, const QString &title)
    {
        // findText gives -1 for a title the list lacks; the title is then appended and chosen as
        // the last item, which lets a test use sizes such as "3" or "60". The tests run the
        // matching action themselves afterwards.
        int i = pop->findText(title);
        if (i < 0) {
            pop->addItem(title);
            i = pop->count() - 1;
        }
        pop->setCurrentIndex(i);
    }

    std::shared_ptr<FormatEvents> events;
};

} // namespace

// Each case compares the full call list, since order matters: with several nodes the rows are
// saved once before and once after the fonts change, inside one undo group.
TEST_F(FormatTest, SizeTitlesClampAndOneNodeUsesItsOwnSetterWhileSeveralShareOneSaveAndLayout)
{
    open();
    struct Case
    {
        // The title is what the user picks; size is what the panel must hold afterwards, which
        // differs from the title when it is clamped.
        const char *title;
        int nodes;
        qint64 size;
        QStringList calls;
    };
    // "60" comes down to 48 and "3" goes up to 8, while 12 and 20 pass unchanged. With no node
    // selected the size is still taken over and an empty undo group is recorded.
    const QList<Case> cases{
        {"60", 1, 48, {"beginUndoGroup", "setFont:a:Arial-Regular:48", "endUndoGroup"}},
        {"3", 1, 8, {"beginUndoGroup", "setFont:a:Arial-Regular:8", "endUndoGroup"}},
        {"12", 0, 12, {"beginUndoGroup", "endUndoGroup"}},
        {"20", 3,
         20,
         {"beginUndoGroup", "refresh:0:1", "saveNodeRows:0:3", "setFont:a:Arial-Regular:20", "setFont:b:Times-Regular:20",
          "setFont:c:Arial-Regular:20", "saveNodeRows:1:3", "refresh:1:1", "endUndoGroup"}},
    };
    for (const Case &c : cases) {
        QList<PXNodeFormat> formats;
        // Three nodes start as Arial 14, Times 15 and Arial 16. All must end at 20 while "b" stays
        // Times, which shows that a size change keeps each node's own font.
        for (int i = 0; i < c.nodes; ++i)
            formats << formatOf(i == 1 ? QStringLiteral("Times") : QStringLiteral("Arial"), 14 + i);
        select(formats);
        pick(controller->fontSizeBtn, QString::fromLatin1(c.title));
        controller->fontSizeBtnAction(controller->fontSizeBtn);
        EXPECT_EQ(controller->fontSize(), c.size) << c.title;
        EXPECT_EQ(canvas->calls, c.calls) << c.title;
        // Both logs are expected exactly once in each case, even when no node was selected.
        EXPECT_EQ(events->names, QStringList{QStringLiteral("修改字体-成功状态")});
        EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/调整字体大小")});
    }
}

TEST_F(FormatTest, FamilyKeepsEachSizeTheCurrentFamilyChangesNothingAndNoFamilyGivesTheSystemFont)
{
    open();
    const QList<RecordingNode *> nodes =
        select({formatOf(QStringLiteral("Arial"), 12), formatOf(QStringLiteral("Arial"), 20)});
    // The next step depends on this: picking Arial again only counts as "the current family" if
    // the selection has already made it so.
    ASSERT_EQ(controller->fontFamily(), QStringLiteral("Arial"));

    // The current family: nothing, not even the face list.
    controller->fontTypePopBtn->clear();
    // The marker stands in for the real faces. If the action rebuilt the face list, the marker
    // would be gone.
    controller->fontTypePopBtn->addItem(QStringLiteral("marker"));
    controller->fontNamePopBtn->setCurrentIndex(0);
    controller->fontNameBtnAction(controller->fontNamePopBtn);
    EXPECT_TRUE(canvas->calls.isEmpty());
    EXPECT_EQ(controller->fontTypePopBtn->itemText(0), QStringLiteral("marker"));
    EXPECT_EQ(controller->fontTypePopBtn->count(), 1);

    // Another family: its first member at each node's own size, one group.
    tracker->events.clear();
    controller->fontNamePopBtn->setCurrentIndex(1);
    controller->fontNameBtnAction(controller->fontNamePopBtn);
    // Sizes 12 and 20 survive the change because each node's own size is used, not the panel's.
    EXPECT_EQ(canvas->calls, (QStringList{"beginUndoGroup", "setFont:a:Times-Regular:12", "setFont:b:Times-Regular:20",
                                          "endUndoGroup"}));
    EXPECT_EQ(controller->fontFamily(), QStringLiteral("Times"));
    EXPECT_EQ(controller->fontNamePopBtn->title(), QStringLiteral("Times"));
    // Asserted rather than expected, because the item at index 1 is read next. The count also
    // shows that the marker was replaced by the faces of Times.
    ASSERT_EQ(controller->fontTypePopBtn->count(), 2);
    EXPECT_EQ(controller->fontTypePopBtn->itemText(1), QStringLiteral("Bold"));
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/改变字体名称")});

    // No item: the system font at each node's size, without a group.
    canvas->calls.clear();
    // Index -1 leaves the combo box without a current item, which is how the action sees that no
    // family was chosen.
    controller->fontNamePopBtn->setCurrentIndex(-1);
    controller->fontNameBtnAction(controller->fontNamePopBtn);
    EXPECT_EQ(canvas->calls, (QStringList{"setFont:a:System Sans:12", "setFont:b:System Sans:20"}));
    EXPECT_EQ(nodes.at(1)->format.pointSize, 20);
}

TEST_F(FormatTest, AFamilyWithoutMembersChangesNoNodeAndNoFamiliesLeaveThePopupsDisabled)
{
    // The font source is set on the class, not on one controller, so it has to be in place before
    // open() builds the pop-ups.
    PXMainViewController::setFontSource(
        []() { return QStringList{QStringLiteral("Arial"), QStringLiteral("Ghost")}; },
        [](const QString &family) {
            // "Ghost" is listed as a family but has no members, so there is no first member to
            // build a font from.
            if (family == QLatin1String("Ghost"))
                return QList<QVariantList>{};
            return QList<QVariantList>{{family + QStringLiteral("-Regular"), QStringLiteral("Regular"), 400, false}};
        });
    open();
    select({formatOf(QStringLiteral("Arial"), 12)});
    controller->fontNamePopBtn->setCurrentIndex(1);
    controller->fontNameBtnAction(controller->fontNamePopBtn);
    // The pop-up still takes the chosen title and the face list is emptied; only the nodes are
    // left alone.
    EXPECT_EQ(controller->fontNamePopBtn->title(), QStringLiteral("Ghost"));
    EXPECT_EQ(controller->fontTypePopBtn->count(), 0);
    EXPECT_TRUE(canvas->calls.isEmpty()) << canvas->calls.join(u',').toStdString();
    // The first window goes before the font source changes, and the pointer is cleared so that it
    // does not dangle. The controller is used again only after the second open().
    delete window;
    window = nullptr;

    PXMainViewController::setFontSource([]() { return QStringList{}; }, [](const QString &) { return QList<QVariantList>{}; });
    open(QStringLiteral("Empty"));
    EXPECT_FALSE(controller->fontNamePopBtn->isEnabled());
    EXPECT_FALSE(controller->fontTypePopBtn->isEnabled());
    // A selection change refreshes the panel, and that must not enable the family pop-up while
    // there are no families.
    controller->mapViewDidChangeSelectedNodes({});
    EXPECT_FALSE(controller->fontNamePopBtn->isEnabled());
}

// Unlike a family change, which keeps each node's size, a face change writes the panel's size to
// the whole selection.
TEST_F(FormatTest, FaceGivesEverySelectedNodeThePanelsSize)
{
    // In each member the first value is the font name and the second the title in the face list.
    // The third member has an empty name, so no font can be made from it.
    PXMainViewController::setFontSource(
        []() { return QStringList{QStringLiteral("Arial")}; },
        [](const QString &family) {
            return QList<QVariantList>{{family + QStringLiteral("-Regular"), QStringLiteral("Regular"), 400, false},
                                       {family + QStringLiteral("-Bold"), QStringLiteral("Bold"), 700, false},
                                       {QString(), QStringLiteral("Broken"), 400, false}};
        });
    open();
    // Selecting a single node of size 14 sets the panel's size. The mixed selection of 12 and 20
    // that follows leaves it at 14, and so both nodes end at 14.
    select({formatOf(QStringLiteral("Arial"), 14)});
    ASSERT_EQ(controller->fontSize(), 14);
    select({formatOf(QStringLiteral("Arial"), 12), formatOf(QStringLiteral("Arial"), 20)});
    controller->fontTypePopBtn->setCurrentIndex(1);
    controller->fontFaceBtnAction(controller->fontTypePopBtn);
    EXPECT_EQ(canvas->calls,
              (QStringList{"beginUndoGroup", "setFont:a:Arial-Bold:14", "setFont:b:Arial-Bold:14", "endUndoGroup"}));
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/改变字体粗细")});

    // A face that makes no font, and an index past the members.
    for (int index : {2, 7, -1}) {
        // 2 is the member with the empty name, 7 lies past the three members, and -1 means no face
        // is chosen. Each must return without even opening an undo group.
        canvas->calls.clear();
        // A separate combo box with eight items is needed because setCurrentIndex(7) on a list of
        // three would leave no current item, and the index past the members would never reach the
        // action.
        QComboBox faces;
        faces.addItems({QStringLiteral("Regular"), QStringLiteral("Bold"), QStringLiteral("Broken"), QStringLiteral("x"),
                        QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")});
        faces.setCurrentIndex(index);
        controller->fontFaceBtnAction(&faces);
        EXPECT_TRUE(canvas->calls.isEmpty()) << index;
    }
}

TEST_F(FormatTest, AlignmentSegmentsMapToNodeCodesWithoutAGroup)
{
    open();
    // Segment and code are not the same number: segment 1 writes code 3 and segment 2 writes code
    // 2. With no segment chosen (-1) the action writes code 1, as segment 0 does.
    const QList<QPair<qint64, int>> table{{0, 1}, {1, 3}, {2, 2}, {-1, 1}};
    for (const auto &[segment, code] : table) {
        select({formatOf(QStringLiteral("Arial"), 12), formatOf(QStringLiteral("Arial"), 12)});
        controller->alignmentSegmentControl->setSelectedIndex(segment);
        controller->alignmentSegmentAction(controller->alignmentSegmentControl);
        EXPECT_EQ(canvas->calls, (QStringList{QStringLiteral("setAlignment:a:%1").arg(code),
                                              QStringLiteral("setAlignment:b:%1").arg(code)}))
            << segment;
        EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/改变对齐方式")});
    }
    // The way back is not a full mirror: code 0 selects no segment (-1), although segment -1
    // writes code 1.
    const QList<QPair<int, qint64>> back{{1, 0}, {3, 1}, {2, 2}, {0, -1}};
    for (const auto &[code, segment] : back)
        EXPECT_EQ(PXMainViewController::segmentOfAlignmentCode(code), segment) << code;
}

// The three node wells share one body of checks; the map well is tested apart because it colours
// the canvas and needs no selection.
TEST_F(FormatTest, ColourWellsColourTheSelectionOrTheMapAndAreIgnoredWhileTheFirstNodeEdits)
{
    open();
    struct Case
    {
        // A pointer to member, because the table is written without naming a controller object; it
        // is resolved with controller->*(c.well) in the loop.
        PXColorPickView *PXMainViewController::*well;
        const char *setter;
        const char *action;
    };
    const QList<Case> cases{
        {&PXMainViewController::textColorPick, "setTextColor", "改变节点字体颜色"},
        {&PXMainViewController::backgroundColorPick, "setContentColor", "改变节点背景颜色"},
        {&PXMainViewController::borderColorPick, "setBorderColor", "改变节点边框颜色"},
    };
    for (const Case &c : cases) {
        PXColorPickView *well = controller->*(c.well);
        const QList<RecordingNode *> nodes =
            select({formatOf(QStringLiteral("Arial"), 12), formatOf(QStringLiteral("Arial"), 12)});
        controller->colorPickViewDidSelectedColor(well, Qt::red);
        const QString setter = QString::fromLatin1(c.setter);
        EXPECT_EQ(canvas->calls, (QStringList{"beginUndoGroup", setter + QStringLiteral(":a:#ff0000"),
                                              setter + QStringLiteral(":b:#ff0000"), "endUndoGroup"}));
        EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/") + QString::fromUtf8(c.action)});
        EXPECT_EQ(events->names, QStringList{QStringLiteral("修改字体-成功状态")});

        // The first node being edited: ignored; so is a colour without
        // four components.
        canvas->calls.clear();
        // Only the first node is marked as editing, which is enough to ignore the colour for the
        // whole selection. The flag is taken back before the next two calls, so those are ignored
        // for their colour alone.
        nodes.first()->editing = true;
        controller->colorPickViewDidSelectedColor(well, Qt::blue);
        nodes.first()->editing = false;
        controller->colorPickViewDidSelectedColor(well, QColor());
        // An invalid QColor has no colour components, and a CMYK one has five with alpha.
        controller->colorPickViewDidSelectedColor(well, QColor::fromCmyk(1, 2, 3, 4));
        EXPECT_TRUE(canvas->calls.isEmpty());

        // No selection: the node wells set nothing.
        select({});
        controller->colorPickViewDidSelectedColor(well, Qt::red);
        // An empty selection still opens and closes the undo group, whereas an ignored colour
        // records no call at all.
        EXPECT_EQ(canvas->calls, (QStringList{"beginUndoGroup", "endUndoGroup"}));
    }

    // The map well works with and without a selection and logs nothing.
    select({});
    controller->colorPickViewDidSelectedColor(controller->mapColorPicker, Qt::yellow);
    EXPECT_EQ(canvas->backColor, QColor(Qt::yellow));
    select({formatOf(QStringLiteral("Arial"), 12)});
    controller->colorPickViewDidSelectedColor(controller->mapColorPicker, Qt::cyan);
    EXPECT_EQ(canvas->backColor, QColor(Qt::cyan));
    EXPECT_TRUE(tracker->events.isEmpty());

    // Any other view: nothing.
    canvas->calls.clear();
    // A well that is none of the controller's own matches no target, so the group is opened and
    // closed with nothing in it.
    PXColorPickView stray;
    controller->colorPickViewDidSelectedColor(&stray, Qt::red);
    EXPECT_EQ(canvas->calls, (QStringList{"beginUndoGroup", "endUndoGroup"}));
}

// There is one colour panel for all wells, so the test follows which well owns it, both by
// activeColorPick and by where the chosen colour lands.
TEST_F(FormatTest, ThePanelButtonTogglesItsWellsPanelAndAnotherWellTakesThePanel)
{
    open();
    PXColorPickView *text = controller->textColorPick;
    PXColorPickView *back = controller->backgroundColorPick;
    // The clicks below reach the controller through this delegate.
    ASSERT_EQ(text->delegate(), controller);

    QTest::mouseClick(text->colorPick(), Qt::LeftButton);
    EXPECT_TRUE(text->colorPanelDidPopOver());
    EXPECT_EQ(PXColorPickView::sharedColorPanel()->parentWidget(), window);
    EXPECT_EQ(controller->activeColorPick, text);
    // The second click closes the panel and the third opens it again, so the text well holds it
    // when the other well asks for it.
    QTest::mouseClick(text->colorPick(), Qt::LeftButton);
    EXPECT_FALSE(text->colorPanelDidPopOver());
    QTest::mouseClick(text->colorPick(), Qt::LeftButton);
    EXPECT_TRUE(text->colorPanelDidPopOver());

    // The other well: the panel moves there and sends its colour there.
    controller->mapViewDidChangeSelectedNodes({});
    select({formatOf(QStringLiteral("Arial"), 12)});
    controller->didSelectedColorPickView(back);
    EXPECT_EQ(controller->activeColorPick, back);
    QColorDialog *panel = PXColorPickView::sharedColorPanel();
    panel->setCurrentColor(Qt::magenta);
    // Emitted by hand, as no user confirms the dialog here. The expected list holds a single
    // group, so setting the current colour and confirming it must together colour the node once.
    emit panel->colorSelected(Qt::magenta);
    EXPECT_EQ(canvas->calls, (QStringList{"beginUndoGroup", "setContentColor:a:#ff00ff", "endUndoGroup"}));
    EXPECT_EQ(back->currentColor(), QColor(Qt::magenta));
    // The panel is shared beyond this test, so it is hidden again before the window goes.
    back->hideColorPenel();
}

// With nothing selected these actions neither touch the canvas nor log, while the colour wells
// above still record an empty group.
TEST_F(FormatTest, PlainWellsColourTheSelectionWithoutAGroup)
{
    open();
    QObject plain;
    // A bare QObject is enough as sender, because the colour is read from its "color" property.
    plain.setProperty("color", QColor(Qt::green));
    select({});
    controller->borderColorPickerAction(&plain);
    controller->contentColorPickerAction(&plain);
    EXPECT_TRUE(canvas->calls.isEmpty());
    EXPECT_TRUE(tracker->events.isEmpty());

    select({formatOf(QStringLiteral("Arial"), 12), formatOf(QStringLiteral("Arial"), 12)});
    controller->borderColorPickerAction(&plain);
    controller->contentColorPickerAction(&plain);
    EXPECT_EQ(canvas->calls, (QStringList{"setBorderColor:a:#00ff00", "setBorderColor:b:#00ff00",
                                          "setContentColor:a:#00ff00", "setContentColor:b:#00ff00"}));
    EXPECT_EQ(tracker->events,
              (QStringList{QStringLiteral("项目详情页/改变节点边框颜色"), QStringLiteral("项目详情页/改变节点背景颜色")}));
}

// The sender decides about logging: with a button as sender the action is logged, with null it
// runs silently.
TEST_F(FormatTest, UndoAndRedoButtonsLogOnlyClicksAndFollowTheCanvas)
{
    open();
    tracker->events.clear();
    canvas->calls.clear();
    // Set to opposite values so that the two buttons must end in different states. undo is still
    // called although undoable is false; the flags only show up in whether the buttons are
    // enabled.
    canvas->undoable = false;
    canvas->redoable = true;
    controller->undoBtnAction(controller->undoBtn);
    controller->redoBtnAction(nullptr);
    EXPECT_EQ(canvas->calls, (QStringList{"undo", "redo"}));
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/点击undo按钮")});
    EXPECT_FALSE(controller->undoBtn->isEnabled());
    EXPECT_TRUE(controller->redoBtn->isEnabled());

    // A click on the toolbar button is a click with a sender.
    tracker->events.clear();
    // click() does nothing on a disabled button, so without this check a failure below could be
    // mistaken for missing logging.
    ASSERT_TRUE(controller->redoBtn->isEnabled());
    controller->redoBtn->click();
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/点击redo按钮")});

    // Not the front window: nothing.
    canvas->calls.clear();
    QWidget front;
    front.show();
    // The first window in the list counts as the front one. The controller's window comes second,
    // so its undo action must do nothing.
    WinReg::setOrderForTesting({front.windowHandle(), window->windowHandle()});
    controller->undoBtnAction(controller->undoBtn);
    EXPECT_TRUE(canvas->calls.isEmpty());
}

TEST_F(FormatTest, RightPanelTabsShowTheirBodiesAndButtonImage)
{
    open();
    // Same means the body must keep the state it had before the call, whichever that was.
    enum Vis { Hidden, Shown, Same };
    struct Case
    {
        qint64 index;
        const char *action;
        Vis tool, format, skins, search;
        // No value means the call must not touch the property at all, which is different from
        // setting it to false.
        std::optional<bool> panelShown;
    };
    // Index -1 hides the panel but leaves the bodies as they are, and index 4 matches no tab, so
    // nothing changes and nothing is logged.
    const QList<Case> cases{
        {0, "切换到格式栏", Shown, Shown, Hidden, Hidden, true},
        {1, "切换到搜索栏", Shown, Hidden, Shown, Hidden, true},
        {2, "切换到搜索栏", Hidden, Same, Same, Shown, true},
        {-1, "隐藏右侧工具栏", Same, Same, Same, Same, false},
        {4, nullptr, Same, Same, Same, Same, std::nullopt},
    };
    for (const Case &c : cases) {
        // A start where every body differs from the expected change.
        QWidget *bodies[] = {controller->rightToolBackView, controller->rightMenuBackview, controller->skinListBackView,
                             controller->searchBackView};
        const Vis want[] = {c.tool, c.format, c.skins, c.search};
        bool before[4];
        for (int i = 0; i < 4; ++i) {
            // A body that should be shown starts hidden and the others start shown, so a call that
            // does nothing cannot pass for Shown or Hidden.
            bodies[i]->setVisible(want[i] != Shown);
            // isHidden() reads the widget's own flag; isVisible() would also depend on whether its
            // parents are on screen.
            before[i] = !bodies[i]->isHidden();
        }
        controller->userInfoView->show();
        // Setting an invalid QVariant removes a dynamic property, so isValid() below tells whether
        // the call wrote it.
        controller->rightMenuHideBtn->setProperty("rightMenuShown", QVariant());
        tracker->events.clear();
        controller->segmentControlDidSelectedSegment(controller->segmentControl, c.index);
        // The user info view was shown just before, so each handled index has to hide it. Index 4
        // is exempt because it changes nothing.
        EXPECT_TRUE(controller->userInfoView->isHidden() || c.index == 4) << c.index;
        for (int i = 0; i < 4; ++i) {
            const bool shown = !bodies[i]->isHidden();
            if (want[i] == Same)
                EXPECT_EQ(shown, before[i]) << c.index << " body " << i;
            else
                EXPECT_EQ(shown, want[i] == Shown) << c.index << " body " << i;
        }
        if (c.action)
            EXPECT_EQ(tracker->events, QStringList{QStringLiteral("右侧工具栏/") + QString::fromUtf8(c.action)});
        else
            EXPECT_TRUE(tracker->events.isEmpty());
        if (c.panelShown)
            EXPECT_EQ(controller->rightMenuHideBtn->property("rightMenuShown").toBool(), *c.panelShown) << c.index;
        else
            EXPECT_FALSE(controller->rightMenuHideBtn->property("rightMenuShown").isValid());
    }

    // Tab 3 is the cloud panel.
    controller->userInfoView->hide();
    // The view is hidden first, so it can only be showing afterwards because of this call.
    controller->segmentControlDidSelectedSegment(controller->segmentControl, 3);
    EXPECT_FALSE(controller->userInfoView->isHidden());
}
