#include "model/PXMapSqliteModel.h"

#include "model/PXDatabase.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXSqliteModelManager.h"
#include "model/PXStoreSupport.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>

namespace {
const QString kFileTable = QStringLiteral("t1_file");
const QString kNodeTable = QStringLiteral("t1_node");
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

QByteArray PXMapSqliteModel::archivedData() const
{
    QVariantMap map;
    map.insert(QStringLiteral("typeKey"), qint64(type()));
    map.insert(QStringLiteral("identifier"), identifier());
    map.insert(QStringLiteral("parentIdentifierKey"), parentIdentifier());
    if (childsIdentifiers())
        map.insert(QStringLiteral("childsIdentifiersKey"), *childsIdentifiers());
    map.insert(QStringLiteral("workSpaceIdentifier"), workSpaceIdentifier());
    map.insert(QStringLiteral("name"), name());
    map.insert(QStringLiteral("rootNodeIdentifier"), rootNodeIdentifier());
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kArchiveMagic << map;
    return data;
}

PXMapModelPtr PXMapSqliteModel::modelWithArchivedData(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    QVariantMap map;
    in >> magic >> map;
    if (in.status() != QDataStream::Ok || magic != kArchiveMagic)
        return nullptr;
    auto model = std::make_shared<PXMapSqliteModel>();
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

PXMapModelPtr PXMapSqliteModel::loadModelFromDBQueue(const std::shared_ptr<PXDatabaseQueue> &queue,
                                                     const QString &identifier)
{
    if (!queue || identifier.isEmpty())
        return nullptr;
    PXMapModelPtr result;
    queue->inDatabase([&](PXDatabase *db) {
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kFileTable),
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

PXMapModelPtr PXMapSqliteModel::loadFromDeleteDBWithId(const QString &identifier)
{
    return loadModelFromDBQueue(PXSqliteModelManager::shareManager()->deleteQueue(), identifier);
}

PXMapModelPtr PXMapSqliteModel::loadFileFromDeleteDBWithId(const QString &identifier)
{
    QSet<QString> path;
    return loadFileFromDeleteDBVisit(identifier, path);
}

PXMapModelPtr PXMapSqliteModel::loadFileFromDeleteDBVisit(const QString &identifier, QSet<QString> &path)
{
    if (path.contains(identifier)) {
        PXStore::console(QStringLiteral("PXMapSqliteModel.loadFileFromDeleteDBWithId(),%1 is its own ancestor; skipped")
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
            if (PXMapModelPtr child = loadFileFromDeleteDBVisit(childId, path)) {
                child->setParentFileModel(model);
                children.append(child);
            }
        }
        model->setChildFileModels(children);
    }
    // The node tree of the record is loaded by the node-tree loader, which
    // attaches it here as the record's root node.
    path.remove(identifier);
    return model;
}

std::optional<PXMapDictionary> PXMapSqliteModel::getAllMapsFromLocalDB(PXDatabase *db, const QString &spaceID)
{
    if (spaceID.isEmpty())
        return std::nullopt;
    PXMapDictionary maps;
    if (!db || !db->open())
        return maps;
    PXResultSetPtr rs = db->executeQuery(
        QStringLiteral("select * from %1 where workSpaceIdentifier = ?").arg(kFileTable), {spaceID});
    while (rs && rs->next()) {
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
        PXStore::console(
            QStringLiteral("PXMapSqliteModel.findMapAndBuildRelationByMaps(),%1 is its own ancestor; skipped").arg(mapID));
        return nullptr;
    }
    path.insert(mapID);
    if (model->childsIdentifiers() && !model->childsIdentifiers()->isEmpty()) {
        PXMapModelList children;
        for (const QString &childId : *model->childsIdentifiers()) {
            if (PXMapModelPtr child = buildRelationVisit(maps, childId, path)) {
                child->setParentFileModel(model);
                children.append(child);
            }
        }
        model->setChildFileModels(children);
    }
    path.remove(mapID);
    return model;
}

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
        PXResultSetPtr rs = db->executeQuery(QStringLiteral("select * from %1 where identifier = ?").arg(kNodeTable),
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
    root->setShouldUpdateData(true);
    root->setMapIdentifier(identifier());
    root->setNodeType(0);
    root->setNodeString(PXStore::localizedString(QStringLiteral("mian_node"), QStringLiteral("Localize")));
    root->setMapModel(self);
    setShouldUpdateData(true);
    setRootNodeModel(root);
    setRootNodeIdentifier(root->identifier());
}
