/*
 * Keeps folder and map records in step with their database rows, and rebuilds the trees of maps
 * and nodes in memory. A load first makes separate records from rows, then links parents and
 * children by their identifier lists; getNodeModelfromDB comes after that, because it looks for
 * linked sub-maps among children already attached. Setters write a column only while the record's
 * shouldUpdateData flag is on, so code that builds or copies records manages that flag or runs
 * inside dataOperationWithoutDatabase. Creating and restoring save whole records in a transaction.
 * Walks over the map tree carry a set of visited records or identifiers, so a looped tree cannot
 * recurse forever.
 */
#include "model/PXMapSqliteModel.h"

#include "model/Logging.h"
#include "model/PXCloudCache.h"
#include "store/PXDatabase.h"
#include "model/PXDeleteItemModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSearchResult.h"
#include "model/PXWorkSpaceModel.h"
#include "model/PXWriteThrough.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace {
const QString kMapFileTable = QStringLiteral("t1_file");
const QString kMapNodeTable = QStringLiteral("t1_node");
// Written ahead of the archive's contents and compared on reading. Changing it makes archives
// written earlier unreadable.
const QByteArray kArchiveMagic("PXMapArchive1");
} // namespace

PXMapModelPtr PXMapSqliteModel::modelWithIdentifier(const QString &identifier)
{
    auto model = std::make_shared<PXMapSqliteModel>();
    model->initWithIdentifier(identifier);
    return model;
}

PXMapModelPtr PXMapSqliteModel::modelWithResult(const PXResultSet &rs)
{
    auto model = std::make_shared<PXMapSqliteModel>();
    model->initWithResult(rs);
    return model;
}

// Stores the record's type, name and identifiers only. Child records, the node tree and display
// settings such as the skin are not included, so a reader has to load those by identifier.
QByteArray PXMapSqliteModel::archivedData() const
{
    QVariantMap map;
    map.insert(QStringLiteral("typeKey"), qint64(type()));
    map.insert(QStringLiteral("identifier"), identifier());
    map.insert(QStringLiteral("parentIdentifierKey"), parentIdentifier());
    // The key is left out when there is no list at all, so the reader can tell a missing list from
    // an empty one.
    if (childsIdentifiers())
        map.insert(QStringLiteral("childsIdentifiersKey"), *childsIdentifiers());
    map.insert(QStringLiteral("workSpaceIdentifier"), workSpaceIdentifier());
    map.insert(QStringLiteral("name"), name());
    map.insert(QStringLiteral("rootNodeIdentifier"), rootNodeIdentifier());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The stream version is fixed so that the byte layout does not follow the Qt release in use.
    // The reader sets the same version, and the two must change together.
    out.setVersion(QDataStream::Qt_6_0);
    out << kArchiveMagic << map;
    return data;
}

// Rebuilds a detached record from the bytes of archivedData. A key absent from the map gives a
// zero or an empty string, so only a bad stream or a wrong marker is refused with null.
PXMapModelPtr PXMapSqliteModel::modelWithArchivedData(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    QVariantMap map;
    in >> magic >> map;
    // The status is tested once after both reads, since QDataStream keeps its first error.
    // Truncated or empty input therefore ends here as well as data with another marker.
    if (in.status() != QDataStream::Ok || magic != kArchiveMagic)
        return nullptr;
    auto model = std::make_shared<PXMapSqliteModel>();
    // The type travels as a signed 64-bit number and is cast back, which restores the same bits:
    // the largest quint64 is archived as -1 and returns as the largest quint64.
    model->setType(quint64(map.value(QStringLiteral("typeKey")).toLongLong()));
    model->setIdentifier(map.value(QStringLiteral("identifier")).toString());
    model->setParentIdentifier(map.value(QStringLiteral("parentIdentifierKey")).toString());
    if (map.contains(QStringLiteral("childsIdentifiersKey")))
        model->setChildsIdentifiers(map.value(QStringLiteral("childsIdentifiersKey")).toStringList());
    model->setWorkSpaceIdentifier(map.value(QStringLiteral("workSpaceIdentifier")).toString());
    model->setName(map.value(QStringLiteral("name")).toString());
    model->setRootNodeIdentifier(map.value(QStringLiteral("rootNodeIdentifier")).toString());
    return model;
}

// Reads one row of t1_file from whichever database the queue serves. The record comes back without
// child records or nodes. A missing queue, an empty identifier, a failed query and an unknown
// identifier all give null, so callers cannot tell these cases apart.
PXMapModelPtr PXMapSqliteModel::loadModelFromDBQueue(const std::shared_ptr<PXDatabaseQueue> &queue,
                                                     const QString &identifier)
{
    if (!queue || identifier.isEmpty())
        return nullptr;
    PXMapModelPtr result;
    // The record is built inside the callback, while the connection and its result set are still
    // in use; only the finished record leaves it.
    queue->inDatabase([&](PXDatabase *db) {
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kMapFileTable),
                                             {identifier});
        if (rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier")))
            result = modelWithResult(*rs);
    });
    return result;
}

PXMapModelPtr PXMapSqliteModel::readModelDataFromDBWithIdentifier(const QString &identifier)
{
    return loadModelFromDBQueue(PXSqliteModelManager::shareManager()->queue(), identifier);
}

// The same single-row read as for the project database, but against the recycle database. Use
// loadFileFromDeleteDBWithId when the children and nodes are needed too.
PXMapModelPtr PXMapSqliteModel::loadFromDeleteDBWithId(const QString &identifier)
{
    return loadModelFromDBQueue(PXSqliteModelManager::shareManager()->deleteQueue(), identifier);
}

PXMapModelPtr PXMapSqliteModel::loadFileFromDeleteDBWithId(const QString &identifier)
{
    QSet<QString> path;
    return loadFileFromDeleteDBVisit(identifier, path);
}

