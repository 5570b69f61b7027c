#include "mapview/nodebase/PXNodeRelationCharger.h"

#include "mapview/nodebase/Logging.h"
#include "mapview/nodebase/PXMapNode.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QSet>

#include <algorithm>

namespace {

using ViewList = QList<PXMapNode *>;
using ModelPath = QSet<const PXNodeBaseModel *>;

PXNodeModelList modelsOf(const ViewList &views)
{
    PXNodeModelList models;
    models.reserve(views.size());
    for (PXMapNode *view : views)
        if (view && view->nodeModel)
            models.append(view->nodeModel);
    return models;
}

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
    for (qsizetype i = 0; i < views.size(); ++i)
        if (views[i] && views[i]->nodeModel && views[i]->nodeModel->identifier() == identifier)
            return i;
    return -1;
}

// Takes the views named by the stored side list out of `rest`, in list order.
void placeSide(const QStringList &stored, ViewList &rest, ViewList &views, QStringList &ids)
{
    for (const QString &identifier : stored) {
        const qsizetype at = indexOfIdentifier(rest, identifier);
        if (at < 0)
            continue;
        views.append(rest.takeAt(at));
        ids.append(identifier);
    }
}

// Sidebar items for linked maps whose parent map is shown in the sidebar.
void addSidebarItemsForContentMaps(const PXNodeModelPtr &model)
{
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

PXMapNode *buildViewTree(const PXNodeModelPtr &model, bool deferred, ModelPath &path)
{
    PXMapNode *view = deferred ? PXMapNode::initWithNodeModelAsyn(model, false)
                               : PXMapNode::initWithNodeModel(model, false);
    if (!view) {
        PXStore::logError(lcNodeBase(), QStringLiteral("PXNodeSqliteModel.getNodeFromNodeModel(%1): no node view made")
                              .arg(model->identifier()));
        return nullptr;
    }
    path.insert(model.get());
    model->setShouldUpdateData(false);

    const PXNodeModelList children = model->subNodeModels();
    if (!children.isEmpty()) {
        ViewList subViews;
        for (const PXNodeModelPtr &child : children) {
            if (!child)
                continue;
            if (path.contains(child.get())) {
                PXStore::logError(lcNodeBase(), QStringLiteral("PXNodeSqliteModel.getNodeFromNodeModel(%1): child %2 is its own "
                                                 "ancestor; skipped")
                                      .arg(model->identifier(), child->identifier()));
                continue;
            }
            PXMapNode *childView = buildViewTree(child, deferred, path);
            if (!childView)
                continue;
            childView->supNode = view;
            subViews.append(childView);
        }

        const QStringList storedLeft = model->leftNodeIDs().value_or(QStringList());
        const QStringList storedRight = model->rightNodeIDs().value_or(QStringList());
        ViewList rest = subViews;
        ViewList leftViews, rightViews;
        QStringList leftIds, rightIds;
        placeSide(storedLeft, rest, leftViews, leftIds);
        placeSide(storedRight, rest, rightViews, rightIds);

        bool leftChanged = false;
        bool rightChanged = false;
        if (!rest.isEmpty()) {
            const bool toLeft = storedRight.size() >= 2 && storedRight.size() > storedLeft.size();
            ViewList &sideViews = toLeft ? leftViews : rightViews;
            QStringList &sideIds = toLeft ? leftIds : rightIds;
            for (PXMapNode *restView : rest) {
                sideViews.append(restView);
                sideIds.append(restView->nodeModel->identifier());
            }
            (toLeft ? leftChanged : rightChanged) = true;
        }
        if (rightChanged || storedRight.size() != rightIds.size()) {
            model->setShouldUpdateData(true);
            model->setRightNodeIDs(rightIds);
        }
        if (leftChanged || storedLeft.size() != leftIds.size()) {
            model->setShouldUpdateData(true);
            model->setLeftNodeIDs(leftIds);
        }
        view->setSubNodes(subViews);
        view->setRightNodes(rightViews);
        view->setLeftNodes(leftViews);
    }

    addSidebarItemsForContentMaps(model);

    model->setShouldUpdateData(true);
    view->setNodeModel(model);
    view->setContainedMap(!model->contentMapIdentifiers().value_or(QStringList()).isEmpty());
    model->setNode(view);
    if (!deferred && !view->text.isEmpty())
        view->displayRefresh(true, false);
    path.remove(model.get());
    return view;
}

void insertAt(ViewList &list, PXMapNode *view, qint64 position)
{
    if (position < 0)
        return;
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
    ModelPath path;
    return buildViewTree(model, false, path);
}

PXMapNode *PXNodeViewTree::getNodeFromNodeModelAsyn(const PXNodeModelPtr &model)
{
    if (!model)
        return nullptr;
    ModelPath path;
    return buildViewTree(model, true, path);
}

PXMapNode *PXNodeViewTree::getNewLayoutNodeMode(const PXNodeModelPtr &model, const PXNodeModelList &subNodes,
                                                qint64 level, quint64 nodeType)
{
    const PXNodeModelPtr copy = PXNodeSqliteModel::creatNewLayoutNode(model, nodeType);
    if (!copy)
        return nullptr;
    if (level == 0)
        copy->setNodeType(0);
    PXMapNode *view = PXMapNode::initWithNodeModel(copy, false);
    if (!view)
        return nullptr;

    auto adopt = [&copy](const ViewList &childViews) {
        PXNodeModelList models = modelsOf(childViews);
        for (const PXNodeModelPtr &child : models) {
            child->setParentNodeModel(copy);
            child->setParentIdentifier(copy->identifier());
        }
        copy->setSubNodeModels(models);
        copy->setSubNodeIdentifiers(identifiersOf(models));
    };

    if (level != 0 && !subNodes.isEmpty()) {
        ViewList childViews;
        for (const PXNodeModelPtr &sub : subNodes) {
            if (!sub)
                continue;
            PXNodeModelList kept;
            for (const PXNodeModelPtr &grandChild : sub->subNodeModels())
                if (grandChild && grandChild->nodeString() != QStringLiteral("用途"))
                    kept.append(grandChild);
            PXMapNode *childView = getNewLayoutNodeMode(sub, kept, level, 2);
            if (!childView)
                continue;
            childView->hideAllSubNodes();
            childView->supNode = view;
            childViews.append(childView);
        }
        view->setSubNodes(childViews);
        adopt(childViews);
    }
    if (level == 0) {
        const PXNodeModelPtr solution = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
        solution->setNodeString(QStringLiteral("解决方法"));
        solution->setNodeType(1);
        PXMapNode *solutionView = getNewLayoutNodeMode(solution, subNodes, 1, 1);
        if (solutionView) {
            solutionView->supNode = view;
            view->setSubNodes({solutionView});
            adopt({solutionView});
        }
    }
    return view;
}

// ---------------------------------------------------------------------------
// Relation keeping

void PXNodeRelationCharger::mapNodeSubNode(PXMapNode *parent, PXMapNode *child, const PXNodeIndex &index)
{
    if (!parent || !child)
        return;
    ViewList subViews = parent->subNodes;
    ViewList leftViews = parent->leftNodes;
    ViewList rightViews = parent->rightNodes;

    if (child->nodeModel)
        child->nodeModel->checkConnectionWithContentMap();

    insertAt(subViews, child, index.totalIndex());
    insertAt(leftViews, child, index.leftIndex());
    insertAt(rightViews, child, index.rightIndex());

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

    child->supNode = parent;
    const PXNodeModelPtr childModel = child->nodeModel;
    if (childModel) {
        childModel->setShouldUpdateData(true);
        childModel->setParentNodeModel(parentModel);
    }

    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        if (parentModel) {
            parentModel->setSubNodeIdentifiers(identifiersOf(subModels));
            parentModel->setLeftNodeIDs(identifiersOf(leftModels));
            parentModel->setRightNodeIDs(identifiersOf(rightModels));
            if (childModel)
                childModel->setParentIdentifier(parentModel->identifier());
        }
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
    PXSqliteModelManager::dataOperationWithoutDatabase([&] {
        if (child->nodeModel)
            child->nodeModel->setShouldUpdateData(true);
        mapNodeSubNode(parent, child, index);
    });
}

void PXNodeRelationCharger::mapNodeDisconnectSubNode(PXMapNode *parent, PXMapNode *child)
{
    mapNodeRemoveSubNode(parent, child);
    mapNodeRemoveRightNode(parent, child);
    mapNodeRemoveLeftNode(parent, child);
}

void PXNodeRelationCharger::mapNodeRemoveSubNode(PXMapNode *parent, PXMapNode *child)
{
    if (!parent)
        return;
    ViewList views = parent->subNodes;
    views.removeAll(child);
    const PXNodeModelPtr parentModel = parent->nodeModel;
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
    return parent ? qint64(parent->subNodes.size()) : 0;
}

// ---------------------------------------------------------------------------
// The record's names for the builders.

PXMapNode *PXNodeSqliteModel::getNodeFromNodeModel(const PXNodeModelPtr &model)
{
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
