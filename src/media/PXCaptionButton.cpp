/*
 * Paints a photo-window button as a filled, bordered rounded rectangle, keeping its own fill,
 * border and radius for the painting.
 */
#include "media/PXCaptionButton.h"

#include "common/widgets/ViewGeometry.h"

#include <QPainter>
#include <QPainterPath>

PXCaptionButton::PXCaptionButton(const QRectF& frame, const QColor& fill, const QColor& border, double radius,
                                 QWidget* parent)
    : PXCropButton(frame, parent), m_fill(fill), m_border(border), m_radius(radius)
{
    NSView::setBackgroundColor(this, fill);
}

void PXCaptionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the one-unit border on pixel rows, so no edge falls outside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    p.fillPath(path, m_fill);
    p.setPen(QPen(m_border, 1));
    p.drawPath(path);
}
