// The suggestion popup: rows and their display form, paging, sizing and the
// parts' places, choosing by key and by mouse, and the exit alert.
#include "formulawidgets/assist/PXMatchFormulaView.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"

#include "math/MTMathUILabel.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QGraphicsScene>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps empty strings too, so a choice that finds no row (one "" entry) can be told from no call
// at all.
struct RecordingDelegate : PXMatchFormulaViewDelegate {
    QStringList received;
    void matchFormulaViewWithLate(const QString& latex) override { received.append(latex); }
};

// Numbers the formulas from 1, so the exponent tells which list entry a row came from: x^{6} is
// the sixth. Zero gives an empty list.
QStringList suggestions(int n)
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list.append(QStringLiteral("x^{%1}").arg(i));
    return list;
}

// Gives each test a fresh popup in its own scene. The scene takes ownership in addItem, which is
// why the popup is a plain pointer that is not deleted here.
struct PopupFixture : ::testing::Test {
    QGraphicsScene scene{0, 0, 1000, 800};
    PXMatchFormulaView* popup = nullptr;
    RecordingDelegate delegate;

    void SetUp() override
    {
        popup = new PXMatchFormulaView(QRectF(0, 300, 100, 100));
        popup->setDelegate(&delegate);
        scene.addItem(popup);
        popup->getViewSize();
    }
    // What the canvas does for one suggestion round.
    void show(const QStringList& list)
    {
        // The old rows go first, then the new list is added, and the size is taken last because it
        // depends on the rows now present.
        popup->removeFunctionView();
        popup->addLatexArr(list);
        popup->getViewSize();
    }
    QStringList shownLatex() const
    {
        QStringList out;
        for (PXMatchRowView* row : popup->matchViewArr())
            out.append(row->latex());
        return out;
    }
    // Takes a point in the view's own y-up space, turns it into Qt's y-down space and maps it to
    // the scene. The view passed must be the one whose space the point is in: row centres go with
    // the display label, not the popup.
    ViewEvent eventAt(const ViewItem* view, QPointF local, ViewEvent::Type type) const
    {
        ViewEvent e;
        e.type = type;
        e.scenePos = view->mapToScene(view->pointToQt(local));
        return e;
    }
};

// Seven suggestions split into five and two. Row numbers start again at 1 on the second page,
// while the formulas carry on from the sixth.
TEST_F(PopupFixture, SevenSuggestionsPageInTwoSteps)
{
    show(suggestions(7));
    EXPECT_EQ(shownLatex(), (QStringList{"1.x^{1}", "2.x^{2}", "3.x^{3}", "4.x^{4}", "5.x^{5}"}));
    EXPECT_EQ(popup->num(), 5);
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon");
    EXPECT_EQ(popup->previousButton()->imageName(), "formula_last_icon_disabled");

    popup->nextButton()->performClick();
    EXPECT_EQ(popup->pageNum(), 2);
    EXPECT_EQ(shownLatex(), (QStringList{"1.x^{6}", "2.x^{7}"}));
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon_disabled");
    EXPECT_EQ(popup->previousButton()->imageName(), "formula_last_icon");

    // Key 18 picks the first row of the current page, here the sixth suggestion. Key 20 asks for a
    // third row, which this page lacks, so the delegate gets an empty string.
    popup->selectFormula(18);
    popup->selectFormula(20);
    EXPECT_EQ(delegate.received, (QStringList{"x^{6}", ""}));

    // Past the end nothing changes; the buttons stay enabled.
    popup->nextPage();
    EXPECT_EQ(popup->pageNum(), 2);
    popup->previousPage();
    EXPECT_EQ(popup->pageNum(), 1);
    EXPECT_EQ(shownLatex().size(), 5);
    popup->previousPage();
    EXPECT_EQ(popup->pageNum(), 1);
}

TEST_F(PopupFixture, FiveSuggestionsHaveNoNextPageAndElevenHaveThree)
{
    // Exactly five fills one page, the boundary case: the next arrow shows its disabled image, and
    // clicking it leaves the page as it was.
    show(suggestions(5));
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon_disabled");
    popup->nextButton()->performClick();
    EXPECT_EQ(popup->pageNum(), 1);
    EXPECT_EQ(shownLatex().size(), 5);

    // Eleven splits into 5 + 5 + 1, which gives a middle page where both arrows show their enabled
    // images.
    show(suggestions(11));
    popup->nextPage();
    EXPECT_EQ(shownLatex(), (QStringList{"1.x^{6}", "2.x^{7}", "3.x^{8}", "4.x^{9}", "5.x^{10}"}));
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon");
    popup->nextPage();
    EXPECT_EQ(popup->pageNum(), 3);
    EXPECT_EQ(shownLatex(), (QStringList{"1.x^{11}"}));
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon_disabled");
    popup->previousPage();
    EXPECT_EQ(popup->pageNum(), 2);
    EXPECT_EQ(popup->previousButton()->imageName(), "formula_last_icon");
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon");
}

