/*
 * Shows the project lists as a tree and a table, with delegates that paint the rows and, in one of
 * them, a button at the right end. The tree numbers its rows by what is visible from the top, so a
 * row number holds until something is expanded, collapsed or changed in the model. Both views note
 * each left press in m_clicks and wait out the double-click time before a lone click on the text
 * of an already selected row is reported to their delegate. A right press just sets
 * m_rightSelectedIndex, which menu actions read later. The button delegate filters the viewport's
 * events ahead of the view, so its presses do not reach the selection.
 */
#include "projects/PXOutlineView.h"

#include "common/PXStringUtil.h"
#include "common/widgets/ViewGeometry.h"
#include "projects/PXFileTreeModel.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QToolButton>

namespace {

constexpr int kIconSize = 16;
constexpr int kIconGap = 6;

} // namespace

// ---- PXTableCellView ---------------------------------------------------------------

PXTableCellView::PXTableCellView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 6, 0);
    layout->setSpacing(kIconGap);
    m_imageView = new QLabel(this);
    m_imageView->setFixedSize(kIconSize, kIconSize);
    m_imageView->setScaledContents(true);
    m_textField = new QLabel(this);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_funcBtn = new QToolButton(this);
    m_funcBtn->setObjectName(QStringLiteral("funcBtn"));
    m_funcBtn->setAutoRaise(true);
    m_funcBtn->setFixedSize(20, 20);
    layout->addWidget(m_imageView);
    layout->addWidget(m_textField, 1);
    layout->addWidget(m_funcBtn);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    connect(m_funcBtn, &QToolButton::clicked, this, [this] { funcBtnAction(); });
}

// The item is read at the click, so a cell that has been given another node hands over its present
// one.
void PXTableCellView::funcBtnAction()
{
    if (m_funcBlock)
        m_funcBlock(item());
}

// ---- PXTableRowView -------------------------------------------------------------------

QColor PXTableRowView::selectionColor(bool focusedInActiveWindow)
{
    return focusedInActiveWindow ? QColor(66, 150, 250) : QColor(220, 220, 220);
}

// The model decides the height of its rows from the width at hand; 200 stands in when the option
// names no view. Rows of other models keep the base height.
QSize PXTableRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (auto *model = qobject_cast<const PXFileTreeModel *>(index.model())) {
        const auto *list = qobject_cast<const QAbstractItemView *>(option.widget);
        s.setHeight(model->heightOfRow(index, list ? list->viewport()->width() : 200));
    }
    return s;
}

// For a row 200 wide at x 0 the text starts at 2 + 16 + 6 = 24. QRect's right() is the last pixel,
// 199, so the width is 175; a row too narrow gives 0 and not a negative width.
QRect PXTableRowView::textRect(const QRect &r, const QModelIndex &) const
{
    const int left = r.left() + 2 + kIconSize + kIconGap;
    return QRect(left, r.top(), qMax(0, r.right() - left), r.height());
}

void PXTableRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *list = qobject_cast<const QAbstractItemView *>(option.widget);
    if (list && list->indexWidget(index))
        return; // a cell widget shows the row
    painter->save();
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QIcon icon = [&] {
        const QVariant v = index.data(Qt::DecorationRole);
        if (v.canConvert<QImage>() && !v.value<QImage>().isNull())
            return QIcon(QPixmap::fromImage(v.value<QImage>()));
        return v.value<QIcon>();
    }();
    const QRect iconRect(r.left() + 2, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize);
    if (!icon.isNull())
        icon.paint(painter, iconRect);
    const QRect textRect = PXTableRowView::textRect(r, index);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString shown = option.fontMetrics.elidedText(name, Qt::ElideMiddle, textRect.width());
    const QString key = index.data(PXFileTreeModel::KeyTextRole).toString();
    const auto *outline = qobject_cast<const PXOutlineView *>(list);
    // White text belongs to the blue band of a focused selection. In a table outline is null, and
    // the text stays dark.
    painter->setPen(selected && outline && outline->drawsFocusedSelection() ? QColor(Qt::white) : QColor(51, 51, 51));
    // The hits are positions in the full name. An elided text has other positions, so it is drawn
    // plain by the other branch.
    if (!key.isEmpty() && shown == name) {
        // Search hits marked behind the text.
        const PXStyledText styled = PXStringUtil::highlightedStringForHeightLightKey(name, key);
        QTextLayout layout(styled.string(), option.font);
        QList<QTextLayout::FormatRange> ranges;
        for (const auto &run : styled.runs(PXStyledText::Attribute::BackgroundColor)) {
            QTextLayout::FormatRange fr;
            fr.start = run.start;
            fr.length = run.length;
            fr.format.setBackground(run.color.toQColor());
            ranges.append(fr);
        }
        // Underlines are ranges of their own, added to the backgrounds; a stretch of text can
        // carry both.
        for (const auto &run : styled.runs(PXStyledText::Attribute::UnderlineColor)) {
            QTextLayout::FormatRange fr;
            fr.start = run.start;
            fr.length = run.length;
            fr.format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            fr.format.setUnderlineColor(run.color.toQColor());
            ranges.append(fr);
        }
        layout.setFormats(ranges);
        layout.beginLayout();
        // One line is laid out: the name is known to fit, as it was not elided. Its height centres
        // it in the row below.
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect.width());
        layout.endLayout();
        layout.draw(painter, QPointF(textRect.left(), textRect.top() + (textRect.height() - line.height()) / 2));
    } else {
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
    painter->restore();
}

// ---- PXButtonRowView ------------------------------------------------------------------

namespace {

// The cell's layout: margins 4 and 6, the icon, the name, the button.
constexpr int kCellLeft = 4;
constexpr int kCellRight = 6;
constexpr int kButtonSize = 20;

// The model may hand out an image or an icon. A null image falls through to the icon, which is
// null too when the value cannot be converted.
QIcon decorationIcon(const QModelIndex &index)
{
    const QVariant v = index.data(Qt::DecorationRole);
    if (v.canConvert<QImage>() && !v.value<QImage>().isNull())
        return QIcon(QPixmap::fromImage(v.value<QImage>()));
    return v.value<QIcon>();
}

} // namespace

// Takes over the view's rows at once, as delegate and as filter on its viewport. Mouse tracking is
// needed for the hover effect, since moves without a held button are not delivered otherwise.
PXButtonRowView::PXButtonRowView(QAbstractItemView *view) : PXTableRowView(view), m_view(view)
{
    view->setItemDelegate(this);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

// Where the button of a row lies in the viewport, or an empty rectangle for a row without one or
// not laid out. A row 200 x 28 at the origin gives x = 200 - 6 - 20 = 174 and y = (28 - 20) / 2 =
// 4.
QRect PXButtonRowView::buttonRect(const QModelIndex &index) const
{
    if (!m_view || !rowHasButton(index))
        return {};
    const QRect r = m_view->visualRect(index);
    if (r.isEmpty())
        return {};
    return QRect(r.left() + r.width() - kCellRight - kButtonSize, r.top() + (r.height() - kButtonSize) / 2, kButtonSize,
                 kButtonSize);
}

// Leaves room for the button where there is one. For a row 200 wide at x 0 the text starts at 4 +
// 16 + 6 = 26; it ends at 194 without a button, 168 wide, and at 168 with one, 142 wide.
QRect PXButtonRowView::textRect(const QRect &r, const QModelIndex &index) const
{
    const int left = r.left() + kCellLeft + kIconSize + kIconGap;
    int right = r.left() + r.width() - kCellRight;
    if (rowHasButton(index))
        right -= kButtonSize + kIconGap;
    return QRect(left, r.top(), qMax(0, right - left), r.height());
}

void PXButtonRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect r = option.rect;
    const auto *outline = qobject_cast<const PXOutlineView *>(option.widget);
    const bool selected = option.state & QStyle::State_Selected;
    const QRect iconRect(r.left() + kCellLeft, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize);
    const QVariant decoration = index.data(Qt::DecorationRole);
    // An image is scaled straight into its place with smoothing, without being turned into a
    // pixmap and icon at each paint.
    if (decoration.canConvert<QImage>() && !decoration.value<QImage>().isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(iconRect, decoration.value<QImage>());
    } else if (const QIcon icon = decorationIcon(index); !icon.isNull()) {
        icon.paint(painter, iconRect);
    }
    const QRect text = textRect(r, index);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->setPen(selected && outline && outline->drawsFocusedSelection() ? QColor(Qt::white) : QColor(51, 51, 51));
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      option.fontMetrics.elidedText(name, Qt::ElideMiddle, text.width()));
    if (rowHasButton(index)) {
        // The same sums as in buttonRect, but on the rectangle being painted. Change both
        // together, or clicks will miss the drawn button.
        const QRect button(r.left() + r.width() - kCellRight - kButtonSize, r.top() + (r.height() - kButtonSize) / 2,
                           kButtonSize, kButtonSize);
        // Raised while hovered, darker while held down.
        const bool down = m_pressed.isValid() && m_pressed == index;
        if (down || (m_hovered.isValid() && m_hovered == index)) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(down ? QColor(0, 0, 0, 60) : QColor(0, 0, 0, 25));
            painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        if (!m_icon.isNull()) {
            // The button's image is drawn once a device pixel ratio.
            const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
            // Made again when the ratio changes, for example when the window moves to another
            // screen. The logical size is 20 - 4 = 16, matching the 2 pixel inset below.
            if (m_iconPixmap.isNull() || m_iconPixmap.devicePixelRatio() != dpr)
                m_iconPixmap = m_icon.pixmap(QSize(kButtonSize - 4, kButtonSize - 4), dpr);
            painter->drawPixmap(button.adjusted(2, 2, -2, -2), m_iconPixmap);
        } else {
            painter->setPen(QColor(51, 51, 51));
            painter->drawText(button, Qt::AlignCenter, m_text);
        }
    }
    painter->restore();
}

