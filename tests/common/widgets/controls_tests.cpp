/*
 * Exercises the custom controls by building them on plain widgets, sending them mouse, hover,
 * wheel and input method events, and reading back geometry, colours and delegate calls. Layout
 * functions are tested with bare numbers first, then through a real control. Colours are often
 * read from a grabbed picture, so what is painted counts and not only what is stored. Small
 * recording delegates note the calls they get, in order or as counters. Tests that send events
 * through a window wait until it is exposed, because the press has to find its widget there.
 */
#include "common/widgets/AddButtons.h"
#include "common/widgets/PXAutoPopBtn.h"
#include "common/widgets/PXBaseButton.h"
#include "common/widgets/PXImageTextBtn.h"
#include "common/widgets/PXLineView.h"
#include "common/widgets/PXPopBtn.h"
#include "common/widgets/PXSegment.h"
#include "common/widgets/SmallViews.h"
#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QIcon solidIcon(QColor c) {
    QPixmap pm(16, 16);
    pm.fill(c);
    return QIcon(pm);
}

// One pixel from the middle is enough to tell the one-coloured test icons apart.
QColor iconColor(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); }

struct RecordingAutoPopDelegate : PXAutoPopDelegate {
    QStringList calls;
    void buttonMouseDidEnteredWithEvent(PXAutoPopBtn*, QEvent*) override { calls << "enter"; }
    void buttonMouseDidExitedWithEvent(PXAutoPopBtn*, QEvent*) override { calls << "exit"; }
    void buttonIsHidden(PXAutoPopBtn*, bool hidden) override { calls << (hidden ? "hidden" : "shown"); }
};

struct RecordingSegmentDelegate : PXSegmentDelegate {
    QList<qint64> clicked;
    void segmentControlDidSelectedSegment(PXSegment*, qint64 index) override { clicked << index; }
};

}  // namespace

// ---- toolbar buttons ----

TEST(PXAutoPopBtn, RedDotAppearsOnceAtTopRightAndGoesOnUnmark) {
    QWidget parent;
    parent.resize(200, 100);
    PXAutoPopBtn b(QRectF(10, 10, 40, 30), &parent);
    b.setMarked(true);
    QLabel* dot = b.markView();
    ASSERT_TRUE(dot);
    // The dot keeps 2 from the top and the right edge: 40 - 6 - 2 = 32.
    EXPECT_EQ(dot->geometry(), QRect(32, 2, 6, 6));
    EXPECT_FALSE(dot->pixmap().isNull());
    // Marking again keeps the same dot where it was, also after a resize.
    NSView::setWidth(&b, 60);
    b.setMarked(true);
    EXPECT_EQ(b.markView(), dot);
    // With the new width of 60 a freshly placed dot would be at 52.
    EXPECT_EQ(dot->geometry(), QRect(32, 2, 6, 6));
    EXPECT_EQ(b.findChildren<QLabel*>().size(), 1);
    b.setMarked(false);
    EXPECT_EQ(b.markView(), nullptr);
    // The dot has left the button's children as soon as setMarked returns, with no event loop in
    // between.
    EXPECT_TRUE(b.findChildren<QLabel*>().isEmpty());
    EXPECT_FALSE(b.marked());
}

TEST(PXAutoPopBtn, EnabledStateSwapsImagesAndHidingTellsTheDelegate) {
    QWidget parent;
    PXAutoPopBtn b(&parent);
    b.setDefaultImage(solidIcon(Qt::green));
    // Setting an image property shows nothing by itself.
    EXPECT_TRUE(b.icon().isNull());
    b.setEnabled(false);
    EXPECT_EQ(iconColor(b.icon()), QColor(Qt::green));  // no disabled image: the default one
    b.setDisableImage(solidIcon(Qt::gray));
    // The button is already disabled, so it is enabled first; disabling it is then a real change
    // and picks up the new image.
    b.setEnabled(true);
    b.setEnabled(false);
    EXPECT_EQ(iconColor(b.icon()), QColor(Qt::gray));
    b.setEnabled(true);
    EXPECT_EQ(iconColor(b.icon()), QColor(Qt::green));

    auto* d = new RecordingAutoPopDelegate;
    b.setDelegate(d);
    parent.show();
    // Showing the parent may already reach the delegate, so the record starts afresh here.
    d->calls.clear();
    b.setHidden(true);
    b.setHidden(false);
    EXPECT_EQ(d->calls, (QStringList{"hidden", "shown"}));
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // The events are sent straight to the button, so the real mouse position plays no part.
    QApplication::sendEvent(&b, &e);
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(d->calls, (QStringList{"hidden", "shown", "enter", "exit"}));
    delete d;
}

