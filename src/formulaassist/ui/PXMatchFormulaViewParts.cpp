/*
 * Small graphics items for showing formula matches: an image button, a text line, a row that
 * paints a math label, and a strip that places such rows side by side. The strip keeps an ordered
 * list of views and blank gaps and works out positions from their sizes. It does so again when a
 * piece is added or its own frame changes. Drawing is left to the rows, which bring their label's
 * size and layout up to date just before painting.
 */
#include "formulaassist/ui/PXMatchFormulaViewParts_p.h"

#include "common/widgets/WidgetResources.h"
#include "math/MTMathUILabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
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
    // Setting the same name again causes no repaint.
    if (name == m_imageName)
        return;
    m_imageName = name;
    setNeedsDisplay();
}

void PXMatchImageButton::performClick()
{
    if (m_action)
        m_action();
}

void PXMatchImageButton::mouseDown(const ViewEvent&) {}

void PXMatchImageButton::mouseUp(const ViewEvent& event)
{
    // A momentary button: the action runs when the press ends over it.
    const QPointF p = convertPointFromView(event.scenePos, nullptr);
    if (bounds().contains(p))
        performClick();
}

void PXMatchImageButton::drawRect(QPainter& painter)
{
    // Rounded up and at least 1 in both directions, so a fractional or empty frame still asks for
    // a valid pixmap size.
    const QSize px(qMax(1, int(std::ceil(width()))), qMax(1, int(std::ceil(height()))));
    const QPixmap pixmap = PXWidgetResources::pixmapNamed(m_imageName, px);
    if (pixmap.isNull())
        return;
    // The painter counts y up here; draw the image upright.
    painter.save();
    // Moves the origin to the opposite edge before the flip. With height 20, image row 0 lands at
    // 20 and row 20 at 0; the flip alone would put the image outside the item.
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
    // The rectangle is 200 wider and 4 taller than the item, so text somewhat larger than the
    // frame is not cut off by it.
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(width() + 200, height() + 4)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

// ---------------------------------------------------------------------------
// PXMatchRowView

PXMatchRowView::PXMatchRowView(const QRectF& frame, QGraphicsItem* parent)
    : ViewItem(parent), m_label(std::make_unique<MTMathUILabel>(QRectF(QPointF(0, 0), frame.size())))
{
    setFrame(frame);
    // The label is also the connection's context, so the connection ends with the label. The row
    // owns the label, which keeps the captured pointer valid for as long as the signal can arrive.
    QObject::connect(m_label.get(), &MTMathUILabel::displayRequested, m_label.get(), [this] { update(); });
}

// Defined here because destroying the unique_ptr needs the complete MTMathUILabel type.
PXMatchRowView::~PXMatchRowView() = default;

QString PXMatchRowView::originalLatex() const { return m_label->originalLatex(); }

QString PXMatchRowView::latex() const { return m_label->latex(); }

QColor PXMatchRowView::textColor() const { return m_label->textColor().toQColor(); }

void PXMatchRowView::setTextColor(const QColor& color)
{
    m_label->setTextColor(Color::fromQColor(color));
    update();
}

void PXMatchRowView::drawRect(QPainter& painter)
{
    // The size has to be settled before needsLayout() is asked, and the layout done before
    // painting, so that the label is drawn for the row's present size.
    if (m_label->frame().size() != size())
        m_label->setFrame(QRectF(m_label->frame().topLeft(), size()));
    if (m_label->needsLayout())
        m_label->layout();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_label->paint(painter);
}

// ---------------------------------------------------------------------------
// PXMatchRowStrip

PXMatchRowStrip::PXMatchRowStrip(const QRectF& frame, QGraphicsItem* parent) : ViewItem(parent)
{
    setFrame(frame);
}

void PXMatchRowStrip::appendView(PXMatchRowView* view, const QFont&, double paddingRight)
{
    m_pieces.emplace_back(ViewPiece{view, paddingRight});
    if (view->superview() != this)
        addSubview(view);
    refresh();
}

void PXMatchRowStrip::appendGap(const QString& text, const QFont& font)
{
    // The gap's width is measured once, here, whereas view widths are read again at each refresh.
    m_pieces.emplace_back(Gap{text, QFontMetricsF(font).horizontalAdvance(text)});
    refresh();
}

int PXMatchRowStrip::viewCount() const
{
    return int(std::count_if(m_pieces.begin(), m_pieces.end(),
                             [](const auto& p) { return std::holds_alternative<ViewPiece>(p); }));
}

double PXMatchRowStrip::gapWidth() const
{
    double w = 0;
    for (const auto& p : m_pieces)
        if (const Gap* g = std::get_if<Gap>(&p))
            w += g->width;
    return w;
}

// Leaves out the spacing between match views; getRealSizeForFitSize and refresh add it themselves.
double PXMatchRowStrip::contentWidth() const
{
    double w = 0;
    for (const auto& p : m_pieces) {
        if (const Gap* g = std::get_if<Gap>(&p))
            w += g->width;
        else {
            const ViewPiece& v = std::get<ViewPiece>(p);
            w += v.view->width() + v.paddingRight;
        }
    }
    return w;
}

double PXMatchRowStrip::lineHeight() const
{
    double h = 0;
    for (const auto& p : m_pieces)
        if (const ViewPiece* v = std::get_if<ViewPiece>(&p))
            h = std::max(h, v->view->height());
    return h;
}

// Ignores the proposed size. Two views 30 wide without padding, with an x offset of 4 and match
// spacing on, give 60 + 8 + 5 + 1 = 74. The width is at least 45; the height has no such minimum
// unless the strip is empty.
QSizeF PXMatchRowStrip::getRealSizeForFitSize(QSizeF) const
{
    if (m_pieces.empty())
        return QSizeF(45, 35);
    const int n = viewCount();
    const double matchExtra = m_isMatchLatex && n > 0 ? 5.0 * n - 5 : 0;
    double w = std::trunc(std::trunc(contentWidth()) + 2.0 * m_xOffset + matchExtra) + 1;
    if (w < 45)
        w = 45;
    const double h = std::trunc(lineHeight()) + 2.0 * m_yOffset + 1;
    return QSizeF(w, h);
}

// Alignment 1 centres the content and 2 puts it at the right. With width 200, total 65 and offset
// 4, x starts at 67.5 or 131. The lower limit of 0 keeps the start visible when the content is
// wider than the strip.
void PXMatchRowStrip::refresh()
{
    const int n = viewCount();
    const double spacing = m_isMatchLatex ? 5.0 : 0.0;
    const double total = contentWidth() + (n > 0 ? spacing * (n - 1) : 0);
    double x = m_xOffset;
    if (m_alignment == 1)
        x = std::max(0.0, (width() - total) / 2.0);
    else if (m_alignment == 2)
        x = std::max(0.0, width() - m_xOffset - total);
    for (const auto& p : m_pieces) {
        if (const Gap* g = std::get_if<Gap>(&p)) {
            x += g->width;
            continue;
        }
        const ViewPiece& v = std::get<ViewPiece>(p);
        // Centres the view vertically on a whole coordinate: a view 20 high in a strip of 35 gets
        // y = 8, from 7.5.
        const double y = std::round((height() - v.view->height()) / 2.0);
        v.view->setOrigin(QPointF(x, y));
        x += v.view->width() + v.paddingRight + spacing;
    }
}

void PXMatchRowStrip::frameDidChange(const QRectF& oldFrame)
{
    ViewItem::frameDidChange(oldFrame);
    // Vertical centring and the centre and right alignments depend on the strip's size, so the
    // pieces must be placed again.
    refresh();
}
