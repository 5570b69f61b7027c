/*
 * Shows map models as a row of tabs that can be selected, closed and dragged into another order.
 * The bar keeps models and cells in two parallel lists, where the same index belongs to the same
 * tab, so adding, removing and moving change both together. A cell turns mouse input into calls on
 * its bar, which updates the lists and the selection and informs the delegate. While a tab is
 * dragged, a preview cell covers it and neighbours swap places one at a time; the release lays all
 * tabs out in their slots again.
 */
#include "projects/PXLabelBar.h"

#include "common/widgets/WidgetResources.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

#include <cmath>

namespace {

// One switch shared by all bars in the process.
bool &animationSwitch()
{
    static bool on = true;
    return on;
}

constexpr int kAnimationMs = 150;
// The widest slot a tab gets; slots become narrower once the tabs no longer fit.
constexpr double kSlotWidth = 200;

} // namespace

// ---- PXLabelBarCell ---------------------------------------------------------------

PXLabelBarCell::PXLabelBarCell(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("labelBarCell"));
    m_titleLabel = new QLabel(this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // The label covers the full width of the cell, so it must let the mouse through for the cell
    // to be pressed and dragged. The close button is created after it and therefore lies on top.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = m_titleLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    m_titleLabel->setPalette(pal);
    m_cancelBtn = new QToolButton(this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelBtn->setAutoRaise(true);
    const QIcon close = PXWidgetResources::imageNamed(QStringLiteral("tag_close"));
    m_cancelBtn->setIcon(close);
    if (close.isNull())
        m_cancelBtn->setText(QStringLiteral("\u00D7"));   // without the image, a multiplication sign
    m_cancelBtn->setIconSize(QSize(12, 12));
    m_cancelBtn->hide();
    connect(m_cancelBtn, &QToolButton::clicked, this, [this] { cancelBtnAction(); });
    setAttribute(Qt::WA_Hover);
    setGeometry(frame);
    // A hidden widget receives its resize event only when it is shown, so the children are placed
    // directly here.
    placeSubviews();
}

QColor PXLabelBarCell::backgroundColor(bool selected)
{
    return selected ? QColor(244, 244, 244) : QColor(219, 219, 219);
}

// Changes only how the cell is painted. Which tab is selected is kept by the bar, which has to
// call this on both the old and the new cell.
void PXLabelBarCell::setIsSelected(bool on)
{
    m_isSelected = on;
    update();
}

void PXLabelBarCell::setTitle(const QString &text)
{
    m_title = text;
    m_titleLabel->setText(text);
}

void PXLabelBarCell::cancelBtnAction()
{
    if (m_cancelBlock)
        m_cancelBlock(this);
}

// At a height of 30 the label is 22 high from y 4 and the button sits at y 5. The label's height
// stops at 0 for cells lower than 8.
void PXLabelBarCell::placeSubviews()
{
    const int w = width(), h = height();
    m_titleLabel->setGeometry(0, 4, w, qMax(0, h - 8));
    m_cancelBtn->setGeometry(5, int((h - 20) * 0.5), 20, 20);
}

void PXLabelBarCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSubviews();
}

void PXLabelBarCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColor(m_isSelected));
    p.setPen(QColor(155, 155, 155));
    // The outline is drawn one pixel past the rectangle's width and height, so it is shrunk to
    // keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PXLabelBarCell::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (window() && window()->isActiveWindow())
        m_cancelBtn->show();
}

void PXLabelBarCell::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (window() && window()->isActiveWindow())
        m_cancelBtn->hide();
}

