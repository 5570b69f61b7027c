#pragma once
// Images of the application resources the node views show, loaded once per
// name and size. SVG images are rendered at the asked size.
#include <QImage>
#include <QSize>
#include <QString>

namespace NodeImages {

// The image by name at its natural size (null when missing).
QImage image(const QString &name);
// The image by name rendered at `size` (device-independent pixels).
QImage image(const QString &name, QSize size);

} // namespace NodeImages
