/*
 * Runs the overlay that lies over the map: hover box and buttons, tips, drop signs, the drag
 * mirror, the formula button, the suggestion popup and the loading indicator. A mouse monitor
 * compares the pointer with the hover rectangle and switches the shared buttons; their actions go
 * back to the canvas or to the hovered node's view. Most children are built on demand, by
 * configShareSubViews or at first use, so accessors must cope with null. Positions arrive in
 * canvas space and are converted to the overlay's own y-up space before frames are set. One tip
 * label is shared by the buttons and the picture hint.
 */
#include "mapview/PXCoverView.h"

#include "common/PXTrackerSink.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/VexaMacProgressHud.h"
#include "common/widgets/WidgetResources.h"
#include "formulaassist/PXAssociateTool.h"
#include "mapview/PXClipView.h"
#include "mapview/PXMapView.h"
#include "mapview/PXSuggestionPopup.h"
#include "mapview/node/PXMapNodeView.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/KeyInput.h"
#include "platform/LocalEventMonitor.h"
#include "platform/NotificationCenter.h"
#include "store/PXStoreSupport.h"
#include "formulawidgets/label/PXFunctionLabel.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Base colour of the hover box; its fill and border are this blue at different opacities.
const QColor kHoverBlue(68, 192, 255);
// Category passed with the two button-click events logged below.
const QString kCategory = QStringLiteral("项目详情页");

// Keeps the application's default font family and sets only the size.
QFont systemFont(double points)
{
    QFont font;
    font.setPointSizeF(points);
    return font;
}

// Grows a rectangle outward to whole units, so text laid out for the old size still fits. For
// example x from 10.5 to 60.5 becomes 10 to 61.
QRectF integral(const QRectF &rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(QPointF(left, top), QPointF(std::ceil(rect.right()), std::ceil(rect.bottom())));
}

} // namespace

PXCoverView::PXCoverView(PXMapView *mapView)
    : QObject(mapView),
      m_mapView(mapView)
{
    // The overlay paints nothing itself; what is seen are its child items. The flag spares the
    // scene useless paint calls.
    setFlag(QGraphicsItem::ItemHasNoContents, true);
    // The monitor runs before configShareSubViews has made any button, which is why the hover
    // methods test their views for null.
    installHoverMonitor();
}

PXCoverView::~PXCoverView()
{
    // The monitor's handler refers to this overlay, so it is taken out before the members go.
    LocalEventMonitor::removeMonitor(m_keyMonitor);
    // The progress display lives in the loading host, not among the overlay's child items, so it
    // has to be deleted here.
    if (m_loadView)
        m_loadView->deleteLater();
    // The loop works on copies of the pointers, which is enough here because the members are about
    // to vanish. deleteLater leaves the deletion to the event loop.
    for (const QPointer<PXPopover> &pop : {m_mouseMovePop, m_addClickPop, m_labelClickPop})
        if (pop)
            pop->deleteLater();
}

PXMapView *PXCoverView::mapView() const
{
    return m_mapView;
}

void PXCoverView::installHoverMonitor()
{
    // The handler holds a guarded pointer, so a mouse move delivered after the overlay is gone
    // finds null and does nothing.
    QPointer<PXCoverView> self(this);
    m_keyMonitor = LocalEventMonitor::addLocalMonitorForEventsMatchingMask(
        LocalEventMonitor::MouseMoved, [self](QWindow *window, QInputEvent *event) {
            // Moves in other windows must not count: their coordinates would be read as if they
            // belonged to the canvas window.
            if (!self || !self->m_mapView || window != self->m_mapView->canvasWindow())
                return false;
            // The cast relies on the mask above, which asks for mouse moves only.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The point goes from the window's y-down space to the canvas's y-up space and then
            // into the overlay, where m_hoverRect is kept.
            const YUpPoint canvasPoint = self->m_mapView->canvasPointForWindowPoint(YDownPoint(mouse->position()));
            const YUpPoint p = self->m_mapView->convertToCoverViewForMapPoint(canvasPoint);
            // Once setInHover(false) has emptied m_hoverRect, no point lies in it, so the buttons
            // stay hidden until a new rectangle is set.
            self->setInHover(self->m_hoverRect.contains(p.point()));
            return false;
        });
}

