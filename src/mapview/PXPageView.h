#pragma once
// A small box filled with opaque grey (102/255), behind the page badges of
// the paged print.
#include "common/widgets/ViewItem.h"

#include <QObject>

class PXPageView : public QObject, public ViewItem {
    Q_OBJECT
public:
    explicit PXPageView(QGraphicsItem* parent = nullptr);

protected:
    void drawRect(QPainter& painter) override;
};
