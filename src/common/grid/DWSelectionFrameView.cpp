/*
 * Paints a translucent black rectangle with a white outline over the whole view, and lets mouse
 * events pass to what lies beneath.
 */
#include "common/grid/DWSelectionFrameView.h"

#include "common/widgets/ViewGeometry.h"

#include <QPainter>

#include <cmath>

DWSelectionFrameView::DWSelectionFrameView(QWidget* parent) : QWidget(parent)
{
    NSView::setFlipped(this, true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The half-pixel offset centres the one-pixel outline on whole pixels. A 100x50 view gives (0.5,
// 0.5, 99, 49).
QRectF DWSelectionFrameView::drawnRect() const
{
    const QSizeF size = NSView::size(this);
    const float w = std::floor(float(size.width()));
    const float h = std::floor(float(size.height()));
    return QRectF(0.5, 0.5, double(w) - 1.0, double(h) - 1.0);
}

void DWSelectionFrameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = drawnRect();
    p.fillRect(r, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.15f));
    QPen pen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f));
    pen.setWidthF(1.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}
