#pragma once
// The picture view of a picture node and of a print page: a resizable
// picture view that also knows its picture file and shows it in the shared
// preview window on Space or when its owner asks.
#include "media/PicturePreviewWindow.h"
#include "media/YEResizeImageView.h"

#include <QUrl>

class PXResizeQLImageView : public YEResizeImageView,
                            public PicturePreviewController,
                            public PicturePreviewDataSource,
                            public PicturePreviewDelegate {
public:
    explicit PXResizeQLImageView(const QRectF& frame, QGraphicsItem* parent = nullptr);
    ~PXResizeQLImageView() override;

    QUrl url() const { return m_url; }
    // Stores the file; the preview reloads while this view controls it.
    void setUrl(const QUrl& url);
    bool canPreview() const { return m_canPreview; }
    void setCanPreview(bool canPreview) { m_canPreview = canPreview; }
    bool isOwner() const { return m_isOwner; }

    // Brings the shared preview to the front when the preview is allowed.
    void openPreview();
    // Arrow keys have no meaning here: always false.
    bool handleArrowKeyEvent(QKeyEvent* event);

    bool acceptsPreviewPanelControl(PicturePreviewWindow* panel) override;
    void beginPreviewPanelControl(PicturePreviewWindow* panel) override;
    void endPreviewPanelControl(PicturePreviewWindow* panel) override;
    int numberOfPreviewItemsInPreviewPanel(PicturePreviewWindow* panel) override;
    QUrl previewItemAtIndex(PicturePreviewWindow* panel, int index) override;
    bool handleEvent(PicturePreviewWindow* panel, QEvent* event) override;
    QRectF sourceFrameOnScreenForPreviewItem(PicturePreviewWindow* panel, const QUrl& item) override;
    QImage transitionImageForPreviewItem(PicturePreviewWindow* panel, const QUrl& item,
                                         QRectF* contentRect) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl m_url;
    bool m_canPreview = false;
    bool m_isOwner = false;
};