// Hit test for the button. A point in another column is taken back to column 0, whose index the
// hovered and pressed marks use; a point beside the button gives an invalid index.
QModelIndex PXButtonRowView::buttonIndexAt(const QPoint &point) const
{
    if (!m_view)
        return {};
    QModelIndex index = m_view->indexAt(point);
    if (index.isValid() && index.column() != 0)
        index = index.siblingAtColumn(0);
    return buttonRect(index).contains(point) ? index : QModelIndex();
}

// Repaints just the row left and the row entered. Moves within one button return at once, as the
// index is the same.
void PXButtonRowView::setHovered(const QModelIndex &index)
{
    if (QModelIndex(m_hovered) == index)
        return;
    const QPersistentModelIndex before = m_hovered;
    m_hovered = index;
    if (!m_view)
        return;
    if (before.isValid())
        m_view->update(before);
    if (index.isValid())
        m_view->update(index);
}

// Sees the viewport's events before the list does. Returning true keeps an event from the list;
// what breaks out of the switch goes on to the base filter.
bool PXButtonRowView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_view || watched != m_view->viewport())
        return PXTableRowView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click. Taking it as a press lets two
    // quick clicks run the block twice and keeps the list from seeing a double click.
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const QModelIndex index = buttonIndexAt(mouse->position().toPoint());
        if (!index.isValid())
            break;
        // The button takes the press: the row is not selected.
        m_pressed = index;
        m_view->update(index);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        setHovered(buttonIndexAt(mouse->position().toPoint()));
        // While the button is held the list gets no moves, so no drag or selection starts from it.
        return m_pressed.isValid();
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release that follows no press on a button belongs to the list and is passed on.
        if (mouse->button() != Qt::LeftButton || !m_pressed.isValid())
            break;
        // Copied and cleared before the block runs, so the button is no longer held down when the
        // block opens a question or changes the list.
        const QModelIndex pressed = m_pressed;
        m_pressed = QPersistentModelIndex();
        m_view->update(pressed);
        // A click: the release ends on the button it pressed.
        if (buttonIndexAt(mouse->position().toPoint()) == pressed && m_block) {
            auto *model = qobject_cast<PXFileTreeModel *>(m_view->model());
            // The shared pointer keeps the node alive during the block, even if the block takes
            // its row away.
            if (const std::shared_ptr<PXTreeNode> item = model ? model->sharedTreeNodeOf(pressed) : nullptr)
                m_block(item);
        }
        return true;
    }
    case QEvent::Leave:
        // No move arrives once the pointer is outside, so the hover mark has to be taken off here.
        setHovered({});
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        if (buttonIndexAt(help->pos()).isValid() && !m_toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), m_toolTip, m_view->viewport());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return PXTableRowView::eventFilter(watched, event);
}