// Loads a recycled record depth first: its row, then its children, then its node tree. The path
// holds only the identifiers between the starting record and this one, so a loop is cut while a
// record listed in two separate branches is loaded once for each.
PXMapModelPtr PXMapSqliteModel::loadFileFromDeleteDBVisit(const QString &identifier, QSet<QString> &path)
{
    if (path.contains(identifier)) {
        PXStore::console(lcModel(), QStringLiteral("PXMapSqliteModel.loadFileFromDeleteDBWithId(),%1 is its own ancestor; skipped")
                             .arg(identifier));
        return nullptr;
    }
    PXMapModelPtr model = loadFromDeleteDBWithId(identifier);
    if (!model)
        return nullptr;
    path.insert(identifier);
    if (model->childsIdentifiers() && !model->childsIdentifiers()->isEmpty()) {
        PXMapModelList children;
        for (const QString &childId : *model->childsIdentifiers()) {
            // A child whose row is missing or that closes a loop is dropped from the child
            // records, but its identifier stays in the record's own list.
            if (PXMapModelPtr child = loadFileFromDeleteDBVisit(childId, path)) {
                child->setParentFileModel(model);
                children.append(child);
            }
        }
        model->setChildFileModels(children);
    }
    // Nodes are loaded only after the children are attached, because getNodeModelfromDB looks up a
    // node's linked sub-maps in childFileModels. In the other order those links would find
    // nothing.
    if (!model->rootNodeIdentifier().isEmpty()) {
        // Repairs made while the nodes load are written back into the
        // recycle database, never into the project database.
        PXNodeModelPtr root;
        PXSqliteModelManager::shareManager()->deleteQueue()->inDatabase([&](PXDatabase *db) {
            PXSqliteModelManager::ConnectionScope scope(db);
            root = model->getNodeModelfromDB(db, model);
        });
        if (root) {
            model->setRootNodeModel(root);
            root->setMapModel(model);
        }
    }
    // Taking the identifier off again on the way up is what limits the check to ancestors. Every
    // return after the insertion has to pass through here.
    path.remove(identifier);
    return model;
}

// Reads the maps of one project as separate records keyed by identifier;
// findMapAndBuildRelationByMaps links them afterwards. An empty project identifier gives no
// dictionary at all, whereas a database that cannot be opened gives an empty one.
std::optional<PXMapDictionary> PXMapSqliteModel::getAllMapsFromLocalDB(PXDatabase *db, const QString &spaceID)
{
    if (spaceID.isEmpty())
        return std::nullopt;
    PXMapDictionary maps;
    if (!db || !db->open())
        return maps;
    PXResultSetPtr rs = db->executeQuery(
        QStringLiteral("select * from %1 where workSpaceIdentifier = ?").arg(kMapFileTable), {spaceID});
    while (rs && rs->next()) {
        // A row without a name is not treated as a map and is left out, so a parent that lists it
        // will simply not find it while relations are built.
        if (rs->columnIsNull(QStringLiteral("name")))
            continue;
        PXMapModelPtr model = modelWithResult(*rs);
        maps.insert(model->identifier(), model);
    }
    return maps;
}

PXMapModelPtr PXMapSqliteModel::findMapFromMaps(const PXMapDictionary *maps, const QString &mapID)
{
    if (!maps || mapID.isEmpty())
        return nullptr;
    return maps->value(mapID);
}

// Links the records of an already loaded dictionary into a tree starting at mapID, without
// touching the database. The records are the dictionary's own objects, not copies, so the links
// are visible through the dictionary as well.
PXMapModelPtr PXMapSqliteModel::findMapAndBuildRelationByMaps(const PXMapDictionary *maps, const QString &mapID)
{
    QSet<QString> path;
    return buildRelationVisit(maps, mapID, path);
}

PXMapModelPtr PXMapSqliteModel::buildRelationVisit(const PXMapDictionary *maps, const QString &mapID,
                                                   QSet<QString> &path)
{
    PXMapModelPtr model = findMapFromMaps(maps, mapID);
    if (!model)
        return nullptr;
    if (path.contains(mapID)) {
        PXStore::console(lcModel(),
            QStringLiteral("PXMapSqliteModel.findMapAndBuildRelationByMaps(),%1 is its own ancestor; skipped").arg(mapID));
        return nullptr;
    }
    path.insert(mapID);
    if (model->childsIdentifiers() && !model->childsIdentifiers()->isEmpty()) {
        PXMapModelList children;
        for (const QString &childId : *model->childsIdentifiers()) {
            if (PXMapModelPtr child = buildRelationVisit(maps, childId, path)) {
                // Because the dictionary holds one object for each identifier, a map listed under
                // two parents appears in both child lists, while its upward link names the parent
                // that was linked last.
                child->setParentFileModel(model);
                children.append(child);
            }
        }
        model->setChildFileModels(children);
    }
    path.remove(mapID);
    return model;
}

// Gives a map its display settings and a root node. A stored node with the map's
// rootNodeIdentifier is reused; otherwise a new root is made in memory and its row is left to a
// later save. When the database cannot be opened, the settings are applied but no root node is
// attached.
void PXMapSqliteModel::initialDataWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType)
{
    setLineType(lineType);
    setLayoutType(layoutType);
    setSkinIndex(skinIndex);
    PXDatabase *db = PXSqliteModelManager::shareManager()->db();
    if (!db || !db->open())
        return;
    PXNodeModelPtr stored;
    {
        // The inner block releases the result set before checkData runs, so the query is finished
        // by the time the node is checked and possibly changed.
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kMapNodeTable),
                                             {rootNodeIdentifier()});
        if (rs && rs->next() && !rs->columnIsNull(QStringLiteral("identifier")))
            stored = PXNodeSqliteModel::modelWithResult(*rs);
    }
    const PXMapModelPtr self = selfPtr();
    if (stored) {
        setRootNodeModel(stored);
        stored->setMapModel(self);
        stored->checkData();
        return;
    }
    PXNodeModelPtr root = PXNodeSqliteModel::modelWithIdentifier(PXStore::newIdentifier());
    // The flag is raised before the fields are set, so the node's setters run with writing
    // enabled. A caller that wants no single writes wraps the call, as createSubModelWithType
    // does.
    root->setShouldUpdateData(true);
    root->setMapIdentifier(identifier());
    root->setNodeType(0);
    root->setNodeString(PXStore::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize")));
    root->setMapModel(self);
    setShouldUpdateData(true);
    setRootNodeModel(root);
    // The root's identifier goes into the map's own field last. It is the key by which the next
    // load finds this node again, so the pointer alone would not be enough.
    setRootNodeIdentifier(root->identifier());
}

// ---------------------------------------------------------------------------
// Write-through setters

void PXMapSqliteModel::writeColumn(const QString &column, const QVariant &value, bool stamp)
{
    // With the flag off a setter changes memory only, which is how records are filled from rows
    // and archives without writing back. The row is found by identifier(), so the identifier has
    // to be set before writing is switched on.
    if (!shouldUpdateData())
        return;
    PXSqliteModelManager::updateTable(kMapFileTable, column, value, identifier());
    // The stamp is a write of its own through refreshModifyTimeAndSave, so setting several fields
    // stamps several times unless a ModifyTimeBatch is open.
    if (stamp)
        refreshModifyTimeAndSave(true);
}

