#pragma once
// The look of a grid item in one state (normal, hovered, selected).
#include <QColor>
#include <QFont>
#include <QPointF>

#include <memory>

// Title text attributes kept for owners; the item does not draw with them.
struct DWGridViewItemTitleAttributes {
    QFont font;
    QColor shadowColor;
    QPointF shadowOffset;
    QColor foregroundColor;
    Qt::Alignment alignment = Qt::AlignHCenter;
};

class DWGridViewItemLayout
{
public:
    DWGridViewItemLayout();
    virtual ~DWGridViewItemLayout() = default;

    // A new layout with the defaults.
    static std::shared_ptr<DWGridViewItemLayout> defaultLayout();
    // A look that draws the picture only, on a clear background; with
    // `ring`, the thin grey ring of a hovered or selected picture.
    static std::shared_ptr<DWGridViewItemLayout> pictureLayout(bool ring);

    QColor backgroundColor;
    QColor selectionRingColor;
    double selectionRingLineWidth = 3.0;
    quint64 contentInset = 3;
    quint64 itemBorderRadius = 5;
    DWGridViewItemTitleAttributes itemTitleTextAttributes;
    // Bit 0: picture mode, bit 1: title mode; both or neither draw only the
    // background.
    qint32 visibleContentMask = 1;
};

using DWGridViewItemLayoutPtr = std::shared_ptr<DWGridViewItemLayout>;
