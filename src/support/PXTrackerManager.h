#pragma once
// The analytics facade: class-level, stateless, fire and forget. One event
// fans out to the web-analytics client, the event-count client and the
// crash reporter's usage kit; screen views go to the web-analytics client
// only. install() puts the facade behind PXTrackerSink (and the
// event-analytics uploader behind PXAnalytics once its keys are set).
#include "support/ServiceError.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class PXTrackerManager
{
public:
    PXTrackerManager() = delete;

    // Makes the facade the application's PXTrackerSink.
    static void install();
    // One log line naming every outside service that is off and the setting
    // that turns it on.
    static void logServicesOff();

    static void initialCrashReporterInAppDidLaunch();
    static void initialGAITrackerInAppDidLaunchWithKey(const QString &trackingId);

    static void logEventWithCategory(const QString &category, const QString &action,
                                     const std::optional<QString> &label, const std::optional<qint64> &value,
                                     const std::optional<QVariantMap> &customAttributes);
    static void trackScreenWithName(const QString &screenName);
    static void reportImportantError(const ServiceError &error);
    static void showDebugWindow();
    static bool shouldTrackWithGA() { return true; }

    // The usage kit's predefined events; some also send a web-analytics hit.
    static void logSignUpWithMethod(const QString &method, bool success, const std::optional<QVariantMap> &attributes);
    static void logLoginWithMethod(const QString &method, bool success, const std::optional<QVariantMap> &attributes);
    static void logShareWithMethod(const QString &method, const QString &contentName, const QString &contentType,
                                   const QString &contentId, const std::optional<QVariantMap> &attributes);
    static void logInviteWithMethod(const QString &method, const std::optional<QVariantMap> &attributes);
    static void logPurchaseWithPrice(double price, const QString &currency, bool success, const QString &itemName,
                                     const QString &itemType, const QString &itemId,
                                     const std::optional<QVariantMap> &attributes);
    static void logLevelStart(const QString &level, const std::optional<QVariantMap> &attributes);
    static void logLevelEnd(const QString &level, double score, bool success,
                            const std::optional<QVariantMap> &attributes);
    static void logAddToCartWithPrice(double price, const QString &currency, const QString &itemName,
                                      const QString &itemType, const QString &itemId,
                                      const std::optional<QVariantMap> &attributes);
    static void logStartCheckoutWithPrice(double price, const QString &currency, qint64 itemCount,
                                          const std::optional<QVariantMap> &attributes);
    static void logRating(qint64 rating, const QString &contentName, const QString &contentType,
                          const QString &contentId, const std::optional<QVariantMap> &attributes);
    static void logContentViewWithName(const QString &name, const QString &contentType, const QString &contentId,
                                       const std::optional<QVariantMap> &attributes);
    static void logSearchWithQuery(const QString &query, const std::optional<QVariantMap> &attributes);

    // The usage kit's attributes of an event (none when no map was given
    // and the label is empty).
    static std::optional<QVariantMap> usageAttributes(const std::optional<QString> &label,
                                                      const std::optional<qint64> &value,
                                                      const std::optional<QVariantMap> &customAttributes);
};
