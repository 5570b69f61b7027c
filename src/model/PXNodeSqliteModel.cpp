/*
 * Keeps a tree of node records in memory in step with the t1_node table. Column setters store
 * through the base class and hand the text to writeColumn(), which writes only while
 * shouldUpdateData() is on; code that builds records therefore calls the PXNodeBaseModel setters
 * directly or keeps the flag off, and edits turn it on first. Tree edits change a parent's model
 * and identifier lists together and register their inverse for undo. Copies, searches, relation
 * building and repair use explicit stacks and remember the nodes they have met, so deep or
 * circular trees end without deep recursion.
 */
#include "model/PXNodeSqliteModel.h"

#include "model/Logging.h"
#include "store/PXDatabase.h"
#include "model/PXNodeViewInterface.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXWriteThrough.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "platform/UndoManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <vector>

namespace {

const QString kSqliteNodeTable = QStringLiteral("t1_node");
// One statement serves both the local and the delete database, with the identifier passed as a
// bound value.
const QString kSelectById = QStringLiteral("select * from t1_node where identifier = ?");
// Logged when a parent's child models and child identifiers differ in number after an edit; the
// edit still goes through.
const QString kBrokenLists = QStringLiteral("节点数据出大问题了");

using NodeSet = QSet<const PXNodeBaseModel *>;

// Gives null alike for a database that does not open, an identifier without a row and a row whose
// identifier column is null, so callers cannot tell these apart. Only the first row is read.
PXNodeModelPtr readNode(PXDatabase *db, const QString &identifier)
{
    if (!db || !db->open())
        return nullptr;
    PXResultSetPtr rs = db->executeQuery(kSelectById, {identifier});
    if (!rs || !rs->next() || rs->columnIsNull(QStringLiteral("identifier")))
        return nullptr;
    return PXNodeSqliteModel::modelWithResult(*rs);
}

// The map identifier is passed down the subtree through the setter itself;
// nodes already on the way down are not entered again.
NodeSet &mapIdentifierPath()
{
    // One set per thread that outlives the single call, so a nested setMapIdentifier() sees the
    // nodes an outer one has open. Whoever inserts a node must remove it again, or later calls on
    // this thread would refuse that node.
    static thread_local NodeSet path;
    return path;
}

// ---- tree edits -------------------------------------------------------------

void attachChild(const void *target, const PXNodeModelPtr &parent, const PXNodeModelPtr &child,
                 const PXNodeIndex &index, UndoManager *undoManager);

// Takes a child out of its parent in a fixed order: find the parent, note the child's positions,
// register the undo step, shorten the side list and the full list, and last remove the child's own
// data. `parent` is passed by value because it may be replaced by a record loaded here.
void detachChild(const void *target, PXNodeModelPtr parent, const PXNodeModelPtr &child, UndoManager *undoManager,
                 bool removeFromDB)
{
    if (!child)
        return;
    // Without a parent argument, the row named by the child's parentIdentifier supplies one. If
    // that fails too, just the child's data is removed and no undo step is registered.
    if (!parent && !child->parentIdentifier().isEmpty())
        parent = PXNodeSqliteModel::loadModelWithID(child->parentIdentifier());
    if (!parent) {
        child->removeDataWithUndoManager(nullptr, removeFromDB);
        return;
    }

    const PXNodeModelList models = parent->subNodeModels();
    // A parent without child models (as one loaded from its row) records the
    // start, which an attach to an empty model list reads as the end; a
    // child missing from a non-empty list records the end.
    qint64 total = 0;
    if (!models.isEmpty()) {
        const qsizetype at = models.indexOf(child);
        total = at >= 0 ? qint64(at) : -1;
    }
    // Switched on before the identifier setters below, which would otherwise change memory and
    // leave the columns behind.
    parent->setShouldUpdateData(true);

    const QString id = child->identifier();
    PXNodeIndex index(total, -1, -1);
    // The inner closure copies `index` when registerUndo() is called, so each branch must fill in
    // the side position first. It also keeps parent and child alive through their shared pointers
    // until the step is dropped.
    const auto registerUndo = [&]() {
        if (!undoManager)
            return;
        // A QPointer turns null when the manager is destroyed; attachChild() then restores the
        // child without registering a further step.
        QPointer<UndoManager> um(undoManager);
        undoManager->registerUndo(target, [target, parent, child, index, um]() {
            attachChild(target, parent, child, index, um.data());
        });
    };
    // The right side is tested first and the left only if that fails, so one side list at most is
    // changed. For a root with children a, b, c where c is first on the right, removing c records
    // (2, -1, 0).
    if (const qsizetype r = parent->rightNodeModels().indexOf(child); r >= 0) {
        index = PXNodeIndex(total, -1, qint64(r));
        registerUndo();
        PXNodeModelList side = parent->rightNodeModels();
        side.removeAll(child);
        QStringList sideIds = parent->rightNodeIDs().value_or(QStringList());
        sideIds.removeAll(id);
        parent->setRightNodeModels(side);
        parent->setRightNodeIDs(sideIds);
    } else if (const qsizetype l = parent->leftNodeModels().indexOf(child); l >= 0) {
        index = PXNodeIndex(total, qint64(l), -1);
        registerUndo();
        PXNodeModelList side = parent->leftNodeModels();
        side.removeAll(child);
        QStringList sideIds = parent->leftNodeIDs().value_or(QStringList());
        sideIds.removeAll(id);
        parent->setLeftNodeModels(side);
        parent->setLeftNodeIDs(sideIds);
    } else {
        // A child on neither side is recorded with both side positions at -1, and the undo then
        // restores the full list alone.
        registerUndo();
    }

    // Models are matched by object and identifiers by text, and removeAll() drops repeated entries
    // as well. A parent loaded with three identifiers but no models ends up with 2 against 0 here,
    // which is logged, and the shortened identifier list is still stored.
    PXNodeModelList newModels = models;
    newModels.removeAll(child);
    QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
    ids.removeAll(id);
    if (newModels.size() != ids.size())
        PXStore::console(lcModel(), kBrokenLists);
    parent->setSubNodeIdentifiers(ids);
    parent->setSubNodeModels(newModels);

    // No undo manager is passed on, because the step registered above already brings the child's
    // data back through attachChild().
    child->removeDataWithUndoManager(nullptr, removeFromDB);
}

// The inverse of detachChild(): each registers the other, so undo and redo alternate between the
// two for as long as the manager lives. The child's data is added first, even when there is no
// parent to list it under.
void attachChild(const void *target, const PXNodeModelPtr &parent, const PXNodeModelPtr &child,
                 const PXNodeIndex &index, UndoManager *undoManager)
{
    if (!child)
        return;
    child->addDataWithUndoManager(nullptr);
    if (!parent)
        return;

    const QString id = child->identifier();
    PXNodeModelList models = parent->subNodeModels();
    QStringList ids = parent->subNodeIdentifiers().value_or(QStringList());
    // A negative position read as unsigned lies past any end.
    const quint64 total = quint64(index.totalIndex());
    // With three children, position 1 inserts before the second child, while 3 or more appends; -1
    // becomes 18446744073709551615 and appends too.
    if (total < quint64(models.size())) {
        models.insert(qsizetype(total), child);
        // The identifier list may be shorter than the model list, so the position is capped at its
        // length; inserting past the end of a QList is not allowed.
        ids.insert(qMin(qsizetype(total), ids.size()), id);
    } else {
        models.append(child);
        ids.append(id);
    }
    if (models.size() != ids.size())
        PXStore::console(lcModel(), kBrokenLists);
    parent->setShouldUpdateData(true);
    parent->setSubNodeIdentifiers(ids);
    parent->setSubNodeModels(models);

    // The lists arrive by value, are edited as copies and then assigned back through the setters.
    // Callers pass only positions of 0 or more; a position past the end appends.
    const auto insertSide = [&](qint64 position, PXNodeModelList side, QStringList sideIds, bool left) {
        if (position >= side.size()) {
            side.append(child);
            sideIds.append(id);
        } else {
            side.insert(qsizetype(position), child);
            sideIds.insert(qMin(qsizetype(position), sideIds.size()), id);
        }
        if (left) {
            parent->setLeftNodeModels(side);
            parent->setLeftNodeIDs(sideIds);
        } else {
            parent->setRightNodeModels(side);
            parent->setRightNodeIDs(sideIds);
        }
    };
    // An index naming both sides goes to the left list. One naming neither leaves both side lists
    // as they are.
    if (index.leftIndex() >= 0)
        insertSide(index.leftIndex(), parent->leftNodeModels(), parent->leftNodeIDs().value_or(QStringList()), true);
    else if (index.rightIndex() >= 0)
        insertSide(index.rightIndex(), parent->rightNodeModels(), parent->rightNodeIDs().value_or(QStringList()),
                   false);

    if (undoManager) {
        QPointer<UndoManager> um(undoManager);
        // Registered after the lists are complete, so the undo step finds the child in place and
        // can read its current positions.
        undoManager->registerUndo(target, [target, parent, child, um]() {
            detachChild(target, parent, child, um.data(), true);
        });
    }
}

// ---- copies -----------------------------------------------------------------

// The fields every copy takes from its source, stored without write-through.
void copyFields(const PXNodeModelPtr &source, PXNodeSqliteModel &copy)
{
    // The base class setters are named outright for two reasons: they write no column, and they
    // skip the overrides' conditions. The overrides for image size and content image ignore the
    // value unless the node's type is 4.
    copy.setSourceIdentifier(source->sourceIdentifier());
    copy.PXNodeBaseModel::setNodeType(source->nodeType());
    copy.PXNodeBaseModel::setNodeString(source->nodeString());
    copy.PXNodeBaseModel::setFormulaString(source->formulaString());
    copy.PXNodeBaseModel::setImageSize(source->imageSize());
    copy.PXNodeBaseModel::setAlignment(source->alignment());
    copy.PXNodeBaseModel::setHideSubNode(source->hideSubNode());
    copy.setContentImageURL(source->contentImageURL());
    copy.PXNodeBaseModel::setFont(source->font());
    copy.PXNodeBaseModel::setTextColor(source->textColor());
    copy.PXNodeBaseModel::setBorderColor(source->borderColor());
    copy.PXNodeBaseModel::setContentColor(source->contentColor());
    copy.PXNodeBaseModel::setMaskImage(source->maskImage());
    // The width map is duplicated, so source and copy hold separate objects;
    // setCustomContentWidth() compares pointers and not entries.
    if (const auto widths = source->customContentWidth())
        copy.PXNodeBaseModel::setCustomContentWidth(std::make_shared<const QVariantMap>(*widths));
    source->copyTo(&copy);
    if (!source->contentImage().isNull()) {
        copy.attachModelImage(source.get(), false);
        // When the attached picture does not load, the copy falls back to the image the source
        // holds in memory.
        if (!copy.loadAttachImage())
            copy.PXNodeBaseModel::setContentImage(source->contentImage());
    }
}

// One side list of the copy, in the order of the source's side list with
// each identifier translated; identifiers naming no copied child are dropped.
struct SideList {
    PXNodeModelList models;
    QStringList ids;

