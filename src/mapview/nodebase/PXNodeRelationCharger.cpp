/*
 * Makes trees of node views from node records, and keeps the child lists of a parent view and its
 * record in step when a child is attached or detached. The resumable builder walks the record tree
 * with its own stack: a record gets its view on the way down, and its children, side lists and
 * two-way binding on the way up. The template builder takes the same walk over copies of the
 * records. Attaching and detaching edit copies of the parent view's lists, hand them back to the
 * view and derive the record's lists from them, so the view leads and the record follows. The
 * records' update flag is switched around these edits, which makes the order of the setter calls
 * matter.
 */
#include "mapview/nodebase/PXNodeRelationCharger.h"

#include "mapview/nodebase/Logging.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "platform/Dispatch.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

using ViewList = QList<PXMapNode *>;
using ModelPath = QSet<const PXNodeBaseModel *>;

// Null views and views without a record are dropped, so the result can be shorter than the list
// and an index into one need not fit the other: three views, the second without a record, give two
// records.
PXNodeModelList modelsOf(const ViewList &views)
{
    PXNodeModelList models;
    models.reserve(views.size());
    for (PXMapNode *view : views)
        if (view && view->nodeModel)
            models.append(view->nodeModel);
    return models;
}

// Dereferences each entry unchecked, so the list must hold no null; modelsOf() keeps that rule.
QStringList identifiersOf(const PXNodeModelList &models)
{
    QStringList ids;
    ids.reserve(models.size());
    for (const PXNodeModelPtr &model : models)
        ids.append(model->identifier());
    return ids;
}

// The first view of the list whose record has the identifier.
qsizetype indexOfIdentifier(const ViewList &views, const QString &identifier)
{
    // A linear scan, run once per stored identifier by placeSide(), so placing costs about stored
    // identifiers times children.
    for (qsizetype i = 0; i < views.size(); ++i)
        if (views[i] && views[i]->nodeModel && views[i]->nodeModel->identifier() == identifier)
            return i;
    return -1;
}

// Takes the views named by the stored side list out of `rest`, in list order.
void placeSide(const QStringList &stored, ViewList &rest, ViewList &views, QStringList &ids)
{
    // A view found leaves `rest`, so it is placed once at most. An identifier stored twice, or on
    // both sides, finds nothing the second time unless two children share it.
    for (const QString &identifier : stored) {
        const qsizetype at = indexOfIdentifier(rest, identifier);
        // An identifier without a remaining child is dropped, which leaves `ids` shorter than
        // `stored`; attachChildViews() reads that difference as a needed repair.
        if (at < 0)
            continue;
        views.append(rest.takeAt(at));
        ids.append(identifier);
    }
}

// Sidebar items for linked maps whose parent map is shown in the sidebar.
void addSidebarItemsForContentMaps(const PXNodeModelPtr &model)
{
    // A map that already has a node() is passed over, and so is one without a parent map or whose
    // parent has no item to hang it under.
    for (const PXMapModelPtr &map : model->contentMapModels()) {
        if (!map || map->node())
            continue;
        const PXMapModelPtr parent = map->parentFileModel();
        if (!parent)
            continue;
        if (const std::shared_ptr<PXTreeNode> parentItem = parent->node())
            PXMapBaseModel::addSidebarItem(parentItem, map);
    }
}

