#include "mapview/PXClipView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

PXClipView::PXClipView(QWidget *parent)
    : QGraphicsView(parent)
{
    setAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragMode(QGraphicsView::NoDrag);
    setFrameShape(QFrame::NoFrame);
    // Overlay scrollers: the scroll bars take no room from the document.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    // A view that grows or shrinks (a window maximised) keeps the part of
    // the map at its centre in its centre.
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &PXClipView::boundsDidChange);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &PXClipView::boundsDidChange);
    fillViewportOnlyUnderTranslucentBack();
}

// drawBackground covers every repainted pixel with the back colour; the
// viewport's own fill beneath it is needed only where that colour lets it
// show through.
void PXClipView::fillViewportOnlyUnderTranslucentBack()
{
    const bool translucent = m_backColor.isValid() && m_backColor.alpha() < 255;
    viewport()->setAutoFillBackground(translucent);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
}

namespace {

double roundOrigin(double value)
{
    return double(std::round(float(value)));
}

double constrainAxis(double proposedOrigin, double proposedExtent, double document, double bounds)
{
    if (proposedExtent > document)
        return roundOrigin((document - bounds) / 2);
    double origin = std::min(proposedOrigin, document - bounds);
    origin = std::max(origin, 0.0);
    return roundOrigin(origin);
}

} // namespace

QRectF PXClipView::constrainBoundsRect(const QRectF &proposed, const QSizeF &documentSize,
                                       const QSizeF &currentBoundsSize)
{
    if (documentSize.width() >= proposed.width() && documentSize.height() >= proposed.height())
        return proposed;
    const double x = constrainAxis(proposed.x(), proposed.width(), documentSize.width(), currentBoundsSize.width());
    const double y =
        constrainAxis(proposed.y(), proposed.height(), documentSize.height(), currentBoundsSize.height());
    return QRectF(QPointF(x, y), proposed.size());
}

QRectF PXClipView::constrainBoundsRect(const QRectF &proposed) const
{
    return constrainBoundsRect(proposed, m_documentSize, clipBounds().size());
}

void PXClipView::setDocumentSize(const QSizeF &size)
{
    m_documentSize = size;
    setSceneRect(QRectF(QPointF(0, 0), size));
}

double PXClipView::scale() const
{
    return transform().m11();
}

QRectF PXClipView::clipBounds() const
{
    const double s = scale() > 0 ? scale() : 1.0;
    const QSizeF size(viewport()->width() / s, viewport()->height() / s);
    const QPointF topLeft = mapToScene(QPoint(0, 0));
    // Scene y counts down from the document's top edge.
    return QRectF(QPointF(topLeft.x(), m_documentSize.height() - topLeft.y() - size.height()), size);
}

void PXClipView::setClipBounds(const QRectF &bounds)
{
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return;
    const double s = viewport()->width() / bounds.width();
    if (std::abs(s - scale()) > 1e-12)
        setTransform(QTransform::fromScale(s, s));
    const QRectF constrained = constrainBoundsRect(bounds);
    scrollToPoint(constrained.topLeft());
}

void PXClipView::scrollToPoint(const QPointF &origin)
{
    const double s = scale() > 0 ? scale() : 1.0;
    const double visibleHeight = viewport()->height() / s;
    const double sceneTop = m_documentSize.height() - origin.y() - visibleHeight;
    QScrollBar *across = horizontalScrollBar();
    QScrollBar *down = verticalScrollBar();
    const int x = std::clamp(int(std::lround(origin.x() * s)), across->minimum(), across->maximum());
    const int y = int(std::lround(sceneTop * s));
    // One move of the document, not two: the view sends the last mouse
    // event again after each scroll, so when both bars move only the second
    // one does (the scene then sees the pointer at the final place only).
    if (x != across->value() && std::clamp(y, down->minimum(), down->maximum()) != down->value() && isInteractive()) {
        setInteractive(false);
        across->setValue(x);
        setInteractive(true);
    } else {
        across->setValue(x);
    }
    down->setValue(y);
}

bool PXClipView::focusNextPrevChild(bool)
{
    return false;
}

void PXClipView::keyPressEvent(QKeyEvent *event)
{
    QGraphicsView::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        break;
    default:
        break;
    }
}

void PXClipView::setBackColor(const QColor &color)
{
    m_backColor = color;
    fillViewportOnlyUnderTranslucentBack();
    viewport()->update();
}

void PXClipView::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!m_backColor.isValid())
        m_backColor = Qt::white;
    painter->save();
    painter->fillRect(rect, m_backColor);
    painter->restore();
}

void PXClipView::resizeEvent(QResizeEvent *event)
{
    // The scroll bars still hold the old place: the point's place in the
    // view before the resize moves the content.
    const std::optional<QPointF> keep = m_resizeKeeper ? m_resizeKeeper() : std::nullopt;
    const QPoint before = keep ? mapFromScene(*keep) : QPoint();
    QGraphicsView::resizeEvent(event);
    if (keep) {
        const QPoint moved = mapFromScene(*keep) - before;
        if (!moved.isNull()) {
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + moved.x());
            verticalScrollBar()->setValue(verticalScrollBar()->value() + moved.y());
        }
    }
    emit boundsDidChange();
}

void PXClipView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    emit boundsDidChange();
}

void PXClipView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    emit movedToWindow();
}