TEST(PXBaseButton, SelectedImageOnlyWhenSet) {
    PXBaseButton b(QRectF(0, 0, 20, 20), nullptr);
    b.setDefaultImage(solidIcon(Qt::blue));
    // An icon that is neither the default nor the selected image, so that any change by
    // setIsSelected would be seen.
    b.setIcon(solidIcon(Qt::yellow));
    b.setIsSelected(true);
    EXPECT_TRUE(b.isSelected());
    EXPECT_EQ(iconColor(b.icon()), QColor(Qt::yellow));  // no selected image: untouched
    b.setSelectedImage(solidIcon(Qt::red));
    b.setIsSelected(true);
    EXPECT_EQ(iconColor(b.icon()), QColor(Qt::red));
    b.setIsSelected(false);
    // Deselecting brings back the default image, not the yellow icon that was there before.
    EXPECT_EQ(iconColor(b.icon()), QColor(Qt::blue));
    const QColor before = b.palette().color(QPalette::ButtonText);
    b.setTitleColor(QColor(Qt::magenta));
    // The title colour is only remembered; the button's palette keeps its own colour.
    EXPECT_EQ(b.palette().color(QPalette::ButtonText), before);
    EXPECT_EQ(b.titleColor(), QColor(Qt::magenta));
}

TEST(PXImageTextBtn, IconAndCaptionCentredTogether) {
    // The arguments are the button, the image and the measured text. Image and text are 132 wide
    // together, which leaves (200 - 132) / 2 = 34 on each side. The caption follows the image at
    // 66 and is 8 wider than its text; its top, 11.5, is cut to 11.
    const auto l = PXImageTextBtn::layoutFor(QSizeF(200, 40), QSizeF(32, 32), QSizeF(100, 17));
    EXPECT_EQ(l.image, QRectF(34, 4, 32, 32));
    EXPECT_EQ(l.caption, QRectF(66, 11, 108, 17));
    // A caption too wide is cut to leave 20 points.
    const auto narrow = PXImageTextBtn::layoutFor(QSizeF(100, 40), QSizeF(32, 32), QSizeF(100, 17));
    EXPECT_EQ(narrow.image.x(), 10);
    // Of 100 points, 20 stay free and 32 go to the image, so 48 are left for the text, plus the
    // caption's extra 8.
    EXPECT_EQ(narrow.caption.width(), 48 + 8);

    // A fixed text size makes the result independent of the installed fonts. Its fractions are
    // cut, so the geometry below equals that for 100 by 17.
    PXWidgetResources::setTextMeasurer([](const QString&, const QFont&, QSizeF, Qt::Alignment) { return QSizeF(100.7, 17.9); });
    QWidget parent;
    parent.resize(300, 100);
    PXImageTextBtn b(&parent);
    NSView::setFrame(&b, QRectF(0, 0, 200, 40));
    b.setIcon(solidIcon(Qt::red));
    EXPECT_EQ(b.imageView()->size(), QSize(32, 32));
    b.setText(QStringLiteral("Help"));
    // The measurer is shared by all widgets, so it is reset before the checks, where a failure
    // could not leave it in place.
    PXWidgetResources::setTextMeasurer({});
    EXPECT_EQ(b.imageView()->geometry(), QRect(34, 4, 32, 32));
    EXPECT_EQ(b.titleLabel()->geometry(), QRect(66, 11, 108, 17));
    EXPECT_EQ(b.text(), QStringLiteral("Help"));
    // The caption lives in its own label, while the underlying Qt button holds a single space.
    EXPECT_EQ(b.QAbstractButton::text(), QStringLiteral(" "));
    EXPECT_EQ(b.titleLabel()->font().pixelSize(), 13);
}

