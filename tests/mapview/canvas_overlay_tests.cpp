// The canvas overlay: its pieces, hover tracking, the hover buttons and their
// tip label, the drag mirror, guides, loading indicator and group prompt;
// and the formula bridge of the canvas.

#include "CanvasFixture.h"

#include "common/PXTrackerSink.h"
#include "common/widgets/PXPopover.h"
#include "formulaassist/PXAssociateTextInfo.h"
#include "formulaassist/PXAssociateTool.h"
#include "mapview/PXSuggestionPopup.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/node/PXMapNodeView.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QMenu>
#include <QScrollBar>

namespace {

// Keeps category and action joined by a slash and drops the other arguments, so tests compare
// plain strings. CanvasHoverTest uses it too.
class OverlayRecordingTracker : public PXTrackerSink
{
public:
    void logEvent(const QString &category, const QString &action, const QString &, qint64,
                  const QVariantMap &) override
    {
        events.append(category + u'/' + action);
    }
    QStringList events;
};

// Marks an empty place in a formula. The tests put it into suggestions and then check where it is
// kept and where a space replaces it.
const QChar kBox(0x2B1A);

} // namespace

class CanvasOverlayTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        tracker = std::make_shared<OverlayRecordingTracker>();
        PXTrackerSink::setCurrent(tracker);
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")}, 2);
        canvas->loadDataWithMapModel(map, 1);
        cover = canvas->coverView();
        a = viewOf(QStringLiteral("M-1"));
        ops->calls.clear();
    }
    void TearDown() override
    {
        // The current tracker, the run hook, the associate tool's table and the user default
        // outlive the fixture, so whatever a test set is undone here before the next one starts.
        PXTrackerSink::setCurrent(nullptr);
        PXMapView::setSuggestionRunForTesting({});
        PXAssociateTool::defaultTool()->setMatchLatexDic({});
        UserDefaults::standard().removeObjectForKey(QStringLiteral("CloseRazeri"));
        CanvasTest::TearDown();
    }

    // A hover over the node the way a node view starts one.
    void hover(PXMapNode *node)
    {
        const QRectF f = node->frame();
        // The rectangle takes in the strip of 15 below the node where the buttons sit, so the
        // pointer can reach them without ending the hover. A node at y 100 and 30 high gives y 85
        // and height 45.
        cover->setHoverRect(QRectF(f.x(), f.y() - 15, f.width(), f.height() + 15));
        cover->setHoverContentRect(f.adjusted(-2, -2, 2, 2));
        cover->setShareAddBtnOrigin(QPointF(std::trunc(f.right() - 15), std::trunc(f.y() - 15)));
        cover->setShareLabelBtnOrigin(QPointF(std::trunc(f.x()), std::trunc(f.y() - 15)));
        cover->setInHover(true);
    }

    PXMapModelPtr map;
    PXCoverView *cover = nullptr;
    TestNodeView *a = nullptr;
    std::shared_ptr<OverlayRecordingTracker> tracker;
};

TEST_F(CanvasOverlayTest, ThePiecesAreBuiltOnceWhenTheCanvasEntersAWindow)
{
    PXHitTestView *box = cover->hoverView();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->layer().borderWidth, 3);
    // Compared with a tolerance because QColor stores alpha as an integer, so 0.3 does not come
    // back exactly.
    EXPECT_NEAR(box->layer().borderColor->alphaF(), 0.3, 0.01);
    EXPECT_NEAR(box->layer().backgroundColor->alphaF(), 0.1, 0.01);
    EXPECT_EQ(box->layer().cornerRadius, 5);
    // The box lies over the node, so it takes no mouse buttons and lets presses through.
    EXPECT_EQ(box->acceptedMouseButtons(), Qt::NoButton);
    for (PXCoverButton *button : {cover->shareAddBtn(), cover->shareLabelBtn(), cover->shareFormulaBtn()}) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSizeF(15, 15));
        EXPECT_TRUE(button->isHidden());
        EXPECT_FALSE(button->defaultImage().isNull());
    }
    EXPECT_EQ(cover->shareAddBtn()->signText(),
              Bundle::localizedString(QStringLiteral("New child node"), QStringLiteral("PXLocalize1_2")));
    EXPECT_EQ(cover->shareFormulaBtn()->signText(),
              Bundle::localizedString(QStringLiteral("formulaSelection"), QStringLiteral("PXLocalize1_6"))
                  + QStringLiteral("(Ctrl+1)"));
    ASSERT_NE(cover->shareSubSignView(), nullptr);
    EXPECT_TRUE(cover->shareSubSignHidden());
    EXPECT_TRUE(cover->shareInsertSignHidden());
    EXPECT_EQ(cover->shareSubSignView()->field()->text(),
              Bundle::localizedString(QStringLiteral("child_node"), QStringLiteral("PXLocalize")));
    EXPECT_EQ(cover->shareSubSignView()->layer().backgroundColor, QColor(255, 100, 100));
    EXPECT_EQ(cover->shareInsertSignView()->layer().backgroundColor, QColor(32, 204, 160));
    EXPECT_EQ(cover->shareSubSignSize().height(), 30);
    EXPECT_FALSE(cover->groupPromptShown());

    const PXCoverButton *add = cover->shareAddBtn();
    // Calling it again must keep the pieces already made, or there would be two sets on the
    // overlay.
    cover->configShareSubViews();
    EXPECT_EQ(cover->shareAddBtn(), add);
    EXPECT_EQ(cover->hoverView(), box);
}

