#include "mapview/nodebase/PXMapNode.h"

#include "model/PXNodeSqliteModel.h"

#include <cmath>

QEasingCurve pxEaseOutCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

PXNodeSwitch::PXNodeSwitch(const QRectF &frame, QObject *parent)
    : QObject(parent), m_frame(frame)
{
}

PXMapNode::PXMapNode(QObject *parent)
    : PXNodeViewInterface(parent)
{
}

PXMapNode::~PXMapNode() = default;

namespace {
PXMapNode::NodeViewFactory &nodeViewFactory()
{
    static PXMapNode::NodeViewFactory factory;
    return factory;
}
} // namespace

void PXMapNode::setNodeViewFactory(NodeViewFactory factory)
{
    nodeViewFactory() = std::move(factory);
}

PXMapNode *PXMapNode::initWithNodeModel(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap)
{
    const NodeViewFactory &factory = nodeViewFactory();
    return factory ? factory(std::move(model), isQuestionMap, false) : nullptr;
}

PXMapNode *PXMapNode::initWithNodeModelAsyn(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap)
{
    const NodeViewFactory &factory = nodeViewFactory();
    return factory ? factory(std::move(model), isQuestionMap, true) : nullptr;
}

void PXMapNode::setType(int nodeType)
{
    type = nodeType;
    if (nodeModel)
        nodeModel->setNodeType(quint64(nodeType));
}

void PXMapNode::setNewRect(const QRectF &rect, bool)
{
    m_newRect = QRectF(std::trunc(rect.x()), std::trunc(rect.y()),
                       std::trunc(rect.width()), std::trunc(rect.height()));
}

PXNodeSwitch *PXMapNode::createNodeSwitch(const QRectF &frame)
{
    if (!m_nodeSwitch)
        m_nodeSwitch = new PXNodeSwitch(frame, this);
    return m_nodeSwitch;
}

void PXMapNode::setMoreBtnFrame(const QRectF &frame)
{
    m_moreBtnFrame = frame;
}

void PXMapNode::updateFrame(const QRectF &target, bool animate)
{
    const QRectF current = frame();
    if (target.x() == current.x() && target.y() == current.y()
        && target.width() == current.width() && target.height() == current.height()) {
        // Nothing moves; the layout rectangle still follows a frame whose
        // size was set in place by the measure.
        setNewRect(target);
        return;
    }
    if (animate && !suppressesAnimation()) {
        setNewRect(target);
        shouldUpdateLine = true;
        addAnimationWithPositon(QPointF(target.x() - current.x(), target.y() - current.y()));
        return;
    }
    shouldUpdateLine = false;
    setFrame(target);
    setNewRect(target);
}

void PXMapNode::addAnimationWithPositon(const QPointF &offset)
{
    PXNodeMoveAnimation animation;
    animation.translation = offset;
    moveAnimation = animation;
}

void PXMapNode::animationDidStop(const QString &animationType)
{
    if (animationType == QLatin1String("nodeAnimation")) {
        moveAnimation.reset();
        setFrame(newRect());
    }
}
