/*
 * Looks up images and strings through Bundle and turns them into Qt icons, pixmaps and text, and
 * builds and measures fonts for widgets. Measuring goes first to a replaceable function kept in
 * one static slot, and falls back to Qt's font metrics while that slot is empty.
 */
#include "common/widgets/WidgetResources.h"

#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace PXWidgetResources {

namespace {

TextMeasurer& measurerSlot() {
    static TextMeasurer m;
    return m;
}

}  // namespace

QString resourcesDirectory() { return Bundle::resourcesDirectory(); }

QIcon imageNamed(const QString& name) {
    const QString file = Bundle::imagePath(name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

// Both branches stretch the image to exactly `size` without keeping its proportions; a missing
// image gives a null pixmap.
QPixmap pixmapNamed(const QString& name, QSize size) {
    const QString file = Bundle::imagePath(name);
    if (file.isEmpty()) return {};
    if (file.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(file);
        QPixmap pm(size);
        // A new pixmap's content is undefined, so it is cleared before the drawing leaves parts
        // uncovered.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p);
        return pm;
    }
    return QPixmap(file).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString localizedString(const QString& key, const QString& table, const QString& defaultValue) {
    return Bundle::localizedString(key, table, defaultValue);
}

QFont systemFont(double points) {
    QFont f;
    // Halves round away from zero, so 12.5 gives 13; the floor of 1 keeps the size one that Qt
    // accepts.
    f.setPixelSize(std::max(1, int(std::lround(points))));
    return f;
}

double cut(double v) { return std::trunc(v); }

QSizeF measureSingleLine(const QString& text, const QFont& font, QSizeF proposed,
                         Qt::Alignment alignment) {
    if (const TextMeasurer& m = measurerSlot()) return m(text, font, proposed, alignment);
    const QFontMetricsF fm(font);
    double w = fm.horizontalAdvance(text);
    double h = fm.height();
    // A proposed width of zero or less means no limit: an advance of 57.8 gives 50 within 50, but
    // 57 within 0. The height is not limited.
    if (proposed.width() > 0) w = std::min(w, proposed.width());
    return QSizeF(cut(w), cut(h));
}

void setTextMeasurer(TextMeasurer measurer) { measurerSlot() = std::move(measurer); }

}  // namespace PXWidgetResources
