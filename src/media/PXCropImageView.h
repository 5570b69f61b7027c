#pragma once
// A picture view with a crop selection over it (PXSelectionBorder). The
// selection is kept in the view's y-up numbers; painting and mouse
// positions are converted here, once.
#include "media/PXSelectionBorder.h"

#include <QImage>
#include <QWidget>

class PXCropImageView : public QWidget, public PXSelectionHost {
    Q_OBJECT
public:
    // How the picture fills the view: scaled to fit with its proportions and
    // centred, or stretched on both axes.
    enum class ImageScaling { ProportionallyUpOrDown, AxesIndependently };

    explicit PXCropImageView(QWidget* parent = nullptr);
    PXCropImageView(const QRectF& frame, QWidget* parent);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    ImageScaling imageScaling() const { return m_imageScaling; }
    void setImageScaling(ImageScaling scaling);
    PXSelectionBorder* cropMarker() const { return m_cropMarker; }

    // The selection becomes the bounds inset by 20 on every side.
    void setMakerRect();
    // The selected part of the picture as a new picture of the selection's size.
    QImage takeNewImag();

    // The selection's view, in y-up numbers.
    QRectF selectionViewBounds() const override;
    QRectF selectionViewFrame() const override;
    void selectionNeedsDisplay() override;

    // A point of the view's y-up space from a Qt widget position.
    QPointF pointFromQt(QPointF qtPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUpBorder();
    QRectF imageRectInView() const;

    PXSelectionBorder* m_cropMarker = nullptr;
    QImage m_image;
    ImageScaling m_imageScaling = ImageScaling::ProportionallyUpOrDown;
    bool m_tracking = false;
};
