#pragma once

// The picture view of a picture node as the application makes it: the
// resizable picture view of the picture library (YEResizeImageView, with
// its handles and dashed outline) filling a node picture view. The node
// view talks to this one; the resizable view inside draws, tracks the
// handles and reports a finished resize, which goes on to the node view.

#include "mapview/node/NodePictureView.h"
#include "media/YEResizeImageView.h"

class PXNodePictureView : public NodePictureView, public YEResizeImageViewDelegate
{
public:
    explicit PXNodePictureView(const QRectF &frame, QGraphicsItem *parent = nullptr);
    ~PXNodePictureView() override;

    YEResizeImageView *resizeView() const { return m_resizeView; }

    void setMinSize(const QSizeF &size) override;
    void setImage(const QImage &image) override;
    void setStayInSuperview(bool stay) override;
    void setAspectSize(const QSizeF &size) override;
    void updateBorder() override;
    void setResizable(bool resizable) override;

    // YEResizeImageViewDelegate
    int implementedCallbacks() const override { return DidFinishChangeSize; }
    void didFinishChangeSize(QSizeF size) override;

protected:
    void frameDidChange(const QRectF &oldFrame) override;
    void drawRect(QPainter &painter) override;

private:
    YEResizeImageView *m_resizeView = nullptr;  // child item
};
