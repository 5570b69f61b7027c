/*
 * Paints a wrapped text label, flipping its y-up frame for the painter.
 */
#include "math/MTLabel.h"

#include <QPainter>

MTLabel::MTLabel() = default;

// In a view 100 high, a frame at y 10, 20 high, starts at 70.
void MTLabel::paint(QPainter& painter, double viewHeight) const
{
    if (m_hidden || m_text.isEmpty())
        return;
    // y-up frame -> y-down rectangle of the same box.
    const QRectF box(m_frame.x(), viewHeight - m_frame.y() - m_frame.height(), m_frame.width(), m_frame.height());
    // Keeps font and pen from leaking to the caller.
    painter.save();
    painter.setFont(m_font);
    painter.setPen(m_textColor.toQColor());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
    painter.restore();
}
