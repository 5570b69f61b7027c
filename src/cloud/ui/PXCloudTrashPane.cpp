/*
 * Stacks a clickable header bar over an outline list fed by a tree model, and reports header
 * clicks, selections and restore clicks through callbacks that the owner may leave empty. The pane
 * does not change its own height: whoever does so calls fitListHeight() afterwards, which shows or
 * hides the list to match. reload() first replaces the nodes in the model and then walks the new
 * rows to give them their cell widgets.
 */
#include "cloud/ui/PXCloudTrashPane.h"

#include "common/widgets/WidgetResources.h"
#include "projects/PXFileTreeModel.h"
#include "projects/sidebar/PXTreeNode.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A plain widget fills itself with the Window role, and only with auto-fill on; item views paint
// their viewport with Base. Setting both lets one helper serve the bar, the pane and the list.
void whiteBackground(QWidget *view)
{
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    view->setPalette(pal);
}

} // namespace

PXCloudTrashPane::PXCloudTrashPane(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_headerBar = new QWidget(this);
    m_headerBar->setFixedHeight(kBarHeight);
    m_headerBar->setCursor(Qt::PointingHandCursor);
    // The bar is a plain QWidget without a clicked signal, so eventFilter() turns its mouse
    // releases into the header action.
    m_headerBar->installEventFilter(this);
    auto *row = new QHBoxLayout(m_headerBar);
    row->setContentsMargins(10, 0, 8, 0);
    m_titleLabel = new QLabel(m_headerBar);
    m_arrow = new QToolButton(m_headerBar);
    m_arrow->setAutoRaise(true);
    m_arrow->setFixedSize(20, 20);
    m_arrow->setIconSize(QSize(14, 14));
    row->addWidget(m_titleLabel, 1);
    row->addWidget(m_arrow);
    column->addWidget(m_headerBar);
    // A thin line between the bar and the list.
    m_line = new QWidget(this);
    m_line->setFixedHeight(1);
    m_line->setAutoFillBackground(true);
    QPalette linePal = m_line->palette();
    linePal.setColor(QPalette::Window, QColor(220, 220, 220));
    m_line->setPalette(linePal);
    column->addWidget(m_line);

    m_listView = new PXOutlineView(this);
    m_model = new PXFileTreeModel(PXFileTreeModel::Kind::Trash, this);
    m_listView->setModel(m_model);
    m_listView->setOutlineDelegate(this);
    m_listView->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_listView, 1);
    // Takes up the free height while the list is hidden, which keeps the bar at the top. With the
    // list visible, its stretch factor of 1 claims that height instead.
    column->addStretch(0);
    m_line->hide();
    m_listView->hide();

    whiteBackground(m_headerBar);
    whiteBackground(this);
    whiteBackground(m_listView->viewport());

    connect(m_arrow, &QToolButton::clicked, this, [this] {
        if (headerAction)
            headerAction();
    });
    // Has to come after setModel(), which gives the view a new selection model; a connection to an
    // earlier one would not report this list's selections.
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (selectionBlock)
            selectionBlock();
    });
}

PXCloudTrashPane::~PXCloudTrashPane()
{
    // The list is a child and is destroyed only later, by the QWidget destructor. By then the
    // delegate part of this object is gone, so the list must let go of it now.
    m_listView->setOutlineDelegate(nullptr);
}

bool PXCloudTrashPane::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the arrow is handled by the button itself and comes through its clicked signal,
    // so the action does not run twice. Other mouse buttons pass on to the base class.
    if (watched == m_headerBar && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (headerAction)
            headerAction();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PXCloudTrashPane::setArrowImage(const QString &name)
{
    m_arrowImage = name;
    const QIcon icon = PXWidgetResources::imageNamed(name);
    m_arrow->setIcon(icon);
    // Without the image, an arrow drawn as text: up to open, down to collapse.
    m_arrow->setText(icon.isNull() ? (name == QLatin1String("wasteList_open") ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"))
                                   : QString());
}

void PXCloudTrashPane::reload(const QList<std::shared_ptr<PXTreeNode>> &items)
{
    m_model->setTreeNodes(items);
    // One cell per row; only top-level rows restore and have a menu.
    QList<QModelIndex> stack;
    // Rows are pushed last to first because takeLast() pops from the end, so the walk runs from
    // top to bottom. With A and B at the top and C inside A, the stack holds B, A; A is taken and
    // C pushed, giving the order A, C, B.
    for (int r = m_model->rowCount({}) - 1; r >= 0; --r)
        stack.append(m_model->index(r, 0, {}));
    while (!stack.isEmpty()) {
        const QModelIndex index = stack.takeLast();
        for (int r = m_model->rowCount(index) - 1; r >= 0; --r)
            stack.append(m_model->index(r, 0, index));
        const std::shared_ptr<PXTreeNode> item = m_model->sharedTreeNodeOf(index);
        if (!item)
            continue;
        auto *cell = new PXTableCellView();
        cell->setItem(item);
        cell->textField()->setText(PXFileTreeModel::rowName(item.get()));
        cell->textField()->setTextFormat(Qt::PlainText);
        cell->imageView()->setPixmap(QPixmap::fromImage(item->nodeIcon()).scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // An index without a valid parent is a top-level row; the rows beneath it get neither menu
        // nor restore button.
        const bool top = !index.parent().isValid();
        cell->setMenuEnable(top);
        cell->funcBtn()->setVisible(top);
        if (top) {
            const QIcon restore = PXWidgetResources::imageNamed(QStringLiteral("list_restore_icon"));
            cell->funcBtn()->setIcon(restore);
            if (restore.isNull())
                cell->funcBtn()->setText(QStringLiteral("\u21BA"));
            // restoreBlock is looked up at the click, not now, so the owner may set or replace it
            // after reload().
            QPointer<PXCloudTrashPane> self(this);
            cell->setFuncBlock([self](const std::shared_ptr<PXTreeNode> &node) {
                if (self && self->restoreBlock && node)
                    self->restoreBlock(node);
            });
        }
        // The view takes ownership of the cell, which is why the cell is made without a parent,
        // and deletes it when the row's widget is replaced.
        m_listView->setIndexWidget(index, cell);
    }
}

std::shared_ptr<PXTreeNode> PXCloudTrashPane::itemAtRow(int row) const
{
    return m_listView->treeNodeAtRow(row);
}

int PXCloudTrashPane::rowOfItem(const std::shared_ptr<PXTreeNode> &item) const
{
    return item ? m_listView->rowForTreeNode(item.get()) : -1;
}

void PXCloudTrashPane::fitListHeight()
{
    // The layout gives the list the pane's height less the bar's.
    const bool open = height() > kBarHeight;
    m_line->setVisible(open);
    m_listView->setVisible(open);
    // Applies the new geometry at once, so the list has its final size when this returns rather
    // than after the next layout event.
    if (layout())
        layout()->activate();
}

// A click on the row already selected changes no selection, so the signal connected in the
// constructor stays silent; this passes it to the same callback.
void PXCloudTrashPane::outlineViewDidSelectedSameRow(PXOutlineView *, int)
{
    if (selectionBlock)
        selectionBlock();
}
