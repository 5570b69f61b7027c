#pragma once
// Frame geometry of widgets in the application's own coordinates.
//
// A frame is (x, y, width, height) in the parent's coordinate system. Plain
// parents count y upwards from their bottom edge; a parent marked flipped
// (buttons, text fields, cells, grids) counts y downwards from its top edge,
// like Qt. A parent may also have a bounds origin (scrolled contents): its
// children's frames are in bounds coordinates. Top-level widgets are placed in
// screen coordinates with y counted upwards from the bottom of the primary
// screen.
//
// All conversion to Qt's integral, y-down geometry happens in frameToQt() and
// frameFromQt(); everything else goes through them. Both edges of a frame are
// rounded to the nearest whole pixel, so neighbours tile without gaps. The last
// exact frame set on a widget is remembered while Qt has not moved it, so
// fractional values read back unchanged.

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QWidget;
class QAbstractButton;
class QAbstractScrollArea;

namespace NSView {

// Whether children of `w` count y downwards (default: no).
bool isFlipped(const QWidget* w);
void setFlipped(QWidget* w, bool flipped);

// Bounds origin of `w` (default (0, 0)); setting it re-places the children
// so that their frames stay the same in bounds coordinates.
QPointF boundsOrigin(const QWidget* w);
void setBoundsOrigin(QWidget* w, QPointF origin);

// Rounds both edges of a rectangle to the nearest whole number.
QRect roundedRect(const QRectF& r);
// The smallest rectangle with whole-number edges that holds `r` (its left
// and top edges rounded down, right and bottom up); the empty rectangle when
// `r` has no width or no height.
QRectF integralRect(const QRectF& r);

// Pure conversion from a frame to Qt geometry inside a parent of height
// `parentHeight`, flipped or not, with the given bounds origin; and back.
QRect frameToQt(const QRectF& frame, double parentHeight, bool parentFlipped,
                QPointF parentBounds = {});
QRectF frameFromQt(const QRect& geometry, double parentHeight, bool parentFlipped,
                   QPointF parentBounds = {});

QRectF frame(const QWidget* w);
// Assigns the whole frame with one geometry change.
void setFrame(QWidget* w, const QRectF& frame);

double x(const QWidget* w);
double y(const QWidget* w);
double width(const QWidget* w);
double height(const QWidget* w);
QPointF origin(const QWidget* w);
QSizeF size(const QWidget* w);
double tail(const QWidget* w);    // y + height
double bottom(const QWidget* w);  // same as tail
double right(const QWidget* w);   // x + width

void setX(QWidget* w, double v);
void setY(QWidget* w, double v);
void setWidth(QWidget* w, double v);
void setHeight(QWidget* w, double v);
void setOrigin(QWidget* w, QPointF v);
void setSize(QWidget* w, QSizeF v);
void setTail(QWidget* w, double v);    // y = v - height
void setBottom(QWidget* w, double v);  // same as setTail
void setRight(QWidget* w, double v);   // x = v - width
void setLeft(QWidget* w, double v);    // x = v
void setTop(QWidget* w, double v);     // y = v

// Background colour painted behind the widget's contents; no colour clears
// it. The getter gives the clear colour (transparent) when none was set.
void setBackgroundColor(QWidget* w, const std::optional<QColor>& color);
QColor backgroundColor(const QWidget* w);

// The frame moved by every ancestor's frame origin minus its bounds origin, up
// to the window's content (the top-level widget, whose own position is not
// added). Size unchanged; flipping and scaling are not taken into account.
QRectF globalFrame(const QWidget* w);
QRectF frameInNSView(const QWidget* w);

// Drawing scale of the widget and all its descendants; marks it for repaint.
void setScale(QWidget* w, double scale);
double scale(const QWidget* w);  // 1 when never set

}  // namespace NSView

namespace NSButton {
// Title text colour of the button; no colour leaves the title unchanged.
void setTitleColor(QAbstractButton* button, const std::optional<QColor>& color);
void setTextColor(QAbstractButton* button, const std::optional<QColor>& color);
// The colour last given (or the palette's button-text colour).
QColor titleColor(const QAbstractButton* button);
}  // namespace NSButton

namespace NSScrollView {
// Margin added on every side by scrollRectToVisible.
inline constexpr double kScrollMargin = 30.0;
// The rectangle grown by the margin on every side.
QRectF visibleRectWithMargin(const QRectF& rect);
// Scrolls so that `rect` (in the content widget's frame coordinates) grown by
// 30 points on every side is visible.
void scrollRectToVisible(QAbstractScrollArea* scrollView, const QRectF& rect);
}  // namespace NSScrollView