TEST_F(CanvasOverlayTest, LeavingTheHoverRectEndsTheHoverButNotTheFormulaButton)
{
    cover->showFormulaBtnAboveNode(a);
    hover(a);
    EXPECT_TRUE(cover->shareAddBtnShown());
    EXPECT_TRUE(cover->shareLabelBtnShown());
    EXPECT_EQ(cover->hoverView()->frame(), a->frame().adjusted(-2, -2, 2, 2));

    moveTo(a->frame().center());
    EXPECT_TRUE(cover->inHover());
    moveTo(a->frame().center() + QPointF(0, 200));
    EXPECT_FALSE(cover->inHover());
    EXPECT_FALSE(cover->shareAddBtnShown());
    EXPECT_FALSE(cover->shareLabelBtnShown());
    EXPECT_TRUE(cover->hoverRect().isNull());
    EXPECT_EQ(cover->hoverView()->frame(), QRectF());
    EXPECT_TRUE(cover->formulaBtnShown());
}

TEST_F(CanvasOverlayTest, ShowingTheButtonsAgainWithTheSameStateDoesNothing)
{
    hover(a);
    // Sets the two buttons apart, which shows that the overlay goes by the add button and does not
    // check this one.
    cover->shareLabelBtn()->setButtonHidden(true);
    // The add button already shows: the more button is not touched.
    cover->setShareBtnHidden(false);
    EXPECT_FALSE(cover->shareLabelBtnShown());
    cover->setShareBtnHidden(true);
    EXPECT_FALSE(cover->shareAddBtnShown());
}

TEST_F(CanvasOverlayTest, TheTipLabelHangsBelowHoverButtonsAndSitsOnTheFormulaButton)
{
    hover(a);
    cover->showFormulaBtnAboveNode(a);
    const QRectF f = a->frame();
    // Canvas y grows upwards, so y plus height is the node's top edge and the button stands on it.
    EXPECT_EQ(cover->formulaBtnFrame(), QRectF(f.x(), f.y() + f.height(), 15, 15));

    moveTo(cover->shareAddBtnFrame().center());
    ASSERT_TRUE(cover->signLabelShown());
    const QRectF add = cover->shareAddBtnFrame();
    QRectF label = cover->signLabel()->frame();
    // Half of the 15 wide button, rounded down: a button at x 100 puts the label at 107.
    EXPECT_EQ(label.x(), std::floor(add.x() + 7.5));
    // The label is 25 high and keeps a gap of 5, so under a button at y 85 it runs from 55 to 80.
    EXPECT_EQ(label.y(), add.y() - 25 - 5);
    EXPECT_EQ(label.height(), 25);
    EXPECT_GE(label.width(), 50);
    EXPECT_EQ(cover->signLabel()->text(), cover->shareAddBtn()->signText());
    EXPECT_EQ(cover->signLabel()->textColor(), QColor(10, 10, 10));

    moveTo(cover->formulaBtnFrame().center());
    label = cover->signLabel()->frame();
    EXPECT_EQ(cover->signLabel()->text(), PXCoverView::formulaButtonTip());
    // The same label, moved: for this button it starts at the top edge, y plus 15, with no gap,
    // which keeps it off the node below.
    EXPECT_EQ(label.y(), cover->formulaBtnFrame().y() + 15);
    EXPECT_EQ(label.x(), std::floor(cover->formulaBtnFrame().x() + 7.5));

    // Short texts are 50 wide; hiding a button hides the label.
    cover->configSignLabelWithText(QStringLiteral("x"));
    EXPECT_EQ(cover->signLabel()->size(), QSizeF(50, 25));
    hover(a);
    ASSERT_TRUE(cover->signLabelShown());
    cover->setShareBtnHidden(true);
    EXPECT_FALSE(cover->signLabelShown());
}

