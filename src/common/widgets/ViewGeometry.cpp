/*
 * Places widgets by fractional frames in their parent's own axes and turns these into Qt's
 * whole-pixel, y-down rectangles and back. The state is kept in dynamic properties on the widgets
 * themselves, so plain Qt widgets need no subclass. A write gathers the parent's height, flip and
 * bounds origin, converts the frame, records the exact value and then moves the widget. A read
 * returns the recorded value while the widget and its parent's space are unchanged, and otherwise
 * converts from the current geometry. Background, title colour and scale are stored the same way,
 * and scrolling reuses the frame conversion for the content widget.
 */
#include "common/widgets/ViewGeometry.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace {

constexpr const char* kFlippedProp = "_pxFlipped";
constexpr const char* kBoundsProp = "_pxBoundsOrigin";
// These three are written together by setFrame(): the frame asked for, the Qt rectangle it became
// and the parent's space at that moment. frame() needs the last two to tell whether the first
// still holds.
constexpr const char* kExactFrameProp = "_pxExactFrame";
constexpr const char* kExactQtProp = "_pxExactQtRect";
constexpr const char* kExactEnvProp = "_pxExactEnv";
constexpr const char* kBackgroundProp = "_pxBackgroundColor";
constexpr const char* kScaleProp = "_pxScale";
constexpr const char* kTitleColorProp = "_pxTitleColor";

struct ParentSpace {
    double height = 0;
    bool flipped = false;
    QPointF bounds;
};

// A window, or a widget without a parent, is measured against the primary screen, unflipped and
// with a zero bounds origin. Without a screen the height counts as 0.
ParentSpace parentSpace(const QWidget* w) {
    ParentSpace s;
    if (const QWidget* p = w->parentWidget(); p && !w->isWindow()) {
        s.height = p->height();
        s.flipped = NSView::isFlipped(p);
        s.bounds = NSView::boundsOrigin(p);
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        s.height = screen ? screen->geometry().height() : 0;
        s.flipped = false;
    }
    return s;
}

QRect currentQtRect(const QWidget* w) {
    // A top-level widget's frame is its client area on screen.
    return w->geometry();
}

// The Qt rectangle alone cannot show that a frame is out of date. A child at y 10, height 20 in an
// unflipped parent of height 100 has Qt top 70; if the parent grows to 150 and the child stays
// put, its y is now 150 - 70 - 20 = 60.
QVariantList envKey(const ParentSpace& s) {
    return {s.height, s.flipped, s.bounds};
}

}  // namespace

namespace NSView {

bool isFlipped(const QWidget* w) {
    return w && w->property(kFlippedProp).toBool();
}

// Changes only how positions are read: the children are not moved. With parent height 100, a child
// at Qt top 70 and height 20 goes from y 10 to y 70 when the parent becomes flipped.
void setFlipped(QWidget* w, bool flipped) {
    if (!w || isFlipped(w) == flipped) return;
    w->setProperty(kFlippedProp, flipped);
}

QPointF boundsOrigin(const QWidget* w) {
    if (!w) return {};
    const QVariant v = w->property(kBoundsProp);
    return v.isValid() ? v.toPointF() : QPointF();
}

void setBoundsOrigin(QWidget* w, QPointF origin) {
    if (!w) return;
    // The frames have to be read before the property changes, as afterwards the old Qt positions
    // would be converted with the new origin. Child windows are left out because they are placed
    // on the screen, not in this widget.
    QList<QPair<QWidget*, QRectF>> frames;
    for (QObject* o : w->children()) {
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) frames.append({c, frame(c)});
    }
    w->setProperty(kBoundsProp, origin);
    for (const auto& [c, f] : frames) setFrame(c, f);
}

// The size follows from the rounded edges, not from rounding the width. From x 10.4 with width
// 10.2 the edges are 10 and 21, so the width is 11, and a neighbour starting at 20.6 also begins
// at 21.
QRect roundedRect(const QRectF& r) {
    const int left = int(std::lround(r.x()));
    const int top = int(std::lround(r.y()));
    const int right = int(std::lround(r.x() + r.width()));
    const int bottom = int(std::lround(r.y() + r.height()));
    return QRect(left, top, right - left, bottom - top);
}

QRectF integralRect(const QRectF& r) {
    if (r.width() <= 0 || r.height() <= 0) return QRectF();
    const double left = std::floor(r.x()), top = std::floor(r.y());
    const double right = std::ceil(r.x() + r.width()), bottom = std::ceil(r.y() + r.height());
    return QRectF(left, top, right - left, bottom - top);
}

