/*
 * Keeps a widget's geometry and its formula view's frame in step in both directions. Moves and
 * resizes of the widget go to the view through setFrame, and frameChanged brings the view's own
 * sizing back through takeFrame. While one direction is under way m_syncing is set, so the echo
 * from the other side is ignored instead of looping. Layout requests only schedule a repaint; the
 * layout itself waits for paintEvent.
 */
#include "mathview/MTMathUILabelWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

MTMathUILabelWidget::MTMathUILabelWidget(QWidget* parent) : QWidget(parent), m_label(new MTMathUILabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    m_label->setFrame(QRectF(pos(), size()));
    connect(m_label, &MTMathUILabel::displayRequested, this, qOverload<>(&QWidget::update));
    connect(m_label, &MTMathUILabel::layoutRequested, this, qOverload<>(&QWidget::update));
    connect(m_label, &MTMathUILabel::intrinsicContentSizeInvalidated, this, &QWidget::updateGeometry);
    connect(m_label, &MTMathUILabel::frameChanged, this, &MTMathUILabelWidget::takeFrame);
}

MTMathUILabelWidget::~MTMathUILabelWidget() = default;

QSize MTMathUILabelWidget::sizeHint() const
{
    const QSizeF fit = m_label->sizeThatFits();
    // Rounded up so the formula is not cut: 40.2 by 17.0 gives 41 by 17.
    return QSize(int(std::ceil(fit.width())), int(std::ceil(fit.height())));
}

QSize MTMathUILabelWidget::minimumSizeHint() const
{
    return sizeHint();
}

void MTMathUILabelWidget::paintEvent(QPaintEvent*)
{
    if (m_label->needsLayout())
        m_label->layout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_label->paint(painter);
}

void MTMathUILabelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_syncing)
        return;
    m_syncing = true;
    m_label->setFrame(QRectF(pos(), event->size()));
    m_syncing = false;
}

void MTMathUILabelWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_syncing)
        return;
    m_syncing = true;
    m_label->setFrame(QRectF(pos(), size()));
    m_syncing = false;
}

void MTMathUILabelWidget::takeFrame(const QRectF& frame)
{
    // The view sized itself (a new math list): the widget follows.
    if (m_syncing)
        return;
    m_syncing = true;
    // The integer rectangle encloses the frame: x 10.4 with width 20.3 ends at 30.7 and becomes 10
    // to 31, width 21.
    setGeometry(frame.toAlignedRect());
    m_syncing = false;
    update();
}