// The pattern shared by the plain setters below: assign receives the old and new values, a step
// that changes memory and a step that writes the column. The memory step names the base class
// explicitly, since an unqualified call would enter this setter again.
void PXMapSqliteModel::setName(const QString &v)
{
    PXWriteThrough::assign(name(), v, [&] { PXMapBaseModel::setName(v); },
                           [&] { writeColumn(QStringLiteral("name"), v, true); });
}

void PXMapSqliteModel::setType(quint64 v)
{
    PXWriteThrough::assign(type(), v, [&] { PXMapBaseModel::setType(v); },
                           [&] { writeColumn(QStringLiteral("type"), qint64(v), true); });
}

void PXMapSqliteModel::setThemeType(quint64 v)
{
    PXWriteThrough::assign(themeType(), v, [&] { PXMapBaseModel::setThemeType(v); },
                           [&] { writeColumn(QStringLiteral("themeType"), qint64(v), true); });
}

void PXMapSqliteModel::setLineType(quint64 v)
{
    PXWriteThrough::assign(lineType(), v, [&] { PXMapBaseModel::setLineType(v); },
                           [&] { writeColumn(QStringLiteral("lineType"), qint64(v), true); });
}

void PXMapSqliteModel::setLayoutType(quint64 v)
{
    PXWriteThrough::assign(layoutType(), v, [&] { PXMapBaseModel::setLayoutType(v); },
                           [&] { writeColumn(QStringLiteral("layoutType"), qint64(v), true); });
}

void PXMapSqliteModel::setExpanded(bool v)
{
    // The one setter here that passes false for the stamp: opening or folding a folder is stored
    // but leaves its modify time as it was.
    PXWriteThrough::assign(expanded(), v, [&] { PXMapBaseModel::setExpanded(v); },
                           [&] { writeColumn(QStringLiteral("expanded"), v, false); });
}

void PXMapSqliteModel::setSkinIndex(qint64 v)
{
    PXWriteThrough::assign(skinIndex(), v, [&] { PXMapBaseModel::setSkinIndex(v); },
                           [&] { writeColumn(QStringLiteral("skinIndex"), v, true); });
}

// Changes only the stored identifier. The parentFileModel link and the child lists of the old and
// new parents are separate and have to be updated by the caller.
void PXMapSqliteModel::setParentIdentifier(const QString &v)
{
    PXWriteThrough::assign(parentIdentifier(), v, [&] { PXMapBaseModel::setParentIdentifier(v); },
                           [&] { writeColumn(QStringLiteral("parentIdentifier"), v, true); });
}

void PXMapSqliteModel::setChildsIdentifiers(const std::optional<QStringList> &v)
{
    // The list is written as one text value made by identifierListText. Memory keeps the
    // difference between no list and an empty list.
    PXWriteThrough::assign(childsIdentifiers(), v, [&] { PXMapBaseModel::setChildsIdentifiers(v); },
                           [&] { writeColumn(QStringLiteral("childsIdentifiers"), PXNodeBaseModel::identifierListText(v), true); });
}

void PXMapSqliteModel::setRootNodeIdentifier(const QString &v)
{
    PXWriteThrough::assign(rootNodeIdentifier(), v, [&] { PXMapBaseModel::setRootNodeIdentifier(v); },
                           [&] { writeColumn(QStringLiteral("rootNodeIdentifier"), v, true); });
}

// Unlike the other setters this one reaches the whole subtree, because each row carries its own
// project identifier and getAllMapsFromLocalDB selects by it. A child left with the old value
// would not load with its new project.
void PXMapSqliteModel::setWorkSpaceIdentifier(const QString &v)
{
    QSet<const PXMapBaseModel *> path;
    setWorkSpaceIdentifierVisit(v, path);
}

void PXMapSqliteModel::setWorkSpaceIdentifierVisit(const QString &v, QSet<const PXMapBaseModel *> &path)
{
    // On a stack of maps, a map before its children; a map whose write is
    // switched off stops there.
    std::vector<PXMapSqliteModel *> stack{this};
    while (!stack.empty()) {
        PXMapSqliteModel *m = stack.back();
        stack.pop_back();
        if (path.contains(m))
            continue;
        path.insert(m);
        // A map that already has the value is not written, but its children are still visited. So
        // a starting map with writing off stops the walk only if its value differs, since the test
        // of the flag sits inside this branch.
        if (!PXWriteThrough::same(m->workSpaceIdentifier(), v)) {
            m->PXMapBaseModel::setWorkSpaceIdentifier(v);
            if (!m->shouldUpdateData())
                continue;
            m->writeColumn(QStringLiteral("workSpaceIdentifier"), v, true);
        }
        const PXMapModelList children = m->childFileModels();
        // Children are pushed last to first so that they come off the stack in list order. Each
        // has its flag switched on before it is pushed, and the flag stays on after the call.
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            if (!*it)
                continue;
            (*it)->setShouldUpdateData(true);
            stack.push_back(it->get());
        }
    }
}

// Sets the project link on the whole subtree in memory and writes no column; the identifier column
// belongs to setWorkSpaceIdentifier. A non-null project also clears each record's removed mark,
// through the base setter, while null leaves that mark alone.
void PXMapSqliteModel::setWorkSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &v)
{
    QSet<const PXMapBaseModel *> path;
    setWorkSpaceModelVisit(v, path);
}

void PXMapSqliteModel::setWorkSpaceModelVisit(const std::shared_ptr<PXWorkSpaceModel> &v,
                                              QSet<const PXMapBaseModel *> &path)
{
    std::vector<PXMapSqliteModel *> stack{this};
    while (!stack.empty()) {
        PXMapSqliteModel *m = stack.back();
        stack.pop_back();
        if (path.contains(m)) {
            PXStore::console(lcModel(), QStringLiteral("%1.setWorkSpaceModel(),%2 is listed twice; skipped")
                                            .arg(m->className(), m->identifier()));
            continue;
        }
        // Nothing is taken out of this set again, so a map reachable by two routes is handled once
        // and reported the second time, even when there is no loop.
        path.insert(m);
        m->PXMapBaseModel::setWorkSpaceModel(v);
        const PXMapModelList children = m->childFileModels();
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            if (*it)
                stack.push_back(it->get());
    }
}

