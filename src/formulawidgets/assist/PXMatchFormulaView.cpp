/*
 * Shows LaTeX suggestions as numbered rows in a paged popup and turns a click or digit key into a
 * delegate call. addLatexArr stores the whole list and builds the first page, but does not lay it
 * out, so getViewSize must follow; paging runs both steps itself. Rows sit inside a display label
 * that is replaced for each page, and m_matchViewArr holds them in number order for keys and mouse
 * to look up. The close and help buttons open popovers whose callbacks may arrive late, so these
 * check m_context before touching the popup.
 */
#include "formulawidgets/assist/PXMatchFormulaView.h"

#include "common/widgets/Alert.h"
#include "common/widgets/PXLineView.h"
#include "common/widgets/PXPopover.h"
#include "common/widgets/PXTool.h"
#include "common/widgets/TrackingArea.h"
#include "common/widgets/VUAlertPopover.h"
#include "common/widgets/WidgetResources.h"
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"
#include "math/MTFontManager.h"
#include "math/MTMathAtomFactory.h"
#include "math/MTMathListBuilder.h"
#include "math/MTMathUILabel.h"
#include "richtext/PXRTAttachmentComponent.h"
#include "formulawidgets/label/PXFunctionLabel.h"
#include "platform/KeyInput.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString kMatchTable = QStringLiteral("PXLocalize1_6");
const QColor kTitleBarColor(245, 246, 247);
const QColor kPressedRowColor(230, 230, 230);
const QColor kHoveredRowColor(240, 127, 44);

QString trMatch(const char* key, const char* defaultText)
{
    return PXWidgetResources::localizedString(QString::fromLatin1(key), kMatchTable, QString::fromUtf8(defaultText));
}

// The row a main-keyboard digit key names, 0-based; -1 for other keys.
int rowForKeyCode(int keyCode)
{
    // The codes are not consecutive: row 3 is 21 and row 4 is 23, so the row cannot be computed as
    // keyCode - 18. Code 22 falls through to -1.
    switch (keyCode) {
    case 18: return 0;
    case 19: return 1;
    case 20: return 2;
    case 21: return 3;
    case 23: return 4;
    default: return -1;
    }
}

}  // namespace

PXMatchFormulaView::PXMatchFormulaView(const QRectF& frame, QGraphicsItem* parent)
    : ViewItem(parent), m_context(std::make_unique<QObject>())
{
    // The frame is set first because the geometry below is derived from width() and height().
    setFrame(frame);
    layer().backgroundColor = QColor(Qt::white);
    layer().cornerRadius = 3;
    layer().borderWidth = 1;
    layer().borderColor = QColor(204, 204, 204);

    m_topView = new ViewItem(this);
    // With y up, height() - 21 puts the 21-high bar along the popup's top edge; the separator at y
    // 0 of the bar is its bottom edge.
    m_topView->setFrame(QRectF(0, height() - 21, width(), 21));
    m_topView->setBackgroundColor(kTitleBarColor);
    auto* icon = new PXMatchImageButton(QRectF(5, 3, 14, 14), QStringLiteral("formula_match_icon"), m_topView);
    m_titleIcon = icon;
    m_titleField = new PXMatchTextItem(QRectF(20, 4, 150, 12), m_topView);
    m_titleField->setText(titleText());
    m_titleField->setTextColor(QColor(51, 51, 51));
    m_titleField->setFont(PXWidgetResources::systemFont(10));
    m_lineView = new ViewItem(m_topView);
    m_lineView->setFrame(QRectF(0, 0, m_topView->width(), 1));
    m_lineView->setBackgroundColor(PXLineView::lineColor());

    // No rows or label exist yet, so this call only creates the first display label.
    removeFunctionView();

    // Both arrows start with the disabled image. That is only a look: the button still calls its
    // action, and nextPage() and previousPage() themselves refuse to go past the ends.
    m_nextButton = new PXMatchImageButton(QRectF(0, 0, 8, 6), QStringLiteral("formula_next_icon_disabled"), this);
    m_nextButton->setAction([this] { nextPage(); });
    m_previousButton = new PXMatchImageButton(QRectF(0, 0, 8, 6), QStringLiteral("formula_last_icon_disabled"), this);
    m_previousButton->setAction([this] { previousPage(); });
    m_helpButton = new PXMatchImageButton(QRectF(0, 0, 10, 10), QStringLiteral("formula_notice_icon"), m_topView);
    m_helpButton->layer().cornerRadius = 5;
    m_helpButton->setAction([this] { help(); });
    m_deleteButton = new PXMatchImageButton(QRectF(0, 0, 13, 13), QStringLiteral("formula_close_icon"), m_topView);
    m_deleteButton->layer().cornerRadius = 5;
    m_deleteButton->setAction([this] { removeView(); });

    const double w = width();
    const double h = height();
    // The arrows are 6 high and sit around the middle of the area below the title bar: next from 8
    // to 2 under it, previous from 2 to 8 over it. getViewSize() repeats these offsets for the new
    // size, so change both places together.
    m_nextButton->setOrigin(QPointF(w - 20, (h - 21) * 0.5 - 8));
    m_previousButton->setOrigin(QPointF(w - 20, (h - 21) * 0.5 + 2));
    m_helpButton->setOrigin(QPointF(w - 34, 6));
    m_deleteButton->setOrigin(QPointF(w - 19, 4));

    NotificationCenter::defaultCenter().addObserver(QStringLiteral("formulaMatchCloseInfo"), QVariant(),
                                                    m_context.get(), [this](const Notification&) { hide(); });
}

