#pragma once
// The addresses and keys of the outside services, read from the settings of
// the "Services/" group (all empty by default: an empty address turns its
// sender off). A host setting is "host[:port]" (https) or a full address
// with its scheme; plain http is accepted only for a loopback host or when
// "Services/allowPlainHttp" is on. Values are never logged.
#include "cloud/ServiceUrl.h"

#include <QString>
#include <QUrl>

namespace ServiceSettings {

inline constexpr const char *kGaTrackingId = "Services/gaTrackingId";
inline constexpr const char *kGaHost = "Services/gaHost";
inline constexpr const char *kZhugeHost = "Services/zhugeHost";
inline constexpr const char *kZhugeAppKey = "Services/zhugeAppKey";
inline constexpr const char *kZhugeSecretKey = "Services/zhugeSecretKey";
inline constexpr const char *kEventCountAppKey = "Services/eventCountAppKey";
inline constexpr const char *kEventCountServer = "Services/eventCountServer";
inline constexpr const char *kCrashReportHost = "Services/crashReportHost";
inline constexpr const char *kFeedbackHost = "Services/feedbackHost";
inline constexpr const char *kStoreId = "Services/storeId";
inline constexpr const char *kSupportEmail = "Services/supportEmail";
inline constexpr const char *kWebsiteHost = "Services/websiteHost";
inline constexpr const char *kQuestionnaireUrl = "Services/questionnaireUrl";
inline constexpr const char *kFeedbackPageUrl = "Services/feedbackPageUrl";
inline constexpr const char *kUpdateFeedUrl = "Services/updateFeedUrl";

// The trimmed text of a setting; empty when unset.
QString value(const char *key);

// The address of `path` on the service named by a host setting's value;
// invalid when the value is empty, malformed, or plain http where it is not
// allowed. `defaultPort` is used when the value names none (0: the
// scheme's own).
QUrl serviceUrl(const QString &hostValue, const QString &path, int defaultPort = 0);
QUrl serviceUrl(const QString &hostValue, const QString &path, int defaultPort, bool allowPlainHttp);

} // namespace ServiceSettings
