/*
 * Fills each exposed rectangle white itself, since WA_OpaquePaintEvent stops Qt from erasing it
 * first.
 */
#include "media/PXPrintPreView.h"

#include <QPaintEvent>
#include <QPainter>

PXPrintPreView::PXPrintPreView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PXPrintPreView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
}
