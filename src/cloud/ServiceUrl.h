#pragma once
// The one address rule of every outside service (cloud, analytics,
// feedback, update check): https always; plain http only to this computer
// (127.0.0.1, ::1, localhost) or when the setting "Services/allowPlainHttp"
// is on.
#include <QString>
#include <QUrl>

namespace ServiceSettings {
// Keys in the user defaults.
inline const QString kAllowPlainHttp = QStringLiteral("Services/allowPlainHttp");
bool allowPlainHttp();
}

bool isLoopbackHost(const QString &host);
bool isAllowedServiceUrl(const QUrl &url);
bool isAllowedServiceUrl(const QUrl &url, bool allowPlainHttp);