    // One slot is made for each source identifier, so children can be placed at their final
    // position in whatever order they are finished. Unfilled slots hold a null model.
    explicit SideList(const std::optional<QStringList> &sourceIds)
        : models(sourceIds ? sourceIds->size() : 0), ids(sourceIds ? sourceIds->size() : 0)
    {
    }
    void place(qsizetype at, const PXNodeModelPtr &copy)
    {
        models[at] = copy;
        ids[at] = copy->identifier();
    }
    void compact()
    {
        // Goes from the back, so that removing an entry does not shift those still to be checked.
        // With source identifiers a, b, c and only a and c placed, slots 0 and 2 are filled and
        // slot 1 is removed.
        for (qsizetype i = models.size() - 1; i >= 0; --i) {
            if (!models.at(i)) {
                models.removeAt(i);
                ids.removeAt(i);
            }
        }
    }
};

// The children copied so far for one node of a copy.
struct CopiedChildren
{
    // These two lists hold the source's identifiers and serve only to find a child's slot; the
    // identifiers inside `right` and `left` are those of the copies.
    QStringList rightIds;
    QStringList leftIds;
    SideList right;
    SideList left;
    PXNodeModelList models;
    QStringList ids;

    explicit CopiedChildren(const PXNodeModelPtr &source)
        : rightIds(source->rightNodeIDs().value_or(QStringList())),
          leftIds(source->leftNodeIDs().value_or(QStringList())), right(source->rightNodeIDs()),
          left(source->leftNodeIDs())
    {
        models.reserve(source->subNodeModels().size());
        ids.reserve(source->subNodeModels().size());
    }
};

// Copies a subtree on an explicit stack, so that a deep tree needs no deep
// call stack, in the order a recursive copy would: a node's copy is made,
// then each child's subtree in order, each child attached (`attach`) once
// its subtree is done, and the node finished (`finish`) after its last
// child. A node met a second time is not copied again.
template <class Make, class Attach, class Finish>
PXNodeModelPtr copySubtree(const PXNodeModelPtr &source, NodeSet &seen, const QString &metTwice, Make &&make,
                           Attach &&attach, Finish &&finish)
{
    // One node whose children are still being copied. The child list is held by value, so later
    // changes to the source's list do not disturb the index in `next`.
    struct Frame
    {
        PXNodeModelPtr source;
        PXNodeModelPtr copy;
        PXNodeModelList children;
        qsizetype next;
        CopiedChildren copied;
    };
    std::vector<Frame> stack;
    // The node is marked before its children are looked at, so a node that lists itself is already
    // known when its own entry comes up.
    auto enter = [&](const PXNodeModelPtr &node) {
        seen.insert(node.get());
        PXNodeModelPtr copy = make(node);
        stack.push_back(Frame{node, copy, node->subNodeModels(), 0, CopiedChildren(node)});
    };
    enter(source);
    for (;;) {
        Frame &top = stack.back();
        if (top.next < top.children.size()) {
            // The index moves on before the child is examined, so a skipped child is not met
            // again. The child is held by value because enter() may reallocate the stack, after
            // which `top` must not be used.
            const PXNodeModelPtr child = top.children.at(top.next++);
            if (!child)
                continue;
            // The set is not emptied on the way up: a node listed under two parents is copied
            // under the first one reached and logged at the second.
            if (seen.contains(child.get())) {
                PXStore::console(metTwice.arg(top.source->className(), child->identifier()));
                continue;
            }
            enter(child);
            continue;
        }
        // For a root R with children A and B the order is: make R, make A, finish A, attach A to
        // R, make B, finish B, attach B to R, finish R.
        finish(top.source, top.copy, top.copied);
        // Both pointers are taken out before pop_back() destroys the frame they live in.
        const PXNodeModelPtr done = top.copy;
        const PXNodeModelPtr doneSource = top.source;
        stack.pop_back();
        // An empty stack means the starting node is done; it has no parent here and is returned
        // without an attach step.
        if (stack.empty())
            return done;
        Frame &parent = stack.back();
        attach(parent.copy, doneSource, done, parent.copied);
    }
}

// Builds the copy used for data only: identifiers are new, children know their parent by pointer,
// and list identifiers go through the base class so that no column is touched.
PXNodeModelPtr detachedCopy(const PXNodeModelPtr &source, NodeSet &seen)
{
    return copySubtree(
        source, seen, QStringLiteral("%1.modelWithDataCopyFromModel(),%2 met twice; not copied again"),
        [](const PXNodeModelPtr &node) {
            auto copy = std::make_shared<PXNodeSqliteModel>();
            copy->setIdentifier(PXStore::newIdentifier());
            copyFields(node, *copy);
            return PXNodeModelPtr(copy);
        },
        [](const PXNodeModelPtr &copy, const PXNodeModelPtr &child, const PXNodeModelPtr &c, CopiedChildren &to) {
            c->setParentNodeModel(copy);
            to.models.append(c);
            to.ids.append(c->identifier());
            // Looked up by the source child's identifier, since the copy has a new one. A child
            // named on both sides is placed on the right only.
            if (const qsizetype r = to.rightIds.indexOf(child->identifier()); r >= 0)
                to.right.place(r, c);
            else if (const qsizetype l = to.leftIds.indexOf(child->identifier()); l >= 0)
                to.left.place(l, c);
        },
        [](const PXNodeModelPtr &node, const PXNodeModelPtr &copy, CopiedChildren &copied) {
            // For a node without children the list setters are not called at all, and a side list
            // that ends up empty is not set either, so the copy keeps an absent list instead of an
            // empty one.
            if (!node->subNodeModels().isEmpty()) {
                copied.left.compact();
                copied.right.compact();
                if (!copied.left.models.isEmpty()) {
                    copy->setLeftNodeModels(copied.left.models);
                    copy->PXNodeBaseModel::setLeftNodeIDs(copied.left.ids);
                }
                if (!copied.right.models.isEmpty()) {
                    copy->setRightNodeModels(copied.right.models);
                    copy->PXNodeBaseModel::setRightNodeIDs(copied.right.ids);
                }
                copy->setSubNodeModels(copied.models);
                copy->PXNodeBaseModel::setSubNodeIdentifiers(copied.ids);
            }

            const QStringList mapIds = node->contentMapIdentifiers().value_or(QStringList());
            if (!mapIds.isEmpty()) {
                PXMapModelList maps;
                // The loaded maps are used only if there is one for each identifier. With two
                // identifiers and one loaded map, both are looked up again through the node's own
                // map; those not found are dropped, and without such a map nothing is copied.
                if (node->contentMapModels().size() == mapIds.size()) {
                    maps = node->contentMapModels();
                } else if (const PXMapModelPtr home = node->mapModel()) {
                    for (const QString &id : mapIds)
                        if (PXMapModelPtr m = home->searchMapModelWithMapIdentifier(id))
                            maps.append(m);
                }
                PXMapModelList copies;
                QStringList copyIds;
                for (const PXMapModelPtr &map : std::as_const(maps)) {
                    if (!map)
                        continue;
                    // The copied map points back to the copied node, and the identifier list is
                    // built from the copies, so nothing leads back to the source's maps.
                    PXMapModelPtr m = PXMapSqliteModel::modelWithDataCopyFromModel(map);
                    m->setSourceNodeModel(copy);
                    copies.append(m);
                    copyIds.append(m->identifier());
                }
                if (!copies.isEmpty()) {
                    copy->setContentMapModels(copies);
                    copy->PXNodeBaseModel::setContentMapIdentifiers(copyIds);
                }
            }
        });
}

// Builds a copy that goes on as a live record. Write-through is off while a node is filled and is
// turned on at the end of its finish step.
PXNodeModelPtr linkedCopy(const PXNodeModelPtr &source, NodeSet &seen)
{
    return copySubtree(
        source, seen, QStringLiteral("%1.modelWithModel(),%2 met twice; not copied again"),
        [](const PXNodeModelPtr &node) {
            PXNodeModelPtr copy = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
            copy->setShouldUpdateData(false);
            copyFields(node, static_cast<PXNodeSqliteModel &>(*copy));
            return copy;
        },
        [](const PXNodeModelPtr &copy, const PXNodeModelPtr &child, const PXNodeModelPtr &c, CopiedChildren &to) {
            // The child's finish step has already run, so its write-through is on when the parent
            // identifier is set here. The parent's own is still off.
            c->setParentIdentifier(copy->identifier());
            c->setParentNodeModel(copy);
            c->setShouldUpdateData(true);
            to.models.append(c);
            to.ids.append(c->identifier());
            // The two sides are tested independently, so a child named in both source lists is
            // placed in both lists of the copy.
            if (const qsizetype r = to.rightIds.indexOf(child->identifier()); r >= 0)
                to.right.place(r, c);
            if (const qsizetype l = to.leftIds.indexOf(child->identifier()); l >= 0)
                to.left.place(l, c);
        },
        [](const PXNodeModelPtr &node, const PXNodeModelPtr &copy, CopiedChildren &copied) {
            if (!node->subNodeModels().isEmpty()) {
                copied.left.compact();
                copied.right.compact();
                // This copy's write-through is still off, so the identifier setters change memory
                // only. Both side lists are set even when empty.
                copy->setSubNodeIdentifiers(copied.ids);
                copy->setSubNodeModels(copied.models);
                copy->setRightNodeIDs(copied.right.ids);
                copy->setLeftNodeIDs(copied.left.ids);
                copy->setRightNodeModels(copied.right.models);
                copy->setLeftNodeModels(copied.left.models);
            }

            if (!node->contentMapModels().isEmpty()) {
                // Content maps are copied from the loaded models alone, without a lookup by
                // identifier. If the source node belongs to a map, each copied map is added under
                // that map and takes over its workspace, so the map to receive them must be set on
                // the source tree beforehand.
                const PXMapModelPtr home = node->mapModel();
                PXMapModelList copies;
                QStringList copyIds;
                for (const PXMapModelPtr &map : node->contentMapModels()) {
                    if (!map)
                        continue;
                    PXMapModelPtr m = PXMapSqliteModel::modelWithModel(map);
                    if (!m)
                        continue;
                    m->setSourceNodeModel(copy);
                    if (home) {
                        home->addSubModel(m);
                        m->setWorkSpaceModel(home->workSpaceModel());
                        m->setWorkSpaceIdentifier(home->workSpaceIdentifier());
                    }
                    m->setShouldUpdateData(true);
                    copies.append(m);
                    copyIds.append(m->identifier());
                }
                copy->setContentMapModels(copies);
                copy->setContentMapIdentifiers(copyIds);
            }
            // Must stay last: turned on earlier, each list setter above would write its column and
            // stamp the map.
            copy->setShouldUpdateData(true);
        });
}

} // namespace

