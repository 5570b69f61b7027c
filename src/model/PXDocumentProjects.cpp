#include "model/PXDocumentProjects.h"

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
    return installed().get();
}

void PXDocumentProjects::setCurrent(std::shared_ptr<PXDocumentProjects> projects)
{
    installed() = std::move(projects);
}