// ---- PXOutlineView ----------------------------------------------------------------------

PXOutlineView::PXOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    // The model may give each row its own height, so the view must not take the first row's height
    // for all.
    setUniformRowHeights(false);
    setItemDelegate(new PXTableRowView(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Rows count from the top: a rectangle of a row (rectOfRow) is given to
    // a popover with the viewport as it is.
    NSView::setFlipped(viewport(), true);
}

// Counts what is laid out: children of a collapsed row are left out. The walk visits each visible
// row, so avoid calling it for every row of a long list.
int PXOutlineView::numberOfRows() const
{
    int n = 0;
    for (QModelIndex i = model() ? model()->index(0, 0) : QModelIndex(); i.isValid(); i = indexBelow(i))
        ++n;
    return n;
}

// Steps down from the top; past the last row the index is invalid. With A open over its child B
// and followed by C, row 2 is C; with A collapsed, C is row 1.
QModelIndex PXOutlineView::indexOfRow(int row) const
{
    if (row < 0 || !model())
        return {};
    QModelIndex i = model()->index(0, 0);
    for (int r = 0; i.isValid() && r < row; ++r)
        i = indexBelow(i);
    return i;
}

// The reverse of indexOfRow: -1 for an index that is invalid or hidden under a collapsed parent.
int PXOutlineView::rowOfIndex(const QModelIndex &index) const
{
    if (!index.isValid() || !model())
        return -1;
    // Visible only when every ancestor is expanded.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        if (!isExpanded(p))
            return -1;
    int r = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++r)
        if (i == index)
            return r;
    return -1;
}

int PXOutlineView::rowAtPoint(const QPoint &viewportPoint) const
{
    const QModelIndex i = indexAt(viewportPoint);
    return i.isValid() ? rowOfIndex(i) : -1;
}

// With several rows selected the current one counts, as long as it is itself selected; after a row
// is deselected it can be current without being selected. Otherwise the first selected row is
// taken, and -1 means none.
int PXOutlineView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return rowOfIndex(current);
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rowOfIndex(rows.first());
}

QList<int> PXOutlineView::selectedRows() const
{
    QList<int> out;
    if (!selectionModel())
        return out;
    // Selected rows under a collapsed parent have no row number and are left out. The selection
    // model's order need not be that of the screen, hence the sort.
    for (const QModelIndex &i : selectionModel()->selectedRows())
        if (const int r = rowOfIndex(i); r >= 0)
            out.append(r);
    std::sort(out.begin(), out.end());
    return out;
}

// Row numbers out of range are skipped. Without extend the given rows replace the selection, so an
// empty list clears it.
void PXOutlineView::selectRowIndexes(const QList<int> &rows, bool extend)
{
    if (!selectionModel())
        return;
    QItemSelection selection;
    QModelIndex last;
    for (int r : rows) {
        const QModelIndex i = indexOfRow(r);
        if (i.isValid()) {
            selection.select(i, i);
            last = i;
        }
    }
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect)
        | QItemSelectionModel::Rows;
    // The last valid row becomes the current one, which selectedRow prefers. NoUpdate keeps this
    // call from touching the selection, which the select below sets in one go.
    if (last.isValid())
        selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, flags);
}

// Changes what is shown as selected without running the code that answers a change of selection.
void PXOutlineView::showRowsSelected(const QList<int> &rows)
{
    // The view follows its selection model's signals, which are held back
    // here: it repaints itself.
    const QSignalBlocker block(selectionModel());
    selectRowIndexes(rows, false);
    viewport()->update();
}