// ---------------------------------------------------------------------------
// Constructors

PXNodeModelPtr PXNodeSqliteModel::modelWithIdentifier(const QString &identifier)
{
    auto model = std::make_shared<PXNodeSqliteModel>();
    model->initWithIdentifier(identifier);
    return model;
}

PXNodeModelPtr PXNodeSqliteModel::modelWithResult(const PXResultSet &rs)
{
    auto model = std::make_shared<PXNodeSqliteModel>();
    model->initWithResult(rs);
    return model;
}

PXNodeModelPtr PXNodeSqliteModel::modelWithResult(const PXResultSet &rs, const RowColumns &columns)
{
    auto model = std::make_shared<PXNodeSqliteModel>();
    model->initWithResult(rs, columns);
    return model;
}

bool PXNodeSqliteModel::checkContentIdentifierValidateForIdentifiers(const QVariantList &identifiers) const
{
    return PXNodeBaseModel::checkContentIdentifierValidateForIdentifiers(identifiers);
}

std::shared_ptr<PXNodeSqliteModel> PXNodeSqliteModel::sqliteSelf()
{
    // Needs a node that is already owned by a shared_ptr; otherwise shared_from_this() throws. The
    // subtree walks, exportOut() and buildRelationship() all start from here.
    return std::static_pointer_cast<PXNodeSqliteModel>(shared_from_this());
}