QRect frameToQt(const QRectF& f, double parentHeight, bool parentFlipped, QPointF bounds) {
    const double left = f.x() - bounds.x();
    // Qt wants the upper edge, so an unflipped parent also takes off the frame's height: with
    // parent height 100, bounds y 5, frame y 10 and height 20, the top is 100 - 5 - 20 = 75.
    const double top = parentFlipped ? f.y() - bounds.y()
                                     : parentHeight - (f.y() - bounds.y()) - f.height();
    return roundedRect(QRectF(left, top, f.width(), f.height()));
}

QRectF frameFromQt(const QRect& g, double parentHeight, bool parentFlipped, QPointF bounds) {
    const double x = g.x() + bounds.x();
    const double y = parentFlipped ? g.y() + bounds.y()
                                   : parentHeight - g.y() - g.height() + bounds.y();
    return QRectF(x, y, g.width(), g.height());
}

QRectF frame(const QWidget* w) {
    if (!w) return {};
    const ParentSpace s = parentSpace(w);
    const QRect g = currentQtRect(w);
    const QVariant exact = w->property(kExactFrameProp);
    // If Qt limited the size, or a layout moved the widget, the rectangles differ and the real
    // geometry is converted instead.
    if (exact.isValid() && w->property(kExactQtProp).toRect() == g &&
        w->property(kExactEnvProp).toList() == envKey(s)) {
        return exact.toRectF();
    }
    return frameFromQt(g, s.height, s.flipped, s.bounds);
}

void setFrame(QWidget* w, const QRectF& f) {
    if (!w) return;
    const ParentSpace s = parentSpace(w);
    const QRect g = frameToQt(f, s.height, s.flipped, s.bounds);
    // Recorded before setGeometry(), so that move and resize handlers it runs already read the new
    // exact frame.
    w->setProperty(kExactFrameProp, f);
    w->setProperty(kExactQtProp, g);
    w->setProperty(kExactEnvProp, envKey(s));
    w->setGeometry(g);
}

double x(const QWidget* w) { return frame(w).x(); }
double y(const QWidget* w) { return frame(w).y(); }
double width(const QWidget* w) { return frame(w).width(); }
double height(const QWidget* w) { return frame(w).height(); }
QPointF origin(const QWidget* w) { return frame(w).topLeft(); }
QSizeF size(const QWidget* w) { return frame(w).size(); }
double tail(const QWidget* w) {
    const QRectF f = frame(w);
    return f.y() + f.height();
}
// The edge with the larger y: the upper one on screen in an unflipped parent, the lower one in a
// flipped parent.
double bottom(const QWidget* w) { return tail(w); }
double right(const QWidget* w) {
    const QRectF f = frame(w);
    return f.x() + f.width();
}

// This setter and those below go through frame(), so the values they leave alone keep their
// fractions. A null widget is ignored, since setFrame() returns at once.
void setX(QWidget* w, double v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(v, f.y(), f.width(), f.height()));
}
void setY(QWidget* w, double v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(f.x(), v, f.width(), f.height()));
}
void setWidth(QWidget* w, double v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(f.x(), f.y(), v, f.height()));
}
// y stays fixed, so in an unflipped parent the widget grows upwards.
void setHeight(QWidget* w, double v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(f.x(), f.y(), f.width(), v));
}
void setOrigin(QWidget* w, QPointF v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(v.x(), v.y(), f.width(), f.height()));
}
void setSize(QWidget* w, QSizeF v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(f.x(), f.y(), v.width(), v.height()));
}
void setTail(QWidget* w, double v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(f.x(), v - f.height(), f.width(), f.height()));
}
void setBottom(QWidget* w, double v) { setTail(w, v); }
void setRight(QWidget* w, double v) {
    QRectF f = frame(w);
    setFrame(w, QRectF(v - f.width(), f.y(), f.width(), f.height()));
}
void setLeft(QWidget* w, double v) { setX(w, v); }
void setTop(QWidget* w, double v) { setY(w, v); }

void setBackgroundColor(QWidget* w, const std::optional<QColor>& color) {
    if (!w) return;
    if (!color) {
        // An invalid QVariant removes the dynamic property, so backgroundColor() reports
        // transparent again.
        w->setProperty(kBackgroundProp, QVariant());
        w->setAutoFillBackground(false);
        w->update();
        return;
    }
    w->setProperty(kBackgroundProp, *color);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, *color);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    w->update();
}