// Repairs the stored side lists of a record against its child views and
// hands the views their child and side lists.
void attachChildViews(const PXNodeModelPtr &model, PXMapNode *view, const ViewList &subViews)
{
    // A list that was never stored reads as empty, so the children of such a record all fall to
    // the leftover branch below.
    const QStringList storedLeft = model->leftNodeIDs().value_or(QStringList());
    const QStringList storedRight = model->rightNodeIDs().value_or(QStringList());
    ViewList rest = subViews;
    ViewList leftViews, rightViews;
    QStringList leftIds, rightIds;
    // Left goes first: a child named in both stored lists ends up on the left, and the right list
    // is then rewritten without it.
    placeSide(storedLeft, rest, leftViews, leftIds);
    placeSide(storedRight, rest, rightViews, rightIds);

    bool leftChanged = false;
    bool rightChanged = false;
    if (!rest.isEmpty()) {
        // The side is chosen once for all leftovers, from the stored sizes with their stale
        // entries. Right 3 and left 1 sends them left; right 1 and left 0, or 2 and 2, sends them
        // right.
        const bool toLeft = storedRight.size() >= 2 && storedRight.size() > storedLeft.size();
        ViewList &sideViews = toLeft ? leftViews : rightViews;
        QStringList &sideIds = toLeft ? leftIds : rightIds;
        for (PXMapNode *restView : rest) {
            sideViews.append(restView);
            // The record is read without a check because these views have been through
            // finishView(), which binds one to each.
            sideIds.append(restView->nodeModel->identifier());
        }
        (toLeft ? leftChanged : rightChanged) = true;
    }
    // placeSide() keeps the stored order and only drops entries, so equal sizes mean an unchanged
    // list, except when leftovers were added. Three stored with one stale and one leftover give 2
    // + 1 = 3 again, and only the flag shows the change.
    if (rightChanged || storedRight.size() != rightIds.size()) {
        // enter() switched the flag off for this record; it must be on before the setter for the
        // repaired list to reach the row.
        model->setShouldUpdateData(true);
        model->setRightNodeIDs(rightIds);
    }
    if (leftChanged || storedLeft.size() != leftIds.size()) {
        model->setShouldUpdateData(true);
        model->setLeftNodeIDs(leftIds);
    }
    // The child list keeps the order of the record's children, whatever the order on the two
    // sides.
    view->setSubNodes(subViews);
    view->setRightNodes(rightViews);
    view->setLeftNodes(leftViews);
}

// Binds a finished view and its record to each other.
void finishView(const PXNodeModelPtr &model, PXMapNode *view, bool deferred)
{
    // Runs after the children are attached and the parent view is linked, since the refresh at the
    // end measures the view with both in place.
    addSidebarItemsForContentMaps(model);
    // Ends the quiet period that enter() began, so later edits of the record count as updates
    // again.
    model->setShouldUpdateData(true);
    view->setNodeModel(model);
    view->setContainedMap(!model->contentMapIdentifiers().value_or(QStringList()).isEmpty());
    model->setNode(view);
    // The refresh comes after setNodeModel(), so it works with the bound record. Deferred views
    // and views with empty text are left unmeasured here.
    if (!deferred && !view->text.isEmpty())
        view->displayRefresh(true, false);
}

} // namespace

// The views of the record's subtree are built in post-order with an explicit
// stack (the depth of a record tree costs heap, not stack). A record already
// on the path from the top is skipped, so a cyclic record tree ends.
struct PXNodeViewTreeBuilder::Frame
{
    // One record on the way from the top to the current position. `children` is a copy of its
    // child list, `next` the index of the child to visit next, and `subViews` gathers the finished
    // child views in child order without the skipped ones.
    PXNodeModelPtr model;
    PXMapNode *view = nullptr;
    PXNodeModelList children;
    qsizetype next = 0;
    ViewList subViews;
};

// Makes no view yet; the first step() call makes the root.
PXNodeViewTreeBuilder::PXNodeViewTreeBuilder(const PXNodeModelPtr &top, bool deferred)
    : m_top(top), m_deferred(deferred)
{
}

// Defined here because destroying the vector needs the complete Frame. It deletes no views: a
// build given up halfway has to go through abandon(), and a finished tree is left to whoever took
// result().
PXNodeViewTreeBuilder::~PXNodeViewTreeBuilder() = default;

