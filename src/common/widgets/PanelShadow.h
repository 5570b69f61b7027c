#pragma once
// A soft drop shadow under a small panel that floats over a busy view (the
// zoom buttons over the canvas). It looks as a drop-shadow effect on the
// panel would, but it is a sibling widget beneath the panel that draws one
// image, made when the panel's size or the shadow's settings change: a
// repaint of the view under it costs a copy of that image instead of
// rendering the panel and blurring it again, and the panel paints as a
// plain widget.
//
// The shadow follows the panel's place, size, visibility and stacking. It
// is the panel's alpha (as the panel paints itself, without its children)
// moved by the offset, blurred by the radius and filled with the colour.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class PanelShadow : public QWidget
{
public:
    // Puts a shadow under the panel (which must have a parent widget) and
    // returns it; it goes with the panel.
    static PanelShadow *attach(QWidget *panel, const QColor &color, QPointF offset, double blurRadius);

    QWidget *panel() const { return m_panel; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QPointF offset() const { return m_offset; }
    void setOffset(QPointF offset);
    double blurRadius() const { return m_blurRadius; }
    void setBlurRadius(double radius);

    // The image drawn at the shadow widget's top left (made when stale).
    QImage shadowImage();
    // How many times the image has been made.
    int imagesMade() const { return m_imagesMade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PanelShadow(QWidget *panel, const QColor &color, QPointF offset, double blurRadius);
    // The shadow's rectangle in the panel's parent.
    QRect shadowGeometry() const;
    void follow();
    void invalidate();

    QPointer<QWidget> m_panel;
    QColor m_color;
    QPointF m_offset;
    double m_blurRadius = 0;
    QImage m_image;
    bool m_stale = true;
    int m_imagesMade = 0;
};
