/*
 * Turns an image or an inline view into a one-character attributed string that reserves room for
 * it in a line of text. A build first works out the bounds from the chosen rule, then copies them
 * with the font metrics and content into the attachment, and last wraps the attachment in a run
 * delegate for the layout to question. Typed setters, key access and chain setters all write the
 * same fields, and the key access is what mode switching uses. The image and view components
 * differ mainly in where their content and natural bounds come from.
 */
#include "richtext/PXRTAttachmentComponent.h"

#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "richtext/RTFonts.h"

#include <QDir>
#include <QImageReader>

#include <cmath>


namespace {

const QChar kObjectReplacement(0xFFFC);

// QRectF's own comparison is fuzzy; comparing the numbers exactly lets even a tiny change of
// bounds count as a change.
bool exactlyEqual(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// Stricter than QRectF::isNull, which looks at the size alone: an empty rectangle at x 5 is not
// zero here.
bool isZeroRect(const QRectF &r)
{
    return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0;
}

} // namespace

// ---- PXRTAttachmentComponent ----

void PXRTAttachmentComponent::setContent(const PXRTContent &content) { setTracked(m_content, content); }
void PXRTAttachmentComponent::setScaleType(quint64 type) { setTracked(m_scaleType, type); }
void PXRTAttachmentComponent::setAlignment(quint64 alignment) { setTracked(m_alignment, alignment); }
void PXRTAttachmentComponent::setBoundsDepend(quint64 rule) { setTracked(m_boundsDepend, rule); }

// Bounds set here last only under rule 2 or an unknown rule; rules 0 and 1 overwrite them at the
// next build.
void PXRTAttachmentComponent::setBounds(const QRectF &bounds)
{
    if (exactlyEqual(bounds, m_bounds))
        return;
    m_bounds = bounds;
    attributeDidChange();
}

// An offset moves the origin of the bounds and not their size, so the ascent and descent that
// layout sees do not change.
void PXRTAttachmentComponent::setOffset(QPointF offset)
{
    if (offset.x() == m_offset.x() && offset.y() == m_offset.y())
        return;
    m_offset = offset;
    attributeDidChange();
}

QRectF PXRTAttachmentComponent::contentPresetBounds() const
{
    return {};
}

// Writes m_bounds directly instead of through setBounds, so that a build does not report a change
// and ask for another build. False means there is nothing to lay out.
bool PXRTAttachmentComponent::calculateBounds()
{
    // The scale starts at 0, which like a negative value counts as 1.
    const double s = m_contentSizeScale > 0 ? m_contentSizeScale : 1;
    const QRectF natural = contentPresetBounds();
    const double w = s * natural.width();
    const double h = s * natural.height();
    switch (m_boundsDepend) {
    case 0:
        // A 40 by 20 content at the origin with scale 1.5 becomes 60 by 30 with y at -5: it grows
        // 5 at the top and 5 at the bottom, while x stays put.
        if (w <= 0 || h <= 0)
            return false;
        // The content scaled about its vertical centre.
        m_bounds = QRectF(natural.x(), natural.y() - (s - 1) * natural.height() / 2, w, h);
        break;
    case 1: {
        if (!font() || w <= 0 || h <= 0)
            return false;
        const RTFontMetrics metrics = rtFontMetrics(*font());
        const double lineHeight = std::abs(metrics.ascender) + std::abs(metrics.descender);
        const double height = s * lineHeight;
        // The height follows the font and the width keeps the content's proportions. With ascender
        // 12, descender -4, scale 2 and a 40 by 20 content, the line height is 16, the height 32,
        // the width 64 and y is 12 - 8 = 4.
        m_bounds = QRectF(0, metrics.ascender - (s - 1) * lineHeight / 2, (w / h) * height, height);
        break;
    }
    // Explicit bounds are taken as they stand: neither the natural size nor the scale plays a
    // part.
    case 2:
        if (isZeroRect(m_bounds))
            return false;
        break;
    default:
        break;
    }
    // Reached with zero bounds when the rule is unknown and none were set, or when the font's
    // metrics are all zero. Rule 2 has already returned without a log line.
    if (isZeroRect(m_bounds)) {
        qCInfo(lcRichText).noquote() << QStringLiteral(" _bounds cant be Zero when calculateBounds");
        return false;
    }
    if (m_offset.x() != 0 || m_offset.y() != 0)
        m_bounds.translate(m_offset);
    return true;
}

void PXRTAttachmentComponent::buildAttachment()
{
    // One attachment serves every build, so a run delegate in an earlier string also sees the
    // values written below.
    if (!m_attachment)
        m_attachment = std::make_shared<PXRTAttachment>();
    const RTFontMetrics metrics = font() ? rtFontMetrics(*font()) : RTFontMetrics{};
    m_attachment->fontAscent = metrics.ascender;
    // Fonts may report the descender as a negative number; the attachment keeps it as a distance
    // below the baseline.
    m_attachment->fontDescent = std::abs(metrics.descender);
    m_attachment->debugFrame = debugFrame();
    m_attachment->content = m_content;
    m_attachment->alignment = m_alignment;
    m_attachment->bounds = m_bounds;
    m_attachment->scaleType = m_scaleType;
    // Has to come last, since it reads the bounds, alignment and font metrics stored above.
    m_attachment->calcAescentDesccent();
}

std::optional<RTAttributedString> PXRTAttachmentComponent::build()
{
    // Without usable bounds there is no string, and the attachment of an earlier build keeps its
    // values.
    if (!calculateBounds())
        return std::nullopt;
    buildAttachment();
    auto runDelegate = std::make_shared<RTRunDelegate>(m_attachment);
    // The delegate owns the attachment, so the way back is a weak reference; a shared one would
    // form a cycle and neither would be freed.
    m_attachment->ctRunDelegateRef = runDelegate;
    RTAttributes attributes;
    attributes.runDelegate = runDelegate;
    return RTAttributedString(QString(kObjectReplacement), attributes);
}

// These names decide what a mode stores, resets and restores, so a name added here also needs a
// branch in valueForKey and setValueForKey. The content size scale is not among them and therefore
// survives a mode switch.
QStringList PXRTAttachmentComponent::editableAttributes() const
{
    QStringList names{QStringLiteral("bounds"), QStringLiteral("alignment"), QStringLiteral("boundsDepend"),
                      QStringLiteral("offset"), QStringLiteral("content"), QStringLiteral("scaleType")};
    names += PXRTComponent::editableAttributes();
    names.removeDuplicates();
    return names;
}

// No content and a null view both read as an invalid value, which allAttributesDict leaves out of
// a stored mode.
QVariant PXRTAttachmentComponent::contentValue(const PXRTContent &content)
{
    if (const auto *image = std::get_if<QImage>(&content))
        return QVariant(*image);
    if (const auto *view = std::get_if<PXRTInlineView *>(&content))
        return *view ? QVariant::fromValue(*view) : QVariant();
    return {};
}

// Matches the exact type without converting; a value of another type, or an invalid one, means no
// content.
PXRTContent PXRTAttachmentComponent::contentFromValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.metaType() == QMetaType::fromType<PXRTInlineView *>())
        return value.value<PXRTInlineView *>();
    return {};
}

