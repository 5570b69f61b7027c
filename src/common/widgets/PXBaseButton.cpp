/*
 * Swaps two icons to follow a selected flag that is kept apart from Qt's checked state, and tracks
 * hovering for its window.
 */
#include "common/widgets/PXBaseButton.h"

#include "common/widgets/ViewGeometry.h"

#include <QEnterEvent>

PXBaseButton::PXBaseButton(QWidget* parent) : PXPlainButton(parent) {}

PXBaseButton::PXBaseButton(const QRectF& frame, QWidget* parent) : PXPlainButton(parent) {
    setHighlightsWhenPressed(false);
    NSView::setFrame(this, frame);
}

void PXBaseButton::setIsSelected(bool selected) {
    m_isSelected = selected;
    // Without a selected image the current icon is left alone, for deselecting too.
    if (m_selectedImage.isNull()) return;
    setIcon(selected ? m_selectedImage : m_defaultImage);
}

void PXBaseButton::enterEvent(QEnterEvent* event) {
    PXPlainButton::enterEvent(event);
    if (isActiveWindow()) m_mouseInside = true;
}

void PXBaseButton::leaveEvent(QEvent* event) {
    PXPlainButton::leaveEvent(event);
    if (isActiveWindow()) m_mouseInside = false;
}
