#pragma once
// The picture view of a picture node: the picture kept whole inside the
// view, resize handles, a preview of the picture file. The node views make
// it through a factory so that the picture library can install its own
// resizable view; until then a plain view that shows the picture stands in.
//
// Geometry: not flipped (y up), like the node view holding it.
#include "common/widgets/ViewItem.h"

#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <functional>

class NodePictureViewDelegate
{
public:
    virtual ~NodePictureViewDelegate() = default;
    // End of a resize by the handles, with the new picture size.
    virtual void didFinishChangeSize(const QSizeF &size) { (void)size; }
    // The pointer shows a handle's resize cursor (a press there resizes the
    // picture, not the node), or the arrow again.
    virtual void mouseEntered() {}
    virtual void mouseExited() {}
};

class NodePictureView : public ViewItem
{
public:
    explicit NodePictureView(const QRectF &frame, QGraphicsItem *parent = nullptr);
    ~NodePictureView() override;

    using Factory = std::function<NodePictureView *(const QRectF &frame)>;
    // Installs how picture views are made; an empty factory restores the plain view.
    static void setFactory(Factory factory);
    static NodePictureView *create(const QRectF &frame);

    QSizeF minSize() const { return m_minSize; }
    virtual void setMinSize(const QSizeF &size) { m_minSize = size; }
    NodePictureViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(NodePictureViewDelegate *delegate) { m_delegate = delegate; }
    QImage image() const { return m_image; }
    virtual void setImage(const QImage &image);
    bool stayInSuperview() const { return m_stayInSuperview; }
    virtual void setStayInSuperview(bool stay) { m_stayInSuperview = stay; }
    // Size of the shown picture, keeping its proportions.
    QSizeF aspectSize() const { return m_aspectSize; }
    virtual void setAspectSize(const QSizeF &size);
    // Recomputes the gap between the frame and the aspect size.
    virtual void updateBorder();
    QSizeF borderGap() const { return m_borderGap; }
    bool resizable() const { return m_resizable; }
    virtual void setResizable(bool resizable) { m_resizable = resizable; }
    QUrl url() const { return m_url; }
    virtual void setUrl(const QUrl &url) { m_url = url; }
    bool canPreview() const { return m_canPreview; }
    virtual void setCanPreview(bool can) { m_canPreview = can; }
    virtual void openPreview() {}
    bool isFirstResponder() const { return m_firstResponder; }
    virtual void becomeFirstResponder() { m_firstResponder = true; }
    virtual void resignFirstResponder() { m_firstResponder = false; }

protected:
    void drawRect(QPainter &painter) override;

private:
    QSizeF m_minSize;
    NodePictureViewDelegate *m_delegate = nullptr;
    QImage m_image;
    bool m_stayInSuperview = true;
    QSizeF m_aspectSize;
    QSizeF m_borderGap;
    bool m_resizable = false;
    QUrl m_url;
    bool m_canPreview = false;
    bool m_firstResponder = false;
};
