/*
 * Builds the button's face from two child labels, made on first use by setIcon or setText. setText
 * measures the caption and places both labels through layoutFor, while setIcon only fills the
 * image label. Positions come from the button's size at the time of setText, so the button needs
 * its size before the first call and its text set again after a resize.
 */
#include "common/widgets/PXImageTextBtn.h"

#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

using PXWidgetResources::cut;

PXImageTextBtn::PXImageTextBtn(QWidget* parent) : QAbstractButton(parent) {
    NSView::setFlipped(this, true);
    setFocusPolicy(Qt::NoFocus);
}

void PXImageTextBtn::ensureSubviews() {
    if (!m_imageView) {
        // The image side is fixed once, from the height at first use: a height of 30 gives 24
        // before cut.
        const double s = cut(0.8 * NSView::height(this));
        m_imageView = new QLabel(this);
        // Lets the mouse reach the button beneath the label.
        m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_imageView->setScaledContents(true);
        NSView::setFrame(m_imageView, QRectF(0, 0, s, s));
        m_imageView->show();
    }
    if (!m_titleLabel) {
        m_titleLabel = new QLabel(this);
        m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        m_titleLabel->setAutoFillBackground(false);
        QPalette pal = m_titleLabel->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgbF(0, 0, 0, 1));
        m_titleLabel->setPalette(pal);
        NSView::setFrame(m_titleLabel, QRectF());
        m_titleLabel->show();
    }
}

void PXImageTextBtn::setIcon(const QIcon& icon) {
    ensureSubviews();
    m_icon = icon;
    m_imageView->setPixmap(icon.pixmap(m_imageView->size()));
}

PXImageTextBtn::Layout PXImageTextBtn::layoutFor(QSizeF button, QSizeF image, QSizeF caption) {
    double cw = caption.width();
    // The pair leaves 20 of the width free, and the caption is what gives way. For a button 100
    // wide, an image of 20 and a caption of 90, 110 exceeds 80, so the caption shrinks to 60 and
    // left is (100 - 60 - 20) / 2 = 10.
    if (cw + image.width() > button.width() - 20) cw = button.width() - 20 - image.width();
    const double left = cut((button.width() - cw - image.width()) / 2);
    Layout l;
    l.image = QRectF(left, cut((button.height() - image.height()) / 2), image.width(), image.height());
    l.caption = QRectF(l.image.x() + l.image.width(), cut((button.height() - caption.height()) / 2), cw + 8,
                       caption.height());
    return l;
}

void PXImageTextBtn::setText(const QString& text) {
    m_text = text;
    ensureSubviews();
    const QFont font = PXWidgetResources::systemFont(13);
    m_titleLabel->setFont(font);
    m_titleLabel->setText(text);
    const QSizeF measured =
        PXWidgetResources::measureSingleLine(text, font, QSizeF(9999999, NSView::height(this)));
    const QSizeF caption(cut(measured.width()), cut(measured.height()));
    const Layout l = layoutFor(NSView::size(this), NSView::size(m_imageView), caption);
    NSView::setFrame(m_imageView, l.image);
    NSView::setFrame(m_titleLabel, l.caption);
    // The base class holds only a blank and no icon. Its text() and icon() are not virtual, so the
    // real values must be read through this type, not through a QAbstractButton pointer.
    QAbstractButton::setText(QStringLiteral(" "));
    QAbstractButton::setIcon(QIcon());
}

void PXImageTextBtn::paintEvent(QPaintEvent*) {
    // Only the image view and the caption show; pushed in while pressed.
    if (isDown()) {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 30));
    }
}