// Makes the view for one record and pushes its frame. On failure nothing is pushed or counted, so
// the record's children are not visited either.
bool PXNodeViewTreeBuilder::enter(const PXNodeModelPtr &model)
{
    // The view is measured once its record is loaded whole (see finishView).
    PXMapNode *view = m_deferred ? PXMapNode::initWithNodeModelAsyn(model, false)
                                 : PXMapNode::initWithNodeModelMeasuredLater(model, false);
    if (!view) {
        PXStore::logError(
            QStringLiteral("PXNodeSqliteModel.getNodeFromNodeModel(%1): no node view made").arg(model->identifier()));
        return false;
    }
    ++m_built;
    ++m_steps;
    m_path.insert(model.get());
    // Off while the subtree is built; attachChildViews() or finishView() turns it on again.
    model->setShouldUpdateData(false);
    Frame frame;
    frame.model = model;
    frame.view = view;
    // The list is copied, so a change to the record's children between two step() calls is not
    // seen by this build.
    frame.children = model->subNodeModels();
    // This can move the whole stack in memory, so a reference to a frame taken before enter() must
    // not be used after it.
    m_stack.push_back(std::move(frame));
    return true;
}

bool PXNodeViewTreeBuilder::step(qsizetype maxSteps)
{
    // Calls after the end are harmless repeats, also after abandon().
    if (m_finished)
        return true;
    // The views post blocks to the main queue (their labels' draw passes,
    // their rich text's build cycles) and nothing else while they are built.
    std::optional<MainQueueBatch> batch;
    if (PXMapNode::loadShortcuts())
        batch.emplace();
    if (!m_started) {
        m_started = true;
        // A null top or a failed root view also ends the build with true, so a caller has to look
        // at result() to tell whether a tree exists.
        if (!m_top || !enter(m_top)) {
            m_finished = true;
            return true;
        }
    }
    // Making a view and finishing one (its size measured, its children
    // attached) each count as one step: a deep chain finishes all its views
    // after its last one is made.
    const qsizetype most = std::numeric_limits<qsizetype>::max();
    // The sum is capped instead of overflowing: buildViewTree() passes the largest value, which
    // gives that value as the limit. Zero or a negative count still allows one step, so with 5
    // steps taken and maxSteps 0 the limit is 6.
    const qsizetype limit = maxSteps >= most - m_steps ? most : m_steps + std::max<qsizetype>(maxSteps, 1);
    while (!m_stack.empty()) {
        // Leaves the stack as it is; the next call picks up at the same frame and child.
        if (m_steps >= limit)
            return false;
        Frame &frame = m_stack.back();
        if (frame.next < frame.children.size()) {
            // The pointer is copied and `next` moved on before enter() can move the frame, so a
            // child is not visited twice.
            const PXNodeModelPtr child = frame.children[frame.next++];
            if (!child)
                continue;
            // The path holds only the records still open, so a record reached through two separate
            // branches is built in both; only a loop is cut.
            if (m_path.contains(child.get())) {
                PXStore::logError(QStringLiteral("PXNodeSqliteModel.getNodeFromNodeModel(%1): child %2 is its own "
                                                 "ancestor; skipped")
                                      .arg(frame.model->identifier(), child->identifier()));
                continue;
            }
            // The result is not needed: a child for which no view was made is simply missing from
            // the parent's `subViews`.
            enter(child);
            continue;
        }
        // A record without children keeps its stored side lists untouched. One whose children were
        // all skipped comes through here with no views, which empties them.
        if (!frame.children.isEmpty())
            attachChildViews(frame.model, frame.view, frame.subViews);
        // Linked under its parent view before it is measured: it takes the
        // size a view below a parent has, which the first layout pass then
        // finds as it is.
        PXMapNode *parentView = m_stack.size() > 1 ? m_stack[m_stack.size() - 2].view : nullptr;
        if (parentView)
            frame.view->setSupNode(parentView);
        finishView(frame.model, frame.view, m_deferred);
        ++m_steps;
        // Taken off the path here so that a later branch may hold the same record.
        m_path.remove(frame.model.get());
        // Saved before pop_back() destroys the frame.
        PXMapNode *done = frame.view;
        m_stack.pop_back();
        if (m_stack.empty()) {
            m_result = done;
            break;
        }
        // The stack's back is now the parent's frame.
        m_stack.back().subViews.append(done);
    }
    m_finished = true;
    return true;
}