// ---------------------------------------------------------------------------
// Write-through setters

void PXNodeSqliteModel::writeColumn(const QString &column, const QVariant &value)
{
    // With the flag off nothing is written and the map's modify time stays as it is. With it on,
    // each column written also stamps the map, so three written columns mean three stamps.
    if (!shouldUpdateData())
        return;
    PXSqliteModelManager::updateTable(kSqliteNodeTable, column, value, identifier());
    if (const PXMapModelPtr map = mapModel())
        map->refreshModifyTimeAndSave(true);
}

void PXNodeSqliteModel::setFont(const std::optional<FontRef> &v)
{
    // assign() is given the current value, the new value and two steps, one that stores through
    // the base class and one that writes the column. The base call is qualified because a plain
    // setFont() would call this override again.
    PXWriteThrough::assign(font(), v, [&] { PXNodeBaseModel::setFont(v); },
                           [&] { writeColumn(QStringLiteral("fontText"), jsonStringFromFont(v)); });
}

void PXNodeSqliteModel::setNodeType(quint64 v)
{
    PXWriteThrough::assign(nodeType(), v, [&] { PXNodeBaseModel::setNodeType(v); },
                           [&] { writeColumn(QStringLiteral("nodeType"), qint64(v)); });
}

void PXNodeSqliteModel::setTextColor(const std::optional<Color> &v)
{
    PXWriteThrough::assign(textColor(), v, [&] { PXNodeBaseModel::setTextColor(v); },
                           [&] { writeColumn(QStringLiteral("textColorText"), jsonStringFromColor(v)); });
}

void PXNodeSqliteModel::setHideSubNode(bool v)
{
    PXWriteThrough::assign(hideSubNode(), v, [&] { PXNodeBaseModel::setHideSubNode(v); },
                           [&] { writeColumn(QStringLiteral("hideSubNode"), v); });
}

void PXNodeSqliteModel::setContentMapIdentifiers(const std::optional<QStringList> &v)
{
    // No comparison with the old list is made here: setting an equal list still writes the column
    // and stamps the map.
    PXNodeBaseModel::setContentMapIdentifiers(v);
    writeColumn(QStringLiteral("contentMapIdentifier"), identifierListText(v));
}

void PXNodeSqliteModel::setNodeString(const QString &v)
{
    PXWriteThrough::assign(nodeString(), v, [&] { PXNodeBaseModel::setNodeString(v); },
                           [&] { writeColumn(QStringLiteral("nodeString"), v); });
}

void PXNodeSqliteModel::setFormulaString(const QString &v)
{
    PXWriteThrough::assign(formulaString(), v, [&] { PXNodeBaseModel::setFormulaString(v); },
                           [&] { writeColumn(QStringLiteral("formulaString"), v); });
}

void PXNodeSqliteModel::setMaskImage(const QImage &v)
{
    // The column holds the legacy archived form, which is not written here.
    if (!maskImage().isNull() && maskImage() == v)
        return;
    PXNodeBaseModel::setMaskImage(v);
}

void PXNodeSqliteModel::setBorderColor(const std::optional<Color> &v)
{
    PXWriteThrough::assign(borderColor(), v, [&] { PXNodeBaseModel::setBorderColor(v); },
                           [&] { writeColumn(QStringLiteral("borderColorText"), jsonStringFromColor(v)); });
}

void PXNodeSqliteModel::setContentColor(const std::optional<Color> &v)
{
    PXWriteThrough::assign(contentColor(), v, [&] { PXNodeBaseModel::setContentColor(v); },
                           [&] { writeColumn(QStringLiteral("contentColorText"), jsonStringFromColor(v)); });
}

void PXNodeSqliteModel::setSubNodeIdentifiers(const std::optional<QStringList> &v)
{
    // Changes the identifiers only. Code that edits children has to set the matching model list as
    // well, as the tree edits above do for the full list and both side lists.
    PXWriteThrough::assign(subNodeIdentifiers(), v, [&] { PXNodeBaseModel::setSubNodeIdentifiers(v); },
                           [&] { writeColumn(QStringLiteral("subNodeIdentifiers"), identifierListText(v)); });
}

