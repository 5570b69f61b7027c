#pragma once

// The analytics facade's sink: events with a category and an action, screen
// views, and the start of the crash reporter and of the analytics clients.
// The analytics subsystem installs the real sink; without one everything is
// dropped. Keys handed to the start operations are never logged.

#include <QString>
#include <QVariantMap>

#include <memory>

class PXTrackerSink
{
public:
    virtual ~PXTrackerSink() = default;

    // One event; label and value are optional (empty label, value < 0).
    virtual void logEvent(const QString &category, const QString &action, const QString &label,
                          qint64 value, const QVariantMap &attributes);
    virtual void trackScreenWithName(const QString &screenName);
    virtual void initialCrashReporterInAppDidLaunch();
    virtual void initialGAITrackerInAppDidLaunchWithKey(const QString &trackingId);
    // The event-analytics uploader's application key and secret key.
    virtual void initialTrackWithAppKey(const QString &appKey, const QString &secretKey);
    // The analytics client with its application key and server address.
    virtual void startAnalyticsClient(const QString &appKey, const QString &serverUrl);

    static PXTrackerSink &current();
    // Replaces the sink; null restores the silent one.
    static void setCurrent(std::shared_ptr<PXTrackerSink> sink);

    // Reports (category, action) with no label, no value and no attributes.
    static void logEventWithCategory(const QString &category, const QString &action)
    {
        current().logEvent(category, action, QString(), -1, QVariantMap());
    }
};
