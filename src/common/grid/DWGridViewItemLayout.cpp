/*
 * Builds the default look of a grid item and a picture-only variant of it. Both factories return a
 * new object on each call, so a caller can recolour its layout without touching anyone else's.
 */
#include "common/grid/DWGridViewItemLayout.h"

#include "common/grid/DWGridViewPalette.h"

DWGridViewItemLayout::DWGridViewItemLayout()
    : backgroundColor(NSColor::itemBackgroundColor()),
      selectionRingColor(NSColor::itemSelectionRingColor())
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(12.0);
    itemTitleTextAttributes.font = font;
    itemTitleTextAttributes.shadowColor = NSColor::itemTitleShadowColor();
    itemTitleTextAttributes.shadowOffset = QPointF(0, -1);
    itemTitleTextAttributes.foregroundColor = NSColor::itemTitleColor();
    itemTitleTextAttributes.alignment = Qt::AlignHCenter;
}

std::shared_ptr<DWGridViewItemLayout> DWGridViewItemLayout::defaultLayout()
{
    return std::make_shared<DWGridViewItemLayout>();
}

std::shared_ptr<DWGridViewItemLayout> DWGridViewItemLayout::pictureLayout(bool ring)
{
    // Starts from the defaults, so the inset, radius and title attributes stay the same; without
    // `ring` the default ring colour and width remain too.
    auto layout = defaultLayout();
    layout->visibleContentMask = 1;
    layout->backgroundColor = Qt::transparent;
    if (ring) {
        layout->selectionRingColor = QColor(100, 100, 100, 128);
        layout->selectionRingLineWidth = 1;
    }
    return layout;
}