void PXNodeSqliteModel::setRightNodeIDs(const std::optional<QStringList> &v)
{
    PXWriteThrough::assign(rightNodeIDs(), v, [&] { PXNodeBaseModel::setRightNodeIDs(v); },
                           [&] { writeColumn(QStringLiteral("rightNodeIDs"), identifierListText(v)); });
}

void PXNodeSqliteModel::setLeftNodeIDs(const std::optional<QStringList> &v)
{
    PXWriteThrough::assign(leftNodeIDs(), v, [&] { PXNodeBaseModel::setLeftNodeIDs(v); },
                           [&] { writeColumn(QStringLiteral("leftNodeIDs"), identifierListText(v)); });
}

void PXNodeSqliteModel::setParentIdentifier(const QString &v)
{
    PXWriteThrough::assign(parentIdentifier(), v, [&] { PXNodeBaseModel::setParentIdentifier(v); },
                           [&] { writeColumn(QStringLiteral("parentIdentifier"), v); });
}

void PXNodeSqliteModel::setMapIdentifier(const QString &v)
{
    // The subtree takes the identifier on a stack of open nodes: a node
    // already holding it, or not written through, is not descended into.
    NodeSet &path = mapIdentifierPath();
    struct Open
    {
        // A plain pointer is enough, because the child list held by the frame above keeps the node
        // alive while it is open.
        PXNodeSqliteModel *node;
        PXNodeModelList children;
        qsizetype next;
    };
    std::vector<Open> stack;
    auto enter = [&](PXNodeSqliteModel *n) {
        // A node that already holds the value ends the descent there, so nodes below it that hold
        // another identifier are not reached.
        if (PXWriteThrough::same(n->mapIdentifier(), v))
            return;
        if (path.contains(n)) {
            PXStore::console(lcModel(), QStringLiteral("%1.setMapIdentifier(),%2 is its own ancestor; skipped")
                                            .arg(n->className(), n->identifier()));
            return;
        }
        // Stored before the flag is checked: a starting node without write-through takes the
        // identifier in memory, but its children are left alone.
        n->PXNodeBaseModel::setMapIdentifier(v);
        if (!n->shouldUpdateData())
            return;
        n->writeColumn(QStringLiteral("mapIdentifier"), v);
        path.insert(n);
        stack.push_back({n, n->subNodeModels(), 0});
    };
    enter(this);
    while (!stack.empty()) {
        Open &top = stack.back();
        if (top.next < top.children.size()) {
            const PXNodeModelPtr child = top.children.at(top.next++);
            if (!child)
                continue;
            // Children are switched on before they are entered, so the flag can stop only the
            // starting node. A child stays switched on even if it already held the identifier.
            child->setShouldUpdateData(true);
            enter(child.get()); // `top` is not used after a push
            continue;
        }
        // Leaves the per-thread set as it was found, so the same node can be entered by the next
        // call.
        path.remove(top.node);
        stack.pop_back();
    }
}

void PXNodeSqliteModel::setAlignment(quint64 v)
{
    PXWriteThrough::assign(alignment(), v, [&] { PXNodeBaseModel::setAlignment(v); },
                           [&] { writeColumn(QStringLiteral("alignment"), qint64(v)); });
}

void PXNodeSqliteModel::setImageSize(const QSizeF &v)
{
    // Sizes are kept for type 4 only, so the type has to be set before the size when a node is
    // filled through these setters.
    if (nodeType() != 4 || imageSize() == v)
        return;
    PXNodeBaseModel::setImageSize(v);
    writeColumn(QStringLiteral("imageSize"), sizeText(v));
}

void PXNodeSqliteModel::setCustomContentWidth(std::shared_ptr<const QVariantMap> v)
{
    // Compares the pointers, not the entries: a new map with equal content is stored and written
    // again.
    if (customContentWidth() == v)
        return;
    QString text;
    // The text is built before the move below, which leaves `v` empty. A null map writes a null
    // text.
    if (v)
        text = PXSqliteModelManager::dictionaryToJSONString(QVariant(*v));
    PXNodeBaseModel::setCustomContentWidth(std::move(v));
    writeColumn(QStringLiteral("customContentWidth"), text);
}

void PXNodeSqliteModel::setContentImage(const QImage &v)
{
    // As with the image size, a node of another type ignores the picture, so the type must be set
    // first.
    if (nodeType() != 4)
        return;
    if (!contentImage().isNull() && contentImage() == v)
        return;
    PXNodeBaseModel::setContentImage(v);
    // A null image clears the stored one but queues nothing. Nor does a node without write-through
    // or without an identifier, which keeps copies under construction from reaching a view.
    if (v.isNull() || !shouldUpdateData() || identifier().isEmpty())
        return;
    // The job keeps the record until it runs on a later turn of the loop.
    const PXNodeModelPtr self = sqliteSelf();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self]() {
            // The view is asked for when the job runs, so one that was attached or detached in the
            // meantime is respected. Being queued on the application object, the job runs in that
            // object's thread.
            if (PXNodeViewInterface *view = self->node())
                view->beImagePath(self->imagePath());
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Loading and existence

PXNodeModelPtr PXNodeSqliteModel::loadModelWithID(const QString &identifier)
{
    // The identifier is bound, never written into the statement text.
    return readNode(PXSqliteModelManager::shareManager()->db(), identifier);
}

bool PXNodeSqliteModel::existInDataBase(PXDatabase *db) const
{
    if (!db || !db->open())
        return false;
    PXResultSetPtr rs = db->executeQuery(kSelectById, {identifier()});
    return rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"));
}

bool PXNodeSqliteModel::existInLocalDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->db());
}

bool PXNodeSqliteModel::existInDeleteDB() const
{
    return existInDataBase(PXSqliteModelManager::shareManager()->deleteDB());
}

bool PXNodeSqliteModel::existInLocalDB(const QString &identifier)
{
    // An empty identifier is answered without a query.
    if (identifier.isEmpty())
        return false;
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    if (!db || !db->open())
        return false;
    PXResultSetPtr rs = db->executeQuery(kSelectById, {identifier});
    return rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier"));
}

PXNodeModelPtr PXNodeSqliteModel::loadModelFromFBQueue(const std::shared_ptr<PXDatabaseQueue> &,
                                                       const QString &identifier)
{
    return loadModelWithID(identifier);
}

PXNodeModelPtr PXNodeSqliteModel::loadWithIdentifier(const QString &identifier, const PXMapModelPtr &map)
{
    if (!map)
        return nullptr;
    // If several nodes share the identifier, the first one in the map's search order is returned.
    const PXNodeModelList found = map->searchResultForNodeWithIdentfier(identifier);
    return found.isEmpty() ? nullptr : found.first();
}

