// Structure edits with undo: attaching, detaching, re-parenting and
// reordering child views, with the records and the store kept in step.

#include "mapview/PXMapView.h"

#include "mapview/layout/PXLayoutPass.h"
#include "mapview/nodebase/PXMapNode.h"
#include "mapview/nodebase/PXNodeRelationCharger.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/UndoManager.h"
#include "store/PXSqliteModelManager.h"

namespace {

// Gives the total, left and right place in that order, with -1 for a list that does not hold the
// child. Undo code has to take it before the child is disconnected, while the old place can still
// be read.
PXNodeIndex positionIn(const PXMapNode *parent, PXMapNode *child)
{
    return PXNodeIndex(parent->subNodes.indexOf(child), parent->leftNodes.indexOf(child),
                       parent->rightNodes.indexOf(child));
}

// Undo closures can outlive the nodes they name. A QPointer turns null when its node is destroyed,
// and alive() later drops those entries while keeping the order of the rest.
QList<QPointer<PXMapNode>> guarded(const QList<PXMapNode *> &nodes)
{
    QList<QPointer<PXMapNode>> out;
    for (PXMapNode *n : nodes)
        out.append(n);
    return out;
}

QList<PXMapNode *> alive(const QList<QPointer<PXMapNode>> &nodes)
{
    QList<PXMapNode *> out;
    for (const QPointer<PXMapNode> &n : nodes)
        if (n)
            out.append(n.data());
    return out;
}

// Entries are dereferenced unchecked, so the list must hold no null record.
QStringList identifiersOf(const PXNodeModelList &models)
{
    QStringList ids;
    for (const PXNodeModelPtr &m : models)
        ids.append(m->identifier());
    return ids;
}

// Ties both the view and its record to the new parent. The parent's child lists are not touched
// here; the callers fill them.
void linkToParent(PXMapNode *parent, PXMapNode *child)
{
    child->setSupNode(parent);
    if (const PXNodeModelPtr model = child->nodeModel) {
        model->setShouldUpdateData(true);
        if (parent->nodeModel)
            model->setParentIdentifier(parent->nodeModel->identifier());
        model->setParentNodeModel(parent->nodeModel);
        model->checkConnectionWithContentMap();
    }
}

} // namespace

// Picks the side for a child appended to the root and gives that side's current size as its place.
// The right side takes the first two, then the left fills until it holds more than the right:
// right 2, left 0 gives left place 0; 2 and 2 gives left place 2; 2 and 3 gives right place 2.
PXNodeIndex PXMapView::rootSideIndex(const PXMapNode *root, qint64 totalIndex)
{
    const qint64 right = root->rightNodes.size();
    const qint64 left = root->leftNodes.size();
    if (right < 2 || right < left)
        return PXNodeIndex(totalIndex, -1, right);
    return PXNodeIndex(totalIndex, left, -1);
}

void PXMapView::removeNode(PXMapNode *n)
{
    if (!n)
        return;
    // The model's inverse (the child put back at its old place) is kept on a
    // manager of its own and run by the canvas's one undo action, so that
    // undoing registers nothing: a redo would delete the rows again while
    // the node stayed on the canvas.
    auto modelUndo = std::make_shared<UndoManager>();
    modelUndo->setGroupsByEvent(false);
    // A node without a record, or whose record has no parent, leaves modelUndo empty; the
    // canUndo() test in the closure below covers that case.
    if (n->nodeModel)
        if (const PXNodeModelPtr parentModel = n->nodeModel->parentNodeModel()) {
            modelUndo->beginUndoGrouping();
            parentModel->parentModel(parentModel, n->nodeModel, modelUndo.get(), true);
            modelUndo->endUndoGrouping();
        }
    m_nodeOps->remove(n);
    QPointer<PXMapNode> guard(n);
    // The closure shares ownership of modelUndo, so the record's inverse lives as long as the undo
    // action. The record is put back even if the view has been destroyed meanwhile, since the
    // guard covers the view part alone.
    undoMG()->registerUndo(this, [this, guard, modelUndo] {
        if (modelUndo->canUndo())
            modelUndo->undo();
        if (guard) {
            showNode(guard);
            revealNode(guard);
        }
    });
}

