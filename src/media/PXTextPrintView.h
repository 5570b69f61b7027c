#pragma once
// One outline print page: a white, flipped view (y down from its top left)
// that draws the header rule and the four corner marks under its items.
#include "common/widgets/ViewItem.h"

class PXTextPrintView : public ViewItem {
public:
    explicit PXTextPrintView(QGraphicsItem* parent = nullptr);
    bool isFlipped() const override { return true; }

protected:
    void drawRect(QPainter& painter) override;

private:
    void drawLine(QPainter& painter) const;
    void drawBrokenLin(QPainter& painter) const;
};
