/*
 * Splits an inline object's height into a part above and a part below the baseline, and duplicates
 * its layout settings.
 */
#include "richtext/PXRTAttachment.h"

#include <cmath>

void PXRTAttachment::calcAescentDesccent()
{
    const double h = bounds.height();
    const double a = std::abs(fontAscent);
    const double d = std::abs(fontDescent);
    switch (alignment) {
    case 0:
        // With h 20, a 12 and d 4 this gives 14 up and 6 down, so both centres sit 4 above the
        // baseline.
        attachmentAscent = (a - d) / 2 + h / 2;
        attachmentDescent = h / 2 - (a - d) / 2;
        break;
    case 1:
        attachmentAscent = h - d;
        attachmentDescent = d;
        break;
    case 2:
        attachmentAscent = a;
        attachmentDescent = h - a;
        break;
    default:
        attachmentAscent = h;
        attachmentDescent = 0;
        break;
    }
}

std::shared_ptr<PXRTAttachment> PXRTAttachment::copy() const
{
    // The copy's ascent and descent stay 0 until calcAescentDesccent runs on it.
    auto result = std::make_shared<PXRTAttachment>();
    result->bounds = bounds;
    result->alignment = alignment;
    result->fontAscent = fontAscent;
    result->fontDescent = fontDescent;
    result->debugFrame = debugFrame;
    result->scaleType = scaleType;
    return result;
}
