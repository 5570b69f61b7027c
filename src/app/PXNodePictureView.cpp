#include "app/PXNodePictureView.h"

PXNodePictureView::PXNodePictureView(const QRectF &frame, QGraphicsItem *parent) : NodePictureView(frame, parent)
{
    m_resizeView = new PXResizeQLImageView(QRectF(QPointF(0, 0), frame.size()), this);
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
    // A handle drag under way owns the picture's size until it ends, and
    // its end gives the node the size it takes. The node's stored size set
    // meanwhile (the drag's own press, told apart from a double click after
    // the interval, asks for it again) would snap the picture back under
    // the pointer and draw it past the view's bounds, leaving pixels there.
    if (m_resizeView->resizeOperation())
        return;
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

void PXNodePictureView::setUrl(const QUrl &url)
{
    NodePictureView::setUrl(url);
    m_resizeView->setUrl(url);
}

void PXNodePictureView::setCanPreview(bool can)
{
    NodePictureView::setCanPreview(can);
    m_resizeView->setCanPreview(can);
}

void PXNodePictureView::openPreview()
{
    m_resizeView->openPreview();
}

void PXNodePictureView::becomeFirstResponder()
{
    NodePictureView::becomeFirstResponder();
    m_resizeView->setFocus(Qt::OtherFocusReason);
}

void PXNodePictureView::resignFirstResponder()
{
    NodePictureView::resignFirstResponder();
    if (m_resizeView->hasFocus())
        m_resizeView->clearFocus();
}

void PXNodePictureView::didFinishChangeSize(QSizeF size)
{
    if (NodePictureViewDelegate *d = delegate())
        d->didFinishChangeSize(size);
}

void PXNodePictureView::mouseEntered()
{
    if (NodePictureViewDelegate *d = delegate())
        d->mouseEntered();
}

void PXNodePictureView::mouseExited()
{
    if (NodePictureViewDelegate *d = delegate())
        d->mouseExited();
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
