/*
 * Draws and drives the small scene items of the suggestion popup. Setters store a value and ask
 * for a repaint, and the next paint reads it back, so state flows one way from setter to member to
 * painter. The button adds the reverse path, from a release to the stored action, while the row
 * hands its text and colours on to the formula label it inherits.
 */
#include "formulawidgets/assist/PXMatchFormulaViewParts_p.h"

#include "common/widgets/WidgetResources.h"
#include "math/MTMathUILabel.h"

#include <QPainter>

#include <cmath>

// ---------------------------------------------------------------------------
// PXMatchImageButton

PXMatchImageButton::PXMatchImageButton(const QRectF& frame, const QString& imageName, QGraphicsItem* parent)
    : ViewItem(parent), m_imageName(imageName)
{
    setFrame(frame);
}

void PXMatchImageButton::setImageName(const QString& name)
{
    // Setting the name already held asks for no repaint.
    if (name == m_imageName)
        return;
    m_imageName = name;
    setNeedsDisplay();
}

void PXMatchImageButton::performClick()
{
    // Without an action set, a click does nothing; calling an empty std::function would throw.
    if (m_action)
        m_action();
}

void PXMatchImageButton::mouseDown(const ViewEvent&) {}

void PXMatchImageButton::mouseUp(const ViewEvent& event)
{
    // A momentary button: the action runs when the press ends over it.
    const QPointF p = convertPointFromView(event.scenePos, nullptr);
    // The release point is tested in the button's own coordinates, so dragging off before letting
    // go cancels the click.
    if (bounds().contains(p))
        performClick();
}

void PXMatchImageButton::drawRect(QPainter& painter)
{
    // Rounds up and keeps at least one pixel a side: a 19.2 by 0 button asks for a 20 by 1 pixmap.
    const QSize px(qMax(1, int(std::ceil(width()))), qMax(1, int(std::ceil(height()))));
    const QPixmap pixmap = PXWidgetResources::pixmapNamed(m_imageName, px);
    if (pixmap.isNull())
        return;
    // The painter counts y up here; draw the image upright.
    painter.save();
    painter.translate(0, height());
    painter.scale(1, -1);
    painter.drawPixmap(QRectF(QPointF(0, 0), size()), pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

// ---------------------------------------------------------------------------
// PXMatchTextItem

PXMatchTextItem::PXMatchTextItem(const QRectF& frame, QGraphicsItem* parent) : ViewItem(parent)
{
    setFrame(frame);
}

void PXMatchTextItem::setText(const QString& text)
{
    m_text = text;
    setNeedsDisplay();
}

void PXMatchTextItem::setFont(const QFont& font)
{
    m_font = font;
    setNeedsDisplay();
}

void PXMatchTextItem::setTextColor(const QColor& color)
{
    m_color = color;
    setNeedsDisplay();
}

void PXMatchTextItem::drawRect(QPainter& painter)
{
    painter.setFont(m_font);
    painter.setPen(m_color);
    // The layout rectangle is 200 wider and 4 higher than the item, so text somewhat longer than
    // the frame is still drawn.
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(width() + 200, height() + 4)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

// ---------------------------------------------------------------------------
// PXMatchRowView

PXMatchRowView::PXMatchRowView(const QRectF& frame, QGraphicsItem* parent) : PXMathUILabelItem(frame, parent) {}

PXMatchRowView::~PXMatchRowView() = default;

QString PXMatchRowView::originalLatex() const { return label()->originalLatex(); }

QString PXMatchRowView::latex() const { return label()->latex(); }

QColor PXMatchRowView::textColor() const { return label()->textColor().toQColor(); }

void PXMatchRowView::setTextColor(const QColor& color)
{
    label()->setTextColor(Color::fromQColor(color));
    update();
}

void PXMatchRowView::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // Filled before the base class paints, so the colour lies under the formula.
    if (layer().backgroundColor)
        painter->fillRect(boundingRect(), *layer().backgroundColor);
    PXMathUILabelItem::paint(painter, option, widget);
}