// Shows the view in the state the collapsed flags ask for. A collapsed ancestor hides the node
// itself; the node's own flag is passed to showAtView but does not hide the node here.
void PXMapView::showNode(PXMapNode *n)
{
    if (!n)
        return;
    bool collapsedAncestor = false;
    // The walk starts at the parent, so the node's own flag is not mixed in. An ancestor without a
    // record counts as open.
    for (PXMapNode *up = n->supNode(); up; up = up->supNode())
        if (up->nodeModel && up->nodeModel->hideSubNode()) {
            collapsedAncestor = true;
            break;
        }
    const bool ownCollapsed = n->nodeModel && n->nodeModel->hideSubNode();
    m_nodeOps->showAtView(n, this, collapsedAncestor || ownCollapsed);
    n->setHidden(collapsedAncestor);
}

// This and mapNodeRemoveSubNodes are each other's inverse: the closure calls the removal, which
// registers the add again, and that gives redo. Layout runs once, after the whole list is
// attached.
void PXMapView::mapNodeAddSubNodes(PXMapNode *parent, const QList<PXMapNode *> &nodes)
{
    // An empty list adds and registers nothing.
    if (!parent || nodes.isEmpty())
        return;
    for (PXMapNode *child : nodes)
        mapNodeAddSubNode(parent, child);
    // The first node's flag alone decides whether its subtree is folded or opened here. The first
    // entry must not be null, although the loop above tolerates null children.
    PXMapNode *first = nodes.first();
    if (first->nodeModel && first->nodeModel->hideSubNode())
        first->hideAllSubNodes();
    else
        first->showSubNodes();
    layoutFromRoot(true);
    QPointer<PXMapNode> guardParent(parent);
    const QList<QPointer<PXMapNode>> list = guarded(nodes);
    undoMG()->registerUndo(this, [this, guardParent, list] {
        if (!guardParent)
            return;
        const QList<PXMapNode *> nodes = alive(list);
        // Reveal comes before the removal, because afterwards the node is off the canvas.
        if (!nodes.isEmpty())
            revealNode(nodes.first());
        mapNodeRemoveSubNodes(guardParent, nodes);
    });
}

// Appends one child, leaving its old parent first. It registers no closure of its own and runs no
// layout from the root; mapNodeAddSubNodes does both for the list. The record change is handed
// undoMG().
void PXMapView::mapNodeAddSubNode(PXMapNode *parent, PXMapNode *child)
{
    if (!parent || !child)
        return;
    if (parent->nodeModel)
        parent->nodeModel->setShouldUpdateData(true);
    if (PXMapNode *old = child->supNode())
        PXNodeRelationCharger::mapNodeDisconnectSubNode(old, child);
    PXNodeIndex index(-1, -1, -1);
    // The side is chosen after the disconnect above, so a child that already hung on the root does
    // not distort the counts. The total of -1 is a placeholder until fitInsertIndexForMapNode
    // supplies it below.
    if (parent == node()) {
        index = rootSideIndex(parent, -1);
        if (index.rightIndex() >= 0)
            parent->setRightNodes(parent->rightNodes + QList<PXMapNode *>{child});
        else
            parent->setLeftNodes(parent->leftNodes + QList<PXMapNode *>{child});
    }
    linkToParent(parent, child);
    index.setTotalIndex(PXNodeRelationCharger::fitInsertIndexForMapNode(parent, child));
    if (parent->nodeModel && child->nodeModel)
        parent->nodeModel->parentModel(parent->nodeModel, child->nodeModel, index, undoMG());
    // Removing before appending keeps the child in the list once, even if it was already there.
    QList<PXMapNode *> children = parent->subNodes;
    children.removeAll(child);
    children.append(child);
    parent->setSubNodes(children);
    showNode(child);
    child->refreshWithLayoutType(int(m_layoutType));
}

void PXMapView::mapNodeRemoveSubNodes(PXMapNode *parent, const QList<PXMapNode *> &nodes)
{
    if (!parent)
        return;
    for (PXMapNode *child : nodes)
        mapNodeRemoveSubNode(parent, child);
    layoutFromRoot(true);
    QPointer<PXMapNode> guardParent(parent);
    const QList<QPointer<PXMapNode>> list = guarded(nodes);
    undoMG()->registerUndo(this, [this, guardParent, list] {
        if (!guardParent)
            return;
        // The order is the reverse of the add's undo: the nodes must be back on the canvas before
        // one can be revealed.
        const QList<PXMapNode *> nodes = alive(list);
        mapNodeAddSubNodes(guardParent, nodes);
        if (!nodes.isEmpty())
            revealNode(nodes.first());
    });
}

