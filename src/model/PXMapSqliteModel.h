#pragma once

// The stored folder or map record: every folder and map the system holds.

#include "model/PXMapBaseModel.h"

#include <QByteArray>
#include <QHash>

class PXDatabaseQueue;

using PXMapDictionary = QHash<QString, PXMapModelPtr>;

class PXMapSqliteModel : public PXMapBaseModel
{
public:
    PXMapSqliteModel() = default;

    static PXMapModelPtr modelWithIdentifier(const QString &identifier);
    static PXMapModelPtr modelWithResult(const PXResultSet &rs);

    // ---- keyed archive: seven fields ---------------------------------------
    QByteArray archivedData() const;
    static PXMapModelPtr modelWithArchivedData(const QByteArray &data);

    // ---- single reads (no children, no node tree) --------------------------
    static PXMapModelPtr readModelDataFromDBWithIdentifier(const QString &identifier);
    static PXMapModelPtr loadFromDeleteDBWithId(const QString &identifier);
    static PXMapModelPtr loadModelFromDBQueue(const std::shared_ptr<PXDatabaseQueue> &queue,
                                              const QString &identifier);

    // ---- trees -------------------------------------------------------------
    // A recycled record with its sub-records, all from the recycle database.
    static PXMapModelPtr loadFileFromDeleteDBWithId(const QString &identifier);
    // Every named row of the project by identifier; none for an empty project
    // identifier.
    static std::optional<PXMapDictionary> getAllMapsFromLocalDB(PXDatabase *db, const QString &spaceID);
    static PXMapModelPtr findMapFromMaps(const PXMapDictionary *maps, const QString &mapID);
    static PXMapModelPtr findMapAndBuildRelationByMaps(const PXMapDictionary *maps, const QString &mapID);

    // Gives a new map its root node (or takes over the stored one).
    void initialDataWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType);

    QString className() const override { return QStringLiteral("PXMapSqliteModel"); }

private:
    static PXMapModelPtr loadFileFromDeleteDBVisit(const QString &identifier, QSet<QString> &path);
    static PXMapModelPtr buildRelationVisit(const PXMapDictionary *maps, const QString &mapID, QSet<QString> &path);
};
