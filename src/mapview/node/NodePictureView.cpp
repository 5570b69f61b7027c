/*
 * Shows a picture whole and centred, and makes such views through a replaceable factory. Drawing
 * fits the image to the view's current size; the aspect size feeds only the border gap.
 */
#include "mapview/node/NodePictureView.h"

#include <QPainter>

namespace {
NodePictureView::Factory &factory()
{
    static NodePictureView::Factory f;
    return f;
}
} // namespace

NodePictureView::NodePictureView(const QRectF &frame, QGraphicsItem *parent) : ViewItem(parent)
{
    setFrame(frame);
}

NodePictureView::~NodePictureView() = default;

void NodePictureView::setFactory(Factory f)
{
    factory() = std::move(f);
}

NodePictureView *NodePictureView::create(const QRectF &frame)
{
    if (factory())
        return factory()(frame);
    return new NodePictureView(frame);
}

void NodePictureView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void NodePictureView::setAspectSize(const QSizeF &size)
{
    m_aspectSize = size;
    updateBorder();
}

void NodePictureView::updateBorder()
{
    // The gap on one side: a 100 x 80 view with a 60 x 40 picture gives 20 x 20.
    m_borderGap = QSizeF((width() - m_aspectSize.width()) / 2, (height() - m_aspectSize.height()) / 2);
    update();
}

void NodePictureView::drawRect(QPainter &painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // The picture whole and centred in the view, upright.
    QSizeF shown = m_image.size().toSizeF();
    // A 400 x 200 image in a 100 x 100 view becomes 100 x 50, with 25 free above and below.
    shown.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                        shown.height());
    painter.save();
    // drawImage puts the top row at the smallest y, so the painter is flipped about the view's
    // height and the target's y is mirrored to match.
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target.x(), height() - target.bottom(), target.width(), target.height()), m_image);
    painter.restore();
}