QVariant PXRTAttachmentComponent::valueForKey(const QString &key) const
{
    if (key == QLatin1String("bounds")) return m_bounds;
    if (key == QLatin1String("alignment")) return QVariant::fromValue(m_alignment);
    if (key == QLatin1String("boundsDepend")) return QVariant::fromValue(m_boundsDepend);
    if (key == QLatin1String("offset")) return m_offset;
    if (key == QLatin1String("content")) return contentValue(m_content);
    if (key == QLatin1String("scaleType")) return QVariant::fromValue(m_scaleType);
    return PXRTComponent::valueForKey(key);
}

// Goes through the setters so that changes are noticed. An invalid value converts to zero, or to
// no content, which is how a reset clears these fields.
void PXRTAttachmentComponent::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("bounds")) setBounds(value.toRectF());
    else if (key == QLatin1String("alignment")) setAlignment(value.toULongLong());
    else if (key == QLatin1String("boundsDepend")) setBoundsDepend(value.toULongLong());
    else if (key == QLatin1String("offset")) setOffset(value.toPointF());
    else if (key == QLatin1String("content")) setContent(contentFromValue(value));
    else if (key == QLatin1String("scaleType")) setScaleType(value.toULongLong());
    else PXRTComponent::setValueForKey(key, value);
}