TEST(PXPopBtn, TwoPartsWithTheirOwnActions) {
    QWidget parent;
    parent.resize(56, 24);
    PXPopBtn pop(&parent);
    pop.resize(56, 24);
    int content = 0, arrow = 0;
    pop.addContentBtnAction([&] { ++content; });
    pop.addPopBtnAction([&] { ++arrow; });
    ASSERT_TRUE(pop.contentBtn() && pop.popBtn());
    // The arrow part takes 16 of the 56 points and the content part the other 40.
    EXPECT_EQ(pop.contentBtn()->geometry(), QRect(0, 0, 40, 24));
    EXPECT_EQ(pop.popBtn()->geometry(), QRect(40, 0, 16, 24));
    pop.addPopBtnAction([&] { arrow += 10; });  // replaces the earlier action
    QTest::mouseClick(pop.contentBtn(), Qt::LeftButton);
    QTest::mouseClick(pop.popBtn(), Qt::LeftButton);
    EXPECT_EQ(content, 1);
    // 10 and not 11: the first arrow action no longer runs.
    EXPECT_EQ(arrow, 10);
}

// ---- segmented control ----

TEST(PXSegment, SegmentGeometryWithAndWithoutLines) {
    // Two lines of width 1 leave 299 for three segments, 99.667 each. The back views and lines
    // keep these fractions, so a back view starts at 100.667, while the buttons use whole numbers.
    const auto g = PXSegment::geometryFor(3, 301, 30, true);
    ASSERT_EQ(g.buttons.size(), 3);
    const double d = 299.0 / 3;
    const double xs[] = {0, 100, 201};
    const double backs[] = {0, d + 1, 2 * d + 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.buttons[i], QRectF(xs[i], 0, 98, 30)) << i;
        EXPECT_DOUBLE_EQ(g.backViews[i].x(), backs[i]) << i;
        EXPECT_DOUBLE_EQ(g.backViews[i].width(), d) << i;
    }
    ASSERT_EQ(g.lines.size(), 2);
    EXPECT_DOUBLE_EQ(g.lines[0].x(), d);
    EXPECT_DOUBLE_EQ(g.lines[1].x(), 2 * d + 1);
    EXPECT_NEAR(g.backViews[1].x(), 100.667, 1e-3);
    EXPECT_NEAR(g.lines[1].x(), 200.333, 1e-3);

    // Without lines the width is shared evenly, and a button covers its back view exactly.
    const auto plain = PXSegment::geometryFor(3, 300, 30, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plain.buttons[i], QRectF(100 * i, 0, 100, 30));
        EXPECT_EQ(plain.backViews[i], QRectF(100 * i, 0, 100, 30));
    }
    EXPECT_TRUE(plain.lines.isEmpty());
    // No segments is a valid count that gives empty lists, with no division by zero.
    EXPECT_TRUE(PXSegment::geometryFor(0, 300, 30, true).buttons.isEmpty());
}

namespace {
struct SegmentFixture {
    QWidget window;
    QWidget* superview;
    PXSegment* seg;
    RecordingSegmentDelegate delegate;
    SegmentFixture(bool tips, bool noneSelected) {
        window.resize(500, 300);
        superview = new QWidget(&window);
        NSView::setFrame(superview, QRectF(50, 50, 400, 200));
        // The control sits two levels below the window, so a position inside it differs from one
        // in the window, where the tip is placed.
        seg = new PXSegment(QRectF(20, 100, 301, 30), superview);
        seg->setShouldDrawLine(true);
        seg->setAppearItemTest(tips);
        seg->setEnableNoneSelected(noneSelected);
        seg->setItemTestArr({QStringLiteral("Format"), QStringLiteral("云端查看"), QStringLiteral("Search")});
        seg->setTineColor(QColor(200, 220, 255));
        seg->setTitleColor(QColor(Qt::black));
        seg->setHighlightTitleColor(QColor(Qt::blue));
        seg->setHighLightItems({QStringLiteral("FORMAT")});
        // Comes after the texts, colours and flags, since giving the items is what builds the
        // segments.
        seg->setItems({QStringLiteral("Format"), QStringLiteral("Cloud"), QStringLiteral("Search")});
        seg->setDelegate(&delegate);
        window.show();
    }
};
}  // namespace

