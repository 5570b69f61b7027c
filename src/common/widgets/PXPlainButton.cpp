/*
 * Paints the button by hand in a fixed order, press shade, icon, then title, so a title lies over
 * the picture. Positions are worked out at each paint from the current size.
 */
#include "common/widgets/PXPlainButton.h"

#include "common/widgets/ViewGeometry.h"

#include <QPainter>

PXPlainButton::PXPlainButton(QWidget* parent) : QAbstractButton(parent) {
    NSView::setFlipped(this, true);
    setFocusPolicy(Qt::NoFocus);
    // Far larger than a usual button, so the button's own size limits the picture until a smaller
    // icon size is set.
    setIconSize(QSize(4096, 4096));
}

QSize PXPlainButton::sizeHint() const { return QSize(32, 24); }

void PXPlainButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_highlights && isDown()) p.fillRect(rect(), QColor(0, 0, 0, 30));
    const QIcon ic = icon();
    if (!ic.isNull()) {
        const QSize want = iconSize().boundedTo(size());
        const QSize actual = ic.actualSize(want);
        const QRect target(QPoint((width() - actual.width()) / 2, (height() - actual.height()) / 2), actual);
        // The same picture whatever the enabled state: the button never dims it.
        ic.paint(&p, target, Qt::AlignCenter, QIcon::Normal, isChecked() ? QIcon::On : QIcon::Off);
    }
    if (!text().trimmed().isEmpty()) {
        // Reading the Active group keeps the title from greying when the button is disabled.
        p.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}
