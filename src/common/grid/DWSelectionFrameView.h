#pragma once
// The rubber band a grid draws while items are chosen by dragging.
#include <QWidget>

class DWSelectionFrameView : public QWidget
{
    Q_OBJECT
public:
    explicit DWSelectionFrameView(QWidget* parent = nullptr);

    // The rectangle filled and stroked, in the view's own (flipped)
    // coordinates.
    QRectF drawnRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
