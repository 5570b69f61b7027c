// Points crossing the canvas's seams: canvas -> window, overlay -> canvas,
// popup -> canvas. Each seam takes and gives points whose type says which
// way y points, so a point counted the wrong way does not compile; the
// tests below check that the one conversion at each seam lands where the
// user pointed.

#include "CanvasFixture.h"

#include "mapview/PXSuggestionPopup.h"

#include <type_traits>

// canvas -> window: a canvas point (y up) is refused where the window's
// location (y down) is expected, and the other way round.
static_assert(!std::is_invocable_v<decltype(&PXMapView::canvasPointForWindowPoint), const PXMapView &, YUpPoint>);
static_assert(!std::is_invocable_v<decltype(&PXMapView::canvasPointForWindowPoint), const PXMapView &, QPointF>);
static_assert(!std::is_invocable_v<decltype(&PXMapView::windowLocationForCanvasPoint), const PXMapView &, YDownPoint>);
static_assert(std::is_same_v<std::invoke_result_t<decltype(&PXMapView::windowLocationForCanvasPoint),
                                                  const PXMapView &, YUpPoint>,
                             YDownPoint>);
static_assert(!std::is_invocable_v<decltype(&PXMapView::isPointInFormulaKeyboard), const PXMapView &, YUpPoint>);
// A view event's window location is the window's, y down.
static_assert(std::is_same_v<decltype(ViewEvent::locationInWindow), YDownPoint>);
static_assert(!std::is_invocable_v<decltype(&PXMapViewDelegate::mapViewDidFormulaKeyboardClickedByPoint),
                                   PXMapViewDelegate &, PXMapView *, YUpPoint>);
static_assert(!std::is_invocable_v<decltype(&PXMapViewDelegate::mapViewDidFormulaKeyboardClickedByPoint),
                                   PXMapViewDelegate &, PXMapView *, QPointF>);
// overlay -> canvas: both count y upwards; a window location is refused.
static_assert(!std::is_invocable_v<decltype(&PXMapView::convertToCoverViewForMapPoint), const PXMapView &, YDownPoint>);
static_assert(!std::is_invocable_v<decltype(&PXMapView::convertFromCoverViewToMapPoint), const PXMapView &, YDownPoint>);
static_assert(!std::is_invocable_v<decltype(&PXCoverView::formulaBtnContains), const PXCoverView &, YDownPoint>);
// popup -> canvas.
static_assert(!std::is_invocable_v<decltype(&PXCoverView::suggestionViewContains), const PXCoverView &, YDownPoint>);
static_assert(!std::is_invocable_v<decltype(&PXCoverView::setSuggestionViewOrigin), PXCoverView &, YDownPoint>);
static_assert(!std::is_invocable_v<decltype(&PXCoverView::setSuggestionViewOrigin), PXCoverView &, QPointF>);

class SeamPointsTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        map = savedMap(QStringLiteral("M"), {QStringLiteral("a"), QStringLiteral("b")}, 1);
        canvas->loadDataWithMapModel(map, 1);
        a = viewOf(QStringLiteral("M-1"));
    }

    PXMapModelPtr map;
    TestNodeView *a = nullptr;
};

// A node's upper part lies nearer the window's top: the canvas's y up
// becomes the window's y down, once, scrolled and zoomed alike.
TEST_F(SeamPointsTest, CanvasAndWindowMeetInOnePlace)
{
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        canvas->setZoom(scale);
        canvas->showSelectedNode(a);
        QApplication::processEvents();
        const QRectF f = a->frame();
        const YDownPoint upper = canvas->windowLocationForCanvasPoint(YUpPoint(f.center().x(), f.top() + f.height() * 0.9));
        const YDownPoint lower = canvas->windowLocationForCanvasPoint(YUpPoint(f.center().x(), f.top() + f.height() * 0.1));
        EXPECT_LT(upper.y(), lower.y());
        // There and back is where it started (within the pixel the window
        // rounds to).
        const YUpPoint back = canvas->canvasPointForWindowPoint(upper);
        EXPECT_NEAR(back.x(), f.center().x(), 1 / scale);
        EXPECT_NEAR(back.y(), f.top() + f.height() * 0.9, 1 / scale);
        // The window's y-up point is the same place counted from the
        // window's bottom edge.
        const YUpPoint windowUp = canvas->windowPointForCanvasPoint(YUpPoint(f.center()));
        EXPECT_EQ(windowUp, flipped(canvas->windowLocationForCanvasPoint(YUpPoint(f.center())), window->height()));
    }
}

// The popup and the insert-formula button are asked with canvas points: a
// press on them, seen by the window, is on them.
TEST_F(SeamPointsTest, PopupAndOverlayAnswerForCanvasPoints)
{
    PXCoverView *cover = canvas->coverView();
    const QRectF f = a->frame();
    cover->setSuggestionViewOrigin(YUpPoint(f.x(), f.y() + f.height()));
    PXSuggestionPopup *popup = cover->matchView();
    popup->addLatexArr({QStringLiteral("x^2")});
    popup->getViewSize();
    popup->view()->setHidden(false);
    const YUpRect shown = cover->suggestionViewFrameInCanvas();
    EXPECT_EQ(shown.origin(), YUpPoint(f.x(), f.y() + f.height()));
    const YUpPoint inside = shown.origin().translated(shown.size().width() / 2, shown.size().height() / 2);
    // Through the window and back, as a press reaches the canvas's monitor.
    const YUpPoint pressed = canvas->canvasPointForWindowPoint(canvas->windowLocationForCanvasPoint(inside));
    EXPECT_TRUE(cover->suggestionViewContains(pressed));
    EXPECT_FALSE(cover->suggestionViewContains(YUpPoint(f.center())));
    popup->view()->setHidden(true);
    EXPECT_FALSE(cover->suggestionViewContains(pressed));

    cover->showFormulaBtnAboveNode(a);
    const QRectF button = cover->formulaBtnFrame();
    EXPECT_TRUE(cover->formulaBtnContains(canvas->convertFromCoverViewToMapPoint(YUpPoint(button.center()))));
    // The button sits on the node's upper edge: a point just below that
    // edge is the node's, not the button's.
    EXPECT_FALSE(cover->formulaBtnContains(YUpPoint(button.center().x(), button.y() - 2)));
}
