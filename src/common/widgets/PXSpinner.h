#pragma once
// A spinning progress indicator: twelve fading spokes turning while animated.

#include <QTimer>
#include <QWidget>

class PXSpinner : public QWidget {
    Q_OBJECT
public:
    explicit PXSpinner(QWidget* parent = nullptr);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