TEST(PXSegment, BuildPlacesButtonsAndSelectionPaintsTint) {
    SegmentFixture f(false, false);
    PXSegment* seg = f.seg;
    ASSERT_EQ(seg->segments().size(), 3);
    EXPECT_EQ(seg->segments()[1]->geometry(), QRect(100, 0, 98, 30));
    EXPECT_EQ(seg->lineViews().size(), 2);
    // Building selects nothing, and -1 stands for no selection.
    EXPECT_EQ(seg->selectedIndex(), -1);
    // An index past the end gives null.
    EXPECT_EQ(seg->segmentAtIndex(3), nullptr);
    EXPECT_EQ(seg->segments()[0]->text(), QStringLiteral("Format"));

    seg->setSelectedIndex(0);
    // The highlight list has an item for segment 0 only, which replaces the normal one while the
    // segment is selected.
    EXPECT_EQ(seg->segments()[0]->text(), QStringLiteral("FORMAT"));
    EXPECT_EQ(NSView::backgroundColor(seg->segmentBackViews()[0]), QColor(200, 220, 255));
    EXPECT_EQ(NSButton::titleColor(seg->segments()[0]), QColor(Qt::blue));
    // No highlight item for segment 1: its normal item on the tint.
    seg->setSelectedIndex(1);
    EXPECT_EQ(seg->segments()[0]->text(), QStringLiteral("Format"));
    EXPECT_EQ(NSView::backgroundColor(seg->segmentBackViews()[0]), QColor(Qt::transparent));
    EXPECT_EQ(NSButton::titleColor(seg->segments()[0]), QColor(Qt::black));
    EXPECT_EQ(seg->segments()[1]->text(), QStringLiteral("Cloud"));
    EXPECT_EQ(NSView::backgroundColor(seg->segmentBackViews()[1]), QColor(200, 220, 255));
    // Past the end: ignored.
    seg->setSelectedIndex(3);
    EXPECT_EQ(seg->selectedIndex(), 1);
    seg->setSelectedIndex(-1);
    // Unlike an index past the end, -1 is accepted and clears the selection.
    EXPECT_EQ(seg->selectedIndex(), -1);
    EXPECT_EQ(NSView::backgroundColor(seg->segmentBackViews()[1]), QColor(Qt::transparent));

    // Image items show the title " ".
    seg->setContentItem(QVariant::fromValue(solidIcon(Qt::red)), seg->segments()[2]);
    EXPECT_EQ(seg->segments()[2]->text(), QStringLiteral(" "));
    EXPECT_FALSE(seg->segments()[2]->icon().isNull());
    seg->setContentItem(QVariant(42), seg->segments()[2]);  // anything else: nothing
    EXPECT_EQ(seg->segments()[2]->text(), QStringLiteral(" "));

    // The tint is painted over the exact segment frame.
    seg->setSelectedIndex(1);
    const QImage img = seg->grab().toImage();
    // This point lies inside the second segment, near its corner and away from the caption; the
    // other is in the middle of the first segment, which has no tint.
    EXPECT_EQ(img.pixelColor(104, 2), QColor(200, 220, 255));
    EXPECT_NE(img.pixelColor(50, 15), QColor(200, 220, 255));

    // A second build replaces the earlier views.
    seg->setItems({QStringLiteral("A"), QStringLiteral("B")});
    // Left-over views from the three old segments would show up here as extra buttons and lines.
    EXPECT_EQ(seg->findChildren<PXAutoPopBtn*>(Qt::FindDirectChildrenOnly).size(), 2);
    EXPECT_EQ(seg->findChildren<PXLineView*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(PXSegment, SegmentsFollowTheControlsSizeAndKeepTheSelection) {
    // Items given while the control is still small: the segments share the
    // size it gets later, lines included, and the selection stays.
    SegmentFixture f(false, false);
    PXSegment* seg = f.seg;
    seg->setSelectedIndex(2);
    NSView::setFrame(seg, QRectF(20, 90, 152, 40));
    ASSERT_EQ(seg->segments().size(), 3);
    // Less the two lines, 152 gives 50 for each segment. The last one starts at 2 * 50 + 2 = 102,
    // the second line at 2 * 50 + 1 = 101, and the buttons are 1 narrower than their share.
    EXPECT_EQ(seg->segments()[0]->geometry(), QRect(0, 0, 49, 40));
    EXPECT_EQ(seg->segments()[2]->geometry(), QRect(102, 0, 49, 40));
    EXPECT_EQ(NSView::frame(seg->lineViews()[1]), QRectF(101, 0, 1, 40));
    EXPECT_EQ(seg->selectedIndex(), 2);
    EXPECT_EQ(NSView::backgroundColor(seg->segmentBackViews()[2]), QColor(200, 220, 255));
}

TEST(PXSegment, ClicksOnTheSelectedSegment) {
    struct Case {
        bool tips;
        bool noneSelected;
        qint64 selectedAfter;
        QList<qint64> told;
    };
    const Case cases[] = {
        {false, false, 1, {}},   // tips off: nothing, delegate included
        {true, true, -1, {1}},   // tips on, none allowed: cleared, told the clicked index
        {true, false, 1, {1}},   // tips on: selected again and told
    };
    for (const Case& c : cases) {
        SegmentFixture f(c.tips, c.noneSelected);
        // Selecting from code does not tell the delegate, so the lists in the table hold clicks
        // only.
        f.seg->setSelectedIndex(1);
        QTest::mouseClick(f.seg->segments()[1], Qt::LeftButton);
        EXPECT_EQ(f.seg->selectedIndex(), c.selectedAfter) << c.tips << c.noneSelected;
        EXPECT_EQ(f.delegate.clicked, c.told) << c.tips << c.noneSelected;
        if (c.selectedAfter == -1) {
            EXPECT_EQ(NSView::backgroundColor(f.seg->segmentBackViews()[1]), QColor(Qt::transparent));
        }
        // Another segment: selected and told.
        QTest::mouseClick(f.seg->segments()[2], Qt::LeftButton);
        EXPECT_EQ(f.seg->selectedIndex(), 2);
        // The list may already hold the first click, so only its last entry is checked.
        EXPECT_EQ(f.delegate.clicked.last(), 2);
    }
}

TEST(PXSegment, HoverTipBelowTheButtonAndGoneOnExitOrHide) {
    SegmentFixture f(true, false);
    PXAutoPopBtn* b = f.seg->segments()[0];
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(b, &enter);
    QLabel* tip = f.seg->signLabel();
    ASSERT_TRUE(tip);
    // The tip is a child of the window and not of the control, whose edges would cut it off.
    EXPECT_EQ(tip->parentWidget(), &f.window);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), QStringLiteral("Format"));
    EXPECT_GE(tip->width(), 50);
    EXPECT_EQ(tip->height(), 25);
    const QRect button(b->mapTo(&f.window, QPoint(0, 0)), b->size());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
    // the gap of 5.
    EXPECT_EQ(tip->geometry().top(), button.bottom() + 1 + 5);
    // The tip's left edge, not its middle, is at the middle of the button.
    EXPECT_EQ(tip->geometry().left(), button.left() + button.width() / 2);
    EXPECT_EQ(tip->palette().color(QPalette::WindowText), QColor(10, 10, 10));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    EXPECT_FALSE(tip->isVisible());

    // "云端查看" sits 25 further left.
    PXAutoPopBtn* cloud = f.seg->segments()[1];
    QApplication::sendEvent(cloud, &enter);
    const QRect cloudRect(cloud->mapTo(&f.window, QPoint(0, 0)), cloud->size());
    EXPECT_EQ(tip->geometry().left(), cloudRect.left() + cloudRect.width() / 2 - 25);
    cloud->setHidden(true);
    // No leave event was sent here; hiding the button has to close the tip by itself.
    EXPECT_FALSE(tip->isVisible());

    QApplication::sendEvent(b, &enter);
    EXPECT_TRUE(tip->isVisible());
    f.seg->setItems({QStringLiteral("X")});  // its segment goes away
    EXPECT_FALSE(tip->isVisible());
    // The tip belongs to the window and would outlive the control unless the control deletes it.
    // The guarded pointer becomes null when that happens.
    QPointer<QLabel> tipRef(tip);
    delete f.seg;
    EXPECT_TRUE(tipRef.isNull());
}

