/*
 * Copies a whole map tree under new identifiers, restores the links inside a tree, and carries
 * pictures from one tree to another. Copying is mutually recursive: copyMapInto copies a map's
 * plain child maps and its root node, and copyNode copies subnodes and calls back into copyMapInto
 * for the maps a node contains. buildRelationship derives parent, side and content map links from
 * the lists and identifiers already held. For pictures, takeDocumentPictures empties the nodes it
 * walks into a table by identifier, and giveDocumentPictures looks each node's source identifier
 * up in that table.
 */
#include "model/PXDocumentCopy.h"

#include "model/PXSqliteModelManager.h"
#include "model/PXStoreSupport.h"
#include "model/PXZipPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <functional>

namespace {

// Atomic, so that pictures handled on several threads are all counted.
std::atomic<int> g_decodes{0};
std::atomic<int> g_encodes{0};

PXMapModelPtr copyMapInto(const PXMapModelPtr &source);

// Enters the child in both the model list and the identifier list, then points it back at the
// parent and the parent's workspace. A child already listed, by pointer or by identifier, changes
// nothing, not even its back links. The child must not be null.
void appendChildMap(const PXMapModelPtr &parent, const PXMapModelPtr &child)
{
    for (const PXMapModelPtr &existing : parent->childFileModels())
        if (existing == child || (existing && existing->identifier() == child->identifier()))
            return;
    PXMapModelList children = parent->childFileModels();
    children.append(child);
    parent->setChildFileModels(children);
    // The identifier list is optional; an unset one starts out empty here.
    QStringList ids = parent->childsIdentifiers().value_or(QStringList());
    ids.append(child->identifier());
    parent->setChildsIdentifiers(ids);
    child->setWorkSpaceIdentifier(parent->workSpaceIdentifier());
    child->setWorkSpaceModel(parent->workSpaceModel());
    child->setParentFileModel(parent);
    child->setParentIdentifier(parent->identifier());
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Empty data counts as a failure, so a file already there is never replaced by an empty one.
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the old file whole. It does not create folders, hence the mkpath before it.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

// Copies a node with everything below it. The source is only read; the copies of its subnodes and
// content maps are new objects with new identifiers, linked to the new node and to the given map.
PXNodeModelPtr copyNode(const PXNodeModelPtr &source, const PXMapModelPtr &map)
{
    PXNodeModelPtr n = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    // The flag stays off while the copy is filled and is switched on as the last step. The
    // qualified calls below run the base class setters directly, whatever a derived class
    // overrides.
    n->setShouldUpdateData(false);
    n->PXNodeBaseModel::setSourceIdentifier(source->sourceIdentifier());
    n->PXNodeBaseModel::setNodeType(source->nodeType());
    n->PXNodeBaseModel::setNodeString(source->nodeString());
    n->PXNodeBaseModel::setFormulaString(source->formulaString());
    n->PXNodeBaseModel::setImageSize(source->imageSize());
    n->PXNodeBaseModel::setAlignment(source->alignment());
    n->PXNodeBaseModel::setHideSubNode(source->hideSubNode());
    n->PXNodeBaseModel::setContentImageURL(source->contentImageURL());
    n->PXNodeBaseModel::setFont(source->font());
    n->PXNodeBaseModel::setTextColor(source->textColor());
    n->PXNodeBaseModel::setBorderColor(source->borderColor());
    n->PXNodeBaseModel::setContentColor(source->contentColor());
    n->PXNodeBaseModel::setMaskImage(source->maskImage());
    // The copy gets a map object of its own instead of sharing the source's pointer.
    if (const auto widths = source->customContentWidth())
        n->PXNodeBaseModel::setCustomContentWidth(std::make_shared<const QVariantMap>(*widths));
    // Runs after the setters above, so what it writes wins over them, and before the map links
    // below, which win over it.
    source->copyTo(n.get());
    if (map) {
        n->PXNodeBaseModel::setMapIdentifier(map->identifier());
        n->PXNodeBaseModel::setMapModelLink(map);
    }

    if (!source->subNodeModels().isEmpty()) {
        PXNodeModelList children;
        QStringList childIds;
        const QStringList rightIds = source->rightNodeIDs().value_or(QStringList());
        const QStringList leftIds = source->leftNodeIDs().value_or(QStringList());
        // One slot for each side identifier, so the copy keeps the order of the side lists and not
        // that of the children. With children a, b, c and right identifiers [c, a], the copy of c
        // lands in slot 0 and that of a in slot 1, while b is on no right side.
        QList<PXNodeModelPtr> right(rightIds.size()), left(leftIds.size());
        for (const PXNodeModelPtr &child : source->subNodeModels()) {
            if (!child)
                continue;
            PXNodeModelPtr c = copyNode(child, map);
            c->PXNodeBaseModel::setParentIdentifier(n->identifier());
            c->PXNodeBaseModel::setParentNodeModel(n);
            c->setShouldUpdateData(true);
            children.append(c);
            childIds.append(c->identifier());
            // indexOf finds the first match only, so the slot of a repeated identifier stays null
            // and is dropped below.
            const qsizetype r = rightIds.indexOf(child->identifier());
            if (r >= 0)
                right[r] = c;
            const qsizetype l = leftIds.indexOf(child->identifier());
            if (l >= 0)
                left[l] = c;
        }
        // Side entries that name no child are left out.
        PXNodeModelList rightModels, leftModels;
        QStringList rightCopyIds, leftCopyIds;
        for (const PXNodeModelPtr &c : right)
            if (c) {
                rightModels.append(c);
                rightCopyIds.append(c->identifier());
            }
        for (const PXNodeModelPtr &c : left)
            if (c) {
                leftModels.append(c);
                leftCopyIds.append(c->identifier());
            }
        n->PXNodeBaseModel::setSubNodeIdentifiers(childIds);
        n->PXNodeBaseModel::setSubNodeModels(children);
        n->PXNodeBaseModel::setRightNodeIDs(rightCopyIds);
        n->PXNodeBaseModel::setLeftNodeIDs(leftCopyIds);
        n->PXNodeBaseModel::setRightNodeModels(rightModels);
        n->PXNodeBaseModel::setLeftNodeModels(leftModels);
    }

    if (!source->contentMapModels().isEmpty()) {
        PXMapModelList maps;
        QStringList mapIds;
        for (const PXMapModelPtr &sub : source->contentMapModels()) {
            if (!sub)
                continue;
            PXMapModelPtr copy = copyMapInto(sub);
            if (!copy)
                continue;
            copy->setSourceNodeModel(n);
            // Adds to the child list the map already has. That works because copyMapInto sets that
            // list before it copies the root node; in the other order its setChildFileModels would
            // wipe out the maps added here.
            if (map)
                appendChildMap(map, copy);
            copy->setShouldUpdateData(true);
            maps.append(copy);
            mapIds.append(copy->identifier());
        }
        n->PXNodeBaseModel::setContentMapModels(maps);
        n->PXNodeBaseModel::setContentMapIdentifiers(mapIds);
    }
    n->setShouldUpdateData(true);
    return n;
}

// Copies one map and, through recursion, its child maps and nodes. Returns null only for a null
// source.
PXMapModelPtr copyMapInto(const PXMapModelPtr &source)
{
    if (!source)
        return nullptr;
    PXMapModelPtr n = PXMapSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    n->setShouldUpdateData(false);
    n->PXMapBaseModel::setType(source->type());
    n->PXMapBaseModel::setName(source->name());
    n->PXMapBaseModel::setLineType(source->lineType());
    n->PXMapBaseModel::setLayoutType(source->layoutType());
    n->PXMapBaseModel::setThemeType(source->themeType());
    n->PXMapBaseModel::setSkinIndex(source->skinIndex());
    n->PXMapBaseModel::setIsFreelayout(source->isFreelayout());
    n->PXMapBaseModel::setBackColor(source->backColor());

    const PXNodeModelPtr root = source->rootNodeModel();
    // Child maps that nodes refer to are left out of the loop below, since copyNode copies them.
    // Copied in both places they would get two different new identifiers, which the duplicate
    // check in appendChildMap could not catch. With children [B, A] and B held by a node, the loop
    // adds the copy of A and copyNode then appends that of B, so linked maps end up last.
    const QStringList linked = root ? root->searchAllContentMapID() : QStringList();
    PXMapModelList children;
    QStringList childIds;
    for (const PXMapModelPtr &child : source->childFileModels()) {
        if (!child || linked.contains(child->identifier()))
            continue;
        PXMapModelPtr c = copyMapInto(child);
        // The recursive call returned with the flag on; it goes off again while the parent links
        // are set.
        c->setShouldUpdateData(false);
        c->PXMapBaseModel::setParentIdentifier(n->identifier());
        c->PXMapBaseModel::setParentFileModel(n);
        c->setShouldUpdateData(true);
        children.append(c);
        childIds.append(c->identifier());
    }
    n->PXMapBaseModel::setChildFileModels(children);
    n->PXMapBaseModel::setChildsIdentifiers(childIds);

    if (root) {
        PXNodeModelPtr rootCopy = copyNode(root, n);
        n->PXMapBaseModel::setRootNodeModel(rootCopy);
        n->PXMapBaseModel::setRootNodeIdentifier(rootCopy->identifier());
        rootCopy->setMapIdentifier(n->identifier());
        rootCopy->setShouldUpdateData(true);
    }
    n->setShouldUpdateData(true);
    return n;
}

// Sets the map, parent, side and content map links of a node and its subtree. The path holds only
// the ancestors of the current node, so a node that is its own descendant ends the recursion,
// while one reached through two branches is linked on each visit.
void linkNode(const PXNodeModelPtr &node, const PXMapModelPtr &map, QSet<const PXNodeBaseModel *> &path)
{
    if (!node || path.contains(node.get()))
        return;
    path.insert(node.get());
    node->setMapModelLink(map);
    PXNodeModelList right, left;
    for (const PXNodeModelPtr &child : node->subNodeModels()) {
        if (!child)
            continue;
        child->setParentNodeModel(node);
        linkNode(child, map, path);
    }
    // Resolves identifiers to children in the order of the identifiers. One that names no child is
    // skipped: [c, x, a] with children a, b, c gives [c, a].
    auto side = [node](const std::optional<QStringList> &ids) {
        PXNodeModelList out;
        for (const QString &id : ids.value_or(QStringList()))
            for (const PXNodeModelPtr &child : node->subNodeModels())
                if (child && child->identifier() == id) {
                    out.append(child);
                    break;
                }
        return out;
    };
    node->setRightNodeModels(side(node->rightNodeIDs()));
    node->setLeftNodeModels(side(node->leftNodeIDs()));
    // An unset identifier list leaves the node's content maps as they are; a set list whose maps
    // are not found empties them.
    if (map && node->contentMapIdentifiers()) {
        PXMapModelList found;
        for (const QString &id : *node->contentMapIdentifiers())
            if (PXMapModelPtr m = map->getChildFileModel(id)) {
                m->setSourceNodeModel(node);
                found.append(m);
            }
        node->setContentMapModels(found);
    }
    // Taking the node off again is what keeps the path to ancestors only.
    path.remove(node.get());
}

} // namespace

namespace PXDocumentCopy {

// Passes the same record to the root node of the map and of each map below it. The check against
// the map itself covers only a map listed as its own child; beyond that the child lists have to
// form a tree.
void buildContentMapModel(const PXMapModelPtr &map, const PXMapModelPtr &record)
{
    if (!map)
        return;
    if (const PXNodeModelPtr root = map->rootNodeModel())
        root->buildContentMapModel(record);
    for (const PXMapModelPtr &child : map->childFileModels())
        if (child && child != map)
            buildContentMapModel(child, record);
}

PXMapModelPtr copyMap(const PXMapModelPtr &source)
{
    PXMapModelPtr copy;
    // The flag sits on the shared manager, so the earlier value is put back instead of true: a
    // caller that had already switched it off finds it still off.
    const bool allow = PXSqliteModelManager::shareManager()->allowNormalUpdata();
    PXSqliteModelManager::shareManager()->setAllowNormalUpdata(false);
    copy = copyMapInto(source);
    PXSqliteModelManager::shareManager()->setAllowNormalUpdata(allow);
    return copy;
}

void buildRelationship(const PXMapModelPtr &map)
{
    if (!map)
        return;
    for (const PXMapModelPtr &child : map->childFileModels()) {
        if (!child || child == map)
            continue;
        child->setParentFileModel(map);
        // Set before the recursion, so the workspace of the top map is handed down to every level.
        // The top map's own parent and workspace are left untouched.
        child->setWorkSpaceModel(map->workSpaceModel());
        buildRelationship(child);
    }
    // Nodes come after the child maps, so the content maps that linkNode looks up already have
    // their parent and workspace.
    if (const PXNodeModelPtr root = map->rootNodeModel()) {
        QSet<const PXNodeBaseModel *> path;
        linkNode(root, map, path);
    }
}

namespace {

// Calls visit once for each node reachable from the map, a parent before its children. Maps and
// nodes share one set of addresses that is never shortened, so a map found both as a node's
// content map and in the child list is walked once, and cycles end.
template <typename Visit>
void walkNodes(const PXMapModelPtr &map, QSet<const void *> &seen, const Visit &visit)
{
    if (!map || seen.contains(map.get()))
        return;
    seen.insert(map.get());
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const PXNodeModelPtr &)> walk = [&](const PXNodeModelPtr &node) {
        if (!node || seen.contains(node.get()))
            return;
        seen.insert(node.get());
        visit(node);
        for (const PXNodeModelPtr &child : node->subNodeModels())
            walk(child);
        for (const PXMapModelPtr &sub : node->contentMapModels())
            walkNodes(sub, seen, visit);
    };
    walk(map->rootNodeModel());
    for (const PXMapModelPtr &child : map->childFileModels())
        walkNodes(child, seen, visit);
}

} // namespace

DocumentPictures takeDocumentPictures(const PXMapModelPtr &read)
{
    DocumentPictures pictures;
    QSet<const void *> seen;
    walkNodes(read, seen, [&](const PXNodeModelPtr &node) {
        if (node->contentImage().isNull())
            return;
        // The first picture found for an identifier is kept; a later node with the same one still
        // gives its picture up.
        if (!pictures.contains(node->identifier()))
            pictures.insert(node->identifier(), node->contentImage());
        // QImage shares its pixels, so the table takes them over without a copy and the read tree
        // stops holding them.
        node->PXNodeBaseModel::setContentImage(QImage());
    });
    return pictures;
}

void giveDocumentPictures(const PXMapModelPtr &copy, const DocumentPictures &pictures)
{
    if (pictures.isEmpty())
        return;
    QSet<const void *> seen;
    walkNodes(copy, seen, [&](const PXNodeModelPtr &node) {
        const auto it = pictures.constFind(node->sourceIdentifier());
        if (it == pictures.constEnd())
            return;
        QByteArray bytes;
        // A file stored under the source identifier is reused byte for byte, which spares an
        // encode and any loss from compressing again.
        const QString staged = PXZipPath::sharePath()->getImagePath(node->sourceIdentifier());
        if (!staged.isEmpty() && QFileInfo::exists(staged)) {
            QFile file(staged);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        // Also reached when that file is empty or cannot be opened; only this way counts as an
        // encode.
        if (bytes.isEmpty()) {
            bytes = PXSqliteModelManager::imageCompressToData(*it, false);
            ++g_encodes;
        }
        writeBytes(node->imagePath(), bytes);
        node->PXNodeBaseModel::setContentImage(*it);
    });
}

PictureCounts pictureCounts()
{
    // Two separate loads: while another thread is counting, the pair need not belong to one
    // moment.
    return {g_decodes.load(), g_encodes.load()};
}

void resetPictureCounts()
{
    g_decodes = 0;
    g_encodes = 0;
}

// The counter is private to this file, so decoding code elsewhere has to report through this call;
// encodes are counted in giveDocumentPictures itself.
void countDecode()
{
    ++g_decodes;
}

} // namespace PXDocumentCopy