TEST_F(CanvasOverlayTest, TheHoverBoxAndMirrorLetClicksThroughToTheNodes)
{
    hover(a);
    cover->setNodeMirrorViewWithNode(a, a->frame());
    ASSERT_TRUE(cover->mirrorShown());
    EXPECT_EQ(cover->mirrorFrame(), a->frame());
    canvas->setSelectedNodes({});
    clickAt(a->frame().center());
    EXPECT_TRUE(ops->calls.isEmpty() || !ops->calls.contains(QStringLiteral("endEditing:a")));
    // The press reached the canvas beneath the overlay (a background press
    // makes a marquee, which the release removes).
    EXPECT_FALSE(canvas->inDragging());
    cover->hideMirrorView();
    EXPECT_FALSE(cover->mirrorShown());
    EXPECT_EQ(cover->mirrorNode(), nullptr);
}

TEST_F(CanvasOverlayTest, APictureNodeNeverGetsAMirror)
{
    a->type = PXMapNode::Picture;
    cover->setNodeMirrorViewWithNode(a, a->frame());
    EXPECT_FALSE(cover->mirrorShown());
}

TEST_F(CanvasOverlayTest, APickedSuggestionBecomesAnInsertion)
{
    canvas->setEditNode(a);
    PXAssociateTool *tool = PXAssociateTool::defaultTool();
    const QString withOrigin = QStringLiteral("\\sqrt[%1]{%1}").arg(kBox);
    const QString withoutOrigin = QStringLiteral("\\frac{%1}{%1}[%1]").arg(kBox);
    // Maps a suggestion to the typed text it replaces. Just the first formula gets an entry, so
    // the second has to be inserted with that part empty.
    tool->setMatchLatexDic({{withOrigin, QStringLiteral("sqrt")}});
    struct Case
    {
        QString pick;
        // The recorded call holds the formula, the value moveforOf gives for it, the replaced
        // text, the word picked and the node. The value is worked out from the formula as
        // inserted, with spaces where the pick had placeholders; the one in the brackets of the
        // first formula stays.
        QString call;
    } cases[] = {
        {withOrigin, QStringLiteral("insertLatex(\\sqrt[%1]{ },%2,sqrt,picked):a")
                         .arg(kBox)
                         .arg(tool->moveforOf(QStringLiteral("\\sqrt[%1]{ }").arg(kBox)))},
        {withoutOrigin, QStringLiteral("insertLatex(\\frac{ }{ }[ ],%1,,picked):a")
                            .arg(tool->moveforOf(QStringLiteral("\\frac{ }{ }[ ]")))},
    };
    for (const Case &c : cases) {
        ops->calls.clear();
        cover->matchFormulaViewWithLate(c.pick);
        EXPECT_EQ(ops->calls, QStringList{c.call});
    }
    EXPECT_FALSE(cover->suggestionViewShown());
}

TEST_F(CanvasOverlayTest, TheFormulaButtonInsertsAnEmptyFormulaAndOpensThePalette)
{
    canvas->setEditNode(a);
    cover->showFormulaBtnAboveNode(a);
    int shown = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QStringLiteral("showLatexView"), QVariant(), &context,
                                                    [&](const Notification &) { ++shown; });
    clickAt(cover->formulaBtnFrame().center());
    NotificationCenter::defaultCenter().removeObserver(&context);
    // An empty formula with 0 and no replaced text: the button gives the edit an empty formula to
    // fill from the palette it opens.
    EXPECT_EQ(ops->calls, QStringList{QStringLiteral("insertLatex(,0,,picked):a")});
    EXPECT_EQ(shown, 1);
}

TEST_F(CanvasOverlayTest, KeepingTheEditedNodeClearOfThePalette)
{
    // A short window: the deepest nodes lie near its bottom.
    window->resize(800, 260);
    QApplication::processEvents();
    canvas->scrollToStartPoint();
    PXMapNode *low = viewOf(QStringLiteral("M-2.2"));
    // Measured in window coordinates with y upwards, so a small value is close to the lower edge.
    // The two asserts after it make sure the node starts out low enough, and still in the window,
    // for the call to have work to do.
    const double before = canvas->windowPointForCanvasPoint(YUpPoint(low->frame().topLeft())).y();
    ASSERT_LT(before, 150);
    ASSERT_GT(before, 0);
    canvas->setEditNode(low);
    cover->showFormulaBtnAboveNode(low);
    const int v = vValue();
    cover->isKeepOutNode();
    EXPECT_NEAR(canvas->windowPointForCanvasPoint(YUpPoint(low->frame().topLeft())).y(), 180, 1);
    // The scroll bar moves by what the node was short of 180: from 100 it goes up by 80. Scroll
    // bars count whole units, hence the tolerance of 1.
    EXPECT_NEAR(vValue() - v, 180 - before, 1);

    // Clear of the palette already: nothing scrolls.
    const int after = vValue();
    cover->isKeepOutNode();
    EXPECT_EQ(vValue(), after);
}

