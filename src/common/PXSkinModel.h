#pragma once
// One map skin: canvas background colour and image, root, main and normal
// node background, border and text colours, and the connector colour. Each
// property may be absent.
#include "platform/Color.h"

#include <QImage>
#include <QString>

#include <optional>

class PXSkinModel
{
public:
    OptionalColor backColor;
    OptionalColor rootNodeBackColor;
    OptionalColor rootNodeBorderColor;
    OptionalColor rootNodeTextColor;
    OptionalColor mainNodeBackColor;
    OptionalColor mainNodeBorderColor;
    OptionalColor mainNodeTextColor;
    OptionalColor normalNodeBackColor;
    OptionalColor normalNodeBorderColor;
    OptionalColor normalNodeTextColor;
    // The canvas image, painted as a repeating pattern instead of backColor;
    // a null image when the skin has none.
    QImage backImage;
    // The resource name the image was looked up by (empty when none).
    QString backImageName;
    OptionalColor lineColor;

    bool hasBackImage() const { return !backImage.isNull(); }

    friend bool operator==(const PXSkinModel &a, const PXSkinModel &b);
    friend bool operator!=(const PXSkinModel &a, const PXSkinModel &b) { return !(a == b); }
};