TEST(PXSegment, HoverTipOfASegmentInABarHangsBelowTheBarUnclipped) {
    // Window > bar (40 high) > holder > segment: the tip 5 below the
    // segment lies past the bar's bottom, so it lives in the window.
    QWidget window;
    window.resize(500, 300);
    auto* bar = new QWidget(&window);
    bar->setGeometry(0, 0, 500, 40);
    auto* holder = new QWidget(bar);
    holder->setGeometry(300, 5, 200, 30);
    auto* seg = new PXSegment(QRectF(0, 0, 200, 30), holder);
    seg->setAppearItemTest(true);
    seg->setItemTestArr({QStringLiteral("Format"), QStringLiteral("Search")});
    seg->setItems({QStringLiteral("F"), QStringLiteral("S")});
    window.show();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(seg->segments()[1], &enter);
    QLabel* tip = seg->signLabel();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->parentWidget(), &window);
    // The segment ends at 5 + 30 = 35, and the gap of 5 puts the tip at 40, just where the bar
    // ends.
    EXPECT_EQ(tip->geometry().top(), 40);
    // The holder starts at 300, the second of two segments 100 further on, and half of its width
    // is 50.
    EXPECT_EQ(tip->geometry().left(), 300 + 100 + 50);
    // The whole tip is visible only if no parent clips it and nothing lies over it.
    EXPECT_EQ(tip->visibleRegion().boundingRect().size(), tip->size());
}