// Builds the shared child views. Each one is guarded by its own null test, so a repeated call
// makes no duplicates. Apart from the hover box, which starts with an empty frame, they start
// hidden and other methods show them when needed.
void PXCoverView::configShareSubViews()
{
    // setHoverContentRect can also create this box, with a thinner and fainter border; whichever
    // runs first decides the look.
    if (!m_hoverView) {
        m_hoverView = new PXHitTestView();
        addSubview(m_hoverView);
        m_hoverView->setFrame(QRectF());
        QColor ground = kHoverBlue;
        ground.setAlphaF(0.1f);
        QColor border = kHoverBlue;
        border.setAlphaF(0.3f);
        m_hoverView->layer().backgroundColor = ground;
        m_hoverView->layer().borderColor = border;
        m_hoverView->layer().borderWidth = 3;
        m_hoverView->layer().cornerRadius = 5;
    }
    // Common set-up of the three round-the-node buttons. The overlay becomes the delegate, so
    // enter, exit and hide events reach the buttonMouseDid and buttonIsHidden methods that run the
    // tip label.
    const auto makeButton = [this](const QString &image, const QString &tip, std::function<void()> action) {
        auto *button = new PXCoverButton(image, tip);
        addSubview(button);
        button->setHidden(true);
        button->setDelegate(this);
        button->setAction(std::move(action));
        return button;
    };
    if (!m_shareAddBtn)
        m_shareAddBtn = makeButton(QStringLiteral("node_add_new_icon"),
                                   Bundle::localizedString(QStringLiteral("New child node"),
                                                           QStringLiteral("PXLocalize1_2")),
                                   [this] { addBtnAction(); });
    if (!m_shareLabelBtn)
        m_shareLabelBtn = makeButton(QStringLiteral("node_note_icon"),
                                     Bundle::localizedString(QStringLiteral("more_features"),
                                                             QStringLiteral("PXLocalize1_6"),
                                                             QStringLiteral("more features")),
                                     [this] { labelBtnAction(); });
    // The tip text made here is also what buttonMouseDidEnteredWithEvent compares with to
    // recognise this button, so both must come from formulaButtonTip.
    if (!m_shareFormulaBtn)
        m_shareFormulaBtn = makeButton(QStringLiteral("node_formula_icon"), formulaButtonTip(),
                                       [this] { insertEmptyLatex(); });
    if (!m_shareSubSignView) {
        m_shareSubSignView = new PXCoverSign(
            Bundle::localizedString(QStringLiteral("child_node"), QStringLiteral("PXLocalize")), QColor(255, 100, 100));
        addSubview(m_shareSubSignView);
        m_shareSubSignView->setHidden(true);
    }
    if (!m_shareInsertSignView) {
        m_shareInsertSignView = new PXCoverSign(
            Bundle::localizedString(QStringLiteral("Move_here"), QStringLiteral("PXLocalize")), QColor(32, 204, 160));
        addSubview(m_shareInsertSignView);
        m_shareInsertSignView->setHidden(true);
    }
    if (!m_creatGroupView) {
        m_creatGroupView = new ViewItem();
        addSubview(m_creatGroupView);
        // The field below starts at x 40 and is 90 wide, so it ends exactly at the prompt's right
        // edge of 130. Change these widths together.
        m_creatGroupView->setFrame(QRectF(0, 0, 130, 40));
        m_creatGroupView->layer().cornerRadius = 3;
        m_creatGroupView->layer().backgroundColor = QColor(71, 152, 247);
        auto *button = new PXCoverButton(QStringLiteral("creatGroup2"), QString());
        m_creatGroupView->addSubview(button);
        button->setFrame(QRectF(10, 5, 20, 20));
        // Half of the button's 20-unit side, which makes it a circle.
        button->layer().cornerRadius = 10;
        button->setAction([this] { creatGroup(); });
        auto *field = new PXCoverTextField();
        m_creatGroupView->addSubview(field);
        field->setFrame(QRectF(40, 5, 90, 20));
        field->setText(QStringLiteral("该节点未分组"));
        field->setTextColor(Qt::white);
        field->setFont(systemFont(13));
        field->setAlignment(Qt::AlignLeft);
        field->layer().cornerRadius = 3;
        m_creatGroupView->setHidden(true);
    }
    if (!m_creatTextView) {
        m_creatTextView = new PXCreatGroupView();
        addSubview(m_creatTextView);
        m_creatTextView->layer().backgroundColor = QColor(245, 245, 245);
        // The text box reports through these two callbacks, for a finished name and for no group;
        // both end by hiding the box.
        m_creatTextView->completeGroupCreat = [this](PXCreatGroupView *sender, const QString &text) {
            completeGroupCreat(sender, text);
        };
        m_creatTextView->ungroupCreation = [this](PXCreatGroupView *sender) { ungroupCreation(sender); };
        m_creatTextView->setHidden(true);
    }
}

// ---- hover ---------------------------------------------------------------------------

void PXCoverView::setShareAddBtnOrigin(const QPointF &origin)
{
    // Before configShareSubViews has run there is no button, and the position is dropped rather
    // than remembered.
    if (m_shareAddBtn)
        m_shareAddBtn->setOrigin(origin);
}

void PXCoverView::setShareLabelBtnOrigin(const QPointF &origin)
{
    if (m_shareLabelBtn)
        m_shareLabelBtn->setOrigin(origin);
}