PXNodeModelPtr PXNodeSqliteModel::findNodeFromNodes(const PXNodeModelList *nodes, const QString &nodeID,
                                                    const PXMapModelPtr &mapModel)
{
    // Besides finding the node, this connects it with its content maps, so the call changes both
    // the node and the maps it names.
    if (!nodes || nodes->isEmpty() || nodeID.isEmpty())
        return nullptr;
    for (const PXNodeModelPtr &node : *nodes) {
        if (!node || node->identifier() != nodeID)
            continue;
        const QStringList ids = node->contentMapIdentifiers().value_or(QStringList());
        // Only direct child maps of `mapModel` are considered. They are listed in the order of the
        // node's identifiers, and an identifier without a matching child is left out, so the model
        // list can be shorter than the identifier list.
        if (!ids.isEmpty() && mapModel && !mapModel->childFileModels().isEmpty()) {
            PXMapModelList maps;
            for (const QString &id : ids) {
                for (const PXMapModelPtr &child : mapModel->childFileModels()) {
                    if (child && child->identifier() == id) {
                        maps.append(child);
                        child->setSourceNodeModel(node);
                        break;
                    }
                }
            }
            node->setContentMapModels(maps);
        }
        return node;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Content maps

void PXNodeSqliteModel::addContentMapModel(const PXMapModelPtr &map)
{
    if (!map)
        return;
    QStringList ids = contentMapIdentifiers().value_or(QStringList());
    ids.append(map->identifier());
    // Turned on so that the new identifier list reaches its column; it stays on afterwards.
    setShouldUpdateData(true);
    setContentMapIdentifiers(ids);
    PXMapModelList maps = contentMapModels();
    maps.append(map);
    setContentMapModels(maps);
    map->setSourceNodeModel(sqliteSelf());
}

void PXNodeSqliteModel::removeContentMapModel(const PXMapModelPtr &map)
{
    if (!map)
        return;
    QStringList ids = contentMapIdentifiers().value_or(QStringList());
    // The identifier list decides: a map that is not named there is left untouched, even if its
    // object is among the content models.
    if (!ids.contains(map->identifier()))
        return;
    ids.removeAll(map->identifier());
    setShouldUpdateData(true);
    setContentMapIdentifiers(ids);
    PXMapModelList maps = contentMapModels();
    maps.removeAll(map);
    setContentMapModels(maps);
    // The view is told only once the last map is gone; while others remain, it still shows a
    // contained map.
    if (maps.isEmpty())
        if (PXNodeViewInterface *view = node())
            view->setContainedMap(false);
}

// ---------------------------------------------------------------------------
// Walks over the subtree. Each walks a node once, so a damaged tree that
// lists a node under itself ends.

namespace {

// Visits the starting node and everything below it in pre-order. For a root with children a and b,
// where a has a child a1, the order is root, a, a1, b.
template <class Visit>
void walkSubtree(const PXNodeModelPtr &root, Visit &&visit)
{
    NodeSet seen;
    QList<PXNodeModelPtr> stack{root};
    while (!stack.isEmpty()) {
        // Held by value, so the node stays alive through the visit even if the visit unlinks it.
        PXNodeModelPtr node = stack.takeLast();
        // Checked here as well as before pushing, since a node listed under two parents can be on
        // the stack twice before its first visit.
        if (!node || seen.contains(node.get()))
            continue;
        seen.insert(node.get());
        visit(node);
        const PXNodeModelList &children = node->subNodeModels();
        // Pushed from last to first, because the stack hands out the entry pushed last.
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            if (children.at(i) && !seen.contains(children.at(i).get()))
                stack.append(children.at(i));
    }
}

} // namespace

PXNodeModelList PXNodeSqliteModel::searchResultForNodeWithKey(const QString &key)
{
    PXNodeModelList out;
    // An empty text is never contained: an empty key finds nothing.
    if (key.isEmpty())
        return out;
    // Key and text are both lower-cased, so case does not matter: the key "Plan" finds "planning".
    // This node itself is searched too.
    const QString lowerKey = key.toLower();
    walkSubtree(sqliteSelf(), [&](const PXNodeModelPtr &n) {
        const QString text = n->nodeString();
        if (!text.isEmpty() && text.toLower().contains(lowerKey))
            out.append(n);
    });
    return out;
}

PXNodeModelList PXNodeSqliteModel::searchResultForNodeWithIdentfier(const QString &identifier)
{
    PXNodeModelList out;
    // Collects every match and does not stop at the first, so repeated identifiers in the subtree
    // all appear.
    walkSubtree(sqliteSelf(), [&](const PXNodeModelPtr &n) {
        if (n->identifier() == identifier)
            out.append(n);
    });
    return out;
}

PXNodeModelList PXNodeSqliteModel::allSubNode()
{
    PXNodeModelList out;
    // This node is visited as well and comes first in the list, so a node without children gives a
    // list of one.
    walkSubtree(sqliteSelf(), [&](const PXNodeModelPtr &n) { out.append(n); });
    return out;
}

PXMapModelList PXNodeSqliteModel::subNodeContentMaps()
{
    PXMapModelList out;
    // Covers this node's own maps too. A map held by two nodes appears twice, and the maps' own
    // node trees are not entered.
    walkSubtree(sqliteSelf(), [&](const PXNodeModelPtr &n) { out += n->contentMapModels(); });
    return out;
}

void PXNodeSqliteModel::checkConnectionWithContentMap()
{
    walkSubtree(sqliteSelf(), [&](const PXNodeModelPtr &n) {
        // A map listed under several nodes ends up pointing to the last of them in pre-order.
        for (const PXMapModelPtr &map : n->contentMapModels())
            if (map && map->sourceNodeModel() != n)
                map->setSourceNodeModel(n);
    });
}

// ---------------------------------------------------------------------------
// Export

PXMapModelPtr PXNodeSqliteModel::exportOut()
{
    auto map = std::make_shared<PXMapSqliteModel>();
    map->setIdentifier(PXStore::newIdentifier());
    map->setType(1);
    // Works on a data copy, so the re-typing and re-linking in the next call leave this node's
    // tree as it is.
    PXNodeModelPtr copy = modelWithDataCopyFromModel(sqliteSelf());
    static_cast<PXNodeSqliteModel &>(*copy).exportToFileWithType(0, map);
    map->setRootNodeModel(copy);
    map->setRootNodeIdentifier(copy->identifier());
    // The display settings come from the map this node belongs to; without one, the new map keeps
    // its initial values.
    if (const PXMapModelPtr own = mapModel()) {
        map->setLayoutType(own->layoutType());
        map->setSkinIndex(own->skinIndex());
        map->setLineType(own->lineType());
    }
    map->setName(nodeString());
    return map;
}

void PXNodeSqliteModel::exportToFileWithType(quint64 type, const PXMapModelPtr &fileModel)
{
    NodeSet path;
    // Re-typing needs each node's level, so the walk carries the type down;
    // an explicit stack keeps a deep tree off the call stack.
    std::vector<std::pair<PXNodeSqliteModel *, quint64>> stack{{this, type}};
    while (!stack.empty()) {
        // Copied out of the stack entry, which pop_back() destroys. The starting node takes `type`
        // whatever its own type was.
        auto [node, nodeType] = stack.back();
        stack.pop_back();
        if (path.contains(node))
            continue;
        path.insert(node);
        node->setNodeType(nodeType);
        // Every node of the subtree is visited: each links itself.
        node->linkMapModel(fileModel);
        if (fileModel)
            node->setMapIdentifier(fileModel->identifier());
        // Maps attached to a node have to travel with the exported file, so each becomes a sub-map
        // of it.
        if (fileModel)
            for (const PXMapModelPtr &map : node->contentMapModels())
                fileModel->addSubModel(map);
        const PXNodeModelList children = node->subNodeModels();
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            const PXNodeModelPtr &child = children.at(i);
            if (!child || path.contains(child.get()))
                continue;
            const quint64 own = child->nodeType();
            // Starting from 0, children get 1, and grandchildren and all deeper levels get 2.
            // Types 3 and 4 are kept, and the children of such a node get 2, since 3 + 1 and 4 + 1
            // are both capped at 2.
            const quint64 next = (own == 3 || own == 4) ? own : qMin<quint64>(nodeType + 1, 2);
            stack.push_back({child.get(), next});
        }
    }
}

// ---------------------------------------------------------------------------
// Tree edits

void PXNodeSqliteModel::parentModel(const PXNodeModelPtr &parent, const PXNodeModelPtr &deleteSubModel,
                                    UndoManager *undoManager, bool removeFromDB)
{
    // This node serves only as the target under which the undo step is registered; the lists
    // changed are those of `parent`.
    detachChild(this, parent, deleteSubModel, undoManager, removeFromDB);
}

void PXNodeSqliteModel::parentModel(const PXNodeModelPtr &parent, const PXNodeModelPtr &addSubModel,
                                    const PXNodeIndex &nodeIndex, UndoManager *undoManager)
{
    attachChild(this, parent, addSubModel, nodeIndex, undoManager);
}

// ---------------------------------------------------------------------------
// Relations

void PXNodeSqliteModel::buildRelationship()
{
    NodeSet path;
    // Children are linked and walked in order, each subtree before the next
    // sibling, and a node's sub-maps are found once its subtree is done; on
    // an explicit stack, so a deep tree needs no deep call stack.
    struct Frame
    {
        PXNodeModelPtr node;
        PXMapModelPtr map;
        PXNodeModelList children;
        qsizetype next;
    };
    std::vector<Frame> stack;
    // The map is read on entry, so a child must be linked to its map before it is entered.
    auto enter = [&](const PXNodeModelPtr &node) {
        path.insert(node.get());
        stack.push_back({node, node->mapModel(), node->subNodeModels(), 0});
    };
    enter(sqliteSelf());
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next < top.children.size()) {
            const PXNodeModelPtr child = top.children.at(top.next++);
            if (!child)
                continue;
            if (path.contains(child.get())) {
                PXStore::console(QStringLiteral("%1.buildRelationship(),%2 is its own ancestor; skipped")
                                     .arg(top.node->className(), child->identifier()));
                continue;
            }
            // `top` is used for both links before enter(), which may move the stack's storage and
            // leave the reference dangling.
            child->setParentNodeModel(top.node);
            // The walk reaches every node of the child's subtree, each
            // linking itself, so no subtree walk per child.
            child->linkMapModel(top.map);
            enter(child);
            continue;
        }
        // Copied before the frame is destroyed. At this point all children are done and just the
        // node's own content maps remain.
        const PXNodeModelPtr node = top.node;
        const PXMapModelPtr map = top.map;
        stack.pop_back();
        const QStringList ids = node->contentMapIdentifiers().value_or(QStringList());
        if (ids.isEmpty())
            continue;
        PXMapModelList found;
        for (const QString &id : ids) {
            // Without a map, each identifier counts as not found and is logged.
            PXMapModelPtr m = map ? map->searchMapModelWithMapIdentifier(id) : nullptr;
            if (m) {
                found.append(m);
                m->setSourceNodeModel(node);
            } else {
                PXStore::logError(lcModel(), QStringLiteral("%1.buildRelationship() %2 nil").arg(node->className(), id));
            }
        }
        // Replaces the model list with those found, while the identifier list keeps the missing
        // ones. The data copy notices the difference in size and looks them up again.
        node->setContentMapModels(found);
    }
}

