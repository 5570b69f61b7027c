#pragma once

// The project operations that document import relies on: the ordered
// project list, adding a map to a project, wrapping a map or folder in a new
// project, and saving a project. Projects are passed as the QVariant that
// notifications carry as their object.

#include "model/PXMapSqliteModel.h"
#include "model/PXWorkSpaceModel.h"

#include <QVariant>
#include <QVariantList>

#include <memory>

class PXDocumentProjects
{
public:
    virtual ~PXDocumentProjects() = default;

    // The ordered project list.
    virtual QVariantList spaceModels() const = 0;
    // Reads the project list from the project database.
    virtual void initData() = 0;
    // Replaces the list and stores its order.
    virtual void setSpaceModels(const QVariantList &projects) = 0;
    // Adds the map under the project's root folder and makes it the
    // project's last opened map; false when the project has no root folder.
    virtual bool addMapModel(const QVariant &project, const PXMapModelPtr &map) = 0;
    // The identifier of the project's last opened map.
    virtual QString lastOpenFileID(const QVariant &project) const = 0;
    // Takes back a map that addMapModel added, when its import could not be
    // stored: removes it from the project's root folder and makes the given
    // map the last opened one again. Writes nothing.
    virtual void removeMapModel(const QVariant &project, const PXMapModelPtr &map,
                                const QString &lastOpenFileID) = 0;
    // A new project around a map (a root folder of the same name holding
    // it) or a folder (which becomes the root folder).
    virtual QVariant spaceWithMapModel(const PXMapModelPtr &map) = 0;
    // Saves the project row, its folder and map rows, and the node rows of
    // the map with that identifier.
    virtual void saveDataToLocalWithID(const QVariant &project, const QString &mapIdentifier, quint64 saveType) = 0;
    // Saves the project with its whole tree.
    virtual void saveDataToLocal(const QVariant &project, quint64 saveType) = 0;

    // Puts a new project first in the list (appends it to an empty list)
    // and stores the list.
    void putFirst(const QVariant &project);

    // The application's own projects (PXDocumentWorkSpaceProjects) unless
    // other operations were installed.
    static PXDocumentProjects *current();
    // Installs other operations; null restores the application's own.
    static void setCurrent(std::shared_ptr<PXDocumentProjects> projects);
};

// The application's own projects: the operations carried out by
// PXWorkSpaceModel and the storage manager. Projects travel in notifications
// as QVariant::fromValue(PXWorkSpaceModelPtr).
class PXDocumentWorkSpaceProjects : public PXDocumentProjects
{
public:
    QVariantList spaceModels() const override;
    void initData() override;
    void setSpaceModels(const QVariantList &projects) override;
    bool addMapModel(const QVariant &project, const PXMapModelPtr &map) override;
    QString lastOpenFileID(const QVariant &project) const override;
    void removeMapModel(const QVariant &project, const PXMapModelPtr &map, const QString &lastOpenFileID) override;
    QVariant spaceWithMapModel(const PXMapModelPtr &map) override;
    void saveDataToLocalWithID(const QVariant &project, const QString &mapIdentifier, quint64 saveType) override;
    void saveDataToLocal(const QVariant &project, quint64 saveType) override;

    static QVariant wrap(const PXWorkSpaceModelPtr &project);
    static PXWorkSpaceModelPtr unwrap(const QVariant &project);
};
