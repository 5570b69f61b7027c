#pragma once

// Image utilities shared by the store, the node views, printing and the
// camera window: re-encoding with a compression factor and rotation.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace ImageUtil {

// Bitmap file types, numbered as the stored and logged codes expect.
enum class BitmapFileType : unsigned long {
    TIFF = 0,
    BMP = 1,
    GIF = 2,
    JPEG = 3,
    PNG = 4,
    JPEG2000 = 5,
};

// Pixel width and height of the image.
QSize pixelsSize(const QImage &image);

// The image re-encoded in the given file type with the compression factor
// 0.75 when bFactor is set, else 0.9. Writes one line with the sizes to the
// console. Empty data when the image cannot be encoded in that type.
QByteArray compressToData(const QImage &image, BitmapFileType type, bool bFactor);

// The image rotated about its centre by the angle in degrees (counter-
// clockwise, as on a y-up canvas). 0 (after reducing modulo 360) gives the
// image itself. Quarter turns swap the sides, half turns keep them, any other
// angle gives a square canvas of side max(w, h) + 20.
QImage imageRotated(const QImage &image, float angle);

} // namespace ImageUtil
