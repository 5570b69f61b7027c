/*
 * Carries out the import operations on PXWorkSpaceModel projects and converts a project to and
 * from JSON. The class methods unwrap the QVariant they are given and forward to the project or to
 * the storage manager. For a JSON file, writeSpaceModelToJson makes sure the folder tree is
 * loaded, jsonObjectForSpace builds the object with the tree nested in it, and PXJsonWriter turns
 * that into bytes.
 */
#include "model/PXDocumentWorkSpace.h"

#include "model/PXJsonMapper.h"
#include "model/PXJsonWriter.h"
#include "model/PXSqliteModelManager.h"
#include "platform/Dispatch.h"

#include <QJsonValue>
#include <QSaveFile>

QVariant PXDocumentWorkSpaceProjects::wrap(const PXWorkSpaceModelPtr &project)
{
    return project ? QVariant::fromValue(project) : QVariant();
}

PXWorkSpaceModelPtr PXDocumentWorkSpaceProjects::unwrap(const QVariant &project)
{
    return project.value<PXWorkSpaceModelPtr>();
}

QVariantList PXDocumentWorkSpaceProjects::spaceModels() const
{
    QVariantList out;
    for (const PXWorkSpaceModelPtr &space : PXSqliteModelManager::shareManager()->spaceModels())
        out.append(wrap(space));
    return out;
}

void PXDocumentWorkSpaceProjects::initData()
{
    PXSqliteModelManager::shareManager()->initData();
}

void PXDocumentWorkSpaceProjects::setSpaceModels(const QVariantList &projects)
{
    std::vector<PXWorkSpaceModelPtr> list;
    // A QVariant of another type unwraps to a null pointer and is left out of the stored list.
    for (const QVariant &v : projects)
        if (PXWorkSpaceModelPtr space = unwrap(v))
            list.push_back(space);
    PXSqliteModelManager::shareManager()->setSpaceModels(list);
}

bool PXDocumentWorkSpaceProjects::addMapModel(const QVariant &project, const PXMapModelPtr &map)
{
    PXWorkSpaceModelPtr space = unwrap(project);
    return space && space->addMapModel(map);
}

QVariant PXDocumentWorkSpaceProjects::spaceWithMapModel(const PXMapModelPtr &map)
{
    return wrap(PXWorkSpaceModel::spaceWithMapModel(map));
}

void PXDocumentWorkSpaceProjects::saveDataToLocalWithID(const QVariant &project, const QString &mapIdentifier,
                                                        quint64 saveType)
{
    if (PXWorkSpaceModelPtr space = unwrap(project))
        space->saveDataToLocalWithID(mapIdentifier, saveType);
}

void PXDocumentWorkSpaceProjects::saveDataToLocal(const QVariant &project, quint64 saveType)
{
    if (PXWorkSpaceModelPtr space = unwrap(project))
        space->saveDataToLocal(saveType);
}

namespace PXDocumentWorkSpace {

QVariantMap jsonObjectForSpace(const PXSpaceBaseModel &space)
{
    QVariantMap o;
    // A null text leaves its key out, while an empty one is written as "". A reader can so tell an
    // unset name from a blank one.
    auto put = [&o](const char *key, const QString &text) {
        if (!text.isNull())
            o.insert(QLatin1String(key), text);
    };
    put("identifier", space.identifier());
    put("rootFileIdentifier", space.rootFileIdentifier());
    put("name", space.name());
    put("lastOpenFileID", space.lastOpenFileID());
    put("modifyTime", space.modifyTime());
    o.insert(QStringLiteral("sourceType"), QVariant::fromValue<quint64>(space.sourceType()));
    if (const PXMapModelPtr root = space.rootFileModel())
        o.insert(QStringLiteral("rootFileModel"), PXJsonMapper::jsonObjectForMap(*root));
    return o;
}

PXWorkSpaceModelPtr spaceFromJsonObject(const QJsonObject &object)
{
    const QJsonValue identifier = object.value(QStringLiteral("identifier"));
    if (!identifier.isString())
        return nullptr;
    auto space = std::make_shared<PXWorkSpaceModel>();
    space->setIdentifier(identifier.toString());
    auto text = [&object](const char *key) -> std::optional<QString> {
        const QJsonValue v = object.value(QLatin1String(key));
        // A number, a JSON null or a missing key all count as absent, and the project then keeps
        // its default for that field.
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    // The qualified calls run the base class setters even where PXWorkSpaceModel has its own under
    // the same name, so filling in a project from JSON bypasses those.
    if (auto v = text("rootFileIdentifier")) space->PXSpaceBaseModel::setRootFileIdentifier(*v);
    if (auto v = text("name")) space->PXSpaceBaseModel::setName(*v);
    if (auto v = text("lastOpenFileID")) space->PXSpaceBaseModel::setLastOpenFileID(*v);
    if (auto v = text("modifyTime")) space->setModifyTime(*v);
    const QJsonValue root = object.value(QStringLiteral("rootFileModel"));
    if (root.isObject())
        space->setRootFileModel(PXJsonMapper::mapFromJsonObject(root.toObject()));
    return space;
}

void writeSpaceModelToJson(const PXWorkSpaceModelPtr &space)
{
    if (!space)
        return;
    // The captured pointer keeps the project alive until the main queue gets to it. The JSON shows
    // the project as it is then, not as it was at the call.
    runOnMainAsync([space]() {
        if (!space->rootFileModel())
            space->loadFileModelFromDB(PXSqliteModelManager::shareManager()->db());
        const QByteArray data = PXJsonWriter::write(jsonObjectForSpace(*space));
        QSaveFile out(PXSqliteModelManager::jsonPathWithName(space->identifier()));
        // QSaveFile replaces the target only on commit. After a failed open or a short write the
        // commit is skipped, and the previous file stays as it was.
        if (out.open(QIODevice::WriteOnly) && out.write(data) == data.size())
            out.commit();
    });
}

} // namespace PXDocumentWorkSpace
