/*
 * Links projects and windows in both directions: the main window is compared with the window each
 * project holds, and a project's window yields its controller as a QObject pointer. An empty
 * QVariant means there was no match, so callers must test for it.
 */
#include "app/AppImportProbe.h"

#include "app/PXWindow.h"
#include "model/PXDocumentProjects.h"
#include "platform/WinReg.h"

QVariant AppImportProbe::projectOfMainWindow(const QVariantList &projects) const
{
    PXWindow *main = PXWindow::fromWindow(WinReg::mainWindow());
    if (!main)
        return {};
    for (const QVariant &p : projects) {
        const PXWorkSpaceModelPtr project = PXDocumentWorkSpaceProjects::unwrap(p);
        if (project && project->window() == main)
            return p;
    }
    return {};
}

QVariant AppImportProbe::controllerOfProject(const QVariant &project) const
{
    const PXWorkSpaceModelPtr p = PXDocumentWorkSpaceProjects::unwrap(project);
    auto *window = p ? qobject_cast<PXWindow *>(p->window().data()) : nullptr;
    if (!window || !window->contentViewController())
        return {};
    return QVariant::fromValue(static_cast<QObject *>(window->contentViewController()));
}
