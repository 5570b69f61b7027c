/*
 * Paints a display tree into an image and reports whether an image shows anything. The image is
 * sized from the root's frame plus padding, the painter is turned to y-up coordinates measured in
 * points, and the root then draws itself. When frames or baselines are asked for, a recursive pass
 * over the same painter draws them on top, so they are never hidden by the formula.
 */
#include "math/MathDebugRenderer.h"

#include "math/MTDisplays.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

QList<MTDisplay*> partsOf(const MTDisplay* d)
{
    // Lists hand over their sub-displays directly; the other kinds start from allChildren() and
    // gain the glyph, nucleus or accent that is held apart, so the overlay outlines those too.
    if (d->isListDisplay())
        return static_cast<const MTMathListDisplay*>(d)->subDisplayList();
    QList<MTDisplay*> parts = d->allChildren();
    switch (d->kind()) {
    case MTDisplayKind::Radical:
        if (auto* g = static_cast<const MTRadicalDisplay*>(d)->radicalGlyphDisplay())
            parts.append(g);
        break;
    case MTDisplayKind::LargeOpLimits:
        if (auto* n = static_cast<const MTLargeOpLimitsDisplay*>(d)->nucleusDisplay())
            parts.append(n);
        break;
    case MTDisplayKind::Accent:
        if (auto* a = static_cast<const MTAccentDisplay*>(d)->accentDisplay())
            parts.append(a);
        break;
    default:
        break;
    }
    return parts;
}

void drawOverlay(QPainter& painter, const MTDisplay* d, const MathRenderOptions& options)
{
    // No translation is made between levels, so each frame is read in the coordinates set up for
    // the root.
    const QRectF frame = d->displayFrame();
    if (options.frames) {
        // Width 0 makes a cosmetic pen, one pixel wide at whatever scale.
        painter.setPen(QPen(QColor(40, 90, 220, 160), 0));
        painter.drawRect(frame);
    }
    if (options.baselines) {
        // In y-up coordinates frame.y() is the bottom edge, so a bottom of -3 with a descent of 3
        // puts the baseline at 0.
        const double y = frame.y() + d->descent();
        painter.setPen(QPen(QColor(220, 40, 40, 160), 0));
        painter.drawLine(QPointF(frame.x(), y), QPointF(frame.x() + frame.width(), y));
    }
    for (const MTDisplay* part : partsOf(d))
        drawOverlay(painter, part, options);
}

} // namespace

QImage MathDebugRenderer::render(const MTDisplay* root, const MathRenderOptions& options)
{
    if (!root)
        return QImage();
    const QRectF box = root->displayFrame();
    const double p = options.padding;
    // At least one pixel each way, since a QImage of zero size is null. A width of 20 with padding
    // 6 and scale 2 gives (20 + 12) * 2 = 64 pixels.
    const int w = std::max(1, int(std::ceil((box.width() + 2 * p) * options.scale)));
    const int h = std::max(1, int(std::ceil((box.height() + 2 * p) * options.scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(options.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(options.scale, options.scale);
    // y-up: the top of the box goes to the padding, x from the box's left.
    painter.translate(p - box.x(), p + box.y() + box.height());
    // The flip comes after the translation, which is still in y-down points.
    painter.scale(1, -1);
    painter.setPen(QPen(Qt::black, 1));
    // The root draws at its own position: its parent's coordinates are ours.
    root->draw(painter);
    if (options.frames || options.baselines)
        drawOverlay(painter, root, options);
    painter.end();
    return image;
}

bool MathDebugRenderer::renderToPng(const MTDisplayPtr& root, const QString& path, const MathRenderOptions& options)
{
    const QImage image = render(root, options);
    return !image.isNull() && image.save(path, "PNG");
}

bool MathDebugRenderer::hasInk(const QImage& image)
{
    if (image.isNull())
        return false;
    // The reference is the corner pixel and not the background option, so an image filled with a
    // single colour counts as having no ink.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}