// Resetting the context clears the weak pointers held by the help timer and the exit alert, so a
// completion that comes later returns without using the destroyed popup.
PXMatchFormulaView::~PXMatchFormulaView()
{
    // Observers and pending completions hang on the context.
    m_context.reset();
}

// ---------------------------------------------------------------------------
// Filling

QString PXMatchFormulaView::titleText()
{
    // The key that picks a row as this platform names it ("Ctrl+" here).
    return trMatch("formulaAssociate", "Formula Match") + QStringLiteral("(%1)").arg(KeyInput::commandKeyText());
}

// Every row pointer handed out before this call is dangling afterwards, and functionLabel()
// returns a different object. The popup ends up with an empty label, never without one.
void PXMatchFormulaView::removeFunctionView()
{
    // The rows go first: those the label has framed are its children.
    for (PXMatchRowView* row : std::as_const(m_matchViewArr)) {
        row->removeFromSuperview();
        delete row;
    }
    m_matchViewArr.clear();
    // This may point at one of the rows just deleted, and mouseUp() would otherwise still consult
    // it.
    m_mathLabel = nullptr;
    if (m_functionLabel) {
        m_functionLabel->removeFromSuperview();
        delete m_functionLabel;
        m_functionLabel = nullptr;
    }
    // The 1000 by 40 frame is provisional; getViewSize() replaces it with the measured one.
    m_functionLabel = new PXFunctionLabel(QRectF(10, 5, 1000, 40));
    m_functionLabel->setLineOffset(5);
    m_functionLabel->setXOffset(10);
    m_functionLabel->setYOffset(10);
    m_functionLabel->setIsMatchLatex(true);
    m_functionLabel->setAlignment(1);
    // A display surface: its edges are no width handles.
    m_functionLabel->setResizable(false);
    addSubview(m_functionLabel);
}

void PXMatchFormulaView::addLatex(const QString& latex, int num, bool needGap)
{
    // Holds the last number added, so after a page is built it equals the row count of that page,
    // for example 2 for the second page of 7 suggestions.
    m_num = num;
    addViewTitle(latex, FontRef::systemFont(16), QColor(Qt::black), num, needGap);
}