// Unlike the other chain setters here that check their value, this one clears the content when
// given another type. The returned function holds a bare pointer to the component, so it must be
// called while the component lives.
PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXContent()
{
    return [this](const QVariant &value) {
        setContent(contentFromValue(value));
        return this;
    };
}

PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXScaleType()
{
    return [this](const QVariant &value) {
        // Text passes the check as well: "2" gives 2, and text that is not a number gives 0.
        if (pxrt::hasNumericValue(value))
            setScaleType(quint64(value.toLongLong()));
        return this;
    };
}

PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXBoundsDepend()
{
    return [this](const QVariant &value) {
        // Text that is not a number therefore selects rule 0, the natural bounds.
        if (pxrt::hasNumericValue(value))
            setBoundsDepend(quint64(value.toLongLong()));
        return this;
    };
}

PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXAlignment()
{
    return [this](const QVariant &value) {
        // A negative number wraps to a huge unsigned one; -1 thus lands in the default case of
        // calcAescentDesccent, with the bottom on the baseline.
        if (pxrt::hasNumericValue(value))
            setAlignment(quint64(value.toLongLong()));
        return this;
    };
}

PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXContentSizeScale()
{
    return [this](const QVariant &value) {
        // There is no type check: a value that is not a number becomes 0, which calculateBounds
        // reads as 1. The setter only stores the scale and asks for no build, so it takes effect
        // at the next one.
        setContentSizeScale(double(float(value.toDouble())));
        return this;
    };
}

PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXBounds()
{
    return [this](const QVariant &value) {
        // Only a QRectF is taken; an integer QRect is ignored.
        if (value.metaType().id() == QMetaType::QRectF)
            setBounds(value.toRectF());
        return this;
    };
}

PXRTAttachmentComponent::PXRTAttachmentComponentChain PXRTAttachmentComponent::PXOffsets()
{
    return [this](const QVariant &value) {
        // As with the bounds, an integer QPoint is ignored.
        if (value.metaType().id() == QMetaType::QPointF)
            setOffset(value.toPointF());
        return this;
    };
}

// ---- PXRTImageComponent ----

PXRTImageComponent::PXRTImageComponent()
{
    m_imageScale = 1.0;
}

void PXRTImageComponent::setImage(const QImage &image)
{
    // A null image cannot clear the component this way; setValueForKey does that.
    if (image.isNull())
        return;
    if (setTracked(m_image, image))
        setContent(image);
}

void PXRTImageComponent::setImageScale(double scale)
{
    setTracked(m_imageScale, scale);
}

void PXRTImageComponent::_setImagePath(const QString &path)
{
    // The component stays alive until the image is handed over.
    std::shared_ptr<PXRTComponent> keep = weak_from_this().lock();
    // When no shared pointer owns the component, keep is empty and does not prolong its life. This
    // token then tells the main queue task whether the component still exists.
    const std::weak_ptr<PXRTComponentUpdateDelegate *> alive = weakDelegate();
    runInBackground([path, keep, alive, this] {
        QString file = path;
        if (!QDir::isAbsolutePath(path))
            file = Bundle::pathForResource(path, QString());
        QImage image;
        if (!file.isEmpty())
            image = QImageReader(file).read();
        // An empty path or a file that cannot be decoded ends here, and the present image stays.
        if (image.isNull())
            return;
        // Only reading and decoding run in the background; the component's fields are changed on
        // the main queue.
        syncTaskOnMain([image, keep, alive, this] {
            if (alive.lock())
                setImage(image);
        });
    });
}

