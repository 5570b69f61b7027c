#pragma once
// A caption button of the photo windows: a PXCropButton painted with its
// own fill, a one-point border and rounded corners.
#include "common/widgets/AddButtons.h"

#include <QColor>

class PXCaptionButton : public PXCropButton {
    Q_OBJECT
public:
    PXCaptionButton(const QRectF& frame, const QColor& fill, const QColor& border, double radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};
