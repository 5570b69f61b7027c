/*
 * Paints the guide's picture boxes, its pill-shaped button and its pictures with a diagonal line.
 * The picture box and the button share one caption helper, which adds a child label during the
 * first paint; from then on the stored pointer prevents a second one. Name, inset and size must
 * therefore be set before the widget is first painted, whereas pictures and the box colour are
 * read at each paint.
 */
#include "support/PXHelpViews.h"

#include <QLabel>
#include <QPainter>

namespace {
// A caption field covering the view's width, `inset` in from its top and
// bottom: centred, clear, not editable.
QLabel *makeCaption(QWidget *view, const QString &text, int pointSize, double inset, const QColor &color)
{
    // The label belongs to the view, which deletes it. Its geometry is computed once, so a later
    // resize of the view does not move it.
    auto *label = new QLabel(view);
    const int y = int(inset);
    // The inset is cut to whole pixels and taken off twice. A view 60 high with inset 10 gets a
    // label 40 high; one 15 high would give -5, which is raised to 0.
    label->setGeometry(0, y, view->width(), std::max(0, view->height() - 2 * y));
    label->setAlignment(Qt::AlignCenter);
    // The label covers the button's whole width, so without this it would be in the way of clicks
    // meant for the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAutoFillBackground(false);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The palette alone does not reach a label made inside a button's drawing.
    label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); background: transparent;")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
    label->setText(text);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    label->show();
    return label;
}

const QColor kLineColor(236, 114, 114);

void drawPicture(QPainter &painter, const QWidget *view, const QImage &image)
{
    // The picture is stretched to the whole view without keeping its proportions; a null one draws
    // nothing.
    if (!image.isNull())
        painter.drawImage(view->rect(), image);
}
} // namespace

PXHelpImageView::PXHelpImageView(QWidget *parent) : QWidget(parent) {}

void PXHelpImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!image.isNull()) {
        painter.drawImage(rect(), image);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(boxColor);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    if (!m_nameText)
        m_nameText = makeCaption(this, nameStr, titleFont, heightValue, textColor);
}

// The comparison is exact, so a code with a region such as "de-AT" falls through to 16.
int PXHelpButton::captionPointSize(const QString &languageCode)
{
    if (languageCode == QLatin1String("es") || languageCode == QLatin1String("fr")
        || languageCode == QLatin1String("de"))
        return 12;
    if (languageCode == QLatin1String("ja"))
        return 14;
    return 16;
}

PXHelpButton::PXHelpButton(const QString &languageCode, QWidget *parent)
    : QAbstractButton(parent), m_language(languageCode)
{
    setCursor(Qt::PointingHandCursor);
}

void PXHelpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? kLineColor.darker(115) : kLineColor);
    // A radius of half the height makes both ends semicircles: a button 40 high gets radius 20.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    if (!m_caption)
        m_caption = makeCaption(this, nameStr, captionPointSize(m_language), heightValue, Qt::white);
}

void PXHelpLineImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The picture goes first so that the line lies on top of it.
    drawPicture(painter, this, image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLineColor, 1));
    // Lower-left to upper-right in y-up terms: from Qt's bottom-left to top-right.
    painter.drawLine(QPointF(0.5, height() - 0.5), QPointF(width() - 0.5, 0.5));
}

void PXHelpLine2ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawPicture(painter, this, image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLineColor, 1));
    // Upper-left to lower-right in y-up terms: from Qt's top-left to bottom-right.
    painter.drawLine(QPointF(0.5, 0.5), QPointF(width() - 0.5, height() - 0.5));
}
