#pragma once

// A project as the application holds it: the stored project with the window
// that shows it, its map history and write-through setters.

#include "model/PXSpaceBaseModel.h"

#include <QObject>
#include <QPointer>

class PXDatabaseQueue;
class PXFileManager;

class PXWorkSpaceModel : public PXSpaceBaseModel
{
public:
    PXWorkSpaceModel() = default;

    static std::shared_ptr<PXWorkSpaceModel> modelWithIdentifier(const QString &identifier);
    static std::shared_ptr<PXWorkSpaceModel> modelWithResult(const PXResultSet &rs);
    // Copies identifier, root folder identifier, name, last opened map,
    // modify time and window; write-through is on afterwards.
    static std::shared_ptr<PXWorkSpaceModel> initWithModel(const PXSpaceBaseModel &model);
    // A new project around a map (with a new root folder) or a folder (as
    // the root). Nothing is saved.
    static std::shared_ptr<PXWorkSpaceModel> spaceWithMapModel(const PXMapModelPtr &model);

    // ---- loading ------------------------------------------------------------
    static std::shared_ptr<PXWorkSpaceModel> loadFromDBQueue(const std::shared_ptr<PXDatabaseQueue> &queue,
                                                             const QString &identifier);
    static std::shared_ptr<PXWorkSpaceModel> loadFromDeleteDBWithId(const QString &identifier);
    // The recycled project with its folder tree, all from the recycle database.
    static std::shared_ptr<PXWorkSpaceModel> loadSpaceFromDeleteDBWithId(const QString &identifier);
    // Loads the folder tree with node trees and keeps it; returns the root.
    PXMapModelPtr loadFileModelFromDB(PXDatabase *db);

    bool addMapModel(const PXMapModelPtr &map);
    // Fills a new project: a root folder holding one new map (or the stored
    // root folder when its row exists).
    void initialDataWithSkinIndex(qint64 skinIndex, quint64 layoutType, quint64 lineType);

    void buildRelationship();
    void dumpRelationship();
    void removeFromDeleteDB();
    // Restores a project read from the recycle database: saves it (save
    // type 0, its root folder, maps and nodes) in one checked project
    // transaction and, only after that commits, purges the recycled copy,
    // deletes its bin entry, appends it to the project list and posts
    // "ProjectListChangeNotice". On failure nothing changes. Returns success.
    bool restoreFromWasteBox();

    // ---- write-through setters ---------------------------------------------
    void setName(const QString &v) override;
    void setRootFileIdentifier(const QString &v) override;
    void setLastOpenFileID(const QString &v) override;
    void saveToiCloud() {}
    void saveSelfToCloud() {}

    QPointer<QObject> window() const { return m_window; }
    void setWindow(QObject *window) { m_window = window; }
    std::shared_ptr<PXFileManager> fileMG() const { return m_fileMG; }
    void setFileMG(std::shared_ptr<PXFileManager> v) { m_fileMG = std::move(v); }

    QString className() const override { return QStringLiteral("PXWorkSpaceModel"); }

private:
    void writeColumn(const QString &column, const QString &value);

    // The window keeps the project for the rest of the process.
    QPointer<QObject> m_window;
    std::shared_ptr<PXFileManager> m_fileMG;
};

using PXWorkSpaceModelPtr = std::shared_ptr<PXWorkSpaceModel>;
