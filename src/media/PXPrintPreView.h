#pragma once
// A plain view that paints every area it redraws opaque white.
#include <QWidget>

class PXPrintPreView : public QWidget {
    Q_OBJECT
public:
    explicit PXPrintPreView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