// Repairs the stored tree from its rows, not from loaded models. For each node it compares the
// children it lists with the rows that name it as parent and brings the two into line. The result
// is true only if an unlisted child was added to some list; a corrected parent identifier alone
// does not count.
bool PXNodeSqliteModel::findLossNodeModelByIdentifier(const QString &identifier)
{
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    if (!db || !db->open())
        return false;
    QSet<QString> visited;
    bool repaired = false;
    // Depth first, a node before its children, on an explicit stack so that
    // a deep tree needs no deep call stack.
    std::vector<QString> stack{identifier};
    while (!stack.empty()) {
        const QString id = stack.back();
        stack.pop_back();
        if (visited.contains(id)) {
            PXStore::console(QStringLiteral("PXNodeSqliteModel.findLossNodeModelByIdentifier(),%1 met twice; skipped").arg(id));
            continue;
        }
        visited.insert(id);
        PXNodeModelPtr node = readNode(db, id);
        if (!node || node->identifier().isEmpty())
            continue;
        const QString nodeId = node->identifier();
        const QStringList listed = node->subNodeIdentifiers().value_or(QStringList());
        QStringList kept;
        QStringList orphans;
        {
            // The result set belongs to this inner block, so it is released before the reads and
            // writes that follow.
            PXResultSetPtr rs =
                db->executeQuery(QStringLiteral("select * from t1_node where parentIdentifier = ?"), {nodeId});
            while (rs && rs->next()) {
                if (rs->columnIsNull(QStringLiteral("identifier")))
                    continue;
                const QString childId = rs->stringForColumn(QStringLiteral("identifier"));
                if (listed.contains(childId))
                    kept.append(childId);
                else if (childId != nodeId && !visited.contains(childId))
                    orphans.append(childId);
            }
        }
        for (const QString &childId : listed) {
            if (kept.contains(childId))
                continue;
            // A listed child whose row names another parent is claimed by this node. For example,
            // n lists a and b, the rows under n are a and c, and b names x: b is moved to n, c is
            // added, and the stored list becomes a, b, c.
            PXNodeModelPtr child = readNode(db, childId);
            if (!child || child->parentIdentifier() == nodeId)
                continue;
            child->setShouldUpdateData(true);
            child->setParentIdentifier(nodeId);
            kept.append(childId);
        }
        if (!orphans.isEmpty()) {
            for (const QString &orphan : std::as_const(orphans))
                if (!kept.contains(orphan))
                    kept.append(orphan);
            // The record was just read from its row, so write-through is turned on to get the new
            // list into the column.
            node->setShouldUpdateData(true);
            node->setSubNodeIdentifiers(kept);
            repaired = true;
        }
        // Read again after the repair, so that children added just now are examined too. Pushing
        // from the back keeps the listed order.
        const QStringList now = node->subNodeIdentifiers().value_or(QStringList());
        for (qsizetype i = now.size() - 1; i >= 0; --i)
            stack.push_back(now.at(i));
    }
    return repaired;
}