TEST_F(PopupFixture, EmptyListAddsNoRowAndKeepsTheNextImage)
{
    // Six suggestions switch the next arrow to its enabled image first, so the check after the
    // empty list can tell a kept image from a reset one.
    show(suggestions(6));
    ASSERT_EQ(popup->nextButton()->imageName(), "formula_next_icon");
    show({});
    EXPECT_TRUE(popup->matchViewArr().isEmpty());
    EXPECT_EQ(popup->pageNum(), 1);
    EXPECT_EQ(popup->nextButton()->imageName(), "formula_next_icon");
}

TEST_F(PopupFixture, EmptyBracesShowAsBoxesButAreSentUnchanged)
{
    // A lone space inside braces or brackets is shown as the box U+2B1A. The delegate must still
    // get the text as it was passed in, so the row's text can't be what is sent.
    show({QStringLiteral("\\frac{ }{ }"), QStringLiteral("\\sqrt[ ]{x}")});
    EXPECT_EQ(shownLatex(), (QStringList{QStringLiteral("1.\\frac{\u2B1A}{\u2B1A}"),
                                         QStringLiteral("2.\\sqrt[\u2B1A]{x}")}));
    // One row is chosen by key and the other by mouse, so both ways of choosing are checked for
    // the unchanged text.
    popup->selectFormula(18);
    PXMatchRowView* second = popup->matchViewArr()[1];
    popup->mouseDown(eventAt(popup->functionLabel(), second->frame().center(), ViewEvent::MouseDown));
    EXPECT_EQ(delegate.received, (QStringList{"\\frac{ }{ }", "\\sqrt[ ]{x}"}));
    // The boxes typeset: no parse error.
    for (PXMatchRowView* row : popup->matchViewArr())
        EXPECT_FALSE(row->label()->error().has_value()) << row->latex().toStdString();
}

