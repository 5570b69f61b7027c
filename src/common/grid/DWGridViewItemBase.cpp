#include "common/grid/DWGridViewItemBase.h"

#include <QGraphicsOpacityEffect>

DWGridViewItemBase::DWGridViewItemBase(QWidget* parent) : QWidget(parent)
{
    // Pointer moves over an item travel on to the grid, which hovers it.
    setMouseTracking(true);
    // Every item follows the select-all and deselect-all broadcasts of any
    // grid, whoever sends them, for its whole life.
    dwgrid::observeNotification(QStringLiteral("DWGridViewSelectAllItems"), this,
                                [this](const QVariant&, const QVariantMap&) { selectAll(); });
    dwgrid::observeNotification(QStringLiteral("DWGridViewDeSelectAllItems"), this,
                                [this](const QVariant&, const QVariantMap&) { deSelectAll(); });
}

DWGridViewItemBase::~DWGridViewItemBase() = default;

void DWGridViewItemBase::prepareForReuse()
{
    m_index = dwgrid::NSNotFound;
    setSelected(false);
    m_selectable = true;
    setHovered(false);
}

void DWGridViewItemBase::setAlphaValue(double alpha)
{
    m_alpha = qBound(0.0, alpha, 1.0);
    if (m_alpha < 1.0) {
        if (!m_opacityEffect) {
            m_opacityEffect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_opacityEffect);
        }
        m_opacityEffect->setOpacity(m_alpha);
    } else if (m_opacityEffect) {
        setGraphicsEffect(nullptr);  // deletes the effect
    }
}
