// Tree mutation: attaching view subtrees to the canvas, detaching them with
// undo, deleting a node with its record, re-insertions, and showing a map.
#include "mapview/node/PXMapNodeView.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/layout/ShapeLayer.h"
#include "mapview/node/NodeCanvas.h"
#include "mapview/node/StoreBatch.h"
#include "mapview/node/PXNodeSwitchView.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/CachedCast.h"
#include "platform/UndoManager.h"

namespace {

// Works on its own copy of the list, so a caller changes the parent's list only through its
// setter. For subNodes that matters: the setter also brings the collapse switch up to date.
QList<PXMapNode *> without(QList<PXMapNode *> list, PXMapNode *node)
{
    list.removeAll(node);
    return list;
}

// Puts a node back at a remembered place. An index at or past the end appends: with two entries
// left, index 1 inserts between them, while 2 or 5 both append.
QList<PXMapNode *> inserted(QList<PXMapNode *> list, PXMapNode *node, qsizetype index)
{
    if (index < list.size())
        list.insert(index, node);
    else
        list.append(node);
    return list;
}

} // namespace

UndoManager *PXMapNodeView::undoManagerOf(NodeCanvas *c) const
{
    if (!c)
        c = canvas();
    return c ? c->undoMG() : nullptr;
}

// Registers the action with this view as target, which is what lets leaveUndoWithManager drop it
// later. The weak pointer turns the action into nothing once the view is deleted; with no undo
// manager nothing is registered and the change simply cannot be undone.
void PXMapNodeView::registerOnCanvas(NodeCanvas *c, std::function<void(PXMapNodeView &)> action)
{
    UndoManager *undo = undoManagerOf(c);
    if (!undo)
        return;
    QPointer<PXMapNodeView> self(this);
    undo->registerUndo(this, [self, action] {
        if (!self)
            return;
        // An undo never changes a node that collapsed ancestors keep out of
        // sight: they open first.
        if (NodeCanvas *c = self->canvas())
            c->revealNode(self);
        action(*self);
    });
}

void PXMapNodeView::addSubNode(PXMapNodeView *child)
{
    if (!child)
        return;
    // The parent link comes first because addToMapView walks up through supNode to learn whether
    // the child must start hidden.
    child->setSupNode(this);
    setSubNodes(subNodes + QList<PXMapNode *>{child});
    if (NodeCanvas *c = canvas())
        child->addToMapView(c);
}

void PXMapNodeView::addToMapView(NodeCanvas *c)
{
    if (!c)
        return;
    bool hidden = false;
    // The walk starts at the parent, so a collapsed node stays visible itself and only what lies
    // below it is hidden.
    for (PXMapNode *up = supNode(); up; up = up->supNode()) {
        if (up->nodeModel && up->nodeModel->hideSubNode()) {
            hidden = true;
            break;
        }
    }
    for (PXMapNode *child : subNodes)
        if (auto *v = cachedDynamicCast<PXMapNodeView>(child))
            v->addToMapView(c);
    isRemoved = false;
    ViewItem *container = c->nodeContainer();
    // A view already in the container is left as it is, its hidden state and line included.
    if (container && ViewItem::superview() != container) {
        PXMapNode::setSuperview(cachedDynamicCast<QObject>(c));
        container->addSubview(this);
        if (hidden)
            setHidden(true);
        if (lineLayer && lineLayer->superlayer() != &c->connectorLayer()) {
            c->connectorLayer().insertSublayer(lineLayer);
            if (hidden)
                lineLayer->setHidden(true);
        }
    }
}

// Attaches this one node and tells attachSubtree whether to go on to the children. childrenHidden
// carries a collapse downwards: it is true if this node is collapsed or was itself reached with
// hidden set.
bool PXMapNodeView::attachAtView(NodeCanvas *c, bool intoContainer, bool hidden, bool &childrenHidden)
{
    // Must run before the switch is read below, since it creates or deletes the switch and copies
    // the record's collapsed state into it.
    configSwitchNode();
    if (c) {
        // The base class setter is named on purpose: this class's own override would add the view
        // to the container at once, even when intoContainer is false.
        PXMapNode::setSuperview(cachedDynamicCast<QObject>(c));
        if (intoContainer)
            addToContainer(c);
        if (lineLayer && !lineLayer->superlayer())
            c->connectorLayer().insertSublayer(lineLayer);
    }
    isRemoved = false;
    childrenHidden = (m_nodeSwitch && m_nodeSwitch->hideSubNode()) || hidden;
    if (subNodes.isEmpty())
        return false;
    // A node marked enough ends the descent, unless it is the canvas's own top node.
    return !(enough() && !(c && c->node() == this));
}