void PXMatchFormulaView::addViewTitle(const QString& latex, const FontRef& font, const QColor& color, int num,
                                      bool needGap)
{
    // The row starts far off to the side so that it does not show at a wrong place before the
    // label has positioned it.
    auto* row = new PXMatchRowView(QRectF(-999, 0, 100, 100));
    MTMathUILabel* label = row->label();
    // The untouched text is kept apart from what is drawn, because the number and placeholder
    // boxes added below must not reach the delegate.
    label->setOriginalLatex(latex);
    m_matchViewArr.append(row);

    QString shown = latex;
    // An empty slot would be invisible, so it gets a dotted square: "\frac{ }{ }" is drawn as
    // "\frac{⬚}{⬚}". Only braces or brackets around exactly one space match; "{}" stays as it is.
    shown.replace(QStringLiteral("{ }"), QStringLiteral("{\u2B1A}"));
    shown.replace(QStringLiteral("[ ]"), QStringLiteral("[\u2B1A]"));
    // The look comes first: the formula is typeset when its text is set.
    const double points = font.pointSize > 0 ? font.pointSize : 16.0;
    label->setFont(MTFontManager::fontManager()->fontWithName(QStringLiteral("texgyretermes-math"), points));
    label->setFontSize(points);
    label->setTextColor(Color::fromQColor(color));
    // The number is typeset as part of the formula and so counts in its width. It is formatted
    // before the LaTeX is appended, so a percent sign in a suggestion is not read as a format
    // directive.
    label->setLatex(QString::asprintf("%d.", num) + shown);

    // Measuring has to wait until font and text are set, since the size depends on both.
    const QSizeF size = label->intrinsicContentSize();
    row->setFrame(QRectF(-999, -999, size.width(), size.height() + 10));
    // The display label takes the row over when it lays its line out.
    addSubview(row);
    // The cast is unchecked and relies on the pool returning a view component for this type.
    auto component = std::static_pointer_cast<PXRTViewComponent>(
        m_functionLabel->richText()->addComponentFromPoolWithType(PXRTComponentTypeView));
    component->setView(row);
    component->setFont(font);
    component->setBoundsDepend(0);
    component->setAlignment(0);
    component->setPaddingRight(1);
    // Spaces between rows are separate white text in the label, so they belong to no row's frame.
    // The last row of a page gets none.
    if (needGap)
        m_functionLabel->addTextCompWithText(QStringLiteral("   "), font, Color::rgb(255, 255, 255));
}

// Numbers restart at 1 on each page, which keeps the drawn number, the digit key and the index in
// m_matchViewArr in step. The list is not cut to kPageSize here; addLatexArr() and rowsFrom() pass
// at most one page.
void PXMatchFormulaView::addSubArr(const QStringList& items)
{
    removeFunctionView();
    for (qsizetype i = 0; i < items.size(); ++i)
        addLatex(items[i], int(i + 1), i + 1 < items.size());
}

void PXMatchFormulaView::addLatexArr(const QStringList& latexArr)
{
    // Rows left in the display label go with it.
    if (!m_matchViewArr.isEmpty())
        removeFunctionView();
    // The full list is kept, not just the visible part, because paging slices it by index.
    m_latextArr = latexArr;
    m_pageNum = 1;
    m_previousButton->setImageName(QStringLiteral("formula_last_icon_disabled"));
    // Five suggestions fill one page and leave the next arrow disabled; a sixth enables it and
    // appears alone on page 2.
    if (latexArr.size() > kPageSize) {
        addSubArr(latexArr.mid(0, kPageSize));
        m_nextButton->setImageName(QStringLiteral("formula_next_icon"));
    } else if (!latexArr.isEmpty()) {
        addSubArr(latexArr);
        m_nextButton->setImageName(QStringLiteral("formula_next_icon_disabled"));
    }
}

void PXMatchFormulaView::getViewSize()
{
    // The very wide bound leaves room for all rows on a single line.
    const QSizeF fitted = m_functionLabel->getRealSizeForFitSize(QSizeF(10000, 40));
    const double w = fitted.width();
    const double h = fitted.height();
    // Each row adds 10 units of slack. With a fitted size of 200 by 40 and three rows, rowsWidth
    // is 230, the label becomes 229 by 46 and the popup 265 by 65.
    const double rowsWidth = w + 10.0 * double(m_matchViewArr.size());
    m_functionLabel->refreshFrame(QRectF(8, 2, rowsWidth - 1, h + 6));
    // The rows take their places on the label's line now, not on the next
    // turn of the event loop: a key or click may pick one at once.
    m_functionLabel->drawRect();

    // The content is at least 180 wide, so a single short formula still leaves room for the title
    // and buttons; the extra 36 holds the label's left inset and the arrow column.
    const double width = std::trunc(std::max(180.0, rowsWidth - 1)) + 36;
    const double height = h + 25;
    setSize(QSizeF(width, height));

    // The bar starts at h + 4 and is 21 high, so it ends exactly at the popup's height of h + 25.
    m_topView->setFrame(QRectF(0, h + 4, width, 21));
    m_lineView->setFrame(QRectF(0, 0, m_topView->width(), 1));
    m_nextButton->setOrigin(QPointF(width - 20, (height - 21) * 0.5 - 8));
    m_previousButton->setOrigin(QPointF(width - 20, (height - 21) * 0.5 + 2));
    m_helpButton->setOrigin(QPointF(width - 34, 6));
    m_deleteButton->setOrigin(QPointF(width - 19, 4));
    // The tracking areas are built from the current frame and bounds, so they must be renewed
    // after the resize.
    updateTrackingAreas();
}