// Gathers the views in an order where a parent stands before its children, then deletes from the
// end.
void PXNodeViewTreeBuilder::abandon()
{
    // Every view made so far, children before their parents: each leaves its
    // parent before it goes, so no destructor walks a deep tree.
    std::vector<PXMapNode *> views;
    // Goes level by level: the loop reads the growing size and uses an index, as push_back() may
    // move the elements. A with children B and C, and D below B, gives A, B, C, D.
    const auto collect = [&views](PXMapNode *top) {
        const std::size_t first = views.size();
        views.push_back(top);
        for (std::size_t i = first; i < views.size(); ++i)
            for (PXMapNode *child : views[i]->subNodes)
                if (child)
                    views.push_back(child);
    };
    // Parents first: each frame's view is the parent of the next frame's
    // and of its own finished children.
    for (Frame &frame : m_stack) {
        // An open frame's view has not been given its child list yet, so its finished children are
        // taken from the frame instead.
        views.push_back(frame.view);
        for (PXMapNode *done : frame.subViews)
            collect(done);
    }
    // Set only when the stack has run empty, so no view is gathered twice.
    if (m_result)
        collect(m_result);
    // Cleared before the deletes, so the builder no longer points at views that are about to go.
    m_stack.clear();
    m_path.clear();
    m_result = nullptr;
    m_finished = true;
    // Backwards through A, B, C, D the order of deletion is D, C, B, A.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        (*it)->QObject::setParent(nullptr);
        delete *it;
    }
}

namespace {

// Runs the build in one go; the limit is never reached. The tree outlives the local builder, and
// the result is null when no root view was made.
PXMapNode *buildViewTree(const PXNodeModelPtr &top, bool deferred)
{
    PXNodeViewTreeBuilder builder(top, deferred);
    builder.step(std::numeric_limits<qsizetype>::max());
    return builder.result();
}

// With three views in the list, -1 leaves it alone, 1 inserts before the second, and 3 or 9
// appends.
void insertAt(ViewList &list, PXMapNode *view, qint64 position)
{
    if (position < 0)
        return;
    // Compared in 64 bits before the cast, so a huge position appends instead of being cut to a
    // wrong index.
    if (position >= list.size())
        list.append(view);
    else
        list.insert(qsizetype(position), view);
}

} // namespace

// ---------------------------------------------------------------------------
// View-tree building

PXMapNode *PXNodeViewTree::getNodeFromNodeModel(const PXNodeModelPtr &model)
{
    if (!model)
        return nullptr;
    return buildViewTree(model, false);
}

PXMapNode *PXNodeViewTree::getNodeFromNodeModelAsyn(const PXNodeModelPtr &model)
{
    if (!model)
        return nullptr;
    return buildViewTree(model, true);
}