QRectF PXCoverView::shareAddBtnFrame() const
{
    return m_shareAddBtn ? m_shareAddBtn->frame() : QRectF();
}

QRectF PXCoverView::shareLabelBtnFrame() const
{
    return m_shareLabelBtn ? m_shareLabelBtn->frame() : QRectF();
}

bool PXCoverView::shareAddBtnShown() const
{
    return m_shareAddBtn && !m_shareAddBtn->isHidden();
}

bool PXCoverView::shareLabelBtnShown() const
{
    return m_shareLabelBtn && !m_shareLabelBtn->isHidden();
}

// Switches the hover state as a whole. Leaving also empties the hover rectangle and the box around
// the content, so a new hover needs a new rectangle; entering only shows the buttons and expects
// the rectangles to be set already.
void PXCoverView::setInHover(bool inHover)
{
    m_inHover = inHover;
    setShareBtnHidden(!inHover);
    if (!inHover) {
        m_hoverRect = QRectF();
        setHoverContentRect(QRectF());
    }
}

bool PXCoverView::shareBtnHidden() const
{
    // The add button speaks for both shared buttons; a missing one counts as hidden.
    return !m_shareAddBtn || m_shareAddBtn->isHidden();
}

void PXCoverView::setShareBtnHidden(bool hidden)
{
    // The monitor calls this on each mouse move in the window, so an unchanged state must return
    // early. Testing the add button is enough, because both buttons are created in the same
    // configShareSubViews call and switched together below.
    if (!m_shareAddBtn || m_shareAddBtn->isHidden() == hidden)
        return;
    QPointer<PXCoverView> self(this);
    const auto apply = [self, hidden] {
        if (!self)
            return;
        self->m_shareAddBtn->setButtonHidden(hidden);
        self->m_shareLabelBtn->setButtonHidden(hidden);
    };
    // Items may be touched on the main thread only. From another thread the change is queued and
    // happens after this method has returned, so the overlay is checked again inside apply.
    if (isMainThread())
        apply();
    else
        runOnMainAsync(apply);
}

void PXCoverView::setHoverContentRect(const QRectF &rect)
{
    m_hoverContentRect = rect;
    if (!m_hoverView) {
        // Only before the overlay entered a window: a fainter box.
        m_hoverView = new PXHitTestView();
        QColor faint = kHoverBlue;
        faint.setAlphaF(0.1f);
        m_hoverView->layer().backgroundColor = faint;
        m_hoverView->layer().borderColor = faint;
        m_hoverView->layer().borderWidth = 1;
        m_hoverView->layer().cornerRadius = 5;
        addSubview(m_hoverView);
    }
    m_hoverView->setFrame(rect);
    // The argument is the hidden flag, so false shows the box. With an empty rectangle the box is
    // visible but has no size.
    showHoverView(false);
}

// Despite the name, true hides the box and false shows it.
void PXCoverView::showHoverView(bool hidden)
{
    if (m_hoverView)
        m_hoverView->setHidden(hidden);
}

void PXCoverView::resetHover()
{
    setShareBtnHidden(true);
    // Beyond hiding the buttons, this empties both hover rectangles.
    setInHover(false);
}

void PXCoverView::addBtnAction()
{
    // The hover look goes away even when the edit is refused just below.
    setInHover(false);
    if (PXStore::refuseEdit())
        return;
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("点击了新建节点按钮"));
    PXMapNode *hover = m_mapView ? m_mapView->hoverNode() : nullptr;
    // The new node's type is one step past its parent's, capped at 2: a parent of type 0 gives 1,
    // type 1 gives 2, and type 2 gives 2 again.
    if (auto *view = dynamic_cast<PXMapNodeView *>(hover))
        view->createSubNodeWithType(std::min(view->type + 1, 2), QImage());
}

void PXCoverView::labelBtnAction()
{
    // Using the button ends the guide that points at it, without waiting for its timer.
    finishUserGuide();
    setInHover(false);
    PXTrackerSink::logEventWithCategory(kCategory, QStringLiteral("点击了新建标注按钮"));
    PXMapNode *hover = m_mapView ? m_mapView->hoverNode() : nullptr;
    if (!hover)
        return;
    auto *view = dynamic_cast<PXMapNodeView *>(hover);
    if (!view || !m_mapView || !m_shareLabelBtn)
        return;
    // Set before the menu opens, so the view already knows that the button was the trigger.
    view->setMoreBtnClicked(true);
    // The click at the button, as the current event.
    ViewEvent event;
    // The menu needs an event to take its place from, so a left press is made up at the button's
    // centre. The centre goes from overlay to canvas to window space; the button is already hidden
    // by now, but its frame is still there to read.
    event.type = ViewEvent::MouseDown;
    event.button = Qt::LeftButton;
    event.window = m_mapView->canvasWindow();
    event.locationInWindow =
        m_mapView
            ->windowLocationForCanvasPoint(
                m_mapView->convertFromCoverViewToMapPoint(YUpPoint(m_shareLabelBtn->frame().center())));
    view->popMenuWithEvent(event);
}