// ---------------------------------------------------------------------------
// Paging

void PXMatchFormulaView::rowsFrom(qsizetype start, qsizetype end)
{
    // The end index is exclusive. The caller has already changed m_pageNum, which isPageImage()
    // reads; getViewSize() needs the new rows in place before it can measure.
    addSubArr(m_latextArr.mid(start, end - start));
    getViewSize();
    isPageImage();
}

void PXMatchFormulaView::previousPage()
{
    if (m_pageNum <= 1)
        return;
    --m_pageNum;
    // Going back from page 3 gives page 2 and a start of 5, so items 5 to 9 are shown.
    const qsizetype start = (m_pageNum - 1) * kPageSize;
    rowsFrom(start, std::min<qsizetype>(m_latextArr.size(), start + kPageSize));
}

void PXMatchFormulaView::nextPage()
{
    if (m_pageNum * kPageSize >= m_latextArr.size())
        return;
    // The start is taken before the increment, as the end of the old page is the start of the new
    // one. With 12 suggestions on page 2, start is 10, the page becomes 3 and the end is capped at
    // 12, giving two rows.
    const qsizetype start = m_pageNum * kPageSize;
    ++m_pageNum;
    rowsFrom(start, std::min<qsizetype>(m_latextArr.size(), m_pageNum * kPageSize));
}

void PXMatchFormulaView::isPageImage()
{
    // The same test as the guard in nextPage(), so the arrow looks enabled exactly when a step is
    // possible.
    m_nextButton->setImageName(m_pageNum * kPageSize < m_latextArr.size() ? QStringLiteral("formula_next_icon")
                                                                            : QStringLiteral("formula_next_icon_disabled"));
    m_previousButton->setImageName(m_pageNum == 1 ? QStringLiteral("formula_last_icon_disabled")
                                                  : QStringLiteral("formula_last_icon"));
}

// ---------------------------------------------------------------------------
// Choosing

void PXMatchFormulaView::tellDelegate(const QString& latex)
{
    // Without a delegate the choice is dropped silently.
    if (m_delegate)
        m_delegate->matchFormulaViewWithLate(latex);
}

void PXMatchFormulaView::selectFormula(int keyCode)
{
    // A hidden popup keeps its rows, so without this check a digit key would still pick one.
    if (isHidden())
        return;
    const int row = rowForKeyCode(keyCode);
    QString result;
    // On a page of three rows, code 19 picks the second, while code 23 names row 4 and leaves the
    // result empty. Unrelated keys also report the empty string, so the delegate must expect it.
    if (row >= 0 && row < m_matchViewArr.size())
        result = m_matchViewArr[row]->originalLatex();
    tellDelegate(result);
}

void PXMatchFormulaView::mouseDown(const ViewEvent& event)
{
    // Row frames are in the display label's space: the point goes there.
    const QPointF point = m_functionLabel->convertPointFromView(event.scenePos, nullptr);
    // Iterates over a copy because the delegate may refill the popup during the call, which
    // changes m_matchViewArr and deletes the rows.
    const QList<PXMatchRowView*> rows = m_matchViewArr;
    for (PXMatchRowView* row : rows) {
        // The hit area reaches 8 units beyond the row on each side, so neighbours can overlap; the
        // first match wins.
        if (row->frame().adjusted(-8, -8, 8, 8).contains(point)) {
            row->setBackgroundColor(kPressedRowColor);
            m_mathLabel = row;
            // This comes last, after the row is marked, and is followed by a return: the row may
            // no longer exist once the delegate has run.
            tellDelegate(row->originalLatex());
            return;
        }
    }
}

void PXMatchFormulaView::mouseUp(const ViewEvent&)
{
    // The membership test compares pointers only, so the row is dereferenced only while it is
    // still in the current page.
    if (m_mathLabel && m_matchViewArr.contains(m_mathLabel))
        m_mathLabel->setBackgroundColor(std::nullopt);
}

void PXMatchFormulaView::mouseMoved(const ViewEvent& event)
{
    const QPointF point = m_functionLabel->convertPointFromView(event.scenePos, nullptr);
    for (PXMatchRowView* row : m_matchViewArr) {
        // Each row goes back to black before the hit test, which is what clears the highlight of a
        // row the pointer has left. m_mathLabel keeps its last value when no row is hit.
        row->setTextColor(Qt::black);
        if (row->frame().adjusted(-8, -8, 8, 8).contains(point)) {
            m_mathLabel = row;
            row->setTextColor(kHoveredRowColor);
        }
    }
}

