/*
 * Hands document import an implementation of the project operations: the one installed through
 * setCurrent, or else a built-in one that forwards to PXWorkSpaceModel and the shared
 * PXSqliteModelManager. Callers treat a project as an opaque QVariant, and the built-in methods
 * unwrap it first. A QVariant that holds no project unwraps to null, and the method then does
 * nothing or returns an empty result.
 */
#include "model/PXDocumentProjects.h"

#include "store/PXSqliteModelManager.h"

namespace {
std::shared_ptr<PXDocumentProjects> &installed()
{
    // Returned by reference, so that setCurrent can assign to the same slot that current reads.
    static std::shared_ptr<PXDocumentProjects> projects;
    return projects;
}
} // namespace

void PXDocumentProjects::putFirst(const QVariant &project)
{
    // Goes through the virtual getter and setter, so an installed implementation is honoured. With
    // [A, B] stored, putting C first stores [C, A, B].
    QVariantList list = spaceModels();
    if (list.isEmpty())
        list.append(project);
    else
        list.prepend(project);
    setSpaceModels(list);
}

PXDocumentProjects *PXDocumentProjects::current()
{
    static PXDocumentWorkSpaceProjects workSpaces;
    // The pointer is borrowed: the slot owns an installed object, and a later setCurrent can end
    // its life.
    return installed() ? installed().get() : &workSpaces;
}

void PXDocumentProjects::setCurrent(std::shared_ptr<PXDocumentProjects> projects)
{
    installed() = std::move(projects);
}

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
    // Entries that hold no project are dropped; the rest keep their order.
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

QString PXDocumentWorkSpaceProjects::lastOpenFileID(const QVariant &project) const
{
    const PXWorkSpaceModelPtr space = unwrap(project);
    return space ? space->lastOpenFileID() : QString();
}

void PXDocumentWorkSpaceProjects::removeMapModel(const QVariant &project, const PXMapModelPtr &map,
                                                 const QString &lastOpenFileID)
{
    PXWorkSpaceModelPtr space = unwrap(project);
    if (!space || !map)
        return;
    // Both changes share one dataOperationWithoutDatabase call, because taking a map back must
    // write nothing. The last opened map is restored even when the project has no root folder.
    PXSqliteModelManager::dataOperationWithoutDatabase([&]() {
        if (PXMapModelPtr root = space->rootFileModel())
            root->removeSubModel(map);
        space->setLastOpenFileID(lastOpenFileID);
    });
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
