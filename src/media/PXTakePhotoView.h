#pragma once
// A marker view: remembers where the last left, right and other button
// presses fell (window coordinates, y up) and draws a cross at each, over a
// dark band along its bottom.
#include <QPointF>
#include <QWidget>

class PXTakePhotoView : public QWidget {
    Q_OBJECT
public:
    explicit PXTakePhotoView(QWidget* parent = nullptr);

    QPointF left_point() const { return m_leftPoint; }
    QPointF right_point() const { return m_rightPoint; }
    QPointF bga_point() const { return m_bgaPoint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointF m_leftPoint;
    QPointF m_rightPoint;
    QPointF m_bgaPoint;
};