void PXLabelBarCell::mousePressEvent(QMouseEvent *event)
{
    PXLabelBar *bar = m_labelBar;
    if (!bar || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = false;
    // A press in the close button's area does not select the tab, even while the button is hidden.
    // A tab that is already selected is skipped, so the delegate is not told again.
    if (!m_cancelBtn->geometry().contains(event->position().toPoint()) && bar->selectedCell() != this)
        bar->setSelectedCell(this);
    // Points are kept in the bar's coordinates, because the cell moves under the pointer and its
    // own coordinates would move along. The origin is the place from which the drag distance is
    // measured.
    const QPointF inBar = mapTo(bar, event->position().toPoint());
    bar->setDragPoint(inBar);
    m_lastTouchPoint = inBar;
    m_originPoint = pos();
}

// Moves the cell with the pointer and swaps it with a neighbour once it is half a tab away from
// its origin. The preview, raised above the other cells, follows it at the same place.
void PXLabelBarCell::mouseMoveEvent(QMouseEvent *event)
{
    PXLabelBar *bar = m_labelBar;
    if (!bar || !(event->buttons() & Qt::LeftButton))
        return;
    const qint64 i = bar->indexOfCell(this);
    const qint64 n = bar->items().size();
    if (i < 0)
        return;
    const double w = width();
    m_dragging = true;
    bar->setDragCell(this);
    PXLabelBarCell *preview = bar->previewCell();
    preview->setGeometry(geometry());
    preview->setTitle(m_title);
    preview->show();
    preview->raise();

    const QPointF p = mapTo(bar, event->position().toPoint());
    const double dx = p.x() - m_lastTouchPoint.x();
    m_lastTouchPoint = p;
    double x = pos().x();
    // Positive when the cell is left of its origin, negative when it is right of it.
    double offset = m_originPoint.x() - (x + dx);
    // Keeps the cell between the first and the last place. For index 1 of 4 tabs and a width of
    // 201, the offset is held between -402 and 201.
    if (offset >= double(i) * w) {
        x = 0;
        offset = double(i) * w;
    } else if (offset <= -double(n - i - 1) * w) {
        x = m_originPoint.x() + double(n - i - 1) * w;
        offset = -double(n - i - 1) * w;
    } else {
        x += dx;
    }
    move(int(std::lround(x)), pos().y());
    preview->move(int(std::lround(x)), preview->pos().y());
    const double r = offset / w;
    if (offset > 0) {
        PXLabelBarCell *left = bar->cellAtIndex(i - 1);
        // True from half a width on: with 201, an offset of 100 gives 0 and 101 gives 1. After the
        // swap the origin is one slot of 200 further left, so 101 becomes -99 and the tabs do not
        // swap straight back.
        if (int(r + 0.5) == 1 && left) {
            // The neighbour's place must be read before the neighbour is moved out of it.
            m_originPoint = left->pos();
            left->move(int(std::lround(left->pos().x() + w)), left->pos().y());
            bar->insertItemAtIndex(i, i - 1);
        }
    } else {
        PXLabelBarCell *right = bar->cellAtIndex(i + 1);
        // The mirror of the case above, for an offset of minus half a width or less. Past the last
        // tab cellAtIndex gives null and nothing is swapped.
        if (int(0.5 - r) == 1 && right) {
            m_originPoint = right->pos();
            right->move(int(std::lround(right->pos().x() - w)), right->pos().y());
            bar->insertItemAtIndex(i, i + 1);
        }
    }
}

void PXLabelBarCell::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    // The press's implicit grab brings the release here; the bar ends it.
    if (m_labelBar && event->button() == Qt::LeftButton)
        m_labelBar->barMouseUp();
}

// ---- PXLabelBar ---------------------------------------------------------------------------

PXLabelBar::PXLabelBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("labelBar"));
    // Any window's resize lays the tabs out again.
    qApp->installEventFilter(this);
}

PXLabelBar::~PXLabelBar()
{
    qApp->removeEventFilter(this);
}

void PXLabelBar::setAnimationsEnabled(bool on)
{
    animationSwitch() = on;
}

bool PXLabelBar::animationsEnabled()
{
    return animationSwitch();
}

