/*
 * Compares two skins field by field, with the image name and the image both counting. A field
 * added to the class must be added here too, or skins that differ only in it compare equal.
 */
#include "common/PXSkinModel.h"

bool operator==(const PXSkinModel &a, const PXSkinModel &b)
{
    return a.backColor == b.backColor && a.rootNodeBackColor == b.rootNodeBackColor
           && a.rootNodeBorderColor == b.rootNodeBorderColor && a.rootNodeTextColor == b.rootNodeTextColor
           && a.mainNodeBackColor == b.mainNodeBackColor && a.mainNodeBorderColor == b.mainNodeBorderColor
           && a.mainNodeTextColor == b.mainNodeTextColor && a.normalNodeBackColor == b.normalNodeBackColor
           && a.normalNodeBorderColor == b.normalNodeBorderColor && a.normalNodeTextColor == b.normalNodeTextColor
           && a.backImageName == b.backImageName && a.backImage == b.backImage && a.lineColor == b.lineColor;
}
