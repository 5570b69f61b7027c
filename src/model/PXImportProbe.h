#pragma once

// What the document readers need to know about the application's windows:
// whether the main window is a project window, which project it shows, and
// the controller of a project's window. The application shell installs the
// real probe; without one no window is known.

#include <QVariant>

#include <memory>

class PXImportProbe
{
public:
    virtual ~PXImportProbe() = default;

    // The project whose window is the application's main window, when the
    // main window is a project window; invalid otherwise. `projects` is the
    // ordered project list: the first project whose window is the main
    // window is the answer.
    virtual QVariant projectOfMainWindow(const QVariantList &projects) const;
    // The content view controller of the project's window; invalid when the
    // project has no window.
    virtual QVariant controllerOfProject(const QVariant &project) const;

    static PXImportProbe &current();
    // Replaces the probe in use; null restores the one that knows no window.
    static void setCurrent(std::shared_ptr<PXImportProbe> probe);
};
