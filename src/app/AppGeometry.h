#pragma once

// Window placement is computed y-up (origin at the screen's lower left, +y
// is higher) relative to the screen, without the screen's own origin; this
// is the one place it becomes Qt's y-down top-left. A frame is the window's
// client rectangle.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace AppGeometry {

// The top-left Qt position of a y-up frame on a screen of that size.
inline QPointF toQtTopLeft(const QRectF &frameYUp, const QSizeF &screen)
{
    return QPointF(frameYUp.x(), screen.height() - frameYUp.y() - frameYUp.height());
}

// The y-up frame of a window at Qt top-left `topLeft` with `size`.
inline QRectF fromQt(const QPointF &topLeft, const QSizeF &size, const QSizeF &screen)
{
    return QRectF(QPointF(topLeft.x(), screen.height() - topLeft.y() - size.height()), size);
}

// The size-to-string form: "{w, h}" with %g numbers.
QString stringFromSize(const QSizeF &size);
// Parses "{w, h}"; nothing when the text is not that form.
std::optional<QSizeF> sizeFromString(const QString &text);

} // namespace AppGeometry
