/*
 * Stores the window position of each press in one of three points, for the left, the right and any
 * other button, and draws markers from them. mousePressEvent writes the points and asks for a
 * repaint; paintEvent shifts local copies and parks those that fall on the bottom band. The stored
 * points therefore keep the unshifted press position.
 */
#include "media/PXTakePhotoView.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QPointF kMarkerOffset(-2, -27);

// Four arms from 4 to 80 points off the centre: left, right, up and down.
void drawCross(QPainter& p, QPointF c)
{
    p.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() - 80, c.y()));
    p.drawLine(QPointF(c.x() + 4, c.y()), QPointF(c.x() + 80, c.y()));
    p.drawLine(QPointF(c.x(), c.y() + 4), QPointF(c.x(), c.y() + 80));
    p.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() - 80));
}

// Two diagonals through the centre, each as two arms from 4 to 5000 off it.
void drawDiagonals(QPainter& p, QPointF c)
{
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1})
            p.drawLine(QPointF(c.x() + sx * 4, c.y() + sy * 4), QPointF(c.x() + sx * 5000, c.y() + sy * 5000));
    }
}

// A press at (100, 60) becomes (98, 33) after kMarkerOffset and counts as over the band; one at
// (100, 90) becomes (98, 63) and stays. A point not yet pressed is (0, 0), becomes (-2, -27) and
// is hidden too.
bool outOfSight(QPointF c)
{
    return c.x() <= 10000 && c.y() <= 40;
}

} // namespace

PXTakePhotoView::PXTakePhotoView(QWidget* parent) : QWidget(parent) {}

void PXTakePhotoView::mousePressEvent(QMouseEvent* event)
{
    // Window coordinates, y up from the window content's bottom.
    const QWidget* top = window();
    const QPointF inWindow = mapTo(top, event->position().toPoint());
    const QPointF point(inWindow.x(), top->height() - inWindow.y());
    if (event->button() == Qt::LeftButton)
        m_leftPoint = point;
    else if (event->button() == Qt::RightButton)
        m_rightPoint = point;
    else
        m_bgaPoint = point;
    update();
}

void PXTakePhotoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Drawn in y-up numbers.
    p.translate(0, height());
    p.scale(1, -1);

    // Centred on y = 20, a pen 40 wide covers 0 to 40, the height that outOfSight tests.
    QPen band(QColor::fromRgbF(0, 0, 0, 0.5f), 40);
    band.setCapStyle(Qt::FlatCap);
    p.setPen(band);
    p.drawLine(QPointF(0, 20), QPointF(5000, 20));

    QPointF left = m_leftPoint + kMarkerOffset;
    QPointF right = m_rightPoint + kMarkerOffset;
    if (outOfSight(left))
        left = QPointF(-10, -10);
    if (outOfSight(right))
        right = QPointF(-10, -10);
    QPointF other = m_bgaPoint + kMarkerOffset;
    if (other.x() <= 0)
        other.setX(-10000);
    if (other.y() <= 0)
        other.setY(-10000);
    // The diagonal arms are 5000 long, so they need -10000 to stay out of view; for the crosses
    // -10 is enough, as both their lines then lie outside the view.
    if (outOfSight(other))
        other = QPointF(-10000, -10000);

    p.setPen(QPen(Qt::yellow, 2));
    drawCross(p, left);
    p.setPen(QPen(Qt::red, 2));
    drawCross(p, right);
    p.setPen(QPen(Qt::blue, 2));
    drawDiagonals(p, other);
}
