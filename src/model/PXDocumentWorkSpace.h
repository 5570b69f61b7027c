#pragma once

// Map documents on the application's own projects: the project operations
// that import uses, carried out by PXWorkSpaceModel and the storage manager,
// and the JSON form of a project.
//
// Projects travel in notifications as QVariant::fromValue(PXWorkSpaceModelPtr).

#include "model/PXDocumentProjects.h"
#include "model/PXWorkSpaceModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

class PXDocumentWorkSpaceProjects : public PXDocumentProjects
{
public:
    QVariantList spaceModels() const override;
    void initData() override;
    void setSpaceModels(const QVariantList &projects) override;
    bool addMapModel(const QVariant &project, const PXMapModelPtr &map) override;
    QVariant spaceWithMapModel(const PXMapModelPtr &map) override;
    void saveDataToLocalWithID(const QVariant &project, const QString &mapIdentifier, quint64 saveType) override;
    void saveDataToLocal(const QVariant &project, quint64 saveType) override;

    static QVariant wrap(const PXWorkSpaceModelPtr &project);
    static PXWorkSpaceModelPtr unwrap(const QVariant &project);
};

namespace PXDocumentWorkSpace {

// The project's JSON object: its fields but "shouldUpdateData", "window" and
// "logDebug", with the root folder as a map object under "rootFileModel".
QVariantMap jsonObjectForSpace(const PXSpaceBaseModel &space);
// A project from its JSON object; the root folder is read by the map reader
// when "rootFileModel" is an object. None without an identifier text.
PXWorkSpaceModelPtr spaceFromJsonObject(const QJsonObject &object);

// On the main queue, later: loads the project's folder tree when it is not
// loaded and writes the project's JSON to the file named by its identifier
// in the "json" folder, replacing it atomically. Becomes
// PXSqliteModelManager::writeSpaceModelToJson.
void writeSpaceModelToJson(const PXWorkSpaceModelPtr &space);

} // namespace PXDocumentWorkSpace
