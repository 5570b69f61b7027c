/*
 * Turns analytics calls into messages for the web-analytics client, the event-count client, the
 * usage kit and the crash reporter. Calls arrive on the static methods directly or through the
 * sink registered by install(), which first turns the sink's plain arguments into optionals. A
 * custom event is given to three receivers under three different shapes, while the predefined
 * events go to the usage kit and some of them add a web hit. Receivers are looked up at the moment
 * of each call, so nothing is cached here and a kit replaced through OutsideKits is used from the
 * next call on.
 */
#include "support/PXTrackerManager.h"

#include "common/PXTrackerSink.h"
#include "platform/UserDefaults.h"
#include "support/HBGADictionaryBuilder.h"
#include "support/HBGoogleAnalytics.h"
#include "support/Logging.h"
#include "support/OutsideKits.h"
#include "support/PXAnalyticsDebugWindowController.h"
#include "support/PXZhuGeTrack.h"
#include "support/ServiceSettings.h"

namespace {

// The sink's interface passes the label as a plain string, so an empty one stands for "no label":
// "" becomes nullopt, "Save" stays a label.
std::optional<QString> labelOf(const QString &label)
{
    return label.isEmpty() ? std::nullopt : std::optional<QString>(label);
}

// The shell's calls reach the facade through PXTrackerSink.
class TrackerManagerSink final : public PXTrackerSink
{
public:
    // A negative value stands for "no value": -1 becomes nullopt, while 0 is passed on as a real
    // 0. The attributes are handed over even when the map is empty, so the facade receives a
    // filled optional here, and usageAttributes() then returns a map, possibly empty, instead of
    // nullopt.
    void logEvent(const QString &category, const QString &action, const QString &label, qint64 value,
                  const QVariantMap &attributes) override
    {
        PXTrackerManager::logEventWithCategory(category, action, labelOf(label),
                                               value < 0 ? std::nullopt : std::optional<qint64>(value), attributes);
    }
    void trackScreenWithName(const QString &screenName) override
    {
        PXTrackerManager::trackScreenWithName(screenName);
    }
    void initialCrashReporterInAppDidLaunch() override { PXTrackerManager::initialCrashReporterInAppDidLaunch(); }
    void initialGAITrackerInAppDidLaunchWithKey(const QString &trackingId) override
    {
        PXTrackerManager::initialGAITrackerInAppDidLaunchWithKey(trackingId);
    }
    // Goes straight to the shared uploader, not through the facade. The same call also makes that
    // uploader the PXAnalytics sink, so the document writer's events depend on it.
    void initialTrackWithAppKey(const QString &appKey, const QString &secretKey) override
    {
        PXZhuGeTrack::shareTrack()->initialTrackWithAppKey(appKey, secretKey);
    }
    // eventCount() creates the client on first use if none is set, so events may already have been
    // recorded on it before this call gives it a key and a server.
    void startAnalyticsClient(const QString &appKey, const QString &serverUrl) override
    {
        OutsideKits::eventCount().start(appKey, serverUrl);
    }
};

// Common path of the custom, sign-up, login and invite events. Share and purchase build other
// kinds of hit and therefore do not use it.
void sendEventHit(const QString &category, const QString &action, const std::optional<QString> &label,
                  const std::optional<qint64> &value)
{
    HBGoogleAnalytics::sharedInstance()->send(
        HBGADictionaryBuilder::createEventWithCategory(category, action, label, value).build());
}

} // namespace

// The sink has no fields, so no state is lost when a further call puts a fresh one in place.
void PXTrackerManager::install()
{
    PXTrackerSink::setCurrent(std::make_shared<TrackerManagerSink>());
}

// Only emptiness is tested: a setting that holds a malformed address is not listed here. A service
// with two settings can appear twice, for example when both its host and its key are empty. When
// every setting has a value, no line is written.
void PXTrackerManager::logServicesOff()
{
    struct Service
    {
        const char *name;
        const char *setting;
    };
    // A new service needs its own row to show up in the log line. The crash reporter and the usage
    // kit share one row because both are built from the same host setting.
    static const Service services[] = {
        {"web analytics", ServiceSettings::kGaHost},
        {"web analytics tracking identifier", ServiceSettings::kGaTrackingId},
        {"event analytics", ServiceSettings::kZhugeHost},
        {"event analytics application key", ServiceSettings::kZhugeAppKey},
        {"event counts", ServiceSettings::kEventCountServer},
        {"event counts application key", ServiceSettings::kEventCountAppKey},
        {"crash reports and usage kit", ServiceSettings::kCrashReportHost},
    };
    QStringList off;
    for (const Service &service : services)
        if (ServiceSettings::value(service.setting).isEmpty())
            off << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(service.name), QString::fromLatin1(service.setting));
    // noquote() keeps the stream from putting the joined list in quotation marks.
    if (!off.isEmpty())
        qCInfo(lcSupport).noquote() << "analytics services off:" << off.join(QStringLiteral(", "));
}