TEST_F(PopupFixture, ShortRowsGiveTheMinimumWidthAndPartsTakeTheirPlaces)
{
    show({QStringLiteral("x")});
    // The 10000 width is far beyond what this row needs, so the result is the row's natural size
    // and not one cut by the limit.
    const QSizeF fitted = popup->functionLabel()->getRealSizeForFitSize(QSizeF(10000, 40));
    const double h = fitted.height();
    EXPECT_EQ(popup->width(), 216);
    // The extra 25 is the title bar's 21 plus the 4 between its lower edge and the fitted height:
    // the bar starts at h + 4.
    EXPECT_EQ(popup->height(), h + 25);
    EXPECT_EQ(popup->frame().topLeft(), QPointF(0, 300));   // the origin stays

    // Frames as the popup keeps them (y up) and where Qt puts them (y down).
    struct Case {
        const char* part;
        const ViewItem* view;
        QRectF frame;
        QPointF qtPos;
    };
    const double H = h + 25;
    // Qt's y is the parent's height minus the frame's y and height. The display label gives h + 25
    // - 2 - (h + 6) = 17. Help, close and separator are measured in the 21-high title bar: 21 - 6
    // - 10 = 5, 21 - 4 - 13 = 4 and 21 - 0 - 1 = 20. The arrows sit 2 either side of the middle of
    // the area below the bar.
    const Case cases[] = {
        {"title bar", popup->topView(), QRectF(0, h + 4, 216, 21), QPointF(0, 0)},
        {"display label", popup->functionLabel(), QRectF(8, 2, fitted.width() + 10 - 1, h + 6),
         QPointF(8, H - 2 - (h + 6))},
        {"next arrow", popup->nextButton(), QRectF(196, (H - 21) * 0.5 - 8, 8, 6),
         QPointF(196, H - ((H - 21) * 0.5 - 8) - 6)},
        {"previous arrow", popup->previousButton(), QRectF(196, (H - 21) * 0.5 + 2, 8, 6),
         QPointF(196, H - ((H - 21) * 0.5 + 2) - 6)},
        {"help", popup->helpButton(), QRectF(182, 6, 10, 10), QPointF(182, 5)},
        {"close", popup->deleteButton(), QRectF(197, 4, 13, 13), QPointF(197, 4)},
        {"separator", popup->lineView(), QRectF(0, 0, 216, 1), QPointF(0, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(c.view->frame(), c.frame);
        EXPECT_EQ(c.view->pos(), c.qtPos);
    }
    // The previous arrow sits above the next arrow on screen.
    EXPECT_LT(popup->previousButton()->scenePos().y(), popup->nextButton()->scenePos().y());
}

TEST_F(PopupFixture, LongRowsWidenThePopup)
{
    show(QStringList(5, QStringLiteral("\\int_{0}^{1}\\frac{a+b+c+d}{\\sqrt{x^2+y^2}}dx")));
    // The display label is as wide as its rows plus 10 each, less 1.
    const double rows = popup->functionLabel()->width();
    // Above 180 the width follows the rows, since 180 + 36 is the 216 minimum. A label 250.7 wide
    // gives 250 + 36 = 286. This check makes sure the test is past the minimum.
    EXPECT_GT(rows, 180);
    EXPECT_EQ(popup->width(), std::trunc(rows) + 36);
    // The widest row still lies inside the popup.
    for (PXMatchRowView* row : popup->matchViewArr())
        EXPECT_LE(popup->convertRectFromView(row->frame(), popup->functionLabel()).right(), popup->width());
}

TEST_F(PopupFixture, KeysPickRowsOfTheCurrentPage)
{
    // The expected text for one key on the full first page and on the two-row second page.
    struct Case {
        int keyCode;
        QString onFive;
        QString onTwo;
    };
    // Codes 18, 19, 20, 21 and 23 pick rows one to five, so 23 and not 22 is the fifth. Code 22
    // matches no row and still sends an empty string.
    const Case cases[] = {
        {18, "x^{1}", "x^{6}"}, {19, "x^{2}", "x^{7}"}, {20, "x^{3}", ""},
        {21, "x^{4}", ""},      {23, "x^{5}", ""},      {22, "", ""},
    };
    show(suggestions(7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        // Clearing before each key lets the comparison with a one-entry list also prove that the
        // delegate was called exactly once.
        delegate.received.clear();
        popup->selectFormula(c.keyCode);
        EXPECT_EQ(delegate.received, QStringList{c.onFive});
    }
    popup->nextPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        delegate.received.clear();
        popup->selectFormula(c.keyCode);
        EXPECT_EQ(delegate.received, QStringList{c.onTwo});
    }
    // A hidden popup ignores keys; a choice never hides it.
    EXPECT_FALSE(popup->isHidden());
    // Hidden means no call at all, unlike a key without a row, which sends an empty string.
    popup->hide();
    delegate.received.clear();
    popup->selectFormula(18);
    EXPECT_TRUE(delegate.received.isEmpty());
}

TEST_F(PopupFixture, MouseDownPicksTheFirstRowAndHoverMarksEveryRow)
{
    show(suggestions(3));
    const QList<PXMatchRowView*> rows = popup->matchViewArr();
    // Row frames are in the display label's space.
    const ViewItem* label = popup->functionLabel();
    const QPointF first = rows[0]->frame().center();
    // The press itself chooses the row, without waiting for the release. It also paints the row
    // grey and makes it the popup's mathLabel.
    popup->mouseDown(eventAt(label, first, ViewEvent::MouseDown));
    ASSERT_EQ(delegate.received, QStringList{"x^{1}"});
    EXPECT_EQ(rows[0]->layer().backgroundColor, QColor(230, 230, 230));
    EXPECT_EQ(popup->mathLabel(), rows[0]);
    EXPECT_FALSE(rows[1]->layer().backgroundColor.has_value());
    // Releasing removes the background altogether, so the optional is empty again and doesn't hold
    // some neutral colour.
    popup->mouseUp(eventAt(label, first, ViewEvent::MouseUp));
    EXPECT_FALSE(rows[0]->layer().backgroundColor.has_value());

    // Far outside every row: nothing.
    popup->mouseDown(eventAt(popup, QPointF(-100, -100), ViewEvent::MouseDown));
    EXPECT_EQ(delegate.received.size(), 1);

    // Hover: the rows under the point turn orange, the others black.
    popup->mouseMoved(eventAt(label, rows[2]->frame().center(), ViewEvent::MouseMoved));
    EXPECT_EQ(rows[2]->textColor(), QColor(240, 127, 44));
    EXPECT_EQ(rows[0]->textColor(), QColor(Qt::black));
    EXPECT_EQ(popup->mathLabel(), rows[2]);
    // Moving off the rows has to recolour them too, or the last hovered row would stay orange.
    popup->mouseMoved(eventAt(popup, QPointF(-100, -100), ViewEvent::MouseMoved));
    EXPECT_EQ(rows[2]->textColor(), QColor(Qt::black));
}

TEST_F(PopupFixture, ExitAlertResults)
{
    int posted = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("formulaMatchOpenStateChanged"), QVariant(),
                                                    &context, [&](const Notification&) { ++posted; });
    // The setting lives in the shared defaults and outlasts the popup, so it is set to a known
    // value here and put back at the end.
    UserDefaults::standard().setBool(QStringLiteral("CloseRazeri"), false);
    show(suggestions(2));

    // 1002 changes nothing, 1001 hides the popup, and 1000 hides it, stores CloseRazeri as true
    // and posts the notification.
    popup->exitAlertDidEnd(1002);
    EXPECT_FALSE(popup->isHidden());
    EXPECT_EQ(posted, 0);

    popup->exitAlertDidEnd(1001);
    EXPECT_TRUE(popup->isHidden());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("CloseRazeri")));
    EXPECT_EQ(posted, 0);

    // Shown again first; otherwise the hidden state left by 1001 would satisfy the next check
    // whatever 1000 did.
    popup->setHidden(false);
    popup->exitAlertDidEnd(1000);
    EXPECT_TRUE(popup->isHidden());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("CloseRazeri")));
    EXPECT_EQ(posted, 1);
    // A hidden popup keeps its rows and list.
    EXPECT_EQ(popup->matchViewArr().size(), 2);
    EXPECT_EQ(popup->latextArr().size(), 2);
    UserDefaults::standard().setBool(QStringLiteral("CloseRazeri"), false);
}