// ---- add buttons ----

namespace {

struct CropDelegate : PXCropButtonDeletage {
    int crop = 0, up = 0;
    void addProblemToCrop(PXCropButton*) override { ++crop; }
    void buttonUp(PXCropButton*) override { ++up; }
};
// Leaves buttonUp to the base class, to show that overriding it is optional.
struct OnlyCropDelegate : PXCropButtonDeletage {
    int crop = 0;
    void addProblemToCrop(PXCropButton*) override { ++crop; }
};
struct ClassifyDelegate : PXAddClassifyButtonDeletage {
    int add = 0, up = 0;
    void addProblemToClassification(PXAddClassifyButton*) override { ++add; }
    void buttonUp(PXAddClassifyButton*) override { ++up; }
};

struct PressCounter : QWidget {
    int presses = 0;
    using QWidget::QWidget;
    // Not passing the event to QWidget keeps it accepted, so it ends here and does not go on to
    // the parent.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Presses are sent to the window, so a point in a widget must first be turned into window
// coordinates.
QPoint inWindow(QWidget* w, QPoint local) { return w->mapTo(w->window(), local); }

}  // namespace

TEST(AddButtons, CropButtonLooksAndCaption) {
    QWidget parent;
    parent.resize(200, 100);
    PXCropButton b(QRectF(22, 12, 59, 24), &parent);
    EXPECT_EQ(NSView::frame(&b), QRectF(22, 12, 59, 24));
    EXPECT_EQ(NSView::backgroundColor(&b), QColor(71, 120, 247));
    EXPECT_EQ(b.cornerRadius(), 3);
    ASSERT_TRUE(b.addLabel());
    EXPECT_EQ(b.addLabel()->text(), QStringLiteral("添加"));
    EXPECT_EQ(b.addLabel()->geometry(), QRect(0, 0, 59, 24));
    EXPECT_EQ(b.addLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(b.addLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    NSView::setWidth(&b, 80);
    // The label keeps the size it got at construction and does not follow the button's width.
    EXPECT_EQ(b.addLabel()->geometry(), QRect(0, 0, 59, 24));
    const QImage img = b.grab().toImage();
    EXPECT_EQ(img.pixelColor(2, 12), QColor(71, 120, 247));
    PXCropButton fromForm(&parent);
    // A button made without a frame does not get the blue background.
    EXPECT_EQ(NSView::backgroundColor(&fromForm), QColor(Qt::transparent));
}

TEST(AddButtons, CropButtonPressAndRelease) {
    QWidget window;
    window.resize(300, 200);
    PXCropButton b(QRectF(22, 12, 59, 24), &window);
    CropDelegate d;
    b.setDelegate(&d);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The native window exists only once the widget has been shown.
    QWindow* wh = window.windowHandle();
    // Sent to the window and not to the button, so the event takes the same way as a real click,
    // past the monitors as well.
    QTest::mousePress(wh, Qt::LeftButton, {}, inWindow(&b, QPoint(10, 10)));
    EXPECT_EQ(d.crop, 1);  // own press only; the monitors never send it
    EXPECT_EQ(d.up, 0);
    QTest::mouseRelease(wh, Qt::LeftButton, {}, inWindow(&b, QPoint(10, 10)));
    EXPECT_EQ(d.up, 1);
    // Outside the frame: nothing.
    QTest::mouseClick(wh, Qt::LeftButton, {}, QPoint(250, 20));
    EXPECT_EQ(d.crop, 1);
    EXPECT_EQ(d.up, 1);
    // A delegate without buttonUp is simply not told.
    OnlyCropDelegate only;
    b.setDelegate(&only);
    QTest::mouseClick(wh, Qt::LeftButton, {}, inWindow(&b, QPoint(5, 5)));
    // The release of this click goes to a delegate that has no answer for it, and nothing else
    // happens.
    EXPECT_EQ(only.crop, 1);
}

TEST(AddButtons, MonitorsPassEventsOnAndIgnoreOtherWindows) {
    QWidget window;
    window.resize(300, 200);
    PXAddClassifyButton b(QRectF(20, 20, 60, 24), &window);
    ClassifyDelegate d;
    b.setDelegate(&d);
    // A view lying over the button still gets its press.
    auto* cover = new PressCounter(&window);
    cover->setGeometry(b.geometry());
    // The cover now receives the click, so the button can learn of it only by watching the
    // window's events.
    cover->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, cover->geometry().center());
    EXPECT_EQ(cover->presses, 1);
    EXPECT_EQ(d.add, 1);  // through the monitor
    EXPECT_EQ(d.up, 1);

    // A press on the button itself is reported once.
    cover->hide();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, b.geometry().center());
    // Both the button and its monitor see this press; reported twice, it would give 3.
    EXPECT_EQ(d.add, 2);
    EXPECT_EQ(d.up, 2);

    // Another window at the same place: nothing.
    QWidget other;
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The point is the same within its own window, so only the window tells the two clicks apart.
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, b.geometry().center());
    EXPECT_EQ(d.add, 2);
    EXPECT_EQ(d.up, 2);
}

