#include "media/PXTextPrintView.h"

#include <QPainter>
#include <QPen>

PXTextPrintView::PXTextPrintView(QGraphicsItem* parent) : ViewItem(parent) {}

void PXTextPrintView::drawRect(QPainter& painter)
{
    ViewItem::drawRect(painter);
    drawLine(painter);
    drawBrokenLin(painter);
}

// The rule under the header at y = 80, with a 10-point gap that sets the
// short piece under the page number apart.
void PXTextPrintView::drawLine(QPainter& painter) const
{
    const double w = width();
    painter.save();
    QPen pen(Qt::black);
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.drawLine(QPointF(80, 80), QPointF(w - 110, 80));
    painter.drawLine(QPointF(w - 100, 80), QPointF(w - 80, 80));
    painter.restore();
}

// Four L-shaped marks at the corners of the content area.
void PXTextPrintView::drawBrokenLin(QPainter& painter) const
{
    const double w = width();
    const double h = height();
    painter.save();
    QPen pen(QColor(128, 128, 128));
    pen.setWidthF(0.5);
    painter.setPen(pen);
    const auto mark = [&](QPointF a, QPointF b, QPointF c) {
        const QPointF points[3] = {a, b, c};
        painter.drawPolyline(points, 3);
    };
    mark({50, 110}, {80, 110}, {80, 80});
    mark({w - 80, 80}, {w - 80, 110}, {w - 50, 110});
    mark({50, h - 80}, {80, h - 80}, {80, h - 50});
    mark({w - 80, h - 50}, {w - 80, h - 80}, {w - 50, h - 80});
    painter.restore();
}