TEST_F(PopupFixture, TitleNamesTheKeyOfThisPlatform)
{
#ifdef Q_OS_MACOS
    EXPECT_EQ(popup->titleField()->text(), QStringLiteral("Formula Match(\u2318)"));
#else
    EXPECT_EQ(popup->titleField()->text(), QStringLiteral("Formula Match(Ctrl+)"));
#endif
}

TEST_F(PopupFixture, CloseInfoNotificationHidesThePopup)
{
    show(suggestions(1));
    // The popup hides in answer to the notification alone; the test calls nothing on the popup
    // itself.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("formulaMatchCloseInfo"));
    EXPECT_TRUE(popup->isHidden());
}

TEST(PopupHelp, LabelSizeOfEmptyAndNonEmptyText)
{
    const QFont font;
    // Empty text keeps the full limit width of 228 but has no height.
    EXPECT_EQ(PXMatchFormulaView::getLabelSizeWithString(QString(), font, QSizeF(228, 1000)), QSizeF(228, 0));
    const QSizeF s = PXMatchFormulaView::getLabelSizeWithString(QStringLiteral("word"), font, QSizeF(228, 1000));
    EXPECT_GT(s.width(), 10);
    // The result may exceed the 228 limit by up to 10.
    EXPECT_LE(s.width(), 238);
    EXPECT_GT(s.height(), 5);
}

}  // namespace

// Suggestions that typeset alike are listed once, the first kept; those
// that only share letters in another structure stay.
TEST(PopupLookalikes, EachLookListedOnce)
{
    // The suggestions passed in, and what must be left of them in the same order.
    struct Row {
        QStringList in;
        QStringList out;
    };
    // Spelling, spaces and plain grouping braces don't count, so "F = ma" falls to "F=ma".
    // Structure does: x^{2}y and x^{2y} share their letters but both stay. In the third row {sin}x
    // comes first and so outlives \sin x, the reverse of the second row.
    const Row rows[] = {
        {{"\\alpha", QString::fromUtf8("α")}, {"\\alpha"}},
        {{"\\sin", "{sin}"}, {"\\sin"}},
        {{"{sin}x", "\\sin x", "{sin}^{2}x"}, {"{sin}x", "{sin}^{2}x"}},
        {{"x^{2}y", "x^{2y}"}, {"x^{2}y", "x^{2y}"}},
        {{"s_{qrt}", QString::fromUtf8("s_{qrt}^{⬚}"), "sqrt", "\\sqrt{ }"},
         {"s_{qrt}", QString::fromUtf8("s_{qrt}^{⬚}"), "sqrt", "\\sqrt{ }"}},
        {{"F=ma", "F = ma", "{F}={m}{a}"}, {"F=ma"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in.join(u'|').toStdString());
        EXPECT_EQ(PXMatchFormulaView::withoutLookalikes(row.in), row.out);
    }
}
