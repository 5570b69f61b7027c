/*
 * Carries out map operations for the node code and chooses at compile time who does the work. Each
 * public function settles the null map itself and passes on to a template, whose requires test
 * picks the map class's own function if one with a fitting signature exists, and a local form
 * otherwise. The local copies recurse through child maps with a set of the maps currently open,
 * while the local search keeps a set of the maps already visited, so maps that list each other
 * still come to an end.
 */
#include "model/PXNodeMapBridge.h"

#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSqliteModelManager.h"
#include "model/PXStoreSupport.h"

#include <QSet>

#include <utility>

namespace {

const QString kFileTable = QStringLiteral("t1_file");

// ---- local forms, used while the map class does not offer the operation ----

void copyDisplaySettings(const PXMapSqliteModel &from, PXMapSqliteModel &to)
{
    to.setType(from.type());
    to.setName(from.name());
    to.setLineType(from.lineType());
    to.setLayoutType(from.layoutType());
    to.setThemeType(from.themeType());
    to.setSkinIndex(from.skinIndex());
    to.setIsFreelayout(from.isFreelayout());
    to.setBackColor(from.backColor());
}

// The clock is read once, so the field and the column get the same text.
void localStamp(PXMapSqliteModel &map)
{
    const QString text = PXStore::currentModifyTimeText();
    map.setModifyTime(text);
    PXSqliteModelManager::updateTable(kFileTable, QStringLiteral("modifyTime"), text, map.identifier());
}

// Child maps are followed only for type 0, but a root node tree is copied for any type. Parent and
// child copies are joined by pointer alone; no identifier list is filled in.
PXMapModelPtr localDetachedCopy(const PXMapModelPtr &source, QSet<const PXMapBaseModel *> &path)
{
    auto copy = std::make_shared<PXMapSqliteModel>();
    copy->setIdentifier(PXStore::newIdentifier());
    copyDisplaySettings(*source, *copy);
    path.insert(source.get());
    if (source->type() == 0) {
        PXMapModelList children;
        for (const PXMapModelPtr &child : source->childFileModels()) {
            // If A lists B and B lists A, copying A gives a copy holding a copy of B, and the
            // entry leading back to A is dropped.
            if (!child || path.contains(child.get()))
                continue;
            PXMapModelPtr c = localDetachedCopy(child, path);
            c->setParentFileModel(copy);
            children.append(c);
        }
        copy->setChildFileModels(children);
    }
    // Taken out again on the way up, so a map listed in two separate branches is copied in both.
    path.remove(source.get());
    if (const PXNodeModelPtr root = source->rootNodeModel())
        copy->setRootNodeModel(PXNodeSqliteModel::modelWithDataCopyFromModel(root));
    return copy;
}

PXMapModelPtr localLinkedCopy(const PXMapModelPtr &source, QSet<const PXMapBaseModel *> &path)
{
    PXMapModelPtr copy = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    path.insert(source.get());
    // The lambda holds the locals by reference and fills in `copy`, so it must have run by the
    // time this call returns.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        copy->setShouldUpdateData(false);
        copyDisplaySettings(*source, *copy);
        const PXNodeModelPtr root = source->rootNodeModel();
        // Child maps that a node names as its content are left out of the loop below, because
        // copying the node tree copies them too and they would otherwise appear twice.
        const QStringList linked = root ? root->searchAllContentMapID() : QStringList();
        PXMapModelList children;
        QStringList ids;
        for (const PXMapModelPtr &child : source->childFileModels()) {
            if (!child || linked.contains(child->identifier()) || path.contains(child.get()))
                continue;
            PXMapModelPtr c = localLinkedCopy(child, path);
            c->setShouldUpdateData(false);
            children.append(c);
            ids.append(c->identifier());
            c->setParentIdentifier(copy->identifier());
            c->setParentFileModel(copy);
            c->setShouldUpdateData(true);
        }
        // These lists are set before the node tree is copied: that copy appends content maps to
        // its map through addSubModel(), and assigning the lists afterwards would drop them.
        copy->setChildFileModels(children);
        copy->setChildsIdentifiers(ids);
        if (root) {
            PXNodeModelPtr tree = root;
            // A root with an identifier goes through a detached copy first, so that
            // setMapModel(copy) moves the intermediate tree and not the source's own nodes. The
            // source map is set beforehand because the data copy may look up content maps through
            // it.
            if (!root->identifier().isEmpty()) {
                root->setMapModel(source);
                tree = PXNodeSqliteModel::modelWithDataCopyFromModel(root);
            }
            tree->setMapModel(copy);
            // The tree must point at the new map by now, since copied content maps are added to
            // whatever map the node names.
            PXNodeModelPtr newRoot = PXNodeSqliteModel::modelWithModel(tree);
            copy->setRootNodeModel(newRoot);
            copy->setRootNodeIdentifier(newRoot->identifier());
            newRoot->setMapModel(copy);
            newRoot->setMapIdentifier(copy->identifier());
            newRoot->setShouldUpdateData(true);
        }
        copy->setShouldUpdateData(true);
    });
    path.remove(source.get());
    return copy;
}

