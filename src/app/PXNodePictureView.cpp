#include "app/PXNodePictureView.h"

PXNodePictureView::PXNodePictureView(const QRectF &frame, QGraphicsItem *parent) : NodePictureView(frame, parent)
{
    m_resizeView = new YEResizeImageView(QRectF(QPointF(0, 0), frame.size()), this);
    m_resizeView->setDelegate(this);
    m_resizeView->setStayInSuperview(stayInSuperview());
}

PXNodePictureView::~PXNodePictureView()
{
    m_resizeView->setDelegate(nullptr);
}

void PXNodePictureView::setMinSize(const QSizeF &size)
{
    NodePictureView::setMinSize(size);
    m_resizeView->setMinSize(size);
}

void PXNodePictureView::setImage(const QImage &image)
{
    NodePictureView::setImage(image);
    m_resizeView->setImage(image);
}

void PXNodePictureView::setStayInSuperview(bool stay)
{
    NodePictureView::setStayInSuperview(stay);
    m_resizeView->setStayInSuperview(stay);
}

void PXNodePictureView::setAspectSize(const QSizeF &size)
{
    NodePictureView::setAspectSize(size);
    m_resizeView->setAspectSize(size);
    m_resizeView->updateBorder();
}

void PXNodePictureView::updateBorder()
{
    NodePictureView::updateBorder();
    m_resizeView->updateBorder();
}

void PXNodePictureView::setResizable(bool resizable)
{
    NodePictureView::setResizable(resizable);
    m_resizeView->setResizable(resizable);
}

void PXNodePictureView::didFinishChangeSize(QSizeF size)
{
    if (NodePictureViewDelegate *d = delegate())
        d->didFinishChangeSize(size);
}

void PXNodePictureView::frameDidChange(const QRectF &oldFrame)
{
    NodePictureView::frameDidChange(oldFrame);
    // A new frame from the node view ends any resize: the inner view fills
    // it again.
    m_resizeView->setFrame(QRectF(QPointF(0, 0), frame().size()));
    m_resizeView->updateBorder();
}

void PXNodePictureView::drawRect(QPainter &)
{
    // The resizable view inside draws the picture.
}