// ---- small views ----

TEST(SmallViews, BaseScrollViewMarginWheelAndPoint) {
    // An outer scroll area holds a page with the scroll view on it.
    QScrollArea outer;
    outer.resize(400, 400);
    auto* page = new QWidget();
    // Far higher than the outer view, so that the outer view has room to scroll.
    page->resize(380, 2000);
    outer.setWidget(page);
    auto* scroll = new PXBaseScrollView(page);
    scroll->setGeometry(0, 0, 220, 220);
    auto* content = new QWidget();
    content->resize(2000, 2000);
    // Makes y grow downwards in the content, as the rectangles below assume.
    NSView::setFlipped(content, true);
    scroll->setWidget(content);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));

    scroll->scrollRectToVisible(QRectF(100, 200, 50, 20));
    // The content's position is the negative scroll offset, so this is the visible part in content
    // coordinates.
    const QRect visible(-content->pos(), scroll->viewport()->size());
    // A margin of 30 on each side turns (100, 200, 50, 20) into (70, 170, 110, 80), whose lower
    // edge is at 250.
    EXPECT_TRUE(visible.contains(QRect(70, 170, 110, 80))) << visible.x() << "," << visible.y();
    EXPECT_EQ(visible.bottom() + 1, 250);  // scrolled just far enough for the margin

    const int v = scroll->verticalScrollBar()->value();
    scroll->scrollPoint(QPointF(0, 0));
    // scrollPoint leaves the position alone, even for the origin.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), v);

    auto wheel = [&] {
        const QPointF at(50, 50);
        // An angle of -120 is one wheel notch toward the user, which scrolls down.
        QWheelEvent e(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &e);
    };
    scroll->setDisableScroll(true);
    wheel();
    // With scrolling off the view keeps its place and must hand the wheel on, or the page around
    // it would be stuck under the mouse.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), v);
    EXPECT_GT(outer.verticalScrollBar()->value(), 0);  // the enclosing view scrolled
    const int outerValue = outer.verticalScrollBar()->value();
    scroll->setDisableScroll(false);
    wheel();
    EXPECT_GT(scroll->verticalScrollBar()->value(), v);
    // The event is used up by the inner view when it scrolls itself, so the outer one must not
    // move too.
    EXPECT_EQ(outer.verticalScrollBar()->value(), outerValue);
}