// From the row's indented left edge to the right edge of the viewport; in a viewport 300 wide the
// last pixel is 299. A row scrolled away can give a rectangle outside the viewport, so callers
// test whether the two intersect.
QRect PXOutlineView::rectOfRow(int row) const
{
    const QModelIndex i = indexOfRow(row);
    if (!i.isValid())
        return {};
    QRect r = visualRect(i);
    r.setRight(viewport()->width() - 1);
    return r;
}

// Follows whatever shows the row: the cell widget's label, mapped to the viewport, else the row
// delegate's own text area, else the plain layout. handleClicks uses it to tell a click on the
// name from one on the icon or the button.
QRect PXOutlineView::textFieldRectOfRow(int row) const
{
    const QModelIndex i = indexOfRow(row);
    if (!i.isValid())
        return {};
    if (PXTableCellView *cell = cellAtRow(row))
        return QRect(cell->textField()->mapTo(viewport(), QPoint(0, 0)), cell->textField()->size());
    if (auto *rows = qobject_cast<PXTableRowView *>(itemDelegate()))
        return rows->textRect(visualRect(i), i);
    const QRect r = visualRect(i);
    return QRect(r.left() + 2 + kIconSize + kIconGap, r.top(), qMax(0, r.right() - (r.left() + 2 + kIconSize + kIconGap)),
                 r.height());
}

PXTableCellView *PXOutlineView::cellAtRow(int row) const
{
    return qobject_cast<PXTableCellView *>(indexWidget(indexOfRow(row)));
}

// The model's raw pointer, with no share in its ownership. Code that keeps the node for later
// takes treeNodeAtRow.
void *PXOutlineView::itemAtRow(int row) const
{
    const QModelIndex i = indexOfRow(row);
    return i.isValid() ? i.internalPointer() : nullptr;
}

std::shared_ptr<PXTreeNode> PXOutlineView::treeNodeAtRow(int row) const
{
    auto *m = qobject_cast<PXFileTreeModel *>(model());
    return m ? m->sharedTreeNodeOf(indexOfRow(row)) : nullptr;
}

// Gives -1 for another kind of model, for a node the model does not know and for one hidden under
// a collapsed parent.
int PXOutlineView::rowForTreeNode(const PXTreeNode *item) const
{
    auto *m = qobject_cast<PXFileTreeModel *>(model());
    return m ? rowOfIndex(m->indexOfTreeNode(item)) : -1;
}

// Opens this item alone: under a collapsed parent it stays out of sight until that one is opened
// too.
void PXOutlineView::expandItem(PXTreeNode *item)
{
    if (auto *m = qobject_cast<PXFileTreeModel *>(model()))
        if (const QModelIndex i = m->indexOfTreeNode(item); i.isValid())
            expand(i);
}

// Collapsing just the item leaves the state of the rows below it as it was, so they show as before
// when it is opened again. With collapseChildren they are closed as well.
void PXOutlineView::collapseItem(PXTreeNode *item, bool collapseChildren)
{
    auto *m = qobject_cast<PXFileTreeModel *>(model());
    if (!m)
        return;
    const QModelIndex i = m->indexOfTreeNode(item);
    if (!i.isValid())
        return;
    if (collapseChildren) {
        // A stack in place of recursion. For A over B over C it takes A and adds B, takes B and
        // adds C, and ends with C, which has no rows to add.
        QList<QModelIndex> stack{i};
        while (!stack.isEmpty()) {
            const QModelIndex x = stack.takeLast();
            collapse(x);
            for (int r = 0; r < m->rowCount(x); ++r)
                stack.append(m->index(r, 0, x));
        }
    } else {
        collapse(i);
    }
}

bool PXOutlineView::isItemExpanded(const PXTreeNode *item) const
{
    auto *m = qobject_cast<PXFileTreeModel *>(model());
    return m && isExpanded(m->indexOfTreeNode(item));
}

// Decides between the blue band with white text and the grey one with dark text. drawRow and the
// row delegates both ask it, so band and text agree.
bool PXOutlineView::drawsFocusedSelection() const
{
    return window() && window()->isActiveWindow() && hasFocus();
}

void PXOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    if (selected) {
        QRect r = option.rect;
        // The band starts at the left edge of the viewport and so covers the indentation of deeper
        // rows.
        r.setLeft(0);
        painter->fillRect(r, PXTableRowView::selectionColor(drawsFocusedSelection()));
    }
    QStyleOptionViewItem opt = option;
    // The band is already painted, so the option passed on no longer asks for a highlight or focus
    // mark over it.
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    QTreeView::drawRow(painter, opt, index);
}

void PXOutlineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // A right press never changes the selection.
        m_rightSelectedIndex = rowAtPoint(event->position().toPoint());
        event->accept();
        return;
    }
    m_clicks.mouseUp = false;
    // Read before the base class handles the press, which may change the selection. With row 3
    // selected, a press on 3 gives 3 before and after and is reported as the same row; a press on
    // 5 gives 3 and then 5 and is not.
    m_clicks.lastSelectedRow = selectedRow();
    m_clicks.pressedRow = rowAtPoint(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const int now = selectedRow();
    if (m_clicks.lastSelectedRow >= 0 && m_clicks.lastSelectedRow == now && m_delegate)
        m_delegate->outlineViewDidSelectedSameRow(this, now);
    // Comes after the selection has settled. The other buttons have returned by now and take no
    // part in click counting.
    collectPress(event->position().toPoint());
}

void PXOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    // The view's action: a click ends on the row it pressed.
    if (event->button() == Qt::LeftButton && m_clicks.pressedRow >= 0
        && rowAtPoint(event->position().toPoint()) == m_clicks.pressedRow)
        m_clicks.mouseUp = true;
    QTreeView::mouseReleaseEvent(event);
}

void PXOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click counts as a press as well.
    mousePressEvent(event);
    // The base handler is not called for a double click, so the signal is sent from here. It comes
    // after the press handling, with the selection already updated.
    if (event->button() == Qt::LeftButton) {
        const QModelIndex i = indexAt(event->position().toPoint());
        if (i.isValid())
            emit doubleClicked(i);
    }
}

// Each press starts its own timer. With an interval of 400 ms and presses at 0 and 200, the first
// timer fires at 400 and finds two presses, which is no single click, and the handler clears the
// list; the second fires at 600 and finds none.
void PXClickCollector::collect(QObject *owner, const QPoint &point, std::function<void()> fire)
{
    clickEvents.append(point);
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(QApplication::doubleClickInterval());
    // The owner is both the timer's parent and the context of the connection, so a view destroyed
    // within the interval gets no late call.
    QObject::connect(timer, &QTimer::timeout, owner, [timer, fire = std::move(fire)] {
        timer->deleteLater();
        fire();
    });
    timer->start();
    clickTimer = timer;
}

void PXOutlineView::collectPress(const QPoint &point)
{
    m_clicks.collect(this, point, [this] { handleClicks(); });
}

// Runs when a press has waited out the double-click time. The row must have been selected before
// the press: the click that first selects row 3 finds another row or -1 in lastSelectedRow, and a
// later lone click on it passes. A button still held, or let go over another row, leaves mouseUp
// false.
void PXOutlineView::handleClicks()
{
    const int row = selectedRow();
    // A click whose time ran out after the student went on elsewhere (a
    // press that took the keyboard, a node being typed into) starts no
    // rename: the field would take the keys meant for that place.
    if (m_clicks.clickEvents.size() == 1 && m_clicks.mouseUp && m_clicks.lastSelectedRow >= 0
        && m_clicks.lastSelectedRow == row && m_delegate && hasFocus()) {
        const QRect text = textFieldRectOfRow(row);
        if (text.contains(m_clicks.clickEvents.first()))
            m_delegate->outlineViewSingleClickAtTextFeildInCell(this, row);
    }
    // Emptied whether or not the click passed, so that the next press is counted from one again.
    m_clicks.clickEvents.clear();
}

void PXOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = rowAtPoint(event->pos());
    // Set here as well as in the press handler, since the menu can also be asked for from the
    // keyboard. Off the rows it becomes -1 and no menu opens.
    m_rightSelectedIndex = row;
    if (row < 0)
        return;
    if (PXTableCellView *cell = cellAtRow(row); cell && !cell->menuEnable())
        return;
    if (auto *rows = qobject_cast<PXTableRowView *>(itemDelegate()); rows && !rows->rowHasMenu(indexOfRow(row)))
        return;
    // The delegate may give a menu for this row; with no delegate, or a null answer, the view's
    // own menu is used.
    QMenu *menu = m_delegate ? m_delegate->outlineViewMenu(this, row) : nullptr;
    if (!menu)
        menu = m_menu;
    // popup returns at once, and the chosen action runs later. It finds its row through
    // m_rightSelectedIndex and not through the selection.
    if (menu)
        menu->popup(event->globalPos());
}

// ---- PXTableView ----------------------------------------------------------------------

PXTableView::PXTableView(QWidget *parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setShowGrid(false);
    setItemDelegate(new PXTableRowView(this));
    // Rows count from the top, as in the outline view.
    NSView::setFlipped(viewport(), true);
}

// Same preference as in the outline view, but a table has no hidden levels, so the model's row is
// the row number.
int PXTableView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return current.row();
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The layout that PXTableRowView paints: the text starts 2 + 16 + 6 = 24 from the cell's left
// edge. A missing model or a row out of range gives an empty rectangle, which contains no click.
QRect PXTableView::textFieldRectOfRow(int row) const
{
    const QModelIndex i = model() ? model()->index(row, 0) : QModelIndex();
    if (!i.isValid())
        return {};
    const QRect r = visualRect(i);
    return QRect(r.left() + 2 + kIconSize + kIconGap, r.top(), qMax(0, r.right() - (r.left() + 2 + kIconSize + kIconGap)),
                 r.height());
}

void PXTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        m_rightSelectedIndex = rowAt(event->position().toPoint().y());
        event->accept();
        return;
    }
    m_clicks.mouseUp = false;
    m_clicks.lastSelectedRow = selectedRow();
    // rowAt looks at the height alone, so indexAt first makes sure that the press is on a cell and
    // not beside the columns.
    m_clicks.pressedRow = indexAt(event->position().toPoint()).isValid() ? rowAt(event->position().toPoint().y()) : -1;
    // The delegate hears of the press before the base class handles it, so it still finds the
    // earlier selection.
    if (event->button() == Qt::LeftButton && m_clicks.pressedRow >= 0 && m_delegate)
        m_delegate->tableViewDidClickedRow(this, m_clicks.pressedRow);
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        collectPress(event->position().toPoint());
}

void PXTableView::mouseReleaseEvent(QMouseEvent *event)
{
    // The check for 0 or more matters: a press and a release both below the last row would compare
    // -1 with -1 and pass as a click.
    if (event->button() == Qt::LeftButton && m_clicks.pressedRow >= 0
        && rowAt(event->position().toPoint().y()) == m_clicks.pressedRow)
        m_clicks.mouseUp = true;
    QTableView::mouseReleaseEvent(event);
}

// Going through mousePressEvent adds a second press to the count, which keeps handleClicks from
// taking the pair for a single click. The base handler is left out, so the signal is sent here.
void PXTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex i = indexAt(event->position().toPoint());
        if (i.isValid())
            emit doubleClicked(i);
    }
}

void PXTableView::collectPress(const QPoint &point)
{
    m_clicks.collect(this, point, [this] { handleClicks(); });
}

// The same test as in the outline view. The text area is looked up last, when row is known to
// equal a selected row of 0 or more.
void PXTableView::handleClicks()
{
    const int row = selectedRow();
    if (m_clicks.clickEvents.size() == 1 && m_clicks.mouseUp && m_clicks.lastSelectedRow >= 0
        && m_clicks.lastSelectedRow == row && m_delegate && hasFocus()
        && textFieldRectOfRow(row).contains(m_clicks.clickEvents.first()))
        m_delegate->tableViewSingleClickAtTextFeildInCell(this, row);
    m_clicks.clickEvents.clear();
}

void PXTableView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex i = indexAt(event->pos());
    // Off the rows it is set to -1, so a row noted earlier does not linger for an action that
    // reads it.
    m_rightSelectedIndex = i.isValid() ? i.row() : -1;
    if (!i.isValid() || !m_menu)
        return;
    m_menu->popup(event->globalPos());
}