TEST_F(CanvasOverlayTest, TheGuideSteps)
{
    // Step 2 without step 1 does nothing.
    hover(a);
    cover->startUserGuideAtShareBtnStep();
    EXPECT_EQ(cover->addClickPop(), nullptr);
    EXPECT_TRUE(delegate.calls.filter(QStringLiteral("11:")).isEmpty());

    cover->startUserGuideAtMoveStepWithNode(canvas->node());
    ASSERT_NE(cover->mouseMovePop(), nullptr);
    EXPECT_EQ(delegate.calls.filter(QStringLiteral("11:")),
              QStringList{QStringLiteral("11:%1").arg(int(PXPopover::Edge::MaxY))});
    cover->startUserGuideAtShareBtnStep();
    EXPECT_EQ(cover->mouseMovePop(), nullptr);
    ASSERT_NE(cover->addClickPop(), nullptr);
    ASSERT_NE(cover->labelClickPop(), nullptr);
    // The record is cumulative: the first edge belongs to the move step, the other two to the add
    // and more popovers that step 2 opens.
    EXPECT_EQ(delegate.calls.filter(QStringLiteral("11:")),
              (QStringList{QStringLiteral("11:%1").arg(int(PXPopover::Edge::MaxY)),
                           QStringLiteral("11:%1").arg(int(PXPopover::Edge::MaxX)),
                           QStringLiteral("11:%1").arg(int(PXPopover::Edge::MinX))}));

    // The more button closes both step-2 popovers at once and ends the hover.
    cover->shareLabelBtn()->performClick();
    EXPECT_EQ(cover->addClickPop(), nullptr);
    EXPECT_EQ(cover->labelClickPop(), nullptr);
    EXPECT_FALSE(cover->inHover());
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/点击了新建标注按钮")});
}

TEST_F(CanvasOverlayTest, ThePictureTipShowsBelowThePressAndGoes)
{
    a->type = PXMapNode::Picture;
    ViewEvent event;
    const QPointF at = a->frame().center();
    // The event is put together by hand, so both positions have to name the same spot: the scene
    // position is turned over because scene y grows downwards, and the window position counts from
    // the top as well.
    event.scenePos = QPointF(at.x(), canvas->ViewItem::size().height() - at.y());
    event.locationInWindow = YDownPoint(QPointF(windowLocation(at)));
    event.window = window->windowHandle();
    cover->guideForImageNode(a, event);
    ASSERT_TRUE(cover->signLabelShown());
    EXPECT_EQ(cover->signLabel()->text(), Bundle::localizedString(QStringLiteral("Press “space” key to preview the picture"),
                                                                  QStringLiteral("PXLocalize1_4.string")));
    // The label starts 5 below the pointer. The window position is in whole pixels, which accounts
    // for the tolerance.
    EXPECT_NEAR(cover->signLabel()->frame().y(), at.y() - 5, 1.5);
    EXPECT_NEAR(cover->signLabel()->frame().x(), at.x(), 1.5);
    cover->stopImageNodeGuide();
    EXPECT_FALSE(cover->signLabelShown());

    // Other nodes get no tip.
    a->type = PXMapNode::Main;
    cover->guideForImageNode(a, event);
    EXPECT_FALSE(cover->signLabelShown());
}

TEST_F(CanvasOverlayTest, TheLoadingIndicatorIsOneAtATime)
{
    cover->showLoading(false);
    EXPECT_FALSE(cover->loadingShown());
    cover->showLoading(true);
    VexaMacProgressHud *first = cover->loadView();
    ASSERT_NE(first, nullptr);
    cover->showLoading(true);
    EXPECT_EQ(cover->loadView(), first);
    // Shows are not counted: after two of them one hide is enough.
    cover->showLoading(false);
    EXPECT_FALSE(cover->loadingShown());
}

