#pragma once
// What an inline object carries into the text: the content (an image or an
// inline view), its bounds and vertical alignment, and the ascent and
// descent computed from them and the font's line metrics. A run delegate
// holds the attachment and answers the line layout's width, ascent and
// descent questions from it.
#include <QImage>
#include <QMetaType>
#include <QRectF>

#include <memory>
#include <variant>

// A view shown inline in a line of text (a formula editor or a formula
// view). Its frame is in its parent's coordinates; whoever draws the text
// owns the view and frames it.
class PXRTInlineView {
public:
    virtual ~PXRTInlineView() = default;
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF &frame) = 0;
};

Q_DECLARE_METATYPE(PXRTInlineView *)

// The content of an attachment: none, an image, or a view (not owned).
using PXRTContent = std::variant<std::monostate, QImage, PXRTInlineView *>;

inline bool pxrtContentIsNone(const PXRTContent &content)
{
    return std::holds_alternative<std::monostate>(content);
}

class RTRunDelegate;

class PXRTAttachment {
public:
    bool debugFrame = false;
    PXRTContent content;
    quint64 scaleType = 0;
    quint64 alignment = 0;
    double fontAscent = 0;
    double fontDescent = 0;
    // The run delegate last made for this attachment; not owned.
    std::weak_ptr<RTRunDelegate> ctRunDelegateRef;
    double attachmentAscent = 0;
    double attachmentDescent = 0;
    QRectF bounds;

    // Ascent and descent from the bounds' height, the font's line metrics
    // and the alignment: 0 centred on the line box, 1 bottom on the descent
    // line, 2 top on the ascent line, other values bottom on the baseline.
    void calcAescentDesccent();

    // A copy with the bounds, alignment, font metrics, debug flag and scale
    // type (no content).
    std::shared_ptr<PXRTAttachment> copy() const;
};

// The run delegate: holds its attachment for as long as a string holds it.
class RTRunDelegate {
public:
    explicit RTRunDelegate(std::shared_ptr<PXRTAttachment> ref) : m_ref(std::move(ref)) {}
    const std::shared_ptr<PXRTAttachment> &ref() const { return m_ref; }
    double ascent() const { return m_ref ? m_ref->attachmentAscent : 0; }
    double descent() const { return m_ref ? m_ref->attachmentDescent : 0; }
    double width() const { return m_ref ? m_ref->bounds.width() : 0; }

private:
    std::shared_ptr<PXRTAttachment> m_ref;
};
