#pragma once

// The picture view of a picture node as the application makes it: the
// picture library's node picture view with preview (PXResizeQLImageView,
// with its handles, dashed outline and the shared preview window) filling a
// node picture view. The node view talks to this one; the view inside
// draws, tracks the handles, opens the preview on Space or when asked, and
// reports a finished resize and the handle cursor, which go on to the node
// view. Presses on the picture reach the node view as well.

#include "mapview/node/NodePictureView.h"
#include "media/PXResizeQLImageView.h"

class PXNodePictureView : public NodePictureView, public YEResizeImageViewDelegate
{
public:
    explicit PXNodePictureView(const QRectF &frame, QGraphicsItem *parent = nullptr);
    ~PXNodePictureView() override;

    PXResizeQLImageView *resizeView() const { return m_resizeView; }

    void setMinSize(const QSizeF &size) override;
    void setImage(const QImage &image) override;
    void setStayInSuperview(bool stay) override;
    void setAspectSize(const QSizeF &size) override;
    void updateBorder() override;
    void setResizable(bool resizable) override;
    void setUrl(const QUrl &url) override;
    void setCanPreview(bool can) override;
    void openPreview() override;
    // Key focus for the view inside, so that Space reaches it.
    void becomeFirstResponder() override;
    void resignFirstResponder() override;

    // YEResizeImageViewDelegate
    int implementedCallbacks() const override { return DidFinishChangeSize | MouseEntered | MouseExited; }
    void didFinishChangeSize(QSizeF size) override;
    void mouseEntered() override;
    void mouseExited() override;

protected:
    void frameDidChange(const QRectF &oldFrame) override;
    void drawRect(QPainter &painter) override;

private:
    PXResizeQLImageView *m_resizeView = nullptr;  // child item
};