// Moves a subtree to another project, both links and rows. For each record the project link is set
// first, and writing is switched on before the identifier so that the column is written. A null
// project leaves an empty project identifier. The set skips records that were already visited.
void PXMapSqliteModel::changeWorkSpace(const std::shared_ptr<PXWorkSpaceModel> &project)
{
    QSet<const PXMapBaseModel *> seen;
    std::function<void(PXMapSqliteModel *)> visit = [&](PXMapSqliteModel *record) {
        if (seen.contains(record))
            return;
        seen.insert(record);
        record->setWorkSpaceModel(project);
        record->setShouldUpdateData(true);
        record->setWorkSpaceIdentifier(project ? project->identifier() : QString());
        const PXMapModelList children = record->childFileModels();
        for (const PXMapModelPtr &child : children)
            if (child)
                visit(child.get());
    };
    visit(this);
}

// Creates a folder or map under this record and returns it. The new record is filled with database
// work switched off, saved whole in one transaction, and only then entered in this record's lists,
// so the child's save is attempted before the parent's row names it.
PXMapModelPtr PXMapSqliteModel::createSubModelWithType(quint64 type, const QString &name, quint64 layoutType,
                                                       qint64 skinIndex, quint64 lineType, qint64 index)
{
    const PXMapModelPtr self = selfPtr();
    PXMapModelPtr created;
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        created = modelWithIdentifier(PXStore::newIdentifier());
        created->setShouldUpdateData(true);
        created->setType(type);
        created->setName(name);
        created->setSkinIndex(skinIndex);
        created->setLayoutType(layoutType);
        created->setParentIdentifier(identifier());
        created->setParentFileModel(self);
        // Only a map gets a root node. For other types lineType is not used, since
        // initialDataWithSkinIndex is the step that applies it.
        if (type == 1)
            created->initialDataWithSkinIndex(skinIndex, layoutType, lineType);
        created->setWorkSpaceIdentifier(workSpaceIdentifier());
        created->setWorkSpaceModel(workSpaceModel());
    });
    PXSqliteModelManager::dataSaveinTransaction([&]() { created->saveDataToLocal(ST_CREATE); });
    PXMapModelList models = childFileModels();
    // Only an index strictly inside the list inserts. With three children, index 1 makes the new
    // record the second one, while 0, a negative index or 3 puts it at the end. The identifier
    // list is tested against its own length because missing children can make the two lists
    // differ.
    if (index <= 0 || index >= models.size())
        models.append(created);
    else
        models.insert(index, created);
    QStringList ids = childsIdentifiers().value_or(QStringList());
    if (index > 0 && index < ids.size())
        ids.insert(index, created->identifier());
    else
        ids.append(created->identifier());
    // Writing has to be on before setChildsIdentifiers, otherwise the new child would be listed in
    // memory only and this record's row would not name it after a reload.
    setShouldUpdateData(true);
    setChildFileModels(models);
    setChildsIdentifiers(ids);
    return created;
}

// ---------------------------------------------------------------------------
// Node trees