void PXTrackerManager::initialCrashReporterInAppDidLaunch()
{
    // The default is written only when the key is absent, so a stored false survives later
    // launches.
    const QString key = QStringLiteral("NSApplicationCrashOnExceptions");
    if (!UserDefaults::standard().contains(key))
        UserDefaults::standard().setBool(key, true);
    // The call to usageKit() below is made for its side effect: the first access builds the kit,
    // and the default kit starts its own uploads in its constructor when its host is usable. The
    // returned reference is not needed.
    OutsideKits::crashReporter().start();
    // The usage kit starts with the crash reporter.
    OutsideKits::usageKit();
}

// With an empty identifier nothing happens at all: the client keeps its state and the launch
// screen is not reported.
void PXTrackerManager::initialGAITrackerInAppDidLaunchWithKey(const QString &trackingId)
{
    if (trackingId.isEmpty())
        return;
    // The identifier has to be set before the screen view below, which is the first hit sent under
    // it.
    HBGoogleAnalytics::sharedInstance()->setTrackingID(trackingId);
    trackScreenWithName(QStringLiteral("启动页"));
}

// Merges label and value into the custom attributes, with the label as key. Label "size", value 3
// and custom {"kind": "a"} give {"size": 3, "kind": "a"}; without a value the entry becomes
// "size": 0. A value without a label has no key to go under and is left out of the result.
std::optional<QVariantMap> PXTrackerManager::usageAttributes(const std::optional<QString> &label,
                                                             const std::optional<qint64> &value,
                                                             const std::optional<QVariantMap> &customAttributes)
{
    // A label that is present but empty counts as absent, which prevents an entry with an empty
    // key.
    const bool hasLabel = label && !label->isEmpty();
    if (!customAttributes && !hasLabel)
        return std::nullopt;
    QVariantMap attributes;
    if (hasLabel)
        attributes.insert(*label, value ? QVariant(*value) : QVariant(qint64(0)));
    // Custom attributes go in last because insert() replaces an existing key. With label "size",
    // value 3 and custom {"size": 5}, the result is {"size": 5}.
    if (customAttributes)
        for (auto it = customAttributes->cbegin(); it != customAttributes->cend(); ++it)
            attributes.insert(it.key(), it.value());
    return attributes;
}

// The receivers see different names for one event: category "File" and action "Open" become
// "File-->Open" for the event counts and "File-Open" for the usage kit. Changing a separator
// therefore renames the events on that service. The web hit keeps category and action apart.
void PXTrackerManager::logEventWithCategory(const QString &category, const QString &action,
                                            const std::optional<QString> &label, const std::optional<qint64> &value,
                                            const std::optional<QVariantMap> &customAttributes)
{
    sendEventHit(category, action, label, value);
    // The count is 1 per call, whatever the event's value is. The two-argument arg() fills both
    // places in one pass, so a "%1" inside the category is not replaced by the action.
    OutsideKits::eventCount().recordEvent(QStringLiteral("%1-->%2").arg(category, action), 1);
    // The category is joined outside the pattern, so a "%1" in it stays as it is.
    OutsideKits::usageKit().logCustomEvent(category + QStringLiteral("-%1").arg(action),
                                           usageAttributes(label, value, customAttributes));
}

void PXTrackerManager::trackScreenWithName(const QString &screenName)
{
    HBGoogleAnalytics::sharedInstance()->send(HBGADictionaryBuilder::createScreenView(screenName).build());
}

// Errors go to the crash reporter alone. The default reporter queues them for a batch and does not
// post each one by itself.
void PXTrackerManager::reportImportantError(const ServiceError &error)
{
    OutsideKits::crashReporter().recordError(error);
}

void PXTrackerManager::showDebugWindow()
{
    PXAnalyticsDebugWindowController::showWindow(nullptr);
}

// The usage kit receives the method, the outcome and the caller's attributes. The web hit carries
// only the outcome, as the value under a fixed label: 1 for success, 0 for failure.
void PXTrackerManager::logSignUpWithMethod(const QString &method, bool success,
                                           const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(
        QStringLiteral("signUp"), {{QStringLiteral("method"), method}, {QStringLiteral("success"), success}},
        attributes);
    sendEventHit(QStringLiteral("用户行为"), QStringLiteral("注册"), QStringLiteral("是否成功"), success ? 1 : 0);
}

// Built like the sign-up event; only the event type and the hit's action differ, so a change in
// the shape of one usually belongs in the other too.
void PXTrackerManager::logLoginWithMethod(const QString &method, bool success,
                                          const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(
        QStringLiteral("login"), {{QStringLiteral("method"), method}, {QStringLiteral("success"), success}},
        attributes);
    sendEventHit(QStringLiteral("用户行为"), QStringLiteral("登录"), QStringLiteral("是否成功"), success ? 1 : 0);
}