QColor backgroundColor(const QWidget* w) {
    if (!w) return QColor(Qt::transparent);
    const QVariant v = w->property(kBackgroundProp);
    return v.isValid() ? v.value<QColor>() : QColor(Qt::transparent);
}

QRectF globalFrame(const QWidget* w) {
    if (!w) return {};
    QRectF f = frame(w);
    if (w->isWindow()) return QRectF(QPointF(0, 0), f.size());
    // A widget at (10, 20) whose parent has its origin at (5, 5) and bounds origin (0, 30) ends at
    // (15, -5), if the window above has zero bounds. The walk stops at the first window, so a
    // dialog's owner adds nothing.
    for (const QWidget* a = w->parentWidget(); a; a = a->parentWidget()) {
        const QPointF b = boundsOrigin(a);
        if (a->isWindow()) {
            // The window's content sits at its origin.
            f.translate(-b.x(), -b.y());
            break;
        }
        const QPointF o = frame(a).topLeft();
        f.translate(o.x() - b.x(), o.y() - b.y());
    }
    return f;
}

QRectF frameInNSView(const QWidget* w) { return globalFrame(w); }

void setScale(QWidget* w, double s) {
    if (!w) return;
    w->setProperty(kScaleProp, s);
    // The value is copied to the descendants present now; scale() does not look at parents, so a
    // widget added later reads 1 until it is given its own.
    for (QWidget* c : w->findChildren<QWidget*>()) c->setProperty(kScaleProp, s);
    w->update();
}

double scale(const QWidget* w) {
    if (!w) return 1.0;
    const QVariant v = w->property(kScaleProp);
    return v.isValid() ? v.toDouble() : 1.0;
}

}  // namespace NSView

namespace NSButton {

void setTitleColor(QAbstractButton* button, const std::optional<QColor>& color) {
    if (!button || !color) return;
    button->setProperty(kTitleColorProp, *color);
    QPalette pal = button->palette();
    // All three groups are set so that the colour stays the same when the window is inactive or
    // the button disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::ButtonText, *color);
        pal.setColor(group, QPalette::WindowText, *color);
    }
    button->setPalette(pal);
    button->update();
}

void setTextColor(QAbstractButton* button, const std::optional<QColor>& color) {
    // Qt needs no separate attribute fix-up after the colour change.
    setTitleColor(button, color);
}

QColor titleColor(const QAbstractButton* button) {
    if (!button) return {};
    const QVariant v = button->property(kTitleColorProp);
    return v.isValid() ? v.value<QColor>() : button->palette().color(QPalette::ButtonText);
}

}  // namespace NSButton

namespace NSScrollView {

QRectF visibleRectWithMargin(const QRectF& r) {
    return QRectF(r.x() - kScrollMargin, r.y() - kScrollMargin, r.width() + 2 * kScrollMargin,
                  r.height() + 2 * kScrollMargin);
}

void scrollRectToVisible(QAbstractScrollArea* scrollView, const QRectF& rect) {
    if (!scrollView) return;
    const QRectF grown = visibleRectWithMargin(rect);
    if (auto* gv = qobject_cast<QGraphicsView*>(scrollView)) {
        // The margin is already in the rectangle, so Qt's own default margins are switched off.
        gv->ensureVisible(grown, 0, 0);
        return;
    }
    // Content coordinates: the scroll area's widget when it has one (its frame
    // system), else the scroll values themselves.
    QRect q = NSView::roundedRect(grown);
    if (auto* sa = qobject_cast<QScrollArea*>(scrollView); sa && sa->widget()) {
        QWidget* content = sa->widget();
        q = NSView::frameToQt(grown, content->height(), NSView::isFlipped(content),
                              NSView::boundsOrigin(content));
    }
    auto* h = scrollView->horizontalScrollBar();
    auto* v = scrollView->verticalScrollBar();
    const QSize vp = scrollView->viewport()->size();
    // Scrolls by the least amount, and not at all if the span is already in view. With value 0 and
    // a viewport 200 wide, a span from 170 to 280 sets the value to 80. QRect::right() is the last
    // pixel inside, hence the + 1, and the scroll bar clamps values outside its range.
    if (q.left() < h->value()) h->setValue(q.left());
    else if (q.right() + 1 > h->value() + vp.width()) h->setValue(q.right() + 1 - vp.width());
    if (q.top() < v->value()) v->setValue(q.top());
    else if (q.bottom() + 1 > v->value() + vp.height()) v->setValue(q.bottom() + 1 - vp.height());
}

}  // namespace NSScrollView