// ---- tip label -----------------------------------------------------------------------------

QString PXCoverView::formulaButtonTip()
{
    // The key as this platform names it ("Ctrl+1" here).
    return Bundle::localizedString(QStringLiteral("formulaSelection"), QStringLiteral("PXLocalize1_6"),
                                   QStringLiteral("Formula selection"))
           + QStringLiteral("(%1)").arg(KeyInput::commandKeyText() + QLatin1Char('1'));
}

void PXCoverView::configSignLabelWithText(const QString &text)
{
    // The call waits for the main thread, so m_signLabel exists and has its new size when this
    // returns. Callers use the label straight afterwards without a null test.
    runOnMainSync([this, text] {
        if (!m_signLabel) {
            m_signLabel = new PXCoverTextField();
            m_signLabel->layer().backgroundColor = QColor(Qt::white);
            m_signLabel->setTextColor(Qt::black);
            addSubview(m_signLabel);
            // Above siblings at the default level 0 and below the suggestion and knowledge popups,
            // which are at 3.
            m_signLabel->setZValue(2);
            m_signLabel->setHidden(true);
        }
        const QFont font = systemFont(12);
        m_signLabel->setFont(font);
        m_signLabel->setAlignment(Qt::AlignCenter);
        m_signLabel->setText(text);
        // Measured with the same font and alignment the label draws with; the huge width keeps the
        // text on one line.
        const QSizeF measured = PXWidgetResources::measureSingleLine(text, font, QSizeF(9999999, 25), Qt::AlignCenter);
        // The width drops its fraction and is at least 50: a text 37.8 wide gives 50, one 82.6
        // wide gives 82. The height is fixed at 25.
        m_signLabel->setSize(QSizeF(std::max(std::trunc(measured.width()), 50.0), 25));
    });
}

bool PXCoverView::signLabelShown() const
{
    return m_signLabel && !m_signLabel->isHidden();
}

void PXCoverView::buttonMouseDidEnteredWithEvent(PXCoverButton *button)
{
    // The text has to be set first, because the position below depends on the label's height.
    configSignLabelWithText(button->signText());
    const QRectF b = button->frame();
    // The tip's left edge starts at the middle of the button.
    QPointF origin(b.x() + b.width() / 2, 0);
    // In this y-up space the formula button's tip goes above it, just past its 15-unit height. The
    // other tips go below with a gap of 5: a button at y 100 and a label 25 high give 70, so the
    // tip ends at 95.
    if (button->signText() == formulaButtonTip())
        origin.setY(b.y() + 15);
    else
        origin.setY(b.y() - m_signLabel->height() - 5);
    m_signLabel->setFrame(integral(QRectF(origin, m_signLabel->size())));
    m_signLabel->setHidden(false);
    m_signLabel->setTextColor(QColor(10, 10, 10));
}

void PXCoverView::buttonMouseDidExitedWithEvent(PXCoverButton *)
{
    if (m_signLabel)
        m_signLabel->setHidden(true);
}

void PXCoverView::buttonIsHidden(PXCoverButton *, bool hidden)
{
    // A button that is hidden takes the tip with it, without waiting for the pointer to leave.
    if (hidden && m_signLabel)
        m_signLabel->setHidden(true);
}

// ---- drop sign and insertion mark ----------------------------------------------------------

QSizeF PXCoverView::shareSubSignSize() const
{
    if (m_shareSubSignView)
        return m_shareSubSignView->size();
    // Before the sign exists its size is worked out from the same text it will be made with, so a
    // caller can place the sign early.
    return PXCoverSign::sizeForText(Bundle::localizedString(QStringLiteral("child_node"), QStringLiteral("PXLocalize")));
}

void PXCoverView::setShareSubSignFrame(const QRectF &frame)
{
    if (m_shareSubSignView)
        m_shareSubSignView->setFrame(frame);
}

void PXCoverView::setShareSubSignHidden(bool hidden)
{
    if (m_shareSubSignView)
        m_shareSubSignView->setHidden(hidden);
}

void PXCoverView::setShareInsertSignHidden(bool hidden)
{
    if (m_shareInsertSignView)
        m_shareInsertSignView->setHidden(hidden);
}

QRectF PXCoverView::shareSubSignFrame() const
{
    return m_shareSubSignView ? m_shareSubSignView->frame() : QRectF();
}

bool PXCoverView::shareSubSignHidden() const
{
    // A sign that has not been made yet counts as hidden.
    return !m_shareSubSignView || m_shareSubSignView->isHidden();
}

bool PXCoverView::shareInsertSignHidden() const
{
    return !m_shareInsertSignView || m_shareInsertSignView->isHidden();
}