void PXNodeSqliteModel::removeFromDeleteDB()
{
    PXDatabase *deleteDB = PXSqliteModelManager::shareManager()->deleteDB();
    QString pictures;   // the pictures' folder, found once
    walkSubtree(sqliteSelf(), [&](const PXNodeModelPtr &n) {
        if (deleteDB && deleteDB->open()) {
            // The identifier is bound, never written into the statement text.
            if (!deleteDB->executeUpdate(QStringLiteral("DELETE FROM t1_node WHERE identifier = ?"),
                                         {n->identifier()}))
                PXStore::console(lcModel(), QStringLiteral("%1.removeFromDeleteDB(),%2 error:%3")
                                     .arg(n->className(), n->identifier(), deleteDB->lastErrorMessage()));
        }
        // The picture file is found by identifier alone, so a local row with the same identifier
        // still uses it, and the file stays. This check runs even when the delete database is not
        // available.
        if (!n->contentImage().isNull() && !existInLocalDB(n->identifier())) {
            // A null string means the folder has not been asked for yet; subtrees without pictures
            // never ask.
            if (pictures.isNull())
                pictures = imageFolder();
            const QString path = imagePathInFolder(pictures, n->identifier());
            if (!path.isEmpty() && QFileInfo::exists(path))
                QFile::remove(path);
        }
    });
}

// ---------------------------------------------------------------------------
// Constructors and a search kept for completeness

PXNodeModelPtr PXNodeSqliteModel::isContainSubNodeString(const QString &text, const PXNodeModelPtr &parent)
{
    if (!parent)
        return nullptr;
    // Checks the direct children only, reading them one at a time by identifier and comparing the
    // full text. The result is a record built from the row, not the object in the parent's model
    // list.
    for (const QString &id : parent->subNodeIdentifiers().value_or(QStringList())) {
        PXNodeModelPtr node = loadModelWithID(id);
        if (node && node->nodeString() == text)
            return node;
    }
    return nullptr;
}

PXNodeModelPtr PXNodeSqliteModel::creatNewNodeoModel(const QString &text, quint64 nodeType)
{
    return creatNewNodeoModel(text, nodeType, PXStore::newIdentifier());
}

PXNodeModelPtr PXNodeSqliteModel::creatNewNodeoModel(const QString &text, quint64 nodeType, const QString &uuid)
{
    PXNodeModelPtr node = modelWithIdentifier(uuid);
    // The base class setters fill the node without writing, so the caller decides when to save it.
    node->PXNodeBaseModel::setNodeType(nodeType);
    node->PXNodeBaseModel::setNodeString(text);
    node->PXNodeBaseModel::setHideSubNode(false);
    node->PXNodeBaseModel::setAlignment(3);
    return node;
}

PXNodeModelPtr PXNodeSqliteModel::creatMainNodeSqlite(const QString &text, const QString &uuid)
{
    // A stored row wins: it is returned as it is, and `text` has no effect on it. Only when there
    // is no row is a node of type 0 created and saved.
    if (PXNodeModelPtr stored = loadModelWithID(uuid))
        return stored;
    PXNodeModelPtr node = modelWithIdentifier(uuid);
    node->PXNodeBaseModel::setNodeString(text);
    node->PXNodeBaseModel::setNodeType(0);
    node->setShouldUpdateData(true);
    node->saveSelf(ST_UNKNOWN);
    return node;
}

// ---------------------------------------------------------------------------
// Deep copies

PXNodeModelPtr PXNodeSqliteModel::modelWithDataCopyFromModel(const PXNodeModelPtr &source)
{
    if (!source)
        return nullptr;
    // The set starts empty for each call, so copying the same source twice gives two full,
    // separate trees.
    NodeSet seen;
    return detachedCopy(source, seen);
}

PXNodeModelPtr PXNodeSqliteModel::modelWithModel(const PXNodeModelPtr &source)
{
    if (!source)
        return nullptr;
    NodeSet seen;
    // Unlike the data copy, the nodes returned from here have write-through on, so later setter
    // calls reach the table.
    return linkedCopy(source, seen);
}

// ---------------------------------------------------------------------------
// Layout copies and types

PXNodeModelPtr PXNodeSqliteModel::creatNewLayoutNode(const PXNodeModelPtr &model, quint64 nodeType)
{
    if (!model)
        return nullptr;
    auto copy = std::make_shared<PXNodeSqliteModel>();
    copy->setIdentifier(PXStore::newIdentifier());
    // The setters used below are the writing ones, so the flag has to be off before the first of
    // them; it also keeps setContentImage() from queueing work for a view.
    copy->setShouldUpdateData(false);
    // Types above 2 are kept and others take the argument: with nodeType 1, a type 4 model stays 4
    // and a type 0 model becomes 1. This comes before the image and size, which are ignored unless
    // the type is 4.
    copy->setNodeType(model->nodeType() > 2 ? model->nodeType() : nodeType);
    copy->setNodeString(model->nodeString());
    copy->setFormulaString(model->formulaString());
    copy->setMaskImage(model->maskImage());
    if (!model->contentImage().isNull()) {
        copy->setContentImage(model->contentImage());
        copy->attachModelImage(model.get(), false);
    }
    copy->setImageSize(model->imageSize());
    copy->setAlignment(model->alignment());
    copy->setHideSubNode(model->hideSubNode());
    copy->setContentImageURL(model->contentImageURL());
    // The copy is a single node: children, side lists and content maps are not carried over.
    return copy;
}

void PXNodeSqliteModel::refreshNodeType(quint64 type)
{
    // Goes to the base class, so re-typing a whole subtree writes no columns and stamps no map.
    PXNodeBaseModel::setNodeType(type);
    const quint64 childType = type == 0 ? 1 : 2;
    for (const PXNodeModelPtr &child : subNodeModels()) {
        // Children of type 3 or 4 keep their type, and nothing below them is visited, whereas
        // exportToFileWithType() does go on beneath such nodes.
        if (!child || child->nodeType() == 3 || child->nodeType() == 4)
            continue;
        child->refreshNodeType(childType);
    }
}
