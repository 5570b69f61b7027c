#pragma once
// The projects, maps and nodes of a download reply as store models, and
// their saving into the project database in one transaction under the
// identifiers received.
#include "model/PXNodeBaseModel.h"

#include <QJsonObject>
#include <QList>

#include <memory>

class PXWorkSpaceModel;

class PXServiceDownloadData
{
public:
    // Reads "tworkspaces" (nothing at all when it is not a list), then
    // "tfiles" (the rest stops when it is not a list), then "tnodes".
    static std::shared_ptr<PXServiceDownloadData> fromJson(const QJsonObject &data);

    QList<std::shared_ptr<PXWorkSpaceModel>> tworkspaces;
    PXMapModelList tfiles;
    PXNodeModelList tnodes;

    // Every row written with save type 6 in one transaction; a row that
    // fails to write rolls the whole save back. Returns whether it was kept.
    bool saveDataToLocal() const;
};