// ---- guides ------------------------------------------------------------------------------------

void PXCoverView::presentPop(PXPopover *pop, const QRectF &rectInOverlay, int edge)
{
    // Showing the popover is the delegate's job; without a delegate that takes this call, nothing
    // appears.
    PXMapView *canvas = m_mapView;
    PXMapViewDelegate *delegate = canvas ? canvas->delegate() : nullptr;
    if (!delegate || !delegate->respondsTo(PXMapViewDelegate::PresentPop))
        return;
    // The rectangle in the viewport's own space, y up.
    QWidget *viewport = canvas->clipView()->viewport();
    // The rectangle goes from overlay to scene and then to viewport pixels. The bounding rectangle
    // is needed because mapFromScene returns a polygon.
    const QRectF inScene = rectToQt(rectInOverlay).translated(scenePos());
    const QRect inViewport = canvas->clipView()->mapFromScene(inScene).boundingRect();
    // Turns y around for the receiver: in a viewport 600 high, a rectangle at y 100 and 20 high
    // gets y 600 - 100 - 20 = 480.
    const QRectF yUp(inViewport.x(), viewport->height() - inViewport.y() - inViewport.height(), inViewport.width(),
                     inViewport.height());
    delegate->mapViewPresenntPop(canvas, pop, viewport, yUp, edge);
}

void PXCoverView::startUserGuideAtMoveStepWithNode(PXMapNode *node)
{
    if (!node)
        return;
    // First step of the guide. The stored popover also marks that this step is active, which
    // startUserGuideAtShareBtnStep checks.
    m_mouseMovePop = PXTool::createPopWithText(
        Bundle::localizedString(QStringLiteral("Please move your mouse here."), QStringLiteral("PXLocalize1_3")),
        QColor(83, 164, 255));
    // The strip of the more button does not count as part of the target: a frame 60 high with a
    // button 14 high leaves 46.
    const double moreHeight = node->hasMoreBtn() ? node->moreBtnFrame().height() : 0;
    const QRectF f = node->frame();
    const QRectF inNode(0, 0, f.width(), f.height() - moreHeight);
    // Only the origin is converted; the size is used as it is, which takes canvas and overlay
    // units as equal.
    const QRectF inOverlay = m_mapView ? QRectF(m_mapView->convertToCoverViewForMapPoint(YUpPoint(f.topLeft() + inNode.topLeft())).point(),
                                                inNode.size())
                                       : inNode;
    presentPop(m_mouseMovePop, inOverlay, int(PXPopover::Edge::MaxY));
}

void PXCoverView::startUserGuideAtShareBtnStep()
{
    // The second step runs only after the first. Setting the pointer to null below keeps later
    // calls from starting it again.
    if (!m_mouseMovePop)
        return;
    m_mouseMovePop->close();
    m_mouseMovePop->deleteLater();
    m_mouseMovePop = nullptr;
    if (!m_addClickPop) {
        const QColor color(83, 164, 255);
        m_addClickPop = PXTool::createPopWithText(
            Bundle::localizedString(QStringLiteral("Click to create a subnode"), QStringLiteral("PXLocalize1_3")),
            color);
        m_labelClickPop = PXTool::createPopWithText(
            Bundle::localizedString(QStringLiteral("Click to create a label"), QStringLiteral("PXLocalize1_3")),
            color);
        // The popovers point at the buttons' current frames, so the buttons have to be in place
        // before this step.
        presentPop(m_addClickPop, shareAddBtnFrame(), int(PXPopover::Edge::MaxX));
        presentPop(m_labelClickPop, shareLabelBtnFrame(), int(PXPopover::Edge::MinX));
    }
    QPointer<PXCoverView> self(this);
    // The guide closes by itself after 5 seconds. If a click has ended it before then,
    // finishUserGuide finds no popover and returns.
    QTimer::singleShot(5000, this, [self] {
        if (self)
            self->finishUserGuide();
    });
}

void PXCoverView::finishUserGuide()
{
    // The two click popovers are made together, so the first one stands for both.
    if (!m_addClickPop)
        return;
    // Goes over the addresses of the members, not copies, so that the members themselves are set
    // to null and the guide counts as finished.
    for (QPointer<PXPopover> *pop : {&m_addClickPop, &m_labelClickPop}) {
        if (*pop) {
            (*pop)->close();
            (*pop)->deleteLater();
        }
        *pop = nullptr;
    }
}