// The web side gets a social hit instead of an event, built from method, content type and content
// name in that order. The content id and the attributes reach the usage kit only.
void PXTrackerManager::logShareWithMethod(const QString &method, const QString &contentName,
                                          const QString &contentType, const QString &contentId,
                                          const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("share"),
                                               {{QStringLiteral("method"), method},
                                                {QStringLiteral("contentName"), contentName},
                                                {QStringLiteral("contentType"), contentType},
                                                {QStringLiteral("contentId"), contentId}},
                                               attributes);
    HBGoogleAnalytics::sharedInstance()->send(
        HBGADictionaryBuilder::createSocialWithNetwork(method, contentType, contentName).build());
}

// An invitation has no outcome flag, so the hit uses the method as its label and a constant value
// of 1, unlike sign-up and login.
void PXTrackerManager::logInviteWithMethod(const QString &method, const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("invite"), {{QStringLiteral("method"), method}},
                                               attributes);
    sendEventHit(QStringLiteral("用户行为"), QStringLiteral("邀请"), method, 1);
}

// The item id fills both the first and the third argument of the web item. The number after the
// price is 1 for a successful purchase and 0 for a failed one, so a failed purchase is still sent
// on both sides.
void PXTrackerManager::logPurchaseWithPrice(double price, const QString &currency, bool success,
                                            const QString &itemName, const QString &itemType,
                                            const QString &itemId, const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("purchase"),
                                               {{QStringLiteral("price"), price},
                                                {QStringLiteral("currency"), currency},
                                                {QStringLiteral("success"), success},
                                                {QStringLiteral("itemName"), itemName},
                                                {QStringLiteral("itemType"), itemType},
                                                {QStringLiteral("itemId"), itemId}},
                                               attributes);
    HBGoogleAnalytics::sharedInstance()->send(
        HBGADictionaryBuilder::createItem(itemId, itemName, itemId, itemType, price, success ? 1 : 0, currency)
            .build());
}

// From here on the events go to the usage kit alone, with no web hit.
void PXTrackerManager::logLevelStart(const QString &level, const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("levelStart"), {{QStringLiteral("level"), level}},
                                               attributes);
}

// Fields and attributes travel as two separate maps, so a caller's attribute named "score" does
// not overwrite the score field.
void PXTrackerManager::logLevelEnd(const QString &level, double score, bool success,
                                   const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(
        QStringLiteral("levelEnd"),
        {{QStringLiteral("level"), level}, {QStringLiteral("score"), score}, {QStringLiteral("success"), success}},
        attributes);
}

// Uses the same keys as the purchase event, but without "success", since there is no outcome to
// report yet.
void PXTrackerManager::logAddToCartWithPrice(double price, const QString &currency, const QString &itemName,
                                             const QString &itemType, const QString &itemId,
                                             const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("addToCart"),
                                               {{QStringLiteral("price"), price},
                                                {QStringLiteral("currency"), currency},
                                                {QStringLiteral("itemName"), itemName},
                                                {QStringLiteral("itemType"), itemType},
                                                {QStringLiteral("itemId"), itemId}},
                                               attributes);
}

// Shares "price" and "currency" with the other shop events; a number of items takes the place of
// the item's name, type and id.
void PXTrackerManager::logStartCheckoutWithPrice(double price, const QString &currency, qint64 itemCount,
                                                 const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("startCheckout"),
                                               {{QStringLiteral("price"), price},
                                                {QStringLiteral("currency"), currency},
                                                {QStringLiteral("itemCount"), itemCount}},
                                               attributes);
}

void PXTrackerManager::logRating(qint64 rating, const QString &contentName, const QString &contentType,
                                 const QString &contentId, const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("rating"),
                                               {{QStringLiteral("rating"), rating},
                                                {QStringLiteral("contentName"), contentName},
                                                {QStringLiteral("contentType"), contentType},
                                                {QStringLiteral("contentId"), contentId}},
                                               attributes);
}

// The name is sent under "contentName", the key that the share and rating events use as well, so
// content can be matched across the three.
void PXTrackerManager::logContentViewWithName(const QString &name, const QString &contentType,
                                              const QString &contentId, const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("contentView"),
                                               {{QStringLiteral("contentName"), name},
                                                {QStringLiteral("contentType"), contentType},
                                                {QStringLiteral("contentId"), contentId}},
                                               attributes);
}

void PXTrackerManager::logSearchWithQuery(const QString &query, const std::optional<QVariantMap> &attributes)
{
    OutsideKits::usageKit().logPredefinedEvent(QStringLiteral("search"), {{QStringLiteral("query"), query}},
                                               attributes);
}
