#pragma once
// The grid's seven item colours.
#include <QColor>

namespace NSColor {
QColor itemBackgroundColor();           // white 0.0, alpha 0.05
QColor itemBackgroundHoverColor();      // white 0.0, alpha 0.1
QColor itemBackgroundSelectionColor();  // white 0.0, alpha 0.25
QColor itemSelectionRingColor();        // RGB (0.346, 0.531, 0.792)
QColor itemTitleColor();                // RGB (0.196, 0.2, 0.2)
QColor itemTitleShadowColor();          // white 1.0, alpha 0.8
QColor selectionFrameColor();           // grey (white 0.5)
}  // namespace NSColor
