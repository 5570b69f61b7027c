/*
 * Puts two flat push buttons side by side and wires one replaceable action to each. The buttons do
 * not exist after construction: layoutSubViews makes them, called directly or by the first setter,
 * and the accessors return null until then.
 */
#include "common/widgets/PXPopBtn.h"

#include "common/widgets/ViewGeometry.h"

#include <QPushButton>

PXPopBtn::PXPopBtn(QWidget* parent) : QWidget(parent) {}

void PXPopBtn::layoutSubViews() {
    auto make = [this](const QRectF& frame) {
        auto* b = new QPushButton(this);
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        NSView::setFrame(b, frame);
        b->show();
        return b;
    };
    // Each part is tested first, so calling this again makes no second pair.
    if (!m_contentBtn) m_contentBtn = make(QRectF(0, 0, 40, 24));
    if (!m_popBtn) m_popBtn = make(QRectF(40, 0, 16, 24));
}

void PXPopBtn::addPopBtnAction(std::function<void()> action) {
    if (!m_contentBtn) layoutSubViews();
    // Dropping the stored connection first keeps one action per button; passing an empty function
    // just removes the old action.
    disconnect(m_popAction);
    if (action) m_popAction = connect(m_popBtn, &QPushButton::clicked, this, [a = std::move(action)] { a(); });
}

void PXPopBtn::addContentBtnAction(std::function<void()> action) {
    if (!m_contentBtn) layoutSubViews();
    disconnect(m_contentAction);
    if (action)
        m_contentAction = connect(m_contentBtn, &QPushButton::clicked, this, [a = std::move(action)] { a(); });
}

void PXPopBtn::setContentImage(const QIcon& image, const QIcon& popImage) {
    if (!m_contentBtn) layoutSubViews();
    m_contentBtn->setIcon(image);
    m_contentBtn->setIconSize(QSize(24, 24));
    m_popBtn->setIcon(popImage);
    m_popBtn->setIconSize(QSize(12, 12));
}
