/*
 * Draws a picture with a crop selection on top, feeds left-button drags to that selection and cuts
 * the selected part out as a new image. The selection rectangle lives in m_cropMarker, and this
 * view serves as its host, handing it bounds, frame and redraws. Mouse points go through
 * pointFromQt and paintEvent flips its painter to match, so the two conversions must change
 * together.
 */
#include "media/PXCropImageView.h"

#include "common/widgets/ViewGeometry.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

PXCropImageView::PXCropImageView(QWidget* parent) : QWidget(parent)
{
    setUpBorder();
}

PXCropImageView::PXCropImageView(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    // The frame comes first because setUpBorder takes the initial selection from the current width
    // and height.
    NSView::setFrame(this, frame);
    setUpBorder();
}

void PXCropImageView::setUpBorder()
{
    m_cropMarker = new PXSelectionBorder(this);
    m_cropMarker->setSelectedRect(selectionViewBounds());
    m_cropMarker->setColors(Qt::black);
}

void PXCropImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PXCropImageView::setImageScaling(ImageScaling scaling)
{
    m_imageScaling = scaling;
    update();
}

void PXCropImageView::setMakerRect()
{
    m_cropMarker->setSelectedRect(QRectF(20, 20, width() - 40, height() - 40));
    update();
}

QRectF PXCropImageView::selectionViewBounds() const
{
    return QRectF(0, 0, width(), height());
}

QRectF PXCropImageView::selectionViewFrame() const
{
    return NSView::frame(this);
}

void PXCropImageView::selectionNeedsDisplay()
{
    update();
}

QPointF PXCropImageView::pointFromQt(QPointF qtPoint) const
{
    return QPointF(qtPoint.x(), height() - qtPoint.y());
}

QRectF PXCropImageView::imageRectInView() const
{
    const QSizeF picture = m_image.deviceIndependentSize();
    if (m_imageScaling == ImageScaling::AxesIndependently || picture.isEmpty())
        return QRectF(rect());
    // An 800 x 400 picture in a 400 x 400 view becomes 400 x 200, placed at (0, 100).
    const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PXCropImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRectInView(), m_image);
    }
    // The border draws in the view's y-up space.
    painter.translate(0, height());
    // After the shift, the flip puts a y-up y at height - y on the widget, the inverse of
    // pointFromQt. In the other order the border would land outside the view.
    painter.scale(1, -1);
    m_cropMarker->drawContentInView(painter, *this);
}

void PXCropImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_tracking = true;
    m_cropMarker->selectAndTrackMouseWithEvent(pointFromQt(event->position()), *this);
}

void PXCropImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_tracking && (event->buttons() & Qt::LeftButton))
        m_cropMarker->mouseDraggedWithEvent(pointFromQt(event->position()), *this);
}

void PXCropImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_cropMarker->mouseUpWithEvent(pointFromQt(event->position()), *this);
}

QImage PXCropImageView::takeNewImag()
{
    const QImage picture = m_image;
    const QRectF s = m_cropMarker->selectedRect();
    // This runs before the checks below, so the view is left stretched even when a null image is
    // returned.
    setImageScaling(ImageScaling::AxesIndependently);
    const QSize size(qRound(s.width()), qRound(s.height()));
    if (picture.isNull() || size.isEmpty() || width() <= 0 || height() <= 0)
        return QImage();

    const QSizeF points = picture.deviceIndependentSize();
    const double t = std::max(points.width() / width(), points.height() / height());
    // The selection is y up; picture rows run down from the top.
    const QRectF sourceUp(s.x() * t, s.y() * t, s.width() * t, s.height() * t);
    const double ratio = picture.devicePixelRatio();
    // The source rectangle counts device pixels from the top. With an 800 x 600 picture at ratio 1
    // in a 400 x 300 view, t is 2, so the selection (20, 20, 100, 50) reads 200 x 100 pixels at x
    // 40, y 600 - 40 - 100 = 460.
    const QRectF source(sourceUp.x() * ratio, (points.height() - sourceUp.y() - sourceUp.height()) * ratio,
                        sourceUp.width() * ratio, sourceUp.height() * ratio);

    QImage cut(size, QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    QPainter painter(&cut);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture, source);
    painter.end();
    return cut;
}
