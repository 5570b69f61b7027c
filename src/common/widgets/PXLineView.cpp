/*
 * Draws the separator purely as a background colour, so its thickness is that of its frame.
 */
#include "common/widgets/PXLineView.h"

#include "common/widgets/ViewGeometry.h"

// Two thirds of 255 is 170 per channel.
QColor PXLineView::lineColor() { return QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 1.0); }

PXLineView::PXLineView(QWidget* parent) : QWidget(parent) {
    NSView::setBackgroundColor(this, lineColor());
}

PXLineView::PXLineView(const QRectF& frame, QWidget* parent) : QWidget(parent) {
    NSView::setFrame(this, frame);
    NSView::setBackgroundColor(this, lineColor());
}
