#include "model/PXDocumentProjects.h"

#include "model/PXDocumentWorkSpace.h"

namespace {
std::shared_ptr<PXDocumentProjects> &installed()
{
    static std::shared_ptr<PXDocumentProjects> projects;
    return projects;
}
} // namespace

void PXDocumentProjects::putFirst(const QVariant &project)
{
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
    return installed() ? installed().get() : &workSpaces;
}

void PXDocumentProjects::setCurrent(std::shared_ptr<PXDocumentProjects> projects)
{
    installed() = std::move(projects);
}
