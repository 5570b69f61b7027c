#pragma once

// The document readers' view of the windows: the main window's project and
// a project window's controller, answered from the window order.

#include "model/PXImportProbe.h"

class AppImportProbe : public PXImportProbe
{
public:
    QVariant projectOfMainWindow(const QVariantList &projects) const override;
    QVariant controllerOfProject(const QVariant &project) const override;
};
