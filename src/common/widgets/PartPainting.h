#pragma once
// Painting on a view whose repaint covers several rectangles (a frame of an
// animation repaints only what moves) so that each pixel comes out as in a
// repaint of the whole view.
class QImage;
class QPainter;
class QRect;
class QRectF;

// Clips the painter to the rectangle of device pixels as well (less the
// painter's redirection), its transform kept.
void clipToDevice(QPainter &painter, const QRect &device);

// Draws the image scaled into the target. Under a clip of one rectangle the
// raster engine scales an image without smoothing along one path, and under
// a clip of several rectangles along another; where a pixel's centre falls
// on the edge between two of the image's pixels, the two paths can take
// different ones, and a frame that repaints part of the view would leave a
// row or column of the image unlike the next whole repaint. Under such a
// clip the image is drawn once for each of its rectangles that it meets,
// each under a clip of that one rectangle.
void drawScaledImage(QPainter &painter, const QRectF &target, const QImage &image);
