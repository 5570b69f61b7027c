/*
 * Provides two scene items: one hosts a math label, the other paints a caret as a filled
 * rectangle. The math item and its label keep equal frames in both directions, and m_syncing stops
 * a change from echoing back. The label's display and layout requests only schedule a repaint, so
 * layout waits until painting.
 */
#include "formulawidgets/label/PXInlineViews.h"

#include <QPainter>

PXMathUILabelItem::PXMathUILabelItem(const QRectF& frame, QGraphicsItem* parent) : ViewItem(parent)
{
    m_label = new MTMathUILabel(frame, this);
    ViewItem::setFrame(m_label->frame());
    connect(m_label, &MTMathUILabel::displayRequested, this, [this] { update(); });
    connect(m_label, &MTMathUILabel::layoutRequested, this, [this] { update(); });
    connect(m_label, &MTMathUILabel::frameChanged, this, [this](const QRectF& frame) {
        if (m_syncing)
            return;
        m_syncing = true;
        // Calls the base version directly, as the label already has this frame and must not be set
        // again.
        ViewItem::setFrame(frame);
        m_syncing = false;
    });
}

PXMathUILabelItem::~PXMathUILabelItem() = default;

void PXMathUILabelItem::setFrame(const QRectF& frame)
{
    ViewItem::setFrame(frame);
    if (m_syncing)
        return;
    m_syncing = true;
    m_label->setFrame(frame);
    m_syncing = false;
}

void PXMathUILabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (m_label->needsLayout())
        m_label->layout();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    m_label->paint(*painter);
    painter->restore();
}

PXTextCaretView::PXTextCaretView(QGraphicsItem* parent) : ViewItem(parent)
{
    setFrame(QRectF(0, 0, 1, 20));
}

void PXTextCaretView::setColor(const Color& color)
{
    m_color = color;
    update();
}

void PXTextCaretView::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->fillRect(bounds(), m_color.toQColor());
}
