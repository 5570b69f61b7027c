/*
 * Extends the plain button with a dot label that exists only while the button is marked, an icon
 * that follows the enabled state, and a delegate told of hover and visibility changes. The
 * delegate is looked up for each event and tested for null, so the button also works without one.
 */
#include "common/widgets/PXAutoPopBtn.h"

#include "common/widgets/ViewGeometry.h"
#include "common/widgets/WidgetResources.h"

#include <QEnterEvent>
#include <QEvent>
#include <QLabel>

PXAutoPopBtn::PXAutoPopBtn(QWidget* parent) : PXPlainButton(parent) {}

PXAutoPopBtn::PXAutoPopBtn(const QRectF& frame, QWidget* parent) : PXPlainButton(parent) {
    setHighlightsWhenPressed(false);
    NSView::setFrame(this, frame);
}

void PXAutoPopBtn::setMarked(bool marked) {
    m_marked = marked;
    if (marked && !m_markView) {
        m_markView = new QLabel(this);
        m_markView->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Placed from the width at this moment: a button 30 wide puts the dot at x 22 to 28.
        // Resizing the button later does not move it.
        NSView::setFrame(m_markView, QRectF(NSView::width(this) - 8, 2, 6, 6));
        m_markView->setPixmap(PXWidgetResources::pixmapNamed(QStringLiteral("red_point"), QSize(6, 6)));
        m_markView->show();
    } else if (!marked && m_markView) {
        delete m_markView;
        m_markView = nullptr;
    }
}

void PXAutoPopBtn::setVisible(bool visible) {
    const bool wasHidden = isHidden();
    PXPlainButton::setVisible(visible);
    if (wasHidden != isHidden()) {
        if (PXAutoPopDelegate* d = delegate()) d->buttonIsHidden(this, !visible);
    }
}

void PXAutoPopBtn::changeEvent(QEvent* event) {
    PXPlainButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // Without a disabled image the default image serves both states; with neither, the icon stays
    // as it is.
    if (!isEnabled() && !m_disableImage.isNull()) setIcon(m_disableImage);
    else if (!m_defaultImage.isNull()) setIcon(m_defaultImage);
}

void PXAutoPopBtn::enterEvent(QEnterEvent* event) {
    PXPlainButton::enterEvent(event);
    if (PXAutoPopDelegate* d = delegate()) d->buttonMouseDidEnteredWithEvent(this, event);
}

void PXAutoPopBtn::leaveEvent(QEvent* event) {
    PXPlainButton::leaveEvent(event);
    if (PXAutoPopDelegate* d = delegate()) d->buttonMouseDidExitedWithEvent(this, event);
}