TEST_F(CanvasOverlayTest, TheGroupPromptOnlyCloses)
{
    cover->creatGroupView()->setHidden(false);
    EXPECT_TRUE(cover->groupPromptShown());
    cover->creatGroup();
    EXPECT_TRUE(cover->creatGroupView()->isHidden());
    ASSERT_FALSE(cover->creatTextView()->isHidden());
    EXPECT_EQ(cover->creatTextView()->frame(), QRectF(0, 0, 234, 85));
    cover->creatTextView()->setGroupText(QStringLiteral("G"));
    // Confirming and cancelling have the same outcome here: the prompt closes. It is opened again
    // in between so that the cancel has something to close.
    cover->creatTextView()->sureButton()->performClick();
    EXPECT_FALSE(cover->groupPromptShown());
    cover->creatGroup();
    cover->creatTextView()->cancleButton()->performClick();
    EXPECT_FALSE(cover->groupPromptShown());
}

TEST_F(CanvasOverlayTest, TheKnowledgePopupIsMadeOnce)
{
    ViewItem *view = cover->knowledgeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->layer().borderColor, QColor(206, 206, 206));
    EXPECT_EQ(view->layer().cornerRadius, 5);
    EXPECT_EQ(cover->knowledgeView(), view);
}

// ---- the formula bridge ------------------------------------------------------------

TEST_F(CanvasOverlayTest, APaletteSymbolGoesToTheEditedNodeOfTheFrontWindowOnly)
{
    const auto post = [] {
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("latexViewFormula"),
                                                             QStringLiteral("\\sqrt[ ]{ }"));
    };
    post();
    EXPECT_TRUE(ops->calls.isEmpty());
    canvas->setEditNode(a);
    QWidget other;
    other.show();
    QApplication::processEvents();
    // The node is still in edit, but its window is now behind another. The notice names no window,
    // so the canvas has to check for itself that its own is in front before it takes the symbol.
    WinReg::setOrderForTesting({other.windowHandle(), window->windowHandle()});
    post();
    EXPECT_TRUE(ops->calls.isEmpty());
    WinReg::setOrderForTesting({window->windowHandle()});
    post();
    const QHash<QString, qint64> table =
        PXAssociateTool::readMoveforTable(Bundle::pathForResource(QStringLiteral("moveforList"), QStringLiteral("plist")));
    // A missing key reads as 0 from a QHash, so its presence is checked before the value is used
    // in the expected call.
    ASSERT_TRUE(table.contains(QStringLiteral("\\sqrt[ ]{ }")));
    EXPECT_EQ(ops->calls, QStringList{QStringLiteral("insertLatex(\\sqrt[ ]{ },%1,,symbol):a")
                                          .arg(table.value(QStringLiteral("\\sqrt[ ]{ }")))});
}

TEST_F(CanvasOverlayTest, SuggestionsSwitchedOffReachNoService)
{
    int runs = 0;
    // This run answers within the call, so the results can be checked at once without waiting.
    PXMapView::setSuggestionRunForTesting([&](const QString &, const PXMapView::SuggestionHandler &handler) {
        ++runs;
        handler({QStringLiteral("x")});
    });
    canvas->setEditNode(a);
    UserDefaults::standard().setBool(QStringLiteral("CloseRazeri"), true);
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("x"), QString()));
    // The count matters more than the hidden view: with the setting on, the question must not even
    // be asked.
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(cover->suggestionViewShown());
    UserDefaults::standard().setBool(QStringLiteral("CloseRazeri"), false);
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("x"), QString()));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(cover->suggestionViewShown());
}

TEST_F(CanvasOverlayTest, TheSuggestionViewShowsTheAdaptedListUnderTheEditedNode)
{
    // Two kinds of empty places: the StructBox mark is filled with the second text of the request,
    // here x^2, and the other placeholder is kept.
    const QString structured = QStringLiteral("\\frac{$$StructBox$$}{%1}").arg(kBox);
    QStringList answer{QStringLiteral("\\alpha"), QStringLiteral("association"), structured};
    // Holds answer by reference, so later changes to the list change what the next request gets.
    // The table is filled before the handler runs, because handling the answer rewrites it.
    PXMapView::setSuggestionRunForTesting([&](const QString &, const PXMapView::SuggestionHandler &handler) {
        PXAssociateTool::defaultTool()->setMatchLatexDic({{structured, QStringLiteral("fr")}});
        handler(answer);
    });
    canvas->setEditNode(a);
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("fr"), QStringLiteral("x^2")));
    ASSERT_TRUE(cover->suggestionViewShown());
    const QString adapted = QStringLiteral("\\frac{x^2}{%1}").arg(kBox);
    // Of three suggestions the word association is dropped, the plain command passes unchanged,
    // and the structured one has its mark replaced.
    EXPECT_EQ(cover->matchView()->latexList(), (QStringList{QStringLiteral("\\alpha"), adapted}));
    // The key follows the change from the raw form to the adapted one, with no old entry left.
    // Otherwise a pick, which looks up the shown form, would not find the text fr to replace.
    EXPECT_EQ(PXAssociateTool::defaultTool()->matchLatexDic(), (QHash<QString, QString>{{adapted, QStringLiteral("fr")}}));
    const QRectF f = a->frame();
    EXPECT_EQ(cover->suggestionViewFrame().topLeft(), QPointF(f.x(), f.y() + f.height()));

    // Picking the adapted form still finds the text it replaces.
    ops->calls.clear();
    cover->matchView()->selectFormula(19);
    ASSERT_EQ(ops->calls.size(), 1);
    EXPECT_TRUE(ops->calls.first().contains(QStringLiteral(",fr,picked")));
    EXPECT_FALSE(cover->suggestionViewShown());

    // Nothing back, or no edited node (the end-of-edit request): hidden, in place.
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("fr"), QString()));
    EXPECT_TRUE(cover->suggestionViewShown());
    const QRectF kept = cover->suggestionViewFrame();
    answer.clear();
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("zz"), QString()));
    EXPECT_FALSE(cover->suggestionViewShown());
    // A real answer again, so the view now stays hidden because no node is in edit and not for
    // lack of suggestions.
    answer = {QStringLiteral("\\beta")};
    canvas->setEditNode(nullptr);
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QString(), QString()));
    EXPECT_FALSE(cover->suggestionViewShown());
    EXPECT_EQ(cover->suggestionViewFrame().topLeft(), kept.topLeft());
}