void PXMapNodeView::addToContainer(NodeCanvas *c)
{
    if (ViewItem *container = c ? c->nodeContainer() : nullptr)
        container->addSubview(this);
}

void PXMapNodeView::showAtView(NodeCanvas *c, bool hidden)
{
    attachSubtree(c, hidden, nullptr);
}

void PXMapNodeView::attachTree(NodeCanvas *c, bool hidden, std::vector<PXMapNode *> &attached)
{
    attachSubtree(c, hidden, &attached);
}

// Without a list, each view goes straight into the container. With one, views are not added here
// but collected, parents before their children.
void PXMapNodeView::attachSubtree(NodeCanvas *c, bool hidden, std::vector<PXMapNode *> *attached)
{
    bool h = false;
    const bool children = attachAtView(c, !attached, hidden, h);
    if (attached)
        attached->push_back(this);
    if (!children)
        return;
    for (PXMapNode *child : subNodes) {
        auto *v = cachedDynamicCast<PXMapNodeView>(child);
        if (!v)
            continue;
        v->attachSubtree(c, h, attached);
        // For a collapsed A with child B and grandchild C, h is true at A, so B is hidden here; it
        // is passed on as hidden, so C is hidden too.
        if (h)
            v->setHidden(true);
    }
}

// Takes the views and lines of the whole subtree off the canvas but leaves subNodes alone, so
// addToMapView can later bring the same subtree back.
void PXMapNodeView::remove()
{
    if (isRemoved)
        return;
    isRemoved = true;
    for (PXMapNode *child : subNodes)
        if (auto *v = cachedDynamicCast<PXMapNodeView>(child))
            v->remove();
    if (ViewItem::superview())
        removeFromSuperview();
    if (lineLayer && lineLayer->superlayer())
        lineLayer->superlayer()->removeSublayer(lineLayer.get());
}

void PXMapNodeView::removeFromSuperNode()
{
    if (type == Root || isRemoved)
        return;
    // Canvas and undo manager are fetched before the view is detached, then used for both the view
    // and the record.
    NodeCanvas *c = canvas();
    if (c)
        c->addPreDeleteNode(this);
    UndoManager *undo = undoManagerOf(c);
    removeForUI();
    if (c && c->coverView())
        c->coverView()->setInHover(false);
    // The subtree's rows leave the store in one transaction.
    if (nodeModel)
        inOneStoreTransaction([&] { nodeModel->parentModel(nodeModel->parentNodeModel(), nodeModel, undo, true); });
}

void PXMapNodeView::removeForUI()
{
    if (isRemoved)
        return;
    NodeCanvas *c = canvas();
    auto *parent = supNodeView();
    if (parent) {
        QList<PXMapNode *> children = parent->subNodes;
        const qsizetype index = children.indexOf(this);
        if (index >= 0) {
            QPointer<PXMapNodeView> p(parent);
            // The index is taken before the removal: deleting b from a, b, c remembers 1, and the
            // undo inserts b there again.
            registerOnCanvas(c, [p, index, c](PXMapNodeView &node) {
                if (p)
                    node.addToSuperNode(p, index, c);
            });
            children.removeAt(index);
        }
        parent->setSubNodes(children);
    }
    removeFromRightOrLeft(c);
    remove();
    willRemoved = true;
    refreshUIForRemoveState(c);
}

