#include "projects/PXColorPickView.h"

#include <QMouseEvent>
#include <QPainter>

PXColorPickView::PXColorPickView(QWidget *parent) : QWidget(parent)
{
    setFixedSize(36, 20);
}

void PXColorPickView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void PXColorPickView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(190, 190, 190));
    p.setBrush(isEnabled() ? m_color : m_color.lighter(130));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void PXColorPickView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && didClick)
        didClick(this);
}
