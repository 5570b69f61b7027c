#include "mapview/PXCoverView.h"

#include "common/widgets/VexaMacProgressHud.h"
#include "mapview/nodebase/PXMapNode.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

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

QSizeF PXCoverView::shareSubSignSize() const
{
    QFont font;
    font.setPointSizeF(14);
    const QString text = Bundle::localizedString(QStringLiteral("child_node"), QStringLiteral("PXLocalize"));
    const double width = std::trunc(QFontMetricsF(font).horizontalAdvance(text));
    return {width + 10, 30};
}

void PXCoverView::setNodeMirrorViewWithNode(PXMapNode *node, const QRectF &rect)
{
    if (!node || node->type == PXMapNode::Picture)
        return;
    m_mirrorShown = true;
    m_mirrorFrame = rect;
}

void PXCoverView::showFormulaBtnAboveNode(PXMapNode *node)
{
    if (!node)
        return;
    const QRectF f = node->frame();
    m_formulaBtnFrame = QRectF(f.x(), f.y() + f.height(), 15, 15);
    m_formulaBtnShown = true;
}

void PXCoverView::showLatexView()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("showLatexView"));
}

void PXCoverView::hideLatexView()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("closeLatexView"));
}