PXNodeModelPtr PXMapSqliteModel::getNodeModelfromDB(PXDatabase *db, const PXMapModelPtr &map)
{
    if (!map)
        return nullptr;
    // 1. Collect the map's nodes.
    PXNodeModelList nodes;
    // A map with source type 1 takes its nodes from the cloud cache and ignores db. For the others
    // a database that cannot be opened leaves the list empty, and the function then ends with a
    // null result.
    if (map->sourceType() == 1) {
        if (PXCacheManager *cache = PXCacheManager::sharedPXCacheManager())
            nodes = cache->getCacheNodeByMap(map);
    } else if (db && db->open()) {
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where mapIdentifier = ?").arg(kMapNodeTable),
                                             {map->identifier()});
        if (rs) {
            // Column positions are looked up once here and reused for each row, rather than by
            // name for each field of each node.
            const PXNodeBaseModel::RowColumns columns(*rs);
            while (rs->next())
                if (!rs->columnIsNullAt(columns.identifier))
                    nodes.append(PXNodeSqliteModel::modelWithResult(*rs, columns));
        }
    }
    // The code below dereferences the nodes without testing them, so nulls go first. From here on
    // positions in this list serve as keys for all the tables, so it must not be reordered or
    // shortened afterwards.
    nodes.removeAll(nullptr);

    // Positions of the collected nodes by identifier, in collected order: the
    // first position of each identifier, and from each position the next one
    // with the same identifier (-1 after the last).
    QHash<QString, qsizetype> firstById;
    firstById.reserve(nodes.size());
    // Builds chains of equal identifiers. For nodes A, B, A, A firstById holds A at 0 and B at 1,
    // and nextWithSameId becomes 2, -1, 3, -1, so following A gives positions 0, 2 and 3.
    std::vector<qsizetype> nextWithSameId(size_t(nodes.size()), -1);
    {
        std::vector<qsizetype> lastFrom(size_t(nodes.size()), -1);
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const auto it = firstById.constFind(nodes[i]->identifier());
            if (it == firstById.constEnd()) {
                firstById.insert(nodes[i]->identifier(), i);
                lastFrom[size_t(i)] = i;
                continue;
            }
            // lastFrom is kept at the first position of each identifier and names the end of its
            // chain, so a further duplicate is attached without walking the chain.
            qsizetype &last = lastFrom[size_t(*it)];
            nextWithSameId[size_t(last)] = i;
            last = i;
        }
    }
    // Each node is placed under one parent at most, and never under itself or
    // under one of its own descendants.
    QList<const PXNodeBaseModel *> parentOf(nodes.size(), nullptr);
    QHash<const PXNodeBaseModel *, qsizetype> indexOf;
    indexOf.reserve(nodes.size());
    // Child lists up to this length are matched by direct search rather
    // than through hashes.
    constexpr qsizetype kShortList = 32;
    QSet<QString> distinctScratch;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        indexOf.insert(nodes[i].get(), i);
    // Walks from node up through the parents chosen so far and reports whether candidate is met,
    // the node itself included. The step limit ends the walk after about as many steps as there
    // are nodes.
    auto isAncestorOrSelf = [&](qsizetype candidate, qsizetype node) {
        const PXNodeBaseModel *target = nodes[candidate].get();
        const PXNodeBaseModel *walk = nodes[node].get();
        qsizetype steps = 0;
        while (walk && steps <= nodes.size()) {
            if (walk == target)
                return true;
            walk = parentOf[indexOf.value(walk)];
            ++steps;
        }
        return false;
    };

    // The found children of a node: the collected nodes listed by it, in
    // collected order, at most as many as it lists. Found once per node and
    // kept for the linking below.
    std::vector<QList<qsizetype>> foundOf(size_t(nodes.size()));
    std::vector<bool> foundKnown(size_t(nodes.size()), false);
    // The returned reference stays valid because foundOf has its full size from the start. The
    // result depends only on the identifier lists, not on the parents chosen, so the placing pass
    // and the linking pass can share it.
    auto foundChildren = [&](qsizetype ni) -> const QList<qsizetype> & {
        QList<qsizetype> &found = foundOf[size_t(ni)];
        if (foundKnown[size_t(ni)])
            return found;
        // Marked before the list is examined, so a node without children also counts as settled
        // and is not looked at again.
        foundKnown[size_t(ni)] = true;
        const std::optional<QStringList> &listed = nodes[ni]->subNodeIdentifiers();
        if (!listed || listed->isEmpty())
            return found;
        const QStringList &childIds = *listed;
        const bool shortList = childIds.size() <= kShortList;
        for (qsizetype k = 0; k < childIds.size(); ++k) {
            const QString &id = childIds[k];
            // Each distinct identifier once: a short list is searched
            // directly, a long one through a set.
            if (shortList) {
                bool seen = false;
                for (qsizetype e = 0; e < k && !seen; ++e)
                    seen = childIds[e] == id;
                if (seen)
                    continue;
            } else {
                if (distinctScratch.contains(id))
                    continue;
                distinctScratch.insert(id);
            }
            const auto it = firstById.constFind(id);
            if (it != firstById.constEnd())
                for (qsizetype at = *it; at >= 0; at = nextWithSameId[size_t(at)])
                    found.append(at);
        }
        // The set is shared between calls and has to be empty for the next node, or that node's
        // identifiers would be taken for repeats.
        distinctScratch.clear();
        // Sorting returns to collected order before the cut. With nodes A, B, C, C and the list C,
        // A, the matches are 2, 3, 0; sorted they are 0, 2, 3, and the limit of two keeps A and
        // the first C.
        std::sort(found.begin(), found.end());
        if (found.size() > childIds.size())
            found.resize(childIds.size());
        return found;
    };
    // Parents are chosen first, from the root down and then in collected
    // order for the rest, so that a node listed twice stays in the root's tree.
    const QString mapId = map->identifier();
    const QString rootId = map->rootNodeIdentifier();
    {
        QList<bool> done(nodes.size(), false);
        std::vector<qsizetype> stack;
        // Settles a whole subtree on an explicit stack, so a very deep node tree does not use up
        // the call stack. Calling it again for a settled node does nothing.
        auto place = [&](qsizetype start) {
            stack.push_back(start);
            while (!stack.empty()) {
                const qsizetype ni = stack.back();
                stack.pop_back();
                if (done[ni])
                    continue;
                done[ni] = true;
                const QList<qsizetype> &found = foundChildren(ni);
                QList<qsizetype> placed;
                // If A lists B and B lists A, starting at A puts B under A. When B is handled, A
                // has no parent but is done and is B's ancestor, so it is skipped and the loop is
                // cut there.
                for (qsizetype ci : found) {
                    // Only a node already handled can be an ancestor here.
                    if (parentOf[ci] || ci == ni || (done[ci] && isAncestorOrSelf(ci, ni))) {
                        PXStore::console(lcModel(), QStringLiteral("%1.getNodeModelfromDB(),%2 listed under %3 again or under "
                                                        "its own descendant; skipped")
                                             .arg(className(), nodes[ci]->identifier(), nodes[ni]->identifier()));
                        continue;
                    }
                    parentOf[ci] = nodes[ni].get();
                    placed.append(ci);
                }
                // Children are handled right after their parent, before the rest.
                for (qsizetype k = placed.size() - 1; k >= 0; --k)
                    stack.push_back(placed[k]);
            }
        };
        // A node qualifies as a start by the map's rootNodeIdentifier or by node type 0. The pass
        // after this one takes the nodes no root reached, so that they too are linked among
        // themselves.
        for (qsizetype i = 0; i < nodes.size(); ++i)
            if (nodes[i]->identifier() == rootId || nodes[i]->nodeType() == 0)
                place(i);
        for (qsizetype i = 0; i < nodes.size(); ++i)
            place(i);
    }

    PXNodeModelPtr result;
    for (qsizetype ni = 0; ni < nodes.size(); ++ni) {
        const PXNodeModelPtr &n = nodes[ni];
        // 2.1 The root: the last match wins.
        if (n->identifier() == rootId)
            result = n;

        // 2.2 Sub-maps linked from the node, among the map's children.
        const QStringList contentIds = n->contentMapIdentifiers().value_or(QStringList());
        // Only the counts are compared: when they agree the existing links are kept. Otherwise the
        // list is rebuilt in the order of the map's children, not in that of the identifiers, and
        // identifiers without a matching child add nothing.
        if (contentIds.size() != n->contentMapModels().size()) {
            PXMapModelList found;
            for (const PXMapModelPtr &child : map->childFileModels()) {
                if (!child || !contentIds.contains(child->identifier()))
                    continue;
                found.append(child);
                child->setSourceNodeModel(n);
                if (child->workSpaceIdentifier().isEmpty()) {
                    // A sub-map without a project takes over this map's. Its write flag is raised
                    // just for that and then put back, so the repair reaches the row whatever
                    // state the child was in.
                    const bool was = child->shouldUpdateData();
                    child->setShouldUpdateData(true);
                    child->setWorkSpaceIdentifier(map->workSpaceIdentifier());
                    child->setWorkSpaceModel(map->workSpaceModel());
                    child->setShouldUpdateData(was);
                }
            }
            n->setContentMapModels(found);
        }

        // 2.3 The map link, and the map identifier when it is missing.
        n->setMapModelLink(map);
        if (n->mapIdentifier().isEmpty()) {
            n->setShouldUpdateData(true);
            n->setMapIdentifier(mapId);
            n->setShouldUpdateData(false);
        }

        // 2.4 Children.
        const QStringList childIds = n->subNodeIdentifiers().value_or(QStringList());
        if (!childIds.isEmpty()) {
            QList<qsizetype> accepted;
            for (qsizetype ci : foundChildren(ni)) {
                // A child listed by several nodes is found by each of them, but only the parent
                // chosen in the placing pass keeps it.
                if (parentOf[ci] != n.get())
                    continue;
                nodes[ci]->setParentNodeModel(n);
                accepted.append(ci);
            }
            // Ordered children: the order of the identifier list, each once.
            // Each identifier takes its next unused found child.
            PXNodeModelList ordered;
            ordered.reserve(accepted.size());
            if (accepted.size() <= kShortList) {
                // A node is used once even when its identifier is listed again: the list A, B, A
                // with one A and one B gives A, B. The hashed branch for long lists gives the same
                // order.
                std::vector<bool> used(size_t(accepted.size()), false);
                for (const QString &id : childIds) {
                    for (qsizetype k = 0; k < accepted.size(); ++k) {
                        if (used[size_t(k)] || nodes[accepted[k]]->identifier() != id)
                            continue;
                        used[size_t(k)] = true;
                        ordered.append(nodes[accepted[k]]);
                        break;
                    }
                }
            } else {
                QHash<QString, QList<qsizetype>> acceptedById;
                for (qsizetype ci : accepted)
                    acceptedById[nodes[ci]->identifier()].append(ci);
                QHash<QString, qsizetype> nextUse;
                for (const QString &id : childIds) {
                    const auto it = acceptedById.constFind(id);
                    if (it == acceptedById.constEnd())
                        continue;
                    qsizetype &use = nextUse[id];
                    if (use < it->size())
                        ordered.append(nodes[it->at(use++)]);
                }
            }
            // Left and right from a pool of the ordered children: each side
            // identifier takes the first node of the pool with it.
            const bool shortPool = ordered.size() <= kShortList;
            std::vector<bool> taken(shortPool ? size_t(ordered.size()) : 0, false);
            QHash<QString, QList<qsizetype>> poolById;
            if (!shortPool)
                for (qsizetype k = 0; k < ordered.size(); ++k)
                    poolById[ordered[k]->identifier()].append(k);
            QHash<QString, qsizetype> poolNext;
            // Fills one side and records the identifiers that found a node. The pool is shared by
            // both calls, so a child claimed by the left is no longer free for the right.
            auto takeSide = [&](const QStringList &ids, PXNodeModelList *models, QStringList *kept) {
                for (const QString &id : ids) {
                    if (shortPool) {
                        for (qsizetype k = 0; k < ordered.size(); ++k) {
                            if (taken[size_t(k)] || ordered[k]->identifier() != id)
                                continue;
                            taken[size_t(k)] = true;
                            models->append(ordered[k]);
                            kept->append(id);
                            break;
                        }
                        continue;
                    }
                    const auto it = poolById.constFind(id);
                    if (it == poolById.constEnd())
                        continue;
                    qsizetype &next = poolNext[id];
                    if (next >= it->size())
                        continue;
                    models->append(ordered[it->at(next++)]);
                    kept->append(id);
                }
            };
            PXNodeModelList leftModels, rightModels;
            QStringList leftKept, rightKept;
            const QStringList leftIds = n->leftNodeIDs().value_or(QStringList());
            const QStringList rightIds = n->rightNodeIDs().value_or(QStringList());
            takeSide(leftIds, &leftModels, &leftKept);
            takeSide(rightIds, &rightModels, &rightKept);
            // A side list that named missing or already taken children is replaced by what was
            // kept. With children A, B, C, left A, B and right B, C, the left keeps both, the
            // right keeps only C, and the right list is set to C.
            if (rightIds.size() != rightKept.size()) {
                n->setShouldUpdateData(true);
                n->setRightNodeIDs(rightKept);
            }
            if (leftIds.size() != leftKept.size()) {
                n->setShouldUpdateData(true);
                n->setLeftNodeIDs(leftKept);
            }
            n->setSubNodeModels(ordered);
            n->setLeftNodeModels(leftModels);
            n->setRightNodeModels(rightModels);
        }

        // 2.5 The root node of the map.
        if (n->nodeType() == 0) {
            // The map's root is chosen here by node type, separately from the result, which is
            // matched by identifier. With several nodes of type 0 the last one stays as the map's
            // root.
            map->setRootNodeModel(n);
            n->checkData();
        }
    }
    // Null when no collected node has the map's rootNodeIdentifier, even if a node of type 0 was
    // set as the map's root above.
    return result;
}