TEST_F(CanvasOverlayTest, NearTheEdgesTheCanvasWidensAndTheViewMovesLeft)
{
    PXMapNode *b = viewOf(QStringLiteral("M-2"));
    canvas->setEditNode(b);
    const QString wide(400, u'w');
    PXMapView::setSuggestionRunForTesting([&](const QString &, const PXMapView::SuggestionHandler &handler) {
        handler({wide});
    });
    // Right edge: the canvas grows by the overhang plus 50.
    canvas->setNewSize(QSizeF(b->frame().right() + 20, canvas->ViewItem::size().height()));
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("w"), QString()));
    const QRectF view = cover->suggestionViewFrame();
    ASSERT_GT(view.right(), b->frame().right() + 20);
    // With the node's right side at 300 the canvas starts 320 wide; a view ending at 500 hangs
    // over by 180, and 320 + 180 + 50 gives 550.
    EXPECT_EQ(canvas->ViewItem::size().width(), view.right() + 50);

    // Top edge: left of the node, its top on the node's top.
    canvas->setNewSize(QSizeF(canvas->ViewItem::size().width(), b->frame().y() + b->frame().height() + 10));
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("w"), QString()));
    const QRectF moved = cover->suggestionViewFrame();
    const QRectF f = b->frame();
    // The view moves left by its own width, and its y is set so that its top edge meets the
    // node's, at the node's y plus height.
    EXPECT_EQ(moved.topLeft(), QPointF(f.x() - moved.width(), f.y() + f.height() - moved.height()));
}

// A window too low for the view both above and below the edited node: the
// view goes to the side with more room and never over the node.
TEST_F(CanvasOverlayTest, WithoutRoomAboveOrBelowTheViewStaysOffTheEditedNode)
{
    PXMapView::setSuggestionRunForTesting([&](const QString &, const PXMapView::SuggestionHandler &handler) {
        handler({QStringLiteral("\\alpha")});
    });
    canvas->setEditNode(a);
    canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("a"), QString()));
    // The height is measured in a window with room to spare, because the small window below is
    // sized from it.
    const double popupHeight = cover->suggestionViewFrame().height();
    const QRectF node = a->frame();
    // The visible part: the node with a little room above and below it.
    for (const double shift : {-6.0, 0.0, 6.0}) {
        SCOPED_TRACE(shift);
        // Leaves the node 12 more than the view's height to share between above and below. With a
        // view 60 high that is 36 on each side when centred and 42 and 30 when shifted by 6, so
        // neither side can hold it.
        window->resize(800, int(popupHeight + node.height() + 12));
        QApplication::processEvents();
        PXClipView *view = canvas->clipView();
        // Scene y grows downwards from the canvas's top edge.
        view->centerOn(QPointF(node.center().x(), canvas->ViewItem::size().height() - node.center().y() + shift));
        QApplication::processEvents();
        canvas->progressAssociatekeyword(PXAssociateTextInfo(QStringLiteral("a"), QString()));
        ASSERT_TRUE(cover->suggestionViewShown());
        EXPECT_FALSE(cover->suggestionViewFrameInCanvas().rect().intersects(node))
            << "view over the edited node";
    }
    window->resize(800, 600);
}

