// Node commands: collapsing and expanding, and the hover buttons.
#include "mapview/node/PXMapNodeView.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/PXLayoutUtil.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"

#include <QTimer>

#include <cmath>

namespace {
const QString kCollapseEvent = QStringLiteral("隐藏（展开子节点）-按钮");
}

void PXMapNodeView::nodeSwitchAction()
{
    if (!m_nodeSwitch)
        return;
    m_ignoreAnimate = true;
    const bool collapsed = !m_nodeSwitch->hideSubNode();
    m_nodeSwitch->setHideSubNode(collapsed);
    if (collapsed) {
        PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("收起全部子节点"));
        hideAllSubNodes();
    } else {
        PXTrackerSink::logEventWithCategory(QStringLiteral("项目详情页"), QStringLiteral("展开全部子节点"));
        showSubNodes();
    }
    if (nodeModel) {
        nodeModel->setShouldUpdateData(true);
        nodeModel->setHideSubNode(collapsed);
    }
    oldRect = frame();
    if (PXMapNode *root = getRootNode(*this))
        updateLayoutWithOrigin(*root, QPointF(0, 0), true);
    if (NodeCanvas *c = canvas())
        c->scrollToNewRect(frame(), oldRect);
    m_ignoreAnimate = false;
}

void PXMapNodeView::hideAllSubNodes()
{
    if (subNodes.isEmpty())
        return;
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        if (node->subNodes.isEmpty())
            continue;
        PXAnalytics::RecordEvent(kCollapseEvent);
        for (PXMapNode *child : node->subNodes) {
            auto *view = dynamic_cast<PXMapNodeView *>(child);
            if (!view)
                continue;
            const QRectF f = view->frame();
            view->ViewItem::setFrame(QRectF(f.x(), f.y() - 100, f.width(), f.height()));
            view->setHidden(true);
            if (view->lineLayer)
                view->lineLayer->setHidden(true);
            if (node->m_nodeSwitch)
                node->m_nodeSwitch->setHideSubNode(true);
            if (!(view->m_nodeSwitch && view->m_nodeSwitch->hideSubNode()))
                stack.append(view);
        }
    }
}

void PXMapNodeView::showSubNodes()
{
    if (subNodes.isEmpty())
        return;
    QList<PXMapNodeView *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNodeView *node = stack.takeLast();
        if (node->subNodes.isEmpty())
            continue;
        PXAnalytics::RecordEvent(kCollapseEvent);
        if (node->m_nodeSwitch)
            node->m_nodeSwitch->setHideSubNode(false);
        for (PXMapNode *child : node->subNodes) {
            auto *view = dynamic_cast<PXMapNodeView *>(child);
            if (!view)
                continue;
            view->setHidden(false);
            if (view->lineLayer)
                view->lineLayer->setHidden(false);
            if (!(view->nodeModel && view->nodeModel->hideSubNode()))
                stack.append(view);
        }
    }
}

void PXMapNodeView::showSubNodes2()
{
    if (nodeModel)
        nodeModel->setHideSubNode(false);
}

void PXMapNodeView::configShareBtn()
{
    if (m_previewMode)
        return;
    NodeCanvas *c = canvas();
    NodeOverlay *overlay = c ? c->coverView() : nullptr;
    if (!overlay)
        return;
    if (dragging || willRemoved) {
        overlay->setInHover(false);
        overlay->finishUserGuide();
        return;
    }
    hasShowShareBtn = true;
    c->setHoverNode(this);
    const QRectF R = newRect();
    const double b = layoutUtil ? layoutUtil->outBorder : 0;
    const QSizeF S = m_nodeSwitch ? m_nodeSwitch->size() : QSizeF(0, 0);
    const QSizeF A = overlay->shareAddBtnSize();
    const QSizeF L = overlay->shareLabelBtnSize();
    const QRectF C = m_contentView->frame();
    QPointF addOrigin, moreOrigin;
    QRectF hoverRect;
    if (c->layoutType() == 0) {
        addOrigin = QPointF(R.x() + R.width() - A.width() - b, R.y() + S.height() - A.height());
        moreOrigin = QPointF(R.x() + b, R.y() + S.height() - A.height());
        hoverRect = QRectF(R.x(), R.y() + S.height() - A.height(), R.width(), A.height() + R.height() - S.height());
    } else {
        const PXMapNode *parent = supNode();
        const bool rightOfParent = parent && R.x() > parent->newRect().x();
        const double leftShift = rightOfParent ? 0 : S.width();
        const double rightShift = rightOfParent ? S.width() : 0;
        addOrigin = QPointF(R.x() + R.width() - rightShift - A.width(), R.y() - L.width() + b);
        moreOrigin = QPointF(R.x() + leftShift, R.y() - L.width() + b);
        hoverRect = QRectF(R.x(), R.y() - L.width() + b, R.width(), R.height() + L.width() - b);
    }
    const QRectF contentRect(R.x() + C.x() - b, R.y() + C.y() - b, C.width() + 2 * b, C.height() + 2 * b);
    auto toOverlay = [c](const QRectF &r) {
        const QPointF a = c->convertToCoverViewForMapPoint(r.topLeft());
        const QPointF z = c->convertToCoverViewForMapPoint(r.bottomRight());
        return QRectF(a, z).normalized();
    };
    const QRectF hoverInOverlay = toOverlay(hoverRect);
    const QRectF contentInOverlay = toOverlay(contentRect);
    const QPointF addInOverlay = c->convertToCoverViewForMapPoint(addOrigin);
    const QPointF moreInOverlay = c->convertToCoverViewForMapPoint(moreOrigin);
    QPointer<PXMapNodeView> self(this);
    QTimer::singleShot(0, this, [self, hoverInOverlay, contentInOverlay, addInOverlay, moreInOverlay] {
        NodeCanvas *canvasNow = self ? self->canvas() : nullptr;
        NodeOverlay *o = canvasNow ? canvasNow->coverView() : nullptr;
        if (!o)
            return;
        o->setHoverRect(hoverInOverlay);
        o->setHoverContentRect(contentInOverlay);
        o->setShareAddBtnOrigin(QPointF(std::trunc(addInOverlay.x()), std::trunc(addInOverlay.y())));
        o->setShareLabelBtnOrigin(QPointF(std::trunc(moreInOverlay.x()), std::trunc(moreInOverlay.y())));
        o->setInHover(true);
        if (PXSqliteModelManager::shareManager()->needUserGuide()) {
            o->startUserGuideAtShareBtnStep();
            PXSqliteModelManager::shareManager()->setNeedUserGuide(false);
        }
    });
}

void PXMapNodeView::setContainedMap(bool contained)
{
    containedMap = contained;
    if (m_signContentMapView)
        m_signContentMapView->setHidden(!contained);
}
