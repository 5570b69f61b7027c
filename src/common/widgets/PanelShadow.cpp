/*
 * Paints a panel's shadow from a cached image held by a sibling widget. An event filter on the
 * panel drives it: follow() copies place, visibility and stacking, and a change of size, look or
 * settings marks the image stale. The image is remade at the next paint, or when shadowImage() is
 * called, so several changes in a row cost one blur.
 */
#include "common/widgets/PanelShadow.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

// The blur of Qt's own drop-shadow filter (exported by Qt Widgets): the same
// shadow pixels as the effect gives.
void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly, int transposed = 0);

PanelShadow *PanelShadow::attach(QWidget *panel, const QColor &color, QPointF offset, double blurRadius)
{
    // The shadow is a sibling of the panel, so without a parent there is nowhere to put it.
    if (!panel || !panel->parentWidget())
        return nullptr;
    return new PanelShadow(panel, color, offset, blurRadius);
}

PanelShadow::PanelShadow(QWidget *panel, const QColor &color, QPointF offset, double blurRadius)
    : QWidget(panel->parentWidget()), m_panel(panel), m_color(color), m_offset(offset), m_blurRadius(blurRadius)
{
    setObjectName(panel->objectName() + QStringLiteral("Shadow"));
    // The shadow reaches beyond the panel; clicks there go on to the view beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    panel->installEventFilter(this);
    // Goes with the panel.
    connect(panel, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void PanelShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    invalidate();
}

void PanelShadow::setOffset(QPointF offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    invalidate();
    follow();
}

void PanelShadow::setBlurRadius(double radius)
{
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    invalidate();
    follow();
}

void PanelShadow::invalidate()
{
    m_stale = true;
    update();
}

// The panel's rectangle united with the moved one grown by the radius, as a
// drop-shadow effect pads its source.
QRect PanelShadow::shadowGeometry() const
{
    if (!m_panel)
        return QRect();
    const QRectF panel = QRectF(m_panel->geometry());
    const double r = m_blurRadius;
    // A 40 x 20 panel at (100, 50) with offset (0, 2) and radius 6 gives a 52 x 32 rectangle at
    // (94, 46). Fractions are rounded outwards, so no edge is lost.
    return panel.united(panel.translated(m_offset).adjusted(-r, -r, r, r)).toAlignedRect();
}

void PanelShadow::follow()
{
    if (!m_panel)
        return;
    const QRect geometry = shadowGeometry();
    // A mere move keeps the size and with it the image.
    if (geometry.size() != size())
        m_stale = true;
    setGeometry(geometry);
    // Asks for the panel's state relative to the parent, so a hidden parent does not hide the
    // shadow for good.
    setVisible(m_panel->isVisibleTo(parentWidget()));
    stackUnder(m_panel);
}

QImage PanelShadow::shadowImage()
{
    if (!m_stale || !m_panel)
        return m_image;
    m_stale = false;
    ++m_imagesMade;
    const double dpr = devicePixelRatioF();
    // The panel's own painting (its background) gives the alpha.
    QImage source(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                  QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(dpr);
    source.fill(0);
    // The panel's place inside the shadow widget, (6, 4) in the example of shadowGeometry(); the
    // painter's translation adds the offset.
    const QPoint panelAt = m_panel->geometry().topLeft() - geometry().topLeft();
    {
        QPainter painter(&source);
        painter.translate(m_offset);
        m_panel->render(&painter, panelAt, QRegion(), QWidget::RenderFlags());
    }
    QImage blurred(source.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(dpr);
    blurred.fill(0);
    {
        QPainter painter(&blurred);
        // The image is in device pixels, so the radius is scaled to match.
        qt_blurImage(&painter, source, m_blurRadius * dpr, false, true);
    }
    {
        QPainter painter(&blurred);
        // Keeps the blurred alpha and replaces the colour; the colour's own alpha thins the shadow
        // further.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(blurred.rect(), m_color);
    }
    m_image = blurred;
    return m_image;
}

void PanelShadow::paintEvent(QPaintEvent *)
{
    const QImage image = shadowImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

bool PanelShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            // A new style or palette can change what the panel paints at the same size, which
            // follow() would not notice.
            m_stale = true;
            follow();
            update();
            break;
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
