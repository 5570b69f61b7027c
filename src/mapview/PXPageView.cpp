/*
 * Paints its whole bounds at each draw: a plain fill when the layer has no corner radius,
 * otherwise an antialiased rounded path with the painter's state restored afterwards.
 */
#include "mapview/PXPageView.h"

#include <QPainter>
#include <QPainterPath>

PXPageView::PXPageView(QGraphicsItem* parent) : ViewItem(parent) {}

void PXPageView::drawRect(QPainter& painter)
{
    const double radius = layer().cornerRadius;
    if (radius <= 0) {
        painter.fillRect(bounds(), QColor(102, 102, 102));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(bounds(), radius, radius);
    painter.fillPath(path, QColor(102, 102, 102));
    painter.restore();
}
