#pragma once

// STAND-IN of the format panel's colour well until the format-panel issue:
// a swatch showing one colour; a click tells the delegate callback.

#include <QColor>
#include <QWidget>

#include <functional>

class PXColorPickView : public QWidget
{
    Q_OBJECT
public:
    explicit PXColorPickView(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    std::function<void(PXColorPickView *)> didClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor m_color = Qt::black;
};
