/*
 * Keeps one process-wide event sink; while none is set, callers get a static one that drops
 * events. Setting null restores that.
 */
#include "common/PXAnalytics.h"

namespace {
std::shared_ptr<PXAnalytics> &installed()
{
    static std::shared_ptr<PXAnalytics> sink;
    return sink;
}
} // namespace

void PXAnalytics::recordEvent(const QString &) {}

PXAnalytics &PXAnalytics::current()
{
    static PXAnalytics none;
    return installed() ? *installed() : none;
}

void PXAnalytics::setCurrent(std::shared_ptr<PXAnalytics> sink)
{
    installed() = std::move(sink);
}