TEST(SmallViews, CollectionCellColoursAndTextFieldCellFill) {
    PXCollectionViewCell cell;
    cell.setRepresentedObject(QStringLiteral("x"));
    EXPECT_EQ(NSView::backgroundColor(cell.view()), QColor(Qt::green));
    cell.setRepresentedObject(QVariant());
    // An empty variant counts as no object and gives red, any value green.
    EXPECT_EQ(NSView::backgroundColor(cell.view()), QColor(Qt::red));
    cell.setRepresentedObject(1);
    cell.viewWillAppear();  // no specifier: nothing
    EXPECT_EQ(NSView::backgroundColor(cell.view()), QColor(Qt::green));
    cell.setObjectSpecifier(QStringLiteral("spec"));
    cell.viewWillAppear();
    // With a specifier set, appearing turns the cell from green to red, although the object was
    // not changed in this test.
    EXPECT_EQ(NSView::backgroundColor(cell.view()), QColor(Qt::red));

    PXTextFieldCell field;
    field.setText(QStringLiteral("hidden under grey"));
    field.resize(120, 20);
    const QImage img = field.grab().toImage();
    // One point lies where the text would be and one far from it; both have the fill, so the text
    // does not show through.
    EXPECT_EQ(img.pixelColor(5, 10), PXTextFieldCell::fillColor());
    EXPECT_EQ(img.pixelColor(100, 3), PXTextFieldCell::fillColor());
}

TEST(SmallViews, MovableViewFollowsTheMouseWithoutDrift) {
    QWidget window;
    window.resize(400, 300);
    PXMovableView v(QRectF(100, 100, 50, 40), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // geometry() counts y downwards as Qt does, which is what the mouse events need, unlike the
    // frame given above.
    QPoint p = v.geometry().center();
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, p);
    // Right 15 and down 4 on screen: (+15, -4) in y-up window coordinates, in steps.
    for (int i = 0; i < 3; ++i) {
        p += QPoint(5, i == 0 ? 4 : 0);
        QTest::mouseMove(window.windowHandle(), p);
    }
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, p);
    // Three steps of 5 make 15. A view that added the whole distance from the press at each step
    // would have gone 5 + 10 + 15 = 30.
    EXPECT_EQ(NSView::origin(&v), QPointF(115, 96));
}

TEST(SmallViews, ClickThroughFieldAndTextInputClient) {
    QWidget window;
    window.resize(200, 100);
    auto* under = new PressCounter(&window);
    under->setGeometry(0, 0, 200, 100);
    auto* field = new PXClickThroughTextField(&window);
    field->setText(QStringLiteral("label"));
    field->setGeometry(10, 10, 100, 30);
    field->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    // The field is on top at this point, yet the press lands on the widget beneath it.
    EXPECT_EQ(under->presses, 1);
    // The point is within the field's frame, so null is its answer even for a direct hit.
    EXPECT_EQ(field->hitTest(QPointF(20, 20)), nullptr);

    WEXNSView v;
    EXPECT_EQ(WEXNSView::markedTextLine(QStringLiteral("ni"), {1, 2}),
              QStringLiteral("MarkedTextL：ni, selectedrange:（1, 2）"));
    // The cursor attribute's 2 is the position behind "ni" and its 1 only makes the cursor
    // visible. The log therefore shows a selection at 2 with length 0.
    QInputMethodEvent pre(QStringLiteral("ni"), {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1)});
    QApplication::sendEvent(&v, &pre);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&v, &commit);
    // Marked text is logged with its range, committed text as it stands, one line for each event.
    EXPECT_EQ(v.logLines(), (QStringList{QStringLiteral("MarkedTextL：ni, selectedrange:（2, 0）"), QStringLiteral("你")}));
    EXPECT_EQ(v.inputMethodQuery(Qt::ImCursorRectangle).toRectF(), QRectF(20, 20, 20, 20));
    // The remaining answers are those of a view that holds no text: nothing selected, and nothing
    // marked even though marked text came in before.
    EXPECT_EQ(v.selectedRange(), (WEXNSView::Range{WEXNSView::kNotFound, 0}));
    EXPECT_FALSE(v.hasMarkedText());
    EXPECT_EQ(v.attributedSubstringForProposedRange({}), QStringLiteral("a"));
    EXPECT_EQ(v.characterIndexForPoint({5, 5}), 0);
}