// Side lists are kept apart from subNodes, so they get an undo action of their own. A node found
// in neither list changes and registers nothing, which makes a repeated call harmless.
void PXMapNodeView::removeFromRightOrLeft(NodeCanvas *c)
{
    auto *parent = supNodeView();
    if (!parent)
        return;
    if (!c)
        c = canvas();
    QPointer<PXMapNodeView> p(parent);
    if (const qsizetype index = parent->rightNodes.indexOf(this); index >= 0) {
        registerOnCanvas(c, [p, index, c](PXMapNodeView &node) {
            if (p)
                node.addToRightForSuperNode(p, index, c);
        });
        parent->setRightNodes(without(parent->rightNodes, this));
    } else if (const qsizetype left = parent->leftNodes.indexOf(this); left >= 0) {
        registerOnCanvas(c, [p, left, c](PXMapNodeView &node) {
            if (p)
                node.addToLeftForSuperNode(p, left, c);
        });
        parent->setLeftNodes(without(parent->leftNodes, this));
    }
}

void PXMapNodeView::addToRightForSuperNode(PXMapNodeView *parent, qsizetype index, NodeCanvas *c)
{
    parent->setRightNodes(inserted(parent->rightNodes, this, index));
    // Registers the opposite step, so an undo that runs this method leaves its own reversal
    // behind.
    registerOnCanvas(c, [c](PXMapNodeView &node) { node.removeFromRightOrLeft(c); });
}

void PXMapNodeView::addToLeftForSuperNode(PXMapNodeView *parent, qsizetype index, NodeCanvas *c)
{
    parent->setLeftNodes(inserted(parent->leftNodes, this, index));
    registerOnCanvas(c, [c](PXMapNodeView &node) { node.removeFromRightOrLeft(c); });
}

void PXMapNodeView::addToSuperNode(PXMapNodeView *parent, qsizetype index, NodeCanvas *c)
{
    parent->setSubNodes(inserted(parent->subNodes, this, index));
    addToMapView(c);
    // Needed although addToMapView clears the flag, because that returns early without a canvas; a
    // flag left set would make the removeForUI registered below return at once.
    isRemoved = false;
    willRemoved = false;
    registerOnCanvas(c, [](PXMapNodeView &node) { node.removeForUI(); });
    refreshUIForRemoveState(c);
}

void PXMapNodeView::refreshUIForRemoveState(NodeCanvas *c)
{
    if (!c)
        c = canvas();
    // Without a canvas the tree is still laid out, from the root found through the parent links.
    PXMapNode *root = c ? c->node() : getRootNode(*this);
    if (root)
        updateLayoutWithOrigin(*root, QPointF(0, 0), true);
    if (!c)
        return;
    const QList<PXMapNode *> selection = c->selectedNodes();
    if (selection.contains(this))
        c->setSelectedNodes(without(selection, this));
    if (c->shareAddBtnVisible() && c->coverView())
        c->coverView()->setShareBtnHidden(true);
}

// Does the work of removeFromSuperNode in one go, registering no actions and handing the record a
// null undo manager.
void PXMapNodeView::removeWithoutUndo()
{
    if (type == Root)
        return;
    NodeCanvas *c = canvas();
    if (auto *parent = supNodeView()) {
        parent->setSubNodes(without(parent->subNodes, this));
        if (parent->rightNodes.contains(this))
            parent->setRightNodes(without(parent->rightNodes, this));
        else if (parent->leftNodes.contains(this))
            parent->setLeftNodes(without(parent->leftNodes, this));
    }
    remove();
    willRemoved = true;
    refreshUIForRemoveState(c);
    if (nodeModel)
        inOneStoreTransaction([&] { nodeModel->parentModel(nodeModel->parentNodeModel(), nodeModel, nullptr, true); });
}

void PXMapNodeView::leaveUndoWithManager(UndoManager *manager)
{
    if (!manager)
        return;
    QList<PXMapNode *> stack{this};
    while (!stack.isEmpty()) {
        PXMapNode *node = stack.takeLast();
        // Actions are registered per view, so clearing only the top node would leave those of its
        // descendants.
        manager->removeAllActionsWithTarget(node);
        for (PXMapNode *child : node->subNodes)
            stack.append(child);
    }
}

// Despite its name this is an ordinary removal, which registers undo and ignores the root.
void PXMapNodeView::undoRemove()
{
    removeFromSuperNode();
}