namespace {

// The copies' records take the copies of the child views as their children.
void adoptCopies(const PXNodeModelPtr &copy, const ViewList &childViews)
{
    // Links both ways, by pointer and by identifier. Records and identifiers come from the same
    // list and so share its order; the copy's left and right lists are not set here.
    PXNodeModelList models = modelsOf(childViews);
    for (const PXNodeModelPtr &child : models) {
        child->setParentNodeModel(copy);
        child->setParentIdentifier(copy->identifier());
    }
    copy->setSubNodeModels(models);
    copy->setSubNodeIdentifiers(identifiersOf(models));
}

// The template below level 0: a copy of the record above copies of the given
// records, each with its children but "用途" below it and collapsed; built in
// post-order with an explicit stack. A record already on the path from the
// top is skipped, so a cyclic record tree ends.
PXMapNode *buildTemplateCopies(const PXNodeModelPtr &model, const PXNodeModelList &subNodes, quint64 nodeType)
{
    // `source` drives the walk and the cycle check, while `copy` is the record that the view
    // shows.
    struct Frame
    {
        PXNodeModelPtr source;
        PXNodeModelPtr copy;
        PXMapNode *view = nullptr;
        PXNodeModelList subs;
        qsizetype next = 0;
        ViewList childViews;
    };
    ModelPath path;
    std::vector<Frame> stack;
    // Pushes a frame only when both copy and view exist; otherwise the source and everything below
    // it is left out.
    const auto enter = [&](const PXNodeModelPtr &source, PXNodeModelList subs, quint64 type) {
        const PXNodeModelPtr copy = PXNodeSqliteModel::creatNewLayoutNode(source, type);
        if (!copy)
            return false;
        PXMapNode *view = PXMapNode::initWithNodeModel(copy, false);
        if (!view)
            return false;
        // The path holds sources, because each copy is a separate record and could never reveal a
        // loop.
        path.insert(source.get());
        Frame frame;
        frame.source = source;
        frame.copy = copy;
        frame.view = view;
        frame.subs = std::move(subs);
        stack.push_back(std::move(frame));
        return true;
    };
    if (!enter(model, subNodes, nodeType))
        return nullptr;
    for (;;) {
        Frame &frame = stack.back();
        if (frame.next < frame.subs.size()) {
            const PXNodeModelPtr sub = frame.subs[frame.next++];
            if (!sub)
                continue;
            if (path.contains(sub.get())) {
                PXStore::logError(QStringLiteral("PXNodeSqliteModel.getNewLayoutNodeMode(%1): child %2 is its own "
                                                 "ancestor; skipped")
                                      .arg(frame.source->identifier(), sub->identifier()));
                continue;
            }
            // The filter looks at the children of `sub`, so a record handed in by the caller is
            // copied even with this text. A record left out takes its whole subtree with it.
            PXNodeModelList kept;
            for (const PXNodeModelPtr &grandChild : sub->subNodeModels())
                if (grandChild && grandChild->nodeString() != QStringLiteral("用途"))
                    kept.append(grandChild);
            // Type 2 goes to each copy below the top, at any depth; only the top takes the
            // caller's type.
            enter(sub, std::move(kept), 2);
            continue;
        }
        if (!frame.subs.isEmpty()) {
            frame.view->setSubNodes(frame.childViews);
            adoptCopies(frame.copy, frame.childViews);
        }
        path.remove(frame.source.get());
        PXMapNode *done = frame.view;
        stack.pop_back();
        // The top is returned before the collapse below, so it alone stays expanded.
        if (stack.empty())
            return done;
        done->hideAllSubNodes();
        done->setSupNode(stack.back().view);
        stack.back().childViews.append(done);
    }
}

} // namespace

PXMapNode *PXNodeViewTree::getNewLayoutNodeMode(const PXNodeModelPtr &model, const PXNodeModelList &subNodes,
                                                qint64 level, quint64 nodeType)
{
    // Level 0 alone gets the extra main node; other levels go straight to the copies.
    if (level != 0)
        return buildTemplateCopies(model, subNodes, nodeType);

    const PXNodeModelPtr copy = PXNodeSqliteModel::creatNewLayoutNode(model, nodeType);
    if (!copy)
        return nullptr;
    // Overrides the type the copy was made with, and does so before the view is made from the
    // record.
    copy->setNodeType(0);
    PXMapNode *view = PXMapNode::initWithNodeModel(copy, false);
    if (!view)
        return nullptr;
    // Serves only as a source: buildTemplateCopies() copies it, and the view shows that copy. If
    // that fails, the root is returned without children.
    const PXNodeModelPtr solution = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    solution->setNodeString(QStringLiteral("解决方法"));
    solution->setNodeType(1);
    if (PXMapNode *solutionView = buildTemplateCopies(solution, subNodes, 1)) {
        solutionView->setSupNode(view);
        view->setSubNodes({solutionView});
        adoptCopies(copy, {solutionView});
    }
    return view;
}

// ---------------------------------------------------------------------------
// Relation keeping