void PXMatchFormulaView::updateTrackingAreas()
{
    // The old areas are removed first, otherwise each getViewSize() call would add another pair.
    // Only the second area asks for MouseMoved, which the hover colour depends on.
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    if (m_contentViewArea)
        removeTrackingArea(m_contentViewArea.get());
    m_contentViewArea = std::make_shared<TrackingArea>(
        frame(),
        TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow | TrackingArea::ActiveAlways |
            TrackingArea::AssumeInside | TrackingArea::EnabledDuringMouseDrag,
        this);
    addTrackingArea(m_contentViewArea);
    m_trackingArea = std::make_shared<TrackingArea>(
        bounds(),
        TrackingArea::MouseEnteredAndExited | TrackingArea::MouseMoved | TrackingArea::ActiveInKeyWindow |
            TrackingArea::AssumeInside | TrackingArea::InVisibleRect | TrackingArea::EnabledDuringMouseDrag,
        this);
    addTrackingArea(m_trackingArea);
}

// ---------------------------------------------------------------------------
// Close, help, hide

QWidget* PXMatchFormulaView::viewControllerSupportView() const
{
    // There is no scene until the popup has been added to one. The result is the view itself,
    // which anchorInViewport() casts back to reach its viewport.
    if (!scene())
        return nullptr;
    const QList<QGraphicsView*> views = scene()->views();
    return views.isEmpty() ? nullptr : views.first();
}

QRectF PXMatchFormulaView::anchorInViewport(const ViewItem* item, QWidget** viewport) const
{
    // On failure *viewport is set to null and the rectangle is empty; callers test the viewport,
    // not the rectangle.
    auto* view = qobject_cast<QGraphicsView*>(viewControllerSupportView());
    *viewport = view ? view->viewport() : nullptr;
    if (!view)
        return {};
    const QRectF sceneRect = item->mapRectToScene(item->boundingRect());
    const QRect local = view->mapFromScene(sceneRect).boundingRect();
    // The popover takes y-up rectangles for a widget that is not flipped.
    const int h = view->viewport()->height();
    // In a viewport 600 high, a button at y 100 with height 20 gets y 480, its distance from the
    // bottom edge.
    return QRectF(local.x(), h - local.y() - local.height(), local.width(), local.height());
}

void PXMatchFormulaView::removeView()
{
    QWidget* viewport = nullptr;
    const QRectF anchor = anchorInViewport(m_deleteButton, &viewport);
    if (!viewport)
        return;
    auto* alert = new Alert;
    alert->setAlertStyle(Alert::Style::Warning);
    alert->setIcon(PXWidgetResources::imageNamed(QStringLiteral("Icon")));
    alert->setMessageText(trMatch("Close_Formula_Match", "Do you want to exit formula matching?"));
    alert->setInformativeText(trMatch("Formula_Close_Sign", "Can be opened again in Edit after exit"));
    // The order of the buttons is a contract with exitAlertDidEnd(): the first returns
    // kFirstButtonReturn, the second one more, and Cancel matches neither and changes nothing.
    alert->addButtonWithTitle(trMatch("Exit_permanently", "Exit permanently"));
    alert->addButtonWithTitle(trMatch("Close_At_This_Time", "Exit at this time"));
    alert->addButtonWithTitle(PXWidgetResources::localizedString(QStringLiteral("Cancel"), QStringLiteral("Localize")));
    QPointer<QObject> weakSelf(m_context.get());
    VUAlertPopover::showWithAlert(
        alert,
        [this, weakSelf](qint64 result) {
            if (weakSelf)
                exitAlertDidEnd(result);
        },
        anchor, viewport, PXPopover::Edge::MinY);
}

void PXMatchFormulaView::exitAlertDidEnd(qint64 result)
{
    if (result == Alert::kFirstButtonReturn) {
        // The setting is written before the notification goes out, so observers that read it see
        // the new value. The second button hides the popup without storing anything.
        UserDefaults::standard().setBool(QStringLiteral("CloseRazeri"), true);
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("formulaMatchOpenStateChanged"));
        hide();
    } else if (result == Alert::kFirstButtonReturn + 1) {
        hide();
    }
}