// Takes the child out of the side lists, the record tree, the child list and the canvas. A child
// not in subNodes is left untouched.
void PXMapView::mapNodeRemoveSubNode(PXMapNode *parent, PXMapNode *child)
{
    if (!parent || !child || !parent->subNodes.contains(child))
        return;
    if (parent->nodeModel)
        parent->nodeModel->setShouldUpdateData(true);
    QList<PXMapNode *> right = parent->rightNodes;
    QList<PXMapNode *> left = parent->leftNodes;
    right.removeAll(child);
    left.removeAll(child);
    parent->setRightNodes(right);
    parent->setLeftNodes(left);
    // No undo manager is passed, unlike in removeNode: the closure of mapNodeRemoveSubNodes
    // restores the record by adding the child again.
    if (parent->nodeModel && child->nodeModel)
        parent->nodeModel->parentModel(parent->nodeModel, child->nodeModel, nullptr, true);
    QList<PXMapNode *> children = parent->subNodes;
    children.removeAll(child);
    parent->setSubNodes(children);
    m_nodeOps->remove(child);
}

// Re-parents a child to the end of the new parent's list. The inverse is mapNodeInsertSubNode with
// the old place, so that place is read before the disconnect.
void PXMapView::mapNodeAddSubNode(PXMapNode *parent, PXMapNode *child, bool refreshUIEnable)
{
    if (!parent || !child)
        return;
    QPointer<PXMapNode> oldParent = child->supNode();
    PXNodeIndex oldIndex;
    if (oldParent) {
        oldIndex = positionIn(oldParent, child);
        PXNodeRelationCharger::mapNodeDisconnectSubNode(oldParent, child);
    }
    // Counted after the disconnect: moving one of three children to the end of the same parent
    // gives 2, its last place, not 3. A side is chosen when the parent is a root; otherwise both
    // side places stay -1.
    const qint64 total = parent->subNodes.size();
    const PXNodeIndex index = parent->supNode() ? PXNodeIndex(total, -1, -1) : rootSideIndex(parent, total);
    QPointer<PXMapNode> guardChild(child);
    undoMG()->registerUndo(this, [this, oldParent, guardChild, oldIndex] {
        if (guardChild)
            mapNodeInsertSubNode(oldParent, guardChild, oldIndex);
    });
    PXNodeRelationCharger::mapNodeAddSubNode(parent, child, index);
    linkToParent(parent, child);
    // With false the caller can attach several children and lay out once itself; the undo path
    // lays out regardless.
    if (refreshUIEnable)
        layoutFromRoot(true);
}

// Puts a child at a given place, mainly as the inverse of the three-argument add. Its own inverse
// needs no index, because that add appends to the end again.
void PXMapView::mapNodeInsertSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index)
{
    if (!parent || !child)
        return;
    QPointer<PXMapNode> current = child->supNode();
    QPointer<PXMapNode> guardChild(child);
    undoMG()->registerUndo(this, [this, current, guardChild] {
        if (guardChild)
            mapNodeAddSubNode(current, guardChild, true);
    });
    if (current)
        PXNodeRelationCharger::mapNodeDisconnectSubNode(current, child);
    PXNodeRelationCharger::mapNodeAddSubNode(parent, child, index);
    child->setSupNode(parent);
    layoutFromRoot(true);
}

// Reorders a child within the parent that already holds it; any other child is refused. Undo calls
// this same method with the old place, which registers the next inverse in turn.
void PXMapView::mapNodeMoveSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index)
{
    if (!parent || !child || parent->subNodes.isEmpty() || !parent->subNodes.contains(child))
        return;
    // The flag stays off while the child is briefly detached and goes back on once it has its new
    // place.
    if (parent->nodeModel)
        parent->nodeModel->setShouldUpdateData(false);
    if (QPointer<PXMapNode> oldParent = child->supNode()) {
        const PXNodeIndex oldIndex = positionIn(oldParent, child);
        QPointer<PXMapNode> guardChild(child);
        undoMG()->registerUndo(this, [this, oldParent, guardChild, oldIndex] {
            if (oldParent && guardChild)
                mapNodeMoveSubNode(oldParent, guardChild, oldIndex);
        });
        PXNodeRelationCharger::mapNodeDisconnectSubNode(oldParent, child);
    }
    // The child has been disconnected by now, so the index counts places among the remaining
    // siblings.
    PXNodeRelationCharger::mapNodeAddSubNode(parent, child, index);
    if (parent->nodeModel)
        parent->nodeModel->setShouldUpdateData(true);
    child->setSupNode(parent);
    if (child->nodeModel)
        child->nodeModel->setShouldUpdateData(true);
    updateNodeLayoutWithAnimate(*parent, true);
}