// Loads the node trees of this record and of its whole subtree, but returns only this record's
// root; the others are reached through their own maps. The child records must be linked
// beforehand, as this reads no map rows.
PXNodeModelPtr PXMapSqliteModel::loadNodeModelFromDBByRecursion(PXDatabase *db)
{
    QSet<const PXMapBaseModel *> seen;
    std::function<PXNodeModelPtr(const PXMapModelPtr &)> visit = [&](const PXMapModelPtr &record) -> PXNodeModelPtr {
        if (!record || seen.contains(record.get()))
            return nullptr;
        seen.insert(record.get());
        PXNodeModelPtr root = record->getNodeModelfromDB(db, record);
        const PXMapModelList children = record->childFileModels();
        for (const PXMapModelPtr &child : children)
            visit(child);
        return root;
    };
    return visit(selfPtr());
}

// Repairs and reloads in one transaction, so the reload reads the rows the repair has just left.
// If the reload finds no root, the previous root node stays in place, yet the result still says
// that a repair took place.
bool PXMapSqliteModel::findLossNodeModelForRootNode(const PXNodeModelPtr &rootNode)
{
    if (!rootNode)
        return false;
    bool repaired = false;
    PXSqliteModelManager::dataSaveinTransaction([&]() {
        repaired = PXNodeSqliteModel::findLossNodeModelByIdentifier(rootNode->identifier());
        if (!repaired)
            return;
        const PXMapModelPtr self = selfPtr();
        if (PXNodeModelPtr node = getNodeModelfromDB(PXSqliteModelManager::shareManager()->db(), self))
            setRootNodeModel(node);
    });
    return repaired;
}

// ---------------------------------------------------------------------------
// Searches

QList<std::shared_ptr<PXSearchResult>> PXMapSqliteModel::searchResultForNodeWithKey(const QString &key)
{
    // Gives one result for each map that has matching nodes; maps without a match are absent. An
    // empty key gives no results.
    QList<std::shared_ptr<PXSearchResult>> results;
    if (key.isEmpty())
        return results;
    // Maps in pre-order, children in order, on an explicit stack.
    QSet<const PXMapBaseModel *> seen;
    QList<PXMapModelPtr> stack{selfPtr()};
    while (!stack.isEmpty()) {
        const PXMapModelPtr record = stack.takeLast();
        if (!record || seen.contains(record.get()))
            continue;
        seen.insert(record.get());
        if (PXNodeModelPtr root = record->rootNodeModel()) {
            const PXNodeModelList found = root->searchResultForNodeWithKey(key);
            if (!found.isEmpty())
                results.append(PXSearchResult::resultWithMapModel(record, found));
        }
        const PXMapModelList children = record->childFileModels();
        // Pushed in reverse because the stack is read from its end; this keeps the results in the
        // order of the tree.
        for (qsizetype i = children.size() - 1; i >= 0; --i)
            stack.append(children.at(i));
    }
    return results;
}