// Sees the events of the whole application, so the type is tested first. Only resizes of windows
// count, and the tabs then jump to their slots so as to keep up with the window.
bool PXLabelBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow())
            layoutCellsWithAnimationEnable(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Made on first use. It is not in the list of cells, so the layout leaves it alone, and it lets
// the mouse through to the cells below.
PXLabelBarCell *PXLabelBar::previewCell()
{
    if (!m_previewCell) {
        m_previewCell = new PXLabelBarCell(QRect(), this);
        m_previewCell->setObjectName(QStringLiteral("previewCell"));
        m_previewCell->setIsSelected(true);
        m_previewCell->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_previewCell->hide();
    }
    return m_previewCell;
}

// Marks the cell, stores its index and then tells the delegate. The cell must already be in the
// list, or the index would be -1.
void PXLabelBar::setSelectedCell(PXLabelBarCell *cell)
{
    if (m_selectedCell)
        m_selectedCell->setIsSelected(false);
    if (!cell)
        return;
    m_selectedCell = cell;
    cell->setIsSelected(true);
    m_selectedIndex = indexOfCell(cell);
    if (m_delegate)
        m_delegate->labelBarDidChangeSelectedItemAtIndex(this, m_selectedIndex);
}

qint64 PXLabelBar::indexOfCell(PXLabelBarCell *cell) const
{
    return m_labelCells.indexOf(cell);
}

PXLabelBarCell *PXLabelBar::cellAtIndex(qint64 i) const
{
    return i >= 0 && i < m_labelCells.size() ? m_labelCells[i] : nullptr;
}

// The model and the cell are both in their lists before the cell is selected, so the delegate
// receives the new tab's index. The cell starts with no width and the layout gives it its slot.
void PXLabelBar::addItem(const PXMapModelPtr &item)
{
    if (!item)
        return;
    m_items.append(item);
    auto *cell = new PXLabelBarCell(QRect(0, 0, 0, height()), this);
    QPointer<PXLabelBar> self(this);
    cell->setCancelBlock([self](PXLabelBarCell *c) {
        if (self)
            self->closeCell(c);
    });
    cell->setTitle(item->name());
    cell->setLabelBar(this);
    cell->show();
    m_labelCells.append(cell);
    setSelectedCell(cell);
    layoutCellsWithAnimationEnable(true);
}

// The index must be valid in both lists. The first remaining tab is selected even if another one
// was closed, and the delegate hears of that before the removal: closing index 2 of three reports
// a selection of 0, then a cancel of 2.
void PXLabelBar::removeCellAt(qint64 i)
{
    m_items.removeAt(i);
    PXLabelBarCell *cell = m_labelCells.takeAt(i);
    if (cell == m_selectedCell)
        m_selectedCell = nullptr;
    cell->hide();
    // The call may come from the click of the cell's own close button, which is still being
    // handled, so the cell is deleted later.
    cell->deleteLater();
    if (!m_labelCells.isEmpty()) {
        setSelectedCell(m_labelCells.first());
    } else {
        // No tab remains: nothing is selected.
        m_selectedCell = nullptr;
        m_selectedIndex = -1;
    }
    if (m_delegate)
        m_delegate->labelBarDidCancelItemAtIndex(this, i);
}

void PXLabelBar::closeCell(PXLabelBarCell *cell)
{
    const qint64 i = indexOfCell(cell);
    if (i >= 0 && i < m_items.size())
        removeCellAt(i);
    layoutCellsWithAnimationEnable(true);
}

void PXLabelBar::removeItem(const PXMapModelPtr &item)
{
    const qint64 i = m_items.indexOf(item);
    // Returns when the model has no cell at its index, since removeCellAt takes from both lists.
    if (i >= 0 && m_labelCells.size() <= i)
        return;
    if (i >= 0)
        removeCellAt(i);
    layoutCellsWithAnimationEnable(true);
}

// Selects from the program's side: unlike setSelectedCell it does not call the delegate. A null or
// unknown model clears the selection.
void PXLabelBar::selectedItem(const PXMapModelPtr &item)
{
    const qint64 i = item ? m_items.indexOf(item) : -1;
    if (i >= 0 && i < m_labelCells.size()) {
        if (m_selectedCell)
            m_selectedCell->setIsSelected(false);
        m_selectedCell = m_labelCells[i];
        m_selectedCell->setIsSelected(true);
        m_selectedIndex = i;
        return;
    }
    if (i < 0) {
        if (m_selectedCell)
            m_selectedCell->setIsSelected(false);
        m_selectedIndex = -1;
        m_selectedCell = nullptr;
    }
}

// The tab keeps its cell, place and selection; only its model and title change, and the delegate
// is not told.
void PXLabelBar::replaceItem(const PXMapModelPtr &item, const PXMapModelPtr &toItem)
{
    const qint64 i = m_items.indexOf(item);
    if (i < 0 || i >= m_labelCells.size() || !toItem)
        return;
    m_labelCells[i]->setTitle(toItem->name());
    m_items[i] = toItem;
}

void PXLabelBar::insertItemAtIndex(qint64 from, qint64 to)
{
    if (from < 0 || from >= m_items.size() || to < 0 || to >= m_items.size())
        return;
    // Taking out comes before putting in, so the target is the final index: moving 0 to 2 in A, B,
    // C gives B, C, A.
    m_items.insert(to, m_items.takeAt(from));
    m_labelCells.insert(to, m_labelCells.takeAt(from));
    // The selected cell stays the same, but its index may have shifted in the move.
    if (m_selectedCell)
        m_selectedIndex = indexOfCell(m_selectedCell);
    if (m_delegate)
        m_delegate->labelBarDidInsertItemFromIndex(this, from, to);
}

QList<QRectF> PXLabelBar::slotFrames(int n, double barWidth, double height)
{
    QList<QRectF> out;
    if (n <= 0)
        return out;
    // A bar of 1000 gives three tabs 200 each, at 0, 200 and 400, and six tabs 166.67 each. Every
    // frame is one wider than its slot, so adjoining outlines fall on each other.
    const double s = barWidth > n * kSlotWidth ? kSlotWidth : barWidth / n;
    double x = 0;
    for (int i = 0; i < n; ++i, x += s)
        out.append(QRectF(x, 0, s + 1, height));
    return out;
}

void PXLabelBar::layoutCellsWithAnimationEnable(bool animate)
{
    const QList<QRectF> frames = slotFrames(int(m_items.size()), width(), height());
    for (int i = 0; i < m_labelCells.size() && i < frames.size(); ++i) {
        PXLabelBarCell *cell = m_labelCells[i];
        // Rounded edge by edge, so neighbours keep their one-point overlap.
        const int left = int(std::lround(frames[i].left()));
        // With slots of 166.67 the first tab ends at 168 and the second starts at 167.
        const int right = int(std::lround(frames[i].right()));
        const QRect target(left, cell->y(), right - left, cell->height() > 0 ? cell->height() : height());
        // A hidden bar, or one with animations switched off, is set at once.
        if (animate && animationSwitch() && isVisible()) {
            // No start value is set, so the cell glides from wherever it is, also after a drag.
            // The cell is the animation's parent and takes it along when deleted.
            auto *animation = new QPropertyAnimation(cell, "geometry", cell);
            animation->setDuration(kAnimationMs);
            animation->setEndValue(target);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            cell->setGeometry(target);
        }
    }
}

// Ends a drag, but also follows a plain click. The drag has moved cells by whole widths and left
// the dragged one between slots, so the layout brings them all into line.
void PXLabelBar::barMouseUp()
{
    if (m_previewCell)
        m_previewCell->hide();
    if (m_dragCell)
        m_dragCell->show();
    layoutCellsWithAnimationEnable(true);
}

void PXLabelBar::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    barMouseUp();
}

void PXLabelBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 240, 240));
}
