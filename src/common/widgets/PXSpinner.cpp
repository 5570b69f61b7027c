/*
 * Draws twelve spokes around the centre and, while the timer runs, moves the brightest one on by
 * one spoke every 80 milliseconds, so a turn takes 0.96 seconds.
 */
#include "common/widgets/PXSpinner.h"

#include <QPainter>
#include <QPainterPath>

PXSpinner::PXSpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
}

void PXSpinner::startAnimation() { m_timer.start(); }
void PXSpinner::stopAnimation() { m_timer.stop(); }

void PXSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const double outer = side / 2 * 0.9, inner = outer * 0.45;
    QPen pen(Qt::white);
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(std::max(1.5, side / 12));
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder from going negative. With m_step 3, spoke 3 has age 0 and
        // is opaque, while spoke 2 has age 11 and an alpha of about 0.15.
        const int age = (i - m_step + 12) % 12;
        QColor c(255, 255, 255);
        c.setAlphaF(1.0 - age / 13.0);
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        p.restore();
    }
}
