#pragma once

// Keeps a map's node views and node records in step.
//
// The view-tree builders make the node views of a record and its subtree and
// repair the stored side lists on the way. The relation keeper attaches and
// detaches child views and rebuilds the parent record's child lists from the
// parent view's lists, so that for every parent the record lists hold the
// records of the view lists in the same order and the identifier lists those
// records' identifiers.

#include "model/PXNodeBaseModel.h"
#include "model/PXNodeIndex.h"

#include <QList>
#include <QSet>

#include <vector>

class PXMapNode;

// Builds the node views of a record's subtree a bounded number of views at
// a time, so that a large tree can be built between the events of the
// window. The finished tree is the one getNodeFromNodeModel builds.
class PXNodeViewTreeBuilder
{
public:
    // `deferred`: views that load picture, alignment and text later.
    PXNodeViewTreeBuilder(const PXNodeModelPtr &top, bool deferred);
    ~PXNodeViewTreeBuilder();
    PXNodeViewTreeBuilder(const PXNodeViewTreeBuilder &) = delete;
    PXNodeViewTreeBuilder &operator=(const PXNodeViewTreeBuilder &) = delete;

    // Takes at most `maxSteps` more steps (at least one): making a view is
    // a step, and finishing it (measuring it, attaching its children) is
    // another. True once the whole tree is built.
    bool step(qsizetype maxSteps);
    bool finished() const { return m_finished; }
    // The root view of the finished tree (null before, or when none was made).
    PXMapNode *result() const { return m_result; }
    // The views made so far, and the steps taken (two a view in all).
    qsizetype built() const { return m_built; }
    qsizetype steps() const { return m_steps; }
    // Deletes every view made so far (the finished tree too) and ends the
    // build; their records lose their views.
    void abandon();

private:
    struct Frame;
    bool enter(const PXNodeModelPtr &model);

    PXNodeModelPtr m_top;
    bool m_deferred = false;
    bool m_started = false;
    bool m_finished = false;
    qsizetype m_built = 0;
    qsizetype m_steps = 0;
    PXMapNode *m_result = nullptr;
    QSet<const PXNodeBaseModel *> m_path;
    std::vector<Frame> m_stack;
};

// The builders behind PXNodeSqliteModel::getNodeFromNodeModel,
// getNodeFromNodeModelAsyn and getNewLayoutNodeMode.
namespace PXNodeViewTree {

// The node view of the record with the views of its whole subtree. Side-list
// identifiers that name no child are dropped and the repaired lists written
// to the record's row; children on neither side are placed on one side.
// A child record already on the path from the root is skipped (and logged),
// so a cyclic record tree cannot recurse forever. Null when no view layer
// is registered.
PXMapNode *getNodeFromNodeModel(const PXNodeModelPtr &model);
// The same with views that load picture, alignment and text later; no size
// refresh.
PXMapNode *getNodeFromNodeModelAsyn(const PXNodeModelPtr &model);

// The question-map template of a node: at level 0 a root copy of the record
// with one main node "解决方法" above copies of the given nodes; at other
// levels a copy with copies of the given nodes below it. Children whose text
// is exactly "用途" are left out below the given nodes; every copy below the
// main node starts collapsed.
PXMapNode *getNewLayoutNodeMode(const PXNodeModelPtr &model, const PXNodeModelList &subNodes, qint64 level,
                                quint64 nodeType);

} // namespace PXNodeViewTree

class PXNodeRelationCharger
{
public:
    PXNodeRelationCharger() = delete;

    // Attaches the child view at the position (a negative position keeps it
    // off that list; one at or past the end appends). Writes no row.
    static void mapNodeSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index);
    // Expands the parent, attaches, and saves the parent's and the child's
    // rows (not the child's subtree) in one transaction.
    static void mapNodeAddSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index);
    // Attaches with the store-wide write-through off (a node being dragged).
    static void mapNodeAddSubNodeWithoutSave2DB(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index);

    // Removes the child view from the parent's child list, then its right
    // and its left side list. The child's parent links stay as they are.
    static void mapNodeDisconnectSubNode(PXMapNode *parent, PXMapNode *child);
    static void mapNodeRemoveSubNode(PXMapNode *parent, PXMapNode *child);
    static void mapNodeRemoveRightNode(PXMapNode *parent, PXMapNode *child);
    static void mapNodeRemoveLeftNode(PXMapNode *parent, PXMapNode *child);

    // Where a new child goes: after the parent's last child.
    static qint64 fitInsertIndexForMapNode(PXMapNode *parent, PXMapNode *subNode);
};
