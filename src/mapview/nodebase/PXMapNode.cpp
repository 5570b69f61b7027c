#include "mapview/nodebase/PXMapNode.h"

#include "model/PXNodeSqliteModel.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

QEasingCurve pxEaseOutCurve()
{
    // Built once: every recorded animation of a layout pass takes a copy.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

namespace {

// The move animations' memory given back on this thread, for the next to
// take, up to a bound. Plain values, so that memory given back while the
// thread ends, after the keeper below, still finds them; -1 then: none kept.
constexpr int kKeptMoves = 16384;
thread_local void **t_spareMoves = nullptr;
thread_local int t_spareMoveCount = 0;

struct SpareMovesKeeper
{
    SpareMovesKeeper() = default;
    SpareMovesKeeper(const SpareMovesKeeper &) = delete;
    SpareMovesKeeper &operator=(const SpareMovesKeeper &) = delete;
    ~SpareMovesKeeper()
    {
        for (int i = 0; i < t_spareMoveCount; ++i)
            ::operator delete(t_spareMoves[i]);
        delete[] t_spareMoves;
        t_spareMoves = nullptr;
        t_spareMoveCount = -1;
    }
};
thread_local SpareMovesKeeper t_spareMovesKeeper;

} // namespace

void *PXNodeMoveAnimation::operator new(std::size_t size)
{
    if (size == sizeof(PXNodeMoveAnimation) && t_spareMoveCount > 0)
        return t_spareMoves[--t_spareMoveCount];
    return ::operator new(size);
}

void PXNodeMoveAnimation::operator delete(void *memory, std::size_t size) noexcept
{
    if (memory && size == sizeof(PXNodeMoveAnimation) && t_spareMoveCount >= 0 && t_spareMoveCount < kKeptMoves) {
        // Touching the keeper makes sure it is there to free the memory.
        static_cast<void>(&t_spareMovesKeeper);
        if (!t_spareMoves)
            t_spareMoves = new (std::nothrow) void *[kKeptMoves];
        if (t_spareMoves) {
            t_spareMoves[t_spareMoveCount++] = memory;
            return;
        }
    }
    ::operator delete(memory);
}

PXNodeSwitch::PXNodeSwitch(const QRectF &frame, QObject *parent)
    : QObject(parent), m_frame(frame)
{
}

namespace {

quint64 nextRectStamp()
{
    static std::atomic<quint64> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

PXMapNode::PXMapNode(QObject *parent)
    : PXNodeViewInterface(parent), m_rectStamp(nextRectStamp())
{
}

namespace {
PXMapNode::DestroyedObserver g_destroyedObserver = nullptr;
} // namespace

void PXMapNode::setDestroyedObserver(DestroyedObserver observer)
{
    g_destroyedObserver = observer;
}

PXMapNode::~PXMapNode()
{
    if (g_destroyedObserver)
        g_destroyedObserver(this);
    forgetKeptConnector();
    if (m_supNode) {
        m_supNode->subNodes.removeOne(this);
        m_supNode->leftNodes.removeOne(this);
        m_supNode->rightNodes.removeOne(this);
        m_supNode = nullptr;
    }
    deleteChildViews();
}

namespace {

// The views among the object's children, in child order.
void collectChildViews(const QObject *object, std::vector<PXMapNode *> &out)
{
    for (QObject *child : object->children())
        if (auto *view = qobject_cast<PXMapNode *>(child))
            out.push_back(view);
}

bool hasChildViews(const QObject *object)
{
    for (QObject *child : object->children())
        if (qobject_cast<PXMapNode *>(child))
            return true;
    return false;
}

} // namespace

void PXMapNode::deleteChildViews()
{
    if (!hasChildViews(this))
        return;
    // Every owner of views in the subtree, parents before their children.
    std::vector<PXMapNode *> owners{this};
    std::vector<PXMapNode *> childViews;
    for (size_t i = 0; i < owners.size(); ++i) {
        childViews.clear();
        collectChildViews(owners[i], childViews);
        for (PXMapNode *child : childViews)
            if (hasChildViews(child))
                owners.push_back(child);
    }
    // Deepest owners first: when a view is deleted its own children are gone
    // already, so no deletion reaches further down. Children are deleted in
    // child order, which takes each from the front of the owner's list.
    for (auto it = owners.rbegin(); it != owners.rend(); ++it) {
        PXMapNode *owner = *it;
        childViews.clear();
        collectChildViews(owner, childViews);
        owner->subNodes.clear();
        owner->leftNodes.clear();
        owner->rightNodes.clear();
        for (PXMapNode *child : childViews) {
            child->m_supNode = nullptr;
            delete child;
        }
    }
}

void PXMapNode::setSupNode(PXMapNode *parent)
{
    if (parent == m_supNode && (!parent || QObject::parent() == parent))
        return;
    m_supNode = parent;
    QObject::setParent(parent);
}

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

namespace {
bool g_loadShortcuts = true;

PXMapNode *makeView(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap, bool deferred, bool measuredLater)
{
    const PXMapNode::NodeViewFactory &factory = nodeViewFactory();
    return factory ? factory(std::move(model), isQuestionMap, deferred, measuredLater && g_loadShortcuts) : nullptr;
}
} // namespace

PXMapNode *PXMapNode::initWithNodeModel(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap)
{
    return makeView(std::move(model), isQuestionMap, false, false);
}

PXMapNode *PXMapNode::initWithNodeModelMeasuredLater(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap)
{
    return makeView(std::move(model), isQuestionMap, false, true);
}

void PXMapNode::setLoadShortcutsForTesting(bool enabled)
{
    g_loadShortcuts = enabled;
}

bool PXMapNode::loadShortcuts()
{
    return g_loadShortcuts;
}

PXMapNode *PXMapNode::initWithNodeModelAsyn(std::shared_ptr<PXNodeSqliteModel> model, bool isQuestionMap)
{
    return makeView(std::move(model), isQuestionMap, true, false);
}

void PXMapNode::setType(int nodeType)
{
    type = nodeType;
    if (nodeModel)
        nodeModel->setNodeType(quint64(nodeType));
}

void PXMapNode::setNewRect(const QRectF &rect, bool)
{
    const QRectF cut(std::trunc(rect.x()), std::trunc(rect.y()), std::trunc(rect.width()), std::trunc(rect.height()));
    // The same bits keep the stamp (a zero's sign counts as a change).
    if (std::memcmp(&cut, &m_newRect, sizeof cut) == 0)
        return;
    m_newRect = cut;
    m_rectStamp = nextRectStamp();
}

void PXMapNode::keepConnector(const PXKeptConnector &kept)
{
    if (m_keptConnector.layer != kept.layer)
        forgetKeptConnector();
    if (kept.layer) {
        if (kept.layer->node && kept.layer->node != this)
            kept.layer->node->forgetKeptConnector();
        kept.layer->node = this;
    }
    m_keptConnector = kept;
}

void PXMapNode::forgetKeptConnector()
{
    if (m_keptConnector.layer && m_keptConnector.layer->node == this)
        m_keptConnector.layer->node = nullptr;
    m_keptConnector.layer = nullptr;
}

void PXMapNode::layoutParts(const void *(&parts)[kLayoutParts]) const
{
    parts[0] = nodeSwitch();
    parts[1] = nodeModel.get();
    parts[2] = lineLayer.get();
    parts[3] = nullptr;
    parts[4] = nullptr;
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

namespace {

// The same four numbers exactly (QRectF's own == is fuzzy).
bool sameNumbers(const QRectF &a, const QRectF &b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

void PXMapNode::updateFrame(const QRectF &target, bool animate)
{
    const QRectF current = frame();
    if (sameNumbers(target, current)) {
        // Nothing moves; the layout rectangle still follows a frame whose
        // size was set in place by the measure.
        setNewRect(target);
        return;
    }
    if (animate && !suppressesAnimation()) {
        // The frame lands on newRect, which keeps whole points: the node
        // slides to where it lands, and does not slide when that is where
        // it stands.
        setNewRect(target);
        const QRectF landing = newRect();
        if (sameNumbers(landing, current))
            return;
        layoutState.shouldUpdateLine = true;
        // Far from the view the slide would not be seen: the node takes
        // its place now, while the walk that placed it has it at hand.
        if (!moveAnimation && landsSlide(current, landing)) {
            setFrame(landing);
            return;
        }
        addAnimationWithPositon(QPointF(landing.x() - current.x(), landing.y() - current.y()));
        return;
    }
    layoutState.shouldUpdateLine = false;
    setFrame(target);
    setNewRect(target);
}

void PXMapNode::addAnimationWithPositon(const QPointF &offset)
{
    PXNodeMoveAnimation animation;
    animation.translation = offset;
    moveAnimation = animation;
}

void PXMapNode::prefetchForMove(bool parts) const
{
    if (!parts)
        __builtin_prefetch(&m_newRect);
    else if (moveAnimation)
        __builtin_prefetch(&*moveAnimation);
}

void PXMapNode::animationDidStop(const QString &animationType)
{
    if (QStringView(animationType) == u"nodeAnimation") {
        moveAnimation.reset();
        setFrame(newRect());
    }
}

std::vector<PXMapNode *> nodesInPreorder(PXMapNode *root)
{
    std::vector<PXMapNode *> out;
    if (!root)
        return out;
    std::vector<PXMapNode *> stack{root};
    while (!stack.empty()) {
        PXMapNode *n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (auto it = n->subNodes.crbegin(); it != n->subNodes.crend(); ++it)
            stack.push_back(*it);
    }
    return out;
}
