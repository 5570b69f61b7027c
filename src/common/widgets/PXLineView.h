/*
 * Declares a plain widget whose whole look is set up in its constructors.
 */
#pragma once
// The 1-point light-grey separator line.

#include <QRectF>
#include <QWidget>

class PXLineView : public QWidget {
    Q_OBJECT
public:
    static QColor lineColor();
    explicit PXLineView(QWidget* parent = nullptr);
    PXLineView(const QRectF& frame, QWidget* parent);
};
