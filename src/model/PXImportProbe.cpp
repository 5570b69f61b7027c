/*
 * Keeps the installed window probe and falls back to a default one whose answers are invalid
 * QVariants, so callers always get a probe to ask.
 */
#include "model/PXImportProbe.h"

namespace {
std::shared_ptr<PXImportProbe> &installedImportProbe()
{
    static std::shared_ptr<PXImportProbe> probe;
    return probe;
}
} // namespace

QVariant PXImportProbe::projectOfMainWindow(const QVariantList &) const
{
    return {};
}

QVariant PXImportProbe::controllerOfProject(const QVariant &) const
{
    return {};
}

PXImportProbe &PXImportProbe::current()
{
    static PXImportProbe none;
    return installedImportProbe() ? *installedImportProbe() : none;
}

void PXImportProbe::setCurrent(std::shared_ptr<PXImportProbe> probe)
{
    installedImportProbe() = std::move(probe);
}