void PXCoverView::guideForImageNode(PXMapNode *node, const ViewEvent &event)
{
    if (!node || node->type != PXMapNode::Picture || !m_mapView)
        return;
    // This borrows the tip label of the buttons, so the hint replaces a tip that is showing. It
    // also sizes the label, which the frame below uses.
    configSignLabelWithText(Bundle::localizedString(QStringLiteral("Press “space” key to preview the picture"),
                                                    QStringLiteral("PXLocalize1_4.string")));
    const QPointF at = convertEventLocation(event) - QPointF(0, 5);
    m_signLabel->setFrame(integral(QRectF(at, m_signLabel->size())));
    m_signLabel->setHidden(false);
    QPointer<PXCoverView> self(this);
    // The hint goes away after 1.2 seconds. With the overlay as context, the timer does not fire
    // once the overlay is destroyed.
    QTimer::singleShot(1200, this, [self] {
        if (self)
            self->stopImageNodeGuide();
    });
}

void PXCoverView::stopImageNodeGuide()
{
    if (m_signLabel)
        m_signLabel->setHidden(true);
}

// ---- drag mirror ------------------------------------------------------------------------------

void PXCoverView::setNodeMirrorViewWithNode(PXMapNode *node, const QRectF &rect)
{
    // Picture nodes get no mirror; it copies a text label.
    if (!node || node->type == PXMapNode::Picture)
        return;
    if (!m_mirrorView) {
        m_mirrorView = new PXNodeMirrorView();
        addSubview(m_mirrorView);
        m_mirrorView->setFrame(QRectF());
    }
    m_mirrorView->setHidden(false);
    // The frame comes before the label set-up, which centres the label by the mirror's width and
    // height.
    m_mirrorView->setFrame(rect);
    setupMirrorLabelWithNode(node);
    if (auto *view = dynamic_cast<PXMapNodeView *>(node))
        if (PXFunctionLabel *label = view->functionLabel())
            label->setAlphaValue(0.05);
}

void PXCoverView::setupMirrorLabelWithNode(PXMapNode *node)
{
    auto *view = dynamic_cast<PXMapNodeView *>(node);
    PXFunctionLabel *source = view ? view->functionLabel() : nullptr;
    if (!source)
        return;
    // One label is created for the mirror and reused for later nodes.
    if (!m_mirrorView->labelField())
        m_mirrorView->setLabelField(new PXFunctionLabel(QRectF()));
    PXFunctionLabel *label = m_mirrorView->labelField();
    // Copying the content is done once for a node; further calls for the same node only update the
    // look and refresh.
    const bool same = m_mirrorNode == node;
    if (!same) {
        label->setXOffset(source->xOffset());
        label->setYOffset(source->yOffset());
        label->cloneDataFromFunctionLabel(source);
        QPointer<PXCoverView> self(this);
        // A zero delay runs this when control is back in the event loop, after the colours, font
        // and frame below have been set.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_mirrorView && self->m_mirrorView->labelField())
                self->m_mirrorView->labelField()->displayContent(false);
        });
        m_mirrorNode = node;
    }
    m_mirrorView->layer().borderColor = source->borderColor().toQColor();
    m_mirrorView->layer().borderWidth = source->borderWidth();
    m_mirrorView->layer().cornerRadius = source->cornerRadius();
    // The content colour may be null, so it is tested before it is read; without one the mirror is
    // see-through.
    m_mirrorView->setContentColor(PXMapNodeView::isNullColor(view->contentColor())
                                      ? QColor(Qt::transparent)
                                      : view->contentColor()->toQColor());
    m_mirrorView->layer().borderColor = source->borderColor().toQColor();
    m_mirrorView->layer().borderWidth = source->borderWidth();
    label->setForegroundColor(PXMapNodeView::getTextColor(view->textColor()));
    label->setAlignment(source->alignment());
    label->setFont(source->font());
    label->setLineOffset(source->lineOffset());
    const QSizeF size = source->size();
    // Centres the label in the mirror: a mirror 120 wide and a label 100 wide give x 10. A label
    // larger than the mirror gets a negative origin and sticks out equally on both sides.
    label->setFrame(QRectF(QPointF((m_mirrorView->width() - size.width()) / 2,
                                   (m_mirrorView->height() - size.height()) / 2),
                           size));
    if (same)
        label->refresh(false);
}

void PXCoverView::hideMirrorView()
{
    if (!m_mirrorView)
        return;
    m_mirrorView->setHidden(true);
    // Forgetting the node makes the next drag copy the content afresh, even for the same node,
    // whose text may have changed since.
    m_mirrorNode = nullptr;
}

bool PXCoverView::mirrorShown() const
{
    return m_mirrorView && !m_mirrorView->isHidden();
}

QRectF PXCoverView::mirrorFrame() const
{
    return m_mirrorView ? m_mirrorView->frame() : QRectF();
}

// ---- insert-formula button and palette ---------------------------------------------------------

void PXCoverView::setShareFormulaBtnHidden(bool hidden)
{
    if (m_shareFormulaBtn)
        m_shareFormulaBtn->setButtonHidden(hidden);
}