TEST_F(CanvasOverlayTest, ShowingANodeWhoseAncestorsAreOpenDoesNothing)
{
    PXMapNode *deep = viewOf(QStringLiteral("M-1.2"));
    const QRectF before = deep->frame();
    const int h = hValue();
    const int v = vValue();
    canvas->showSelectedNode(deep);
    EXPECT_EQ(deep->frame(), before);
    EXPECT_EQ(hValue(), h);
    EXPECT_EQ(vValue(), v);
    // Showing a node must not select it. An untouched selection is either empty or still the root
    // that the load selected.
    EXPECT_TRUE(canvas->selectedNodes().isEmpty() || canvas->selectedNodes() == QList<PXMapNode *>{canvas->node()});
}

// ---- hover with the node views ---------------------------------------------------------

class CanvasHoverTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // Makes the canvas build PXMapNodeView nodes, which these tests need for their buttons and
        // menus, so it has to come before a map is loaded.
        registerNodeViews();
        tracker = std::make_shared<OverlayRecordingTracker>();
        PXTrackerSink::setCurrent(tracker);
    }
    void TearDown() override
    {
        PXTrackerSink::setCurrent(nullptr);
        CanvasTest::TearDown();
    }
    PXMapNodeView *nodeView(const QString &id) const { return dynamic_cast<PXMapNodeView *>(canvas->getMapNodeById(id)); }
    std::shared_ptr<OverlayRecordingTracker> tracker;
};

TEST_F(CanvasHoverTest, TheHoverPlacesBoxAndButtonsInEveryLayout)
{
    for (quint64 layoutType : {0, 1, 2}) {
        SCOPED_TRACE(layoutType);
        const QString id = QStringLiteral("L%1").arg(layoutType);
        auto m = savedMap(id, {QStringLiteral("alpha"), QStringLiteral("beta")}, 1, layoutType);
        canvas->loadDataWithMapModel(m, 1);
        PXMapNodeView *node = nodeView(id + QStringLiteral("-1"));
        ASSERT_NE(node, nullptr);
        PXCoverView *cover = canvas->coverView();
        // The hover does not start within this call but from the event loop, which the checks
        // before and after processEvents pin down.
        node->configShareBtn();
        EXPECT_FALSE(cover->inHover());
        QApplication::processEvents();
        ASSERT_TRUE(cover->inHover());
        EXPECT_EQ(canvas->hoverNode(), node);

        const QRectF R = node->newRect();
        const double b = node->layoutUtil ? node->layoutUtil->outBorder : 0;
        const QSizeF S = node->nodeSwitch() ? node->nodeSwitch()->frame().size() : QSizeF(0, 0);
        const QRectF C = node->contentView()->frame();
        QPointF add, more;
        QRectF hoverRect;
        if (layoutType == 0) {
            // The switch sits at the lower edge in this layout, so the buttons rise by its height.
            // R at 100, 200 sized 80 by 40, a switch 12 high and b of 2 give add at 163, 197, more
            // at 102, 197, and a hover rectangle from y 197 to the top at 240.
            add = QPointF(R.x() + R.width() - 15 - b, R.y() + S.height() - 15);
            more = QPointF(R.x() + b, R.y() + S.height() - 15);
            hoverRect = QRectF(R.x(), R.y() + S.height() - 15, R.width(), 15 + R.height() - S.height());
        } else {
            // Here the switch sits on the side facing away from the root, so it pushes the add
            // button inwards on the right and the more button on the left. With the same R and b
            // and a switch 12 wide, a node on the right gets add at 153, 187 and more at 100, 187.
            const bool right = R.x() > canvas->node()->newRect().x();
            const double rs = right ? S.width() : 0;
            const double ls = right ? 0 : S.width();
            add = QPointF(R.x() + R.width() - rs - 15, R.y() - 15 + b);
            more = QPointF(R.x() + ls, R.y() - 15 + b);
            hoverRect = QRectF(R.x(), R.y() - 15 + b, R.width(), R.height() + 15 - b);
        }
        EXPECT_EQ(cover->shareAddBtnFrame().topLeft(), QPointF(std::trunc(add.x()), std::trunc(add.y())));
        EXPECT_EQ(cover->shareLabelBtnFrame().topLeft(), QPointF(std::trunc(more.x()), std::trunc(more.y())));
        EXPECT_EQ(cover->hoverRect(), hoverRect);
        // The content frame is relative to the node, so R's origin is added before widening it by
        // b on all sides.
        EXPECT_EQ(cover->hoverContentRect(), QRectF(R.x() + C.x() - b, R.y() + C.y() - b, C.width() + 2 * b, C.height() + 2 * b));
        EXPECT_EQ(cover->hoverView()->frame(), cover->hoverContentRect());
        EXPECT_TRUE(cover->shareAddBtnShown());
        // Ends the hover so that the next layout starts without one, as its first check expects.
        cover->setInHover(false);
    }
}

