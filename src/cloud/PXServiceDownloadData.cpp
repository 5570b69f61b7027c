/*
 * Turns the JSON of a download reply into lists of store models and writes those to the project
 * database. fromJson() fills the lists and saveDataToLocal() stores them as they stand.
 */
#include "cloud/PXServiceDownloadData.h"

#include "cloud/Logging.h"
#include "cloud/PXServiceModels.h"
#include "model/PXMapSqliteModel.h"
#include "model/PXNodeSqliteModel.h"
#include "model/PXWorkSpaceModel.h"
#include "store/PXSqliteModelManager.h"

#include <QJsonArray>

// The result is not null even for useless input; it holds what was read up to the stop. With
// "tworkspaces" [p], "tfiles" null and "tnodes" [n], only p is read and n is ignored.
std::shared_ptr<PXServiceDownloadData> PXServiceDownloadData::fromJson(const QJsonObject &data)
{
    auto out = std::make_shared<PXServiceDownloadData>();
    const QJsonValue spaces = data.value(QStringLiteral("tworkspaces"));
    if (!spaces.isArray())
        return out;
    for (const QJsonValue &v : spaces.toArray())
        if (v.isObject())
            if (const auto form = PXServiceSpaceModel::fromJson(v.toObject()))
                out->tworkspaces.append(form->sqliteModel());
    const QJsonValue files = data.value(QStringLiteral("tfiles"));
    if (!files.isArray())
        return out;
    for (const QJsonValue &v : files.toArray())
        if (v.isObject())
            if (const auto form = PXServiceMapModel::fromJson(v.toObject()))
                out->tfiles.append(form->sqliteModel());
    const QJsonValue nodes = data.value(QStringLiteral("tnodes"));
    if (nodes.isArray())
        for (const QJsonValue &v : nodes.toArray())
            if (v.isObject())
                if (const auto form = PXServiceNodeModel::fromJson(v.toObject()))
                    out->tnodes.append(form->sqliteModel());
    return out;
}

bool PXServiceDownloadData::saveDataToLocal() const
{
    // Projects go first, then maps, then nodes. The single saves are not checked here; the
    // transaction helper reports whether the whole was kept.
    const bool kept = PXSqliteModelManager::dataSaveinTransactionChecked([this] {
        for (const auto &p : tworkspaces)
            p->saveDataToLocal(ST_DOWNLOAD);
        for (const auto &m : tfiles)
            m->saveDataToLocal(ST_DOWNLOAD);
        for (const auto &n : tnodes)
            n->saveDataToLocal(ST_DOWNLOAD);
    });
    if (!kept)
        qCWarning(lcCloud).noquote() << "PXServiceDownloadData.saveDataToLocal(), nothing of the download was stored.";
    return kept;
}
