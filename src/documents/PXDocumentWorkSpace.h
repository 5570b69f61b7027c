#pragma once

// The JSON form of a project.

#include "documents/PXJsonReader.h"
#include "model/PXWorkSpaceModel.h"

#include <QByteArray>
#include <QVariantMap>


namespace PXDocumentWorkSpace {

// The project's JSON object: its fields but "shouldUpdateData", "window" and
// "logDebug", with the root folder as a map object under "rootFileModel".
QVariantMap jsonObjectForSpace(const PXSpaceBaseModel &space);
// A project from its JSON object; the root folder is read by the map reader
// when "rootFileModel" is an object. None without an identifier text.
PXWorkSpaceModelPtr spaceFromJsonObject(const PXJsonValue &object);

// On the main queue, later: loads the project's folder tree when it is not
// loaded and writes the project's JSON to the file named by its identifier
// in the "json" folder, replacing it atomically. Becomes
// PXSqliteModelManager::writeSpaceModelToJson.
void writeSpaceModelToJson(const PXWorkSpaceModelPtr &space);

} // namespace PXDocumentWorkSpace