void PXCoverView::showFormulaBtnAboveNode(PXMapNode *node)
{
    if (!node || !m_mapView)
        return;
    // The node's frame is the fallback for a node without a content view.
    QRectF content(node->frame().topLeft(), node->frame().size());
    if (auto *view = dynamic_cast<PXMapNodeView *>(node); view && view->contentView()) {
        const QRectF c = view->contentView()->frame();
        // The content view's frame is relative to the node, so the node's origin is added to it.
        content = QRectF(node->newRect().topLeft() + c.topLeft(), c.size());
    }
    const QPointF origin = m_mapView->convertToCoverViewForMapPoint(YUpPoint(content.topLeft())).point();
    // In y-up space this puts the 15 by 15 button on top of the content: content at (40, 200) and
    // 30 high gives a button from (40, 230) to (55, 245).
    const QRectF frame(origin.x(), origin.y() + content.height(), 15, 15);
    if (m_shareFormulaBtn) {
        m_shareFormulaBtn->setFrame(frame);
        m_shareFormulaBtn->setButtonHidden(false);
    }
    // Remembered for isKeepOutNode, which moves this node clear when the palette opens.
    m_selectNode = node;
}

bool PXCoverView::formulaBtnShown() const
{
    return m_shareFormulaBtn && !m_shareFormulaBtn->isHidden();
}

QRectF PXCoverView::formulaBtnFrame() const
{
    return m_shareFormulaBtn ? m_shareFormulaBtn->frame() : QRectF();
}

bool PXCoverView::formulaBtnContains(YUpPoint canvasPoint) const
{
    // A hidden button contains no point, so its old frame cannot catch clicks.
    return formulaBtnShown() && m_mapView &&
           formulaBtnFrame().contains(m_mapView->convertToCoverViewForMapPoint(canvasPoint).point());
}

void PXCoverView::insertEmptyLatex()
{
    // An empty formula goes in first, and then the palette opens.
    if (m_mapView)
        m_mapView->insertLatex(QString(), 0, QString());
    showLatexView();
}

void PXCoverView::showLatexView()
{
    if (m_signLabel)
        m_signLabel->setHidden(true);
    // The palette is reached by notification only; the overlay holds no pointer to it.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("showLatexView"));
    isKeepOutNode();
}

void PXCoverView::hideLatexView()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("closeLatexView"));
}

void PXCoverView::isKeepOutNode()
{
    // Despite its name this is a command: it scrolls the map when the chosen node sits too low in
    // the window. It does nothing until showFormulaBtnAboveNode has set a node.
    if (!m_selectNode || !m_mapView)
        return;
    const QRectF frame = m_selectNode->frame();
    const double y = m_mapView->windowPointForCanvasPoint(YUpPoint(frame.topLeft())).y();
    if (y >= 150)
        return;
    // Below a height of 150 the node is lifted towards 180, which leaves 30 to spare so that the
    // next call need not scroll. At y 100 the distance is 80, and the map is asked to scroll to a
    // rectangle 80 lower.
    const double d = 180 - y;
    m_mapView->scrollToNewRect(frame.translated(0, -d), frame);
}

// ---- suggestion popup ----------------------------------------------------------------------------

PXSuggestionPopup *PXCoverView::matchView()
{
    // Built at first use. The shown, frame and contains queries read the member directly and so do
    // not create the popup.
    if (!m_matchView) {
        m_matchView = makeSuggestionPopup(QRectF(0, 300, 100, 100));
        QPointer<PXCoverView> self(this);
        m_matchView->matchFormulaViewWithLate = [self](const QString &latex) {
            if (self)
                self->matchFormulaViewWithLate(latex);
        };
        addSubview(m_matchView->view());
        // Places the popup above the tip label, which is at level 2.
        m_matchView->view()->setZValue(3);
        m_matchView->view()->setHidden(true);
        m_matchView->getViewSize();
    }
    return m_matchView;
}

bool PXCoverView::suggestionViewShown() const
{
    return m_matchView && !m_matchView->view()->isHidden();
}

QRectF PXCoverView::suggestionViewFrame() const
{
    return m_matchView ? m_matchView->view()->frame() : QRectF();
}

YUpRect PXCoverView::suggestionViewFrameInCanvas() const
{
    const QRectF inOverlay = suggestionViewFrame();
    // Without a map there is nothing to convert with, and the overlay's own coordinates are
    // returned.
    if (!m_mapView)
        return YUpRect(inOverlay);
    return YUpRect(m_mapView->convertFromCoverViewToMapPoint(YUpPoint(inOverlay.topLeft())), inOverlay.size());
}

bool PXCoverView::suggestionViewContains(YUpPoint canvasPoint) const
{
    return suggestionViewShown() && suggestionViewFrameInCanvas().contains(canvasPoint);
}

