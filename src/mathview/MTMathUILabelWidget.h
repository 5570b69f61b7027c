#pragma once
// A widget that shows one formula view: its size is the view's frame, it
// paints through the view, and its size hint is the size the formula needs.
#include "math/MTMathUILabel.h"

#include <QWidget>

class MTMathUILabelWidget : public QWidget {
    Q_OBJECT
public:
    explicit MTMathUILabelWidget(QWidget* parent = nullptr);
    ~MTMathUILabelWidget() override;

    MTMathUILabel* label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void takeFrame(const QRectF& frame);

    MTMathUILabel* m_label = nullptr;
    bool m_syncing = false;
};
