/*
 * Keeps one process-wide analytics sink behind current() and setCurrent(); the base class has
 * empty operations, so code can report before a real sink is installed.
 */
#include "common/PXTrackerSink.h"

namespace {
std::shared_ptr<PXTrackerSink> &installedTrackerSink()
{
    // Built on first use, so a sink set during another unit's static initialisation finds the
    // pointer ready.
    static std::shared_ptr<PXTrackerSink> sink;
    return sink;
}
} // namespace

void PXTrackerSink::logEvent(const QString &, const QString &, const QString &, qint64, const QVariantMap &) {}
void PXTrackerSink::trackScreenWithName(const QString &) {}
void PXTrackerSink::initialCrashReporterInAppDidLaunch() {}
void PXTrackerSink::initialGAITrackerInAppDidLaunchWithKey(const QString &) {}
void PXTrackerSink::initialTrackWithAppKey(const QString &, const QString &) {}
void PXTrackerSink::startAnalyticsClient(const QString &, const QString &) {}

PXTrackerSink &PXTrackerSink::current()
{
    static PXTrackerSink none;
    return installedTrackerSink() ? *installedTrackerSink() : none;
}

void PXTrackerSink::setCurrent(std::shared_ptr<PXTrackerSink> sink)
{
    installedTrackerSink() = std::move(sink);
}