// A provisional move: no undo is registered and the steps run through the calls that leave the
// database out. View and record links still change in memory.
void PXMapView::mapNodeTmpMoveSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index)
{
    if (!parent || !child || parent->subNodes.isEmpty() || !parent->subNodes.contains(child))
        return;
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        if (PXMapNode *current = child->supNode())
            PXNodeRelationCharger::mapNodeDisconnectSubNode(current, child);
        PXNodeRelationCharger::mapNodeAddSubNodeWithoutSave2DB(parent, child, index);
        child->setSupNode(parent);
        if (child->nodeModel) {
            if (parent->nodeModel)
                child->nodeModel->setParentIdentifier(parent->nodeModel->identifier());
            child->nodeModel->setParentNodeModel(parent->nodeModel);
        }
    });
    // Layout starts one level above the parent, or at the canvas root when the parent has none
    // above it.
    if (PXMapNode *grand = parent->supNode())
        updateNodeLayoutWithAnimate(*grand, true);
    else if (node())
        updateNodeLayoutWithAnimate(*node(), true);
}

namespace {

// Moves the child to the end of one side of the root (views, records,
// identifiers), out of the other side first.
void moveToSide(PXMapNode *root, PXMapNode *child, bool toLeft)
{
    // Neither undo nor layout happens here, and the child's place in subNodes stays as it was.
    const PXNodeModelPtr rootModel = root->nodeModel;
    if (rootModel)
        rootModel->setShouldUpdateData(true);
    QList<PXMapNode *> from = toLeft ? root->rightNodes : root->leftNodes;
    QList<PXMapNode *> to = toLeft ? root->leftNodes : root->rightNodes;
    // Clearing both lists first means a child already on the target side moves to its end: left A,
    // B becomes B, A when A is moved left.
    from.removeAll(child);
    to.removeAll(child);
    to.append(child);
    // The side being left is written first, so the child is never in both lists at once.
    if (toLeft) {
        root->setRightNodes(from);
        root->setLeftNodes(to);
    } else {
        root->setLeftNodes(from);
        root->setRightNodes(to);
    }
    if (!rootModel || !child->nodeModel)
        return;
    // The record lists get the same edit, and the identifiers are rebuilt from them, so models and
    // IDs match in order.
    PXNodeModelList fromModels = toLeft ? rootModel->rightNodeModels() : rootModel->leftNodeModels();
    PXNodeModelList toModels = toLeft ? rootModel->leftNodeModels() : rootModel->rightNodeModels();
    fromModels.removeAll(child->nodeModel);
    toModels.removeAll(child->nodeModel);
    toModels.append(child->nodeModel);
    if (toLeft) {
        rootModel->setRightNodeModels(fromModels);
        rootModel->setLeftNodeModels(toModels);
        rootModel->setRightNodeIDs(identifiersOf(fromModels));
        rootModel->setLeftNodeIDs(identifiersOf(toModels));
    } else {
        rootModel->setLeftNodeModels(fromModels);
        rootModel->setRightNodeModels(toModels);
        rootModel->setLeftNodeIDs(identifiersOf(fromModels));
        rootModel->setRightNodeIDs(identifiersOf(toModels));
    }
}

} // namespace

void PXMapView::mapNodeAddLeftSubNode(PXMapNode *root, PXMapNode *child)
{
    if (root && child)
        moveToSide(root, child, true);
}

void PXMapView::mapNodeAddRightSubNode(PXMapNode *root, PXMapNode *child)
{
    if (root && child)
        moveToSide(root, child, false);
}

// Clears the child from whichever side holds it, in views and records. The child list and the
// parent link stay, so the child remains attached without a side.
void PXMapView::mapNodeRemoveLeftOrRightSubNode(PXMapNode *root, PXMapNode *child)
{
    if (!root || !child)
        return;
    const PXNodeModelPtr rootModel = root->nodeModel;
    if (rootModel)
        rootModel->setShouldUpdateData(true);
    QList<PXMapNode *> right = root->rightNodes;
    QList<PXMapNode *> left = root->leftNodes;
    right.removeAll(child);
    left.removeAll(child);
    root->setRightNodes(right);
    root->setLeftNodes(left);
    if (!rootModel || !child->nodeModel)
        return;
    PXNodeModelList rightModels = rootModel->rightNodeModels();
    PXNodeModelList leftModels = rootModel->leftNodeModels();
    rightModels.removeAll(child->nodeModel);
    leftModels.removeAll(child->nodeModel);
    rootModel->setRightNodeModels(rightModels);
    rootModel->setLeftNodeModels(leftModels);
    rootModel->setRightNodeIDs(identifiersOf(rightModels));
    rootModel->setLeftNodeIDs(identifiersOf(leftModels));
}