void PXCoverView::setSuggestionViewOrigin(YUpPoint canvasPoint)
{
    // Asking through matchView creates the popup if need be, so its place can be set before it is
    // first shown.
    ViewItem *view = matchView()->view();
    view->setOrigin(m_mapView ? m_mapView->convertToCoverViewForMapPoint(canvasPoint).point() : canvasPoint.point());
}

void PXCoverView::matchFormulaViewWithLate(const QString &latex)
{
    // The formula is inserted before the popup is hidden.
    associativeButton(latex);
    if (m_matchView)
        m_matchView->view()->setHidden(true);
}

void PXCoverView::associativeButton(const QString &latex)
{
    PXAssociateTool *tool = PXAssociateTool::defaultTool();
    const QHash<QString, QString> &dic = tool->matchLatexDic();
    // Whether the key exists is kept apart from its value: a key with an empty value must not
    // start the second lookup below.
    const bool hasOrigin = dic.contains(latex);
    QString origin = dic.value(latex);
    QString text = latex;
    // Placeholder squares in braces become blanks: \\frac with two such squares turns into \\frac{
    // }{ }. Squares in brackets are replaced only when no origin text was found.
    text.replace(QStringLiteral("{\u2B1A}"), QStringLiteral("{ }"));
    if (origin.isEmpty())
        text.replace(QStringLiteral("[\u2B1A]"), QStringLiteral("[ ]"));
    // The moves are looked up by the changed text, so this has to follow the replacements; an
    // unlisted formula gets 0.
    const qint64 moves = tool->moveforDic().value(text, 0);
    // If the formula as given was not a key, the changed text is tried; origin stays empty when
    // that is missing too.
    if (!hasOrigin)
        origin = dic.value(text);
    if (m_mapView)
        m_mapView->insertLatex(text, moves, origin);
}

// ---- knowledge popup, group prompt, loading ----------------------------------------------------

ViewItem *PXCoverView::knowledgeView()
{
    if (!m_knowledgeView) {
        m_knowledgeView = new ViewItem();
        // The panel starts without a size; it shows nothing useful until its user gives it a
        // frame.
        m_knowledgeView->setFrame(QRectF());
        m_knowledgeView->layer().cornerRadius = 5;
        m_knowledgeView->layer().borderWidth = 1;
        m_knowledgeView->layer().borderColor = QColor(206, 206, 206);
        m_knowledgeView->layer().backgroundColor = QColor(Qt::white);
        addSubview(m_knowledgeView);
        m_knowledgeView->setZValue(3);
    }
    return m_knowledgeView;
}

void PXCoverView::creatGroup()
{
    if (!m_creatGroupView || !m_creatTextView)
        return;
    m_creatGroupView->setHidden(true);
    // The text box takes over the prompt's origin with its own larger size, so it opens where the
    // prompt was.
    m_creatTextView->setFrame(QRectF(m_creatGroupView->frame().topLeft(), QSizeF(234, 85)));
    m_creatTextView->setHidden(false);
}

void PXCoverView::completeGroupCreat(PXCreatGroupView *, const QString &)
{
    if (m_creatTextView)
        m_creatTextView->setHidden(true);
}

void PXCoverView::ungroupCreation(PXCreatGroupView *)
{
    if (m_creatTextView)
        m_creatTextView->setHidden(true);
}

bool PXCoverView::groupPromptShown() const
{
    // The prompt and the text box are two stages of one dialogue, so either of them counts.
    return (m_creatGroupView && !m_creatGroupView->isHidden()) || (m_creatTextView && !m_creatTextView->isHidden());
}

void PXCoverView::hideGroupPrompt()
{
    if (m_creatGroupView)
        m_creatGroupView->setHidden(true);
    if (m_creatTextView)
        m_creatTextView->setHidden(true);
}

void PXCoverView::showLoading(bool show)
{
    // A second request while the display is up does nothing, and without a host there is nowhere
    // to show it.
    if (show && !m_loadView && m_loadingHost) {
        m_loadView = new VexaMacProgressHud(m_loadingHost);
        m_loadView->setMode(0);
        m_loadView->showProgressHudInView(m_loadingHost);
        m_loadView->show();
    } else if (!show && m_loadView) {
        m_loadView->hide();
        m_loadView->deleteLater();
        // Cleared at once although the deletion comes later: loadingShown goes by this pointer,
        // and the next request then builds a new display.
        m_loadView = nullptr;
    }
}

bool PXCoverView::loadingShown() const
{
    return m_loadView != nullptr;
}

VexaMacProgressHud *PXCoverView::loadView() const
{
    return m_loadView;
}

PXPopover *PXCoverView::mouseMovePop() const
{
    // Null outside the guide's first step.
    return m_mouseMovePop;
}

PXPopover *PXCoverView::addClickPop() const
{
    return m_addClickPop;
}

PXPopover *PXCoverView::labelClickPop() const
{
    return m_labelClickPop;
}