void localAddSubModel(const PXMapModelPtr &parent, const PXMapModelPtr &child)
{
    if (!child || child == parent || parent->childFileModels().contains(child))
        return;
    for (const PXMapModelPtr &c : parent->childFileModels())
        if (c && c->identifier() == child->identifier())
            return;
    PXMapModelList models = parent->childFileModels();
    models.append(child);
    parent->setChildFileModels(models);
    QStringList ids = parent->childsIdentifiers().value_or(QStringList());
    ids.append(child->identifier());
    parent->setShouldUpdateData(true);
    parent->setChildsIdentifiers(ids);
    child->setShouldUpdateData(true);
    child->setWorkSpaceIdentifier(parent->workSpaceIdentifier());
    child->setWorkSpaceModel(parent->workSpaceModel());
    child->setParentFileModel(parent);
    child->setParentIdentifier(parent->identifier());
}

void localSearchById(const PXMapModelPtr &map, const QString &identifier, PXNodeModelList &out,
                     QSet<const PXMapBaseModel *> &seen)
{
    if (!map || seen.contains(map.get()))
        return;
    // Entries stay in the set for the whole search, so a map reached by two ways adds its nodes
    // once.
    seen.insert(map.get());
    if (const PXNodeModelPtr root = map->rootNodeModel())
        out += root->searchResultForNodeWithIdentfier(identifier);
    for (const PXMapModelPtr &child : map->childFileModels())
        localSearchById(child, identifier, out, seen);
}

// ---- choosing the map class's own operation when it has one ----

template <class M>
void stampWith(M &map)
{
    // The test depends on M, so a missing member makes the condition false instead of failing to
    // compile.
    if constexpr (requires(M &m) { m.refreshModifyTimeAndSave(true); })
        map.refreshModifyTimeAndSave(true);
    else
        localStamp(map);
}

template <class M>
PXMapModelPtr detachedCopyWith(const PXMapModelPtr &map)
{
    if constexpr (requires(const PXMapModelPtr &p) { { M::modelWithDataCopyFromModel(p) } -> std::convertible_to<PXMapModelPtr>; }) {
        return M::modelWithDataCopyFromModel(map);
    } else {
        QSet<const PXMapBaseModel *> path;
        return localDetachedCopy(map, path);
    }
}

template <class M>
PXMapModelPtr linkedCopyWith(const PXMapModelPtr &map)
{
    if constexpr (requires(const PXMapModelPtr &p) { { M::modelWithModel(p) } -> std::convertible_to<PXMapModelPtr>; }) {
        return M::modelWithModel(map);
    } else {
        QSet<const PXMapBaseModel *> path;
        return localLinkedCopy(map, path);
    }
}

// `parent` and `self` are the same map: the member call needs the object, while the local form
// needs the shared pointer to store as the child's parent.
template <class M>
void addSubModelWith(M &parent, const PXMapModelPtr &self, const PXMapModelPtr &child)
{
    if constexpr (requires(M &m, const PXMapModelPtr &c) { m.addSubModel(c); })
        parent.addSubModel(child);
    else
        localAddSubModel(self, child);
}

template <class M>
PXNodeModelList searchWith(M &map, const PXMapModelPtr &self, const QString &identifier)
{
    // A member whose result does not convert to PXNodeModelList counts as absent, and the local
    // search runs instead.
    if constexpr (requires(M &m, const QString &id) { { m.searchResultForNodeWithIdentfier(id) } -> std::convertible_to<PXNodeModelList>; }) {
        return map.searchResultForNodeWithIdentfier(identifier);
    } else {
        PXNodeModelList out;
        QSet<const PXMapBaseModel *> seen;
        localSearchById(self, identifier, out, seen);
        return out;
    }
}

} // namespace

namespace PXNodeMapBridge {

void stampModifyTime(const PXMapModelPtr &map)
{
    if (map)
        stampWith(*map);
}

PXMapModelPtr detachedCopy(const PXMapModelPtr &map)
{
    return map ? detachedCopyWith<PXMapSqliteModel>(map) : nullptr;
}

PXMapModelPtr linkedCopy(const PXMapModelPtr &map)
{
    return map ? linkedCopyWith<PXMapSqliteModel>(map) : nullptr;
}

void addSubModel(const PXMapModelPtr &parent, const PXMapModelPtr &child)
{
    if (parent)
        addSubModelWith(*parent, parent, child);
}

PXNodeModelList searchResultForNodeWithIdentfier(const PXMapModelPtr &map, const QString &identifier)
{
    return map ? searchWith(*map, map, identifier) : PXNodeModelList();
}

} // namespace PXNodeMapBridge