void PXNodeRelationCharger::mapNodeSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index)
{
    // Without both views nothing changes. A child that is already in a list would be entered a
    // second time, so moving one means disconnecting it first.
    if (!parent || !child)
        return;
    ViewList subViews = parent->subNodes;
    ViewList leftViews = parent->leftNodes;
    ViewList rightViews = parent->rightNodes;

    if (child->nodeModel)
        child->nodeModel->checkConnectionWithContentMap();

    // The three positions are independent: total 2, left -1, right 0 puts the child third among
    // all children and first on the right, and keeps it off the left list.
    insertAt(subViews, child, index.totalIndex());
    insertAt(leftViews, child, index.leftIndex());
    insertAt(rightViews, child, index.rightIndex());

    // Derived after the insertions, so the records follow the order of the views.
    const PXNodeModelList subModels = modelsOf(subViews);
    const PXNodeModelList leftModels = modelsOf(leftViews);
    const PXNodeModelList rightModels = modelsOf(rightViews);

    parent->setSubNodes(subViews);
    parent->setLeftNodes(leftViews);
    parent->setRightNodes(rightViews);
    const PXNodeModelPtr parentModel = parent->nodeModel;
    if (parentModel) {
        parentModel->setSubNodeModels(subModels);
        parentModel->setLeftNodeModels(leftModels);
        parentModel->setRightNodeModels(rightModels);
    }

    // A parent without a record sets the child record's parent to null, while its parent
    // identifier stays as it was.
    child->setSupNode(parent);
    const PXNodeModelPtr childModel = child->nodeModel;
    if (childModel) {
        childModel->setShouldUpdateData(true);
        childModel->setParentNodeModel(parentModel);
    }

    // Write-through is off for the identifiers, type and layout, so they change in memory only;
    // mapNodeAddSubNode() saves the rows afterwards.
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        if (parentModel) {
            parentModel->setSubNodeIdentifiers(identifiersOf(subModels));
            parentModel->setLeftNodeIDs(identifiersOf(leftModels));
            parentModel->setRightNodeIDs(identifiersOf(rightModels));
            if (childModel)
                childModel->setParentIdentifier(parentModel->identifier());
        }
        // Types up to 2 follow the new depth: below a parent of type 0 the child becomes 1, below
        // type 1 or higher it becomes 2. A child with a type above 2 keeps it.
        if (child->type <= 2)
            child->setType(std::min(parent->type + 1, 2));
        if (childModel) {
            if (const PXMapModelPtr map = childModel->mapModel())
                child->refreshWithLayoutType(int(map->layoutType()));
        }
    });
}

void PXNodeRelationCharger::mapNodeAddSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index)
{
    if (!parent || !child)
        return;
    const PXNodeModelPtr parentModel = parent->nodeModel;
    if (parentModel) {
        // Off while the lists change, so that the parent's row is written once by the save below;
        // turned on again at the end.
        parentModel->setShouldUpdateData(false);
        parentModel->setHideSubNode(false);
    }
    mapNodeSubNode(parent, child, index);

    // The save opens its own transaction; inside an open one it would wait
    // for itself, so the two rows join the open transaction instead.
    if (const auto queue = PXSqliteModelManager::shareManager()->queue()) {
        PXDatabase *db = queue->database();
        if (db && db->isOpen() && db->isInTransaction())
            PXStore::logError(lcNodeBase(), QStringLiteral("PXNodeRelationCharger.addSubNode: called inside an open transaction; "
                                             "the rows are saved in it"));
    }
    const PXNodeModelPtr childModel = child->nodeModel;
    // One transaction for both rows, so the parent's child list and the child's parent link are
    // stored together.
    PXSqliteModelManager::dataSaveinTransaction([&] {
        if (parentModel)
            parentModel->saveSelf(ST_EDIT);
        if (childModel)
            childModel->saveSelf(ST_EDIT);
    });
    if (parentModel)
        parentModel->setShouldUpdateData(true);
}