QSizeF PXMatchFormulaView::getLabelSizeWithString(const QString& text, const QFont& font, QSizeF maxSize)
{
    // The fixed width of 228 applies here whatever maxSize is.
    if (text.isEmpty())
        return QSizeF(228, 0);
    const QRectF r = QFontMetricsF(font).boundingRect(QRectF(QPointF(0, 0), maxSize),
                                                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return QSizeF(r.width() + 10, r.height() + 5);
}

void PXMatchFormulaView::help()
{
    QPointer<QObject> weakSelf(m_context.get());
    // The context object serves as the timer's receiver, so Qt drops the call if the popup is
    // destroyed before the next turn.
    QTimer::singleShot(0, m_context.get(), [this, weakSelf] {
        if (!weakSelf)
            return;
        QWidget* viewport = nullptr;
        const QRectF anchor = anchorInViewport(m_helpButton, &viewport);
        if (!viewport)
            return;
        const QString text = trMatch("Formula_Description",
                                  "Formula match according to the input word. This function can be turned on / "
                                  "off in menu Edit-Formula Match.");
        // A plain string measures in the default text font of 12 points.
        const QSizeF size = getLabelSizeWithString(text, PXWidgetResources::systemFont(12), QSizeF(228, 1000));
        auto* root = new PXPopoverRootView;
        root->setContentColor(QColor(245, 246, 247));
        // The extra 24 is a 12-unit margin on either side of the text. For a measured height of 60
        // the root is 112 high and the field 80, placed at y 16, which leaves 16 above and below.
        root->resize(int(std::ceil(size.width() + 24)), int(std::ceil(size.height() + 52)));
        auto* field = new QLabel(text, root);
        field->setWordWrap(true);
        field->setFont(PXWidgetResources::systemFont(13));
        field->setStyleSheet(QStringLiteral("color: rgb(85, 85, 85); background: transparent;"));
        const int fieldHeight = int(std::ceil(size.height() + 20));
        field->setGeometry(12, root->height() - 16 - fieldHeight, int(std::ceil(size.width())), fieldHeight);
        auto* popover = new PXPopover(viewport);
        popover->setBehavior(PXPopover::Behavior::Transient);
        popover->setContentView(root);
        // Deletion is deferred because the popover is still emitting this signal when the slot
        // runs.
        QObject::connect(popover, &PXPopover::didClose, popover, &QObject::deleteLater);
        popover->showRelativeToRect(anchor, viewport, PXPopover::Edge::MinY);
    });
}

// Rows, page number and list all survive, so showing the popup again brings back the same page.
void PXMatchFormulaView::hide()
{
    setHidden(true);
}

// ---- lookalike suggestions ----------------------------------------------------

QString PXMatchFormulaView::lookKey(const QString& latex)
{
    // Parsing here would replace the builder's shared current string, so it is saved and put back
    // right after.
    const std::optional<QString> saved = MTMathListBuilder::buildingString();
    qint64 location = 0;
    MTParseError error;
    const MTMathListPtr list = MTMathListBuilder::buildFromString(latex, location, &error);
    MTMathListBuilder::setBuildingString(saved);
    // Writing the parsed list back gives different spellings of one formula a common form. LaTeX
    // that does not parse is used as it stands.
    QString written = list ? MTMathListBuilder::mathListToString(list) : latex;
    static const QRegularExpression command(QStringLiteral("\\\\([A-Za-z]+)"));
    QString key;
    qsizetype at = 0;
    for (auto it = command.globalMatch(written); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        key += written.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        const MTMathAtomPtr atom = MTMathAtomFactory::atomForLatexSymbolName(name);
        // "\sin" is an operator whose nucleus is its own name, so it becomes "sin". A command
        // whose nucleus differs from its name, or that is no large operator, keeps its backslash.
        key += atom && atom->type() == kMTMathAtomLargeOperator && atom->nucleus() == name ? name : m.captured();
        at = m.capturedEnd();
    }
    key += written.mid(at);
    // Spaces go last: removed earlier, "\sin x" would become "\sinx" and the pattern would read
    // one unknown command. Here it ends as "sinx".
    key.remove(u' ');
    return key;
}

// Keys are used only for comparing; the output holds the original text of the first suggestion
// with each key, so "x y" followed by "xy" leaves "x y". The filling methods do not call this, so
// a list has to be filtered before addLatexArr().
QStringList PXMatchFormulaView::withoutLookalikes(const QStringList& latexArr)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& latex : latexArr) {
        const QString key = lookKey(latex);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.append(latex);
    }
    return out;
}
