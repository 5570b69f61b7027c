#include "common/widgets/PartPainting.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

void clipToDevice(QPainter &painter, const QRect &device)
{
    const QTransform world = painter.worldTransform();
    const QPointF redirected = painter.deviceTransform().map(QPointF(0, 0)) - world.map(QPointF(0, 0));
    painter.setWorldTransform(QTransform());
    painter.setClipRect(QRectF(device).translated(-redirected), Qt::IntersectClip);
    painter.setWorldTransform(world);
}

void drawScaledImage(QPainter &painter, const QRectF &target, const QImage &image)
{
    const QPaintEngine *engine = painter.paintEngine();
    const QRegion system = engine ? engine->systemClip() : QRegion();
    // A smoothed image is scaled along one path under any clip; a clip of
    // the painter's own would stay several rectangles under one more.
    if (system.rectCount() <= 1 || painter.hasClipping()
        || painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
        painter.drawImage(target, image);
        return;
    }
    const QRegion parts = system & painter.deviceTransform().mapRect(target).toAlignedRect();
    for (const QRect &part : parts) {
        painter.save();
        clipToDevice(painter, part);
        painter.drawImage(target, image);
        painter.restore();
    }
}