void PXNodeRelationCharger::mapNodeAddSubNodeWithoutSave2DB(PXMapNode *parent, PXMapNode *child,
                                                            const PXNodeIndex &index)
{
    if (!parent || !child)
        return;
    // Wraps the whole attach, because mapNodeSubNode() switches write-through off only for its
    // last part and sets the record lists before that.
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        if (child->nodeModel)
            child->nodeModel->setShouldUpdateData(true);
        mapNodeSubNode(parent, child, index);
    });
}

void PXNodeRelationCharger::mapNodeDisconnectSubNode(PXMapNode *parent, PXMapNode *child)
{
    // The three lists are handled one by one; a list without the child keeps its content.
    mapNodeRemoveSubNode(parent, child);
    mapNodeRemoveRightNode(parent, child);
    mapNodeRemoveLeftNode(parent, child);
}

void PXNodeRelationCharger::mapNodeRemoveSubNode(PXMapNode *parent, PXMapNode *child)
{
    if (!parent)
        return;
    // Edits a copy and hands it to the view, then rebuilds the record's lists from it. removeAll()
    // also takes out repeated entries of the child.
    ViewList views = parent->subNodes;
    views.removeAll(child);
    const PXNodeModelPtr parentModel = parent->nodeModel;
    // Must precede the identifier setter, as the parent's record may still have its updates
    // switched off.
    if (parentModel)
        parentModel->setShouldUpdateData(true);
    parent->setSubNodes(views);
    if (parentModel) {
        const PXNodeModelList models = modelsOf(views);
        parentModel->setSubNodeModels(models);
        parentModel->setSubNodeIdentifiers(identifiersOf(models));
    }
}

void PXNodeRelationCharger::mapNodeRemoveRightNode(PXMapNode *parent, PXMapNode *child)
{
    // The same sequence as for the child list, on the right side only; the child list itself is
    // not touched.
    if (!parent)
        return;
    ViewList views = parent->rightNodes;
    views.removeAll(child);
    const PXNodeModelPtr parentModel = parent->nodeModel;
    if (parentModel)
        parentModel->setShouldUpdateData(true);
    parent->setRightNodes(views);
    if (parentModel) {
        const PXNodeModelList models = modelsOf(views);
        parentModel->setRightNodeModels(models);
        parentModel->setRightNodeIDs(identifiersOf(models));
    }
}

void PXNodeRelationCharger::mapNodeRemoveLeftNode(PXMapNode *parent, PXMapNode *child)
{
    // Mirrors the right side; calling it alone leaves the child in the parent's child list.
    if (!parent)
        return;
    ViewList views = parent->leftNodes;
    views.removeAll(child);
    const PXNodeModelPtr parentModel = parent->nodeModel;
    if (parentModel)
        parentModel->setShouldUpdateData(true);
    parent->setLeftNodes(views);
    if (parentModel) {
        const PXNodeModelList models = modelsOf(views);
        parentModel->setLeftNodeModels(models);
        parentModel->setLeftNodeIDs(identifiersOf(models));
    }
}

qint64 PXNodeRelationCharger::fitInsertIndexForMapNode(PXMapNode *parent, PXMapNode *)
{
    // The size is one past the last index, so insertAt() appends: a parent with 4 children gives
    // 4. The child plays no part in the choice.
    return parent ? qint64(parent->subNodes.size()) : 0;
}

// ---------------------------------------------------------------------------
// The record's names for the builders.

PXMapNode *PXNodeSqliteModel::getNodeFromNodeModel(const PXNodeModelPtr &model)
{
    // A null record gives a null view.
    return PXNodeViewTree::getNodeFromNodeModel(model);
}

PXMapNode *PXNodeSqliteModel::getNodeFromNodeModelAsyn(const PXNodeModelPtr &model)
{
    return PXNodeViewTree::getNodeFromNodeModelAsyn(model);
}

PXMapNode *PXNodeSqliteModel::getNewLayoutNodeMode(const PXNodeModelPtr &model, const PXNodeModelList &subNodes,
                                                   qint64 level, quint64 nodeType)
{
    return PXNodeViewTree::getNewLayoutNodeMode(model, subNodes, level, nodeType);
}