PXNodeModelList PXMapSqliteModel::searchResultForNodeWithIdentfier(const QString &identifier)
{
    PXNodeModelList results;
    for (const PXMapModelPtr &record : getAllSubModel())
        if (PXNodeModelPtr root = record->rootNodeModel())
            results += root->searchResultForNodeWithIdentfier(identifier);
    return results;
}

PXNodeModelList PXMapSqliteModel::getAllModels()
{
    if (!rootNodeModel())
        return {};
    return rootNodeModel()->allSubNode();
}

// Lists the maps the node could link to, children before their parent. With A holding B and D, and
// B holding C, a node in B is offered only D: B is its own map, C lies below it, and A is an
// ancestor.
PXMapModelList PXMapSqliteModel::searchFitContentMapForNodeModel(const PXNodeModelPtr &node)
{
    PXMapModelList out;
    if (!node)
        return out;
    const PXMapModelPtr nodeMap = node->mapModel();
    QSet<const PXMapBaseModel *> seen;
    std::function<void(const PXMapModelPtr &)> visit = [&](const PXMapModelPtr &record) {
        // Returning at the node's own map also skips everything below it, since its children are
        // visited only after this test.
        if (!record || seen.contains(record.get()) || record == nodeMap)
            return;
        seen.insert(record.get());
        const PXMapModelList children = record->childFileModels();
        for (const PXMapModelPtr &child : children)
            visit(child);
        if (record->type() != 1)
            return;
        QSet<const PXMapBaseModel *> up;
        // An ancestor is left out only after its children were visited, so its other branches can
        // still be offered. The second set ends the climb if the parent links form a loop.
        for (PXMapModelPtr a = nodeMap ? nodeMap->parentFileModel() : nullptr; a && !up.contains(a.get());
             a = a->parentFileModel()) {
            if (a == record)
                return;
            up.insert(a.get());
        }
        out.append(record);
    };
    visit(selfPtr());
    return out;
}

// ---------------------------------------------------------------------------
// Copies

PXMapModelPtr PXMapSqliteModel::modelWithModel(const PXMapModelPtr &source)
{
    QSet<const PXMapBaseModel *> path;
    PXMapModelPtr copy;
    // The copy writes nothing; the setters that build it stamp each map's
    // modify time once, at the end, instead of once per set field.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        // Closes before the lambda ends, that is, while database work is still switched off. The
        // copy is held by the outer variable, so the marked maps still exist when the batch stamps
        // them.
        const ModifyTimeBatch oneStamp;
        copy = modelWithModelVisit(source, path);
    });
    return copy;
}

// Copies a record, its children and its node tree under new identifiers. The path holds the
// current ancestors only, so a source that contains itself is cut while one listed in two branches
// is copied twice.
PXMapModelPtr PXMapSqliteModel::modelWithModelVisit(const PXMapModelPtr &source, QSet<const PXMapBaseModel *> &path)
{
    if (!source || path.contains(source.get()))
        return nullptr;
    path.insert(source.get());
    PXMapModelPtr copy = modelWithIdentifier(PXStore::newIdentifier());
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        copy->setShouldUpdateData(false);
        source->copyTo(copy.get());
        QStringList linked;
        if (source->rootNodeModel())
            linked = source->rootNodeModel()->searchAllContentMapID();
        if (!source->childFileModels().isEmpty()) {
            PXMapModelList children;
            QStringList ids;
            for (const PXMapModelPtr &child : source->childFileModels()) {
                // Children that the node tree reports as linked content get no copy from this loop
                // and do not appear in the lists set below.
                if (!child || linked.contains(child->identifier()))
                    continue;
                PXMapModelPtr c = modelWithModelVisit(child, path);
                if (!c)
                    continue;
                // Writing is off while the child is tied to its new parent, then switched on
                // again. Both the identifier and the weak link are needed: the first is what a row
                // stores, the second is what walks in memory use.
                c->setShouldUpdateData(false);
                children.append(c);
                ids.append(c->identifier());
                c->setParentIdentifier(copy->identifier());
                c->setParentFileModel(copy);
                c->setShouldUpdateData(true);
            }
            copy->setChildFileModels(children);
            copy->setChildsIdentifiers(ids);
        }
        if (PXNodeModelPtr sourceRoot = source->rootNodeModel()) {
            PXNodeModelPtr tree = sourceRoot;
            if (!sourceRoot->identifier().isEmpty()) {
                sourceRoot->setMapModel(source);
                // The node tree goes through two steps: a data copy of the source's tree, and then
                // modelWithModel on that copy once it has been assigned to the new map.
                tree = PXNodeSqliteModel::modelWithDataCopyFromModel(sourceRoot);
            }
            if (tree) {
                tree->setMapModel(copy);
                PXNodeModelPtr root = PXNodeSqliteModel::modelWithModel(tree);
                if (root) {
                    copy->setRootNodeModel(root);
                    copy->setRootNodeIdentifier(root->identifier());
                    root->setMapModel(copy);
                    root->setMapIdentifier(copy->identifier());
                    for (const PXNodeModelPtr &n : root->allSubNode()) {
                        n->setMapModelLink(copy);
                        // Calls the base setter directly, so any override for stored nodes is
                        // passed over and only the field changes.
                        n->PXNodeBaseModel::setMapIdentifier(copy->identifier());
                    }
                    root->setShouldUpdateData(true);
                }
            }
        }
        copy->setShouldUpdateData(true);
    });
    path.remove(source.get());
    return copy;
}

PXMapModelPtr PXMapSqliteModel::modelWithDataCopyFromModel(const PXMapModelPtr &source)
{
    QSet<const PXMapBaseModel *> path;
    return dataCopyVisit(source, path);
}

// A lighter copy than modelWithModelVisit: children are copied only for a folder, and they are
// linked by pointer, without setting parentIdentifier or childsIdentifiers here. A caller that
// wants to store the result has to supply those.
PXMapModelPtr PXMapSqliteModel::dataCopyVisit(const PXMapModelPtr &source, QSet<const PXMapBaseModel *> &path)
{
    if (!source || path.contains(source.get()))
        return nullptr;
    path.insert(source.get());
    auto copy = std::make_shared<PXMapSqliteModel>();
    copy->setIdentifier(PXStore::newIdentifier());
    source->copyTo(copy.get());
    if (source->type() == 0) {
        PXMapModelList children;
        for (const PXMapModelPtr &child : source->childFileModels()) {
            if (PXMapModelPtr c = dataCopyVisit(child, path)) {
                c->setParentFileModel(copy);
                children.append(c);
            }
        }
        copy->setChildFileModels(children);
    }
    if (PXNodeModelPtr root = source->rootNodeModel())
        copy->setRootNodeModel(PXNodeSqliteModel::modelWithDataCopyFromModel(root));
    path.remove(source.get());
    return copy;
}

