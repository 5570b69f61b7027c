#pragma once
// Renders a display tree into an image for inspection and tests: the tree
// drawn upright on a white background, optionally with every display's frame
// and the baselines drawn over it.
#include "math/MTDisplay.h"

#include <QColor>
#include <QImage>
#include <QString>

struct MathRenderOptions {
    // Space around the formula, in points.
    double padding = 6;
    // Pixels per point.
    double scale = 2;
    QColor background = Qt::white;
    // Outlines of every display's frame (blue) and baselines (red).
    bool frames = false;
    bool baselines = false;
};

class MathDebugRenderer {
public:
    // The tree drawn at its root's position; a null tree gives a null image.
    static QImage render(const MTDisplay* root, const MathRenderOptions& options = {});
    static QImage render(const MTDisplayPtr& root, const MathRenderOptions& options = {})
    {
        return render(root.get(), options);
    }
    static bool renderToPng(const MTDisplayPtr& root, const QString& path, const MathRenderOptions& options = {});
    // YES when the image holds a pixel that differs from its first pixel.
    static bool hasInk(const QImage& image);
};
