// Sub-maps of a node: a new empty map named after the node, moving the
// children into a new map, linking an existing map of the project, the
// entries of the open and link submenus, and the way back from a linked
// map's root to the node that links it.
#include "mapview/node/PXMapNodeView.h"

#include "common/PXAnalytics.h"
#include "common/PXTrackerSink.h"
#include "mapview/node/NodeCanvas.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "platform/Uuid.h"
#include "store/PXSqliteModelManager.h"

#include <QAction>

namespace {

const QString kSubMapsCategory = QStringLiteral("项目详情页");

NodeCanvasDelegate *delegateOf(NodeCanvas *canvas)
{
    return canvas ? canvas->canvasDelegate() : nullptr;
}

// A null entry, or one whose data holds no map, gives a null map, which the callers treat as
// nothing to do.
PXMapModelPtr mapOfEntry(QAction *entry)
{
    return entry ? entry->data().value<PXMapModelPtr>() : nullptr;
}

} // namespace

void PXMapNodeView::createContentMapModel()
{
    PXAnalytics::RecordEvent(QStringLiteral("创建子图-成功状态"));
    PXTrackerSink::logEventWithCategory(kSubMapsCategory, QStringLiteral("右键新建子图"));
    // Annotation and the types ordered after it cannot hold a sub-map; addContentMapModel keeps
    // the same rule.
    if (type >= Annotation || !nodeModel)
        return;
    const PXMapModelPtr nodeMap = nodeModel->mapModel();
    if (!nodeMap)
        return;
    const PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(newUuidString());
    nodeMap->addSubModel(map);
    map->initialDataWithSkinIndex(nodeMap->skinIndex(), nodeMap->layoutType(), nodeMap->lineType());
    map->setWorkSpaceModel(nodeMap->workSpaceModel());
    map->setWorkSpaceIdentifier(nodeMap->workSpaceIdentifier());
    map->setType(1);
    map->setName(text);
    map->setSourceNodeModel(nodeModel);
    // Formulas are stored apart from the text, with their locations in it, so the new root needs
    // both strings to show what the node shows.
    if (const PXNodeModelPtr root = map->rootNodeModel()) {
        root->setNodeString(nodeModel->nodeString());
        root->setFormulaString(nodeModel->formulaString());
    }
    nodeModel->addContentMapModel(map);
    setContainedMap(true);
    map->saveDataToLocal(7);
    map->setShouldUpdateData(true);
    // The delegate hears of the map last, when it is linked to the node and saved.
    if (NodeCanvasDelegate *d = delegateOf(canvas()))
        d->didCreateMapModel(map);
}

// Builds a new map around a root made from this node's model, saves it, and only then removes the
// child views here. The order matters: the root is made while the children still belong to this
// node.
void PXMapNodeView::createSubNodeToContentMapModel()
{
    PXTrackerSink::logEventWithCategory(kSubMapsCategory, QStringLiteral("将子节点转移到新子图"));
    if (!nodeModel)
        return;
    const PXMapModelPtr nodeMap = nodeModel->mapModel();
    if (!nodeMap)
        return;
    const PXMapModelPtr map = PXMapSqliteModel::modelWithIdentifier(newUuidString());
    map->initialDataWithSkinIndex(nodeMap->skinIndex(), nodeMap->layoutType(), nodeMap->lineType());
    map->setShouldUpdateData(true);
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        const PXNodeModelPtr root = PXNodeSqliteModel::modelWithModel(nodeModel);
        if (!root)
            return;
        root->setShouldUpdateData(true);
        root->setNodeType(0);
        // The new root must not inherit the node's state: it starts expanded and without sub-maps,
        // since those links stay with this node.
        root->setHideSubNode(false);
        root->setContentMapModels({});
        root->setContentMapIdentifiers(QStringList());
        // Relations are held twice, as an object and as an identifier. Both are set together here
        // so that they name the same map, root and workspace.
        root->setMapModelLink(map);
        root->setMapIdentifier(map->identifier());
        map->setRootNodeModel(root);
        map->setRootNodeIdentifier(root->identifier());
        map->setType(1);
        map->setName(text);
        map->setSourceNodeModel(nodeModel);
        map->setWorkSpaceIdentifier(nodeMap->workSpaceIdentifier());
        map->setWorkSpaceModel(nodeMap->workSpaceModel());
    });
    PXSqliteModelManager::dataSaveinTransaction([&] { map->saveDataToLocal(7); });
    nodeMap->addSubModel(map);
    nodeModel->addContentMapModel(map);
    NodeCanvas *c = canvas();
    NodeCanvasDelegate *d = delegateOf(c);
    if (d)
        d->didAddMapModel(map);

    PXMapModelList moved;
    UndoManager *undo = c ? c->undoMG() : nullptr;
    // The loop walks its own copy of the list, so removing a child cannot disturb it.
    const QList<PXMapNode *> children = subNodes;
    for (PXMapNode *child : children) {
        auto *view = dynamic_cast<PXMapNodeView *>(child);
        if (!view)
            continue;
        view->leaveUndoWithManager(undo);
        // The maps linked below the child are gathered before its removal, while its view and
        // model are still at hand.
        if (view->nodeModel)
            moved += view->nodeModel->subNodeContentMaps();
        view->removeWithoutUndo();
    }
    if (d) {
        d->didChangeUndoManager();
        // Runs after all children are gone. A map whose node() is null is passed over.
        for (const PXMapModelPtr &m : std::as_const(moved))
            if (m && m->node())
                d->deleteMapModel(m);
    }
    setContainedMap(true);
}

