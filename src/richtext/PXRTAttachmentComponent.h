#pragma once
// Content shown inline as one object-replacement character (U+FFFC) whose
// run delegate carries a PXRTAttachment: the base of image and view
// components. Bounds rules (`boundsDepend`): 0 the content's natural bounds,
// 1 the font's line height, 2 explicit; the alignment places the bounds
// against the text line (PXRTAttachment::calcAescentDesccent).
#include "richtext/PXRTAttachment.h"
#include "richtext/PXRTComponent.h"

#include <QPointF>

class PXRTAttachmentComponent : public PXRTComponent {
public:
    const std::shared_ptr<PXRTAttachment> &attachment() const { return m_attachment; }
    const PXRTContent &content() const { return m_content; }
    void setContent(const PXRTContent &content);
    quint64 scaleType() const { return m_scaleType; }
    void setScaleType(quint64 type);
    double contentSizeScale() const { return m_contentSizeScale; }
    void setContentSizeScale(double scale) { m_contentSizeScale = scale; }
    quint64 alignment() const { return m_alignment; }
    void setAlignment(quint64 alignment);
    quint64 boundsDepend() const { return m_boundsDepend; }
    void setBoundsDepend(quint64 rule);
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF &bounds);
    QPointF offset() const { return m_offset; }
    void setOffset(QPointF offset);

    // The content's natural bounds; zero for the base class.
    virtual QRectF contentPresetBounds() const;
    // Finds the bounds by the rule; NO when none usable result.
    bool calculateBounds();
    void buildAttachment();
    std::optional<RTAttributedString> build() override;

    QStringList editableAttributes() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QString &key, const QVariant &value) override;

    PXRT_RESTATE_CHAIN_SETTERS(PXRTAttachmentComponent)
    PXRTAttachmentComponentChain PXContent();
    PXRTAttachmentComponentChain PXScaleType();
    PXRTAttachmentComponentChain PXBoundsDepend();
    PXRTAttachmentComponentChain PXAlignment();
    PXRTAttachmentComponentChain PXContentSizeScale();
    PXRTAttachmentComponentChain PXBounds();
    PXRTAttachmentComponentChain PXOffsets();

protected:
    PXRTAttachmentComponent() = default;
    static QVariant contentValue(const PXRTContent &content);
    static PXRTContent contentFromValue(const QVariant &value);

private:
    std::shared_ptr<PXRTAttachment> m_attachment;
    PXRTContent m_content;
    quint64 m_scaleType = 0;
    double m_contentSizeScale = 0;
    quint64 m_alignment = 0;
    quint64 m_boundsDepend = 0;
    QRectF m_bounds;
    QPointF m_offset;
};

class PXRTImageComponent : public PXRTAttachmentComponent {
public:
    PXRTImageComponent();
    int type() const override { return PXRTComponentTypeImage; }

    const QImage &image() const { return m_image; }
    // Also makes the image the content; a null image is ignored.
    void setImage(const QImage &image);
    double imageScale() const { return m_imageScale; }
    void setImageScale(double scale);
    // Loads an image on a background queue (an absolute path as a file, any
    // other text by name from the resources) and sets it on the main queue.
    void _setImagePath(const QString &path);

    QRectF contentPresetBounds() const override;
    std::optional<RTAttributedString> build() override;
    QStringList editableAttributes() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QString &key, const QVariant &value) override;

    PXRT_RESTATE_CHAIN_SETTERS(PXRTImageComponent)
    PXRTImageComponentChain PXContent() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXContent()); }
    PXRTImageComponentChain PXScaleType() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXScaleType()); }
    PXRTImageComponentChain PXBoundsDepend() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXBoundsDepend()); }
    PXRTImageComponentChain PXAlignment() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXAlignment()); }
    PXRTImageComponentChain PXContentSizeScale() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXContentSizeScale()); }
    PXRTImageComponentChain PXBounds() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXBounds()); }
    PXRTImageComponentChain PXOffsets() { return restated<PXRTImageComponent>(PXRTAttachmentComponent::PXOffsets()); }
    PXRTImageComponentChain PXImage();
    PXRTImageComponentChain PXImageScale();
    PXRTImageComponentChain PXImagePath();

private:
    QImage m_image;
    double m_imageScale = 0;
};

class PXRTViewComponent : public PXRTAttachmentComponent {
public:
    PXRTViewComponent() = default;
    int type() const override { return PXRTComponentTypeView; }

    PXRTInlineView *view() const { return m_view; }
    // A view other than the held one is stored and becomes the content.
    void setView(PXRTInlineView *view);

    QRectF contentPresetBounds() const override;

    PXRT_RESTATE_CHAIN_SETTERS(PXRTViewComponent)
    PXRTViewComponentChain PXContent() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXContent()); }
    PXRTViewComponentChain PXScaleType() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXScaleType()); }
    PXRTViewComponentChain PXBoundsDepend() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXBoundsDepend()); }
    PXRTViewComponentChain PXAlignment() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXAlignment()); }
    PXRTViewComponentChain PXContentSizeScale() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXContentSizeScale()); }
    PXRTViewComponentChain PXBounds() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXBounds()); }
    PXRTViewComponentChain PXOffsets() { return restated<PXRTViewComponent>(PXRTAttachmentComponent::PXOffsets()); }
    PXRTViewComponentChain PXView();

private:
    PXRTInlineView *m_view = nullptr;
};
