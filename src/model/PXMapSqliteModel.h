#pragma once

// The stored folder or map record: every folder and map the system holds.

#include "model/PXMapBaseModel.h"

#include <QByteArray>
#include <QHash>

class PXDatabaseQueue;
class PXSearchResult;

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

    // ---- write-through setters ---------------------------------------------
    void setName(const QString &v) override;
    void setType(quint64 v) override;
    void setThemeType(quint64 v) override;
    void setLineType(quint64 v) override;
    void setLayoutType(quint64 v) override;
    void setExpanded(bool v) override;
    void setSkinIndex(qint64 v) override;
    void setParentIdentifier(const QString &v) override;
    // Passes the identifier down to every child, switching their
    // write-through on, also when it was already the current one.
    void setWorkSpaceIdentifier(const QString &v) override;
    void setChildsIdentifiers(const std::optional<QStringList> &v) override;
    void setRootNodeIdentifier(const QString &v) override;
    // Sets the same project on every descendant.
    void setWorkSpaceModel(const std::shared_ptr<PXWorkSpaceModel> &v) override;

    // Moves the record and its descendants to the project.
    void changeWorkSpace(const std::shared_ptr<PXWorkSpaceModel> &project);
    // Makes, saves and inserts a new folder (type 0) or map (type 1).
    PXMapModelPtr createSubModelWithType(quint64 type, const QString &name, quint64 layoutType, qint64 skinIndex,
                                         quint64 lineType, qint64 index);

    // ---- node trees ---------------------------------------------------------
    // Loads the map's node tree (from the cloud cache for source type 1, else
    // from the connection); returns the node named by rootNodeIdentifier.
    PXNodeModelPtr getNodeModelfromDB(PXDatabase *db, const PXMapModelPtr &map);
    PXNodeModelPtr getNodeModelfromDB(PXDatabase *db) { return getNodeModelfromDB(db, selfPtr()); }
    PXNodeModelPtr loadNodeModelFromDBByRecursion(PXDatabase *db);
    bool findLossNodeModelForRootNode(const PXNodeModelPtr &rootNode);

    // ---- searches -----------------------------------------------------------
    QList<std::shared_ptr<PXSearchResult>> searchResultForNodeWithKey(const QString &key);
    PXNodeModelList searchResultForNodeWithIdentfier(const QString &identifier);
    PXNodeModelList getAllModels();
    PXMapModelList searchFitContentMapForNodeModel(const PXNodeModelPtr &node);

    // ---- copies ---------------------------------------------------------------
    // A complete copy under fresh identifiers, ready to be saved and linked.
    static PXMapModelPtr modelWithModel(const PXMapModelPtr &source);
    // A detached copy of the data, for the clipboard.
    static PXMapModelPtr modelWithDataCopyFromModel(const PXMapModelPtr &source);

    // ---- relationships ---------------------------------------------------------
    void buildRelationship();
    void buildContentMapModel(const PXMapModelPtr &record);
    void dumpRelationship();

    // Purges this recycled record and everything below it from the recycle
    // database.
    void removeFromDeleteDB();

    // Restores a record read from the recycle database into the project:
    // attaches it under the folder it came from (or under the fallback
    // folder), saves it in one project transaction and, only after that
    // commits, deletes its bin entry and purges the recycled copy. On failure
    // the attach is undone and the bin keeps the item. Returns success.
    bool restoreFromWasteBox(const PXMapModelPtr &fallbackFolder = nullptr);

    QString className() const override { return QStringLiteral("PXMapSqliteModel"); }

private:
    void writeColumn(const QString &column, const QVariant &value, bool stamp);
    void setWorkSpaceIdentifierVisit(const QString &v, QSet<const PXMapBaseModel *> &path);
    void setWorkSpaceModelVisit(const std::shared_ptr<PXWorkSpaceModel> &v, QSet<const PXMapBaseModel *> &path);
    static PXMapModelPtr modelWithModelVisit(const PXMapModelPtr &source, QSet<const PXMapBaseModel *> &path);
    static PXMapModelPtr dataCopyVisit(const PXMapModelPtr &source, QSet<const PXMapBaseModel *> &path);
    static PXMapModelPtr loadFileFromDeleteDBVisit(const QString &identifier, QSet<QString> &path);
    static PXMapModelPtr buildRelationVisit(const PXMapDictionary *maps, const QString &mapID, QSet<QString> &path);
};
