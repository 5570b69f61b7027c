/*
 * Converts a project to and from JSON, leaving its folder tree to the map mapper in both
 * directions. Writing gathers the fields in a variant map, has the JSON writer turn them into
 * bytes and replaces the project's file. Reading fills only the fields whose JSON value has the
 * expected type, so the others keep their defaults.
 */
#include "documents/PXDocumentWorkSpace.h"

#include "documents/PXJsonMapper.h"
#include "documents/PXJsonWriter.h"
#include "store/PXSqliteModelManager.h"
#include "store/PXStoreSupport.h"
#include "platform/Dispatch.h"
#include "platform/AtomicWrite.h"


namespace PXDocumentWorkSpace {

QVariantMap jsonObjectForSpace(const PXSpaceBaseModel &space)
{
    QVariantMap o;
    auto put = [&o](const char *key, const QString &text) {
        // Null text leaves the key out while empty text is written, so a reader can tell an unset
        // field from an empty one.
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

PXWorkSpaceModelPtr spaceFromJsonObject(const PXJsonValue &object)
{
    const PXJsonValue identifier = object.value(QLatin1String("identifier"));
    if (!identifier.isString())
        return nullptr;
    auto space = std::make_shared<PXWorkSpaceModel>();
    space->setIdentifier(identifier.toString());
    auto text = [&object](const char *key) -> std::optional<QString> {
        const PXJsonValue v = object.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    if (auto v = text("rootFileIdentifier")) space->PXSpaceBaseModel::setRootFileIdentifier(*v);
    if (auto v = text("name")) space->PXSpaceBaseModel::setName(*v);
    if (auto v = text("lastOpenFileID")) space->PXSpaceBaseModel::setLastOpenFileID(*v);
    if (auto v = text("modifyTime")) space->setModifyTime(*v);
    const PXJsonValue root = object.value(QLatin1String("rootFileModel"));
    // If the map reader refuses the tree, the project is still returned, with a null root folder.
    if (root.isObject())
        space->setRootFileModel(PXJsonMapper::mapFromJsonObject(root));
    return space;
}

void writeSpaceModelToJson(const PXWorkSpaceModelPtr &space)
{
    if (!space)
        return;
    // The lambda holds its own shared pointer, which keeps the project alive until the task runs;
    // the JSON shows the project as it is then, not as it was at the call.
    runOnMainAsync([space]() {
        if (!space->rootFileModel())
            space->loadFileModelFromDB(PXSqliteModelManager::shareManager()->db());
        const QByteArray data = PXJsonWriter::write(jsonObjectForSpace(*space));
        writeFileAtomically(PXSqliteModelManager::jsonPathWithName(space->identifier()), data);
    });
}

} // namespace PXDocumentWorkSpace