// ---------------------------------------------------------------------------
// Relationships

void PXMapSqliteModel::buildRelationship()
{
    QSet<const PXMapBaseModel *> seen;
    std::function<void(const PXMapModelPtr &)> visit = [&](const PXMapModelPtr &record) {
        if (!record || seen.contains(record.get()))
            return;
        seen.insert(record.get());
        for (const PXMapModelPtr &child : record->childFileModels()) {
            if (!child || seen.contains(child.get()))
                continue;
            child->setParentFileModel(record);
            // The base setter is used because the override walks the whole subtree; calling it at
            // each level would go over the lower maps again and again.
            child->PXMapBaseModel::setWorkSpaceModel(record->workSpaceModel());
            visit(child);
        }
        if (PXNodeModelPtr root = record->rootNodeModel()) {
            root->setMapModel(record);
            root->buildRelationship();
        }
    };
    visit(selfPtr());
}

void PXMapSqliteModel::buildContentMapModel(const PXMapModelPtr &record)
{
    for (const PXMapModelPtr &m : getAllSubModel())
        if (PXNodeModelPtr root = m->rootNodeModel())
            root->buildContentMapModel(record);
}

void PXMapSqliteModel::dumpRelationship()
{
    QSet<const PXMapBaseModel *> seen;
    // Prints children before the record that holds them. Addresses are included so that two
    // objects with the same identifier can be told apart in the log.
    std::function<void(PXMapSqliteModel *)> visit = [&](PXMapSqliteModel *record) {
        if (seen.contains(record))
            return;
        seen.insert(record);
        for (const PXMapModelPtr &child : record->childFileModels())
            if (child)
                visit(child.get());
        const PXNodeModelPtr root = record->rootNodeModel();
        if (root)
            PXStore::console(lcModel(), QStringLiteral("PXMapSqliteModel(0x:%1,%2,%3) rootNodeModel(0x:%4,%5)")
                                 .arg(quintptr(record), 0, 16)
                                 .arg(record->name(), record->identifier())
                                 .arg(quintptr(root.get()), 0, 16)
                                 .arg(root->identifier()));
        else
            PXStore::console(lcModel(), QStringLiteral("PXMapSqliteModel(0x:%1,%2,%3) rootNodeModel(nil)")
                                 .arg(quintptr(record), 0, 16)
                                 .arg(record->name(), record->identifier()));
    };
    visit(this);
}

// ---------------------------------------------------------------------------
// Recycle database

void PXMapSqliteModel::removeFromDeleteDB()
{
    QSet<const PXMapBaseModel *> seen;
    std::function<void(PXMapSqliteModel *)> visit = [&](PXMapSqliteModel *record) {
        if (seen.contains(record))
            return;
        seen.insert(record);
        PXDatabase *deleteDB = PXSqliteModelManager::shareManager()->deleteDB();
        // If the row cannot be deleted, this record's children and nodes are left as well, so no
        // part is removed from under a row that still exists. Its siblings are still tried.
        if (!deleteDB || !deleteDB->open()
            || !deleteDB->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE identifier = ?").arg(kMapFileTable),
                                        {record->identifier()}))
            return;
        const PXMapModelList children = record->childFileModels();
        for (const PXMapModelPtr &child : children)
            if (child)
                visit(child.get());
        if (PXNodeModelPtr root = record->rootNodeModel())
            root->removeFromDeleteDB();
    };
    visit(this);
}

// Puts a recycled record back into its old folder, or into the fallback when that folder is gone.
// It is added in memory, saved in one transaction, and removed from the recycle bin last; any
// failure before that returns false and leaves the bin untouched.
bool PXMapSqliteModel::restoreFromWasteBox(const PXMapModelPtr &fallbackFolder)
{
    const PXMapModelPtr self = selfPtr();
    PXSqliteModelManager *manager = PXSqliteModelManager::shareManager();
    // 1. Find the folder it came from.
    PXMapModelPtr parent;
    for (const auto &project : manager->spaceModels()) {
        if (!project || project->identifier() != workSpaceIdentifier())
            continue;
        // The project's tree may not be loaded yet, in which case it is read now. The search runs
        // from the root, so the old folder is found at any depth.
        PXMapModelPtr root = project->rootFileModel();
        if (!root)
            root = project->loadFileModelFromDB(manager->db());
        if (root)
            parent = root->searchMapModelWithMapIdentifier(parentIdentifier());
        break;
    }
    if (!parent)
        parent = fallbackFolder;
    if (!parent) {
        PXStore::logError(lcModel(), QStringLiteral("%1.restoreFromWasteBox(),%2 has no folder to go back to")
                              .arg(className(), identifier()));
        return false;
    }
    // Both lists are kept before the change so that a failed save can put the folder back exactly
    // as it was, including the case where it had no identifier list.
    const std::optional<QStringList> oldIds = parent->childsIdentifiers();
    const PXMapModelList oldModels = parent->childFileModels();
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() { parent->addSubModel(self); });
    // The list itself shows whether the record was accepted by addSubModel. This comes before the
    // save, so a refused record writes no rows.
    if (!parent->childFileModels().contains(self)) {
        PXStore::logError(lcModel(), QStringLiteral("%1.restoreFromWasteBox(),%2 is already in its folder")
                              .arg(className(), identifier()));
        return false;
    }
    // 2. Its rows, and the folder's new child list, in one transaction.
    const bool ok = PXSqliteModelManager::dataSaveinTransactionChecked([&]() {
        saveDataToLocal(ST_RECOVER);
        parent->save(ST_RECOVER);
    });
    if (!ok) {
        // The old lists are put back with database work switched off, because setChildsIdentifiers
        // would otherwise write the column and stamp the folder.
        PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
            parent->setChildFileModels(oldModels);
            parent->setChildsIdentifiers(oldIds);
        });
        setParentFileModel(nullptr);
        PXStore::logError(lcModel(), QStringLiteral("%1.restoreFromWasteBox(),%2 could not be saved; it stays in the recycle bin")
                              .arg(className(), identifier()));
        return false;
    }
    // 3. Only now: the bin entry and the recycled copy go.
    PXDeleteItemModel entry;
    entry.setIdentifier(identifier());
    entry.deleteModel();
    removeFromDeleteDB();
    return true;
}