// Moves an existing map under this node. Its old parent map and old source node let go of it
// first, so it is not listed in two places: a map linked from node A and added to B leaves A's
// list before B becomes its source.
void PXMapNodeView::addContentMapModel(const PXMapModelPtr &map)
{
    if (type >= Annotation || !map || !nodeModel)
        return;
    const PXMapModelPtr nodeMap = nodeModel->mapModel();
    if (const PXMapModelPtr parent = map->parentFileModel())
        parent->removeSubModel(map);
    // Has to precede setSourceNodeModel below, which overwrites the only reference used here to
    // find the old node.
    if (const PXNodeModelPtr other = map->sourceNodeModel())
        other->removeContentMapModel(map);
    map->setShouldUpdateData(true);
    // The map joins the workspace of the node's map. If the node has no map, the workspace is left
    // as it was.
    if (nodeMap) {
        map->setWorkSpaceModel(nodeMap->workSpaceModel());
        map->setWorkSpaceIdentifier(nodeMap->workSpaceIdentifier());
    }
    map->setSourceNodeModel(nodeModel);
    if (nodeMap)
        nodeMap->addSubModel(map);
    nodeModel->addContentMapModel(map);
    if (NodeCanvasDelegate *d = delegateOf(canvas()))
        d->didAddMapModel(map);
    setContainedMap(true);
}

void PXMapNodeView::addMenuAction(QAction *entry)
{
    PXTrackerSink::logEventWithCategory(kSubMapsCategory, QStringLiteral("右键添加子图"));
    if (const PXMapModelPtr map = mapOfEntry(entry))
        addContentMapModel(map);
}

void PXMapNodeView::openMenuAction(QAction *entry)
{
    PXTrackerSink::logEventWithCategory(kSubMapsCategory, QStringLiteral("右键打开子图"));
    const PXMapModelPtr map = mapOfEntry(entry);
    if (!map)
        return;
    // No node is named for the target map, unlike moreBtnAction, which passes the one to go to.
    if (NodeCanvasDelegate *d = delegateOf(canvas()))
        d->didSelectedMapModel(map, nullptr);
}

// Follows the way back from map to source node to that node's map. A null at any step ends in a
// null sourceMap and nothing opens. If node N of map P links map M, calling this inside M opens P
// and passes N along.
void PXMapNodeView::moreBtnAction()
{
    const PXMapModelPtr map = nodeModel ? nodeModel->mapModel() : nullptr;
    const PXNodeModelPtr source = map ? map->sourceNodeModel() : nullptr;
    const PXMapModelPtr sourceMap = source ? source->mapModel() : nullptr;
    if (!sourceMap)
        return;
    if (NodeCanvasDelegate *d = delegateOf(canvas()))
        d->didSelectedMapModel(sourceMap, source);
}
