#pragma once
// Resources, fonts and text measuring shared by the widgets of this folder.

#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <functional>

class QWidget;

namespace PXWidgetResources {

// Folder of the application resources.
QString resourcesDirectory();

// An image of the application resources by name (found by
// Bundle::imagePath); a null icon when there is none.
QIcon imageNamed(const QString& name);
// The image rendered at the given size (in device-independent pixels).
QPixmap pixmapNamed(const QString& name, QSize size);

// Text of `key` in the string table `table` of the application resources. A
// missing key gives `defaultValue` when that is not empty, else the key.
QString localizedString(const QString& key, const QString& table,
                        const QString& defaultValue = {});

// The system font of n points; one point is one device-independent pixel.
QFont systemFont(double points);

// Size a single line of `text` in `font` needs within `proposed`, width and
// height each cut toward zero to whole numbers. `alignment` is the paragraph
// alignment of the field (it does not change a single line's size).
using TextMeasurer = std::function<QSizeF(const QString& text, const QFont& font,
                                          QSizeF proposed, Qt::Alignment alignment)>;
QSizeF measureSingleLine(const QString& text, const QFont& font, QSizeF proposed,
                         Qt::Alignment alignment = Qt::AlignLeft);
// Replaces the measuring function (tests give the sizes a layout is to get);
// an empty function restores the real one.
void setTextMeasurer(TextMeasurer measurer);

// Truncation toward zero, as every "cut to a whole number" here means.
double cut(double v);

}  // namespace PXWidgetResources