QRectF PXRTImageComponent::contentPresetBounds() const
{
    if (m_image.isNull())
        return {};
    // The size is in pixels, and the image's device pixel ratio is not taken into account.
    return QRectF(0, 0, m_image.width(), m_image.height());
}

std::optional<RTAttributedString> PXRTImageComponent::build()
{
    // Content set through PXContent alone is not enough: without an image nothing is built.
    if (m_image.isNull())
        return std::nullopt;
    return PXRTAttachmentComponent::build();
}

QStringList PXRTImageComponent::editableAttributes() const
{
    QStringList names{QStringLiteral("image"), QStringLiteral("font"), QStringLiteral("paddingLeft"),
                      QStringLiteral("paddingRight"), QStringLiteral("imageScale")};
    names += PXRTAttachmentComponent::editableAttributes();
    // Font and padding are also listed by the base classes; the first mention of each name is
    // kept.
    names.removeDuplicates();
    return names;
}

QVariant PXRTImageComponent::valueForKey(const QString &key) const
{
    // A null image reads as none, so a stored mode has no entry for it.
    if (key == QLatin1String("image")) return m_image.isNull() ? QVariant() : QVariant(m_image);
    if (key == QLatin1String("imageScale")) return m_imageScale;
    return PXRTAttachmentComponent::valueForKey(key);
}

void PXRTImageComponent::setValueForKey(const QString &key, const QVariant &value)
{
    // Clearing writes m_image directly, because setImage ignores null images. The content is left
    // alone, as it has its own key.
    if (key == QLatin1String("image")) {
        // Setting none clears the image (the reset of a recycled component).
        if (value.metaType().id() == QMetaType::QImage)
            setImage(value.value<QImage>());
        else
            setTracked(m_image, QImage());
    } else if (key == QLatin1String("imageScale")) {
        setImageScale(value.toDouble());
    } else {
        PXRTAttachmentComponent::setValueForKey(key, value);
    }
}

PXRTImageComponent::PXRTImageComponentChain PXRTImageComponent::PXImage()
{
    return [this](const QVariant &value) {
        if (value.metaType().id() == QMetaType::QImage)
            setImage(value.value<QImage>());
        return this;
    };
}

PXRTImageComponent::PXRTImageComponentChain PXRTImageComponent::PXImageScale()
{
    return [this](const QVariant &value) {
        if (pxrt::hasNumericValue(value))
            setImageScale(pxrt::singlePrecision(value.toDouble()));
        return this;
    };
}

PXRTImageComponent::PXRTImageComponentChain PXRTImageComponent::PXImagePath()
{
    return [this](const QVariant &value) {
        // An empty path starts no load and leaves the image as it is.
        if (value.metaType().id() == QMetaType::QString && !value.toString().isEmpty())
            _setImagePath(value.toString());
        return this;
    };
}

// ---- PXRTViewComponent ----

void PXRTViewComponent::setView(PXRTInlineView *view)
{
    // A null view is ignored, so a view once held is only replaced, never dropped, through this
    // setter.
    if (!view)
        return;
    // A component back from the pool still names its last view but holds
    // no content any more: the same view is set again.
    m_view = view;
    setContent(view);
}

QRectF PXRTViewComponent::contentPresetBounds() const
{
    // The frame is read afresh at every build and brings its origin along, so a view moved or
    // resized later needs a new build to show in the text. The pointer is not owned and must still
    // be valid at that time.
    return m_view ? m_view->frame() : QRectF();
}

PXRTViewComponent::PXRTViewComponentChain PXRTViewComponent::PXView()
{
    return [this](const QVariant &value) {
        if (value.metaType() == QMetaType::fromType<PXRTInlineView *>())
            setView(value.value<PXRTInlineView *>());
        return this;
    };
}
