#pragma once

// Image utilities shared by the store, the node views, printing and the
// camera window: re-encoding with a compression factor, rotation, point size
// changes, bitmap copies and a debug line.
//
// A picture's point size is its device-independent size (pixels divided by
// the device pixel ratio); a picture read from a file has ratio 1, so its
// points equal its pixels.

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

// Point width and height, each truncated to a whole number.
QSize pointSize(const QImage &image);

// The image re-encoded in the given file type with the compression factor
// 0.75 when bFactor is set, else 0.9. Writes one line with the sizes to the
// console. Empty data when the image cannot be encoded in that type.
QByteArray compressToData(const QImage &image, BitmapFileType type, bool bFactor);

// The image rotated about its centre by the angle in degrees (counter-
// clockwise, as on a y-up canvas). 0 (after reducing modulo 360) gives the
// image itself. Quarter turns swap the sides, half turns keep them, any other
// angle gives a square canvas of side max(w, h) + 20.
QImage imageRotated(const QImage &image, float angle);

// The same pixels (not resampled) with a point size whose width and height
// are the image's scaled by width / its point width, each truncated. A null
// image or a width that truncates below 1 gives the image unchanged.
QImage resizeImage(const QImage &image, double width);

// Writes the image as PNG, atomically, to the home folder joined with the
// relative path. False when the path leaves the home folder, is absolute,
// or the write fails.
bool saveAtPath(const QImage &image, const QString &relativePath);

// An RGBA bitmap of the image's point size, 8 bits per sample, with the
// image drawn at the origin; a null image when either side is below 1 point.
QImage bitmapImageRepresentation(const QImage &image);

// The bitmap above written as PNG and read back; a null image without one.
QImage toCGImageRef(const QImage &image);

// Writes "<label>,size:<points>,pixelsSize:<pixels>" to the console.
void dumpInfo(const QImage &image, const QString &label);

} // namespace ImageUtil