TEST_F(CanvasHoverTest, TheAddButtonMakesAChildOneLevelDownAtMostNormal)
{
    auto m = savedMap(QStringLiteral("M"), {QStringLiteral("alpha")}, 0);
    canvas->loadDataWithMapModel(m, 1);
    // The button under the root makes a main node, the one under a first-level node a normal one.
    struct Case
    {
        const char *id;
        int childType;
    } cases[] = {{"M-R", PXMapNode::Main}, {"M-1", PXMapNode::Normal}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        PXMapNodeView *node = nodeView(QString::fromLatin1(c.id));
        ASSERT_NE(node, nullptr);
        const qsizetype before = node->subNodes.size();
        node->configShareBtn();
        QApplication::processEvents();
        PXCoverView *cover = canvas->coverView();
        ASSERT_TRUE(cover->shareAddBtnShown());
        tracker->events.clear();
        clickAt(cover->shareAddBtnFrame().center());
        EXPECT_FALSE(cover->inHover());
        ASSERT_EQ(node->subNodes.size(), before + 1);
        EXPECT_EQ(node->subNodes.last()->type, c.childType);
        EXPECT_TRUE(tracker->events.contains(QStringLiteral("项目详情页/点击了新建节点按钮")));
        // The new node's edit starts 0.3 s later; it is ended then.
        for (int i = 0; i < 100 && !canvas->editNode(); ++i)
            QTest::qWait(10);
        // The wait gives up after 100 turns of 10 ms. An edit that has begun is ended here, or it
        // would run on into the next case.
        if (PXMapNode *edited = canvas->editNode())
            canvas->nodeOps().endEditing(edited);
        canvas->setEditNode(nullptr);
    }
}

TEST_F(CanvasHoverTest, TheMirrorCopiesTheNodeAndFadesItsLabel)
{
    auto m = savedMap(QStringLiteral("M"), {QStringLiteral("alpha")}, 0);
    canvas->loadDataWithMapModel(m, 1);
    PXMapNodeView *node = nodeView(QStringLiteral("M-1"));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->functionLabel(), nullptr);
    PXCoverView *cover = canvas->coverView();
    // The content frame counts from the node's origin, so it is moved by that origin to become a
    // canvas rectangle.
    const QRectF content = node->contentView()->frame().translated(node->frame().topLeft());
    cover->setNodeMirrorViewWithNode(node, content);
    ASSERT_TRUE(cover->mirrorShown());
    EXPECT_EQ(cover->mirrorFrame(), content);
    EXPECT_EQ(cover->mirrorNode(), node);
    // The label in the node is faded and not hidden, so its place stays faintly visible while the
    // mirror shows the copy.
    EXPECT_DOUBLE_EQ(node->functionLabel()->alphaValue(), 0.05);
    PXFunctionLabel *copy = cover->mirrorView()->labelField();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), node->functionLabel()->text());
    EXPECT_EQ(copy->size(), node->functionLabel()->size());
    EXPECT_EQ(cover->mirrorView()->acceptedMouseButtons(), Qt::NoButton);
    // Again with the same node: the same copy, moved.
    cover->setNodeMirrorViewWithNode(node, content.translated(10, 0));
    EXPECT_EQ(cover->mirrorView()->labelField(), copy);
    EXPECT_EQ(cover->mirrorFrame(), content.translated(10, 0));
}

TEST_F(CanvasHoverTest, TheMoreButtonOpensTheNodesMenu)
{
    auto m = savedMap(QStringLiteral("M"), {QStringLiteral("alpha")}, 0);
    canvas->loadDataWithMapModel(m, 1);
    PXMapNodeView *node = nodeView(QStringLiteral("M-1"));
    ASSERT_NE(node, nullptr);
    node->configShareBtn();
    QApplication::processEvents();
    PXCoverView *cover = canvas->coverView();
    ASSERT_TRUE(cover->shareLabelBtnShown());
    clickAt(cover->shareLabelBtnFrame().center());
    EXPECT_FALSE(cover->inHover());
    // The click returns with the menu still open, so opening it does not block. It is closed next,
    // as an open popup would go on catching mouse input.
    ASSERT_TRUE(node->menu()->isVisible());
    node->menu()->close();
    // The whole list is compared: one click logs one event, and opening the menu adds none.
    EXPECT_EQ(tracker->events, QStringList{QStringLiteral("项目详情页/点击了新建标注按钮")});
}
