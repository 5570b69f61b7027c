#include "mapview/PXCoverView.h"

#include "common/widgets/VexaMacProgressHud.h"

PXCoverView::PXCoverView(QObject *parent)
    : QObject(parent)
{
    setFlag(QGraphicsItem::ItemHasNoContents, true);
}

PXCoverView::~PXCoverView()
{
    if (m_hud)
        m_hud->deleteLater();
}

void PXCoverView::setInHover(bool inHover)
{
    m_inHover = inHover;
    m_shareBtnHidden = !inHover;
    if (!inHover) {
        m_hoverRect = QRectF();
        m_hoverContentRect = QRectF();
    }
}

void PXCoverView::resetHover()
{
    m_shareBtnHidden = true;
    setInHover(false);
}

void PXCoverView::showLoading(bool show)
{
    m_loadingShown = show;
    if (!m_loadingHost)
        return;
    if (show) {
        if (!m_hud)
            m_hud = new VexaMacProgressHud(m_loadingHost);
        m_hud->showProgressHudInView(m_loadingHost);
        m_hud->show();
    } else if (m_hud) {
        m_hud->hide();
    }
}
